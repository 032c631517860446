#pragma once

#include <juce_core/juce_core.h>

namespace kivane::gallery
{
/** Paints the whole editor in representative states into "<folder>/<scale>x/editor-*.png": the
    default instance, X-Over on, the methods lit, a modified preset, another instance being edited,
    each popover and overlay; with a display also the states under the mouse and the preset menu. */
void paintEditor (const juce::File& folder, bool withDisplay);
} // namespace kivane::gallery
