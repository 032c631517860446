#pragma once

#include <juce_core/juce_core.h>

#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kivane::testing
{
/** A tiny HTTP server on 127.0.0.1 for the tests of the report sender: it answers every request
    (each connection on a thread of its own) with one status, after an optional delay, and records what it received.
   Everything it does is bounded in time; it stops with the object. */
class LoopbackServer
{
public:
    struct Request
    {
        juce::String method, target, headers;
        juce::MemoryBlock body;

        juce::String header (const juce::String& name) const
        {
            for (const auto& line : juce::StringArray::fromLines (headers))
                if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
                    return line.fromFirstOccurrenceOf (":", false, false).trim();

            return {};
        }
    };

    explicit LoopbackServer (int statusToAnswer, juce::String locationToSend = {}, int delayBeforeAnswerMs = 0) :
        status (statusToAnswer), location (std::move (locationToSend)), delayMs (delayBeforeAnswerMs)
    {
        listening = listener.createListener (0, "127.0.0.1");
        thread = std::thread ([this] { serve(); });
    }

    ~LoopbackServer()
    {
        stopping = true;
        listener.close();
        thread.join();

        for (auto& handler : handlers)
            handler.join();
    }

    bool isListening() const { return listening; }
    int port() const { return listener.getBoundPort(); }
    juce::String address() const { return "http://127.0.0.1:" + juce::String (port()); }

    std::vector<Request> requests() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

    /** True once a request has started to arrive. */
    bool hasConnection() const { return connections > 0; }

    /** Answers with a body of that many bytes in place of "ok", sent in chunks with a pause after
        each, as a server that sends without end or trickles does. Set before the request. */
    void sendLongBody (juce::int64 bytes, int chunkBytes, int pauseMs)
    {
        longBody = bytes;
        chunk = chunkBytes;
        pause = pauseMs;
    }

    /** How much of the long body was handed to the connection, and whether the client hung up
        before all of it went. */
    juce::int64 longBodySent() const { return sent; }
    bool longBodyCut() const { return cut; }

private:
    void serve()
    {
        while (!stopping)
        {
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::shared_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection == nullptr)
                continue;

            ++connections;
            handlers.emplace_back ([this, connection] { handle (*connection); });
        }
    }

    /** Reads from the socket until the condition holds; false on an error or when the time ran out. */
    template <typename Condition>
    bool readUntil (juce::StreamingSocket& socket, juce::MemoryBlock& data, Condition done, int timeoutMs = 5000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        char buffer[4096];

        while (!done())
        {
            if (stopping || juce::Time::getMillisecondCounter() > deadline)
                return false;

            if (socket.waitUntilReady (true, 50) != 1)
                continue;

            const auto n = socket.read (buffer, (int) sizeof (buffer), false);

            if (n <= 0)
                return false;

            data.append (buffer, (size_t) n);
        }

        return true;
    }

    void handle (juce::StreamingSocket& socket)
    {
        juce::MemoryBlock data;
        const auto headerEnd = [&data] { return data.toString().indexOf ("\r\n\r\n"); };

        if (!readUntil (socket, data, [&] { return headerEnd() >= 0; }))
            return;

        const auto text = data.toString();
        const auto head = text.substring (0, headerEnd());
        Request request;
        const auto firstLine = head.upToFirstOccurrenceOf ("\r\n", false, false);
        request.method = firstLine.upToFirstOccurrenceOf (" ", false, false);
        request.target = firstLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
        request.headers = head.fromFirstOccurrenceOf ("\r\n", false, false);

        const auto bodyStart = (size_t) headerEnd() + 4;
        const auto length = (size_t) request.header ("Content-Length").getLargeIntValue();

        if (request.header ("Expect").equalsIgnoreCase ("100-continue"))
        {
            const juce::String goOn = "HTTP/1.1 100 Continue\r\n\r\n";
            socket.write (goOn.toRawUTF8(), (int) goOn.getNumBytesAsUTF8());
        }

        // A body that does not come in full within a second is taken as far as it came: the
        // request is still recorded and answered.
        readUntil (
            socket, data, [&] { return data.getSize() >= bodyStart + length; }, 1000);
        const auto bodyLength = juce::jmin (length, data.getSize() - juce::jmin (data.getSize(), bodyStart));
        request.body = juce::MemoryBlock (static_cast<const char*> (data.getData()) + bodyStart, bodyLength);

        {
            std::lock_guard<std::mutex> lock (mutex);
            received.push_back (request);
        }

        for (auto waited = 0; waited < delayMs && !stopping; waited += 10)
            juce::Thread::sleep (10);

        // A redirect comes without a body, as servers send them.
        const juce::String body = location.isEmpty() ? "ok" : "";
        const auto answerLength = longBody > 0 ? longBody.load() : static_cast<juce::int64> (body.length());
        juce::String answer =
            "HTTP/1.1 " + juce::String (status) + " Answer\r\nContent-Length: " + juce::String (answerLength) + "\r\n";

        if (location.isNotEmpty())
            answer << "Location: " << location << "\r\n";

        answer << "Connection: close\r\n\r\n" << (longBody > 0 ? juce::String() : body);
        socket.write (answer.toRawUTF8(), (int) answer.getNumBytesAsUTF8());

        if (longBody > 0)
            sendBody (socket);
    }

    void sendBody (juce::StreamingSocket& socket)
    {
        const juce::MemoryBlock bytes (static_cast<size_t> (chunk.load()), true);

        while (sent < longBody && !stopping)
        {
            const auto n = static_cast<int> (juce::jmin (static_cast<juce::int64> (chunk), longBody - sent));

            // Sent without SIGPIPE: the client hanging up is what some tests wait for.
            if (::send (socket.getRawSocketHandle(), bytes.getData(), static_cast<size_t> (n), MSG_NOSIGNAL) != n)
            {
                cut = true;
                return;
            }

            sent += n;

            for (auto waited = 0; waited < pause && !stopping; waited += 10)
                juce::Thread::sleep (juce::jmin (10, pause.load()));
        }
    }

    const int status;
    const juce::String location;
    const int delayMs;
    juce::StreamingSocket listener;
    bool listening = false;
    std::atomic<bool> stopping{ false };
    std::atomic<int> connections{ 0 };
    std::atomic<juce::int64> longBody{ 0 }, sent{ 0 };
    std::atomic<int> chunk{ 0 }, pause{ 0 };
    std::atomic<bool> cut{ false };
    mutable std::mutex mutex;
    std::vector<Request> received;
    std::thread thread;
    std::vector<std::thread> handlers; // one per connection, touched only by the serving thread
};
} // namespace kivane::testing
