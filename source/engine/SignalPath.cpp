#include "SignalPath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace kivane
{
namespace
{
    constexpr float twoPi = 6.2831853f;

    // How close a glide must be to its target before the settled loop may snap it there.
    //
    // Snapping is allowed when it moves no output sample by more than 1e-6 for inputs within full
    // scale (|in| <= 1; the bound grows in proportion to louder inputs). The 1e-6 is shared out as
    // 1e-7 to each of the five kinds of glided value below, so that all of them snapped at once
    // stay within 5e-7; the rest is headroom for second-order terms. Every other glide that the
    // settled loop fixes sits exactly where the per-sample glide leaves it (a value that one more
    // glide step no longer moves), which changes nothing. A snap only sets the block's fixed
    // coefficients: the glided values themselves keep gliding as before (see splitChunk).
    //
    // Sizes along the path, for |in| <= 1:
    //  - low = the one-pole's state, a running convex mix of inputs: |low| <= 1; high = in - low:
    //    |high| <= 2.
    //  - Each row of a target matrix sums to at most 2 in magnitude (the 6 dB law's largest gain;
    //    a Pan-mode row shares one gain between its two terms), so a band signal is at most
    //    2 (lows) or 4 (highs).
    //  - The four-point read: its weights l0..l3 at x in 0..2 (the only x it is read at) have
    //    sum |l_i(x)| <= L = 1.6312 (largest at x = 0.45); their slopes have sum |l_i'(x)| <= 20/3
    //    (largest at x = 0). The read of a band is thus at most L times its largest sample, and
    //    moves by at most 20/3 times that sample per sample of delay.
    //  - The mono fold and the bypass fade are convex mixes: they never enlarge a difference that
    //    reaches them. An output sample is at most 6 L.
    //
    // What snapping each kind of value by e changes in an output sample:
    //  - a matrix gain: e x (|lowL| + |lowR|) + e x (|highL| + |highR|) through the read, for all
    //    four gains of one output's rows together: e x (2 + 4) x L = 6 L e
    //    => e <= 1e-7 / (6 L) = 1.02e-8.
    //  - a delay (same side of minDelaySamples as its target, so both read the ring): 20/3 x e x
    //    (2 + 4) for the low and the high band together = 40 e  =>  e <= 1e-7 / 40 = 2.5e-9 samples.
    //  - the crossover coefficient a: the low-pass state then drifts by at most e x |in - low| per
    //    sample, decaying by (1 - a): at most 2 e / a; lows and highs move by that with opposite
    //    signs, through rows of at most 2 each and the read: 4 L x 2 e / a
    //    => e <= 1e-7 x a / (8 L) = 7.66e-9 x a (a taken as the smaller of value and target).
    //  - the mono amount: e x |mid - out| <= e x 6 L  =>  e <= 1e-7 / (6 L) = 1.02e-8.
    //  - the bypass amount: e x |in - out| <= e x (1 + 6 L)  =>  e <= 1e-7 / (1 + 6 L) = 9.2e-9.
    // A delay, mono or bypass value at or below its threshold does nothing: when value and target
    // are both there, the per-sample path leaves them unused for good and snapping changes nothing.
    constexpr float readWeightSum = 1.6312f;
    constexpr float readSlopeSum = 20.0f / 3.0f;
    constexpr float budgetPerKind = 1.0e-7f;
    constexpr float gainSnap = budgetPerKind / (6.0f * readWeightSum);
    constexpr float delaySnap = budgetPerKind / (readSlopeSum * 6.0f);
    constexpr float xoverSnapRatio = budgetPerKind / (8.0f * readWeightSum);
    constexpr float monoSnap = budgetPerKind / (6.0f * readWeightSum);
    constexpr float bypassSnap = budgetPerKind / (1.0f + 6.0f * readWeightSum);

    /** Snapping a value that is on or below its threshold together with its target, or above it
        together with its target and within the bound. */
    bool snapsBeside (float value, float goal, float threshold, float bound) noexcept
    {
        if (value <= threshold && goal <= threshold)
            return true;
        return value > threshold && goal > threshold && std::abs (goal - value) <= bound;
    }

    /** The four-point read of samples y0..y3 with their weights, in the per-sample read's order. */
    inline float lagrange (const std::array<float, 4>& w, float y0, float y1, float y2, float y3) noexcept
    {
        return w[0] * y0 + w[1] * y1 - w[2] * y2 + w[3] * y3;
    }

    /** The weights of a read at x in 0..2 (the third one subtracted), computed as the per-sample
        read computes each term. */
    std::array<float, 4> lagrangeWeights (float x) noexcept
    {
        return { -(x - 1.0f) * (x - 2.0f) * (x - 3.0f) / 6.0f, x * (x - 2.0f) * (x - 3.0f) / 2.0f,
                 x * (x - 1.0f) * (x - 3.0f) / 2.0f, x * (x - 1.0f) * (x - 2.0f) / 6.0f };
    }

    /** The two matrices over one chunk: each band signal goes into both copies of its ring. */
    inline void writeBands (const float* __restrict inL, const float* __restrict inR, const float* __restrict lowL,
                            const float* __restrict lowR, float* __restrict ring0, float* __restrict ring1,
                            float* __restrict ring2, float* __restrict ring3, const GainMatrix& lows,
                            const GainMatrix& highs, int length) noexcept
    {
        const auto [l0, l1, l2, l3] = lows;
        const auto [h0, h1, h2, h3] = highs;
        constexpr auto copy = SignalPath::ringSize;

        for (int i = 0; i < length; ++i)
        {
            const auto highL = inL[i] - lowL[i];
            const auto highR = inR[i] - lowR[i];
            const auto b0 = l0 * lowL[i] + l1 * lowR[i];
            const auto b1 = l2 * lowL[i] + l3 * lowR[i];
            const auto b2 = h0 * highL + h1 * highR;
            const auto b3 = h2 * highL + h3 * highR;
            ring0[i] = b0;
            ring1[i] = b1;
            ring2[i] = b2;
            ring3[i] = b3;
            ring0[i - copy] = b0;
            ring1[i - copy] = b1;
            ring2[i - copy] = b2;
            ring3[i - copy] = b3;
        }
    }

    /** The reads, the sum of the bands, the mono fold and the bypass fade over one chunk. Without
        delays each read is the sample just written. */
    template <bool anyDelay, bool useMono, bool useBypass>
    inline void mixBands (const float* __restrict inL, const float* __restrict inR, const float* __restrict y0,
                          const float* __restrict y1, const float* __restrict y2, const float* __restrict y3,
                          const std::array<std::array<float, 4>, 4>& weights, float mono, float bypass,
                          float* __restrict left, float* __restrict right, int length) noexcept
    {
        const auto w0 = weights[0], w1 = weights[1], w2 = weights[2], w3 = weights[3];

        for (int i = 0; i < length; ++i)
        {
            float b0, b1, b2, b3;

            if constexpr (anyDelay)
            {
                b0 = lagrange (w0, y0[i], y0[i - 1], y0[i - 2], y0[i - 3]);
                b1 = lagrange (w1, y1[i], y1[i - 1], y1[i - 2], y1[i - 3]);
                b2 = lagrange (w2, y2[i], y2[i - 1], y2[i - 2], y2[i - 3]);
                b3 = lagrange (w3, y3[i], y3[i - 1], y3[i - 2], y3[i - 3]);
            }
            else
            {
                b0 = y0[i];
                b1 = y1[i];
                b2 = y2[i];
                b3 = y3[i];
            }

            auto outL = b0 + b2;
            auto outR = b1 + b3;

            if constexpr (useMono)
            {
                const auto mid = (outL + outR) * 0.5f;
                outL += mono * (mid - outL);
                outR += mono * (mid - outR);
            }

            if constexpr (useBypass)
            {
                outL += bypass * (inL[i] - outL);
                outR += bypass * (inR[i] - outR);
            }

            left[i] = outL;
            right[i] = outR;
        }
    }

    /** The first of the four points of a read at delay d: n = its integer part, at least 1 (and
        at most what a ring holds), x = d - (n - 1). */
    int readStart (float delay) noexcept
    {
        return juce::jlimit (1, SignalPath::ringSize - 3, static_cast<int> (delay));
    }
} // namespace

//==============================================================================
SignalTargets SignalPath::targetsFor (const SignalValues& v, double sampleRate) noexcept
{
    const auto method = static_cast<Method> (v.method);
    const auto law = static_cast<Law> (v.law);
    const auto mode = static_cast<Mode> (v.mode);
    const auto band = static_cast<DelayBand> (v.delayBand);
    const auto q = v.xover ? v.lowsPan : v.pan;
    const auto r = static_cast<float> (sampleRate);

    SignalTargets t;

    if (method != Method::delay)
    {
        t.highs = panMatrix (v.pan, law, mode);
        t.lows = panMatrix (q, law, mode);
    }

    if (method != Method::volume)
    {
        const auto toSamples = [r] (float ms) { return juce::jmin (ms * r * 0.001f, maxRingDelaySamples); };

        if (band == DelayBand::lows || band == DelayBand::both)
        {
            const auto pair = delayPair (q, v.maxDelay);
            t.delays[0] = toSamples (pair.left);
            t.delays[1] = toSamples (pair.right);
        }

        if (band == DelayBand::both || band == DelayBand::highs)
        {
            const auto pair = delayPair (v.pan, v.maxDelay);
            t.delays[2] = toSamples (pair.left);
            t.delays[3] = toSamples (pair.right);
        }
    }

    const auto hz = juce::jlimit (xoverLimitLowHz, xoverLimitHighHz, v.xoverHz);
    t.xoverCoef = 1.0f - std::exp (-twoPi * hz / r);
    t.mono = v.mono ? 1.0f : 0.0f;
    t.bypass = v.bypass ? 1.0f : 0.0f;
    return t;
}

double SignalPath::usableRate (double sampleRate) noexcept
{
    return (std::isnan (sampleRate) || sampleRate < minSampleRate) ? minSampleRate : sampleRate;
}

void SignalPath::prepare (double sampleRate) noexcept
{
    rate = usableRate (sampleRate);

    const auto r = static_cast<float> (rate);
    smoothing = 1.0f - std::exp (-1.0f / (r * glideSeconds));
    reset();
}

void SignalPath::reset() noexcept
{
    lowState = {};
    primed = false;
    settledLastBlock = false;

    for (auto& ring : rings)
        ring.fill (0.0f);

    writeIndex = 0;
    mirrorCurrent = true;
}

void SignalPath::setTargets (const SignalValues& values) noexcept
{
    const auto t = targetsFor (values, rate);

    for (size_t k = 0; k < 4; ++k)
    {
        target[highs0 + k] = t.highs[k];
        target[lows0 + k] = t.lows[k];
        target[delay0 + k] = t.delays[k];
    }

    target[monoIndex] = t.mono;
    target[bypassIndex] = t.bypass;
    target[xoverIndex] = t.xoverCoef;
}

BlockPeaks SignalPath::process (float* left, float* right, int numSamples, bool stereoInput) noexcept
{
    if (numSamples <= 0)
        return {};

    const juce::ScopedNoDenormals noDenormals;

    if (!primed)
    {
        glided = target;
        lastTarget = target;
        primed = true;
    }

    // A new target always glides first, so automation sounds exactly as the per-sample path.
    const auto newTarget = target != lastTarget;
    lastTarget = target;
    GlideArray snapped;
    auto moving = false;
    settledLastBlock = !newTarget && settle (snapped, moving);

    const auto peaks = settledLastBlock ? processSettled (snapped, moving, left, right, numSamples, stereoInput)
                                        : processGliding (left, right, numSamples, stereoInput);

    for (auto& state : lowState)
        if (std::abs (state) < denormalFloor)
            state = 0.0f;

    return peaks;
}

//==============================================================================
bool SignalPath::settle (GlideArray& snapped, bool& moving) const noexcept
{
    const auto c = smoothing;
    snapped = glided;
    moving = false;

    for (size_t k = 0; k < glidedCount; ++k)
    {
        const auto value = glided[k];
        const auto goal = target[k];

        // Where one more glide step leaves the value as it is, the per-sample path keeps it there.
        if (value + (goal - value) * c == value)
            continue;

        bool snaps = false;

        if (k < delay0)
            snaps = std::abs (goal - value) <= gainSnap;
        else if (k < monoIndex)
            snaps = snapsBeside (value, goal, minDelaySamples, delaySnap);
        else if (k == monoIndex)
            snaps = snapsBeside (value, goal, amountThreshold, monoSnap);
        else if (k == bypassIndex)
            snaps = snapsBeside (value, goal, amountThreshold, bypassSnap);
        else if (k == xoverIndex)
            snaps = std::abs (goal - value) <= xoverSnapRatio * std::min (value, goal);

        if (!snaps)
            return false;

        snapped[k] = goal;
        moving = true;
    }

    return true;
}

SignalPath::Fixed SignalPath::fixedCoefficients (const GlideArray& values) noexcept
{
    Fixed f{};
    f.xoverCoef = values[xoverIndex];

    for (size_t k = 0; k < 4; ++k)
    {
        f.highs[k] = values[highs0 + k];
        f.lows[k] = values[lows0 + k];

        const auto d = values[delay0 + k];

        if (d > minDelaySamples)
        {
            const auto n = readStart (d);
            f.oldestAge[k] = n - 1;
            f.weights[k] = lagrangeWeights (d - static_cast<float> (n - 1));
            f.anyDelay = true;
        }
        else
        {
            // The sample just written, exactly: 1 x y0 + 0 x y1 - 0 x y2 + 0 x y3 = y0.
            f.oldestAge[k] = 0;
            f.weights[k] = { 1.0f, 0.0f, 0.0f, 0.0f };
        }
    }

    f.mono = values[monoIndex];
    f.bypass = values[bypassIndex];
    f.useMono = f.mono > amountThreshold;
    f.useBypass = f.bypass > amountThreshold;
    return f;
}

//==============================================================================
float SignalPath::readRing (size_t ring, float delay) const noexcept
{
    const auto n = readStart (delay);
    const auto x = delay - static_cast<float> (n - 1);
    const auto& samples = rings[ring];
    const auto at = [&] (int age) { return samples[static_cast<size_t> ((writeIndex - age) & (ringSize - 1))]; };

    const auto y0 = at (n - 1);
    const auto y1 = at (n);
    const auto y2 = at (n + 1);
    const auto y3 = at (n + 2);

    return -(x - 1.0f) * (x - 2.0f) * (x - 3.0f) / 6.0f * y0 + x * (x - 2.0f) * (x - 3.0f) / 2.0f * y1
           - x * (x - 1.0f) * (x - 3.0f) / 2.0f * y2 + x * (x - 1.0f) * (x - 2.0f) / 6.0f * y3;
}

BlockPeaks SignalPath::processGliding (float* left, float* right, int numSamples, bool stereoInput) noexcept
{
    const auto c = smoothing;
    const auto goal = target;
    auto g = glided;
    BlockPeaks peaks;

    for (int i = 0; i < numSamples; ++i)
    {
        for (size_t k = 0; k < glidedCount; ++k)
            g[k] += (goal[k] - g[k]) * c;

        const auto inL = left[i];
        const auto inR = stereoInput ? right[i] : inL;

        const auto a = g[xoverIndex];
        lowState[0] += a * (inL - lowState[0]);
        lowState[1] += a * (inR - lowState[1]);
        const auto lowL = lowState[0];
        const auto lowR = lowState[1];
        const auto highL = inL - lowL;
        const auto highR = inR - lowR;

        std::array<float, 4> bands{ g[lows0] * lowL + g[lows0 + 1] * lowR, g[lows0 + 2] * lowL + g[lows0 + 3] * lowR,
                                    g[highs0] * highL + g[highs0 + 1] * highR,
                                    g[highs0 + 2] * highL + g[highs0 + 3] * highR };

        for (size_t k = 0; k < 4; ++k)
        {
            rings[k][static_cast<size_t> (writeIndex)] = bands[k];
        }

        for (size_t k = 0; k < 4; ++k)
            if (g[delay0 + k] > minDelaySamples)
                bands[k] = readRing (k, g[delay0 + k]);

        writeIndex = (writeIndex + 1) & (ringSize - 1);

        auto outL = bands[0] + bands[2];
        auto outR = bands[1] + bands[3];

        const auto mono = g[monoIndex];
        if (mono > amountThreshold)
        {
            const auto mid = (outL + outR) * 0.5f;
            outL += mono * (mid - outL);
            outR += mono * (mid - outR);
        }

        const auto bypass = g[bypassIndex];
        if (bypass > amountThreshold)
        {
            outL += bypass * (inL - outL);
            outR += bypass * (inR - outR);
        }

        left[i] = outL;
        right[i] = outR;

        peaks.left = juce::jmax (peaks.left, std::abs (outL));
        peaks.right = juce::jmax (peaks.right, std::abs (outR));
    }

    glided = g;
    mirrorCurrent = false;
    return peaks;
}

//==============================================================================
// The settled block works in chunks that end where the rings wrap, so that within a chunk every
// ring is written and read at consecutive addresses. Each chunk runs the band split's recursion
// over both channels (the one step that must go sample by sample), then the matrices, the ring
// writes, the reads with fixed weights, the mono fold and the bypass fade as plain loops over the
// chunk, which the compiler turns into vector code. Every sample is computed with the same
// operations in the same order as in the per-sample path.
BlockPeaks SignalPath::processSettled (const GlideArray& snapped, bool moving, float* left, float* right,
                                       int numSamples, bool stereoInput) noexcept
{
    const auto fixed = fixedCoefficients (snapped);

    // The gliding loop writes only the first copy of each ring; bring the second copy up to date
    // where this pass over the ring has written so far.
    if (!mirrorCurrent)
    {
        for (auto& ring : rings)
            std::copy (ring.begin(), ring.begin() + writeIndex, ring.begin() + ringSize);

        mirrorCurrent = true;
    }
    const auto* inputRight = stereoInput ? right : left;
    const auto a = fixed.xoverCoef;
    auto stateL = lowState[0];
    auto stateR = lowState[1];

    for (int done = 0; done < numSamples;)
    {
        const auto length = std::min ({ numSamples - done, chunkSize, ringSize - writeIndex });

        if (moving)
            splitChunk<true> (left + done, inputRight + done, length, a, stateL, stateR);
        else
            splitChunk<false> (left + done, inputRight + done, length, a, stateL, stateR);

        auto* outL = left + done;
        auto* outR = right + done;

        if (fixed.anyDelay)
        {
            if (fixed.useMono)
                fixed.useBypass ? finishChunk<true, true, true> (fixed, outL, outR, length)
                                : finishChunk<true, true, false> (fixed, outL, outR, length);
            else
                fixed.useBypass ? finishChunk<true, false, true> (fixed, outL, outR, length)
                                : finishChunk<true, false, false> (fixed, outL, outR, length);
        }
        else
        {
            if (fixed.useMono)
                fixed.useBypass ? finishChunk<false, true, true> (fixed, outL, outR, length)
                                : finishChunk<false, true, false> (fixed, outL, outR, length);
            else
                fixed.useBypass ? finishChunk<false, false, true> (fixed, outL, outR, length)
                                : finishChunk<false, false, false> (fixed, outL, outR, length);
        }

        writeIndex = (writeIndex + length) & (ringSize - 1);
        done += length;
    }

    lowState = { stateL, stateR };

    const auto rangeL = juce::FloatVectorOperations::findMinAndMax (left, numSamples);
    const auto rangeR = juce::FloatVectorOperations::findMinAndMax (right, numSamples);
    return { juce::jmax (-rangeL.getStart(), rangeL.getEnd()), juce::jmax (-rangeR.getStart(), rangeR.getEnd()) };
}

template <bool moving>
void SignalPath::splitChunk (const float* inputLeft, const float* inputRight, int length, float a, float& stateL,
                             float& stateR) noexcept
{
    // Values that were snapped for this block's coefficients go on gliding here as in the
    // per-sample path, so that the next gliding block starts exactly where that path would: the
    // snap changes this block's output within its bound and nothing after it. These steps run
    // beside the band split's recursion and cost next to nothing.
    const auto c = smoothing;
    const auto goal = target;
    auto g = glided;
    auto sL = stateL, sR = stateR;

    for (int i = 0; i < length; ++i)
    {
        if constexpr (moving)
            for (size_t k = 0; k < glidedCount; ++k)
                g[k] += (goal[k] - g[k]) * c;

        const auto inL = inputLeft[i];
        const auto inR = inputRight[i];
        sL += a * (inL - sL);
        sR += a * (inR - sR);
        inLeft[static_cast<size_t> (i)] = inL;
        inRight[static_cast<size_t> (i)] = inR;
        lowLeft[static_cast<size_t> (i)] = sL;
        lowRight[static_cast<size_t> (i)] = sR;
    }

    if constexpr (moving)
        glided = g;

    stateL = sL;
    stateR = sR;
}

template <bool anyDelay, bool useMono, bool useBypass>
void SignalPath::finishChunk (const Fixed& fixed, float* left, float* right, int length) noexcept
{
    // Where this chunk's first sample goes: in the ring's second copy, so that every age below
    // ringSize sits at a lower address of the same array.
    const auto start = static_cast<size_t> (writeIndex + ringSize);

    writeBands (inLeft.data(), inRight.data(), lowLeft.data(), lowRight.data(), rings[0].data() + start,
                rings[1].data() + start, rings[2].data() + start, rings[3].data() + start, fixed.lows, fixed.highs,
                length);

    // Sample i of the chunk reads age k at [i - k].
    const auto firstRead = [&] (size_t k) { return rings[k].data() + start - fixed.oldestAge[k]; };

    mixBands<anyDelay, useMono, useBypass> (inLeft.data(), inRight.data(), firstRead (0), firstRead (1), firstRead (2),
                                            firstRead (3), fixed.weights, fixed.mono, fixed.bypass, left, right,
                                            length);
}
} // namespace kivane
