/*
 * Tests Knob and PanKnob by driving them with SyntheticMouse against the fixture's processor. The
 * checks cover the parameter values, the begin and end gesture sequence, the undo steps and the
 * edit callbacks. A drag is measured from the press point by vertical distance, with Shift scaling
 * the whole distance. Each wheel event is one fixed step. A double-click resets to the default,
 * and host changes reach the control from any thread. PanKnob sends presses within 7 px of its
 * ring to lowsPan and all others to pan, and each gesture keeps its parameter until release.
 */
#include "ControlTestSupport.h"

#include "support/GuiHarness.h"
#include "ui/Knob.h"
#include "ui/PanKnob.h"

#include <cmath>
#include <thread>

using namespace kivane;
using kivane::gui::SyntheticMouse;

namespace
{
/** A control whose repaints on parameter changes can be counted. */
struct CountingControl : ParamControl
{
    using ParamControl::ParamControl;
    // Counts the change, then calls the base so its own handling still runs.
    void valueChanged() override
    {
        ++changes;
        ParamControl::valueChanged();
    }
    int changes = 0;
};

struct KnobTest : test::ControlFixture
{
    KnobTest()
    {
        knob.setSize (50, 50);
        // Counts onEdit calls, so tests can check that it fires once per press and not once per
        // drag step.
        knob.onEdit = [this] { ++edits; };
    }

    Knob knob{ parameter (paramIDs::maxDelay) };
    SyntheticMouse mouse{ knob };
    int edits = 0;
};

struct PanKnobTest : test::ControlFixture
{
    PanKnobTest()
    {
        knob.setSize (224, 224);
        knob.onEdit = [this] { ++panEdits; };
        knob.onLowsEdit = [this] { ++lowsEdits; };
    }

    /** A point straight above the centre at the given distance. */
    static juce::Point<float> above (float distance) { return { 112.0f, 112.0f - distance }; }

    PanKnob knob{ parameter (paramIDs::pan), parameter (paramIDs::lowsPan) };
    SyntheticMouse mouse{ knob };
    int panEdits = 0, lowsEdits = 0;

    // The ring's radius is 81 px: half of the 224 px knob, less 31.
    static constexpr float ringRadius = 112.0f - 31.0f;
};
} // namespace

//==============================================================================
TEST_F (KnobTest, ADragFollowsTheWholeDistanceFromThePressPastTheEndAndBack)
{
    // maxDelay runs from 0 to 2 ms, so 1.0 ms sits at the middle.
    setReal (paramIDs::maxDelay, 1.0f); // normalised 0.5

    mouse.press ({ 25, 25 });
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (gestures.sequence(), "+maxDelay");

    // 60 px gives 0.25 of the range, so the full range spans 240 px, and 0.5 ms added to 1.0 gives
    // 1.5.
    mouse.drag ({ 25, 25 - 60 }); // 60 px up: +0.25
    EXPECT_NEAR (real (paramIDs::maxDelay), 1.5f, 1.0e-6f);

    mouse.drag ({ 25, 25 - 300 }); // past the top
    EXPECT_NEAR (real (paramIDs::maxDelay), 2.0f, 1.0e-6f);

    // 150 px is 0.625 from a start of 0.5, still past the top. Because the offset is taken from
    // the press, the value stays clamped.
    mouse.drag ({ 25, 25 - 150 }); // still beyond the end: nothing moves
    EXPECT_NEAR (real (paramIDs::maxDelay), 2.0f, 1.0e-6f);

    // 96 / 240 = 0.4 normalised, which is 0.8 ms added to the 1.0 ms at the press, giving 1.8.
    mouse.drag ({ 25, 25 - 96 }); // back within range: +0.4 from the press
    EXPECT_NEAR (real (paramIDs::maxDelay), 1.8f, 1.0e-6f);

    mouse.drag ({ 125, 25 - 96 }); // sideways movement means nothing to a knob
    EXPECT_NEAR (real (paramIDs::maxDelay), 1.8f, 1.0e-6f);

    mouse.release ({ 125, 25 - 96 });
    EXPECT_EQ (gestures.sequence(), "+maxDelay -maxDelay");
    ASSERT_EQ (undoSteps(), 1u);
    EXPECT_EQ (processor.history.undoSteps.back().label, "Max Delay");
    // The drag steps did not call onEdit again; only the press did.
    EXPECT_EQ (edits, 1);
}

