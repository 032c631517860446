/*
 * Shows every instance that shares this processor's project as a row of cards, with a header row
 * that holds the view switch, a search field, a group filter, a Bypass all button and a More menu.
 * rebuild() reconciles the cards with the registry's instances for the project: it settles group
 * colours, keeps the cards it can, refills the group filter and lays everything out again.
 * layoutCards() shows only the cards that pass the search and group filter, and Bypass all acts on
 * exactly that same set. A timer refreshes the cards and the button label. As a registry watcher,
 * the panel drops a card when its instance goes. separateProject() moves this instance, and
 * recently active instances that share its project id, to a new id.
 */
#include "editor/TrayPanel.h"

#include "editor/AddIconItem.h"
#include "editor/TrayCard.h"
#include "editor/TrayDrawing.h"
#include "panels/ButtonKind.h"
#include "ui/IconPath.h"
#include "ui/Theme.h"

#include <algorithm>
#include <map>

namespace kivane
{
namespace
{
    using trayDrawing::lightened;
    using trayDrawing::strokeIcon;

    // Header row: its place, the gap between its items and their widths, from the right.
    constexpr int sideMargin = 40, headerTop = 16, headerHeight = 26, headerGap = 8;
    // These widths are handed out from the right by resized(): More, Bypass all, group filter,
    // search, then the view switch.
    constexpr int moreWidth = 26, bypassAllWidth = 112, groupFilterWidth = 140, searchWidth = 180, viewSwitchWidth = 58;
    constexpr int viewportTop = 58, scrollBarThickness = 6;
    // The view's height: a row, the scroll bar, and more room in the cards view.
    constexpr int viewRowHeight = 68, cardsViewExtraHeight = 76;

    // Group filter ids: "All groups", then the names from this id on.
    constexpr int allGroupsItemId = 1, firstGroupFilterItemId = 2;

    const juce::String titleText{ "KIVANES IN THIS PROJECT" };

    // Reads the group name and colour under the instance's stateLock, so the pair comes from one
    // moment; the name is returned through the out parameter.
    juce::uint32 groupColourOf (KivaneProcessor& p, juce::String& name)
    {
        const juce::ScopedLock sl (p.stateLock);
        name = p.groupName;
        return p.groupColour;
    }

    // Only on the message thread; when called from any other thread the host is not told.
    void tellHostOfStateChange (KivaneProcessor& p)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            p.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    }

    /** Sets "bypass" as one complete host gesture with the Bypass all guard held. */
    void setBypassGuarded (KivaneProcessor& p, float value)
    {
        // Restores the guard's earlier value rather than false, so a guard that an outer caller
        // already holds stays held after this call.
        auto* param = p.parameters.getParameter (paramIDs::bypass);
        const auto wasGuarded = p.bypassAllGuard.exchange (true);
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        param->endChangeGesture();
        p.bypassAllGuard.store (wasGuarded);
    }

    // The parameter's real value, not its normalised one, decides: anything above 0.5 counts as
    // bypassed.
    bool isBypassedNow (const KivaneProcessor& p)
    {
        const auto* param = p.parameters.getParameter (paramIDs::bypass);
        return param->convertFrom0to1 (param->getValue()) > 0.5f;
    }
} // namespace

//==============================================================================
void styleInlineEditor (juce::TextEditor& editor, const KivaneFonts& fonts, const juce::String& placeholder)
{
    // setFont only affects text typed later, so applyFontToAllText also restyles any text already
    // in the field.
    const auto font = fonts.makeFont (12.0f, 400);
    editor.setTextToShowWhenEmpty (placeholder, theme::textFaint);
    editor.setFont (font);
    editor.applyFontToAllText (font);
    editor.setJustification (juce::Justification::centredLeft);
    editor.setIndents (9, 0);
    editor.setColour (juce::TextEditor::backgroundColourId, theme::well);
    editor.setColour (juce::TextEditor::textColourId, theme::text);
    editor.setColour (juce::TextEditor::outlineColourId, theme::border);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, theme::accent);
    editor.setColour (juce::TextEditor::highlightColourId, theme::hover);
    editor.setColour (juce::TextEditor::highlightedTextColourId, theme::text);
}

