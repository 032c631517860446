#include "KivaneProcessor.h"

#include <cmath>

namespace kivane
{
namespace
{
    constexpr float twoPi = 6.2831853f;

    /** A glided value left below this distance from zero counts as off. */
    constexpr float amountThreshold = 1.0e-5f;

    /** A delay at or below this many samples is no delay at all. */
    constexpr float minDelaySamples = 1.0e-4f;

    /** Low-pass states smaller than this are flushed to zero after each block. */
    constexpr float denormalFloor = 1.0e-20f;

    /** A live value that is not a number falls back to the parameter's default; anything else is
        held inside the parameter's range, so no target can ever become non-finite. */
    float sanitise (float value, float fallback, float low, float high) noexcept
    {
        if (std::isnan (value))
            return fallback;
        return juce::jlimit (low, high, value);
    }

    int nearestIndex (float value, int fallback, int highest) noexcept
    {
        const auto v = sanitise (value, static_cast<float> (fallback), 0.0f, static_cast<float> (highest));
        return static_cast<int> (std::lround (v));
    }

    void raisePeak (std::atomic<float>& stored, float blockPeak) noexcept
    {
        auto current = stored.load (std::memory_order_relaxed);
        while (blockPeak > current && ! stored.compare_exchange_weak (current, blockPeak))
        {
        }
    }

    constexpr const char* listenedParameters[] = { paramIDs::pan, paramIDs::lowsPan, paramIDs::xoverHz,
                                                   paramIDs::bypass };
} // namespace

//==============================================================================
juce::AudioProcessor::BusesProperties KivaneProcessor::stereoBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

KivaneProcessor::KivaneProcessor()
    : juce::AudioProcessor (stereoBuses()),
      parameters (*this, nullptr, parameterTreeType, createLayout()),
      history (*this, parameters)
{
    registry = InstanceRegistry::shared();

    for (int i = 0; i < paramIDs::count; ++i)
        liveValues[static_cast<size_t> (i)] = parameters.getRawParameterValue (paramIDs::all[i]);

    applyPresetValues (defaultPresetValues());

    if (defaultPresetFile().existsAsFile())
    {
        presetName = "Default";
    }
    else
    {
        presetName = "Init";
        presetKey = "factory:Init";
    }

    presetValues = capturePresetValues (parameters);
    history.clear();

    addListener (static_cast<juce::AudioProcessorListener*> (this));

    for (const auto* id : listenedParameters)
        if (auto* param = parameters.getParameter (id))
            param->addListener (static_cast<juce::AudioProcessorParameter::Listener*> (this));

    registry->addInstance (this);
}

KivaneProcessor::~KivaneProcessor()
{
    registry->removeInstance (this);

    for (const auto* id : listenedParameters)
        if (auto* param = parameters.getParameter (id))
            param->removeListener (static_cast<juce::AudioProcessorParameter::Listener*> (this));

    removeListener (static_cast<juce::AudioProcessorListener*> (this));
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
const juce::String KivaneProcessor::getProgramName (int) { return presetName; }
void KivaneProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorParameter* KivaneProcessor::getBypassParameter() const
{
    return parameters.getParameter (paramIDs::bypass);
}

juce::AudioProcessorEditor* KivaneProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool KivaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

void KivaneProcessor::updateTrackProperties (const TrackProperties& properties)
{
    {
        const juce::ScopedLock sl (stateLock);
        trackName = properties.name.isNotEmpty() ? properties.name : juce::String();
        // JUCE reports an unknown track colour as transparent black.
        hasTrackColour = properties.colour != juce::Colours::transparentBlack;
        trackColour = properties.colour.getARGB();
    }

    registry->triggerAsyncUpdate();
}

void KivaneProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    reaperHook.setIHostApplication (host);
}

//==============================================================================
void KivaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState() flushes the parameter values into the tree under the state's own lock.
    const auto xml = parameters.copyState().createXml();

    if (xml != nullptr)
        copyXmlToBinary (*xml, destData);
}

void KivaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameterTreeType))
        return;

    parameters.replaceState (juce::ValueTree::fromXml (*xml));
    history.clear();
}

//==============================================================================
void KivaneProcessor::parameterValueChanged (int, float) {}
void KivaneProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) {}
void KivaneProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) {}

