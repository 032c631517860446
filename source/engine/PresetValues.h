#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace kivane
{
/** The real values of the nine preset parameters, by ID. */
using PresetValues = std::map<juce::String, float>;

/** The IDs that a preset holds, in the order a preset file writes them. "mono" and "bypass" are
    never part of a preset. */
inline constexpr const char* presetParameterIDs[] = { "pan",   "lowsPan", "method",   "mode",     "law",
                                                      "xover", "xoverHz", "maxDelay", "delayBand" };

/** The extension of preset files, matched ignoring letter case. */
inline constexpr const char* presetFileExtension = ".kivanepreset";

/** Whether the ID is one of the nine preset parameters. */
bool isPresetParameter (const juce::String& id);

/** The factory defaults of the nine preset parameters: the values of the factory preset Init. */
PresetValues initPresetValues();

/** The user's presets folder (Documents/Tolvarin/Kivane/Presets), created when missing; a failure
    to create it is ignored. */
juce::File userPresetsFolder();

/** Where the user's default preset lives; asking for it creates nothing. */
juce::File defaultPresetFile();

/** The default preset file's values when it exists and reads, else Init's. */
PresetValues defaultPresetValues (juce::AudioProcessorValueTreeState& parameters);

/** The preset parameters' current real values. */
PresetValues capturePresetValues (juce::AudioProcessorValueTreeState& parameters);
} // namespace kivane