//==============================================================================
const std::array<juce::uint32, TrayPanel::paletteSize>& TrayPanel::groupPalette()
{
    // The order counts: settleGroupColours and groupColourFor both hand out the first entry that
    // no group uses yet.
    static const std::array<juce::uint32, paletteSize> palette{ 0xffa78bfa, 0xfff0776b, 0xfff5b54a, 0xff2dd4bf,
                                                                0xfff472b6, 0xfffb923c, 0xff818cf8, 0xff67e8f9,
                                                                0xffd9e36a, 0xffc084fc };
    return palette;
}

//==============================================================================
TrayPanel::TrayPanel (KivaneProcessor& ownProcessor) :
    processor (ownProcessor),
    compact (ownProcessor.trayCompact),
    registry (InstanceRegistry::shared()),
    fonts (sharedFonts()),
    moreButton ("More", makeIconPath ({ "M5 12h.01", "M12 12h.01", "M19 12h.01" }))
{
    // The switch starts with the stored view, and its changes go through setCompact, which
    // persists them and rebuilds.
    viewSwitch = std::make_unique<ViewSwitch> (compact);
    viewSwitch->onChange = [this] (bool v) { setCompact (v); };
    addAndMakeVisible (*viewSwitch);

    styleInlineEditor (search, *fonts, "Find a Kivane");
    // Bypass all acts on the shown cards, so its label has to follow the search as well as the
    // layout.
    search.onTextChange = [this]
    {
        layoutCards();
        updateBypassAllButton();
    };
    search.setTooltip ("Find\nShows only the Kivanes whose name or group has this in it.");
    addAndMakeVisible (search);

    groupFilterBox.setTooltip ("Group\nShows one group's Kivanes, or all of them. Bypass all then acts on the ones "
                               "shown.");
    groupFilterBox.onChange = [this]
    {
        // "All groups" has the only id below firstGroupFilterItemId and clears the filter; any
        // other item's text becomes the group name that cards must match.
        groupFilter =
            groupFilterBox.getSelectedId() < firstGroupFilterItemId ? juce::String() : groupFilterBox.getText();
        layoutCards();
        updateBypassAllButton();
    };
    addAndMakeVisible (groupFilterBox);

    setButtonKind (bypassAllButton, "secondary");
    bypassAllButton.onClick = [this] { bypassAll(); };
    addAndMakeVisible (bypassAllButton);

    moreButton.bare = true;
    moreButton.setTooltip ("More\nSeparate this project's Kivanes from another project open beside it.");
    moreButton.onClick = [this] { showMore(); };
    addAndMakeVisible (moreButton);

    // false: the viewport does not own cardsHolder, which is a member of this panel.
    viewport.setViewedComponent (&cardsHolder, false);
    viewport.setScrollBarsShown (false, true);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);

    // The watcher is registered before the first rebuild, so instanceRemoved already covers every
    // card that rebuild makes.
    registry->addWatcher (this);
    rebuild();
    startTimer (refreshIntervalMs);
}

TrayPanel::~TrayPanel()
{
    // The timer stops first so that no refresh can run over cards that are being destroyed.
    stopTimer();
    cards.clear();

    // Only now: while cards are bound to other instances' parameters, a host thread that destroys
    // one of those instances must wait for the message thread, and it does so only for a watcher.
    registry->removeWatcher (this);
}

KivaneProcessor* TrayPanel::editingInstance() const { return getEditing ? getEditing() : nullptr; }

std::vector<KivaneProcessor*> TrayPanel::projectInstances() const
{
    return registry->instancesInProject (processor.projectKey());
}

