// The editor window: its size and scale, the content's layout and timer, the header's keys and
// menus, editing another instance, and what reaches an open editor from other threads.

#include "editor/EditorTestSupport.h"

#include "editor/CentredOverlay.h"
#include "editor/TrayCard.h"
#include "panels/SavePanel.h"
#include "panels/SettingsDialog.h"

#include "engine/PresetFile.h"
#include "engine/PresetValues.h"
#include "panels/FeedServer.h"
#include "panels/Updater.h"

#include <juce_cryptography/juce_cryptography.h>

#include <thread>

using namespace kivane;
using namespace kivane::testing;

namespace
{
// Each test gets a TemporaryHome for its lifetime. The preset tests write into its presetsFolder,
// and the download test points the config folder into it.
class EditorTest : public ::testing::Test
{
protected:
    TemporaryHome home;
};

// Looks the parameter up by ID and dereferences it without a null check, so the ID must exist.
juce::RangedAudioParameter& parameterOf (KivaneProcessor& p, const char* id) { return *p.parameters.getParameter (id); }
} // namespace

//==============================================================================
TEST_F (EditorTest, OpensAtTheStoredScaleWithinItsLimits)
{
    struct Case
    {
        float stored;
        int width, height;
        float kept;
    };

    // The window is the 1060 × 624 content times the kept scale. The stored scale is brought into
    // 0.7..2.0: 3.0 becomes 2.0 (2120 × 1248), and 0.5 becomes 0.7 (742 × 437, from 436.8).
    for (const auto& c : { Case{ 1.0f, 1060, 624, 1.0f }, Case{ 1.5f, 1590, 936, 1.5f }, Case{ 3.0f, 2120, 1248, 2.0f },
                           Case{ 0.5f, 742, 437, 0.7f } })
    {
        SCOPED_TRACE (c.stored);
        KivaneProcessor p;
        p.setUiScale (c.stored);
        OpenEditor editor (p);

        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_NEAR (p.uiScale, c.kept, 1.0e-3f) << "the stored scale is not overwritten while the size is set";
        EXPECT_NEAR (placementOf (editor.content()).scale, c.kept, 1.0e-3f);
        // The content keeps its unscaled 1060 × 624 bounds, and only its transform carries the
        // scale.
        EXPECT_EQ (editor.content().getBounds(), juce::Rectangle<int> (0, 0, 1060, 624));
    }
}

// Across these cases the scale is the smaller of the width and height ratios. At 1500 × 624 that
// is 1.0, and the content is centred with (1500 − 1060) / 2 = 220 px on the left. At 1060 × 1000
// the scale also stays 1.0, with no vertical offset.
TEST_F (EditorTest, ScalesTheContentToTheWindowAndCentresIt)
{
    struct Case
    {
        int width, height;
        float scale, offsetX;
    };

    KivaneProcessor p;
    OpenEditor editor (p);

    for (const auto& c : { Case{ 1060, 624, 1.0f, 0.0f }, Case{ 2120, 1248, 2.0f, 0.0f },
                           Case{ 1500, 624, 1.0f, 220.0f }, Case{ 1060, 1000, 1.0f, 0.0f } })
    {
        editor->setSize (c.width, c.height);
        const auto placement = placementOf (editor.content());
        EXPECT_FLOAT_EQ (placement.scale, c.scale) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ (placement.offsetX, c.offsetX) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ (placement.offsetY, 0.0f);
        EXPECT_FLOAT_EQ (p.uiScale, c.scale) << "every layout of the window stores its scale";
    }
}

// With the tray open, the content grows to 780 or 856 px tall, and the window follows at the same
// scale (856 × 2 = 1712) while the width stays 2120. Closing the tray returns to 624 × 2 = 1248.
// The tray left open as the first editor dies is kept in trayOpen and comes back with the next
// editor.
TEST_F (EditorTest, TheScaleSurvivesTheTrayAndAReopenedEditor)
{
    KivaneProcessor p;
    p.setUiScale (2.0f);

    {
        OpenEditor editor (p);
        editor->setTrayOpen (true);
        const auto trayHeight = editor->tray->compact ? 780 : 856;
        EXPECT_EQ (editor->getHeight(), trayHeight * 2);
        EXPECT_EQ (editor->getWidth(), 2120);
        EXPECT_EQ (editor.content().getHeight(), trayHeight);
        EXPECT_TRUE (p.trayOpen);

        editor->setTrayOpen (false);
        EXPECT_EQ (editor->getHeight(), 1248);
        EXPECT_FLOAT_EQ (p.uiScale, 2.0f);
        EXPECT_FALSE (p.trayOpen);

        editor->setTrayOpen (true);
    }

    EXPECT_FLOAT_EQ (p.uiScale, 2.0f);
    OpenEditor reopened (p);
    EXPECT_NE (reopened->tray, nullptr) << "the tray reopens with the editor";
    EXPECT_FLOAT_EQ (placementOf (reopened.content()).scale, 2.0f);
}

