#include "SavedState.h"

#include "Utf8.h"
#include "XmlText.h"

#include <cstring>

namespace kivane
{
namespace
{
    /** The conversion of a float range settles after one or two rounds; this only bounds a
        conversion that would keep moving. */
    constexpr int maxSettlingRounds = 16;

    void removeTextElements (juce::XmlElement& element)
    {
        element.deleteAllTextElements();

        for (auto* child : element.getChildIterator())
            removeTextElements (*child);
    }
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= savedStateHeaderSize)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != savedStateMagic)
        return nullptr;

    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (length <= 0)
        return nullptr;

    const auto* text = bytes + savedStateHeaderSize;
    const auto window = static_cast<size_t> (juce::jmin (sizeInBytes - savedStateHeaderSize, length));
    const auto* end = static_cast<const char*> (std::memchr (text, 0, window));
    const auto textSize = end != nullptr ? static_cast<size_t> (end - text) : window;

    if (!isValidUtf8 (text, textSize))
        return nullptr;

    auto xml = parseOutsideXml (juce::String::fromUTF8 (text, static_cast<int> (textSize)));

    // Text between the elements is no part of a state, and a value tree has no place for it.
    if (xml != nullptr)
        removeTextElements (*xml);

    return xml;
}

float settledValue (const juce::RangedAudioParameter& parameter, float value) noexcept
{
    auto current = value;

    for (int round = 0; round < maxSettlingRounds; ++round)
    {
        const auto next = parameter.convertFrom0to1 (parameter.convertTo0to1 (current));

        if (next == current)
            break;

        current = next;
    }

    return current;
}
} // namespace kivane
