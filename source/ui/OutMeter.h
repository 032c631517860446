#pragma once

#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kivane
{
/** The text of a decibel value with a typographic minus sign: one decimal, or the nearest whole
    number (halves to even). The minus shows only when a non-zero digit does, so -0.04 with one
    decimal reads "0.0"; a positive value never carries a plus sign. */
juce::String formatDb (double db, bool oneDecimal);

/** The output meter: two bars with peak-hold markers on a linear dB scale from 0 down to -48, and
    the highest peak since the last click as a number. The editor's timer feeds it the peaks it
    takes from the processor (applyPeaks); a click clears the held peak. */
class OutMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The floor of every level, and the value that means "nothing yet". */
    static constexpr float silenceDb = -100.0f;

    /** The bars fall this fast; a hold marker stays put for holdSeconds, then falls holdFallDbPerSecond. */
    static constexpr float fallDbPerSecond = 26.0f;
    static constexpr double holdSeconds = 1.5;
    static constexpr float holdFallDbPerSecond = 20.0f;

    /** A long gap between ticks counts as at most this much time. */
    static constexpr double longestTick = 0.2;

    /** The bottom of the scale. */
    static constexpr float scaleBottomDb = -48.0f;

    OutMeter();
    ~OutMeter() override;

    float levelLeft = silenceDb;
    float holdLeft = silenceDb;
    double holdTimeLeft = 0.0;
    float levelRight = silenceDb;
    float holdRight = silenceDb;
    double holdTimeRight = 0.0;
    float peak = silenceDb;
    double lastTick = 0.0;

    /** One tick of the ballistics: each channel's new linear peak (the block peaks taken since the
        last tick) at the time now, in seconds. Repaints the meter. */
    void applyPeaks (float peakLeft, float peakRight, double nowSeconds);

    /** The text of the held peak: "−∞" when reset or silent. */
    juce::String peakText() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    std::shared_ptr<KivaneFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutMeter)
};
} // namespace kivane
