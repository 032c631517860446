#pragma once

#include "PresetValues.h"

#include <optional>

namespace kivane
{
/** The longest file name a preset name gives, in characters. */
inline constexpr int maxPresetFileNameLength = 64;

/** A preset document: the XML declaration, then the root "KivanePreset" (version 1 and the name)
    with one "Param" element per value held, in the order of presetParameterIDs. Choices are written
    by their text, "xover" as on or off, and the float parameters with four decimals. */
juce::String writePresetXml (const juce::String& name, const PresetValues& values,
                             juce::AudioProcessorValueTreeState& parameters);

/** Reads a preset document tolerantly: the root and "Param" tags ignoring letter case, the nine
    defaults for what the document lacks, choices by text or index, values clamped to their
    ranges. Text that is not XML, or XML with another root, gives nothing. A value that does not
    read as a finite number is skipped, so the default stands. */
std::optional<PresetValues> readPresetXml (const juce::String& text, juce::AudioProcessorValueTreeState& parameters);

/** Reads a preset document from a file's bytes: well-formed UTF-8, with or without a byte-order
    mark, read with readPresetXml. Bytes that are not UTF-8 give nothing. */
std::optional<PresetValues> readPresetData (const void* data, size_t size,
                                            juce::AudioProcessorValueTreeState& parameters);

/** Reads a preset file with readPresetData; a file that cannot be read gives nothing. */
std::optional<PresetValues> readPresetFile (const juce::File& file, juce::AudioProcessorValueTreeState& parameters);

/** A preset name made fit to be a file name: without \ / : * ? " < > |, trimmed, at most 64
    characters. May be empty. */
juce::String sanitiseFileName (const juce::String& name);
} // namespace kivane
