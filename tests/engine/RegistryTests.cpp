/*
 * Tests the instance registry that every KivaneProcessor joins and the project key each instance
 * settles on. Watchers are counted through RecordingWatcher, and pumpMessages() runs the
 * asynchronous change passes. Keys come from three sources: an active neighbour's key, a generated
 * 32-digit hex key, or, when the host context hands out IReaperHostApplication with a project, the
 * project pointer written as "reaper:" plus hex. FakeReaper and FakeHostContext play that host
 * interface with real reference counts, so the tests can check that each hook releases every
 * reference it took.
 */
#include "StateTestSupport.h"

#include "engine/ReaperHostApplication.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

using namespace kivane;
using namespace kivane::testing;

namespace
{
// Counts change passes and records each instance reported as removed. The optional callbacks let a
// test act from inside a pass, such as removing another watcher or calling back into the registry.
struct RecordingWatcher : InstanceRegistry::Watcher
{
    std::function<void()> onChanged;
    std::function<void (KivaneProcessor*)> onRemoved;
    int changes = 0;
    std::vector<KivaneProcessor*> removed;

    void instancesChanged() override
    {
        ++changes;
        if (onChanged)
            onChanged();
    }

    void instanceRemoved (KivaneProcessor* instance) override
    {
        removed.push_back (instance);
        if (onRemoved)
            onRemoved (instance);
    }
};

/** Adds a watcher for a scope. */
struct ScopedWatcher
{
    // Keeps a watcher registered only for the enclosing scope, so a failing assertion cannot leave
    // a dangling watcher in the shared registry.
    ScopedWatcher (InstanceRegistry& r, InstanceRegistry::Watcher& w) : registry (r), watcher (w)
    {
        registry.addWatcher (&watcher);
    }
    ~ScopedWatcher() { registry.removeWatcher (&watcher); }
    InstanceRegistry& registry;
    InstanceRegistry::Watcher& watcher;
};

// Matches the form a generated key is expected to take: exactly 32 characters, all lowercase hex
// digits. Uppercase hex or any other length does not match.
bool isGeneratedKey (const juce::String& key) { return key.length() == 32 && key.containsOnly ("0123456789abcdef"); }

// The test uses this clock for the lastActiveMs stamps, so that "100 ms ago" means 100 ms before
// the moment prepareToPlay and projectKey run.
double now() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

TEST (Registry, OneRegistryForEveryInstanceWhileAnyoneHoldsIt)
{
    KivaneProcessor a, b;
    // Both instances must hold the same registry, and it must be the one
    // InstanceRegistry::shared() returns while they are alive.
    EXPECT_EQ (a.registry, b.registry);
    EXPECT_EQ (InstanceRegistry::shared(), a.registry);

    const auto all = a.registry->allInstances();
    EXPECT_NE (std::find (all.begin(), all.end(), &a), all.end());
    EXPECT_NE (std::find (all.begin(), all.end(), &b), all.end());
    // allInstances keeps join order: a was constructed first, so it must come before b.
    EXPECT_LT (std::find (all.begin(), all.end(), &a), std::find (all.begin(), all.end(), &b)) << "join order";
    EXPECT_TRUE (a.registry->contains (&b));
}

TEST (Registry, WatchersHearOfChangesOnTheMessageThread)
{
    auto registry = InstanceRegistry::shared();
    RecordingWatcher watcher;
    const ScopedWatcher scoped (*registry, watcher);
    // Passes queued by earlier tests or by adding the watcher are flushed first, and the count is
    // zeroed so that only this test's passes are counted.
    pumpMessages();
    watcher.changes = 0;

    {
        KivaneProcessor p;
        // Constructing an instance must not call watchers directly. The pass comes only once
        // messages are pumped.
        EXPECT_EQ (watcher.changes, 0) << "asynchronous";
        pumpMessages();
        EXPECT_EQ (watcher.changes, 1) << "one pass for the new instance";

        p.setCustomName ("x");
        p.setCustomName ("y");
        pumpMessages();
        EXPECT_EQ (watcher.changes, 2) << "updates coalesce into one pass";
    }

    pumpMessages();
    // Destroying the instance queues one more pass, so the count goes from 2 to 3.
    EXPECT_EQ (watcher.changes, 3);
}

TEST (Registry, RemovalIsToldSynchronouslyBeforeTheInstanceGoes)
{
    auto registry = InstanceRegistry::shared();
    RecordingWatcher first, second;
    juce::String nameSeen;
    bool listedDuringCall = true;
    // The instance lives in a unique_ptr so that reset() destroys it at a known point while both
    // watchers are registered.
    auto p = std::make_unique<KivaneProcessor>();
    p->setCustomName ("Going");

    first.onRemoved = [&] (KivaneProcessor* gone)
    {
        nameSeen = gone->getDisplayName();            // its members are all still there
        // This expects false. The instance must already be out of the list when watchers are told,
        // yet the call must not deadlock on the registry.
        listedDuringCall = registry->contains (gone); // and the registry can be called back
    };

    const ScopedWatcher a (*registry, first), b (*registry, second);
    auto* address = p.get();
    // Both watchers must have been called by the time reset() returns, so removal is reported
    // synchronously during destruction and not through a pumped pass.
    p.reset();

    EXPECT_EQ (first.removed, std::vector<KivaneProcessor*>{ address });
    EXPECT_EQ (second.removed, std::vector<KivaneProcessor*>{ address });
    EXPECT_EQ (nameSeen, "Going");
    EXPECT_FALSE (listedDuringCall);
}

TEST (Registry, AWatcherRemovedDuringAPassIsNotCalled)
{
    auto registry = InstanceRegistry::shared();
    RecordingWatcher first, second, third;
    registry->addWatcher (&first);
    registry->addWatcher (&second);
    registry->addWatcher (&third);
    // The first watcher removes the second partway through the pass. The pass must then skip the
    // removed watcher but still reach the third.
    first.onChanged = [&] { registry->removeWatcher (&second); };

    // Calling handleAsyncUpdate directly runs one pass at once, with no message pumping.
    registry->handleAsyncUpdate();

    EXPECT_EQ (first.changes, 1);
    EXPECT_EQ (second.changes, 0);
    EXPECT_EQ (third.changes, 1);

    // There is no ScopedWatcher here, so the remaining watchers must be removed by hand before
    // they go out of scope.
    registry->removeWatcher (&first);
    registry->removeWatcher (&third);
}

TEST (Registry, InstancesOfAProjectAreThoseWithTheSameKeyExactly)
{
    auto registry = InstanceRegistry::shared();
    {
        KivaneProcessor a, b, c, d;
        setProject (a, "Project");
        setProject (b, "project");
        setProject (c, "Project");
        setProject (d, "Other");

        // Matching is exact and case-sensitive: "project" does not match "Project". Matching
        // instances come back in join order, a before c.
        EXPECT_EQ (registry->instancesInProject ("Project"), (std::vector<KivaneProcessor*>{ &a, &c }));
        EXPECT_EQ (registry->instancesInProject ("project"), std::vector<KivaneProcessor*>{ &b });
        EXPECT_TRUE (registry->instancesInProject ("none").empty());
    }

    // The local registry pointer keeps the registry alive after a to d are destroyed, and none of
    // them may still be listed.
    EXPECT_TRUE (registry->instancesInProject ("Project").empty()) << "only the registry's holder is left";
}

TEST (Registry, InstancesGoingOnAHostThreadAreNeverReadForTheirKeys)
{
    // A host deletes instances on a thread of its own while an open editor counts the project's
    // instances on another: no key is read from an instance being destroyed.
    auto registry = InstanceRegistry::shared();
    KivaneProcessor staying;
    setProject (staying, "Project");

    std::vector<std::unique_ptr<KivaneProcessor>> going;

    // Sixty instances alternate between the two keys, so 30 share "Project" with the instance that
    // stays.
    for (int i = 0; i < 60; ++i)
    {
        going.push_back (std::make_unique<KivaneProcessor>());
        setProject (*going.back(), i % 2 == 0 ? "Project" : "Other");
    }

    std::atomic<bool> hostDone{ false };
    std::atomic<int> lookups{ 0 }, wrong{ 0 };

    std::thread editor (
        [&]
        {
            while (!hostDone)
            {
                const auto found = registry->instancesInProject ("Project");

                // A lookup that misses the instance that stays counts as wrong. It would show that
                // deletions on the other thread corrupted the result.
                if (std::find (found.begin(), found.end(), &staying) == found.end())
                    ++wrong;

                ++lookups;
            }
        });

    std::thread host (
        [&]
        {
            // The host waits until the editor has made at least one lookup, so the deletions
            // overlap lookups instead of finishing before them.
            while (lookups == 0)
                std::this_thread::yield();

            for (auto& instance : going)
                instance.reset();

            hostDone = true;
        });

    host.join();
    editor.join();

    EXPECT_GT (lookups.load(), 0);
    EXPECT_EQ (wrong.load(), 0);
    // Once all 60 are gone, only the instance that stays may remain under "Project".
    EXPECT_EQ (registry->instancesInProject ("Project"), std::vector<KivaneProcessor*>{ &staying });
}

TEST (ProjectKey, ANeighbourCountsWhenActiveLessThanTwoSecondsAgo)
{
    KivaneProcessor self, a, b, c;
    setProject (a, "A");
    setProject (b, "B");
    // c has an empty key, so the case with the freshest stamp can prove that keyless instances are
    // never chosen.
    setProject (c, "");
    const double t = 1.0e7;

    struct Case
    {
        const char* what;
        double a, b, c;
        const char* expected;
    };

    // Each row sets all three stamps, so no row depends on the one before. A stamp of 0 reads as
    // never active, and the window is strictly under 2000 ms: t - 2000 misses and t - 1999.999
    // qualifies. On a tie, a wins because it joined before b.
    const Case cases[] = {
        { "nobody stamped", 0, 0, 0, "" },
        { "exactly 2000 ms ago is too long", t - 2000, 0, 0, "" },
        { "just inside the window", t - 1999.999, 0, 0, "A" },
        { "the most recent wins", t - 1500, t - 10, 0, "B" },
        { "on equal times the first to join", t - 10, t - 10, 0, "A" },
        { "an instance without a key is no candidate", t - 500, 0, t - 1, "A" },
        { "stamped in the future still counts", t + 5, 0, 0, "A" },
    };

    for (const auto& k : cases)
    {
        a.lastActiveMs = k.a;
        b.lastActiveMs = k.b;
        c.lastActiveMs = k.c;
        self.lastActiveMs = t; // its own stamp never counts
        EXPECT_EQ (self.registry->neighbourProjectId (&self, t), k.expected) << k.what;
    }
}

TEST (ProjectKey, ANewInstanceAdoptsAnActiveNeighboursKeyOrMakesItsOwn)
{
    KivaneProcessor neighbour;
    setProject (neighbour, "shared-project");

    KivaneProcessor adopting;
    neighbour.lastActiveMs = now() - 100.0;
    // Adoption happens when the host prepares the instance. The neighbour's stamp is only 100 ms
    // old, which is inside the 2000 ms window.
    adopting.prepareToPlay (48000.0, 256); // the host preparing it settles the key
    EXPECT_EQ (adopting.projectKey(), "shared-project");

    neighbour.lastActiveMs = now() - 5000.0;
    KivaneProcessor alone;
    // The neighbour's stamp is now 5000 ms old, so no neighbour qualifies. Calling projectKey
    // settles a freshly generated key even without prepareToPlay.
    const auto own = alone.projectKey();
    EXPECT_TRUE (isGeneratedKey (own)) << own;

    // Settled keys stay, whatever the neighbours do.
    neighbour.lastActiveMs = now();
    setProject (neighbour, "moved");
    EXPECT_EQ (alone.projectKey(), own);
    EXPECT_EQ (adopting.projectKey(), "shared-project");

    KivaneProcessor another;
    another.lastActiveMs = 0.0;
    neighbour.lastActiveMs = 0.0;
    const auto second = another.projectKey();
    EXPECT_TRUE (isGeneratedKey (second));
    // Two instances that each generate a key must not get the same one.
    EXPECT_NE (second, own);
}

TEST (ProjectKey, SavingSettlesAndStoresTheKey)
{
    KivaneProcessor p;
    {
        // projectId is read under stateLock. Before any save or key request it is still empty.
        const juce::ScopedLock sl (p.stateLock);
        ASSERT_TRUE (p.projectId.isEmpty());
    }

    // Saving must settle the key and write it to the Session element's "project" attribute.
    // projectKey must then return that stored value.
    const auto block = saveState (p);
    const auto xml = juce::parseXML (stateXml (block));
    const auto stored = xml->getChildByName ("Session")->getStringAttribute ("project");
    EXPECT_TRUE (isGeneratedKey (stored));
    EXPECT_EQ (p.projectKey(), stored);
}

//==============================================================================
namespace
{
/** REAPER's interface as a host would offer it, with its reference count. */
struct FakeReaper : IReaperHostApplication
{
    // Each instance's hook should add one reference and release it later. The count starts at 1
    // for the test's own hold.
    void* project = nullptr;
    std::atomic<int> references{ 1 };
    // Records the value of every getReaperParent request, in order, so tests can see which request
    // was made last.
    std::vector<Steinberg::uint32> parentRequests;
    std::function<void()> onParentRequest;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32> (++references); }
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32> (--references); }

