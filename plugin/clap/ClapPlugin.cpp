/*
 * Wraps a JUCE processor as a CLAP plug-in. PluginCalls holds the C functions and extension tables
 * the host calls; each recovers the ClapPlugin from plugin_data and forwards to a member. init
 * builds the processor, parameter map, outgoing event writer and event loop. It must succeed
 * before activate, which must come before startProcessing and process. Host parameter events are
 * applied during process and flush, while the processor's own changes go back to the host through
 * the writer; two thread id fields mark host-driven changes so they are not echoed back.
 */
#include "ClapPlugin.h"

#include "ClapEditor.h"
#include "ClapTrackInfo.h"
#include "HostEventLoop.h"
#include "ParameterEventWriter.h"

#include "engine/Utf8.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kivane::clap
{
namespace
{
    /** Size of the pieces in which a state is read from the host's stream. */
    constexpr size_t stateReadChunk = 4096;

    /** A per-note, per-key, per-channel or per-port value is meant for something we don't have. */
    bool isGlobal (const clap_event_param_value& event) noexcept
    {
        // A value is applied only when all four fields are -1; any other value is dropped by
        // applyEvent.
        return event.note_id == -1 && event.key == -1 && event.channel == -1 && event.port_index == -1;
    }

    void copyName (char* destination, size_t capacity, const juce::String& text)
    {
        // Callers always pass a capacity of at least 1: paramToText refuses zero, and the port
        // name is a fixed array.
        const auto* utf8 = text.toRawUTF8();
        const auto length = std::min (std::strlen (utf8), capacity - 1);
        std::memcpy (destination, utf8, length);
        destination[length] = 0;
    }
} // namespace

//==============================================================================
// The C entry points of the plug-in and its extensions; each finds its wrapper and forwards.
struct PluginCalls
{
    // The constructor sets plugin_data to the wrapper, so this cast holds for every clap_plugin
    // built here.
    static ClapPlugin& self (const clap_plugin* p) { return *static_cast<ClapPlugin*> (p->plugin_data); }

    static bool init (const clap_plugin* p) { return self (p).init(); }
    static void destroy (const clap_plugin* p) { self (p).destroy(); }

    static bool activate (const clap_plugin* p, double rate, uint32_t, uint32_t maxFrames)
    {
        // The minimum frame count is ignored; only the maximum sizes the processor's blocks.
        return self (p).activate (rate, maxFrames);
    }

    static void deactivate (const clap_plugin* p) { self (p).deactivate(); }
    static bool startProcessing (const clap_plugin* p) { return self (p).startProcessing(); }
    static void stopProcessing (const clap_plugin* p) { self (p).stopProcessing(); }
    static void reset (const clap_plugin* p) { self (p).reset(); }

    static clap_process_status process (const clap_plugin* p, const clap_process* data)
    {
        return data != nullptr ? self (p).process (*data) : CLAP_PROCESS_ERROR;
    }

    static const void* getExtension (const clap_plugin* p, const char* id)
    {
        return id != nullptr ? self (p).getExtension (id) : nullptr;
    }

    static void onMainThread (const clap_plugin* p) { self (p).onMainThread(); }

    //==============================================================================
    static uint32_t audioPortCount (const clap_plugin* p, bool isInput) { return self (p).audioPortCount (isInput); }

    static bool audioPortGet (const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info)
    {
        return info != nullptr && self (p).audioPortInfo (index, isInput, *info);
    }

    // No note ports are declared, so the host sends and expects no note events.
    static uint32_t notePortCount (const clap_plugin*, bool) { return 0; }
    static bool notePortGet (const clap_plugin*, uint32_t, bool, clap_note_port_info*) { return false; }

    static uint32_t paramCount (const clap_plugin* p)
    {
        auto& s = self (p);
        // Until init succeeds there is no map, and the host sees zero parameters.
        return s.parameters != nullptr ? s.parameters->size() : 0;
    }

    static bool paramInfo (const clap_plugin* p, uint32_t index, clap_param_info* info)
    {
        auto& s = self (p);
        return info != nullptr && s.parameters != nullptr && s.parameters->fillInfo (index, *info);
    }

    static bool paramValue (const clap_plugin* p, clap_id id, double* value)
    {
        return value != nullptr && self (p).getParamValue (id, *value);
    }

    static bool paramToText (const clap_plugin* p, clap_id id, double value, char* buffer, uint32_t capacity)
    {
        // Zero capacity is refused here because copyName needs room for the terminator.
        return buffer != nullptr && capacity > 0 && self (p).paramValueToText (id, value, buffer, capacity);
    }

    static bool paramFromText (const clap_plugin* p, clap_id id, const char* text, double* value)
    {
        return text != nullptr && value != nullptr && self (p).paramTextToValue (id, text, *value);
    }

    static void paramFlush (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
    {
        self (p).flush (in, out);
    }

    static bool stateSave (const clap_plugin* p, const clap_ostream* stream)
    {
        return stream != nullptr && stream->write != nullptr && self (p).saveState (*stream);
    }

    static bool stateLoad (const clap_plugin* p, const clap_istream* stream)
    {
        return stream != nullptr && stream->read != nullptr && self (p).loadState (*stream);
    }

    static uint32_t latency (const clap_plugin* p)
    {
        auto& s = self (p);
        // A negative latency from the processor is reported as zero.
        return s.processor != nullptr ? static_cast<uint32_t> (std::max (0, s.processor->getLatencySamples())) : 0;
    }

    static uint32_t tail (const clap_plugin* p)
    {
        auto& s = self (p);

        if (s.processor == nullptr)
            return 0;

        const auto seconds = s.processor->getTailLengthSeconds();

        // An infinite tail is reported as the largest uint32_t.
        if (std::isinf (seconds))
            return UINT32_MAX;

        // Before activation the rate is unknown, so 48000 is assumed: a 0.5 s tail gives 24000
        // samples. Finite tails cap one below UINT32_MAX, keeping that value for the infinite
        // case. Zero, negative or NaN seconds give 0.
        const auto samples = seconds * (s.sampleRate > 0.0 ? s.sampleRate : 48000.0);
        return samples > 0.0 ? static_cast<uint32_t> (std::min (samples, 4294967294.0)) : 0;
    }

    // No hard realtime requirement is claimed, so the host may render offline.
    static bool hardRealtime (const clap_plugin*) { return false; }

    static bool renderSet (const clap_plugin* p, clap_plugin_render_mode mode)
    {
        auto& s = self (p);

        // Any mode other than realtime or offline is refused and leaves the processor's setting as
        // it was.
        if (s.processor == nullptr || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE))
            return false;

        s.processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
        return true;
    }

    //==============================================================================
    static bool guiApiSupported (const clap_plugin*, const char* api, bool isFloating)
    {
        // Only an embedded X11 window is offered; a floating window or any other API is refused.
        return api != nullptr && std::strcmp (api, clapWindowApiX11) == 0 && !isFloating;
    }

    static bool guiPreferredApi (const clap_plugin*, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr)
            return false;

        *api = clapWindowApiX11;
        *isFloating = false;
        return true;
    }

    static bool guiCreate (const clap_plugin* p, const char* api, bool isFloating)
    {
        return self (p).createGui (api, isFloating);
    }

    static void guiDestroy (const clap_plugin* p) { self (p).destroyGui(); }

    // The editor follows the display's scale by itself.
    static bool guiSetScale (const clap_plugin*, double) { return false; }

    static ClapEditor* editorOf (const clap_plugin* p) { return self (p).editor.get(); }

    static bool guiGetSize (const clap_plugin* p, uint32_t* width, uint32_t* height)
    {
        auto* e = editorOf (p);
        return e != nullptr && width != nullptr && height != nullptr && e->getSize (*width, *height);
    }

    static bool guiCanResize (const clap_plugin* p)
    {
        auto* e = editorOf (p);
        return e != nullptr && e->canResize();
    }

    static bool guiResizeHints (const clap_plugin* p, clap_gui_resize_hints* hints)
    {
        auto* e = editorOf (p);
        return e != nullptr && hints != nullptr && e->getResizeHints (*hints);
    }

    static bool guiAdjustSize (const clap_plugin* p, uint32_t* width, uint32_t* height)
    {
        auto* e = editorOf (p);
        return e != nullptr && width != nullptr && height != nullptr && e->adjustSize (*width, *height);
    }

    static bool guiSetSize (const clap_plugin* p, uint32_t width, uint32_t height)
    {
        auto* e = editorOf (p);
        return e != nullptr && e->setSize (width, height);
    }

    static bool guiSetParent (const clap_plugin* p, const clap_window* window)
    {
        auto* e = editorOf (p);
        // Only the window's x11 member is read, so the window is used only when its API string is
        // X11.
        return e != nullptr && window != nullptr && window->api != nullptr
               && std::strcmp (window->api, clapWindowApiX11) == 0 && e->setParent (window->x11);
    }

    // With no floating window there is nothing to be transient for, and a suggested title has
    // nowhere to go.
    static bool guiSetTransient (const clap_plugin*, const clap_window*) { return false; }
    static void guiSuggestTitle (const clap_plugin*, const char*) {}

    static bool guiShow (const clap_plugin* p)
    {
        auto* e = editorOf (p);
        return e != nullptr && e->show();
    }

    static bool guiHide (const clap_plugin* p)
    {
        auto* e = editorOf (p);
        return e != nullptr && e->hide();
    }

    //==============================================================================
    static void onTimer (const clap_plugin* p, clap_id timerId)
    {
        // The event loop exists only after init, so a timer or fd callback before then is dropped.
        if (auto* loop = self (p).eventLoop.get())
            loop->onTimer (timerId);
    }

    static void onFd (const clap_plugin* p, int fd, uint32_t)
    {
        if (auto* loop = self (p).eventLoop.get())
            loop->onFd (fd);
    }

    static void trackInfoChanged (const clap_plugin* p) { self (p).readTrackInfo(); }

    //==============================================================================
    static constexpr clap_plugin_audio_ports audioPorts{ audioPortCount, audioPortGet };
    static constexpr clap_plugin_note_ports notePorts{ notePortCount, notePortGet };
    static constexpr clap_plugin_params params{ paramCount,  paramInfo,     paramValue,
                                                paramToText, paramFromText, paramFlush };
    static constexpr clap_plugin_state state{ stateSave, stateLoad };
    static constexpr clap_plugin_latency latencyExtension{ latency };
    static constexpr clap_plugin_tail tailExtension{ tail };
    static constexpr clap_plugin_render renderExtension{ hardRealtime, renderSet };
    // The functions are listed in the C struct's field order, since each one lands in its slot by
    // position.
    static constexpr clap_plugin_gui gui{ guiApiSupported, guiPreferredApi, guiCreate,       guiDestroy,    guiSetScale,
                                          guiGetSize,      guiCanResize,    guiResizeHints,  guiAdjustSize, guiSetSize,
                                          guiSetParent,    guiSetTransient, guiSuggestTitle, guiShow,       guiHide };
    static constexpr clap_plugin_timer_support timerSupport{ onTimer };
    static constexpr clap_plugin_posix_fd_support fdSupport{ onFd };
    static constexpr clap_plugin_track_info trackInfo{ trackInfoChanged };
};