void KivaneProcessor::applyPresetValues (const PresetValues& values)
{
    for (const auto& [id, value] : values)
    {
        auto* param = parameters.getParameter (id);

        if (param == nullptr)
            continue;

        const auto normalised = param->convertTo0to1 (value);

        if (param->getValue() != normalised)
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (normalised);
            param->endChangeGesture();
        }
    }
}

//==============================================================================
void KivaneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    lastActiveMs.store (juce::Time::getMillisecondCounterHiRes());

    if (getTotalNumInputChannels() < 2 && buffer.getNumChannels() >= 2 && buffer.getNumSamples() >= 1
        && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

void KivaneProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = (std::isnan (newSampleRate) || newSampleRate < minSampleRate) ? minSampleRate : newSampleRate;

    const auto r = static_cast<float> (sampleRate);
    smoothing = 1.0f - std::exp (-1.0f / (r * glideSeconds));

    lowState = {};
    primed = false;

    for (auto& ring : rings)
        ring.fill (0.0f);

    writeIndex = 0;
    peakLeft.exchange (0.0f);
    peakRight.exchange (0.0f);
}

KivaneProcessor::BlockValues KivaneProcessor::readBlockValues() const noexcept
{
    const auto live = [this] (int i) { return liveValues[static_cast<size_t> (i)]->load (std::memory_order_relaxed); };
    const auto flag = [] (float v) { return v > 0.5f; }; // not a number reads as off

    BlockValues v {};
    v.pan = sanitise (live (0), 0.0f, -1.0f, 1.0f);
    v.lowsPan = sanitise (live (1), 0.0f, -1.0f, 1.0f);
    v.method = nearestIndex (live (2), static_cast<int> (Method::volume), 2);
    v.mode = nearestIndex (live (3), static_cast<int> (Mode::pan), 1);
    v.law = nearestIndex (live (4), static_cast<int> (Law::threeDb), 3);
    v.xover = flag (live (5));
    v.xoverHz = sanitise (live (6), xoverDefaultHz, xoverLimitLowHz, xoverLimitHighHz);
    v.maxDelay = sanitise (live (7), maxDelayDefaultMs, 0.0f, maxDelayLimitMs);
    v.delayBand = nearestIndex (live (8), static_cast<int> (DelayBand::both), 2);
    v.mono = flag (live (9));
    v.bypass = flag (live (10));
    return v;
}

void KivaneProcessor::computeTargets (const BlockValues& v, GainMatrix& highsTarget, GainMatrix& lowsTarget,
                                      std::array<float, 4>& delayTarget, float& monoTarget,
                                      float& bypassTarget) noexcept
{
    const auto method = static_cast<Method> (v.method);
    const auto law = static_cast<Law> (v.law);
    const auto mode = static_cast<Mode> (v.mode);
    const auto band = static_cast<DelayBand> (v.delayBand);
    const auto q = v.xover ? v.lowsPan : v.pan;
    const auto r = static_cast<float> (sampleRate);

    if (method == Method::delay)
    {
        highsTarget = identityMatrix;
        lowsTarget = identityMatrix;
    }
    else
    {
        highsTarget = panMatrix (v.pan, law, mode);
        lowsTarget = panMatrix (q, law, mode);
    }

    delayTarget = {};

    if (method != Method::volume)
    {
        const auto toSamples = [r] (float ms) { return juce::jmin (ms * r * 0.001f, maxRingDelaySamples); };

        if (band == DelayBand::lows || band == DelayBand::both)
        {
            const auto pair = delayPair (q, v.maxDelay);
            delayTarget[0] = toSamples (pair.left);
            delayTarget[1] = toSamples (pair.right);
        }

        if (band == DelayBand::both || band == DelayBand::highs)
        {
            const auto pair = delayPair (v.pan, v.maxDelay);
            delayTarget[2] = toSamples (pair.left);
            delayTarget[3] = toSamples (pair.right);
        }
    }

    xoverCoefTarget = 1.0f - std::exp (-twoPi * v.xoverHz / r);
    monoTarget = v.mono ? 1.0f : 0.0f;
    bypassTarget = v.bypass ? 1.0f : 0.0f;
}

