/*
 * Renders deterministic noise or tones through a prepared KivaneProcessor and checks each output
 * sample against gains, delays or band sums worked out independently. Most cases use a fresh
 * ProcessorHarness whose settings are applied before prepare, so the first block starts at its
 * targets with no glide. Other tests change settings between blocks to follow the 10 ms smoothing,
 * the bypass fade and reset. splitBands from the harness gives the reference low and high bands at
 * 1500 Hz. The last group checks guards: empty and mono buffers, non-finite live values, the delay
 * ring limit, peak holding, and that reset clears the audio history but keeps parameters, state,
 * undo history and meters.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kivane;
using kivane::testing::noise;
using kivane::testing::ProcessorHarness;
using kivane::testing::splitBands;

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 4096;

// Returns the largest absolute difference over samples offset to n-1. It returns 0 when n is no
// greater than offset, so callers must pass a real range.
float maxDifference (const float* a, const float* b, int n, int offset = 0)
{
    float worst = 0.0f;
    for (int i = offset; i < n; ++i)
        worst = juce::jmax (worst, std::abs (a[i] - b[i]));
    return worst;
}

struct Rendered
{
    juce::AudioBuffer<float> input, output;
};

/** Prepares a fresh processor with the given settings and renders noise through it. */
Rendered render (std::initializer_list<std::pair<const char*, float>> settings, bool monoInput = false)
{
    ProcessorHarness h;
    if (monoInput)
        h.useMonoInput();
    // Settings go in before prepare so that the processor starts at these values instead of
    // gliding towards them.
    for (const auto& [id, value] : settings)
        h.set (id, value);
    h.prepare (rate);

    Rendered r{ noise (length), {} };
    // The input is kept unchanged as the reference, and the copy is processed in place.
    r.output.makeCopyOf (r.input);
    h.process (r.output);
    return r;
}
} // namespace

TEST (Signal, CentrePanIsTransparentForEveryLawAndMode)
{
    // 4 laws × 2 modes × crossover off and on gives 16 renders. With no pan set, each must pass
    // both channels through within 1e-6.
    for (int law = 0; law < 4; ++law)
        for (int mode = 0; mode < 2; ++mode)
            for (float xover : { 0.0f, 1.0f })
            {
                const auto r = render ({ { "law", float (law) }, { "mode", float (mode) }, { "xover", xover } });
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_LT (maxDifference (r.input.getReadPointer (ch), r.output.getReadPointer (ch), length),
                               1.0e-6f)
                        << "law " << law << " mode " << mode << " channel " << ch;
            }
}

TEST (Signal, HardLeftGainsByLawAndMode)
{
    // Expected outputs as (left from left, left from right, right from left, right from right).
    struct Case
    {
        int law, mode;
        GainMatrix expected;
    };
    // √2 ≈ 1.414 is +3 dB and 2.0 is +6 dB. In pan mode the linear law sends half of each input to
    // the left, and the right output stays silent.
    const Case cases[] = {
        { 1, 1, { 1.4142135f, 0.0f, 0.0f, 0.0f } }, // 3 dB balance: the left side at +3 dB, the right silent
        { 0, 0, { 0.5f, 0.5f, 0.0f, 0.0f } },       // linear pan: both inputs folded into the left
        { 3, 1, { 2.0f, 0.0f, 0.0f, 0.0f } },       // 6 dB balance
        { 2, 1, { 1.6817928f, 0.0f, 0.0f, 0.0f } }, // 4.5 dB balance
    };

    for (const auto& c : cases)
    {
        const auto r = render ({ { "pan", -1.0f }, { "law", float (c.law) }, { "mode", float (c.mode) } });
        const auto* inL = r.input.getReadPointer (0);
        const auto* inR = r.input.getReadPointer (1);

        for (int i = 0; i < length; ++i)
        {
            // Each output sample must equal the matrix applied to the two input samples at the
            // same index, so any delay or filtering would fail here.
            ASSERT_NEAR (r.output.getSample (0, i), c.expected[0] * inL[i] + c.expected[1] * inR[i], 1.0e-5f)
                << "law " << c.law << " mode " << c.mode << " sample " << i;
            ASSERT_NEAR (r.output.getSample (1, i), c.expected[2] * inL[i] + c.expected[3] * inR[i], 1.0e-5f);
        }
    }
}

