/*
 * Drives ChoiceSwitch, a segmented selector bound to a choice parameter, with a synthetic mouse
 * over a real processor's gesture log and undo history. The tests check hit testing inside the
 * margin, that only a release changes the value, as one begin/end pair with one edit and one undo
 * step, the tooltips per segment, and which colours the selected option paints with lit on or off.
 */
#include "ControlTestSupport.h"

#include "support/GuiHarness.h"
#include "ui/ChoiceSwitch.h"
#include "ui/Theme.h"

using namespace kivane;
using kivane::gui::SyntheticMouse;

namespace
{
struct ChoiceSwitchTest : test::ControlFixture
{
    ChoiceSwitchTest()
    {
        method.setSize (300, 40);
        method.onEdit = [this] { ++edits; };
    }

    // One colour per option; the first tooltip is the general one and the rest go to the options
    // in order; false picks the 3 px margin rather than the compact one.
    ChoiceSwitch method{ choice (paramIDs::method),
                         { theme::accent, theme::yellow, theme::blue },
                         { "Method\nHow the pan works.", "Volume\nLevel only.", "Both\nLevel and delay.",
                           "Delay\nDelay only." },
                         false };
    SyntheticMouse mouse{ method };
    int edits = 0;
};
} // namespace

TEST_F (ChoiceSwitchTest, SegmentsSplitTheAreaInsideTheMargin)
{
    // 300 x 40 with a 3 px margin: three segments 98 px wide from x 3, 34 px high from y 3.
    struct Case
    {
        int x, y, segment;
    };

    // Each pair straddles a boundary: 3 + 98 = 101 starts segment 1, 3 + 3 * 98 = 297 is the right
    // margin and 3 + 34 = 37 the bottom one.
    const Case cases[] = {
        { 2, 20, -1 },  { 3, 20, 0 },    { 100, 20, 0 }, { 101, 20, 1 }, { 198, 20, 1 }, { 199, 20, 2 },
        { 296, 20, 2 }, { 297, 20, -1 }, { 50, 2, -1 },  { 50, 3, 0 },   { 50, 36, 0 },  { 50, 37, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (method.segmentAt ({ c.x, c.y }), c.segment) << c.x << ", " << c.y;

    // Compact, 150 - 2 * 2 = 146 px are split three ways, so x 147 and y 23 still fall in the last
    // segment.
    ChoiceSwitch band (choice (paramIDs::delayBand), {}, {}, true);
    band.setSize (150, 26);
    EXPECT_EQ (band.segmentAt ({ 1, 10 }), -1); // the compact margin is 2
    EXPECT_EQ (band.segmentAt ({ 2, 10 }), 0);
    EXPECT_EQ (band.segmentAt ({ 147, 23 }), 2);
}

TEST_F (ChoiceSwitchTest, ItActsOnReleaseAtTheReleasePosition)
{
    // Pressing one segment and releasing on another selects the second.
    mouse.press ({ 50, 20 });
    EXPECT_TRUE (gestures.events.empty());
    mouse.drag ({ 250, 20 });
    EXPECT_TRUE (gestures.events.empty());
    mouse.release ({ 250, 20 });
    EXPECT_EQ (real (paramIDs::method), 2.0f);
    EXPECT_EQ (gestures.sequence(), "+method -method");
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (undoSteps(), 1u);

    // Releasing outside every segment, on the margin or on the selected option does nothing.
    gestures.clear();
    edits = 0;
    // The release at x 350 lies past the width, so the press on segment 0 is dropped; the clicks
    // then hit the left margin, the bottom margin and the already selected segment 2.
    mouse.press ({ 50, 20 });
    mouse.release ({ 350, 20 });
    mouse.click ({ 1, 20 });
    mouse.click ({ 150, 38 });
    mouse.click ({ 250, 20 });
    EXPECT_EQ (real (paramIDs::method), 2.0f);
    EXPECT_TRUE (gestures.events.empty());
    EXPECT_EQ (edits, 0);
    EXPECT_EQ (undoSteps(), 1u);

    // x 150 lies in segment 1, which spans x 101 to 198.
    mouse.click ({ 150, 20 });
    EXPECT_EQ (real (paramIDs::method), 1.0f);
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (undoSteps(), 2u);
}

TEST_F (ChoiceSwitchTest, TooltipsBySegmentWithTheGeneralOneElsewhere)
{
    KIVANE_REQUIRE_WINDOWS();
    {
        gui::GuiWindow window (method);
        window.moveMouse ({ 150, 20 });
        EXPECT_EQ (method.getTooltip(), "Both\nLevel and delay.");
        window.moveMouse ({ 1, 20 });
        EXPECT_EQ (method.getTooltip(), "Method\nHow the pan works.");
    }

    // An option without a tooltip of its own shows the general one; no tooltips at all, none.
    ChoiceSwitch band (choice (paramIDs::delayBand), {}, { "Band\nWhere the delay goes.", "Lows\nOnly the lows." },
                       true);
    band.setSize (150, 26);
    gui::GuiWindow other (band);
    // x 10 lands in segment 0, which has a tooltip; x 140 lands in segment 2, which has none and
    // falls back to the general text.
    other.moveMouse ({ 10, 13 });
    EXPECT_EQ (band.getTooltip(), "Lows\nOnly the lows.");
    other.moveMouse ({ 140, 13 });
    EXPECT_EQ (band.getTooltip(), "Band\nWhere the delay goes.");

    ChoiceSwitch bare (choice (paramIDs::delayBand), {}, {}, true);
    EXPECT_EQ (bare.getTooltip(), "");
}

TEST_F (ChoiceSwitchTest, TheSelectedOptionShowsItsColourOnlyWhileLit)
{
    setReal (paramIDs::method, 2.0f); // Delay, blue

    auto image = gui::paint (method);
    EXPECT_TRUE (gui::contains (image, theme::blue, 4, { 199, 3, 98, 34 }));
    // The pressed shade marks the selected segment whether or not lit is set, as the unlit check
    // repeats.
    EXPECT_TRUE (gui::contains (image, theme::pressed, 2, { 199, 3, 98, 34 }));
    EXPECT_FALSE (gui::contains (image, theme::accent, 30)); // unselected dots are faint

    method.lit = false;
    image = gui::paint (method);
    EXPECT_FALSE (gui::contains (image, theme::blue, 30));
    EXPECT_TRUE (gui::contains (image, theme::pressed, 2, { 199, 3, 98, 34 }));

    // A change from the host shows at once.
    setReal (paramIDs::method, 0.0f);
    method.lit = true;
    image = gui::paint (method);
    EXPECT_TRUE (gui::contains (image, theme::accent, 4, { 3, 3, 98, 34 }));
}