// Pins exact bounds in the unscaled 1060 × 624 content coordinates. With xover off, the lows field
// is hidden and the pan field sits alone.
TEST_F (EditorTest, HeaderAndBodyLayout)
{
    KivaneProcessor p;
    OpenEditor editor (p);
    auto& content = editor.content();

    EXPECT_EQ (content.titleArea, juce::Rectangle<float> (521.0f, 0.0f, 118.0f, 56.0f));
    EXPECT_EQ (content.presetBox.getBounds(), juce::Rectangle<int> (50, 14, 236, 28));
    EXPECT_EQ (content.redoButton.getBounds(), juce::Rectangle<int> (477, 14, 28, 28));
    EXPECT_EQ (content.powerButton.getBounds(), juce::Rectangle<int> (1016, 14, 28, 28));
    EXPECT_EQ (content.notesButton.getBounds(), juce::Rectangle<int> (888, 14, 28, 28));
    EXPECT_EQ (content.dividerX, 334);
    EXPECT_EQ (content.lawBox.getBounds(), juce::Rectangle<int> (40, 284, 128, 30));
    EXPECT_EQ (content.modeBox.getBounds(), juce::Rectangle<int> (180, 284, 128, 30));
    EXPECT_EQ (content.methodSwitch.getBounds(), juce::Rectangle<int> (510, 89, 244, 36));
    EXPECT_EQ (content.panKnob.getBounds(), juce::Rectangle<int> (520, 338, 224, 224));
    EXPECT_EQ (content.trayButton.getBounds(), juce::Rectangle<int> (356, 562, 74, 30));
    EXPECT_EQ (content.outMeter.getBounds(), juce::Rectangle<int> (948, 88, 80, 506));
    EXPECT_FALSE (content.editingChip.isShowing()) << "the own instance has no editing chip";
    EXPECT_FALSE (content.lowsValueField.isVisible());
    EXPECT_EQ (content.panValueField.getBounds(), juce::Rectangle<int> (554, 557, 156, 34));
}

//==============================================================================
TEST_F (EditorTest, TheLowsFieldFollowsXOverFromTheStart)
{
    // xover is on before the editor opens, so the lows field must be placed by the constructor,
    // not by a later tick.
    KivaneProcessor p;
    setReal (p, paramIDs::xover, 1.0f);
    OpenEditor editor (p);
    auto& content = editor.content();

    EXPECT_TRUE (content.lowsValueField.isVisible()) << "shown as soon as the content is built";
    // The two 140 px fields with a 12 px gap span 486..778. That has the same midpoint, 632, as
    // the lone 156 px field at 554.
    EXPECT_EQ (content.panValueField.getBounds(), juce::Rectangle<int> (486, 557, 140, 34));
    EXPECT_EQ (content.lowsValueField.getBounds(), juce::Rectangle<int> (638, 557, 140, 34));

    setReal (p, paramIDs::xover, 0.0f);
    // timerCallback is called directly to apply the change without waiting for the content's
    // timer.
    content.timerCallback();
    EXPECT_FALSE (content.lowsValueField.isVisible());
    EXPECT_EQ (content.panValueField.getBounds(), juce::Rectangle<int> (554, 557, 156, 34));
}

// Walks all 18 combinations. The crossover is lit when xover is on, or when method is 1 or 2 with
// a band other than 1. The delay controls are lit when method is at least 1. Method 2 also fades
// the law and mode boxes to half alpha.
TEST_F (EditorTest, LitStatesFollowMethodBandAndXOver)
{
    KivaneProcessor p;
    OpenEditor editor (p);
    auto& content = editor.content();

    for (int method = 0; method < 3; ++method)
        for (int band = 0; band < 3; ++band)
            for (int xover = 0; xover < 2; ++xover)
            {
                setReal (p, paramIDs::method, static_cast<float> (method));
                setReal (p, paramIDs::delayBand, static_cast<float> (band));
                setReal (p, paramIDs::xover, static_cast<float> (xover));
                content.timerCallback();

                const auto crossoverLit = xover == 1 || (method >= 1 && band != 1);
                const auto delayLit = method >= 1;
                SCOPED_TRACE (juce::String (method) + " " + juce::String (band) + " " + juce::String (xover));
                EXPECT_EQ (content.crossoverKnob.lit, crossoverLit);
                EXPECT_EQ (content.crossoverField.lit, crossoverLit);
                EXPECT_EQ (content.maxDelayKnob.lit, delayLit);
                EXPECT_EQ (content.maxDelayField.lit, delayLit);
                EXPECT_EQ (content.delayBandSwitch.lit, delayLit);
                EXPECT_NEAR (content.lawBox.getAlpha(), method == 2 ? 0.5f : 1.0f, 0.01f);
                EXPECT_NEAR (content.modeBox.getAlpha(), method == 2 ? 0.5f : 1.0f, 0.01f);
            }
}

TEST_F (EditorTest, AContentOnVolumeShowsTheDelayControlsUnlitFromTheStart)
{
    // The default state must already leave both knobs unlit before any timer tick.
    KivaneProcessor p;
    OpenEditor editor (p);
    EXPECT_FALSE (editor.content().maxDelayKnob.lit);
    EXPECT_FALSE (editor.content().crossoverKnob.lit);
}

TEST_F (EditorTest, TheMeterRunsOnTheContentsClock)
{
    KivaneProcessor p;
    OpenEditor editor (p);
    auto& content = editor.content();
    double now = 100.0;
    content.clock = [&now] { return now; };
    auto& meter = content.outMeter;
    // The content's clock is replaced by a settable time, and lastTick 0 lies far behind the
    // clock's 100 s.
    meter.lastTick = 0.0;

    // A peak of 1.0 is 0 dB, and 0.5 is 20·log10(0.5) ≈ −6.0206 dB. Each tick reads the peaks and
    // resets them to 0.
    p.peakLeft = 1.0f;
    p.peakRight = 0.5f;
    content.timerCallback();
    EXPECT_FLOAT_EQ (meter.levelLeft, 0.0f) << "the first tick goes straight to the level";
    EXPECT_NEAR (meter.levelRight, -6.0206f, 1.0e-3f);
    EXPECT_FLOAT_EQ (p.peakLeft.load(), 0.0f) << "the peaks are taken";

    now += 1.0; // a long gap counts as 0.2 s
    content.timerCallback();
    // With silence after the first tick, the level drops from 0 dB by 5.2 dB over the 0.2 s
    // counted, a fall of 26 dB per second.
    EXPECT_NEAR (meter.levelLeft, -5.2f, 1.0e-4f);
    EXPECT_FLOAT_EQ (meter.holdLeft, 0.0f) << "held for 1.5 s";

    now += 0.6;
    content.timerCallback();
    EXPECT_NEAR (meter.holdLeft, -4.0f, 1.0e-4f) << "then falls 20 dB a second";
    EXPECT_FLOAT_EQ (meter.peak, 0.0f) << "the number stays until a click";
}

