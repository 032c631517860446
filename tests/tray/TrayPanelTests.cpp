/*
 * Tests the tray panel, which lists the instances of one project as cards. It covers group colours
 * settled against a ten-entry palette, the group filter and the search that decide which instances
 * are shown, and card and header layout in the full and compact views. It also covers Bypass all
 * with its Restore, separating a project, and cards surviving registry updates and destroyed
 * instances. Each test builds instances with the fixture's add, opens the tray with open and calls
 * settle. settle pumps messages so registry updates and deferred calls have run before the checks.
 */
#include "TrayTestSupport.h"

#include "ui/Theme.h"

#include <atomic>
#include <thread>

using namespace kivane;
using namespace kivane::testing;

namespace
{
// Palette entry i. The index is cast for the array lookup, so i must stay within 0..9.
juce::uint32 palette (int i) { return TrayPanel::groupPalette()[(size_t) i]; }

// Bounds of the visible cards only, in card order. Cards hidden by the filter or the search are
// skipped, so the size equals the number of shown instances.
std::vector<juce::Rectangle<int>> visibleCardBounds (TrayPanel& tray)
{
    std::vector<juce::Rectangle<int>> bounds;

    for (const auto& c : tray.getCards())
        if (c->isVisible())
            bounds.push_back (c->getBounds());

    return bounds;
}
} // namespace

// The whole array is compared, so order matters: the colour tests below pick entries by position.
TEST_F (TrayTest, PaletteHoldsTheTenGroupColoursInOrder)
{
    const std::array<juce::uint32, 10> expected{ 0xffa78bfa, 0xfff0776b, 0xfff5b54a, 0xff2dd4bf, 0xfff472b6,
                                                 0xfffb923c, 0xff818cf8, 0xff67e8f9, 0xffd9e36a, 0xffc084fc };
    EXPECT_EQ (TrayPanel::groupPalette(), expected);
}

TEST_F (TrayTest, ColourSettlingGivesEveryGroupOneColourOfItsOwn)
{
    // Opaque colours are negative as signed 32-bit numbers; they still count as set.
    auto& keeps = add ("A", "Keys", palette (1));
    // Pads asks for the same entry as Keys. Keys is first in registry order, so Keys keeps entry 1
    // and Pads is moved to the first free entry, 0.
    auto& clash = add ("B", "Pads", palette (1));
    // Drums sets no colour and gets the next free entry, 2, since 0 and 1 are taken. With 0, 1 and
    // 2 in use, a new name gets 3.
    auto& unset = add ("C", "Drums");
    auto& stray = add ("D", "Keys", palette (4)); // a second member of Keys with another colour

    open();
    settle();

    EXPECT_EQ (colourOf (keeps), palette (1)) << "the first group in registry order keeps its colour";
    EXPECT_EQ (colourOf (clash), palette (0)) << "the second takes the first free palette colour";
    EXPECT_EQ (colourOf (unset), palette (2));
    EXPECT_EQ (colourOf (stray), palette (1)) << "every member carries its group's colour";

    EXPECT_EQ (tray->groupColourFor ("Keys"), palette (1));
    EXPECT_EQ (tray->groupColourFor ("New"), palette (3)) << "a new name gets the first colour nobody uses";
}

// Eleven uncoloured groups G0..G10 and one custom-coloured group. G0..G9 take entries 0..9. G10
// finds no free entry and takes (10 colours in use) mod 10 = 0. A further name, with 12 groups, is
// given 12 mod 10 = 2.
TEST_F (TrayTest, ColourSettlingPastTenGroups)
{
    std::vector<KivaneProcessor*> members;

    for (int i = 0; i < 11; ++i)
        members.push_back (&add ({}, "G" + juce::String (i)));

    auto& custom = add ({}, "Custom", 0xff102030);
    open();
    settle();

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (colourOf (*members[(size_t) i]), palette (i)) << i;

    EXPECT_EQ (colourOf (*members[10]), palette (0)) << "entry (colours in use) mod 10";
    EXPECT_EQ (colourOf (custom), 0xff102030u) << "a set colour is kept once the palette is used up";
    EXPECT_EQ (tray->groupColourFor ("Another"), palette (12 % 10)) << "entry (number of groups) mod 10";
}

