#include "BlockSizes.h"

namespace kivane::host
{
namespace
{
    constexpr juce::int64 sequenceSeed = 0x626c6f636b;
}

BlockSizes::BlockSizes (int largestSize, bool varies) :
    maxSize (juce::jmax (1, largestSize)), vary (varies), random (sequenceSeed)
{
}

BlockSizes BlockSizes::fixed (int size) { return BlockSizes (size, false); }

BlockSizes BlockSizes::varying (int largest) { return BlockSizes (largest, true); }

int BlockSizes::next()
{
    if (!vary)
        return maxSize;

    // A cycle of eight calls: an empty block, a single sample, the largest block, and five sizes
    // drawn at random, small ones more often than large ones.
    switch (count++ % 8)
    {
        case 0:
            return 0;
        case 1:
            return 1;
        case 4:
            return maxSize;
        case 2:
        case 5:
            return random.nextInt (juce::jmin (maxSize, 16) + 1);
        default:
            return random.nextInt (maxSize + 1);
    }
}
} // namespace kivane::host
