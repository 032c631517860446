// Proves that a settled block neither allocates nor takes a lock, on its own and in the processor.
#include "engine/ProcessorHarness.h"
#include "support/RealtimeProbe.h"

#include <gtest/gtest.h>

#include <thread>

namespace probe = kivane::testing::realtime;

using namespace kivane;
using kivane::testing::ProcessorHarness;

// Runs the harness processor at 48 kHz and a standalone SignalPath at 96 kHz on one thread for
// 2000 blocks of random size. Only the calls between the two markThisThread calls are probed.
TEST (SignalRealtime, SettledBlocksNeitherAllocateNorLock)
{
    ProcessorHarness h;
    h.set ("method", 1.0f);
    h.set ("xover", 1.0f);
    h.set ("pan", 0.6f);
    h.set ("lowsPan", -0.2f);
    h.set ("mono", 1.0f);
    h.prepare (48000.0, 2048);

    SignalPath path;
    path.prepare (96000.0);
    SignalValues values;
    values.method = static_cast<int> (Method::delay);
    values.pan = -0.7f;
    values.bypass = true;
    path.setTargets (values);

    juce::AudioBuffer<float> buffer (2, 2048);
    int settledBlocks = 0, settledPathBlocks = 0;
    probe::resetCounts();

    std::thread (
        [&]
        {
            juce::Random random (5);
            juce::MidiBuffer midi;

            for (int block = 0; block < 2000; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 2048; ++i)
                        buffer.setSample (ch, i, random.nextFloat() - 0.5f);

                const auto n = 1 + random.nextInt (2048);
                // Refers to the first n samples of buffer without copying them.
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, n);

                probe::markThisThread (true);
                h.processor.processBlock (view, midi);
                const auto settled = h.processor.signalPath.lastBlockWasSettled();
                // The standalone path processes the samples the processor has just written.
                path.process (buffer.getWritePointer (0), buffer.getWritePointer (1), n, true);
                probe::markThisThread (false);

                settledBlocks += settled ? 1 : 0;
                settledPathBlocks += path.lastBlockWasSettled() ? 1 : 0;
            }
        })
        .join();

    // Up to 100 of the 2000 blocks may still be gliding, yet the allocation and lock counts below
    // cover every probed block, settled or not.
    EXPECT_GT (settledBlocks, 1900);
    EXPECT_GT (settledPathBlocks, 1900);
    EXPECT_EQ (probe::allocations.load(), 0);
    EXPECT_EQ (probe::locks.load(), 0);
}
