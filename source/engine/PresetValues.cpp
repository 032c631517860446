#include "PresetValues.h"

#include "ParameterLayout.h"

namespace kivane
{
PresetValues initPresetValues()
{
    return { { paramIDs::pan, 0.0f },       { paramIDs::lowsPan, 0.0f },
             { paramIDs::method, 0.0f },    { paramIDs::mode, 0.0f },
             { paramIDs::law, 1.0f },       { paramIDs::xover, 0.0f },
             { paramIDs::xoverHz, xoverDefaultHz }, { paramIDs::maxDelay, maxDelayDefaultMs },
             { paramIDs::delayBand, 1.0f } };
}

juce::File defaultPresetFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tolvarin")
        .getChildFile ("Kivane")
        .getChildFile ("Default.kivanepreset");
}

PresetValues defaultPresetValues()
{
    return initPresetValues();
}

PresetValues capturePresetValues (juce::AudioProcessorValueTreeState& parameters)
{
    PresetValues values;

    for (const auto* id : presetParameterIDs)
        if (auto* param = parameters.getParameter (id))
            values[id] = param->convertFrom0to1 (param->getValue());

    return values;
}
} // namespace kivane
