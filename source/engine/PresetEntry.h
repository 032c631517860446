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

    /** "factory:" or "user:", then the folder, "/" and the name, or the name alone at the top level. */
    juce::String key() const
    {
        return juce::String (factory ? "factory:" : "user:") + (folder.isEmpty() ? name : folder + "/" + name);
    }
};
} // namespace kivane
