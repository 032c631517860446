#include "StateTestSupport.h"

#include "engine/SavedState.h"

#include <random>

using namespace kivane;
using namespace kivane::testing;

namespace
{
/** Random settings the way hosts and users make them: normalised values from automation, real
    values from typed texts and presets, and the instance's own data. */
void randomise (KivaneProcessor& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);

        if (rng() % 2 == 0)
        {
            ranged->setValueNotifyingHost (unit (rng));
        }
        else
        {
            const auto range = ranged->getNormalisableRange();
            const auto real = range.start + (range.end - range.start) * unit (rng);
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (real));
        }
    }

    p.notes = juce::String (static_cast<int> (rng()));
    p.uiScale = 0.7f + 1.3f * unit (rng);
    p.trayOpen = rng() % 2 == 0;
    p.setCustomName ("Name " + juce::String (static_cast<int> (rng() % 1000)));
    p.setGroup ("Group", static_cast<int> (rng() | 0xff000000u));
}
} // namespace

TEST (ExactState, ASavedStateLoadedAndSavedAgainIsTheSame)
{
    std::mt19937 rng (1303);
    int crossoverMoves = 0; // how often the live crossover differs from what is stored

    for (int round = 0; round < 300; ++round)
    {
        KivaneProcessor source;
        randomise (source, rng);
        const auto first = saveState (source);

        KivaneProcessor target;
        restoreState (target, first);
        const auto second = saveState (target);

        ASSERT_EQ (stateXml (second), stateXml (first)) << "round " << round;
        ASSERT_EQ (second, first);

        // The restored values are the stored ones, exactly.
        const auto xml = juce::parseXML (stateXml (first));

        for (const auto* id : paramIDs::all)
        {
            const auto stored = static_cast<float> (xml->getChildByAttribute ("id", id)->getDoubleAttribute ("value"));
            ASSERT_EQ (target.parameters.getRawParameterValue (id)->load(), stored) << id << " round " << round;
        }

        if (source.parameters.getRawParameterValue (paramIDs::xoverHz)->load()
            != target.parameters.getRawParameterValue (paramIDs::xoverHz)->load())
            ++crossoverMoves;
    }

    // Stored values are at most a rounding step away from the live ones: the fixture does reach
    // values whose conversion does not come back, which is what the stored form is for.
    EXPECT_GT (crossoverMoves, 0);
}

TEST (ExactState, AHundredCyclesChangeNothing)
{
    std::mt19937 rng (99);

    for (int instance = 0; instance < 8; ++instance)
    {
        KivaneProcessor a, b;
        randomise (a, rng);
        const auto first = saveState (a);
        auto block = first;

        for (int cycle = 0; cycle < 100; ++cycle)
        {
            auto& into = (cycle % 2 == 0) ? b : a;
            restoreState (into, block);
            block = saveState (into);
            ASSERT_EQ (block, first) << "instance " << instance << " cycle " << cycle;
        }
    }
}

TEST (ExactState, EveryStoredValueIsOneARestoreReproduces)
{
    KivaneProcessor p;

    // Every crossover value a host can reach, on a coarse grid of normalised values and around
    // the values of the report, settles, and settles on a value that stays put.
    auto* xover = p.parameters.getParameter (paramIDs::xoverHz);
    std::vector<float> values;

    for (int i = 0; i <= 100000; ++i)
        values.push_back (xover->convertFrom0to1 (static_cast<float> (i) / 100000.0f));

    for (auto v : { 3256.58203125f, 3256.580810546875f, 20.0f, 20000.0f, 1500.0f })
        for (int k = -50; k <= 50; ++k)
            values.push_back (v + static_cast<float> (k) * 0.0001f * v);

    for (auto* param :
         { xover, p.parameters.getParameter (paramIDs::pan), p.parameters.getParameter (paramIDs::maxDelay) })
    {
        for (auto v : values)
        {
            const auto settled = settledValue (*param, v);
            ASSERT_EQ (param->convertFrom0to1 (param->convertTo0to1 (settled)), settled) << v;
        }
    }
}

TEST (ExactState, AParameterWithoutItsChildKeepsItsValue)
{
    KivaneProcessor p;
    setReal (p, "pan", -0.4f);
    setReal (p, "xoverHz", 320.0f);
    setReal (p, "method", 2.0f);

    restoreState (p, blockOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KIVANE>"
                              "<PARAM id=\"lowsPan\" value=\"0.25\"/><PARAM id=\"xoverHz\"/></KIVANE>"));

    EXPECT_NEAR (realValue (p, "pan"), -0.4f, 1.0e-6f) << "no child: kept";
    EXPECT_FLOAT_EQ (realValue (p, "method"), 2.0f) << "no child: kept";
    EXPECT_FLOAT_EQ (realValue (p, "lowsPan"), 0.25f);
    EXPECT_FLOAT_EQ (realValue (p, "xoverHz"), 1500.0f) << "a child without a value: the default";

    // The next save writes every parameter with a value, and reads back the same.
    const auto block = saveState (p);
    const auto xml = juce::parseXML (stateXml (block));

    for (const auto* id : paramIDs::all)
    {
        const auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_TRUE (child->hasAttribute ("value")) << id;
    }

    KivaneProcessor q;
    restoreState (q, block);
    EXPECT_EQ (saveState (q), block);
    EXPECT_NEAR (realValue (q, "pan"), -0.4f, 1.0e-6f);
}

TEST (ExactState, NumbersBeyondAFloatAreHeldAtTheRangesEnds)
{
    KivaneProcessor p;
    restoreState (p, blockOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KIVANE>"
                              "<PARAM id=\"xoverHz\" value=\"1e300\"/><PARAM id=\"pan\" value=\"-1e300\"/></KIVANE>"));
    EXPECT_FLOAT_EQ (realValue (p, "xoverHz"), 20000.0f);
    EXPECT_FLOAT_EQ (realValue (p, "pan"), -1.0f);
}

