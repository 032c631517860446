/*
 * Gives the Save and Notes popovers one look. Text editors get the theme's font, colours and
 * placeholder. The background is one rounded path drawn as a shadow, a fill and a one-pixel
 * outline.
 */
#include "PopoverStyle.h"

#include "ui/Theme.h"

namespace kivane
{
void styleTextEditor (juce::TextEditor& editor, const std::shared_ptr<KivaneFonts>& fonts,
                      const juce::String& placeholder)
{
    editor.setTextToShowWhenEmpty (placeholder, theme::textFaint);
    editor.setFont (fonts->makeFont (12.5f, 400));
    // Callers may set their own indents afterwards; the last call wins.
    editor.setIndents (10, 7);
    editor.setColour (juce::TextEditor::backgroundColourId, theme::well);
    editor.setColour (juce::TextEditor::textColourId, theme::text);
    editor.setColour (juce::TextEditor::outlineColourId, theme::border);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, theme::accent);
    editor.setColour (juce::TextEditor::highlightColourId, theme::hover);
    editor.setColour (juce::CaretComponent::caretColourId, theme::text);
}

void paintPopoverBackground (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    constexpr float radius = 10.0f;
    // Shrinking by one pixel and shifting by half puts the one-pixel stroke on pixel centres
    // inside the bounds; 320 by 214 bounds give a 319 by 213 card at (0.5, 0.5), and jmax keeps
    // tiny bounds from going negative.
    const auto card = bounds.toFloat()
                          .withSize (juce::jmax (0.0f, (float) bounds.getWidth() - 1.0f),
                                     juce::jmax (0.0f, (float) bounds.getHeight() - 1.0f))
                          .translated (0.5f, 0.5f);

    juce::Path shape;
    shape.addRoundedRectangle (card, radius);
    // The shadow is drawn before the fill, so the card covers the part of it that lies underneath.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x73), 18, { 0, 6 }).drawForPath (g, shape);

    g.setColour (theme::popup);
    g.fillPath (shape);
    g.setColour (theme::border);
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

} // namespace kivane
