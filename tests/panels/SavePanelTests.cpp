/*
 * Tests the save dialog against the real user presets folder, which the fixture empties before and
 * after each test. They cover the name, folder and button label the panel proposes, which folders
 * it offers, how typed names and folders are made legal or refused, and when Save replaces an
 * existing file under that file's own name. They also cover what a failed save leaves behind and
 * the two-item save menu for the default preset. Results are checked on disk through filesUnder
 * and on the processor's presetKey, presetName and presets list.
 */
#include "engine/KivaneProcessor.h"
#include "engine/PresetFile.h"
#include "engine/PresetValues.h"
#include "panels/SavePanel.h"
#include "support/GuiHarness.h"
#include "ui/KivaneLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kivane;

namespace
{
/** A processor over an empty presets folder and no default preset; both are cleared again at the
    end. */
struct SavePanelTest : ::testing::Test
{
    // Clearing in both the constructor and the destructor means each test starts with an empty
    // folder and no default file, and leaves none for the next test. The processor member is built
    // before the constructor body runs, so it exists before the first clear.
    SavePanelTest() { clear(); }
    ~SavePanelTest() override { clear(); }

    static void clear()
    {
        // The folder is deleted and then made again empty, so tests can create child folders in it
        // and search it without checking that it exists.
        userPresetsFolder().deleteRecursively();
        defaultPresetFile().deleteFile();
        (void) userPresetsFolder().createDirectory();
    }

    static juce::File presets() { return userPresetsFolder(); }

    // Writes a valid preset of the init values under the given name. An empty folder means the top
    // level of the presets folder.
    void writePreset (const juce::String& folder, const juce::String& name)
    {
        const auto directory = folder.isEmpty() ? presets() : presets().getChildFile (folder);
        (void) directory.createDirectory();
        ASSERT_TRUE (directory.getChildFile (name + presetFileExtension)
                         .replaceWithText (writePresetXml (name, initPresetValues(), processor.parameters)));
    }

    // Typing sends a notification and then pumps messages, so the panel has updated its label and
    // problem before the test reads them.
    static void typeName (SavePanel& panel, const juce::String& text)
    {
        panel.nameEditor.setText (text, juce::sendNotification);
        gui::pumpMessages();
    }

    static void typeFolder (SavePanel& panel, const juce::String& text)
    {
        // A synchronous notification, so the panel reacts before this returns and no pumping is
        // needed.
        panel.folderBox.setText (text, juce::sendNotificationSync);
    }

    /** Every file under the folder, as relative paths. */
    static juce::StringArray filesUnder (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f :
             folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (folder));

        names.sort (false);
        return names;
    }

    KivaneProcessor processor;
};
} // namespace

TEST_F (SavePanelTest, ProposesANameFromTheCurrentPreset)
{
    writePreset ("Live", "Mine");
    // A scan is needed so that "Live/Mine" is in the preset list before its key is made current.
    processor.scanPresets();

    struct Case
    {
        const char* key;
        const char* name;
        const char* proposed;
        const char* folder;
        const char* label;
    };

    // Each row gives the key made current, its name, the expected proposed name, folder and button
    // label. A factory preset gets " copy" appended, an empty key proposes nothing, a listed user
    // preset proposes itself with Replace, and a key with no entry is treated like a new copy.
    // Save is enabled exactly when a name is proposed.
    const Case cases[] = {
        { "factory:Init", "Init", "Init copy", "No folder", "Save" },
        { "", "Default", "", "No folder", "Save" },
        { "user:Live/Mine", "Mine", "Mine", "Live", "Replace" },
        { "user:Gone", "Gone", "Gone copy", "No folder", "Save" }, // a key that no entry has
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        processor.setCurrentPreset (c.key, c.name, std::nullopt);
        SavePanel panel (processor);

        EXPECT_EQ (panel.nameEditor.getText(), c.proposed);
        EXPECT_EQ (panel.folderBox.getText(), c.folder);
        EXPECT_EQ (panel.saveButton.getButtonText(), c.label);
        EXPECT_EQ (panel.saveButton.isEnabled(), juce::String (c.proposed).isNotEmpty());
    }
}

