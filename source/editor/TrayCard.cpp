/*
 * Builds the tray's cards, each showing one instance of the project: its name, a status line and a
 * small pan picture, plus value fields, a power switch, a group chip and a link button in cards
 * view, or just the name, a power glyph and the picture in compact view. A card reads the
 * instance's names and group under its stateLock, writes them through the processor's setters, and
 * drives bypass through a ParameterAttachment that keeps both power controls in step. A click
 * hands the instance to the tray's onOpen; right-click menus resolve their results against the
 * group names captured when they opened. Inline text fields for renaming and new groups are
 * retired rather than deleted inside their own callbacks, then freed on a later turn of the
 * message loop.
 */
#include "editor/TrayCard.h"

#include "editor/AddIconItem.h"
#include "editor/TrayDrawing.h"
#include "ui/IconPath.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace kivane
{
namespace
{
    using trayDrawing::lightened;
    using trayDrawing::strokeIcon;

    constexpr float cardCorner = 10.0f, pictureCorner = 8.0f;

    // Turns the parameter's normalised value back into its own range, so callers compare against
    // real values such as 0.5 for the switches.
    float realValueOf (const KivaneProcessor& p, const char* id)
    {
        const auto* param = p.parameters.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }

    juce::RangedAudioParameter& parameterOf (KivaneProcessor& p, const char* id)
    {
        return *p.parameters.getParameter (id);
    }

    /** A dot's centre at an angle from straight up (degrees) and a distance from the centre. */
    juce::Point<float> onArc (juce::Point<float> centre, float degrees, float distance)
    {
        const auto a = juce::degreesToRadians (degrees);
        // Angle 0 points straight up and positive angles turn right: x uses the sine and y
        // subtracts the cosine because screen y grows downward, so 90 degrees at distance 10 from
        // (50, 50) lands at (60, 50).
        return { centre.x + std::sin (a) * distance, centre.y - std::cos (a) * distance };
    }

    void fillDot (juce::Graphics& g, juce::Point<float> centre, float diameter)
    {
        g.fillEllipse (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
    }

    /** A menu icon: a filled dot of diameter 10 in the middle of the 24 x 24 icon box. */
    std::unique_ptr<juce::Drawable> colourDot (juce::uint32 colour)
    {
        juce::Path dot;
        // The dot spans 7 to 17, leaving 7 on each side of the 24-wide box.
        dot.addEllipse (7.0f, 7.0f, 10.0f, 10.0f);
        // The two empty subpaths stretch the path's bounds to the whole icon box, so the dot keeps
        // its place in the middle when the menu fits the drawable into its icon area.
        dot.startNewSubPath (0.0f, 0.0f);
        dot.startNewSubPath (iconBoxSize, iconBoxSize);

        auto icon = std::make_unique<juce::DrawablePath>();
        icon->setPath (dot);
        icon->setFill (juce::Colour (colour));
        icon->setStrokeFill (juce::Colours::transparentBlack);
        icon->setStrokeThickness (0.0f);
        return icon;
    }

    const juce::String noGroupText{ "No group" };
    const juce::String statusSeparator{ juce::String::fromUTF8 (" \xc2\xb7 ") };
} // namespace

//==============================================================================
/** The card's group: its colour dot, its name and a chevron; a click opens the group menu. */
class GroupChip : public juce::Button
{
public:
    GroupChip() : juce::Button ("Group"), fonts (sharedFonts()) { setRepaintsOnMouseActivity (true); }

    /** The group's colour; alpha 0: no colour. */
    juce::uint32 colour = 0;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        // Width and height less one, with the face offset by half a pixel, keep the one-pixel
        // outline on whole pixels; jmax stops a zero-sized chip from going negative.
        const auto W = (float) juce::jmax (0, getWidth() - 1), H = (float) juce::jmax (0, getHeight() - 1);
        const juce::Rectangle<float> face (0.5f, 0.5f, W, H);
        g.setColour (down ? theme::pressed : highlighted ? theme::hover : theme::card);
        g.fillRoundedRectangle (face, 5.0f);
        g.setColour (highlighted ? theme::borderHover : theme::border);
        g.drawRoundedRectangle (face, 5.0f, 1.0f);

        static const auto chevron = makeIconPath ({ "m6 9 6 6 6-6" });
        g.setColour (theme::icon);
        strokeIcon (g, chevron, { juce::jmax (0.5f, W - 18.5f), (H - 10.0f) / 2.0f + 0.5f, 10.0f, 10.0f }, 1.5f);

        // Room for the text: everything left of the chevron, less a left padding of 10 and a gap
        // of 6. For a chip 121 wide, W is 120, beforeChevron 102, and room falls to 86.
        const auto beforeChevron = juce::jmax (0.0f, W - 18.0f);
        auto room = beforeChevron - juce::jmin (10.0f, beforeChevron);
        room -= juce::jmin (room, 6.0f);

        const auto coloured = TrayPanel::isColourSet (colour);
        auto x = 9.5f;

        if (coloured)
        {
            // The dot shrinks when room is short and, with it, shifts left by half the shortfall.
            // In the 121-wide example it keeps 8, the gap keeps 7, room drops to 71 and the text
            // starts at 24.5.
            const auto e = juce::jmin (room, 8.0f);
            g.setColour (juce::Colour (colour));
            g.fillEllipse (9.5f + (e - 8.0f) / 2.0f, (H - 8.0f) / 2.0f + 0.5f, 8.0f, 8.0f);
            room -= e;
            const auto gap = juce::jmin (room, 7.0f);
            room -= gap;
            x = 9.5f + e + gap;
        }

        g.setFont (fonts->makeFont (12.0f, coloured ? 500 : 400));
        // Without a colour the name, such as the no-group text, stays secondary until hovered.
        g.setColour (highlighted || coloured ? theme::text : theme::textSecondary);
        g.drawText (getButtonText(), juce::Rectangle<float> (x, 0.0f, room, H), juce::Justification::centredLeft, true);
    }

private:
    std::shared_ptr<KivaneFonts> fonts;
};

/** The compact card's power switch: a bare glyph, green while on. */
class PowerGlyph : public juce::ToggleButton
{
public:
    PowerGlyph() { setRepaintsOnMouseActivity (true); }

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool) override
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        // On means not bypassed, as the card's bypass attachment sets it.
        const auto on = getToggleState();

        if (highlighted)
        {
            g.setColour (theme::hover);
            g.fillEllipse (1.0f, 1.0f, w - 2.0f, h - 2.0f);
            g.setColour (on ? theme::accentHover : theme::textMuted);
        }
        else
        {
            g.setColour (on ? theme::accent : theme::textDisabled);
        }

        static const auto glyph = makeIconPath ({ "M12 2v10", "M18.4 6.6a9 9 0 1 1-12.77.04" });
        strokeIcon (g, glyph, { (w - 12.0f) / 2.0f, (h - 12.0f) / 2.0f, 12.0f, 12.0f }, 1.9f);
    }
};

