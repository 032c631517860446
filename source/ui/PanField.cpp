/*
 * A semicircular pan control that edits two parameters: the main pan through ParamControl and the
 * lows pan through its own attachment. A press picks which one the drag will move: the lows dot if
 * the crossover is on and the press lands within lowsReach of it, else the main pan. draggingLows
 * keeps that choice until mouse-up, which closes the matching gesture. Positions turn into values
 * by their angle from a centre at the bottom middle: straight up is 0, horizontal left -1,
 * horizontal right +1. paint reads the current parameter values and settings on every call, and
 * the lows attachment repaints on each change of the lows parameter.
 */
#include "ui/PanField.h"

#include "ui/GraphWell.h"
#include "ui/Theme.h"

#include <cmath>

namespace kivane
{
namespace
{
    constexpr float halfPi = juce::MathConstants<float>::halfPi;

    /** Below this distance from centre no sweep is drawn. */
    constexpr float minimumSweepValue = 0.003f;

    /** The sweep is cut into this many arcs that fade in towards the dot. */
    constexpr int sweepSegments = 24;

    const juce::Colour lowsDisc{ 0xff23262b };

    const char* const tooltip = "Pan\nWhere the sound sits, from L round to R. Drag the dot, or anywhere here, to "
                                "move it; double-click to centre it. With X-Over on, the grey dot is the lows: drag "
                                "it to pan them on their own.";

    // createDashedStroke turns the path into the outlines of its dashes, alternating on and off
    // lengths from the list, which are then filled in the current colour.
    void strokeDashed (juce::Graphics& g, const juce::Path& path, float thickness, std::initializer_list<float> dashes)
    {
        juce::Path dashed;
        const juce::PathStrokeType stroke (thickness);
        stroke.createDashedStroke (dashed, path, dashes.begin(), static_cast<int> (dashes.size()));
        g.fillPath (dashed);
    }
} // namespace

PanField::PanField (juce::RangedAudioParameter& panParameter, juce::RangedAudioParameter& lowsParameter) :
    ParamControl (panParameter),
    lowsParam (lowsParameter),
    lowsAttachment (
        lowsParameter, [this] (float) { repaint(); }, nullptr)
{
    // Calls the attachment's callback once with the current value, so the first paint already
    // reflects the lows parameter.
    lowsAttachment.sendInitialUpdate();
}

PanField::~PanField() = default;

juce::Point<float> PanField::centre() const noexcept
{
    // The centre sits 15 px above the bottom edge, leaving room for the L and R labels under the
    // base line.
    return { static_cast<float> (getWidth()) / 2.0f, static_cast<float> (getHeight()) - 15.0f };
}

float PanField::radius() const noexcept
{
    // The smaller of the two limits keeps the half circle and its labels inside both ways: a 300 x
    // 150 field gives min(123, 116) = 116.
    return std::min (static_cast<float> (getHeight()) - 27.0f, static_cast<float> (getWidth()) / 2.0f - 34.0f);
}

float PanField::valueAt (juce::Point<float> position) const noexcept
{
    const auto c = centre();
    // The height above the centre is clamped at zero, so any point below the centre reads as a
    // horizontal direction and gives -1 or +1. A point up and to the right at 45 degrees gives
    // π/4, a value of 0.5.
    const auto angle = std::atan2 (position.x - c.x, std::max (c.y - position.y, 0.0f));
    return juce::jlimit (-1.0f, 1.0f, angle / halfPi);
}

juce::Point<float> PanField::pointFor (float value, float distance) const noexcept
{
    const auto c = centre();
    const auto a = value * halfPi;
    // This is the inverse of valueAt: -1 points horizontally left, 0 straight up and +1
    // horizontally right.
    return { c.x + distance * std::sin (a), c.y - distance * std::cos (a) };
}

bool PanField::hitsLows (juce::Point<float> position) const
{
    // The lows dot can be hit only when paint would draw it: with settings available and the
    // crossover on.
    if (!getSettings || !getSettings().xover)
        return false;

    const auto lows = lowsParam.convertFrom0to1 (lowsParam.getValue());
    return position.getDistanceFrom (pointFor (lows, lowsDotRadius * radius())) < lowsReach;
}

void PanField::mouseDown (const juce::MouseEvent& e)
{
    if (hitsLows (e.position))
    {
        // Pressing the lows dot opens its gesture without moving it; the lows pan changes only
        // once the mouse drags.
        draggingLows = true;
        lowsAttachment.beginGesture();
        return;
    }

    draggingLows = false;
    beginGesture();
    callOnEdit();
    // A press anywhere else jumps the pan to the pressed angle at once.
    setValueAsPartOfGesture (valueAt (e.position));
}

void PanField::mouseDrag (const juce::MouseEvent& e)
{
    const auto value = valueAt (e.position);

    if (draggingLows)
        setAsPartOfGesture (lowsAttachment, lowsParam, value);
    else
        setValueAsPartOfGesture (value);
}

void PanField::mouseUp (const juce::MouseEvent&)
{
    if (draggingLows)
        lowsAttachment.endGesture();
    else
        endGesture();

    // Cleared after every release, so the next press chooses its parameter afresh.
    draggingLows = false;
}

void PanField::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (hitsLows (e.position))
    {
        // Double-clicking the lows dot centres the lows at 0 in one gesture; the main pan is left
        // alone.
        setAsCompleteGesture (lowsAttachment, lowsParam, 0.0f);
        return;
    }

