/*
 * Reads and writes WAV files for the test host, resamples a whole clip in memory and measures each
 * channel's peak. Each function reports failure as a juce::Result with a message naming the file
 * instead of throwing. readWav fills an AudioClip, resampled maps it to another rate, and writeWav
 * writes through a temporary file next to the target.
 */
#include "AudioFiles.h"

#include <cmath>
#include <limits>
#include <memory>

namespace kivane::host
{
juce::Result readWav (const juce::File& file, AudioClip& clip)
{
    if (!file.existsAsFile())
        return juce::Result::fail ("input file not found: " + file.getFullPathName());

    juce::WavAudioFormat wav;
    // The reader takes ownership of the released input stream.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return juce::Result::fail ("cannot read WAV file: " + file.getFullPathName());

    if (reader->numChannels == 0 || reader->sampleRate <= 0.0)
        return juce::Result::fail ("WAV file holds no audio: " + file.getFullPathName());

    // lengthInSamples is 64-bit, while AudioBuffer sizes are int.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        return juce::Result::fail ("WAV file is too long: " + file.getFullPathName());

    const auto numFrames = static_cast<int> (reader->lengthInSamples);
    // The clip is resized before the read, so on a later failure it still holds the new size.
    clip.samples.setSize (static_cast<int> (reader->numChannels), numFrames);
    clip.sampleRate = reader->sampleRate;

    if (!reader->read (&clip.samples, 0, numFrames, 0, true, true))
        return juce::Result::fail ("cannot read WAV file: " + file.getFullPathName());

    return juce::Result::ok();
}

AudioClip resampled (const AudioClip& clip, double targetRate)
{
    // Exact comparison: rates that differ by any amount are resampled.
    if (clip.sampleRate == targetRate)
        return clip;

    const auto ratio = clip.sampleRate / targetRate; // input samples per output sample
    const auto inFrames = clip.samples.getNumSamples();
    // For example, 44100 frames at 44100 Hz taken to 48000 Hz give ratio 0.91875 and 48000 output
    // frames.
    const auto outFrames = static_cast<int> (std::llround (inFrames / ratio));

    // The interpolator reads a little past the last sample it is asked for: pad with silence.
    constexpr int padding = 8;
    juce::AudioBuffer<float> padded (clip.samples.getNumChannels(),
                                     static_cast<int> (std::ceil (outFrames * ratio)) + padding);
    padded.clear();

    for (int ch = 0; ch < clip.samples.getNumChannels(); ++ch)
        padded.copyFrom (ch, 0, clip.samples, ch, 0, inFrames);

    AudioClip result;
    result.sampleRate = targetRate;
    result.samples.setSize (clip.samples.getNumChannels(), outFrames);

    for (int ch = 0; ch < clip.samples.getNumChannels(); ++ch)
    {
        // A fresh interpolator for each channel, so no state carries from one channel into the
        // next.
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, padded.getReadPointer (ch), result.samples.getWritePointer (ch), outFrames);
    }

    return result;
}

juce::Result writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                       OutputFormat format)
{
    if (!file.getParentDirectory().isDirectory())
        return juce::Result::fail ("output folder does not exist: " + file.getParentDirectory().getFullPathName());

    // Write next to the target and move into place, so that a failed write leaves no half file.
    const juce::TemporaryFile temporary (file);
    juce::WavAudioFormat wav;
    const auto bits = format == OutputFormat::pcm24 ? 24 : 32; // JUCE writes 32-bit WAVs as float

    {
        auto stream = temporary.getFile().createOutputStream();

        if (stream == nullptr)
            return juce::Result::fail ("cannot write output file: " + file.getFullPathName());

        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, static_cast<unsigned int> (samples.getNumChannels()), bits, {}, 0));

        if (writer == nullptr)
            return juce::Result::fail ("cannot write a WAV file with this rate and channel count: "
                                       + file.getFullPathName());

        // Ownership passes to the writer only after it was created.
        stream.release(); // the writer owns the stream now

        if (!writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
            return juce::Result::fail ("cannot write output file: " + file.getFullPathName());
    }

    // The writer was destroyed at the end of the block above, closing the temporary file before it
    // replaces the target.
    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write output file: " + file.getFullPathName());

    return juce::Result::ok();
}

std::vector<ChannelPeak> measurePeaks (const juce::AudioBuffer<float>& samples)
{
    std::vector<ChannelPeak> peaks (static_cast<size_t> (samples.getNumChannels()));

    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
    {
        auto& result = peaks[static_cast<size_t> (ch)];
        const auto* data = samples.getReadPointer (ch);

        // Non-finite samples are only counted, never compared. For example, {0.5, -0.8, NaN} gives
        // peak 0.8 and nonFinite 1; a buffer with no samples gives peak 0.
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            if (!std::isfinite (data[i]))
                ++result.nonFinite;
            else
                result.peak = juce::jmax (result.peak, std::abs (data[i]));
        }
    }

    return peaks;
}
} // namespace kivane::host