//==============================================================================
TrayPanel::Card::Card (TrayPanel& owner, KivaneProcessor& instance, int indexInTray, bool isCompact) :
    processor (instance),
    tray (owner),
    index (indexInTray),
    compact (isCompact),
    panField (parameterOf (instance, paramIDs::pan), false),
    lowsField (parameterOf (instance, paramIDs::lowsPan), false),
    xoverField (parameterOf (instance, paramIDs::xoverHz), false),
    powerGlyph (std::make_unique<PowerGlyph>()),
    bypassAttachment (
        parameterOf (instance, paramIDs::bypass),
        [this] (float value)
        {
            // A bypass value under 0.5 shows as on; dontSendNotification keeps this update from
            // reaching onClick and being written back to the parameter.
            power.setToggleState (value < 0.5f, juce::dontSendNotification);
            powerGlyph->setToggleState (value < 0.5f, juce::dontSendNotification);
            repaint();
        },
        nullptr),
    groupChip (std::make_unique<GroupChip>()),
    linkButton ("Link", makeIconPath ({ "M9 17H7A5 5 0 0 1 7 7h2", "M15 7h2a5 5 0 1 1 0 10h-2", "M8 12h8" })),
    fonts (sharedFonts())
{
    setRepaintsOnMouseActivity (true);
    linkButton.bare = true;

    // Both power controls go through setPowerFromButton, so whichever is shown writes the same
    // parameter as one complete gesture.
    power.onClick = [this] { setPowerFromButton (power.getToggleState()); };
    powerGlyph->onClick = [this] { setPowerFromButton (powerGlyph->getToggleState()); };

    // The compact card only adds the glyph; the fields, power switch, chip and link button still
    // exist but are never made visible, and resized places only the glyph and the inline editors.
    if (compact)
    {
        powerGlyph->setTooltip ("On\nGreen while this Kivane is on, dimmed while it's bypassed. Click to switch.");
        addAndMakeVisible (*powerGlyph);
        setTooltip ("Open in this window\nClick to show this Kivane here. Right-click to rename it, group it or link "
                    "it.");
    }
    else
    {
        const std::pair<ValueField*, const char*> fields[] = { { &panField, "PAN" },
                                                               { &lowsField, "LOWS" },
                                                               { &xoverField, "X-OVER" } };

        for (auto [field, label] : fields)
        {
            field->compact = true;
            field->label = label;
            addAndMakeVisible (*field);
        }

        lowsField.accent = theme::lows;

        // Editing the lows or the crossover turns X-Over on first if it reads off (under 0.5),
        // since those values only act with it on.
        auto xoverOn = [this]
        {
            if (processor.xoverValue() < 0.5f)
                processor.turnXoverOn();
        };
        lowsField.onEdit = xoverOn;
        xoverField.onEdit = xoverOn;

        panField.setTooltip ("Pan\nThis Kivane's pan (its highs, with X-Over on). Drag, or double-click to type.");
        lowsField.setTooltip ("Lows\nThis Kivane's lows, on their own: turns its X-Over on. Drag, or double-click to "
                              "type.");
        xoverField.setTooltip ("Crossover\nWhere this Kivane's lows end and its highs begin. Drag, or double-click to "
                               "type.");

        power.setTooltip ("On\nTurns this Kivane on, or bypasses it.");
        addAndMakeVisible (power);

        groupChip->setTooltip ("Group\nPut this Kivane in a group (each group has its own colour): the tray can show "
                               "one group at a time, bypass it, and move its linked Kivanes together.");
        groupChip->onClick = [this] { showGroupMenu (*groupChip); };
        addAndMakeVisible (*groupChip);

        linkButton.setTooltip ("Link\nIn its group, moving one linked Kivane's pan, lows or crossover moves the other "
                               "linked ones by as much.");
        linkButton.onClick = [this]
        {
            // Flips the link and refreshes at once, so the chip area and the link dot follow
            // without waiting for another update.
            processor.setLinked (!processor.linked.load());
            refresh();
        };
        addAndMakeVisible (linkButton);

        setTooltip ("Open in this window\nClick to show this Kivane here, with every control. Double-click its name to "
                    "rename it.");
    }

    // Shows the current bypass state once everything is built; refresh then reads the group, link
    // and lit states.
    bypassAttachment.sendInitialUpdate();
    refresh();
}