    callOnEdit();
    setValueAsCompleteGesture (getDefaultRealValue());
}

juce::String PanField::getTooltip() { return tooltip; }

void PanField::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());

    paintGraphWell (g, w, h);

    if (!getSettings)
        return;

    const auto settings = getSettings();
    const auto p = getRealValue();
    const auto q = lowsParam.convertFrom0to1 (lowsParam.getValue());
    const auto c = centre();
    const auto r = radius();

    // Guides: three half circles, five spokes and the base line.
    g.setColour (theme::divider.brighter (0.1f));

    for (auto fraction : { 1.0f / 3.0f, 2.0f / 3.0f, 1.0f })
    {
        juce::Path arc;
        // Each half circle runs from -π/2 to π/2, that is from the left horizontal over the top to
        // the right.
        arc.addCentredArc (c.x, c.y, r * fraction, r * fraction, 0.0f, -halfPi, halfPi, true);
        g.strokePath (arc, juce::PathStrokeType (1.0f));
    }

    for (auto degrees : { -60.0f, -30.0f, 0.0f, 30.0f, 60.0f })
    {
        const auto value = degrees / 90.0f;
        // Spokes run from a third of the radius to the rim at ±60, ±30 and 0 degrees.
        g.drawLine (juce::Line<float> (pointFor (value, r / 3.0f), pointFor (value, r)), 1.0f);
    }

    g.drawLine (c.x - r, c.y, c.x + r, c.y, 1.0f);

    // The sweep from the top to the pan, fading in towards the dot.
    if (std::abs (p) > minimumSweepValue)
    {
        const auto end = p * halfPi;
        const juce::PathStrokeType stroke (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

        for (int i = 0; i < sweepSegments; ++i)
        {
            const auto from = end * static_cast<float> (i) / static_cast<float> (sweepSegments);
            const auto to = end * static_cast<float> (i + 1) / static_cast<float> (sweepSegments);
            // For p = 0.5 the sweep ends at π/4 in 24 arcs of π/96 each; arc i has alpha 0.12 +
            // 0.88 * (i + 1) / 24, about 0.16 for the first and 1.0 for the last, next to the dot.
            const auto alpha = 0.12f + 0.88f * static_cast<float> (i + 1) / static_cast<float> (sweepSegments);

            juce::Path arc;
            arc.addCentredArc (c.x, c.y, r, r, 0.0f, from, to, true);
            g.setColour (theme::accent.withAlpha (static_cast<juce::uint8> (juce::roundToInt (alpha * 255.0f))));
            g.strokePath (arc, stroke);
        }
    }

    // End labels.
    g.setFont (fonts->makeFont (10.5f, 600).withExtraKerningFactor (0.06f));
    g.setColour (theme::accent);
    g.drawText ("L", juce::Rectangle<float> (c.x - r - 12.0f, c.y + 1.0f, 24.0f, 14.0f), juce::Justification::centred,
                false);
    g.setColour (theme::blue);
    g.drawText ("R", juce::Rectangle<float> (c.x + r - 12.0f, c.y + 1.0f, 24.0f, 14.0f), juce::Justification::centred,
                false);

    // The lows dot.
    if (settings.xover)
    {
        const auto dot = pointFor (q, lowsDotRadius * r);
        g.setColour (lowsDisc);
        // A 26 px disc behind a 12 px dot; the LOWS label starts 13 px below the dot's centre,
        // just under the disc's edge.
        g.fillEllipse (juce::Rectangle<float> (26.0f, 26.0f).withCentre (dot));
        g.setColour (theme::lows);
        g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (dot));

        g.setFont (fonts->makeFont (8.5f, 600).withExtraKerningFactor (0.06f));
        g.setColour (theme::textSecondary);
        g.drawText ("LOWS", juce::Rectangle<float> (dot.x - 24.0f, dot.y + 13.0f, 48.0f, 11.0f),
                    juce::Justification::centred, false);
    }

    // The pan dot with its line from the centre, its dashed ring and halo.
    const auto hot = isMouseOverOrDragging();
    // The pan dot is drawn after the lows dot, so it covers it where the two overlap.
    const auto dot = pointFor (p, panDotRadius * r);

    g.setColour (theme::accent.withAlpha (static_cast<juce::uint8> (0xbf)));
    {
        juce::Path line;
        line.startNewSubPath (c);
        line.lineTo (dot);
        strokeDashed (g, line, 1.2f, { 3.0f, 3.5f });
    }

    g.setColour (theme::accent.withAlpha (static_cast<juce::uint8> (0x59)));
    {
        juce::Path ring;
        ring.addEllipse (juce::Rectangle<float> (46.0f, 46.0f).withCentre (dot));
        strokeDashed (g, ring, 1.0f, { 1.5f, 3.0f });
    }

    g.setColour (theme::accent.withAlpha (static_cast<juce::uint8> (hot ? 0x42 : 0x2e)));
    g.fillEllipse (juce::Rectangle<float> (34.0f, 34.0f).withCentre (dot));
    g.setColour (hot ? theme::accentHover : theme::accent);
    g.fillEllipse (juce::Rectangle<float> (20.0f, 20.0f).withCentre (dot));

    g.setColour (theme::text);
    // The centre pivot is drawn last so it covers the start of the dashed line.
    g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (c));
}
} // namespace kivane
