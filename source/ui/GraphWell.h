#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kivane
{
/** The inset well that every graph and the pan field draw on: the well colour with a 1 px
    divider outline and 8 px corners, filling the component. */
void paintGraphWell (juce::Graphics& g, float width, float height);
} // namespace kivane
