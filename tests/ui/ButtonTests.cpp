/*
 * Checks buttons of the UI library by painting them into images and sampling pixels. It covers
 * icon buttons, pill buttons, power discs and squares, the tray button's hit area, the editing
 * chip, the preset box and the switch. paintIn sets the button state, then paints at a scale, so
 * coordinates scale with it: at 3.0 the middle 14 of a 28 px button is pixel 42. Expected colours
 * come from theme, compared with small tolerances, and pixels where nothing is drawn keep the
 * background colour.
 */
#include "support/GuiHarness.h"
#include "ui/Buttons.h"
#include "ui/IconPath.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using namespace kivane;

namespace
{
using State = juce::Button::ButtonState;

// Two diagonal strokes that form the cross used as a test icon.
juce::Path closeIcon() { return makeIconPath ({ "M18 6 6 18", "m6 6 12 12" }); }

// The state is set before painting because the look depends on it. The default background is the
// window colour, so an untouched pixel reads as theme::window.
juce::Image paintIn (juce::Button& button, State state, float scale = 1.0f, juce::Colour background = theme::window)
{
    button.setState (state);
    return gui::paint (button, scale, background);
}

// A colour made brighter by k: each of red, green and blue becomes 255 - (255 - c) / (1 + k),
// truncated; alpha stays.
juce::Colour brighter (juce::Colour c, double k)
{
    // Applies the formula above to each channel. Example: a channel of 200 with k = 0.08 gives 255
    // - 55 / 1.08 = 204.07, truncated to 204.
    auto channel = [k] (juce::uint8 v) { return (juce::uint8) (255.0 - (255.0 - v) / (1.0 + k)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}
} // namespace

TEST (IconButtons, FaceOutlineAndIconByState)
{
    struct Case
    {
        const char* what;
        bool bare, enabled;
        State state;
        juce::Colour face, outline, icon;
    };

    // A bare button paints no face or outline at rest, so those pixels stay the window colour.
    const auto none = theme::window; // nothing drawn over the background
    // Pixel (3, 14) lies in the face and (0, 14) on the outline. For a disabled bare button under
    // the mouse, both face and outline stay undrawn, so disabled wins over hover.
    const Case cases[] = {
        { "at rest", false, true, State::buttonNormal, theme::surface, theme::border, theme::icon },
        { "under the mouse", false, true, State::buttonOver, theme::hover, theme::borderHover, theme::text },
        { "pressed", false, true, State::buttonDown, theme::pressed, theme::borderHover, theme::text },
        { "disabled", false, false, State::buttonNormal, theme::surface, theme::border, theme::textDisabled },
        { "bare at rest", true, true, State::buttonNormal, none, none, theme::icon },
        { "bare under the mouse", true, true, State::buttonOver, theme::hover, theme::borderHover, theme::text },
        { "bare pressed", true, true, State::buttonDown, theme::pressed, theme::borderHover, theme::text },
        { "bare and disabled, under the mouse", true, false, State::buttonOver, none, none, theme::textDisabled },
    };

    for (const auto& c : cases)
    {
        IconButton button ("Close", closeIcon());
        button.setSize (28, 28);
        button.bare = c.bare;
        button.setEnabled (c.enabled);

        const auto image = paintIn (button, c.state);
        EXPECT_TRUE (gui::pixelIs (image, 3, 14, c.face)) << c.what;
        EXPECT_TRUE (gui::pixelIs (image, 0, 14, c.outline, 3)) << c.what;
        // The cross passes through the middle of its 15 px box.
        EXPECT_TRUE (gui::pixelIs (paintIn (button, c.state, 3.0f), 42, 42, c.icon, 3)) << c.what;
    }
}

TEST (IconButtons, NotificationDotSitsInTheCorner)
{
    IconButton button ("Notes", closeIcon());
    button.setSize (28, 28);
    button.bare = true;

    // At scale 3, (66, 16) is (22, 5.3). Without the dot it is plain background.
    EXPECT_TRUE (gui::pixelIs (paintIn (button, State::buttonNormal, 3.0f), 66, 16, theme::window));

    button.showDot = true;
    const auto image = paintIn (button, State::buttonNormal, 3.0f);
    // The accent dot (7 px, centred at (w' - 5, 5.5)) inside a ring of the header's colour.
    EXPECT_TRUE (gui::pixelIs (image, 66, 16, theme::accent));
    // The dot's centre at scale 3 is (69, 16.5) with a radius of 10.5. (66, 4) lies just outside
    // the dot, in the ring; (66, 36) lies below both the dot and the ring.
    EXPECT_TRUE (gui::pixelIs (image, 66, 4, theme::surface));
    EXPECT_TRUE (gui::pixelIs (image, 66, 36, theme::window));
}

TEST (PillButtons, FaceByStateAndContentCentred)
{
    const auto swapIcon = makeIconPath ({ "M8 3 4 7l4 4", "M4 7h16", "m16 21 4-4-4-4", "M20 17H4" });

    struct Case
    {
        const char* what;
        bool on;
        State state;
        juce::Colour face, label;
    };

    const Case cases[] = {
        { "off", false, State::buttonNormal, juce::Colour (0xff1a1d21), theme::text },
        { "off under the mouse", false, State::buttonOver, theme::hover, juce::Colours::white },
        { "off pressed", false, State::buttonDown, theme::pressed, juce::Colours::white },
        { "on", true, State::buttonNormal, theme::accentDim, theme::accent },
        { "on under the mouse", true, State::buttonOver, theme::accentDim, theme::accent },
    };

    for (const auto& c : cases)
    {
        PillButton pill ("Swap", swapIcon);
        pill.setSize (86, 34);
        pill.setToggleState (c.on, juce::dontSendNotification);

        EXPECT_TRUE (gui::pixelIs (paintIn (pill, c.state), 4, 17, c.face)) << c.what;
        // At scale 3, the region 120..240 by 30..75 is the middle of the 86 x 34 pill, where the
        // label is drawn.
        EXPECT_TRUE (gui::contains (paintIn (pill, c.state, 3.0f), c.label, 8, { 120, 30, 120, 45 })) << c.what;
    }

    // The icon and a short name form one block with equal margins on both sides.
    for (const auto width : { 86, 140 })
    {
        PillButton mono ("Mono", swapIcon);
        mono.setSize (width, 34);
        const auto image = paintIn (mono, State::buttonNormal);

        // Collects the leftmost and rightmost columns whose colour is more than 24 from the off
        // face, within a 3 px inset. Equal margins, within 3 px, at both widths show the block is
        // centred.
        int left = width, right = 0;
        for (int y = 3; y < 31; ++y)
            for (int x = 3; x < width - 3; ++x)
                if (gui::colourDistance (image.getPixelAt (x, y), juce::Colour (0xff1a1d21)) > 24)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x + 1);
                }

        EXPECT_NEAR (left, width - right, 3) << "width " << width << ": ink from " << left << " to " << right;
    }
}

