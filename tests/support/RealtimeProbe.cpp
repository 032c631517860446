/*
 * Counts heap allocations, frees and mutex locks made on threads marked realtime. It does so by
 * replacing the global operator new and delete, pthread_mutex_lock, and, on glibc without a
 * sanitizer, malloc, calloc, realloc and free. Each replacement passes its caller's return
 * address. A counter grows only when markThisThread marked the current thread and, once
 * countOnlyCallsFrom has found a loaded object, only when that address lies in one of the object's
 * loaded segments. The real work goes to glibc's __libc_ functions or std::malloc, and for locks
 * to the next pthread_mutex_lock that dlsym finds. The counters are atomics that any thread can
 * read.
 */
#include "support/RealtimeProbe.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <new>
#include <pthread.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KIVANE_PROBE_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIVANE_PROBE_UNDER_SANITIZER 1
#endif

// glibc's own allocator, under the names it keeps for programs that replace malloc.
#if defined(__GLIBC__) && !defined(KIVANE_PROBE_UNDER_SANITIZER)
#define KIVANE_PROBE_COUNTS_MALLOC 1
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);
#endif

namespace kivane::testing::realtime
{
namespace
{
    // Per thread, so each thread is counted or not on its own; a new thread starts unmarked.
    thread_local bool realtimeThread = false;

    /** The address ranges of the counted object's loaded segments; none: count everything. */
    struct Segment
    {
        std::uintptr_t begin = 0, end = 0;
    };

    // At most 16 loaded segments of the object are kept; the search stops collecting after that.
    constexpr size_t maxSegments = 16;
    std::array<Segment, maxSegments> segments{};
    std::atomic<size_t> numSegments{ 0 };
    std::atomic<bool> filtered{ false };

    bool isCountedCaller (const void* returnAddress)
    {
        if (!filtered.load (std::memory_order_relaxed))
            return true;

        const auto address = reinterpret_cast<std::uintptr_t> (returnAddress);

        // Ranges are half-open: begin belongs to a segment, end does not.
        for (size_t i = 0; i < numSegments.load (std::memory_order_relaxed); ++i)
            if (address >= segments[i].begin && address < segments[i].end)
                return true;

        return false;
    }

    void* rawAllocate (std::size_t size)
    {
#if KIVANE_PROBE_COUNTS_MALLOC
        // Goes to glibc directly, so an operator new is not counted a second time by the replaced
        // malloc.
        return __libc_malloc (size);
#else
        return std::malloc (size);
#endif
    }

    void rawFree (void* p)
    {
#if KIVANE_PROBE_COUNTS_MALLOC
        __libc_free (p);
#else
        std::free (p);
#endif
    }
} // namespace

std::atomic<int> allocations{ 0 };
std::atomic<int> frees{ 0 };
std::atomic<int> locks{ 0 };

void markThisThread (bool isRealtime) { realtimeThread = isRealtime; }

bool countOnlyCallsFrom (const void* addressInObject)
{
    // Counting returns to every caller before the segments are rewritten; a null address leaves it
    // so and reports success.
    filtered = false;
    numSegments = 0;

    if (addressInObject == nullptr)
        return true;

    struct Search
    {
        std::uintptr_t wanted;
        bool found = false;
    } search{ reinterpret_cast<std::uintptr_t> (addressInObject) };

    // Visits each loaded object; the callback returns 1 to stop at the one holding the address.
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data)
        {
            auto& state = *static_cast<Search*> (data);
            // Collected locally and copied into segments only when this object holds the address,
            // so other objects never overwrite the list.
            std::array<Segment, maxSegments> found{};
            size_t count = 0;
            bool holds = false;

            for (int i = 0; i < info->dlpi_phnum && count < maxSegments; ++i)
            {
                const auto& header = info->dlpi_phdr[i];

                if (header.p_type != PT_LOAD)
                    continue;

                // Load base plus the segment's virtual address: base 0x400000, p_vaddr 0x1000 and
                // p_memsz 0x200 give [0x401000, 0x401200).
                const auto begin = static_cast<std::uintptr_t> (info->dlpi_addr + header.p_vaddr);
                found[count++] = { begin, begin + header.p_memsz };
                holds = holds || (state.wanted >= begin && state.wanted < begin + header.p_memsz);
            }

            if (!holds)
                return 0;

            segments = found;
            numSegments = count;
            state.found = true;
            return 1;
        },
        &search);

    // Filtering starts only when an object was found; otherwise every caller stays counted and
    // false is returned.
    filtered = search.found;
    return search.found;
}

bool countsMalloc()
{
#if KIVANE_PROBE_COUNTS_MALLOC
    return true;
#else
    return false;
#endif
}

static void countAllocation (const void* caller)
{
    if (realtimeThread && isCountedCaller (caller))
        ++allocations;
}

static void countFree (void* p, const void* caller)
{
    // Frees of null are not counted, so a delete of nullptr or free (NULL) leaves the count alone.
    if (realtimeThread && p != nullptr && isCountedCaller (caller))
        ++frees;
}

static void* allocate (std::size_t size, const void* caller)
{
    countAllocation (caller);

    // A zero size asks for one byte so new still returns a usable pointer; a null result becomes
    // std::bad_alloc, as operator new requires.
    if (auto* p = rawAllocate (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

static void release (void* p, const void* caller) noexcept
{
    countFree (p, caller);
    rawFree (p);
}

static bool countLock (const void* caller)
{
    if (realtimeThread && isCountedCaller (caller))
        ++locks;
    return true;
}
} // namespace kivane::testing::realtime

// The sized forms, declared here when <new> leaves them out (clang without sized deallocation).
#if !defined(__cpp_sized_deallocation)
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
#endif

using kivane::testing::realtime::allocate;
using kivane::testing::realtime::release;

// The return address here is in the code that wrote the new expression, the caller that
// countOnlyCallsFrom filters on.
void* operator new (std::size_t size) { return allocate (size, __builtin_return_address (0)); }
void* operator new[] (std::size_t size) { return allocate (size, __builtin_return_address (0)); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn bad_alloc from allocate into a null result.
    try
    {
        return allocate (size, __builtin_return_address (0));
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
        return allocate (size, __builtin_return_address (0));
    }
    catch (...)
    {
        return nullptr;
    }
}

void operator delete (void* p) noexcept { release (p, __builtin_return_address (0)); }
void operator delete[] (void* p) noexcept { release (p, __builtin_return_address (0)); }
// The sized forms ignore the size and free exactly as the plain ones do.
void operator delete (void* p, std::size_t) noexcept { release (p, __builtin_return_address (0)); }
void operator delete[] (void* p, std::size_t) noexcept { release (p, __builtin_return_address (0)); }

#if KIVANE_PROBE_COUNTS_MALLOC
extern "C" void* malloc (size_t size)
{
    kivane::testing::realtime::countAllocation (__builtin_return_address (0));
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    kivane::testing::realtime::countAllocation (__builtin_return_address (0));
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    // A realloc counts as one allocation whatever its pointer and size, even a shrink.
    kivane::testing::realtime::countAllocation (__builtin_return_address (0));
    return __libc_realloc (p, size);
}

extern "C" void free (void* p)
{
    kivane::testing::realtime::countFree (p, __builtin_return_address (0));
    __libc_free (p);
}
#endif

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // The real function is looked up once, on the first lock, as the next definition after this
    // one (RTLD_NEXT).
    static const auto real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    // Counted before the real lock is taken, whether or not that lock later blocks.
    kivane::testing::realtime::countLock (__builtin_return_address (0));
    return real (mutex);
}