//==============================================================================
ClapPlugin::ClapPlugin (const clap_plugin_descriptor& descriptor, const clap_host& hostToUse, Traits traitsToUse) :
    host (hostToUse), traits (std::move (traitsToUse))
{
    // plugin_data carries the wrapper so that every PluginCalls entry point can find it.
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = PluginCalls::init;
    plugin.destroy = PluginCalls::destroy;
    plugin.activate = PluginCalls::activate;
    plugin.deactivate = PluginCalls::deactivate;
    plugin.start_processing = PluginCalls::startProcessing;
    plugin.stop_processing = PluginCalls::stopProcessing;
    plugin.reset = PluginCalls::reset;
    plugin.process = PluginCalls::process;
    plugin.get_extension = PluginCalls::getExtension;
    plugin.on_main_thread = PluginCalls::onMainThread;
}

ClapPlugin::~ClapPlugin()
{
    // The order of teardown matters. The editor goes first because it refers to the processor.
    // Deactivation then releases the processor's resources, and the loop is dropped. The listener
    // is removed before the processor is freed, and the JUCE runtime goes last, after everything
    // that used it.
    editor.reset();

    if (active)
        deactivate();

    eventLoop.reset();

    if (processor != nullptr)
        processor->removeListener (this);

    processor.reset();
    juceRuntime.reset();
}

