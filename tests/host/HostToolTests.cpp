// The plug-in as a DAW runs it: the test host (kivane-host) loads the freshly built VST3 bundle,
// reports on it, sets its parameters, runs audio through it and saves and restores its state.

#include "HostRun.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace
{
using kivane::testing::HostRun;
using kivane::testing::runHost;

// Path of the VST3 bundle under test, taken from a macro given at build time; each test passes it
// as the second argument of every host command.
const juce::String bundle{ KIVANE_VST3_BUNDLE };

// One WAV file as read back: the samples plus the format facts the tests check. All fields stay at
// their zero defaults when the file cannot be read.
struct WavClip
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

// Writes the buffer as a 32-bit WAV at the given rate, replacing any file already there. The
// ASSERT macros here only leave this helper, so callers see a failure through gtest and not
// through a return value.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    // JUCE's output streams append to an existing file, so an older clip from the same test folder
    // would otherwise stay in front of the new one.
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (samples.getNumChannels()), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // Once the writer exists it owns the stream. The stream is released only after the check, so a
    // failed writer leaves it with the unique_ptr to delete.
    stream.release();
    // The WAV header is finished when the writer is destroyed at the end of this function, so the
    // file is complete only after the call returns.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

// Reads a WAV file of any bit depth into float samples. An unreadable or missing file gives an
// empty clip (no channels, rate 0), which the callers' channel and length checks then catch.
WavClip readWav (const juce::File& file)
{
    WavClip clip;
    juce::WavAudioFormat wav;
    // With the second argument true the format deletes the stream itself if it cannot make a
    // reader, so nothing leaks on a bad file.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return clip;

    clip.sampleRate = reader->sampleRate;
    clip.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    clip.isFloat = reader->usesFloatingPointData;
    clip.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&clip.samples, 0, clip.samples.getNumSamples(), 0, true, true);
    return clip;
}

/** Deterministic noise, different in each channel. */
juce::AudioBuffer<float> noise (int numChannels, int numFrames, float level = 0.5f)
{
    // Always seeded with 1234, so every call with the same sizes and level gives the same samples,
    // and a rerun of a failing test sees the same input.
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    juce::Random random (1234);

    // One generator runs on through all channels, so channel 1 continues the sequence after
    // channel 0 and differs from it. With level 0.5 every sample lies in [-0.5, 0.5).
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

// Largest absolute sample of one channel over the whole buffer. Exactly 0.0 only when every sample
// is zero.
float peakOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}

// Counts NaN and infinite samples across all channels. A correct render must give 0.
int countNonFinite (const juce::AudioBuffer<float>& buffer)
{
    int count = 0;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            count += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;

    return count;
}

// Index of the sample with the largest magnitude in one channel. The strict comparison keeps the
// earliest index on ties, and an empty or silent channel gives 0.
int indexOfPeak (const juce::AudioBuffer<float>& buffer, int channel)
{
    int best = 0;

    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;

    return best;
}

/** Each test works in a folder of its own. */
class HostTool : public ::testing::Test
{
protected:
    // A fresh folder under the temp directory, named with a new UUID so that parallel or repeated
    // runs never share files. The ASSERT stops the test if it cannot be made.
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("kivane-host-tests-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
    }

    // Removes the folder and everything the host wrote into it, also after a failed test.
    void TearDown() override { folder.deleteRecursively(); }

    // Full path of a file in this test's folder, for passing on the host's command line.
    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    juce::File folder;
};