TEST (ExactState, OnlyParamChildrenSetParameters)
{
    // Found by fuzzing: the framework's value tree state takes any child with a parameter's id as
    // that parameter's, so another element could set a value that is not a number.
    KivaneProcessor p;
    setReal (p, "pan", -0.4f);
    restoreState (
        p, blockOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KIVANE><Other id=\"maxDelay\" value=\"nan\"/>"
                    "<PARAM id=\"xoverHz\" value=\"800\"/><Session id=\"pan\" value=\"1\" notes=\"x\"/></KIVANE>"));

    EXPECT_FLOAT_EQ (realValue (p, "maxDelay"), 0.5f);
    EXPECT_NEAR (realValue (p, "pan"), -0.4f, 1.0e-6f);
    EXPECT_FLOAT_EQ (realValue (p, "xoverHz"), 800.0f);
    EXPECT_EQ (p.notes, "x");

    const auto block = saveState (p);
    KivaneProcessor q;
    restoreState (q, block);
    EXPECT_EQ (saveState (q), block);
}

TEST (ExactState, ANameCutAtASpaceLosesTheSpace)
{
    // Found by fuzzing: a name cut to its length right after a space kept the space, which the
    // next restore trimmed, so the state changed on its second save.
    const auto name = juce::String::repeatedString ("n", KivaneProcessor::maxCustomNameLength - 1);
    const auto group = juce::String::repeatedString ("g", KivaneProcessor::maxGroupNameLength - 1);

    KivaneProcessor p;
    p.setCustomName (name + " x");
    p.setGroup (group + " x", 0);
    EXPECT_EQ (p.getDisplayName(), name);

    const auto block = saveState (p);
    KivaneProcessor q;
    restoreState (q, block);
    EXPECT_EQ (saveState (q), block);

    restoreState (q, blockOf ("<KIVANE><Session name=\"" + name + " x\" group=\"" + group + " x\"/></KIVANE>"));
    EXPECT_EQ (q.getDisplayName(), name);
    const juce::ScopedLock sl (q.stateLock);
    EXPECT_EQ (q.groupName, group);
}

TEST (ExactState, TextBetweenElementsIsDropped)
{
    // Found by fuzzing: a value tree has no place for text, and JUCE asserts on it.
    KivaneProcessor p;
    restoreState (
        p, blockOf ("<KIVANE>text<PARAM id=\"pan\" value=\"0.5\">more</PARAM><Session notes=\"n\"/>end</KIVANE>"));
    EXPECT_FLOAT_EQ (realValue (p, "pan"), 0.5f);
    EXPECT_EQ (p.notes, "n");
    EXPECT_FALSE (stateXml (saveState (p)).contains ("text"));
}

TEST (ExactState, TextThatIsNotUtf8IsRefused)
{
    // The bytes of a report: a sequence cut short, 0xff and 0xc3 alone, an overlong form and a
    // surrogate, each inside an otherwise valid state.
    const char* const sequences[] = { "\xe2\x80",         "\xff", "\xc3", "\xc3 ", "\xc0\xaf", "\xed\xa0\x80",
                                      "\xf4\x90\x80\x80", "\x80" };

    KivaneProcessor p;
    p.notes = "kept";
    const auto before = saveState (p);

    for (const auto* bytes : sequences)
    {
        juce::MemoryBlock text;
        text.append ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KIVANE><Session notes=\"a", 64);
        text.append (bytes, std::strlen (bytes));
        text.append ("b\"/></KIVANE>", 13);

        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (static_cast<int> (savedStateMagic));
        out.writeInt (static_cast<int> (text.getSize()));
        out.write (text.getData(), text.getSize());
        out.writeByte (0);
        out.flush();

        restoreState (p, block);
        EXPECT_EQ (p.notes, "kept") << juce::String::toHexString (bytes, static_cast<int> (std::strlen (bytes)));
        EXPECT_EQ (saveState (p), before);
    }

    // The same block with valid text is read.
    restoreState (p, blockOf (juce::String::fromUTF8 ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KIVANE>"
                                                      "<Session notes=\"a\xc3\xa9"
                                                      "b\"/></KIVANE>")));
    EXPECT_EQ (p.notes, juce::String::fromUTF8 ("a\xc3\xa9"
                                                "b"));
}

TEST (ExactState, DocumentsTheFrameworksParserDoesNotSurviveAreRefused)
{
    // A processing instruction inside the root followed by text loops JUCE 7.0.5's parser forever.
    KivaneProcessor p;
    p.notes = "kept";
    restoreState (p, blockOf ("<?xml version=\"1.0\"?> <KIVANE><?x?>t<Session notes=\"changed\"/></KIVANE>"));
    restoreState (p, blockOf ("<!DOCTYPE KIVANE [<!ENTITY n \"changed\">]> <KIVANE><Session notes=\"&n;\"/></KIVANE>"));
    EXPECT_EQ (p.notes, "kept");
}

TEST (ExactState, FuzzFindingsStayFixed)
{
    // Each input once made the saved-state fuzz target fail: whatever loads, saves into a state
    // that restores and saves again byte for byte.
    const auto folder = juce::File (KIVANE_FUZZ_REGRESSIONS).getChildFile ("fuzz_saved_state");
    const auto inputs = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (inputs.isEmpty());

    KivaneProcessor first, second;

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes));
        restoreState (first, bytes);
        const auto state = saveState (first);
        restoreState (second, state);
        EXPECT_EQ (stateXml (saveState (second)), stateXml (state)) << input.getFileName();
    }
}
