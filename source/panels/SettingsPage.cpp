/*
 * Lays out and paints settings pages, with helpers that wrap text by word at a width.
 * Page::contentHeight walks the non-empty sections from top to bottom. It stores the bounds of
 * each section's title, card and rows, positions the row controls, and hides every page control it
 * did not place. paint and getTooltip read those stored bounds, so they show the last layout and
 * need contentHeight to have run at the current width.
 */
#include "SettingsPage.h"

#include <algorithm>
#include <cmath>

namespace kivane
{
namespace
{
    juce::AttributedString wrappedText (const juce::String& text, const juce::Font& font, juce::Colour colour,
                                        float lineSpacing)
    {
        juce::AttributedString s;
        s.setJustification (juce::Justification::topLeft);
        s.setWordWrap (juce::AttributedString::byWord);
        s.setLineSpacing (lineSpacing);
        s.append (text, font, colour);
        return s;
    }
} // namespace

juce::TextLayout layOutWrappedText (const juce::String& text, const juce::Font& font, juce::Colour colour, int width,
                                    float lineSpacing)
{
    juce::TextLayout layout;
    // A zero or negative width becomes 1, so the layout always gets a positive wrap width.
    layout.createLayout (wrappedText (text, font, colour, lineSpacing), static_cast<float> (juce::jmax (width, 1)));
    return layout;
}

int measureTextHeight (const juce::String& text, const juce::Font& font, juce::Colour colour, int width,
                       float lineSpacing)
{
    // Rounding up keeps fractional line heights from clipping the last line, e.g. 33.2 px becomes
    // 34.
    return static_cast<int> (std::ceil (layOutWrappedText (text, font, colour, width, lineSpacing).getHeight()));
}

void drawWrappedText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                      juce::Rectangle<float> area, float lineSpacing)
{
    juce::TextLayout layout;
    // The text is laid out again at the area's width, so it wraps as measureTextHeight does when
    // both are given that width.
    layout.createLayout (wrappedText (text, font, colour, lineSpacing), juce::jmax (area.getWidth(), 1.0f));
    layout.draw (g, area);
}
} // namespace kivane

namespace kivane::settings
{
namespace
{
    constexpr int titleTop = 20, titleHeight = 28, firstSectionY = 62, pageMargin = 24;
    constexpr int sectionTitleHeight = 18, sectionTitleGap = 6, sectionGap = 22, cardPadding = 4;
    constexpr int rowInset = 4, textLeft = 40, controlGap = 8, titleGap = 16, tooltipMarkRoom = 22;
    constexpr int textEditorHeight = 30, controlHeight = 28;

