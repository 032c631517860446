// Proves that the processing thread neither allocates nor takes a lock while blocks run: this
// program replaces the global allocation functions and interposes pthread_mutex_lock, counting
// the calls made on a thread that is marked as the processing thread.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <thread>

namespace
{
thread_local bool onProcessingThread = false;
std::atomic<int> allocations{ 0 };
std::atomic<int> locks{ 0 };

void* allocate (std::size_t size)
{
    if (onProcessingThread)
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

    if (onProcessingThread)
        ++locks;

    return real (mutex);
}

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
            onProcessingThread = true;
            delete new int (1);
            pthread_mutex_t m;
            pthread_mutex_init (&m, nullptr);
            pthread_mutex_lock (&m);
            pthread_mutex_unlock (&m);
            pthread_mutex_destroy (&m);
            onProcessingThread = false;
        })
        .join();
    ASSERT_EQ (allocations.exchange (0), 1);
    ASSERT_EQ (locks.exchange (0), 1);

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

                onProcessingThread = true;
                if (block % 7 == 0)
                    h.processor.processBlockBypassed (view, midi);
                else
                    h.processor.processBlock (view, midi);
                onProcessingThread = false;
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

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
}
