/*
 * Writes preset XML and reads it back, converting each value by the kind of parameter it belongs
 * to: choices by their text, bools as on or off, floats with four decimals. Reading runs from
 * readPresetFile through readPresetData, which strips a byte-order mark and checks size and UTF-8,
 * to readPresetXml. readPresetXml starts from the Init values and overwrites only the IDs that
 * name both a parameter and a preset parameter. Writing follows the order of presetParameterIDs
 * and emits only the values it is given.
 */
#include "PresetFile.h"

#include "FixedDecimal.h"
#include "Utf8.h"
#include "XmlText.h"

#include <cmath>
#include <limits>

namespace kivane
{
namespace
{
    constexpr const char* rootTag = "KivanePreset";
    constexpr const char* paramTag = "Param";
    constexpr int floatDecimals = 4;

    /** Leading white space, an optional sign, then digits; anything else ends the number. */
    long long readInteger (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (p.isWhitespace())
            ++p;

        bool negative = false;

        // "+5" reads 5 and "-5" reads -5. A sign without digits gives 0.
        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');

        long long value = 0;
        constexpr auto limit = std::numeric_limits<int>::max();

        // Saturates on every digit, so "99999999999" gives 2147483647 and the long long never
        // overflows.
        for (; *p >= '0' && *p <= '9'; ++p)
            value = juce::jmin (static_cast<long long> (limit), value * 10 + (*p - '0'));

        return negative ? -value : value;
    }

    /** The framework's reading of a number, or nothing when it is not finite. */
    std::optional<float> readFiniteNumber (const juce::String& text)
    {
        const auto value = text.getDoubleValue();

        if (!std::isfinite (value))
            return std::nullopt;

        // Clamps to the float range before the cast, so 1e300 becomes the largest float instead of
        // infinity.
        constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
        return static_cast<float> (juce::jlimit (-largest, largest, value));
    }

    std::optional<float> readValue (juce::RangedAudioParameter& param, const juce::String& text)
    {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param))
        {
            const auto& choices = choice->choices;

            // A choice's name matches first, ignoring case: "balance" gives 1 for Mode.
            for (int i = 0; i < choices.size(); ++i)
                if (choices[i].equalsIgnoreCase (text))
                    return static_cast<float> (i);

            // Otherwise the text is read as an index and clamped: "7" for Method gives 2, and text
            // with no digits gives 0. An empty choice list leaves only index 0.
            const auto highest = static_cast<long long> (juce::jmax (0, choices.size() - 1));
            return static_cast<float> (juce::jlimit (0LL, highest, readInteger (text)));
        }

        if (dynamic_cast<juce::AudioParameterBool*> (&param) != nullptr)
        {
            // "on" or "true" gives 1. Any other text that reads as a finite number counts as on
            // only above 0.5.
            if (text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("true"))
                return 1.0f;

            if (const auto number = readFiniteNumber (text))
                return *number > 0.5f ? 1.0f : 0.0f;

            return std::nullopt;
        }

        if (const auto number = readFiniteNumber (text))
            return param.getNormalisableRange().snapToLegalValue (*number);

        return std::nullopt;
    }

    juce::String valueText (juce::RangedAudioParameter& param, float value)
    {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param))
        {
            const auto highest = juce::jmax (0, choice->choices.size() - 1);
            // The stored value rounds to the nearest index and clamps. A NaN writes the first
            // choice.
            const auto index = std::isfinite (value) ? juce::jlimit (0, highest, juce::roundToInt (value)) : 0;
            return choice->choices[index];
        }

        if (dynamic_cast<juce::AudioParameterBool*> (&param) != nullptr)
            return value > 0.5f ? "on" : "off";

        // A value that rounds to zero is written without its sign: "-0.0000" would read back as
        // a zero that writes "0.0000", and a preset must write the same text after a round trip.
        const auto text = formatFixed (value, floatDecimals);
        return text.startsWithChar ('-') && !text.containsAnyOf ("123456789") ? text.substring (1) : text;
    }
} // namespace

juce::String writePresetXml (const juce::String& name, const PresetValues& values,
                             juce::AudioProcessorValueTreeState& parameters)
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("version", "1");
    root.setAttribute ("name", name);

    // Order comes from presetParameterIDs, not from the map. An ID the values lack writes no
    // element.
    for (const auto* id : presetParameterIDs)
    {
        const auto found = values.find (id);

        if (found == values.end())
            continue;

        auto* element = root.createNewChildElement (paramTag);
        element->setAttribute ("id", id);

        // An ID with no parameter is still written, as a plain four-decimal number.
        if (auto* param = parameters.getParameter (id))
            element->setAttribute ("value", valueText (*param, found->second));
        else
            element->setAttribute ("value", formatFixed (found->second, floatDecimals));
    }

    return root.toString();
}

std::optional<PresetValues> readPresetXml (const juce::String& text, juce::AudioProcessorValueTreeState& parameters)
{
    const auto root = parseOutsideXml (text);

    // The root tag is compared ignoring case, so "kivanepreset" is accepted.
    if (root == nullptr || !root->getTagName().equalsIgnoreCase (rootTag))
        return std::nullopt;

    // Starting from Init means any parameter the document omits keeps its Init value.
    auto values = initPresetValues();

    for (auto* element : root->getChildIterator())
    {
        if (!element->getTagName().equalsIgnoreCase (paramTag))
            continue;

        const auto id = element->getStringAttribute ("id");
        auto* param = parameters.getParameter (id);

        // Unknown IDs and parameters outside the preset set are skipped. When an ID appears twice,
        // the later element wins.
        if (param == nullptr || !isPresetParameter (id))
            continue;

        if (const auto value = readValue (*param, element->getStringAttribute ("value")))
            values[id] = *value;
    }

    return values;
}

std::optional<PresetValues> readPresetData (const void* data, size_t size,
                                            juce::AudioProcessorValueTreeState& parameters)
{
    if (data == nullptr || size == 0)
        return std::nullopt;

    auto* text = static_cast<const char*> (data);

    // Skips a three-byte UTF-8 byte-order mark so the XML starts at its first character.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    // The size has to fit an int because String::fromUTF8 takes an int length.
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()) || !isValidUtf8 (text, size))
        return std::nullopt;

    return readPresetXml (juce::String::fromUTF8 (text, static_cast<int> (size)), parameters);
}

std::optional<PresetValues> readPresetFile (const juce::File& file, juce::AudioProcessorValueTreeState& parameters)
{
    juce::MemoryBlock bytes;

    // A missing path or a failed read gives nothing, the same result as bad content.
    if (!file.existsAsFile() || !file.loadFileAsData (bytes))
        return std::nullopt;

    return readPresetData (bytes.getData(), bytes.getSize(), parameters);
}

juce::String sanitiseFileName (const juce::String& name)
{
    // "  Lead: Wide/2  " becomes "Lead Wide2". The name is trimmed before it is cut to 64
    // characters.
    return name.removeCharacters ("\\/:*?\"<>|").trim().substring (0, maxPresetFileNameLength);
}
} // namespace kivane