TEST (Signal, PanLawGainsAtHalfLeft)
{
    struct Case
    {
        Law law;
        float left, right;
    };
    const Case cases[] = { { Law::linear, 1.0f, 0.5f },
                           { Law::threeDb, 1.3066f, 0.5412f },
                           { Law::fourHalfDb, 1.3999f, 0.5202f },
                           { Law::sixDb, 1.5f, 0.5f } };

    for (const auto& c : cases)
    {
        const auto g = panGains (-0.5f, c.law);
        EXPECT_NEAR (g.left, c.left, 1.0e-4f);
        EXPECT_NEAR (g.right, c.right, 1.0e-4f);

        // The laws must be symmetric: panning to +0.5 gives the gains for -0.5 with the sides
        // swapped.
        const auto mirrored = panGains (0.5f, c.law);
        EXPECT_FLOAT_EQ (mirrored.left, g.right);
        EXPECT_FLOAT_EQ (mirrored.right, g.left);
    }
}

TEST (Signal, DelayMethodDelaysTheFarChannelOnly)
{
    // Pan 0.5 with 1 ms maximum: the left (far) channel is 0.5 ms = 24 samples late at 48 kHz.
    const auto r = render ({ { "pan", 0.5f }, { "method", 2.0f }, { "maxDelay", 1.0f }, { "delayBand", 1.0f } });
    constexpr int delay = 24;

    // The check starts at sample 24 because the first 24 output samples come from the delay line
    // before the input reaches it.
    for (int i = delay; i < length; ++i)
        ASSERT_NEAR (r.output.getSample (0, i), r.input.getSample (0, i - delay), 1.0e-5f) << i;

    // The near channel is not delayed or changed at all.
    EXPECT_LT (maxDifference (r.input.getReadPointer (1), r.output.getReadPointer (1), length), 1.0e-6f);
}

TEST (Signal, DelayBandChoosesWhichBandIsDelayed)
{
    // Pan fully right with 1 ms: the left channel's chosen band(s) arrive 48 samples late.
    constexpr int delay = 48;
    constexpr float hz = 1500.0f;

    for (int band = 0; band < 3; ++band)
    {
        const auto r = render ({ { "pan", 1.0f },
                                 { "method", 2.0f },
                                 { "maxDelay", 1.0f },
                                 { "delayBand", float (band) },
                                 { "xover", 0.0f } });
        // The reference split is of the left input. The delayed output must equal the low band
        // plus the high band, each shifted by 48 samples or not.
        const auto [lows, highs] = splitBands (r.input.getReadPointer (0), length, hz, rate);
        // band 0 delays only the lows, band 1 delays both bands, and band 2 delays only the highs.
        const bool lowsDelayed = band != 2, highsDelayed = band != 0;

        for (int i = delay; i < length; ++i)
        {
            const auto expected =
                lows[size_t (lowsDelayed ? i - delay : i)] + highs[size_t (highsDelayed ? i - delay : i)];
            ASSERT_NEAR (r.output.getSample (0, i), expected, 1.0e-5f) << "band " << band << " sample " << i;
        }

        EXPECT_LT (maxDifference (r.input.getReadPointer (1), r.output.getReadPointer (1), length), 1.0e-6f);
    }
}

