/*
 * Drives CrossoverGraph, which maps the horizontal pointer position to the crossover frequency on
 * a logarithmic 20 Hz to 20 kHz axis. With a real processor logging gestures and undo steps, the
 * tests check that a press sets the frequency at once inside one gesture, that dragging ignores y,
 * when the graph is active, that the tooltip ignores engine settings, and which curves are
 * painted.
 */
#include "ControlTestSupport.h"

#include "support/GuiHarness.h"
#include "ui/CrossoverGraph.h"
#include "ui/Theme.h"

#include <cmath>

using namespace kivane;
using kivane::gui::SyntheticMouse;

namespace
{
struct CrossoverGraphTest : test::ControlFixture
{
    CrossoverGraphTest()
    {
        graph.setSize (268, 56);
        graph.onEdit = [this] { ++edits; };
    }

    // With no getSettings set, the X-Over parameter alone decides isActive.
    CrossoverGraph graph{ parameter (paramIDs::xoverHz), &parameter (paramIDs::xover) };
    SyntheticMouse mouse{ graph };
    int edits = 0;
};

EngineSettings settings (bool xover, int method, int delayBand)
{
    EngineSettings s;
    s.xover = xover;
    s.method = method;
    s.delayBand = delayBand;
    return s;
}
} // namespace

TEST_F (CrossoverGraphTest, APressSetsTheFrequencyUnderThePointerOnALogarithmicAxis)
{
    // The editor's 268 x 56 graph: the plot runs from x 8 over 252 px.
    EXPECT_EQ (graph.plotArea(), juce::Rectangle<float> (8, 6, 252, 33));

    struct Case
    {
        float x, hertz;
    };

    // Three decades span 252 px, so x = 8 + 84 * log10 (f / 20): x 134 is 20 * sqrt (1000) ≈
    // 632.46 Hz, x 92 is 200 Hz, and x 0 and 268 clamp to the ends.
    const Case cases[] = {
        { 0.0f, 20.0f },      { 8.0f, 20.0f },      { 134.0f, 20.0f * std::sqrt (1000.0f) },
        { 260.0f, 20000.0f }, { 268.0f, 20000.0f }, { 8.0f + 252.0f / 3.0f, 200.0f },
    };

    for (const auto& c : cases)
    {
        // Every case starts from 5000 Hz with an empty log, so each press is judged alone.
        setReal (paramIDs::xoverHz, 5000.0f);
        gestures.clear();
        edits = 0;

        mouse.press ({ c.x, 50.0f });
        // The press alone opens the gesture and counts the edit; the release only closes it.
        EXPECT_NEAR (real (paramIDs::xoverHz), c.hertz, c.hertz * 1.0e-4f) << "at " << c.x;
        EXPECT_EQ (gestures.sequence(), "+xoverHz");
        EXPECT_EQ (edits, 1);
        mouse.release ({ c.x, 50.0f });
        EXPECT_EQ (gestures.sequence(), "+xoverHz -xoverHz");
    }

    EXPECT_NEAR (graph.positionOf (632.4555f), 134.0f, 1.0e-3f);
}

TEST_F (CrossoverGraphTest, OnlyTheHorizontalPositionMattersWhileDragging)
{
    // y 0, 200 and -40 all lie outside the plot's 6 to 39 band; the whole drag still gives one
    // gesture, one undo step and one edit.
    mouse.press ({ 8.0f, 0.0f });
    mouse.drag ({ 260.0f, 200.0f });
    EXPECT_NEAR (real (paramIDs::xoverHz), 20000.0f, 0.01f);
    mouse.drag ({ 134.0f, -40.0f });
    EXPECT_NEAR (real (paramIDs::xoverHz), 632.4555f, 0.01f);
    mouse.release ({ 134.0f, -40.0f });

    EXPECT_EQ (gestures.sequence(), "+xoverHz -xoverHz");
    EXPECT_EQ (undoSteps(), 1u);
    EXPECT_EQ (edits, 1);
}

TEST_F (CrossoverGraphTest, ActiveWithXOverOnOrTheDelayOnASingleBand)
{
    struct Case
    {
        EngineSettings s;
        bool active;
    };

    // Active means X-Over on, or a method other than 0 with the delay on one band, 0 or 2; 1 is
    // both bands.
    const Case cases[] = {
        { settings (true, 0, 1), true },   // X-Over on
        { settings (false, 0, 1), false }, // Volume, both bands
        { settings (false, 0, 0), false }, // Volume: the band does not matter
        { settings (false, 1, 0), true },  // Both, lows only
        { settings (false, 2, 2), true },  // Delay, highs only
        { settings (false, 1, 1), false }, // Both, both bands
    };

    for (const auto& c : cases)
        EXPECT_EQ (CrossoverGraph::isActive (c.s), c.active) << c.s.xover << " " << c.s.method << " " << c.s.delayBand;

    // Without settings, the X-Over parameter alone decides.
    EXPECT_FALSE (graph.isActive());
    setReal (paramIDs::xover, 1.0f);
    EXPECT_TRUE (graph.isActive());
}

TEST_F (CrossoverGraphTest, TheTooltipLooksAtTheXOverParameterAlone)
{
    // The single-band rule makes the graph active while the parameter is still off.
    graph.getSettings = [] { return settings (false, 1, 0); };
    EXPECT_TRUE (graph.isActive());
    EXPECT_TRUE (graph.getTooltip().startsWith ("X-Over is off\n"));

    setReal (paramIDs::xover, 1.0f);
    EXPECT_TRUE (graph.getTooltip().startsWith ("X-Over\nThe grey curve"));
}

TEST_F (CrossoverGraphTest, InactiveItShowsOnlyTheFlatHighsAndActiveTheTwoBandsCrossingAtTheFrequency)
{
    setReal (paramIDs::xoverHz, 632.4555f);
    auto s = settings (false, 0, 1);
    graph.getSettings = [&s] { return s; };

    // Scale 2 doubles every plot coordinate in the image.
    auto image = gui::paint (graph, 2.0f);
    EXPECT_FALSE (gui::contains (image, theme::lows, 3));

    s.xover = true;
    image = gui::paint (graph, 2.0f);
    EXPECT_TRUE (gui::contains (image, theme::lows, 3));

    // At fc (the middle of the plot) both curves pass 1/sqrt(2) of the plot's height above its bottom.
    const auto y = 39.0f - 33.0f / std::sqrt (2.0f);
    EXPECT_TRUE (gui::contains (image, theme::accent, 8,
                                juce::Rectangle<int> (2 * 134 - 3, juce::roundToInt (2 * y) - 3, 6, 6)));
}
