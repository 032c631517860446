/*
 * The plug-in's processor. It owns the parameter tree, the undo history and the signal path, and
 * joins the shared instance registry so editors and trays can list it. processBlock reads the
 * parameters' live atomic values, sanitises them into SignalValues and runs the stereo buffer
 * through the signal path, keeping peaks and a last-active time. On the message thread, gestures
 * on pan, lows-pan and crossover frequency are passed on to the other linked instances in the same
 * project and group. Saved state is the parameter tree plus a "Session" child; a restore made off
 * the message thread waits in pendingSession until the message thread applies it.
 */
#include "KivaneProcessor.h"

#include "editor/KivaneEditor.h"

#include "PresetFile.h"
#include "PresetLibrary.h"
#include "SavedState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivane
{
namespace
{
    /** A live value that is not a number falls back to the parameter's default; anything else is
        held inside the parameter's range, so no target can ever become non-finite. */
    float sanitise (float value, float fallback, float low, float high) noexcept
    {
        // NaN fails every comparison, so jlimit would let it through; it is caught first.
        if (std::isnan (value))
            return fallback;
        return juce::jlimit (low, high, value);
    }

    int nearestIndex (float value, int fallback, int highest) noexcept
    {
        const auto v = sanitise (value, static_cast<float> (fallback), 0.0f, static_cast<float> (highest));
        // With highest 2, a value of 1.6 rounds to index 2, 5.0 is limited to 2, and NaN gives the
        // fallback.
        return static_cast<int> (std::lround (v));
    }

    void raisePeak (std::atomic<float>& stored, float blockPeak) noexcept
    {
        // If the exchange fails, current is reloaded, so the loop stops once the stored value is
        // at least blockPeak. The stored peak therefore holds the largest block peak seen since it
        // was last set to 0.
        auto current = stored.load (std::memory_order_relaxed);
        while (blockPeak > current && !stored.compare_exchange_weak (current, blockPeak))
        {
        }
    }

    // These parameters are listened to directly: the three linked ones so that their moves reach
    // linked peers, and bypass so that the Bypass all state can be ended.
    constexpr const char* listenedParameters[] = { paramIDs::pan, paramIDs::lowsPan, paramIDs::xoverHz,
                                                   paramIDs::bypass };

    /** The child of the saved tree that holds the instance's own data. */
    constexpr const char* sessionType = "Session";

    /** The framework's value tree state keeps each parameter in a child of this type, with these
        properties. */
    constexpr const char* parameterType = "PARAM";
    constexpr const char* idKey = "id";
    constexpr const char* valueKey = "value";

    // The bound used to hold saved values that a float cannot represent.
    constexpr auto largestFloat = static_cast<double> (std::numeric_limits<float>::max());

    /** Preset values within this distance of a parameter's normalised value are left alone. */
    constexpr float presetTolerance = 1.0e-6f;

    /** Swap leaves a pan this close to the centre alone. */
    constexpr float swapThreshold = 1.0e-4f;

    /** The ranged parameter at a host index, or null when the index names none. */
    juce::RangedAudioParameter* rangedParameterAt (const juce::AudioProcessor& processor, int index)
    {
        const auto& all = processor.getParameters();
        return juce::isPositiveAndBelow (index, all.size()) ? dynamic_cast<juce::RangedAudioParameter*> (all[index])
                                                            : nullptr;
    }

    bool onMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }

    /** Whether work meant for the message thread may run here: on it, or when there is none. */
    bool mayActForMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        // With no message manager, work meant for the message thread runs on the calling thread.
        return mm == nullptr || mm->isThisTheMessageThread();
    }

    bool isLinkedParameter (const juce::String& id)
    {
        return id == paramIDs::pan || id == paramIDs::lowsPan || id == paramIDs::xoverHz;
    }

    // getValue is normalised; this converts it to the parameter's real unit (pan -1..1, Hz, ms).
    float realValue (const juce::RangedAudioParameter& param) { return param.convertFrom0to1 (param.getValue()); }

    /** One complete host gesture that sets a parameter to a real value. */
    void setAsGesture (juce::RangedAudioParameter& param, float value)
    {
        param.beginChangeGesture();
        param.setValueNotifyingHost (param.convertTo0to1 (value));
        param.endChangeGesture();
    }

    /** Ends, on each peer that still exists, the gesture that a link opened on it. */
    void endPeerGestures (const LinkGesture& gesture)
    {
        for (const auto& peerRef : gesture.peers)
        {
            if (auto* peer = peerRef.get())
            {
                if (auto* param = peer->parameters.getParameter (gesture.paramID))
                {
                    // With applyingLink set, the peer's own handlers treat this end as an echo of
                    // the link and do not act on it as a gesture of their own.
                    const juce::ScopedValueSetter<bool> applying (peer->applyingLink, true);
                    param->endChangeGesture();
                }
            }
        }
    }
} // namespace