TEST (Signal, LowsFollowTheirOwnPanWithTheCrossoverOn)
{
    // Highs hard right at 6 dB in Pan mode, lows centred: right = highs of both inputs + right lows.
    const auto r = render ({ { "xover", 1.0f },
                             { "pan", 1.0f },
                             { "lowsPan", 0.0f },
                             { "mode", 0.0f },
                             { "law", 3.0f },
                             { "method", 0.0f } });
    const auto [lowsL, highsL] = splitBands (r.input.getReadPointer (0), length, 1500.0f, rate);
    const auto [lowsR, highsR] = splitBands (r.input.getReadPointer (1), length, 1500.0f, rate);

    for (size_t i = 0; i < size_t (length); ++i)
    {
        // With highs hard right and lows centred, the right output carries all highs plus its own
        // lows, and the left keeps only its lows.
        ASSERT_NEAR (r.output.getSample (1, int (i)), highsL[i] + highsR[i] + lowsR[i], 1.0e-5f) << i;
        ASSERT_NEAR (r.output.getSample (0, int (i)), lowsL[i], 1.0e-5f) << i;
    }

    // With the crossover off the lows follow the main pan: nothing is left on the left side.
    const auto off = render ({ { "xover", 0.0f }, { "pan", 1.0f }, { "lowsPan", 0.0f }, { "law", 3.0f } });
    // With the crossover off, lowsPan is ignored and everything follows the hard-right pan, so the
    // left peak must be below 1e-6.
    EXPECT_LT (off.output.getMagnitude (0, 0, length), 1.0e-6f);
}

TEST (Signal, MonoFoldsBothSidesToTheirMiddle)
{
    ProcessorHarness h;
    h.set ("mono", 1.0f);
    h.prepare (rate);
    auto buffer = noise (length);
    const auto input = buffer;
    h.process (buffer);

    for (int i = 0; i < length; ++i)
    {
        // Both outputs must equal the average of the two inputs, e.g. inputs 0.4 and -0.2 give 0.1
        // on each side.
        const auto mid = (input.getSample (0, i) + input.getSample (1, i)) * 0.5f;
        ASSERT_NEAR (buffer.getSample (0, i), mid, 1.0e-5f);
        ASSERT_NEAR (buffer.getSample (1, i), mid, 1.0e-5f);
    }
}

TEST (Signal, FirstBlockStartsAtItsTargetsThenChangesGlide)
{
    ProcessorHarness h;
    h.set ("pan", -1.0f);
    h.set ("mode", 1.0f);
    h.set ("law", 0.0f);
    h.prepare (rate);

    juce::AudioBuffer<float> ones (2, 480);
    ones.clear();
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 480);

    // Hard left, linear, balance: from the first sample the right side is silent.
    auto first = ones;
    // The settings were applied before prepare, so the first sample is already at the target:
    // right 0, left 1 for an input of ones.
    h.process (first);
    EXPECT_NEAR (first.getSample (1, 0), 0.0f, 1.0e-6f);
    EXPECT_NEAR (first.getSample (0, 0), 1.0f, 1.0e-6f);

    // Back to the centre: the right gain glides from 0 towards 1 with a 10 ms time constant.
    h.set ("pan", 0.0f);
    auto second = ones;
    h.process (second);
    EXPECT_LT (second.getSample (1, 0), 0.01f);
    // 480 samples at 48 kHz is 10 ms, one time constant, so the right gain reaches 1 - e^-1 ≈
    // 0.632 of its way from 0 to 1.
    EXPECT_NEAR (second.getSample (1, 479), 1.0f - std::exp (-1.0f), 0.01f); // 480 samples = 10 ms
}