TrayPanel::Card::~Card()
{
    // The inline editors, including those waiting for deferred deletion, go here, while the rest
    // of the card still exists.
    renameEditor.reset();
    groupEditor.reset();
    retiredFields.clear();
}

//==============================================================================
juce::String TrayPanel::Card::getDisplayName() const
{
    {
        // Names may change on another path, so they are read under the instance's stateLock, as
        // every read of names and group in this file is.
        const juce::ScopedLock sl (processor.stateLock);

        if (processor.customName.isNotEmpty())
            return processor.customName;

        if (processor.trackName.isNotEmpty())
            return processor.trackName;
    }

    // Falls back to the card's index: index 3 with no custom or track name gives "Kivane 3".
    return "Kivane " + juce::String (index);
}

juce::String TrayPanel::Card::chipText() const { return groupChip->getButtonText(); }

juce::uint32 TrayPanel::Card::chipColour() const { return groupChip->colour; }

bool TrayPanel::Card::isBypassed() const { return realValueOf (processor, paramIDs::bypass) > 0.5f; }

void TrayPanel::Card::refresh()
{
    juce::String group;
    juce::uint32 colour = 0;

    {
        const juce::ScopedLock sl (processor.stateLock);
        group = processor.groupName;
        colour = processor.groupColour;
    }

    // An empty group shows the no-group text on the chip.
    const auto text = group.isNotEmpty() ? group : noGroupText;

    if (groupChip->getButtonText() != text)
    {
        groupChip->setButtonText (text);
        groupChip->repaint();
    }

    // The colour is set on every refresh, since it can change while the text stays the same.
    groupChip->colour = colour;
    groupChip->repaint();

    // Linking only means something within a group: the button is disabled without one, and its dot
    // shows only when linked and grouped.
    linkButton.setEnabled (group.isNotEmpty());
    linkButton.showDot = processor.linked.load() && group.isNotEmpty();

    const auto xoverOn = realValueOf (processor, paramIDs::xover) > 0.5f;
    const auto method = juce::roundToInt (realValueOf (processor, paramIDs::method));
    const auto band = juce::roundToInt (realValueOf (processor, paramIDs::delayBand));
    lowsField.lit = xoverOn;
    // The crossover reads as lit with X-Over on, or when method is above 0 and delay band is not
    // 1: method 1, band 0 and X-Over off still light it.
    xoverField.lit = xoverOn || (method > 0 && band != 1);

    repaint();
}

