/*
 * Tests of the tray's cards: the names they show and fall back to, the rename and new-group
 * fields, the context menu and its Group submenu, clicks and double clicks, the link, power and
 * value fields, painting, the two views and the crossover lights. Each test adds processors to the
 * fixture, opens the tray, reaches a card by its place or by its processor, and drives it either
 * directly (key presses, menu choices) or through a synthetic mouse or a real window. It then
 * calls settle before checking the processor's state. The helpers in the anonymous namespace
 * flatten a popup menu, find a submenu by its text, count host notifications and look for a
 * showing menu.
 */
#include "TrayTestSupport.h"

#include "ui/Theme.h"

using namespace kivane;
using namespace kivane::testing;

namespace
{
// A flat copy of one popup item, so a test compares plain values and indexes items by their place
// without walking the menu again.
struct MenuItem
{
    int id;
    juce::String text;
    // hasImage and isSubMenu record only whether an image or a submenu is there, not which one.
    bool enabled, ticked, hasImage, isSubMenu;
};

// Copies the top-level items in order; the iterator is built without its recursive flag, so
// submenu items are not included. Separators are skipped, so an index counts only real items: the
// plain card's menu gives five.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (!item.isSeparator)
            items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.image != nullptr,
                               item.subMenu != nullptr });
    }

    return items;
}

// Returns the submenu of the first top-level item whose text matches, or null when no item
// matches; a matching item with no submenu also gives null. The pointer is valid only while the
// menu lives.
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();

    return nullptr;
}

/** Counts the host notifications of non-parameter state: one per call of a name setter. */
struct HostNotifications : juce::AudioProcessorListener
{
    // Adds itself in the constructor and removes itself in the destructor, so it must not outlive
    // the processor it listens to.
    explicit HostNotifications (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostNotifications() override { processor.removeListener (this); }

    // Parameter changes are not counted; only audioProcessorChanged can raise the count.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only changes flagged as non-parameter state are counted; other change details leave the
        // count as it is.
        if (details.nonParameterStateChanged)
            ++count;
    }

    juce::AudioProcessor& processor;
    int count = 0;
};

/** Whether a popup menu shows: a window on the desktop beside the given one, with items in it. */
bool menuShowing (const juce::Component& besides)
{
    // Scans the desktop's top-level components from the last index down. The first component that
    // is not the given one, is showing and has at least one child counts as a menu.
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != &besides && c->isShowing() && c->getNumChildComponents() > 0)
            return true;

    return false;
}

// Calls keyPressed on the field directly, so neither a window nor keyboard focus is needed for the
// key to reach it.
void pressKey (juce::TextEditor& field, int keyCode) { field.keyPressed (juce::KeyPress (keyCode)); }
} // namespace

TEST_F (TrayTest, DisplayNameFallsBackToTheTrackThenTheIndex)
{
    auto& named = add ("Lead");
    auto& tracked = add();
    add();
    setTrackName (tracked, "Track Two");
    setTrackName (named, "Ignored");
    open (instances.back().get()); // the tray of the last: the first goes below, as a host may remove it

    // A custom name wins over the track's name ("Ignored" is never shown); the third card has
    // neither, so it shows "Kivane" with its one-based place, 3.
    EXPECT_EQ (card (0).getDisplayName(), "Lead");
    EXPECT_EQ (card (1).getDisplayName(), "Track Two");
    EXPECT_EQ (card (2).getDisplayName(), "Kivane 3");

    // The card's index follows its place in the tray.
    instances.erase (instances.begin());
    // Once the first instance is gone and the tray has settled, the former third card sits at
    // index 1 and so shows "Kivane 2".
    settle();
    EXPECT_EQ (card (1).getDisplayName(), "Kivane 2");
}