TEST (Signal, BypassFadesToTheDryInput)
{
    for (bool monoInput : { false, true })
    {
        ProcessorHarness h;
        if (monoInput)
            h.useMonoInput();
        h.set ("pan", -1.0f);
        h.set ("mode", 1.0f);
        h.prepare (rate);

        // The warm-up block lets the processed, hard-left state settle before bypass starts its
        // fade.
        auto warmUp = noise (1024, 3);
        h.process (warmUp);

        h.set ("bypass", 1.0f);
        auto fading = noise (480, 4);
        const auto fadingIn = fading;
        h.process (fading);

        // After 10 ms the right output (silent when processed) carries about 63 % of the dry input.
        const auto dryR = monoInput ? fadingIn.getSample (0, 479) : fadingIn.getSample (1, 479);
        EXPECT_NEAR (fading.getSample (1, 479), (1.0f - std::exp (-1.0f)) * dryR, 0.02f);

        // One second at 48 kHz is 100 time constants, so the bypass fade has fully finished before
        // the exact comparison.
        auto settle = noise (48000, 5);
        h.process (settle);

        auto full = noise (1024, 6);
        const auto dry = full;
        h.process (full);

        const auto* expectedRight = dry.getReadPointer (monoInput ? 0 : 1);
        EXPECT_LT (maxDifference (dry.getReadPointer (0), full.getReadPointer (0), 1024), 1.0e-5f);
        EXPECT_LT (maxDifference (expectedRight, full.getReadPointer (1), 1024), 1.0e-5f) << "mono " << monoInput;
    }
}

TEST (Signal, EmptyOrMonoBuffersAreLeftAlone)
{
    ProcessorHarness h;
    h.set ("pan", 1.0f);
    h.prepare (rate);

    // A zero-length block must be processed without touching any sample.
    juce::AudioBuffer<float> empty (2, 0);
    h.processor.processBlock (empty, h.midi);

    auto mono = noise (256, 7, 1);
    const auto before = mono;
    h.processor.processBlock (mono, h.midi);
    // A one-channel buffer must come back bit for bit unchanged, despite the hard-right pan.
    EXPECT_EQ (maxDifference (before.getReadPointer (0), mono.getReadPointer (0), 256), 0.0f);

    // The block still stamps the instance as active, but it must not feed the peak meter.
    EXPECT_GT (h.processor.lastActiveMs.load(), 0.0);
    EXPECT_EQ (h.processor.peakLeft.load(), 0.0f);
}

TEST (Signal, PeaksOnlyRiseUntilTaken)
{
    ProcessorHarness h;
    h.prepare (rate);

    juce::AudioBuffer<float> loud (2, 64);
    loud.clear();
    loud.setSample (0, 10, 0.75f);
    loud.setSample (1, 20, -0.5f);
    h.process (loud);
    // Peaks are absolute values, so -0.5 on the right is held as 0.5.
    EXPECT_FLOAT_EQ (h.processor.peakLeft.load(), 0.75f);
    EXPECT_FLOAT_EQ (h.processor.peakRight.load(), 0.5f);

    juce::AudioBuffer<float> silent (2, 2048);
    silent.clear();
    h.process (silent);
    // A later silent block does not lower a held peak. Only taking it with exchange clears it.
    EXPECT_FLOAT_EQ (h.processor.peakLeft.load(), 0.75f);

    EXPECT_FLOAT_EQ (h.processor.peakLeft.exchange (0.0f), 0.75f);
    h.process (silent);
    EXPECT_EQ (h.processor.peakLeft.load(), 0.0f);
}

TEST (Signal, NonFiniteParameterValuesNeverReachTheAudio)
{
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };

    // Every parameter is tried with NaN, +inf and -inf, so the loop runs 3 renders per parameter,
    // each on a fresh harness.
    for (int index = 0; index < paramIDs::count; ++index)
        for (auto bad : poison)
        {
            ProcessorHarness h;
            h.set ("method", 1.0f);
            h.prepare (rate);

            // A host or a broken file can put anything into the live value.
            h.processor.liveValues[size_t (index)]->store (bad);
            auto buffer = noise (2048, 8);
            h.process (buffer);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)))
                        << paramIDs::all[index] << " = " << bad << " channel " << ch << " sample " << i;

            // Once the value is sane again the instance is too.
            h.processor.liveValues[size_t (index)]->store (0.0f);
            auto after = noise (2048, 9);
            h.process (after);
            // Once the value is valid again, the next block must be finite too, so no non-finite
            // value may be left in the filter or delay state.
            EXPECT_TRUE (std::isfinite (after.getMagnitude (0, 2048)));
        }
}

