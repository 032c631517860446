#include "PresetFolderActions.h"

#include "DefaultProgram.h"
#include "KivaneProcessor.h"
#include "PresetFile.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace kivane::presetFolderActions
{
namespace
{
    /** Whether two paths name the same file as the file system sees it (links followed, letter
        case as the file system treats it). A path that does not exist is the same as nothing. */
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        std::error_code error;
        const auto same =
            std::filesystem::equivalent (std::filesystem::u8path (a.getFullPathName().toStdString()),
                                         std::filesystem::u8path (b.getFullPathName().toStdString()), error);
        return !error && same;
    }

    /** Writes the bytes beside the destination and then puts them in its place, so that the
        destination is either left as it was or replaced whole. */
    bool replaceFileContent (const juce::File& destination, const juce::MemoryBlock& bytes)
    {
        juce::TemporaryFile temporary (destination, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (!out.openedOk() || !out.write (bytes.getData(), bytes.getSize()))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary();
    }
} // namespace

bool openFolder (const juce::File& folder)
{
    return folder.isDirectory() && openWithDefaultProgram (folder.getFullPathName());
}

bool showPresetsFolder() { return openFolder (userPresetsFolder()); }

bool importPresetFile (KivaneProcessor& instance, const juce::File& chosen)
{
    if (!chosen.existsAsFile())
        return false;

    juce::MemoryBlock bytes;

    if (!chosen.loadFileAsData (bytes))
        return false;

    // The copy is made of exactly the bytes that were checked to be a preset.
    if (!readPresetData (bytes.getData(), bytes.getSize(), instance.parameters).has_value())
        return false;

    const auto destination = userPresetsFolder().getChildFile (chosen.getFileName());

    if (!isSameFile (chosen, destination) && !replaceFileContent (destination, bytes))
        return false;

    instance.scanPresets();

    const auto key = PresetEntry{ destination.getFileNameWithoutExtension(), {}, false, destination }.key();

    // A copied file that the list does not show (another extension) loads nothing, not a listed
    // preset that happens to share its name.
    for (size_t i = 0; i < instance.presets.size(); ++i)
    {
        if (instance.presets[i].key() == key && instance.presets[i].file == destination)
        {
            instance.loadPreset (static_cast<int> (i));
            break;
        }
    }

    return true;
}

bool saveDefaultPreset (KivaneProcessor& instance)
{
    const auto values = capturePresetValues (instance.parameters);
    const auto file = defaultPresetFile();

    if (file.getParentDirectory().createDirectory().failed())
        return false;

    return file.replaceWithText (writePresetXml ("Default", values, instance.parameters), false, false, "\r\n");
}

bool removeDefaultPreset()
{
    // A folder of that name is only removed when empty: nothing of the user's goes with it.
    const auto file = defaultPresetFile();
    return file.exists() && file.deleteFile();
}
} // namespace kivane::presetFolderActions
