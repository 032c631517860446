/*
 * Turns a pan value into per-channel gains, a 2x2 gain matrix or a delay pair. panMatrix builds on
 * panGains; both clamp the value to -1..1 first, while delayPair only uses its size and sign.
 */
#include "PanLaw.h"

#include <algorithm>
#include <cmath>

namespace kivane
{
namespace
{
    constexpr float pi = 3.1415927f;
    constexpr float sqrt2 = 1.4142135f;
} // namespace

PanGains panGains (float v, Law law) noexcept
{
    const auto p = juce::jlimit (-1.0f, 1.0f, v);
    // Maps p from -1..1 onto 0..pi/2. At the centre a = pi/4, so sqrt2 x cos(a) = 1 and the 3 dB
    // law passes the centre at unity.
    const auto a = pi * (p + 1.0f) * 0.25f;

    switch (law)
    {
        case Law::linear:
            // The near side stays at 1 while the far side falls: p = -0.5 gives {1, 0.5}.
            return { std::min (1.0f - p, 1.0f), std::min (1.0f + p, 1.0f) };
        case Law::threeDb:
            return { sqrt2 * std::cos (a), sqrt2 * std::sin (a) };
        case Law::fourHalfDb:
            // The geometric mean of the 3 dB and 6 dB gains. The max keeps the root's argument
            // from going below zero at the ends, where cos or sin can round to a tiny negative
            // value.
            return { std::sqrt (std::max (sqrt2 * std::cos (a) * (1.0f - p), 0.0f)),
                     std::sqrt (std::max (sqrt2 * std::sin (a) * (1.0f + p), 0.0f)) };
        case Law::sixDb:
            // Reaches 2 on the near side: p = 1 gives {0, 2}.
            return { 1.0f - p, 1.0f + p };
    }

    return {};
}

GainMatrix panMatrix (float v, Law law, Mode mode) noexcept
{
    const auto p = juce::jlimit (-1.0f, 1.0f, v);
    const auto g = panGains (p, law);

    if (mode == Mode::balance)
        return { g.left, 0.0f, 0.0f, g.right };

    // Half of the pan amount moves into the near channel. With the linear law at p = -1: m = 0.5
    // and g = {1, 0}, so left = 0.5 L + 0.5 R and right = 0.
    const auto m = std::min (std::abs (v), 1.0f) * 0.5f;

    if (p < 0.0f)
        return { g.left * (1.0f - m), g.left * m, 0.0f, g.right };

    return { g.left, 0.0f, g.right * m, g.right * (1.0f - m) };
}

DelayPair delayPair (float v, float maxDelayMs) noexcept
{
    // The far channel is delayed: v = -0.5 with 1 ms gives {0, 0.5}, which delays the right
    // channel. At v = 0 both delays are 0.
    const auto d = juce::jlimit (0.0f, maxDelayLimitMs, maxDelayMs);
    const auto amount = std::min (std::abs (v), 1.0f) * d;

    if (v >= 0.0f)
        return { amount, 0.0f };

    return { 0.0f, amount };
}

Law lawFromValue (float value) noexcept
{
    // NaN or infinity falls back to 1 (3 dB). Otherwise the value rounds and clamps: 2.6 gives 3
    // (sixDb), and -1 gives 0.
    const auto index = std::isfinite (value) ? static_cast<int> (std::lround (value)) : 1;
    return static_cast<Law> (juce::jlimit (0, 3, index));
}
} // namespace kivane
