#pragma once

#include "ParameterLayout.h"

#include <array>

namespace kivane
{
/** Left and right gains of one pan value. */
struct PanGains
{
    float left = 1.0f;
    float right = 1.0f;
};

/** A 2x2 gain matrix (m1, m2, m3, m4): (L, R) -> (m1 L + m2 R, m3 L + m4 R). */
using GainMatrix = std::array<float, 4>;

inline constexpr GainMatrix identityMatrix{ 1.0f, 0.0f, 0.0f, 1.0f };

/** Delay of the left and of the right channel, in milliseconds. */
struct DelayPair
{
    float left = 0.0f;
    float right = 0.0f;
};

/** The gains of a pan law at the pan value v (clamped to -1..1). The engine applies exactly these,
    and the editor's law graph draws them. */
PanGains panGains (float v, Law law) noexcept;

/** The gain matrix of a pan value for a law and a Pan/Balance mode. */
GainMatrix panMatrix (float v, Law law, Mode mode) noexcept;

/** The delay pair of a pan value: the far channel is delayed by |v| x maxDelayMs. */
DelayPair delayPair (float v, float maxDelayMs) noexcept;

/** Law index as the engine reads it from a live value: nearest integer, clamped to 0..3. */
Law lawFromValue (float value) noexcept;
} // namespace kivane