// Power on writes bypass 0, power off writes 1.
void TrayPanel::Card::setPowerFromButton (bool on) { bypassAttachment.setValueAsCompleteGesture (on ? 0.0f : 1.0f); }

void TrayPanel::Card::openInThisWindow()
{
    if (tray.onOpen)
        tray.onOpen (processor);
}

//==============================================================================
void TrayPanel::Card::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (compact)
    {
        powerGlyph->setBounds (w - 24, 3, 20, 20);

        for (auto* field : { renameEditor.get(), groupEditor.get() })
            if (field != nullptr)
                field->setBounds (5, 3, w - 10, 20);

        return;
    }

    power.setBounds (w - 36, 8, 26, 26);
    panField.setBounds (88, 48, w - 98, 18);
    lowsField.setBounds (88, 68, w - 98, 18);
    xoverField.setBounds (88, 88, w - 98, 18);
    groupChip->setBounds (12, h - 32, w - 52, 22);
    linkButton.setBounds (w - 36, h - 32, 26, 22);

    if (renameEditor != nullptr)
        renameEditor->setBounds (8, 8, w - 46, 22);

    if (groupEditor != nullptr)
        groupEditor->setBounds (groupChip->getBounds());
}

void TrayPanel::Card::mouseUp (const juce::MouseEvent& e)
{
    // A drag that ends on the card neither opens it nor shows a menu.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    // A popup-menu click, such as a right-click, shows the context menu instead of opening the
    // instance.
    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }

    openInThisWindow();
}

void TrayPanel::Card::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Only a double-click in the name row renames; the row is shorter in compact view.
    if (e.y < (compact ? compactNameRowHeight : nameRowHeight))
        startRename();
}