ClapPlugin* ClapPlugin::from (const clap_plugin* p) noexcept
{
    // Comparing init with PluginCalls::init separates a clap_plugin built here from any other; a
    // foreign one gives nullptr.
    return p != nullptr && p->init == PluginCalls::init ? static_cast<ClapPlugin*> (p->plugin_data) : nullptr;
}

//==============================================================================
bool ClapPlugin::init()
{
    // A second init on a live plug-in succeeds without rebuilding anything.
    if (processor != nullptr)
        return true;

    // The JUCE runtime and the message thread are set up on the calling thread before the
    // processor is made.
    juceRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    if (host.get_extension != nullptr)
    {
        // Either host extension may be absent, which leaves its pointer null; every later use
        // checks it first.
        hostParams = static_cast<const clap_host_params*> (host.get_extension (&host, clapExtParams));
        hostState = static_cast<const clap_host_state*> (host.get_extension (&host, clapExtState));
    }

    hostTrackInfo = findHostTrackInfo (host);

    if (traits.makeProcessor != nullptr)
        processor = traits.makeProcessor();

    if (processor == nullptr)
    {
        // On failure the runtime is dropped again, so the wrapper is back where it started and
        // init may be retried.
        juceRuntime.reset();
        return false;
    }

    // The order matters: the writer needs the map, and the listener is added only once both exist,
    // since parameter callbacks use both.
    parameters = std::make_unique<ClapParameterMap> (*processor);
    outgoing = std::make_unique<ParameterEventWriter> (host, hostParams, *parameters);
    processor->addListener (this);
    eventLoop = std::make_unique<HostEventLoop> (host);
    readTrackInfo();
    return true;
}

