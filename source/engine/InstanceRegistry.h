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
        synchronously, on the calling thread, before any of the instance's members goes, and with
        the message thread held: off the message thread this waits for it, without a bound, unless
        no watcher is there to hear of it. */
    void removeInstance (KivaneProcessor* instance);

    bool contains (const KivaneProcessor* instance) const;
    std::vector<KivaneProcessor*> allInstances() const;

    /** The instances whose project key equals the key exactly, in join order. Settles the key of
        an instance that had none. The keys are read outside the registry's lock; an instance does
        not finish leaving while a lookup may still read its key. */
    std::vector<KivaneProcessor*> instancesInProject (const juce::String& key) const;

    /** The stored project id of the other instance that was active most recently, less than
        adoptionWindowMs before nowMs (the first of equals in join order); empty when none is. */
    juce::String neighbourProjectId (const KivaneProcessor* self, double nowMs) const;

    void addWatcher (Watcher* watcher);
    void removeWatcher (Watcher* watcher);

    /** One pass of instancesChanged over the watchers; one that leaves during the pass is skipped. */
    void handleAsyncUpdate() override;

private:
    void erase (KivaneProcessor* instance);
    void waitForKeyReaders();
    bool isWatching (Watcher* watcher) const;

    juce::CriticalSection lock;
    std::vector<KivaneProcessor*> instances;
    std::vector<Watcher*> watchers;

    /** Held for reading by the key lookups, and for writing, briefly, by an instance that leaves. */
    mutable juce::ReadWriteLock keyReaders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceRegistry)
};
} // namespace kivane