//==============================================================================
TEST_F (HostTool, InfoReportsIdentityProgramAndBuses)
{
    // With only "info" and the bundle, the host loads a fresh instance and prints its identity,
    // program, buses and parameters.
    const auto run = runHost ({ "info", bundle });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_EQ (run.valueOf ("name"), "Kivane");
    EXPECT_EQ (run.valueOf ("vendor"), "Tolvarin");
    EXPECT_EQ (run.valueOf ("version"), "0.1.0");
    EXPECT_EQ (run.valueOf ("format"), "VST3");

    // The category is printed as one value with parts joined by "|"; only the presence of these
    // two parts is required, not their order or the absence of others.
    const auto categories = juce::StringArray::fromTokens (run.valueOf ("category"), "|", {});
    EXPECT_TRUE (categories.contains ("Fx")) << run.valueOf ("category");
    EXPECT_TRUE (categories.contains ("Spatial")) << run.valueOf ("category");

    // A new instance without a default preset file carries the factory preset "Init".
    EXPECT_EQ (run.valueOf ("program"), "Init");

    // Each bus line reads direction, index, name, layout, channel count and state, so the joined
    // text pins a stereo input and a stereo output, both enabled.
    const auto buses = run.linesOf ("bus");
    ASSERT_EQ (buses.size(), 2u) << run.output;
    EXPECT_EQ (buses[0].joinIntoString ("|"), "input|0|Input|Stereo|2|enabled");
    EXPECT_EQ (buses[1].joinIntoString ("|"), "output|0|Output|Stereo|2|enabled");
}

// Hosts store automation and saved values under these VST3 parameter ids: they must never change.
TEST_F (HostTool, InfoListsTheElevenParametersInOrder)
{
    struct Expected
    {
        const char* vst3Id;
        const char* name;
        const char* defaultText;
    };

    // In the host's parameter order. The default text of each entry is also the current text
    // expected of a fresh instance.
    const Expected expected[] = {
        { "110749", "Pan", "C" },
        { "357390462", "Lows Pan", "C" },
        { "1069928673", "Method", "Volume" },
        { "3357091", "Mode", "Pan" },
        { "106914", "Pan Law", "3 dB" },
        { "114245964", "X-Over", "Off" },
        { "268707710", "Crossover", "1.50 kHz" },
        { "382722687", "Max Delay", "0.50 ms" },
        { "1677834840", "Delay Band", "Both" },
        { "3357411", "Mono", "Off" },
        { "773352680", "Bypass", "Off" },
    };

    const auto run = runHost ({ "info", bundle });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.valueOf ("parameters"), "11");

    const auto params = run.linesOf ("param");
    // Exactly eleven lines, so a parameter added, removed or moved shows up here first.
    ASSERT_EQ (params.size(), std::size (expected)) << run.output;

    for (size_t i = 0; i < params.size(); ++i)
    {
        // index, id, name, default value, default text, current text, current value
        const auto& p = params[i];
        SCOPED_TRACE (p.joinIntoString (" | ").toStdString());
        ASSERT_EQ (p.size(), 7);

        EXPECT_EQ (p[0], juce::String (static_cast<int> (i)));
        EXPECT_EQ (p[1], expected[i].vst3Id);
        EXPECT_EQ (p[2], expected[i].name);
        EXPECT_EQ (p[4], expected[i].defaultText);
        EXPECT_EQ (p[5], expected[i].defaultText);
        // A fresh instance must sit at its defaults, so the current normalised value equals the
        // default one, compared as printed text.
        EXPECT_EQ (p[6], p[3]);
    }
}