// Ticks every 33 ms feed two seconds of 0 dB peaks that keep renewing the hold. Ticks of silence
// must then keep it at 0 dB until 1.45 s after the last peak, and by 1.8 s it has started to fall.
TEST_F (EditorTest, AHoldStaysUpForOneAndAHalfSecondsAfterASteadySignalStops)
{
    KivaneProcessor p;
    OpenEditor editor (p);
    auto& content = editor.content();
    double now = 100.0;
    content.clock = [&now] { return now; };
    auto& meter = content.outMeter;
    meter.lastTick = 0.0;

    // Two seconds of a clipped signal: every tick brings the same 0 dB peak.
    for (; now < 102.0; now += 0.033)
    {
        p.peakLeft = 1.0f;
        p.peakRight = 1.0f;
        content.timerCallback();
    }

    // The loop's last step pushed now past the final loud tick, so this steps back one 33 ms
    // interval.
    const auto lastPeak = now - 0.033;

    // Silence: the marker stays at 0 dB until 1.5 s after the last peak, then falls.
    for (; now < lastPeak + 1.45; now += 0.033)
    {
        content.timerCallback();
        ASSERT_FLOAT_EQ (meter.holdLeft, 0.0f) << now - lastPeak << " s after the signal stopped";
        ASSERT_FLOAT_EQ (meter.holdRight, 0.0f) << now - lastPeak << " s after the signal stopped";
    }

    now = lastPeak + 1.8;
    content.timerCallback();
    EXPECT_LT (meter.holdLeft, 0.0f) << "held 1.5 s, then it falls";
}

// The preset's stored pan is set to base + 0.25, and the live pan to that plus a tiny normalised
// offset. A normalised offset of 0.00009 in either direction stays unmodified, while 0.00012 marks
// the preset modified and adds the tooltip line.
TEST_F (EditorTest, ThePresetIsModifiedBeyondTheThresholdOnly)
{
    KivaneProcessor p;
    OpenEditor editor (p);
    auto& content = editor.content();
    auto& pan = parameterOf (p, paramIDs::pan);

    ASSERT_TRUE (p.presetValues.has_value());
    const auto base = pan.getValue();

    for (const auto& [offset, modified] : { std::pair{ 0.00009f, false }, std::pair{ 0.00012f, true },
                                            std::pair{ -0.00009f, false }, std::pair{ -0.00012f, true } })
    {
        pan.setValueNotifyingHost (base + 0.25f + offset);
        // presetValues is an optional map, so it is copied, edited and assigned back.
        auto values = *p.presetValues;
        values[paramIDs::pan] = pan.convertFrom0to1 (base + 0.25f);
        p.presetValues = values;
        content.timerCallback();

        EXPECT_EQ (content.presetBox.modified, modified) << offset;
        EXPECT_EQ (content.presetBox.getTooltip().contains ("changed since it was loaded"), modified);
    }
}

// Once a gesture has set pan, the undo tooltip names that parameter and redo has nothing. The tray
// tooltip counts the instances sharing the project key, but only refreshes every trayTickInterval
// ticks, so the loop runs that many.
TEST_F (EditorTest, UndoRedoAndTrayTooltipsFollowTheInstance)
{
    KivaneProcessor a;
    OpenEditor editor (a);
    auto& content = editor.content();

    EXPECT_FALSE (content.undoButton.isEnabled());
    EXPECT_TRUE (content.undoButton.getTooltip().startsWith ("Undo\nNothing to undo yet."));
    EXPECT_TRUE (content.trayButton.getTooltip().contains ("\n1 Kivane here.")) << content.trayButton.getTooltip();

    setByGesture (a, paramIDs::pan, 0.5f);
    content.timerCallback();
    EXPECT_TRUE (content.undoButton.isEnabled());
    EXPECT_TRUE (content.undoButton.getTooltip().startsWith ("Undo Pan\n"));
    EXPECT_FALSE (content.redoButton.isEnabled());
    EXPECT_TRUE (content.redoButton.getTooltip().startsWith ("Redo\n"));

    KivaneProcessor b, c;
    // b and c get a's project key, which makes three instances in one project.
    setProject (b, a.projectKey());
    setProject (c, a.projectKey());

    for (int i = 0; i < KivaneEditor::Content::trayTickInterval; ++i)
        content.timerCallback();

    EXPECT_TRUE (content.trayButton.getTooltip().contains ("\n3 Kivanes here.")) << content.trayButton.getTooltip();
}