TEST_F (SavePanelTest, OffersOnlyTheFoldersSaveAcceptsInNaturalOrder)
{
    // A control character, used to build a folder name the panel must not offer.
    const auto bell = juce::String::charToString ((juce::juce_wchar) 7);

    for (const auto& folder : { juce::String ("b"), juce::String ("A"), juce::String ("10"), juce::String ("9"),
                                juce::String (".hidden"), juce::String ("~backup"), juce::String (" ~spaced"),
                                juce::String ("Strings 2"), juce::String ("strings 10"), "Bell" + bell })
        ASSERT_TRUE (presets().getChildFile (folder).createDirectory().wasOk());

    (void) presets().getChildFile ("a file.kivanepreset").replaceWithText ("x");

    SavePanel panel (processor);
    juce::StringArray items;

    for (int i = 0; i < panel.folderBox.getNumItems(); ++i)
        items.add (panel.folderBox.getItemText (i) + "=" + juce::String (panel.folderBox.getItemId (i)));

    // The dot folder, the folders starting with a tilde (including " ~spaced"), the one holding a
    // control character and the plain file are all left out. The rest follow "No folder" in
    // natural order: "9" before "10", "A" before "b", and "Strings 2" before "strings 10"
    // regardless of case. Item ids start at 1.
    EXPECT_EQ (items.joinIntoString ("|"), "No folder=1|9=2|10=3|A=4|b=5|Strings 2=6|strings 10=7");
    EXPECT_EQ (panel.getWidth(), 320);
    EXPECT_EQ (panel.getHeight(), 214);

    // Whatever is offered, Save takes.
    typeName (panel, "N");

    // With the name "N", each offered folder is selected in turn and must give no problem and an
    // enabled Save.
    for (int i = 0; i < panel.folderBox.getNumItems(); ++i)
    {
        panel.folderBox.setSelectedItemIndex (i, juce::sendNotificationSync);
        EXPECT_TRUE (panel.problem().isEmpty()) << panel.folderBox.getText();
        EXPECT_TRUE (panel.saveButton.isEnabled()) << panel.folderBox.getText();
    }
}

TEST_F (SavePanelTest, SavesIntoANewFolderAndMakesItTheCurrentPreset)
{
    processor.setCurrentPreset ("factory:Init", "Init", std::nullopt);
    SavePanel panel (processor);
    std::vector<bool> closes;
    panel.onClose = [&] (bool saved) { closes.push_back (saved); };

    // The name is trimmed and loses its colon and question mark, becoming "My Preset". The folder
    // is trimmed to "Fresh", which does not exist yet and is created by the save.
    typeName (panel, "  My: Preset?  ");
    typeFolder (panel, " Fresh ");
    EXPECT_EQ (panel.saveButton.getButtonText(), "Save");
    panel.saveButton.triggerClick();
    gui::pumpMessages();

    const auto file = presets().getChildFile ("Fresh").getChildFile ("My Preset.kivanepreset");
    ASSERT_TRUE (file.existsAsFile());
    // The file is written with CRLF line endings and must read back as a preset.
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));
    EXPECT_TRUE (readPresetXml (file.loadFileAsString(), processor.parameters).has_value());
    EXPECT_EQ (processor.presetKey, "user:Fresh/My Preset");
    EXPECT_EQ (processor.presetName, "My Preset");
    EXPECT_TRUE (processor.presetValues.has_value());
    EXPECT_EQ (closes, std::vector<bool>{ true });

    const auto listed = std::any_of (processor.presets.begin(), processor.presets.end(),
                                     [] (const PresetEntry& e) { return e.key() == "user:Fresh/My Preset"; });
    EXPECT_TRUE (listed);

    // The same name again is a replacement; "No folder" and an empty folder save at the top.
    SavePanel second (processor);
    // With the saved preset now current, a new panel proposes its folder and name, so the label
    // turns to Replace.
    EXPECT_EQ (second.folderBox.getText(), "Fresh");
    EXPECT_EQ (second.saveButton.getButtonText(), "Replace");
    EXPECT_TRUE (second.targetExists());

    // Three ways of meaning the top level: the "No folder" item text, an empty string and blanks.
    // The names become "TopNo folder", "Top" and "Top", so the third save overwrites the second
    // file.
    for (const auto* folder : { "No folder", "", "  " })
    {
        SavePanel top (processor);
        typeName (top, juce::String ("Top") + juce::String (folder).trim());
        typeFolder (top, folder);
        top.save();
        EXPECT_TRUE (presets().getChildFile ("Top" + juce::String (folder).trim() + ".kivanepreset").existsAsFile())
            << folder;
        EXPECT_EQ (processor.presetKey, "user:Top" + juce::String (folder).trim());
    }
}