//==============================================================================
juce::PopupMenu TrayPanel::Card::makeGroupMenu (const juce::StringArray& names) const
{
    juce::String group;

    {
        const juce::ScopedLock sl (processor.stateLock);
        group = processor.groupName;
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (tray.menuLookAndFeel);
    // No group is ticked exactly when the instance has no group name.
    addIconItem (menu, noGroupItemId, noGroupText, {}, {}, true, group.isEmpty());

    for (int i = 0; i < names.size(); ++i)
    {
        juce::PopupMenu::Item item (names[i]);
        // Group items are numbered from firstGroupItemId in list order, and applyGroupChoice maps
        // the id back through the same list.
        item.itemID = firstGroupItemId + i;
        item.image = colourDot (tray.groupColourFor (names[i]));
        item.isTicked = names[i] == group;
        menu.addItem (std::move (item));
    }

    menu.addSeparator();
    addIconItem (menu, newGroupItemId, "New group" + theme::ellipsis, makeIconPath ({ "M5 12h14", "M12 5v14" }), {},
                 true, false);
    return menu;
}

juce::PopupMenu TrayPanel::Card::makeContextMenu (const juce::StringArray& names) const
{
    juce::String custom, track, group;

    {
        const juce::ScopedLock sl (processor.stateLock);
        custom = processor.customName;
        track = processor.trackName;
        group = processor.groupName;
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (tray.menuLookAndFeel);
    addIconItem (menu, openItemId, "Open in this window", {}, {}, true, false);
    addIconItem (menu, renameItemId, "Rename" + theme::ellipsis, {}, {}, true, false);
    // Enabled only when a custom name hides an existing track name: choosing it clears the custom
    // name so the track name shows again.
    addIconItem (menu, useTrackNameItemId, "Use the track's name", {}, {}, custom.isNotEmpty() && track.isNotEmpty(),
                 false);
    menu.addSeparator();
    // Items of this submenu report their ids to the context menu's callback, and
    // applyContextChoice passes them on to applyGroupChoice.
    menu.addSubMenu ("Group", makeGroupMenu (names), true);
    addIconItem (menu, linkItemId, "Link with its group",
                 makeIconPath ({ "M9 17H7A5 5 0 0 1 7 7h2", "M15 7h2a5 5 0 1 1 0 10h-2", "M8 12h8" }), {},
                 group.isNotEmpty(), processor.linked.load());
    return menu;
}

void TrayPanel::Card::showContextMenu()
{
    // The names are captured into the callback so the chosen id is resolved against the list the
    // menu was built from, even if groups change while it is open.
    const auto names = tray.projectGroupNames();
    makeContextMenu (names).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                           [safe = juce::WeakReference<Card> (this), names] (int result)
                                           {
                                               // The weak reference drops the result if the card
                                               // was deleted while the menu was open; 0 means the
                                               // menu was dismissed.
                                               if (result != 0 && safe != nullptr)
                                                   safe->applyContextChoice (result, names);
                                           });
}

void TrayPanel::Card::showGroupMenu (juce::Component& target)
{
    const auto names = tray.projectGroupNames();
    makeGroupMenu (names).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                                         [safe = juce::WeakReference<Card> (this), names] (int result)
                                         {
                                             if (result != 0 && safe != nullptr)
                                                 safe->applyGroupChoice (result, names);
                                         });
}

void TrayPanel::Card::applyContextChoice (int result, const juce::StringArray& names)
{
    switch (result)
    {
        case 0:
            break;
        case openItemId:
            openInThisWindow();
            break;
        case renameItemId:
            startRename();
            break;
        case useTrackNameItemId:
            processor.setCustomName ({});
            break;
        case linkItemId:
            processor.setLinked (!processor.linked.load());
            break;
        default:
            // Any other id comes from the group submenu.
            applyGroupChoice (result, names);
            break;
    }
}

void TrayPanel::Card::applyGroupChoice (int result, const juce::StringArray& names)
{
    if (result == newGroupItemId)
    {
        startNewGroup ({});
    }
    else if (result == noGroupItemId)
    {
        processor.setGroup ({}, 0);
    }
    else if (result >= firstGroupItemId && result < firstGroupItemId + names.size())
    {
        const auto name = names[result - firstGroupItemId];
        // An empty name is stored with colour 0; any other takes the colour the tray gives that
        // name.
        processor.setGroup (name, name.isEmpty() ? 0 : (int) tray.groupColourFor (name));
    }
}

//==============================================================================
void TrayPanel::Card::startField (std::unique_ptr<juce::TextEditor> Card::*slot, const juce::String& placeholder,
                                  const juce::String& text, bool selectAll, void (Card::*finish) (bool))
{
    (this->*slot) = std::make_unique<juce::TextEditor>();
    // The slot is a pointer to member, so one routine serves both renameEditor and groupEditor,
    // with finish naming the matching finish method.
    auto* field = (this->*slot).get();
    styleInlineEditor (*field, *fonts, placeholder);
    field->setText (text, false);

    if (selectAll)
        field->selectAll();

    // Each callback finishes only the field it belongs to, and only while that field is still open:
    // Return followed by the focus loss, or Escape followed by it, finishes once.
    auto finishThis = [this, slot, finish, field] (bool commit)
    {
        if ((this->*slot).get() == field)
            (this->*finish) (commit);
    };
    field->onReturnKey = [finishThis] { finishThis (true); };
    field->onFocusLost = [finishThis] { finishThis (true); };
    field->onEscapeKey = [finishThis] { finishThis (false); };

    addAndMakeVisible (*field);
    // Lays the new field out over the name row or the chip before it takes the focus.
    resized();
    fieldFocus.focus (*field);
}

