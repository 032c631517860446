#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace kivane
{
/** The longest message a report carries, in Unicode code points. */
inline constexpr int maxFeedbackMessageCodePoints = 4000;
/** How long a report waits for its connection, in milliseconds. */
inline constexpr int feedbackConnectionTimeoutMs = 20000;
/** The most of the answer's body that a report reads (and drops), in bytes, and how long it reads
    for at most once the answer's status has come, in milliseconds. */
inline constexpr int maxFeedbackAnswerBytes = 64 * 1024;
inline constexpr int feedbackAnswerReadMs = 5000;
/** The content type of a report's body. */
inline constexpr const char* feedbackContentType = "application/x-sentry-envelope";

/** The DSN that reports are sent with, set at build time: scheme, "://", public key, "@", host,
    "/", project id. */
juce::String builtInReportDsn();

/** The values that a report computes once and that the envelope carries. */
struct FeedbackReport
{
    juce::String eventId;
    juce::String dsn;
    juce::String release;
    juce::String environment;
    juce::String sentAt;
    juce::String osName;
    juce::String osVersion;

    /** A new report for the DSN: a fresh event id, the release, the current time and the system. */
    static FeedbackReport create (const juce::String& dsn);
};

/** How a report ended. */
enum FeedbackResult : int
{
    feedbackSent = 0,     // the answer's status was 200 to 299
    feedbackEmpty = 1,    // the trimmed message was empty: nothing built or sent
    feedbackNotSent = 2,  // the DSN did not split, or the answer's status was not 2xx
    feedbackNoAnswer = 3, // no answer at all: no connection, time-out, cancelled
};

/** The parts of a DSN. */
struct ReportDsn
{
    juce::String scheme, key, host, project;

    /** scheme://host/api/project/envelope/ */
    juce::String endpoint() const;
    /** The endpoint with the key and the protocol version as its query. */
    juce::String requestUrl() const;
};

/** Splits a DSN into its parts; nothing when it lacks a scheme, a key, a host or a project. */
std::optional<ReportDsn> parseReportDsn (const juce::String& dsn);

/** The message or e-mail text without control characters other than line feed and tab, which
    have no place in a report. */
juce::String withoutControlCharacters (const juce::String& text);

/** The envelope: the envelope header, the item header and the event, each as single-line JSON,
    joined by line feeds. Pure; callable on any thread. */
juce::String buildFeedbackEnvelope (const juce::String& message, const juce::String& contactEmail,
                                    const FeedbackReport& report);

/** Builds and posts one report, blocking until it is answered, fails or is cancelled. Any thread.
    The answer's body is read and dropped, up to maxFeedbackAnswerBytes and for feedbackAnswerReadMs
    at most. Redirects are not followed: a report that a redirect would turn into a GET is not
    sent, so a 3xx answer counts as not sent. */
FeedbackResult sendFeedbackReport (const juce::String& message, const juce::String& contactEmail,
                                   const juce::String& dsn);

/** What a report job copies from the panel that starts it. */
struct FeedbackJob
{
    juce::WeakReference<juce::Component> panel;
    juce::String message;
    juce::String email;
    juce::String dsn;
    std::shared_ptr<bool> alive;
    /** Called on the message thread with the result, only while alive is true and panel leads to
        the panel. */
    std::function<void (juce::Component& panel, FeedbackResult)> deliver;
};

/** The report jobs of the process. Each job runs on a thread of its own and posts its result to
    the message thread. The jobs are counted and listed, so that the module's unloading (or an
    explicit cancelAll) cancels those still waiting on the network and waits for them, bounded,
    before the code they run goes away. */
namespace feedbackJobs
{
    /** Starts a job on a new thread; false when the thread could not be started (nothing runs). */
    bool start (FeedbackJob job);

    /** How many jobs are running. */
    int running();

    /** Cancels every running job's request and waits up to the time for all of them to end; true
        when none is left. Their results are still posted (and then dropped by a gone panel). */
    bool cancelAll (int timeoutMs);
} // namespace feedbackJobs
} // namespace kivane
