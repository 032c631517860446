#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kivane
{
/** The stroke of a menu item's icon. */
inline constexpr float menuIconStrokeWidth = 1.8f;

/** Adds one item with an icon, drawn in the icon column of a look-and-feel with icon menus on. A
    path with nothing to draw (only the bounding markers of makeIconPath) gives no image. */
void addIconItem (juce::PopupMenu& menu, int itemID, juce::String text, juce::Path icon, juce::String shortcutText,
                  bool isEnabled, bool isTicked);
} // namespace kivane
