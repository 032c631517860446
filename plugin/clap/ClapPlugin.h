#pragma once

#include "ClapAbi.h"
#include "ClapParameters.h"
#include "ParameterEventQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace kivane::clap
{
class ClapEditor;
class HostEventLoop;

/** Wraps a JUCE audio processor as a CLAP plug-in, the way a generic wrapper would: the
    processor knows nothing of CLAP.

    Threads: the host's main thread is JUCE's message thread. Parameter changes from the host
    reach the processor inside process or flush, split at their sample positions. Changes made on
    the processor's side (its editor, undo, presets, linked instances) are queued without locking
    by whichever thread makes them and told to the host from the next process or flush; when the
    host is not processing, the plug-in asks it for a flush. */
class ClapPlugin : private juce::AudioProcessorListener
{
public:
    struct Traits
    {
        /** Makes the processor, on the main thread, once JUCE is running. */
        std::function<std::unique_ptr<juce::AudioProcessor>()> makeProcessor;

        /** Whether a saved state is one the processor will load; a state that is refused leaves
            the instance untouched and the host is told the load failed. */
        std::function<bool (const void* data, size_t size)> acceptsState;
    };

    ClapPlugin (const clap_plugin_descriptor& descriptor, const clap_host& host, Traits traits);
    ~ClapPlugin() override;

    const clap_plugin* clapPlugin() const noexcept { return &plugin; }

    /** The wrapper behind a plug-in made by this module, or null for anything else. */
    static ClapPlugin* from (const clap_plugin* plugin) noexcept;

    /** The wrapped processor, from init to destroy. */
    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

    /** The most parameter changes that wait for the host at once; a value change beyond it is
        not lost, the parameter's latest value is sent instead, and no gesture is left open. */
    static constexpr size_t outgoingCapacity = 4096;

private:
    friend struct PluginCalls;

    //==============================================================================
    bool init();
    void destroy();
    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process& data);
    const void* getExtension (const char* id) const;
    void onMainThread();
    /** Hands the host's track name and colour to the processor; main thread. */
    void readTrackInfo();

    // Parameters
    bool getParamValue (clap_id id, double& value) const;
    bool paramValueToText (clap_id id, double value, char* buffer, uint32_t capacity) const;
    bool paramTextToValue (clap_id id, const char* text, double& value) const;
    void flush (const clap_input_events* in, const clap_output_events* out);

    // State
    bool saveState (const clap_ostream& stream);
    bool loadState (const clap_istream& stream);

    // Audio ports
    uint32_t audioPortCount (bool isInput) const;
    bool audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info& info) const;

    // GUI
    bool createGui (const char* api, bool isFloating);
    void destroyGui();

    //==============================================================================
    void applyEvent (const clap_event_header& header);
    void applyHostValue (const ClapParameterMap::Entry& entry, float normalised);
    void render (float* const* channels, uint32_t start, uint32_t count);
    void writeOutgoingEvents (const clap_output_events* out);
    /** False when the host's queue refused an event: the rest waits for the next call. */
    bool writeWaitingEvents (const clap_output_events& out);
    /** False when the host's queue refused the event; a value from before a state load is not sent. */
    bool sendOutgoing (const clap_output_events& out, const ParameterEvent& event);
    /** False when the host's queue refused the event. */
    bool pushOutgoing (const clap_output_events& out, const ParameterEvent& event);
    /** Around each process or flush: a state loaded meanwhile makes its values suspect. */
    void beginOutgoingCall();
    void endOutgoingCall();
    bool hasOutgoingWork() const noexcept;
    void enqueue (ParameterEvent event);
    void markValueLost (size_t index) noexcept;
    void markEndOwed (size_t index) noexcept;
    void requestFlushIfIdle();
    void requestFlushFromMainThread();
    bool isHostChangeOnThisThread() const noexcept;

    // juce::AudioProcessorListener: changes made on the processor's side
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    //==============================================================================
    clap_plugin plugin{};
    const clap_host& host;
    Traits traits;
    const clap_host_params* hostParams = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_track_info* hostTrackInfo = nullptr;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ClapParameterMap> parameters;
    std::unique_ptr<HostEventLoop> eventLoop;
    std::unique_ptr<ClapEditor> editor;

    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    double sampleRate = 0.0;
    uint32_t maxBlockFrames = 0;
    std::atomic<bool> active{ false };
    std::atomic<bool> processing{ false };

    ParameterEventQueue<outgoingCapacity> outgoing;
    /** The event the host's queue refused last, taken from the queue and held for the next call;
        touched only by whoever writes the outgoing events (process or flush, never both at once). */
    ParameterEvent refused;
    bool holdingRefused = false;
    /** Whether the host's queue refused in the last call: one more flush is asked for when a
        refusal comes after events went out, never again and again while nothing goes out. */
    bool hostRefusing = false;
    /** Whether the writer's current call has sent anything yet. */
    bool progressed = false;

    /** What one parameter owes the host beyond the queue. */
    struct OutgoingState
    {
        /** A value change found the queue full: the current value is sent once it drains. */
        std::atomic<bool> valueLost{ false };
        /** A gesture end found the queue full: it goes before the next begin, or once the queue
            drains. */
        std::atomic<bool> endOwed{ false };
        /** A gesture begin found the queue full: its end is not sent either. */
        std::atomic<bool> endSwallowed{ false };
        /** A value went out in the writer's current or last call; touched only by the writer. */
        bool valueSent = false;
    };

    std::unique_ptr<OutgoingState[]> outgoingStates;
    std::atomic<bool> anyValueLost{ false };
    std::atomic<bool> anyEndOwed{ false };

    /** Counts up as a state starts loading and again once it has loaded, so it is odd meanwhile.
        Values sent in a call that a load overlapped may reach the host after it has read the loaded
        ones back, so those parameters are sent their current values. */
    std::atomic<uint32_t> stateGeneration{ 0 };
    std::atomic<bool> writingOutgoing{ false };
    std::atomic<bool> resendSentValues{ false };
    uint32_t callGeneration = 0;
    std::atomic<bool> flushRequested{ false };
    std::atomic<bool> flushWanted{ false };
    std::atomic<bool> dirtyWanted{ false };

    /** The threads currently handing host changes to the processor: its own announcements of
        those changes must not travel back to the host. */
    std::atomic<std::thread::id> hostChangeThread{};
    std::atomic<std::thread::id> stateLoadThread{};

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
} // namespace kivane::clap
