// The parameters' text parsers and texts with anything a host or a user may type: every text is
// refused as UTF-8 or gives a normalised value within 0..1, every value gives a text, and every
// text that a value within 0..1 shows reads back to a value that shows the same text.
#include "FuzzSupport.h"

#include "engine/KivaneProcessor.h"
#include "engine/Utf8.h"

#include <cmath>
#include <cstring>

using namespace kivane;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* processor = new KivaneProcessor();

    // The first four bytes, when there are as many, are also a value for the texts.
    if (size >= sizeof (float))
    {
        float value;
        std::memcpy (&value, data, sizeof (float));

        for (auto* parameter : processor->getParameters())
        {
            const auto shown = parameter->getText (value, 1024);

            if (value >= 0.0f && value <= 1.0f)
                fuzz::require (parameter->getText (parameter->getValueForText (shown), 1024) == shown);
        }

        (void) panToText (value);
        (void) xoverToText (value);
        (void) maxDelayToText (value);
    }

    const auto* text = reinterpret_cast<const char*> (data);

    if (size > 4096 || !isValidUtf8 (text, size))
        return 0;

    const auto typed = juce::String::fromUTF8 (text, static_cast<int> (size));

    const auto pan = textToPan (typed);
    fuzz::require (pan >= -1.0f && pan <= 1.0f);
    (void) textToXover (typed);
    (void) textToMaxDelay (typed);

    for (auto* parameter : processor->getParameters())
    {
        const auto normalised = parameter->getValueForText (typed);
        fuzz::require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f);
    }

    return 0;
}