//==============================================================================
juce::AudioProcessor::BusesProperties KivaneProcessor::stereoBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

KivaneProcessor::KivaneProcessor() :
    juce::AudioProcessor (stereoBuses()),
    parameters (*this, nullptr, parameterTreeType, createLayout()),
    history (*this, parameters)
{
    // The preset list is scanned before anything reads presets.
    scanPresets();

    registry = InstanceRegistry::shared();

    // readBlockValues reads these pointers by fixed index, so their order must follow
    // paramIDs::all.
    for (int i = 0; i < paramIDs::count; ++i)
        liveValues[static_cast<size_t> (i)] = parameters.getRawParameterValue (paramIDs::all[i]);

    // The defaults are written as gestures; history.clear below removes the steps they leave, so a
    // new instance starts with no undo history.
    applyPresetValues (defaultPresetValues (parameters));

    // A user default preset file makes the starting preset "Default" with no key; otherwise it is
    // the factory Init.
    if (defaultPresetFile().existsAsFile())
    {
        presetName = "Default";
        presetKey = {};
    }
    else
    {
        presetName = "Init";
        presetKey = "factory:Init";
    }

    presetValues = capturePresetValues (parameters);
    history.clear();

    // The listeners are added only now, so the writes made by the default preset above start no
    // link gesture and do not touch the bypass tracking.
    addListener (static_cast<juce::AudioProcessorListener*> (this));

    for (const auto* id : listenedParameters)
        if (auto* param = parameters.getParameter (id))
            param->addListener (static_cast<juce::AudioProcessorParameter::Listener*> (this));

    // Joining the registry is the last step of construction, so no lookup meets a half-built
    // instance.
    registry->addInstance (this);
}

KivaneProcessor::~KivaneProcessor()
{
    // Destroyed off the message thread while an editor or the tray can hear of it, the instance
    // holds the message thread from here until its last member is gone (messageThreadHold is the
    // first of them): nothing there meets it half destroyed, such as a linked instance's gesture
    // or the parameter tree's timer.
    if (registry->holdMessageThreadToLeave (this, messageThreadHold))
    {
        // A gesture that a linked instance opened on this one ends before this one's parameters go
        // (JUCE checks that no parameter dies inside a gesture), and moves it no more.
        for (auto* other : registry->allInstances())
            if (other != this)
                other->releaseLinkPeer (*this);

        // Every watcher hears of the removal on this thread before any member is destroyed.
        registry->removeInstance (this);
    }

    // The parameter and processor listeners are detached before the members they point into are
    // destroyed.
    for (const auto* id : listenedParameters)
        if (auto* param = parameters.getParameter (id))
            param->removeListener (static_cast<juce::AudioProcessorParameter::Listener*> (this));

    removeListener (static_cast<juce::AudioProcessorListener*> (this));

    // Peers must not be left inside a gesture that no one will end.
    closeLinkGestures();
}

void KivaneProcessor::releaseLinkPeer (KivaneProcessor& peer)
{
    // Drops the peer from every open link gesture and ends the gesture opened on it. A peer that
    // is going away is then left inside no gesture and is moved no more.
    for (auto& gesture : linkGestures)
    {
        const auto found = std::find_if (gesture.peers.begin(), gesture.peers.end(),
                                         [&peer] (const auto& ref) { return ref.get() == &peer; });

        if (found == gesture.peers.end())
            continue;

        gesture.peers.erase (found);

        if (auto* param = peer.parameters.getParameter (gesture.paramID))
        {
            const juce::ScopedValueSetter<bool> applying (peer.applyingLink, true);
            param->endChangeGesture();
        }
    }
}

