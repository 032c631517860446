/*
 * Checks that a gesture on one linked instance moves the same parameter on the other linked
 * instances of its project and group, by the same step (for the crossover frequency, the same
 * ratio), and leaves every other instance alone. SetUp builds six processors. drag() runs a whole
 * begin, set and end gesture the way a control does. The tests then read the peer's value, its
 * undo history and the source's linkGestures. The last two tests cover how names and groups are
 * trimmed and cut, when the host is told of a change, and that track properties are kept but not
 * saved.
 */
#include "StateTestSupport.h"

using namespace kivane;
using namespace kivane::testing;

namespace
{
/** Counts the host notifications that only non-parameter state changed. */
struct HostDisplayListener : juce::AudioProcessorListener
{
    // Counts only audioProcessorChanged calls whose details flag non-parameter state; parameter
    // changes and other change kinds add nothing.
    int nonParameterChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++nonParameterChanges;
    }
};

/** A linked group in one project, and instances that must stay out of it. */
struct LinkTest : ::testing::Test
{
    // source and peer share project "Song" and group "Guitars" and are linked; each of the other
    // four differs from them in exactly one of these three respects.
    KivaneProcessor source, peer, otherGroup, otherProject, unlinked, noGroupPeer;

    void SetUp() override
    {
        join (source, "Song", "Guitars", true);
        join (peer, "Song", "Guitars", true);
        join (otherGroup, "Song", "guitars", true); // letter case makes another group
        join (otherProject, "Other song", "Guitars", true);
        join (unlinked, "Song", "Guitars", false);
        // An empty group name counts as no group even with the link switched on.
        join (noGroupPeer, "Song", "", true);
    }

    // Every instance gets the same colour, so they differ only in project, group name and link
    // flag.
    static void join (KivaneProcessor& p, const juce::String& project, const juce::String& group, bool linked)
    {
        setProject (p, project);
        p.setGroup (group, static_cast<int> (0xff336699));
        p.setLinked (linked);
    }

    // The instances that any linked move must leave exactly as they were.
    std::vector<KivaneProcessor*> outsiders() { return { &otherGroup, &otherProject, &unlinked, &noGroupPeer }; }

    /** A control's drag: one gesture through the given values. */
    static void drag (KivaneProcessor& p, const char* id, std::initializer_list<float> values)
    {
        auto* param = p.parameters.getParameter (id);
        // The begin and end calls mark the moves as a gesture. Values set without them are treated
        // like host automation and do not propagate.
        param->beginChangeGesture();

        // Each real value is normalised through the parameter's range before it is set, as a host
        // or control would do.
        for (auto v : values)
            param->setValueNotifyingHost (param->convertTo0to1 (v));

        param->endChangeGesture();
    }
};
} // namespace

TEST_F (LinkTest, LinkedPeersMoveByTheSameDifference)
{
    struct Case
    {
        const char* id;
        float sourceStart, peerStart;
        std::initializer_list<float> moves;
        // The peer's value expected after the source's whole drag.
        float peerEnd;
    };

    // Example: the source's pan goes from 0 to 0.5, so the peer's would go from 0.8 to 1.3 and is
    // clamped to 1.0. The crossover moves by ratio: 2000 to 8000 is four times, so 18000 would
    // become 72000 and is clamped to 20000.
    const Case cases[] = {
        { "pan", 0.0f, 0.8f, { 0.1f, 0.3f, 0.5f }, 1.0f }, // clamped at the end of the range
        { "pan", 0.5f, 1.0f, { 0.2f, 0.0f }, 0.5f },       // and back by the same steps: the offset changed
        { "lowsPan", -0.2f, 0.1f, { -0.5f }, -0.2f },
        { "xoverHz", 1000.0f, 500.0f, { 1500.0f, 2000.0f }, 1000.0f }, // one octave
        { "xoverHz", 2000.0f, 18000.0f, { 8000.0f }, 20000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " from " + juce::String (c.sourceStart));
        // Start values are set without a gesture, so setting them does not itself move any other
        // instance.
        setReal (source, c.id, c.sourceStart);
        setReal (peer, c.id, c.peerStart);

        // Snapshot taken before the drag to show that none of the outsiders moved.
        std::map<KivaneProcessor*, float> before;
        for (auto* p : outsiders())
            before[p] = realValue (*p, c.id);

        drag (source, c.id, c.moves);

        // The tolerance is relative plus a small absolute part, so it works both near a pan of 0
        // and at 20000 Hz, where it allows about 2 Hz.
        EXPECT_NEAR (realValue (peer, c.id), c.peerEnd, std::abs (c.peerEnd) * 1.0e-4f + 1.0e-5f);

        for (auto* p : outsiders())
            EXPECT_FLOAT_EQ (realValue (*p, c.id), before[p]);
    }

    // Once every gesture has ended, the source keeps no per-gesture link state.
    EXPECT_TRUE (source.linkGestures.empty());
}

