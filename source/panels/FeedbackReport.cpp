#include "FeedbackReport.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#ifndef KIVANE_FEEDBACK_DSN
#error "KIVANE_FEEDBACK_DSN is set by the build (cmake/KivaneSettings.cmake)"
#endif

namespace kivane
{
namespace
{
    juce::String textBefore (const juce::String& text, const juce::String& divider)
    {
        const auto at = text.indexOf (divider);
        return at < 0 ? text : text.substring (0, at);
    }

    juce::String textAfter (const juce::String& text, const juce::String& divider)
    {
        const auto at = text.indexOf (divider);
        return at < 0 ? juce::String() : text.substring (at + divider.length());
    }

    /** The first count code points of the text (a String counts code points, not UTF-16 units). */
    juce::String firstCodePoints (const juce::String& text, int count)
    {
        return text.length() <= count ? text : text.substring (0, count);
    }

    juce::String singleLine (const juce::var& object) { return juce::JSON::toString (object, true); }
} // namespace

juce::String builtInReportDsn() { return KIVANE_FEEDBACK_DSN; }

FeedbackReport FeedbackReport::create (const juce::String& dsn)
{
    FeedbackReport report;
    report.eventId = juce::Uuid().toString();
    report.dsn = dsn;
    report.release = juce::String (JucePlugin_Name).toLowerCase() + "@" + JucePlugin_VersionString;
    report.environment = "production";
    report.sentAt = juce::Time::getCurrentTime().toISO8601 (true);
    report.osName = juce::SystemStats::getOperatingSystemName();
    report.osVersion =
        report.osName.containsChar (' ') ? report.osName.fromLastOccurrenceOf (" ", false, false) : report.osName;
    return report;
}

juce::String ReportDsn::endpoint() const { return scheme + "://" + host + "/api/" + project + "/envelope/"; }

juce::String ReportDsn::requestUrl() const { return endpoint() + "?sentry_key=" + key + "&sentry_version=7"; }

std::optional<ReportDsn> parseReportDsn (const juce::String& dsn)
{
    ReportDsn parts;
    parts.scheme = textBefore (dsn, "://");
    const auto rest = textAfter (dsn, "://");
    parts.key = textBefore (rest, "@");
    const auto afterKey = textAfter (rest, "@");
    parts.host = textBefore (afterKey, "/");
    auto path = textAfter (afterKey, "/");

    while (path.startsWithChar ('/'))
        path = path.substring (1);

    while (path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);

    parts.project = path;

    if (parts.scheme.isEmpty() || !rest.contains ("@") || parts.key.isEmpty() || parts.host.isEmpty()
        || parts.project.isEmpty())
        return std::nullopt;

    return parts;
}

juce::String withoutControlCharacters (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto isControl = c < 0x20 || (c >= 0x7f && c <= 0x9f);

        if (!isControl || c == '\n' || c == '\t')
            result += juce::String::charToString (c);
    }

    return result;
}

juce::String buildFeedbackEnvelope (const juce::String& message, const juce::String& contactEmail,
                                    const FeedbackReport& report)
{
    auto* header = new juce::DynamicObject();
    header->setProperty ("event_id", report.eventId);
    header->setProperty ("sent_at", report.sentAt);
    header->setProperty ("dsn", report.dsn);

    auto* item = new juce::DynamicObject();
    item->setProperty ("type", "feedback");

    const auto sentAt = juce::Time::fromISO8601 (report.sentAt);
    const auto timestamp = static_cast<double> (sentAt.toMilliseconds()) / 1000.0;

    auto* feedback = new juce::DynamicObject();
    feedback->setProperty ("message",
                           firstCodePoints (withoutControlCharacters (message).trim(), maxFeedbackMessageCodePoints));
    const auto email = withoutControlCharacters (contactEmail).trim();

    if (email.isNotEmpty())
        feedback->setProperty ("contact_email", email);

    feedback->setProperty ("source", "in-app");

    auto* contexts = new juce::DynamicObject();
    contexts->setProperty ("feedback", juce::var (feedback));

    if (report.osName.isNotEmpty())
    {
        auto* os = new juce::DynamicObject();
        os->setProperty ("name", report.osName);
        os->setProperty ("version", report.osVersion);
        contexts->setProperty ("os", juce::var (os));
    }

    auto* event = new juce::DynamicObject();
    event->setProperty ("event_id", report.eventId);
    event->setProperty ("type", "feedback");
    event->setProperty ("timestamp", timestamp);
    event->setProperty ("platform", "native");
    event->setProperty ("level", "info");
    event->setProperty ("release", report.release);
    event->setProperty ("environment", report.environment);
    event->setProperty ("contexts", juce::var (contexts));

    return singleLine (juce::var (header)) + "\n" + singleLine (juce::var (item)) + "\n"
           + singleLine (juce::var (event));
}