TEST (Signal, LongestDelayStaysInsideTheRingsAtVeryHighRates)
{
    // At 768 kHz, 2 ms would be 1536 samples; the rings hold 1021 samples of delay.
    ProcessorHarness h;
    h.set ("pan", 1.0f);
    h.set ("method", 2.0f);
    h.set ("maxDelay", 2.0f);
    // 2 ms at 768 kHz would be 1536 samples, more than the 1021 the rings hold, so the delay must
    // be capped at maxRingDelaySamples.
    h.prepare (768000.0);

    juce::AudioBuffer<float> impulse (2, 4096);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    h.process (impulse);

    const auto* left = impulse.getReadPointer (0);
    const auto loudest =
        std::max_element (left, left + 4096, [] (float a, float b) { return std::abs (a) < std::abs (b); });
    // The impulse must come out at the capped delay at full level, not wrap around inside the ring
    // or smear.
    EXPECT_EQ (loudest - left, static_cast<long> (KivaneProcessor::maxRingDelaySamples));
    EXPECT_NEAR (*loudest, 1.0f, 1.0e-5f);
}

TEST (Signal, BypassedProcessingCopiesAMonoInputToBothSides)
{
    ProcessorHarness h;
    h.useMonoInput();
    h.prepare (rate);

    auto buffer = noise (128, 10);
    // Bypassed processing with a mono input must copy channel 0 into channel 1 exactly.
    h.processor.processBlockBypassed (buffer, h.midi);
    EXPECT_EQ (maxDifference (buffer.getReadPointer (0), buffer.getReadPointer (1), 128), 0.0f);

    ProcessorHarness stereo;
    stereo.prepare (rate);
    auto untouched = noise (128, 11);
    const auto before = untouched;
    stereo.processor.processBlockBypassed (untouched, stereo.midi);
    // With a stereo input, bypass leaves the right channel exactly as it was.
    EXPECT_EQ (maxDifference (before.getReadPointer (1), untouched.getReadPointer (1), 128), 0.0f);
}

namespace
{
/** A steady sine of the given amplitude on both channels, the right one a quarter turn later. */
juce::AudioBuffer<float> tone (int numSamples, float hz, float amplitude)
{
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // The phase is worked out from the sample index each time, so tones of the same length and
        // frequency are identical across calls.
        const auto phase = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
        buffer.setSample (0, i, amplitude * static_cast<float> (std::sin (phase)));
        buffer.setSample (1, i, amplitude * static_cast<float> (std::cos (phase)));
    }

    return buffer;
}

using Settings = std::vector<std::pair<const char*, float>>;
} // namespace

