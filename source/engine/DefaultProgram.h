#pragma once

#include <juce_events/juce_events.h>

namespace kivane
{
/** Hands a file path or a web address to the system's default program for it. On Linux that is
    xdg-open, found on the PATH and given the path or address as an argument of its own, never
    through a shell; it is started detached from this process, so it is never left unreaped, and
    nothing waits for it. True when it started. Any thread. */
bool openWithDefaultProgram (const juce::String& pathOrUrl);
} // namespace kivane