//==============================================================================
namespace
{
    /** The running jobs, each with the request it waits on, so that they can be cancelled. */
    class JobList
    {
    public:
        struct Job
        {
            std::thread thread;
            std::atomic<bool> finished{ false };
            std::atomic<bool> cancelled{ false };
            juce::WebInputStream* stream = nullptr; // guarded by the list's mutex
        };

        /** Lists a new job and starts its thread, which runs body with the job; false when the
            thread could not be started. */
        bool launch (std::function<void (Job&)> body)
        {
            std::lock_guard<std::mutex> lock (mutex);
            reapFinished();
            auto job = std::make_shared<Job>();

            try
            {
                job->thread = std::thread ([job, body = std::move (body)] { body (*job); });
            }
            catch (const std::system_error&)
            {
                return false;
            }

            jobs.push_back (job);
            return true;
        }

        /** Registers the request a job waits on; false when the job was cancelled already. */
        bool attach (Job& job, juce::WebInputStream* stream)
        {
            std::lock_guard<std::mutex> lock (mutex);

            if (job.cancelled)
                return false;

            job.stream = stream;
            return true;
        }

        void detach (Job& job)
        {
            std::lock_guard<std::mutex> lock (mutex);
            job.stream = nullptr;
        }

        void finish (Job& job)
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                job.stream = nullptr;
                job.finished = true;
            }

