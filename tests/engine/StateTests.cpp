/*
 * Tests saving and restoring a KivaneProcessor's state. A SavedFields snapshot of one instance is
 * compared field by field with another after saveState and restoreState, and fillEveryField first
 * gives the parameters and session fields chosen values. Other tests check the block's byte layout
 * and the Session attribute order, and how missing, malformed or out-of-range attributes are read.
 * They also check that blocks that fail the checks, including random noise, change nothing. A
 * restore from a thread other than the message thread applies some fields at once and leaves the
 * rest to the message loop, which pumpMessages runs.
 */
#include "StateTestSupport.h"

#include "engine/PresetFile.h"
#include "engine/PresetLibrary.h"

#include <cmath>
#include <random>
#include <thread>

using namespace kivane;
using namespace kivane::testing;

namespace
{
/** Everything a saved state carries, read from an instance. */
struct SavedFields
{
    // Keyed by parameter id and holding real values from realValue, not the normalised 0 to 1
    // values.
    std::map<juce::String, float> parameters;
    juce::String notes, presetKey, presetName;
    std::optional<PresetValues> presetValues;
    float uiScale;
    bool trayOpen, trayCompact;
    juce::String project, name, group;
    juce::uint32 groupColour;
    bool linked, bypassedByGroup;

    // The plain members are copied directly and the two atomic flags are loaded once, so the
    // snapshot does not change when the instance does afterwards.
    explicit SavedFields (KivaneProcessor& p) :
        notes (p.notes),
        presetKey (p.presetKey),
        presetName (p.presetName),
        presetValues (p.presetValues),
        uiScale (p.uiScale),
        trayOpen (p.trayOpen),
        trayCompact (p.trayCompact),
        linked (p.linked.load()),
        bypassedByGroup (p.bypassedByGroup.load())
    {
        for (const auto* id : paramIDs::all)
            parameters[id] = realValue (p, id);

        // Project, name, group and colour are read under stateLock, the same lock setProject and
        // the restore tests hold when they touch these fields.
        const juce::ScopedLock sl (p.stateLock);
        project = p.projectId;
        name = p.customName;
        group = p.groupName;
        groupColour = p.groupColour;
    }

    // Compares this expected snapshot with other. Floats get a 1e-6 tolerance. at() throws when
    // other lacks an id, so a missing parameter fails the test instead of being skipped.
    void expectEqual (const SavedFields& other) const
    {
        for (const auto& [id, value] : parameters)
            EXPECT_NEAR (other.parameters.at (id), value, 1.0e-6f) << id;

        EXPECT_EQ (other.notes, notes);
        EXPECT_EQ (other.presetKey, presetKey);
        EXPECT_EQ (other.presetName, presetName);
        // An ASSERT, so that a mismatch returns before other.presetValues is dereferenced below
        // while empty.
        ASSERT_EQ (other.presetValues.has_value(), presetValues.has_value());

        if (presetValues.has_value())
        {
            for (const auto& [id, value] : *presetValues)
                EXPECT_NEAR (other.presetValues->at (id), value, 1.0e-6f) << id;
        }

        EXPECT_FLOAT_EQ (other.uiScale, uiScale);
        EXPECT_EQ (other.trayOpen, trayOpen);
        EXPECT_EQ (other.trayCompact, trayCompact);
        EXPECT_EQ (other.project, project);
        EXPECT_EQ (other.name, name);
        EXPECT_EQ (other.group, group);
        EXPECT_EQ (other.groupColour, groupColour);
        EXPECT_EQ (other.linked, linked);
        EXPECT_EQ (other.bypassedByGroup, bypassedByGroup);
    }
};

/** A saved block of a fresh instance with the "Session" attributes replaced. */
juce::MemoryBlock blockWithSession (const juce::String& sessionAttributes)
{
    // The Session element is the root's only child, so the block carries no PARAM elements.
    return blockOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KIVANE><Session " + sessionAttributes + "/></KIVANE>");
}

void fillEveryField (KivaneProcessor& p)
{
    // The preset is loaded first, so the setReal calls below override its parameters while
    // presetValues still records the preset.
    p.loadPreset (3); // Keys Left 35
    // Eleven ids, matching the count the cycle test expects in the state tree.
    const std::pair<const char*, float> values[] = {
        { "pan", -0.4f },      { "lowsPan", 0.3f }, { "method", 2.0f },    { "mode", 1.0f },
        { "law", 3.0f },       { "xover", 1.0f },   { "xoverHz", 320.0f }, { "maxDelay", 1.37f },
        { "delayBand", 0.0f }, { "mono", 1.0f },    { "bypass", 1.0f }
    };
    for (const auto& [id, value] : values)
        setReal (p, id, value);

    // Newline, quotes, ampersand, angle brackets and a multibyte UTF-8 dash test attribute
    // escaping and UTF-8 in the saved XML.
    p.notes = juce::String::fromUTF8 ("Line 1\nLine \"2\" & <3> \xe2\x80\x94 done");
    p.uiScale = 1.5f;
    p.trayOpen = true;
    p.trayCompact = true;
    setProject (p, "0123456789abcdef0123456789abcdef");
    p.setCustomName ("Lead Vox");
    // The colour has a full alpha byte; a colour whose alpha byte is zero is saved empty, as the
    // colour test shows.
    p.setGroup ("Drums", static_cast<int> (0xff5c97e0));
    p.setLinked (true);
    p.bypassedByGroup = true;
}
} // namespace

