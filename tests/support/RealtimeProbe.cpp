#include "support/RealtimeProbe.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace kivane::testing::realtime
{
namespace
{
    thread_local bool realtimeThread = false;
}

std::atomic<int> allocations{ 0 };
std::atomic<int> locks{ 0 };

void markThisThread (bool isRealtime) { realtimeThread = isRealtime; }

static void* allocate (std::size_t size)
{
    if (realtimeThread)
        ++allocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

static bool countLock()
{
    if (realtimeThread)
        ++locks;
    return true;
}
} // namespace kivane::testing::realtime

using kivane::testing::realtime::allocate;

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

    kivane::testing::realtime::countLock();
    return real (mutex);
}
