#include "InstanceRegistry.h"

#include "KivaneProcessor.h"

#include <algorithm>
#include <optional>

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

void InstanceRegistry::removeInstance (KivaneProcessor* instance)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const auto onMessageThread = messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager();

    // Off the message thread, an instance that no editor or tray can hear of leaves at once: a host
    // that never runs a message loop must not wait for one. Otherwise the watchers hear of it with
    // the message thread held, so that none of them runs, opens or closes meanwhile.
    std::optional<juce::MessageManager::Lock> messageThread;

    if (!onMessageThread)
    {
        {
            const juce::ScopedLock sl (lock);

            if (watchers.empty())
                erase (instance);
            else
                messageThread.emplace();
        }

        if (!messageThread.has_value())
        {
            waitForKeyReaders();
            triggerAsyncUpdate();
            return;
        }

        // As the framework's own wrappers do when a host destroys an instance off the message
        // thread, this waits for the message thread without a bound. It gives up only when the
        // message loop has been told to stop and takes no more messages.
        while (!messageThread->tryEnter())
            if (auto* stillThere = juce::MessageManager::getInstanceWithoutCreating();
                stillThere == nullptr || stillThere->hasStopMessageBeenSent())
                break;
    }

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
