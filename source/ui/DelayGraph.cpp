/*
 * Shows how far the left and right channels are delayed, per band, on a 0 to 2 ms scale. bandsFor
 * turns one set of engine values into the delay pairs, through delayPair, and decides which band
 * markers appear. paint asks getSettings for fresh values each time and draws a dashed line at the
 * maximum delay, then two rows (L and R), each with a track, the band markers, and the larger of
 * its two delays as text. With the Volume method no delays are computed, the highs marker is
 * dimmed, and a caption says so.
 */
#include "ui/DelayGraph.h"

#include "engine/FixedDecimal.h"
#include "ui/GraphWell.h"
#include "ui/Theme.h"

namespace kivane
{
namespace
{
    /** The scale's start, and the width kept right of it for the values. */
    constexpr float scaleLeft = 26.0f;

    /** Delays no larger than this get no value text. */
    constexpr float minimumShownDelayMs = 0.005f;

    constexpr float dimmedAlpha = 0.35f;
} // namespace

DelayGraph::DelayGraph() : fonts (sharedFonts()) {}

DelayGraph::~DelayGraph() = default;

// Lows are delayed unless the method is Volume or only the highs are delayed; they follow the
// lows' pan while X-Over is on, else the main pan. Highs are delayed unless the method is Volume
// or only the lows are. A band that is not computed keeps the default DelayPair.
DelayGraph::Bands DelayGraph::bandsFor (const EngineSettings& s) noexcept
{
    const auto volume = s.method == static_cast<int> (Method::volume);
    const auto lowsBand = s.delayBand == static_cast<int> (DelayBand::lows);
    const auto bothBands = s.delayBand == static_cast<int> (DelayBand::both);
    const auto highsBand = s.delayBand == static_cast<int> (DelayBand::highs);

    Bands bands;

    if (!volume && !highsBand)
        bands.lows = delayPair (s.xover ? s.lowsPan : s.pan, s.maxDelay);

    if (!volume && !lowsBand)
        bands.highs = delayPair (s.pan, s.maxDelay);

    // One combined marker is shown when X-Over is off and either the method is Volume or both
    // bands are delayed. Example: X-Over off, method Delay, band Both gives combined, with the
    // lows marker hidden and the highs marker shown.
    bands.combined = !s.xover && (volume || bothBands);
    bands.showLowsMarker = !(highsBand || bands.combined || volume);
    bands.showHighsMarker = !lowsBand || bands.combined || volume;
    return bands;
}

void DelayGraph::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());

    paintGraphWell (g, w, h);

    // With no settings callback, only the empty well is drawn.
    if (!getSettings)
        return;

    const auto s = getSettings();
    const auto volume = s.method == static_cast<int> (Method::volume);
    const auto bands = bandsFor (s);
    // Width left for the scale after the margins and the value text, clamped at zero. Example: a
    // width of 300 gives 202, so 2 ms lands at x = 228.
    const auto scaleWidth = std::max (std::max (w - 36.0f, 0.0f) - 62.0f, 0.0f);
    // Delays are mapped as a fraction of 2 ms, clamped, so 0.5 ms lands a quarter of the way along
    // and anything over 2 ms sits at the end.
    const auto xAt = [&] (float ms) { return scaleLeft + scaleWidth * juce::jlimit (0.0f, 1.0f, ms / 2.0f); };
    const auto rowHeight = std::max (h - 16.0f, 0.0f) / 2.0f;

    // The maximum delay, dashed.
    g.setColour (theme::textMuted.withAlpha (static_cast<juce::uint8> (volume ? 0x66 : 0xe6)));
    // The dashed line at the maximum delay is drawn dimmer under Volume, where it has no effect.
    for (auto y = 8.0f; y < h - 8.0f; y += 5.0f)
        g.fillRect (xAt (s.maxDelay) - 0.5f, y, 1.0f, std::min (h - 8.0f - y, 2.0f));

    const auto labelFont = fonts->makeFont (9.0f, 600).withExtraKerningFactor (0.06f);

    for (int row = 0; row < 2; ++row)
    {
        const auto isLeft = row == 0;
        const auto y = 8.0f + static_cast<float> (row) * rowHeight;
        const auto centre = y + rowHeight / 2.0f;
        const auto rowColour = isLeft ? theme::accent : theme::blue;
        // Row 0 shows the left channel's delays and row 1 the right's.
        const auto lowsDelay = isLeft ? bands.lows.left : bands.lows.right;
        const auto highsDelay = isLeft ? bands.highs.left : bands.highs.right;

        g.setFont (labelFont);
        g.setColour (rowColour);
        g.drawText (isLeft ? "L" : "R", juce::Rectangle<float> (10.0f, y, 12.0f, rowHeight),
                    juce::Justification::centredLeft, false);

        g.setColour (theme::divider.brighter (0.15f));
        g.fillRoundedRectangle (scaleLeft, centre - 1.0f, scaleWidth, 2.0f, 1.0f);

        if (bands.showLowsMarker)
        {
            g.setColour (theme::lows);
            // The lows marker is shorter than the highs marker, so both remain visible when they
            // sit at the same delay.
            g.fillRoundedRectangle (xAt (lowsDelay) - 1.5f, centre - 5.0f, 3.0f, 10.0f, 1.5f);
        }

        if (bands.showHighsMarker)
        {
            g.setColour (rowColour.withAlpha (volume ? dimmedAlpha : 1.0f));
            g.fillRoundedRectangle (xAt (highsDelay) - 1.5f, centre - 7.0f, 3.0f, 14.0f, 1.5f);
        }

        if (!volume)
        {
            const auto largest = std::max (highsDelay, lowsDelay);

            // Only the larger of the two delays is written; it takes the lows' colour when the
            // lows' delay is the greater one.
            if (largest > minimumShownDelayMs)
            {
                g.setFont (fonts->makeFont (10.5f, 500));
                g.setColour (lowsDelay > highsDelay ? theme::lows : rowColour);
                g.drawText ("+" + formatFixed (largest, 2) + " ms",
                            juce::Rectangle<float> (w - 66.0f, y, 56.0f, rowHeight), juce::Justification::centredRight,
                            false);
            }
        }
    }

    // Under Volume the caption is centred over the whole height, to the right of the scale's
    // start.
    if (volume)
    {
        g.setFont (labelFont);
        g.setColour (theme::textMuted);
        g.drawText ("VOLUME ONLY: NO DELAY",
                    juce::Rectangle<float> (scaleLeft, 0.0f, std::max (w - scaleLeft, 0.0f), h),
                    juce::Justification::centred, false);
    }
}
} // namespace kivane
