#pragma once

#include <juce_core/juce_core.h>

namespace kivane::gallery
{
/** Paints the Feedback panel in each state, the Save panel (a new name, Replace, a refused name, a
    failed save), the Notes panel and the About panel over the editor's content, at 1x and 2x. */
void paintPanels (const juce::File& folder);
} // namespace kivane::gallery