//==============================================================================
void TrayPanel::settleGroupColours (const std::vector<KivaneProcessor*>& instances)
{
    // The first pass walks the instances in order, and the first instance of each group decides
    // its colour: it keeps its own if that is set and not yet taken, otherwise it gets the first
    // unused palette colour. For example, if two groups both hold 0xfff0776b, the first keeps it
    // and the second gets 0xffa78bfa.
    std::map<juce::String, juce::uint32> colourOfGroup;
    std::vector<juce::uint32> inUse;
    const auto& palette = groupPalette();
    auto used = [&] (juce::uint32 c) { return std::find (inUse.begin(), inUse.end(), c) != inUse.end(); };

    for (auto* p : instances)
    {
        juce::String name;
        const auto c = groupColourOf (*p, name);

        // Ungrouped instances are skipped, and so is any group whose colour has already been
        // chosen.
        if (name.isEmpty() || colourOfGroup.count (name) != 0)
            continue;

        // Colours compare as unsigned ARGB: every opaque colour is "set", whatever its sign as int.
        auto chosen = c;

        if (!isColourSet (c) || used (c))
        {
            const auto free =
                std::find_if (palette.begin(), palette.end(), [&] (juce::uint32 p2) { return !used (p2); });

            if (free != palette.end())
                chosen = *free;
            else if (!isColourSet (c))
                chosen = palette[inUse.size() % (size_t) paletteSize];
        }

        colourOfGroup[name] = chosen;
        inUse.push_back (chosen);
    }

    for (auto* p : instances)
    {
        juce::String name;
        const auto c = groupColourOf (*p, name);

        // The second pass writes only where an instance disagrees, so once the colours have
        // settled a rebuild changes nothing.
        if (name.isNotEmpty() && c != colourOfGroup[name])
            p->setGroup (name, (int) colourOfGroup[name]);
    }
}

void TrayPanel::rebuild()
{
    // Colours are settled before the instances are read for the cards, so the cards and the filter
    // see the settled groups.
    settleGroupColours (projectInstances());

    const auto instances = projectInstances();
    instanceCount = (int) instances.size();

    // Cards whose instance is still in the project stay, with their open fields and gestures;
    // the others go, and new instances get new cards.
    std::vector<std::unique_ptr<Card>> kept;
    kept.reserve (instances.size());

    for (size_t i = 0; i < instances.size(); ++i)
    {
        auto* p = instances[i];
        // A card is reused only if its view mode matches as well, so switching views replaces
        // every card.
        const auto found = std::find_if (cards.begin(), cards.end(),
                                         [&] (const std::unique_ptr<Card>& c)
                                         { return c != nullptr && &c->processor == p && c->compact == compact; });
        std::unique_ptr<Card> card;

        if (found != cards.end())
        {
            card = std::move (*found);
            // The index is 1-based and feeds the default name "Kivane " plus index.
            card->index = (int) i + 1;
            card->repaint();
        }
        else
        {
            card = std::make_unique<Card> (*this, *p, (int) i + 1, compact);
            // New cards stay hidden until layoutCards decides whether they pass the filters.
            card->setVisible (false);
            cardsHolder.addChildComponent (*card);
        }

        kept.push_back (std::move (card));
    }

    // After the swap, kept holds only the cards left unmatched, and clearing it destroys them.
    std::swap (cards, kept);
    kept.clear(); // the cards of instances that left the project

    // The filter is refilled first because it may reset groupFilter, and resized() then lays out
    // the cards with the final filter.
    refillGroupFilter();
    resized();
    updateBypassAllButton();
    repaint();
}

