#pragma once

#include <juce_core/juce_core.h>

namespace kivane::gallery
{
/** Paints the settings dialog on each page, the Updates page in each state of the update service,
    and What's new collapsed and expanded, at 1x and 2x into the folder's "1x" and "2x" folders. */
void paintSettings (const juce::File& folder);
} // namespace kivane::gallery
