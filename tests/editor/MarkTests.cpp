// The product's mark: every stroke ends in a round cap, at any size.

#include "ui/KivaneMark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

    const auto twoPi = juce::MathConstants<float>::twoPi;
    const auto wrap = [twoPi] (float x)
    {
        x = std::fmod (x, twoPi);
        return x < 0.0f ? x + twoPi : x;
    };

    // The arcs are less than half a turn: the shorter way from a0 to a1 is the arc.
    auto span = wrap (a1 - a0);
    auto along = wrap (a - a0);

    if (span > juce::MathConstants<float>::pi)
    {
        span = twoPi - span;
        along = wrap (a0 - a);
    }

    if (along <= span)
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

    const auto nearestStroke = [&arcs] (juce::Point<float> p)
    {
        auto nearest = std::numeric_limits<float>::max();

        for (const auto& other : arcs)
            nearest = std::min (nearest, distanceToArc (p, other));

        return nearest;
    };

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
                    else if (d > half + 2.0f && nearestStroke (p / scale) * scale > half + 2.0f
                             && p.getDistanceFrom (centre * scale) > 2.2f * scale + 2.0f)
                    {
                        ++checked;
                        wrong += alpha >= 128 ? 1 : 0;
                    }
                }
        }
    }

    if (auto* out = std::getenv ("KIVANE_MARK_PNG"))
    {
        juce::FileOutputStream stream { juce::File (out) };
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    EXPECT_GT (checked, 1000);
    EXPECT_EQ (wrong, 0);
}

TEST (Mark, OnlyLinesTooShortToSeeAreDropped)
{
    juce::Path path;
    path.startNewSubPath (0.0f, 0.0f);
    path.cubicTo (1.0f, 0.0f, 2.0f, 1.0f, 2.0f, 2.0f);
    path.lineTo (2.01f, 2.0f); // a stub
    path.lineTo (2.01f, 6.0f); // a real line
    path.lineTo (2.0f, 6.02f); // a stub at the end

    int lines = 0, curves = 0;
    juce::Point<float> end;

    const auto cleaned = withoutStubs (path, 0.05f);

    for (juce::Path::Iterator it (cleaned); it.next();)
    {
        lines += it.elementType == juce::Path::Iterator::lineTo ? 1 : 0;
        curves += it.elementType == juce::Path::Iterator::cubicTo ? 1 : 0;

        if (it.elementType == juce::Path::Iterator::lineTo)
            end = { it.x1, it.y1 };
    }

    EXPECT_EQ (curves, 1);
    EXPECT_EQ (lines, 1);
    EXPECT_EQ (end, juce::Point<float> (2.01f, 6.0f));
}