TEST (Signal, ResetLeavesNothingOfTheAudioBeforeIt)
{
    // Each case plays a 0.3 tone, then (in some) a change starts gliding just before the host's
    // reset. After the reset, silence gives exact silence at once, and the stream that follows
    // comes out exactly as from a fresh instance prepared with the same settings.
    const Settings common{ { "pan", 0.8f }, { "lowsPan", -0.4f }, { "maxDelay", 2.0f }, { "delayBand", 1.0f } };

    struct Case
    {
        const char* what;
        Settings settings, change;
    };
    const Case cases[] = {
        { "delay, crossover on", { { "method", 2.0f }, { "xover", 1.0f } }, {} },
        { "delay, pan gliding", { { "method", 2.0f }, { "xover", 0.0f } }, { { "pan", -0.6f } } },
        { "both, crossover on, lows pan gliding", { { "method", 1.0f }, { "xover", 1.0f } }, { { "lowsPan", 0.9f } } },
        { "volume, crossover on", { { "method", 0.0f }, { "xover", 1.0f }, { "mode", 1.0f } }, {} },
        { "volume, bypass fading in", { { "method", 0.0f }, { "xover", 1.0f } }, { { "bypass", 1.0f } } },
        { "both, mono fading in", { { "method", 1.0f }, { "xover", 0.0f } }, { { "mono", 1.0f } } },
    };

    constexpr int silent = 512;
    // The stream is 512 samples of exact silence followed by 2048 samples of a 440 Hz tone.
    auto stream = tone (silent + 2048, 440.0f, 0.3f);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::clear (stream.getWritePointer (ch), silent);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        ProcessorHarness played;
        // The played instance is prepared with the starting settings only. The change comes later,
        // so it is still gliding when reset comes.
        for (const auto& settings : { common, c.settings })
            for (const auto& [id, value] : settings)
                played.set (id, value);
        played.prepare (rate);

        auto before = tone (4096, 1000.0f, 0.3f);
        played.process (before);

        for (const auto& [id, value] : c.change)
            played.set (id, value);
        auto lastBlock = tone (100, 1000.0f, 0.3f);
        played.process (lastBlock);
        // The last block must still be audible, so that the reset has delay-line and filter
        // content to clear.
        ASSERT_GT (lastBlock.getMagnitude (0, 100), 0.01f);

        played.processor.reset();
        auto after = stream;
        played.process (after);

        ProcessorHarness fresh;
        // The fresh instance gets the change before prepare, so it starts at the final targets.
        // After reset, the played instance must match it exactly, with no glide left over.
        for (const auto& settings : { common, c.settings, c.change })
            for (const auto& [id, value] : settings)
                fresh.set (id, value);
        fresh.prepare (rate);
        auto expected = stream;
        fresh.process (expected);

        for (int ch = 0; ch < 2; ++ch)
        {
            // Exact zeros are required: any leftover delay or filter content would show within the
            // first 512 silent samples.
            EXPECT_EQ (after.getMagnitude (ch, 0, silent), 0.0f) << "channel " << ch;
            EXPECT_EQ (maxDifference (expected.getReadPointer (ch), after.getReadPointer (ch), after.getNumSamples()),
                       0.0f)
                << "channel " << ch;
        }
    }
}

TEST (Signal, ResetKeepsParametersHistoryAndInstanceData)
{
    ProcessorHarness h;
    h.set ("method", 2.0f);
    h.set ("pan", -0.7f);
    h.prepare (rate);

    auto* pan = h.processor.parameters.getParameter ("pan");
    pan->beginChangeGesture();
    // This change goes through a gesture, which is expected to add one undo step; the assertion
    // below relies on that.
    pan->setValueNotifyingHost (pan->convertTo0to1 (0.25f));
    pan->endChangeGesture();
    h.processor.setCustomName ("Overheads");
    h.processor.setNotes ("room mics");

    auto played = tone (2048, 1000.0f, 0.3f);
    h.process (played);

    const auto values = [&h]
    {
        std::vector<float> v;
        for (const auto* param : h.processor.getParameters())
            v.push_back (param->getValue());
        return v;
    };

    const auto savedText = [&h]
    {
        juce::MemoryBlock block;
        h.processor.getStateInformation (block);
        // The state is compared as XML text, so any change in saved content, such as the name or
        // the notes, shows as a difference.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        return xml != nullptr ? xml->toString() : juce::String();
    };

    const auto valuesBefore = values();
    const auto stateBefore = savedText();
    const auto undoBefore = h.processor.history.undoSteps.size();
    const auto peakBefore = h.processor.peakLeft.load();
    ASSERT_TRUE (stateBefore.contains ("room mics"));
    // The one undo step comes from the pan gesture. It must still be there after reset.
    ASSERT_EQ (undoBefore, 1u);
    ASSERT_GT (peakBefore, 0.0f);

    h.processor.reset();

    EXPECT_EQ (values(), valuesBefore);
    EXPECT_EQ (savedText(), stateBefore);
    EXPECT_EQ (h.processor.history.undoSteps.size(), undoBefore);
    EXPECT_EQ (h.processor.sampleRate, rate);
    // Reset must not clear the preparation: both the processor and its signal path keep the 48 kHz
    // rate.
    EXPECT_EQ (h.processor.signalPath.getSampleRate(), rate);

    // The peaks were played before the reset: the meter still shows them.
    EXPECT_EQ (h.processor.peakLeft.load(), peakBefore);
}
