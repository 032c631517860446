#include "support/GuiHarness.h"
#include "ui/OutMeter.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kivane;

namespace
{
const juce::String minus = juce::String::charToString (static_cast<juce::juce_wchar> (0x2212));

/** The linear peak of a level in dB. */
float linear (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

TEST (OutMeter, DecibelTexts)
{
    struct Case
    {
        double db;
        bool oneDecimal;
        juce::String text;
    };

    const Case cases[] = {
        { 0.0, true, "0.0" },
        { -0.04, true, "0.0" }, // no minus without a digit to carry it
        { -0.05, true, minus + "0.1" },
        { 0.3, true, "0.3" }, // never a plus
        { -3.25, true, minus + "3.3" },
        { -12.15, true, minus + "12.2" },
        { -6.0, false, minus + "6" },
        { -12.5, false, minus + "12" }, // halves to even
        { -13.5, false, minus + "14" },
        { -0.5, false, "0" },
        { 2.5, false, "2" },
        { -48.0, false, minus + "48" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatDb (c.db, c.oneDecimal), c.text) << c.db;
}

TEST (OutMeter, ThePeakNumberReadsMinusInfinityWhenReset)
{
    OutMeter meter;
    const auto minusInfinity = minus + juce::String::charToString (static_cast<juce::juce_wchar> (0x221e));
    EXPECT_EQ (meter.peakText(), minusInfinity);

    meter.peak = -99.0f;
    EXPECT_EQ (meter.peakText(), minusInfinity);
    meter.peak = -98.96f;
    EXPECT_EQ (meter.peakText(), minus + "99.0");
    meter.peak = 0.0f;
    EXPECT_EQ (meter.peakText(), "0.0");
}

TEST (OutMeter, ThePeakNumbersFaceHasBothCharactersOfMinusInfinity)
{
    // A character the face lacks would show as a box: the missing glyph's outline and advance.
    const auto glyphOf = [] (juce::Typeface& face, juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        juce::Path outline;
        face.getOutlineForGlyph (glyphs.getFirst(), outline);
        return outline.toString() + " " + juce::String (offsets[1]);
    };

    const auto fonts = sharedFonts();
    auto& face = *fonts->semibold;
    const auto missing = glyphOf (face, 0xe000); // private use: in no face
    ASSERT_NE (glyphOf (face, '0'), missing);
    EXPECT_NE (glyphOf (face, 0x2212), missing);
    EXPECT_NE (glyphOf (face, 0x221e), missing);
}

TEST (OutMeter, BallisticsRiseAtOnceFallSteadilyAndHoldTheirPeaks)
{
    OutMeter meter;

    // The first tick counts no time: the bar goes straight to the level.
    meter.applyPeaks (1.0f, linear (-20.0f), 100.0);
    EXPECT_FLOAT_EQ (meter.levelLeft, 0.0f);
    EXPECT_NEAR (meter.levelRight, -20.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (meter.holdLeft, 0.0f);
    EXPECT_EQ (meter.holdTimeLeft, 100.0);
    EXPECT_FLOAT_EQ (meter.peak, 0.0f);

    // Silence: the bars fall 26 dB a second at once, the holds stay for 1.5 s.
    meter.applyPeaks (0.0f, 0.0f, 100.1);
    EXPECT_NEAR (meter.levelLeft, -2.6f, 1.0e-4f);
    EXPECT_FLOAT_EQ (meter.holdLeft, 0.0f);

    for (auto t = 100.2; t < 101.45; t += 0.1)
        meter.applyPeaks (0.0f, 0.0f, t);
    EXPECT_FLOAT_EQ (meter.holdLeft, 0.0f);

    meter.applyPeaks (0.0f, 0.0f, 101.6); // held 1.6 s: falls 20 dB a second, 0.2 s of it here
    EXPECT_NEAR (meter.holdLeft, -4.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (meter.peak, 0.0f); // the number stays until a click

    // A long gap counts as at most 0.2 s; a clock that went back, as none.
    const auto level = meter.levelLeft;
    meter.applyPeaks (0.0f, 0.0f, 105.0);
    EXPECT_NEAR (meter.levelLeft, level - 26.0f * 0.2f, 1.0e-3f);
    meter.applyPeaks (0.0f, 0.0f, 104.0);
    EXPECT_NEAR (meter.levelLeft, level - 26.0f * 0.2f, 1.0e-3f);

    // Nothing falls below the new peak, nor below -100.
    for (auto t = 104.2; t < 110.0; t += 0.2)
        meter.applyPeaks (linear (-30.0f), 0.0f, t);
    EXPECT_NEAR (meter.levelLeft, -30.0f, 1.0e-3f);
    EXPECT_NEAR (meter.holdLeft, -30.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (meter.levelRight, OutMeter::silenceDb);

    // A click clears the held peak.
    gui::SyntheticMouse (meter).click ({ 5, 5 });
    EXPECT_EQ (meter.peak, OutMeter::silenceDb);
    meter.applyPeaks (linear (-3.0f), 0.0f, 110.2);
    EXPECT_NEAR (meter.peak, -3.0f, 1.0e-3f);
}

TEST (OutMeter, BarsAndMarkersOnlyAboveTheBottomOfTheScale)
{
    // 96 x 534: the bars run from y 52 to 512 (460 px for 48 dB); the left one at x 38, the right at 58.
    OutMeter meter;
    meter.setSize (96, 534);

    meter.levelLeft = meter.holdLeft = -48.0f;
    meter.levelRight = meter.holdRight = -60.0f;
    auto image = gui::paint (meter);
    EXPECT_FALSE (gui::contains (image, theme::meterLow, 3, { 38, 52, 34, 460 }));
    EXPECT_TRUE (gui::pixelIs (image, 45, 500, juce::Colour (0xff1a1d21)));
    EXPECT_FALSE (gui::contains (image, theme::text, 3, { 38, 52, 34, 460 }));

    // -24 dB: the bar from half way down, in the low colour there; its hold marker at -12 dB.
    meter.levelLeft = -24.0f;
    meter.holdLeft = -12.0f;
    image = gui::paint (meter);
    EXPECT_TRUE (gui::pixelIs (image, 45, 500, theme::meterLow));
    EXPECT_TRUE (gui::pixelIs (image, 45, 290, theme::meterLow, 12));
    EXPECT_TRUE (gui::pixelIs (image, 45, 270, juce::Colour (0xff1a1d21)));
    EXPECT_TRUE (gui::pixelIs (image, 45, 167, theme::text));

    // The number: in the error colour above 0 dB only.
    const juce::Rectangle<int> number{ 0, 16, 96, 20 };
    meter.peak = 0.0f;
    EXPECT_FALSE (gui::contains (gui::paint (meter), theme::error, 20, number));
    meter.peak = 0.3f;
    EXPECT_TRUE (gui::contains (gui::paint (meter), theme::error, 20, number));
}

TEST (OutMeter, AnEqualPeakRestartsTheHold)
{
    OutMeter meter;
    meter.applyPeaks (linear (-6.0f), linear (-6.0f), 100.0);
    const auto held = meter.holdLeft;

    // The same peak again and again (a steady or clipped signal): the hold keeps being renewed.
    for (auto t = 100.1; t < 101.95; t += 0.1)
        meter.applyPeaks (linear (-6.0f), linear (-6.0f), t);
    EXPECT_NEAR (meter.holdTimeLeft, 101.9, 1.0e-9);
    EXPECT_EQ (meter.holdLeft, held);

    // A lower one leaves the hold and its time alone; a higher one raises it.
    meter.applyPeaks (linear (-5.0f), linear (-7.0f), 102.0);
    EXPECT_EQ (meter.holdTimeLeft, 102.0);
    EXPECT_NEAR (meter.holdLeft, -5.0f, 1.0e-4f);
    EXPECT_NEAR (meter.holdTimeRight, 101.9, 1.0e-9) << "a lower peak leaves the hold's time alone";
    EXPECT_EQ (meter.holdRight, held);
}
