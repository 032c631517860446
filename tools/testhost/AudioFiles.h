#pragma once

#include "HostOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace kivane::host
{
/** A whole audio file in memory with its sample rate. */
struct AudioClip
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

/** Reads a WAV file. Gives an error text when the file is missing, is not a WAV file or holds
    no channels. */
juce::Result readWav (const juce::File& file, AudioClip& clip);

/** Converts a clip to another sample rate (Lagrange interpolation); the length scales with the
    rates. A clip at the target rate is returned unchanged. */
AudioClip resampled (const AudioClip& clip, double targetRate);

/** Writes the buffer as a WAV file, replacing the file. */
juce::Result writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                       OutputFormat format);

/** The largest absolute sample of each channel, and how many samples are not finite. */
struct ChannelPeak
{
    float peak = 0.0f;
    int nonFinite = 0;
};

std::vector<ChannelPeak> measurePeaks (const juce::AudioBuffer<float>& samples);
} // namespace kivane::host