// The target has one undo step before the restore, so the test can check that a restore clears the
// history.
TEST (SavedState, EveryFieldSurvivesARoundTrip)
{
    KivaneProcessor source;
    fillEveryField (source);
    const SavedFields expected (source);

    KivaneProcessor target;
    setByGesture (target, "pan", 0.9f);
    ASSERT_FALSE (target.history.undoSteps.empty());

    restoreState (target, saveState (source));

    expected.expectEqual (SavedFields (target));
    EXPECT_TRUE (target.history.undoSteps.empty());
    // The program name comes from the restored preset name, not from the target's own preset.
    EXPECT_EQ (target.getProgramName (0), "Keys Left 35");

    // And back again from the restored instance, so a restored state saves the same way.
    KivaneProcessor third;
    // A second hop: a block saved from a restored instance must carry the same fields as the
    // source.
    restoreState (third, saveState (target));
    expected.expectEqual (SavedFields (third));
}

TEST (SavedState, SessionAttributesAreWrittenInOrder)
{
    KivaneProcessor p;
    fillEveryField (p);

    const auto xml = juce::parseXML (stateXml (saveState (p)));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KIVANE");

    // Session is written after the PARAM children, so it is taken as the last child element.
    auto* session = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_EQ (session->getTagName(), "Session") << "the last child";

    juce::StringArray names;
    for (int i = 0; i < session->getNumAttributes(); ++i)
        names.add (session->getAttributeName (i));

    EXPECT_EQ (names.joinIntoString (","), "notes,presetKey,presetName,presetValues,scale,tray,trayCompact,"
                                           "project,name,group,groupColour,linked,bypassedByGroup");
    // The colour is written as eight lowercase hex digits, alpha first.
    EXPECT_EQ (session->getStringAttribute ("groupColour"), "ff5c97e0");
    EXPECT_EQ (session->getStringAttribute ("linked"), "1");
    EXPECT_EQ (session->getStringAttribute ("trayCompact"), "1");
    // presetValues holds a whole preset document as escaped text, readable by readPresetXml and
    // naming its preset.
    EXPECT_TRUE (readPresetXml (session->getStringAttribute ("presetValues"), p.parameters).has_value());
    EXPECT_TRUE (session->getStringAttribute ("presetValues").contains ("name=\"Keys Left 35\""));

    // The parameters are all there, with their real values.
    for (const auto* id : paramIDs::all)
        EXPECT_NE (xml->getChildByAttribute ("id", id), nullptr) << id;

    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "xoverHz")->getDoubleAttribute ("value"), 320.0);
}

// The block is a four-byte magic number, a four-byte little-endian length, the XML text and one
// trailing zero byte.
TEST (SavedState, TheBlockIsTheFrameworksXmlInBinary)
{
    KivaneProcessor p;
    const auto block = saveState (p);
    // Nine bytes of framing, so anything larger carries some text.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length leaves out the eight header bytes and the trailing zero: a block of 109 bytes
    // gives 100.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), static_cast<juce::uint32> (block.getSize() - 9));
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = stateXml (block);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KIVANE>"));
    // The text is single-line, with no carriage return or line feed.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
}