//==============================================================================
TEST_F (EditorTest, UndoAndRedoKeysAsX11DeliversThem)
{
    struct Case
    {
        int key;
        juce::ModifierKeys mods;
        bool handled;
        int undoChange, redoChange;
    };

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;

    // Ctrl+Z undoes with either letter case. Adding Shift, or using Ctrl+Y, redoes. Z without
    // Ctrl, Z with Shift or Alt alone, and Ctrl+X are not handled and leave both stacks alone.
    for (const auto& c : {
             Case{ 'z', ctrl, true, -1, 1 },
             Case{ 'Z', ctrl, true, -1, 1 },
             Case{ 'Z', ctrl | shift, true, 1, -1 },
             Case{ 'z', ctrl | shift, true, 1, -1 },
             Case{ 'y', ctrl, true, 1, -1 },
             Case{ 'Y', ctrl | shift, true, 1, -1 },
             Case{ 'z', {}, false, 0, 0 },
             Case{ 'Z', shift, false, 0, 0 },
             Case{ 'z', alt, false, 0, 0 },
             Case{ 'x', ctrl, false, 0, 0 },
         })
    {
        KivaneProcessor p;
        OpenEditor editor (p);
        // Two gestures and one undo leave one step on each stack, so both directions have a step
        // to move.
        setByGesture (p, paramIDs::pan, 0.5f);
        setByGesture (p, paramIDs::pan, -0.5f);
        p.history.undo();
        ASSERT_EQ (p.history.undoSteps.size(), 1u);
        ASSERT_EQ (p.history.redoSteps.size(), 1u);

        SCOPED_TRACE (juce::String::charToString ((juce::juce_wchar) c.key) + " "
                      + juce::String (c.mods.getRawFlags()));
        // Keys reach the window itself while nothing in it has the focus, as after a host opens it.
        EXPECT_EQ (editor->keyPressed (juce::KeyPress (c.key, juce::ModifierKeys (c.mods), 0)), c.handled);
        EXPECT_EQ (static_cast<int> (p.history.undoSteps.size()), 1 + c.undoChange);
        EXPECT_EQ (static_cast<int> (p.history.redoSteps.size()), 1 + c.redoChange);
    }
}

// Needs a real window. Clicks on the button's body toggle the tray three times, and each time the
// tooltip's title and text must follow the new state, with up to 3 s allowed for the change.
TEST_F (EditorTest, InARealWindowTheTrayButtonsTooltipFollowsTheTrayBothWays)
{
    KIVANE_REQUIRE_WINDOWS();

    KivaneProcessor p;
    OpenEditor editor (p);
    gui::GuiWindow window (*editor);
    auto& button = editor.content().trayButton;
    // The click lands at the centre of the button's first bodyWidth pixels.
    const auto body = button.getBounds().withWidth (TrayButton::bodyWidth).toFloat().getCentre();
    const auto tooltipStarts = [&button] (const char* title)
    { return gui::waitUntil ([&] { return button.getTooltip().startsWith (juce::String (title) + "\n"); }, 3000); };

    ASSERT_TRUE (tooltipStarts ("Kivanes in this project")) << button.getTooltip();

    for (const auto opening : { true, false, true })
    {
        window.click (body);
        ASSERT_TRUE (gui::waitUntil ([&] { return (editor->tray != nullptr) == opening; }));
        EXPECT_EQ (button.open, opening) << "the button shows the tray's state at once";
        EXPECT_TRUE (tooltipStarts (opening ? "Hide the project's Kivanes" : "Kivanes in this project"))
            << (opening ? "opened: " : "closed: ") << button.getTooltip();
        EXPECT_TRUE (button.getTooltip().contains (opening ? "Closes the tray." : "Opens a tray"));
    }
}

//==============================================================================
TEST_F (EditorTest, ThePresetMenuListsFactoryFoldersThenYours)
{
    // The menu holds a Factory header, Init with ID 1000, three factory folders as submenus, a
    // separator, a Your presets header, and a disabled placeholder with ID −1 while no user preset
    // exists. Preset IDs are 1000 plus the entry's index in p.presets, so presetMenuResult(1000 +
    // i) loads entry i.
    KivaneProcessor p;
    OpenEditor editor (p);
    auto& content = editor.content();

    struct Line
    {
        juce::String text;
        int id;
        bool sub, ticked, enabled, header;
    };

    // Flattens only the menu's top level into lines, with separators written as ---.
    auto linesOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<Line> lines;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            lines.push_back ({ item.isSeparator ? "---" : item.text, item.itemID, item.subMenu != nullptr,
                               item.isTicked, item.isEnabled, item.isSectionHeader });
        }

        return lines;
    };

    auto lines = linesOf (content.buildPresetMenu());
    ASSERT_EQ (lines.size(), 8u);
    EXPECT_EQ (lines[0].text, "Factory");
    EXPECT_TRUE (lines[0].header);
    EXPECT_EQ (lines[1].text, "Init");
    EXPECT_EQ (lines[1].id, 1000);
    EXPECT_TRUE (lines[1].ticked) << "a new instance without a default file is on Init";
    EXPECT_EQ (lines[2].text, "Headphones");
    EXPECT_TRUE (lines[2].sub);
    EXPECT_EQ (lines[3].text, "Delay Only");
    EXPECT_EQ (lines[4].text, "Stereo Sources");
    EXPECT_EQ (lines[5].text, "---");
    EXPECT_EQ (lines[6].text, "Your presets");
    EXPECT_EQ (lines[7].text, "None yet: Save makes one");
    EXPECT_EQ (lines[7].id, -1);
    EXPECT_FALSE (lines[7].enabled);

    // Loading a preset of a folder ticks it inside its submenu.
    const auto keysLeft = std::find_if (p.presets.begin(), p.presets.end(),
                                        [] (const PresetEntry& e) { return e.name == "Keys Left 35"; });
    ASSERT_NE (keysLeft, p.presets.end());
    const auto keysLeftIndex = static_cast<int> (keysLeft - p.presets.begin());
    content.presetMenuResult (1000 + keysLeftIndex);
    EXPECT_EQ (p.presetName, "Keys Left 35");
    EXPECT_EQ (content.presetBox.getButtonText(), "Keys Left 35") << "the header follows at once";

    const auto menu = content.buildPresetMenu();
    auto tickedInHeadphones = false;

    // Searches the Headphones submenu for a ticked Keys Left 35 item.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Headphones" && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                tickedInHeadphones |= sub.getItem().isTicked && sub.getItem().text == "Keys Left 35";

    EXPECT_TRUE (tickedInHeadphones);
}

