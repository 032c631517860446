// Instances that a host destroys on a thread of its own while editors and trays are open: the
// editor, the tray and linked instances hear of it with the message thread held, whatever the
// message thread is doing, and nothing there meets the instance until it is gone; a destruction
// that no editor or tray can hear of (any more) never waits for the message thread.

#include "editor/EditorTestSupport.h"

#include "editor/TrayCard.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace kivane;
using namespace kivane::testing;

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** Ends the program if the guarded steps do not finish in time, rather than let the run hang. */
class Watchdog
{
public:
    explicit Watchdog (const char* what, int timeoutMs = 30000) :
        thread (
            [this, what, timeoutMs]
            {
                if (!finished.wait (timeoutMs))
                {
                    std::fprintf (stderr, "Hung: %s\n", what);
                    std::_Exit (1);
                }
            })
    {
    }

    ~Watchdog()
    {
        finished.signal();
        thread.join();
    }

private:
    juce::WaitableEvent finished;
    std::thread thread;
};

/** Runs the message loop until the condition holds, however long that takes under load: a
    Watchdog ends a run that never gets there. */
void pumpUntil (const std::function<bool()>& condition)
{
    while (!condition())
        gui::pumpMessages (5);
}

/** Whether a destruction on a host thread waits for the message thread now (or has ended). */
bool waitsOrEnded (const InstanceRegistry& registry, const std::atomic<bool>& done)
{
    return registry.instancesWaitingForMessageThread() > 0 || done.load();
}

/** Tells a step the instances that leave the registry, on the thread that destroys them; off the
    message thread that is with the message thread held, so what the step posts there queues
    behind the hold. */
class OnLeaving : public InstanceRegistry::Watcher
{
public:
    OnLeaving (InstanceRegistry& registryToWatch, std::function<void (KivaneProcessor*)> stepToRun) :
        registry (registryToWatch), step (std::move (stepToRun))
    {
        registry.addWatcher (this);
    }

    ~OnLeaving() override { registry.removeWatcher (this); }

    void instancesChanged() override {}
    void instanceRemoved (KivaneProcessor* instance) override { step (instance); }

private:
    InstanceRegistry& registry;
    std::function<void (KivaneProcessor*)> step;
};

/** The own instance's editor with the tray open, editing another instance of the same project. */
struct EditingAnother
{
    TemporaryHome home;
    KivaneProcessor own;
    std::unique_ptr<KivaneProcessor> other = std::make_unique<KivaneProcessor>();
    std::unique_ptr<OpenEditor> editor;

    EditingAnother()
    {
        setProject (*other, own.projectKey());
        editor = std::make_unique<OpenEditor> (own);
        (*editor)->setTrayOpen (true);
        (*editor)->editInstance (*other);
    }

    KivaneEditor& window() const { return **editor; }

    /** What the content and the tray do on their timers, as the message thread runs them. */
    void tick() const
    {
        editor->content().timerCallback();
        window().tray->timerCallback();
    }

    /** The editor edits its own instance, the tray shows its one card, and both go on working. */
    void expectBackOnItsOwn()
    {
        EXPECT_EQ (window().editedInstance, &own);
        EXPECT_EQ (&editor->content().editedInstance, &own);
        EXPECT_EQ (editor->content().getBounds(), juce::Rectangle<int> (0, 0, 1060, window().contentHeight()));
        ASSERT_EQ (window().tray->getCards().size(), 1u);
        EXPECT_EQ (&window().tray->getCards()[0]->processor, &own);
        EXPECT_EQ (window().tray->getParentComponent(), &editor->content());

        gui::pumpMessages (300); // the content's and the tray's timers tick
        (void) gui::paint (window());
        setByGesture (own, paramIDs::pan, 0.3f);
        editor->content().timerCallback();
        EXPECT_TRUE (editor->content().undoButton.isEnabled());
    }
};
} // namespace

TEST (HostThread, AnEditedInstanceDestroyedWhileTheMessageThreadIsIdleReturnsTheEditorToItsOwn)
{
    EditingAnother setup;
    ASSERT_EQ (setup.window().editedInstance, setup.other.get());
    ASSERT_EQ (setup.window().tray->getCards().size(), 2u);

    const Watchdog watchdog ("a destruction on a host thread while the message thread is idle");
    std::atomic<bool> done{ false };
    std::thread host (
        [&]
        {
            setup.other.reset();
            done = true;
        });

    pumpUntil ([&] { return done.load(); });
    host.join();

    setup.expectBackOnItsOwn();
}