    void* PLUGIN_API getReaperApi (const char*) override { return nullptr; }

    void* PLUGIN_API getReaperParent (Steinberg::uint32 w) override
    {
        parentRequests.push_back (w);

        if (onParentRequest)
            onParentRequest();

        // Returns the project only for the reaperParentProject request. Any other value gets
        // nullptr.
        return w == reaperParentProject ? project : nullptr;
    }

    void* PLUGIN_API reaperExtended (Steinberg::uint32, void*, void*, void*) override { return nullptr; }
};

/** The host context that a VST3 host hands over; it answers REAPER's id only when it has REAPER. */
struct FakeHostContext : Steinberg::FUnknown
{
    FakeReaper* reaper = nullptr;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override
    {
        // Hands out the interface only when a fake is attached and the requested id matches. It
        // adds a reference first, as a caller of queryInterface expects to release one.
        if (reaper != nullptr && Steinberg::FUnknownPrivate::iidEqual (requested, IReaperHostApplication_iid))
        {
            reaper->addRef();
            *obj = static_cast<IReaperHostApplication*> (reaper);
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // The context lives on the stack, so its own count stays fixed at 1.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};
} // namespace

TEST (ReaperHook, TheInterfaceIdIsReapersPublishedOne)
{
#if COM_COMPATIBLE
    // COM_COMPATIBLE picks which of the two 16-byte tables the id must equal.
    const unsigned char expected[] = { 0x36, 0x5E, 0x65, 0x79, 0xEE, 0x77, 0x67, 0x42,
                                       0xA5, 0x73, 0xFE, 0xF7, 0x49, 0x12, 0xC2, 0x7C };
#else
    const unsigned char expected[] = { 0x79, 0x65, 0x5E, 0x36, 0x77, 0xEE, 0x42, 0x67,
                                       0xA5, 0x73, 0xFE, 0xF7, 0x49, 0x12, 0xC2, 0x7C };
#endif

    // All 16 bytes must match, in the selected order.
    EXPECT_EQ (std::memcmp (IReaperHostApplication_iid, expected, sizeof (expected)), 0);
}

TEST (ReaperHook, UnderReaperTheKeyIsTheProjectsAddress)
{
    FakeReaper reaper;
    reaper.project = reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (0x7f3a5c0010a0));
    FakeHostContext host;
    host.reaper = &reaper;

    {
        KivaneProcessor a, b;
        a.setIHostApplication (&host);
        b.setIHostApplication (&host);
        // Two hooks each took one reference from queryInterface, on top of the test's own: 1 + 2 =
        // 3.
        EXPECT_EQ (reaper.references, 3);

        // The key is "reaper:" followed by the project pointer in lowercase hex with no 0x. The
        // same project gives both instances the same key.
        EXPECT_EQ (a.projectKey(), "reaper:7f3a5c0010a0");
        EXPECT_EQ (b.projectKey(), "reaper:7f3a5c0010a0");
        // The last request made to the host used the value 3.
        EXPECT_EQ (reaper.parentRequests.back(), 3u);
        EXPECT_EQ (a.registry->instancesInProject ("reaper:7f3a5c0010a0"), (std::vector<KivaneProcessor*>{ &a, &b }));

        const juce::ScopedLock sl (a.stateLock);
        // The project-based key is worked out on request and never written to projectId, so saving
        // cannot persist an address.
        EXPECT_TRUE (a.projectId.isEmpty()) << "the REAPER form is never stored";
    }

    // Destroying both instances must bring the count back to the test's single reference.
    EXPECT_EQ (reaper.references, 1) << "each hook released what it kept";
}

TEST (ReaperHook, TheHostIsNeverAskedWithTheRegistryLocked)
{
    // REAPER answers on its own terms: while it is asked for the project, another thread of the
    // host must be able to reach the registry (an instance being made or destroyed).
    FakeReaper reaper;
    reaper.project = reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (0x5000));
    FakeHostContext host;
    host.reaper = &reaper;

