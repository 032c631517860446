#pragma once

// What every fuzz target shares: JUCE running on the fuzzing thread (as a host's message thread),
// and the messages that the code under test posts dispatched now and then, so they never pile up.

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>

// The entry points libFuzzer calls, defined by each target.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace kivane::fuzz
{
inline void startJuce()
{
    // Never shut down: JUCE's shutdown at exit would run after statics it needs are gone.
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void) juce;
}

/** Dispatches what is posted, every so many inputs. */
inline void dispatchMessagesNowAndThen()
{
    constexpr int inputsBetweenDispatches = 64;
    static int count = 0;

    if (++count % inputsBetweenDispatches == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}

/** A property that must hold: its failure is a finding, reported like a crash. */
inline void require (bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace kivane::fuzz
