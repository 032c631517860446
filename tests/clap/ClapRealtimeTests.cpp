// The module's process call on a thread of its own, as a host's audio thread calls it: this
// program replaces the global allocation functions and interposes pthread_mutex_lock, counting
// the calls made on that thread (the module's own calls resolve to these too).

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <thread>

namespace
{
thread_local bool onAudioThread = false;
std::atomic<int> allocations{ 0 };
std::atomic<int> locks{ 0 };

void* allocate (std::size_t size)
{
    if (onAudioThread)
        ++allocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (onAudioThread)
        ++locks;

    return real (mutex);
}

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

        allocations = 0;
        locks = 0;

        std::thread audio (
            [&]
            {
                onAudioThread = true;
                plugin->start_processing (plugin);

                for (auto& blockEvents : events)
                {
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
                onAudioThread = false;
            });
        audio.join();

        allocationsSeen = allocations;
        locksSeen = locks;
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

TEST (ClapRealtime, TheCountingSeesTheModule)
{
    // A module whose calls bypassed these functions would make the test above prove nothing.
    const auto* factory = ClapModule::kivane().factory();
    ASSERT_NE (factory, nullptr);
    TestHost host;
    onAudioThread = true;
    allocations = 0;
    {
        Instance p (*factory, host);
    }
    onAudioThread = false;
    EXPECT_GT (allocations.load(), 0);
}
} // namespace kivane::clap::test
