#include "ControlTestSupport.h"

#include "support/GuiHarness.h"
#include "ui/PanField.h"
#include "ui/Theme.h"

#include <cmath>

using namespace kivane;
using kivane::gui::SyntheticMouse;

namespace
{
// The editor's 552 x 198 field: centre (276, 183), radius 171; the lows dot at 0.43 of it.
constexpr float cx = 276.0f, cy = 183.0f, lowsRadius = 0.43f * 171.0f;

struct PanFieldTest : test::ControlFixture
{
    PanFieldTest()
    {
        field.setSize (552, 198);
        field.onEdit = [this] { ++edits; };
        field.getSettings = [this] { return EngineSettings::of (processor); };
    }

    /** The point at a pan value and a distance from the centre. */
    static juce::Point<float> at (float value, float distance)
    {
        const auto a = value * juce::MathConstants<float>::halfPi;
        return { cx + distance * std::sin (a), cy - distance * std::cos (a) };
    }

    PanField field{ parameter (paramIDs::pan), parameter (paramIDs::lowsPan) };
    SyntheticMouse mouse{ field };
    int edits = 0;
};
} // namespace

TEST_F (PanFieldTest, ThePointersAngleFromTheCentreIsThePan)
{
    struct Case
    {
        juce::Point<float> position;
        float value;
    };

    const Case cases[] = {
        { { cx, 10 }, 0.0f },             // straight up
        { { cx + 100, cy - 100 }, 0.5f }, // 45 degrees right
        { { cx + 10, cy - 10 }, 0.5f },   // nearer: the distance does not matter
        { { cx - 100, cy - 100 }, -0.5f },
        { { cx + 50, cy }, 1.0f },      // level with the centre
        { { cx - 1, cy + 10 }, -1.0f }, // below it: pinned to its side
        { { cx + 200, cy + 10 }, 1.0f },
        { { cx, cy + 10 }, 0.0f }, // exactly below
        { { 0, 0 }, -0.6273f },    // the top left corner: atan2 (-276, 183)
    };

    for (const auto& c : cases)
        EXPECT_NEAR (field.valueAt (c.position), c.value, 1.0e-4f) << c.position.toString();

    EXPECT_EQ (field.centre(), juce::Point<float> (cx, cy));
    EXPECT_EQ (field.radius(), 171.0f);
}

TEST_F (PanFieldTest, APressJumpsThePanAndItsGestureLastsUntilTheRelease)
{
    mouse.press (at (0.5f, 120.0f));
    EXPECT_NEAR (real (paramIDs::pan), 0.5f, 1.0e-5f);
    EXPECT_EQ (gestures.sequence(), "+pan");
    EXPECT_EQ (edits, 1);

    mouse.drag ({ cx - 300, cy + 40 }); // below the base line, left of the centre
    EXPECT_NEAR (real (paramIDs::pan), -1.0f, 1.0e-6f);
    mouse.release ({ cx - 300, cy + 40 });

    EXPECT_EQ (gestures.sequence(), "+pan -pan");
    EXPECT_EQ (undoSteps(), 1u);
    EXPECT_EQ (edits, 1);
}

TEST_F (PanFieldTest, WithXOverOnAPressOnTheLowsDotTakesTheLowsWithoutChangingAnything)
{
    setReal (paramIDs::xover, 1.0f);
    setReal (paramIDs::lowsPan, -0.5f);
    setReal (paramIDs::pan, 0.25f);

    mouse.press (at (-0.5f, lowsRadius) + juce::Point<float> (10, 10)); // 14 px from its centre
    EXPECT_EQ (gestures.sequence(), "+lowsPan");
    EXPECT_NEAR (real (paramIDs::lowsPan), -0.5f, 1.0e-6f);
    EXPECT_NEAR (real (paramIDs::pan), 0.25f, 1.0e-6f);
    EXPECT_EQ (edits, 0);

    mouse.drag (at (0.75f, 30.0f));
    EXPECT_NEAR (real (paramIDs::lowsPan), 0.75f, 1.0e-5f);
    EXPECT_NEAR (real (paramIDs::pan), 0.25f, 1.0e-6f);
    mouse.release (at (0.75f, 30.0f));
    EXPECT_EQ (gestures.sequence(), "+lowsPan -lowsPan");

    // Beyond 16 px of the dot the press moves the pan.
    gestures.clear();
    mouse.click (at (0.75f, lowsRadius) + juce::Point<float> (0, -16));
    EXPECT_EQ (gestures.sequence(), "+pan -pan");
}

TEST_F (PanFieldTest, WithXOverOffTheLowsDotIsNeitherDrawnNorHit)
{
    setReal (paramIDs::lowsPan, -0.5f);

    auto image = gui::paint (field);
    EXPECT_FALSE (gui::contains (image, theme::lows, 3));

    mouse.click (at (-0.5f, lowsRadius));
    EXPECT_NEAR (real (paramIDs::pan), -0.5f, 1.0e-5f);
    EXPECT_NEAR (real (paramIDs::lowsPan), -0.5f, 1.0e-6f);
    EXPECT_EQ (gestures.sequence(), "+pan -pan");

    setReal (paramIDs::xover, 1.0f);
    setReal (paramIDs::pan, 0.5f); // the pan's dashed line off the lows dot
    image = gui::paint (field);
    EXPECT_TRUE (gui::pixelIs (image, juce::roundToInt (at (-0.5f, lowsRadius).x),
                               juce::roundToInt (at (-0.5f, lowsRadius).y), theme::lows, 3));
}

TEST_F (PanFieldTest, WithoutSettingsOnlyTheBoxIsDrawnAndTheLowsAreNeverHit)
{
    setReal (paramIDs::xover, 1.0f);
    field.getSettings = nullptr;

    const auto image = gui::paint (field);
    EXPECT_FALSE (gui::contains (image, theme::accent, 30));
    EXPECT_TRUE (gui::pixelIs (image, 276, 100, theme::well));

    mouse.click (at (0.0f, lowsRadius));
    EXPECT_EQ (gestures.sequence(), "+pan -pan");
}

TEST_F (PanFieldTest, ADoubleClickCentresThePanAfterItsPressesMovedIt)
{
    KIVANE_REQUIRE_WINDOWS();
    gui::GuiWindow window (field);
    window.doubleClick (at (0.5f, 100.0f));

    // The first press moves the pan (a step of its own), the second finds it there, and the
    // double-click that follows the second release centres it.
    EXPECT_NEAR (real (paramIDs::pan), 0.0f, 1.0e-6f);
    EXPECT_EQ (gestures.sequence(), "+pan -pan +pan -pan +pan -pan");
    EXPECT_EQ (undoSteps(), 2u);
    EXPECT_EQ (edits, 3);
}

TEST_F (PanFieldTest, ADoubleClickOnTheLowsDotCentresTheLowsWithoutTheEditCallback)
{
    KIVANE_REQUIRE_WINDOWS();
    setReal (paramIDs::xover, 1.0f);
    setReal (paramIDs::lowsPan, 0.6f);

    gui::GuiWindow window (field);
    window.doubleClick (at (0.6f, lowsRadius));

    EXPECT_NEAR (real (paramIDs::lowsPan), 0.0f, 1.0e-6f);
    EXPECT_NEAR (real (paramIDs::pan), 0.0f, 1.0e-6f);
    EXPECT_EQ (edits, 0);
    EXPECT_EQ (gestures.begins (paramIDs::pan), 0);
    EXPECT_EQ (undoSteps(), 1u);
}