TEST_F (HostTool, SetTakesValueTextsChoicesAndIndices)
{
    struct Case
    {
        const char* setting;
        int index;
        const char* text;
    };

    // The host accepts display texts in several spellings, choice names and indices. Values out of
    // range are clamped, not rejected: "pan=150" shows "R 100%" and "xoverHz=50k" shows the top of
    // the range, "20.0 kHz".
    const Case cases[] = {
        { "pan=L 40", 0, "L 40%" },           { "pan=25", 0, "R 25%" },           { "pan=150", 0, "R 100%" },
        { "lowsPan=40 L", 1, "L 40%" },       { "method=Both", 2, "Both" },       { "method=2", 2, "Delay" },
        { "mode=balance", 3, "Balance" },     { "law=6 dB", 4, "6 dB" },          { "xover=On", 5, "On" },
        { "xoverHz=2k", 6, "2.00 kHz" },      { "xoverHz=800", 6, "800 Hz" },     { "xoverHz=50k", 6, "20.0 kHz" },
        { "xoverHz=1000 Hz", 6, "1.00 kHz" }, { "xoverHz=9.99k", 6, "9.99 kHz" }, { "xoverHz=10.0 kHz", 6, "10.0 kHz" },
        { "maxDelay=1.234", 7, "1.23 ms" },   { "delayBand=Highs", 8, "Highs" },  { "mono=1", 9, "On" },
        { "773352680=On", 10, "On" }, // by the VST3 id that info prints
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting);
        const auto run = runHost ({ "info", bundle, "--set", c.setting });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto params = run.linesOf ("param");
        ASSERT_EQ (params.size(), 11u);
        // Field 5 of a param line is the current text after the setting was applied.
        EXPECT_EQ (params[static_cast<size_t> (c.index)][5], c.text);
    }
}

