/*
 * Checks the embedded faces that the shared font set hands out. It covers which face each weight
 * picks, that the three faces really differ in weight, and that the set is shared only while
 * someone holds it. It also checks that layout keeps the face, and that every face has a glyph for
 * each character the interface may draw. Weight is compared by the ink a text leaves; coverage is
 * tested by matching a character's glyph against the face's missing-glyph box.
 */
#include "support/GuiHarness.h"
#include "ui/KivaneFonts.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kivane;

namespace
{
// Every character the interface may draw.
std::vector<juce::juce_wchar> interfaceCharacters()
{
    // The range 0x20 to 0x7e gives 95 characters, 0xa0 to 0xff less one gives 95 more, and the
    // explicit list adds 35: 225 in all, the count the coverage test expects.
    std::vector<juce::juce_wchar> characters;

    for (juce::juce_wchar c = 0x20; c <= 0x7e; ++c)
        characters.push_back (c);

    for (juce::juce_wchar c = 0xa0; c <= 0xff; ++c)
        if (c != 0xad)
            characters.push_back (c);

    for (juce::juce_wchar c :
         { 0x0102, 0x0131, 0x0152, 0x0153, 0x02bc, 0x02c6, 0x02da, 0x02dc, 0x0300, 0x0301, 0x0303, 0x0304,
           0x0308, 0x0309, 0x0323, 0x2013, 0x2014, 0x2018, 0x2019, 0x201a, 0x201c, 0x201d, 0x201e, 0x2022,
           0x2026, 0x2032, 0x2033, 0x2039, 0x203a, 0x2044, 0x20ac, 0x2122, 0x2191, 0x2193, 0x2212 })
        characters.push_back (c);

    return characters;
}

// A character the face lacks is drawn as the face's missing-glyph box: the same outline and advance
// as any other missing character.
struct Glyph
{
    juce::String outline;
    float advance;

    bool operator== (const Glyph& other) const { return outline == other.outline && advance == other.advance; }
};

// getGlyphPositions fills one more offset than glyphs, so offsets[1] is where a following glyph
// would start, the first glyph's advance. The outline is compared in its text form, so two glyphs
// match only if every point matches.
Glyph glyphOf (juce::Typeface& face, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    juce::Path outline;
    face.getOutlineForGlyph (glyphs.getFirst(), outline);
    return { outline.toString(), offsets[1] };
}

// How much ink a text leaves: the sum of its pixels' alpha.
double inkOf (const juce::Font& font, const juce::String& text)
{
    auto image = gui::paint (200, 40,
                             [&] (juce::Graphics& g)
                             {
                                 g.setColour (juce::Colours::white);
                                 g.setFont (font);
                                 g.drawText (text, 0, 0, 200, 40, juce::Justification::centredLeft, false);
                             });

    // Every pixel counts, so a heavier stroke in the same text, size and box raises the total.
    double ink = 0.0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getFloatAlpha();

    return ink;
}
} // namespace

TEST (Fonts, WeightPicksTheFaceAtTheBoundaries)
{
    // 499 still picks regular and 500 medium, 599 still medium and 600 semibold; 0 and 900 show
    // the outer faces take every weight beyond them, and the height asked for is kept at every
    // weight.
    const auto fonts = sharedFonts();

    struct Case
    {
        int weight;
        juce::Typeface* face;
    };

    for (const auto& c :
         { Case{ 0, fonts->regular.get() }, Case{ 400, fonts->regular.get() }, Case{ 499, fonts->regular.get() },
           Case{ 500, fonts->medium.get() }, Case{ 599, fonts->medium.get() }, Case{ 600, fonts->semibold.get() },
           Case{ 900, fonts->semibold.get() } })
    {
        const auto font = fonts->makeFont (12.0f, c.weight);
        EXPECT_EQ (font.getTypefacePtr().get(), c.face) << "weight " << c.weight;
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f) << "weight " << c.weight;
    }
}

TEST (Fonts, FacesAreTheThreeWeightsInOrder)
{
    // Made from the wrong arrays, two faces would leave the same ink.
    const auto fonts = sharedFonts();
    const juce::String text ("Kivane pans the highs");

    const auto regular = inkOf (fonts->makeFont (16.0f, 400), text);
    const auto medium = inkOf (fonts->makeFont (16.0f, 500), text);
    const auto semibold = inkOf (fonts->makeFont (16.0f, 600), text);

    // Each heavier face must leave more than 3% more ink than the one below it.
    EXPECT_LT (regular * 1.03, medium);
    EXPECT_LT (medium * 1.03, semibold);
}

TEST (Fonts, SharedWhileHeldAndMadeAfreshAfterRelease)
{
    auto first = sharedFonts();
    auto second = sharedFonts();
    EXPECT_EQ (first, second);

    // Keep one old face alive, so that a new one cannot take its address.
    const juce::Typeface::Ptr oldRegular = first->regular;
    // The weak pointer expiring once both holders reset shows that sharedFonts keeps no strong
    // reference of its own, so the next call must build the faces anew.
    std::weak_ptr<KivaneFonts> old = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (old.expired());

    const auto third = sharedFonts();
    EXPECT_NE (third->regular.get(), oldRegular.get());
    EXPECT_NE (third->regular, nullptr);
    EXPECT_NE (third->medium, nullptr);
    EXPECT_NE (third->semibold, nullptr);
}

TEST (Fonts, FontsStayOnTheEmbeddedFaceThroughLayout)
{
    // A text laid out from an attributed string keeps the face it was given, not a system one.
    const auto fonts = sharedFonts();
    juce::AttributedString string;
    string.append ("Pan", fonts->makeFont (13.0f, 600), juce::Colours::white);

    juce::TextLayout layout;
    layout.createLayout (string, 200.0f);
    ASSERT_EQ (layout.getNumLines(), 1);
    ASSERT_GT (layout.getLine (0).runs.size(), 0);
    // Weight 600 must come back as the semibold face on the first run of the only line.
    EXPECT_EQ (layout.getLine (0).runs[0]->font.getTypefacePtr().get(), fonts->semibold.get());
}

TEST (Fonts, EveryFaceCoversTheInterfaceCharacters)
{
    const auto fonts = sharedFonts();
    // A private-use code point gives each face's missing-glyph box to compare against.
    constexpr juce::juce_wchar privateUse = 0xe000;

    for (auto* face : { fonts->regular.get(), fonts->medium.get(), fonts->semibold.get() })
    {
        const auto missing = glyphOf (*face, privateUse);

        // The comparison tells a missing character from a present one.
        ASSERT_TRUE (glyphOf (*face, 0x0416) == missing);
        ASSERT_FALSE (glyphOf (*face, 'K') == missing);

        int covered = 0;

        for (auto c : interfaceCharacters())
        {
            // Each missing character is reported in hex padded to four digits, so 0xa0 prints as
            // U+00a0.
            if (glyphOf (*face, c) == missing)
                ADD_FAILURE() << face->getName() << " lacks U+"
                              << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
            else
                ++covered;
        }

        EXPECT_EQ (covered, 225);
    }
}