TEST_F (SavePanelTest, SavesIntoAnExistingFolderUnderItsOwnName)
{
    // Folders made outside the plug-in may hold what a typed name may not. Beside each, a folder
    // of its legal name holds a preset of the same name, which a save into the picked one leaves.
    const std::pair<const char*, const char*> cases[] = { { "Live: Drums", "Live Drums" }, { "Pads ", "Pads" } };

    // Each picked folder has an illegal or untrimmed name. A sibling folder with the legal form of
    // that name holds a "Kick" preset that must stay untouched.
    for (const auto& [picked, lookalike] : cases)
    {
        SCOPED_TRACE (juce::String ("'") + picked + "'");
        clear();
        const auto other = presets().getChildFile (lookalike).getChildFile ("Kick.kivanepreset");
        ASSERT_TRUE (other.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (other.replaceWithText ("kept"));
        ASSERT_TRUE (presets().getChildFile (picked).createDirectory().wasOk());
        processor.setCurrentPreset ("factory:Init", "Init", std::nullopt);

        KivaneLookAndFeel lookAndFeel;
        SavePanel panel (processor);
        gui::ScopedLookAndFeel laf (panel, lookAndFeel);
        typeName (panel, "Kick");
        typeFolder (panel, picked);
        ASSERT_EQ (panel.folderBox.getText(), picked);
        EXPECT_EQ (panel.saveButton.getButtonText(), "Save");
        // The note area must not be drawn in the replacement colour while nothing would be
        // replaced.
        EXPECT_FALSE (gui::contains (gui::paint (panel), theme::modified, 40, { 16, 122, 288, 30 }))
            << "no note of a replacement";
        panel.save();

        const auto written = presets().getChildFile (picked).getChildFile ("Kick.kivanepreset");
        EXPECT_TRUE (readPresetFile (written, processor.parameters).has_value());
        // The look-alike folder's file still holds its original text, so the save did not go
        // through a legalised folder name.
        EXPECT_EQ (other.loadFileAsString(), "kept");
        const auto key = juce::String ("user:") + picked + "/Kick";
        EXPECT_EQ (processor.presetKey, key);

        // The library lists it in the picked folder under that key, and loads it from there.
        const auto found = std::find_if (processor.presets.begin(), processor.presets.end(),
                                         [&] (const PresetEntry& e) { return e.key() == key; });
        ASSERT_NE (found, processor.presets.end());
        EXPECT_EQ (found->file, written);
        // The current preset is reset first, so the key check after loadPreset shows that loading
        // by list index sets it back.
        processor.setCurrentPreset ("factory:Init", "Init", std::nullopt);
        processor.loadPreset (static_cast<int> (found - processor.presets.begin()));
        EXPECT_EQ (processor.presetKey, key);

        // Reopened with it current, the panel picks that folder and offers to replace it there,
        // whether or not the look-alike folder holds a preset of that name.
        for (const auto otherExists : { true, false })
        {
            if (!otherExists)
            {
                ASSERT_TRUE (other.deleteFile());
            }

            SavePanel again (processor);
            gui::ScopedLookAndFeel againLaf (again, lookAndFeel);
            EXPECT_EQ (again.folderBox.getText(), picked);
            EXPECT_EQ (again.saveButton.getButtonText(), "Replace");
            EXPECT_TRUE (gui::contains (gui::paint (again), theme::modified, 40, { 16, 122, 288, 30 }));
        }
    }
}

TEST_F (SavePanelTest, ReplacesAnExistingPresetUnderItsOwnName)
{
    // Presets made by hand or on another system may hold in their names what a typed name may not.
    // Saved under such a name in its folder, the preset is replaced there as it is; a new name
    // beside it is still made legal.
    struct Case
    {
        const char* folder;
        const char* typed;
        const char* label;
        const char* written; // the file name without the extension
    };

    // The first four rows type an existing name that holds illegal or trailing characters, so the
    // file is replaced as it is. The last two need a new name and get the legal form, such as
    // "Snare: Loose" becoming "Snare Loose". In Keys no "Snare: Tight" exists, so that name is
    // legalised there too.
    const Case cases[] = {
        { "Live Drums", "Snare: Tight", "Replace", "Snare: Tight" },
        { "Live: Drums", "Snare: Tight", "Replace", "Snare: Tight" },
        { "", "Hat?", "Replace", "Hat?" },
        { "", "Pads ", "Replace", "Pads " },
        { "Live Drums", "Snare: Loose", "Save", "Snare Loose" },
        { "Keys", "Snare: Tight", "Save", "Snare Tight" }, // that name exists in another folder only
    };

    KivaneLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("'") + c.typed + "' in '" + c.folder + "'");
        clear();
        writePreset ("Live Drums", "Snare: Tight");
        writePreset ("Live: Drums", "Snare: Tight");
        writePreset ("", "Hat?");
        writePreset ("", "Pads ");
        ASSERT_TRUE (presets().getChildFile ("Keys").createDirectory().wasOk());
        const auto before = filesUnder (presets());
        processor.setCurrentPreset ("factory:Init", "Init", std::nullopt);
        auto* pan = processor.parameters.getParameter (paramIDs::pan);
        // Pan is set to 0.4 so the saved file can be told apart from the init values the fixture
        // wrote.
        pan->setValueNotifyingHost (pan->convertTo0to1 (0.4f));

        SavePanel panel (processor);
        gui::ScopedLookAndFeel laf (panel, lookAndFeel);
        typeName (panel, c.typed);
        // An empty folder in the table stands for the panel's no-folder text.
        typeFolder (panel, c.folder[0] == 0 ? SavePanel::noFolderText : juce::String (c.folder));
        EXPECT_EQ (panel.saveButton.getButtonText(), c.label);
        // The replacement colour must appear in the note area exactly when the label is Replace.
        EXPECT_EQ (gui::contains (gui::paint (panel), theme::modified, 40, { 16, 122, 288, 30 }),
                   juce::String (c.label) == "Replace")
            << "the note tells of a replacement exactly when there is one";
        panel.save();

        const auto directory = c.folder[0] == 0 ? presets() : presets().getChildFile (c.folder);
        const auto file = directory.getChildFile (juce::String (c.written) + presetFileExtension);
        const auto values = readPresetFile (file, processor.parameters);
        ASSERT_TRUE (values.has_value());
        EXPECT_FLOAT_EQ (values->at (paramIDs::pan), 0.4f) << "the file holds what was saved";

        // Nothing is written beside it.
        auto expectedFiles = before;
        expectedFiles.addIfNotAlreadyThere (file.getRelativePathFrom (presets()));
        expectedFiles.sort (false);
        EXPECT_EQ (filesUnder (presets()), expectedFiles);

        // The key joins the folder, a slash and the written name, with no folder part at the top
        // level.
        const auto key = "user:" + (c.folder[0] == 0 ? juce::String() : juce::String (c.folder) + "/") + c.written;
        EXPECT_EQ (processor.presetKey, key);
        EXPECT_EQ (processor.presetName, c.written);
        EXPECT_TRUE (std::any_of (processor.presets.begin(), processor.presets.end(),
                                  [&] (const PresetEntry& e) { return e.key() == key && e.file == file; }));
    }
}

