// The editor as a DAW shows it: the test host (kivane-host editor) loads the freshly built VST3
// bundle, embeds the plug-in's editor in a window of its own on the X display and drives it
// through the X server: the host's resizing, the editor's corner, the mouse and the keys.

#include "HostRun.h"
#include "HostStateFile.h"
#include "support/GuiHarness.h"
#include "support/ScopedEnvironment.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{
using kivane::testing::HostRun;
using kivane::testing::HostStateFile;
using kivane::testing::runHost;

const juce::String bundle{ KIVANE_VST3_BUNDLE };

/** The centre of the Swap pill in the editor's layout (scale 1). */
constexpr int swapX = 398, swapY = 106;

/** The editor's smallest size is 742 x 437 (0.7 of 1060 x 624, rounded). The framework's VST3
    wrapper checks a host's size by the aspect ratio and the limits in floating point and takes
    the smallest whole size that holds the result: at the smallest height, 437 x 1060 / 624 =
    742.3, so a VST3 host shows the editor one pixel wider there. */
int widthThroughTheHost (int width) { return width == 742 ? 743 : width; }

/** Width and height from a line such as "size 1590 936". */
juce::Point<int> sizeIn (const HostRun& run, const juce::String& keyword)
{
    const auto lines = run.linesOf (keyword);

    if (lines.size() != 1 || lines[0].size() < 2)
        return {};

    return { lines[0][0].getIntValue(), lines[0][1].getIntValue() };
}

/** The printed lines in order, keyword first, as keyword|field|field. */
juce::StringArray linesLedBy (const HostRun& run, const juce::StringArray& keywords)
{
    juce::StringArray found;

    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});

        if (fields.size() > 0 && keywords.contains (fields[0]))
            found.add (fields.joinIntoString ("|"));
    }

    return found;
}

class HostEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KIVANE_REQUIRE_WINDOWS();
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("kivane-host-editor-tests-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** A saved state of a fresh instance whose session holds this UI scale. */
    juce::File stateWithScale (const juce::String& scale)
    {
        const auto base = file ("base.state");

        if (!base.existsAsFile())
        {
            const auto run = runHost ({ "info", bundle, "--state-out", base.getFullPathName() });
            EXPECT_EQ (run.exitCode, 0) << run.output;
        }

        const auto state = file ("scale-" + scale + ".state");
        EXPECT_TRUE (HostStateFile (base).writeWithSessionAttribute (state, "scale", scale));
        EXPECT_EQ (HostStateFile (state).sessionAttribute ("scale"), scale);
        return state;
    }

    static double savedScale (const juce::File& state)
    {
        return HostStateFile (state).sessionAttribute ("scale").getDoubleValue();
    }

    /** Opens the editor and the tray, does the steps, clicks into the tray's Find and types "zq",
        once with calm clicks and once with busy ones: the typed text shows in Find, and as many
        parameters changed as given. */
    void expectFindTakesTheKeysAfter (const juce::StringArray& steps, size_t parametersChanged);

    juce::File folder;
};

//==============================================================================
TEST_F (HostEditor, OpensAtTheStoredScale)
{
    struct Case
    {
        const char* scale; // nullptr: a fresh instance
        int width, height;
    };

    const Case cases[] = {
        { nullptr, 1060, 624 }, { "1", 1060, 624 }, { "1.5", 1590, 936 }, { "3", 2120, 1248 }, // clamped to 2
        { "0.5", 742, 437 },                                                                   // clamped to 0.7
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale != nullptr ? c.scale : "fresh");
        juce::StringArray args{ "editor", bundle };

        if (c.scale != nullptr)
            args.addArray ({ "--state-in", stateWithScale (c.scale).getFullPathName() });

        const auto run = runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (sizeIn (run, "editor"), juce::Point<int> (widthThroughTheHost (c.width), c.height)) << run.output;
    }
}

