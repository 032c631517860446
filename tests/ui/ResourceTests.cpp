#include "support/GuiHarness.h"
#include "ui/Theme.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace kivane;

namespace
{
std::unique_ptr<juce::Drawable> drawableOf (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}
} // namespace

TEST (Resources, DrawingsFitByTheirViewBox)
{
    // Readers fit the mark and the logo by the drawable's bounds, which must be the view box and not
    // the extent of the ink.
    const auto mark = drawableOf (BinaryData::kivanemark_svg, BinaryData::kivanemark_svgSize);
    const auto logo = drawableOf (BinaryData::tolvarinhorizontalwhite_svg, BinaryData::tolvarinhorizontalwhite_svgSize);
    ASSERT_NE (mark, nullptr);
    ASSERT_NE (logo, nullptr);

    EXPECT_EQ (mark->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f));
    EXPECT_EQ (logo->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 2881.0f, 674.0f));
}

TEST (Resources, MarkIsThreeArcsAndADot)
{
    const auto mark = drawableOf (BinaryData::kivanemark_svg, BinaryData::kivanemark_svgSize);
    ASSERT_NE (mark, nullptr);

    // Drawn four times larger, on the window's colour.
    const auto image = gui::paint (
        24, 24,
        [&] (juce::Graphics& g) {
            mark->drawWithin (g, { 0.0f, 0.0f, 24.0f, 24.0f }, juce::RectanglePlacement::centred, 1.0f);
        },
        4.0f, theme::window);

    // Along the middle line, from the left: outer arc (x 5.25), inner arc (8.75), dot (13.75),
    // right arc (18.75); the arcs bulge outwards from the dot.
    EXPECT_TRUE (gui::pixelIs (image, 21, 48, theme::accent, 8));
    EXPECT_TRUE (gui::pixelIs (image, 35, 48, theme::accent, 8));
    EXPECT_TRUE (gui::pixelIs (image, 55, 48, theme::text, 8));
    EXPECT_TRUE (gui::pixelIs (image, 75, 48, theme::textFaint, 8));
    EXPECT_TRUE (gui::pixelIs (image, 45, 48, theme::window, 8));
    EXPECT_TRUE (gui::pixelIs (image, 90, 48, theme::window, 8));

    // The arcs end at their given points: the outer one from (7.74, 5.99) to (7.74, 18.01).
    EXPECT_TRUE (gui::pixelIs (image, 31, 26, theme::accent, 40));
    EXPECT_TRUE (gui::pixelIs (image, 31, 70, theme::accent, 40));
    EXPECT_TRUE (gui::pixelIs (image, 55, 10, theme::window, 8));
}

TEST (Resources, LogoIsWhiteInItsBox)
{
    const auto logo = drawableOf (BinaryData::tolvarinhorizontalwhite_svg, BinaryData::tolvarinhorizontalwhite_svgSize);
    ASSERT_NE (logo, nullptr);

    const auto image = gui::paint (
        288, 68,
        [&] (juce::Graphics& g) {
            logo->drawWithin (g, { 0.0f, 0.0f, 288.0f, 68.0f }, juce::RectanglePlacement::centred, 1.0f);
        },
        1.0f, theme::card);

    const auto ink = gui::boundsOf (image, juce::Colours::white, 4);
    EXPECT_FALSE (ink.isEmpty());
    EXPECT_LE (ink.getX(), 2);
    EXPECT_GE (ink.getRight(), 280);

    // Every pixel is the card, white, or a blend of the two at the edges of the shapes.
    int stray = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const auto amount = (float) (p.getRed() - theme::card.getRed()) / (float) (255 - theme::card.getRed());
            if (gui::colourDistance (p, theme::card.interpolatedWith (juce::Colours::white, amount)) > 3)
                ++stray;
        }

    EXPECT_EQ (stray, 0);
}

TEST (Resources, ChangelogHasTheFeedsFormat)
{
    const auto json =
        juce::JSON::parse (juce::String::fromUTF8 (BinaryData::changelog_json, BinaryData::changelog_jsonSize));
    const auto* versions = json["versions"].getArray();
    ASSERT_NE (versions, nullptr);
    ASSERT_FALSE (versions->isEmpty());

    const juce::StringArray types{ "breaking", "feature", "improvement", "fix" };
    bool hasCurrentVersion = false;

    for (const auto& version : *versions)
    {
        hasCurrentVersion = hasCurrentVersion || version["version"].toString() == "0.1.0";

        const auto date = version["date"].toString();
        EXPECT_TRUE (date.length() == 10 && date.substring (4, 5) == "-" && date.substring (7, 8) == "-"
                     && date.removeCharacters ("-").containsOnly ("0123456789"))
            << date;

        const auto* notes = version["notes"].getArray();
        ASSERT_NE (notes, nullptr);
        EXPECT_FALSE (notes->isEmpty());

        for (const auto& note : *notes)
        {
            EXPECT_TRUE (types.contains (note["type"].toString())) << note["type"].toString();
            EXPECT_TRUE (note["title"].isString());
            EXPECT_TRUE (note["body"].isString());
            EXPECT_TRUE (note["title"].toString().isNotEmpty());
        }
    }

    EXPECT_TRUE (hasCurrentVersion);
}

TEST (Resources, ManualIsOneWholeDocument)
{
    const auto html = juce::String::fromUTF8 (BinaryData::manual_html, BinaryData::manual_htmlSize);
    EXPECT_TRUE (html.startsWith ("<!DOCTYPE html>"));
    EXPECT_TRUE (html.trimEnd().endsWith ("</html>"));
    EXPECT_TRUE (html.contains ("<meta charset=\"utf-8\">"));
    // Nothing outside the document: no scripts, styles or images fetched from elsewhere.
    EXPECT_FALSE (html.containsIgnoreCase ("src="));
    EXPECT_FALSE (html.containsIgnoreCase ("<link"));
}
