#pragma once

#include "engine/SignalPath.h"

#include <array>
#include <cstdint>

namespace kivane::testing
{
/** The audio path as plainly as it can be written: every value glides and every step runs for
    every sample, with single rings of ringSize samples. SignalPath must sound the same. */
class ReferenceSignalPath
{
public:
    void prepare (double sampleRate) noexcept;
    void setTargets (const SignalValues& values) noexcept;
    BlockPeaks process (float* left, float* right, int numSamples, bool stereoInput) noexcept;

private:
    static constexpr int ringSize = SignalPath::ringSize;

    float readRing (size_t ring, float delay) const noexcept;

    double sampleRate = 48000.0;
    float smoothing = 0.0f;
    std::array<float, 2> lowState{};
    float xoverCoef = 0.0f;
    GainMatrix highsMatrix = identityMatrix;
    GainMatrix lowsMatrix = identityMatrix;
    std::array<float, 4> delaySamples{};
    float monoAmount = 0.0f;
    float bypassAmount = 0.0f;
    bool primed = false;
    SignalTargets targets;
    std::array<std::array<float, ringSize>, 4> rings{};
    int32_t writeIndex = 0;
};
} // namespace kivane::testing
