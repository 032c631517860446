#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <ostream>

// Painting components into images and probing their pixels. Needs no window and no display.
//
//     kivane::PowerDisc disc;
//     disc.setSize (40, 40);
//     disc.setToggleState (true, juce::dontSendNotification);
//     auto image = gui::paint (disc);
//     EXPECT_TRUE (gui::pixelIs (image, 20, 9, kivane::theme::accent));
//
// Buttons are painted in a state with setState (juce::Button::buttonOver / buttonDown) before
// painting; hover that depends on the real mouse needs a GuiWindow.
namespace kivane::gui
{
/** The largest difference, over alpha, red, green and blue, between two colours. */
int colourDistance (juce::Colour a, juce::Colour b);

/** Paints the component and its children as the screen would show them, at the scale (2 for a
    display with twice the pixels), over the background. The image is the component's size times the
    scale. */
juce::Image paint (juce::Component& component, float scale = 1.0f,
                   juce::Colour background = juce::Colours::transparentBlack);

/** Paints whatever the painter draws into an image of the given size in logical pixels. */
juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& painter, float scale = 1.0f,
                   juce::Colour background = juce::Colours::transparentBlack);

/** The pixel's colour (unpremultiplied); transparent black outside the image. */
juce::Colour pixelAt (const juce::Image& image, int x, int y);

/** Passes when the pixel is within the tolerance of the colour; says what it found otherwise. */
::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2);

/** How many pixels of the area (the whole image when empty) are within the tolerance of the colour. */
int countPixels (const juce::Image& image, juce::Colour colour, int tolerance = 2, juce::Rectangle<int> area = {});

/** The smallest rectangle holding every pixel within the tolerance of the colour; empty when none. */
juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Colour colour, int tolerance = 2);

/** Passes when some pixel of the area (the whole image when empty) has the colour. */
::testing::AssertionResult contains (const juce::Image& image, juce::Colour colour, int tolerance = 2,
                                     juce::Rectangle<int> area = {});

/** Writes the image as a PNG, for looking at a failure. The folder is created when missing. */
bool savePng (const juce::Image& image, const juce::File& file);
} // namespace kivane::gui

namespace juce
{
// Lets GoogleTest print colours in its messages ("ff58d896").
void PrintTo (const Colour& colour, std::ostream* os);
} // namespace juce
