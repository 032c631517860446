/*
 * Wraps one plug-in instance loaded through JUCE's hosting classes. It gives the host tool a text
 * report of identity, buses and parameters, parameter setting from text, the input layout,
 * block-by-block processing, and state saved to or restored from files or memory. load finds the
 * first plug-in type in the bundle and creates its instance. prepare must come before
 * flushParameters or process, and release, which the destructor also calls, undoes it. Parameters
 * are found by the id the host sees or by the plug-in's own text id.
 */
#include "HostedPlugin.h"
#include "OutputLines.h"

#include "support/RealtimeProbe.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <array>
#include <cmath>
#include <vector>

namespace kivane::host
{
namespace
{
    /** A JUCE plug-in shows each parameter to VST3 hosts under a number derived from its own
        text id; both forms the framework uses are accepted. */
    bool isVst3IdOf (const juce::String& vst3Id, const juce::String& pluginId)
    {
        // Both forms come from one 32-bit hash of the plug-in's id: one with the top bit cleared
        // and one as the full unsigned value, so when the top bit is already clear the two texts
        // are the same.
        const auto hash = static_cast<juce::uint32> (pluginId.hashCode());
        return vst3Id == juce::String (hash & 0x7fffffffu) || vst3Id == juce::String (hash);
    }

    /** Reads the program names that the plug-in lists through its unit information, as a VST3
        host's program menu does. */
    juce::String programNameFromUnitInfo (Steinberg::Vst::IComponent& component, int programIndex)
    {
        Steinberg::Vst::IUnitInfo* unitInfo = nullptr;

        // A failed query or a null result gives an empty name; after a successful query the
        // interface is released at the end.
        if (component.queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&unitInfo))
                != Steinberg::kResultOk
            || unitInfo == nullptr)
            return {};

        juce::String name;
        Steinberg::Vst::ProgramListInfo list{};

        // Only the first program list is read, and only for an index below its program count; any
        // failed call leaves the name empty.
        if (unitInfo->getProgramListCount() > 0 && unitInfo->getProgramListInfo (0, list) == Steinberg::kResultOk
            && programIndex < list.programCount)
        {
            Steinberg::Vst::String128 text{};

            // The name comes back as a fixed array of 128 UTF-16 units and is read as a
            // null-terminated UTF-16 string.
            if (unitInfo->getProgramName (list.id, programIndex, text) == Steinberg::kResultOk)
                name = juce::String (
                    juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
        }

        unitInfo->release();
        return name;
    }

    // Keeps the component pointer when the instance is visited as a VST3 client; for any other
    // kind of instance it stays null.
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

        Steinberg::Vst::IComponent* component = nullptr;
    };
} // namespace

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, double sampleRate, int blockSize,
                                                  juce::String& error)
{
    if (!bundle.exists())
    {
        error = "bundle not found: " + bundle.getFullPathName();
        return nullptr;
    }

    // The object is built before the checks so its format member can scan the bundle; on any
    // failure below it is dropped and error says why.
    std::unique_ptr<HostedPlugin> plugin (new HostedPlugin());
    const auto path = bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> found;

    // A bundle may describe several plug-in types; the first one found is the one loaded.
    if (plugin->format.fileMightContainThisPluginType (path))
        plugin->format.findAllTypesForFile (found, path);

    if (found.isEmpty())
    {
        error = "not a loadable VST3 module: " + path;
        return nullptr;
    }

    plugin->description = *found.getFirst();

    juce::String message;
    plugin->instance =
        plugin->format.createInstanceFromDescription (plugin->description, sampleRate, blockSize, message);

    if (plugin->instance == nullptr)
    {
        // The format's own message is appended only when it gave one.
        error = "cannot create the plug-in from " + path + (message.isNotEmpty() ? ": " + message : juce::String());
        return nullptr;
    }

    return plugin;
}

