#pragma once

#include "engine/InstanceRegistry.h"
#include "engine/KivaneProcessor.h"
#include "ui/Buttons.h"
#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kivane
{
/** Styles one of the tray's text fields (the search, a card's rename and new-group fields). */
void styleInlineEditor (juce::TextEditor& editor, const KivaneFonts& fonts, const juce::String& placeholder);

/** The strip under the editor content that shows every instance of the project as a card, with a
    search, a group filter, Bypass all / Restore, the More menu and the switch between the cards view
    and the compact view. It watches the registry and keeps its cards in step with the instances. */
class TrayPanel : public juce::Component, public InstanceRegistry::Watcher, public juce::Timer
{
public:
    class Card;
    class ViewSwitch;

    /** The number of group colours; past that many groups, colours repeat. */
    static constexpr int paletteSize = 10;

    /** The ten opaque group colours, in the order new groups take them. */
    static const std::array<juce::uint32, paletteSize>& groupPalette();

    /** True when a group colour is set: its alpha byte is not 0. */
    static bool isColourSet (juce::uint32 colour) noexcept { return (colour >> 24) != 0; }

    /** Sizes of the cards and the distance from one card's left edge to the next one's. */
    static constexpr int cardWidth = 192, cardHeight = 142, cardStep = 208;
    static constexpr int compactCardWidth = 100, compactCardHeight = 66, compactCardStep = 116;

    /** The More menu's one item. */
    static constexpr int separateItemId = 1;

    /** How often the cards take the instances' values. */
    static constexpr int refreshIntervalMs = 100;

    explicit TrayPanel (KivaneProcessor& ownProcessor);
    ~TrayPanel() override;

    /** Set by the editor: show an instance in this window. */
    std::function<void (KivaneProcessor&)> onOpen;
    /** Set by the editor: the instance this window shows. */
    std::function<KivaneProcessor*()> getEditing;
    /** Set by the editor: the tray's height changed (the view switched). */
    std::function<void()> onLayoutChange;
    /** Set by the editor: the look-and-feel of the cards' and the More button's menus. */
    juce::LookAndFeel* menuLookAndFeel = nullptr;

    /** The editor's own instance. */
    KivaneProcessor& processor;
    /** The view: true for compact. */
    bool compact = false;

    /** Re-reads the project, settles the group colours and brings the cards in step with it. A card
        whose instance is still there is kept, with whatever is being typed or dragged on it. */
    void rebuild();
    /** The instances, in card order, whose cards pass the group filter and the search. */
    std::vector<KivaneProcessor*> shownInstances() const;
    void layoutCards();
    void updateBypassAllButton();
    /** The distinct group names of the project, in natural order. */
    juce::StringArray projectGroupNames() const;
    /** The colour a group has, or the one a new group would take. */
    juce::uint32 groupColourFor (const juce::String& name) const;

    void bypassAll();
    void showMore();
    void separateProject();
    /** Separation with the clock's reading given. */
    void separateProjectAt (double nowMs);

    /** The instance this window shows, or null while the editor has not said. */
    KivaneProcessor* editingInstance() const;

    const std::vector<std::unique_ptr<Card>>& getCards() const noexcept { return cards; }
    juce::TextEditor& getSearch() noexcept { return search; }
    juce::ComboBox& getGroupFilterBox() noexcept { return groupFilterBox; }
    juce::TextButton& getBypassAllButton() noexcept { return bypassAllButton; }
    ViewSwitch& getViewSwitch() noexcept { return *viewSwitch; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getCardsHolder() noexcept { return cardsHolder; }
    const juce::String& getGroupFilter() const noexcept { return groupFilter; }
    int getInstanceCount() const noexcept { return instanceCount; }

    /** Switches the view; the cards are made again and the editor is told. */
    void setCompact (bool shouldBeCompact);

    /** The view's height under the header: the cards' row and the scroll bar. */
    int viewportHeight() const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

    void instancesChanged() override { rebuild(); }
    void instanceRemoved (KivaneProcessor* instance) override;

    void timerCallback() override;

private:
    friend class Card;

    /** The instances of this tray's project, in join order. */
    std::vector<KivaneProcessor*> projectInstances() const;
    void settleGroupColours (const std::vector<KivaneProcessor*>& instances);
    void refillGroupFilter();

    std::shared_ptr<InstanceRegistry> registry;
    std::shared_ptr<KivaneFonts> fonts;

    std::unique_ptr<ViewSwitch> viewSwitch;
    juce::TextEditor search;
    juce::ComboBox groupFilterBox;
    juce::TextButton bypassAllButton;
    IconButton moreButton;
    juce::Viewport viewport;
    juce::Component cardsHolder;
    std::vector<std::unique_ptr<Card>> cards;
    juce::String groupFilter;
    int instanceCount = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TrayPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrayPanel)
};

/** The two-part switch between the cards view (left) and the compact view (right). */
class TrayPanel::ViewSwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit ViewSwitch (bool isCompact);

    /** Called with the view the user chose, when it differs from the shown one. */
    std::function<void (bool)> onChange;
    bool compact = false;

    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

private:
    /** The half under the mouse: 0 cards, 1 compact, -1 none. */
    int hoveredHalf() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewSwitch)
};
} // namespace kivane