void KivaneProcessor::closeLinkGestures()
{
    if (linkGestures.empty())
        return;

    // The list is moved out and cleared first, so the ends run over a private copy.
    auto open = std::move (linkGestures);
    linkGestures.clear();

    // Off the message thread the ends are posted. Each peer is looked up again when the message
    // runs, and a peer whose reference yields null by then is skipped.
    if (onMessageThread())
    {
        for (const auto& gesture : open)
            endPeerGestures (gesture);
    }
    else
    {
        // The peers' histories only hear gestures on the message thread.
        juce::MessageManager::callAsync (
            [open = std::move (open)]
            {
                for (const auto& gesture : open)
                    endPeerGestures (gesture);
            });
    }
}

//==============================================================================
const juce::String KivaneProcessor::getName() const { return "Kivane"; }
void KivaneProcessor::releaseResources() {}
double KivaneProcessor::getTailLengthSeconds() const { return 0.0; }
bool KivaneProcessor::acceptsMidi() const { return false; }
bool KivaneProcessor::producesMidi() const { return false; }
bool KivaneProcessor::hasEditor() const { return true; }
int KivaneProcessor::getNumPrograms() { return 1; }
int KivaneProcessor::getCurrentProgram() { return 0; }
void KivaneProcessor::setCurrentProgram (int) {}
// The name comes from currentSession, so a restore not yet applied is already reflected.
const juce::String KivaneProcessor::getProgramName (int) { return currentSession().presetName; }
void KivaneProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorParameter* KivaneProcessor::getBypassParameter() const
{
    return parameters.getParameter (paramIDs::bypass);
}

juce::AudioProcessorEditor* KivaneProcessor::createEditor() { return new KivaneEditor (*this); }

bool KivaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Mono or stereo in, stereo out only.
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

void KivaneProcessor::updateTrackProperties (const TrackProperties& properties)
{
    {
        const juce::ScopedLock sl (stateLock);
        // An empty track name is stored as empty, and getDisplayName then falls back.
        trackName = properties.name.isNotEmpty() ? properties.name : juce::String();
        // JUCE reports an unknown track colour as transparent black.
        hasTrackColour = properties.colour != juce::Colours::transparentBlack;
        trackColour = properties.colour.getARGB();
    }

    // Watchers are told asynchronously, so editors and trays can show the new name or colour.
    registry->triggerAsyncUpdate();
}

void KivaneProcessor::setIHostApplication (Steinberg::FUnknown* host) { reaperHook.setIHostApplication (host); }

//==============================================================================
juce::String KivaneProcessor::projectKey()
{
    // With a project from reaperHook, the key is that project's address in hex, so every instance
    // in the project shares it without needing a stored id.
    if (auto* project = reaperHook.currentProject())
    {
        const auto address = reinterpret_cast<juce::pointer_sized_uint> (project);
        return "reaper:" + juce::String::toHexString (static_cast<juce::int64> (address));
    }

    {
        const juce::ScopedLock sl (stateLock);

        if (projectId.isNotEmpty())
            return projectId;
    }

    // The lock is released while the registry is asked, because neighbourProjectId takes other
    // instances' state locks. An id is adopted from the most recently active other instance within
    // adoptionWindowMs, so instances loaded together settle on one id; with no such instance, a
    // fresh Uuid is used.
    auto key = registry->neighbourProjectId (this, juce::Time::getMillisecondCounterHiRes());

    if (key.isEmpty())
        key = juce::Uuid().toString();

    const juce::ScopedLock sl (stateLock);

    // Checked again, since another call may have set the id while the lock was free; the first id
    // set is kept.
    if (projectId.isEmpty())
        projectId = key;

    return projectId;
}

//==============================================================================
juce::String KivaneProcessor::getDisplayName() const
{
    const juce::ScopedLock sl (stateLock);

    if (customName.isNotEmpty())
        return customName;

    if (trackName.isNotEmpty())
        return trackName;

    return "Kivane";
}

void KivaneProcessor::setCustomName (const juce::String& name)
{
    {
        const juce::ScopedLock sl (stateLock);
        // Trimmed, cut to maxCustomNameLength, then trimmed at the end again, since the cut can
        // leave trailing spaces.
        customName = name.trim().substring (0, maxCustomNameLength).trimEnd();
    }

    registry->triggerAsyncUpdate();
    notifyNonParameterStateChanged();
}

