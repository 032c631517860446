/*
 * Checks how the look and feel draws popup menu items in its plain and icon modes, by painting
 * single items at three times their size and sampling pixels. It covers the marker column, icons,
 * ticks, shortcuts, text and highlight colours, the separator line, and the sizes of items and
 * headers in a menu actually shown. Item holds one item's flags and is built up by chained copies.
 * drawItem paints an Item, and findMenuWindow locates a shown menu among the desktop's components.
 */
#include "support/GuiHarness.h"
#include "ui/KivaneLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kivane;

namespace
{
const juce::Colour iconRed{ 0xffff0000 };

// An icon that is easy to find: a red square filling its box.
std::unique_ptr<juce::Drawable> redSquare()
{
    auto icon = std::make_unique<juce::DrawablePath>();
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 24.0f, 24.0f);
    icon->setPath (square);
    icon->setFill (iconRed);
    return icon;
}

// Each builder returns a changed copy, so Item().tick().icon() reads as one expression and leaves
// the original untouched.
struct Item
{
    bool active = true, highlighted = false, ticked = false, subMenu = false, withIcon = false;
    juce::String shortcut;

    Item inactive() const { return with (&Item::active, false); }
    Item lit() const { return with (&Item::highlighted, true); }
    Item tick() const { return with (&Item::ticked, true); }
    Item sub() const { return with (&Item::subMenu, true); }
    Item icon() const { return with (&Item::withIcon, true); }
    Item keys (const juce::String& text) const
    {
        auto copy = *this;
        copy.shortcut = text;
        return copy;
    }

private:
    // Sets one flag through a pointer to member, so every bool builder shares this code.
    Item with (bool Item::*flag, bool value) const
    {
        auto copy = *this;
        copy.*flag = value;
        return copy;
    }
};

// One item drawn 200 px wide at its ideal height, three times larger, on the menu's colour.
juce::Image drawItem (KivaneLookAndFeel& lookAndFeel, const Item& item)
{
    const auto icon = redSquare();
    // At scale 3, the image is 600 × 84 for an icon menu or 600 × 78 for a plain one, the heights
    // the shortcut regions below use.
    const auto height = lookAndFeel.iconMenus ? 28 : 26;
    return gui::paint (
        200, height,
        [&] (juce::Graphics& g)
        {
            // Only the flags, shortcut and icon vary; the text is the same in every case, and the
            // item is never a separator here.
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, height }, false, item.active, item.highlighted, item.ticked,
                                           item.subMenu, "Show presets folder", item.shortcut,
                                           item.withIcon ? icon.get() : nullptr, nullptr);
        },
        3.0f, theme::popup);
}

// Finds the window of the menu that is showing.
juce::Component* findMenuWindow (const juce::Component& besides)
{
    auto& desktop = juce::Desktop::getInstance();

    // Walks the desktop's components from the last index down and takes the first that is not
    // besides, is showing and has children; returns nullptr when none matches.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != &besides && c->isShowing() && c->getNumChildComponents() > 0)
            return c;

    return nullptr;
}
} // namespace