// Natural order ignores case and compares numbers by value, so "bass" comes before "Group 2" and
// "Group 2" before "Group 10". "All groups" is ID 1 and the groups follow from ID 2 in that order,
// so ID 3 is "Group 2".
TEST_F (TrayTest, GroupFilterListsTheGroupsInNaturalOrder)
{
    auto& own = add();
    open();
    auto& box = tray->getGroupFilterBox();

    EXPECT_EQ (tray->getCards().size(), 1u);
    EXPECT_EQ (tray->getInstanceCount(), 1);
    EXPECT_EQ (box.getNumItems(), 1);
    EXPECT_EQ (box.getItemText (0), "All groups");
    EXPECT_FALSE (box.isEnabled()) << "no group in the project";

    add ({}, "Group 10");
    add ({}, "Group 2");
    add ({}, "bass");
    settle();

    ASSERT_EQ (box.getNumItems(), 4);
    EXPECT_TRUE (box.isEnabled());
    EXPECT_EQ (tray->projectGroupNames(), juce::StringArray ({ "bass", "Group 2", "Group 10" }));

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (box.getItemId (i + 1), i + 2);
        EXPECT_EQ (box.getItemText (i + 1), tray->projectGroupNames()[i]);
    }

    box.setSelectedId (3); // "Group 2"
    settle();
    EXPECT_EQ (tray->getGroupFilter(), "Group 2");
    EXPECT_EQ (tray->shownInstances().size(), 1u);

    // The group goes away: the filter falls back to all groups.
    for (auto& p : instances)
        if (groupOf (*p) == "Group 2")
            p->setGroup ({}, 0);

    // Once no instance is in "Group 2", settling clears the filter, selects ID 1 again and shows
    // all four instances.
    settle();
    EXPECT_EQ (tray->getGroupFilter(), "");
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (tray->shownInstances().size(), 4u);
    (void) own;
}

