/*
 * Tests the feedback report pipeline from the inside out. It covers buildFeedbackEnvelope's
 * three-line JSON, FeedbackReport::create and the endpoint URL made by parseReportDsn. It then
 * covers the blocking sendFeedbackReport against a LoopbackServer. Last are feedbackJobs, which
 * run sends in the background and deliver each result to a component on the message thread. The
 * helpers split an envelope into lines and parse the third one, the event, whose contexts.feedback
 * object holds the message and contact email. Timing tests keep the message loop turning with
 * pumpUntil, and stalledAnswerMs bounds the answers that stop in the middle of their body.
 */
#include "LoopbackServer.h"

#include "panels/FeedbackReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

using namespace kivane;
using kivane::testing::LoopbackServer;

namespace
{
/** Sets the process's time zone for the scope. */
struct ScopedTimeZone
{
    // TZ is saved only if set, so the destructor can tell a variable to unset from one to restore.
    // tzset makes the C library reread the zone after each change.
    explicit ScopedTimeZone (const char* zone)
    {
        if (const auto* old = std::getenv ("TZ"))
            previous = old;

        setenv ("TZ", zone, 1);
        tzset();
    }

    ~ScopedTimeZone()
    {
        if (previous)
            setenv ("TZ", previous->c_str(), 1);
        else
            unsetenv ("TZ");

        tzset();
    }

    std::optional<std::string> previous;
};

// Fixed values let the envelope tests compare against known strings, not values that create would
// take from the clock and the system.
FeedbackReport sampleReport()
{
    FeedbackReport report;
    report.eventId = "0123456789abcdef0123456789abcdef";
    report.dsn = "https://key@host.example/1";
    report.release = "kivane@0.1.0";
    report.environment = "production";
    report.sentAt = "2026-12-13T10:20:30.456Z";
    report.osName = "Linux";
    report.osVersion = "Linux";
    return report;
}

juce::StringArray envelopeLines (const juce::String& envelope)
{
    juce::StringArray lines;
    // Splits on line feeds only, with no quote characters. A line feed inside a message is escaped
    // as two characters in the JSON, so it does not split a line.
    lines.addTokens (envelope, "\n", {});
    return lines;
}

// Property names in the order the object holds them, which for parsed JSON is the order in the
// text, so key order can be checked.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (const auto& property : o->getProperties())
            keys.add (property.name.toString());

    return keys;
}

/** The text with each UTF-16 surrogate pair that a JSON reader left as two characters joined into
    the one character it stands for. */
juce::String joinSurrogates (const juce::String& text)
{
    juce::String result;

    // A high surrogate (0xd800 to 0xdbff) followed by a low one (0xdc00 to 0xdfff) becomes one
    // code point: 0xd801 then 0xdc01 gives 0x10000 + (1 << 10) + 1 = 0x10401. A high surrogate
    // with no low one after it is kept as it is.
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (c >= 0xd800 && c < 0xdc00)
        {
            // At the end of the text this reads the terminator, which lies outside the low range,
            // so nothing is skipped.
            const auto low = *p;

            if (low >= 0xdc00 && low < 0xe000)
            {
                ++p;
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            }
        }

        result += juce::String::charToString (c);
    }

    return result;
}

juce::var eventOf (const juce::String& envelope) { return juce::JSON::parse (envelopeLines (envelope)[2]); }

juce::var feedbackOf (const juce::String& envelope) { return eventOf (envelope)["contexts"]["feedback"]; }

/** How long a report whose answer stalls after its status may take, at most: the time the answer
    is read for, and a margin for a busy machine. The connection's time-out would take far longer. */
constexpr juce::uint32 stalledAnswerMs = feedbackAnswerReadMs + 4000;

