/*
 * Checks that makeIconPath builds one path from SVG path texts in a 24 px box. Its bounds are
 * always the whole box, empty or null texts add nothing, and each sub-path keeps its coordinates
 * and order, followed by markers at the two corners.
 */
#include "ui/IconPath.h"

#include <gtest/gtest.h>

using namespace kivane;

TEST (IconPath, BoundsAreAlwaysTheWholeBox)
{
    struct Case
    {
        const char* what;
        juce::Path path;
        bool drawsNothing;
    };

    const Case cases[] = {
        { "no texts", makeIconPath ({}), true },
        { "only empty and null texts", makeIconPath ({ "", nullptr, "" }), true },
        { "a dot near the centre", makeIconPath ({ "M12 8h.01" }), false },
        { "the power glyph", makeIconPath ({ "M12 2v10", "M18.4 6.6a9 9 0 1 1-12.77.04" }), false },
        { "a glyph reaching the corner", makeIconPath ({ "M20 20a2 2 0 0 0 2-2V8" }), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f)) << c.what;
        // isEmpty holds only when no text draws anything, so the corner markers fix the bounds
        // without drawing.
        EXPECT_EQ (c.path.isEmpty(), c.drawsNothing) << c.what;
    }
}

TEST (IconPath, SubPathsKeepTheirPlaceAndOrder)
{
    const auto icon = makeIconPath ({ "M12 2v10", "", "m6 6 12 12" });

    struct Element
    {
        juce::Path::Iterator::PathElementType type;
        float x, y;
    };

    // The relative "m6 6 12 12" moves to (6, 6) and then, by SVG's rule, draws a relative line to
    // (18, 18); the empty text between leaves nothing.
    const Element expected[] = {
        { juce::Path::Iterator::startNewSubPath, 12.0f, 2.0f }, { juce::Path::Iterator::lineTo, 12.0f, 12.0f },
        { juce::Path::Iterator::startNewSubPath, 6.0f, 6.0f },  { juce::Path::Iterator::lineTo, 18.0f, 18.0f },
        { juce::Path::Iterator::startNewSubPath, 0.0f, 0.0f },  { juce::Path::Iterator::startNewSubPath, 24.0f, 24.0f },
    };

    juce::Path::Iterator it (icon);

    for (const auto& e : expected)
    {
        ASSERT_TRUE (it.next());
        EXPECT_EQ (it.elementType, e.type);
        EXPECT_FLOAT_EQ (it.x1, e.x);
        EXPECT_FLOAT_EQ (it.y1, e.y);
    }

    EXPECT_FALSE (it.next());
}