TEST_F (SavePanelTest, KeepsOnlyAListedPresetsOwnNameAndReplacesItsOwnFile)
{
    // A typed name keeps its form only when it is the name the list shows for a preset in the
    // chosen folder, and then Save writes over that very file; any other text is made legal as a new
    // name, never read as a path. A preset whose listed name a new name could not take (hidden, or
    // beginning with a tilde) is still replaced under that name.
    struct Case
    {
        const char* folder;
        const char* typed;
        const char* label;   // nullptr: refused
        const char* written; // the file written, relative to the presets folder
        const char* inside;  // the name inside that file
        const char* key;
    };

    // Rows with a nullptr label must be refused: "./Lead", "../Lead", " .Lead", and ".Lead" in
    // Keys. "x/../Lead" loses its slashes and is saved as "x..Lead". Matching a listed name
    // ignores a trailing space ("Lead " in Caps) and the case of the extension, and keeps ".Lead"
    // and "~Pad" under their own names.
    const Case cases[] = {
        { "", "x/../Lead", "Save", "x..Lead.kivanepreset", "x..Lead", "user:x..Lead" },
        { "", "./Lead", nullptr, nullptr, nullptr, nullptr },
        { "Keys", "../Lead", nullptr, nullptr, nullptr, nullptr },
        { "", "Lead", "Replace", "Lead.kivanepreset", "Lead", "user:Lead" },
        { "Caps", "Lead", "Replace", "Caps/Lead.KIVANEPRESET", "Lead", "user:Caps/Lead" },
        { "Caps", "Lead ", "Replace", "Caps/Lead.KIVANEPRESET", "Lead", "user:Caps/Lead" },
        { "", ".Lead", "Replace", ".Lead.kivanepreset", ".Lead", "user:.Lead" },
        { "", " .Lead", nullptr, nullptr, nullptr, nullptr },
        { "Keys", ".Lead", nullptr, nullptr, nullptr, nullptr }, // listed in another folder only
        { "Keys", "~Pad", "Replace", "Keys/~Pad.kivanepreset", "~Pad", "user:Keys/~Pad" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("'") + c.typed + "' in '" + c.folder + "'");
        clear();
        writePreset ("", "Lead");
        writePreset ("", ".Lead");
        // Made outside the plug-in (a child named "~Pad..." alone would read as a home folder).
        for (const auto* path : { "Keys/~Pad.kivanepreset", "Caps/Lead.KIVANEPRESET" })
        {
            const auto file = presets().getChildFile (path);
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            // These files hold no preset XML, so the name attribute read after the save shows that
            // the file was rewritten.
            ASSERT_TRUE (file.replaceWithText ("made elsewhere"));
        }

        const auto before = filesUnder (presets());
        processor.setCurrentPreset ("factory:Init", "Init", std::nullopt);
        auto* pan = processor.parameters.getParameter (paramIDs::pan);
        pan->setValueNotifyingHost (pan->convertTo0to1 (-0.3f));

        SavePanel panel (processor);
        typeName (panel, c.typed);
        typeFolder (panel, c.folder[0] == 0 ? SavePanel::noFolderText : juce::String (c.folder));
        // A refused name disables Save and keeps its text as "Save". Calling save anyway must
        // write nothing and keep factory:Init current.
        EXPECT_EQ (panel.saveButton.isEnabled(), c.label != nullptr);
        EXPECT_EQ (panel.saveButton.getButtonText(), juce::String (c.label != nullptr ? c.label : "Save"));
        panel.save();

        auto expectedFiles = before;

        if (c.written != nullptr)
            expectedFiles.addIfNotAlreadyThere (c.written);

        expectedFiles.sort (false);
        EXPECT_EQ (filesUnder (presets()).joinIntoString ("|"), expectedFiles.joinIntoString ("|"));

        if (c.written == nullptr)
        {
            EXPECT_EQ (processor.presetKey, "factory:Init");
            continue;
        }

        const auto file = presets().getChildFile (c.written);
        const auto xml = juce::parseXML (file.loadFileAsString());
        EXPECT_EQ (xml != nullptr ? xml->getStringAttribute ("name") : juce::String(), juce::String (c.inside));
        const auto values = readPresetFile (file, processor.parameters);
        EXPECT_FLOAT_EQ (values.has_value() ? values->at (paramIDs::pan) : 0.0f, -0.3f)
            << "the file holds what was saved";

        EXPECT_EQ (processor.presetKey, juce::String (c.key));
        EXPECT_EQ (processor.presetName, juce::String (c.inside));
        // Replacing a file must not add a second list entry with the same key.
        EXPECT_EQ (std::count_if (processor.presets.begin(), processor.presets.end(),
                                  [&] (const PresetEntry& e) { return e.key() == c.key; }),
                   1)
            << "one entry has the key";
        EXPECT_TRUE (std::any_of (processor.presets.begin(), processor.presets.end(),
                                  [&] (const PresetEntry& e) { return e.key() == c.key && e.file == file; }));
    }
}