TEST_F (KnobTest, ShiftRescalesTheWholeDistanceAtOnce)
{
    setReal (paramIDs::maxDelay, 0.0f);

    mouse.press ({ 25, 25 });
    // Starting at 0, 48 px is 0.2 of the range, which is 0.4 ms.
    mouse.drag ({ 25, 25 - 48 }); // 48 px: 0.2 of the range
    EXPECT_NEAR (real (paramIDs::maxDelay), 0.4f, 1.0e-6f);

    // Shift scales the whole 48 px from the press rather than only the next movement: 0.02
    // normalised, which is 0.04 ms.
    mouse.drag ({ 25, 25 - 48 }, juce::ModifierKeys::shiftModifier); // the same 48 px at a tenth
    EXPECT_NEAR (real (paramIDs::maxDelay), 0.04f, 1.0e-6f);

    mouse.drag ({ 25, 25 - 48 }); // Shift let go
    EXPECT_NEAR (real (paramIDs::maxDelay), 0.4f, 1.0e-6f);
    mouse.release ({ 25, 25 - 48 });

    // Changing the modifier midway neither opens a second gesture nor adds a second undo step.
    EXPECT_EQ (gestures.begins (paramIDs::maxDelay), 1);
    EXPECT_EQ (undoSteps(), 1u);
}

TEST_F (KnobTest, APressWithoutMovementOpensAndClosesAGestureButLeavesNoStep)
{
    // A click that moves nothing still opens and closes a gesture, but no undo step is recorded.
    mouse.click ({ 25, 25 });
    EXPECT_EQ (gestures.sequence(), "+maxDelay -maxDelay");
    EXPECT_EQ (undoSteps(), 0u);
    EXPECT_EQ (edits, 1);
}

TEST_F (KnobTest, EachWheelEventIsOneStepOfASixtiethWhateverItsSize)
{
    // A sixtieth of 0..2 ms is 1/30 ms; the parameter snaps it to its 0.01 ms step.
    struct Case
    {
        float start, delta;
        juce::ModifierKeys mods;
        float expected;
    };

    // The size and sign of the delta only choose the direction. 5.0 moves as far as 0.1, Shift
    // changes nothing, and the range clamps steps at 2.0 and 0.0.
    const Case cases[] = {
        { 1.0f, 0.1f, {}, 1.03f },   { 1.0f, 5.0f, {}, 1.03f },
        { 1.0f, -0.01f, {}, 0.97f }, { 1.0f, 0.1f, juce::ModifierKeys::shiftModifier, 1.03f },
        { 1.99f, 1.0f, {}, 2.0f },   { 0.01f, -1.0f, {}, 0.0f },
    };

    for (const auto& c : cases)
    {
        setReal (paramIDs::maxDelay, c.start);
        // Cleared for every case, so each wheel event is checked to send exactly one complete
        // gesture.
        gestures.clear();
        mouse.wheel ({ 25, 25 }, c.delta, c.mods);
        EXPECT_NEAR (real (paramIDs::maxDelay), c.expected, 1.0e-5f) << "from " << c.start << " by " << c.delta;
        EXPECT_EQ (gestures.sequence(), "+maxDelay -maxDelay");
    }
}

TEST_F (KnobTest, AWheelEventWithoutVerticalMovementOrAtTheEndSendsNothing)
{
    mouse.wheel ({ 25, 25 }, 0.0f);
    EXPECT_EQ (edits, 0);

    setReal (paramIDs::maxDelay, 2.0f);
    // At the top an upward step still calls onEdit, but it sends no gesture and records no undo
    // step.
    mouse.wheel ({ 25, 25 }, 1.0f);
    EXPECT_EQ (edits, 1);
    EXPECT_TRUE (gestures.events.empty());
    EXPECT_EQ (undoSteps(), 0u);
}

TEST_F (KnobTest, ADoubleClickResetsAfterThePressesOwnGestures)
{
    KIVANE_REQUIRE_WINDOWS();
    setReal (paramIDs::maxDelay, 1.7f);

    gui::GuiWindow window (knob);
    window.doubleClick ({ 25, 25 });

    // The framework delivers the double-click after the second release, so its complete gesture
    // follows the two presses' own.
    EXPECT_EQ (gestures.sequence(), "+maxDelay -maxDelay +maxDelay -maxDelay +maxDelay -maxDelay");
    // maxDelay's default is 0.5 ms, so the reset moves it from 1.7.
    EXPECT_NEAR (real (paramIDs::maxDelay), 0.5f, 1.0e-6f);
    EXPECT_EQ (undoSteps(), 1u);
    // One edit for each of the two presses and one for the reset.
    EXPECT_EQ (edits, 3);
}

