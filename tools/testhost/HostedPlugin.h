#pragma once

#include "BlockSizes.h"
#include "HostOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace kivane::host
{
/** One instance of a VST3 plug-in, loaded from its bundle the way a DAW loads it, and driven
    from this (the message) thread. */
class HostedPlugin
{
public:
    /** Loads the bundle and creates one instance. Gives null and an error text on failure. */
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, double sampleRate, int blockSize,
                                               juce::String& error);

    ~HostedPlugin();

    /** The plug-in's name, as its factory gives it. */
    juce::String name() const { return description.name; }

    /** The identity, program name, buses and parameters as tab-separated lines. */
    juce::String describe() const;

    /** One line per parameter: index, id, name, default value and text, current text and value. */
    juce::String describeParameters() const;

    /** The normalised value of every parameter, in the plug-in's order. */
    std::vector<float> parameterValues() const;

    /** A parameter's index, id, current text and current value. */
    juce::StringArray parameterState (int index) const;

    /** The plug-in's editor, as a DAW opens it: the host's component that embeds the plug-in's
        view. Null when the plug-in has none. Must go before the plug-in does. */
    std::unique_ptr<juce::AudioProcessorEditor> createEditor();

    /** Sets one parameter by its VST3 id or by the plug-in's own id, from a value text. */
    juce::Result setParameter (const ParameterSetting& setting);

    /** Gives the main input bus this many channels (the output keeps its layout). */
    juce::Result setInputChannels (int numChannels);

    int numInputChannels() const;
    int numOutputChannels() const;

    /** Activates the plug-in for processing. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Hands the parameter changes made since the last call to the plug-in with an empty block,
        as a host does when it is not playing. Needs prepare() first. */
    void flushParameters();

    /** What process() does besides processing. */
    struct ProcessOptions
    {
        /** Moves the pan, the lows pan and the crossover before every block. */
        bool automate = false;

        /** Counts what the calling thread does inside the plug-in's process calls (and only
            there) with the real-time probe. */
        bool countRealtime = false;
    };

    /** Processes the buffer in place, block by block (the buffer has as many channels as the
        larger of the input and the output). Needs prepare() first. Returns the number of calls. */
    int process (juce::AudioBuffer<float>& audio, BlockSizes& blockSizes, ProcessOptions processOptions);

    void release();

    juce::Result restoreState (const juce::File& file);
    juce::Result saveState (const juce::File& file, size_t& bytesWritten);

    juce::MemoryBlock state() const;
    void restoreState (const juce::MemoryBlock& state);

private:
    HostedPlugin() = default;

    juce::HostedAudioProcessorParameter* findParameter (const juce::String& id) const;
    juce::String currentProgramName() const;

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    bool prepared = false;
};
} // namespace kivane::host
