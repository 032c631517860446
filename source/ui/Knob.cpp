/*
 * Draws a rotary control and turns mouse input into edits of the parameter held by ParamControl. A
 * drag opens a gesture on mouse-down, moves within it on each drag event and closes it on
 * mouse-up. Wheel steps and double-clicks are each one complete gesture. Painting reads the
 * normalised value on every call, so the arc and pointer follow whatever last set the parameter.
 * The free drawing helpers all measure angles in radians clockwise from 12 o'clock, so arcs and
 * radial lines drawn at the same angle meet.
 */
#include "ui/Knob.h"
#include "ui/ShadowCache.h"

#include "ui/Theme.h"

#include <cmath>

namespace kivane
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    /** The knob's arc starts at 7:30 and sweeps 270 degrees clockwise. */
    constexpr float arcStart = 1.25f * pi;
    // The arc ends at 1.25π + 1.5π = 2.75π, the same direction as 0.75π (lower right), so the 90
    // degree gap between 135 and 225 degrees sits at the bottom.
    constexpr float arcSweep = 1.5f * pi;

    /** Below this normalised value no value arc is drawn. */
    constexpr float minimumArcValue = 0.002f;

    const juce::Colour capTop{ 0xff2a2d32 };
    const juce::Colour capTopHot{ 0xff30343a };
    const juce::Colour capBottom{ 0xff131518 };
    const juce::Colour capOutline{ 0xff353940 };
} // namespace

juce::Point<float> pointAtAngle (juce::Point<float> centre, float radius, float angle) noexcept
{
    // Screen y grows downward, so sin for x and minus cos for y put angle 0 straight up and turn
    // positive angles clockwise: angle π/2 gives (cx + radius, cy).
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle,
                float thickness)
{
    juce::Path arc;
    // addCentredArc uses the same clockwise-from-12 convention as pointAtAngle, so a pointer at
    // arcStart + arcSweep * v lands on the arc's tip.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void strokeRadial (juce::Graphics& g, juce::Point<float> centre, float angle, float fromRadius, float toRadius,
                   float thickness)
{
    juce::Path line;
    line.startNewSubPath (pointAtAngle (centre, fromRadius, angle));
    line.lineTo (pointAtAngle (centre, toRadius, angle));
    g.strokePath (line, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawKnobCap (juce::Graphics& g, juce::Point<float> centre, float rc, bool hot)
{
    const auto cx = centre.x, cy = centre.y;

    juce::Path shadowShape;
    // The shadow disc is moved down by 6% of the radius on top of the shadow's own 8% offset, so
    // the shadow shows mostly below the cap.
    shadowShape.addEllipse (cx - rc, cy - rc + 0.06f * rc, 2.0f * rc, 2.0f * rc);
    drawShadowForPath (g,
                       juce::DropShadow (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x8c)),
                                         juce::roundToInt (0.25f * rc), { 0, juce::roundToInt (0.08f * rc) }),
                       shadowShape);

    g.setGradientFill (juce::ColourGradient (hot ? capTopHot : capTop, cx - 0.45f * rc, cy - 0.8f * rc, capBottom,
                                             cx + 0.35f * rc, cy + 0.9f * rc, false));
    g.fillEllipse (cx - rc, cy - rc, 2.0f * rc, 2.0f * rc);

    // The 1 px outline is inset half a pixel so its stroke lies inside the disc; the side is
    // clamped at zero so a cap under half a pixel wide gets no negative size.
    const auto side = std::max (2.0f * rc - 1.0f, 0.0f);
    g.setColour (capOutline);
    g.drawEllipse (cx - rc + 0.5f, cy - rc + 0.5f, side, side, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x09)));
    g.drawEllipse (cx - 0.9f * rc, cy - 0.9f * rc, std::max (1.8f * rc, 0.0f), std::max (1.8f * rc, 0.0f), 1.0f);
}

Knob::Knob (juce::RangedAudioParameter& parameter) : ParamControl (parameter) {}

Knob::~Knob() = default;

void Knob::mouseDown (const juce::MouseEvent&)
{
    // The drag is measured from this value at press time, so each drag event recomputes the value
    // from a fixed start instead of adding up small steps.
    dragStartValue = getNormalisedValue();
    beginGesture();
    callOnEdit();
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    const auto dy = static_cast<float> (e.getDistanceFromDragStartY());
    // Dragging up makes dy negative and raises the value: 120 px up adds 120 / 240 = 0.5, times
    // whatever dragScale gives for this event.
    const auto v = dragStartValue + (-dy / dragSpan) * dragScale (e);
    setValueAsPartOfGesture (realFromNormalised (param, v));
}

void Knob::mouseUp (const juce::MouseEvent&) { endGesture(); }

void Knob::mouseDoubleClick (const juce::MouseEvent&)
{
    callOnEdit();
    setValueAsCompleteGesture (getDefaultRealValue());
}

void Knob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A purely horizontal wheel movement changes nothing and opens no gesture.
    if (wheel.deltaY == 0.0f)
        return;

    callOnEdit();
    // Only the sign of deltaY counts, so each wheel event moves one sixtieth of the range, however
    // large the movement.
    const auto step = wheel.deltaY > 0.0f ? wheelStep : -wheelStep;
    setValueAsCompleteGesture (realFromNormalised (param, getNormalisedValue() + step));
}

void Knob::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const juce::Point<float> centre{ w / 2.0f, h / 2.0f };
    // The 2.5 px margin keeps the 3 px round-capped track inside the bounds. For a 48 px knob, r =
    // 21.5 and the cap radius rc = 15.
    const auto r = std::min (w, h) / 2.0f - 2.5f;
    const auto v = getNormalisedValue();
    const auto hot = isMouseOverOrDragging();

    g.setColour (theme::hover);
    strokeArc (g, centre, r, arcStart, arcStart + arcSweep, 3.0f);

    // At the bottom of the range only the grey track is drawn.
    if (v > minimumArcValue)
    {
        g.setColour (lit ? theme::accent : theme::textFaint);
        strokeArc (g, centre, r, arcStart, arcStart + arcSweep * v, 3.0f);
    }

    const auto rc = r - 6.5f;
    drawKnobCap (g, centre, rc, hot);

    g.setColour (hot ? juce::Colours::white : theme::text);
    strokeRadial (g, centre, arcStart + arcSweep * v, 0.3f * rc, 0.78f * rc, 2.4f);
}
} // namespace kivane
