#include "ParameterEventWriter.h"

#include "ClapParameters.h"

#include <utility>

namespace kivane::clap
{
ParameterEventWriter::ParameterEventWriter (const clap_host& hostToUse, const clap_host_params* params,
                                            const ClapParameterMap& parameterMap) :
    host (hostToUse),
    hostParams (params),
    parameters (parameterMap),
    numParameters (parameterMap.size()),
    parameterStates (std::make_unique<ParameterState[]> (numParameters))
{
}

ParameterEventWriter::~ParameterEventWriter() = default;

//==============================================================================
void ParameterEventWriter::push (ParameterEvent::Kind kind, int32_t parameterIndex, double value) noexcept
{
    if (parameterIndex < 0 || static_cast<uint32_t> (parameterIndex) >= numParameters)
        return;

    auto& state = parameterStates[static_cast<size_t> (parameterIndex)];

    // Set before the push: an end the writer finds owed is owed only once the processor's gesture
    // has ended, and a begin on its way stops it from ending the host's.
    if (kind != ParameterEvent::Kind::value)
        state.gestureOpen = kind == ParameterEvent::Kind::gestureBegin;

    if (!queue.push ({ kind, parameterIndex, value, loadCount.load() }))
    {
        state.dropped = true;
        anyDropped = true;
    }

    requestFlushIfIdle();
}

void ParameterEventWriter::setProcessing (bool isProcessing) noexcept
{
    const auto wasProcessing = processing.exchange (isProcessing);

    // Whatever changed since the last block must still reach the host.
    if (wasProcessing && !isProcessing && hasWork())
        requestFlushFromMainThread();
}

//==============================================================================
void ParameterEventWriter::beginCall (const clap_output_events* out) noexcept
{
    // Anything pushed from here on may miss this call, and asks again.
    flushRequested = false;
    callStartCount = loadCount.load();

    // A load came after the last call ended: the host may have taken that call's events after it
    // read the loaded values back.
    const auto loadedSinceLastCall = callStartCount != lastCallEndCount;
    const auto anyChangeDropped = anyDropped.exchange (false);

    for (uint32_t i = 0; i < numParameters; ++i)
    {
        auto& state = parameterStates[i];

        const auto dropped = anyChangeDropped && state.dropped.exchange (false);

        if (dropped || (loadedSinceLastCall && state.sentInLastCall))
            state.owesValue = true;
    }

    if (out == nullptr || out->try_push == nullptr)
        return;

    progressed = false;

    if (writeWaiting (*out))
    {
        hostRefusing = false;
        return;
    }

    // A host that is not processing hears of the rest only when it is asked for another flush.
    if (progressed || !hostRefusing)
        requestFlushFromMainThread();

    hostRefusing = true;
}

void ParameterEventWriter::endCall() noexcept
{
    auto sentValues = false;

    for (uint32_t i = 0; i < numParameters; ++i)
        sentValues = sentValues || parameterStates[i].sentInCall;

    // Published before the count is read: a load that this read misses sees it (stateLoadEnded).
    lastCallSentValues = sentValues;
    const auto count = loadCount.load();

    // A load overlapped the call: the host may take its events after it read the loaded values.
    const auto overlapped = count != callStartCount || (count & 1u) != 0;

    for (uint32_t i = 0; i < numParameters; ++i)
    {
        auto& state = parameterStates[i];

        if (overlapped && state.sentInCall)
            state.owesValue = true;

        state.sentInLastCall = std::exchange (state.sentInCall, false);
    }

    lastCallEndCount = count;

    if (overlapped && sentValues)
        requestFlushFromMainThread();
}

bool ParameterEventWriter::writeWaiting (const clap_output_events& out) noexcept
{
    if (holding)
    {
        if (!send (out, held))
            return false;

        holding = false;
    }

    while (queue.pop (held))
    {
        if (!send (out, held))
        {
            holding = true;
            return false;
        }
    }

    for (uint32_t i = 0; i < numParameters; ++i)
    {
        auto& state = parameterStates[i];
        const auto index = static_cast<int32_t> (i);

        if (state.owesValue)
        {
            if (!sendValue (out, index, currentValue (index)))
                return false;

            state.owesValue = false;
        }

        // The processor's gesture ended and the host's did not: its end found the queue full.
        if (state.hostGestureOpen && !state.gestureOpen && !sendGesture (out, index, false))
            return false;
    }

    return true;
}

bool ParameterEventWriter::send (const clap_output_events& out, const ParameterEvent& event) noexcept
{
    const auto& state = parameterStates[static_cast<size_t> (event.parameterIndex)];

    switch (event.kind)
    {
        case ParameterEvent::Kind::value:
            // The host reads the loaded state back; the processor no longer has this value.
            return event.loadCount != loadCount.load() || sendValue (out, event.parameterIndex, event.value);

        case ParameterEvent::Kind::gestureBegin:
            return (!state.hostGestureOpen || sendGesture (out, event.parameterIndex, false))
                   && sendGesture (out, event.parameterIndex, true);

        case ParameterEvent::Kind::gestureEnd:
            return !state.hostGestureOpen || sendGesture (out, event.parameterIndex, false);
    }

    return true;
}

bool ParameterEventWriter::sendValue (const clap_output_events& out, int32_t index, double value) noexcept
{
    const auto* entry = parameters.byIndex (static_cast<uint32_t> (index));

    clap_event_param_value event{};
    event.header = { sizeof (event), 0, clapCoreEventSpaceId, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = entry->id;
    event.cookie = const_cast<ClapParameterMap::Entry*> (entry);
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;

    if (!out.try_push (&out, &event.header))
        return false;

    parameterStates[static_cast<size_t> (index)].sentInCall = true;
    progressed = true;
    return true;
}

bool ParameterEventWriter::sendGesture (const clap_output_events& out, int32_t index, bool begins) noexcept
{
    clap_event_param_gesture event{};
    const auto type = begins ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
    event.header = { sizeof (event), 0, clapCoreEventSpaceId, type, 0 };
    event.param_id = parameters.byIndex (static_cast<uint32_t> (index))->id;

    if (!out.try_push (&out, &event.header))
        return false;

    parameterStates[static_cast<size_t> (index)].hostGestureOpen = begins;
    progressed = true;
    return true;
}

double ParameterEventWriter::currentValue (int32_t index) const noexcept
{
    const auto& entry = *parameters.byIndex (static_cast<uint32_t> (index));
    return ClapParameterMap::toClapValue (entry, entry.parameter->getValue());
}

bool ParameterEventWriter::hasWork() const noexcept
{
    if (holding || !queue.isEmpty() || anyDropped)
        return true;

    for (uint32_t i = 0; i < numParameters; ++i)
        if (parameterStates[i].owesValue || (parameterStates[i].hostGestureOpen && !parameterStates[i].gestureOpen))
            return true;

    return false;
}

//==============================================================================
void ParameterEventWriter::stateLoadBegins() noexcept { ++loadCount; }

void ParameterEventWriter::stateLoadEnded() noexcept
{
    ++loadCount;

    // The last call's events may still be on their way: the next call follows them with the
    // loaded values. A call that this load overlapped asks by itself once it ends.
    if (lastCallSentValues)
        requestFlushIfIdle();
}

void ParameterEventWriter::onMainThread() noexcept
{
    if (flushWanted.exchange (false))
        requestFlushIfIdle();
}

void ParameterEventWriter::requestFlushIfIdle() noexcept
{
    // While the host is processing, the next block carries the events.
    if (processing || hostParams == nullptr || hostParams->request_flush == nullptr)
        return;

    if (!flushRequested.exchange (true))
        hostParams->request_flush (&host);
}

void ParameterEventWriter::requestFlushFromMainThread() noexcept
{
    if (processing)
        return;

    flushWanted = true;

    if (host.request_callback != nullptr)
        host.request_callback (&host);
}
} // namespace kivane::clap