// Writes two user presets and builds the menu, then adds Alpha and rescans, which moves Delta to a
// new index. Choosing the ID the menu showed must still load Delta with pan 0.4, so the ID has to
// be matched to the list as the menu was built.
TEST_F (EditorTest, ThePresetMenuLoadsTheEntryItShowedAfterAnotherRescan)
{
    // Each preset is captured from a fresh processor with only pan changed, and written as XML
    // into the home's presets folder.
    const auto write = [this] (const juce::String& name, float pan)
    {
        KivaneProcessor source;
        setReal (source, paramIDs::pan, pan);
        const auto file = home.presetsFolder().getChildFile (name + presetFileExtension);
        (void) file.getParentDirectory().createDirectory();
        ASSERT_TRUE (
            file.replaceWithText (writePresetXml (name, capturePresetValues (source.parameters), source.parameters)));
    };

    write ("Bravo", 0.2f);
    write ("Delta", 0.4f);

    KivaneProcessor p;
    OpenEditor editor (p);
    auto& content = editor.content();
    (void) content.buildPresetMenu();

    const auto delta =
        std::find_if (p.presets.begin(), p.presets.end(), [] (const PresetEntry& e) { return e.name == "Delta"; });
    ASSERT_NE (delta, p.presets.end());
    const auto shownId = 1000 + static_cast<int> (delta - p.presets.begin());

    // Another editor rescans while the menu is open, and a new preset sorts before Delta.
    write ("Alpha", -0.6f);
    p.scanPresets();

    content.presetMenuResult (shownId);
    EXPECT_EQ (p.presetName, "Delta");
    EXPECT_NEAR (realValue (p, paramIDs::pan), 0.4f, 1.0e-4f);

    // A result of 0 is a dismissed menu.
    content.presetMenuResult (0);
    EXPECT_FALSE (content.presetBox.menuOpen) << "a dismissed menu clears the open state";
    EXPECT_EQ (p.presetName, "Delta") << "and changes nothing else";
}

//==============================================================================
TEST_F (EditorTest, PowerIsOneCompleteGestureThatIsNotUndone)
{
    struct GestureCount : juce::AudioProcessorListener
    {
        int begins = 0, ends = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    } gestures;

    // Counts gesture begin and end calls around a click on the power button. Bypass must become 1
    // in exactly one begin/end pair and leave no undo step.
    KivaneProcessor p;
    OpenEditor editor (p);
    auto& power = editor.content().powerButton;
    EXPECT_TRUE (power.getToggleState()) << "on while not bypassed";

    p.addListener (&gestures);
    power.triggerClick();
    // The pump lets any work posted by the click finish before the listener is removed.
    gui::pumpMessages();
    p.removeListener (&gestures);

    EXPECT_FLOAT_EQ (realValue (p, paramIDs::bypass), 1.0f);
    EXPECT_FALSE (power.getToggleState());
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_TRUE (p.history.undoSteps.empty()) << "the bypass is never an undo step";
}

// Switching the editor to another instance in the project hides the title and shows the editing
// chip at 521, 13, named after that instance's track. Choosing the same instance again keeps the
// same content object. Switching back restores the title and hides the chip.
TEST_F (EditorTest, EditingAnotherInstanceAndBack)
{
    KivaneProcessor own, other;
    setProject (other, own.projectKey());
    {
        // trackName is written under the instance's stateLock.
        const juce::ScopedLock sl (other.stateLock);
        other.trackName = "Bass";
    }

    OpenEditor editor (own);
    editor->editInstance (other);
    // The content's address is kept to check later that a repeated editInstance does not rebuild
    // it.
    auto* content = &editor.content();

    EXPECT_EQ (&content->editedInstance, &other);
    EXPECT_TRUE (content->titleArea.isEmpty());
    EXPECT_TRUE (content->editingChip.isVisible());
    EXPECT_EQ (content->editingChip.instanceName, "Bass");
    EXPECT_EQ (content->editingChip.getY(), 13);
    EXPECT_EQ (content->editingChip.getX(), 521);
    EXPECT_TRUE (content->editingChip.getTooltip().contains ("acts on Bass,"));

    // The controls act on the other instance.
    content->swapButton.triggerClick();
    gui::pumpMessages();

    // Choosing the instance already shown does not rebuild.
    editor->editInstance (other);
    EXPECT_EQ (&editor.content(), content);

    editor->editInstance (own);
    EXPECT_EQ (&editor.content().editedInstance, &own);
    EXPECT_EQ (editor.content().titleArea, juce::Rectangle<float> (521.0f, 0.0f, 118.0f, 56.0f));
    EXPECT_FALSE (editor.content().editingChip.isShowing());
}

// The chip is buffered to an image, so its old picture stays cached. After a rename to a name of
// the same width and one tray interval of ticks, the chip shown must match one painted into a
// fresh buffer. That proves the rename repaints even when the bounds stay the same.
TEST_F (EditorTest, TheEditingChipShowsARenameThatKeepsItsWidth)
{
    KivaneProcessor own, other;
    setProject (other, own.projectKey());
    other.setCustomName ("Pad 12");

    OpenEditor editor (own);
    editor->editInstance (other);
    auto& content = editor.content();
    auto& chip = content.editingChip;
    const auto bounds = chip.getBounds();

    // What the window shows of the chip stays as it was until the chip is repainted.
    const auto shown = [&content, &chip] { return gui::paint (content).getClippedImage (chip.getBounds()); };
    chip.setBufferedToImage (true);
    const auto before = shown();

    other.setCustomName ("Pad 21");

    for (int i = 0; i < KivaneEditor::Content::trayTickInterval; ++i)
        content.timerCallback();

    ASSERT_EQ (chip.instanceName, "Pad 21");
    ASSERT_EQ (chip.getBounds(), bounds) << "the new name is as wide as the old one";
    const auto after = shown();

    // The same chip painted anew into a new buffer.
    chip.setBufferedToImage (false);
    chip.setBufferedToImage (true);
    const auto fresh = shown();

    // Counts the pixels that differ between two images of equal size.
    const auto differences = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return n;
    };

    ASSERT_GT (differences (before, fresh), 0) << "the two names look different";
    EXPECT_EQ (differences (after, fresh), 0) << "the chip shows the new name";
}

