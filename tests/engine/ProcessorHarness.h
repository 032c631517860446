/*
 * Test support that drives a real processor as a host would and builds reference signals.
 * ProcessorHarness sets and reads parameters in real units and prepares the processor. It can
 * switch the bus layout to mono in, stereo out, and runs whole buffers in blocks. noise gives
 * reproducible input, and splitBands gives the band split to compare the output against.
 */
#pragma once

#include "engine/KivaneProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <random>
#include <vector>

namespace kivane::testing
{
/** Drives a real processor the way a host does: sets parameters by their real values, prepares it
    and runs buffers through it. */
struct ProcessorHarness
{
    KivaneProcessor processor;
    juce::MidiBuffer midi;

    // Converts the real value to the normalised 0–1 range before setting it and notifying the
    // host.
    void set (const char* id, float realValue)
    {
        auto* param = processor.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (realValue));
    }

    float get (const char* id)
    {
        auto* param = processor.parameters.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }

    // Sets the rate and block size before prepareToPlay, so the processor already reports them
    // while it prepares.
    void prepare (double rate, int blockSize = 512)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    void useMonoInput()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
    }

    /** Processes the whole buffer in blocks of the given size. */
    void process (juce::AudioBuffer<float>& buffer, int blockSize = 512)
    {
        // Example: 1000 samples with blocks of 512 gives a block of 512 and then one of 488.
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto n = juce::jmin (blockSize, buffer.getNumSamples() - start);
            // The block refers to the buffer's own memory at offset start, so processing writes
            // back in place.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            processor.processBlock (block, midi);
        }
    }
};

inline juce::AudioBuffer<float> noise (int numSamples, unsigned seed = 1, int channels = 2)
{
    // A fixed seed gives the same samples on every run, uniform in [-0.5, 0.5].
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (channels, numSamples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, dist (rng));

    return buffer;
}

/** The one-pole split the engine applies at a fixed crossover: lows, then highs = input - lows. */
inline std::pair<std::vector<float>, std::vector<float>> splitBands (const float* input, int numSamples, float hz,
                                                                     double rate)
{
    // At 1500 Hz and a rate of 48000, 2π·1500/48000 ≈ 0.196, so coef ≈ 1 − 0.822 ≈ 0.178.
    const auto coef = 1.0f - std::exp (-2.0f * 3.1415927f * hz / static_cast<float> (rate));
    std::vector<float> lows (static_cast<size_t> (numSamples)), highs (static_cast<size_t> (numSamples));
    float state = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        state += coef * (input[i] - state);
        lows[static_cast<size_t> (i)] = state;
        // The highs are the input minus the lows, so the two bands sum back to the input up to
        // float rounding.
        highs[static_cast<size_t> (i)] = input[i] - state;
    }

    return { lows, highs };
}
} // namespace kivane::testing