void TrayPanel::refillGroupFilter()
{
    const auto names = projectGroupNames();
    // Cleared and refilled without notification so that onChange does not run halfway through;
    // names[i] gets the id i + firstGroupFilterItemId.
    groupFilterBox.clear (juce::dontSendNotification);
    groupFilterBox.addItem ("All groups", allGroupsItemId);

    for (int i = 0; i < names.size(); ++i)
        groupFilterBox.addItem (names[i], i + firstGroupFilterItemId);

    const auto at = names.indexOf (groupFilter);

    // The selection survives only if its group still exists; otherwise the filter falls back to
    // all groups.
    if (groupFilter.isNotEmpty() && at >= 0)
    {
        groupFilterBox.setSelectedId (at + firstGroupFilterItemId, juce::dontSendNotification);
    }
    else
    {
        groupFilter = {};
        groupFilterBox.setSelectedId (allGroupsItemId, juce::dontSendNotification);
    }

    // With no groups there is nothing to filter by, so the box is disabled.
    groupFilterBox.setEnabled (!names.isEmpty());
}

juce::StringArray TrayPanel::projectGroupNames() const
{
    juce::StringArray names;

    for (auto* p : projectInstances())
    {
        juce::String name;
        groupColourOf (*p, name);

        if (name.isNotEmpty())
            names.addIfNotAlreadyThere (name);
    }

    // A natural sort puts "Group 2" before "Group 10".
    names.sortNatural();
    return names;
}

// Returns the colour that an instance of the named group already holds; failing that, the first
// palette colour no group holds; failing that, the palette entry at the group count modulo
// paletteSize.
juce::uint32 TrayPanel::groupColourFor (const juce::String& name) const
{
    const auto instances = projectInstances();
    std::vector<juce::uint32> taken;

    for (auto* p : instances)
    {
        juce::String group;
        const auto c = groupColourOf (*p, group);

        if (group.isNotEmpty() && group == name && isColourSet (c))
            return c;

        if (group.isNotEmpty() && isColourSet (c))
            taken.push_back (c);
    }

    for (auto c : groupPalette())
        if (std::find (taken.begin(), taken.end(), c) == taken.end())
            return c;

    return groupPalette()[(size_t) (projectGroupNames().size() % paletteSize)];
}

//==============================================================================
std::vector<KivaneProcessor*> TrayPanel::shownInstances() const
{
    // A card is shown only if it passes both filters: it is in the chosen group, and the trimmed
    // search text appears, ignoring case, in its display name or its group name.
    const auto searchText = search.getText().trim();
    std::vector<KivaneProcessor*> shown;

    for (const auto& card : cards)
    {
        juce::String group;
        groupColourOf (card->processor, group);

        if (groupFilter.isNotEmpty() && group != groupFilter)
            continue;

        if (searchText.isNotEmpty() && !card->getDisplayName().containsIgnoreCase (searchText)
            && !group.containsIgnoreCase (searchText))
            continue;

        shown.push_back (&card->processor);
    }

    return shown;
}

// Shown cards are placed left to right, one step apart from x 0, in card order; hidden cards keep
// their old bounds.
void TrayPanel::layoutCards()
{
    const auto shown = shownInstances();
    const auto width = compact ? compactCardWidth : cardWidth;
    const auto height = compact ? compactCardHeight : cardHeight;
    const auto step = compact ? compactCardStep : cardStep;
    auto x = 0;

    for (const auto& card : cards)
    {
        if (std::find (shown.begin(), shown.end(), &card->processor) != shown.end())
        {
            card->setBounds (x, 0, width, height);
            card->setVisible (true);
            x += step;
        }
        else
        {
            card->setVisible (false);
        }
    }

    // The holder keeps its position and is never narrower than the viewport's visible width.
    cardsHolder.setBounds (cardsHolder.getX(), cardsHolder.getY(),
                           juce::jmax (viewport.getMaximumVisibleWidth(), x - 16), height);
    repaint();
}

