/*
 * Paints the rounded inset well behind graphs: a theme::well fill, then a 1 px theme::divider
 * outline inset half a pixel, clamped at zero size.
 */
#include "ui/GraphWell.h"

#include "ui/Theme.h"

#include <algorithm>

namespace kivane
{
namespace
{
    constexpr float wellCorner = 8.0f;
}

void paintGraphWell (juce::Graphics& g, float width, float height)
{
    g.setColour (theme::well);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, wellCorner);
    g.setColour (theme::divider);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f), wellCorner,
                            1.0f);
}
} // namespace kivane
