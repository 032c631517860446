/*
 * Builds the preset list: the fixed factory table first, then user files from the presets folder's
 * top level and from each subfolder one level down, each group in natural name order. Factory
 * presets are value sets laid over the Init values and have no file. User entries carry their file
 * and show the file name without its extension. listedPresetFile finds the file the list shows
 * under a given name.
 */
#include "PresetLibrary.h"

#include "ParameterLayout.h"

#include <algorithm>

namespace kivane
{
namespace
{
    using namespace paramIDs;

    constexpr const char* headphones = "Headphones";
    constexpr const char* delayOnly = "Delay Only";
    constexpr const char* stereoSources = "Stereo Sources";

    /** Natural order ignoring letter case (Take 2 before Take 10); names equal that way (which a
        case-sensitive file system allows) keep a fixed order. */
    bool comesBefore (const juce::File& a, const juce::File& b)
    {
        const auto nameA = a.getFileName();
        const auto nameB = b.getFileName();
        // Natural order ignoring case puts "Take 2" before "Take 10". Names equal that way are
        // ordered by a case-sensitive compare, so the order is the same on every scan.
        const auto natural = nameA.compareNatural (nameB, false);
        return natural != 0 ? natural < 0 : nameA.compare (nameB) < 0;
    }

    // The extension is matched ignoring case, so an upper-case extension also counts.
    bool isPresetFile (const juce::File& file) { return file.getFileName().endsWithIgnoreCase (presetFileExtension); }

    /** The name the list shows for a preset file: its file name without the extension. */
    juce::String listedName (const juce::File& file)
    {
        // Drops as many characters as the extension has. This is only reached after isPresetFile
        // accepted the file.
        return file.getFileName().dropLastCharacters (juce::String (presetFileExtension).length());
    }

    std::vector<juce::File> sorted (juce::Array<juce::File> files)
    {
        std::vector<juce::File> result (files.begin(), files.end());
        std::sort (result.begin(), result.end(), comesBefore);
        return result;
    }

    void appendPresetFiles (std::vector<PresetEntry>& entries, const juce::File& folder, const juce::String& menu)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
        // Files without the preset extension are removed before sorting, so they never reach the
        // list.
        files.removeIf ([] (const juce::File& f) { return !isPresetFile (f); });

        for (const auto& file : sorted (files))
            entries.push_back ({ listedName (file), menu, false, file });
    }
} // namespace

std::optional<juce::File> listedPresetFile (const juce::File& folder, const juce::String& name)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    // Several files can share a listed name when their extensions differ only in letter case.
    // Sorting picks the one that appendPresetFiles lists first.
    files.removeIf ([&] (const juce::File& f) { return !isPresetFile (f) || listedName (f) != name; });

    if (files.isEmpty())
        return std::nullopt;

    return sorted (files).front();
}

PresetValues makePresetValues (std::initializer_list<std::pair<const char*, float>> overrides)
{
    auto values = initPresetValues();

    // Each override replaces one Init value, and IDs not named keep their Init defaults. Choice
    // values are indices: method 1 is "Both".
    for (const auto& [id, value] : overrides)
        values[id] = value;

    return values;
}

const std::vector<FactoryPreset>& factoryPresets()
{
    // Built once on the first call and shared by later calls. "Init" has an empty folder, so it
    // sits at the top level.
    static const std::vector<FactoryPreset> table{
        { "", "Init", makePresetValues ({}) },
        { headphones, "Guitar Left 60",
          makePresetValues ({ { pan, -0.6f }, { method, 1 }, { xover, 1 }, { xoverHz, 1500 }, { maxDelay, 0.5f } }) },
        { headphones, "Guitar Right 60",
          makePresetValues ({ { pan, 0.6f }, { method, 1 }, { xover, 1 }, { xoverHz, 1500 }, { maxDelay, 0.5f } }) },
        { headphones, "Keys Left 35",
          makePresetValues ({ { pan, -0.35f }, { method, 1 }, { xover, 1 }, { xoverHz, 2000 }, { maxDelay, 0.4f } }) },
        { headphones, "Keys Right 35",
          makePresetValues ({ { pan, 0.35f }, { method, 1 }, { xover, 1 }, { xoverHz, 2000 }, { maxDelay, 0.4f } }) },
        { headphones, "Hard Left, Lows Centred", makePresetValues ({ { pan, -1 }, { xover, 1 }, { xoverHz, 1000 } }) },
        { headphones, "Hard Right, Lows Centred", makePresetValues ({ { pan, 1 }, { xover, 1 }, { xoverHz, 1000 } }) },
        { delayOnly, "Head Width Left", makePresetValues ({ { pan, -1 }, { method, 2 }, { maxDelay, 0.6f } }) },
        { delayOnly, "Head Width Right", makePresetValues ({ { pan, 1 }, { method, 2 }, { maxDelay, 0.6f } }) },
        { delayOnly, "Subtle Left", makePresetValues ({ { pan, -0.4f }, { method, 2 }, { maxDelay, 0.5f } }) },
        { delayOnly, "Subtle Right", makePresetValues ({ { pan, 0.4f }, { method, 2 }, { maxDelay, 0.5f } }) },
        { stereoSources, "Doubles to the Left", makePresetValues ({ { pan, -1 }, { method, 0 } }) },
        { stereoSources, "Doubles to the Right", makePresetValues ({ { pan, 1 }, { method, 0 } }) },
        { stereoSources, "Balance Left 50", makePresetValues ({ { pan, -0.5f }, { mode, 1 } }) },
        { stereoSources, "Balance Right 50", makePresetValues ({ { pan, 0.5f }, { mode, 1 } }) },
    };

    // The reference stays valid for the whole program because the table is a function-local
    // static.
    return table;
}

std::vector<PresetEntry> scanUserPresets (const juce::File& presetsFolder)
{
    std::vector<PresetEntry> entries;

    if (!presetsFolder.isDirectory())
        return entries;

    // Top-level files get an empty folder, so their key is "user:" followed by the name.
    appendPresetFiles (entries, presetsFolder, {});

    // Only direct subfolders are scanned, in sorted order, and names starting with a dot are
    // skipped. Folders nested deeper are not listed.
    for (const auto& folder : sorted (presetsFolder.findChildFiles (juce::File::findDirectories, false, "*")))
        if (!folder.getFileName().startsWithChar ('.'))
            appendPresetFiles (entries, folder, folder.getFileName());

    return entries;
}

std::vector<PresetEntry> scanAllPresets()
{
    std::vector<PresetEntry> entries;

    // Factory entries carry a default File, since their values come from the table rather than
    // from disk.
    for (const auto& preset : factoryPresets())
        entries.push_back ({ preset.name, preset.folder, true, {} });

    // User entries follow all factory entries, so a user preset's index is offset by the factory
    // count.
    auto user = scanUserPresets (userPresetsFolder());
    entries.insert (entries.end(), user.begin(), user.end());
    return entries;
}
} // namespace kivane