HostedPlugin::~HostedPlugin()
{
    // release runs before the instance is destroyed, so a prepared plug-in gets releaseResources
    // while it still exists.
    release();
    instance.reset();
}

juce::String HostedPlugin::describe() const
{
    juce::String text;
    text << outputLine ({ "name", description.name }) << outputLine ({ "vendor", description.manufacturerName })
         << outputLine ({ "version", description.version }) << outputLine ({ "category", description.category })
         << outputLine ({ "format", description.pluginFormatName }) << outputLine ({ "program", currentProgramName() });

    // All input buses are listed before the output buses, each with its index within its own
    // direction.
    for (const auto isInput : { true, false })
    {
        for (int i = 0; i < instance->getBusCount (isInput); ++i)
        {
            const auto* bus = instance->getBus (isInput, i);
            const auto layout = bus->getCurrentLayout();
            text << outputLine ({ "bus", isInput ? "input" : "output", juce::String (i), bus->getName(),
                                  layout.getDescription(), juce::String (layout.size()),
                                  bus->isEnabled() ? "enabled" : "disabled" });
        }
    }

    text << outputLine ({ "parameters", juce::String (instance->getParameters().size()) });
    return text + describeParameters();
}

juce::String HostedPlugin::describeParameters() const
{
    juce::String text;
    const auto numParameters = instance->getParameters().size();

    for (int i = 0; i < numParameters; ++i)
    {
        const auto* p = instance->getHostedParameter (i);
        const auto value = p->getValue();
        const auto defaultValue = p->getDefaultValue();
        // Each line gives the default as value and text, then the current state as text and value,
        // with values fixed to 6 decimals; 1024 is the longest name or text asked for.
        text << outputLine ({ "param", juce::String (i), p->getParameterID(), p->getName (1024),
                              fixedDecimals (defaultValue, 6), p->getText (defaultValue, 1024),
                              p->getText (value, 1024), fixedDecimals (value, 6) });
    }

    return text;
}

std::vector<float> HostedPlugin::parameterValues() const
{
    std::vector<float> values;

    // Values follow the instance's parameter order, the same indices that param lines and
    // parameterState use, so two snapshots can be compared index by index.
    for (auto* p : instance->getParameters())
        values.push_back (p->getValue());

    return values;
}

juce::StringArray HostedPlugin::parameterState (int index) const
{
    const auto* p = instance->getHostedParameter (index);
    const auto value = p->getValue();
    return { juce::String (index), p->getParameterID(), p->getText (value, 1024), fixedDecimals (value, 6) };
}

std::unique_ptr<juce::AudioProcessorEditor> HostedPlugin::createEditor()
{
    // Gives null when there is no editor; otherwise the caller owns the editor through the
    // returned pointer.
    if (!instance->hasEditor())
        return nullptr;

    return std::unique_ptr<juce::AudioProcessorEditor> (instance->createEditorIfNeeded());
}

juce::HostedAudioProcessorParameter* HostedPlugin::findParameter (const juce::String& id) const
{
    const auto numParameters = instance->getParameters().size();

    // The first pass matches the id the host sees, as info prints it. The second takes the given
    // text as the plug-in's own id, e.g. 'pan', and finds the parameter whose VST3 number derives
    // from it. An exact match therefore wins over a derived one, and no match gives null.
    for (int i = 0; i < numParameters; ++i)
        if (auto* p = instance->getHostedParameter (i); p->getParameterID() == id)
            return p;

    for (int i = 0; i < numParameters; ++i)
        if (auto* p = instance->getHostedParameter (i); isVst3IdOf (p->getParameterID(), id))
            return p;

    return nullptr;
}

