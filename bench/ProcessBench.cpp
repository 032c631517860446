#include "ReferenceSignalPath.h"
#include "engine/KivaneProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> makeNoise()
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, dist (rng));
    return buffer;
}

void reportFrames (benchmark::State& state)
{
    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (frames));
    // Time per stereo frame (shown with its unit prefix, e.g. "10.7n" for 10.7 ns).
    state.counters["per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** A plain copy of the same stereo block: the floor of any in-place effect. */
void copyBlock (benchmark::State& state)
{
    const auto source = makeNoise();
    juce::AudioBuffer<float> destination (2, blockSize);

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            destination.copyFrom (ch, 0, source, ch, 0, blockSize);
        benchmark::DoNotOptimize (destination.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportFrames (state);
}
BENCHMARK (copyBlock);

/** The processor's block, by method (0 Volume, 1 Both, 2 Delay) and crossover (0 off, 1 on). */
void kivaneBlock (benchmark::State& state)
{
    kivane::KivaneProcessor processor;
    const auto set = [&] (const char* id, float real)
    {
        auto* param = processor.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (real));
    };

    set ("method", static_cast<float> (state.range (0)));
    set ("xover", static_cast<float> (state.range (1)));
    set ("pan", 0.6f);
    set ("lowsPan", -0.2f);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto source = makeNoise();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // Every benchmark but the copy includes one copy of the block: the input arrives fresh.
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportFrames (state);
}
BENCHMARK (kivaneBlock)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })->ArgNames ({ "method", "xover" });

/** The audio path on its own, by method (0 Volume, 1 Both, 2 Delay), crossover (0 off, 1 on) and
    motion (0 settled, 1 gliding: the pan's target moves at every block). Path is SignalPath or the
    plain per-sample path it replaced, kept as the reference. */
template <typename Path>
void pathBlock (benchmark::State& state)
{
    kivane::SignalValues values;
    values.method = static_cast<int> (state.range (0));
    values.xover = state.range (1) != 0;
    values.pan = 0.6f;
    values.lowsPan = -0.2f;
    const auto gliding = state.range (2) != 0;

    Path path;
    path.prepare (sampleRate);

    const auto source = makeNoise();
    juce::AudioBuffer<float> buffer (2, blockSize);
    int block = 0;

    for (auto _ : state)
    {
        if (gliding)
            values.pan = (++block & 1) != 0 ? 0.55f : 0.6f;

        buffer.makeCopyOf (source, true);
        path.setTargets (values);
        path.process (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportFrames (state);
}

void signalPathBlock (benchmark::State& state) { pathBlock<kivane::SignalPath> (state); }
void referencePathBlock (benchmark::State& state) { pathBlock<kivane::testing::ReferenceSignalPath> (state); }

BENCHMARK (signalPathBlock)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "method", "xover", "gliding" });
BENCHMARK (referencePathBlock)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "method", "xover", "gliding" });

/** The same job done plainly with JUCE's dsp classes: a first-order band split per channel, a
    panner per band and a Lagrange delay line per channel. */
void juceDspBlock (benchmark::State& state)
{
    const auto spec = juce::dsp::ProcessSpec{ sampleRate, static_cast<juce::uint32> (blockSize), 2 };

    juce::dsp::FirstOrderTPTFilter<float> split;
    split.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    split.setCutoffFrequency (1500.0f);
    split.prepare (spec);

    juce::dsp::Panner<float> lowsPanner, highsPanner;
    for (auto* panner : { &lowsPanner, &highsPanner })
    {
        panner->setRule (juce::dsp::PannerRule::sin3dB);
        panner->prepare (spec);
    }
    lowsPanner.setPan (-0.2f);
    highsPanner.setPan (0.6f);

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> delay (1024);
    delay.prepare (spec);
    delay.setDelay (14.4f);

    const auto source = makeNoise();
    juce::AudioBuffer<float> buffer (2, blockSize), lows (2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);

        lows.makeCopyOf (buffer, true);
        juce::dsp::AudioBlock<float> lowsBlock (lows), block (buffer);
        split.process (juce::dsp::ProcessContextReplacing<float> (lowsBlock));
        block.subtract (lowsBlock);
        lowsPanner.process (juce::dsp::ProcessContextReplacing<float> (lowsBlock));
        highsPanner.process (juce::dsp::ProcessContextReplacing<float> (block));
        block.add (lowsBlock);

        // The far (left) channel is delayed.
        auto* left = buffer.getWritePointer (0);
        for (int i = 0; i < blockSize; ++i)
        {
            delay.pushSample (0, left[i]);
            left[i] = delay.popSample (0);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportFrames (state);
}
BENCHMARK (juceDspBlock);
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
