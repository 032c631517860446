/*
 * Tests that edits in the notes panel reach its own processor's notes and are reported to the host
 * once per edit, only as a non-parameter state change. They also check that two processors keep
 * their notes apart, that the panel's size and editor layout are fixed, and that a long note with
 * markup-like characters survives a save and restore of the processor state. Each edit is followed
 * by gui::pumpMessages before anything is checked.
 */
#include "engine/KivaneProcessor.h"
#include "panels/NotesPanel.h"
#include "support/GuiHarness.h"

#include <gtest/gtest.h>

using namespace kivane;

namespace
{
/** Records what the processor tells its listeners. */
struct ChangeRecorder : juce::AudioProcessorListener
{
    // The recorder registers in its constructor and unregisters in its destructor, so it must be
    // destroyed before the processor; each test declares it after the processor for that reason.
    explicit ChangeRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ChangeRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    // Every ChangeDetails is kept, so a test can check both how many notifications came and which
    // flags each one carried.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        changes.push_back (details);
    }

    juce::AudioProcessor& processor;
    std::vector<ChangeDetails> changes;
    int parameterChanges = 0;
};
} // namespace

TEST (NotesPanel, EveryChangeIsStoredAndToldToTheHostOnce)
{
    KivaneProcessor processor;
    NotesPanel panel (processor);
    ChangeRecorder recorder (processor);
    int changes = 0;
    panel.onChange = [&] { ++changes; };

    // One typed character must give exactly one host notification flagged as non-parameter state,
    // no parameter change and one onChange call.
    panel.editor.insertTextAtCaret ("W");
    gui::pumpMessages();

    EXPECT_EQ (processor.notes, "W");
    ASSERT_EQ (recorder.changes.size(), 1u);
    const auto& details = recorder.changes.front();
    EXPECT_TRUE (details.nonParameterStateChanged);
    EXPECT_FALSE (details.latencyChanged || details.parameterInfoChanged || details.programChanged);
    EXPECT_EQ (recorder.parameterChanges, 0);
    EXPECT_EQ (changes, 1);

    // Two more edits, an insert and then clearing the text, bring the totals to three. Clearing to
    // empty still counts as a change and leaves the notes empty.
    panel.editor.insertTextAtCaret ("hy");
    gui::pumpMessages();
    panel.editor.setText ({}, juce::sendNotification);
    gui::pumpMessages();

    EXPECT_EQ (processor.notes, "");
    EXPECT_EQ (recorder.changes.size(), 3u);
    EXPECT_EQ (changes, 3);
}

TEST (NotesPanel, ShowsItsOwnInstancesNoteOnly)
{
    KivaneProcessor first, second;
    first.notes = "Lead vocal, doubled";

    NotesPanel a (first), b (second);
    EXPECT_EQ (a.editor.getText(), "Lead vocal, doubled");
    EXPECT_TRUE (b.editor.isEmpty());
    // An empty editor shows this placeholder instead of text.
    EXPECT_EQ (b.editor.getTextToShowWhenEmpty(), "Why is this Kivane here?");

    b.editor.insertTextAtCaret ("Room mic");
    gui::pumpMessages();
    EXPECT_EQ (first.notes, "Lead vocal, doubled");
    EXPECT_EQ (second.notes, "Room mic");

    // The editor keeps a 16-pixel margin on the left, right and bottom: 340 - 16 - 16 = 308 wide,
    // and 62 + 172 = 234, which leaves 16 below it in a 250-high panel.
    EXPECT_EQ (a.getWidth(), 340);
    EXPECT_EQ (a.getHeight(), 250);
    EXPECT_EQ (a.editor.getBounds(), juce::Rectangle<int> (16, 62, 308, 172));
    EXPECT_TRUE (a.editor.isMultiLine());
    EXPECT_TRUE (a.editor.getReturnKeyStartsNewLine());
}

TEST (NotesPanel, ALongMultiLineNoteSurvivesTheSavedState)
{
    KivaneProcessor processor;
    NotesPanel panel (processor);

    juce::String note;

    // Each of the 400 lines is about 35 characters long, so the note ends up well past the 10000
    // characters asserted below. The angle brackets, ampersand and quotes must survive the state's
    // encoding unchanged.
    for (int i = 0; i < 400; ++i)
        note << "Line " << i << ": take 3 <best> & \"keep\" \xe2\x80\x94 ok\n";

    // The note is passed through fromUTF8 so its raw escape bytes are read as UTF-8 and not as
    // separate single-byte characters.
    panel.editor.insertTextAtCaret (juce::String::fromUTF8 (note.toRawUTF8()));
    gui::pumpMessages();
    ASSERT_GT (processor.notes.length(), 10000);

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    KivaneProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // The restored notes are polled for with waitUntil instead of being checked at once after
    // setStateInformation.
    ASSERT_TRUE (gui::waitUntil ([&] { return restored.notes == processor.notes; }));

    NotesPanel reopened (restored);
    EXPECT_EQ (reopened.editor.getText(), processor.notes);
}
