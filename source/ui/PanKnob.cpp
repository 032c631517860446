/*
 * The large pan knob, editing two parameters from one component. The cap and the outer arc move
 * the pan through the base class's attachment, and the ring between them moves the lows' pan
 * through a second GestureAttachment. A press picks its target with isOnRing, and draggingRing
 * keeps that choice until the release, so a drag that wanders off the ring still edits the lows.
 * Drags, double-clicks and wheel steps all go through the static gesture helpers, which skip sets
 * that would change nothing. Painting reads both parameters afresh each time, and the lows
 * attachment's callback only repaints.
 */
#include "ui/PanKnob.h"

#include "ui/Knob.h"
#include "ui/Theme.h"

#include <cmath>

namespace kivane
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    /** A pan value p spans the angle 0.75 pi p from 12 o'clock. */
    constexpr float panSweep = 0.75f * pi;

    /** Within this distance of centre no pan or lows arc is drawn. */
    constexpr float minimumArcValue = 0.003f;

    // The ring's track colour while idle and while the ring is hot.
    const juce::Colour ringTrack{ 0xff1a1d21 };
    const juce::Colour ringTrackHot{ 0xff23262b };
    const juce::Colour panTrack{ 0xff1c1f23 };

    const char* const ringTooltipOn = "Lows\nThe lows' own pan, below the crossover: centred keeps them in the "
                                      "middle. Double-click to centre them.";
    const char* const ringTooltipOff = "Lows\nTurn the ring to pan the lows on their own, below the crossover. It "
                                       "turns X-Over on.";
    const char* const panTooltip = "Pan\nTurn it left, the sound goes left; right, right. With X-Over on it pans the "
                                   "highs. Double-click to centre it.";
} // namespace

// No undo manager is given to the lows attachment. Its only work on any lows change is a repaint,
// since paint reads the parameter itself.
PanKnob::PanKnob (juce::RangedAudioParameter& panParameter, juce::RangedAudioParameter& lowsParameter) :
    ParamControl (panParameter),
    lowsParam (lowsParameter),
    lowsAttachment (
        lowsParameter, [this] (float) { repaint(); }, nullptr)
{
    // Runs the callback once now, so the knob paints with the lows' current value.
    lowsAttachment.sendInitialUpdate();
}

PanKnob::~PanKnob() = default;

bool PanKnob::isOnRing (juce::Point<float> position) const noexcept
{
    // The ring radius here equals the one paint draws. For a 300 by 300 knob this gives 150 − 31 =
    // 119, and paint's (150 − 2) − 29 is also 119, so a press hits the ring when its distance from
    // the centre is within 112..126.
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto d = position.getDistanceFrom ({ w / 2.0f, h / 2.0f });
    const auto ringRadius = std::min (w, h) / 2.0f - ringInset;
    return std::abs (d - ringRadius) <= ringReach;
}

float PanKnob::wheelStepFrom (float realValue, bool up) noexcept
{
    // Rounding after the step snaps the result onto a whole hundredth. 0.234 up gives round(23.4 +
    // 1) = 24, so 0.24; 0.99 up gives 1.0, and 1.0 up gives 1.01, which is clamped back to 1.
    const auto hundredths = std::round (100.0f * realValue + (up ? 1.0f : -1.0f));
    return juce::jlimit (-1.0f, 1.0f, hundredths / 100.0f);
}

void PanKnob::callOnLowsEdit()
{
    if (onLowsEdit)
        onLowsEdit();
}

void PanKnob::mouseMove (const juce::MouseEvent&) { repaint(); }

void PanKnob::mouseDown (const juce::MouseEvent& e)
{
    // The choice made here holds for the whole press: mouseDrag and mouseUp read draggingRing
    // rather than testing the position again.
    if (isOnRing (e.position))
    {
        draggingRing = true;
        dragStartValue = lowsParam.getValue();
        // dragStartValue holds the normalised value of whichever parameter is being edited,
        // because mouseDrag adds its travel in normalised units.
        lowsAttachment.beginGesture();
        callOnLowsEdit();
        // Repaints at once because the ring's highlight follows draggingRing.
        repaint();
    }
    else
    {
        draggingRing = false;
        dragStartValue = getNormalisedValue();
        beginGesture();
        callOnEdit();
    }
}

void PanKnob::mouseDrag (const juce::MouseEvent& e)
{
    const auto dx = static_cast<float> (e.getDistanceFromDragStartX());
    const auto dy = static_cast<float> (e.getDistanceFromDragStartY());
    // Right and up both raise the value. Dragging 150 pixels right adds 150 / 300 = 0.5 of the
    // normalised range, or 0.05 with Shift; realFromNormalised clamps a sum past either end.
    const auto v = dragStartValue + (dx - dy) / dragSpan * dragScale (e);

    if (draggingRing)
        setAsPartOfGesture (lowsAttachment, lowsParam, realFromNormalised (lowsParam, v));
    else
        setValueAsPartOfGesture (realFromNormalised (param, v));
}

void PanKnob::mouseUp (const juce::MouseEvent&)
{
    // Ends only the gesture the press began. draggingRing is cleared afterwards so the next press
    // decides afresh.
    if (draggingRing)
        lowsAttachment.endGesture();
    else
        endGesture();

    draggingRing = false;
    repaint();
}

void PanKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isOnRing (e.position))
    {
        // The lows go to a real 0, the centre, rather than to the parameter's default.
        setAsCompleteGesture (lowsAttachment, lowsParam, 0.0f);
    }
    else
    {
        callOnEdit();
        setValueAsCompleteGesture (getDefaultRealValue());
    }
}

void PanKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A purely horizontal scroll changes nothing.
    if (wheel.deltaY == 0.0f)
        return;

    const auto up = wheel.deltaY > 0.0f;

    if (isOnRing (e.position))
    {
        callOnLowsEdit();
        // The step works on real values, so the lows are converted out of their normalised form
        // first.
        const auto lows = lowsParam.convertFrom0to1 (lowsParam.getValue());
        setAsCompleteGesture (lowsAttachment, lowsParam, wheelStepFrom (lows, up));
    }
    else
    {
        const auto next = wheelStepFrom (getRealValue(), up);
        callOnEdit();
        setValueAsCompleteGesture (next);
    }
}

juce::String PanKnob::getTooltip()
{
    // A tooltip request carries no mouse event, so the pointer's screen position is converted into
    // the knob's coordinates to tell the ring from the cap.
    const auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const auto local = getLocalPoint (nullptr, screen.roundToInt()).toFloat();

    if (isOnRing (local))
        return xoverOn ? ringTooltipOn : ringTooltipOff;

    return panTooltip;
}

void PanKnob::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const juce::Point<float> centre{ w / 2.0f, h / 2.0f };
    // The ring, pan and cap radii below are all set in from r0, so they scale with the knob's
    // smaller side.
    const auto r0 = std::min (w, h) / 2.0f - 2.0f;
    const auto p = getRealValue();
    const auto q = lowsParam.convertFrom0to1 (lowsParam.getValue());

    const auto hot = isMouseOverOrDragging();
    // The ring lights while it is dragged, or while the pointer hovers over it with no button
    // down. A press on the cap that slides across the ring therefore does not light it, and the
    // cap lights only when the ring does not.
    const auto ringHot =
        draggingRing || (isMouseOver() && !isMouseButtonDown() && isOnRing (getMouseXYRelative().toFloat()));
    const auto capHot = hot && !ringHot;

    const auto lowsColour =
        xoverOn ? (ringHot ? theme::text : theme::lows) : (ringHot ? theme::textMuted : theme::textDisabled);

    // The lows' ring, its arc and handle.
    const auto ringRadius = r0 - 29.0f;
    g.setColour (ringHot ? ringTrackHot : ringTrack);
    strokeArc (g, centre, ringRadius, -panSweep, panSweep, 3.0f);

    // Each arc runs from 12 o'clock to the value's angle; lows of 0.5 sweep 0.375 pi clockwise.
    // Values within 0.003 of the centre draw no arc.
    if (std::abs (q) > minimumArcValue)
    {
        g.setColour (lowsColour.withAlpha (static_cast<juce::uint8> (xoverOn ? 0xcc : 0x99)));
        strokeArc (g, centre, ringRadius, 0.0f, panSweep * q, 3.0f);
    }

    // A wider disc in the card colour under the handle gives it a rim that separates it from the
    // track.
    const auto handle = pointAtAngle (centre, ringRadius, panSweep * q);
    g.setColour (theme::card);
    g.fillEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (handle));
    g.setColour (lowsColour);
    g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (handle));

    g.setColour (lowsColour);
    g.setFont (fonts->makeFont (8.5f, 600).withExtraKerningFactor (0.08f));
    g.drawText ("LOWS", juce::Rectangle<float> (48.0f, 12.0f).withCentre ({ centre.x, centre.y + 0.84f * r0 }),
                juce::Justification::centred, false);

    // Ticks every 27 degrees; the centre one longer.
    for (int i = -5; i <= 5; ++i)
    {
        // Eleven ticks run from −135 to +135 degrees; the outermost fall at ±0.75 pi, the ends of
        // both arcs.
        const auto angle = juce::degreesToRadians (27.0f * static_cast<float> (i));

        if (i == 0)
        {
            g.setColour (theme::textFaint);
            g.drawLine (juce::Line<float> (pointAtAngle (centre, r0 - 8.0f, angle), pointAtAngle (centre, r0, angle)),
                        1.6f);
        }
        else
        {
            g.setColour (theme::borderHover);
            g.drawLine (juce::Line<float> (pointAtAngle (centre, r0 - 6.0f, angle), pointAtAngle (centre, r0, angle)),
                        1.3f);
        }
    }

    // The pan's track and arc.
    const auto panRadius = r0 - 16.0f;
    g.setColour (panTrack);
    strokeArc (g, centre, panRadius, -panSweep, panSweep, 6.0f);

    if (std::abs (p) > minimumArcValue)
    {
        g.setColour (theme::accent);
        strokeArc (g, centre, panRadius, 0.0f, panSweep * p, 6.0f);
    }

    // The cap sits inside the ring, and the pointer line runs from 0.42 to 0.78 of the cap's
    // radius at the pan's angle.
    const auto rc = r0 - 40.0f;
    drawKnobCap (g, centre, rc, capHot);

    g.setColour (capHot ? juce::Colours::white : theme::text);
    strokeRadial (g, centre, panSweep * p, 0.42f * rc, 0.78f * rc, 4.0f);
}
} // namespace kivane