TEST_F (KnobTest, ADoubleClickAtTheDefaultLeavesNoStep)
{
    // At the default exactly, and a float's breadth away from it: both count as unchanged.
    for (const auto* id : { paramIDs::xoverHz, paramIDs::maxDelay, paramIDs::pan })
    {
        for (auto offByOne : { false, true })
        {
            Knob other (parameter (id));
            other.setSize (50, 50);
            SyntheticMouse m (other);

            auto& p = parameter (id);
            const auto normalised = p.getDefaultValue();
            // nextafter puts the value one float step above the default's normalised value, and
            // this must still count as unchanged.
            p.setValueNotifyingHost (offByOne ? std::nextafter (normalised, 1.0f) : normalised);
            gestures.clear();

            m.doubleClick ({ 25, 25 });
            // A count of 2 means the reset opened no gesture of its own.
            EXPECT_EQ (gestures.begins (id), 2) << id << (offByOne ? " off by one" : ""); // the presses only
            EXPECT_EQ (undoSteps(), 0u) << id << (offByOne ? " off by one" : "");
        }
    }
}

TEST_F (KnobTest, TheControlFollowsChangesFromTheHostOnAnyThread)
{
    CountingControl control (parameter (paramIDs::xoverHz));
    EXPECT_EQ (control.changes, 0); // the initial update ran in the base, before the override existed

    setReal (paramIDs::xoverHz, 800.0f);
    EXPECT_EQ (control.changes, 1);

    // The change is set from a thread that is not the test's, so the test polls for the count
    // rather than checking it at once.
    std::thread host ([this] { setReal (paramIDs::xoverHz, 900.0f); });
    host.join();
    EXPECT_TRUE (gui::waitUntil ([&] { return control.changes == 2; }));
}

//==============================================================================
TEST_F (PanKnobTest, APressWithinSevenPixelsOfTheRingTakesTheLows)
{
    struct Case
    {
        float distance;
        bool ring;
    };

    // A press hits the ring within 7 px of its radius on either side, limits included, and misses
    // it at 7.5 px.
    const Case cases[] = {
        { 0.0f, false },              // the cap's centre
        { ringRadius - 7.5f, false }, //
        { ringRadius - 7.0f, true },  // the ring's inner edge
        { ringRadius, true },         //
        { ringRadius + 7.0f, true },  // its outer edge
        { ringRadius + 7.5f, false }, // the pan arc and ticks
        { 110.0f, false },
    };

    for (const auto& c : cases)
    {
        gestures.clear();
        panEdits = lowsEdits = 0;
        mouse.click (above (c.distance));
        EXPECT_EQ (gestures.sequence(), c.ring ? "+lowsPan -lowsPan" : "+pan -pan") << "at " << c.distance;
        EXPECT_EQ (lowsEdits, c.ring ? 1 : 0);
        EXPECT_EQ (panEdits, c.ring ? 0 : 1);
    }

    // The corners are off the ring too.
    gestures.clear();
    mouse.click ({ 2, 2 });
    EXPECT_EQ (gestures.sequence(), "+pan -pan");
}