TEST_F (TrayTest, RenameRules)
{
    struct Case
    {
        const char* what;
        const char* customBefore;
        const char* typed; // null: leave the pre-filled text alone
        int key;
        const char* customAfter;
    };

    // Fifty characters: the alphabet and then its first 24 letters again; the stored name keeps
    // only the first 40.
    const juce::String fifty ("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx");
    const Case cases[] = {
        { "the track's name clears the custom name", "Custom", "Track", juce::KeyPress::returnKey, "" },
        { "an empty text clears it", "Custom", "   ", juce::KeyPress::returnKey, "" },
        { "Escape keeps it", "Custom", "Other", juce::KeyPress::escapeKey, "Custom" },
        { "a new name is trimmed", "", "  Lead  ", juce::KeyPress::returnKey, "Lead" },
        { "50 characters keep 40", "", fifty.toRawUTF8(), juce::KeyPress::returnKey,
          "abcdefghijklmnopqrstuvwxyzabcdefghijklmn" },
        { "the untouched fallback stores nothing", "", nullptr, juce::KeyPress::returnKey, "" },
        { "the untouched custom name stays", "Custom", nullptr, juce::KeyPress::returnKey, "Custom" },
    };

    // Each case starts from an empty tray with three instances and renames the third card, so its
    // fallback name is "Kivane 3".
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tray.reset();
        instances.clear();
        add();
        add();
        auto& p = add (c.customBefore);
        open();

        // Only the cases whose description mentions the track give the target the track name
        // "Track"; that lets typing "Track" clear the custom name.
        if (juce::String (c.what).contains ("track"))
            setTrackName (p, "Track");

        auto& target = card (2);
        target.startRename();
        ASSERT_NE (target.renameEditor, nullptr);
        // The field opens filled with the custom name, or with the fallback name when there is
        // none.
        EXPECT_EQ (target.renameEditor->getText(),
                   juce::String (c.customBefore).isNotEmpty() ? c.customBefore : "Kivane 3");
        EXPECT_EQ (target.renameEditor->getHighlightedRegion().getLength(), target.renameEditor->getTotalNumChars())
            << "all selected";

        // The true argument sends the change notification, as typing would.
        if (c.typed != nullptr)
            target.renameEditor->setText (juce::String::fromUTF8 (c.typed), true);

        pressKey (*target.renameEditor, c.key);
        settle();
        EXPECT_EQ (customNameOf (p), c.customAfter);
        ASSERT_NE (cardOf (p), nullptr);
        // After either Return or Escape, the card no longer has a rename field.
        EXPECT_EQ (cardOf (p)->renameEditor, nullptr) << "the field is gone";
    }
}

TEST_F (TrayTest, AFieldFinishesOnceWhenTheFocusLossFollowsReturnOrEscape)
{
    auto& p = add ("Before");
    open();
    auto& target = card (0);
    // Counts from here on, so every notification seen below comes from the renames.
    HostNotifications notifications (p);

    // Escape, then the focus leaves before the field is gone: the name stays.
    target.startRename();
    target.renameEditor->setText ("Unwanted", true);
    auto* field = target.renameEditor.get();
    pressKey (*field, juce::KeyPress::escapeKey);
    // A focus loss that arrives after Escape, before the field is gone, must not commit the typed
    // text.
    field->focusLost (juce::Component::focusChangedByMouseClick);
    settle();
    EXPECT_EQ (customNameOf (p), "Before");
    EXPECT_EQ (notifications.count, 0);

    // Return, then the focus loss: one rename.
    target.startRename();
    target.renameEditor->setText ("After", true);
    field = target.renameEditor.get();
    pressKey (*field, juce::KeyPress::returnKey);
    field->focusLost (juce::Component::focusChangedByMouseClick);
    settle();
    EXPECT_EQ (customNameOf (p), "After");
    // Exactly one notification, though both Return and the focus loss end the field.
    EXPECT_EQ (notifications.count, 1);

    // The same for a new group.
    target.startNewGroup ({});
    target.groupEditor->setText ("Drums", true);
    field = target.groupEditor.get();
    pressKey (*field, juce::KeyPress::escapeKey);
    field->focusLost (juce::Component::focusChangedByMouseClick);
    settle();
    EXPECT_EQ (groupOf (p), "");
}

