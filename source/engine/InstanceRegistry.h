#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace kivane
{
class KivaneProcessor;

/** The process-wide list of live processors, and the watchers (open editors and trays) that hear
    when instances come, change or go. */
class InstanceRegistry : public juce::AsyncUpdater
{
public:
    struct Watcher
    {
        virtual ~Watcher() = default;
        virtual void instancesChanged() = 0;
        virtual void instanceRemoved (KivaneProcessor* instance) = 0;
    };

    InstanceRegistry() = default;
    ~InstanceRegistry() override;

    /** The live registry, created on first use; it dies with its last holder. */
    static std::shared_ptr<InstanceRegistry> shared();

    void addInstance (KivaneProcessor* instance);
    void removeInstance (KivaneProcessor* instance);
    bool contains (const KivaneProcessor* instance) const;
    std::vector<KivaneProcessor*> allInstances() const;

    void addWatcher (Watcher* watcher);
    void removeWatcher (Watcher* watcher);

    void handleAsyncUpdate() override;

private:
    juce::CriticalSection lock;
    std::vector<KivaneProcessor*> instances;
    std::vector<Watcher*> watchers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceRegistry)
};
} // namespace kivane
