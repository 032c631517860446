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

    /** An instance counts as a project neighbour this long after it was last active. */
    static constexpr double adoptionWindowMs = 2000.0;

    /** Joins the list (the processor's last construction step) and asks for a notification pass. */
    void addInstance (KivaneProcessor* instance);

    /** Leaves the list (the processor's first destruction step): every watcher hears of it
        synchronously, on the calling thread, before any of the instance's members goes. */
    void removeInstance (KivaneProcessor* instance);

    bool contains (const KivaneProcessor* instance) const;
    std::vector<KivaneProcessor*> allInstances() const;

    /** The instances whose project key equals the key exactly, in join order. Settles the key of
        an instance that had none. The keys are read under the registry's lock. */
    std::vector<KivaneProcessor*> instancesInProject (const juce::String& key) const;

    /** The stored project id of the other instance that was active most recently, less than
        adoptionWindowMs before nowMs (the first of equals in join order); empty when none is. */
    juce::String neighbourProjectId (const KivaneProcessor* self, double nowMs) const;

    void addWatcher (Watcher* watcher);
    void removeWatcher (Watcher* watcher);

    /** One pass of instancesChanged over the watchers; one that leaves during the pass is skipped. */
    void handleAsyncUpdate() override;

private:
    juce::CriticalSection lock;
    std::vector<KivaneProcessor*> instances;
    std::vector<Watcher*> watchers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceRegistry)
};
} // namespace kivane
