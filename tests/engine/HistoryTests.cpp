/*
 * Checks the processor's undo history, which hears about parameter gestures as a listener of the
 * processor. Each finished outer gesture from the user's thread becomes one labelled step that
 * holds the normalised values of parameters before and after it. Undo and redo move steps between
 * two lists and set back only the values that differ. The fixture drives gestures through the real
 * parameters, so the history sees them exactly as it would for a user.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kivane;
using kivane::testing::ProcessorHarness;

namespace
{
/** Counts the gestures that reach the host side of the processor. */
struct GestureCounter : juce::AudioProcessorListener
{
    // Only the gesture callbacks count; value and change notices are ignored.
    int begins = 0, ends = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
};

struct HistoryFixture : ::testing::Test
{
    ProcessorHarness h;
    // Declared after h, so h is built by the time this reference binds, and it stays valid for the
    // whole test.
    History& history = h.processor.history;

    juce::RangedAudioParameter& param (const char* id) { return *h.processor.parameters.getParameter (id); }

    /** A user gesture: begin, a few moves, end. */
    void drag (const char* id, std::initializer_list<float> realValues)
    {
        // Values are given in real units and converted to 0..1 before setting. An empty list still
        // sends a begin and an end.
        auto& p = param (id);
        p.beginChangeGesture();
        for (auto v : realValues)
            p.setValueNotifyingHost (p.convertTo0to1 (v));
        p.endChangeGesture();
    }
};
} // namespace

TEST_F (HistoryFixture, AGestureBecomesOneUndoableStep)
{
    drag ("pan", { 0.1f, 0.3f, 0.5f });

    ASSERT_EQ (history.undoSteps.size(), 1u);
    const auto& step = history.undoSteps.back();
    EXPECT_EQ (step.label, "Pan");
    EXPECT_FLOAT_EQ (step.before.at ("pan"), 0.5f);
    EXPECT_FLOAT_EQ (step.after.at ("pan"), 0.75f);
    // The step holds normalised values: real pan 0 is 0.5 and real 0.5 is 0.75. Ten parameters are
    // captured, and bypass is not among them.
    EXPECT_EQ (step.before.size(), 10u);
    EXPECT_EQ (step.before.count ("bypass"), 0u);

    history.undo();
    EXPECT_FLOAT_EQ (h.get ("pan"), 0.0f);
    EXPECT_TRUE (history.undoSteps.empty());
    ASSERT_EQ (history.redoSteps.size(), 1u);

    history.redo();
    EXPECT_FLOAT_EQ (h.get ("pan"), 0.5f);
    EXPECT_EQ (history.undoSteps.size(), 1u);
    EXPECT_TRUE (history.redoSteps.empty());

    // Nothing to undo or redo past the ends.
    history.redo();
    history.undo();
    history.undo();
    EXPECT_FLOAT_EQ (h.get ("pan"), 0.0f);
}

TEST_F (HistoryFixture, NestedGesturesMakeOneStepNamedAfterTheOuterOne)
{
    auto& pan = param ("pan");
    auto& xover = param ("xoverHz");

    xover.beginChangeGesture();
    xover.setValueNotifyingHost (0.2f);
    pan.beginChangeGesture();
    pan.setValueNotifyingHost (0.9f);
    pan.endChangeGesture();
    // The inner gesture's end records nothing. The step is made only when the outer gesture ends,
    // and it takes the outer parameter's name.
    EXPECT_TRUE (history.undoSteps.empty());
    xover.endChangeGesture();

    ASSERT_EQ (history.undoSteps.size(), 1u);
    EXPECT_EQ (history.undoSteps.back().label, "Crossover");
    history.undo();
    EXPECT_FLOAT_EQ (h.get ("pan"), 0.0f);
    // Both changes go back together; the crossover returns to its 1500 Hz default within
    // conversion error.
    EXPECT_NEAR (h.get ("xoverHz"), 1500.0f, 0.1f);
}

TEST_F (HistoryFixture, BypassIsNeverRecordedAndNeverDisturbsAnOpenGesture)
{
    auto& pan = param ("pan");
    auto& bypass = param ("bypass");

    drag ("bypass", { 1.0f });
    EXPECT_TRUE (history.undoSteps.empty());

    pan.beginChangeGesture();
    pan.setValueNotifyingHost (1.0f);
    bypass.beginChangeGesture();
    bypass.setValueNotifyingHost (0.0f);
    bypass.endChangeGesture();
    pan.endChangeGesture();

    ASSERT_EQ (history.undoSteps.size(), 1u);
    EXPECT_EQ (history.undoSteps.back().label, "Pan");
    history.undo();
    // Bypass was set to 1 by the first drag and then to 0 inside the pan gesture; undoing the pan
    // step does not touch it.
    EXPECT_FLOAT_EQ (h.get ("bypass"), 0.0f); // undo leaves the bypass where it is
}

