#pragma once

#include <juce_core/juce_core.h>

namespace kivane::testing
{
/** A block in the framework's XML-in-binary form holding the given text as it stands (also text
    that is not XML, for the tests of what a restore refuses). */
inline juce::MemoryBlock blockOf (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (xml.getNumBytesAsUTF8()));
    out << xml;
    out.writeByte (0);
    return block;
}
} // namespace kivane::testing