TEST_F (PanKnobTest, ADragThatStartsOnTheRingStaysOnTheLowsWhereverItGoes)
{
    mouse.press (above (ringRadius));
    // The drag passes over the cap, but the press already chose lowsPan, so the pointer's position
    // no longer matters.
    mouse.drag (above (0.0f));                                    // to the cap: 81 px down
    // 30 px right and 30 px up add to 60 px. At 300 px for the whole range that is 0.2 normalised,
    // or 0.4 in the range -1 to 1.
    mouse.drag ({ 112.0f + 30.0f, 112.0f - ringRadius - 30.0f }); // right 30 and up 30: +0.2 normalised
    EXPECT_NEAR (real (paramIDs::lowsPan), 0.4f, 1.0e-5f);
    EXPECT_EQ (real (paramIDs::pan), 0.0f);

    mouse.drag ({ 112.0f + 30.0f, 112.0f - ringRadius - 30.0f }, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (real (paramIDs::lowsPan), 0.04f, 1.0e-5f);
    // Releasing far from the ring still closes the lowsPan gesture.
    mouse.release ({ 0, 0 });

    EXPECT_EQ (gestures.sequence(), "+lowsPan -lowsPan");
    EXPECT_EQ (undoSteps(), 1u);
}

TEST_F (PanKnobTest, ADragElsewhereMovesThePanByBothAxes)
{
    mouse.press (above (0.0f));
    // 75 px at 300 px for the whole range is 0.25 normalised, which is 0.5 in the range -1 to 1.
    mouse.drag ({ 112.0f + 75.0f, 112.0f }); // right 75 px: +0.25 normalised, +0.5 real
    EXPECT_NEAR (real (paramIDs::pan), 0.5f, 1.0e-5f);
    // Moving down counts against the pan just as moving right counts for it, so the same 75 px
    // gives -0.5.
    mouse.drag ({ 112.0f, 112.0f + 75.0f }); // down 75 px instead
    EXPECT_NEAR (real (paramIDs::pan), -0.5f, 1.0e-5f);
    mouse.release ({ 112.0f, 112.0f + 75.0f });
    EXPECT_EQ (gestures.sequence(), "+pan -pan");
    EXPECT_EQ (real (paramIDs::lowsPan), 0.0f);
}

TEST_F (PanKnobTest, WheelStepsLandOnWholeHundredths)
{
    struct Case
    {
        float start;
        float delta;
        float expected;
    };

    // Each step adds 0.01 and then rounds to hundredths: 0.014 becomes 0.02 and 0.016 becomes
    // 0.03. A delta of 40 still moves a single step, and the ends clamp.
    const Case cases[] = {
        { 0.014f, 1.0f, 0.02f }, { 0.016f, 1.0f, 0.03f }, { -0.014f, -1.0f, -0.02f },
        { 0.0f, 40.0f, 0.01f },  { -1.0f, -1.0f, -1.0f }, { 0.995f, 1.0f, 1.0f },
    };

    // The same table is checked over the cap and over the ring, so both parameters follow the same
    // stepping rule.
    for (auto ring : { false, true })
    {
        const auto* id = ring ? paramIDs::lowsPan : paramIDs::pan;

        for (const auto& c : cases)
        {
            setReal (id, c.start);
            mouse.wheel (above (ring ? ringRadius : 20.0f), c.delta);
            EXPECT_NEAR (real (id), c.expected, 1.0e-6f) << id << " from " << c.start;
        }
    }

    // At the end a step sends nothing.
    setReal (paramIDs::pan, 1.0f);
    gestures.clear();
    // With pan already at 1.0, the step would change nothing, so no gesture is sent.
    mouse.wheel (above (20.0f), 1.0f);
    EXPECT_TRUE (gestures.events.empty());
    EXPECT_NEAR (real (paramIDs::pan), 1.0f, 1.0e-6f);

    // No vertical movement: nothing at all.
    panEdits = lowsEdits = 0;
    mouse.wheel (above (20.0f), 0.0f);
    mouse.wheel (above (ringRadius), 0.0f);
    EXPECT_EQ (panEdits + lowsEdits, 0);
}

TEST_F (PanKnobTest, TheWheelOverTheRingCallsTheLowsCallback)
{
    mouse.wheel (above (ringRadius), 1.0f);
    EXPECT_EQ (lowsEdits, 1);
    EXPECT_EQ (panEdits, 0);
    mouse.wheel (above (20.0f), 1.0f);
    EXPECT_EQ (panEdits, 1);
}

TEST_F (PanKnobTest, ADoubleClickOnTheRingCentresTheLowsAndItsPressesCallTheLowsCallback)
{
    KIVANE_REQUIRE_WINDOWS();
    setReal (paramIDs::lowsPan, -0.6f);
    setReal (paramIDs::pan, 0.3f);

    gui::GuiWindow window (knob);
    window.doubleClick (above (ringRadius));

    EXPECT_NEAR (real (paramIDs::lowsPan), 0.0f, 1.0e-6f);
    EXPECT_NEAR (real (paramIDs::pan), 0.3f, 1.0e-6f);
    // The reset on the ring does not call onEdit again, so there are only the two presses' calls.
    EXPECT_EQ (lowsEdits, 2); // one per press; the double-click itself adds none
    EXPECT_EQ (panEdits, 0);
    // One gesture for each press and one for the reset. The presses moved nothing, so the reset is
    // the only undo step.
    EXPECT_EQ (gestures.begins (paramIDs::lowsPan), 3);
    EXPECT_EQ (undoSteps(), 1u);
}

TEST_F (PanKnobTest, ADoubleClickElsewhereCentresThePan)
{
    KIVANE_REQUIRE_WINDOWS();
    setReal (paramIDs::pan, -0.45f);

    gui::GuiWindow window (knob);
    window.doubleClick (above (10.0f));

    EXPECT_NEAR (real (paramIDs::pan), 0.0f, 1.0e-6f);
    // Unlike the ring, a reset of the pan also calls onEdit, so there are three calls.
    EXPECT_EQ (panEdits, 3);
    EXPECT_EQ (gestures.sequence(), "+pan -pan +pan -pan +pan -pan");
    ASSERT_EQ (undoSteps(), 1u);
    EXPECT_EQ (processor.history.undoSteps.back().label, "Pan");
}

TEST_F (PanKnobTest, TheTooltipFollowsThePointerAndTheCrossover)
{
    KIVANE_REQUIRE_WINDOWS();
    gui::GuiWindow window (knob);

    window.moveMouse (above (ringRadius));
    EXPECT_TRUE (knob.getTooltip().startsWith ("Lows\nTurn the ring"));
    // The tooltip is worked out from xoverOn when it is asked for, so setting the flag changes the
    // text without moving the pointer.
    knob.xoverOn = true;
    EXPECT_TRUE (knob.getTooltip().startsWith ("Lows\nThe lows' own pan"));

    window.moveMouse (above (40.0f));
    EXPECT_TRUE (knob.getTooltip().startsWith ("Pan\n"));
}