// onOpen asks to switch to another instance, and that instance is destroyed before the message
// loop gets to it. The switch must then find it gone, keeping the own instance and the same
// content.
TEST_F (EditorTest, AnInstanceDestroyedBeforeTheDeferredOpenChangesNothing)
{
    KivaneProcessor own;
    auto other = std::make_unique<KivaneProcessor>();
    setProject (*other, own.projectKey());

    OpenEditor editor (own);
    editor->setTrayOpen (true);
    auto* content = &editor.content();

    editor->tray->onOpen (*other);
    other.reset();
    gui::pumpMessages (20);

    EXPECT_EQ (editor->editedInstance, &own);
    EXPECT_EQ (&editor.content(), content) << "no rebuild";
}

// The other instance is destroyed on a separate thread. The editor must turn back to its own
// instance with a new content, and a pan gesture on the own instance then enables undo.
TEST_F (EditorTest, AnEditedInstanceDestroyedOnAnotherThreadReturnsTheEditorToItsOwn)
{
    KivaneProcessor own;
    auto other = std::make_unique<KivaneProcessor>();
    setProject (*other, own.projectKey());

    OpenEditor editor (own);
    editor->editInstance (*other);
    ASSERT_EQ (editor->editedInstance, other.get());

    std::atomic<bool> done{ false };
    std::thread host (
        [&]
        {
            other.reset();
            done = true;
        });

    // Waits up to 5 s for the destruction to finish, then joins the thread.
    EXPECT_TRUE (gui::waitUntil ([&] { return done.load(); }, 5000));
    host.join();

    EXPECT_EQ (editor->editedInstance, &own);
    EXPECT_EQ (&editor.content().editedInstance, &own);

    // The new content works on the own instance.
    setByGesture (own, paramIDs::pan, 0.3f);
    editor.content().timerCallback();
    EXPECT_TRUE (editor.content().undoButton.isEnabled());
}

// A loopback server answers with a feed and slowly sends a 300000-byte installer. The editor then
// switches to another instance and back, building two new contents. The updater shared with every
// content must outlive each of them, fetch the installer only once and end Ready.
TEST_F (EditorTest, ADownloadGoesOnWhileOtherInstancesAreOpenedInTheWindowAndBack)
{
    // The XDG config folder points into the temporary home, so config written during the test
    // stays there.
    const ScopedEnvironment config ("XDG_CONFIG_HOME", home.folder().getChildFile (".config").getFullPathName());
    TemporaryFolder serverFolder;
    FeedServer server (serverFolder.folder().getChildFile ("server"));
    ASSERT_TRUE (server.isRunning()) << "the loopback feed server did not start";
    const ScopedEnvironment feed (Updater::feedVariable, server.origin() + "/feed/");

    // An installer that takes about three seconds to arrive.
    constexpr int installerSize = 300000;
    juce::MemoryBlock bytes (installerSize);
    // A fixed seed gives the same bytes on every run. The feed's sha256 and size are computed from
    // this very file, so the download's check can match.
    juce::Random random (7);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        static_cast<char*> (bytes.getData())[i] = static_cast<char> (random.nextInt (256));

    const auto installer = serverFolder.folder().getChildFile ("installer.bin");
    ASSERT_TRUE (installer.replaceWithData (bytes.getData(), bytes.getSize()));

    auto* answer = new juce::DynamicObject();
    const juce::var feedAnswer (answer);
    answer->setProperty ("version", "0.2.0");
    answer->setProperty ("file", "Kivane-0.2.0.bin");
    answer->setProperty ("sha256", juce::SHA256 (installer).toHexString());
    answer->setProperty ("size", installerSize);

    juce::NamedValueSet routes;
    routes.set ("/feed/latest-linux.json", FeedServer::text (juce::JSON::toString (feedAnswer)));
    routes.set ("/feed/Kivane-0.2.0.bin", FeedServer::file (installer, 10000, 100));
    server.setRoutes (routes);

    KivaneProcessor own, other;
    setProject (other, own.projectKey());

    // The editor's opening starts the check (none was ever made).
    OpenEditor editor (own);
    // Only a weak_ptr is held here, so the test itself never keeps the updater alive. expired()
    // shows whether anything else still does.
    const std::weak_ptr<Updater> service = editor.content().updater;
    ASSERT_FALSE (service.expired());
    const auto stateOf = [&service]
    {
        const auto updater = service.lock();
        return updater != nullptr ? updater->getState() : Updater::State::Idle;
    };
    // Waits for progress above zero, so the download is under way before the switches begin.
    ASSERT_TRUE (gui::waitUntil (
        [&]
        {
            const auto updater = service.lock();
            return updater != nullptr && updater->getProgress() > 0.0f;
        },
        10000));

    // "Open in this window" from the tray, then back through the editing chip: two new contents.
    editor->setTrayOpen (true);
    editor->tray->onOpen (other);
    ASSERT_TRUE (gui::waitUntil ([&] { return editor->editedInstance == &other; }));
    EXPECT_EQ (&editor.content().editedInstance, &other) << "a content built for the other instance";
    ASSERT_FALSE (service.expired()) << "the service outlives the content";
    EXPECT_EQ (stateOf(), Updater::State::Downloading);

    editor.content().editingChip.triggerClick();
    ASSERT_TRUE (gui::waitUntil ([&] { return editor->editedInstance == &own; }));
    EXPECT_EQ (&editor.content().editedInstance, &own);
    ASSERT_FALSE (service.expired());

    // The same service finishes the same download, fetched once.
    const auto updater = service.lock();
    EXPECT_EQ (editor.content().updater, updater);
    EXPECT_EQ (sharedUpdater(), updater);
    ASSERT_TRUE (gui::waitUntil ([&] { return updater->getState() != Updater::State::Downloading; }, 20000));
    EXPECT_EQ (updater->getState(), Updater::State::Ready) << updater->getErrorText();
    // Exactly three requests are expected: the feed, the changelog and the installer once.
    EXPECT_EQ (server.requests().joinIntoString (" "), "/feed/latest-linux.json /feed/changelog.json "
                                                       "/feed/Kivane-0.2.0.bin");
    EXPECT_TRUE (server.cutAnswers().isEmpty());
}

