// The module's process call on a thread of its own, as a host's audio thread calls it, counting
// the allocations and locks made on that thread (the module's own calls resolve to the probe's).

#include "ClapTestHost.h"

#include "support/RealtimeProbe.h"

#include <gtest/gtest.h>

#include <thread>

namespace probe = kivane::testing::realtime;

namespace kivane::clap::test
{
namespace
{
    /** Runs blocks on a separate thread, with events in some of them, and counts. */
    void runBlocks (const clap_plugin* plugin, bool withEvents, int& allocationsSeen, int& locksSeen)
    {
        constexpr uint32_t frames = 512;
        std::vector<float> left (frames), right (frames), outLeft (frames), outRight (frames);
        float* in[2] = { left.data(), right.data() };
        float* out[2] = { outLeft.data(), outRight.data() };
        clap_audio_buffer input{ in, nullptr, 2, 0, 0 };
        clap_audio_buffer output{ out, nullptr, 2, 0, 0 };

        // Built before the audio thread starts: the host owns its event lists.
        std::vector<InputEvents> events (64);
        OutputEvents sent;
        sent.received.reserve (1024);

        for (size_t b = 0; b < events.size() && withEvents; ++b)
            for (uint32_t k = 0; k < 8; ++k)
                events[b].addValue (k * 60, k % 2 == 0 ? 0x0001b09d : 0x00333ae3,
                                    0.1 * static_cast<double> ((b + k) % 10));

        probe::resetCounts();

        std::thread audio (
            [&]
            {
                probe::markThisThread (true);
                plugin->start_processing (plugin);

                for (size_t b = 0; b < events.size(); ++b)
                {
                    // A host resets on a jump or a loop start, between two blocks.
                    if (b % 5 == 4)
                        plugin->reset (plugin);

                    auto& blockEvents = events[b];
                    clap_process data{};
                    data.frames_count = frames;
                    data.audio_inputs = &input;
                    data.audio_outputs = &output;
                    data.audio_inputs_count = 1;
                    data.audio_outputs_count = 1;
                    data.in_events = blockEvents.list();
                    data.out_events = sent.list();
                    plugin->process (plugin, &data);
                }

                plugin->stop_processing (plugin);
                probe::markThisThread (false);
            });
        audio.join();

        allocationsSeen = probe::allocations;
        locksSeen = probe::locks;
    }
} // namespace

TEST (ClapRealtime, ProcessingNeitherAllocatesNorLocks)
{
    const auto* factory = ClapModule::kivane().factory();
    ASSERT_NE (factory, nullptr);
    TestHost host;
    Instance p (*factory, host);
    ASSERT_TRUE (p->activate (p.get(), 48000.0, 1, 512));

    int allocationsSeen = -1, locksSeen = -1;
    runBlocks (p.get(), false, allocationsSeen, locksSeen);
    EXPECT_EQ (allocationsSeen, 0);
    EXPECT_EQ (locksSeen, 0);

    // Host automation reaches the processor through JUCE's parameter notification, which takes
    // the parameter's listener lock (as in JUCE's own plug-in wrappers); it must not allocate.
    runBlocks (p.get(), true, allocationsSeen, locksSeen);
    EXPECT_EQ (allocationsSeen, 0);

    p->deactivate (p.get());
}

TEST (ClapRealtime, NoAllocationOrFreeAtAnyRateBlockSizeOrAutomation)
{
    struct Case
    {
        double rate;
        uint32_t blockSize;
        bool withEvents;
    };

    const Case cases[] = {
        { 44100.0, 64, true }, { 96000.0, 1, false }, { 22050.0, 4096, true }, { 192000.0, 333, true }
    };

    const auto* factory = ClapModule::kivane().factory();
    ASSERT_NE (factory, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, " << c.blockSize << " frames");
        TestHost host;
        Instance p (*factory, host);
        ASSERT_TRUE (p->activate (p.get(), c.rate, 1, c.blockSize));

        std::vector<float> left (c.blockSize, 0.25f), right (c.blockSize, -0.25f), outLeft (c.blockSize),
            outRight (c.blockSize);
        float* in[2] = { left.data(), right.data() };
        float* out[2] = { outLeft.data(), outRight.data() };
        clap_audio_buffer input{ in, nullptr, 2, 0, 0 };
        clap_audio_buffer output{ out, nullptr, 2, 0, 0 };

        // Values for the pan, the crossover and the method spread over each block.
        std::vector<InputEvents> events (48);
        OutputEvents sent;
        sent.received.reserve (4096);

        for (size_t b = 0; b < events.size() && c.withEvents; ++b)
            for (uint32_t k = 0; k < 6; ++k)
                events[b].addValue (k * c.blockSize / 6, p.paramId (k % 3 == 0 ? 0 : (k % 3 == 1 ? 6 : 2)),
                                    k % 3 == 2 ? static_cast<double> ((b + k) % 3)
                                               : 0.1 * static_cast<double> ((b + k) % 10));

        probe::resetCounts();

        std::thread audio (
            [&]
            {
                probe::markThisThread (true);
                p->start_processing (p.get());

                for (size_t b = 0; b < events.size(); ++b)
                {
                    if (b % 7 == 3)
                        p->reset (p.get());

                    auto& blockEvents = events[b];
                    clap_process data{};
                    data.frames_count = c.blockSize;
                    data.audio_inputs = &input;
                    data.audio_outputs = &output;
                    data.audio_inputs_count = 1;
                    data.audio_outputs_count = 1;
                    data.in_events = blockEvents.list();
                    data.out_events = sent.list();
                    p->process (p.get(), &data);
                }

                p->stop_processing (p.get());
                probe::markThisThread (false);
            });
        audio.join();

        EXPECT_EQ (probe::allocations.load(), 0);
        EXPECT_EQ (probe::frees.load(), 0);

        if (!c.withEvents)
        {
            EXPECT_EQ (probe::locks.load(), 0);
        }

        p->deactivate (p.get());
    }
}

TEST (ClapRealtime, TheCountingSeesTheModule)
{
    // A module whose calls bypassed these functions would make the test above prove nothing.
    const auto* factory = ClapModule::kivane().factory();
    ASSERT_NE (factory, nullptr);
    TestHost host;
    probe::markThisThread (true);
    probe::allocations = 0;
    {
        Instance p (*factory, host);
    }
    probe::markThisThread (false);
    EXPECT_GT (probe::allocations.load(), 0);
}
} // namespace kivane::clap::test
