#pragma once

#include "engine/ParameterLayout.h"

#include <array>

namespace kivane
{
class KivaneProcessor;

/** The editor's copy of the eleven parameter values of the instance it edits, in the plain form the
    graphs, the pan field and the content's timer draw from. Copied by value; holds no reference to
    the instance. */
struct EngineSettings
{
    float pan = 0.0f;        // -1..1
    float lowsPan = 0.0f;    // -1..1
    int method = 0;          // 0 Volume, 1 Both, 2 Delay
    int mode = 0;            // 0 Pan, 1 Balance
    int law = 1;             // 0 Linear, 1 3 dB, 2 4.5 dB, 3 6 dB
    bool xover = false;      // X-Over on
    float xoverHz = 1500.0f; // crossover frequency, Hz
    float maxDelay = 0.5f;   // maximum delay, ms
    int delayBand = 1;       // 0 Lows, 1 Both, 2 Highs
    bool mono = false;
    bool bypass = false;

    /** Fills a record from the eleven real values, in the parameters' layout order. */
    static EngineSettings fromValues (const std::array<float, paramIDs::count>& realValues) noexcept;

    /** Fills a record from the current real values of an instance's parameters (read without a lock). */
    static EngineSettings of (const KivaneProcessor& instance) noexcept;

    /** Every field equal; floats are compared exactly, so a value that is not a number always counts
        as a change. */
    bool operator== (const EngineSettings& other) const noexcept;
    bool operator!= (const EngineSettings& other) const noexcept { return !operator== (other); }
};
} // namespace kivane