void KivaneProcessor::setGroup (const juce::String& name, int colour)
{
    {
        const juce::ScopedLock sl (stateLock);
        const auto newName = name.trim().substring (0, maxGroupNameLength).trimEnd();
        // A group with no name keeps no colour, so clearing the name also clears the colour.
        const auto newColour = newName.isNotEmpty() ? static_cast<juce::uint32> (colour) : 0u;

        // An unchanged group triggers no notification and no host update.
        if (newName == groupName && newColour == groupColour)
            return;

        groupName = newName;
        groupColour = newColour;
    }

    registry->triggerAsyncUpdate();
    notifyNonParameterStateChanged();
}

void KivaneProcessor::setLinked (bool shouldBeLinked)
{
    linked.store (shouldBeLinked);
    registry->triggerAsyncUpdate();
    notifyNonParameterStateChanged();
}

void KivaneProcessor::notifyNonParameterStateChanged()
{
    // The host is told only from the message thread; a call from any other thread reports nothing
    // to the host.
    if (onMessageThread())
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

float KivaneProcessor::xoverValue() const { return realValue (*parameters.getParameter (paramIDs::xover)); }

void KivaneProcessor::turnXoverOn() { setAsGesture (*parameters.getParameter (paramIDs::xover), 1.0f); }

//==============================================================================
void KivaneProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    auto* param = rangedParameterAt (*this, parameterIndex);

    if (param == nullptr)
        return;

    const auto id = param->getParameterID();

    if (id == paramIDs::bypass)
    {
        // Switched on by anything but the tray's Restore: no longer off by Bypass all.
        if (newValue < 0.5f && !bypassAllGuard.load() && bypassedByGroup.exchange (false))
            registry->triggerAsyncUpdate();

        return;
    }

    // Writes made by a link are not passed on again, which stops two linked instances from
    // bouncing a move between them. Other threads are ignored because linkGestures is used on the
    // message thread.
    if (applyingLink || !onMessageThread())
        return;

    const auto found =
        std::find_if (linkGestures.begin(), linkGestures.end(), [&] (const LinkGesture& g) { return g.paramID == id; });

    if (found == linkGestures.end())
        return;

    const auto octaves = (id == paramIDs::xoverHz);
    const auto value = param->convertFrom0to1 (newValue);
    // Pan and lows-pan move by the same offset; crossover frequency moves by the same number of
    // octaves. For example, 200 Hz to 400 Hz is +1 octave, so a peer at 1000 Hz goes to 2000 Hz.
    // lastValue is floored at 1 so that log2 stays finite.
    const auto difference =
        octaves ? std::log2 (value / juce::jmax (found->lastValue, 1.0f)) : value - found->lastValue;
    found->lastValue = value;

    const auto peers = found->peers;

    for (const auto& peerRef : peers)
    {
        auto* peer = peerRef.get();
        auto* peerParam = peer != nullptr ? peer->parameters.getParameter (id) : nullptr;

        if (peerParam == nullptr)
            continue;

        const auto current = realValue (*peerParam);
        const auto target = octaves ? current * std::exp2 (difference) : current + difference;
        // Each peer keeps its own position and is snapped to its own legal range, so a peer at its
        // limit stays there.
        const auto snapped = peerParam->getNormalisableRange().snapToLegalValue (target);

        const juce::ScopedValueSetter<bool> applying (peer->applyingLink, true);
        peerParam->setValueNotifyingHost (peerParam->convertTo0to1 (snapped));
    }
}

void KivaneProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (applyingLink || !onMessageThread())
        return;

    auto* param = rangedParameterAt (*this, parameterIndex);

    if (param == nullptr || !isLinkedParameter (param->getParameterID()))
        return;

    juce::String group;

    {
        const juce::ScopedLock sl (stateLock);
        group = groupName;
    }

    // Only an instance that is linked and in a named group opens link gestures.
    if (!linked.load() || group.isEmpty())
        return;

    LinkGesture gesture{ param->getParameterID(), realValue (*param), {} };

    // Peers are the other linked instances with the same project key and group name. Each peer
    // gets a gesture opened now, so the host sees the linked move as one gesture per instance.
    for (auto* peer : registry->instancesInProject (projectKey()))
    {
        if (peer == this || !peer->linked.load())
            continue;

        juce::String peerGroup;

        {
            const juce::ScopedLock sl (peer->stateLock);
            peerGroup = peer->groupName;
        }

        if (peerGroup != group)
            continue;

        gesture.peers.emplace_back (peer);

        if (auto* peerParam = peer->parameters.getParameter (gesture.paramID))
        {
            const juce::ScopedValueSetter<bool> applying (peer->applyingLink, true);
            peerParam->beginChangeGesture();
        }
    }

    // A gesture with no peers is not kept, so parameterValueChanged finds nothing to pass on.
    if (!gesture.peers.empty())
        linkGestures.push_back (std::move (gesture));
}

void KivaneProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (applyingLink || !onMessageThread())
        return;

    auto* param = rangedParameterAt (*this, parameterIndex);

    if (param == nullptr)
        return;

    const auto id = param->getParameterID();
    const auto found =
        std::find_if (linkGestures.begin(), linkGestures.end(), [&] (const LinkGesture& g) { return g.paramID == id; });

    if (found == linkGestures.end())
        return;

    // The gesture is removed from the list before the peers' ends run.
    const auto gesture = std::move (*found);
    linkGestures.erase (found);
    endPeerGestures (gesture);
}

//==============================================================================
void KivaneProcessor::scanPresets() { presets = scanAllPresets(); }

void KivaneProcessor::loadPreset (int index)
{
    if (!juce::isPositiveAndBelow (index, static_cast<int> (presets.size())))
        return;

    const auto entry = presets[static_cast<size_t> (index)];
    std::optional<PresetValues> values;

    if (entry.factory)
    {
        // A factory entry is matched by name and folder; a user entry is read from its file, and a
        // missing file loads nothing.
        for (const auto& preset : factoryPresets())
        {
            if (preset.name == entry.name && preset.folder == entry.folder)
            {
                values = preset.values;
                break;
            }
        }
    }
    else if (entry.file.existsAsFile())
    {
        values = readPresetFile (entry.file, parameters);
    }

    if (!values.has_value())
        return;

    // The whole preset becomes one undo step. The current preset is then set with the values
    // actually read, so a later save stores them.
    history.record ("Preset " + entry.name, [this, &values] { applyPresetValues (*values); });
    setCurrentPreset (entry.key(), entry.name, values);
}

void KivaneProcessor::stepPreset (int delta)
{
    scanPresets();

    const auto count = static_cast<int> (presets.size());

    if (count == 0)
        return;

    const auto current = std::find_if (presets.begin(), presets.end(),
                                       [key = presetKey] (const PresetEntry& e) { return e.key() == key; });

    if (current == presets.end())
    {
        // When the current preset is not in the list, stepping back starts at the last entry and
        // stepping forward at the first.
        loadPreset (delta <= 0 ? count - 1 : 0);
        return;
    }

    const auto index = static_cast<int> (std::distance (presets.begin(), current));
    // Wraps both ways: with 5 presets, index 0 and delta -1 give ((-1 % 5) + 5) % 5 = 4.
    loadPreset (((index + delta) % count + count) % count);
}

void KivaneProcessor::resetToDefault()
{
    const auto values = defaultPresetValues (parameters);
    history.record ("Reset", [this, &values] { applyPresetValues (values); });

    if (defaultPresetFile().existsAsFile())
        setCurrentPreset ({}, "Default", values);
    else
        setCurrentPreset ("factory:Init", "Init", values);
}

void KivaneProcessor::swap()
{
    auto* pan = parameters.getParameter (paramIDs::pan);
    auto* lowsPan = parameters.getParameter (paramIDs::lowsPan);

    // With both pans centred there is nothing to mirror, and no step is recorded.
    if (std::abs (realValue (*pan)) < swapThreshold && std::abs (realValue (*lowsPan)) < swapThreshold)
        return;

    history.record ("Swap",
                    [pan, lowsPan]
                    {
                        // Each off-centre pan is mirrored in place (0.3 becomes -0.3); the two
                        // pans are not exchanged with each other.
                        for (auto* param : { pan, lowsPan })
                        {
                            const auto value = realValue (*param);

                            if (std::abs (value) >= swapThreshold)
                                setAsGesture (*param, -value);
                        }
                    });
}

void KivaneProcessor::applyPresetValues (const PresetValues& values)
{
    for (const auto& [id, value] : values)
    {
        auto* param = parameters.getParameter (id);

        if (param == nullptr)
            continue;

        // Preset values are real values; comparing them in normalised form lets one tolerance
        // serve every parameter.
        const auto normalised = param->convertTo0to1 (value);

        if (std::abs (param->getValue() - normalised) >= presetTolerance)
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (normalised);
            param->endChangeGesture();
        }
    }
}