/** Waits for the message loop to deliver, up to the time. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    // Dispatches in 10 ms slices so posted results and timers run while the condition is polled.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}
} // namespace

//==============================================================================
TEST (FeedbackEnvelope, ThreeSingleLineObjectsWithTheirKeysInOrder)
{
    // Blanks around both fields are trimmed. The line feed inside the message stays but is escaped
    // in the JSON, so the envelope keeps exactly two separators.
    const auto envelope = buildFeedbackEnvelope ("  Hello\nthere  ", " me@example.org ", sampleReport());

    EXPECT_EQ (envelope.length() - envelope.removeCharacters ("\n").length(), 2) << "exactly two line feeds";
    EXPECT_FALSE (envelope.endsWithChar ('\n'));

    const auto lines = envelopeLines (envelope);
    ASSERT_EQ (lines.size(), 3);

    juce::var parsed[3];

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (juce::JSON::parse (lines[i], parsed[i]).wasOk()) << lines[i];

    // The order of keys in each object is checked as well as the values.
    EXPECT_EQ (keysOf (parsed[0]), juce::StringArray ({ "event_id", "sent_at", "dsn" }));
    EXPECT_EQ (keysOf (parsed[1]), juce::StringArray ({ "type" }));
    EXPECT_EQ (parsed[1]["type"].toString(), "feedback");
    EXPECT_EQ (keysOf (parsed[2]), juce::StringArray ({ "event_id", "type", "timestamp", "platform", "level", "release",
                                                        "environment", "contexts" }));
    EXPECT_EQ (keysOf (parsed[2]["contexts"]), juce::StringArray ({ "feedback", "os" }));
    EXPECT_EQ (keysOf (parsed[2]["contexts"]["feedback"]),
               juce::StringArray ({ "message", "contact_email", "source" }));
    EXPECT_EQ (keysOf (parsed[2]["contexts"]["os"]), juce::StringArray ({ "name", "version" }));

    EXPECT_EQ (parsed[0]["event_id"].toString(), parsed[2]["event_id"].toString());
    EXPECT_EQ (parsed[0]["sent_at"].toString(), "2026-12-13T10:20:30.456Z");
    EXPECT_EQ (parsed[0]["dsn"].toString(), "https://key@host.example/1");
    EXPECT_EQ (parsed[2]["type"].toString(), "feedback");
    EXPECT_EQ (parsed[2]["platform"].toString(), "native");
    EXPECT_EQ (parsed[2]["level"].toString(), "info");
    EXPECT_EQ (parsed[2]["release"].toString(), "kivane@0.1.0");
    EXPECT_EQ (parsed[2]["environment"].toString(), "production");
    EXPECT_EQ (parsed[2]["contexts"]["feedback"]["message"].toString(), "Hello\nthere");
    EXPECT_EQ (parsed[2]["contexts"]["feedback"]["contact_email"].toString(), "me@example.org");
    EXPECT_EQ (parsed[2]["contexts"]["feedback"]["source"].toString(), "in-app");
    EXPECT_EQ (parsed[2]["contexts"]["os"]["name"].toString(), "Linux");
    // timestamp is a number of seconds since the epoch taken from sentAt, milliseconds included,
    // so the .456 appears as a fraction.
    EXPECT_DOUBLE_EQ ((double) parsed[2]["timestamp"],
                      (double) juce::Time::fromISO8601 ("2026-12-13T10:20:30.456Z").toMilliseconds() / 1000.0);
}

TEST (FeedbackEnvelope, OptionalFieldsAreLeftOut)
{
    auto report = sampleReport();
    // An empty osName removes the os context entirely, and an email of only spaces counts as no
    // email.
    report.osName = {};
    const auto envelope = buildFeedbackEnvelope ("Hi", "   ", report);
    const auto event = eventOf (envelope);

    EXPECT_EQ (keysOf (event["contexts"]), juce::StringArray ({ "feedback" }));
    EXPECT_EQ (keysOf (event["contexts"]["feedback"]), juce::StringArray ({ "message", "source" }));
}

TEST (FeedbackEnvelope, MessageIsCutToItsFirstCodePoints)
{
    const auto smile = juce::String::charToString ((juce::juce_wchar) 0x1f600);
    // 3999 + 1 + 100 = 4100 code points, since a juce::String counts the character outside the
    // basic plane once.
    const auto message = juce::String::repeatedString ("a", 3999) + smile + juce::String::repeatedString ("b", 100);
    ASSERT_EQ (message.length(), 4100);

    const auto envelope = buildFeedbackEnvelope (message, {}, sampleReport());
    // In the JSON that character is escaped as two UTF-16 units. The check ignores the case of the
    // hex digits.
    EXPECT_TRUE (envelope.containsIgnoreCase ("\\ud83d\\ude00")) << "written as a JSON surrogate pair";

    // The framework's reader leaves a surrogate pair as two characters.
    const auto sent = joinSurrogates (feedbackOf (envelope)["message"].toString());

    // The character sits at position 4000, so ending with it at the limit's length means the cut
    // counts code points and keeps both UTF-16 units of the pair.
    EXPECT_EQ (sent.length(), maxFeedbackMessageCodePoints);
    EXPECT_TRUE (sent.endsWith (smile)) << "a character outside the basic plane counts as one and stays whole";
}

TEST (FeedbackEnvelope, ControlCharactersAreStrippedSoTheJsonStaysValid)
{
    const auto bell = juce::String::charToString ((juce::juce_wchar) 7);
    const auto escape = juce::String::charToString ((juce::juce_wchar) 0x1b);
    // Bell (7), escape (0x1b) and carriage return are dropped, while tab and line feed are kept,
    // as the expected values below show.
    const auto envelope = buildFeedbackEnvelope ("ring" + bell + "ing\ttab\nline" + escape + "\r",
                                                 "me" + bell + "@x.org", sampleReport());

    for (const auto& line : envelopeLines (envelope))
    {
        // \a is not a JSON escape, so a control character written that way would make the line
        // fail to parse.
        EXPECT_FALSE (line.contains ("\\a")) << line;
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (line, parsed).wasOk()) << line;
    }

    const auto feedback = feedbackOf (envelope);
    EXPECT_EQ (feedback["message"].toString(), "ringing\ttab\nline");
    EXPECT_EQ (feedback["contact_email"].toString(), "me@x.org");
}

TEST (FeedbackEnvelope, TimestampIsTheInstantOfSentAtInAnyTimeZone)
{
    // Besides UTC, both zones have half-hour offsets, so losing the minutes of an offset would
    // shift the timestamp.
    for (const auto* zone : { "UTC", "Asia/Kolkata", "America/St_Johns" })
    {
        SCOPED_TRACE (zone);
        const ScopedTimeZone tz (zone);

        // A fixed local time, and the report that a job makes now.
        const juce::Time instant (2026, 11, 13, 10, 20, 30, 456, true);
        auto report = sampleReport();
        // toISO8601 (true) writes local time with its offset. The event's timestamp must still be
        // the same instant in every zone.
        report.sentAt = instant.toISO8601 (true);

        const auto event = eventOf (buildFeedbackEnvelope ("x", {}, report));
        EXPECT_DOUBLE_EQ ((double) event["timestamp"], (double) instant.toMilliseconds() / 1000.0) << report.sentAt;

        const auto made = FeedbackReport::create ("https://k@h/1");
        // create writes local time, so sentAt ends in Z only under UTC and with an offset
        // elsewhere.
        EXPECT_EQ (made.sentAt.endsWith ("Z"), juce::String (zone) == "UTC") << made.sentAt;
        const auto madeEvent = eventOf (buildFeedbackEnvelope ("x", {}, made));
        // The made report's timestamp is within 5 s of now and is exactly the instant of its own
        // sentAt.
        EXPECT_NEAR ((double) madeEvent["timestamp"], (double) juce::Time::currentTimeMillis() / 1000.0, 5.0);
        EXPECT_DOUBLE_EQ ((double) madeEvent["timestamp"],
                          (double) juce::Time::fromISO8601 (made.sentAt).toMilliseconds() / 1000.0);
    }

    const ScopedTimeZone kolkata ("Asia/Kolkata");
    // Asia/Kolkata has a fixed +05:30 offset with no daylight saving, so the suffix is
    // predictable.
    EXPECT_TRUE (FeedbackReport::create ("https://k@h/1").sentAt.endsWith ("+05:30"));
}

TEST (FeedbackReport, NewReportsCarryTheirOwnIdReleaseAndSystem)
{
    const auto a = FeedbackReport::create ("dsn"), b = FeedbackReport::create ("dsn");

    // 32 lowercase hex characters. Two calls giving different ids shows that each report gets its
    // own.
    EXPECT_EQ (a.eventId.length(), 32);
    EXPECT_TRUE (a.eventId.containsOnly ("0123456789abcdef"));
    EXPECT_NE (a.eventId, b.eventId);
    EXPECT_EQ (a.release, "kivane@0.1.0");
    EXPECT_EQ (a.environment, "production");
    EXPECT_EQ (a.dsn, "dsn");
    EXPECT_FALSE (a.osVersion.containsChar (' '));
}

TEST (FeedbackReport, BuiltInDsnHasTheShippedKeyAndAProjectOfSixteenDigits)
{
    const auto parts = parseReportDsn (builtInReportDsn());
    ASSERT_TRUE (parts.has_value());
    EXPECT_EQ (parts->scheme, "https");
    EXPECT_EQ (parts->key, "3b9e1f60d2c8a4e7b5f09d3c6a1e8b42");
    // Only the project's form is checked: exactly sixteen decimal digits.
    EXPECT_EQ (parts->project.length(), 16);
    EXPECT_TRUE (parts->project.containsOnly ("0123456789"));
}

//==============================================================================
TEST (ReportDsn, SplitsIntoTheEndpointAndTheKey)
{
    struct Case
    {
        const char* dsn;
        const char* url; // empty: not valid
    };

    // Slashes around the project are dropped, so /1234/ and //123// give 1234 and 123. A port
    // stays with the host. The URL is scheme and host, then /api/<project>/envelope/, with the key
    // and sentry_version=7 as query parameters.
    const Case cases[] = {
        { "https://abc@host.example/1234", "https://host.example/api/1234/envelope/?sentry_key=abc&sentry_version=7" },
        { "https://abc@host.example/1234/", "https://host.example/api/1234/envelope/?sentry_key=abc&sentry_version=7" },
        { "https://abc@host.example//123//", "https://host.example/api/123/envelope/?sentry_key=abc&sentry_version=7" },
        { "http://k@127.0.0.1:8080/9", "http://127.0.0.1:8080/api/9/envelope/?sentry_key=k&sentry_version=7" },
        { "https://host.example/1234", "" },   // no "@"
        { "https://@host.example/1234", "" },  // empty key
        { "https://abc@host.example", "" },    // no project
        { "https://abc@host.example/", "" },   // empty project
        { "https://abc@host.example///", "" }, // only slashes
        { "https://abc@/1234", "" },           // no host
        { "abc@host.example/1234", "" },       // no scheme
        { "://abc@host.example/1234", "" },    // empty scheme
        { "", "" },
    };

    for (const auto& c : cases)
    {
        const auto parts = parseReportDsn (c.dsn);
        // An invalid DSN has no value and is compared as the empty expected URL.
        EXPECT_EQ (parts.has_value() ? parts->requestUrl() : juce::String(), juce::String (c.url)) << c.dsn;
    }
}

//==============================================================================
TEST (FeedbackSender, PostsTheEnvelopeToTheEndpoint)
{
    LoopbackServer server (200);
    ASSERT_TRUE (server.isListening());
    const auto dsn = "http://pubkey@127.0.0.1:" + juce::String (server.port()) + "/4242";

    // Blocks until the answer arrives; a 200 answer gives feedbackSent.
    EXPECT_EQ (sendFeedbackReport ("  It works  ", " me@example.org ", dsn), feedbackSent);

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ (request.method, "POST");
    // Path and query follow parseReportDsn's URL for key pubkey and project 4242.
    EXPECT_EQ (request.target, "/api/4242/envelope/?sentry_key=pubkey&sentry_version=7");
    EXPECT_EQ (request.header ("Content-Type"), feedbackContentType);

    const auto body = request.body.toString();
    const auto lines = envelopeLines (body);
    ASSERT_EQ (lines.size(), 3);

    for (const auto& line : lines)
    {
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (line, parsed).wasOk()) << line;
    }

    // The header line repeats the DSN the report was sent to.
    EXPECT_EQ (juce::JSON::parse (lines[0])["dsn"].toString(), dsn);
    EXPECT_EQ (feedbackOf (body)["message"].toString(), "It works");
    EXPECT_EQ (feedbackOf (body)["contact_email"].toString(), "me@example.org");
}

TEST (FeedbackSender, ResultsOfFailedRequests)
{
    {
        // An error status still reaches the server but counts as not sent. A connection that never
        // happens counts as no answer.
        LoopbackServer server (404);
        EXPECT_EQ (sendFeedbackReport ("m", {}, "http://k@127.0.0.1:" + juce::String (server.port()) + "/1"),
                   feedbackNotSent);
        EXPECT_EQ (server.requests().size(), 1u);
    }

    {
        LoopbackServer server (500);
        EXPECT_EQ (sendFeedbackReport ("m", {}, "http://k@127.0.0.1:" + juce::String (server.port()) + "/1"),
                   feedbackNotSent);
    }

    // A port that nobody listens on: no answer at all.
    int closedPort = 0;
    {
        // Binding port 0 lets the system choose a free port. The listener closes at the end of the
        // scope, leaving a port that nothing listens on.
        juce::StreamingSocket socket;
        ASSERT_TRUE (socket.createListener (0, "127.0.0.1"));
        closedPort = socket.getBoundPort();
    }
    EXPECT_EQ (sendFeedbackReport ("m", {}, "http://k@127.0.0.1:" + juce::String (closedPort) + "/1"),
               feedbackNoAnswer);
}

TEST (FeedbackSender, ARedirectIsNotFollowedAndCountsAsNotSent)
{
    // A redirect would turn the POST into a GET without the report: the answer to a lost report
    // must not read as sent.
    LoopbackServer target (200);

    // Every redirect status, permanent or temporary, must give the same result and a single
    // request.
    for (const auto status : { 301, 302, 303, 307, 308 })
    {
        SCOPED_TRACE (status);
        // Each redirect points its location at the target server, which must never receive a
        // request.
        LoopbackServer server (status, target.address() + "/elsewhere");
        EXPECT_EQ (sendFeedbackReport ("m", {}, "http://k@127.0.0.1:" + juce::String (server.port()) + "/1"),
                   feedbackNotSent);
        EXPECT_EQ (server.requests().size(), 1u);
    }

    EXPECT_TRUE (target.requests().empty()) << "no request followed the redirect";
}

TEST (FeedbackSender, AnAnswerThatDoesNotEndIsLeftAtTheCapOrAfterAWhile)
{
    // A body far beyond the cap, coming quickly: it is left at the cap, long before its end or
    // the time limit.
    {
        LoopbackServer server (200);
        // 4 MiB sent in 4096-byte pieces every 10 ms is 1024 pieces, about 10 s to finish. The
        // client stops at the cap long before that.
        server.sendLongBody (juce::int64 (4) * 1024 * 1024, 4096, 10);
        EXPECT_EQ (sendFeedbackReport ("m", {}, "http://k@127.0.0.1:" + juce::String (server.port()) + "/1"),
                   feedbackSent);
        // The server records the client leaving as a cut; less than 1 MiB of the 4 MiB has gone
        // out by then.
        EXPECT_TRUE (pumpUntil ([&] { return server.longBodyCut(); })) << server.longBodySent() << " bytes sent";
        EXPECT_LT (server.longBodySent(), 1024 * 1024);
    }

    // A trickle that would take half a minute to pass the cap: it is left long before.
    {
        LoopbackServer server (200);
        // 256 bytes every 50 ms is 5120 bytes per second. Reading stops on time before the cap is
        // reached.
        server.sendLongBody (maxFeedbackAnswerBytes * 2, 256, 50);
        EXPECT_EQ (sendFeedbackReport ("m", {}, "http://k@127.0.0.1:" + juce::String (server.port()) + "/1"),
                   feedbackSent);
        EXPECT_TRUE (pumpUntil ([&] { return server.longBodyCut(); })) << server.longBodySent() << " bytes sent";
        EXPECT_LT (server.longBodySent(), maxFeedbackAnswerBytes);
    }
}

TEST (FeedbackSender, AnAnswerThatStallsAfterItsStatusEndsSoonWithTheStatusResult)
{
    // The server sends the status, the headers and the start of a body announced as longer, and
    // then neither sends more nor closes.
    struct Case
    {
        int status;
        FeedbackResult result;
    };

    for (const auto c : { Case{ 200, feedbackSent }, Case{ 503, feedbackNotSent } })
    {
        SCOPED_TRACE (c.status);
        LoopbackServer server (c.status);
        // Announces 4096 bytes, sends 16, then waits 60 s without closing.
        server.sendLongBody (4096, 16, 60000);

        const auto started = juce::Time::getMillisecondCounter();
        // The result follows the status alone: 200 gives sent and 503 gives not sent.
        EXPECT_EQ (sendFeedbackReport ("m", {}, "http://k@127.0.0.1:" + juce::String (server.port()) + "/1"), c.result);
        const auto elapsed = juce::Time::getMillisecondCounter() - started;

        EXPECT_EQ (server.longBodySent(), 16) << "the server stalled after the start of the body";
        // Reading stops after feedbackAnswerReadMs, long before the connection's own time-out.
        EXPECT_LT (elapsed, stalledAnswerMs);
    }
}

TEST (FeedbackSender, NothingIsSentForABlankMessageOrABadDsn)
{
    LoopbackServer server (200);
    const auto dsn = "http://k@127.0.0.1:" + juce::String (server.port()) + "/1";

    // A blank message gives feedbackEmpty. A DSN without a key or without a project gives not
    // sent. None of the three contacts the server.
    EXPECT_EQ (sendFeedbackReport (" \n\t ", "me@example.org", dsn), feedbackEmpty);
    EXPECT_EQ (sendFeedbackReport ("m", {}, "http://127.0.0.1:" + juce::String (server.port()) + "/1"),
               feedbackNotSent);
    EXPECT_EQ (sendFeedbackReport ("m", {}, "http://k@127.0.0.1:" + juce::String (server.port())), feedbackNotSent);
    EXPECT_FALSE (server.hasConnection());
}

//==============================================================================
TEST (FeedbackJobs, ResultComesBackOnTheMessageThreadWhileThePanelLives)
{
    LoopbackServer server (200);
    juce::Component panel;
    // alive stands for the panel's lifetime; the result is delivered only while it is true.
    auto alive = std::make_shared<bool> (true);
    std::optional<FeedbackResult> delivered;
    bool onMessageThread = false;

    FeedbackJob job;
    job.panel = &panel;
    job.message = "hello";
    job.dsn = "http://k@127.0.0.1:" + juce::String (server.port()) + "/1";
    job.alive = alive;
    // deliver receives the panel as its target, and the flag records whether it ran on the message
    // thread.
    job.deliver = [&] (juce::Component& target, FeedbackResult result)
    {
        EXPECT_EQ (&target, &panel);
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        delivered = result;
    };

    ASSERT_TRUE (feedbackJobs::start (job));
    ASSERT_TRUE (pumpUntil ([&] { return delivered.has_value(); }));
    EXPECT_EQ (*delivered, feedbackSent);
    EXPECT_TRUE (onMessageThread);
    // A job still counts as running for a moment after its delivery, so this waits for the count
    // to reach zero.
    EXPECT_TRUE (pumpUntil ([] { return feedbackJobs::running() == 0; }));
}

TEST (FeedbackJobs, ResultIsDroppedWhenThePanelIsGone)
{
    // The answer is held for 300 ms so the component can be removed while the request waits.
    LoopbackServer server (200, {}, 300);
    auto panel = std::make_unique<juce::Component>();
    auto alive = std::make_shared<bool> (true);
    bool delivered = false;

    FeedbackJob job;
    job.panel = panel.get();
    job.message = "hello";
    job.dsn = "http://k@127.0.0.1:" + juce::String (server.port()) + "/1";
    job.alive = alive;
    job.deliver = [&] (juce::Component&, FeedbackResult) { delivered = true; };

    ASSERT_TRUE (feedbackJobs::start (job));
    ASSERT_TRUE (pumpUntil ([&] { return server.hasConnection(); }));
    *alive = false;
    panel.reset();

    EXPECT_TRUE (pumpUntil ([] { return feedbackJobs::running() == 0; }));
    // Extra dispatching gives any posted delivery time to run, so its absence is meaningful.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (delivered);
}

TEST (FeedbackJobs, UnloadingCancelsRunningReportsAndWaitsForThem)
{
    // The server holds every request far longer than the wait below allows.
    LoopbackServer server (200, {}, 20000);
    juce::Component panel;
    auto alive = std::make_shared<bool> (true);
    int delivered = 0;
    FeedbackResult last = feedbackSent;

    // Three jobs, all blocked on the same held server.
    for (int i = 0; i < 3; ++i)
    {
        FeedbackJob job;
        job.panel = &panel;
        job.message = "hello";
        job.dsn = "http://k@127.0.0.1:" + juce::String (server.port()) + "/1";
        job.alive = alive;
        job.deliver = [&] (juce::Component&, FeedbackResult result)
        {
            ++delivered;
            last = result;
        };
        ASSERT_TRUE (feedbackJobs::start (std::move (job)));
    }

    // Waits until all three requests have arrived so cancelAll finds them in flight.
    ASSERT_TRUE (pumpUntil ([&] { return server.requests().size() == 3; }));
    EXPECT_EQ (feedbackJobs::running(), 3);

    const auto started = juce::Time::getMillisecondCounter();
    // cancelAll returns true once every job has ended within the 8000 ms given, far short of the
    // server's 20 s hold.
    EXPECT_TRUE (feedbackJobs::cancelAll (8000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 8000u);
    EXPECT_EQ (feedbackJobs::running(), 0);

    // Cancelled jobs still deliver, each with a result other than feedbackSent.
    ASSERT_TRUE (pumpUntil ([&] { return delivered == 3; }));
    EXPECT_NE (last, feedbackSent);
}

TEST (FeedbackJobs, AnAnswerThatStallsAfterItsStatusHoldsNeitherThePanelNorTheUnloading)
{
    juce::Component panel;
    auto alive = std::make_shared<bool> (true);
    std::optional<FeedbackResult> delivered;

    // Resets the result first so each block below sees only its own delivery.
    const auto startJob = [&] (const LoopbackServer& server)
    {
        delivered.reset();
        FeedbackJob job;
        job.panel = &panel;
        job.message = "hello";
        job.dsn = "http://k@127.0.0.1:" + juce::String (server.port()) + "/1";
        job.alive = alive;
        job.deliver = [&] (juce::Component&, FeedbackResult result) { delivered = result; };
        return feedbackJobs::start (std::move (job));
    };

    // The server sends the status and the start of a longer body, then stalls without closing.
    // The result reaches the panel soon after the status, and no job is left running.
    {
        LoopbackServer server (200);
        server.sendLongBody (4096, 16, 60000);
        ASSERT_TRUE (startJob (server));

        // Waits at most stalledAnswerMs. By then the job has given up on the stalled body and
        // delivered the result of the 200 status.
        ASSERT_TRUE (pumpUntil ([&] { return delivered.has_value(); }, (int) stalledAnswerMs));
        EXPECT_EQ (*delivered, feedbackSent);
        EXPECT_TRUE (pumpUntil ([] { return feedbackJobs::running() == 0; }, 1000));
    }

    // Unloading while such an answer is being read: the job ends at once, with the status's result.
    {
        LoopbackServer server (200);
        server.sendLongBody (4096, 16, 60000);
        ASSERT_TRUE (startJob (server));
        // The 300 ms sleep after the first bytes arrive lets the job settle into reading the
        // stalled body before the cancel.
        ASSERT_TRUE (pumpUntil ([&] { return server.longBodySent() > 0; }));
        juce::Thread::sleep (300);

        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_TRUE (feedbackJobs::cancelAll (8000));
        // Cancelling ends the read at once, within 2 s instead of the 8000 ms allowed. The status
        // already read still decides the result.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u);
        EXPECT_EQ (feedbackJobs::running(), 0);

        ASSERT_TRUE (pumpUntil ([&] { return delivered.has_value(); }, 1000));
        EXPECT_EQ (*delivered, feedbackSent);
    }
}