juce::Result HostedPlugin::setParameter (const ParameterSetting& setting)
{
    auto* p = findParameter (setting.id);

    if (p == nullptr)
        return juce::Result::fail ("unknown parameter id '" + setting.id + "' (info lists the ids)");

    const auto name = p->getName (1024);
    const auto text = setting.value.trim();
    const auto numSteps = p->getNumSteps();
    float normalised = 0.0f;

    // Only discrete parameters with 2 to 1024 steps are read by their value texts; every other
    // parameter goes through its own text parser.
    if (p->isDiscrete() && numSteps >= 2 && numSteps <= 1024)
    {
        // A choice or a switch: one of its value texts, or its index. Its parser would take any
        // other text as the first value, without a word.
        juce::StringArray texts;

        // Step k's text is read at k/(numSteps-1): with 3 steps, at 0, 0.5 and 1.
        for (int k = 0; k < numSteps; ++k)
            texts.add (p->getText (static_cast<float> (k) / static_cast<float> (numSteps - 1), 1024));

        // The match ignores case, so 'both' finds 'Both'.
        auto index = texts.indexOf (text, true);

        // An index is tried only when no text matched, from at most 5 digits, and must be below
        // numSteps. With 3 steps, '1' gives index 1 and normalised 0.5, while '3' is refused.
        if (index < 0 && text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() < 6)
            index = text.getIntValue() < numSteps ? text.getIntValue() : -1;

        if (index < 0)
            return juce::Result::fail ("'" + setting.value + "' is not a value of " + name + " ("
                                       + texts.joinIntoString (", ") + ", or an index from 0 to "
                                       + juce::String (numSteps - 1) + ")");

        normalised = static_cast<float> (index) / static_cast<float> (numSteps - 1);
    }
    else
    {
        normalised = p->getValueForText (text);

        // A text the parser cannot turn into a finite number is refused; a finite result outside 0
        // to 1 is clamped, not refused.
        if (!std::isfinite (normalised))
            return juce::Result::fail ("'" + setting.value + "' is not a value of " + name);

        normalised = juce::jlimit (0.0f, 1.0f, normalised);
    }

    p->setValue (normalised);
    return juce::Result::ok();
}

juce::Result HostedPlugin::setInputChannels (int numChannels)
{
    auto layout = instance->getBusesLayout();

    if (layout.inputBuses.isEmpty())
        return juce::Result::fail ("the plug-in has no audio input");

    layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numChannels);

    // Only the first input bus changes. The size comparison refuses a count whose canonical set
    // has a different size, and in that case the plug-in is never asked.
    if (layout.inputBuses.getReference (0).size() != numChannels || !instance->setBusesLayout (layout))
        return juce::Result::fail ("the plug-in does not take a " + juce::String (numChannels) + "-channel input");

    return juce::Result::ok();
}

int HostedPlugin::numInputChannels() const { return instance->getTotalNumInputChannels(); }

int HostedPlugin::numOutputChannels() const { return instance->getTotalNumOutputChannels(); }

void HostedPlugin::prepare (double sampleRate, int maximumBlockSize)
{
    // Releasing first lets prepare be called again, e.g. at another rate, without skipping
    // releaseResources; the rate and block size are recorded on the instance before prepareToPlay.
    release();
    instance->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    instance->prepareToPlay (sampleRate, maximumBlockSize);
    prepared = true;
}

void HostedPlugin::flushParameters()
{
    jassert (prepared);
    // A buffer of zero samples, with as many channels as the wider side, makes one process call
    // that can carry parameter changes but no audio.
    juce::AudioBuffer<float> empty (juce::jmax (numInputChannels(), numOutputChannels()), 0);
    juce::MidiBuffer midi;
    instance->processBlock (empty, midi);
}