TEST_F (TrayTest, NewGroupTakesTheFirstFreeColour)
{
    auto& keys = add ("Keys player", "Keys");
    auto& p = add ("Drummer");
    open();
    settle();
    // The first group, "Keys", takes the first palette colour.
    ASSERT_EQ (colourOf (keys), TrayPanel::groupPalette()[0]);

    auto& target = card (1);
    target.applyGroupChoice (TrayPanel::Card::newGroupItemId, tray->projectGroupNames());
    ASSERT_NE (target.groupEditor, nullptr);
    EXPECT_EQ (target.groupEditor->getText(), "");
    target.groupEditor->setText ("   ", true);
    pressKey (*target.groupEditor, juce::KeyPress::returnKey);
    settle();
    // Return on a blank group name leaves the card without a group.
    EXPECT_EQ (groupOf (p), "") << "an empty name leaves it where it was";

    target.startNewGroup ({});
    target.groupEditor->setText (" Drums ", true);
    pressKey (*target.groupEditor, juce::KeyPress::returnKey);
    settle();
    EXPECT_EQ (groupOf (p), "Drums");
    // "Drums" is stored trimmed and takes the second palette colour, because "Keys" holds the
    // first.
    EXPECT_EQ (colourOf (p), TrayPanel::groupPalette()[1]);

    // Existing groups from the menu, and out of them.
    const auto names = tray->projectGroupNames();
    ASSERT_EQ (names, juce::StringArray ({ "Drums", "Keys" }));
    // Group items are firstGroupItemId plus the group's index in names, so +1 picks "Keys" and the
    // card takes that group's colour.
    target.applyGroupChoice (TrayPanel::Card::firstGroupItemId + 1, names);
    EXPECT_EQ (groupOf (p), "Keys");
    EXPECT_EQ (colourOf (p), colourOf (keys));
    target.applyGroupChoice (TrayPanel::Card::firstGroupItemId + 2, names); // past the names: nothing
    EXPECT_EQ (groupOf (p), "Keys");
    target.applyGroupChoice (TrayPanel::Card::noGroupItemId, names);
    EXPECT_EQ (groupOf (p), "");
    // Without a group, the card's colour is 0.
    EXPECT_EQ (colourOf (p), 0u);
}

