#include "InstanceRegistry.h"

#include "KivaneProcessor.h"

#include <algorithm>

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
    std::vector<Watcher*> toTell;

    {
        const juce::ScopedLock sl (lock);
        instances.erase (std::remove (instances.begin(), instances.end(), instance), instances.end());
        toTell = watchers;
    }

    for (auto* watcher : toTell)
        watcher->instanceRemoved (instance);

    triggerAsyncUpdate();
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
    std::vector<KivaneProcessor*> inProject;

    // The keys are read under the lock: an instance leaves the list (its destructor's first step,
    // maybe on a host thread) only through it, so none is read while it is being destroyed. An
    // instance's state lock may be taken inside this one, and settling a key takes this one again
    // on the same thread.
    const juce::ScopedLock sl (lock);

    for (auto* instance : instances)
        if (instance->projectKey() == key)
            inProject.push_back (instance);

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
    {
        bool stillWatching;

        {
            const juce::ScopedLock sl (lock);
            stillWatching = std::find (watchers.begin(), watchers.end(), watcher) != watchers.end();
        }

        if (stillWatching)
            watcher->instancesChanged();
    }
}
} // namespace kivane
