/*
 * Paints the app's custom buttons, each a juce::Button subclass that draws its face, outline,
 * glyph and text in theme colours according to its hover, press and toggle state. Shared helpers
 * keep the buttons consistent: a half-pixel inset box for crisp outlines, icon paths stroked to
 * fit a centred box, and one square face used by the power square and the preset box. Most
 * constructors turn on repaints on mouse activity so that hover colours update. Each button works
 * out its inner layout from its current size at every paint.
 */
#include "ui/Buttons.h"
#include "ui/ShadowCache.h"

#include "ui/IconPath.h"
#include "ui/Theme.h"

namespace kivane
{
namespace
{
    // The fixed face of a pill at rest, between the card and the hover fill.
    const juce::Colour pillFace{ 0xff1a1d21 };

    // The button's bounds inset by half a pixel, so that a 1 px outline falls on whole pixels.
    juce::Rectangle<float> insetBox (const juce::Component& c)
    {
        // Example: a 100 by 30 button gives a box from 0.5 to 99.5 across, so a centred 1 px
        // stroke covers pixels 0 through 99 exactly. Sizes below 1 clamp to an empty box.
        return { 0.5f, 0.5f, (float) juce::jmax (c.getWidth() - 1, 0), (float) juce::jmax (c.getHeight() - 1, 0) };
    }

    // Strokes an icon path fitted, centred and in proportion, into the box.
    void strokeIcon (juce::Graphics& g, const juce::Path& icon, juce::Rectangle<float> box, float thickness)
    {
        // Passing true keeps the icon's proportions, so a box of a different shape leaves space on
        // two sides instead of stretching the icon.
        g.strokePath (icon, { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
                      icon.getTransformToScaleToFit (box, true));
    }

    // A box of the given size centred in another.
    juce::Rectangle<float> centredBox (juce::Rectangle<float> outer, float size)
    {
        // When size exceeds the outer box, the result stays centred and overhangs it.
        return { outer.getX() + (outer.getWidth() - size) / 2.0f, outer.getY() + (outer.getHeight() - size) / 2.0f,
                 size, size };
    }

    juce::Path powerGlyph() { return makeIconPath ({ "M12 2v10", "M18.4 6.6a9 9 0 1 1-12.77.04" }); }

    // The face and outline shared by the square buttons (power square, preset box).
    void paintSquareFace (juce::Graphics& g, juce::Rectangle<float> box, bool down, bool highlighted, bool outlineHot)
    {
        constexpr float corner = 6.0f;
        // Press takes precedence over hover. outlineHot is a separate flag so that the preset box
        // can keep a hot outline while its menu is open.
        g.setColour (down ? theme::pressed : highlighted ? theme::hover : theme::surface);
        g.fillRoundedRectangle (box, corner);
        g.setColour (outlineHot ? theme::borderHover : theme::border);
        g.drawRoundedRectangle (box, corner, 1.0f);
    }
} // namespace

//==============================================================================
IconButton::IconButton (const juce::String& name, juce::Path iconToUse) :
    juce::Button (name), icon (std::move (iconToUse))
{
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto box = insetBox (*this);
    const auto enabled = isEnabled();
    const auto hot = highlighted && enabled;

    // A bare button draws a face only while enabled and hovered or pressed; a non-bare one always
    // draws it.
    if (!bare || (enabled && (highlighted || down)))
    {
        constexpr float corner = 6.0f;
        g.setColour (down ? theme::pressed : hot ? theme::hover : theme::surface);
        g.fillRoundedRectangle (box, corner);
        g.setColour (hot ? theme::borderHover : theme::border);
        g.drawRoundedRectangle (box, corner, 1.0f);
    }

    // The disabled colour takes precedence over hover for the icon.
    g.setColour (!enabled ? theme::textDisabled : highlighted ? theme::text : theme::icon);
    strokeIcon (g, icon, centredBox (box, 15.0f), 1.5f);

    if (showDot)
    {
        // An accent dot with a ring of the header's colour round it.
        g.setColour (theme::surface);
        // The ring and the dot share a centre, 5 in from the right edge and 5.5 down: 11 and 7
        // wide, with the dot offset 2 into the ring.
        g.fillEllipse (box.getWidth() - 10.5f, 0.0f, 11.0f, 11.0f);
        g.setColour (theme::accent);
        g.fillEllipse (box.getWidth() - 8.5f, 2.0f, 7.0f, 7.0f);
    }
}

//==============================================================================
PillButton::PillButton (const juce::String& name, juce::Path iconToUse) :
    juce::Button (name), icon (std::move (iconToUse)), fonts (sharedFonts())
{
    setRepaintsOnMouseActivity (true);
}

void PillButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    constexpr float corner = 8.0f, iconSize = 14.0f, iconGap = 8.0f;
    const auto box = insetBox (*this);
    const auto on = getToggleState();

