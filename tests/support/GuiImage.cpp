/*
 * Paints into software ARGB images and tests their pixels against colours. Each test treats the
 * largest per-channel difference as a colour's distance. The sized paint fills the background,
 * then scales the graphics so the painter draws in logical coordinates; the component overload
 * paints the component and its children through it. countPixels, boundsOf and contains each judge
 * every pixel with colourDistance, and countPixels and contains search only the clipped area.
 * Failures come back as GoogleTest results naming the colours found, and savePng writes an image
 * to look at.
 */
#include "support/GuiImage.h"

#include <cstdlib>

namespace kivane::gui
{
int colourDistance (juce::Colour a, juce::Colour b)
{
    // Works in int so that 10 - 250 gives 240 instead of wrapping as an unsigned byte.
    auto diff = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y); };
    // The largest channel gap: ff102030 against ff122a30 differs by 0, 2, 10 and 0, so the
    // distance is 10.
    return juce::jmax (diff (a.getAlpha(), b.getAlpha()), diff (a.getRed(), b.getRed()),
                       diff (a.getGreen(), b.getGreen()), diff (a.getBlue(), b.getBlue()));
}

juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& painter, float scale,
                   juce::Colour background)
{
    // A zero-sized component still yields a 1×1 image; 40 logical pixels at scale 2 give 80.
    const auto w = juce::jmax (1, juce::roundToInt ((float) width * scale));
    const auto h = juce::jmax (1, juce::roundToInt ((float) height * scale));
    // A software image whose pixels can be read back directly, cleared at creation.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

    juce::Graphics g (image);
    g.fillAll (background);
    // Added after the fill, so the background covers every physical pixel and the painter's
    // coordinates are logical.
    g.addTransform (juce::AffineTransform::scale (scale));
    painter (g);
    return image;
}

juce::Image paint (juce::Component& component, float scale, juce::Colour background)
{
    return paint (
        component.getWidth(), component.getHeight(),
        [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); }, scale, background);
}

juce::Colour pixelAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    const auto found = pixelAt (image, x, y);

    // The tolerance is inclusive: with the default 2, a distance of 2 passes and 3 fails.
    if (colourDistance (found, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << found.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

static juce::Rectangle<int> areaIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // An empty area means the whole image; any other area is clipped to the image, so the loops
    // never read outside it.
    return area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
}

int countPixels (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area)
{
    const auto r = areaIn (image, area);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (auto y = r.getY(); y < r.getBottom(); ++y)
        for (auto x = r.getX(); x < r.getRight(); ++x)
            if (colourDistance (data.getPixelColour (x, y), colour) <= tolerance)
                ++count;

    return count;
}

juce::Rectangle<int> boundsOf (const juce::Image& image, juce::Colour colour, int tolerance)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> bounds;
    bool found = false;

    for (auto y = 0; y < image.getHeight(); ++y)
        for (auto x = 0; x < image.getWidth(); ++x)
            if (colourDistance (data.getPixelColour (x, y), colour) <= tolerance)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                // The first match starts the rectangle and later ones grow it: matches at (3, 4)
                // and (7, 2) give x 3, y 2, width 5, height 3.
                bounds = found ? bounds.getUnion (pixel) : pixel;
                found = true;
            }

    // Stays the default empty rectangle when no pixel matched.
    return bounds;
}

::testing::AssertionResult contains (const juce::Image& image, juce::Colour colour, int tolerance,
                                     juce::Rectangle<int> area)
{
    if (countPixels (image, colour, tolerance, area) > 0)
        return ::testing::AssertionSuccess();

    // Names the area actually searched, after clipping.
    return ::testing::AssertionFailure() << "no pixel of " << colour.toDisplayString (true) << " in "
                                         << areaIn (image, area).toString();
}

bool savePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old file is deleted first to get a fresh
    // PNG.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // False when the stream could not be opened or the encoding failed.
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace kivane::gui

namespace juce
{
// Declared in namespace juce so argument-dependent lookup finds it when GoogleTest prints a
// Colour.
void PrintTo (const Colour& colour, std::ostream* os) { *os << colour.toDisplayString (true); }
} // namespace juce
