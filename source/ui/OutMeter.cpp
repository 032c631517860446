/*
 * Turns per-tick linear peaks into meter ballistics and draws them. applyPeaks is the only update
 * path: it converts each peak to dB, works out the time since the last tick and runs follow for
 * each channel. In follow, a bar jumps up at once and falls at fallDbPerSecond, and a peak marker
 * holds for holdSeconds before it falls. The overall peak only rises until a click resets it.
 * paint maps dB linearly from 0 at barTop down to scaleBottomDb at the bars' foot, clamping values
 * beyond either end.
 */
#include "ui/OutMeter.h"

#include "engine/FixedDecimal.h"
#include "ui/Theme.h"

#include <cmath>

namespace kivane
{
namespace
{
    const juce::String minusSign = juce::String::charToString (static_cast<juce::juce_wchar> (0x2212));
    const juce::String infinity = juce::String::charToString (static_cast<juce::juce_wchar> (0x221e));

    /** Top of the bars, and the room kept under them for the labels. */
    constexpr float barTop = 52.0f;
    constexpr float barRoomBelow = 22.0f;
    constexpr float barWidth = 14.0f;

    /** A held peak at or below this reads as no peak. */
    constexpr float noPeakDb = -99.0f;

    const juce::Colour trackColour{ 0xff1a1d21 };

    float toDb (float linear) noexcept
    {
        // Zero or negative input and very quiet signals all land on silenceDb (-100), so log10
        // never sees zero; 0.5 gives about -6.02 dB.
        return linear > 0.0f ? std::max (20.0f * std::log10 (linear), OutMeter::silenceDb) : OutMeter::silenceDb;
    }

    void follow (float db, float& level, float& hold, double& holdTime, double now, float dt) noexcept
    {
        // Falling example: level -10, new peak -30, dt 0.05 s gives -10 - 26 * 0.05 = -11.3; the
        // max stops the fall at the signal itself.
        level = db < level ? std::max (level - OutMeter::fallDbPerSecond * dt, db) : db;

        // An equal peak restarts the hold too: a steady or clipped signal keeps its marker up
        // until 1.5 s after it stops.
        if (db >= hold)
        {
            hold = db;
            holdTime = now;
        }
        else if (now - holdTime > OutMeter::holdSeconds)
        {
            // Once the hold time has passed, the marker falls at 20 dB per second but never below
            // the current peak.
            hold = std::max (hold - OutMeter::holdFallDbPerSecond * dt, db);
        }
    }
} // namespace

juce::String formatDb (double db, bool oneDecimal)
{
    const auto magnitude = std::abs (db);
    const auto text =
        oneDecimal ? formatFixed (magnitude, 1) : juce::String (static_cast<juce::int64> (std::nearbyint (magnitude)));
    // -0.04 with one decimal gives "0.0", which has no non-zero digit and so no minus; -0.06 gives
    // "0.1", shown as "−0.1".
    return db < 0.0 && text.containsAnyOf ("123456789") ? minusSign + text : text;
}

OutMeter::OutMeter() : fonts (sharedFonts()) {}

OutMeter::~OutMeter() = default;

void OutMeter::applyPeaks (float peakLeft, float peakRight, double now)
{
    auto dt = 0.0;

    // lastTick of 0 marks the first call, which uses dt 0, so levels can rise but nothing falls. A
    // clock that runs backwards also gives 0, and a 1 s stall counts as only 0.2 s, a fall of 5.2
    // dB.
    if (lastTick > 0.0)
    {
        const auto d = now - lastTick;
        dt = d < 0.0 ? 0.0 : std::min (d, longestTick);
    }

    lastTick = now;

    const auto left = toDb (peakLeft), right = toDb (peakRight);
    follow (left, levelLeft, holdLeft, holdTimeLeft, now, static_cast<float> (dt));
    follow (right, levelRight, holdRight, holdTimeRight, now, static_cast<float> (dt));
    // The overall peak never falls here; only mouseDown resets it.
    peak = std::max ({ peak, left, right });
    repaint();
}

// Anything at or below -99 dB, including the -100 floor left by a reset, reads as minus infinity.
juce::String OutMeter::peakText() const { return peak <= noPeakDb ? minusSign + infinity : formatDb (peak, true); }

void OutMeter::mouseDown (const juce::MouseEvent&)
{
    peak = silenceDb;
    repaint();
}

void OutMeter::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const auto barHeight = h - barTop - barRoomBelow;
    // db / -48 clamped to 0..1: 0 dB is at barTop, -24 dB is halfway down, and -60 dB sits at the
    // bottom.
    const auto yAt = [&] (float db) { return barTop + barHeight * juce::jlimit (0.0f, 1.0f, db / scaleBottomDb); };

    g.setFont (fonts->makeFont (10.5f, 600).withExtraKerningFactor (0.06f));
    g.setColour (theme::textMuted);
    g.drawText ("OUT", juce::Rectangle<float> (0.0f, 0.0f, w, 14.0f), juce::Justification::centred, false);

    g.setFont (fonts->makeFont (14.0f, 600));
    // A held peak above 0 dB, that is over full scale, is shown in the error colour.
    g.setColour (peak > 0.0f ? theme::error : theme::text);
    g.drawText (peakText(), juce::Rectangle<float> (0.0f, 16.0f, w, 20.0f), juce::Justification::centred, false);

    g.setFont (fonts->makeFont (9.0f, 400));
    g.setColour (theme::textFaint);

    for (auto db : { 0.0f, -6.0f, -12.0f, -18.0f, -24.0f, -36.0f, -48.0f })
        g.drawText (db == 0.0f ? juce::String ("0") : formatDb (db, false),
                    juce::Rectangle<float> (0.0f, yAt (db) - 6.0f, w / 2.0f - 16.0f, 12.0f),
                    juce::Justification::centredRight, false);

    const auto bottom = barTop + barHeight;
    // The gradient spans the bar's full height, so a colour belongs to a level, not to the bar's
    // length: 0.125 of 48 dB is -6 dB and a third is -16 dB, with meterLow from there down.
    juce::ColourGradient gradient (theme::meterHigh, 0.0f, barTop, theme::meterLow, 0.0f, bottom, false);
    gradient.addColour (0.125, theme::meterMid);
    gradient.addColour (1.0 / 3.0, theme::meterLow);

    const auto drawBar = [&] (float x, float level, float hold, const char* label, juce::Colour labelColour)
    {
        g.setColour (trackColour);
        g.fillRoundedRectangle (x, barTop, barWidth, barHeight, 3.0f);

        // A level at or below -48 dB shows only the track; otherwise the fill runs from the
        // level's row down to the bottom.
        if (level > scaleBottomDb)
        {
            const auto top = yAt (level);
            g.setGradientFill (gradient);
            g.fillRoundedRectangle (x, top, barWidth, std::max (bottom - top, 0.0f), 3.0f);
        }

        if (hold > scaleBottomDb)
        {
            g.setColour (theme::text);
            g.fillRect (x, yAt (hold) - 1.0f, barWidth, 2.0f);
        }

        g.setFont (fonts->makeFont (10.0f, 600).withExtraKerningFactor (0.06f));
        g.setColour (labelColour);
        g.drawText (label, juce::Rectangle<float> (x - 4.0f, h - 16.0f, 22.0f, 14.0f), juce::Justification::centred,
                    false);
    };

    drawBar (w / 2.0f - 10.0f, levelLeft, holdLeft, "L", theme::accent);
    drawBar (w / 2.0f + 10.0f, levelRight, holdRight, "R", theme::blue);
}
} // namespace kivane
