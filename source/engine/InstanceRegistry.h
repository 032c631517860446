#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <optional>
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

    /** How long one wait for the message thread lasts, at most, before an instance that leaves off
        it looks again whether an editor or a tray can still hear of it. */
    static constexpr int messageThreadWaitSliceMs = 20;

    /** The processor's first destruction step. On the message thread it returns true at once. Off
        it, while an editor or a tray can hear of the instance, it waits for the message thread and
        holds it in `hold`, which the processor keeps until its last member is gone; the wait goes in
        slices of messageThreadWaitSliceMs, and between them, under the lock, the instance leaves the
        list without the hold once no editor or tray is there any more (false: it has left, and no
        one was there to hear of it). A message loop told to stop ends the wait too, without the
        hold (true). True: the caller may act for the message thread, lets go of what it shares with
        other instances there, and then leaves the list by removeInstance. */
    bool holdMessageThreadToLeave (KivaneProcessor* instance, std::optional<juce::MessageManager::Lock>& hold);

    /** How many instances wait for the message thread in holdMessageThreadToLeave right now (asking
        for it, or about to). Tests read it to act once a destruction waits, not after a time. */
    int instancesWaitingForMessageThread() const noexcept { return waitingForMessageThread.load(); }

    /** Leaves the list after holdMessageThreadToLeave returned true: every watcher hears of it
        synchronously, on the calling thread, before any of the instance's members goes. */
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
    /** Under the lock: with no watcher listed, the instance leaves the list (true). */
    bool leaveIfUnheard (KivaneProcessor* instance);
    /** The sliced wait of holdMessageThreadToLeave; false when the instance left without the hold
        because no watcher was left. */
    bool waitForMessageThread (KivaneProcessor* instance, std::optional<juce::MessageManager::Lock>& hold);
    static bool messageLoopHasStopped();
    void waitForKeyReaders();
    bool isWatching (Watcher* watcher) const;

    juce::CriticalSection lock;
    std::vector<KivaneProcessor*> instances;
    std::vector<Watcher*> watchers;
    std::atomic<int> waitingForMessageThread{ 0 };

    /** Held for reading by the key lookups, and for writing, briefly, by an instance that leaves. */
    mutable juce::ReadWriteLock keyReaders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceRegistry)
};
} // namespace kivane
