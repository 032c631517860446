#pragma once

#include "PanLaw.h"

#include <array>
#include <cstdint>

namespace kivane
{
/** One block's parameter values, already made safe to compute with: pans in -1..1, the crossover
    in 10..22000 Hz, the maximum delay in 0..2 ms and every choice a valid index. */
struct SignalValues
{
    float pan = 0.0f;
    float lowsPan = 0.0f;
    float xoverHz = xoverDefaultHz;
    float maxDelay = maxDelayDefaultMs;
    int method = static_cast<int> (Method::volume);
    int mode = static_cast<int> (Mode::pan);
    int law = static_cast<int> (Law::threeDb);
    int delayBand = static_cast<int> (DelayBand::both);
    bool xover = false;
    bool mono = false;
    bool bypass = false;
};

/** Where a block's glided values head. */
struct SignalTargets
{
    GainMatrix highs = identityMatrix;
    GainMatrix lows = identityMatrix;

    /** In samples: low-band left, low-band right, high-band left, high-band right. */
    std::array<float, 4> delays{};

    float xoverCoef = 0.0f;
    float mono = 0.0f;
    float bypass = 0.0f;
};

/** The largest absolute output sample of each channel in one block. */
struct BlockPeaks
{
    float left = 0.0f;
    float right = 0.0f;
};

/** The whole audio path of one instance: the glides, the band split, the two gain matrices, the
    fractional-delay rings, the mono fold, the bypass fade and the block peaks.

    Once per block it is given its values (setTargets) and then run in place over the two channels
    (process). While anything glides, every sample glides every value towards its target. Once the
    glides have settled, the block runs with fixed coefficients instead (see process()). */
class SignalPath
{
public:
    /** Length of each delay ring, in samples (a power of two: the index is masked). */
    static constexpr int ringSize = 1024;

    /** The longest delay a ring can serve: the four-point read needs ages up to n + 2. */
    static constexpr float maxRingDelaySamples = static_cast<float> (ringSize - 3);

    /** The lowest sample rate the path works at. */
    static constexpr double minSampleRate = 8000.0;

    /** Time constant of every glide, in seconds. */
    static constexpr float glideSeconds = 0.01f;

    /** The crossover's frequency is limited to this range before use. */
    static constexpr float xoverLimitLowHz = 10.0f;
    static constexpr float xoverLimitHighHz = 22000.0f;

    /** A delay at or below this many samples is no delay at all. */
    static constexpr float minDelaySamples = 1.0e-4f;

    /** A mono or bypass amount at or below this counts as off. */
    static constexpr float amountThreshold = 1.0e-5f;

    /** Low-pass states smaller than this are flushed to zero after each block. */
    static constexpr float denormalFloor = 1.0e-20f;

    /** The targets of a block's values at a sample rate. */
    static SignalTargets targetsFor (const SignalValues& values, double sampleRate) noexcept;

    /** A host's rate as the path uses it: at least minSampleRate (and that for a rate that is not
        a number). */
    static double usableRate (double sampleRate) noexcept;

    /** Sets the rate, clears the rings, the band split and the glides' history: the next block
        starts at its targets. The glided values themselves are kept until then. */
    void prepare (double sampleRate) noexcept;

    /** Clears the rings, the band split and the glides' history as prepare does, keeping the rate:
        the next block starts at its targets, with nothing of the audio before it. Allocates nothing
        and may run on the audio thread between two blocks. */
    void reset() noexcept;

    double getSampleRate() const noexcept { return rate; }

    /** The values of the next block. */
    void setTargets (const SignalValues& values) noexcept;

    /** Processes one block in place. The right channel is read only with a stereo input; a mono
        input feeds both sides. Sets flush-to-zero for its own duration. */
    BlockPeaks process (float* left, float* right, int numSamples, bool stereoInput) noexcept;

    /** True when the last block ran with fixed coefficients. */
    bool lastBlockWasSettled() const noexcept { return settledLastBlock; }

private:
    // The glided values and their targets share one layout, so that one loop glides them all.
    enum Glided
    {
        highs0 = 0, // four gains of the high band's matrix
        lows0 = 4,  // four gains of the low band's matrix
        delay0 = 8, // four delays, in samples
        monoIndex = 12,
        bypassIndex = 13,
        xoverIndex = 14,
        glidedCount = 16 // one unused slot, which stays at 0: four groups of four
    };

    using GlideArray = std::array<float, glidedCount>;

    /** The fixed coefficients of a settled block. */
    struct Fixed
    {
        float xoverCoef;
        GainMatrix lows, highs;
        std::array<int, 4> oldestAge; // age of the first of the four points read
        std::array<std::array<float, 4>, 4> weights;
        float mono, bypass;
        bool anyDelay, useMono, useBypass;
    };

    static constexpr int chunkSize = 256;

    /** Whether every glide has settled: each either no longer moves or is within its bound of
        the target. snapped holds the values to run the block with; moving tells whether any glided
        value still moves. */
    bool settle (GlideArray& snapped, bool& moving) const noexcept;
    static Fixed fixedCoefficients (const GlideArray& values) noexcept;
    BlockPeaks processGliding (float* left, float* right, int numSamples, bool stereoInput) noexcept;
    BlockPeaks processSettled (const GlideArray& snapped, bool moving, float* left, float* right, int numSamples,
                               bool stereoInput) noexcept;

    template <bool moving>
    void splitChunk (const float* inputLeft, const float* inputRight, int length, float a, float& stateL,
                     float& stateR) noexcept;

    template <bool anyDelay, bool useMono, bool useBypass>
    void finishChunk (const Fixed& fixed, float* left, float* right, int length) noexcept;

    float readRing (size_t ring, float delay) const noexcept;

    double rate = 48000.0;
    float smoothing = 0.0f;
    std::array<float, 2> lowState{};
    alignas (16) GlideArray glided{};
    alignas (16) GlideArray target{};
    GlideArray lastTarget{};
    bool primed = false;
    bool settledLastBlock = false;

    // Each ring holds its 1024 samples in its first half. The settled loop also keeps a second copy
    // 1024 places after the first, so that any run of ages below 1024 reads from consecutive
    // addresses; mirrorCurrent tells whether that copy is up to date.
    alignas (64) std::array<std::array<float, 2 * ringSize>, 4> rings{};
    int32_t writeIndex = 0;
    bool mirrorCurrent = true;

    // A settled block's scratch, one chunk long.
    alignas (64) std::array<float, chunkSize> inLeft{}, inRight{}, lowLeft{}, lowRight{};
};
} // namespace kivane
