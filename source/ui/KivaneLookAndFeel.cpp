/*
 * Gives the framework's stock widgets the theme's look by overriding drawing and sizing hooks of
 * the version 4 look-and-feel. Every colour comes from the theme, and every font is made from the
 * shared embedded faces that the constructor acquires. Popup menus are handled by paired hooks:
 * the sizing hooks answer the framework's measure requests, including a section-header request
 * disguised as an item request, and the drawing hooks lay out the same columns. Tooltips pass
 * through layoutTooltip twice, once for their bounds and again when drawn. A menu may be parented
 * into a MenuHolder found above its target.
 */
#include "ui/KivaneLookAndFeel.h"

#include "ui/Theme.h"

#include <cmath>

namespace kivane
{
namespace
{
    constexpr float buttonCorner = 5.0f;
    constexpr float editorCorner = 6.0f;
    constexpr float menuCorner = 6.0f;
    constexpr float menuItemCorner = 5.0f;
    constexpr float comboCorner = 7.0f;
    constexpr float tooltipCorner = 12.0f;

    constexpr int menuBorder = 4;
    constexpr int separatorWidth = 50, separatorHeight = 9;
    constexpr int itemExtraWidth = 60, iconItemExtraWidth = 80;
    constexpr int itemHeight = 26, iconItemHeight = 28;
    constexpr int sectionHeaderExtraWidth = 18, sectionHeaderHeight = 24;

    // The framework asks for a section header's size with this standard item height, then enlarges
    // the answer by a quarter of its width and half of its height.
    constexpr int sectionHeaderRequest = -1;
    constexpr int sectionHeaderWidthDivisor = 4, sectionHeaderHeightDivisor = 2;

    const juce::uint8 focusedOutlineAlpha = 0xb2;

    // Inset by half a pixel so that a 1 px stroke falls on whole pixels; jmax turns a zero or
    // negative size into zero.
    juce::Rectangle<float> insetBox (int width, int height)
    {
        return { 0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0) };
    }

    // A button without the property reads as an empty value, which never equals primaryKind, so it
    // is drawn as secondary.
    bool isPrimary (const juce::Button& button)
    {
        return button.getProperties()[KivaneLookAndFeel::kindProperty].toString() == KivaneLookAndFeel::primaryKind;
    }

    juce::PathStrokeType chevronStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // The smallest size that the framework's enlargement by size / divisor brings to at least target.
    int sizeBeforeEnlarging (int target, int divisor)
    {
        // Starts from target * divisor / (divisor + 1), the inverse rounded down, then steps up
        // until the enlargement reaches target. With target 24 and divisor 2 this gives 16, and 16
        // + 8 = 24. With target 64 and divisor 4, 51 only reaches 63, so the result is 52, which
        // enlarges to 65.
        auto size = juce::jmax (0, target * divisor / (divisor + 1));

        while (size + size / divisor < target)
            ++size;

        return size;
    }
} // namespace

// Holds a share of the process-wide fonts for this object's life; fonts left at the default
// sans-serif name resolve to the embedded regular face.
KivaneLookAndFeel::KivaneLookAndFeel() : fonts (sharedFonts())
{
    setDefaultSansSerifTypeface (fonts->regular);

    setColour (juce::ResizableWindow::backgroundColourId, theme::window);
    setColour (juce::ComboBox::textColourId, theme::text);
    setColour (juce::ComboBox::backgroundColourId, theme::surface);
    setColour (juce::ComboBox::outlineColourId, theme::border);
    // Not quite opaque, so that the menu window is not treated as opaque and its rounded corners
    // show what lies behind.
    setColour (juce::PopupMenu::backgroundColourId, theme::popup.withAlpha ((juce::uint8) 0xfe));
    setColour (juce::PopupMenu::textColourId, theme::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::hover);
    setColour (juce::PopupMenu::highlightedTextColourId, theme::text);
    setColour (juce::Label::textColourId, theme::text);
    setColour (juce::TextEditor::backgroundColourId, theme::surface);
    setColour (juce::TextEditor::textColourId, theme::text);
    setColour (juce::TextEditor::outlineColourId, theme::border);
    setColour (juce::TextEditor::focusedOutlineColourId, theme::accent);
    setColour (juce::TextEditor::highlightColourId, theme::hover);
    setColour (juce::CaretComponent::caretColourId, theme::text);
    setColour (juce::ScrollBar::thumbColourId, theme::borderHover);
    // The tooltip's shape is drawn by drawTooltip.
    setColour (juce::TooltipWindow::backgroundColourId, theme::tooltipFill.withAlpha ((juce::uint8) 0));
    setColour (juce::TooltipWindow::textColourId, theme::tooltipTitle);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0x00000000));
}

