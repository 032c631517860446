/*
 * Converts doubles to fixed-decimal text and back without the C library's locale-dependent
 * formatting. formatFixed and roundFixed share one rounding rule (magnitude times 10^decimals,
 * plus 0.5, truncated), so the number roundFixed returns is the one formatFixed prints.
 */
#include "FixedDecimal.h"

#include <cmath>
#include <cstdint>

namespace kivane
{
juce::String formatFixed (double value, int decimals)
{
    // At most 15 decimals, so 10^decimals is an exact double.
    decimals = juce::jlimit (0, 15, decimals);

    if (!std::isfinite (value))
        return std::isnan (value) ? "nan" : (value < 0 ? "-inf" : "inf");

    const auto scale = std::pow (10.0, decimals);
    // Rounds half away from zero on the magnitude: 0.125 with two decimals is 12.5 + 0.5 = 13,
    // giving "0.13", and -0.125 gives "-0.13".
    const auto scaled = std::trunc (std::abs (value) * scale + 0.5);

    // Past the range of an integer the digits carry no decimals worth printing.
    if (scaled >= 9.0e18)
        return (value < 0 ? "-" : "") + juce::String (std::abs (value), 0, false);

    const auto units = static_cast<std::uint64_t> (scaled);
    const auto divisor = static_cast<std::uint64_t> (scale);
    // Integer digits and remainder come from one integer: 13 / 100 = 0 and 13 % 100 = 13, padded
    // to two digits, so "0.13".
    auto text = juce::String (units / divisor);

    if (decimals > 0)
        text << "." << juce::String (units % divisor).paddedLeft ('0', decimals);

    return value < 0 ? "-" + text : text;
}

double roundFixed (double value, int decimals)
{
    decimals = juce::jlimit (0, 15, decimals);

    if (!std::isfinite (value))
        return value;

    const auto scale = std::pow (10.0, decimals);
    const auto shown = std::trunc (std::abs (value) * scale + 0.5) / scale;
    return value < 0 ? -shown : shown;
}

double readDecimal (const juce::String& text)
{
    juce::String run;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        // Only digits and the first point extend the run, so "1.5.2" reads as 1.5 and "abc" as 0.
        if ((c >= '0' && c <= '9') || (c == '.' && !run.containsChar ('.')))
            run += juce::String::charToString (c);
        else
            break;
    }

    if (!run.containsAnyOf ("0123456789"))
        return 0.0;

    // JUCE's reader ignores the C locale, so a host's locale cannot change the result.
    return run.getDoubleValue();
}

juce::String keepDecimalCharacters (const juce::String& text) { return text.retainCharacters ("0123456789."); }
} // namespace kivane