void ClapPlugin::destroy() { delete this; }

bool ClapPlugin::activate (double rate, uint32_t maxFrames)
{
    // A second activate is refused. So are a rate that is zero, negative, NaN or infinite (the
    // negated comparison catches NaN) and a zero block size.
    if (processor == nullptr || active || !(rate > 0.0) || std::isinf (rate) || maxFrames == 0)
        return false;

    sampleRate = rate;
    // The block size is clamped to INT_MAX because JUCE takes it as int; render splits longer runs
    // into pieces of this size.
    maxBlockFrames = std::min (maxFrames, static_cast<uint32_t> (INT_MAX));
    processor->setRateAndBufferSizeDetails (rate, static_cast<int> (maxBlockFrames));
    processor->prepareToPlay (rate, static_cast<int> (maxBlockFrames));
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    if (!active)
        return;

    // The writer stops treating the plug-in as processing before the processor releases its
    // resources.
    active = false;
    outgoing->setProcessing (false);
    processor->releaseResources();
}

bool ClapPlugin::startProcessing()
{
    if (!active)
        return false;

    // The writer is told processing has started; stopProcessing and deactivate turn this off
    // again.
    outgoing->setProcessing (true);
    return true;
}

void ClapPlugin::stopProcessing()
{
    if (outgoing != nullptr)
        outgoing->setProcessing (false);
}

void ClapPlugin::reset()
{
    if (processor != nullptr)
        processor->reset();
}

const void* ClapPlugin::getExtension (const char* id) const
{
    // Matching is by exact string. PluginCalls::getExtension passes only non-null ids here.
    const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

    if (is (clapExtAudioPorts))
        return &PluginCalls::audioPorts;
    if (is (clapExtNotePorts))
        return &PluginCalls::notePorts;
    if (is (clapExtParams))
        return &PluginCalls::params;
    if (is (clapExtState))
        return &PluginCalls::state;
    if (is (clapExtLatency))
        return &PluginCalls::latencyExtension;
    if (is (clapExtTail))
        return &PluginCalls::tailExtension;
    if (is (clapExtRender))
        return &PluginCalls::renderExtension;
    // Before init the gui is offered; after init it is offered only if the processor has an
    // editor.
    if (is (clapExtGui) && (processor == nullptr || processor->hasEditor()))
        return &PluginCalls::gui;
    if (is (clapExtTimerSupport))
        return &PluginCalls::timerSupport;
    if (is (clapExtPosixFdSupport))
        return &PluginCalls::fdSupport;
    // The final and the draft track-info ids get the same table.
    if (is (clapExtTrackInfo) || is (clapExtTrackInfoDraft))
        return &PluginCalls::trackInfo;

    return nullptr;
}