void KivaneProcessor::setCurrentPreset (const juce::String& key, const juce::String& name,
                                        std::optional<PresetValues> values)
{
    const juce::ScopedLock sl (sessionLock);

    // A restore still on its way to the message thread keeps this newer choice.
    if (pendingSession.has_value())
    {
        pendingSession->presetKey = key;
        pendingSession->presetName = name;
        pendingSession->presetValues = values;
    }

    presetKey = key;
    presetName = name;
    presetValues = std::move (values);
}

//==============================================================================
KivaneProcessor::Session KivaneProcessor::currentSession() const
{
    const juce::ScopedLock sl (sessionLock);

    // A restore that has not yet reached the message thread is what a save or the host sees.
    if (pendingSession.has_value())
        return *pendingSession;

    return { notes, presetKey, presetName, presetValues, uiScale, trayOpen, trayCompact };
}

void KivaneProcessor::setNotes (const juce::String& text)
{
    const juce::ScopedLock sl (sessionLock);
    notes = text;
}

void KivaneProcessor::setUiScale (float scale)
{
    const juce::ScopedLock sl (sessionLock);
    uiScale = scale;
}

void KivaneProcessor::setTrayOpen (bool open)
{
    const juce::ScopedLock sl (sessionLock);
    trayOpen = open;
}

void KivaneProcessor::setTrayCompact (bool compact)
{
    const juce::ScopedLock sl (sessionLock);
    trayCompact = compact;
}

void KivaneProcessor::writeSession (Session session)
{
    const juce::ScopedLock sl (sessionLock);
    // Clearing the waiting copy lets applyPendingSession tell that a later write has taken its
    // place.
    pendingSession.reset();
    notes = std::move (session.notes);
    presetKey = std::move (session.presetKey);
    presetName = std::move (session.presetName);
    presetValues = std::move (session.presetValues);
    uiScale = session.uiScale;
    trayOpen = session.trayOpen;
    trayCompact = session.trayCompact;
}

void KivaneProcessor::applyPendingSession()
{
    std::optional<Session> session;

    {
        const juce::ScopedLock sl (sessionLock);
        // Copied under the lock; writeSession then takes the lock again and clears the waiting
        // copy.
        session = pendingSession;
    }

    // Applied already, or overtaken by a restore on the message thread.
    if (!session.has_value())
        return;

    writeSession (std::move (*session));
    // Undo steps from before the restore would write values from a different state, so they are
    // dropped.
    history.clear();
    postEditorRefresh();
}

void KivaneProcessor::postEditorRefresh()
{
    // The refresh runs in a later message, and only if the editor still exists then and is a
    // KivaneEditor.
    if (auto* editor = getActiveEditor())
    {
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<juce::AudioProcessorEditor> (editor)]
            {
                if (auto* open = dynamic_cast<KivaneEditor*> (safe.getComponent()))
                    open->refreshEditorAfterLoad();
            });
    }
}

void KivaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    (void) projectKey();

    // projectKey, called just above, settles projectId before it is written below.
    auto state = parameters.copyState();

    // A restored tree carries its old "Session" child, and a block from elsewhere may carry
    // several: all of them go, so the one written below is the one a restore reads.
    for (auto previous = state.getChildWithName (sessionType); previous.isValid();
         previous = state.getChildWithName (sessionType))
        state.removeChild (previous, nullptr);

    // Each value is stored as the one a restore reproduces exactly.
    for (auto child : state)
    {
        if (!child.hasType (parameterType) || !child.hasProperty (valueKey))
            continue;

        if (auto* param = parameters.getParameter (child[idKey].toString()))
            child.setProperty (
                valueKey, static_cast<double> (settledValue (*param, static_cast<float> (child[valueKey]))), nullptr);
    }

    const auto current = currentSession();
    juce::ValueTree session (sessionType);

    session.setProperty ("notes", current.notes, nullptr);
    session.setProperty ("presetKey", current.presetKey, nullptr);
    session.setProperty ("presetName", current.presetName, nullptr);

    if (current.presetValues.has_value())
        session.setProperty ("presetValues", writePresetXml (current.presetName, *current.presetValues, parameters),
                             nullptr);

    session.setProperty ("scale", static_cast<double> (current.uiScale), nullptr);
    session.setProperty ("tray", current.trayOpen, nullptr);
    session.setProperty ("trayCompact", current.trayCompact, nullptr);

    {
        const juce::ScopedLock sl (stateLock);
        session.setProperty ("project", projectId, nullptr);
        session.setProperty ("name", customName, nullptr);
        session.setProperty ("group", groupName, nullptr);
        // A colour whose top byte is 0 is saved as empty text; on restore, getHexValue32 reads
        // empty text as 0.
        const auto hasColour = (groupColour >> 24) != 0;
        session.setProperty (
            "groupColour",
            hasColour ? juce::String::toHexString (static_cast<juce::int64> (groupColour)) : juce::String(), nullptr);
    }

    session.setProperty ("linked", linked.load(), nullptr);
    session.setProperty ("bypassedByGroup", bypassedByGroup.load(), nullptr);

    state.appendChild (session, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KivaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);

    // Data that fails to read, or whose root tag is not parameterTreeType, leaves the current
    // state unchanged.
    if (xml == nullptr || xml->getTagName() != parameterTreeType)
        return;

    applyState (juce::ValueTree::fromXml (*xml));
}

