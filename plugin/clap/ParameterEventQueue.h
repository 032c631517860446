#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kivane::clap
{
/** A parameter change made on the processor's side, waiting to be told to the host. */
struct ParameterEvent
{
    enum class Kind : uint8_t
    {
        gestureBegin,
        value,
        gestureEnd
    };

    Kind kind = Kind::value;
    int32_t parameterIndex = 0;
    double value = 0.0;
    /** The writer's load count when the change was made: a value from before the latest load is no
        longer the parameter's. */
    uint32_t loadCount = 0;
};

/** A bounded queue that any number of threads may push to and pop from without locking or
    allocating (each slot carries a sequence number that tells producers and consumers whose turn
    it is). A push into a full queue fails and leaves the queue as it was. */
template <size_t capacity>
class ParameterEventQueue
{
    static_assert (capacity >= 2 && (capacity & (capacity - 1)) == 0, "capacity must be a power of two");

public:
    ParameterEventQueue() noexcept
    {
        for (size_t i = 0; i < capacity; ++i)
            slots[i].sequence.store (i, std::memory_order_relaxed);
    }

    bool push (const ParameterEvent& event) noexcept
    {
        auto position = tail.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& slot = slots[position & mask];
            const auto sequence = slot.sequence.load (std::memory_order_acquire);
            const auto difference = static_cast<std::ptrdiff_t> (sequence) - static_cast<std::ptrdiff_t> (position);

            if (difference == 0)
            {
                if (tail.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    slot.event = event;
                    slot.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = tail.load (std::memory_order_relaxed);
            }
        }
    }

    bool pop (ParameterEvent& event) noexcept
    {
        auto position = head.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& slot = slots[position & mask];
            const auto sequence = slot.sequence.load (std::memory_order_acquire);
            const auto difference = static_cast<std::ptrdiff_t> (sequence) - static_cast<std::ptrdiff_t> (position + 1);

            if (difference == 0)
            {
                if (head.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    event = slot.event;
                    slot.sequence.store (position + capacity, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = head.load (std::memory_order_relaxed);
            }
        }
    }

    bool isEmpty() const noexcept
    {
        return head.load (std::memory_order_acquire) == tail.load (std::memory_order_acquire);
    }

private:
    static constexpr size_t mask = capacity - 1;

    struct Slot
    {
        std::atomic<size_t> sequence{ 0 };
        ParameterEvent event;
    };

    std::array<Slot, capacity> slots;
    alignas (64) std::atomic<size_t> head{ 0 };
    alignas (64) std::atomic<size_t> tail{ 0 };
};
} // namespace kivane::clap
