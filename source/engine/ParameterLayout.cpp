/*
 * Builds the parameter layout the host sees, and the value-to-text and text-to-value functions the
 * float parameters display and parse with. Every ID gets the same version hint through idOf. Both
 * pan parameters come from one factory, and the crossover uses the logarithmic range from
 * xoverRange. The text functions are free functions, so the same conversions serve the parameters'
 * lambdas and any other caller.
 */
#include "ParameterLayout.h"

#include "FixedDecimal.h"

#include <cmath>

namespace kivane
{
namespace
{
    juce::ParameterID idOf (const char* id) { return { id, parameterVersionHint }; }

    std::unique_ptr<juce::AudioParameterFloat> makePanParameter (const char* id, const char* name)
    {
        return std::make_unique<juce::AudioParameterFloat> (
            idOf (id), name, juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f,
            juce::AudioParameterFloatAttributes()
                .withStringFromValueFunction ([] (float v, int) { return panToText (v); })
                .withValueFromStringFunction ([] (const juce::String& t) { return textToPan (t); }));
    }
} // namespace

juce::NormalisableRange<float> xoverRange()
{
    // To real: start x (end/start)^v, so 0.5 gives 20 x sqrt(1000), about 632 Hz. From real: f is
    // clamped before the log, so the ratio stays between 1 and 1000 and the result stays in 0..1.
    // Snapping only clamps and has no step.
    return { xoverMinHz, xoverMaxHz, [] (float start, float end, float v) { return start * std::pow (end / start, v); },
             [] (float start, float end, float f)
             { return std::log (juce::jlimit (start, end, f) / start) / std::log (end / start); },
             [] (float start, float end, float f) { return juce::jlimit (start, end, f); } };
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makePanParameter (paramIDs::pan, "Pan"));
    layout.add (makePanParameter (paramIDs::lowsPan, "Lows Pan"));
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (paramIDs::method), "Method",
                                                              juce::StringArray{ "Volume", "Both", "Delay" }, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (paramIDs::mode), "Mode",
                                                              juce::StringArray{ "Pan", "Balance" }, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        idOf (paramIDs::law), "Pan Law", juce::StringArray{ "Linear", "3 dB", "4.5 dB", "6 dB" }, 1));
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (paramIDs::xover), "X-Over", false));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        idOf (paramIDs::xoverHz), "Crossover", xoverRange(), xoverDefaultHz,
        juce::AudioParameterFloatAttributes()
            .withLabel ("Hz")
            .withStringFromValueFunction ([] (float v, int) { return xoverToText (v); })
            .withValueFromStringFunction ([] (const juce::String& t) { return textToXover (t); })));
    // A linear range from 0 to 2 ms in steps of 0.01 ms, which matches the two decimals
    // maxDelayToText prints.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        idOf (paramIDs::maxDelay), "Max Delay", juce::NormalisableRange<float> (0.0f, maxDelayLimitMs, maxDelayStepMs),
        maxDelayDefaultMs,
        juce::AudioParameterFloatAttributes()
            .withLabel ("ms")
            .withStringFromValueFunction ([] (float v, int) { return maxDelayToText (v); })
            .withValueFromStringFunction ([] (const juce::String& t) { return textToMaxDelay (t); })));
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (paramIDs::delayBand), "Delay Band",
                                                              juce::StringArray{ "Lows", "Both", "Highs" }, 1));
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (paramIDs::mono), "Mono", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (paramIDs::bypass), "Bypass", false));

    return layout;
}

juce::String panToText (float value)
{
    // Rounds to a whole percent first, so -0.004 rounds to 0 and shows "C" rather than "L 0%". A
    // NaN value gives a non-finite amount and also shows "C".
    const auto amount = std::nearbyint (std::abs (value) * 100.0f);

    if (!std::isfinite (amount))
        return "C";

    if (amount == 0.0f)
        return "C";

    // formatFixed prints any whole number, also one beyond the range of an int.
    return juce::String (value < 0.0f ? "L " : "R ") + formatFixed (amount, 0) + "%";
}

float textToPan (const juce::String& text)
{
    // Trimmed and upper-cased, so "c", " l 30 " and "30l" all parse.
    const auto t = text.trim().toUpperCase();

    if (t.isEmpty() || t == "C")
        return 0.0f;

    // The number is read as a percentage: "L 30%" gives 0.3, and the side test below makes it
    // negative.
    auto x = static_cast<float> (readDecimal (keepDecimalCharacters (t)) / 100.0);

    // An L at either end, or a leading minus, means left. Text with "R" or no letter stays
    // positive.
    if (t.startsWithChar ('L') || t.endsWithChar ('L') || t.startsWithChar ('-'))
        x = -x;

    // Input beyond 100%, such as "L 150", clamps to -1.
    return juce::jlimit (-1.0f, 1.0f, x);
}

juce::String xoverToText (float hertz)
{
    // The unit and the number of decimals follow the number as it will be shown, not the value
    // given: 9999.7 Hz shows as 10.0 kHz. So "10.0 kHz", which reads back as 10000 Hz and may come
    // back from the range as 9999.999 Hz, shows as itself again; likewise "1.00 kHz".
    const auto wholeHertz = std::nearbyint (static_cast<double> (hertz));

    // Below 1000 Hz after rounding, the value shows as whole hertz: 999.4 shows "999 Hz". 999.6
    // rounds to 1000 and takes the kHz path, giving "1.00 kHz".
    if (std::isnan (hertz) || wholeHertz < 1000.0)
        return formatFixed (wholeHertz, 0) + " Hz";

    const auto kilohertz = hertz / 1000.0f;

    // The decimals are chosen from the rounded value: 1500 shows "1.50 kHz", and 12345 falls
    // through to "12.3 kHz".
    if (roundFixed (kilohertz, 2) < 10.0)
        return formatFixed (kilohertz, 2) + " kHz";

    return formatFixed (kilohertz, 1) + " kHz";
}

float textToXover (const juce::String& text)
{
    auto hertz = readDecimal (keepDecimalCharacters (text));

    // Any k in the text means kilohertz: "1.5 kHz" gives 1500. The result is not clamped here.
    if (text.containsChar ('k') || text.containsChar ('K'))
        hertz *= 1000.0;

    return static_cast<float> (hertz);
}

// 0.5 shows "0.50 ms".
juce::String maxDelayToText (float milliseconds) { return formatFixed (milliseconds, 2) + " ms"; }

float textToMaxDelay (const juce::String& text)
{
    // The unit is ignored: "0.75 ms" gives 0.75. The result is not clamped here.
    return static_cast<float> (readDecimal (keepDecimalCharacters (text)));
}
} // namespace kivane
