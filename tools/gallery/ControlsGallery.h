#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kivane::gallery
{
/** Writes a sheet as "<folder>/<scale>x/<name>.png" and prints where it went. */
void writePng (const juce::Image& image, const juce::File& folder, float scale, const juce::String& name);

/** Paints the parameter controls (knobs, pan knob, value fields, choice switches, pan field,
    crossover graph), the law and delay graphs and the output meter in representative states into
    sheets at 1x and 2x in the folder's "1x" and "2x" folders. With pointerStates, also the states
    under the mouse and while pressed, through windows and pointer input on the display. */
void paintControls (const juce::File& folder, bool pointerStates);
} // namespace kivane::gallery