TEST (PowerDiscs, OnlyToggleStateAndMouseOverChangeIt)
{
    PowerDisc disc;
    disc.setSize (26, 26);
    // The disc is 24 px, centred; (13, 22) is inside it and below the glyph, (13, 0) in the glow.
    struct Case
    {
        bool on;
        State state;
        juce::Colour disc;
    };

    for (const auto& c :
         { Case{ false, State::buttonNormal, theme::surface }, Case{ false, State::buttonOver, theme::hover },
           Case{ true, State::buttonNormal, theme::accent }, Case{ true, State::buttonOver, theme::accentHover } })
    {
        disc.setToggleState (c.on, juce::dontSendNotification);
        // (13, 22) is in the disc's lower part and away from the glyph, so it shows the disc
        // colour for each toggle and hover state.
        EXPECT_TRUE (gui::pixelIs (paintIn (disc, c.state), 13, 22, c.disc)) << c.on << " " << c.state;
    }

    disc.setToggleState (true, juce::dontSendNotification);
    // A transparent background lets the glow's own alpha be read at the top edge.
    const auto glowing = paintIn (disc, State::buttonNormal, 1.0f, juce::Colours::transparentBlack);
    EXPECT_EQ (glowing.getPixelAt (13, 0).getAlpha(), 0x2e);

    for (const auto on : { false, true })
    {
        disc.setToggleState (on, juce::dontSendNotification);
        const auto over = paintIn (disc, State::buttonOver, 2.0f);
        const auto down = paintIn (disc, State::buttonDown, 2.0f);
        int different = 0;
        for (int y = 0; y < over.getHeight(); ++y)
            for (int x = 0; x < over.getWidth(); ++x)
                different += over.getPixelAt (x, y) != down.getPixelAt (x, y) ? 1 : 0;

        // Over and down paint identically at both toggle states, so pressing adds nothing to the
        // disc's look.
        EXPECT_EQ (different, 0) << (on ? "on" : "off");
    }
}

