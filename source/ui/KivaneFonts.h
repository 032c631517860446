#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace kivane
{
/** The three embedded typefaces of the interface, shared by every editor of the process.

    A face is only ever chosen by its reference here, never by family or style name. Fonts are made
    from the typeface itself and must not be restyled afterwards: a change of style, boldness or
    typeface name would drop the embedded face for a system one. */
struct KivaneFonts
{
    juce::Typeface::Ptr regular;  // weight 400
    juce::Typeface::Ptr medium;   // weight 500
    juce::Typeface::Ptr semibold; // weight 600

    /** The face for a weight: below 500 regular, 500 to 599 medium, 600 and above semibold. */
    const juce::Typeface::Ptr& faceFor (int weight) const;

    /** A font of the face for the weight at the given height in pixels. */
    juce::Font makeFont (float height, int weight) const;
};

/** The process-wide fonts, made on first use and freed with their last holder. */
std::shared_ptr<KivaneFonts> sharedFonts();

/** The width of a text set on one line in the font. Every measurement of text goes through here. */
float textWidth (const juce::Font& font, const juce::String& text);
} // namespace kivane