void TrayPanel::updateBypassAllButton()
{
    const auto shown = shownInstances();
    // n counts the shown instances that Bypass all turned off. For example, two such instances
    // give the label "Restore 2"; with none, the label depends on whether a search or group filter
    // narrows the set.
    const auto n =
        std::count_if (shown.begin(), shown.end(), [] (KivaneProcessor* p) { return p->bypassedByGroup.load(); });
    const auto filtered = groupFilter.isNotEmpty() || search.getText().trim().isNotEmpty();
    const auto label = n > 0 ? "Restore " + juce::String ((int) n) : filtered ? "Bypass these" : "Bypass all";

    // Called on every timer tick, so the text is set and repainted only when it changes.
    if (bypassAllButton.getButtonText() != label)
    {
        bypassAllButton.setButtonText (label);
        bypassAllButton.repaint();
    }

    bypassAllButton.setTooltip (
        n > 0 ? "Restore\nTurns back on the Kivanes Bypass all turned off. Ones you'd turned off yourself stay off."
              : "Bypass all\nTurns off every Kivane shown here. Restore brings back only these: ones already off stay "
                "off.");
}

// If any shown instance carries the Bypass all flag, the whole click restores: only flagged
// instances are turned on and unflagged. Otherwise every shown instance that is on gets flagged
// and bypassed, and instances that are already off are skipped, so a later Restore leaves them
// off.
void TrayPanel::bypassAll()
{
    const auto shown = shownInstances();
    const auto restore =
        std::any_of (shown.begin(), shown.end(), [] (KivaneProcessor* p) { return p->bypassedByGroup.load(); });

    for (auto* p : shown)
    {
        if (restore)
        {
            if (!p->bypassedByGroup.load())
                continue;

            p->bypassedByGroup.store (false);
            setBypassGuarded (*p, 0.0f);
        }
        else
        {
            if (isBypassedNow (*p) || p->bypassedByGroup.load())
                continue;

            p->bypassedByGroup.store (true);
            setBypassGuarded (*p, 1.0f);
        }

        // The registry update and the host notice happen only for the instances this click
        // changed.
        registry->triggerAsyncUpdate();
        tellHostOfStateChange (*p);
    }

    updateBypassAllButton();
    repaint();
}

void TrayPanel::showMore()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (menuLookAndFeel);
    addIconItem (menu, separateItemId, "Separate from another open project",
                 makeIconPath ({ "M16 3h5v5", "M8 3H3v5", "M12 22v-8.3a4 4 0 0 0-1.172-2.872L3 3", "m15 9 6-6" }), {},
                 true, false);
    menu.addSectionHeader ("Only if a copy of this project is open beside it");
    // The menu returns asynchronously, so the panel is held by a weak reference in case it is
    // deleted while the menu is open.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&moreButton),
                        [safe = juce::WeakReference<TrayPanel> (this)] (int result)
                        {
                            if (result == separateItemId && safe != nullptr)
                                safe->separateProject();
                        });
}

void TrayPanel::separateProject() { separateProjectAt (juce::Time::getMillisecondCounterHiRes()); }

// This processor always moves to the new id. Another instance moves only if it has the same old id
// and was active less than adoptionWindowMs before nowMs; an instance with the same id that has
// been quiet longer stays in the old project.
void TrayPanel::separateProjectAt (double nowMs)
{
    juce::String oldId;

    {
        const juce::ScopedLock sl (processor.stateLock);
        oldId = processor.projectId;
    }

    // A fresh Uuid per call, so each separation forms its own project.
    const auto newId = juce::Uuid().toString();

    for (auto* p : registry->allInstances())
    {
        auto takesPart = (p == &processor);

        if (!takesPart)
        {
            const juce::ScopedLock sl (p->stateLock);
            takesPart = p->projectId == oldId && nowMs - p->lastActiveMs.load() < InstanceRegistry::adoptionWindowMs;
        }

        if (!takesPart)
            continue;

        {
            const juce::ScopedLock sl (p->stateLock);
            p->projectId = newId;
        }

        registry->triggerAsyncUpdate();
        tellHostOfStateChange (*p);
    }

    registry->triggerAsyncUpdate();
}