TEST (PowerSquares, GlyphShowsTheState)
{
    PowerSquare power;
    power.setSize (28, 28);

    struct Case
    {
        bool on;
        State state;
        juce::Colour face, glyph;
    };

    for (const auto& c : { Case{ false, State::buttonNormal, theme::surface, theme::textFaint },
                           Case{ true, State::buttonNormal, theme::surface, theme::accent },
                           Case{ true, State::buttonOver, theme::hover, theme::accentHover },
                           Case{ true, State::buttonDown, theme::pressed, theme::accentHover } })
    {
        power.setToggleState (c.on, juce::dontSendNotification);
        // (3, 14) is in the face. At scale 3, (42, 30) is (14, 10), on the glyph's stem.
        EXPECT_TRUE (gui::pixelIs (paintIn (power, c.state), 3, 14, c.face)) << c.on << " " << c.state;
        // The glyph's stem runs down the middle from the top of its 15 px box.
        EXPECT_TRUE (gui::pixelIs (paintIn (power, c.state, 3.0f), 42, 30, c.glyph, 3)) << c.on << " " << c.state;
    }
}

TEST (TrayButtons, OnlyTheBodyTakesTheMouse)
{
    TrayButton button;
    button.setSize (74, 30);

    struct Case
    {
        int x, y;
        bool hit;
    };

    // Only the left half takes the mouse: x from 0 to 37 hits, 38 and beyond misses, and y outside
    // 0..29 misses.
    for (const auto& c : { Case{ 0, 0, true }, Case{ 37, 0, true }, Case{ 37, 29, true }, Case{ 38, 15, false },
                           Case{ 73, 15, false }, Case{ 10, 30, false }, Case{ 10, -1, false } })
        EXPECT_EQ (button.hitTest (c.x, c.y), c.hit) << c.x << ", " << c.y;
}

TEST (TrayButtons, ClicksBesideTheBodyDoNotPressIt)
{
    KIVANE_REQUIRE_WINDOWS();

    TrayButton button;
    button.setSize (74, 30);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    gui::GuiWindow window (button);

    // The middle of the body counts one click. Clicks at x 38 and 60 beside it leave the count at
    // 1.
    window.click ({ 37.0f, 15.0f });
    EXPECT_EQ (clicks, 1);

    window.click ({ 38.0f, 15.0f });
    window.click ({ 60.0f, 15.0f });
    EXPECT_EQ (clicks, 1);

    // Beside the body the mouse is not over the button either.
    window.moveMouse ({ 50.0f, 15.0f });
    EXPECT_FALSE (button.isOver());
    window.moveMouse ({ 20.0f, 15.0f });
    EXPECT_TRUE (button.isOver());
}

TEST (TrayButtons, StatusLightShowsTheTray)
{
    TrayButton button;
    button.setSize (74, 30);

    // The light is a 4 px circle at (28, 6.5), 0.5 px lower while pressed in.
    EXPECT_TRUE (gui::pixelIs (paintIn (button, State::buttonNormal, 4.0f), 120, 34, juce::Colour (0xff0d0e10), 3));

    button.open = true;
    // Opening the tray turns the light to the accent colour. At scale 1 the right half, x 38..74,
    // has no accent, so nothing beside the body lights up.
    EXPECT_TRUE (gui::pixelIs (paintIn (button, State::buttonNormal, 4.0f), 120, 36, theme::accent, 3));
    EXPECT_FALSE (gui::contains (paintIn (button, State::buttonNormal), theme::accent, 30, { 38, 0, 36, 30 }));
}

TEST (EditingChips, EmptyNameStillShowsTheWayBack)
{
    EditingChip chip;
    chip.setSize (240, 30);
    chip.dotColour = theme::blue;

    const auto image = paintIn (chip, State::buttonNormal, 3.0f);
    // Even with an empty name, the chip paints its accent-dim face, the coloured dot and the
    // secondary text.
    EXPECT_TRUE (gui::pixelIs (paintIn (chip, State::buttonNormal), 4, 15, theme::accentDim));
    // The dot at the row's start, 8 px from 12.5.
    EXPECT_TRUE (gui::pixelIs (image, 49, 45, theme::blue));
    EXPECT_TRUE (gui::contains (image, theme::textSecondary, 10, { 70, 0, 150, 90 }));
    // The chevron and "Back" follow.
    EXPECT_TRUE (gui::contains (image, theme::accent, 10, { 150, 0, 300, 90 }));

    chip.instanceName = "Lead Vocal";
    const auto named = paintIn (chip, State::buttonNormal, 3.0f);
    EXPECT_TRUE (gui::contains (named, theme::text, 10));
    const auto back = gui::boundsOf (named, theme::accent, 10);
    // A name moves the way back more than 60 px right at scale 3, which is 20 px at scale 1.
    EXPECT_GT (back.getX(), gui::boundsOf (image, theme::accent, 10).getX() + 60);

    // A name that leaves no room: the chevron and "Back" are left out, not drawn over the row.
    chip.instanceName = "Doubled Rhythm Guitar, Left Side, Bridge and Outro";
    // The rectangle is the chip's inner area at scale 3, inset 2 px on each side. No accent
    // anywhere there means the way back is dropped.
    EXPECT_FALSE (gui::contains (paintIn (chip, State::buttonNormal, 3.0f), theme::accent, 10, { 6, 6, 708, 78 }));

    chip.instanceName = "Lead Vocal";

    // Under the mouse the way back turns to the text colour.
    EXPECT_FALSE (gui::contains (paintIn (chip, State::buttonOver, 3.0f), theme::accent, 10, { 300, 0, 420, 90 }));
}

