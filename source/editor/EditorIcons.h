#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kivane
{
/** Icons that the header's buttons share with the menus they open. */
juce::Path saveIcon();
juce::Path folderIcon();
juce::Path resetIcon();
} // namespace kivane
