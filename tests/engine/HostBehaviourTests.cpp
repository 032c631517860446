/*
 * Checks the processor against the ways hosts behave: block sizes that change on every call,
 * including zero, sample rates from zero up to 384 kHz, a second prepare without a release,
 * parameters moved from another thread and between tiny blocks, and silence after heavy use. Each
 * test sets parameters through the harness, prepares it, processes noise, and then checks that the
 * output is finite and bounded, that it matches a reference render, or that it is exact silence.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kivane;
using kivane::testing::noise;
using kivane::testing::ProcessorHarness;

namespace
{
// Returns false at the first NaN or infinity found in any channel.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

/** Settings that exercise every part of the path at once. */
void busySettings (ProcessorHarness& h)
{
    // Real values on several parameters at once, with the crossover frequency at 20 Hz.
    h.set ("pan", 0.7f);
    h.set ("lowsPan", -0.4f);
    h.set ("method", 1.0f);
    h.set ("xover", 1.0f);
    h.set ("xoverHz", 20.0f);
    h.set ("maxDelay", 2.0f);
    h.set ("law", 2.0f);
}
} // namespace

TEST (HostBehaviour, BlockSizesFromNothingToLargeChangingOnEveryCall)
{
    // The sizes add up to 22581 samples. The largest, 8192, equals the block size given to
    // prepare, and zeros appear both early and late.
    const int sizes[] = { 0, 1, 2, 3, 7, 64, 511, 513, 1000, 4096, 8192, 1, 0, 8191 };

    ProcessorHarness h;
    busySettings (h);
    h.prepare (48000.0, 8192);

    // The same signal in one piece and in changing pieces gives the same output.
    ProcessorHarness reference;
    busySettings (reference);
    reference.prepare (48000.0, 8192);

    int total = 0;
    for (auto n : sizes)
        total += n;

    auto whole = noise (total, 21);
    auto pieces = whole;
    // The reference renders the same noise with total as its block argument.
    reference.process (whole, total);

    int start = 0;
    for (auto n : sizes)
    {
        // This buffer points into pieces at offset start, so each block is processed in place and
        // pieces ends up holding the output.
        juce::AudioBuffer<float> block (pieces.getArrayOfWritePointers(), 2, start, n);
        h.processor.processBlock (block, h.midi);
        start += n;
    }

    // Targets are read per block, and glides run per sample, so the two renders agree closely.
    ASSERT_TRUE (allFinite (pieces));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            ASSERT_NEAR (pieces.getSample (ch, i), whole.getSample (ch, i), 1.0e-5f) << ch << ":" << i;
}

TEST (HostBehaviour, EveryRateFromEightToThreeHundredEightyFourKilohertz)
{
    const double rates[] = { 8000.0,  11025.0,  22050.0,  32000.0,  44100.0,   48000.0, 88200.0,
                             96000.0, 176400.0, 192000.0, 384000.0, 12345.678, 1000.0,  0.0 };

    for (auto rate : rates)
    {
        ProcessorHarness h;
        busySettings (h);
        h.prepare (rate);
        // Rates of zero and below the minimum are raised to at least minSampleRate before use.
        EXPECT_GE (h.processor.sampleRate, KivaneProcessor::minSampleRate);

        auto buffer = noise (8192, 22);
        h.process (buffer, 333);
        EXPECT_TRUE (allFinite (buffer)) << rate;
        // A magnitude above zero shows that the clamped rate still lets sound through.
        EXPECT_GT (buffer.getMagnitude (0, 8192), 0.0f) << rate;
    }
}

TEST (HostBehaviour, PreparingAgainWithoutReleaseStartsClean)
{
    ProcessorHarness h;
    busySettings (h);
    h.prepare (44100.0);
    auto first = noise (4096, 23);
    h.process (first);

    // A host may prepare again at another rate, mid-stream, without releasing first.
    h.prepare (96000.0, 64);
    auto again = noise (4096, 24);
    auto copy = again;
    h.process (again, 64);

    ProcessorHarness fresh;
    busySettings (fresh);
    fresh.prepare (96000.0, 64);
    fresh.process (copy, 64);

    // Exact equality: a repeated prepare must reset every piece of state, or the outputs would
    // differ from the fresh instance's.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (again.getSample (ch, i), copy.getSample (ch, i)) << ch << ":" << i;
}

TEST (HostBehaviour, ParametersMovingEveryFewSamplesAndFromAnotherThread)
{
    ProcessorHarness h;
    h.prepare (48000.0, 4096);

    // Cleared after the loop so the automation thread stops, then joined before the checks.
    std::atomic<bool> running{ true };
    std::thread automation (
        [&]
        {
            juce::Random random (25);
            while (running)
                for (auto* param : h.processor.getParameters())
                    param->setValueNotifyingHost (random.nextFloat());
        });

    juce::Random random (26);
    auto buffer = noise (96000, 27);

    for (int start = 0; start < buffer.getNumSamples();)
    {
        // Blocks of 1 to 16 samples, cut short at the end of the buffer.
        const auto n = juce::jmin (1 + random.nextInt (16), buffer.getNumSamples() - start);
        // The block's own thread also changes a parameter between tiny blocks, as a host's
        // sample-accurate automation does.
        h.processor.getParameters()[random.nextInt (paramIDs::count)]->setValue (random.nextFloat());
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, n);
        h.processor.processBlock (block, h.midi);
        start += n;
    }

    running = false;
    automation.join();

    EXPECT_TRUE (allFinite (buffer));
    // Gains stay bounded: the loudest law doubles a side and mono/bypass only blend.
    EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 2.0f);
}

TEST (HostBehaviour, SilenceInGivesSilenceOutOnceTheDelaysHaveDrained)
{
    for (int method = 0; method < 3; ++method)
    {
        ProcessorHarness h;
        busySettings (h);
        // Each of the three method values, 0 to 2, is run on its own fresh harness.
        h.set ("method", float (method));
        h.prepare (48000.0);

        auto music = noise (48000, 28);
        h.process (music);

        // One second of silence at 48 kHz, so the delays can drain.
        juce::AudioBuffer<float> silence (2, 48000);
        silence.clear();
        h.process (silence);

        // The tail must be exactly zero, so any leftover signal, however small, fails.
        juce::AudioBuffer<float> tail (2, 512);
        tail.clear();
        h.process (tail);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (tail.getSample (ch, i), 0.0f) << "method " << method << " " << ch << ":" << i;
    }
}