TEST_F (HostTool, FailuresExitWithAClearMessage)
{
    // A file with a .wav name but text inside, for the case that must fail on reading rather than
    // on finding the file.
    const auto notAWav = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notAWav.replaceWithText ("not audio"));
    const auto junkModule = folder.getChildFile ("Junk.vst3");
    // A bundle laid out like a Linux VST3 with an empty library inside, so loading, not finding,
    // is what fails.
    ASSERT_TRUE (junkModule.getChildFile ("Contents/x86_64-linux/Junk.so").create());
    const auto out = path ("out.wav");

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };

    // By these cases, exit code 1 marks a failure while running (missing files, unloadable
    // modules, bad values) and 2 a malformed command line, including options given to the wrong
    // command.
    const Case cases[] = {
        { { "info", path ("Missing.vst3") }, 1, "bundle not found" },
        { { "info", junkModule.getFullPathName() }, 1, "not a loadable VST3 module" },
        { { "info", folder.getFullPathName() }, 1, "not a loadable VST3 module" },
        { { "info", bundle, "--set", "volume=1" }, 1, "unknown parameter id 'volume'" },
        { { "info", bundle, "--set", "method=Bth" }, 1, "'Bth' is not a value of Method" },
        { { "info", bundle, "--set", "mono=2" }, 1, "'2' is not a value of Mono" },
        { { "info", bundle, "--state-in", path ("missing.state") }, 1, "cannot read state file" },
        { { "render", bundle, "--in", notAWav.getFullPathName(), "--out", out }, 1, "cannot read WAV file" },
        { { "render", bundle, "--in", path ("missing.wav"), "--out", out }, 1, "input file not found" },
        { { "render", bundle, "--demo", "--out", path ("no/such/folder/out.wav") }, 1, "output folder does not exist" },
        { { "render", bundle, "--demo" }, 2, "render needs --out" },
        { { "render", bundle, "--demo", "--in", notAWav.getFullPathName(), "--out", out }, 2, "exactly one source" },
        { { "render", bundle, "--demo", "--out", out, "--block", "0" }, 2, "--block takes" },
        { { "render", bundle, "--demo", "--out", out, "--rate", "fast" }, 2, "--rate takes" },
        { { "info", bundle, "--set", "pan" }, 2, "--set takes id=value" },
        { { "info", bundle, "--demo" }, 2, "belongs to the render command" },
        { { "info", bundle, "--size", "800x600" }, 2, "belongs to the editor command" },
        { { "info", bundle, "--busy" }, 2, "belongs to the editor command" },
        { { "render", bundle, "--demo", "--out", out, "--png", path ("out.png") }, 2, "belongs to the editor command" },
        { { "editor", bundle, "--size", "800" }, 2, "--size takes" },
        { { "editor", bundle, "--size", "0x600" }, 2, "--size takes" },
        { { "editor", bundle, "--drag-corner", "left,up" }, 2, "--drag-corner takes" },
        { { "editor", bundle, "--click", "-3,40" }, 2, "--click takes" },
        { { "editor", bundle, "--click-item", "40" }, 2, "--click-item takes" },
        { { "editor", bundle, "--key", "hyper+z" }, 2, "--key takes" },
        { { "editor", bundle, "--key", "ctrl+" }, 2, "--key takes" },
        { { "play", bundle }, 2, "unknown command" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        const auto run = runHost (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        // No failing run may leave an output file behind, not even a partial one; the checks are
        // on all cases, so one that wrote out.wav would also fail every later case.
        EXPECT_FALSE (juce::File (out).exists());
    }
}

//==============================================================================
// A hard pan in Balance mode with the linear law keeps the near channel as it is and silences the
// far one, at every rate and whatever the blocks the host hands over.
TEST_F (HostTool, HardBalanceSilencesTheFarChannelAtAnyRateAndBlockSize)
{
    struct Case
    {
        double rate;
        juce::StringArray blockArgs;
        const char* pan;
        int farChannel;
    };

    const Case cases[] = {
        { 8000.0, { "--block", "1" }, "L 100", 1 },
        { 11025.0, { "--block", "7" }, "R 100", 0 },
        { 22050.0, { "--vary-blocks", "--block", "333" }, "L 100", 1 },
        { 44100.0, { "--block", "8192" }, "R 100", 0 },
        { 96000.0, { "--vary-blocks", "--block", "8192" }, "R 100", 0 },
        { 384000.0, { "--block", "333" }, "L 100", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz " + c.blockArgs.joinIntoString (" ") + " pan " + c.pan);

        // A fifth of a second at each rate, e.g. 44100 / 5 = 8820 frames, which is why the report
        // must say 0.200000 seconds whatever the rate.
        const auto numFrames = static_cast<int> (c.rate / 5.0); // a fifth of a second
        const auto input = noise (2, numFrames);
        const auto in = folder.getChildFile ("in.wav");
        const auto out = folder.getChildFile ("out.wav");
        writeWav (in, input, c.rate);

        juce::StringArray args{ "render", bundle, "--in", in.getFullPathName(), "--out", out.getFullPathName() };
        args.addArray (c.blockArgs);
        args.addArray ({ "--set", juce::String ("pan=") + c.pan, "--set", "law=Linear", "--set", "mode=Balance" });

        const auto run = runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto output = readWav (out);
        ASSERT_EQ (output.samples.getNumChannels(), 2);
        ASSERT_EQ (output.samples.getNumSamples(), numFrames);
        EXPECT_EQ (output.sampleRate, c.rate);
        EXPECT_EQ (countNonFinite (output.samples), 0);

        const auto nearChannel = 1 - c.farChannel;
        // Exactly zero, not merely quiet: with the linear law a hard pan must give the far side a
        // gain of 0.
        EXPECT_EQ (peakOf (output.samples, c.farChannel), 0.0f);

        float largestError = 0.0f;

        for (int i = 0; i < numFrames; ++i)
            largestError = std::max (
                largestError, std::abs (output.samples.getSample (nearChannel, i) - input.getSample (nearChannel, i)));

        // The near side passes with gain 1; 1e-5 leaves room for float rounding only, not for a
        // gain that is slightly off.
        EXPECT_LT (largestError, 1.0e-5f);

        // The printed report describes the file written.
        EXPECT_EQ (run.valueOf ("frames"), juce::String (numFrames));
        EXPECT_EQ (run.valueOf ("seconds"), "0.200000");

        const auto peaks = run.linesOf ("peak");
        ASSERT_EQ (peaks.size(), 2u);
        // Peak fields are indexed from 1: field 1 is the peak in dB and field 2 the linear peak. A
        // silent channel prints "-inf" dB.
        EXPECT_EQ (peaks[static_cast<size_t> (c.farChannel)][1], "-inf");
        EXPECT_EQ (peaks[static_cast<size_t> (c.farChannel)][2], "0.000000");
        EXPECT_NEAR (peaks[static_cast<size_t> (nearChannel)][2].getFloatValue(), peakOf (output.samples, nearChannel),
                     1.0e-6f);
        // The dB figure is 20·log10 of the linear peak; a peak of 0.5 gives about -6.02 dB,
        // checked to within 0.01 dB.
        EXPECT_NEAR (peaks[static_cast<size_t> (nearChannel)][1].getFloatValue(),
                     20.0f * std::log10 (peakOf (output.samples, nearChannel)), 0.01f);
    }
}

// Panning by delay: the far channel arrives later by the pan times the maximum delay.
TEST_F (HostTool, DelayPanDelaysTheFarChannel)
{
    struct Case
    {
        double rate;
        const char* pan;
        const char* maxDelay;
        int delayedChannel;
        int expectedDelay;
    };

    // Expected delay is pan fraction times max delay in ms times the rate: 1.0 × 1 ms × 48000 = 48
    // samples, 1.0 × 2 ms × 96000 = 192, and 0.5 × 2 ms × 48000 = 48.
    const Case cases[] = {
        { 48000.0, "R 100", "1", 0, 48 },
        { 96000.0, "L 100", "2", 1, 192 },
        { 48000.0, "R 50", "2", 0, 48 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz pan " + c.pan + " max " + c.maxDelay);

        // The impulse sits 1000 samples in, so a delay of up to 192 samples still lands well
        // inside the tenth of a second rendered.
        constexpr int impulseAt = 1000;
        juce::AudioBuffer<float> input (2, static_cast<int> (c.rate / 10.0));
        input.clear();
        input.setSample (0, impulseAt, 0.5f);
        input.setSample (1, impulseAt, 0.5f);

        const auto in = folder.getChildFile ("impulse.wav");
        const auto out = folder.getChildFile ("delayed.wav");
        writeWav (in, input, c.rate);

        const auto run = runHost ({ "render", bundle, "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                                    "--set", "method=Delay", "--set", juce::String ("pan=") + c.pan, "--set",
                                    juce::String ("maxDelay=") + c.maxDelay });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto output = readWav (out);
        ASSERT_EQ (output.samples.getNumSamples(), input.getNumSamples());
        // The near channel's peak must stay at the impulse, so the delay is applied to one side
        // only and is not added to both.
        EXPECT_EQ (indexOfPeak (output.samples, 1 - c.delayedChannel), impulseAt);
        EXPECT_EQ (indexOfPeak (output.samples, c.delayedChannel), impulseAt + c.expectedDelay);
    }
}

TEST_F (HostTool, MonoInputReachesBothOutputs)
{
    // One channel in a file; the host has to feed it to the stereo input, and the output must
    // still have two channels.
    const auto input = noise (1, 12000);
    const auto in = folder.getChildFile ("mono.wav");
    const auto out = folder.getChildFile ("stereo.wav");
    writeWav (in, input, 48000.0);

    const auto run = runHost ({ "render", bundle, "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                                "--vary-blocks", "--block", "256" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto output = readWav (out);
    ASSERT_EQ (output.samples.getNumChannels(), 2);
    ASSERT_EQ (output.samples.getNumSamples(), input.getNumSamples());

    // Centred, every law gives both sides a gain of 1: the input on both sides.
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // Exact equality between left and right, since a centred pan must treat both sides alike;
        // the input match allows 1e-5 for rounding.
        ASSERT_EQ (output.samples.getSample (0, i), output.samples.getSample (1, i)) << "frame " << i;
        ASSERT_NEAR (output.samples.getSample (0, i), input.getSample (0, i), 1.0e-5f) << "frame " << i;
    }
}

// The glides run per sample, so how the host cuts the signal into blocks (empty blocks and single
// samples included) must not change the result.
TEST_F (HostTool, BlockSizesDoNotChangeTheResult)
{
    const auto in = folder.getChildFile ("in.wav");
    // 30000 frames, so even the 8192-frame reference is cut into four blocks, the last one
    // partial.
    writeWav (in, noise (2, 30000), 44100.0);

    // Settings that switch on the crossover, both methods and a delay, so that every per-sample
    // glide and filter path is exercised.
    const juce::StringArray settings{ "--set",    "pan=R 30",     "--set",       "lowsPan=L 50",  "--set",
                                      "xover=On", "--set",        "method=Both", "--set",         "xoverHz=600",
                                      "--set",    "maxDelay=1.5", "--set",       "delayBand=Lows" };

    // Uses EXPECT rather than ASSERT because the lambda returns a value; a failed run returns an
    // empty buffer, which the length checks after each call then catch.
    const auto render = [&] (const juce::String& name, const juce::StringArray& blockArgs)
    {
        const auto out = folder.getChildFile (name);
        juce::StringArray args{ "render", bundle, "--in", in.getFullPathName(), "--out", out.getFullPathName() };
        args.addArray (blockArgs);
        args.addArray (settings);
        const auto run = runHost (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return readWav (out).samples;
    };

    const auto reference = render ("whole.wav", { "--block", "8192" });
    ASSERT_EQ (reference.getNumSamples(), 30000);
    // Guards against comparing two silent renders, which would match trivially.
    EXPECT_GT (peakOf (reference, 0), 0.0f);

    for (const auto& blockArgs : { juce::StringArray{ "--block", "1" }, juce::StringArray{ "--block", "441" },
                                   juce::StringArray{ "--vary-blocks", "--block", "2048" } })
    {
        SCOPED_TRACE (blockArgs.joinIntoString (" "));
        const auto other = render ("cut.wav", blockArgs);
        ASSERT_EQ (other.getNumSamples(), reference.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                ASSERT_NEAR (other.getSample (ch, i), reference.getSample (ch, i), 1.0e-6f)
                    << "channel " << ch << " frame " << i;
    }
}

TEST_F (HostTool, DemoRendersInEitherFormat)
{
    struct Case
    {
        const char* format;
        int bits;
        bool isFloat;
    };

    // The --format option sets the WAV encoding: "float" must give 32-bit float samples and
    // "pcm24" 24-bit integers.
    for (const auto& c : { Case{ "float", 32, true }, Case{ "pcm24", 24, false } })
    {
        SCOPED_TRACE (c.format);
        const auto out = folder.getChildFile (juce::String ("demo-") + c.format + ".wav");
        const auto run = runHost ({ "render", bundle, "--demo", "--set", "pan=R 50", "--set", "method=Both", "--format",
                                    c.format, "--out", out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        EXPECT_EQ (run.valueOf ("output"), out.getFullPathName());
        EXPECT_EQ (run.valueOf ("rate"), "48000");
        // The demo source is four seconds at the default rate: 4 × 48000 = 192000 frames.
        EXPECT_EQ (run.valueOf ("frames"), "192000");
        EXPECT_EQ (run.valueOf ("seconds"), "4.000000");

        const auto output = readWav (out);
        EXPECT_EQ (output.bitsPerSample, c.bits);
        EXPECT_EQ (output.isFloat, c.isFloat);
        ASSERT_EQ (output.samples.getNumSamples(), 192000);
        EXPECT_EQ (countNonFinite (output.samples), 0);

        // Panned half right: the right side is clearly the louder.
        EXPECT_GT (peakOf (output.samples, 1), 1.5f * peakOf (output.samples, 0));
        // Below 1.0 as well, so panning half right boosts the right side without clipping it.
        EXPECT_LT (peakOf (output.samples, 1), 1.0f);
    }
}

TEST_F (HostTool, InputAtAnotherRateIsResampled)
{
    const auto in = folder.getChildFile ("in44.wav");
    const auto out = folder.getChildFile ("out48.wav");
    // A tenth of a second at 44100 Hz (4410 frames) must come out as a tenth of a second at 48000
    // Hz, that is 4800 frames.
    writeWav (in, noise (2, 4410, 0.25f), 44100.0);

    const auto run =
        runHost ({ "render", bundle, "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--rate", "48000" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.valueOf ("rate"), "48000");
    EXPECT_EQ (run.valueOf ("frames"), "4800");

    const auto output = readWav (out);
    EXPECT_EQ (output.sampleRate, 48000.0);
    EXPECT_EQ (output.samples.getNumSamples(), 4800);
    EXPECT_EQ (countNonFinite (output.samples), 0);
}

//==============================================================================
// A project saved with one instance and opened again in another comes back the same.
TEST_F (HostTool, StateOfOneInstanceRestoresAnother)
{
    const auto first = folder.getChildFile ("first.state");
    const auto second = folder.getChildFile ("second.state");

    // Every parameter is moved away from its default, so a value lost in the save or the restore
    // shows up in the comparison below.
    const auto saved = runHost ({ "info",  bundle,          "--set",       "pan=L 40",
                                  "--set", "lowsPan=R 10",  "--set",       "method=Both",
                                  "--set", "mode=Balance",  "--set",       "law=4.5 dB",
                                  "--set", "xover=On",      "--set",       "xoverHz=700",
                                  "--set", "maxDelay=1.25", "--set",       "delayBand=Highs",
                                  "--set", "mono=On",       "--state-out", first.getFullPathName() });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;
    ASSERT_GT (first.getSize(), 0);
    // Field 1 of the state-out line is the size in bytes the host reports having written, which
    // must match the file on disk.
    EXPECT_EQ (saved.linesOf ("state-out").at (0)[1], juce::String (first.getSize()));

    const auto restored =
        runHost ({ "info", bundle, "--state-in", first.getFullPathName(), "--state-out", second.getFullPathName() });
    ASSERT_EQ (restored.exitCode, 0) << restored.output;

    const auto before = saved.linesOf ("param");
    const auto after = restored.linesOf ("param");
    ASSERT_EQ (before.size(), 11u);
    ASSERT_EQ (after.size(), 11u);

    // Whole param lines are compared, so defaults, texts and normalised values all have to come
    // back unchanged.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (after[i].joinIntoString ("|"), before[i].joinIntoString ("|"));

    EXPECT_EQ (after[0][5], "L 40%");
    EXPECT_EQ (after[9][5], "On");
    EXPECT_EQ (restored.valueOf ("program"), saved.valueOf ("program"));

    // Saving the restored instance gives back the very same bytes.
    juce::MemoryBlock firstBytes, secondBytes;
    ASSERT_TRUE (first.loadFileAsData (firstBytes));
    ASSERT_TRUE (second.loadFileAsData (secondBytes));
    // Byte equality also rules out state that changes on each save, such as anything that grows or
    // reorders on every round trip.
    EXPECT_TRUE (firstBytes == secondBytes);
}

TEST_F (HostTool, StateSavedAfterRenderingHoldsTheSettings)
{
    const auto state = folder.getChildFile ("after-render.state");
    // Rendering first makes sure that processing audio neither resets nor alters the parameters
    // that are saved afterwards.
    const auto run = runHost ({ "render", bundle, "--demo", "--rate", "22050", "--out", path ("demo.wav"), "--set",
                                "pan=R 70", "--set", "method=Delay", "--state-out", state.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto info = runHost ({ "info", bundle, "--state-in", state.getFullPathName() });
    ASSERT_EQ (info.exitCode, 0) << info.output;

    const auto params = info.linesOf ("param");
    ASSERT_EQ (params.size(), 11u);
    // Parameter 0 is Pan and parameter 2 is Method, in the order the info test pins.
    EXPECT_EQ (params[0][5], "R 70%");
    EXPECT_EQ (params[2][5], "Delay");
}
} // namespace
