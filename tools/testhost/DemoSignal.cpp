/*
 * Synthesises the test host's stereo demo signal: a 220 Hz tone with two harmonics, faded in and
 * out over 10 ms, plus a 0.12 s noise burst every 0.5 s. The noise comes from a fixed seed, so one
 * rate always yields the same samples. The left channel is computed and then copied to the right.
 */
#include "DemoSignal.h"

#include <cmath>

namespace kivane::host
{
namespace
{
    constexpr double toneHz = 220.0;
    constexpr float toneLevel = 0.25f; // about -12 dBFS
    constexpr float burstLevel = 0.25f;
    constexpr double burstEverySeconds = 0.5;
    constexpr double burstSeconds = 0.12;
    constexpr double fadeSeconds = 0.01; // edges of the tone and of each burst
    constexpr juce::int64 noiseSeed = 0x4b69766e;

    /** A raised-cosine edge: 0 at x = 0, 1 at x >= 1. */
    float edge (double x)
    {
        if (x >= 1.0)
            return 1.0f;

        // Negative x is clamped to 0, and 0.5 gives 0.5.
        return static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * juce::jmax (0.0, x)));
    }
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate)
{
    // At 48000 Hz this gives 192000 frames.
    const auto numFrames = static_cast<int> (std::llround (demoSeconds * sampleRate));
    juce::AudioBuffer<float> buffer (2, numFrames);
    juce::Random noise (noiseSeed);

    auto* left = buffer.getWritePointer (0);
    const auto twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < numFrames; ++i)
    {
        const auto t = i / sampleRate;
        const auto toneEnvelope = edge (t / fadeSeconds) * edge ((demoSeconds - t) / fadeSeconds);

        // A tone with two soft harmonics: enough high content for the crossover to split.
        const auto phase = twoPi * toneHz * t;
        // Dividing by 1.45, the sum of the three amplitudes, keeps the tone within ±1.
        const auto tone =
            static_cast<float> (std::sin (phase) + 0.3 * std::sin (2.0 * phase) + 0.15 * std::sin (3.0 * phase))
            / 1.45f;

        // The time within the current half second. For example, t = 1.3 gives 0.3, past 0.12, so
        // that sample is silent.
        const auto inBurst = std::fmod (t, burstEverySeconds);
        const auto burstEnvelope = inBurst < burstSeconds
                                       ? edge (inBurst / fadeSeconds) * edge ((burstSeconds - inBurst) / fadeSeconds)
                                       : 0.0f;
        // Noise is drawn only inside bursts, so the random sequence advances the same way on every
        // run at a given rate.
        const auto burst = burstEnvelope > 0.0f ? (noise.nextFloat() * 2.0f - 1.0f) * burstEnvelope : 0.0f;

        // Peaks stay at or below 0.25 + 0.25 = 0.5.
        left[i] = toneLevel * toneEnvelope * tone + burstLevel * burst;
    }

    buffer.copyFrom (1, 0, buffer, 0, 0, numFrames);
    return buffer;
}
} // namespace kivane::host