void ClapPlugin::readTrackInfo()
{
    if (processor != nullptr && hostTrackInfo != nullptr)
        readHostTrackInfo (host, *hostTrackInfo, *processor);
}

void ClapPlugin::onMainThread()
{
    if (eventLoop != nullptr)
        eventLoop->onMainThread();

    if (outgoing != nullptr)
        outgoing->onMainThread();

    // exchange reads and clears the flag in one step, so several changes made before this callback
    // produce a single mark_dirty.
    if (dirtyWanted.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (&host);
}

//==============================================================================
clap_process_status ClapPlugin::process (const clap_process& data)
{
    if (!active || processor == nullptr)
        return CLAP_PROCESS_ERROR;

    // Each beginCall is matched by the endCall before the return, which gives the writer the
    // host's output queue for this call.
    outgoing->beginCall (data.out_events);

    const auto frames = data.frames_count;
    float* channels[2] = { nullptr, nullptr };

    if (data.audio_outputs_count > 0 && data.audio_outputs != nullptr)
    {
        auto& output = data.audio_outputs[0];

        // Audio is rendered only when the first output port has 32-bit data with at least two
        // channels; otherwise events are still applied but nothing is rendered.
        if (output.data32 != nullptr && output.channel_count >= 2)
        {
            channels[0] = output.data32[0];
            channels[1] = output.data32[1];
            // A zero constant mask tells the host that no output channel is constant.
            output.constant_mask = 0;
        }
    }

    const auto hasAudio = channels[0] != nullptr && channels[1] != nullptr;

    if (hasAudio)
    {
        const float* inputs[2] = { nullptr, nullptr };

        if (data.audio_inputs_count > 0 && data.audio_inputs != nullptr)
        {
            const auto& input = data.audio_inputs[0];

            if (input.data32 != nullptr && input.channel_count >= 1)
            {
                inputs[0] = input.data32[0];
                // A mono input feeds both channels.
                inputs[1] = input.channel_count >= 2 ? input.data32[1] : input.data32[0];
            }
        }

        // The processor works in place on the output; the host may have given the same buffers.
        for (int ch = 1; ch >= 0; --ch)
        {
            // The right channel goes first. With a mono input that shares the left output buffer,
            // inputs[1] is that buffer, so it is copied to the right before anything writes the
            // left. memmove also covers partial overlap.
            if (inputs[ch] == nullptr)
                std::fill_n (channels[ch], frames, 0.0f);
            else if (inputs[ch] != channels[ch])
                std::memmove (channels[ch], inputs[ch], frames * sizeof (float));
        }
    }

    uint32_t position = 0;
    const auto* events = data.in_events;
    const auto numEvents =
        events != nullptr && events->size != nullptr && events->get != nullptr ? events->size (events) : 0u;

    for (uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* header = events->get (events, i);

        if (header == nullptr)
            continue;

        // Event times past the block end are clamped to the frame count, so such events apply
        // after all audio is rendered.
        const auto time = std::min (header->time, frames);

        // Audio up to each event is rendered before the event is applied, so a change takes effect
        // from its own frame. Events at 0 and 100 in a 256-frame block render 0 to 100, then 100
        // to 256. An event earlier than the current position renders nothing and applies at once.
        if (hasAudio && time > position)
        {
            render (channels, position, time - position);
            position = time;
        }

        applyEvent (*header);
    }

    if (hasAudio && position < frames)
        render (channels, position, frames - position);

    outgoing->endCall();
    return CLAP_PROCESS_CONTINUE;
}

void ClapPlugin::render (float* const* channels, uint32_t start, uint32_t count)
{
    while (count > 0)
    {
        // No processBlock call exceeds the size given to prepareToPlay. A run of 1000 frames with
        // a maximum of 256 goes as 256, 256, 256 and 232.
        const auto n = std::min (count, maxBlockFrames);
        float* pointers[2] = { channels[0] + start, channels[1] + start };
        // The block points into the host's buffers at the start offset; no audio is copied.
        block.setDataToReferTo (pointers, 2, static_cast<int> (n));
        processor->processBlock (block, midi);
        // midi is cleared after each call, so nothing left in it carries into the next piece.
        midi.clear();
        start += n;
        count -= n;
    }
}

void ClapPlugin::applyEvent (const clap_event_header& header)
{
    // Only core param-value events at least as large as the value struct are read; the size check
    // keeps the cast below from reading past a shorter event.
    if (header.space_id != clapCoreEventSpaceId || header.type != CLAP_EVENT_PARAM_VALUE
        || header.size < sizeof (clap_event_param_value))
        return;

    const auto& event = reinterpret_cast<const clap_event_param_value&> (header);

    if (!isGlobal (event))
        return;

    if (const auto* entry = parameters->byCookieOrId (event.cookie, event.param_id))
        applyHostValue (*entry, ClapParameterMap::toNormalised (*entry, event.value));
}

void ClapPlugin::applyHostValue (const ClapParameterMap::Entry& entry, float normalised)
{
    auto& parameter = *entry.parameter;

    // An unchanged value is skipped, so the processor's listeners hear nothing.
    if (parameter.getValue() == normalised)
        return;

    // Marking the thread lets the listener callbacks raised by the next two calls be recognised as
    // host-driven, so they are not sent back to the host. The mark is cleared straight after.
    hostChangeThread = std::this_thread::get_id();
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
    hostChangeThread = std::thread::id();
}

//==============================================================================
bool ClapPlugin::getParamValue (clap_id id, double& value) const
{
    const auto* entry = parameters != nullptr ? parameters->byId (id) : nullptr;

    if (entry == nullptr)
        return false;

    // The current value is reported in CLAP units, which is the step index for stepped parameters.
    value = ClapParameterMap::toClapValue (*entry, entry->parameter->getValue());
    return true;
}

bool ClapPlugin::paramValueToText (clap_id id, double value, char* buffer, uint32_t capacity) const
{
    const auto* entry = parameters != nullptr ? parameters->byId (id) : nullptr;

    if (entry == nullptr)
        return false;

    const auto normalised = ClapParameterMap::toNormalised (*entry, value);
    // getText is asked for at most capacity - 1 characters; copyName then trims the UTF-8 bytes to
    // fit.
    copyName (buffer, capacity, entry->parameter->getText (normalised, static_cast<int> (capacity) - 1));
    return true;
}

bool ClapPlugin::paramTextToValue (clap_id id, const char* text, double& value) const
{
    const auto* entry = parameters != nullptr ? parameters->byId (id) : nullptr;

    // The host's text becomes a juce::String only when it is well-formed UTF-8.
    if (entry == nullptr || text == nullptr || !isValidUtf8 (text, std::strlen (text)))
        return false;

    // The parsed normalised value converts to CLAP units the same way a reported value does.
    const auto normalised = entry->parameter->getValueForText (juce::String::fromUTF8 (text));
    value = ClapParameterMap::toClapValue (*entry, normalised);
    return true;
}

void ClapPlugin::flush (const clap_input_events* in, const clap_output_events* out)
{
    if (parameters == nullptr)
        return;

    // flush applies the host's events outside process; the begin/end pair after it lets the writer
    // hand its pending events to out.
    const auto numEvents = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0u;

    for (uint32_t i = 0; i < numEvents; ++i)
        if (const auto* header = in->get (in, i))
            applyEvent (*header);

    outgoing->beginCall (out);
    outgoing->endCall();
}

//==============================================================================
bool ClapPlugin::isHostChangeOnThisThread() const noexcept
{
    const auto self = std::this_thread::get_id();
    // Only the thread currently applying a host value or loading a state counts; changes made on
    // other threads still go to the host.
    return hostChangeThread.load() == self || stateLoadThread.load() == self;
}

void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // The index comes in processor order, which is the order of the map's entries.
    const auto* entry = parameters->byIndex (static_cast<uint32_t> (index));

    if (entry != nullptr && !isHostChangeOnThisThread())
        outgoing->push (ParameterEvent::Kind::value, index, ClapParameterMap::toClapValue (*entry, value));
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (parameters->byIndex (static_cast<uint32_t> (index)) != nullptr && !isHostChangeOnThisThread())
        outgoing->push (ParameterEvent::Kind::gestureBegin, index);
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (parameters->byIndex (static_cast<uint32_t> (index)) != nullptr && !isHostChangeOnThisThread())
        outgoing->push (ParameterEvent::Kind::gestureEnd, index);
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (!details.nonParameterStateChanged || isHostChangeOnThisThread())
        return;

    // The flag may be set off the main thread. request_callback brings the host back to
    // onMainThread, which sends mark_dirty. Parameter-only changes do not mark the project dirty,
    // and neither do changes made during a host value or a load.
    dirtyWanted = true;

    if (host.request_callback != nullptr)
        host.request_callback (&host);
}

