/*
 * Feeds identical noise and identical random parameter changes through SignalPath and the
 * per-sample reference at many rates and block sizes. It requires every output sample and block
 * peak to match within tolerance. compare drives both paths block by block and counts the blocks
 * SignalPath reports as settled. The tests require settling to happen, never in the very block a
 * target change arrives, and soon after even the widest change. Small automated steps must always
 * start a glide.
 */
#include "ReferenceSignalPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace kivane;
using kivane::testing::ReferenceSignalPath;

namespace
{
// Largest allowed absolute difference, applied to every output sample and to both block peaks.
constexpr float tolerance = 1.0e-6f;

/** Random parameter values; changes are usually of one or two parameters at a time, sometimes all. */
struct ValueGenerator
{
    std::mt19937 rng;

    explicit ValueGenerator (unsigned seed) : rng (seed) {}

    // Uniform over 0 to count - 1 inclusive.
    int index (int count) { return std::uniform_int_distribution<int> (0, count - 1) (rng); }
    bool chance (double p) { return std::bernoulli_distribution (p) (rng); }

    float pan()
    {
        static constexpr float favourites[] = { -1.0f, -0.5f, 0.0f, 0.25f, 1.0f };
        // 40% of the time an exact favourite, which puts hard left, centre and hard right in play
        // often.
        return chance (0.4) ? favourites[index (5)] : std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng);
    }

    float hertz()
    {
        // Log-uniform between the crossover limits, so each octave is equally likely.
        const auto lowest = std::log (SignalPath::xoverLimitLowHz), highest = std::log (SignalPath::xoverLimitHighHz);
        return std::exp (std::uniform_real_distribution<float> (lowest, highest) (rng));
    }

    // which picks one of 11 fields; any value of 10 or more changes bypass.
    void change (SignalValues& v, int which)
    {
        switch (which)
        {
            case 0:
                v.pan = pan();
                break;
            case 1:
                v.lowsPan = pan();
                break;
            case 2:
                v.method = index (3);
                break;
            case 3:
                v.mode = index (2);
                break;
            case 4:
                v.law = index (4);
                break;
            case 5:
                v.xover = chance (0.5);
                break;
            case 6:
                v.xoverHz = hertz();
                break;
            case 7:
                // index (201) gives 0 to 200, so maxDelay runs from 0 to 2.00 in steps of 0.01.
                v.maxDelay = static_cast<float> (index (201)) * 0.01f;
                break;
            case 8:
                v.delayBand = index (3);
                break;
            case 9:
                v.mono = chance (0.3);
                break;
            default:
                v.bypass = chance (0.2);
                break;
        }
    }

    void changeSome (SignalValues& v)
    {
        // 15% of the time every field changes; otherwise one or two random picks, which may land
        // on the same field.
        if (chance (0.15))
            for (int k = 0; k < 11; ++k)
                change (v, k);
        else
            for (int n = 1 + index (2); n > 0; --n)
                change (v, index (11));
    }

    int blockSize()
    {
        static constexpr int sizes[] = { 1, 2, 3, 31, 64, 100, 256, 480, 512, 1000, 1024, 2048, 4096, 8192 };
        // Half the time a listed size, otherwise uniform over 1 to 8192; never larger than the
        // 8192-sample buffers.
        return chance (0.5) ? sizes[index (14)] : 1 + index (8192);
    }
};

// Exact equality, so a change that maps to the same targets does not count as a change.
bool sameTargets (const SignalTargets& a, const SignalTargets& b)
{
    return a.highs == b.highs && a.lows == b.lows && a.delays == b.delays && a.xoverCoef == b.xoverCoef
           && a.mono == b.mono && a.bypass == b.bypass;
}

struct Comparison
{
    float worst = 0.0f;
    // settledRightAfterAChange counts blocks that SignalPath reported settled although their
    // targets had just changed.
    int blocks = 0, settledBlocks = 0, settledRightAfterAChange = 0;
};