TEST_F (SavePanelTest, ReplaceFollowsTheTypedNameAndFolder)
{
    writePreset ("", "Lead");
    writePreset ("Keys", "Pad");
    SavePanel panel (processor);

    // A single panel is reused for all rows. "Lead " matches the top-level "Lead", but the prefix
    // "Lea" does not. "Pad" exists only in Keys, and "Lead" only at the top level.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "Lead", "No folder", "Replace" }, { "Lead ", "", "Replace" },     { "Lea", "No folder", "Save" },
        { "Pad", "Keys", "Replace" },       { "Pad", "No folder", "Save" }, { "Lead", "Keys", "Save" },
    };

    for (const auto& [name, folder, label] : cases)
    {
        typeName (panel, name);
        typeFolder (panel, folder);
        EXPECT_EQ (panel.saveButton.getButtonText(), label) << name << " in " << folder;
    }

    KivaneLookAndFeel lookAndFeel;
    gui::ScopedLookAndFeel laf (panel, lookAndFeel);
    const juce::Rectangle<int> noteArea (16, 122, 288, 30);

    // The note area is drawn in the replacement colour for "Lead" at the top level, and no longer
    // once a new name is typed.
    typeName (panel, "Lead");
    typeFolder (panel, "");
    EXPECT_TRUE (gui::contains (gui::paint (panel), theme::modified, 40, noteArea))
        << "the note warns of the replacement";
    typeName (panel, "New");
    EXPECT_FALSE (gui::contains (gui::paint (panel), theme::modified, 40, noteArea));
}

