#pragma once

#include <atomic>

// Counts the allocations and mutex locks made on threads marked as real-time threads. A test
// program that compiles RealtimeProbe.cpp replaces the global allocation functions and interposes
// pthread_mutex_lock (a plug-in module loaded into the program resolves to them too).
namespace kivane::testing::realtime
{
/** Marks the calling thread; only marked threads are counted. */
void markThisThread (bool isRealtime);

extern std::atomic<int> allocations;
extern std::atomic<int> locks;

inline void resetCounts()
{
    allocations = 0;
    locks = 0;
}
} // namespace kivane::testing::realtime
