#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace kivane
{
/** Hands a file path or a web address to the system's default program for it. On Linux that is
    xdg-open, found on the PATH and given the path or address as an argument of its own, never
    through a shell; it is started detached from this process, so it is never left unreaped, and
    nothing waits for it. True when it started. Any thread. */
bool openWithDefaultProgram (const juce::String& pathOrUrl);

/** As openWithDefaultProgram, and the opener is watched for up to watchMs besides: one that exits
    with a status other than 0 (or is killed) within that time did not start either; one that exits
    with 0, or still runs when the time is up, started. One that still runs is left to the system,
    detached as with openWithDefaultProgram: this process never has it as a child. The calling thread
    waits meanwhile, so this is for a worker thread, never the message thread. shouldStop (when set)
    is asked every few milliseconds; when it turns true the watch is given up at once and the result
    is false. Elsewhere than on Linux there is nothing to watch: the same as openWithDefaultProgram. */
bool openWithDefaultProgramAndWatch (const juce::String& pathOrUrl, int watchMs,
                                     const std::function<bool()>& shouldStop = nullptr);
} // namespace kivane
