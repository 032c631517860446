#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace kivane
{
/** The lock that the update services of every Kivane module share around their work in the updates
    folder (check, download, clean-up, hand-over): two modules in one process, or in two processes,
    never work in the folder at once, so that one's clean-up never deletes the other's download.

    It excludes other holders in the same process as well as in other processes. */
class UpdatesLock
{
public:
    /** The lock file beside the updates folder (clean-up never touches it). */
    explicit UpdatesLock (const juce::File& lockFile);
    ~UpdatesLock();

    /** Tries to take the lock until it is taken, shouldGiveUp returns true, or no lock file can be
        opened; true when held. */
    bool acquire (const std::function<bool()>& shouldGiveUp);
    bool isHeld() const noexcept { return held; }

private:
    juce::File file;
    bool held = false;
#if JUCE_WINDOWS
    std::unique_ptr<juce::InterProcessLock> lock;
#else
    int descriptor = -1;
#endif

    JUCE_DECLARE_NON_COPYABLE (UpdatesLock)
};
} // namespace kivane