// State saved from one processor is restored from a host thread. The open editor must then show
// the preset name Wide and the notes dot.
TEST_F (EditorTest, AStateRestoredOnAnotherThreadReachesTheOpenEditor)
{
    KivaneProcessor source;
    source.setNotes ("Doubled guitar");
    source.setCurrentPreset ("user:Wide", "Wide", std::nullopt);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    KivaneProcessor p;
    OpenEditor editor (p);
    ASSERT_FALSE (editor.content().notesButton.showDot);

    std::thread host ([&] { p.setStateInformation (state.getData(), static_cast<int> (state.getSize())); });
    host.join();

    EXPECT_TRUE (gui::waitUntil ([&] { return editor.content().presetBox.getButtonText() == "Wide"; }));
    EXPECT_TRUE (editor.content().notesButton.showDot);
}

// A host thread saves state in a loop while the UI thread resizes the window and toggles the tray
// 200 times. Every saved block must parse back to XML, and each block that does not is counted in
// bad.
TEST_F (EditorTest, SavesOnAHostThreadNeverSeeAHalfWrittenScale)
{
    KivaneProcessor p;
    OpenEditor editor (p);
    std::atomic<bool> stop{ false };
    std::atomic<int> bad{ 0 };

    std::thread host (
        [&]
        {
            while (!stop)
            {
                juce::MemoryBlock block;
                p.getStateInformation (block);
                auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));

                if (xml == nullptr)
                    ++bad;
            }
        });

    for (int i = 0; i < 200; ++i)
    {
        // Widths cycle through 800..1400 in steps of 100 at a fixed height of 600.
        editor->setSize (800 + (i % 7) * 100, 600);
        editor->setTrayOpen (i % 2 == 0);
    }

    stop = true;
    host.join();
    EXPECT_EQ (bad.load(), 0);
}

//==============================================================================
TEST_F (EditorTest, OverlaysCloseOnEscapeWithoutModifiersAndOnTheBackdrop)
{
    // CentredOverlay centres the panel: (1060 − 200) / 2 = 430 and (624 − 100) / 2 = 262. Escape
    // is not handled before onDismiss is set. After that it closes only with no modifiers. A click
    // on the panel keeps the overlay, and a click on the backdrop dismisses it.
    auto panel = std::make_unique<juce::Component>();
    panel->setSize (200, 100);
    auto* panelPtr = panel.get();
    CentredOverlay overlay (std::move (panel), 200);
    overlay.setBounds (0, 0, 1060, 624);
    EXPECT_EQ (panelPtr->getBounds(), juce::Rectangle<int> (430, 262, 200, 100));

    int dismissed = 0;
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing to call yet";
    overlay.onDismiss = [&dismissed] { ++dismissed; };

    using M = juce::ModifierKeys;

    for (const auto& [mods, closes] :
         { std::pair{ 0, true }, std::pair{ (int) M::ctrlModifier, false }, std::pair{ (int) M::shiftModifier, false },
           std::pair{ (int) M::altModifier, false } })
    {
        const auto before = dismissed;
        EXPECT_EQ (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, M (mods), 0)), closes) << mods;
        EXPECT_EQ (dismissed - before, closes ? 1 : 0) << mods;
    }

    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));

    const auto before = dismissed;
    gui::SyntheticMouse onPanel (*panelPtr);
    onPanel.click ({ 10, 10 });
    EXPECT_EQ (dismissed, before) << "a click on the panel stays";

    gui::SyntheticMouse onBackdrop (overlay);
    onBackdrop.click ({ 5, 5 });
    EXPECT_EQ (dismissed, before + 1);
}