float KivaneProcessor::readRing (int ring, float delay) const noexcept
{
    const auto n = juce::jmax (1, static_cast<int> (delay));
    const auto x = delay - static_cast<float> (n - 1);
    const auto& samples = rings[static_cast<size_t> (ring)];
    const auto at = [&] (int age) { return samples[static_cast<size_t> ((writeIndex - 1 - age) & (ringSize - 1))]; };

    const auto y0 = at (n - 1);
    const auto y1 = at (n);
    const auto y2 = at (n + 1);
    const auto y3 = at (n + 2);

    return -(x - 1.0f) * (x - 2.0f) * (x - 3.0f) / 6.0f * y0 + x * (x - 2.0f) * (x - 3.0f) / 2.0f * y1
           - x * (x - 1.0f) * (x - 3.0f) / 2.0f * y2 + x * (x - 1.0f) * (x - 2.0f) / 6.0f * y3;
}

void KivaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    lastActiveMs.store (juce::Time::getMillisecondCounterHiRes());

    const auto values = readBlockValues();
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    GainMatrix highsTarget, lowsTarget;
    std::array<float, 4> delayTarget;
    float monoTarget = 0.0f, bypassTarget = 0.0f;
    computeTargets (values, highsTarget, lowsTarget, delayTarget, monoTarget, bypassTarget);

    if (! primed)
    {
        highsMatrix = highsTarget;
        lowsMatrix = lowsTarget;
        delaySamples = delayTarget;
        monoAmount = monoTarget;
        bypassAmount = bypassTarget;
        xoverCoef = xoverCoefTarget;
        primed = true;
    }

    const auto c = smoothing;
    const auto stereoInput = getTotalNumInputChannels() >= 2;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    float blockPeakL = 0.0f, blockPeakR = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        for (size_t k = 0; k < 4; ++k)
        {
            highsMatrix[k] += (highsTarget[k] - highsMatrix[k]) * c;
            lowsMatrix[k] += (lowsTarget[k] - lowsMatrix[k]) * c;
            delaySamples[k] += (delayTarget[k] - delaySamples[k]) * c;
        }

        monoAmount += (monoTarget - monoAmount) * c;
        bypassAmount += (bypassTarget - bypassAmount) * c;
        xoverCoef += (xoverCoefTarget - xoverCoef) * c;

        const auto inL = left[i];
        const auto inR = stereoInput ? right[i] : inL;

        lowState[0] += xoverCoef * (inL - lowState[0]);
        lowState[1] += xoverCoef * (inR - lowState[1]);
        const auto lowL = lowState[0];
        const auto lowR = lowState[1];
        const auto highL = inL - lowL;
        const auto highR = inR - lowR;

        std::array<float, 4> bands { lowsMatrix[0] * lowL + lowsMatrix[1] * lowR,
                                     lowsMatrix[2] * lowL + lowsMatrix[3] * lowR,
                                     highsMatrix[0] * highL + highsMatrix[1] * highR,
                                     highsMatrix[2] * highL + highsMatrix[3] * highR };

        for (size_t k = 0; k < 4; ++k)
            rings[k][static_cast<size_t> (writeIndex)] = bands[k];

        writeIndex = (writeIndex + 1) & (ringSize - 1);

        for (size_t k = 0; k < 4; ++k)
            if (delaySamples[k] > minDelaySamples)
                bands[k] = readRing (static_cast<int> (k), delaySamples[k]);

        auto outL = bands[0] + bands[2];
        auto outR = bands[1] + bands[3];

        if (monoAmount > amountThreshold)
        {
            const auto mid = (outL + outR) * 0.5f;
            outL += monoAmount * (mid - outL);
            outR += monoAmount * (mid - outR);
        }

        if (bypassAmount > amountThreshold)
        {
            outL += bypassAmount * (inL - outL);
            outR += bypassAmount * (inR - outR);
        }

        left[i] = outL;
        right[i] = outR;

        blockPeakL = juce::jmax (blockPeakL, std::abs (outL));
        blockPeakR = juce::jmax (blockPeakR, std::abs (outR));
    }

    for (auto& state : lowState)
        if (std::abs (state) < denormalFloor)
            state = 0.0f;

    raisePeak (peakLeft, blockPeakL);
    raisePeak (peakRight, blockPeakR);
}
} // namespace kivane

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new kivane::KivaneProcessor();
}