KivaneLookAndFeel::~KivaneLookAndFeel() = default;

//==============================================================================
void KivaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto shape = insetBox (button.getWidth(), button.getHeight());

    // A primary button has no outline. Disabled wins over highlighted, and the colour argument is
    // never consulted.
    if (isPrimary (button))
    {
        // Being held down changes nothing.
        g.setColour (!button.isEnabled()             ? theme::pressed
                     : shouldDrawButtonAsHighlighted ? theme::accentHover
                                                     : theme::accent);
        g.fillRoundedRectangle (shape, buttonCorner);
        return;
    }

    // On a secondary button a press takes precedence over a hover, and either one switches the
    // outline to borderHover.
    g.setColour (shouldDrawButtonAsDown ? theme::pressed : shouldDrawButtonAsHighlighted ? theme::hover : theme::card);
    g.fillRoundedRectangle (shape, buttonCorner);

    g.setColour (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? theme::borderHover : theme::border);
    g.drawRoundedRectangle (shape, buttonCorner, 1.0f);
}

void KivaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                                        bool)
{
    // Primary labels use the 600 face and secondary labels the 400 face, both at 12 px; a
    // secondary label brightens only while hovered.
    if (isPrimary (button))
    {
        g.setFont (fonts->makeFont (12.0f, 600));
        g.setColour (button.isEnabled() ? theme::onAccent : theme::textDisabled);
    }
    else
    {
        g.setFont (fonts->makeFont (12.0f, 400));
        g.setColour (!button.isEnabled()             ? theme::textDisabled
                     : shouldDrawButtonAsHighlighted ? theme::text
                                                     : theme::textSecondary);
    }

    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
void KivaneLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // hasKeyboardFocus (true) also counts focus held by the editor's children, so the accent
    // outline stays while one of them has it.
    g.setColour (editor.hasKeyboardFocus (true)
                     ? editor.findColour (juce::TextEditor::focusedOutlineColourId).withAlpha (focusedOutlineAlpha)
                     : editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle ({ 0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f }, editorCorner, 1.0f);
}

//==============================================================================
void KivaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (theme::popup);
    g.fillRoundedRectangle ({ 0.0f, 0.0f, (float) width, (float) height }, menuCorner);
    g.setColour (theme::border);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f }, menuCorner, 1.0f);
}

void KivaneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour*)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // A separator is a 1 px line inset 4 px at each side and placed at the middle: with the height
    // of 9, it lands 4 px below the top.
    if (isSeparator)
    {
        g.setColour (theme::border);
        g.fillRect (x + 4, y + (h - 1) / 2, w - 8, 1);
        return;
    }

    if (isActive && isHighlighted)
    {
        g.setColour (theme::hover);
        g.fillRoundedRectangle (area.toFloat(), menuItemCorner);
    }

    // Content starts 9 px in and spans the width less 18, which leaves 9 px on each side; jmax
    // keeps a narrow item at zero width.
    const auto left = (float) (x + 9);
    auto textAreaWidth = (float) juce::jmax (w - 18, 0);
    const auto middle = (float) y + (float) h / 2.0f;

    if (hasSubMenu)
    {
        // The submenu chevron is centred 4 px in from the right end of the content column, and the
        // 14 px it takes comes off the text width.
        const auto c = left + textAreaWidth - 4.0f;
        juce::Path chevron;
        chevron.startNewSubPath (c - 1.75f, middle - 3.5f);
        chevron.lineTo (c + 1.75f, middle);
        chevron.lineTo (c - 1.75f, middle + 3.5f);
        g.setColour (theme::icon);
        g.strokePath (chevron, chevronStroke (1.6f));
        textAreaWidth = juce::jmax (textAreaWidth - 14.0f, 0.0f);
    }

    const auto menuFont = getPopupMenuFont();

    if (iconMenus)
    {
        // A 14 px icon column and an 8 px gap come before the text, each shrunk to what the width
        // allows: with 10 px of content the column is 10 and the gap 0.
        const auto iconColumn = juce::jmin (14.0f, textAreaWidth);
        const auto gap = juce::jmin (8.0f, textAreaWidth - iconColumn);
        const juce::Rectangle<float> textArea (left + iconColumn + gap, (float) y, textAreaWidth - iconColumn - gap,
                                               (float) h);

        // A 14 px square centred on the column even when the column is narrower; inactive items
        // draw their icon at half opacity.
        if (icon != nullptr)
            icon->drawWithin (g,
                              { left + (iconColumn - 14.0f) / 2.0f, (float) y + (float) (h - 14) / 2.0f, 14.0f, 14.0f },
                              juce::RectanglePlacement::centred, isActive ? 1.0f : 0.5f);

        // The shortcut is right-aligned in the label's own rectangle and drawn first, in 11 px
        // faint text.
        if (shortcutKeyText.isNotEmpty())
        {
            g.setFont (fonts->makeFont (11.0f, 400));
            g.setColour (theme::textFaint);
            g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
        }

        g.setFont (menuFont);
        g.setColour (!isActive ? theme::textDisabled : isHighlighted ? theme::text : theme::textBright);
        g.drawText (text, textArea, juce::Justification::centredLeft, true);
        return;
    }

    // Without icon menus, the first 10 px of the column hold a marker: a filled accent dot when
    // ticked, a ring for unticked plain items, or the icon of an unticked submenu item.
    const auto markerTop = middle - 5.0f;

    if (isTicked)
    {
        g.setColour (theme::accent);
        g.fillEllipse (left, markerTop, 10.0f, 10.0f);
    }
    else if (!hasSubMenu)
    {
        g.setColour (theme::textFaint);
        g.drawEllipse (left + 0.75f, markerTop + 0.75f, 8.5f, 8.5f, 1.5f);
    }
    else if (icon != nullptr)
    {
        icon->drawWithin (g, { left - 2.0f, markerTop - 2.0f, 14.0f, 14.0f }, juce::RectanglePlacement::centred, 1.0f);
    }

    g.setFont (menuFont);
    g.setColour (isActive ? theme::text : theme::textDisabled);
    // The label starts 18 px in, past the 10 px marker and an 8 px gap, whatever marker was drawn.
    g.drawText (text,
                juce::Rectangle<float> (left + 18.0f, (float) y, juce::jmax (textAreaWidth - 18.0f, 0.0f), (float) h),
                juce::Justification::centredLeft, true);
}

void KivaneLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    // Uses the same 11 px medium face that the header sizing measures, inset 9 px at each side
    // like item text and moved 2 px down.
    g.setFont (fonts->makeFont (11.0f, 500));
    g.setColour (theme::textFaint);
    g.drawText (sectionName,
                juce::Rectangle<int> (area.getX() + 9, area.getY() + 2, area.getWidth() - 18, area.getHeight() - 2),
                juce::Justification::centredLeft, true);
}

juce::Font KivaneLookAndFeel::getPopupMenuFont() { return fonts->makeFont (12.0f, 400); }

void KivaneLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                   int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        idealHeight = separatorHeight;
        return;
    }

    // The text width rounded up, plus room for the margins and the marker or icon column: 40.3 px
    // of text gives 41 + 60 = 101, or 121 with icon menus.
    idealWidth =
        (int) std::ceil (textWidth (getPopupMenuFont(), text)) + (iconMenus ? iconItemExtraWidth : itemExtraWidth);
    idealHeight = iconMenus ? iconItemHeight : itemHeight;
}

void KivaneLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                              int standardMenuItemHeight, int& idealWidth,
                                                              int& idealHeight, const juce::PopupMenu::Options& options)
{
    // A standard height of -1 marks the framework's section-header request. The header's size is
    // shrunk here so that the enlargement lands on it: 24 px high becomes a request of 16, and 16
    // plus half of it is 24.
    if (standardMenuItemHeight == sectionHeaderRequest && !isSeparator)
    {
        int width = 0, height = 0;
        getIdealPopupMenuSectionHeaderSizeWithOptions (text, standardMenuItemHeight, width, height, options);
        idealWidth = sizeBeforeEnlarging (width, sectionHeaderWidthDivisor);
        idealHeight = sizeBeforeEnlarging (height, sectionHeaderHeightDivisor);
        return;
    }

    getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

void KivaneLookAndFeel::getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int, int& idealWidth,
                                                                       int& idealHeight,
                                                                       const juce::PopupMenu::Options&)
{
    // Measured in the face that drawPopupMenuSectionHeader draws with, so the width covers the
    // drawn text plus its 9 px margins.
    idealWidth = (int) std::ceil (textWidth (fonts->makeFont (11.0f, 500), text)) + sectionHeaderExtraWidth;
    idealHeight = sectionHeaderHeight;
}

int KivaneLookAndFeel::getPopupMenuBorderSize() { return menuBorder; }

juce::Component* KivaneLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;

    auto* target = options.getTargetComponent();
    // Otherwise the nearest MenuHolder above the target is used; if there is no target or no
    // holder, the menu gets a window of its own.
    auto* holder = target != nullptr ? target->findParentComponentOfClass<MenuHolder>() : nullptr;

    if (holder == nullptr)
        return nullptr;

    // Set before returning, so getMenuOrigin names the component whose menu now shows; the next
    // menu overwrites it.
    holder->menuOrigin = target;
    return dynamic_cast<juce::Component*> (holder);
}

//==============================================================================
void KivaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const juce::Rectangle<float> shape (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);

    g.setColour (theme::well);
    g.fillRoundedRectangle (shape, comboCorner);

    // isMouseOver (true) counts the box's children, such as its text label, so the border stays
    // lit across the whole box and while its list is open.
    g.setColour (box.isPopupActive() || box.isMouseOver (true) ? theme::borderHover : theme::border);
    g.drawRoundedRectangle (shape, comboCorner, 1.0f);

    const auto w = (float) width, middle = (float) height / 2.0f;
    juce::Path chevron;
    // A downward chevron 7 px wide and 3.5 px tall, centred 15 px from the right edge.
    chevron.startNewSubPath (w - 18.5f, middle - 1.75f);
    chevron.lineTo (w - 15.0f, middle + 1.75f);
    chevron.lineTo (w - 11.5f, middle - 1.75f);
    g.setColour (box.isEnabled() ? theme::icon : theme::textDisabled);
    g.strokePath (chevron, chevronStroke (1.8f));
}

juce::Font KivaneLookAndFeel::getComboBoxFont (juce::ComboBox&) { return fonts->makeFont (12.5f, 500); }

void KivaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label starts 12 px in and stops 22 px short of the right edge, which keeps it clear of
    // the chevron.
    label.setBounds (12, 0, box.getWidth() - 34, box.getHeight());

    const auto font = getComboBoxFont (box);

    // Font and border are set only when they differ, so a repeated layout leaves an unchanged
    // label alone.
    if (label.getFont() != font)
        label.setFont (font);

    label.setJustificationType (juce::Justification::centredLeft);

    if (label.getBorderSize() != juce::BorderSize<int>())
        label.setBorderSize (juce::BorderSize<int>());
}