TEST (SavedState, SessionOccursOnceAfterManyCycles)
{
    KivaneProcessor a, b;
    fillEveryField (a);
    auto block = saveState (a);

    for (int i = 0; i < 6; ++i)
    {
        // Even passes restore into b and odd passes into a, so each instance restores blocks saved
        // by the other several times.
        auto& into = (i % 2 == 0) ? b : a;
        restoreState (into, block);
        block = saveState (into);
    }

    const auto text = stateXml (block);
    EXPECT_EQ (text.indexOf ("<Session"), text.lastIndexOf ("<Session"));
    EXPECT_NE (text.indexOf ("<Session"), -1);
    // b's tree should hold one Session next to the eleven parameters, so a restore replaces the
    // Session instead of adding one.
    EXPECT_EQ (b.parameters.state.getNumChildren(), 12) << "eleven parameters and the restored Session";
}

TEST (SavedState, SessionKeysHaveTheirDefaultsAndLimits)
{
    struct Case
    {
        const char* attributes;
        std::function<void (KivaneProcessor&)> check;
    };

    // Each case's attributes replace a filled instance's session. Attributes left out must
    // therefore reset the field to its default, not leave the filled value.
    const Case cases[] = {
        { "",
          [] (KivaneProcessor& p)
          {
              EXPECT_EQ (p.presetName, "Init");
              EXPECT_EQ (p.presetKey, "");
              EXPECT_FALSE (p.presetValues.has_value());
              EXPECT_FLOAT_EQ (p.uiScale, 1.0f);
              EXPECT_FALSE (p.trayOpen);
              EXPECT_EQ (p.notes, "");
              EXPECT_EQ (p.getDisplayName(), "Kivane");
              EXPECT_FALSE (p.linked.load());
          } },
        { "scale=\"5\"", [] (KivaneProcessor& p) { EXPECT_FLOAT_EQ (p.uiScale, 2.0f); } },
        { "scale=\"0.1\"", [] (KivaneProcessor& p) { EXPECT_FLOAT_EQ (p.uiScale, 0.7f); } },
        { "scale=\"1.25\"", [] (KivaneProcessor& p) { EXPECT_FLOAT_EQ (p.uiScale, 1.25f); } },
        { "scale=\"nan\"", [] (KivaneProcessor& p) { EXPECT_FLOAT_EQ (p.uiScale, 1.0f); } },
        { "scale=\"inf\"", [] (KivaneProcessor& p) { EXPECT_FLOAT_EQ (p.uiScale, 2.0f); } },
        { "scale=\"-inf\"", [] (KivaneProcessor& p) { EXPECT_FLOAT_EQ (p.uiScale, 0.7f); } },
        { "presetName=\"\"", [] (KivaneProcessor& p) { EXPECT_EQ (p.presetName, ""); } },
        { "groupColour=\"zz12\" group=\"G\"", [] (KivaneProcessor& p) { EXPECT_EQ (p.groupColour, 0x12u); } },
        { "groupColour=\"ff5c97e0\"",
          [] (KivaneProcessor& p) { EXPECT_EQ (p.groupColour, 0u) << "no group, no colour"; } },
        { "presetValues=\"not a preset\"", [] (KivaneProcessor& p) { EXPECT_FALSE (p.presetValues.has_value()); } },
        { "presetValues=\"&lt;KivanePreset&gt;&lt;Param id='pan' value='nan'/&gt;&lt;/KivanePreset&gt;\"",
          [] (KivaneProcessor& p)
          {
              ASSERT_TRUE (p.presetValues.has_value());
              EXPECT_EQ (*p.presetValues, initPresetValues());
          } },
        { "name=\"  A name of more than forty characters, which is cut  \" group=\" A group name longer than "
          "thirty-two \"",
          [] (KivaneProcessor& p)
          {
              const juce::ScopedLock sl (p.stateLock);
              EXPECT_EQ (p.customName, "A name of more than forty characters, wh");
              EXPECT_EQ (p.groupName, "A group name longer than thirty-");
          } },
        { "tray=\"1\" trayCompact=\"true\" linked=\"1\" bypassedByGroup=\"0\"",
          [] (KivaneProcessor& p)
          {
              EXPECT_TRUE (p.trayOpen);
              EXPECT_TRUE (p.trayCompact);
              EXPECT_TRUE (p.linked.load());
              EXPECT_FALSE (p.bypassedByGroup.load());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        KivaneProcessor p;
        fillEveryField (p);
        restoreState (p, blockWithSession (c.attributes));
        c.check (p);
    }
}

// An empty or missing project attribute leaves the key the instance already had; any other value
// replaces it.
TEST (SavedState, AnEmptyOrMissingProjectKeepsTheKeyThereWas)
{
    for (const auto* attributes : { "", "project=\"\"" })
    {
        KivaneProcessor p;
        setProject (p, "kept");
        restoreState (p, blockWithSession (attributes));
        EXPECT_EQ (p.projectKey(), "kept") << attributes;
    }

    KivaneProcessor p;
    setProject (p, "kept");
    restoreState (p, blockWithSession ("project=\"Other\""));
    EXPECT_EQ (p.projectKey(), "Other");
}

TEST (SavedState, ColourWithoutAlphaIsSavedEmptyAndReadAsNone)
{
    KivaneProcessor p;
    p.setGroup ("Bass", 0x00123456);
    const auto xml = juce::parseXML (stateXml (saveState (p)));
    // The "absent" fallback tells an empty attribute apart from a missing one.
    EXPECT_EQ (xml->getChildByName ("Session")->getStringAttribute ("groupColour", "absent"), "");

    KivaneProcessor q;
    restoreState (q, saveState (p));
    const juce::ScopedLock sl (q.stateLock);
    EXPECT_EQ (q.groupColour, 0u);
    EXPECT_EQ (q.groupName, "Bass");
}

// The restore turns bypass from on to off, since the source's bypass is off. That change must not
// clear bypassedByGroup, and the guard used during the restore must be down afterwards.
TEST (SavedState, OffByBypassAllSurvivesTheBypassChangingOnRestore)
{
    KivaneProcessor source;
    source.bypassedByGroup = true; // bypass itself is off

    KivaneProcessor target;
    setReal (target, "bypass", 1.0f);
    restoreState (target, saveState (source));

    EXPECT_FLOAT_EQ (realValue (target, "bypass"), 0.0f);
    EXPECT_TRUE (target.bypassedByGroup.load());
    EXPECT_FALSE (target.bypassAllGuard.load());

    // Outside a restore, switching on ends the "off by Bypass all" state.
    setReal (target, "bypass", 1.0f);
    EXPECT_TRUE (target.bypassedByGroup.load());
    // After a restore, switching bypass on left the flag set, while switching it off clears it.
    setReal (target, "bypass", 0.0f);
    EXPECT_FALSE (target.bypassedByGroup.load());
}

// Non-finite numbers give each parameter's default: pan 0, xoverHz 1500, maxDelay 0.5. The finite
// lowsPan value is kept.
TEST (SavedState, UnreadableParameterNumbersGiveTheDefaults)
{
    KivaneProcessor p;
    setReal (p, "pan", 0.5f);
    setReal (p, "maxDelay", 1.0f);

    restoreState (p,
                  blockOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KIVANE>"
                           "<PARAM id=\"pan\" value=\"nan\"/><PARAM id=\"xoverHz\" value=\"inf\"/>"
                           "<PARAM id=\"maxDelay\" value=\"-inf\"/><PARAM id=\"lowsPan\" value=\"0.25\"/></KIVANE>"));

    EXPECT_FLOAT_EQ (realValue (p, "pan"), 0.0f);
    EXPECT_FLOAT_EQ (realValue (p, "xoverHz"), 1500.0f);
    EXPECT_FLOAT_EQ (realValue (p, "maxDelay"), 0.5f);
    EXPECT_FLOAT_EQ (realValue (p, "lowsPan"), 0.25f);

    for (auto* param : p.getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (32);

    // The live values the audio side reads must be finite as well as the host-facing parameter
    // values.
    for (int i = 0; i < paramIDs::count; ++i)
        EXPECT_TRUE (std::isfinite (p.liveValues[static_cast<size_t> (i)]->load())) << paramIDs::all[i];
}

TEST (SavedState, BlocksThatDoNotQualifyChangeNothing)
{
    KivaneProcessor p;
    fillEveryField (p);
    setByGesture (p, "lowsPan", 0.1f);
    const auto before = saveState (p);
    const auto undoCount = p.history.undoSteps.size();

    // Overwrites the length field at byte offset 4 with the given value.
    const auto withLength = [] (juce::MemoryBlock block, juce::int32 length)
    {
        block.copyFrom (&length, 4, 4);
        return block;
    };

    const auto valid = blockWithSession ("notes=\"changed\"");
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };

    // Each case fails the framing, the root-name check or the parse. The state and the undo
    // history must then stay as they were.
    const Case cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "length 0", withLength (valid, 0) },
        { "negative length", withLength (valid, -5) },
        { "another root", blockOf ("<?xml version=\"1.0\"?> <OTHER><Session notes=\"changed\"/></OTHER>") },
        { "root in other case", blockOf ("<kivane><Session notes=\"changed\"/></kivane>") },
        { "root with a namespace", blockOf ("<x:KIVANE><Session notes=\"changed\"/></x:KIVANE>") },
        { "not XML", blockOf ("notes=changed") },
        { "cut short", juce::MemoryBlock (valid.getData(), 30) },
    };

    for (const auto& c : cases)
    {
        p.setStateInformation (c.block.getData(), static_cast<int> (c.block.getSize()));
        EXPECT_EQ (saveState (p), before) << c.what;
        EXPECT_EQ (p.history.undoSteps.size(), undoCount) << c.what;
    }

    // A null pointer with a nonzero size must be refused without being read.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (saveState (p), before);

    // A fixed seed makes the noise the same on every run.
    std::mt19937 rng (7);
    const juce::MemoryBlock header (valid.getData(), 8); // the magic number and a length

    for (int i = 0; i < 3000; ++i)
    {
        // Sizes from 0 to 95 bytes of random content.
        juce::MemoryBlock noise (static_cast<size_t> (rng() % 96));

        for (size_t k = 0; k < noise.getSize(); ++k)
            noise[k] = static_cast<char> (rng());

        if (i % 2 == 0) // half of them pass the header check and reach the parser
        {
            // The real header goes in front, then a random length from 0 to 127 that may be longer
            // or shorter than the bytes that follow.
            noise.insert (header.getData(), header.getSize(), 0);
            const auto length = static_cast<juce::int32> (rng() % 128);
            noise.copyFrom (&length, 4, 4);
        }

        p.setStateInformation (noise.getData(), static_cast<int> (noise.getSize()));
    }

    EXPECT_EQ (saveState (p), before);
}

