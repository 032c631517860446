#pragma once

#include "PresetEntry.h"
#include "PresetValues.h"

#include <optional>
#include <utility>
#include <vector>

namespace kivane
{
/** A preset compiled into the module. */
struct FactoryPreset
{
    juce::String folder;
    juce::String name;
    PresetValues values;
};

/** The factory defaults with the overrides applied in order. */
PresetValues makePresetValues (std::initializer_list<std::pair<const char*, float>> overrides);

/** The fifteen factory presets, in menu order; built once, on first use. */
const std::vector<FactoryPreset>& factoryPresets();

/** The user presets in a presets folder: its preset files, then those of each sub-folder (not
    deeper, none whose name begins with a dot), each group in natural order ignoring letter case.
    Preset files are those whose name ends with the preset extension in any letter case. */
std::vector<PresetEntry> scanUserPresets (const juce::File& presetsFolder);

/** The first file, in list order, of those that the list shows under this name among one folder's
    preset files; none when it shows no preset of that name there. */
std::optional<juce::File> listedPresetFile (const juce::File& folder, const juce::String& name);

/** The factory entries followed by the user presets of the user's presets folder. */
std::vector<PresetEntry> scanAllPresets();
} // namespace kivane
