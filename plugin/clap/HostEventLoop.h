#pragma once

#include "ClapAbi.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <vector>

namespace kivane::clap
{
/** Runs JUCE's message loop from the host's main thread, through the host's timer and
    file-descriptor support: every file descriptor that JUCE waits on (its message queue, the X
    display) is registered with the host, and a timer picks up anything the descriptors miss.
    Each plug-in instance keeps one; they all drive the same process-wide JUCE loop. */
class HostEventLoop : private juce::LinuxEventLoopInternal::Listener
{
public:
    explicit HostEventLoop (const clap_host& host);
    ~HostEventLoop() override;

    /** The host's timer and fd callbacks, forwarded by the plug-in. */
    void onTimer (clap_id timerId);
    void onFd (int fd);

    /** Called on the main thread from the plug-in's on_main_thread. */
    void onMainThread();

    /** Dispatches whatever JUCE has pending, without waiting. */
    static void dispatchPendingMessages();

    /** How often the timer runs, in milliseconds. */
    static constexpr uint32_t timerPeriodMs = 16;

private:
    void fdCallbacksChanged() override;
    void syncFds();

    const clap_host& host;
    const clap_host_timer_support* timerSupport = nullptr;
    const clap_host_posix_fd_support* fdSupport = nullptr;
    clap_id timerId = clapInvalidId;
    std::vector<int> registeredFds;
    std::atomic<bool> fdsChanged{ false };
};
} // namespace kivane::clap
