#include "ControlTestSupport.h"

#include "engine/FixedDecimal.h"
#include "support/GuiHarness.h"
#include "ui/DelayGraph.h"
#include "ui/LawGraph.h"
#include "ui/Theme.h"

using namespace kivane;

namespace
{
EngineSettings withPan (float pan, int law, int method = 0)
{
    EngineSettings s;
    s.pan = pan;
    s.law = law;
    s.method = method;
    return s;
}
} // namespace

using LawGraphOfEngine = test::ControlFixture;

TEST_F (LawGraphOfEngine, TheGraphShowsTheGainsTheEngineApplies)
{
    // In Balance mode each output is its own input times the channel's gain, so the processed
    // signal shows the gains the engine applied.
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    setReal (paramIDs::mode, 1.0f);
    setReal (paramIDs::maxDelay, 0.0f); // no delay with the method on Delay either

    for (auto method : { 0, 2 })
    {
        for (int law = 0; law < 4; ++law)
        {
            for (auto pan : { -1.0f, -0.5f, -0.13f, 0.0f, 0.42f, 1.0f })
            {
                setReal (paramIDs::method, static_cast<float> (method));
                setReal (paramIDs::law, static_cast<float> (law));
                setReal (paramIDs::pan, pan);
                processor.prepareToPlay (48000.0, 64); // start at the targets, without a glide

                juce::AudioBuffer<float> buffer (2, 64);
                buffer.clear();
                buffer.setSample (0, 0, 0.5f);
                buffer.setSample (1, 0, 0.25f);
                juce::MidiBuffer midi;
                processor.processBlock (buffer, midi);

                const auto gains = LawGraph::gainsAt (pan, EngineSettings::of (processor));
                EXPECT_NEAR (buffer.getSample (0, 0), 0.5f * gains.left, 1.0e-5f) << "law " << law << " pan " << pan;
                EXPECT_NEAR (buffer.getSample (1, 0), 0.25f * gains.right, 1.0e-5f) << "law " << law << " pan " << pan;
            }
        }
    }
}