// A popover sits 52 px down, under its anchor, and inside a 12 px margin. Left-aligned at anchor
// 1000 it would pass 1048 (1060 − 12), so it moves to 748. Right-aligned at anchor 0 it is pushed
// to 12. Right-aligned at 500, its right edge meets the anchor's at 500 + 28 = 528.
TEST_F (EditorTest, PopoversStayInsideTheMarginsAndCloseOnlyThemselves)
{
    KivaneProcessor p;
    OpenEditor editor (p);
    auto& content = editor.content();

    const auto openAt = [&content] (int anchorX, bool alignRight)
    {
        juce::Component anchor;
        anchor.setBounds (anchorX, 14, 28, 28);
        auto panel = std::make_unique<juce::Component>();
        panel->setSize (300, 200);
        content.showPopover (content.notesPopover, content.notesCloser, std::move (panel), anchor, alignRight);
        const auto bounds = content.notesPopover->getBounds();
        content.closePopover (content.notesPopover, content.notesCloser);
        return bounds;
    };

    EXPECT_EQ (openAt (1000, false), juce::Rectangle<int> (748, 52, 300, 200)) << "right edge at 1048";
    EXPECT_EQ (openAt (0, true), juce::Rectangle<int> (12, 52, 300, 200)) << "left edge at 12";
    EXPECT_EQ (openAt (500, true), juce::Rectangle<int> (228, 52, 300, 200)) << "right edges line up";

    // A close posted for one popover leaves the next one in the slot alone.
    juce::Component anchor;
    anchor.setBounds (100, 14, 28, 28);
    auto first = std::make_unique<juce::Component>();
    first->setSize (100, 100);
    content.showPopover (content.notesPopover, content.notesCloser, std::move (first), anchor, false);

    gui::SyntheticMouse elsewhere (content.outMeter);
    elsewhere.press ({ 10, 10 }); // the first popover's closer posts its close
    // The first popover is closed directly, so its posted close arrives after it is gone.
    content.closePopover (content.notesPopover, content.notesCloser);

    auto second = std::make_unique<juce::Component>();
    second->setSize (100, 100);
    auto* secondPtr = second.get();
    content.showPopover (content.notesPopover, content.notesCloser, std::move (second), anchor, false);
    gui::pumpMessages (20);

    EXPECT_EQ (content.notesPopover.get(), secondPtr) << "the late close found another popover and left it";
    content.closeOverlays();
    EXPECT_EQ (content.notesPopover, nullptr);
    EXPECT_EQ (content.notesCloser, nullptr);
}

// A crossover knob edit turns xover on as one undo step. Later lows edits from the field or the
// pan knob find it already on and add nothing.
TEST_F (EditorTest, XOverTurnsOnOnceFromACrossoverOrLowsEdit)
{
    KivaneProcessor p;
    OpenEditor editor (p);
    auto& content = editor.content();

    content.crossoverKnob.onEdit();
    EXPECT_FLOAT_EQ (realValue (p, paramIDs::xover), 1.0f);
    EXPECT_EQ (p.history.undoSteps.size(), 1u);

    content.lowsValueField.onEdit();
    content.panKnob.onLowsEdit();
    EXPECT_EQ (p.history.undoSteps.size(), 1u) << "already on: nothing more happens";
}

//==============================================================================
TEST_F (EditorTest, InARealWindowClicksStampBothInstancesAndARightClickOpensTheSaveMenu)
{
    // In a real window, a click anywhere in the content stamps lastActiveMs, first set to 0, on
    // both the edited and the own instance. A right-click on Save opens a menu and no popover, and
    // a plain click opens the popover.
    KIVANE_REQUIRE_WINDOWS();

    KivaneProcessor own, other;
    setProject (other, own.projectKey());
    OpenEditor editor (own);
    editor->editInstance (other);
    own.lastActiveMs = 0.0;
    other.lastActiveMs = 0.0;

    gui::GuiWindow window (*editor);
    auto& content = editor.content();

    // A click on a control deep in the content stamps the edited and the own instance.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    window.click (content.outMeter.getBounds().getCentre().toFloat());
    EXPECT_GE (own.lastActiveMs.load(), before);
    EXPECT_GE (other.lastActiveMs.load(), before);

    // The save button's right-click is told apart by the click's own modifiers.
    window.click (content.saveButton.getBounds().getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier);
    // The editor's menus show inside its content (JUCE names a menu's window "menu").
    const auto menuShowing = [&content]
    {
        for (auto* c : content.getChildren())
            if (c->getName() == "menu" && c->isShowing())
                return true;

        return false;
    };

    EXPECT_TRUE (gui::waitUntil (menuShowing));
    EXPECT_EQ (content.savePopover, nullptr) << "a right-click opens the menu, not the panel";
    // Dismisses the menu and lets it close before the plain click.
    juce::PopupMenu::dismissAllActiveMenus();
    gui::pumpMessages (50);

    window.click (content.saveButton.getBounds().getCentre().toFloat());
    EXPECT_TRUE (gui::waitUntil ([&content] { return content.savePopover != nullptr; }));
}

// Keeps the onClose callbacks of a first Save panel and Settings dialog, closes both by toggling,
// opens successors, then fires the stale callbacks. The successors must stay open, while the
// dialog's current onClose still closes it after the pump.
TEST_F (EditorTest, ALateCloseOfTheSavePanelOrTheSettingsLeavesTheirSuccessorsOpen)
{
    KivaneProcessor p;
    OpenEditor editor (p);
    auto& content = editor.content();

    content.toggleSave();
    auto* firstSave = dynamic_cast<SavePanel*> (content.savePopover.get());
    ASSERT_NE (firstSave, nullptr);
    // This copy of the callback survives the panel's removal.
    const auto lateSaveClose = firstSave->onClose;
    content.toggleSave(); // the button's second click closes it
    EXPECT_EQ (content.savePopover, nullptr);
    content.toggleSave();
    auto* secondSave = content.savePopover.get();
    lateSaveClose (false);
    gui::pumpMessages (20);
    EXPECT_EQ (content.savePopover.get(), secondSave);

    content.openSettings();
    ASSERT_NE (content.settingsDialog, nullptr);
    EXPECT_EQ (content.savePopover, nullptr) << "the settings close every popover first";
    const auto lateSettingsClose = content.settingsDialog->onClose;
    content.openSettings(); // toggles it closed
    EXPECT_EQ (content.settingsDialog, nullptr);
    content.openSettings();
    auto* secondDialog = content.settingsDialog.get();
    lateSettingsClose();
    gui::pumpMessages (20);
    EXPECT_EQ (content.settingsDialog.get(), secondDialog);

    // Its own close, deferred, closes it.
    content.settingsDialog->onClose();
    gui::pumpMessages (20);
    EXPECT_EQ (content.settingsDialog, nullptr);
}
