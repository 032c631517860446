/*
 * Runs JUCE's message loop on the host's main thread, driven by the host's timer and POSIX fd
 * callbacks. The constructor registers a timer and, when the host has both fd calls, copies JUCE's
 * descriptor set to the host. syncFds keeps the two sets in step by comparing them. Changes
 * reported off the message thread are handed to onMainThread through fdsChanged and
 * request_callback. Dispatching runs a bounded number of rounds, and one flag shared by every
 * instance blocks nested dispatching.
 */
#include "HostEventLoop.h"

#include <algorithm>

namespace juce
{
// JUCE's Linux message loop: dispatches one round of ready events, or returns false.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kivane::clap
{
namespace
{
    /** Enough rounds to empty any real backlog, few enough that a message which keeps posting
        itself cannot hold the host's main thread. */
    constexpr int maxDispatchRounds = 256;

    // Shared by all instances because they all drive the same loop; a call that arrives while a
    // dispatch is running returns at once instead of nesting.
    bool dispatching = false;
} // namespace

HostEventLoop::HostEventLoop (const clap_host& hostToUse) : host (hostToUse)
{
    if (host.get_extension != nullptr)
    {
        timerSupport = static_cast<const clap_host_timer_support*> (host.get_extension (&host, clapExtTimerSupport));
        fdSupport = static_cast<const clap_host_posix_fd_support*> (host.get_extension (&host, clapExtPosixFdSupport));
    }

    if (timerSupport != nullptr && timerSupport->register_timer != nullptr
        && !timerSupport->register_timer (&host, timerPeriodMs, &timerId))
        timerId = clapInvalidId;

    if (fdSupport != nullptr && fdSupport->register_fd != nullptr && fdSupport->unregister_fd != nullptr)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        syncFds();
    }
    else
    {
        // Without both register_fd and unregister_fd, fd support is dropped completely, so syncFds
        // and the destructor skip fd work.
        fdSupport = nullptr;
    }
}

HostEventLoop::~HostEventLoop()
{
    if (fdSupport != nullptr)
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

        for (auto fd : registeredFds)
            fdSupport->unregister_fd (&host, fd);
    }

    if (timerId != clapInvalidId && timerSupport->unregister_timer != nullptr)
        timerSupport->unregister_timer (&host, timerId);
}

void HostEventLoop::onTimer (clap_id id)
{
    if (id == timerId)
        dispatchPendingMessages();
}

void HostEventLoop::onFd (int) { dispatchPendingMessages(); }

void HostEventLoop::onMainThread()
{
    if (fdsChanged.exchange (false))
        syncFds();
}

void HostEventLoop::dispatchPendingMessages()
{
    if (dispatching)
        return;

    dispatching = true;

    for (int round = 0; round < maxDispatchRounds; ++round)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            break;

    dispatching = false;
}

void HostEventLoop::fdCallbacksChanged()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        syncFds();
    }
    else
    {
        fdsChanged = true;

        if (host.request_callback != nullptr)
            host.request_callback (&host);
    }
}

void HostEventLoop::syncFds()
{
    if (fdSupport == nullptr)
        return;

    auto current = juce::LinuxEventLoopInternal::getRegisteredFds();
    // Sorted for binary_search. registeredFds stays sorted too, because kept is built in this
    // order.
    std::sort (current.begin(), current.end());

    for (auto fd : registeredFds)
        if (!std::binary_search (current.begin(), current.end(), fd))
            fdSupport->unregister_fd (&host, fd);

    std::vector<int> kept;

    for (auto fd : current)
    {
        // A descriptor the host refuses is left out of registeredFds, so the next sync tries it
        // again.
        if (std::binary_search (registeredFds.begin(), registeredFds.end(), fd)
            || fdSupport->register_fd (&host, fd, CLAP_POSIX_FD_READ))
            kept.push_back (fd);
    }

    registeredFds = std::move (kept);
}
} // namespace kivane::clap
