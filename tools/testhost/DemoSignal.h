#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kivane::host
{
/** The built-in test signal: a few seconds of a tone with regular noise bursts, the same in both
    channels (a centred source), so that panning by level and by delay are both easy to hear.
    The same rate always gives the same samples. */
juce::AudioBuffer<float> makeDemoSignal (double sampleRate);

/** Length of the demo signal, in seconds. */
inline constexpr double demoSeconds = 4.0;
} // namespace kivane::host