juce::String TrayPanel::Card::retireField (std::unique_ptr<juce::TextEditor>& slot)
{
    auto* field = slot.get();
    // The text is trimmed before it is stored as a name or a group.
    const auto text = field->getText().trim();

    // The slot is emptied at once, so a second finishing call finds nothing; the field itself is
    // deleted later, never inside its own callback.
    retiredFields.push_back (std::move (slot));
    // The deferred erase finds the field by address, and the weak reference skips it if the card
    // has gone meanwhile; the card's destructor clears any field still waiting.
    juce::MessageManager::callAsync (
        [safe = juce::WeakReference<Card> (this), field]
        {
            if (safe == nullptr)
                return;

            auto& retired = safe->retiredFields;
            retired.erase (std::remove_if (retired.begin(), retired.end(),
                                           [field] (const std::unique_ptr<juce::TextEditor>& f)
                                           { return f.get() == field; }),
                           retired.end());
            safe->repaint();
        });

    return text;
}

void TrayPanel::Card::startRename()
{
    juce::String custom;

    {
        const juce::ScopedLock sl (processor.stateLock);
        custom = processor.customName;
    }

    // The field opens with the custom name, or with the name currently shown when there is none.
    renameStartText = custom.isNotEmpty() ? custom : getDisplayName();
    renameStartedWithCustomName = custom.isNotEmpty();
    startField (&Card::renameEditor, "Name this Kivane", renameStartText, true, &Card::finishRename);
}

void TrayPanel::Card::finishRename (bool commit)
{
    if (renameEditor == nullptr)
        return;

    // The field is retired before anything else, so a second finishing call returns at the check
    // above.
    const auto text = retireField (renameEditor);

    if (!commit)
        return;

    // The name shown when the field opened, taken back untouched, is no name of the user's.
    if (!renameStartedWithCustomName && text == renameStartText.trim())
        return;

    juce::String track;

    {
        const juce::ScopedLock sl (processor.stateLock);
        track = processor.trackName;
    }

    // A name equal to the track name is stored as no custom name, so it keeps following the track:
    // with track "Vox", typing "Vox" clears the custom name. An empty text clears it too.
    processor.setCustomName (text == track ? juce::String() : text);
}

void TrayPanel::Card::startNewGroup (const juce::String& initialText)
{
    startField (&Card::groupEditor, "Group name", initialText, false, &Card::finishNewGroup);
}

void TrayPanel::Card::finishNewGroup (bool commit)
{
    if (groupEditor == nullptr)
        return;

    const auto text = retireField (groupEditor);

    // A cancelled or empty entry leaves the group unchanged.
    if (commit && text.isNotEmpty())
        processor.setGroup (text, (int) tray.groupColourFor (text));
}