//==============================================================================
bool ClapPlugin::saveState (const clap_ostream& stream)
{
    if (processor == nullptr)
        return false;

    juce::MemoryBlock data;
    processor->getStateInformation (data);

    const auto* bytes = static_cast<const char*> (data.getData());
    auto remaining = static_cast<uint64_t> (data.getSize());

    while (remaining > 0)
    {
        // Writes may be partial, so the loop advances by the count the stream reports. A zero or
        // negative result, or a count above what was asked for, fails the save.
        const auto written = stream.write (&stream, bytes, remaining);

        if (written <= 0 || static_cast<uint64_t> (written) > remaining)
            return false;

        bytes += written;
        remaining -= static_cast<uint64_t> (written);
    }

    return true;
}

bool ClapPlugin::loadState (const clap_istream& stream)
{
    if (processor == nullptr)
        return false;

    juce::MemoryBlock data;
    char chunk[stateReadChunk];

    for (;;)
    {
        const auto read = stream.read (&stream, chunk, sizeof (chunk));

        // A read of 0 marks the end of the stream.
        if (read == 0)
            break;

        // An error, a stream that claims more than it was asked for, or a state too large for
        // the processor's int-sized load.
        if (read < 0 || static_cast<uint64_t> (read) > sizeof (chunk)
            || data.getSize() + static_cast<size_t> (read) > static_cast<size_t> (INT_MAX))
            return false;

        data.append (chunk, static_cast<size_t> (read));
    }

    // An empty stream is refused, as is data the traits' check rejects; with no check set, any
    // non-empty data is passed on.
    if (data.isEmpty() || (traits.acceptsState != nullptr && !traits.acceptsState (data.getData(), data.getSize())))
        return false;

    // The writer keeps values from before the load from the host, and follows values it sent
    // around the load with the loaded ones.
    outgoing->stateLoadBegins();
    // Parameter changes raised by the load on this thread count as host-driven and are not pushed
    // as edits.
    stateLoadThread = std::this_thread::get_id();
    processor->setStateInformation (data.getData(), static_cast<int> (data.getSize()));
    stateLoadThread = std::thread::id();
    outgoing->stateLoadEnded();

    // The host reads the restored values back rather than hearing them as edits.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

//==============================================================================
uint32_t ClapPlugin::audioPortCount (bool isInput) const
{
    return processor != nullptr ? static_cast<uint32_t> (processor->getBusCount (isInput)) : 0;
}

bool ClapPlugin::audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info& info) const
{
    auto* bus = processor != nullptr ? processor->getBus (isInput, static_cast<int> (index)) : nullptr;

    if (bus == nullptr)
        return false;

    const auto channels = bus->getNumberOfChannels();
    info = {};
    // Port ids are the bus indexes, so the main port is id 0.
    info.id = index;
    copyName (info.name, sizeof (info.name), bus->getName());
    info.flags = index == 0 ? CLAP_AUDIO_PORT_IS_MAIN : 0u;
    info.channel_count = static_cast<uint32_t> (channels);
    // Two channels get the stereo type and one channel the mono type; any other count gives no
    // type.
    info.port_type = channels == 2 ? clapPortStereo : (channels == 1 ? clapPortMono : nullptr);
    // The main port is paired in place with port 0 on the other side; other ports have no pair.
    info.in_place_pair = index == 0 ? 0 : clapInvalidId;
    return true;
}

//==============================================================================
bool ClapPlugin::createGui (const char* api, bool isFloating)
{
    // Only one editor exists at a time; a second create fails until destroyGui.
    if (processor == nullptr || editor != nullptr || !PluginCalls::guiApiSupported (&plugin, api, isFloating))
        return false;

    auto created = std::make_unique<ClapEditor> (*processor, host);

    // When the processor gives no editor, the ClapEditor is invalid, so it is dropped and the
    // create fails.
    if (!created->isValid())
        return false;

    editor = std::move (created);
    return true;
}

// After this, every gui call finds no editor and fails.
void ClapPlugin::destroyGui() { editor.reset(); }
} // namespace kivane::clap