    // The toggled state overrides press and hover in the fill, outline, icon and text colours.
    g.setColour (on ? theme::accentDim : down ? theme::pressed : highlighted ? theme::hover : pillFace);
    g.fillRoundedRectangle (box, corner);
    g.setColour (on ? theme::accent.withAlpha ((juce::uint8) 0xb2) : highlighted ? theme::borderHover : theme::border);
    g.drawRoundedRectangle (box, corner, 1.0f);

    // Icon and name are centred together as one block.
    const auto font = fonts->makeFont (12.5f, 500);
    const auto t = textWidth (font, getName());
    // The block is the icon, the gap and the name, t + 22 wide. Example: at box width 119 and t
    // 50, x0 = 23.5 + 0.5 = 24, and the name starts at 46.
    const auto x0 = (box.getWidth() - t - (iconSize + iconGap)) / 2.0f + 0.5f;

    g.setColour (on ? theme::accent : highlighted ? theme::text : theme::textSecondary);
    strokeIcon (g, icon, { x0, 0.5f + (box.getHeight() - iconSize) / 2.0f, iconSize, iconSize }, 1.6f);

    g.setFont (font);
    g.setColour (on ? theme::accent : highlighted ? juce::Colours::white : theme::text);
    // The name's rectangle is exactly its measured width, and ellipsis is off.
    g.drawText (getName(), juce::Rectangle<float> (x0 + iconSize + iconGap, 0.5f, t, box.getHeight()),
                juce::Justification::centredLeft, false);
}

//==============================================================================
PowerDisc::PowerDisc() { setRepaintsOnMouseActivity (true); }

void PowerDisc::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    constexpr float size = 24.0f, glowSize = 30.0f;
    // The disc is centred at any button size; the press state is not used.
    const juce::Rectangle<float> disc ((float) (getWidth() - 24) / 2.0f, (float) (getHeight() - 24) / 2.0f, size, size);
    const auto on = getToggleState();

    if (on)
    {
        g.setColour (theme::accent.withAlpha ((juce::uint8) 0x2e));
        // The glow shares the disc's centre and is 3 px larger on each side; it is drawn first so
        // that the disc covers its middle.
        g.fillEllipse (disc.withSizeKeepingCentre (glowSize, glowSize));
        g.setColour (highlighted ? theme::accentHover : theme::accent);
        g.fillEllipse (disc);
    }
    else
    {
        g.setColour (highlighted ? theme::hover : theme::surface);
        g.fillEllipse (disc);
        g.setColour (highlighted ? theme::borderHover : theme::border);
        // Reduced by half a pixel so that the 1 px outline lies inside the disc.
        g.drawEllipse (disc.reduced (0.5f), 1.0f);
    }

    g.setColour (on ? theme::onAccent : highlighted ? theme::text : theme::icon);
    strokeIcon (g, powerGlyph(), centredBox (disc, 12.0f), 2.0f);
}

//==============================================================================
PowerSquare::PowerSquare() { setRepaintsOnMouseActivity (true); }

void PowerSquare::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto box = insetBox (*this);
    paintSquareFace (g, box, down, highlighted, highlighted);

    // Only the glyph shows the toggle state; the face shows just hover and press.
    g.setColour (getToggleState() ? (highlighted ? theme::accentHover : theme::accent) : theme::textFaint);
    strokeIcon (g, powerGlyph(), centredBox (box, 15.0f), 1.8f);
}

//==============================================================================
TrayButton::TrayButton() : juce::Button ("Tray") { setRepaintsOnMouseActivity (true); }

// Only the left bodyWidth pixels respond to the mouse, whatever the component's width.
bool TrayButton::hitTest (int x, int y) { return x >= 0 && x < bodyWidth && y >= 0 && y < getHeight(); }

void TrayButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // While open, the tray keeps the pressed-in look.
    const auto pressedIn = open || down;
    // d is the body height, leaving a 1.5 margin above and below, clamped at zero.
    const auto d = (float) juce::jmax (getHeight() - 3, 0);
    const auto top = 1.5f, bottom = top + d;

    juce::Path body;
    body.addRoundedRectangle (1.0f, top, 36.0f, d, 7.0f);

    // Raised, or pressed into the header.
    if (pressedIn)
        drawShadowForPath (g, juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x40), 2, {}), body);
    else
        drawShadowForPath (g, juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x8c), 6, { 0, 2 }),
                           body);

    const auto fillTop = pressedIn     ? juce::Colour (0xff121417)
                         : highlighted ? juce::Colour (0xff30343b)
                                       : juce::Colour (0xff2a2e34);
    const auto fillBottom = pressedIn     ? juce::Colour (0xff1b1e22)
                            : highlighted ? juce::Colour (0xff1d2024)
                                          : juce::Colour (0xff181a1e);
    g.setGradientFill (juce::ColourGradient::vertical (fillTop, top, fillBottom, bottom));
    g.fillPath (body);

    // The edge gradient flips between states: light above and dark below when raised, dark above
    // and faintly light below when pressed in.
    const auto edgeTop = pressedIn ? juce::Colours::black.withAlpha ((juce::uint8) 0x8c)
                                   : juce::Colours::white.withAlpha ((juce::uint8) 0x24);
    const auto edgeBottom = pressedIn ? juce::Colours::white.withAlpha ((juce::uint8) 0x0d)
                                      : juce::Colours::black.withAlpha ((juce::uint8) 0x73);
    g.setGradientFill (juce::ColourGradient::vertical (edgeTop, top, edgeBottom, bottom));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    // The tray glyph: a box with a drawer, pulled out while the tray is open.
    const auto o = pressedIn ? 0.5f : 0.0f;
    // Centres the 13 high glyph within the body, adding the 1.5 body top and the 0.5 press offset.
    // Example: height 31 gives d 28, glyphTop 9 and m 17.06.
    const auto glyphTop = (d - 13.0f) / 2.0f + 1.5f + o;
    const auto m = glyphTop + 8.06f;
    g.setColour (open ? theme::accent : highlighted ? theme::text : theme::textSecondary);
    g.drawRoundedRectangle (9.0f, glyphTop, 16.0f, 13.0f, 2.5f, 1.4f);

    // Open fills the drawer below the divider, inset 1.6 from both it and the bottom: at glyphTop
    // 9 that is 22 - 17.06 - 3.2 = 1.74 high, clamped at zero. Closed draws only a 1.4 line
    // centred on m.
    if (open)
        g.fillRoundedRectangle (10.6f, m + 1.6f, 12.8f,
                                juce::jmax (juce::jmax (glyphTop + 13.0f - m, 0.0f) - 3.2f, 0.0f), 1.0f);
    else
        g.fillRect (10.0f, m - 0.7f, 14.0f, 1.4f);

    // The status light.
    const auto y = 6.5f + o;

    if (open)
    {
        g.setColour (theme::accent.withAlpha ((juce::uint8) 0x4c));
        // The glow, the dot and the closed rim all centre at x 30, 2 below y.
        g.fillEllipse (25.5f, y - 2.5f, 9.0f, 9.0f);
    }

    g.setColour (open ? theme::accent : juce::Colour (0xff0d0e10));
    g.fillEllipse (28.0f, y, 4.0f, 4.0f);

    // A closed light gets a faint rim so that the dark dot stays visible.
    if (!open)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
        g.drawEllipse (27.5f, y - 0.5f, 5.0f, 5.0f, 0.8f);
    }
}

//==============================================================================
EditingChip::EditingChip() : juce::Button ("Editing"), dotColour (theme::accent), fonts (sharedFonts())
{
    setRepaintsOnMouseActivity (true);
}