//==============================================================================
void TrayPanel::Card::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> outline (0.5f, 0.5f, w - 1.0f, h - 1.0f);

    g.setColour (theme::card);
    g.fillRoundedRectangle (outline, cardCorner);

    juce::String group;
    juce::uint32 colour = 0;

    {
        const juce::ScopedLock sl (processor.stateLock);
        group = processor.groupName;
        colour = processor.groupColour;
    }

    // The group's colour shows in compact view as a strip 3 wide down the left edge, clipped to
    // the card's rounded outline.
    if (compact && group.isNotEmpty() && TrayPanel::isColourSet (colour))
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path shape;
        shape.addRoundedRectangle (outline, cardCorner);
        g.reduceClipRegion (shape);
        g.setColour (juce::Colour (colour));
        g.fillRect (juce::Rectangle<float> (0.5f, 0.5f, 3.0f, h - 1.0f));
    }

    // The card of the instance the editor is showing gets an accent outline instead of the hover
    // or divider border.
    if (&processor == tray.editingInstance())
    {
        g.setColour (theme::accent);
        g.drawRoundedRectangle (outline, cardCorner, 1.5f);
    }
    else
    {
        g.setColour (isMouseOver (true) ? theme::borderHover : lightened (theme::divider, 10, 11));
        g.drawRoundedRectangle (outline, cardCorner, 1.0f);
    }

    const auto bypassed = isBypassed();
    g.setColour (bypassed ? theme::textMuted : theme::text);

    if (compact)
    {
        g.setFont (fonts->makeFont (11.0f, 600));
        g.drawText (getDisplayName(), juce::Rectangle<float> (10.0f, 5.0f, w - 34.0f, 16.0f),
                    juce::Justification::centredLeft, true);
        paintPanPicture (g, { 8.0f, 25.0f, w - 15.0f, h - 31.0f }, processor, true, bypassed);
        return;
    }

    g.setFont (fonts->makeFont (12.5f, 600));
    g.drawText (getDisplayName(), juce::Rectangle<float> (12.0f, 10.0f, w - 52.0f, 18.0f),
                juce::Justification::centredLeft, true);

    // The tray's own processor is marked; a bypass reason follows, after the separator when both
    // are present.
    juce::String status (&processor == &tray.processor ? "This one" : "");
    const auto offByGroup = processor.bypassedByGroup.load();

    // Being bypassed by the group takes precedence over the card's own bypass, in both the text
    // and the warning colour.
    if (offByGroup || bypassed)
        status += (status.isEmpty() ? juce::String() : statusSeparator)
                  + juce::String (offByGroup ? "off by Bypass all" : "bypassed");

    g.setFont (fonts->makeFont (10.5f, 400));
    g.setColour (offByGroup ? theme::warn : theme::textMuted);
    g.drawText (status, juce::Rectangle<float> (12.0f, 28.0f, w - 24.0f, 14.0f), juce::Justification::centredLeft,
                true);

    // Cards view gives the picture a fixed 68 by 58 area at the left, beside the value fields.
    paintPanPicture (g, { 12.0f, 48.0f, 68.0f, 58.0f }, processor, false, bypassed);
}

void TrayPanel::Card::paintPanPicture (juce::Graphics& g, juce::Rectangle<float> area, const KivaneProcessor& instance,
                                       bool compactView, bool bypassed)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour (theme::well);
    g.fillRoundedRectangle (area, pictureCorner);
    g.setColour (theme::divider);
    g.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f }, pictureCorner, 1.0f);

    // e lifts the arc's centre above the bottom edge. For the cards area (12, 48, 68, 58): e is 9,
    // the centre is (46, 97), and r is min(58 - 9 - 6, 34 - 7) = 27.
    const auto e = compactView ? 5.0f : 9.0f;
    const juce::Point<float> centre (x + w / 2.0f, y + h - e);
    const auto r = juce::jmin (h - e - (compactView ? 5.0f : 6.0f), w / 2.0f - 7.0f);
    const auto s = compactView ? 0.78f : 1.0f;

    juce::Path arc;
    // A half circle from -90 to +90 degrees, closed by its baseline, so a dot at angle 90 sits at
    // the arc's right end and one at 0 at its top.
    arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, -juce::MathConstants<float>::halfPi,
                       juce::MathConstants<float>::halfPi, true);
    arc.startNewSubPath (centre.x - r, centre.y);
    arc.lineTo (centre.x + r, centre.y);
    g.setColour (lightened (theme::divider, 20, 23));
    g.strokePath (arc, juce::PathStrokeType (1.0f));

    // The lows dot appears only with X-Over on, on an inner radius of 0.45 r; its real value times
    // 90 gives the angle.
    if (realValueOf (instance, paramIDs::xover) > 0.5f)
    {
        g.setColour (theme::lows.withAlpha ((juce::uint8) (bypassed ? 0x66 : 0xff)));
        fillDot (g, onArc (centre, realValueOf (instance, paramIDs::lowsPan) * 90.0f, 0.45f * r), 7.0f * s);
    }

    // The pan dot runs on 0.85 r; bypass dims every dot by lowering its alpha.
    g.setColour (theme::accent.withAlpha ((juce::uint8) (bypassed ? 0x59 : 0xff)));
    fillDot (g, onArc (centre, realValueOf (instance, paramIDs::pan) * 90.0f, 0.85f * r), 9.0f * s);

    g.setColour (theme::text.withAlpha ((juce::uint8) (bypassed ? 0x66 : 0xe6)));
    fillDot (g, centre, 5.0f * s);
}
} // namespace kivane
