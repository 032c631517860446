// Proves that the processing thread neither allocates nor takes a lock while blocks run and the
// host resets between them.
#include "ProcessorHarness.h"
#include "support/RealtimeProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <thread>

namespace probe = kivane::testing::realtime;

using namespace kivane;
using kivane::testing::ProcessorHarness;

TEST (Realtime, ProcessingNeitherAllocatesNorLocks)
{
    ProcessorHarness h;
    h.prepare (48000.0, 2048);

    // The counters themselves must see what they are meant to.
    std::thread (
        []
        {
            probe::markThisThread (true);
            int* volatile kept = new int (1); // volatile: the pair may not be optimised away
        delete kept;
            pthread_mutex_t m;
            pthread_mutex_init (&m, nullptr);
            pthread_mutex_lock (&m);
            pthread_mutex_unlock (&m);
            pthread_mutex_destroy (&m);
            probe::markThisThread (false);
        })
        .join();
    ASSERT_EQ (probe::allocations.exchange (0), 1);
    ASSERT_EQ (probe::locks.exchange (0), 1);

    juce::AudioBuffer<float> buffer (2, 2048);
    std::atomic<bool> running{ true };

    std::thread audio (
        [&]
        {
            juce::Random random (31);
            juce::MidiBuffer midi;

            for (int block = 0; block < 5000; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 2048; ++i)
                        buffer.setSample (ch, i, random.nextFloat() - 0.5f);

                const auto n = 1 + random.nextInt (2048);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, n);

                probe::markThisThread (true);
                if (block % 11 == 0)
                    h.processor.reset(); // a host's jump or loop start
                if (block % 7 == 0)
                    h.processor.processBlockBypassed (view, midi);
                else
                    h.processor.processBlock (view, midi);
                probe::markThisThread (false);
            }

            running = false;
        });

    // Meanwhile the message thread changes every parameter, as a user and the host do.
    juce::Random random (32);
    while (running)
        for (auto* param : h.processor.getParameters())
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (random.nextFloat());
            param->endChangeGesture();
        }

    audio.join();

    EXPECT_EQ (probe::allocations.load(), 0);
    EXPECT_EQ (probe::locks.load(), 0);
}