TEST (Menus, PlainMenuMarksEveryItem)
{
    KivaneLookAndFeel lookAndFeel;
    // The marker column: 10 px at x 9, its top 5 px above the middle; three times larger here.
    const juce::Rectangle<int> marker (27, 24, 30, 30);
    const juce::Point<int> markerCentre (42, 39);

    {
        SCOPED_TRACE ("ticked");
        const auto image = drawItem (lookAndFeel, Item().tick());
        EXPECT_TRUE (gui::pixelIs (image, markerCentre.x, markerCentre.y, theme::accent));
    }
    {
        SCOPED_TRACE ("neither ticked nor a sub-menu: an empty ring");
        const auto image = drawItem (lookAndFeel, Item());
        EXPECT_TRUE (gui::contains (image, theme::textFaint, 6, marker));
        // The ring's centre stays the menu colour, and no accent appears anywhere.
        EXPECT_TRUE (gui::pixelIs (image, markerCentre.x, markerCentre.y, theme::popup));
        EXPECT_FALSE (gui::contains (image, theme::accent, 10));
    }
    {
        SCOPED_TRACE ("a sub-menu with an icon: the icon, and the chevron at the right");
        const auto image = drawItem (lookAndFeel, Item().sub().icon());
        EXPECT_TRUE (gui::pixelIs (image, markerCentre.x, markerCentre.y, iconRed));
        EXPECT_FALSE (gui::contains (image, theme::textFaint, 6, marker));
        // The chevron region, x 540 to 570 and y 20 to 60, lies at the right end of the 600 px
        // image.
        EXPECT_TRUE (gui::contains (image, theme::icon, 30, { 540, 20, 30, 40 }));
    }
    {
        SCOPED_TRACE ("ticked with an icon: the tick wins");
        const auto image = drawItem (lookAndFeel, Item().tick().icon());
        EXPECT_TRUE (gui::pixelIs (image, markerCentre.x, markerCentre.y, theme::accent));
        // With a tick, no red may show at all, so the icon is not drawn.
        EXPECT_FALSE (gui::contains (image, iconRed, 10));
    }
    {
        SCOPED_TRACE ("shortcuts are not drawn in a plain menu");
        const auto image = drawItem (lookAndFeel, Item().keys ("Ctrl+Z"));
        // The right quarter, x 450 to 600, must hold no faint text, which a drawn shortcut would
        // leave.
        EXPECT_FALSE (gui::contains (image, theme::textFaint, 6, { 450, 0, 150, 78 }));
    }
}

TEST (Menus, IconMenuShowsIconsAndShortcutsButNoTicks)
{
    KivaneLookAndFeel lookAndFeel;
    lookAndFeel.iconMenus = true;
    // The icon's 14 px box starts at x 9 and is centred in the 28 px item; three times larger here.
    const juce::Point<int> iconCentre (48, 42);

    {
        SCOPED_TRACE ("ticked: no tick");
        const auto image = drawItem (lookAndFeel, Item().tick());
        EXPECT_FALSE (gui::contains (image, theme::accent, 10));
    }
    {
        SCOPED_TRACE ("active icon at full opacity, inactive at half");
        EXPECT_TRUE (gui::pixelIs (drawItem (lookAndFeel, Item().icon()), iconCentre.x, iconCentre.y, iconRed));
        // Inactive, the icon is red at half alpha over the menu colour, within a tolerance of 3.
        EXPECT_TRUE (gui::pixelIs (drawItem (lookAndFeel, Item().inactive().icon()), iconCentre.x, iconCentre.y,
                                   theme::popup.overlaidWith (iconRed.withAlpha (0.5f)), 3));
    }
    {
        SCOPED_TRACE ("the shortcut at the right, faint");
        const auto image = drawItem (lookAndFeel, Item().keys ("Ctrl+Z"));
        EXPECT_TRUE (gui::contains (image, theme::textFaint, 6, { 450, 0, 150, 84 }));
    }
}

TEST (Menus, ItemTextAndHighlightByState)
{
    struct Case
    {
        const char* what;
        bool iconMenus;
        Item item;
        juce::Colour text;
        juce::Colour background; // at the item's left edge
    };

    // In an icon menu, the text at rest is brighter than highlighted text, and an inactive item
    // shows no highlight even when highlighted.
    const Case cases[] = {
        { "plain, active", false, Item(), theme::text, theme::popup },
        { "plain, inactive", false, Item().inactive(), theme::textDisabled, theme::popup },
        { "plain, highlighted", false, Item().lit(), theme::text, theme::hover },
        { "icon menu, at rest", true, Item(), theme::textBright, theme::popup },
        { "icon menu, highlighted", true, Item().lit(), theme::text, theme::hover },
        { "icon menu, inactive and highlighted", true, Item().inactive().lit(), theme::textDisabled, theme::popup },
    };

    for (const auto& c : cases)
    {
        KivaneLookAndFeel lookAndFeel;
        lookAndFeel.iconMenus = c.iconMenus;
        const auto image = drawItem (lookAndFeel, c.item);
        // Text is looked for in x 90 to 390, and the background is sampled 3 px in at mid-height.
        EXPECT_TRUE (gui::contains (image, c.text, 8, { 90, 0, 300, image.getHeight() })) << c.what;
        EXPECT_TRUE (gui::pixelIs (image, 3, image.getHeight() / 2, c.background)) << c.what;
    }
}

