#pragma once

#include <functional>

namespace kivane
{
/** How long a host thread waits for the message thread to stand still before it gives up on it. */
inline constexpr int messageThreadPatienceMs = 1000;

/** Runs the work on the calling thread with the message thread held still, as a
    juce::MessageManagerLock would, but never waits without bound: it gives up after
    messageThreadPatienceMs, and at once while an earlier wait is still unanswered (until the
    message thread runs again). It then returns false without running the work: the message thread
    is most likely waiting for the calling thread itself, as a host that joins the thread on which
    it deletes an instance does. On the message thread, or with none, the work simply runs. */
bool runWithMessageThreadHeld (const std::function<void()>& work);
} // namespace kivane
