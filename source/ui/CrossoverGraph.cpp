/*
 * Draws the crossover's two bands as magnitude curves and edits the crossover frequency from the
 * horizontal mouse position. frequencyAt and positionOf map x to hertz and back over plotArea on a
 * logarithmic axis, and both painting (grid, curve samples, marker) and dragging go through them.
 * A press begins a gesture, sends the edit notification and writes the first value; each drag
 * writes again as part of that gesture, and the release ends it. Whether real curves or flat lines
 * are shown comes from isActive, which prefers the settings callback over the X-Over parameter.
 */
#include "ui/CrossoverGraph.h"

#include "ui/GraphWell.h"
#include "ui/Theme.h"

#include <cmath>

namespace kivane
{
namespace
{
    // Samples per curve, spaced evenly in x and so evenly in log frequency; dividing by
    // curvePoints - 1 puts the first sample on the left edge of the plot and the last on the right
    // edge.
    constexpr int curvePoints = 97;

    const char* const tooltipOn = "X-Over\nThe grey curve is the lows, which follow the ring around the pan knob "
                                  "(centred unless you move it); the green one is the highs, which follow the pan. "
                                  "Drag to move the crossover.";
    const char* const tooltipOff = "X-Over is off\nEvery frequency pans together, as a DAW's pan does. Drag here, "
                                   "turn the Crossover knob, or turn the lows' ring to turn it on.";

    bool isOn (const juce::RangedAudioParameter* parameter)
    {
        // A null parameter counts as off; otherwise the normalised value must be above one half.
        return parameter != nullptr && parameter->getValue() > 0.5f;
    }
} // namespace

CrossoverGraph::CrossoverGraph (juce::RangedAudioParameter& frequencyParameter,
                                juce::RangedAudioParameter* xoverParameter) :
    ParamControl (frequencyParameter), xoverParam (xoverParameter)
{
}

CrossoverGraph::~CrossoverGraph() = default;

bool CrossoverGraph::isActive (const EngineSettings& s) noexcept
{
    // Active when X-Over is on, or when the delay is applied to only one band of a method that is
    // not Volume, since the crossover then decides which frequencies are delayed. Example: X-Over
    // off, method Delay, delay band Lows gives active.
    return s.xover
           || (s.method != static_cast<int> (Method::volume) && s.delayBand != static_cast<int> (DelayBand::both));
}

bool CrossoverGraph::isActive() const
{
    if (getSettings)
        return isActive (getSettings());

    return isOn (xoverParam);
}

juce::Rectangle<float> CrossoverGraph::plotArea() const noexcept
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto width = std::max (w - 2.0f * plotInsetX, 0.0f);
    // The top inset is taken twice, for the top and a matching bottom, and then the label room is
    // taken as well; each step is clamped at zero.
    const auto height = std::max (std::max (h - 2.0f * plotTop, 0.0f) - labelRoom, 0.0f);
    return { plotInsetX, plotTop, width, height };
}

float CrossoverGraph::frequencyAt (float x) const noexcept
{
    const auto width = plotArea().getWidth();
    // Positions in the margins are clamped, so they read as 20 Hz or 20 kHz, and a plot with no
    // width always reads 20 Hz. Example: halfway across gives 20 × 1000^0.5, about 632 Hz.
    const auto t = width > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - plotInsetX) / width) : 0.0f;
    return lowestHz * std::pow (axisRatio, t);
}

float CrossoverGraph::positionOf (float hertz) const noexcept
{
    // The inverse of frequencyAt, but not clamped. Example: 1000 Hz lies log(50) / log(1000),
    // about 0.566, of the way across the plot.
    return plotInsetX + plotArea().getWidth() * std::log (hertz / lowestHz) / std::log (axisRatio);
}

void CrossoverGraph::setFromPosition (float x)
{
    // The frequency goes to the parameter's normalised form and back to a real value through
    // realFromNormalised before it is written.
    const auto normalised = param.convertTo0to1 (frequencyAt (x));
    setValueAsPartOfGesture (realFromNormalised (param, normalised));
}

void CrossoverGraph::mouseDown (const juce::MouseEvent& e)
{
    // The gesture is begun before the first write, so that write is part of it; mouseUp ends the
    // gesture.
    beginGesture();
    callOnEdit();
    setFromPosition (e.position.x);
}

void CrossoverGraph::mouseDrag (const juce::MouseEvent& e) { setFromPosition (e.position.x); }

void CrossoverGraph::mouseUp (const juce::MouseEvent&) { endGesture(); }

// The tooltip depends only on the X-Over parameter, not on getSettings as isActive does.
juce::String CrossoverGraph::getTooltip() { return isOn (xoverParam) ? tooltipOn : tooltipOff; }