/** Runs the same noise and the same parameter changes through both paths, block by block. */
Comparison compare (unsigned seed, double rate, bool stereoInput, double seconds)
{
    ValueGenerator gen (seed);
    std::uniform_real_distribution<float> full (-1.0f, 1.0f);

    SignalPath path;
    ReferenceSignalPath reference;
    path.prepare (rate);
    reference.prepare (rate);

    SignalValues values;
    for (int k = 0; k < 11; ++k)
        gen.change (values, k);

    std::vector<float> left (8192), right (8192), refLeft (8192), refRight (8192);
    Comparison result;
    // Samples to run; the last block may overshoot this.
    const auto total = static_cast<long> (seconds * rate);
    auto changed = false; // the first block starts at its targets
    int fixedSize = 0;

    for (long done = 0; done < total;)
    {
        // Hold the values for a while (long enough, often, to settle), then change some.
        if (gen.chance (0.04))
        {
            const auto before = SignalPath::targetsFor (values, rate);
            gen.changeSome (values);
            changed = !sameTargets (before, SignalPath::targetsFor (values, rate));
        }

        if (gen.chance (0.1))
            fixedSize = gen.chance (0.5) ? gen.blockSize() : 0;

        const auto n = fixedSize > 0 ? fixedSize : gen.blockSize();

        for (int i = 0; i < n; ++i)
        {
            // Both copies get the same value; the left sample is drawn before the right each time.
            left[size_t (i)] = refLeft[size_t (i)] = full (gen.rng);
            right[size_t (i)] = refRight[size_t (i)] = full (gen.rng);
        }

        // Both paths receive the same values before every block, changed or not.
        path.setTargets (values);
        reference.setTargets (values);
        const auto peaks = path.process (left.data(), right.data(), n, stereoInput);
        const auto refPeaks = reference.process (refLeft.data(), refRight.data(), n, stereoInput);

        for (int i = 0; i < n; ++i)
        {
            result.worst = std::max (result.worst, std::abs (left[size_t (i)] - refLeft[size_t (i)]));
            result.worst = std::max (result.worst, std::abs (right[size_t (i)] - refRight[size_t (i)]));
        }

        // Block peaks must agree as closely as the samples do.
        result.worst =
            std::max ({ result.worst, std::abs (peaks.left - refPeaks.left), std::abs (peaks.right - refPeaks.right) });

        ++result.blocks;
        result.settledBlocks += path.lastBlockWasSettled() ? 1 : 0;
        // A settled report in the block that brought new targets would mean the glide was skipped.
        result.settledRightAfterAChange += (changed && path.lastBlockWasSettled()) ? 1 : 0;
        // Only the first block after a change is checked this way.
        changed = false;
        done += n;
    }

    return result;
}
} // namespace

TEST (SignalPath, SettledLoopSoundsLikeThePerSamplePath)
{
    const double rates[] = { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
    int settled = 0;

    for (unsigned seed = 1; seed <= 36; ++seed)
    {
        // seed % 9 cycles through the nine rates, so seeds 1 to 36 give each rate four runs.
        const auto rate = rates[seed % std::size (rates)];
        // Seeds 5, 10, …, 35 run with mono input, seven runs in all.
        const auto stereoInput = seed % 5 != 0;
        const auto r = compare (seed, rate, stereoInput, 8.0);

        EXPECT_LE (r.worst, tolerance) << "seed " << seed << " at " << rate << " Hz";
        EXPECT_EQ (r.settledRightAfterAChange, 0) << "seed " << seed;
        EXPECT_GT (r.settledBlocks, 0) << "seed " << seed << " at " << rate << " Hz never settled";
        settled += r.settledBlocks;
    }

    EXPECT_GT (settled, 0);
}

TEST (SignalPath, SettlesSoonAfterAChangeAtEveryRate)
{
    // From hard left with the longest delay to the far right: every glide has its longest way to go.
    for (double rate : { 8000.0, 48000.0, 384000.0 })
    {
        SignalValues values;
        values.method = static_cast<int> (Method::both);
        values.pan = -1.0f;
        values.maxDelay = 2.0f;
        values.law = static_cast<int> (Law::sixDb);
        values.xover = true;
        values.lowsPan = 1.0f;
        values.xoverHz = 10.0f;

        SignalPath path;
        path.prepare (rate);
        std::vector<float> left (64, 0.25f), right (64, -0.25f);
        path.setTargets (values);
        path.process (left.data(), right.data(), 64, true);
        // The first block after prepare is primed at its targets, so it must already count as
        // settled.
        ASSERT_TRUE (path.lastBlockWasSettled()) << "the first block starts at its targets";

        // Every changed field goes to its opposite extreme.
        values.pan = 1.0f;
        values.lowsPan = -1.0f;
        values.xoverHz = 22000.0f;
        values.mono = true;
        values.bypass = true;
        path.setTargets (values);

        const auto blockSize = 64;
        int blocks = 0;
        // The cap of a million blocks stops the loop if the path never settles.
        do
        {
            path.process (left.data(), right.data(), blockSize, true);
            ++blocks;
        } while (!path.lastBlockWasSettled() && blocks < 1000000);

        // Well within a second of audio (the slowest glides fall to zero by ~1e-8).
        EXPECT_LT (blocks * blockSize, rate * 0.5) << rate << " Hz";
    }
}

// The block that receives each small pan step must not be settled. Near block 1571, where the sine
// peaks, consecutive steps shrink to a few millionths.
TEST (SignalPath, NewTargetsAlwaysGlide)
{
    SignalPath path;
    path.prepare (48000.0);
    SignalValues values;
    std::vector<float> left (512, 0.1f), right (512, 0.2f);

    for (int block = 0; block < 2000; ++block)
    {
        // Automation: a small step every fourth block.
        if (block % 4 == 0)
            values.pan = std::sin (static_cast<float> (block) * 0.001f);

        path.setTargets (values);
        path.process (left.data(), right.data(), 512, true);

        if (block % 4 == 0 && block > 0)
        {
            // Only the block that brings the step is checked; the three blocks after it may settle
            // or not.
            ASSERT_FALSE (path.lastBlockWasSettled()) << block;
        }
    }
}