void KivaneProcessor::applyState (juce::ValueTree tree)
{
    // Each parameter's child gets the value that the replacement sets: a value that is no finite
    // number, or none, gives the default; a parameter without a child keeps its value and gets a
    // child that holds it, so the next save writes every value.
    std::array<bool, paramIDs::count> found{};

    for (auto child : tree)
    {
        const auto id = child[idKey].toString();
        auto* param = parameters.getParameter (id);

        if (param == nullptr)
            continue;

        // The value tree state would take any child that carries a parameter's id for that
        // parameter's; only a "PARAM" child is one.
        if (!child.hasType (parameterType))
        {
            child.removeProperty (idKey, nullptr);
            continue;
        }

        // Records which known parameters have a PARAM child; the missing ones get a child below.
        for (size_t i = 0; i < found.size(); ++i)
            found[i] = found[i] || id == paramIDs::all[i];

        const auto value = static_cast<double> (child[valueKey]);

        if (!child.hasProperty (valueKey) || !std::isfinite (value))
            child.setProperty (valueKey, static_cast<double> (param->convertFrom0to1 (param->getDefaultValue())),
                               nullptr);
        else if (std::abs (value) > largestFloat) // held within a float, which the parameter then limits
            child.setProperty (valueKey, std::copysign (largestFloat, value), nullptr);
    }

    for (size_t i = 0; i < found.size(); ++i)
    {
        if (found[i])
            continue;

        juce::ValueTree child (parameterType);
        child.setProperty (idKey, juce::String (paramIDs::all[i]), nullptr);
        // The raw values are real values, which is what a PARAM child's value holds.
        child.setProperty (valueKey, static_cast<double> (liveValues[i]->load()), nullptr);
        tree.appendChild (child, nullptr);
    }

    {
        // The guard is raised while the tree is replaced, so the restored bypass value does not
        // end Bypass all. The exchange puts back any outer guard afterwards.
        const auto wasGuarded = bypassAllGuard.exchange (true);
        parameters.replaceState (tree);
        bypassAllGuard.store (wasGuarded);
    }

    // Without a Session child this tree is invalid and every property reads as void: notes and key
    // are empty, the name is "Init", and the flags are false.
    const auto saved = tree.getChildWithName (sessionType);

    Session session;
    session.notes = saved.getProperty ("notes").toString();
    session.presetKey = saved.getProperty ("presetKey").toString();
    session.presetName = saved.hasProperty ("presetName") ? saved.getProperty ("presetName").toString() : "Init";

    if (saved.hasProperty ("presetValues"))
        session.presetValues = readPresetXml (saved.getProperty ("presetValues").toString(), parameters);

    if (saved.hasProperty ("scale"))
    {
        const auto scale = static_cast<double> (saved.getProperty ("scale"));
        // A NaN scale gives 1 and any other scale is limited to minScale..maxScale. Without the
        // property, the session's own default stays.
        session.uiScale = std::isnan (scale)
                              ? 1.0f
                              : static_cast<float> (
                                  juce::jlimit (static_cast<double> (minScale), static_cast<double> (maxScale), scale));
    }

    session.trayOpen = static_cast<bool> (saved.getProperty ("tray", false));
    session.trayCompact = static_cast<bool> (saved.getProperty ("trayCompact", false));

    {
        const auto project = saved.getProperty ("project").toString();
        const auto name = saved.getProperty ("name").toString().trim().substring (0, maxCustomNameLength).trimEnd();
        const auto group = saved.getProperty ("group").toString().trim().substring (0, maxGroupNameLength).trimEnd();
        const auto colour = static_cast<juce::uint32> (saved.getProperty ("groupColour").toString().getHexValue32());

        const juce::ScopedLock sl (stateLock);

        // An empty saved id keeps the current id, so a restore never drops an id already settled.
        if (project.isNotEmpty())
            projectId = project;

        customName = name;
        groupName = group;
        groupColour = group.isNotEmpty() ? colour : 0u;
    }

    linked.store (static_cast<bool> (saved.getProperty ("linked", false)));
    bypassedByGroup.store (static_cast<bool> (saved.getProperty ("bypassedByGroup", false)));

    // On the message thread, or with none, the session is written at once.
    if (mayActForMessageThread())
    {
        writeSession (std::move (session));
        history.clear();
        registry->triggerAsyncUpdate();
        postEditorRefresh();
        return;
    }

    // On a host thread the message thread may be reading these fields (and the history) right
    // now: they are handed over to it. Until then a save or the program name reads this copy.
    {
        const juce::ScopedLock sl (sessionLock);
        pendingSession = std::move (session);
    }

    registry->triggerAsyncUpdate();

    // The weak reference turns this into nothing if the processor is destroyed before the message
    // runs.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<KivaneProcessor> (this)]
        {
            if (auto* self = weak.get())
                self->applyPendingSession();
        });
}

