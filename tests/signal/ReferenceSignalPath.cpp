/*
 * A per-sample reference that SignalPath is compared against. prepare sets the glide coefficient
 * and clears all state, and must come before setTargets, whose targets depend on the prepared
 * rate. process then glides every smoothed value toward those targets one sample at a time. Each
 * sample is split by a one-pole low-pass into lows and highs and routed through two 2x2 gain
 * matrices into four bands. Each band is written to its own ring and read back through a cubic
 * fractional delay, then optionally narrowed toward mid and blended back toward the dry input.
 */
#include "ReferenceSignalPath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace kivane::testing
{
void ReferenceSignalPath::prepare (double newSampleRate) noexcept
{
    sampleRate = SignalPath::usableRate (newSampleRate);

    const auto r = static_cast<float> (sampleRate);
    // One-pole glide coefficient: each sample closes this fraction of the gap to the target, so
    // after r * glideSeconds samples about 1/e of a step remains.
    smoothing = 1.0f - std::exp (-1.0f / (r * SignalPath::glideSeconds));

    lowState = {};
    // While unprimed, the next process call jumps straight to the targets instead of gliding from
    // stale values.
    primed = false;

    for (auto& ring : rings)
        ring.fill (0.0f);

    writeIndex = 0;
}

void ReferenceSignalPath::setTargets (const SignalValues& values) noexcept
{
    targets = SignalPath::targetsFor (values, sampleRate);
}

float ReferenceSignalPath::readRing (size_t ring, float delay) const noexcept
{
    // Four-point Lagrange interpolation: n is the whole part (at least 1) and x places the read
    // point among nodes at ages n-1 to n+2. For example, delay 3.25 gives n = 3 and x = 1.25,
    // between ages 3 and 4, while delay 3.0 returns age 3 exactly.
    const auto n = juce::jmax (1, static_cast<int> (delay));
    const auto x = delay - static_cast<float> (n - 1);
    const auto& samples = rings[ring];
    // Age 0 is the newest sample, because process advances writeIndex after writing; the mask
    // wraps negative indices and relies on ringSize being a power of two.
    const auto at = [&] (int age) { return samples[static_cast<size_t> ((writeIndex - 1 - age) & (ringSize - 1))]; };

    const auto y0 = at (n - 1);
    const auto y1 = at (n);
    const auto y2 = at (n + 1);
    const auto y3 = at (n + 2);

    return -(x - 1.0f) * (x - 2.0f) * (x - 3.0f) / 6.0f * y0 + x * (x - 2.0f) * (x - 3.0f) / 2.0f * y1
           - x * (x - 1.0f) * (x - 3.0f) / 2.0f * y2 + x * (x - 1.0f) * (x - 2.0f) / 6.0f * y3;
}

BlockPeaks ReferenceSignalPath::process (float* left, float* right, int numSamples, bool stereoInput) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const auto& t = targets;

    if (!primed)
    {
        // First block after prepare: every smoothed value starts at its target, so nothing glides.
        highsMatrix = t.highs;
        lowsMatrix = t.lows;
        delaySamples = t.delays;
        monoAmount = t.mono;
        bypassAmount = t.bypass;
        xoverCoef = t.xoverCoef;
        primed = true;
    }

    const auto c = smoothing;
    BlockPeaks peaks;

    for (int i = 0; i < numSamples; ++i)
    {
        // Every parameter glides every sample with the same coefficient, so all of them settle
        // together.
        for (size_t k = 0; k < 4; ++k)
        {
            highsMatrix[k] += (t.highs[k] - highsMatrix[k]) * c;
            lowsMatrix[k] += (t.lows[k] - lowsMatrix[k]) * c;
            delaySamples[k] += (t.delays[k] - delaySamples[k]) * c;
        }

        monoAmount += (t.mono - monoAmount) * c;
        bypassAmount += (t.bypass - bypassAmount) * c;
        xoverCoef += (t.xoverCoef - xoverCoef) * c;

        const auto inL = left[i];
        const auto inR = stereoInput ? right[i] : inL;

        // One-pole low-pass per channel; the highs are the remainder, so lows plus highs rebuild
        // the input exactly before the matrices.
        lowState[0] += xoverCoef * (inL - lowState[0]);
        lowState[1] += xoverCoef * (inR - lowState[1]);
        const auto lowL = lowState[0];
        const auto lowR = lowState[1];
        const auto highL = inL - lowL;
        const auto highR = inR - lowR;

        // Bands 0 and 1 are the left and right lows, and 2 and 3 the left and right highs; each
        // matrix row mixes both input channels.
        std::array<float, 4> bands{ lowsMatrix[0] * lowL + lowsMatrix[1] * lowR,
                                    lowsMatrix[2] * lowL + lowsMatrix[3] * lowR,
                                    highsMatrix[0] * highL + highsMatrix[1] * highR,
                                    highsMatrix[2] * highL + highsMatrix[3] * highR };

        // Written before reading, so age 0 in readRing is this very sample.
        for (size_t k = 0; k < 4; ++k)
            rings[k][static_cast<size_t> (writeIndex)] = bands[k];

        writeIndex = (writeIndex + 1) & (ringSize - 1);

        // At or below minDelaySamples a band passes undelayed.
        for (size_t k = 0; k < 4; ++k)
            if (delaySamples[k] > SignalPath::minDelaySamples)
                bands[k] = readRing (k, delaySamples[k]);

        auto outL = bands[0] + bands[2];
        auto outR = bands[1] + bands[3];

        // At monoAmount 1 both sides become the mid; below the threshold the blend is skipped.
        if (monoAmount > SignalPath::amountThreshold)
        {
            const auto mid = (outL + outR) * 0.5f;
            outL += monoAmount * (mid - outL);
            outR += monoAmount * (mid - outR);
        }

        // Blends toward the dry input; with mono input inR equals inL, so full bypass puts the
        // left input on both outputs.
        if (bypassAmount > SignalPath::amountThreshold)
        {
            outL += bypassAmount * (inL - outL);
            outR += bypassAmount * (inR - outR);
        }

        // right is written even for mono input, so it must be a writable buffer of numSamples.
        left[i] = outL;
        right[i] = outR;

        peaks.left = juce::jmax (peaks.left, std::abs (outL));
        peaks.right = juce::jmax (peaks.right, std::abs (outR));
    }

    // Filter state near zero is flushed once per block so it cannot linger in denormal range after
    // silence.
    for (auto& state : lowState)
        if (std::abs (state) < SignalPath::denormalFloor)
            state = 0.0f;

    return peaks;
}
} // namespace kivane::testing