TEST (PresetBoxes, ModifiedMarkAndLongNames)
{
    PresetBox box;
    box.setSize (236, 28);

    box.setButtonText ("Init");
    box.modified = true;
    const auto modified = paintIn (box, State::buttonNormal, 3.0f);
    // While modified, the name and its mark are drawn in the modified colour and no pixel uses the
    // plain text colour.
    EXPECT_TRUE (gui::contains (modified, theme::modified, 8));
    EXPECT_FALSE (gui::contains (modified, theme::text, 8));
    // " *" follows the name.
    box.modified = false;
    const auto plain = paintIn (box, State::buttonNormal, 3.0f);
    // The mark extends the ink more than 6 px, at scale 3, past the right end of the plain name.
    EXPECT_GT (gui::boundsOf (modified, theme::modified, 8).getRight(),
               gui::boundsOf (plain, theme::text, 8).getRight() + 6);

    // A long name ends before the gap in front of the chevron.
    box.setButtonText ("Hard Right, Lows Centred, Headphones, Guitar Left 60, Keys Right 35");
    const auto longName = paintIn (box, State::buttonNormal, 3.0f);
    // The limit for a long name is 12.5 + 235 - 24 - 12 - 8 = 203.5 px, which is 610 at scale 3,
    // plus 3 px of tolerance.
    const auto textRight = 12.5f + 235.0f - 24.0f - 12.0f - 8.0f;
    EXPECT_LE (gui::boundsOf (longName, theme::text, 8).getRight(), (int) (textRight * 3.0f) + 3);
    // The chevron's column starts at (235 - 23.5) * 3, truncated to 634, and spans 36 px.
    EXPECT_TRUE (gui::contains (longName, theme::icon, 8, { (int) ((235.0f - 23.5f) * 3.0f), 0, 36, 84 }));

    // The outline stays lit while the menu shows.
    EXPECT_TRUE (gui::pixelIs (paintIn (box, State::buttonNormal), 0, 14, theme::border, 3));
    box.menuOpen = true;
    // menuOpen keeps the hover outline even though the state is normal.
    EXPECT_TRUE (gui::pixelIs (paintIn (box, State::buttonNormal), 0, 14, theme::borderHover, 3));
}

TEST (Switches, TrackAndKnobByState)
{
    Switch toggle;
    toggle.setSize (120, 44);
    // The track is 30 x 18 at the right edge, vertically centred: x 90..120, y 13..31.

    struct Case
    {
        bool on;
        State state;
        juce::Colour track, knob;
        int knobX, emptyX;
    };

    // The knob sits at x 99 when off and 111 when on, and the empty track shows on the opposite
    // side. Under the mouse the track is brightened by 0.08 through brighter, and the knob keeps
    // its colour.
    const Case cases[] = {
        { false, State::buttonNormal, theme::pressed, theme::icon, 99, 111 },
        { false, State::buttonOver, brighter (theme::pressed, 0.08), theme::icon, 99, 111 },
        { true, State::buttonNormal, theme::accent, theme::onAccent, 111, 99 },
        { true, State::buttonOver, brighter (theme::accent, 0.08), theme::onAccent, 111, 99 },
    };

    for (const auto& c : cases)
    {
        toggle.setToggleState (c.on, juce::dontSendNotification);
        const auto image = paintIn (toggle, c.state);
        EXPECT_TRUE (gui::pixelIs (image, c.knobX, 22, c.knob, 1)) << c.on << " " << c.state;
        EXPECT_TRUE (gui::pixelIs (image, c.emptyX, 22, c.track, 0)) << c.on << " " << c.state;
        // x 60 lies left of the 90..120 track, so the switch paints nothing there and the window
        // colour shows exactly.
        EXPECT_TRUE (gui::pixelIs (image, 60, 22, theme::window, 0)) << c.on << " " << c.state;
    }
}
