#pragma once

#include "editor/TrayPanel.h"
#include "ui/FocusKeeper.h"
#include "ui/ValueField.h"

#include <memory>

namespace kivane
{
class GroupChip;
class PowerGlyph;

/** One instance of the project in the tray. In the cards view: its name and state, the pan picture,
    the pan, lows and crossover fields, its power, its group and its link. In the compact view: its
    name, the pan picture and a power glyph. A click shows the instance in this window, a right click
    opens its menu, a double click on its name renames it. */
class TrayPanel::Card : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Context menu items. */
    static constexpr int openItemId = 10, renameItemId = 11, useTrackNameItemId = 12, linkItemId = 13;
    /** Group menu items: a group's item is firstGroupItemId plus its place among the names. */
    static constexpr int noGroupItemId = 1, newGroupItemId = 2, firstGroupItemId = 100;

    /** A double click above this y (cards view, compact view) lands on the name and renames. */
    static constexpr int nameRowHeight = 30, compactNameRowHeight = 24;

    Card (TrayPanel& owner, KivaneProcessor& instance, int indexInTray, bool isCompact);
    ~Card() override;

    KivaneProcessor& processor;
    TrayPanel& tray;
    int index = 1;
    const bool compact;

    ValueField panField;
    ValueField lowsField;
    ValueField xoverField;
    PowerDisc power;
    std::unique_ptr<PowerGlyph> powerGlyph;
    juce::ParameterAttachment bypassAttachment;
    std::unique_ptr<GroupChip> groupChip;
    IconButton linkButton;
    std::unique_ptr<juce::TextEditor> renameEditor;
    std::unique_ptr<juce::TextEditor> groupEditor;
    std::shared_ptr<KivaneFonts> fonts;

    /** Takes the instance's group, link and crossover state. */
    void refresh();

    /** The custom name, else the track's name, else "Kivane " and the card's index. */
    juce::String getDisplayName() const;

    /** The group chip's text: the group's name, or "No group". */
    juce::String chipText() const;
    /** The group chip's colour (alpha 0: none). */
    juce::uint32 chipColour() const;

    void showContextMenu();
    void showGroupMenu (juce::Component& target);
    void startRename();
    void startNewGroup (const juce::String& initialText);
    void finishRename (bool commit);
    void finishNewGroup (bool commit);
    void applyGroupChoice (int result, const juce::StringArray& names);
    void applyContextChoice (int result, const juce::StringArray& names);

    /** The menus as they open: the context menu, and the group menu for the given names. */
    juce::PopupMenu makeContextMenu (const juce::StringArray& names) const;
    juce::PopupMenu makeGroupMenu (const juce::StringArray& names) const;

    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Paints the pan picture of an instance into the area. */
    static void paintPanPicture (juce::Graphics& g, juce::Rectangle<float> area, const KivaneProcessor& instance,
                                 bool compactView, bool bypassed);

private:
    void setPowerFromButton (bool on);
    void openInThisWindow();
    void startField (std::unique_ptr<juce::TextEditor> Card::*slot, const juce::String& placeholder,
                     const juce::String& text, bool selectAll, void (Card::*finish) (bool));
    /** Hands the field in the slot over for a deferred deletion; returns its trimmed text. */
    juce::String retireField (std::unique_ptr<juce::TextEditor>& slot);
    bool isBypassed() const;

    /** The text the rename field opened with, and whether it was the custom name. */
    juce::String renameStartText;
    bool renameStartedWithCustomName = false;

    /** Fields that were finished and wait for their deferred deletion. */
    std::vector<std::unique_ptr<juce::TextEditor>> retiredFields;
    /** Keeps the focus on the open field until it is told that it lost it. */
    FocusKeeper fieldFocus;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Card)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Card)
};
} // namespace kivane
