/*
 * Tests for the processor's preset library: factory presets and their values, listing of user
 * presets, loading and stepping as undoable changes, reset, swap, import and the default preset,
 * and opening the presets folder through an xdg-open found on the PATH. The fixture gives every
 * test a fresh home and a processor built inside it, so the construction-time scan sees an empty
 * presets folder and no default preset. Its helpers write preset XML to disk and look entries up
 * by key in processor.presets. The later tests replace xdg-open with scripts that record what they
 * received, and read /proc to check descriptors, signal masks, ignored signals and the reaping of
 * children under each SIGCHLD setup a host might use.
 */
#include "StateTestSupport.h"

#include "engine/DefaultProgram.h"
#include "engine/PresetFile.h"
#include "engine/PresetFolderActions.h"
#include "engine/PresetLibrary.h"

#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>

using namespace kivane;
using namespace kivane::testing;

namespace
{
/** Every test gets a home of its own, so the presets folder and the default preset start empty. */
struct PresetLibraryTest : ::testing::Test
{
    // Declared before the processor, so it is constructed first and the processor's construction
    // already runs inside this home.
    TemporaryHome home;
    // processor is bound to *owned, so it relies on owned being declared above it and stays valid
    // for the whole test.
    std::unique_ptr<KivaneProcessor> owned = std::make_unique<KivaneProcessor>();
    KivaneProcessor& processor = *owned;

    // Writes the XML for values under the presets folder, creating parent folders for a relative
    // path like "drums/Kick.kivanepreset". The preset name is the file stem. It does not rescan:
    // tests that need the entry call scanPresets, and the stepping tests show stepPreset finding
    // such a file without one.
    juce::File writePreset (const juce::String& relativePath, const PresetValues& values)
    {
        const auto file = home.presetsFolder().getChildFile (relativePath);
        (void) file.getParentDirectory().createDirectory();
        // EXPECT rather than ASSERT because the helper returns a value; a failed write is recorded
        // and the test goes on.
        EXPECT_TRUE (
            file.replaceWithText (writePresetXml (file.getFileNameWithoutExtension(), values, processor.parameters)));
        return file;
    }

    // Linear search by key, in list order. Returns -1 when absent, an index that loadPreset treats
    // as a load that cannot happen.
    int indexOf (const juce::String& key)
    {
        for (size_t i = 0; i < processor.presets.size(); ++i)
            if (processor.presets[i].key() == key)
                return static_cast<int> (i);

        return -1;
    }

    // Keys of the non-factory entries in list order. Factory entries come first, so this is the
    // tail of the list.
    std::vector<juce::String> userKeys()
    {
        std::vector<juce::String> keys;

        for (const auto& entry : processor.presets)
            if (!entry.factory)
                keys.push_back (entry.key());

        return keys;
    }
};
} // namespace

// Fifteen factory presets, all flagged factory and none backed by a file. Init comes first,
// followed by the Headphones, Delay Only and Stereo Sources folders in that order.
TEST_F (PresetLibraryTest, FactoryPresetsComeFirstInMenuOrder)
{
    const char* expectedKeys[] = { "factory:Init",
                                   "factory:Headphones/Guitar Left 60",
                                   "factory:Headphones/Guitar Right 60",
                                   "factory:Headphones/Keys Left 35",
                                   "factory:Headphones/Keys Right 35",
                                   "factory:Headphones/Hard Left, Lows Centred",
                                   "factory:Headphones/Hard Right, Lows Centred",
                                   "factory:Delay Only/Head Width Left",
                                   "factory:Delay Only/Head Width Right",
                                   "factory:Delay Only/Subtle Left",
                                   "factory:Delay Only/Subtle Right",
                                   "factory:Stereo Sources/Doubles to the Left",
                                   "factory:Stereo Sources/Doubles to the Right",
                                   "factory:Stereo Sources/Balance Left 50",
                                   "factory:Stereo Sources/Balance Right 50" };

    // Asserted so the loop below never indexes past expectedKeys.
    ASSERT_EQ (processor.presets.size(), std::size (expectedKeys));

    for (size_t i = 0; i < processor.presets.size(); ++i)
    {
        EXPECT_EQ (processor.presets[i].key(), expectedKeys[i]);
        EXPECT_TRUE (processor.presets[i].factory);
        // A factory entry compares equal to a default-constructed juce::File.
        EXPECT_EQ (processor.presets[i].file, juce::File());
    }

    // The fresh home had no presets folder, so constructing the processor created it.
    EXPECT_TRUE (home.presetsFolder().isDirectory()) << "scanning creates the presets folder";
}