TEST_F (SavePanelTest, ANameOfOnlyForbiddenCharactersCannotBeSaved)
{
    SavePanel panel (processor);

    // Each name is empty once forbidden characters and blanks are removed. The Return key must not
    // save either.
    for (const auto* name : { "?*", "", "   ", "\\/:*?\"<>|" })
    {
        typeName (panel, name);
        EXPECT_FALSE (panel.saveButton.isEnabled()) << name;
        panel.nameEditor.onReturnKey();
    }

    EXPECT_TRUE (filesUnder (presets()).isEmpty());
}

TEST_F (SavePanelTest, NamesThatWouldLeaveThePresetsFolderOrHideThePresetAreRefused)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto presetsParent = presets().getParentDirectory();
    const auto bell = juce::String::charToString ((juce::juce_wchar) 7);

    // Names or folders that are dot or tilde paths, parent paths, hidden names, or names holding a
    // control character. "~N" is refused even inside Keys, and ".N" because no listed preset has
    // that name.
    const std::pair<juce::String, juce::String> cases[] = {
        { "N", ".." },    { "N", "." },       { "N", "~" },        { "N", "~/x" }, { "N", ".hidden" },
        { "..", "" },     { ".", "" },        { "~", "" },         { ".N", "" },   { "~N", "Keys" },
        { "N", "../.." }, { "A" + bell, "" }, { "N", "F" + bell },
    };

    KivaneLookAndFeel lookAndFeel;

    for (const auto& [name, folder] : cases)
    {
        SCOPED_TRACE ((name + " in " + folder).replace (bell, "<BEL>").toStdString());
        SavePanel panel (processor);
        gui::ScopedLookAndFeel laf (panel, lookAndFeel);
        int closes = 0;
        panel.onClose = [&] (bool) { ++closes; };
        typeName (panel, name);
        typeFolder (panel, folder);

        EXPECT_FALSE (panel.saveButton.isEnabled());
        EXPECT_TRUE (panel.problem().isNotEmpty());
        // The note area shows the warning colour along with the problem text.
        EXPECT_TRUE (gui::contains (gui::paint (panel), theme::warn, 40, { 16, 122, 288, 30 })) << "the note says why";

        // Both the button's save and the Return key are tried, and neither may close the panel.
        panel.save();
        panel.nameEditor.onReturnKey();
        EXPECT_EQ (closes, 0);
    }

    EXPECT_TRUE (filesUnder (presets()).isEmpty());
    // Nothing may have been written in the home folder or in the two folders above the presets
    // folder.
    for (const auto& outside : { home, presetsParent, presetsParent.getParentDirectory() })
        for (const auto* file : { "N.kivanepreset", ".N.kivanepreset", "~.kivanepreset", "~N.kivanepreset" })
            EXPECT_FALSE (outside.getChildFile (file).exists()) << outside.getChildFile (file).getFullPathName();
}