TEST (LawGraph, TheVerticalScaleRunsFromSixDecibelsDownToMinusTwentyFour)
{
    struct Case
    {
        float gain, fraction;
    };

    const Case cases[] = {
        { 2.0f, 0.0f },       // +6 dB: the top
        { 4.0f, 0.0f },       // above it: still the top
        { 1.0f, 0.2f },       // 0 dB
        { 0.0630957f, 1.0f }, // -24 dB
        { 0.01f, 1.0f },      // below: the bottom
        { 0.0f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (LawGraph::heightFraction (c.gain), c.fraction, 1.0e-4f) << c.gain;
}

TEST (LawGraph, MarkersSitOnTheCurvesAndDimWhenTheMethodIsDelay)
{
    // A 276 x 120 graph: the plot is (12, 8, 252, 104); 0 dB lies at y 28.8.
    LawGraph graph;
    graph.setSize (276, 120);
    EngineSettings s = withPan (-1.0f, 3);
    graph.getSettings = [&s] { return s; };

    // "6 dB" at full left: the left marker at the top (+6 dB), the right one at the bottom.
    auto image = gui::paint (graph);
    EXPECT_TRUE (gui::pixelIs (image, 12, 8, theme::accent));
    EXPECT_TRUE (gui::pixelIs (image, 12, 112, theme::blue));

    // Delay only: both markers on the 0 dB line at a third of their strength; the left on top.
    s.method = 2;
    image = gui::paint (graph);
    EXPECT_TRUE (gui::pixelIs (image, 12, 29, theme::well.overlaidWith (theme::accent.withAlpha (0.35f)), 4));
    EXPECT_FALSE (gui::contains (image, theme::accent, 10, { 0, 20, 276, 80 })); // only the "L" label is opaque

    // With X-Over on and the lows elsewhere, the lows get markers of their own; within 0.005 they don't.
    s = withPan (0.0f, 1);
    s.xover = true;
    s.lowsPan = 0.004f;
    EXPECT_FALSE (gui::contains (gui::paint (graph), theme::lows, 3));
    s.lowsPan = 1.0f;
    image = gui::paint (graph);
    EXPECT_TRUE (gui::pixelIs (image, 264, 112, theme::lows)); // left gain 0 at full right
}

TEST (LawGraph, WithoutSettingsOnlyTheBoxIsDrawn)
{
    LawGraph law;
    DelayGraph delay;
    law.setSize (276, 120);
    delay.setSize (276, 80);

    for (juce::Component* graph : { static_cast<juce::Component*> (&law), static_cast<juce::Component*> (&delay) })
    {
        const auto image = gui::paint (*graph);
        EXPECT_FALSE (gui::contains (image, theme::accent, 30));
        EXPECT_FALSE (gui::contains (image, theme::blue, 30));
        EXPECT_TRUE (gui::pixelIs (image, 138, 40, theme::well));
    }
}

//==============================================================================
TEST (DelayGraph, BandsFollowTheEnginesDelayRule)
{
    struct Case
    {
        const char* what;
        float pan, lowsPan, maxDelay;
        int method, delayBand;
        bool xover;
        DelayPair lows, highs;
        bool combined, lowsMarker, highsMarker;
    };

    const Case cases[] = {
        { "volume", -0.5f, 0.0f, 0.6f, 0, 1, false, { 0, 0 }, { 0, 0 }, true, false, true },
        { "volume, x-over on", -0.5f, 0.7f, 0.6f, 0, 0, true, { 0, 0 }, { 0, 0 }, false, false, true },
        { "both bands, x-over off", -0.5f, 0.9f, 0.6f, 1, 1, false, { 0, 0.3f }, { 0, 0.3f }, true, false, true },
        { "x-over on, lows apart", 0.5f, -1.0f, 1.0f, 2, 1, true, { 0, 1.0f }, { 0.5f, 0 }, false, true, true },
        { "lows only", 1.0f, 0.0f, 2.0f, 1, 0, false, { 2.0f, 0 }, { 0, 0 }, false, true, false },
        { "highs only", 0.25f, 0.5f, 2.0f, 2, 2, true, { 0, 0 }, { 0.5f, 0 }, false, false, true },
        { "limits", -2.0f, 0.0f, 5.0f, 2, 1, false, { 0, 2.0f }, { 0, 2.0f }, true, false, true },
    };

    for (const auto& c : cases)
    {
        EngineSettings s;
        s.pan = c.pan;
        s.lowsPan = c.lowsPan;
        s.maxDelay = c.maxDelay;
        s.method = c.method;
        s.delayBand = c.delayBand;
        s.xover = c.xover;

        const auto b = DelayGraph::bandsFor (s);
        EXPECT_NEAR (b.lows.left, c.lows.left, 1.0e-6f) << c.what;
        EXPECT_NEAR (b.lows.right, c.lows.right, 1.0e-6f) << c.what;
        EXPECT_NEAR (b.highs.left, c.highs.left, 1.0e-6f) << c.what;
        EXPECT_NEAR (b.highs.right, c.highs.right, 1.0e-6f) << c.what;
        EXPECT_EQ (b.combined, c.combined) << c.what;
        EXPECT_EQ (b.showLowsMarker, c.lowsMarker) << c.what;
        EXPECT_EQ (b.showHighsMarker, c.highsMarker) << c.what;
    }

    // The value text of the example: +0.30 ms, on the fixed-decimal formatter.
    EXPECT_EQ ("+" + formatFixed (0.5f * 0.6f, 2) + " ms", "+0.30 ms");
}

TEST (DelayGraph, MarkersSitOnTheScaleInTheirRows)
{
    // A 276 x 80 graph: the scale runs from x 26 over 178 px for 2 ms; rows of 32 px from y 8.
    DelayGraph graph;
    graph.setSize (276, 80);
    EngineSettings s;
    s.pan = -0.5f;
    s.method = 1;
    s.maxDelay = 2.0f;
    graph.getSettings = [&s] { return s; };

    // Pan left: the right channel is delayed by 1 ms, half way along the scale.
    auto image = gui::paint (graph);
    EXPECT_TRUE (gui::pixelIs (image, 26 + 89, 56, theme::blue));
    EXPECT_TRUE (gui::pixelIs (image, 26, 24, theme::accent));

    // Volume: the markers stay at 0 ms at a third of their strength.
    s.method = 0;
    image = gui::paint (graph);
    EXPECT_FALSE (gui::contains (image, theme::blue, 10, { 24, 0, 252, 80 })); // only the "R" label is opaque
    EXPECT_TRUE (gui::pixelIs (image, 26, 51, theme::well.overlaidWith (theme::blue.withAlpha (0.35f)), 4));
}
