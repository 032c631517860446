#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test program runs its tests on the thread that owns JUCE's message manager, as a host's
// message thread would.
int main (int argc, char** argv)
{
    // An editor that opens asks the update feed whether a check is due: in tests it asks a closed
    // port on this machine, never the real feed. Tests of the update service set their own.
    ::setenv ("KIVANE_UPDATE_FEED", "http://127.0.0.1:1/", 0);

    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
