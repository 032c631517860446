#include "UpdatesLock.h"

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kivane
{
namespace
{
    constexpr int retryIntervalMs = 50;
}

UpdatesLock::UpdatesLock (const juce::File& lockFile) : file (lockFile) {}

UpdatesLock::~UpdatesLock()
{
#if JUCE_WINDOWS
    if (held)
        lock->exit();
#else
    if (descriptor >= 0)
    {
        if (held)
            ::flock (descriptor, LOCK_UN);

        ::close (descriptor);
    }
#endif
}

bool UpdatesLock::acquire (const std::function<bool()>& shouldGiveUp)
{
    if (held)
        return true;

#if JUCE_WINDOWS
    // A named mutex: it excludes other threads of this process too.
    lock = std::make_unique<juce::InterProcessLock> ("Tolvarin-Kivane-updates");

    while (!(held = lock->enter (0)))
        if (shouldGiveUp())
            return false;
        else
            juce::Thread::sleep (retryIntervalMs);

    return true;
#else
    (void) file.getParentDirectory().createDirectory();

    // flock belongs to the open file description: a second open of the file, in this process or
    // another, is excluded as well (unlike fcntl's locks, which a process shares with itself).
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (descriptor < 0)
        return false;

    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            return held = true;

        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;

        if (shouldGiveUp())
            return false;

        juce::Thread::sleep (retryIntervalMs);
    }
#endif
}
} // namespace kivane
