/*
 * Supplies the nine preset parameters' values from three places: the fixed factory values, the
 * user's default preset file, and the parameters' current state. Both user locations sit in the
 * same two-level folder under a platform special location: documents for presets, application data
 * for the default file. defaultPresetValues depends on readPresetFile and falls back to
 * initPresetValues.
 */
#include "PresetValues.h"

#include "ParameterLayout.h"
#include "PresetFile.h"

namespace kivane
{
namespace
{
    juce::File tolvarinFolder (juce::File::SpecialLocationType base)
    {
        return juce::File::getSpecialLocation (base).getChildFile ("Tolvarin").getChildFile ("Kivane");
    }
} // namespace

bool isPresetParameter (const juce::String& id)
{
    // Exact, case-sensitive comparison against each of the nine IDs in turn.
    for (const auto* presetID : presetParameterIDs)
        if (id == presetID)
            return true;

    return false;
}

PresetValues initPresetValues()
{
    return { { paramIDs::pan, 0.0f },
             { paramIDs::lowsPan, 0.0f },
             { paramIDs::method, static_cast<float> (Method::volume) },
             { paramIDs::mode, static_cast<float> (Mode::pan) },
             { paramIDs::law, static_cast<float> (Law::threeDb) },
             { paramIDs::xover, 0.0f },
             { paramIDs::xoverHz, xoverDefaultHz },
             { paramIDs::maxDelay, maxDelayDefaultMs },
             { paramIDs::delayBand, static_cast<float> (DelayBand::both) } };
}

juce::File userPresetsFolder()
{
    const auto folder = tolvarinFolder (juce::File::userDocumentsDirectory).getChildFile ("Presets");

    if (!folder.isDirectory())
        (void) folder.createDirectory();

    return folder;
}

juce::File defaultPresetFile()
{
    return tolvarinFolder (juce::File::userApplicationDataDirectory)
        .getChildFile (juce::String ("Default") + presetFileExtension);
}

PresetValues defaultPresetValues (juce::AudioProcessorValueTreeState& parameters)
{
    const auto file = defaultPresetFile();

    // A missing file or one that readPresetFile rejects both fall back to Init's values.
    if (file.existsAsFile())
        if (auto values = readPresetFile (file, parameters))
            return *values;

    return initPresetValues();
}

PresetValues capturePresetValues (juce::AudioProcessorValueTreeState& parameters)
{
    PresetValues values;

    // IDs the state lacks are skipped, so the map can hold fewer than nine entries;
    // convertFrom0to1 turns the normalised value back into the real one.
    for (const auto* id : presetParameterIDs)
        if (auto* param = parameters.getParameter (id))
            values[id] = param->convertFrom0to1 (param->getValue());

    return values;
}
} // namespace kivane
