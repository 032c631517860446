#pragma once

#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kivane
{
/** Draws the framework's own widgets in the theme: text buttons by their "kind", text-editor
    outlines, popup menus, combo boxes and two-part tooltips. Everything it leaves alone keeps the
    framework's dark version 4 look.

    A tooltip is a title line, a line break and a body ("Find\nShows only ..."); the title is drawn
    in a heavier face above the body, and a text without a line break is all title. */
class KivaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The component property that holds a text button's kind. */
    static constexpr const char* kindProperty = "kind";
    /** The kind drawn as the accent button; any other kind, or none, is drawn as a secondary one. */
    static constexpr const char* primaryKind = "primary";

    /** Tooltip layout: the widest text column, the padding round it and the place by the pointer. */
    static constexpr float tooltipMaxTextWidth = 270.0f;
    static constexpr int tooltipPadLeft = 12, tooltipPadRight = 12, tooltipPadTop = 9, tooltipPadBottom = 10;
    static constexpr int tooltipOffsetX = 12, tooltipOffsetY = 18, tooltipFlipGapX = 6, tooltipFlipGapY = 8;

    /** A component that holds, as its own children, the popup menus of the components inside it
        (combo boxes' lists included). Such a menu never takes the keyboard focus away from the
        window, as a menu in a window of its own does when an item is clicked: the window's
        framework would then hand the focus back to the component that had it before the menu,
        over a text field the menu's item had just opened or a field clicked afterwards. */
    class MenuHolder
    {
    public:
        virtual ~MenuHolder() = default;

        /** The component whose menu or list this holder shows now (the target of its latest menu,
            whose submenus it keeps), or none. */
        juce::Component* getMenuOrigin() const noexcept { return menuOrigin.getComponent(); }

    private:
        friend class KivaneLookAndFeel;
        juce::Component::SafePointer<juce::Component> menuOrigin;
    };

    KivaneLookAndFeel();
    ~KivaneLookAndFeel() override;

    /** When true, popup-menu items have an icon column and shortcut texts, and are larger. The owner
        sets it once, after construction. */
    bool iconMenus = false;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // Text editors
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override;
    /** The menu's own parent if it has one, else the nearest MenuHolder round its target, which
        then takes the target as its menu's origin; else none (a window of its own). */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    /** The size a section header asks for: its text's width in 11 px medium plus 18, and 24 high.
        The framework sizes a header by asking for an item's size with a standard height of -1 and
        then enlarging the answer by a quarter of its width and half of its height;
        getIdealPopupMenuItemSizeWithOptions answers that request so that the header ends up at this
        size (or one pixel wider, where the enlargement cannot land on it exactly). */
    void getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardMenuItemHeight,
                                                        int& idealWidth, int& idealHeight,
                                                        const juce::PopupMenu::Options& options);

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Tooltips
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    struct TooltipLayout
    {
        juce::TextLayout layout;
        float width = 0.0f; // the width the text was laid out at
    };

    TooltipLayout layoutTooltip (const juce::String& text) const;

    std::shared_ptr<KivaneFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivaneLookAndFeel)
};
} // namespace kivane