TEST (HostThread, ADestructionWaitsForABusyMessageThreadToFinishItsCallback)
{
    // A host loading a project keeps the message thread busy for a while, with the editor and the
    // tray at work on it; meanwhile one of its threads destroys the edited instance.
    EditingAnother setup;
    ASSERT_EQ (setup.window().tray->getCards().size(), 2u);

    constexpr double busyMs = 2000.0;
    std::atomic<bool> busyStarted{ false }, done{ false };
    std::atomic<double> busyEndedAt{ 0.0 }, destroyedAt{ 0.0 };
    const auto& registry = *setup.own.registry;

    juce::MessageManager::callAsync (
        [&]
        {
            busyStarted = true;
            const auto start = nowMs();

            // Busy for a while, and at least until the destruction waits for it.
            while (nowMs() - start < busyMs || !waitsOrEnded (registry, done))
            {
                setup.tick();
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            busyEndedAt = nowMs();
        });

    const Watchdog watchdog ("a destruction on a host thread while the message thread is busy");
    std::thread host (
        [&]
        {
            while (!busyStarted)
                std::this_thread::yield();

            setup.other.reset();
            destroyedAt = nowMs();
            done = true;
        });

    pumpUntil ([&] { return done.load(); });
    host.join();

    EXPECT_GT (busyEndedAt.load(), 0.0);
    EXPECT_GE (destroyedAt.load(), busyEndedAt.load()) << "the destruction went on while the message thread was busy";

    setup.expectBackOnItsOwn();
}

TEST (HostThread, AnEditorClosedWhileAHostThreadDestroysAnotherInstanceIsNeverCalled)
{
    // The host closes an editor on the message thread while one of its threads destroys another
    // instance of the project: the registry never calls an editor or a tray that has gone.
    TemporaryHome home;
    const Watchdog watchdog ("an editor closed during a destruction on a host thread", 120000);

    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE (round);
        KivaneProcessor own;
        auto other = std::make_unique<KivaneProcessor>();
        setProject (*other, own.projectKey());

        // When the editor has closed first, the destruction leaves without the message thread (no
        // one is left to hear of it), as a headless host's does, while the message thread runs on
        // here: JUCE's parameter tree timer would then race its destructor inside JUCE. That race
        // is not this test's, so the timer is kept stopped (a private base, reached by the C cast).
        ((juce::Timer&) other->parameters).stopTimer();

        auto editor = std::make_unique<OpenEditor> (own);
        (*editor)->setTrayOpen (round % 2 == 0);

        if (round % 3 == 0)
            (*editor)->editInstance (*other);

        std::atomic<bool> go{ false }, done{ false };
        std::thread host (
            [&]
            {
                while (!go)
                    std::this_thread::yield();

                other.reset();
                done = true;
            });

        go = true;
        editor.reset();

        pumpUntil ([&] { return done.load(); });
        host.join();
    }
}

TEST (HostThread, ADestructionNoEditorCanHearOfNeverWaitsForTheMessageThread)
{
    // A headless host: no editor or tray open anywhere in the module, and a message thread that
    // runs no loop while it waits for the thread that destroys the instance.
    TemporaryHome home;
    KivaneProcessor staying;
    auto going = std::make_unique<KivaneProcessor>();
    setProject (*going, staying.projectKey());

    const Watchdog watchdog ("a destruction without editors waited for the message thread");
    std::thread host ([&going] { going.reset(); });
    host.join();

    EXPECT_EQ (staying.registry->instancesInProject (staying.projectKey()), std::vector<KivaneProcessor*>{ &staying });
}

