#include "InstanceRegistry.h"

#include <algorithm>

namespace kivane
{
namespace
{
    juce::SpinLock sharedLock;
    std::weak_ptr<InstanceRegistry> sharedRegistry;
} // namespace

InstanceRegistry::~InstanceRegistry()
{
    cancelPendingUpdate();
}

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
        watcher->instancesChanged();
}
} // namespace kivane
