#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kivane
{
/** The IDs of the eleven parameters, in the order the host sees them. */
namespace paramIDs
{
    inline constexpr const char* pan = "pan";
    inline constexpr const char* lowsPan = "lowsPan";
    inline constexpr const char* method = "method";
    inline constexpr const char* mode = "mode";
    inline constexpr const char* law = "law";
    inline constexpr const char* xover = "xover";
    inline constexpr const char* xoverHz = "xoverHz";
    inline constexpr const char* maxDelay = "maxDelay";
    inline constexpr const char* delayBand = "delayBand";
    inline constexpr const char* mono = "mono";
    inline constexpr const char* bypass = "bypass";

    inline constexpr int count = 11;
    inline constexpr const char* all[count] = { pan,     lowsPan,  method,    mode, law,   xover,
                                                xoverHz, maxDelay, delayBand, mono, bypass };
} // namespace paramIDs

/** Version hint carried by every parameter ID. */
inline constexpr int parameterVersionHint = 1;

/** The tree type of the parameters' value tree. */
inline constexpr const char* parameterTreeType = "KIVANE";

enum class Method
{
    volume = 0,
    both = 1,
    delay = 2
};
enum class Mode
{
    pan = 0,
    balance = 1
};
enum class Law
{
    linear = 0,
    threeDb = 1,
    fourHalfDb = 2,
    sixDb = 3
};
enum class DelayBand
{
    lows = 0,
    both = 1,
    highs = 2
};

/** Frequency range of the crossover, in hertz, and its default. */
inline constexpr float xoverMinHz = 20.0f;
inline constexpr float xoverMaxHz = 20000.0f;
inline constexpr float xoverDefaultHz = 1500.0f;

/** Range of the maximum delay, in milliseconds, with its step and default. */
inline constexpr float maxDelayLimitMs = 2.0f;
inline constexpr float maxDelayStepMs = 0.01f;
inline constexpr float maxDelayDefaultMs = 0.5f;

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** The crossover's logarithmic range: f = 20 x 1000^v. */
juce::NormalisableRange<float> xoverRange();

// Value texts and parsers, shared by hosts (through the parameters) and by the editor.
juce::String panToText (float value);
float textToPan (const juce::String& text);
juce::String xoverToText (float hertz);
float textToXover (const juce::String& text);
juce::String maxDelayToText (float milliseconds);
float textToMaxDelay (const juce::String& text);
} // namespace kivane
