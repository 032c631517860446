// The feedback report's envelope with any message and e-mail a user may type (the input split at
// its first zero byte): three lines, each a JSON object, the message cut and cleaned.
#include "FuzzSupport.h"

#include "engine/Utf8.h"
#include "panels/FeedbackReport.h"

#include <algorithm>

using namespace kivane;

namespace
{
bool hasControlCharactersButLineFeedAndTab (const juce::String& text)
{
    for (auto c : text)
        if ((c < 0x20 || (c >= 0x7f && c <= 0x9f)) && c != '\n' && c != '\t')
            return true;

    return false;
}

// A text read back by JUCE's JSON reader, which turns each \u escape of a surrogate pair into a
// character of its own: the pairs joined again.
juce::String joinSurrogatePairs (const juce::String& text)
{
    juce::String joined;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (c >= 0xd800 && c <= 0xdbff && *p >= 0xdc00 && *p <= 0xdfff)
            c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);

        joined += juce::String::charToString (c);
    }

    return joined;
}

juce::String typed (const uint8_t* begin, const uint8_t* end)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (begin), static_cast<int> (end - begin));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Text a user types is well-formed: anything else never reaches the builder as a String.
    if (size > 65536 || !isValidUtf8 (reinterpret_cast<const char*> (data), size))
        return 0;

    const auto* end = data + size;
    const auto* split = std::find (data, end, uint8_t (0));
    const auto message = typed (data, split);
    const auto email = split == end ? juce::String() : typed (split + 1, end);

    FeedbackReport report;
    report.eventId = "0123456789abcdef0123456789abcdef";
    report.dsn = "https://key@reports.example/1";
    report.release = "kivane@0.1.0";
    report.environment = "production";
    report.sentAt = "2026-12-13T10:20:30.456Z";
    report.osName = "Linux";
    report.osVersion = "Linux";

    const auto envelope = buildFeedbackEnvelope (message, email, report);

    juce::StringArray lines;
    lines.addTokens (envelope, "\n", {});
    fuzz::require (lines.size() == 3);

    for (const auto& line : lines)
    {
        fuzz::require (line.isNotEmpty() && !line.containsChar ('\r'));
        fuzz::require (juce::JSON::parse (line).isObject());
    }

    const auto event = juce::JSON::parse (lines[2]);
    const auto feedback = event["contexts"]["feedback"];
    const auto sent = joinSurrogatePairs (feedback["message"].toString());
    fuzz::require (sent.length() <= maxFeedbackMessageCodePoints);
    fuzz::require (!hasControlCharactersButLineFeedAndTab (sent));
    fuzz::require (sent == withoutControlCharacters (message).trim().substring (0, maxFeedbackMessageCodePoints));

    const auto sentEmail = joinSurrogatePairs (feedback["contact_email"].toString());
    fuzz::require (!hasControlCharactersButLineFeedAndTab (sentEmail));
    fuzz::require (sentEmail == withoutControlCharacters (email).trim());
    return 0;
}