TEST_F (TrayTest, ContextMenuItemsAndTheirEnablement)
{
    auto& plain = add();
    auto& rich = add ("Custom", "Keys");
    setTrackName (rich, "Track");
    rich.setLinked (true);
    open();
    const auto names = tray->projectGroupNames();

    {
        SCOPED_TRACE ("no custom name, no group");
        const auto items = itemsOf (cardOf (plain)->makeContextMenu (names));
        // Five top-level items: four commands with ids 10 to 13, and the Group submenu in fourth
        // place.
        ASSERT_EQ (items.size(), 5u);
        EXPECT_EQ (items[0].id, 10);
        EXPECT_EQ (items[0].text, "Open in this window");
        EXPECT_EQ (items[1].id, 11);
        EXPECT_EQ (items[1].text, "Rename" + theme::ellipsis);
        EXPECT_EQ (items[2].id, 12);
        EXPECT_EQ (items[2].text, "Use the track's name");
        EXPECT_FALSE (items[2].enabled);
        EXPECT_FALSE (items[0].hasImage || items[1].hasImage || items[2].hasImage) << "empty icons";
        EXPECT_TRUE (items[3].isSubMenu);
        EXPECT_EQ (items[3].text, "Group");
        EXPECT_EQ (items[4].id, 13);
        EXPECT_EQ (items[4].text, "Link with its group");
        EXPECT_FALSE (items[4].enabled) << "no group";
        EXPECT_TRUE (items[4].hasImage);
    }
    {
        SCOPED_TRACE ("custom and track name, a linked group");
        const auto menu = cardOf (rich)->makeContextMenu (names);
        const auto items = itemsOf (menu);
        // With both a custom and a track name, "Use the track's name" is enabled; in a linked
        // group the link item is enabled and ticked.
        EXPECT_TRUE (items[2].enabled);
        EXPECT_TRUE (items[4].enabled);
        EXPECT_TRUE (items[4].ticked);

        const auto* group = subMenuOf (menu, "Group");
        ASSERT_NE (group, nullptr);
        const auto groupItems = itemsOf (*group);
        ASSERT_EQ (groupItems.size(), 3u);
        // In the submenu, "No group" is id 1, the project's groups follow from id 100 in the order
        // of names, and "New group" is id 2, placed last.
        EXPECT_EQ (groupItems[0].id, 1);
        EXPECT_EQ (groupItems[0].text, "No group");
        EXPECT_FALSE (groupItems[0].ticked);
        EXPECT_EQ (groupItems[1].id, 100);
        EXPECT_EQ (groupItems[1].text, "Keys");
        EXPECT_TRUE (groupItems[1].ticked);
        EXPECT_TRUE (groupItems[1].hasImage) << "the group's colour dot";
        EXPECT_EQ (groupItems[2].id, 2);
        EXPECT_EQ (groupItems[2].text, "New group" + theme::ellipsis);
    }

    // The results.
    auto& card = *cardOf (rich);
    // applyContextChoice runs each command without showing the menu.
    card.applyContextChoice (TrayPanel::Card::useTrackNameItemId, names);
    EXPECT_EQ (customNameOf (rich), "");
    // The link item toggles the link, so the card that was linked is now unlinked.
    card.applyContextChoice (TrayPanel::Card::linkItemId, names);
    EXPECT_FALSE (rich.linked.load());
    card.applyContextChoice (TrayPanel::Card::openItemId, names);
    // opened records each processor the tray was asked to open, in order.
    EXPECT_EQ (opened, std::vector<KivaneProcessor*>{ &rich });
    card.applyContextChoice (TrayPanel::Card::renameItemId, names);
    EXPECT_NE (card.renameEditor, nullptr);
    card.applyContextChoice (TrayPanel::Card::noGroupItemId, names);
    EXPECT_EQ (groupOf (rich), "");
}

TEST_F (TrayTest, ClicksOpenButDragsAndRightClicksDoNot)
{
    add ("A");
    auto& b = add ("B");
    open();
    gui::SyntheticMouse mouse (card (1));

    // The press and the release are 20 px apart, so this is a drag, not a click.
    mouse.press ({ 40.0f, 120.0f });
    mouse.drag ({ 60.0f, 120.0f });
    mouse.release ({ 60.0f, 120.0f });
    EXPECT_TRUE (opened.empty()) << "a drag";

    // A click at the same point opens the second card's instance.
    mouse.click ({ 40.0f, 120.0f });
    EXPECT_EQ (opened, std::vector<KivaneProcessor*>{ &b });
}