// Init is written out in full, with nine parameters. The other cases give only their overrides to
// makePresetValues.
TEST_F (PresetLibraryTest, FactoryValuesAreTheDefaultsWithTheirOverrides)
{
    struct Case
    {
        const char* name;
        PresetValues expected;
    };

    const Case cases[] = {
        { "Init",
          { { "pan", 0 },
            { "lowsPan", 0 },
            { "method", 0 },
            { "mode", 0 },
            { "law", 1 },
            { "xover", 0 },
            { "xoverHz", 1500 },
            { "maxDelay", 0.5f },
            { "delayBand", 1 } } },
        { "Guitar Right 60", makePresetValues ({ { "pan", 0.6f }, { "method", 1 }, { "xover", 1 } }) },
        { "Keys Left 35",
          makePresetValues (
              { { "pan", -0.35f }, { "method", 1 }, { "xover", 1 }, { "xoverHz", 2000 }, { "maxDelay", 0.4f } }) },
        { "Hard Right, Lows Centred", makePresetValues ({ { "pan", 1 }, { "xover", 1 }, { "xoverHz", 1000 } }) },
        { "Head Width Left", makePresetValues ({ { "pan", -1 }, { "method", 2 }, { "maxDelay", 0.6f } }) },
        { "Subtle Right", makePresetValues ({ { "pan", 0.4f }, { "method", 2 } }) },
        { "Doubles to the Left", makePresetValues ({ { "pan", -1 } }) },
        { "Balance Right 50", makePresetValues ({ { "pan", 0.5f }, { "mode", 1 } }) },
    };

    for (const auto& c : cases)
    {
        // Matches on the bare name, not the key, and takes the first match in factoryPresets()
        // order.
        const auto found = std::find_if (factoryPresets().begin(), factoryPresets().end(),
                                         [&] (const FactoryPreset& p) { return p.name == c.name; });
        // Asserted so found is never dereferenced at end().
        ASSERT_NE (found, factoryPresets().end()) << c.name;
        EXPECT_EQ (found->values, c.expected) << c.name;
    }
}

// Thirteen paths go to disk and ten are listed. The filter skips notes.txt (wrong extension),
// .git/Stray (a dot folder) and drums/deep/Snare (below the first folder level). It keeps
// upper.KIVANEPRESET (extension matched in any case) and .hidden (a dot file). Top-level presets
// come before foldered ones. Sorting ignores case, so a precedes B and drums precedes Folder.
// Digit runs compare as numbers, so Take 2 precedes Take 10 and Folder 2 precedes Folder 10.
TEST_F (PresetLibraryTest, UserPresetsAreListedByFolderInNaturalOrder)
{
    const auto values = initPresetValues();

    for (const auto* path : { "B.kivanepreset", "a.kivanepreset", "Take 10.kivanepreset", "Take 2.kivanepreset",
                              "upper.KIVANEPRESET", ".hidden.kivanepreset", "notes.txt", "Vocals/Lead.kivanepreset",
                              "Folder 10/Lead.kivanepreset", "Folder 2/Lead.kivanepreset", "drums/Kick.kivanepreset",
                              "drums/deep/Snare.kivanepreset", ".git/Stray.kivanepreset" })
        writePreset (path, values);

    // The files were written after construction, so they appear only after this rescan.
    processor.scanPresets();

    const std::vector<juce::String> expected{
        "user:.hidden",        "user:a",          "user:B",          "user:Take 2",
        "user:Take 10",        "user:upper",      "user:drums/Kick", "user:Folder 2/Lead",
        "user:Folder 10/Lead", "user:Vocals/Lead"
    };
    EXPECT_EQ (userKeys(), expected);
    // Fifteen factory entries plus the ten user keys gives twenty-five.
    EXPECT_EQ (processor.presets.size(), factoryPresets().size() + expected.size());

    // An entry keeps the name as the file stem, the folder as the path relative to the presets
    // folder, and the file itself.
    const auto& kick = processor.presets[static_cast<size_t> (indexOf ("user:drums/Kick"))];
    EXPECT_EQ (kick.name, "Kick");
    EXPECT_EQ (kick.folder, "drums");
    EXPECT_EQ (kick.file, home.presetsFolder().getChildFile ("drums/Kick.kivanepreset"));
}

// Two parameters that Keys Left 35 does not override are moved away from their defaults first.
TEST_F (PresetLibraryTest, LoadingAFactoryPresetIsOneUndoStep)
{
    setReal (processor, "lowsPan", 0.2f);
    setReal (processor, "law", 3.0f);

    processor.loadPreset (indexOf ("factory:Headphones/Keys Left 35"));

    // Exactly one step after two setReal calls and a load, so setReal leaves no step of its own
    // and the whole load is a single step.
    ASSERT_EQ (processor.history.undoSteps.size(), 1u);
    EXPECT_EQ (processor.history.undoSteps.back().label, "Preset Keys Left 35");
    EXPECT_EQ (processor.presetKey, "factory:Headphones/Keys Left 35");
    EXPECT_EQ (processor.presetName, "Keys Left 35");
    EXPECT_EQ (processor.getProgramName (0), "Keys Left 35");
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), -0.35f);
    EXPECT_FLOAT_EQ (realValue (processor, "xoverHz"), 2000.0f);
    // Values the preset does not override return to their defaults: lowsPan goes from 0.2 to 0 and
    // law from 3 to 1.
    EXPECT_FLOAT_EQ (realValue (processor, "lowsPan"), 0.0f);
    EXPECT_FLOAT_EQ (realValue (processor, "law"), 1.0f);
    ASSERT_TRUE (processor.presetValues.has_value());
    // Index 3 is Keys Left 35 in menu order: Init, Guitar Left 60, Guitar Right 60, Keys Left 35.
    EXPECT_EQ (*processor.presetValues, factoryPresets()[3].values);

    // One undo restores all three values, including the ones the preset reset to defaults.
    processor.history.undo();
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), 0.0f);
    EXPECT_FLOAT_EQ (realValue (processor, "lowsPan"), 0.2f);
    EXPECT_FLOAT_EQ (realValue (processor, "law"), 3.0f);
}

