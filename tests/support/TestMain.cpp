#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test program runs its tests on the thread that owns JUCE's message manager, as a host's
// message thread would.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