TEST_F (HostEditor, FollowsTheSizeTheHostGivesIt)
{
    struct Case
    {
        const char* asked;
        int width, height;
        double scale;
    };

    // The editor keeps its aspect ratio and its limits: the host's size is adjusted to them.
    const Case cases[] = {
        { "2120x1248", 2120, 1248, 2.0 },
        { "1590x2000", 1590, 936, 1.5 },
        { "1500x624", 1060, 624, 1.0 },
        { "400x300", 742, 437, 0.7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        const auto state = file ("after.state");
        const auto run = runHost ({ "editor", bundle, "--size", c.asked, "--state-out", state.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (sizeIn (run, "size"), juce::Point<int> (widthThroughTheHost (c.width), c.height)) << run.output;
        EXPECT_NEAR (savedScale (state), c.scale, 0.001);
    }

    // The next editor of the saved instance opens at the size the host gave the last one.
    const auto state = file ("large.state");
    ASSERT_EQ (runHost ({ "editor", bundle, "--size", "2120x1248", "--state-out", state.getFullPathName() }).exitCode,
               0);
    const auto reopened = runHost ({ "editor", bundle, "--state-in", state.getFullPathName() });
    ASSERT_EQ (reopened.exitCode, 0) << reopened.output;
    EXPECT_EQ (sizeIn (reopened, "editor"), juce::Point<int> (2120, 1248));
}

TEST_F (HostEditor, ResizesFromItsCornerKeepingItsShape)
{
    struct Case
    {
        const char* drag;
        bool grows;
    };

    const Case cases[] = { { "200,118", true }, { "300,0", true }, { "-200,-118", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drag);
        const auto state = file ("dragged.state");
        const auto run =
            runHost ({ "editor", bundle, "--drag-corner", c.drag, "--state-out", state.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto size = sizeIn (run, "drag");
        EXPECT_EQ (size.x > 1060, c.grows) << run.output;
        EXPECT_EQ (size.x < 1060, !c.grows) << run.output;
        EXPECT_NEAR (size.y, size.x * 624.0 / 1060.0, 1.0) << "the aspect ratio is kept: " << run.output;
        EXPECT_NEAR (savedScale (state), size.x / 1060.0, 0.002);
    }

    // The smallest size holds against a drag beyond it (the editor sizes itself here, so the
    // host's check of widthThroughTheHost does not come in).
    const auto shrunk = runHost ({ "editor", bundle, "--drag-corner", "-600,-400" });
    ASSERT_EQ (shrunk.exitCode, 0) << shrunk.output;
    EXPECT_EQ (sizeIn (shrunk, "drag"), juce::Point<int> (742, 437));

    // A corner that the pointer cannot reach is said so, not dragged (on a screen smaller than the
    // largest editor, as the tests' virtual display is).
    if (juce::Desktop::getInstance().getDisplays().getTotalBounds (false).getWidth() >= 2120)
        return;

    const auto offScreen = runHost (
        { "editor", bundle, "--state-in", stateWithScale ("2").getFullPathName(), "--drag-corner", "-100,-100" });
    EXPECT_EQ (offScreen.exitCode, 1) << offScreen.output;
    EXPECT_TRUE (offScreen.output.contains ("corner is off the screen")) << offScreen.output;
}

// A click on Swap mirrors the pan as one undo step; Ctrl+Z takes it back and Ctrl+Shift+Z and
// Ctrl+Y bring it again, as the keys arrive from the X server, at any scale.
TEST_F (HostEditor, TakesTheMouseAndTheKeys)
{
    for (const auto* scale : { "1", "1.5" })
    {
        SCOPED_TRACE (scale);
        const auto state = file ("keys.state");
        const auto run = runHost ({ "editor",      bundle,
                                    "--state-in",  stateWithScale (scale).getFullPathName(),
                                    "--set",       "pan=L 40",
                                    "--click",     juce::String (swapX) + "," + juce::String (swapY),
                                    "--key",       "ctrl+z",
                                    "--key",       "ctrl+shift+z",
                                    "--key",       "ctrl+z",
                                    "--key",       "ctrl+y",
                                    "--key",       "ctrl+y",
                                    "--key",       "z",
                                    "--key",       "shift+z",
                                    "--key",       "alt+z",
                                    "--state-out", state.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const juce::StringArray expected{
            "click|398|106",    "changed|0|110749|R 40%|0.700000", // Swap
            "key|ctrl+z",       "changed|0|110749|L 40%|0.300000", // undo
            "key|ctrl+shift+z", "changed|0|110749|R 40%|0.700000", // redo
            "key|ctrl+z",       "changed|0|110749|L 40%|0.300000", // undo
            "key|ctrl+y",       "changed|0|110749|R 40%|0.700000", // redo
            "key|ctrl+y",       "key|z", // nothing left to redo; no Ctrl: not the editor's keys
            "key|shift+z",      "key|alt+z",
        };

        // The click line also says where on the display the click went; the layout point is what
        // is compared.
        auto lines = linesLedBy (run, { "click", "key", "changed" });

        for (auto& line : lines)
            if (line.startsWith ("click|"))
                line = juce::StringArray::fromTokens (line, "|", {}).joinIntoString ("|", 0, 3);

        EXPECT_EQ (lines, expected) << run.output;

        const auto clicked = run.linesOf ("click");
        ASSERT_EQ (clicked.size(), 1u);
        const auto s = juce::String (scale).getDoubleValue();
        EXPECT_NEAR (clicked[0][2].getIntValue(), swapX * s, 1.0) << "the click lands on the scaled layout";
        EXPECT_NEAR (clicked[0][3].getIntValue(), swapY * s, 1.0);

        // The state saved afterwards holds the pan the keys left, and the scale it opened at.
        const auto restored = runHost ({ "info", bundle, "--state-in", state.getFullPathName() });
        ASSERT_EQ (restored.exitCode, 0) << restored.output;
        ASSERT_EQ (restored.linesOf ("param").size(), 11u);
        EXPECT_EQ (restored.linesOf ("param")[0][5], "R 40%");
        EXPECT_NEAR (savedScale (state), s, 0.001);
    }

    // A point outside the editor's layout is refused, not clicked somewhere else.
    const auto outside = runHost ({ "editor", bundle, "--click", "1100,10" });
    EXPECT_EQ (outside.exitCode, 1) << outside.output;
    EXPECT_TRUE (outside.output.contains ("outside the editor")) << outside.output;

    // A menu item's click needs a step before it that opens the menu.
    const auto noMenu = runHost ({ "editor", bundle, "--click-item", "530,312" });
    EXPECT_EQ (noMenu.exitCode, 1) << noMenu.output;
    EXPECT_TRUE (noMenu.output.contains ("follows the step that opens its menu")) << noMenu.output;
}

TEST_F (HostEditor, PictureIsWhatTheDisplayShows)
{
    const auto png = file ("editor.png");
    const auto run = runHost ({ "editor", bundle, "--png", png.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto lines = run.linesOf ("png");
    ASSERT_EQ (lines.size(), 1u) << run.output;
    EXPECT_EQ (lines[0][0], png.getFullPathName());

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1060);
    EXPECT_EQ (image.getHeight(), 624);

    // The window's colour behind the sections, and bright text and marks on it: the editor was
    // painted, not an empty or black window.
    const auto total = image.getWidth() * image.getHeight();
    const auto windowPixels = kivane::gui::countPixels (image, kivane::theme::window, 1);
    EXPECT_GT (windowPixels, total / 10);
    EXPECT_LT (windowPixels, total * 9 / 10);

    int bright = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            bright += image.getPixelAt (x, y).getPerceivedBrightness() > 0.85f ? 1 : 0;

    EXPECT_GT (bright, 200);
}

//==============================================================================
// Escape closes whatever is on top of the content (the settings dialog, the Feedback or About
// overlay, the Save popover) whichever control had the focus: a text field of the panel, or a
// button that was disabled since it was clicked (its focus is then dropped, and the keys reach
// the top of the plug-in's window, not the control).

/** Points of the editor's layout (scale 1): the header's buttons, and inside the panels. */
constexpr const char* settingsButton = "962,28";
constexpr const char* feedbackButton = "932,28";
constexpr const char* aboutButton = "992,28";
constexpr const char* saveButton = "363,28";
constexpr const char* saveFolderArrow = "640,153";
constexpr const char* saveListPads = "402,211";
constexpr const char* besideTheSavePopover = "335,45";
constexpr const char* saveConfirm = "607,231";
constexpr const char* checkForUpdates = "887,301";
constexpr const char* feedbackMessage = "530,312";
constexpr const char* feedbackEmail = "530,404";
constexpr const char* sendFeedback = "709,448";

/** What each picture that a run took (--png, in order) shows over the editor: "dimmed" under the
    settings dialog or a centred overlay, "popover" with a popover's face over the content, else
    "editor". The editor's left margin, which no panel covers, shows the window's own colour
    unless something dims it. */
juce::String picturesOf (const HostRun& run)
{
    const juce::Rectangle<int> margin (0, 0, 20, 624);
    juce::StringArray shown;

    for (const auto& line : run.linesOf ("png"))
    {
        const auto image = juce::ImageFileFormat::loadFrom (juce::File (line[0]));

        if (!image.isValid())
            shown.add ("no picture");
        else if (kivane::gui::countPixels (image, kivane::theme::window, 1, margin)
                 < margin.getWidth() * margin.getHeight() / 2)
            shown.add ("dimmed");
        else if (kivane::gui::countPixels (image, kivane::theme::popup, 1) > image.getWidth() * image.getHeight() / 20)
            shown.add ("popover");
        else
            shown.add ("editor");
    }

    return shown.joinIntoString (" ");
}

class HostEditorEscape : public HostEditor
{
protected:
    /** Opens the editor, does the steps and gives what each --png among them showed. */
    juce::String shownAfter (const juce::StringArray& steps)
    {
        juce::StringArray args{ "editor", bundle };
        args.addArray (steps);
        const auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return picturesOf (run);
    }

    /** The --png step writing the picture with this name. */
    juce::StringArray picture (const juce::String& name) const
    {
        return { "--png", file (name + ".png").getFullPathName() };
    }
};

TEST_F (HostEditorEscape, ClosesSettingsAfterCheckForUpdates)
{
    // The check asks the tests' closed loopback port; the button is disabled while it checks.
    juce::StringArray steps{ "--click", settingsButton, "--click", checkForUpdates };
    steps.addArray (picture ("checked"));
    steps.addArray ({ "--key", "ctrl+escape" });
    steps.addArray (picture ("ctrl-escape"));
    steps.addArray ({ "--key", "escape" });
    steps.addArray (picture ("escape"));

    EXPECT_EQ (shownAfter (steps), juce::String ("dimmed dimmed editor"));
}

TEST_F (HostEditorEscape, ClosesFeedbackWhileTypingAndAfterSend)
{
    // Reports go through a proxy on a closed loopback port: nothing leaves the machine, and the
    // send fails at once.
    juce::StreamingSocket socket;
    ASSERT_TRUE (socket.createListener (0, "127.0.0.1"));
    const auto closedPort = socket.getBoundPort();
    socket.close();
    const kivane::testing::ScopedEnvironment proxy ("https_proxy", "http://127.0.0.1:" + juce::String (closedPort));
    const kivane::testing::ScopedEnvironment upperProxy ("HTTPS_PROXY",
                                                         "http://127.0.0.1:" + juce::String (closedPort));

    struct Case
    {
        const char* what;
        juce::StringArray steps;
    };

    const Case cases[] = {
        { "typing the message", { "--click", feedbackMessage, "--key", "h", "--key", "i" } },
        { "typing the e-mail", { "--click", feedbackEmail, "--key", "h", "--key", "i" } },
        { "after Send", { "--click", feedbackMessage, "--key", "h", "--key", "i", "--click", sendFeedback } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray steps{ "--click", feedbackButton };
        steps.addArray (c.steps);
        steps.addArray (picture ("open"));
        steps.addArray ({ "--key", "escape" });
        steps.addArray (picture ("escape"));

        EXPECT_EQ (shownAfter (steps), juce::String ("dimmed editor"));
    }
}

// The About overlay keeps the focus it takes when it opens; the Save panel takes Escape itself,
// from any of its controls: Tab goes from the name to the folder box's text field and then to the
// buttons.
TEST_F (HostEditorEscape, ClosesAboutAndTheSavePopover)
{
    juce::StringArray about{ "--click", aboutButton };
    about.addArray (picture ("about"));
    about.addArray ({ "--key", "escape" });
    about.addArray (picture ("about-escape"));
    EXPECT_EQ (shownAfter (about), juce::String ("dimmed editor"));

    struct Case
    {
        const char* what;
        juce::StringArray steps;
    };

    const Case cases[] = {
        { "typing the name", {} },
        { "in the folder box", { "--key", "tab" } },
        { "typing in the folder box", { "--key", "tab", "--key", "y" } },
        { "on Cancel", { "--key", "tab", "--key", "tab" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray save{ "--click", saveButton, "--key", "x" };
        save.addArray (c.steps);
        save.addArray (picture ("save"));
        save.addArray ({ "--key", "escape" });
        save.addArray (picture ("save-escape"));
        EXPECT_EQ (shownAfter (save), juce::String ("popover editor"));
    }
}

// A folder clicked in the Save panel's folder list is chosen and the popover stays open, so that
// the panel's Save puts the preset into that folder. A click beside the popover after the list
// closed still closes it, and nothing is saved.
TEST_F (HostEditorEscape, AFolderChosenFromTheSaveListKeepsThePopoverOpen)
{
    const auto home = file ("home");
    const kivane::testing::ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
    const auto presets = home.getChildFile ("Documents/Tolvarin/Kivane/Presets");
    ASSERT_TRUE (presets.getChildFile ("Pads").createDirectory());

    struct Case
    {
        const char* what;
        juce::StringArray then; // once the folder is chosen
        const char* shown;      // after the folder was chosen, and at the end
        bool saved;
    };

    const Case cases[] = {
        { "the panel's Save", { "--click", saveConfirm }, "popover editor", true },
        { "a click beside the popover",
          { "--click", besideTheSavePopover, "--click", saveConfirm },
          "popover editor",
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray steps{ "--click", saveButton,      "--key",        "x",
                                 "--click", saveFolderArrow, "--click-item", saveListPads };
        steps.addArray (picture ("chosen"));
        steps.addArray (c.then);
        steps.addArray (picture ("end"));
        EXPECT_EQ (shownAfter (steps), juce::String (c.shown));

        const auto saved = presets.getChildFile ("Pads").getChildFile ("x.kivanepreset");
        EXPECT_EQ (saved.existsAsFile(), c.saved);
        EXPECT_FALSE (presets.getChildFile ("x.kivanepreset").existsAsFile()) << "nothing is saved outside the folder";
        saved.deleteFile();
    }
}
} // namespace

namespace
{
/** The tray's button, and in the open tray (cards view) the first card, its name, its group chip
    and the Find field, in the editor's layout. The menus show inside the editor, above the card. */
const juce::String trayButton{ "374,577" }, card{ "136,720" }, cardName{ "100,700" }, groupChip{ "120,802" },
    findField{ "627,652" };
const juce::String renameItem{ "91,570" }, groupItem{ "84,635" }, newGroupInSubmenu{ "276,635" },
    newGroupInChipMenu{ "109,773" }, panLawBox{ "103,298" }, panLaw6dB{ "80,408" };

/** A name typed key by key (small letters: each key is pressed alone). */
juce::StringArray typing (const juce::String& text)
{
    juce::StringArray keys;

    for (auto c : text)
        keys.addArray ({ "--key", juce::String::charToString (c) });

    return keys;
}
} // namespace

// A text field opened from a menu of the tray takes the keys typed at once, without a click into
// it: Return gives the instance the name or the group typed and changes nothing else (no
// parameter, and the tray stays open); Escape closes the field and leaves the instance as it was.
// Run without a window manager and, as its own ctest entry, in a managed window under one.
TEST_F (HostEditor, FieldsOpenedFromMenusTakeTheKeys)
{
    struct Case
    {
        const char* what;
        juce::StringArray opening; // with the tray open
        const char* attribute;     // the session's attribute that the field sets
    };

    const Case cases[] = {
        { "Rename from the card's menu", { "--right-click", card, "--click-item", renameItem }, "name" },
        { "New group from the card's menu",
          { "--right-click", card, "--click-item", groupItem, "--click-item", newGroupInSubmenu },
          "group" },
        { "New group from the group chip", { "--click", groupChip, "--click-item", newGroupInChipMenu }, "group" },
    };

    for (const auto& c : cases)
    {
        for (const auto commit : { true, false })
        {
            SCOPED_TRACE (juce::String (c.what) + (commit ? ", Return" : ", Escape"));
            const auto state = file ("field.state");
            juce::StringArray args{ "editor", bundle, "--click", trayButton };
            args.addArray (c.opening);
            args.addArray (typing ("bus"));
            args.addArray ({ "--key", commit ? "return" : "escape" });
            args.addArray ({ "--state-out", state.getFullPathName() });
            const auto run = runHost (args);
            ASSERT_EQ (run.exitCode, 0) << run.output;

            const HostStateFile saved (state);
            EXPECT_EQ (saved.sessionAttribute (c.attribute), commit ? "bus" : "");
            EXPECT_EQ (saved.sessionAttribute ("tray"), "1") << "the tray stays open";
            EXPECT_TRUE (run.linesOf ("changed").empty()) << "no parameter changed (the instance stays on)\n"
                                                          << run.output;
        }
    }
}

void HostEditor::expectFindTakesTheKeysAfter (const juce::StringArray& steps, size_t parametersChanged)
{
    for (const auto busy : { false, true })
    {
        SCOPED_TRACE (busy ? "busy clicks" : "calm clicks");
        const auto picture = file ("find.png");
        juce::StringArray args{ "editor", bundle, "--click", trayButton };
        args.addArray (steps);
        args.addArray ({ "--click", findField });
        args.addArray (typing ("zq"));
        args.addArray ({ "--png", picture.getFullPathName() });

        if (busy)
            args.add ("--busy");

        const auto run = runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.linesOf ("changed").size(), parametersChanged) << run.output;
        const auto image = juce::ImageFileFormat::loadFrom (picture);
        ASSERT_TRUE (image.isValid());
        EXPECT_GT (kivane::gui::countPixels (image, kivane::theme::text, 24, { 546, 644, 40, 18 }), 4)
            << "the typed text shows in Find";
    }
}

// After a combo box's menu was used, by a click on an item or by keys, a click into Find and the
// keys typed show in it; the pan law changed, and nothing else.
TEST_F (HostEditor, FindTakesTheKeysAfterAMenu)
{
    {
        SCOPED_TRACE ("an item clicked");
        expectFindTakesTheKeysAfter ({ "--click", panLawBox, "--click-item", panLaw6dB }, 1);
    }
    {
        SCOPED_TRACE ("an item chosen by keys");
        expectFindTakesTheKeysAfter ({ "--click", panLawBox, "--key", "down", "--key", "return" }, 1);
    }
}

// A click into Find, straight after the tray opened, and the keys typed show in it: where the window
// manager focuses the host's window on the click, the plug-in's window keeps the focus, and Find
// with it (not the tray's button, focused by the click before); also where that focus change
// reaches the plug-in before it handles the click, or after it (busy clicks).
TEST_F (HostEditor, FindTakesTheKeysFromAClick) { expectFindTakesTheKeysAfter ({}, 0); }

// With a card's field open (Rename, from the card's menu), a click into Find and the keys typed
// show in Find, and no parameter changed: the field closes on the click, as on any click
// elsewhere, and leaves the keys to Find. (The CLAP tests open New group from the group chip too.)
TEST_F (HostEditor, FindTakesTheKeysFromAClickWhileACardsFieldIsOpen)
{
    expectFindTakesTheKeysAfter ({ "--right-click", card, "--click-item", renameItem }, 0);
}
