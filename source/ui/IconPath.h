#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

namespace kivane
{
/** The side of the square that icon path data is written for. */
inline constexpr float iconBoxSize = 24.0f;

/** An icon from SVG path data written for a 24 x 24 box, one text per stroke group (null or empty
    texts are skipped). The path always spans the whole box, whatever its glyph, so fitting any icon
    into a square scales it by 24.

    Write arc flags apart ("a9 9 0 1 1-12.77.04", not "a9 9 0 11-12.77.04"): the framework's parser
    does not split packed flags. */
juce::Path makeIconPath (std::initializer_list<const char*> pathData);
} // namespace kivane