TEST_F (LinkTest, EachPeerRecordsTheLinkedMoveAsItsOwnStep)
{
    // Cleared so that only steps caused by this drag are counted.
    peer.history.clear();
    drag (source, "pan", { 0.2f, 0.4f });

    // The two values form one gesture, so the peer records a single step named after the
    // parameter.
    ASSERT_EQ (peer.history.undoSteps.size(), 1u);
    EXPECT_EQ (peer.history.undoSteps.back().label, "Pan");
    EXPECT_TRUE (otherGroup.history.undoSteps.empty());

    // Undo on the source is a gesture like any other, so it reaches the peer too.
    source.history.undo();
    // Undo returns the source from 0.4 to 0. As a gesture it moves the peer back by the same 0.4,
    // from 0.4 to its start of 0.
    EXPECT_FLOAT_EQ (realValue (source, "pan"), 0.0f);
    EXPECT_NEAR (realValue (peer, "pan"), 0.0f, 1.0e-6f);
}

TEST_F (LinkTest, OnlyGesturesOnTheLinkedParametersPropagate)
{
    setReal (source, "pan", 0.6f); // host automation: no gesture
    EXPECT_FLOAT_EQ (realValue (peer, "pan"), 0.0f);

    // maxDelay is not one of the linked parameters, so the peer stays at its default of 0.5 ms.
    drag (source, "maxDelay", { 1.5f });
    EXPECT_FLOAT_EQ (realValue (peer, "maxDelay"), 0.5f);

    // Still linked, but with no group the gesture must reach no one.
    source.setGroup ("", 0);
    drag (source, "pan", { -0.6f });
    EXPECT_FLOAT_EQ (realValue (peer, "pan"), 0.0f) << "linked but in no group";

    source.setGroup ("Guitars", 0);
    source.setLinked (false);
    drag (source, "pan", { 0.1f });
    EXPECT_FLOAT_EQ (realValue (peer, "pan"), 0.0f) << "not linked";
}

TEST_F (LinkTest, APeerDestroyedDuringAGestureIsSkipped)
{
    auto extra = std::make_unique<KivaneProcessor>();
    // A fourth member of the group, whose lifetime the test controls.
    join (*extra, "Song", "Guitars", true);

    auto* pan = source.parameters.getParameter ("pan");
    pan->beginChangeGesture();
    pan->setValueNotifyingHost (pan->convertTo0to1 (0.2f));
    EXPECT_FLOAT_EQ (realValue (*extra, "pan"), 0.2f);
    // Destroyed while the source's gesture is still open. The next move must skip it and still
    // reach peer.
    extra.reset();
    pan->setValueNotifyingHost (pan->convertTo0to1 (0.3f));
    pan->endChangeGesture();

    EXPECT_FLOAT_EQ (realValue (peer, "pan"), 0.3f);
    // Ending the gesture clears its state even though one of its peers is gone.
    EXPECT_TRUE (source.linkGestures.empty());
}

TEST_F (LinkTest, ASourceDestroyedMidGestureClosesItsPeersGestures)
{
    auto transient = std::make_unique<KivaneProcessor>();
    join (*transient, "Song", "Guitars", true);
    peer.history.clear();

    // The gesture begins as the processor announces it (a parameter that dies inside its own
    // gesture is a misuse JUCE asserts on) and never ends.
    auto* pan = transient->parameters.getParameter ("pan");
    // Opens the linked gesture through the listener callback alone, so the parameter itself is not
    // left inside a gesture when its processor dies.
    transient->audioProcessorParameterChangeGestureBegin (transient.get(), pan->getParameterIndex());
    pan->setValueNotifyingHost (pan->convertTo0to1 (-0.3f));
    // One open linked gesture, which belongs to the transient source.
    ASSERT_EQ (transient->linkGestures.size(), 1u);
    // Destroying the source must close the peer's open gesture, which is why the peer then holds
    // one recorded step.
    transient.reset();

    ASSERT_EQ (peer.history.undoSteps.size(), 1u) << "the peer's gesture was closed and recorded";
    EXPECT_FLOAT_EQ (realValue (peer, "pan"), -0.3f);

    // The peer's own gestures are recorded again afterwards.
    setByGesture (peer, "lowsPan", 0.4f);
    // The peer's new gesture adds a second step, so its gesture state was not left open.
    EXPECT_EQ (peer.history.undoSteps.size(), 2u);
}