// Ignores a call that would not change the view. rebuild then replaces every card, because reuse
// requires a matching view mode.
void TrayPanel::setCompact (bool shouldBeCompact)
{
    if (shouldBeCompact == compact)
        return;

    compact = shouldBeCompact;
    processor.setTrayCompact (shouldBeCompact);
    viewSwitch->compact = shouldBeCompact;
    viewSwitch->repaint();
    rebuild();

    // The viewport height depends on the view, so the owner is told to lay itself out again.
    if (onLayoutChange)
        onLayoutChange();
}

//==============================================================================
void TrayPanel::timerCallback()
{
    for (const auto& card : cards)
        card->refresh();

    updateBypassAllButton();
}

// Only cards bound to the removed instance are erased; the count and the layout are redone only if
// one was found.
void TrayPanel::instanceRemoved (KivaneProcessor* instance)
{
    // The registry calls with the message thread held, on it or on the host thread that destroys
    // the instance: the cards bound to its parameters go before they do.
    const auto before = cards.size();
    cards.erase (std::remove_if (cards.begin(), cards.end(),
                                 [instance] (const std::unique_ptr<Card>& c) { return &c->processor == instance; }),
                 cards.end());

    if (cards.size() != before)
    {
        instanceCount = (int) cards.size();
        layoutCards();
    }
}

//==============================================================================
int TrayPanel::viewportHeight() const noexcept
{
    // Compact: 68 + 6 = 74. Cards view: 68 + 6 + 76 = 150.
    return compact ? viewRowHeight + scrollBarThickness : viewRowHeight + scrollBarThickness + cardsViewExtraHeight;
}

void TrayPanel::resized()
{
    // Each item gets its wanted width, clipped to the room that is left, so on a narrow panel the
    // leftmost items shrink to zero first. For example, a width of 300 gives a = 220: More 26,
    // Bypass all 112, group filter 66, then search 0 and switch 0.
    const auto a = juce::jmax (0, getWidth() - 2 * sideMargin);
    auto right = sideMargin + a;
    auto left = a; // room left in the header row

    auto place = [&] (juce::Component& c, int wanted)
    {
        const auto w = juce::jmin (wanted, juce::jmax (0, left));
        c.setBounds (right - w, headerTop, w, headerHeight);
        right -= w + headerGap;
        left -= w + headerGap;
    };

    place (moreButton, moreWidth);
    place (bypassAllButton, bypassAllWidth);
    place (groupFilterBox, groupFilterWidth);
    place (search, searchWidth);
    place (*viewSwitch, viewSwitchWidth);

    viewport.setBounds (sideMargin, viewportTop, a, viewportHeight());
    layoutCards();
}

void TrayPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (theme::window);

    // The surface is inset 24 on each side and leaves 16 at the bottom.
    const auto panelWidth = (float) juce::jmax (0, w - 48), panelHeight = (float) juce::jmax (0, h - 16);
    g.setColour (theme::surface);
    g.fillRoundedRectangle ({ 24.0f, 0.0f, panelWidth, panelHeight }, 12.0f);
    // Each channel moves two 27ths of the way towards white: 255 - (255 - c) * 25 / 27.
    g.setColour (lightened (theme::divider, 25, 27));
    g.drawRoundedRectangle ({ 24.5f, 0.5f, panelWidth - 1.0f, panelHeight - 1.0f }, 12.0f, 1.0f);

    const auto titleFont = fonts->makeFont (10.5f, 600).withExtraKerningFactor (0.07f);
    const auto titleWidth = textWidth (titleFont, titleText);
    g.setFont (titleFont);
    g.setColour (theme::textMuted);
    g.drawText (titleText,
                juce::Rectangle<float> ((float) sideMargin, (float) headerTop, titleWidth + 2.0f, (float) headerHeight),
                juce::Justification::centredLeft, false);

    g.setFont (fonts->makeFont (12.0f, 600));
    g.setColour (theme::text);
    // The count sits 8 px to the right of the title, whose box starts at sideMargin 40.
    g.drawText (juce::String (instanceCount),
                juce::Rectangle<float> (titleWidth + 48.0f, (float) headerTop, 40.0f, (float) headerHeight),
                juce::Justification::centredLeft, false);

    const auto anyShown =
        std::any_of (cards.begin(), cards.end(), [] (const std::unique_ptr<Card>& c) { return c->isVisible(); });

    // The message tells an empty project apart from one whose cards are all filtered out.
    if (!anyShown)
    {
        g.setFont (fonts->makeFont (12.0f, 400));
        g.setColour (theme::textMuted);
        g.drawText (cards.empty() ? "No other Kivanes in this project yet." : "No Kivane matches.",
                    viewport.getBounds(), juce::Justification::centred, false);
    }
}