void CrossoverGraph::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());

    paintGraphWell (g, w, h);

    const auto plot = plotArea();
    const auto bottom = plot.getBottom();
    const auto fc = getRealValue();
    const auto active = isActive();

    // Grid and its labels.
    const std::pair<float, const char*> gridLines[] = { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };
    g.setFont (fonts->makeFont (8.5f, 400));

    for (const auto& [hertz, text] : gridLines)
    {
        const auto x = positionOf (hertz);
        g.setColour (theme::divider);
        g.fillRect (x - 0.5f, plot.getY(), 1.0f, plot.getHeight());
        g.setColour (theme::textFaint);
        g.drawText (text, juce::Rectangle<float> (x - 16.0f, bottom + 1.0f, 32.0f, 10.0f), juce::Justification::centred,
                    false);
    }

    // The two curves: first-order low-pass and high-pass magnitudes at fc.
    juce::Path lowsCurve, highsCurve;

    for (int i = 0; i < curvePoints; ++i)
    {
        const auto x = plotInsetX + static_cast<float> (i) * plot.getWidth() / static_cast<float> (curvePoints - 1);
        auto lows = 0.0f, highs = 1.0f;

        if (active)
        {
            // First-order magnitudes with r = f / fc: the lows are 1 / sqrt(1 + r²) and the highs
            // are r / sqrt(1 + r²). At fc both are about 0.707; at ten times fc the highs are
            // about 0.995 and the lows about 0.0995. While inactive, the lows stay flat at 0 (the
            // bottom) and the highs flat at 1 (the top).
            const auto r = frequencyAt (x) / fc;
            const auto norm = std::sqrt (1.0f + r * r);
            lows = 1.0f / norm;
            highs = r / norm;
        }

        // A magnitude of 0 maps to the bottom of the plot and 1 to its top.
        const juce::Point<float> lowsPoint{ x, bottom - lows * plot.getHeight() };
        const juce::Point<float> highsPoint{ x, bottom - highs * plot.getHeight() };

        if (i == 0)
        {
            lowsCurve.startNewSubPath (lowsPoint);
            highsCurve.startNewSubPath (highsPoint);
        }
        else
        {
            lowsCurve.lineTo (lowsPoint);
            highsCurve.lineTo (highsPoint);
        }
    }

    // The curve is closed along the bottom corners of the plot and filled with a gradient that
    // fades to transparent at the bottom.
    const auto fillUnder = [&] (const juce::Path& curve, juce::Colour colour, float alpha)
    {
        auto area = curve;
        area.lineTo (plot.getRight(), bottom);
        area.lineTo (plot.getX(), bottom);
        area.closeSubPath();
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (alpha), 0.0f, plot.getY(), colour.withAlpha (0.0f),
                                                 0.0f, bottom, false));
        g.fillPath (area);
    };

    // The highs are filled first, so the lows' fill is drawn over them.
    fillUnder (highsCurve, theme::accent, active ? 0.22f : 0.1f);

    if (active)
        fillUnder (lowsCurve, theme::lows, 0.07f);

    const juce::PathStrokeType line (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (active)
    {
        g.setColour (theme::lows.withAlpha (static_cast<juce::uint8> (0xd9)));
        g.strokePath (lowsCurve, line);
        g.setColour (theme::accent);
        g.strokePath (highsCurve, line);

        // The dotted marker at the crossover frequency.
        const auto x = positionOf (fc) - 0.5f;
        g.setColour (theme::text.withAlpha (static_cast<juce::uint8> (0x8c)));

        // A 2 px dash every 5 px; the last dash is cut short at the bottom.
        for (auto y = plot.getY(); y < bottom; y += 5.0f)
            g.fillRect (x, y, 1.0f, std::min (2.0f, bottom - y));
    }
    else
    {
        g.setColour (theme::accent.withAlpha (static_cast<juce::uint8> (0x73)));
        g.strokePath (highsCurve, line);
    }

    // Captions.
    const juce::Rectangle<float> captions{ 10.0f, bottom - 11.0f, std::max (plot.getWidth() - 4.0f, 0.0f), 11.0f };
    g.setFont (fonts->makeFont (8.5f, 600).withExtraKerningFactor (0.06f));

    if (active)
    {
        g.setColour (theme::lows);
        g.drawText ("LOWS", captions, juce::Justification::centredLeft, false);
        g.setColour (theme::accent);
        g.drawText ("HIGHS", captions, juce::Justification::centredRight, false);
    }
    else
    {
        g.setColour (theme::textMuted);
        g.drawText ("X-OVER OFF: EVERYTHING PANS TOGETHER", captions, juce::Justification::centred, false);
    }
}
} // namespace kivane