TEST (HostThread, ALinkedInstanceDestroyedDuringADragIsGoneBeforeTheDragGoesOn)
{
    // Two linked instances; the user drags the knob of the one whose editor is open while the host
    // destroys the other on a thread of its own. The drag's moves that queue meanwhile run once the
    // destroyed instance has wholly gone: none reaches it, and none runs while it is half destroyed.
    TemporaryHome home;
    KivaneProcessor own;
    own.setGroup ("Drums", static_cast<int> (0xff336699));
    own.setLinked (true);
    OpenEditor editor (own);
    auto* pan = own.parameters.getParameter (paramIDs::pan);
    const Watchdog watchdog ("a linked instance destroyed on a host thread during a drag", 120000);

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        auto other = std::make_unique<KivaneProcessor>();
        setProject (*other, own.projectKey());
        other->setGroup ("Drums", static_cast<int> (0xff336699));
        other->setLinked (true);
        const auto* const going = other.get();

        // Its parameter tree's own state, to see from the message thread when its members are gone.
        const auto otherTree = other->parameters.state;

        pan->setValueNotifyingHost (pan->convertTo0to1 (0.0f));
        pan->beginChangeGesture();
        pan->setValueNotifyingHost (pan->convertTo0to1 (0.1f));
        ASSERT_EQ (own.linkGestures.size(), 1u);
        ASSERT_EQ (own.linkGestures[0].peers.size(), 1u);

        struct Move
        {
            bool otherListed = false;
            int treeHolders = 0;
        };

        constexpr int moves = 20;
        std::array<Move, moves> seen{};
        std::atomic<int> ran{ 0 };
        std::atomic<bool> done{ false };

        const auto postMoves = [&] (int first, int end)
        {
            for (int i = first; i < end; ++i)
            {
                juce::MessageManager::callAsync (
                    [&, i]
                    {
                        seen[static_cast<size_t> (i)] = { own.registry->contains (going),
                                                          otherTree.getReferenceCount() };
                        pan->setValueNotifyingHost (pan->convertTo0to1 (0.1f + 0.01f * static_cast<float> (i + 1)));
                        ++ran;
                    });
            }
        };

        // The drag's moves queue as the destruction begins, and while it holds the message thread.
        const OnLeaving whileHeld (*own.registry,
                                   [&] (KivaneProcessor* leaving)
                                   {
                                       if (leaving == going)
                                           postMoves (moves / 2, moves);
                                   });

        std::thread host (
            [&]
            {
                other.reset();
                done = true;
            });

        postMoves (0, moves / 2);

        pumpUntil ([&] { return done.load() && ran.load() == moves; });
        host.join();
        pan->endChangeGesture();

        const auto afterItLeft =
            std::count_if (seen.begin(), seen.end(), [] (const Move& m) { return !m.otherListed; });
        EXPECT_GT (afterItLeft, 0) << "no move waited for the destruction";

        for (const auto& move : seen)
        {
            if (!move.otherListed)
            {
                EXPECT_EQ (move.treeHolders, 1) << "a move ran before the destroyed instance's members were gone";
            }
        }

        EXPECT_TRUE (own.linkGestures.empty());
        EXPECT_NEAR (realValue (own, paramIDs::pan), 0.3f, 1.0e-4f);
    }
}

TEST (HostThread, ADestructionStopsWaitingOnceNoEditorIsLeft)
{
    // A host destroys one instance on a thread of its own while another's editor is open, so that
    // destruction waits for the message thread; then, on its message thread, the host closes that
    // editor and destroys the editor's instance, and runs none of the framework's messages any more
    // (no editor is left to ask for them). The waiting destruction ends all the same.
    TemporaryHome home;
    auto own = std::make_unique<KivaneProcessor>();
    auto other = std::make_unique<KivaneProcessor>();
    setProject (*other, own->projectKey());
    auto editor = std::make_unique<OpenEditor> (*own);
    (*editor)->setTrayOpen (true);

    const Watchdog watchdog ("a destruction went on waiting after the last editor had closed");
    std::atomic<bool> done{ false };
    juce::WaitableEvent ended;
    std::thread host (
        [&]
        {
            other.reset();
            done = true;
            ended.signal();
        });

    // No message runs meanwhile: the destruction goes on waiting for the message thread. That it
    // still waits is an absence, which only a while can show; a wait that is right never ends
    // early, however busy the machine, so the while can't fail a correct wait.
    while (!waitsOrEnded (*own->registry, done))
        std::this_thread::yield();

    constexpr int stillWaitingMs = 200;
    EXPECT_FALSE (ended.wait (stillWaitingMs)) << "it waits while the editor is open";

    editor.reset();
    own.reset();
    host.join();
    EXPECT_TRUE (done.load());

    gui::pumpMessages (100); // what was left queued for the message thread finds nothing to do
}