            ended.notify_all();
        }

        int running()
        {
            std::lock_guard<std::mutex> lock (mutex);
            int count = 0;

            for (auto& job : jobs)
                count += job->finished ? 0 : 1;

            return count;
        }

        bool cancelAll (int timeoutMs)
        {
            std::unique_lock<std::mutex> lock (mutex);

            for (auto& job : jobs)
            {
                job->cancelled = true;

                if (job->stream != nullptr)
                    job->stream->cancel();
            }

            const auto allEnded = ended.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                                  [this]
                                                  {
                                                      for (auto& job : jobs)
                                                          if (!job->finished)
                                                              return false;

                                                      return true;
                                                  });
            reapFinished();

            if (!allEnded)
                for (auto& job : jobs)
                    if (job->thread.joinable())
                        job->thread.detach();

            return allEnded;
        }

    private:
        /** Joins the threads that have ended and forgets them. Called with the mutex held. */
        void reapFinished()
        {
            for (auto it = jobs.begin(); it != jobs.end();)
            {
                if ((*it)->finished)
                {
                    if ((*it)->thread.joinable())
                        (*it)->thread.join();

                    it = jobs.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }

        std::mutex mutex;
        std::condition_variable ended;
        std::list<std::shared_ptr<Job>> jobs;
    };

    /** How long the module's unloading waits for jobs still on the network. */
    constexpr int unloadWaitMs = 5000;

    /** The list is freed at unloading only once every job has ended: a job that outlives the
        unloading wait may still reach it. */
    JobList*& jobListPointer()
    {
        static JobList* list = nullptr;
        return list;
    }

    JobList& jobList()
    {
        auto*& list = jobListPointer();

        if (list == nullptr)
            list = new JobList();

        return *list;
    }

    /** Destroyed when the module is unloaded (or the program ends): cancels the running jobs and
        waits for them, so that no thread returns into code that is gone. */
    struct UnloadGuard
    {
        UnloadGuard() { jobList(); }

        ~UnloadGuard()
        {
            if (jobList().cancelAll (unloadWaitMs))
            {
                delete jobListPointer();
                jobListPointer() = nullptr;
            }
        }
    };

    UnloadGuard unloadGuard;

    /** Cancels a request when its time is up, from a thread of its own. A read of the answer waits
        until it has all the bytes it asked for, the answer ends or the connection's time-out passes,
        so a server that stalls in the middle of its answer is only left by cancelling the request. */
    class ReadDeadline
    {
    public:
        ReadDeadline (juce::WebInputStream& streamToCancel, int timeoutMs) : stream (streamToCancel)
        {
            try
            {
                thread = std::thread (
                    [this, timeoutMs]
                    {
                        std::unique_lock<std::mutex> lock (mutex);

                        if (!done.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return ended; }))
                            stream.cancel();
                    });
            }
            catch (const std::system_error&)
            {
            }
        }

        ~ReadDeadline()
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                ended = true;
            }

            done.notify_all();

            if (thread.joinable())
                thread.join();
        }

        /** False when the watching thread could not be started: nothing bounds a read then. */
        bool isWatching() const { return thread.joinable(); }

    private:
        juce::WebInputStream& stream;
        std::mutex mutex;
        std::condition_variable done;
        bool ended = false;
        std::thread thread;
    };

    FeedbackResult sendReport (const juce::String& message, const juce::String& contactEmail, const juce::String& dsn,
                               JobList::Job* job)
    {
        const auto trimmed = message.trim();

        if (trimmed.isEmpty())
            return feedbackEmpty;

        const auto parts = parseReportDsn (dsn);

        if (!parts)
            return feedbackNotSent;

        const auto report = FeedbackReport::create (dsn);
        const auto body = buildFeedbackEnvelope (trimmed, contactEmail.trim(), report);
        const auto url = juce::URL (parts->requestUrl()).withPOSTData (body);

        // The stream is made by hand rather than through URL::createInputStream, so that a job can
        // be cancelled while it waits. The request is a POST because it has POST data; redirects
        // are not followed, since following one would resend the report as a GET with no body.
        juce::WebInputStream stream (url, false);
        stream.withExtraHeaders (juce::String ("Content-Type: ") + feedbackContentType)
            .withConnectionTimeout (feedbackConnectionTimeoutMs)
            .withNumRedirectsToFollow (0);

        if (job != nullptr && !jobList().attach (*job, &stream))
            return feedbackNoAnswer;

        const auto connected = stream.connect (nullptr);
        const auto status = stream.getStatusCode();
        auto result = feedbackNoAnswer;

        if (connected && !stream.isError())
        {
            // The status decides; the body is only drained, and a server that sends without end,
            // trickles or stalls is left once the cap is reached or the time is up: the request
            // is then cancelled, which ends the read that waits on it.
            const ReadDeadline deadline (stream, feedbackAnswerReadMs);
            char buffer[256];
            int received = 0;

            while (deadline.isWatching() && received < maxFeedbackAnswerBytes && !stream.isExhausted())
            {
                const auto n = stream.read (buffer, (int) sizeof (buffer));

                if (n <= 0)
                    break;

                received += n;
            }

            result = status >= 200 && status <= 299 ? feedbackSent : feedbackNotSent;
        }
        else
        {
            result = status < 1 ? feedbackNoAnswer : feedbackNotSent;
        }

        if (job != nullptr)
            jobList().detach (*job);

        return result;
    }
} // namespace

FeedbackResult sendFeedbackReport (const juce::String& message, const juce::String& contactEmail,
                                   const juce::String& dsn)
{
    return sendReport (message, contactEmail, dsn, nullptr);
}

namespace feedbackJobs
{
    bool start (FeedbackJob job)
    {
        return jobList().launch (
            [job = std::move (job)] (JobList::Job& entry) mutable
            {
                const auto result = sendReport (job.message, job.email, job.dsn, &entry);

                juce::MessageManager::callAsync (
                    [result, panel = job.panel, alive = job.alive, deliver = std::move (job.deliver)]
                    {
                        if (alive != nullptr && *alive && panel != nullptr && deliver)
                            deliver (*panel.get(), result);
                    });

                jobList().finish (entry);
            });
    }

    int running() { return jobList().running(); }

    bool cancelAll (int timeoutMs) { return jobList().cancelAll (timeoutMs); }
} // namespace feedbackJobs
} // namespace kivane