//==============================================================================
TrayPanel::ViewSwitch::ViewSwitch (bool isCompact) : compact (isCompact) {}

// Returns -1 when the mouse is off the switch, 0 for the left half and 1 for the right; with a
// width of 58, x 29 already counts as the right half.
int TrayPanel::ViewSwitch::hoveredHalf() const
{
    if (!isMouseOver())
        return -1;

    const auto x = getMouseXYRelative().x;
    return x * 2 >= getWidth() ? 1 : 0;
}

void TrayPanel::ViewSwitch::mouseUp (const juce::MouseEvent& e)
{
    // The right half stands for compact; onChange fires only when the choice differs from the
    // current view.
    const auto chosen = e.position.x >= (float) getWidth() / 2.0f;

    if (chosen != compact && onChange)
        onChange (chosen);
}

void TrayPanel::ViewSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> box (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    g.setColour (theme::well);
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (theme::border);
    g.drawRoundedRectangle (box, 7.0f, 1.0f);

    static const auto cardsIcon =
        makeIconPath ({ "M3 5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z", "M3 10h18", "M14 14h4",
                        "M14 17h4" });
    static const auto compactIcon = makeIconPath ({ "M3 3h7v7H3z", "M14 3h7v7h-7z", "M14 14h7v7h-7z", "M3 14h7v7H3z" });

    // Each half is half of the width that remains inside the 2 px inset.
    const auto f = juce::jmax (0.0f, w - 4.0f) / 2.0f;
    const auto hovered = hoveredHalf();

    for (int i = 0; i < 2; ++i)
    {
        const juce::Rectangle<float> half (2.0f + (float) i * f, 2.0f, f, h - 4.0f);
        // The left half (i 0) is the cards view, so it is selected when the switch is not compact.
        const auto selected = (i == 1) == compact;

        if (selected)
        {
            g.setColour (theme::pressed);
            g.fillRoundedRectangle (half, 5.0f);
        }
        else if (hovered == i)
        {
            g.setColour (theme::hover.withAlpha ((juce::uint8) 0x99));
            g.fillRoundedRectangle (half, 5.0f);
        }

        g.setColour (selected ? theme::text : hovered == i ? theme::textBright : theme::icon);
        const auto side = 13.0f;
        strokeIcon (g, i == 0 ? cardsIcon : compactIcon,
                    { half.getCentreX() - side / 2.0f, half.getCentreY() - side / 2.0f, side, side }, 1.5f);
    }
}

juce::String TrayPanel::ViewSwitch::getTooltip()
{
    if (!isMouseOver())
        return "View\nCards to adjust each Kivane, or compact to see more of them at once.";

    // Like the click, the tooltip splits at the middle: the left half describes the cards view.
    if ((float) getMouseXYRelative().x < (float) getWidth() / 2.0f)
        return "Cards\nEach Kivane with its pan, lows and crossover to adjust, its power, its group and link.";

    return "Compact\nEach Kivane small: its name, where it pans, and whether it's on. More of them fit.";
}
} // namespace kivane
