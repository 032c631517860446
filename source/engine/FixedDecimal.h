#pragma once

#include <juce_core/juce_core.h>

namespace kivane
{
/** Fixed-decimal text: the magnitude times 10^decimals, plus 0.5, truncated, printed with that
    many decimals; a minus sign precedes a negative value (so 0.125 gives "0.13" with two). */
juce::String formatFixed (double value, int decimals);

/** The number formatFixed shows for the value with that many decimals (9.996 gives 10.0 with
    two), so that a text's form can follow the value it shows rather than the value it was given. */
double roundFixed (double value, int decimals);

/** Reads the longest leading run of the text that forms a decimal number (digits with at most one
    point); a text with no such run reads as 0. */
double readDecimal (const juce::String& text);

/** Keeps only the characters "0123456789." of the text. */
juce::String keepDecimalCharacters (const juce::String& text);
} // namespace kivane