TEST_F (SavePanelTest, AFailedSaveChangesNothingAndSaysSo)
{
    // A regular file where the folder should be: the folder cannot be made.
    ASSERT_TRUE (presets().getChildFile ("F").replaceWithText ("in the way"));
    writePreset ("", "Kept");
    processor.scanPresets();
    processor.setCurrentPreset ("user:Kept", "Kept", std::nullopt);
    const auto listBefore = processor.presets.size();

    KivaneLookAndFeel lookAndFeel;
    SavePanel panel (processor);
    gui::ScopedLookAndFeel laf (panel, lookAndFeel);
    int closes = 0;
    panel.onClose = [&] (bool) { ++closes; };
    typeName (panel, "N");
    typeFolder (panel, "F");
    EXPECT_TRUE (panel.saveButton.isEnabled());
    // The save fails because "F" is a regular file, so the folder cannot be made. The panel shows
    // failureText and stays open, and the current preset and list size are unchanged.
    panel.save();

    EXPECT_EQ (panel.error, SavePanel::failureText);
    EXPECT_EQ (closes, 0);
    EXPECT_EQ (processor.presetKey, "user:Kept");
    EXPECT_EQ (processor.presetName, "Kept");
    EXPECT_EQ (processor.presets.size(), listBefore);
    EXPECT_TRUE (gui::contains (gui::paint (panel), theme::warn, 40, { 16, 122, 288, 30 }));
}

TEST_F (SavePanelTest, CancelAndEscapeCloseWithoutSaving)
{
    SavePanel panel (processor);
    std::vector<bool> closes;
    panel.onClose = [&] (bool saved) { closes.push_back (saved); };

    typeName (panel, "Something");
    panel.cancelButton.triggerClick();
    gui::pumpMessages();
    panel.nameEditor.onEscapeKey();

    EXPECT_EQ (closes, (std::vector<bool>{ false, false }));
    EXPECT_TRUE (filesUnder (presets()).isEmpty());
}

TEST_F (SavePanelTest, TheSaveMenuFollowsTheDefaultPresetFile)
{
    // With no default file, only "Save as the default" is enabled. The back-to-factory item
    // becomes enabled once the file exists.
    auto items = saveMenuItems();
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[0].text, "Save as the default");
    EXPECT_TRUE (items[0].enabled);
    EXPECT_EQ (items[1].id, 2);
    EXPECT_EQ (items[1].text, "Back to the factory default");
    EXPECT_FALSE (items[1].enabled);
    EXPECT_EQ (items[0].icon.getBounds(), juce::Rectangle<float> (0, 0, 24, 24));

    // Choice 1 writes the default file, choice 0 is a dismissed menu and changes nothing, and
    // choice 2 deletes the file and disables its item again.
    applySaveMenuChoice (processor, 1);
    ASSERT_TRUE (defaultPresetFile().existsAsFile());
    EXPECT_TRUE (saveMenuItems()[1].enabled);

    applySaveMenuChoice (processor, 0);
    EXPECT_TRUE (defaultPresetFile().existsAsFile()) << "a dismissed menu does nothing";

    applySaveMenuChoice (processor, 2);
    EXPECT_FALSE (defaultPresetFile().exists());
    EXPECT_FALSE (saveMenuItems()[1].enabled);
}