//==============================================================================
KivaneLookAndFeel::TooltipLayout KivaneLookAndFeel::layoutTooltip (const juce::String& text) const
{
    // Only the first line break splits the title from the body; any later ones stay in the body.
    const auto lineBreak = text.indexOfChar ('\n');
    const auto title = lineBreak < 0 ? text : text.substring (0, lineBreak);
    const auto body = lineBreak < 0 ? juce::String() : text.substring (lineBreak + 1);

    const auto titleFont = fonts->makeFont (13.0f, 600);
    const auto bodyFont = fonts->makeFont (12.5f, 400);

    juce::AttributedString string;
    string.setJustification (juce::Justification::left);
    string.setWordWrap (juce::AttributedString::byWord);
    string.setLineSpacing (0.0f);
    string.append (title, titleFont, theme::tooltipTitle);

    // The body is empty when there is no line break or when the text ends at the break, and the
    // layout then holds the title alone.
    if (body.isNotEmpty())
    {
        // The line break is set small: its line is the gap under the title. The framework's layout
        // gives a lone line break no height of its own, so it is followed by an empty line of that
        // size.
        string.append ("\n\n", fonts->makeFont (5.0f, 400), theme::tooltipTitle);
        string.append (body, bodyFont, theme::tooltipBody);
    }

    TooltipLayout result;
    // The column is as wide as the wider of title and body set on one line, plus 2, capped at 270:
    // a 90 px title with a 400 px body gives 270, so the body wraps.
    result.width =
        juce::jmin (juce::jmax (textWidth (titleFont, title), textWidth (bodyFont, body)) + 2.0f, tooltipMaxTextWidth);
    // The framework's layout reports the width its lines take, which may be less than the width it
    // was given; the tooltip is sized by the width given.
    result.layout.createLayout (string, result.width);
    return result;
}

juce::Rectangle<int> KivaneLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto tooltip = layoutTooltip (tipText);
    auto w = (int) std::ceil (tooltip.width) + tooltipPadLeft + tooltipPadRight;
    auto h = (int) std::ceil (tooltip.layout.getHeight()) + tooltipPadTop + tooltipPadBottom;

    // The box goes 12 px right of and 18 px below the pointer, and flips to the other side if it
    // would cross the right or bottom edge. With the pointer at x 1000, a 200 px box and a right
    // edge of 1100, 1012 + 200 overflows, so x becomes 1000 - 200 - 6 = 794.
    auto x = screenPos.x + tooltipOffsetX;
    auto y = screenPos.y + tooltipOffsetY;

    if (x + w > parentArea.getRight())
        x = screenPos.x - w - tooltipFlipGapX;

    if (y + h > parentArea.getBottom())
        y = screenPos.y - h - tooltipFlipGapY;

    // The size is then cut to the parent area and the position clamped inside it, so a flip past
    // the left or top edge is pulled back.
    w = juce::jmin (w, parentArea.getWidth());
    h = juce::jmin (h, parentArea.getHeight());
    x = juce::jlimit (parentArea.getX(), parentArea.getRight() - w, x);
    y = juce::jlimit (parentArea.getY(), parentArea.getBottom() - h, y);
    return { x, y, w, h };
}

void KivaneLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width, h = (float) height;

    g.setColour (theme::tooltipFill);
    g.fillRoundedRectangle ({ 0.0f, 0.0f, w, h }, tooltipCorner);
    g.setColour (theme::tooltipBorder);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, w - 1.0f, h - 1.0f }, tooltipCorner, 1.0f);

    // The layout is rebuilt from the string the same way getTooltipBounds measured it, inside the
    // padding; jmax keeps a too-small window from giving a negative area.
    layoutTooltip (text).layout.draw (g, { (float) tooltipPadLeft, (float) tooltipPadTop,
                                           juce::jmax (w - (float) (tooltipPadLeft + tooltipPadRight), 0.0f),
                                           juce::jmax (h - (float) (tooltipPadTop + tooltipPadBottom), 0.0f) });
}
} // namespace kivane
