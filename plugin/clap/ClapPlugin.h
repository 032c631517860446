#pragma once

#include "ClapAbi.h"
#include "ClapParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace kivane::clap
{
class ClapEditor;
class HostEventLoop;
class ParameterEventWriter;

/** Wraps a JUCE audio processor as a CLAP plug-in, the way a generic wrapper would: the
    processor knows nothing of CLAP.

    Threads: the host's main thread is JUCE's message thread. Parameter changes from the host
    reach the processor inside process or flush, split at their sample positions. Changes made on
    the processor's side (its editor, undo, presets, linked instances) go to the host through a
    ParameterEventWriter. */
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
    std::unique_ptr<ParameterEventWriter> outgoing;

    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    double sampleRate = 0.0;
    uint32_t maxBlockFrames = 0;
    std::atomic<bool> active{ false };
    std::atomic<bool> dirtyWanted{ false };

    /** The threads currently handing host changes to the processor: its own announcements of
        those changes must not travel back to the host. */
    std::atomic<std::thread::id> hostChangeThread{};
    std::atomic<std::thread::id> stateLoadThread{};

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
} // namespace kivane::clap
