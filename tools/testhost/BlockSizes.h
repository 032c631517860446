#pragma once

#include <juce_core/juce_core.h>

namespace kivane::host
{
/** The sizes of the blocks a render hands to the plug-in: always the same size, or a size that
    changes on every call, from 0 up to the largest size, the same sequence on every run. */
class BlockSizes
{
public:
    static BlockSizes fixed (int size);
    static BlockSizes varying (int largest);

    /** The size of the next call (never more than largest()). */
    int next();

    int largest() const { return maxSize; }
    bool isVarying() const { return vary; }

private:
    BlockSizes (int largestSize, bool varies);

    int maxSize;
    bool vary;
    int count = 0;
    juce::Random random;
};
} // namespace kivane::host
