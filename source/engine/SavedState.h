#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kivane
{
/** The first four bytes of a saved block, read little-endian: the bytes of "VC2!". */
inline constexpr juce::uint32 savedStateMagic = 0x21324356;

/** The size of a saved block's header: the magic number and the length of the text. */
inline constexpr int savedStateHeaderSize = 8;

/** The XML element of a saved block in the framework's XML-in-binary form, or null when the block
    does not qualify: 8 bytes or fewer, another magic number, a length of 0 or less, a text that is
    not well-formed UTF-8 or not XML (see parseOutsideXml). The text is the length field's number of bytes, at most the
    rest of the block, and ends at its first zero byte. Text between the elements is dropped. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** The real value that a parameter restored from the given value ends up holding, found by
    running the parameter's own conversion to and from its normalised value until it no longer
    moves. Storing this value makes a restore exact: restoring it sets it unchanged, so a state
    saved, restored and saved again is the same, however often it goes round. */
float settledValue (const juce::RangedAudioParameter& parameter, float value) noexcept;
} // namespace kivane