TEST (Menus, SeparatorIsAnInsetLine)
{
    KivaneLookAndFeel lookAndFeel;
    int width = 0, height = 0;
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 0, width, height);
    EXPECT_EQ (width, 50);
    EXPECT_EQ (height, 9);

    const auto image = gui::paint (
        60, 9,
        [&] (juce::Graphics& g) {
            // Drawn as a separator with every other flag set and a text and shortcut given, which
            // must leave the line unchanged.
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, 60, 9 }, true, true, true, true, true, "x", "y", nullptr,
                                           nullptr);
        },
        1.0f, theme::popup);

    // The line is 1 px in row 4, the middle of 9, from x 4 to x 55: 4 px in from each end of 60,
    // with the rows above and below left plain.
    EXPECT_TRUE (gui::pixelIs (image, 3, 4, theme::popup));
    EXPECT_TRUE (gui::pixelIs (image, 4, 4, theme::border));
    EXPECT_TRUE (gui::pixelIs (image, 55, 4, theme::border));
    EXPECT_TRUE (gui::pixelIs (image, 56, 4, theme::popup));
    EXPECT_TRUE (gui::pixelIs (image, 30, 3, theme::popup));
    EXPECT_TRUE (gui::pixelIs (image, 30, 5, theme::popup));
}

TEST (Menus, ShownMenuHasTheItemAndHeaderSizes)
{
    KIVANE_REQUIRE_WINDOWS();

    for (const auto iconMenus : { false, true })
    {
        SCOPED_TRACE (iconMenus ? "icon menu" : "plain menu");
        KivaneLookAndFeel lookAndFeel;
        lookAndFeel.iconMenus = iconMenus;

        juce::TextButton target ("Presets");
        target.setSize (100, 28);
        gui::GuiWindow window (target);

        // A header wider than the item, so that it sets the menu's width.
        const juce::String header ("Only if a copy of this project is open beside it");
        juce::PopupMenu menu;
        menu.setLookAndFeel (&lookAndFeel);
        menu.addItem (1, "Open");
        menu.addSectionHeader (header);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));
        // The menu is shown asynchronously, so messages are pumped before it is looked for.
        gui::pumpMessages (50);

        auto* menuWindow = findMenuWindow (target);
        ASSERT_NE (menuWindow, nullptr);
        // Two children, the item and the header, in the order they were added.
        ASSERT_EQ (menuWindow->getNumChildComponents(), 2);
        const auto* item = menuWindow->getChildComponent (0);
        const auto* headerItem = menuWindow->getChildComponent (1);

        EXPECT_EQ (item->getHeight(), iconMenus ? 28 : 26);
        EXPECT_EQ (headerItem->getHeight(), 24);

        // Items span the menu's column, which is the widest item's ideal width plus a 4 px border on
        // each side. The header asks for its text's width in 11 px medium plus 18; the framework's
        // own enlargement of header sizes can only land on that or one more.
        const auto wanted = (int) std::ceil (textWidth (sharedFonts()->makeFont (11.0f, 500), header)) + 18;
        const auto headerWidth = headerItem->getWidth() - 2 * 4;
        EXPECT_GE (headerWidth, wanted);
        EXPECT_LE (headerWidth, wanted + 1);
        // The header item is as wide as the whole menu window.
        EXPECT_EQ (menuWindow->getWidth(), headerItem->getWidth());

        // Dismissing and pumping leaves no menu showing for the next mode, where findMenuWindow
        // could otherwise find the old one.
        juce::PopupMenu::dismissAllActiveMenus();
        gui::pumpMessages (20);
    }
}
