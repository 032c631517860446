/*
 * Plots the left and right output gains across the whole pan range on a decibel scale, getting
 * them from gainsAt so the curves follow the engine's panGains for the chosen law. paint asks
 * getSettings for fresh values on each call and draws only the empty well when it is unset.
 * Curves, markers and labels share one mapping: xAt spreads pan -1..1 across the plot's width, and
 * yAt places a gain down its height through heightFraction. In Delay mode the curves and markers
 * are dimmed and a note says the levels do not change.
 */
#include "ui/LawGraph.h"

#include "ui/GraphWell.h"
#include "ui/Theme.h"

#include <cmath>

namespace kivane
{
namespace
{
    constexpr int curvePoints = 81;

    /** The plot's scale: +6 dB at the top, -24 dB at the bottom. */
    constexpr float topDb = 6.0f;
    // rangeDb must equal topDb minus floorDb so that heightFraction maps the floor to exactly 1;
    // change the three together.
    constexpr float rangeDb = 30.0f;
    constexpr float floorDb = -24.0f;

    /** Pans of the lows this near the pan get no markers of their own. */
    constexpr float separateLowsThreshold = 0.005f;

    constexpr float dimmedAlpha = 0.35f;

    // The method is stored as an int, so it is compared against the enum value cast to int.
    bool isDelayOnly (const EngineSettings& s) noexcept { return s.method == static_cast<int> (Method::delay); }
} // namespace

LawGraph::LawGraph() : fonts (sharedFonts()) {}

LawGraph::~LawGraph() = default;

PanGains LawGraph::gainsAt (float pan, const EngineSettings& s) noexcept
{
    if (isDelayOnly (s))
        return {};

    // The stored law is clamped to 0..3 before the cast, so an out-of-range setting still maps to
    // one of the laws.
    return panGains (pan, static_cast<Law> (juce::jlimit (0, 3, s.law)));
}

float LawGraph::heightFraction (float gain) noexcept
{
    // The gain is floored at 0.0001 (-80 dB) so log10 never sees zero or a negative value.
    const auto db = 20.0f * std::log10 (std::max (gain, 0.0001f));

    if (db < floorDb)
        return 1.0f;

    // Gain 1 is 0 dB: (6 - 0) / 30 = 0.2. Gain 0.5 is about -6 dB, giving 0.4. Anything above +6
    // dB is pinned to 0 by the min.
    return (topDb - std::min (db, topDb)) / rangeDb;
}

void LawGraph::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());

    paintGraphWell (g, w, h);

    if (!getSettings)
        return;

    const auto s = getSettings();
    // The plot keeps 12 px at each side and 8 px at top and bottom; both sizes are clamped at zero
    // for a very small component.
    const juce::Rectangle<float> plot{ 12.0f, 8.0f, std::max (w - 24.0f, 0.0f), std::max (h - 16.0f, 0.0f) };
    const auto xAt = [&] (float p) { return plot.getX() + plot.getWidth() * (p + 1.0f) / 2.0f; };
    const auto yAt = [&] (float gain) { return plot.getY() + plot.getHeight() * heightFraction (gain); };

    // The centre line, dashed.
    g.setColour (theme::borderHover);
    // Dashes are 2 px long every 5 px; the last one is shortened so it stops 4 px above the
    // bottom.
    for (auto y = 4.0f; y < h - 4.0f; y += 5.0f)
        g.fillRect (plot.getX() + plot.getWidth() / 2.0f - 0.5f, y, 1.0f, std::min (h - 4.0f - y, 2.0f));

    // The 0 dB line.
    g.setColour (theme::divider);
    // 0.2 is heightFraction(1), the row of 0 dB.
    g.fillRect (plot.getX(), plot.getY() + 0.2f * plot.getHeight() - 0.5f, plot.getWidth(), 1.0f);

    // The curves of the two channels' gains.
    juce::Path left, right;

    for (int i = 0; i < curvePoints; ++i)
    {
        // With 81 points the pan steps by 0.025: i = 0 gives -1, i = 40 gives 0 and i = 80 gives
        // +1.
        const auto p = 2.0f * static_cast<float> (i) / static_cast<float> (curvePoints - 1) - 1.0f;
        const auto gains = gainsAt (p, s);
        const juce::Point<float> l{ xAt (p), yAt (gains.left) }, r{ xAt (p), yAt (gains.right) };

        if (i == 0)
        {
            left.startNewSubPath (l);
            right.startNewSubPath (r);
        }
        else
        {
            left.lineTo (l);
            right.lineTo (r);
        }
    }

    const auto alpha = isDelayOnly (s) ? dimmedAlpha : 1.0f;
    const juce::PathStrokeType stroke (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (theme::blue.withAlpha (alpha));
    // Right is stroked first so the left curve lies on top where the two cross.
    g.strokePath (right, stroke);
    g.setColour (theme::accent.withAlpha (alpha));
    g.strokePath (left, stroke);

    // Markers: the lows' own pan when it differs, then the pan; right before left at each.
    const auto drawMarker = [&] (float p, float gain, juce::Colour colour)
    {
        const juce::Point<float> centre{ xAt (p), yAt (gain) };
        g.setColour (theme::well);
        // A 9 px disc of the well's colour behind the 6 px dot cuts the curve around the marker so
        // the dot stands clear of it.
        g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (centre));
        g.setColour (colour.withAlpha (alpha));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (centre));
    };

    const auto drawMarkers = [&] (float p, juce::Colour leftColour, juce::Colour rightColour)
    {
        const auto gains = gainsAt (p, s);
        drawMarker (p, gains.right, rightColour);
        drawMarker (p, gains.left, leftColour);
    };

    // The lows markers are drawn only with the crossover on and when they sit more than 0.005 from
    // the pan; they go first, so the pan's markers cover them where the two overlap.
    if (s.xover && std::abs (s.lowsPan - s.pan) > separateLowsThreshold)
        drawMarkers (s.lowsPan, theme::lows, theme::lows);

    drawMarkers (s.pan, theme::accent, theme::blue);

    // Labels.
    const auto font = fonts->makeFont (9.0f, 600).withExtraKerningFactor (0.06f);
    const juce::Rectangle<float> labels{ 8.0f, 4.0f, std::max (w - 16.0f, 0.0f), 12.0f };
    g.setFont (font);
    g.setColour (theme::accent);
    g.drawText ("L", labels, juce::Justification::centredLeft, false);
    g.setColour (theme::blue);
    g.drawText ("R", labels, juce::Justification::centredRight, false);

    if (isDelayOnly (s))
    {
        g.setColour (theme::textMuted);
        g.drawText ("DELAY ONLY: NO LEVEL CHANGE", juce::Rectangle<float> (0.0f, h - 16.0f, w, 16.0f),
                    juce::Justification::centred, false);
    }
}
} // namespace kivane
