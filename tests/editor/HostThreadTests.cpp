// Instances that a host destroys on a thread of its own while editors and trays are open: the
// editor and the tray hear of it with the message thread held, whatever the message thread is
// doing, and a destruction that no editor or tray can hear of never waits for it.

#include "editor/EditorTestSupport.h"

#include "editor/TrayCard.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace kivane;
using namespace kivane::testing;

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** JUCE's parameter tree copies the parameters' values into itself on a timer of the message
    thread, which its destructor stops but cannot wait for: a processor destroyed on another thread
    while that timer fires races inside JUCE, whatever the program does. These tests are about the
    editor, the tray and the registry, so the instances they destroy off the message thread keep
    that timer stopped (on the message thread; a private base is reached by the C cast). */
void stopParameterTreeTimer (KivaneProcessor& p) { ((juce::Timer&) p.parameters).stopTimer(); }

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
        stopParameterTreeTimer (*other);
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

    EXPECT_TRUE (gui::waitUntil ([&] { return done.load(); }, 10000));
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

    juce::MessageManager::callAsync (
        [&]
        {
            busyStarted = true;
            const auto start = nowMs();

            while (nowMs() - start < busyMs)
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

    EXPECT_TRUE (gui::waitUntil ([&] { return done.load(); }, 10000));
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
        stopParameterTreeTimer (*other);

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

        EXPECT_TRUE (gui::waitUntil ([&] { return done.load(); }, 10000));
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
