#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kivane
{
/** Draws a drop shadow for a path as juce::DropShadow::drawForPath does, but keeps the blurred
    image of the last shapes drawn, so a shape that is repainted unchanged is not blurred again.
    Blurring is most of the cost of a repaint of the knobs. Message thread only. */
void drawShadowForPath (juce::Graphics& g, const juce::DropShadow& shadow, const juce::Path& path);
} // namespace kivane
