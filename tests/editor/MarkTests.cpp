// The product's mark: every stroke ends in a round cap, at any size.

#include "ui/KivaneMark.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kivane;

namespace
{
/** One stroke of the mark as drawn: an arc round the dot's centre, in the view box's units. */
struct Arc
{
    juce::Point<float> from, to;
};

constexpr float viewBox = 24.0f;
constexpr float strokeWidth = 2.0f;
const juce::Point<float> centre{ 13.75f, 12.0f };

/** The distance from a point to the arc from a to b round the centre (the shorter way). */
float distanceToArc (juce::Point<float> p, const Arc& arc)
{
    const auto radius = centre.getDistanceFrom (arc.from);
    const auto angleOf = [] (juce::Point<float> q) { return std::atan2 (q.y - centre.y, q.x - centre.x); };
    const auto a0 = angleOf (arc.from), a1 = angleOf (arc.to), a = angleOf (p);

    auto span = a1 - a0;
    while (span > juce::MathConstants<float>::pi)
        span -= juce::MathConstants<float>::twoPi;
    while (span < -juce::MathConstants<float>::pi)
        span += juce::MathConstants<float>::twoPi;

    auto along = a - a0;
    while (along * span < 0.0f || std::abs (along) > juce::MathConstants<float>::pi)
        along += span > 0.0f ? juce::MathConstants<float>::twoPi : -juce::MathConstants<float>::twoPi;

    if (std::abs (along) <= std::abs (span))
        return std::abs (centre.getDistanceFrom (p) - radius);

    return std::min (p.getDistanceFrom (arc.from), p.getDistanceFrom (arc.to));
}
} // namespace

TEST (Mark, EveryStrokeEndsInARoundCapAtALargeSize)
{
    auto mark = makeMarkDrawable();
    ASSERT_NE (mark, nullptr);

    constexpr int size = 480;
    constexpr float scale = size / viewBox;
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        mark->drawWithin (g, { 0.0f, 0.0f, (float) size, (float) size }, juce::RectanglePlacement::centred, 1.0f);
    }

    const Arc arcs[] = { { { 7.74f, 5.99f }, { 7.74f, 18.01f } },
                         { { 10.21f, 8.46f }, { 10.21f, 15.54f } },
                         { { 17.29f, 8.46f }, { 17.29f, 15.54f } } };

    // Around each end, every pixel well inside the ideal round-capped stroke is drawn and every
    // pixel well outside it is not: a pointed, square or slanted cap leaves one or the other.
    const auto half = strokeWidth / 2.0f * scale;
    int wrong = 0, checked = 0;

    for (const auto& arc : arcs)
    {
        for (const auto end : { arc.from, arc.to })
        {
            const auto e = end * scale;

            for (int y = (int) (e.y - 2 * half); y <= (int) (e.y + 2 * half); ++y)
                for (int x = (int) (e.x - 2 * half); x <= (int) (e.x + 2 * half); ++x)
                {
                    const juce::Point<float> p ((float) x + 0.5f, (float) y + 0.5f);
                    const auto d = distanceToArc (p / scale, arc) * scale;
                    const auto alpha = image.getPixelAt (x, y).getAlpha();

                    if (d < half - 2.0f)
                    {
                        ++checked;
                        wrong += alpha < 128 ? 1 : 0;
                    }
                    else if (d > half + 2.0f && p.getDistanceFrom (centre * scale) > 2.2f * scale + 2.0f)
                    {
                        ++checked;
                        wrong += alpha >= 128 ? 1 : 0;
                    }
                }
        }
    }

    EXPECT_GT (checked, 1000);
    EXPECT_EQ (wrong, 0);
}

TEST (Mark, OnlyShortLinesAfterCurvesAreDropped)
{
    juce::Path path;
    path.startNewSubPath (0.0f, 0.0f);
    path.cubicTo (1.0f, 0.0f, 2.0f, 1.0f, 2.0f, 2.0f);
    path.lineTo (2.001f, 2.0f); // the parser's stub
    path.lineTo (2.001f, 6.0f); // a real line
    path.lineTo (2.002f, 6.0f); // short, but after a line: kept

    int lines = 0, curves = 0;

    for (juce::Path::Iterator it (withoutStubsAfterCurves (path, 0.01f)); it.next();)
    {
        lines += it.elementType == juce::Path::Iterator::lineTo ? 1 : 0;
        curves += it.elementType == juce::Path::Iterator::cubicTo ? 1 : 0;
    }

    EXPECT_EQ (curves, 1);
    EXPECT_EQ (lines, 2);
}