TEST_F (LinkTest, XoverSwitchedOnAsOneStep)
{
    source.history.clear();
    EXPECT_FLOAT_EQ (source.xoverValue(), 0.0f);
    // The switch goes from 0 to 1 and is recorded as one undo step labelled with the parameter's
    // name, "X-Over".
    source.turnXoverOn();
    EXPECT_FLOAT_EQ (source.xoverValue(), 1.0f);
    ASSERT_EQ (source.history.undoSteps.size(), 1u);
    EXPECT_EQ (source.history.undoSteps.back().label, "X-Over");
    EXPECT_FLOAT_EQ (peer.xoverValue(), 0.0f) << "the switch is not linked";
}

//==============================================================================
TEST (InstanceNames, NamesAndGroupsAreTrimmedAndCut)
{
    KivaneProcessor p;
    HostDisplayListener host;
    p.addListener (&host);

    struct Case
    {
        juce::String given, stored, display;
    };

    // The track name is what the instance shows when its own name is empty.
    juce::AudioProcessor::TrackProperties track;
    track.name = "Track 7";
    p.updateTrackProperties (track);

    // Names are trimmed and cut to 40 characters. A blank name is stored empty and shows the track
    // name.
    const Case names[] = {
        { juce::String::repeatedString ("n", 50), juce::String::repeatedString ("n", 40),
          juce::String::repeatedString ("n", 40) },
        { "   Lead  ", "Lead", "Lead" },
        { "    ", "", "Track 7" },
        { "", "", "Track 7" },
    };

    for (const auto& c : names)
    {
        p.setCustomName (c.given);
        const juce::ScopedLock sl (p.stateLock);
        EXPECT_EQ (p.customName, c.stored);
        EXPECT_EQ (p.getDisplayName(), c.display);
    }

    // Four calls give four notifications, although the last two both store the same empty name.
    EXPECT_EQ (host.nonParameterChanges, 4) << "the name setter always tells the host";

    // Empty track properties remove the track name, so the display falls back to "Kivane".
    p.updateTrackProperties ({});
    EXPECT_EQ (p.getDisplayName(), "Kivane");

    // Group names are trimmed and cut to 32 characters, so the 40 g's and the trailing spaces
    // leave 32 g's.
    p.setGroup (juce::String::repeatedString ("g", 40) + "  ", static_cast<int> (0xff102030));
    {
        const juce::ScopedLock sl (p.stateLock);
        EXPECT_EQ (p.groupName, juce::String::repeatedString ("g", 32));
        EXPECT_EQ (p.groupColour, 0xff102030u);
    }

    // Unlike the name setter, setting the stored group and colour again sends no notification.
    host.nonParameterChanges = 0;
    p.setGroup (juce::String::repeatedString ("g", 32), static_cast<int> (0xff102030));
    EXPECT_EQ (host.nonParameterChanges, 0) << "the same group and colour change nothing";

    // A blank group stores an empty name, drops the colour to 0 and sends one notification.
    p.setGroup ("   ", static_cast<int> (0xff102030));
    {
        const juce::ScopedLock sl (p.stateLock);
        EXPECT_EQ (p.groupName, "");
        EXPECT_EQ (p.groupColour, 0u) << "no group, no colour";
    }
    EXPECT_EQ (host.nonParameterChanges, 1);

    p.setLinked (false);
    EXPECT_EQ (host.nonParameterChanges, 2) << "the link setter always tells the host";

    p.removeListener (&host);
}

TEST (InstanceNames, TrackPropertiesAreKeptButNotSaved)
{
    KivaneProcessor p;
    juce::AudioProcessor::TrackProperties track;
    track.name = "Drums";
    track.colour = juce::Colour (0xff223344);
    // Both the name and the colour are stored, and hasTrackColour records that a colour was given.
    p.updateTrackProperties (track);

    {
        const juce::ScopedLock sl (p.stateLock);
        EXPECT_EQ (p.trackName, "Drums");
        EXPECT_TRUE (p.hasTrackColour);
        EXPECT_EQ (p.trackColour, 0xff223344u);
    }

    KivaneProcessor q;
    // A fresh instance restored from p's saved state shows the default name, so the track name did
    // not travel with the state.
    restoreState (q, saveState (p));
    EXPECT_EQ (q.getDisplayName(), "Kivane");
    EXPECT_FALSE (stateXml (saveState (p)).contains ("Drums"));
}
