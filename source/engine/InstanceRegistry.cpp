#include "InstanceRegistry.h"

#include "KivaneProcessor.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace kivane
{
namespace
{
    juce::SpinLock sharedLock;
    std::weak_ptr<InstanceRegistry> sharedRegistry;
} // namespace

InstanceRegistry::~InstanceRegistry() { cancelPendingUpdate(); }

std::shared_ptr<InstanceRegistry> InstanceRegistry::shared()
{
    const juce::SpinLock::ScopedLockType sl (sharedLock);

    auto registry = sharedRegistry.lock();

    if (registry == nullptr)
    {
        registry = std::make_shared<InstanceRegistry>();
        sharedRegistry = registry;
    }

    return registry;
}

void InstanceRegistry::addInstance (KivaneProcessor* instance)
{
    {
        const juce::ScopedLock sl (lock);
        instances.push_back (instance);
    }

    triggerAsyncUpdate();
}

bool InstanceRegistry::holdMessageThreadToLeave (KivaneProcessor* instance,
                                                 std::optional<juce::MessageManager::Lock>& hold)
{
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
        return true;

    // Off the message thread, an instance that no editor or tray can hear of leaves at once: a host
    // that never runs a message loop must not wait for one.
    auto left = false;

    {
        const juce::ScopedLock sl (lock);
        left = leaveIfUnheard (instance);
    }

    if (!left)
        left = !waitForMessageThread (instance, hold);

    if (left)
    {
        waitForKeyReaders();
        triggerAsyncUpdate();
    }

    return !left;
}

bool InstanceRegistry::leaveIfUnheard (KivaneProcessor* instance)
{
    if (!watchers.empty())
        return false;

    erase (instance);
    return true;
}

bool InstanceRegistry::waitForMessageThread (KivaneProcessor* instance, std::optional<juce::MessageManager::Lock>& hold)
{
    // The watchers hear of the instance with the message thread held, so that none of them runs,
    // opens or closes meanwhile. As the framework's own wrappers do, this waits for the message
    // thread for as long as it takes, but only while an editor or a tray is there to hear of the
    // instance: once the last one has closed, a host may run none of the framework's messages any
    // more, and the instance then leaves without the hold. The framework's lock waits without a
    // bound, so a thread of its own looks every slice and ends the wait when that is so.
    auto& messageThread = hold.emplace();
    juce::WaitableEvent waitEnded;
    std::thread slicer;

    try
    {
        slicer = std::thread (
            [this, &messageThread, &waitEnded]
            {
                while (!waitEnded.wait (messageThreadWaitSliceMs))
                {
                    const juce::ScopedLock sl (lock);

                    if (watchers.empty() || messageLoopHasStopped())
                        messageThread.abort();
                }
            });
    }
    catch (const std::system_error&)
    {
        // Without a thread to spare, the wait has no slices: it ends only with the message thread.
    }

    auto held = false, left = false;
    ++waitingForMessageThread;

    for (;;)
    {
        held = messageThread.tryEnter();

        if (held)
            break;

        // The wait was ended, or the loop refused the lock's message: look why. An end may come
        // after its reason has gone (an editor opened again): the wait then goes on.
        const juce::ScopedLock sl (lock);
        left = leaveIfUnheard (instance);

        if (left || messageLoopHasStopped())
            break;
    }

    --waitingForMessageThread;
    waitEnded.signal();

    if (slicer.joinable())
        slicer.join();

    if (!held)
        hold.reset();

    return !left;
}

bool InstanceRegistry::messageLoopHasStopped()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->hasStopMessageBeenSent();
}

void InstanceRegistry::removeInstance (KivaneProcessor* instance)
{
    std::vector<Watcher*> toTell;

    {
        const juce::ScopedLock sl (lock);
        erase (instance);
        toTell = watchers;
    }

    waitForKeyReaders();

    for (auto* watcher : toTell)
        if (isWatching (watcher))
            watcher->instanceRemoved (instance);

    triggerAsyncUpdate();
}

void InstanceRegistry::erase (KivaneProcessor* instance)
{
    instances.erase (std::remove (instances.begin(), instances.end(), instance), instances.end());
}

void InstanceRegistry::waitForKeyReaders()
{
    // A lookup that found the instance before it left may still be reading its key.
    const juce::ScopedWriteLock wl (keyReaders);
}

bool InstanceRegistry::isWatching (Watcher* watcher) const
{
    const juce::ScopedLock sl (lock);
    return std::find (watchers.begin(), watchers.end(), watcher) != watchers.end();
}

bool InstanceRegistry::contains (const KivaneProcessor* instance) const
{
    const juce::ScopedLock sl (lock);
    return std::find (instances.begin(), instances.end(), instance) != instances.end();
}

std::vector<KivaneProcessor*> InstanceRegistry::allInstances() const
{
    const juce::ScopedLock sl (lock);
    return instances;
}

std::vector<KivaneProcessor*> InstanceRegistry::instancesInProject (const juce::String& key) const
{
    // The keys are read outside the registry's lock (under REAPER a key asks the host), but inside
    // the readers' lock: an instance leaving the list (its destructor's first step, maybe on a host
    // thread) waits for the lookups that may still hold it, so none is read while it is destroyed.
    const juce::ScopedReadLock rl (keyReaders);

    std::vector<KivaneProcessor*> inProject = allInstances();

    inProject.erase (std::remove_if (inProject.begin(), inProject.end(),
                                     [&key] (KivaneProcessor* instance) { return instance->projectKey() != key; }),
                     inProject.end());

    return inProject;
}

juce::String InstanceRegistry::neighbourProjectId (const KivaneProcessor* self, double nowMs) const
{
    juce::String best;
    double bestActiveMs = 0.0;

    const juce::ScopedLock sl (lock);

    for (auto* instance : instances)
    {
        if (instance == self)
            continue;

        const auto activeMs = instance->lastActiveMs.load();

        if (!(activeMs > 0.0) || !(nowMs - activeMs < adoptionWindowMs) || !(activeMs > bestActiveMs))
            continue;

        juce::String id;

        {
            const juce::ScopedLock stateSl (instance->stateLock);
            id = instance->projectId;
        }

        if (id.isNotEmpty())
        {
            best = id;
            bestActiveMs = activeMs;
        }
    }

    return best;
}

void InstanceRegistry::addWatcher (Watcher* watcher)
{
    const juce::ScopedLock sl (lock);
    watchers.push_back (watcher);
}

void InstanceRegistry::removeWatcher (Watcher* watcher)
{
    const juce::ScopedLock sl (lock);
    watchers.erase (std::remove (watchers.begin(), watchers.end(), watcher), watchers.end());
}

void InstanceRegistry::handleAsyncUpdate()
{
    std::vector<Watcher*> toTell;

    {
        const juce::ScopedLock sl (lock);
        toTell = watchers;
    }

    for (auto* watcher : toTell)
        if (isWatching (watcher))
            watcher->instancesChanged();
}
} // namespace kivane