// Four loads that must fail: a listed file deleted after the scan, a listed file that does not
// read as a preset, and the indices -1 and 999, which are outside the 25-entry list.
TEST_F (PresetLibraryTest, LoadsThatCannotHappenChangeNothing)
{
    const auto file = writePreset ("Gone.kivanepreset", makePresetValues ({ { "pan", 0.7f } }));
    writePreset ("Broken.kivanepreset", {});
    // Overwrites the file written just above with XML that parses but has no preset content.
    home.presetsFolder().getChildFile ("Broken.kivanepreset").replaceWithText ("<Broken/>");
    processor.scanPresets();
    // Deleted after the scan, so the entry is still listed while its file is gone.
    ASSERT_TRUE (file.deleteFile());

    for (const auto index : { indexOf ("user:Gone"), indexOf ("user:Broken"), -1, 999 })
    {
        processor.loadPreset (index);
        EXPECT_TRUE (processor.history.undoSteps.empty()) << index;
        EXPECT_EQ (processor.presetKey, "factory:Init") << index;
        EXPECT_EQ (processor.presetName, "Init") << index;
    }

    // A failed load does not prune the list.
    EXPECT_NE (indexOf ("user:Gone"), -1) << "the entry stays until the next scan";
}

// The list is the fifteen factory entries plus Mine at index 15. Stepping back from Init (index 0)
// wraps to 15, forward from 15 wraps to 0, and forward again gives index 1. That is three loads
// and three undo steps.
TEST_F (PresetLibraryTest, SteppingWrapsAroundTheList)
{
    writePreset ("Mine.kivanepreset", makePresetValues ({ { "pan", 0.9f } }));

    processor.stepPreset (-1);
    EXPECT_EQ (processor.presetKey, "user:Mine") << "back from the first gives the last";
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), 0.9f);

    processor.stepPreset (1);
    EXPECT_EQ (processor.presetKey, "factory:Init") << "forward from the last gives the first";

    processor.stepPreset (1);
    EXPECT_EQ (processor.presetKey, "factory:Headphones/Guitar Left 60");
    EXPECT_EQ (processor.history.undoSteps.size(), 3u);
}

// With an empty key the current preset has no place in the list, so +1 starts at the first entry
// and -1 at the last.
TEST_F (PresetLibraryTest, SteppingFromTheDefaultPresetStartsAtAnEnd)
{
    writePreset ("Mine.kivanepreset", makePresetValues ({ { "pan", 0.9f } }));

    for (const auto& [delta, expectedKey] : { std::pair{ 1, "factory:Init" }, std::pair{ -1, "user:Mine" } })
    {
        // Sets an empty key, the state a readable or unreadable default preset file leaves behind
        // (see the reset and new-instance tests).
        processor.setCurrentPreset ({}, "Default", initPresetValues());
        processor.stepPreset (delta);
        EXPECT_EQ (processor.presetKey, expectedKey) << delta;
    }
}

TEST_F (PresetLibraryTest, ResetGoesBackToTheDefaultPreset)
{
    setByGesture (processor, "pan", 0.5f);
    // Cleared so the count below sees only the reset's step.
    processor.history.clear();

    processor.resetToDefault();
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), 0.0f);
    ASSERT_EQ (processor.history.undoSteps.size(), 1u);
    EXPECT_EQ (processor.history.undoSteps.back().label, "Reset");
    EXPECT_EQ (processor.presetName, "Init");
    EXPECT_EQ (processor.presetKey, "factory:Init");

    // A reset that changes no value records no step.
    processor.resetToDefault();
    EXPECT_EQ (processor.history.undoSteps.size(), 1u) << "nothing changed, no step";

    // A default preset file that does not read still names the preset "Default", with Init's values.
    ASSERT_TRUE (home.defaultPreset().create().wasOk());
    // The file exists but is not a preset, so the reset falls back to Init's values under the name
    // Default and an empty key.
    ASSERT_TRUE (home.defaultPreset().replaceWithText ("not a preset"));
    setReal (processor, "pan", -0.5f);
    processor.resetToDefault();
    EXPECT_EQ (processor.presetName, "Default");
    EXPECT_EQ (processor.presetKey, "");
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), 0.0f);
    EXPECT_EQ (processor.presetValues, std::optional<PresetValues> (initPresetValues()));
}

