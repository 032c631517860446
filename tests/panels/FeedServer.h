/*
 * Test helpers that drive a loopback HTTP feed server written in Python. waitFor keeps the JUCE
 * message loop running until a condition holds. FeedServer starts the server script as a child
 * process that lives exactly as long as the object. The object keeps a work folder with two files.
 * routes.json is rewritten by setRoutes as a JSON object that maps request paths to answers built
 * by text, file, redirect or repeated. requests.log is filled by the server, and requests and
 * cutAnswers filter it by prefix. The constructor writes an empty route set before launching, then
 * reads the port from the server's first output line.
 */
#pragma once

#include "../engine/StateTestSupport.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace kivane::testing
{
/** Runs the message loop until the condition holds; false when the time ran out first. */
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    // The deadline is counted on the millisecond counter. Each pass runs the dispatch loop for 5
    // ms, so timers and posted callbacks keep firing while the condition is polled.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** The loopback feed server (feed_server.py), started for one test and stopped with it. Routes map a
    raw request path to an answer; the server reads them again for every request. */
class FeedServer
{
public:
    /** With tls, the server speaks https with a self-signed certificate made for it. */
    explicit FeedServer (const juce::File& workFolder, bool tls = false) : folder (workFolder)
    {
        (void) folder.createDirectory();
        // Writes an empty route object so routes.json already exists when the script is started
        // with its path.
        setRoutes();

        // The script gets the routes path, the log path and --lifetime 90. The absolute
        // interpreter path is used when it exists; otherwise python3 is found on PATH.
        juce::StringArray args{ juce::File ("/usr/bin/python3").existsAsFile() ? "/usr/bin/python3" : "python3",
                                KIVANE_FEED_SERVER,
                                routesFile().getFullPathName(),
                                logFile().getFullPathName(),
                                "--lifetime",
                                "90" };

        if (tls)
        {
            const auto cert = folder.getChildFile ("cert.pem"), key = folder.getChildFile ("key.pem");
            juce::ChildProcess openssl;
            const auto made =
                openssl.start (juce::StringArray{ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                                                  "/CN=127.0.0.1", "-days", "1", "-keyout", key.getFullPathName(),
                                                  "-out", cert.getFullPathName() },
                               0)
                && openssl.waitForProcessToFinish (30000) && cert.existsAsFile();

            // If openssl fails, times out or leaves no certificate, the server is never started
            // and port stays 0, so isRunning reports false.
            if (!made)
                return;

            args.addArray ({ "--tls", cert.getFullPathName(), key.getFullPathName() });
        }

        // stdout is captured only to learn the port. A failed start also leaves port at 0.
        if (!process.start (args, juce::ChildProcess::wantStdOut))
            return;

        juce::String line;
        char c = 0;

        // Reads one byte at a time up to the first line feed. A first line of "43817\n" gives port
        // 43817, while an empty or non-numeric line gives 0.
        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line << c;

        port = line.trim().getIntValue();
    }

    // Killing the child ends the server along with the object, so each test gets a fresh server.
    ~FeedServer() { process.kill(); }

    bool isRunning() const { return port > 0; }

    /** "http://127.0.0.1:<port>" (or https). */
    juce::String origin (bool tls = false) const
    {
        return juce::String (tls ? "https" : "http") + "://127.0.0.1:" + juce::String (port);
    }

    /** Sets the routes: each a raw path and its answer (see feed_server.py). */
    void setRoutes (const juce::NamedValueSet& routes = {})
    {
        // The var takes shared ownership of the DynamicObject, so object stays valid while
        // properties are added through it.
        auto* object = new juce::DynamicObject();
        const juce::var json (object);

        for (const auto& route : routes)
            object->setProperty (route.name, route.value);

        (void) routesFile().replaceWithText (juce::JSON::toString (json));
    }

    /** The paths requested so far, in order. */
    juce::StringArray requests() const { return linesStartingWith ("GET "); }
    /** The answers that ended early: "<path> <bytes sent>". */
    juce::StringArray cutAnswers() const { return linesStartingWith ("CUT "); }

    // Each of these helpers returns an answer object holding a status and one source for the body,
    // to be used as a route value in setRoutes.
    static juce::var text (const juce::String& body, int status = 200)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("status", status);
        o->setProperty ("body", body);
        return o;
    }

    static juce::var file (const juce::File& f, int trickleBytes = 0, int trickleDelayMs = 0)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("status", 200);
        o->setProperty ("file", f.getFullPathName());

        // A trickle is stored only when trickleBytes is positive, as the pair [bytes, delayMs].
        if (trickleBytes > 0)
            o->setProperty ("trickle", juce::Array<juce::var>{ trickleBytes, trickleDelayMs });

        return o;
    }

    static juce::var redirect (const juce::String& location, int status = 302)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("status", status);
        o->setProperty ("location", location);
        return o;
    }

    // withLength is stored inverted as noLength, so passing false sets noLength to true.
    static juce::var repeated (juce::int64 bytes, bool withLength)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("status", 200);
        o->setProperty ("repeat", bytes);
        o->setProperty ("noLength", !withLength);
        return o;
    }

private:
    juce::File routesFile() const { return folder.getChildFile ("routes.json"); }
    juce::File logFile() const { return folder.getChildFile ("requests.log"); }

    juce::StringArray linesStartingWith (const juce::String& prefix) const
    {
        juce::StringArray found;

        // Re-reads the whole log on each call and strips the prefix, so "GET /a" becomes "/a". A
        // log that does not exist yet loads as empty text and gives an empty list.
        for (const auto& line : juce::StringArray::fromLines (logFile().loadFileAsString()))
            if (line.startsWith (prefix))
                found.add (line.substring (prefix.length()));

        return found;
    }

    juce::File folder;
    juce::ChildProcess process;
    // Stays 0 until the server reports its port, and isRunning is based on that.
    int port = 0;
};
} // namespace kivane::testing