int HostedPlugin::process (juce::AudioBuffer<float>& audio, BlockSizes& blockSizes, ProcessOptions processOptions)
{
    jassert (prepared);
    const auto numChannels = audio.getNumChannels();
    const auto numFrames = audio.getNumSamples();
    std::vector<float*> channels (static_cast<size_t> (numChannels));
    juce::MidiBuffer midi;
    int calls = 0;

    std::vector<juce::HostedAudioProcessorParameter*> automated;

    if (processOptions.automate)
        for (const auto* id : { "pan", "lowsPan", "xoverHz" })
            if (auto* p = findParameter (id))
                automated.push_back (p);

    for (int position = 0; position < numFrames;)
    {
        // Each block takes the next size from blockSizes, cut to the frames left. A size of 0
        // makes a call of zero frames and leaves position unchanged, yet still counts as a call.
        const auto size = juce::jmin (blockSizes.next(), numFrames - position);

        // The block's channels point into audio at position, so the plug-in processes the caller's
        // buffer in place, block after block.
        for (int ch = 0; ch < numChannels; ++ch)
            channels[static_cast<size_t> (ch)] = audio.getWritePointer (ch, position);

        juce::AudioBuffer<float> block (channels.data(), numChannels, size);

        // Slow sweeps, each parameter at its own pace; the host hands them over with the block.
        for (size_t k = 0; k < automated.size(); ++k)
            automated[k]->setValue (
                0.5f + 0.5f * std::sin (static_cast<float> (calls) * 0.05f * static_cast<float> (k + 1)));

        // Marking only around processBlock limits the counts to what happens inside the plug-in's
        // process call, not in this loop or the sweep above.
        if (processOptions.countRealtime)
            testing::realtime::markThisThread (true);

        instance->processBlock (block, midi);

        if (processOptions.countRealtime)
            testing::realtime::markThisThread (false);

        // The MIDI buffer is emptied after each call, so events the plug-in leaves in it are not
        // passed into the next block.
        midi.clear();

        position += size;
        ++calls;
    }

    // Returns the number of processBlock calls made, zero-frame calls included.
    return calls;
}

void HostedPlugin::release()
{
    // releaseResources runs only after a prepare, and the flag is cleared, so a second call does
    // nothing.
    if (prepared && instance != nullptr)
        instance->releaseResources();

    prepared = false;
}

juce::Result HostedPlugin::restoreState (const juce::File& file)
{
    juce::MemoryBlock state;

    // A missing, unreadable or empty file fails before the plug-in sees it; after that the bytes
    // go to the plug-in unchecked and the result is ok.
    if (!file.existsAsFile() || !file.loadFileAsData (state))
        return juce::Result::fail ("cannot read state file: " + file.getFullPathName());

    if (state.isEmpty())
        return juce::Result::fail ("state file is empty: " + file.getFullPathName());

    instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    return juce::Result::ok();
}

juce::Result HostedPlugin::saveState (const juce::File& file, size_t& bytesWritten)
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);

    // An empty state is a failure and nothing is written; bytesWritten is set only after a
    // successful write.
    if (state.isEmpty())
        return juce::Result::fail ("the plug-in gave an empty state");

    if (!file.replaceWithData (state.getData(), state.getSize()))
        return juce::Result::fail ("cannot write state file: " + file.getFullPathName());

    bytesWritten = state.getSize();
    return juce::Result::ok();
}

// This and the restoreState overload below move state through memory, with no file and no checks
// on the bytes.
juce::MemoryBlock HostedPlugin::state() const
{
    juce::MemoryBlock block;
    instance->getStateInformation (block);
    return block;
}

void HostedPlugin::restoreState (const juce::MemoryBlock& block)
{
    instance->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

juce::String HostedPlugin::currentProgramName() const
{
    // JUCE's host lists programs only for a plug-in with a program-change parameter, which a
    // plug-in with one program does not have; the unit information lists them all.
    const auto index = juce::jmax (0, instance->getCurrentProgram());

    // The index above clamps a current program of -1 to 0. When JUCE lists programs, the name
    // comes from the instance. Otherwise it comes from the VST3 unit information, and an instance
    // with no VST3 component gives an empty name.
    if (instance->getNumPrograms() > 0)
        return instance->getProgramName (index);

    ComponentFinder finder;
    instance->getExtensions (finder);

    if (finder.component == nullptr)
        return {};

    return programNameFromUnitInfo (*finder.component, index);
}
} // namespace kivane::host