// Swap negates pan and lowsPan in one step. A pan within a small distance of centre is left
// exactly as it was rather than mirrored.
TEST_F (PresetLibraryTest, SwapMirrorsThePansAsOneStep)
{
    setReal (processor, "pan", 0.3f);
    setReal (processor, "lowsPan", 0.00005f);
    // Read back from the parameter so the exact check after the swap compares against the stored
    // value, not the literal.
    const auto nearCentre = realValue (processor, "lowsPan");

    processor.swap();
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), -0.3f);
    EXPECT_EQ (realValue (processor, "lowsPan"), nearCentre);
    ASSERT_EQ (processor.history.undoSteps.size(), 1u);
    EXPECT_EQ (processor.history.undoSteps.back().label, "Swap");
    // The key is unchanged after a swap.
    EXPECT_EQ (processor.presetKey, "factory:Init") << "the preset stays; it only shows as modified";

    setReal (processor, "lowsPan", -0.6f);
    processor.swap();
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), 0.3f);
    EXPECT_FLOAT_EQ (realValue (processor, "lowsPan"), 0.6f);
    // Two swaps, two steps. The undo below reverts only the second, giving pan -0.3 and lowsPan
    // -0.6 again.
    EXPECT_EQ (processor.history.undoSteps.size(), 2u);

    processor.history.undo();
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), -0.3f);
    EXPECT_FLOAT_EQ (realValue (processor, "lowsPan"), -0.6f);

    setReal (processor, "pan", 0.00009f);
    setReal (processor, "lowsPan", -0.00009f);
    processor.history.clear();
    processor.swap();
    // Both pans lie within the near-centre distance, so the swap changes nothing and records no
    // step.
    EXPECT_TRUE (processor.history.undoSteps.empty());
}

// A processor constructed after the default preset file exists starts on that file. Its name is
// Default, its key is empty, it has no undo step, and presetValues equals what the parameters now
// hold.
TEST_F (PresetLibraryTest, ANewInstanceStartsOnTheDefaultPresetFile)
{
    const auto values = makePresetValues ({ { "pan", -0.25f }, { "law", 3 }, { "maxDelay", 1.2f } });
    ASSERT_TRUE (home.defaultPreset().create().wasOk());
    ASSERT_TRUE (home.defaultPreset().replaceWithText (writePresetXml ("Default", values, processor.parameters)));

    KivaneProcessor fresh;
    EXPECT_EQ (fresh.getProgramName (0), "Default");
    EXPECT_EQ (fresh.presetKey, "");
    EXPECT_FLOAT_EQ (realValue (fresh, "pan"), -0.25f);
    EXPECT_FLOAT_EQ (realValue (fresh, "law"), 3.0f);
    // Checked within 1e-6 instead of with EXPECT_FLOAT_EQ.
    EXPECT_NEAR (realValue (fresh, "maxDelay"), 1.2f, 1.0e-6f);
    EXPECT_TRUE (fresh.history.undoSteps.empty());
    EXPECT_EQ (fresh.presetValues, std::optional<PresetValues> (capturePresetValues (fresh.parameters)));

    // The fixture's processor was built before the file existed and keeps Init.
    EXPECT_EQ (processor.getProgramName (0), "Init") << "made before the file existed";
    EXPECT_TRUE (processor.history.undoSteps.empty());
}

//==============================================================================
TEST_F (PresetLibraryTest, ImportCopiesIntoThePresetsFolderAndLoads)
{
    const TemporaryFolder elsewhere;
    const auto chosen = elsewhere.folder().getChildFile ("Wide Keys.kivanepreset");
    const auto text =
        writePresetXml ("Wide Keys", makePresetValues ({ { "pan", 0.45f }, { "method", 2 } }), processor.parameters);
    ASSERT_TRUE (chosen.replaceWithText (text));

    // The import copies the file under its own name into the presets folder, lists it and loads
    // it, as one step labelled like any preset load.
    ASSERT_TRUE (presetFolderActions::importPresetFile (processor, chosen));

    const auto copy = home.presetsFolder().getChildFile ("Wide Keys.kivanepreset");
    EXPECT_EQ (copy.loadFileAsString(), text);
    EXPECT_NE (indexOf ("user:Wide Keys"), -1);
    EXPECT_EQ (processor.presetKey, "user:Wide Keys");
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), 0.45f);
    ASSERT_EQ (processor.history.undoSteps.size(), 1u);
    EXPECT_EQ (processor.history.undoSteps.back().label, "Preset Wide Keys");

    // The same name again replaces the file without asking.
    const auto newer = writePresetXml ("Wide Keys", makePresetValues ({ { "pan", -0.45f } }), processor.parameters);
    ASSERT_TRUE (chosen.replaceWithText (newer));
    // Importing the same name again overwrites the copy without asking and loads the newer values.
    ASSERT_TRUE (presetFolderActions::importPresetFile (processor, chosen));
    EXPECT_EQ (copy.loadFileAsString(), newer);
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), -0.45f);
    // A non-recursive search for all files finds only the one copy, so the replacement leaves no
    // temporary file.
    EXPECT_EQ (home.presetsFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "no temporary file is left behind";
}

