#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing steps shared by the tray and its cards.
namespace kivane::trayDrawing
{
/** Each channel moved towards white to 255 - (255 - c) * numerator / denominator, truncated; alpha
    stays. */
inline juce::Colour lightened (juce::Colour c, int numerator, int denominator)
{
    auto channel = [&] (juce::uint8 v) { return (juce::uint8) (255 - (255 - (int) v) * numerator / denominator); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

/** Strokes an icon fitted, centred and in proportion, into the box, with curved joints and rounded
    ends. */
inline void strokeIcon (juce::Graphics& g, const juce::Path& icon, juce::Rectangle<float> box, float thickness)
{
    g.strokePath (icon, { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
                  icon.getTransformToScaleToFit (box, true));
}
} // namespace kivane::trayDrawing
