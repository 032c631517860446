/*
 * Adds popup-menu items that carry an outlined icon. The icon path is first checked for anything
 * drawable, and only then wrapped in a drawable with a transparent fill and a rounded stroke in
 * the theme's icon colour, which becomes the item's image. The item's text, shortcut description
 * and enabled and ticked flags are copied onto the item before it is added.
 */
#include "editor/AddIconItem.h"

#include "ui/Theme.h"

namespace kivane
{
namespace
{
// Returns true at the first line, quadratic or cubic segment. An empty path, or one made only of
// moveTo markers, returns false, so its item gets no image at all rather than a blank one.
bool hasSomethingToDraw (const juce::Path& path)
{
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::quadraticTo
            || it.elementType == juce::Path::Iterator::cubicTo)
            return true;
    }

    return false;
}
} // namespace

void addIconItem (juce::PopupMenu& menu, int itemID, juce::String text, juce::Path icon, juce::String shortcutText,
                  bool isEnabled, bool isTicked)
{
    juce::PopupMenu::Item item (std::move (text));
    item.itemID = itemID;

    if (hasSomethingToDraw (icon))
    {
        auto image = std::make_unique<juce::DrawablePath>();
        image->setPath (std::move (icon));
        // Transparent fill so only the stroke shows; the stroke is menuIconStrokeWidth wide with
        // curved joints and rounded caps.
        image->setFill (juce::Colours::transparentBlack);
        image->setStrokeFill (theme::icon);
        image->setStrokeType (juce::PathStrokeType (menuIconStrokeWidth, juce::PathStrokeType::curved,
                                                    juce::PathStrokeType::rounded));
        item.image = std::move (image);
    }

    item.shortcutKeyDescription = std::move (shortcutText);
    item.isEnabled = isEnabled;
    item.isTicked = isTicked;
    menu.addItem (std::move (item));
}
} // namespace kivane