TEST_F (TrayTest, SearchIgnoresCaseAndSpacesAndLooksAtNameAndGroup)
{
    add ("Lead Vocal");
    add ("Guitar", "Strings");
    add ("Bass");
    open();

    struct Case
    {
        const char* text;
        size_t shown;
        const char* label;
    };

    // Surrounding spaces are trimmed, so "  vocal " finds "Lead Vocal". "STRING" matches the group
    // "Strings", and "a" is in every name. The button reads "Bypass all" only for an empty search;
    // any other text gives "Bypass these", even with nothing shown.
    const Case cases[] = {
        { "", 3, "Bypass all" },         { "  vocal ", 1, "Bypass these" },
        { "STRING", 1, "Bypass these" }, // the group's name
        { "a", 3, "Bypass these" },      { "zither", 0, "Bypass these" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        tray->getSearch().setText (c.text, true);
        settle();
        EXPECT_EQ (tray->shownInstances().size(), c.shown);
        EXPECT_EQ (visibleCardBounds (*tray).size(), c.shown);
        EXPECT_EQ (tray->getBypassAllButton().getButtonText(), c.label);
    }
}

TEST_F (TrayTest, EmptyTextsShowWhenNoCardDoes)
{
    add ("Lead Vocal");
    open();

    // The text is drawn in the muted colour in the middle of the view.
    const auto viewArea = tray->getViewport().getBounds().withSizeKeepingCentre (400, 20);
    // Counts muted-colour pixels, within a tolerance of 40, in a 400 x 20 strip centred on the
    // viewport. There are none while a card shows, and more than 20 once the no-match text is
    // drawn.
    const auto noText = gui::countPixels (gui::paint (*tray), theme::textMuted, 40, viewArea);
    EXPECT_EQ (noText, 0) << "a card shows";

    tray->getSearch().setText ("zither", true);
    settle();
    const auto noMatch = gui::countPixels (gui::paint (*tray), theme::textMuted, 40, viewArea);
    EXPECT_GT (noMatch, 20) << "\"No Kivane matches.\"";

    tray->getSearch().setText ({}, true);
    settle();
    EXPECT_EQ (gui::countPixels (gui::paint (*tray), theme::textMuted, 40, viewArea), 0);
}

// In the cards view each card is 192 x 142 with a 16 px gap, so each step is 208. The holder is 7
// * 208 - 16 = 1440 wide, wider than the 980 px viewport (1060 less 40 on each side), so the row
// scrolls.
TEST_F (TrayTest, CardsArePlacedInARowInBothViews)
{
    for (int i = 0; i < 7; ++i)
        add ("K" + juce::String (i));

    open();
    auto bounds = visibleCardBounds (*tray);
    ASSERT_EQ (bounds.size(), 7u);

    for (size_t i = 0; i < bounds.size(); ++i)
        EXPECT_EQ (bounds[i], juce::Rectangle<int> ((int) i * 208, 0, 192, 142));

    EXPECT_EQ (tray->getViewport().getBounds(), juce::Rectangle<int> (40, 58, 980, 150));
    EXPECT_EQ (tray->getCardsHolder().getWidth(), 7 * 208 - 16);
    EXPECT_EQ (tray->getCardsHolder().getHeight(), 142);

    tray->getSearch().setText ("K3", true);
    settle();
    const std::vector<juce::Rectangle<int>> one{ { 0, 0, 192, 142 } };
    EXPECT_EQ (visibleCardBounds (*tray), one) << "shown cards close up";
    // With one card left the holder is no narrower than the viewport's visible width.
    EXPECT_EQ (tray->getCardsHolder().getWidth(), tray->getViewport().getMaximumVisibleWidth());
    tray->getSearch().setText ({}, true);
    settle();

    // Compact cards are 100 x 66 with a step of 116. Seven of them take 7 * 116 - 16 = 796, less
    // than 980, so the holder takes the viewport's width instead.
    tray->setCompact (true);
    bounds = visibleCardBounds (*tray);
    ASSERT_EQ (bounds.size(), 7u);

    for (size_t i = 0; i < bounds.size(); ++i)
        EXPECT_EQ (bounds[i], juce::Rectangle<int> ((int) i * 116, 0, 100, 66));

    EXPECT_EQ (tray->getViewport().getHeight(), 74);
    EXPECT_EQ (tray->getCardsHolder().getWidth(), 980) << "the viewport's width when the cards are narrower";
}

// The header row ends at 1020, 40 px in from the tray's 1060. From the right come a 26 px item, an
// 8 px gap and the 112 px Bypass all button, which starts at 874. The view switch, 58 wide, ends
// further left at 472 + 58 = 530.
TEST_F (TrayTest, HeaderRowFillsFromTheRightAndSqueezesTheViewSwitchFirst)
{
    add();
    open();
    EXPECT_EQ (tray->getBypassAllButton().getBounds(), juce::Rectangle<int> (1020 - 26 - 8 - 112, 16, 112, 26));
    EXPECT_EQ (tray->getViewSwitch().getBounds(),
               juce::Rectangle<int> (1020 - 26 - 112 - 140 - 180 - 32 - 58, 16, 58, 26));

    // 26 + 112 + 140 + 180 and the gaps take 490 of the row: 30 are left for the view switch.
    tray->setSize (80 + 490 + 30, 232);
    EXPECT_EQ (tray->getViewSwitch().getWidth(), 30);
    EXPECT_EQ (tray->getSearch().getWidth(), 180);

    // With a 260 px row the view switch and the search shrink to nothing first. The group filter
    // gets 260 - 26 - 112 - 16 = 106, and Bypass all keeps its 112.
    tray->setSize (80 + 260, 232);
    EXPECT_EQ (tray->getViewSwitch().getWidth(), 0);
    EXPECT_EQ (tray->getSearch().getWidth(), 0);
    EXPECT_EQ (tray->getGroupFilterBox().getWidth(), 260 - 26 - 112 - 16);
    EXPECT_EQ (tray->getBypassAllButton().getWidth(), 112);
}

// byHand is already off before Bypass all. Bypass all turns off the other three and marks only
// those with bypassedByGroup, so the button offers to restore 3.
TEST_F (TrayTest, BypassAllAndRestore)
{
    auto& a = add ("A");
    auto& byHand = add ("B");
    auto& c = add ("C");
    auto& d = add ("D");
    open();

    setValue (byHand, paramIDs::bypass, 1.0f);
    auto& button = tray->getBypassAllButton();
    EXPECT_EQ (button.getButtonText(), "Bypass all");

    tray->bypassAll();

    struct Expect
    {
        KivaneProcessor* p;
        bool off, byGroup;
    };

    auto check = [&] (std::initializer_list<Expect> table)
    {
        for (const auto& e : table)
        {
            SCOPED_TRACE (e.p->getDisplayName());
            EXPECT_EQ (bypassed (*e.p), e.off);
            EXPECT_EQ (e.p->bypassedByGroup.load(), e.byGroup);
            EXPECT_FALSE (e.p->bypassAllGuard.load()) << "the guard is put back";
        }
    };

    {
        SCOPED_TRACE ("after Bypass all");
        check ({ { &a, true, true }, { &byHand, true, false }, { &c, true, true }, { &d, true, true } });
        EXPECT_EQ (button.getButtonText(), "Restore 3");
        EXPECT_TRUE (button.getTooltip().startsWith ("Restore\n"));
    }

    // Power on by hand: that one drops out of Restore.
    setValue (c, paramIDs::bypass, 0.0f);
    settle();
    check ({ { &c, false, false } });
    // The timer callback is called directly to refresh the button text. c was powered on by hand,
    // so it has lost its mark and the count drops to 2.
    tray->timerCallback();
    EXPECT_EQ (button.getButtonText(), "Restore 2");

    // Off again by hand: it stays out of Restore.
    setValue (c, paramIDs::bypass, 1.0f);
    // With the button showing Restore, this call restores. a and d come back on. byHand and c stay
    // off because neither carries the group mark.
    tray->bypassAll();

    {
        SCOPED_TRACE ("after Restore");
        check ({ { &a, false, false }, { &byHand, true, false }, { &c, true, false }, { &d, false, false } });
        EXPECT_EQ (button.getButtonText(), "Bypass all");
    }
}

// ID 2 is the first group in natural order, "Keys", so only `shown` is in view. The listener
// counts gestures on `shown`: one begin and one end mean the bypass change is wrapped in a single
// gesture.
TEST_F (TrayTest, BypassAllActsOnTheShownInstancesInOneGestureEach)
{
    auto& shown = add ("Shown", "Keys");
    auto& hidden = add ("Hidden", "Pads");
    open();

    int begins = 0, ends = 0;
    struct GestureCounter : juce::AudioProcessorListener
    {
        int &begins, &ends;
        GestureCounter (int& b, int& e) : begins (b), ends (e) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    } counter (begins, ends);
    shown.addListener (&counter);

    tray->getGroupFilterBox().setSelectedId (2); // "Keys"
    settle();
    EXPECT_EQ (tray->getBypassAllButton().getButtonText(), "Bypass these");
    tray->bypassAll();
    shown.removeListener (&counter);

    EXPECT_TRUE (bypassed (shown));
    EXPECT_FALSE (bypassed (hidden)) << "filtered out";
    EXPECT_EQ (begins, 1);
    EXPECT_EQ (ends, 1);
}

TEST_F (TrayTest, SeparationTakesTheInstancesActiveWithinTwoSeconds)
{
    auto& own = add ("Own");
    auto& recent = add ("Recent");
    auto& silent = add ("Silent");
    auto& never = add ("Never");
    KivaneProcessor elsewhere; // another project, however active
    inProject (elsewhere, "elsewhere");
    open (&own);

    // The window is under two seconds. recent, 1999 ms before now, goes along; silent, exactly
    // 2000 ms before, stays. never, at 0, stays too. own moves regardless of its time. elsewhere
    // is in another project, so its recent activity is ignored.
    const auto now = 100000.0;
    own.lastActiveMs = 0.0; // the own instance always goes with the tray
    recent.lastActiveMs = now - 1999.0;
    silent.lastActiveMs = now - 2000.0;
    never.lastActiveMs = 0.0;
    elsewhere.lastActiveMs = now;

    tray->separateProjectAt (now);
    settle();

    const auto newId = own.projectKey();
    EXPECT_NE (newId, project);
    // The new key is 32 lowercase hex characters and differs from the old one. The tray follows
    // own into the new project, so it then counts two instances.
    EXPECT_EQ (newId.length(), 32);
    EXPECT_TRUE (newId.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (recent.projectKey(), newId);
    EXPECT_EQ (silent.projectKey(), project);
    EXPECT_EQ (never.projectKey(), project);
    EXPECT_EQ (elsewhere.projectKey(), "elsewhere");

    EXPECT_EQ (tray->getInstanceCount(), 2) << "the tray follows its own instance";
    EXPECT_EQ (tray->getCards().size(), 2u);
}

TEST_F (TrayTest, ViewSwitchChangesTheViewAndTellsTheEditor)
{
    auto& own = add ("Own");
    add ("Other");
    open();
    int layoutChanges = 0;
    tray->onLayoutChange = [&] { ++layoutChanges; };

    auto& view = tray->getViewSwitch();
    EXPECT_FALSE (view.compact);
    gui::SyntheticMouse mouse (view);

    // A click on the half that is already chosen changes nothing and does not call onLayoutChange.
    mouse.click ({ 10.0f, 10.0f }); // the cards half, already shown
    EXPECT_EQ (layoutChanges, 0);

    const auto* before = &card (0);
    mouse.click ({ (float) view.getWidth() / 2.0f, 10.0f }); // the middle counts as compact
    EXPECT_TRUE (tray->compact);
    EXPECT_TRUE (view.compact);
    EXPECT_TRUE (own.trayCompact) << "kept with the instance";
    EXPECT_EQ (layoutChanges, 1);
    ASSERT_EQ (tray->getCards().size(), 2u);
    EXPECT_TRUE (card (0).compact);
    // Switching the view rebuilds the cards, so the first card is a new object with compact
    // bounds. The view is stored on the instance as trayCompact, so a tray built later opens
    // compact.
    EXPECT_NE (&card (0), before) << "the cards are made again for the view";
    EXPECT_EQ (card (0).getBounds(), juce::Rectangle<int> (0, 0, 100, 66));

    TrayPanel again (own);
    EXPECT_TRUE (again.compact) << "a new tray opens in the instance's view";
}

TEST_F (TrayTest, ViewSwitchTooltips)
{
    // A switch built for the cards view, at its header size of 58 x 26.
    TrayPanel::ViewSwitch view (false);
    view.setSize (58, 26);
    EXPECT_TRUE (view.getTooltip().startsWith ("View\n"));
}

TEST_F (TrayTest, WorksBeforeTheEditorSetsItsCallbacks)
{
    auto& own = add ("Own", "Keys");
    add ("Other", "Keys");
    // Passing false leaves getEditing, onOpen and menuLookAndFeel unset on the tray.
    open (&own, false);

    // Everything the callbacks serve runs without them: painting asks for the edited instance,
    // a click and "Open in this window" for onOpen, a view change for onLayoutChange.
    EXPECT_NO_THROW (gui::paint (*tray));
    gui::SyntheticMouse mouse (card (1));
    EXPECT_NO_THROW (mouse.click ({ 100.0f, 120.0f }));
    EXPECT_NO_THROW (card (1).applyContextChoice (TrayPanel::Card::openItemId, {}));
    EXPECT_NO_THROW (tray->timerCallback());
    EXPECT_NO_THROW (tray->setCompact (true));
    EXPECT_NO_THROW (gui::paint (*tray));
}

TEST_F (TrayTest, AnInstanceDestroyedWhileItsCardShows)
{
    add ("A");
    add ("B");
    add ("C");
    open();
    ASSERT_EQ (tray->getCards().size(), 3u);

    // Destroying B removes its card before any message is pumped. C closes up to x = 208, one card
    // step.
    instances.erase (instances.begin() + 1); // B goes, synchronously out of the tray
    ASSERT_EQ (tray->getCards().size(), 2u);
    EXPECT_EQ (card (0).getDisplayName(), "A");
    EXPECT_EQ (card (1).getDisplayName(), "C");
    EXPECT_EQ (tray->getInstanceCount(), 2);
    EXPECT_EQ (card (1).getX(), 208) << "the others close up";

    // The timer, a paint and a settle afterwards must not bring B's card back.
    tray->timerCallback();
    gui::paint (*tray);
    settle();
    EXPECT_EQ (tray->getCards().size(), 2u);
}

TEST_F (TrayTest, RegistryUpdatesKeepTheCardsAndWhatIsBeingTyped)
{
    auto& a = add ("A");
    auto& b = add ("B");
    open();

    // The card under edit keeps its identity through the registry updates below. Its half-typed
    // rename and new-group texts survive, and Return then commits "Half typ" to b.
    auto* kept = &card (1);
    kept->startRename();
    ASSERT_NE (kept->renameEditor, nullptr);
    kept->renameEditor->setText ("Half typ", true);

    kept->startNewGroup ({});
    kept->groupEditor->setText ("Dru", true);

    // A rename in another window, a track rename from the host and a new instance.
    a.setCustomName ("Renamed elsewhere");
    setTrackName (b, "Track 2");
    add ("New one");
    settle();

    ASSERT_EQ (tray->getCards().size(), 3u);
    EXPECT_EQ (&card (1), kept);
    ASSERT_NE (kept->renameEditor, nullptr);
    EXPECT_EQ (kept->renameEditor->getText(), "Half typ");
    ASSERT_NE (kept->groupEditor, nullptr);
    EXPECT_EQ (kept->groupEditor->getText(), "Dru");

    kept->renameEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();
    EXPECT_EQ (customNameOf (b), "Half typ");
    EXPECT_EQ (card (0).getDisplayName(), "Renamed elsewhere");
}

TEST_F (TrayTest, AnInstanceDestroyedOnAHostThreadLeavesTheTray)
{
    add ("A");
    add ("B");
    open();
    // The instance is moved out of `instances` first, so the fixture's destructor does not destroy
    // it a second time.
    auto going = std::move (instances.back());
    instances.pop_back();

    std::atomic<bool> done{ false };
    std::thread host (
        [&]
        {
            going.reset();
            done = true;
        });

    // The message thread goes on painting and refreshing the cards meanwhile.
    EXPECT_TRUE (gui::waitUntil (
        [&]
        {
            tray->timerCallback();
            gui::paint (*tray);
            return done.load();
        },
        5000));
    host.join();

    ASSERT_EQ (tray->getCards().size(), 1u);
    EXPECT_EQ (card (0).getDisplayName(), "A");
    EXPECT_EQ (tray->getInstanceCount(), 1);
}