    KivaneProcessor a, b;
    a.setIHostApplication (&host);
    b.setIHostApplication (&host);

    int asked = 0, blocked = 0;
    std::vector<std::future<size_t>> otherThreads; // joined once the lookup has returned
    reaper.onParentRequest = [&]
    {
        ++asked;
        // Each request starts another thread that reads the registry. If the registry were locked
        // during the host call, that thread could not finish within the 2 s wait.
        otherThreads.push_back (std::async (std::launch::async, [&a] { return a.registry->allInstances().size(); }));

        if (otherThreads.back().wait_for (std::chrono::seconds (2)) != std::future_status::ready)
            ++blocked;
    };

    EXPECT_EQ (a.registry->instancesInProject ("reaper:5000"), (std::vector<KivaneProcessor*>{ &a, &b }));
    // The callback captures locals, so it is cleared before any later request could run it.
    reaper.onParentRequest = nullptr;

    // Both a and b must have been asked, so there are at least two requests.
    EXPECT_GE (asked, 2);
    EXPECT_EQ (blocked, 0) << "the registry stayed locked while the host was asked";
}

TEST (ReaperHook, AnotherProjectTabGivesAnotherKey)
{
    FakeReaper first, second;
    // Each fake stands for a separate project with its own address, so the two instances must get
    // different keys.
    first.project = reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (0x1000));
    second.project = reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (0xabc0));
    FakeHostContext hostA, hostB;
    hostA.reaper = &first;
    hostB.reaper = &second;

    KivaneProcessor a, b;
    a.setIHostApplication (&hostA);
    b.setIHostApplication (&hostB);
    EXPECT_EQ (a.projectKey(), "reaper:1000");
    EXPECT_EQ (b.projectKey(), "reaper:abc0");

    // Handing over another context releases the first.
    a.setIHostApplication (&hostB);
    // Switching a to hostB must release the reference taken through hostA, leaving only the test's
    // own.
    EXPECT_EQ (first.references, 1);
    EXPECT_EQ (a.projectKey(), "reaper:abc0");
}

