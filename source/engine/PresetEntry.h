#pragma once

#include <juce_core/juce_core.h>

namespace kivane
{
/** One preset of the list that the menus show. */
struct PresetEntry
{
    juce::String name;
    juce::String folder;
    bool factory = true;
    juce::File file;
};
} // namespace kivane