    int clamp0 (int v) { return juce::jmax (0, v); }
} // namespace

Page::Page() : fonts (sharedFonts()) {}

Page::~Page() = default;

int Page::extraContentHeight (juce::Rectangle<int>) { return 0; }

int Page::contentHeight (int width)
{
    // Emptied first so that it lists only this layout's controls, which decide visibility at the
    // end.
    placed.clear();
    // Width of the title and cards; e.g. 600 gives 550, starting at x 24 and leaving 26 px on the
    // right.
    const auto L = clamp0 (width - 50);
    titleBounds = { pageMargin, titleTop, L, titleHeight };
    int y = firstSectionY;
    // Each vertical step is capped by the room left, so no bounds reach past layoutHeight.
    int room = layoutHeight - firstSectionY;
    const auto titleFont = fonts->makeFont (13.0f, 400);

    for (auto& section : sections)
    {
        if (section.rows.empty())
            continue;

        if (section.title.isNotEmpty())
        {
            const auto t = juce::jmin (sectionTitleHeight, room);
            section.titleBounds = { pageMargin + 4, y, clamp0 (width - 54), t };
            const auto step = t + juce::jmin (sectionTitleGap, room - t);
            y += step;
            room -= step;
        }

        // Two paddings plus the row heights; e.g. three rows give 8 + 132 = 140.
        const auto ch = juce::jmin (room, 2 * cardPadding + Row::height * static_cast<int> (section.rows.size()));
        section.cardBounds = { pageMargin, y, L, ch };

        auto ry = y + rowInset;
        auto avail = ch - 2 * cardPadding;

        for (auto& row : section.rows)
        {
            const auto rh = juce::jmin (Row::height, avail);
            row.bounds = { pageMargin + 4, ry, clamp0 (width - 58), rh };
            // At width 600: colW 518, ctlW 280 and textW 238. The title can then be at most 222 px
            // wide once the 16 px gap is taken off.
            const auto colW = clamp0 (width - 82);
            auto ctlW = juce::jmin (colW, controlColumnWidth);
            const auto textW = colW - ctlW;
            const auto gap = juce::jmin (titleGap, textW);
            // Room for the "?" mark counts toward the title bounds, so hovering the mark also
            // shows the tooltip.
            const auto tw = static_cast<int> (std::ceil (textWidth (titleFont, row.title)))
                            + (row.tooltip.isNotEmpty() ? tooltipMarkRoom : 0);
            row.textBounds = { textLeft, ry, clamp0 (juce::jmin (tw, textW - gap)), rh };

            // Walking from the last control puts it at the column's right edge, and ctlW then
            // shrinks by each control's width plus the gap.
            for (auto it = row.controls.rbegin(); it != row.controls.rend(); ++it)
            {
                if (it->component == nullptr)
                    continue;

                const auto k = juce::jmin (ctlW, it->width);
                // Text editors get 30 px and other controls 28, centred in the 44 px row; e.g. (44
                // - 28) / 2 = 8.
                const auto h =
                    dynamic_cast<juce::TextEditor*> (it->component) != nullptr ? textEditorHeight : controlHeight;
                // A control that fits sits flush right in the column space left. One wider than
                // that space is centred on it, e.g. width 200 in 172 left starts 14 px early.
                it->component->setBounds (textLeft + textW + (ctlW - k) + (k - it->width) / 2, ry + (rh - h) / 2,
                                          it->width, h);
                placed.push_back (it->component);
                // The gap is capped too, so ctlW never drops below zero.
                ctlW = ctlW - k - juce::jmin (controlGap, ctlW - k);
            }

            ry += rh;
            avail -= rh;
        }

        const auto step = ch + juce::jmin (sectionGap, room - ch);
        y += step;
        room -= step;
    }

    for (auto* c : pageControls)
        c->setVisible (std::find (placed.begin(), placed.end(), c) != placed.end());

    // y already holds the gap after the last section. The extra content and a 24 px bottom margin
    // are added on top of it.
    return y + extraContentHeight ({ pageMargin, y, L, room }) + pageMargin;
}

void Page::paint (juce::Graphics& g)
{
    g.setColour (theme::text);
    g.setFont (fonts->makeFont (17.0f, 600));
    g.drawText (title, titleBounds, juce::Justification::centredLeft, false);

    const auto rowFont = fonts->makeFont (13.0f, 400);

    for (const auto& section : sections)
    {
        if (section.rows.empty())
            continue;

        if (section.title.isNotEmpty())
        {
            g.setColour (theme::textMuted);
            g.setFont (fonts->makeFont (11.5f, 600));
            g.drawText (section.title, section.titleBounds, juce::Justification::centredLeft, false);
        }

        g.setColour (theme::popup);
        g.fillRoundedRectangle (section.cardBounds.toFloat(), 12.0f);

        for (const auto& row : section.rows)
        {
            const auto x = row.bounds.getX(), y = row.bounds.getY();
            const auto w = row.bounds.getWidth(), h = row.bounds.getHeight();

            g.setColour (theme::textBright);
            g.setFont (rowFont);
            // Row bounds start at 28, so x + 12 is 40, the same as textLeft in the layout. The
            // hover area therefore matches the drawn title.
            g.drawText (row.title, x + 12, y, w - 24, h, juce::Justification::centredLeft, false);

            if (row.tooltip.isNotEmpty())
            {
                // The mark starts 7 px after the title and is 14 px wide, which fits inside the 22
                // px of tooltipMarkRoom.
                const auto x0 = static_cast<float> (x + 12) + textWidth (rowFont, row.title) + 7.0f;
                const auto y0 = static_cast<float> (y) + static_cast<float> (h) / 2.0f - 7.0f;
                g.setColour (theme::textFaint);
                g.drawEllipse (x0 + 0.75f, y0 + 0.75f, 12.5f, 12.5f, 1.2f);
                g.setFont (fonts->makeFont (9.5f, 600));
                g.drawText ("?", juce::Rectangle<float> (x0, y0 + 0.5f, 14.0f, 14.0f), juce::Justification::centred,
                            false);
            }

            // The value area is the part of the control column to the left of the controls. With w
            // 542 and one 100 px control, it starts at 278 and is 172 wide, matching the layout.
            const auto B = juce::jmin (w - 24, controlColumnWidth);
            auto C = B;

            for (const auto& control : row.controls)
                C -= juce::jmin (C, control.width + controlGap);

            const juce::Rectangle<int> area (x + 12 + (w - 24) - B, y, clamp0 (C), h);

            if (row.hint.isNotEmpty())
            {
                g.setColour (theme::textMuted);
                g.setFont (fonts->makeFont (12.0f, 400));
                g.drawText (row.hint, area, juce::Justification::centredRight, false);
            }

            // A painter takes the place of the value text. The hint is drawn in the same area
            // either way.
            if (row.painter)
            {
                row.painter (g, area);
            }
            else if (row.value.isNotEmpty())
            {
                g.setColour (row.valueColour);
                g.setFont (rowFont);
                g.drawText (row.value, area, juce::Justification::centredRight, true);
            }
        }
    }
}

juce::String Page::getTooltip()
{
    const auto position = getMouseXYRelative();

    // The first row whose title area holds the mouse wins. If no row does, the tooltip is empty.
    for (const auto& section : sections)
        for (const auto& row : section.rows)
            if (row.tooltip.isNotEmpty() && row.textBounds.contains (position))
                return row.title + "\n" + row.tooltip;

    return {};
}
} // namespace kivane::settings