TEST_F (PresetLibraryTest, ImportOfAFileAlreadyThereLosesNothing)
{
    const auto values = makePresetValues ({ { "pan", 0.8f } });
    const auto inPlace = writePreset ("Vocal.kivanepreset", values);
    const auto text = inPlace.loadFileAsString();
    const auto written = juce::Time (2020, 0, 1, 12, 0);
    // A fixed modification time in the past, so any rewrite of the file would show as a changed
    // time.
    ASSERT_TRUE (inPlace.setLastModificationTime (written));

    // The same file reached through another spelling of its path: a link to the presets folder.
    const TemporaryFolder elsewhere;
    const auto alias = elsewhere.folder().getChildFile ("alias");
    // The alias is a symbolic link to the presets folder, so the second path names the same file
    // through a different spelling.
    ASSERT_TRUE (home.presetsFolder().createSymbolicLink (alias, true));

    for (const auto& chosen : { inPlace, alias.getChildFile ("Vocal.kivanepreset") })
    {
        // Reset first so each import's load is visible as a change back to pan 0.8.
        processor.resetToDefault();
        ASSERT_TRUE (presetFolderActions::importPresetFile (processor, chosen)) << chosen.getFullPathName();
        EXPECT_EQ (inPlace.loadFileAsString(), text);
        // An unchanged modification time shows the file was loaded in place, not copied over
        // itself.
        EXPECT_EQ (inPlace.getLastModificationTime(), written) << "loaded where it is, not copied onto itself";
        EXPECT_EQ (processor.presetKey, "user:Vocal");
        EXPECT_FLOAT_EQ (realValue (processor, "pan"), 0.8f);
    }

    // From a sub-folder of the presets folder it is copied to the top level.
    const auto nested = writePreset ("Sub/Nested.kivanepreset", values);
    ASSERT_TRUE (presetFolderActions::importPresetFile (processor, nested));
    EXPECT_TRUE (nested.existsAsFile());
    EXPECT_TRUE (home.presetsFolder().getChildFile ("Nested.kivanepreset").existsAsFile());
    EXPECT_EQ (processor.presetKey, "user:Nested");
}

TEST_F (PresetLibraryTest, ImportOfWhatIsNoPresetChangesNothing)
{
    const TemporaryFolder elsewhere;
    const auto notXml = elsewhere.folder().getChildFile ("Junk.kivanepreset");
    const auto otherRoot = elsewhere.folder().getChildFile ("Other.kivanepreset");
    ASSERT_TRUE (notXml.replaceWithText ("pan = 1"));
    ASSERT_TRUE (otherRoot.replaceWithText ("<OtherPlugin><Param id=\"pan\" value=\"1\"/></OtherPlugin>"));

    // Not XML, XML with a foreign root, a directory, and a path that does not exist. Each one
    // returns false and leaves the presets folder empty, the history empty and the preset Init.
    for (const auto& chosen : { notXml, otherRoot, elsewhere.folder(), elsewhere.folder().getChildFile ("missing") })
    {
        EXPECT_FALSE (presetFolderActions::importPresetFile (processor, chosen));
        EXPECT_EQ (home.presetsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_TRUE (processor.history.undoSteps.empty());
        EXPECT_EQ (processor.presetKey, "factory:Init");
    }
}

// A file without the preset extension is copied but not loaded. The listed Pad entry is
// Pad.kivanepreset with pan 0.1, so nothing loads and pan stays 0.
TEST_F (PresetLibraryTest, ImportOfAnotherExtensionCopiesButLoadsNothing)
{
    writePreset ("Pad.kivanepreset", makePresetValues ({ { "pan", 0.1f } }));
    const TemporaryFolder elsewhere;
    const auto chosen = elsewhere.folder().getChildFile ("Pad.xml");
    ASSERT_TRUE (
        chosen.replaceWithText (writePresetXml ("Pad", makePresetValues ({ { "pan", -0.9f } }), processor.parameters)));

    ASSERT_TRUE (presetFolderActions::importPresetFile (processor, chosen));
    EXPECT_TRUE (home.presetsFolder().getChildFile ("Pad.xml").existsAsFile());
    EXPECT_EQ (processor.presetKey, "factory:Init") << "the listed Pad preset is another file";
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), 0.0f);
}

TEST_F (PresetLibraryTest, DefaultPresetIsSavedAndRemoved)
{
    setReal (processor, "pan", 0.6f);
    // mono is set, yet the saved file below has nine children, the same count as Init's values, so
    // mono is not among the saved parameters.
    setReal (processor, "mono", 1.0f);

    ASSERT_TRUE (presetFolderActions::saveDefaultPreset (processor));
    const auto text = home.defaultPreset().loadFileAsString();
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Default");
    EXPECT_EQ (xml->getNumChildElements(), 9);
    // The saved text is an XML declaration, two CRLF line ends and then the KivanePreset root.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KivanePreset"));
    EXPECT_EQ (processor.presetName, "Init") << "saving the default changes the current preset nothing";

    setReal (processor, "pan", 0.0f);
    // With the default file present, a reset loads it: name Default and pan 0.6 again.
    processor.resetToDefault();
    EXPECT_EQ (processor.presetName, "Default");
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), 0.6f);

    ASSERT_TRUE (presetFolderActions::removeDefaultPreset());
    EXPECT_FALSE (home.defaultPreset().exists());
    // With the file removed, a reset goes back to Init.
    processor.resetToDefault();
    EXPECT_EQ (processor.presetName, "Init");
    EXPECT_FLOAT_EQ (realValue (processor, "pan"), 0.0f);
}