void EditingChip::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    constexpr float corner = 8.0f, margin = 12.0f;
    const auto box = insetBox (*this);

    g.setColour (down ? theme::pressed : highlighted ? theme::hover : theme::accentDim);
    g.fillRoundedRectangle (box, corner);
    g.setColour (theme::accent.withAlpha ((juce::uint8) (highlighted ? 0xcc : 0x8c)));
    g.drawRoundedRectangle (box, corner, 1.0f);

    // One row from the left; each element takes at most the room that is left.
    auto x = margin + 0.5f;
    // right stays fixed at the inner edge while x only moves forward.
    const auto right = x + juce::jmax (box.getWidth() - 2.0f * margin, 0.0f);
    auto take = [&] (float wanted)
    {
        // Each request gets at most what is left, so in a narrow chip the later pieces get zero
        // width. Example: box width 119 leaves 95, from x 12.5 to 107.5, for the dot, gaps,
        // labels, chevron and Back.
        const auto got = juce::jlimit (0.0f, juce::jmax (right - x, 0.0f), wanted);
        const auto start = x;
        x += got;
        return juce::Rectangle<float> (start, 0.5f, got, box.getHeight());
    };
    auto drawLabel = [&] (const juce::String& label, const juce::Font& font, juce::Colour colour)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (label, take (textWidth (font, label) + 1.0f), juce::Justification::centredLeft, false);
    };

    const auto dotArea = take (8.0f);
    g.setColour (dotColour);
    // Vertically centred; when space runs short the width drops below 8, so the dot becomes
    // narrower than it is high.
    g.fillEllipse (dotArea.getX(), (box.getHeight() - 8.0f) / 2.0f + 0.5f, dotArea.getWidth(), 8.0f);
    take (8.0f);

    drawLabel ("Editing", fonts->makeFont (11.0f, 400), theme::textSecondary);
    take (6.0f);
    drawLabel (instanceName, fonts->makeFont (12.5f, 600), theme::text);
    take (14.0f);

    const auto backColour = highlighted ? theme::text : theme::accent;
    const auto chevronArea = take (10.0f);
    g.setColour (backColour);

    // The chevron is skipped when no room is left for it.
    if (chevronArea.getWidth() > 0.0f)
        strokeIcon (g, makeIconPath ({ "m15 18-6-6 6-6" }),
                    { chevronArea.getX(), 0.5f + (box.getHeight() - 10.0f) / 2.0f, chevronArea.getWidth(), 10.0f },
                    1.6f);
    take (2.0f);
    drawLabel ("Back", fonts->makeFont (11.5f, 500), backColour);
}

//==============================================================================
PresetBox::PresetBox() : juce::Button ("Preset"), fonts (sharedFonts()) { setRepaintsOnMouseActivity (true); }

void PresetBox::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    constexpr float margin = 12.0f, chevronSize = 12.0f, chevronGap = 8.0f;
    const auto box = insetBox (*this);
    // The outline stays hot while menuOpen, even after the mouse leaves.
    paintSquareFace (g, box, down, highlighted, highlighted || menuOpen);

    g.setColour (theme::icon);
    // The 12 wide chevron starts 23.5 from the right edge, which leaves 11.5 beyond it.
    strokeIcon (g, makeIconPath ({ "m6 9 6 6 6-6" }),
                { box.getWidth() - 23.5f, (box.getHeight() - chevronSize) / 2.0f + 0.5f, chevronSize, chevronSize },
                1.6f);

    g.setFont (fonts->makeFont (13.0f, 500));
    g.setColour (modified ? theme::modified : theme::text);
    // The text area ends chevronSize + chevronGap before the right margin. The last argument turns
    // on ellipsis, so a long name, asterisk included, is shortened to fit.
    g.drawText (modified ? getButtonText() + " *" : getButtonText(),
                juce::Rectangle<float> (margin + 0.5f, 0.5f, box.getWidth() - 2.0f * margin - chevronSize - chevronGap,
                                        box.getHeight()),
                juce::Justification::centredLeft, true);
}

//==============================================================================
Switch::Switch() = default;

void Switch::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    constexpr float trackWidth = 30.0f, trackHeight = 18.0f, knobSize = 14.0f, knobInset = 2.0f;
    const auto on = getToggleState();
    // The track is right-aligned and vertically centred, so any spare width lies to its left.
    const juce::Rectangle<float> track ((float) getWidth() - trackWidth, ((float) getHeight() - trackHeight) / 2.0f,
                                        trackWidth, trackHeight);

    const auto trackColour = on ? theme::accent : theme::pressed;
    // Hover brightens the track in both the on and the off state.
    g.setColour (highlighted ? trackColour.brighter (0.08f) : trackColour);
    // A radius of half the height makes the ends fully round.
    g.fillRoundedRectangle (track, trackHeight / 2.0f);

    // The knob jumps between its two places.
    const auto knobX = track.getX() + (on ? trackWidth - knobSize - knobInset : knobInset);
    g.setColour (on ? theme::onAccent : theme::icon);
    // With no animation, the knob sits at track x + 2 when off and at x + 14 when on, 2 inside the
    // track on each side.
    g.fillEllipse (knobX, track.getY() + knobInset, knobSize, knobSize);
}
} // namespace kivane