TEST_F (TrayTest, RightClickOpensTheMenuAndNeverTheInstance)
{
    KIVANE_REQUIRE_WINDOWS();
    add ("A");
    add ("B");
    open();
    tray->setSize (600, 232);
    // A real window, because the context menu has to appear on the desktop where menuShowing can
    // find it.
    gui::GuiWindow window (*tray);

    // On the pan picture, where no control of the card is.
    const auto inCard =
        (card (1).getPosition() + tray->getViewport().getPosition()).toFloat() + juce::Point<float> (40.0f, 80.0f);
    window.click (inCard, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (gui::waitUntil ([&] { return menuShowing (*tray); })) << "the context menu";
    // Closes the menu so that no popup is left on the desktop for later tests.
    juce::PopupMenu::dismissAllActiveMenus();
    settle();
    EXPECT_TRUE (opened.empty());
}

// The window loses the X focus and gets it back within one click (a window manager that focuses the
// host's window on a click, then the plug-in's window taking the focus back), and a field opened
// from a menu in between took the focus: given the focus back, the window hands it to the control
// that had it before, without telling the field. The field takes it back, and the keys typed then
// reach it. The window's own focus handlers stand for the X server's focus events here.
TEST_F (TrayTest, AFieldOpenedWhileTheWindowGetsTheFocusBackKeepsIt)
{
    KIVANE_REQUIRE_WINDOWS();
    auto& p = add ("Before");
    open();
    tray->setSize (600, 232);
    gui::GuiWindow window (*tray);
    auto* peer = tray->getPeer();
    ASSERT_NE (peer, nullptr);

    struct Case
    {
        const char* what;
        int item; // the card's menu item that opens the field
    };

    for (const auto& c :
         { Case{ "Rename", TrayPanel::Card::renameItemId }, Case{ "New group", TrayPanel::Card::newGroupItemId } })
    {
        SCOPED_TRACE (c.what);
        auto& target = card (0);
        auto& before = tray->getSearch();
        // The search field holds the focus first; after the focus comes back, the window hands it
        // to this control.
        ASSERT_TRUE (window.giveFocusTo (before));

        // Focus loss, the field opening and focus gain, in this order, stand for the X focus going
        // to the host's window and back within one click.
        peer->handleFocusLoss();
        target.applyContextChoice (c.item, tray->projectGroupNames());
        auto* field = c.item == TrayPanel::Card::renameItemId ? target.renameEditor.get() : target.groupEditor.get();
        ASSERT_NE (field, nullptr);
        peer->handleFocusGain();
        ASSERT_TRUE (gui::waitUntil ([field] { return field->hasKeyboardFocus (false); }))
            << "the field has the focus again";

        field->selectAll();
        // Each case types "bus" into its field and presses Return, so the rename and the new group
        // both end up as "bus".
        window.type ("bus");
        EXPECT_EQ (field->getText(), "bus");
        EXPECT_EQ (before.getText(), "") << "nothing reached the control that had the focus before";
        window.pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        settle();
    }

    EXPECT_EQ (customNameOf (p), "bus");
    EXPECT_EQ (groupOf (p), "bus");
}

TEST_F (TrayTest, DoubleClickRenamesOnlyOnTheNameRow)
{
    add ("A");
    open();

    struct Case
    {
        bool compact;
        float y;
        bool renames;
    };

    // In the card view the name row ends between y 29 and y 30; in the compact view it ends
    // between y 23 and y 24.
    for (const auto& c : { Case{ false, 29.0f, true }, Case{ false, 30.0f, false }, Case{ true, 23.0f, true },
                           Case{ true, 24.0f, false } })
    {
        SCOPED_TRACE (juce::String (c.compact ? "compact, y " : "cards, y ") + juce::String (c.y));
        tray->setCompact (c.compact);
        // The mouse is made after the view changes, and on the card as it stands in that view.
        gui::SyntheticMouse mouse (card (0));
        mouse.doubleClick ({ 40.0f, c.y });
        EXPECT_EQ (card (0).renameEditor != nullptr, c.renames);

        // Escape closes the field without renaming, so the next case starts with no field open.
        if (card (0).renameEditor != nullptr)
            pressKey (*card (0).renameEditor, juce::KeyPress::escapeKey);

        settle();
    }
}

TEST_F (TrayTest, PowerLinkAndCrossoverThroughTheCard)
{
    auto& a = add ("A", "Keys");
    auto& b = add ("B", "Keys");
    open();
    auto& card = *cardOf (a);

    // The link button: disabled without a group, its dot while linked.
    EXPECT_TRUE (card.linkButton.isEnabled());
    EXPECT_FALSE (card.linkButton.showDot);
    card.linkButton.triggerClick();
    settle();
    EXPECT_TRUE (a.linked.load());
    EXPECT_TRUE (card.linkButton.showDot);

    // b stays linked while a leaves the group; after a refresh, a's button is disabled and shows
    // no dot.
    b.setLinked (true);
    a.setGroup ({}, 0);
    card.refresh();
    EXPECT_FALSE (card.linkButton.isEnabled());
    EXPECT_FALSE (card.linkButton.showDot);
    // Puts a back in "Keys" so that the drag below moves b as its linked peer.
    a.setGroup ("Keys", 0);
    settle();

    // A drag on the card's pan field moves the linked peer by as much.
    setValue (b, paramIDs::pan, 0.2f);
    gui::SyntheticMouse mouse (card.panField);
    mouse.press ({ 50.0f, 9.0f });
    mouse.drag ({ 50.0f, 9.0f - 24.0f }); // a tenth of the 240 px span: +0.2
    mouse.release ({ 50.0f, 9.0f - 24.0f });
    // a goes up by 0.2 and its linked peer b by the same amount, from 0.2 to 0.4.
    EXPECT_NEAR (valueOf (a, paramIDs::pan), 0.2f, 0.01f);
    EXPECT_NEAR (valueOf (b, paramIDs::pan), 0.4f, 0.01f);

    // The lows field turns X-Over on.
    EXPECT_LT (a.xoverValue(), 0.5f);
    EXPECT_FALSE (card.lowsField.lit);
    gui::SyntheticMouse lows (card.lowsField);
    // One wheel step up on the lows field turns X-Over on.
    lows.wheel ({ 50.0f, 9.0f }, 1.0f);
    EXPECT_GT (a.xoverValue(), 0.5f);
    // The fields' lit flags are read only after a refresh.
    card.refresh();
    EXPECT_TRUE (card.lowsField.lit);
    EXPECT_TRUE (card.xoverField.lit);

    // The power disc bypasses as one complete gesture, and follows the parameter.
    EXPECT_TRUE (card.power.getToggleState());
    card.power.triggerClick();
    settle();
    EXPECT_TRUE (bypassed (a));
    EXPECT_FALSE (card.power.getToggleState());
    setValue (a, paramIDs::bypass, 0.0f);
    settle();
    // Setting the bypass parameter from outside turns the power disc back on.
    EXPECT_TRUE (card.power.getToggleState());
}

TEST_F (TrayTest, CardPainting)
{
    auto& own = add ("Own", "Keys");
    auto& other = add ("Other");
    open();
    settle();

    // The edited card has the accent outline; the others do not.
    edited = &other;
    const auto otherImage = gui::paint (*cardOf (other));
    const auto ownImage = gui::paint (*cardOf (own));
    EXPECT_TRUE (gui::pixelIs (otherImage, 0, 71, theme::accent, 60));
    EXPECT_FALSE (gui::pixelIs (ownImage, 0, 71, theme::accent, 60));

    // The pan picture (12, 48, 68, 58): centre (46, 97), radius 27; the pan dot 0.85 r out.
    setValue (own, paramIDs::pan, 0.0f);
    // 0.85 × 27 is about 23 px, so a centred dot sits at (46, 97 − 23) = (46, 74).
    EXPECT_TRUE (gui::pixelIs (gui::paint (*cardOf (own)), 46, 74, theme::accent, 8)) << "centred pan: straight up";
    setValue (own, paramIDs::pan, 1.0f);
    setValue (own, paramIDs::xover, 1.0f);
    setValue (own, paramIDs::lowsPan, -1.0f);
    auto image = gui::paint (*cardOf (own));
    // Full right puts the dot about 23 px right of the centre: x = 46 + 23 = 69.
    EXPECT_TRUE (gui::pixelIs (image, 69, 95, theme::accent, 8)) << "full right";
    // 0.45 × 27 is about 12 px, so the lows dot at full left sits at x = 46 − 12 = 34.
    EXPECT_TRUE (gui::pixelIs (image, 34, 97, theme::lows, 8)) << "lows dot 0.45 r to the left";
    EXPECT_TRUE (gui::pixelIs (image, 46, 97, theme::well.interpolatedWith (theme::text, 0xe6 / 255.0f), 8));

    // Bypassed: the dots are see-through and the status reads "This one · bypassed".
    setValue (own, paramIDs::bypass, 1.0f);
    image = gui::paint (*cardOf (own));
    // Bypassed, the full-right dot is drawn as the accent blended into the well colour at
    // 0x59/255.
    EXPECT_TRUE (gui::pixelIs (image, 69, 95, theme::well.interpolatedWith (theme::accent, 0x59 / 255.0f), 8));
    EXPECT_FALSE (gui::contains (image, theme::warn, 10, { 12, 28, 168, 14 }));
    EXPECT_TRUE (gui::contains (image, theme::textMuted, 30, { 12, 28, 168, 14 }));

    // Off by Bypass all: the status line is in the warning colour.
    setValue (own, paramIDs::bypass, 0.0f);
    // The instance's own bypass is off, so the status line's warning colour comes only from Bypass
    // all.
    tray->bypassAll();
    image = gui::paint (*cardOf (own));
    EXPECT_TRUE (gui::contains (image, theme::warn, 30, { 12, 28, 168, 14 }));

    // Compact view: the group's strip at the left edge.
    tray->setCompact (true);
    settle();
    image = gui::paint (*cardOf (own));
    // In the compact view the group's colour fills a strip at x 2; the card without a group does
    // not show that colour there.
    EXPECT_TRUE (gui::pixelIs (image, 2, 33, juce::Colour (colourOf (own)), 8));
    EXPECT_FALSE (gui::pixelIs (gui::paint (*cardOf (other)), 2, 33, juce::Colour (colourOf (own)), 30));
}

TEST_F (TrayTest, EachViewMakesItsOwnControlsAndTooltips)
{
    add ("A");
    open();

    // The card view: a tooltip, labelled value fields, the power disc at (156, 8) and the group
    // chip.
    auto& cards = card (0);
    EXPECT_TRUE (cards.getTooltip().startsWith ("Open in this window\nClick to show this Kivane here, with every"));
    EXPECT_TRUE (cards.panField.isVisible());
    EXPECT_EQ (cards.panField.label, "PAN");
    EXPECT_EQ (cards.lowsField.label, "LOWS");
    EXPECT_EQ (cards.xoverField.label, "X-OVER");
    EXPECT_EQ (cards.lowsField.accent, theme::lows);
    EXPECT_TRUE (cards.panField.compact);
    EXPECT_EQ (cards.power.getBounds(), juce::Rectangle<int> (156, 8, 26, 26));
    EXPECT_EQ (cards.chipText(), "No group");

    tray->setCompact (true);
    // The card is fetched again after the view changes, and checked as the compact view builds it.
    auto& compact = card (0);
    EXPECT_TRUE (compact.getTooltip().startsWith ("Open in this window\nClick to show this Kivane here. Right-click"));
    EXPECT_EQ (compact.panField.getParentComponent(), nullptr) << "no value fields in the compact view";
    EXPECT_EQ (compact.power.getParentComponent(), nullptr);
    // In the compact view the power glyph is the card's only child, at (76, 3, 20, 20).
    EXPECT_EQ (compact.getNumChildComponents(), 1) << "the power glyph alone";
    EXPECT_EQ (compact.getChildComponent (0)->getBounds(), juce::Rectangle<int> (76, 3, 20, 20));
}

TEST_F (TrayTest, CrossoverFieldsLightAsTheEditorsDo)
{
    auto& p = add ("A");
    open();
    auto& c = card (0);

    struct Case
    {
        float xover, method, band;
        bool lowsLit, xoverLit;
    };

    // Each case sets xover, method and delayBand, then checks which of the two fields lights.
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, false, false }, // volume only
        { 0.0f, 1.0f, 0.0f, false, true },  // a delay on the lows needs the split
        { 0.0f, 2.0f, 2.0f, false, true },  // on the highs too
        { 0.0f, 2.0f, 1.0f, false, false }, // a delay on both bands does not
        { 1.0f, 0.0f, 1.0f, true, true },   // X-Over on
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.xover) + " " + juce::String (k.method) + " " + juce::String (k.band));
        setValue (p, paramIDs::xover, k.xover);
        setValue (p, paramIDs::method, k.method);
        setValue (p, paramIDs::delayBand, k.band);
        // The fields' lit flags are read only after a refresh.
        c.refresh();
        EXPECT_EQ (c.lowsField.lit, k.lowsLit);
        EXPECT_EQ (c.xoverField.lit, k.xoverLit);
    }
}