// Runs without the fixture because it sets HOME itself, and userPresetsFolder follows it.
TEST (PresetsFolder, OpensWithThePathAsOneArgumentNeverThroughAShell)
{
    const TemporaryFolder base;

    // A fake xdg-open that records its arguments, first on the PATH.
    const auto bin = base.folder().getChildFile ("bin");
    const auto record = base.folder().getChildFile ("arguments.txt");
    ASSERT_TRUE (bin.createDirectory().wasOk());
    const auto fake = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (
        fake.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KIVANE_RECORD.tmp\"\n"
                              "mv \"$KIVANE_RECORD.tmp\" \"$KIVANE_RECORD\"\n",
                              false, false, "\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));

    // A home whose path a shell would take apart.
    const auto oddHome = base.folder().getChildFile ("it's \"odd\" $(touch pwned) `touch pwned` & x");
    ASSERT_TRUE (oddHome.createDirectory().wasOk());
    const ScopedEnvironment home ("HOME", oddHome.getFullPathName());
    // bin comes first on the PATH, so this xdg-open is found before any system one.
    const ScopedEnvironment path ("PATH", bin.getFullPathName() + ":" + juce::String (std::getenv ("PATH")));
    const ScopedEnvironment where ("KIVANE_RECORD", record.getFullPathName());

    const auto folder = userPresetsFolder();
    // Removed so the call below must create the folder again.
    ASSERT_TRUE (folder.deleteRecursively());

    ASSERT_TRUE (presetFolderActions::showPresetsFolder());
    EXPECT_TRUE (folder.isDirectory()) << "the folder is made again when it is gone";

    // The opener runs on its own, so this waits up to 500 × 10 ms = 5 s for the record.
    for (int i = 0; i < 500 && !record.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    juce::StringArray arguments;
    record.readLines (arguments);
    // Drops the empty string left by the final newline.
    arguments.removeEmptyStrings();
    // Exactly one argument, equal to the full folder path.
    EXPECT_EQ (arguments, juce::StringArray (folder.getFullPathName()));

    // No file named pwned under base, searched recursively, and none in the working directory, so
    // no command embedded in the path ran.
    EXPECT_EQ (base.folder().findChildFiles (juce::File::findFiles, true, "pwned").size(), 0);
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST (DefaultProgram, AnOpenerThatOutlivesTheCallIsNeverLeftUnreaped)
{
    // The opener is still running after openWithDefaultProgram returns. The check below is that
    // once it ends it is not left as an unreaped child.
    const SleepingOpener opener (1.0);
    const TemporaryFolder base;

    ASSERT_TRUE (openWithDefaultProgram (base.folder().getFullPathName()));

    ASSERT_TRUE (opener.waitUntilEnded (10000));
    EXPECT_FALSE (unreapedChildren().contains ("xdg-open")) << unreapedChildren().joinIntoString (", ");

    // No opener on the PATH: nothing starts.
    const ScopedEnvironment nowhere ("PATH", base.folder().getFullPathName());
    EXPECT_FALSE (openWithDefaultProgram (base.folder().getFullPathName()));
}

namespace
{
/** A stand-in xdg-open, first on the PATH for the scope, that runs the given script. */
class ScriptedOpener
{
public:
    // Runs after the members are built, so PATH already leads with bin when the script is written
    // there.
    explicit ScriptedOpener (const juce::String& script)
    {
        (void) bin().createDirectory();
        const auto opener = bin().getChildFile ("xdg-open");
        (void) opener.replaceWithText (script, false, false, "\n");
        (void) opener.setExecutePermission (true);
    }

private:
    juce::File bin() const { return folder.folder().getChildFile ("bin"); }

    // Declared before path, whose initializer calls bin(); reversing the two would read folder
    // before it is constructed.
    TemporaryFolder folder;
    // Restores PATH on destruction. Members are destroyed in reverse order, so PATH is restored
    // before the folder goes.
    ScopedEnvironment path{ "PATH",
                            bin().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {}) };

    JUCE_DECLARE_NON_COPYABLE (ScriptedOpener)
};
} // namespace

// openWithDefaultProgram succeeds whenever the opener starts, even on exit 3, and fails only when
// the script cannot be executed. The watched form also fails on a nonzero exit. A script still
// running when the 300 ms window ends counts as opened. Each outcome must hold under all three
// SIGCHLD setups.
TEST (DefaultProgram, TheOutcomeIsTheSameHoweverTheHostTreatsSigchld)
{
    struct Case
    {
        const char* name;
        const char* script;
        bool opened;        // by openWithDefaultProgram
        bool openedWatched; // by openWithDefaultProgramAndWatch
    };

    const Case cases[] = {
        { "exits 0", "#!/bin/sh\nexit 0\n", true, true },
        { "exits 3", "#!/bin/sh\nexit 3\n", true, false },
        { "runs past the watch", "#!/bin/sh\nsleep 1\n", true, true },
        { "cannot be started (no interpreter)", "#!/nonexistent/sh\nexit 0\n", false, false },
    };

    constexpr int watchMs = 300;
    const TemporaryFolder base;

    for (const auto setup : { ChildSignal::unchanged, ChildSignal::ignored, ChildSignal::reapedByHandler })
    {
        SCOPED_TRACE (childSignalName (setup));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const ScriptedOpener opener (c.script);
            // Declared after the opener, so the host's SIGCHLD handling is restored before the
            // opener's PATH and folder.
            const ScopedChildSignal host (setup);

            EXPECT_EQ (openWithDefaultProgram (base.folder().getFullPathName()), c.opened);
            // With shouldStop the watched form polls for its child, as the update service has it.
            EXPECT_EQ (openWithDefaultProgramAndWatch (base.folder().getFullPathName(), watchMs, [] { return false; }),
                       c.openedWatched);
        }
    }
}

namespace
{
/** The text that a started opener records, once it has written it (it renames its finished
    record into place); empty when none came within a minute, which only a fault takes. */
juce::String awaitRecord (const juce::File& record)
{
    // Up to 6000 × 10 ms = 60 s.
    for (int i = 0; i < 6000 && !record.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    return record.loadFileAsString();
}
} // namespace

TEST (DefaultProgram, TheOpenerGetsNoneOfTheHostsDescriptorsAndNoBlockedSignal)
{
    // The opener records the targets of its descriptors and the signals it blocks. It is Python:
    // a /bin/sh that is dash clears its signal mask as it starts, which would hide the one it got.
    const TemporaryFolder base;
    const auto record = base.folder().getChildFile ("record");
    const ScopedEnvironment where ("KIVANE_RECORD", record.getFullPathName());
    // Writes to a .tmp file and renames it, so awaitRecord never reads a half-written record.
    const ScriptedOpener opener (R"(#!/usr/bin/env python3
import os
record = os.environ['KIVANE_RECORD']
lines = []
for name in os.listdir('/proc/self/fd'):
    try:
        lines.append(os.readlink('/proc/self/fd/' + name))
    except OSError:
        pass
lines += [l for l in open('/proc/self/status').read().splitlines() if l.startswith('SigBlk:')]
with open(record + '.tmp', 'w') as out:
    out.write('\n'.join(lines) + '\n')
os.rename(record + '.tmp', record)
)");

    // A file the host holds open without close-on-exec, and a signal that the calling thread blocks.
    const auto hostFile = base.folder().getChildFile ("held-by-the-host");
    ASSERT_TRUE (hostFile.replaceWithText ("private"));
    // Opened without O_CLOEXEC, so the descriptor survives exec unless the launcher closes it.
    const int held = ::open (hostFile.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (held, 0);

    sigset_t blocked, previousMask;
    sigemptyset (&blocked);
    sigaddset (&blocked, SIGUSR1);
    ::pthread_sigmask (SIG_BLOCK, &blocked, &previousMask);

    const auto opened = openWithDefaultProgram (base.folder().getFullPathName());

    ::pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    ::close (held);
    ASSERT_TRUE (opened);

    const auto text = awaitRecord (record);
    // Some descriptor of the opener points at /dev/null, which shows the listing ran at all.
    ASSERT_TRUE (text.contains ("/dev/null")) << "the opener's descriptors were not listed: " << text;
    EXPECT_FALSE (text.contains (hostFile.getFullPathName())) << text;

    const auto mask =
        text.fromFirstOccurrenceOf ("SigBlk:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    // The SigBlk value is a hex mask; all zeros means the opener blocks no signal.
    EXPECT_TRUE (mask.isNotEmpty() && mask.containsOnly ("0")) << text;
}

TEST (DefaultProgram, TheOpenerStartsWithNoSignalIgnored)
{
    // The opener records the signals it ignores. A host that ignores some (as many ignore SIGHUP,
    // SIGINT and SIGPIPE) must not hand that on to it, nor to the file browser that it starts.
    const TemporaryFolder base;
    const auto record = base.folder().getChildFile ("record");
    const ScopedEnvironment where ("KIVANE_RECORD", record.getFullPathName());
    const ScriptedOpener opener ("#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status > \"$KIVANE_RECORD.tmp\"\n"
                                 "mv \"$KIVANE_RECORD.tmp\" \"$KIVANE_RECORD\"\n");

    // Ignored dispositions survive exec, so the launcher must reset them to default before
    // starting the opener.
    const int hostIgnores[] = { SIGHUP, SIGINT, SIGPIPE };
    struct sigaction ignore = {}, previous[std::size (hostIgnores)] = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);

    for (size_t i = 0; i < std::size (hostIgnores); ++i)
        ::sigaction (hostIgnores[i], &ignore, &previous[i]);

    const auto opened = openWithDefaultProgram (base.folder().getFullPathName());

    // The previous dispositions are restored before the assertion, so a failure does not leave
    // them ignored.
    for (size_t i = 0; i < std::size (hostIgnores); ++i)
        ::sigaction (hostIgnores[i], &previous[i], nullptr);

    ASSERT_TRUE (opened);

    const auto text = awaitRecord (record);
    const auto ignored =
        text.fromFirstOccurrenceOf ("SigIgn:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    EXPECT_TRUE (ignored.isNotEmpty() && ignored.containsOnly ("0")) << text;
}

namespace
{
/** The command name of a process from its stat text. */
juce::String commandNameOf (const juce::String& stat)
{
    // Takes the last ")" because a command name may itself contain ")".
    return stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
}

/** The state and the parent's id of a process, from its stat text: empty when it is gone. */
juce::StringArray stateAndParentOf (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    juce::StringArray fields;
    // The fields after the command name begin with the state and then the parent id. The rest are
    // dropped. A missing stat file reads as empty and yields no fields.
    fields.addTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
    fields.removeRange (2, fields.size());
    return fields;
}

/** The ids of this process's children that are copies of it (the child in between that starts an
    opener), running or ended unreaped. */
juce::Array<int> copiesOfThisProcessAmongItsChildren()
{
    const auto self = juce::String (static_cast<int> (::getpid()));
    const auto name = commandNameOf (juce::File ("/proc/self/stat").loadFileAsString());
    juce::Array<int> ids;

    // Non-numeric entries in /proc give id 0 and are skipped by the id > 0 check.
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto id = entry.getFileName().getIntValue();
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = stateAndParentOf (id);

        // A child forked but not yet exec'd keeps this process's command name. A zombie still has
        // a stat file, so ended but unreaped children are counted too.
        if (id > 0 && fields.size() == 2 && fields[1] == self && commandNameOf (stat) == name)
            ids.add (id);
    }

    return ids;
}

/** Whether the process has ended: gone, or ended and not yet reaped. */
bool hasEnded (int pid)
{
    const auto fields = stateAndParentOf (pid);
    // Fewer than two fields means the stat file is gone. Z and X are the ended states.
    return fields.size() < 2 || fields[0] == "Z" || fields[0] == "X";
}

/** Whether the process holds a pipe open for writing among its descriptors above the standard
    three. */
bool holdsAPipeForWriting (int pid)
{
    const auto process = juce::File ("/proc/" + juce::String (pid));

    for (const auto& entry : process.getChildFile ("fd").findChildFiles (juce::File::findFiles, false))
    {
        // Descriptors 0 to 2 are skipped.
        if (entry.getFileName().getIntValue() <= STDERR_FILENO)
            continue;

        char target[256] = {};
        // Reads at most sizeof - 1 bytes into a zeroed buffer, so the target string stays
        // NUL-terminated.
        const auto length = ::readlink (entry.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);

        if (length <= 0 || !juce::String (target).startsWith ("pipe:"))
            continue;

        // The flags are octal digits; the access mode is in the last one.
        const auto info = process.getChildFile ("fdinfo").getChildFile (entry.getFileName()).loadFileAsString();
        const auto flags =
            info.fromFirstOccurrenceOf ("flags:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();

        // For example, flags 02000001 ends in 1, and 1 & O_ACCMODE is O_WRONLY. Flags 02000000
        // ends in 0, which is read-only.
        if (flags.isNotEmpty() && ((flags.getLastCharacter() - '0') & O_ACCMODE) == O_WRONLY)
            return true;
    }

    return false;
}
} // namespace

// The stop callback returns true, so the watch ends as soon as it is first polled and the call
// returns false.
TEST (DefaultProgram, AStoppedWatchSignalsOnlyAChildInBetweenThatHasNotEnded)
{
    // The child in between reports at once (the opener exits at once) and the watch is stopped
    // right after the report. The child is signalled by its process id, so it must not have ended
    // by then: a host that ignores SIGCHLD, or reaps every child in a handler, would have reaped
    // it, and its id could be an unrelated process's.
    const TemporaryFolder base;
    const ScriptedOpener opener ("#!/bin/sh\nexit 0\n");

    for (const auto setup : { ChildSignal::unchanged, ChildSignal::ignored, ChildSignal::reapedByHandler })
    {
        SCOPED_TRACE (childSignalName (setup));
        const ScopedChildSignal host (setup);
        // 0 means the child has not been looked up yet; -1 means the lookup failed, so later calls
        // skip the wait.
        int child = 0;
        bool endedAtTheStop = false;

        // Asked first right after the fork, with the child there; the stop waits for the report.
        const auto stop = [&]
        {
            if (child == 0)
            {
                const auto children = copiesOfThisProcessAmongItsChildren();
                EXPECT_EQ (children.size(), 1);
                child = children.isEmpty() ? -1 : children.getFirst();
            }

            if (child > 0)
            {
                // The report is sent once the child no longer holds the report pipe for writing.
                for (int i = 0; i < 4000 && !hasEnded (child) && holdsAPipeForWriting (child); ++i)
                    juce::Thread::sleep (5);

                EXPECT_FALSE (holdsAPipeForWriting (child)) << "no report came";
                endedAtTheStop = hasEnded (child);
            }

            return true;
        };

        // A 60 s window, so only the stop can end the watch within this test.
        EXPECT_FALSE (openWithDefaultProgramAndWatch (base.folder().getFullPathName(), 60000, stop));
        ASSERT_GT (child, 0);
        EXPECT_FALSE (endedAtTheStop) << "the child in between had ended before it was signalled";

        // Ended by the stop, and reaped.
        EXPECT_TRUE (copiesOfThisProcessAmongItsChildren().isEmpty());
    }
}
