#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <initializer_list>

namespace kivane::host
{
/** A number with a fixed count of decimals, printed by the C library (the same text on every
    machine for the same value). */
inline juce::String fixedDecimals (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

/** One output line: the fields joined by tabs, ending in a new line. Tabs and line breaks inside
    a field become spaces, so that every line splits the same way. */
inline juce::String outputLine (const juce::StringArray& fields)
{
    juce::StringArray cleaned;

    for (const auto& field : fields)
        cleaned.add (field.replaceCharacters ("\t\r\n", "   "));

    return cleaned.joinIntoString ("\t") + "\n";
}

inline juce::String outputLine (std::initializer_list<juce::String> fields)
{
    juce::StringArray list;

    for (const auto& field : fields)
        list.add (field);

    return outputLine (list);
}
} // namespace kivane::host
