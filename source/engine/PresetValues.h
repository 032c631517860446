#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace kivane
{
/** The real values of the nine preset parameters, by ID. */
using PresetValues = std::map<juce::String, float>;

/** The IDs that a preset holds, in the order a preset file writes them. */
inline constexpr const char* presetParameterIDs[] = { "pan",   "lowsPan", "method",   "mode",     "law",
                                                      "xover", "xoverHz", "maxDelay", "delayBand" };

/** The factory preset "Init": the nine defaults. */
PresetValues initPresetValues();

/** Where the user's default preset lives; asking for it creates nothing. */
juce::File defaultPresetFile();

/** The default preset's values, or Init's when there is no readable default preset. */
PresetValues defaultPresetValues();

/** The preset parameters' current real values. */
PresetValues capturePresetValues (juce::AudioProcessorValueTreeState& parameters);
} // namespace kivane
