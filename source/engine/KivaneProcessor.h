#pragma once

#include "History.h"
#include "InstanceRegistry.h"
#include "LinkGesture.h"
#include "PanLaw.h"
#include "ParameterLayout.h"
#include "PresetEntry.h"
#include "PresetValues.h"
#include "ReaperHook.h"
#include "SignalPath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace kivane
{
/** The plug-in's audio processor: owner of the eleven parameters and of all per-instance data. */
class KivaneProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorParameter::Listener,
                        public juce::AudioProcessorListener,
                        public juce::VST3ClientExtensions
{
public:
    // The audio path's limits, named where the processor's users have always found them.
    static constexpr int ringSize = SignalPath::ringSize;
    static constexpr float maxRingDelaySamples = SignalPath::maxRingDelaySamples;
    static constexpr double minSampleRate = SignalPath::minSampleRate;
    static constexpr float glideSeconds = SignalPath::glideSeconds;
    static constexpr float xoverLimitLowHz = SignalPath::xoverLimitLowHz;
    static constexpr float xoverLimitHighHz = SignalPath::xoverLimitHighHz;

    KivaneProcessor();
    ~KivaneProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Clears the audio path's delay rings, band split and glides as prepareToPlay does, and
        nothing else: parameters, presets, history, names and the meter's peaks stay as they are.
        Called by hosts on a jump or a loop start, possibly on the audio thread between two blocks,
        so it neither allocates nor locks. */
    void reset() override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    //==============================================================================
    /** Hands the VST3 host's application interface to the REAPER hook. */
    void setIHostApplication (Steinberg::FUnknown* host) override;

    //==============================================================================
    // Project key

    /** The project this instance belongs to: "reaper:" and the project's address under REAPER;
        otherwise the stored id, settled on first use from a neighbour active in the last
        InstanceRegistry::adoptionWindowMs, or a fresh 32-digit id. */
    juce::String projectKey();

    //==============================================================================
    // Names, groups and links

    /** Limits of the texts users type, in characters. */
    static constexpr int maxCustomNameLength = 40;
    static constexpr int maxGroupNameLength = 32;

    /** The custom name, else the host's track name, else "Kivane". */
    juce::String getDisplayName() const;

    void setCustomName (const juce::String& name);
    void setGroup (const juce::String& name, int colour);
    void setLinked (bool shouldBeLinked);

    /** The real value of "xover" (0 or 1). */
    float xoverValue() const;

    /** Switches "xover" on as one complete host gesture. */
    void turnXoverOn();

    //==============================================================================
    // Presets

    /** Rebuilds the preset list: the factory presets, then the user's preset files. */
    void scanPresets();

    /** Loads the preset at an index of the list as one undo step; an invalid index, a missing
        factory record or a file that is gone or no preset changes nothing. */
    void loadPreset (int index);

    /** Rescans and loads the preset delta places from the current one, wrapping around. */
    void stepPreset (int delta);

    /** Back to the default preset (the user's default preset file, else Init) as one undo step. */
    void resetToDefault();

    /** Mirrors the pan and the lows pan as one undo step. */
    void swap();

    /** Sets each preset parameter whose value differs, each as one complete host gesture. */
    void applyPresetValues (const PresetValues& values);

    /** Makes a preset the current one (its key, name and values as loaded). */
    void setCurrentPreset (const juce::String& key, const juce::String& name, std::optional<PresetValues> values);

    /** The editor writes the note, its scale and the tray's state only through these, so that a
        save on a host thread never reads a half-written value. Message thread only. */
    void setNotes (const juce::String& text);
    void setUiScale (float scale);
    void setTrayOpen (bool open);
    void setTrayCompact (bool compact);

    /** The editor's scale is kept within these limits. */
    static constexpr float minScale = 0.7f;
    static constexpr float maxScale = 2.0f;

private:
    /** The message thread, held while the instance is destroyed off it with an editor or the tray
        open. The first member, so the last to go. */
    std::optional<juce::MessageManager::Lock> messageThreadHold;

public:
    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    History history;
    std::vector<PresetEntry> presets;

    // Signal-processing state; touched only by prepareToPlay, reset and processBlock.
    double sampleRate = 48000.0;
    SignalPath signalPath;

    std::atomic<float> peakLeft{ 0.0f };
    std::atomic<float> peakRight{ 0.0f };

    juce::String presetKey;
    juce::String presetName{ "Init" };
    std::optional<PresetValues> presetValues;
    juce::String notes;
    float uiScale = 1.0f;
    bool trayOpen = false;
    bool trayCompact = false;

    std::shared_ptr<InstanceRegistry> registry;
    std::atomic<double> lastActiveMs{ 0.0 };
    std::array<std::atomic<float>*, paramIDs::count> liveValues{};
    ReaperHook reaperHook;

    juce::CriticalSection stateLock;
    juce::String projectId;
    juce::String customName;
    juce::String trackName;
    juce::String groupName;
    juce::uint32 groupColour = 0;
    juce::uint32 trackColour = 0;
    bool hasTrackColour = false;

    std::atomic<bool> linked{ false };
    std::atomic<bool> bypassedByGroup{ false };
    std::atomic<bool> bypassAllGuard{ false };
    std::vector<LinkGesture> linkGestures;
    bool applyingLink = false;

private:
    static BusesProperties stereoBuses();

    /** The saved data that the message thread reads without a lock. A restore on another thread
        hands it over through pendingSession; a save reads the pending copy until it is applied. */
    struct Session
    {
        juce::String notes;
        juce::String presetKey;
        juce::String presetName;
        std::optional<PresetValues> presetValues;
        float uiScale = 1.0f;
        bool trayOpen = false;
        bool trayCompact = false;
    };

    void applyState (juce::ValueTree tree);
    Session currentSession() const;
    void applyPendingSession();
    void writeSession (Session session);
    void notifyNonParameterStateChanged();
    void postEditorRefresh();
    void closeLinkGestures();

    /** Ends and forgets the link gestures that this instance opened on a peer that is going. */
    void releaseLinkPeer (KivaneProcessor& peer);

    /** The eleven live values of one block, made safe to compute with. */
    SignalValues readBlockValues() const noexcept;

    juce::CriticalSection sessionLock;
    std::optional<Session> pendingSession;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivaneProcessor)

    // Last member: cleared first when destruction begins, so weak references read as empty.
    JUCE_DECLARE_WEAK_REFERENCEABLE (KivaneProcessor)
};
} // namespace kivane
