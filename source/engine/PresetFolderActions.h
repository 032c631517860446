#pragma once

#include <juce_core/juce_core.h>

namespace kivane
{
class KivaneProcessor;

/** The file operations behind the presets-folder and save menus. Every failure is silent: the
    result only says whether the operation went through. Message thread only. */
namespace presetFolderActions
{
    /** Creates the presets folder when missing and opens it in the system's file browser. */
    bool showPresetsFolder();

    /** Opens a folder with the system's default program for folders. On Linux the path reaches
        xdg-open as an argument of its own, never through a shell. */
    bool openFolder (const juce::File& folder);

    /** Copies a preset file into the top level of the presets folder (replacing a file of the same
        name, through a temporary file that takes its place only once complete), rescans the
        instance's presets and loads it. A file that is already that destination is loaded without
        copying. A file that is no preset changes nothing. */
    bool importPresetFile (KivaneProcessor& instance, const juce::File& chosen);

    /** Writes the instance's current values as the default preset "Default". */
    bool saveDefaultPreset (KivaneProcessor& instance);

    /** Deletes the default preset file, so that new instances and Reset use Init again. */
    bool removeDefaultPreset();
} // namespace presetFolderActions
} // namespace kivane
