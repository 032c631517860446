#include "support/GuiHarness.h"
#include "ui/KivaneLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kivane;

namespace
{
const juce::Rectangle<int> screen (0, 0, 1280, 1024);
const juce::Point<int> pointer (200, 200);

// The width of a text on one line, plus the 2 px that the layout gets beyond it, plus the padding.
int widthFor (float textWidthOnOneLine) { return (int) std::ceil (textWidthOnOneLine + 2.0f) + 24; }

float titleWidth (const juce::String& t) { return textWidth (sharedFonts()->makeFont (13.0f, 600), t); }
float bodyWidth (const juce::String& t) { return textWidth (sharedFonts()->makeFont (12.5f, 400), t); }

// The rows in which a text of the colour is drawn: rows with a few of its pixels, not a stray
// anti-aliased one.
juce::Range<int> rowsOf (const juce::Image& image, juce::Colour colour)
{
    juce::Range<int> rows;

    for (int y = 0; y < image.getHeight(); ++y)
        if (gui::countPixels (image, colour, 3, { 0, y, image.getWidth(), 1 }) >= 4)
            rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith (juce::Range<int> (y, y + 1));

    return rows;
}

const juce::String longBody ("Where the panning takes over: above it the sound pans fully, below it less and less, "
                             "gently. Turning it turns X-Over on.");
} // namespace

TEST (Tooltips, SizeFollowsTheTitleAndTheBody)
{
    KivaneLookAndFeel lookAndFeel;
    auto bounds = [&] (const juce::String& tip) { return lookAndFeel.getTooltipBounds (tip, pointer, screen); };

    // A title alone: one 13 px line.
    const auto titleOnly = bounds ("Find");
    EXPECT_EQ (titleOnly, juce::Rectangle<int> (212, 218, widthFor (titleWidth ("Find")), 13 + 19));

    // A line break with nothing after it leaves the title alone, without the gap under it.
    EXPECT_EQ (bounds ("Find\n"), titleOnly);

    // A short body: as wide as the wider part; the title, a 5 px gap and one 12.5 px line.
    const juce::String body ("Shows only these.");
    const auto shortTip = bounds ("Find\n" + body);
    EXPECT_EQ (shortTip.getWidth(), widthFor (juce::jmax (titleWidth ("Find"), bodyWidth (body))));
    EXPECT_EQ (shortTip.getHeight(), (int) std::ceil (13.0f + 5.0f + 12.5f) + 19);

    // A title wider than its body sets the width.
    const juce::String wideTitle ("Hide the project's Kivanes");
    EXPECT_EQ (bounds (wideTitle + "\nOK").getWidth(), widthFor (titleWidth (wideTitle)));

    // A long body wraps at 270 px: the tooltip is 294 wide and several lines high.
    const auto longTip = bounds ("Crossover\n" + longBody);
    ASSERT_GT (bodyWidth (longBody), 270.0f);
    EXPECT_EQ (longTip.getWidth(), 294);
    const auto lines = static_cast<float> (longTip.getHeight() - 19 - 13 - 5) / 12.5f;
    EXPECT_GE (lines, 2.0f);
    EXPECT_LE (lines, 3.0f);

    // Further line breaks stay in the body as lines of their own.
    EXPECT_EQ (bounds ("Lists\n- one\n- two").getHeight(), (int) std::ceil (13.0f + 5.0f + 2 * 12.5f) + 19);
}

TEST (Tooltips, FlipsAwayFromTheEdges)
{
    KivaneLookAndFeel lookAndFeel;
    const juce::String tip ("Crossover\n" + longBody);
    const auto height = lookAndFeel.getTooltipBounds (tip, pointer, screen).getHeight();

    struct Case
    {
        const char* what;
        juce::Point<int> pointer;
        juce::Point<int> topLeft;
        juce::Rectangle<int> area = screen;
    };

    const Case cases[] = {
        { "room on both sides", { 200, 200 }, { 212, 218 } },
        { "just fits at the right", { 1280 - 12 - 294, 200 }, { 1280 - 294, 218 } },
        { "near the right edge", { 1100, 200 }, { 1100 - 294 - 6, 218 } },
        { "near the bottom edge", { 200, 1000 }, { 212, 1000 - height - 8 } },
        { "in the bottom right corner", { 1270, 1015 }, { 1270 - 294 - 6, 1015 - height - 8 } },
        // Flipped, it would leave the area: it is kept inside.
        { "near the right edge of a narrow area", { 250, 20 }, { 0, 38 }, { 0, 0, 300, 400 } },
    };

    for (const auto& c : cases)
    {
        const auto r = lookAndFeel.getTooltipBounds (tip, c.pointer, c.area);
        EXPECT_EQ (r.getPosition(), c.topLeft) << c.what;
        EXPECT_EQ (r.getWidth(), 294) << c.what;
        EXPECT_TRUE (c.area.contains (r)) << c.what;
    }

    // An area smaller than the tooltip cuts it to the area.
    const auto tiny = lookAndFeel.getTooltipBounds (tip, { 50, 50 }, { 10, 10, 100, 40 });
    EXPECT_EQ (tiny, juce::Rectangle<int> (10, 10, 100, 40));
}

TEST (Tooltips, DrawsTheTitleAboveTheBody)
{
    KivaneLookAndFeel lookAndFeel;
    const juce::String tip ("Swap\nThe pan to the other side, as far: 25% R becomes 25% L.");
    const auto bounds = lookAndFeel.getTooltipBounds (tip, pointer, screen);
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    const auto image = gui::paint (
        w, h, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, tip, w, h); }, 3.0f);

    // Rounded corners show what is behind; the outline runs round the fill.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_TRUE (gui::pixelIs (image, 1, h * 3 / 2, theme::tooltipBorder, 4));
    EXPECT_TRUE (gui::pixelIs (image, 6 * 3, 3 * 3, theme::tooltipFill));

    // The title's line (from 9 px, 13 px high), then the body's after the gap.
    const auto title = rowsOf (image, theme::tooltipTitle);
    const auto body = rowsOf (image, theme::tooltipBody);
    ASSERT_FALSE (title.isEmpty());
    ASSERT_FALSE (body.isEmpty());
    EXPECT_GE (title.getStart(), 9 * 3);
    EXPECT_LE (title.getEnd(), (9 + 13) * 3);
    EXPECT_GE (body.getStart(), (9 + 13 + 5) * 3);
    EXPECT_LE (body.getEnd(), (h - 10) * 3);
    EXPECT_GE (gui::boundsOf (image, theme::tooltipTitle, 3).getX(), 12 * 3);
    EXPECT_LE (gui::boundsOf (image, theme::tooltipBody, 3).getRight(), (w - 12) * 3);
}
