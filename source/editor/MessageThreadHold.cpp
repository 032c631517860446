#include "editor/MessageThreadHold.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace kivane
{
namespace
{
    /** Set when a wait gave up; cleared by the message thread once it runs again. */
    std::atomic<bool> unanswered{ false };
} // namespace

bool runWithMessageThreadHeld (const std::function<void()>& work)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
    {
        work();
        return true;
    }

    if (unanswered.load())
        return false;

    const juce::MessageManager::Lock lock;
    juce::WaitableEvent settled;

    // The lock's attempt waits until the message thread takes the lock's message or the attempt is
    // aborted: the watchdog aborts it once the patience is spent.
    std::thread watchdog (
        [&lock, &settled]
        {
            if (!settled.wait (messageThreadPatienceMs))
                lock.abort();
        });

    const auto gained = lock.tryEnter();
    settled.signal();
    watchdog.join();

    if (!gained)
    {
        unanswered = true;
        juce::MessageManager::callAsync ([] { unanswered = false; });
        return false;
    }

    work();
    lock.exit();
    return true;
}
} // namespace kivane