//==============================================================================
void KivaneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    lastActiveMs.store (juce::Time::getMillisecondCounterHiRes());

    // Bypassed with a mono input, the left channel is copied to the right so both outputs carry
    // the signal. A buffer marked as cleared is left alone.
    if (getTotalNumInputChannels() < 2 && buffer.getNumChannels() >= 2 && buffer.getNumSamples() >= 1
        && !buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

void KivaneProcessor::prepareToPlay (double newSampleRate, int)
{
    signalPath.prepare (newSampleRate);
    // The rate is read back from the signal path after prepare rather than kept as given.
    sampleRate = signalPath.getSampleRate();

    // The meters start again from 0 for the new configuration.
    peakLeft.exchange (0.0f);
    peakRight.exchange (0.0f);

    (void) projectKey();
}

void KivaneProcessor::reset() { signalPath.reset(); }

SignalValues KivaneProcessor::readBlockValues() const noexcept
{
    const auto live = [this] (int i) { return liveValues[static_cast<size_t> (i)]->load (std::memory_order_relaxed); };
    const auto flag = [] (float v) { return v > 0.5f; }; // not a number reads as off

    SignalValues v;
    // Indices follow paramIDs::all: 0 pan, 1 lows-pan, 2 method, through 10 bypass. Each value is
    // limited to its range, so a stored pan of 3.0 reads as 1.0.
    v.pan = sanitise (live (0), 0.0f, -1.0f, 1.0f);
    v.lowsPan = sanitise (live (1), 0.0f, -1.0f, 1.0f);
    v.method = nearestIndex (live (2), static_cast<int> (Method::volume), 2);
    v.mode = nearestIndex (live (3), static_cast<int> (Mode::pan), 1);
    v.law = nearestIndex (live (4), static_cast<int> (Law::threeDb), 3);
    v.xover = flag (live (5));
    v.xoverHz = sanitise (live (6), xoverDefaultHz, SignalPath::xoverLimitLowHz, SignalPath::xoverLimitHighHz);
    v.maxDelay = sanitise (live (7), maxDelayDefaultMs, 0.0f, maxDelayLimitMs);
    v.delayBand = nearestIndex (live (8), static_cast<int> (DelayBand::both), 2);
    v.mono = flag (live (9));
    v.bypass = flag (live (10));
    return v;
}

void KivaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    // neighbourProjectId uses this time to find instances that were active recently.
    lastActiveMs.store (juce::Time::getMillisecondCounterHiRes());

    const auto values = readBlockValues();
    const auto numSamples = buffer.getNumSamples();

    // An empty block or one with fewer than two channels passes through untouched.
    if (numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    signalPath.setTargets (values);
    // The last argument tells the signal path whether the input has two channels.
    const auto peaks = signalPath.process (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples,
                                           getTotalNumInputChannels() >= 2);

    // Peaks only rise here; whoever reads them sets them back to 0.
    raisePeak (peakLeft, peaks.left);
    raisePeak (peakRight, peaks.right);
}
} // namespace kivane

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new kivane::KivaneProcessor(); }
