#pragma once

#include <juce_events/juce_events.h>

namespace kivane
{
/** Hands a file path or a web address to the system's default program for it. On Linux that is
    xdg-open, with the path or address as an argument of its own, never through a shell; the program
    is kept until it ends, so that it is reaped. Message thread only. */
bool openWithDefaultProgram (const juce::String& pathOrUrl);
} // namespace kivane
