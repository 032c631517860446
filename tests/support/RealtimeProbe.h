#pragma once

#include <atomic>

// Counts the allocations, frees and mutex locks made on threads marked as real-time threads. A
// program that compiles RealtimeProbe.cpp replaces the global allocation functions, and (outside
// the sanitizer builds, whose runtimes own them) malloc, calloc, realloc and free, and interposes
// pthread_mutex_lock; a plug-in module loaded into the program resolves to them too.
namespace kivane::testing::realtime
{
/** Marks the calling thread; only marked threads are counted. */
void markThisThread (bool isRealtime);

extern std::atomic<int> allocations;
extern std::atomic<int> frees;
extern std::atomic<int> locks;

/** Whether malloc and free are counted as well as operator new and delete. */
bool countsMalloc();

/** From now on, counts only the calls made from the code of the loaded object (a plug-in module)
    that holds this address; null counts calls from anywhere again. Returns false when no loaded
    object holds the address. */
bool countOnlyCallsFrom (const void* addressInObject);

inline void resetCounts()
{
    allocations = 0;
    frees = 0;
    locks = 0;
}
} // namespace kivane::testing::realtime