TEST_F (HistoryFixture, GesturesThatChangeNothingOrComeFromElsewhereLeaveNoStep)
{
    drag ("pan", {});
    // A gesture that ends where it started leaves no step.
    drag ("pan", { 0.4f, 0.0f }); // moved and put back
    EXPECT_TRUE (history.undoSteps.empty());

    // Gesture ends without a begin are ignored. (Told to the history as the processor tells it:
    // ending the parameter's own gesture without a begin is a misuse JUCE asserts on.)
    history.audioProcessorParameterChangeGestureEnd (&h.processor, param ("pan").getParameterIndex());
    EXPECT_TRUE (history.undoSteps.empty());

    // Gestures announced on another thread (a host's automation thread) are not the user's.
    std::thread other ([this] { drag ("pan", { 0.7f }); });
    other.join();
    EXPECT_TRUE (history.undoSteps.empty());
    drag ("law", { 2.0f });
    ASSERT_EQ (history.undoSteps.size(), 1u);
    EXPECT_EQ (history.undoSteps.back().label, "Pan Law");
}

TEST_F (HistoryFixture, KeepsTheLatestTwoHundredStepsAndANewStepEmptiesRedo)
{
    // The signs alternate, so every drag is a real change. 201 steps push out the first one, so
    // the oldest kept step starts from drag 1's value, -0.5/201.
    for (int i = 1; i <= 201; ++i)
        drag ("pan", { float (i % 2 == 0 ? 0.5f : -0.5f) * float (i) / 201.0f });

    ASSERT_EQ (history.undoSteps.size(), History::maxSteps);
    EXPECT_FLOAT_EQ (history.undoSteps.front().before.at ("pan"), param ("pan").convertTo0to1 (-0.5f / 201.0f));

    history.undo();
    history.undo();
    EXPECT_EQ (history.redoSteps.size(), 2u);
    // A new step empties redo: 200 - 2 undone + 1 new = 199.
    drag ("mode", { 1.0f });
    EXPECT_TRUE (history.redoSteps.empty());
    EXPECT_EQ (history.undoSteps.size(), 199u);
}

TEST_F (HistoryFixture, UndoTouchesOnlyParametersThatDiffer)
{
    drag ("pan", { 0.5f });
    drag ("law", { 3.0f });

    GestureCounter counter;
    h.processor.addListener (&counter);
    // Law was moved last, so the first undo differs only in law. The single begin/end pair shows
    // that undo wraps each changed parameter in a gesture and skips the ones that match.
    history.undo(); // only "law" moves back
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    history.undo();
    EXPECT_EQ (counter.begins, 2);
    h.processor.removeListener (&counter);

    // The history's own changes are not recorded again.
    EXPECT_TRUE (history.undoSteps.empty());
    EXPECT_EQ (history.redoSteps.size(), 2u);
}

TEST_F (HistoryFixture, RecordMakesOneStepOfAGroupedChange)
{
    // A function that changes nothing makes no step.
    history.record ("Nothing", [] {});
    EXPECT_TRUE (history.undoSteps.empty());

    history.record ("Preset Wide",
                    [this]
                    {
                        // Several parameters change inside one record call, so undo restores all
                        // of them from a single step.
                        PresetValues values = initPresetValues();
                        values["pan"] = -0.3f;
                        values["method"] = 1.0f;
                        values["xover"] = 1.0f;
                        values["xoverHz"] = 300.0f;
                        h.processor.applyPresetValues (values);
                    });

    ASSERT_EQ (history.undoSteps.size(), 1u);
    EXPECT_EQ (history.undoSteps.back().label, "Preset Wide");
    history.undo();
    for (const auto& [id, value] : initPresetValues())
        EXPECT_NEAR (capturePresetValues (h.processor.parameters).at (id), value, 1.0e-3f) << id;

    // Calling an empty function throws; the throw leaves record and no step is added. The list is
    // already empty after the earlier undo.
    EXPECT_THROW (history.record ("Broken", {}), std::bad_function_call);
    EXPECT_EQ (history.undoSteps.size(), 0u);
}

TEST_F (HistoryFixture, AGestureOnNoParameterIsLabelledChange)
{
    // Index 99 names no parameter, yet the mono change made during the gesture is still captured,
    // under the label "Change".
    history.audioProcessorParameterChangeGestureBegin (&h.processor, 99);
    param ("mono").setValueNotifyingHost (1.0f);
    history.audioProcessorParameterChangeGestureEnd (&h.processor, 99);

    ASSERT_EQ (history.undoSteps.size(), 1u);
    EXPECT_EQ (history.undoSteps.back().label, "Change");

    history.clear();
    EXPECT_TRUE (history.undoSteps.empty());
    EXPECT_TRUE (history.redoSteps.empty());
}