// A restore from another thread is seen at once by saveState and getProgramName on that thread.
// Fields the message thread reads without a lock, and the undo history, change only once the
// message loop runs.
TEST (SavedState, ARestoreOnAHostThreadIsHandedToTheMessageThread)
{
    KivaneProcessor source;
    fillEveryField (source);
    const SavedFields expected (source);
    const auto block = saveState (source);

    KivaneProcessor target;
    setByGesture (target, "pan", 0.9f);
    juce::MemoryBlock savedOnHostThread;
    juce::String programNameOnHostThread;

    std::thread host (
        [&]
        {
            restoreState (target, block);
            savedOnHostThread = saveState (target);
            programNameOnHostThread = target.getProgramName (0);
        });
    host.join();

    // The host thread saw its restore at once...
    EXPECT_EQ (programNameOnHostThread, "Keys Left 35");
    KivaneProcessor fromHostSave;
    restoreState (fromHostSave, savedOnHostThread);
    expected.expectEqual (SavedFields (fromHostSave));

    // ...while the fields the message thread reads without a lock were left for it to write.
    EXPECT_EQ (target.presetName, "Init");
    EXPECT_EQ (target.notes, "");
    // Still the one step from the gesture before the restore.
    EXPECT_EQ (target.history.undoSteps.size(), 1u);
    EXPECT_EQ (target.getProgramName (0), "Keys Left 35");
    EXPECT_EQ (saveState (target), savedOnHostThread);

    pumpMessages();

    expected.expectEqual (SavedFields (target));
    EXPECT_TRUE (target.history.undoSteps.empty());
    EXPECT_EQ (saveState (target), savedOnHostThread);
}

TEST (SavedState, APresetChosenWhileARestoreIsOnItsWayIsKept)
{
    KivaneProcessor source;
    fillEveryField (source);
    const auto block = saveState (source);

    KivaneProcessor target;
    std::thread host ([&] { restoreState (target, block); });
    host.join();

    // The preset chosen between the restore and the hand-over keeps its name and key, while the
    // restored notes still arrive.
    target.loadPreset (0); // the user picks Init before the message thread took the restore
    pumpMessages();

    EXPECT_EQ (target.presetName, "Init");
    EXPECT_EQ (target.presetKey, "factory:Init");
    EXPECT_EQ (target.notes, source.notes);
}

// Pumping after the instance is gone must not touch it; the test passes by not crashing.
TEST (SavedState, AnInstanceDestroyedBeforeTheHandOverIsLeftAlone)
{
    KivaneProcessor source;
    fillEveryField (source);
    const auto block = saveState (source);

    auto target = std::make_unique<KivaneProcessor>();
    std::thread host ([&] { restoreState (*target, block); });
    host.join();
    target.reset();

    pumpMessages();
    SUCCEED();
}
