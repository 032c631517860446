#pragma once

#include "ClapAbi.h"
#include "ParameterEventQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kivane::clap
{
class ClapParameterMap;

/** The way out for parameter changes made on the processor's side (its editor, undo, presets,
    linked instances): the one owner of everything the host is owed.

    Threads. Producers, on any thread, only push their changes. The writer is whoever runs the
    host's process or flush call (never two at once); it alone decides what goes out, and keeps all
    that is owed. State loads come on the host's main thread.

    The rules:
    - Anything the host's list refused is held and goes first in the next call, in order: nothing
      after it goes before it.
    - A change that found the queue full is not lost: the parameter's current value is owed.
    - Gestures stay balanced as the host hears them: a begin on a parameter whose gesture the host
      still has open ends that one first; an end of a gesture the host never heard begin is not
      sent; and once the processor's gesture has ended, an end the host still waits for (its own
      found the queue full) goes after the current value.
    - A load. The host reads the loaded values back (a rescan) on its main thread and may take a
      call's events only after the call returned, so a value sent around a load may reach it after
      the rescan. A value from before the latest load is not sent, and a load is judged by the load
      count at each call's start and end: after a call that a load overlapped, the next call sends
      the current values of what it sent; a call that starts after a load that came since the last
      call ended sends the current values of what that call sent. An idle host is asked for a flush
      after a load that may need one.
    - A host that is not processing is asked for a flush whenever something waits for it; after a
      refusal it is asked once more, not again and again while nothing goes out. */
class ParameterEventWriter
{
public:
    /** The most changes that wait for the host at once; a value change beyond it is not lost, the
        parameter's current value is sent instead, and no gesture is left open. */
    static constexpr size_t capacity = 4096;

    ParameterEventWriter (const clap_host& host, const clap_host_params* hostParams,
                          const ClapParameterMap& parameters);
    ~ParameterEventWriter();

    //==============================================================================
    /** A change made on the processor's side; any thread. */
    void push (ParameterEvent::Kind kind, int32_t parameterIndex, double value = 0.0) noexcept;

    /** Whether the host is processing: then each block carries the changes, and no flush is
        asked for. When it stops with something still waiting, its main thread asks for a flush. */
    void setProcessing (bool isProcessing) noexcept;

    //==============================================================================
    /** A process or flush call starts: what waits goes to the host's list (null: none). */
    void beginCall (const clap_output_events* out) noexcept;
    /** The call is about to return. */
    void endCall() noexcept;

    //==============================================================================
    /** Around the processor's loading of a state; main thread. */
    void stateLoadBegins() noexcept;
    void stateLoadEnded() noexcept;

    /** The host's main-thread callback. */
    void onMainThread() noexcept;

private:
    /** False when the host's list refused an event: the rest waits for the next call. */
    bool writeWaiting (const clap_output_events& out) noexcept;
    bool send (const clap_output_events& out, const ParameterEvent& event) noexcept;
    bool sendValue (const clap_output_events& out, int32_t index, double value) noexcept;
    bool sendGesture (const clap_output_events& out, int32_t index, bool begins) noexcept;
    double currentValue (int32_t index) const noexcept;
    bool hasWork() const noexcept;
    void requestFlushIfIdle() noexcept;
    /** For the writer, which may be on the audio thread: the host's main thread asks. */
    void requestFlushFromMainThread() noexcept;

    struct ParameterState
    {
        // Written by producers.
        /** The processor's gesture, as its begins and ends announce it. */
        std::atomic<bool> gestureOpen{ false };
        /** A change found the queue full. */
        std::atomic<bool> dropped{ false };

        // The writer's own.
        /** The gesture as the host has heard it. */
        bool hostGestureOpen = false;
        /** The host is owed the current value. */
        bool owesValue = false;
        /** A value went out in the current call, and in the last one. */
        bool sentInCall = false;
        bool sentInLastCall = false;
    };

    const clap_host& host;
    const clap_host_params* const hostParams;
    const ClapParameterMap& parameters;
    const uint32_t numParameters;
    std::unique_ptr<ParameterState[]> parameterStates;

    ParameterEventQueue<capacity> queue;
    std::atomic<bool> anyDropped{ false };
    std::atomic<bool> processing{ false };

    /** Counts up as a state starts loading and again once it has loaded, so it is odd meanwhile. */
    std::atomic<uint32_t> loadCount{ 0 };
    /** Whether the last call sent any value: a load after it asks an idle host for a flush. */
    std::atomic<bool> lastCallSentValues{ false };

    std::atomic<bool> flushRequested{ false };
    std::atomic<bool> flushWanted{ false };

    // The writer's own.
    ParameterEvent held;
    bool holding = false;
    /** Whether the host refused in the last call. */
    bool hostRefusing = false;
    /** Whether the current call has sent anything. */
    bool progressed = false;
    uint32_t callStartCount = 0;
    uint32_t lastCallEndCount = 0;
};
} // namespace kivane::clap