TEST (ReaperHook, WithoutReaperOrItsProjectTheKeyFallsBack)
{
    // The project stays nullptr, so the interface is present but reports no project.
    FakeReaper reaper; // gives no project
    FakeHostContext withReaper, otherHost;
    withReaper.reaper = &reaper;

    KivaneProcessor noProject, elsewhere;
    noProject.setIHostApplication (&withReaper);
    elsewhere.setIHostApplication (&otherHost);

    // Without a project, both instances fall back to generated keys. The instance whose host
    // offers no interface keeps no hook.
    EXPECT_TRUE (isGeneratedKey (noProject.projectKey()));
    EXPECT_TRUE (isGeneratedKey (elsewhere.projectKey()));
    EXPECT_FALSE (elsewhere.reaperHook.hasHost());

    // REAPER giving a project later turns the key into the REAPER form; the stored id stays.
    const auto stored = noProject.projectKey();
    reaper.project = reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (0xff));
    // The key is worked out again on each request, so a project appearing later switches the key
    // to the hex form (0xff gives "reaper:ff").
    EXPECT_EQ (noProject.projectKey(), "reaper:ff");
    reaper.project = nullptr;
    // Once the project is gone, the key returns to the generated key settled earlier, which never
    // changed.
    EXPECT_EQ (noProject.projectKey(), stored);

    noProject.setIHostApplication (nullptr);
    // Handing over nullptr must release the hook's reference.
    EXPECT_EQ (reaper.references, 1);
}
