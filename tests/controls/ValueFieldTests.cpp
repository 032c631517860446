/*
 * Drives ValueField controls with synthetic mouse presses, drags, wheel turns and typed text, then
 * checks the parameter values, the gesture begin and end counts, the onEdit calls and the undo
 * steps each action leaves. The fixture builds one normal field on maxDelay and one pan-style
 * field on pan, and both count into the same edits counter. The type helper opens a text entry and
 * commits or cancels it through the field's own text-editor callbacks. A committed or cancelled
 * entry is removed by a deferred call, so tests run the message loop before checking that it is
 * gone.
 */
#include "ControlTestSupport.h"

#include "support/GuiHarness.h"
#include "ui/Theme.h"
#include "ui/ValueField.h"

#include <cmath>

using namespace kivane;
using kivane::gui::SyntheticMouse;

namespace
{
struct ValueFieldTest : test::ControlFixture
{
    // The sizes match where the tests press: x 78 is the centre of the 156 px pan field, and the
    // delay presses at 40, 17 fall inside 86 × 34.
    ValueFieldTest()
    {
        delayField.setSize (86, 34);
        panField.setSize (156, 34);
        // Both fields count into one edits counter, so a test that checks it resets it first.
        delayField.onEdit = [this] { ++edits; };
        panField.onEdit = [this] { ++edits; };
    }

    /** Opens the text entry, types the text and presses Return (or Escape). */
    void type (ValueField& field, const juce::String& text, bool commit = true)
    {
        // getTextEntry stays null until openTextEntry runs. A failed ASSERT_NE here returns from
        // this helper only, and the test carries on.
        field.openTextEntry();
        auto* entry = field.getTextEntry();
        ASSERT_NE (entry, nullptr);
        entry->setText (text);
        // Calls the field's TextEditor listener callbacks directly instead of sending keys, so no
        // window or focus is needed.
        if (commit)
            field.textEditorReturnKeyPressed (*entry);
        else
            field.textEditorEscapeKeyPressed (*entry);
    }

    // The second constructor argument selects the pan style: the pan field takes drags on either
    // axis and has its own wheel step, while the normal field takes vertical drags only.
    ValueField delayField{ parameter (paramIDs::maxDelay), false };
    ValueField panField{ parameter (paramIDs::pan), true };
    int edits = 0;
};
} // namespace

TEST_F (ValueFieldTest, ADragBeginsOnlyOnceThePointerIsThreePixelsAwayAndThenFollowsTheWholeDistance)
{
    struct Case
    {
        juce::Point<float> offset;
        bool opens;
    };

    const Case cases[] = {
        { { 0, -2 }, false }, { { -2, -1 }, false }, // 2.24 px counts as 2
        { { 2, -2 }, true },                         // 2.83 px counts as 3
        { { 0, -3 }, true },  { { 3, 0 }, true }, // past the threshold, but a normal field only takes vertical movement
    };

    // The press point lies inside the 86 × 34 delay field. Every offset below is measured from it.
    const juce::Point<float> press{ 40, 17 };

    for (const auto& c : cases)
    {
        setReal (paramIDs::maxDelay, 1.0f);
        gestures.clear();
        edits = 0;

        SyntheticMouse mouse (delayField);
        mouse.press (press);
        mouse.drag (press + c.offset);
        // The offset is streamed into the failure message, so a failure names its case.
        EXPECT_EQ (gestures.begins (paramIDs::maxDelay), c.opens ? 1 : 0) << c.offset.toString();
        EXPECT_EQ (edits, c.opens ? 1 : 0) << c.offset.toString();
        mouse.release (press + c.offset);
        EXPECT_EQ (gestures.ends (paramIDs::maxDelay), c.opens ? 1 : 0) << c.offset.toString();
    }

    // Past the threshold the first pixels count too: 12 px up is a twentieth of the range.
    setReal (paramIDs::maxDelay, 1.0f);
    // A complete drag must add exactly one undo step, however many drag events it carried.
    const auto stepsBefore = undoSteps();
    SyntheticMouse mouse (delayField);
    mouse.press (press);
    mouse.drag (press + juce::Point<float> (0, -2));
    // At 2 px the drag has not begun, so the value has not moved.
    EXPECT_NEAR (real (paramIDs::maxDelay), 1.0f, 1.0e-6f);
    mouse.drag (press + juce::Point<float> (0, -12));
    // Once past the threshold, the whole 12 px from the press counts, not only the part beyond 3
    // px. 12 px being a twentieth of the range means the full 2.0 span takes 240 px, so 1.0 rises
    // to 1.1.
    EXPECT_NEAR (real (paramIDs::maxDelay), 1.1f, 1.0e-6f);
    mouse.release (press + juce::Point<float> (0, -12));
    EXPECT_EQ (undoSteps(), stepsBefore + 1);
}

// Without movement, neither click passes the drag threshold, so there is no gesture, edit or undo
// step. The double-click still leaves a text entry open.
TEST_F (ValueFieldTest, AClickOrADoubleClickSendsNoGesture)
{
    SyntheticMouse mouse (delayField);
    mouse.click ({ 40, 17 });
    mouse.doubleClick ({ 40, 17 });
    EXPECT_TRUE (gestures.events.empty());
    EXPECT_EQ (edits, 0);
    EXPECT_EQ (undoSteps(), 0u);
    EXPECT_NE (delayField.getTextEntry(), nullptr);
}

// The pan field counts right and up as positive. 75 px is a quarter of the 300 px span, and a
// quarter of the −1..1 range is 0.5. With Shift the same 75 px gives a tenth of that, 0.05.
TEST_F (ValueFieldTest, PanStyleDragsRightOrUpOverThreeHundredPixels)
{
    struct Case
    {
        float start;
        juce::Point<float> offset;
        juce::ModifierKeys mods;
        float expected;
    };

    const Case cases[] = {
        { 0.0f, { 75, 0 }, {}, 0.5f },   // right
        { 0.0f, { 0, -75 }, {}, 0.5f },  // up
        { 0.0f, { 0, 75 }, {}, -0.5f },  // down
        { -1.0f, { 300, 0 }, {}, 1.0f }, // 300 px span the whole range
        { 0.0f, { 75, 0 }, juce::ModifierKeys::shiftModifier, 0.05f },
    };

    for (const auto& c : cases)
    {
        setReal (paramIDs::pan, c.start);
        SyntheticMouse mouse (panField);
        mouse.press ({ 78, 17 });
        // Shift is passed on the drag event alone, so the finer rate must be read from the drag's
        // own modifiers.
        mouse.drag (juce::Point<float> (78, 17) + c.offset, c.mods);
        mouse.release (juce::Point<float> (78, 17) + c.offset);
        EXPECT_NEAR (real (paramIDs::pan), c.expected, 1.0e-5f) << c.offset.toString();
    }
}

TEST_F (ValueFieldTest, TheWheelStepsByTheStylesStepWhateverTheDeltaOrShift)
{
    setReal (paramIDs::pan, 0.0f);
    SyntheticMouse pan (panField);
    pan.wheel ({ 78, 17 }, 3.0f);
    EXPECT_NEAR (real (paramIDs::pan), 0.01f, 1.0e-6f); // 0.005 of the range is a hundredth of the half range
    pan.wheel ({ 78, 17 }, -0.05f, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (real (paramIDs::pan), 0.0f, 1.0e-6f);

    setReal (paramIDs::maxDelay, 1.0f);
    SyntheticMouse delay (delayField);
    delay.wheel ({ 40, 17 }, 0.2f);
    EXPECT_NEAR (real (paramIDs::maxDelay), 1.03f, 1.0e-6f);

    gestures.clear();
    edits = 0;
    delay.wheel ({ 40, 17 }, 0.0f);
    EXPECT_TRUE (gestures.events.empty());
    EXPECT_EQ (edits, 0);
    // Three wheel steps were taken (pan up, pan down, delay up), each one its own undo step. The
    // zero-delta event added none.
    EXPECT_EQ (undoSteps(), 3u);
}

// Typed text goes through the parameter's own text-to-value conversion. The cases cover k suffixes
// and units in any case, pan side letters before or after the number, out-of-range input (50k
// gives 20000, 5 ms gives 2.0), text with no number (fast gives 20) and rounding of 1.234 to 1.23.
TEST_F (ValueFieldTest, TypedTextGoesThroughTheParametersOwnParser)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };

    const Case cases[] = {
        { paramIDs::xoverHz, "1.5k", 1500.0f },
        { paramIDs::xoverHz, "2 KHZ", 2000.0f },
        { paramIDs::xoverHz, "800 Hz", 800.0f },
        { paramIDs::xoverHz, "50k", 20000.0f },
        { paramIDs::xoverHz, "fast", 20.0f },
        { paramIDs::pan, "L 40", -0.4f },
        { paramIDs::pan, "  r25 ", 0.25f },
        { paramIDs::pan, "40L", -0.4f },
        { paramIDs::pan, "c", 0.0f },
        { paramIDs::maxDelay, "1.234", 1.23f },
        { paramIDs::maxDelay, "5 ms", 2.0f },
    };

    for (const auto& c : cases)
    {
        // Every parameter is reset before each case, so each typed value is a real change and
        // makes one undo step. For example, the pan case c goes from 0.5 to 0.0.
        setReal (paramIDs::pan, 0.5f);
        setReal (paramIDs::xoverHz, 5000.0f);
        setReal (paramIDs::maxDelay, 0.5f);
        const auto stepsBefore = undoSteps();
        edits = 0;

        // A fresh field for each case, built on the parameter the case names, always in the normal
        // style.
        ValueField field (parameter (c.id), false);
        field.setSize (86, 34);
        field.onEdit = [this] { ++edits; };
        type (field, c.text);

        // The tolerance is relative plus a small absolute part, so 20000 may be off by 0.2 and 0.0
        // by 1e-6.
        EXPECT_NEAR (real (c.id), c.expected, std::abs (c.expected) * 1.0e-5f + 1.0e-6f)
            << c.id << " \"" << c.text << "\"";
        EXPECT_EQ (edits, 1);
        EXPECT_EQ (undoSteps(), stepsBefore + 1) << c.text;

        EXPECT_NE (field.getTextEntry(), nullptr); // removed by a deferred call, not inside its own callback
        // Running the message loop lets the queued removal take place.
        gui::pumpMessages();
        EXPECT_EQ (field.getTextEntry(), nullptr);
    }
}

// Whitespace-only and empty text, an escaped entry, and text that parses to the current value (R
// 25% is 0.25) must all leave pan untouched, with no gesture and no undo step. After the pump,
// none of the four entries remains.
TEST_F (ValueFieldTest, EmptyTextEscapeOrAnUnchangedValueChangeNothing)
{
    setReal (paramIDs::pan, 0.25f);

    type (panField, "   ");
    type (panField, "");
    type (panField, "L 40", false);
    type (panField, "R 25%"); // the value it already has
    gui::pumpMessages();

    EXPECT_NEAR (real (paramIDs::pan), 0.25f, 1.0e-6f);
    EXPECT_TRUE (gestures.events.empty());
    EXPECT_EQ (undoSteps(), 0u);
    EXPECT_EQ (panField.getTextEntry(), nullptr);
}

TEST_F (ValueFieldTest, ADoubleClickRightAfterReturnKeepsTheNewEntry)
{
    panField.openTextEntry();
    panField.getTextEntry()->setText ("L 40");
    panField.textEditorReturnKeyPressed (*panField.getTextEntry());

    // A double-click arrives before the deferred removal of the first entry.
    SyntheticMouse (panField).doubleClick ({ 78, 17 });
    auto* second = panField.getTextEntry();
    ASSERT_NE (second, nullptr);
    // The second entry shows the value just committed, formatted by the parameter, so L 40 reads
    // back as L 40%.
    EXPECT_EQ (second->getText(), "L 40%");

    gui::pumpMessages();
    // The late removal was for the first entry only, so the second is still the same object and
    // still visible.
    EXPECT_EQ (panField.getTextEntry(), second);
    EXPECT_TRUE (second->isVisible());
    EXPECT_NEAR (real (paramIDs::pan), -0.4f, 1.0e-6f);

    panField.textEditorEscapeKeyPressed (*second);
    gui::pumpMessages();
    EXPECT_EQ (panField.getTextEntry(), nullptr);
}

// The field commits and is destroyed inside the block while its removal is still queued. Pumping
// afterwards must not touch the destroyed field, and reaching SUCCEED without a crash is the whole
// check.
TEST_F (ValueFieldTest, APendingRemovalOutlivingItsFieldDoesNothing)
{
    {
        ValueField field (parameter (paramIDs::pan), true);
        field.openTextEntry();
        field.textEditorReturnKeyPressed (*field.getTextEntry());
    }
    gui::pumpMessages();
    SUCCEED();
}

// Needs a real window with keyboard focus. A double-click opens the entry with all its text
// selected and focused, and typing replaces that text. Return and focus moving away both commit,
// while Escape cancels, so only two undo steps result.
TEST_F (ValueFieldTest, TheKeyboardRoadReturnAndLossOfFocusCommit)
{
    KIVANE_REQUIRE_WINDOWS();
    setReal (paramIDs::xoverHz, 1500.0f);

    juce::Component content;
    content.setSize (300, 60);
    ValueField field (parameter (paramIDs::xoverHz), false);
    juce::TextButton other ("other");
    content.addAndMakeVisible (field);
    content.addAndMakeVisible (other);
    field.setBounds (0, 0, 86, 34);
    other.setBounds (200, 0, 80, 30);
    // The button must accept keyboard focus, or giveFocusTo could not take the focus away from the
    // entry.
    other.setWantsKeyboardFocus (true);

    gui::GuiWindow window (content);
    window.doubleClick ({ 40, 17 });
    auto* entry = field.getTextEntry();
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->getText(), "1.50 kHz");
    EXPECT_EQ (entry->getHighlightedRegion().getLength(), entry->getText().length());
    EXPECT_TRUE (entry->hasKeyboardFocus (true));

    window.type ("250");
    window.pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    // Removal is deferred, so the test waits on the message loop instead of checking at once.
    ASSERT_TRUE (gui::waitUntil ([&] { return field.getTextEntry() == nullptr; }));
    EXPECT_NEAR (real (paramIDs::xoverHz), 250.0f, 0.01f);

    window.doubleClick ({ 40, 17 });
    ASSERT_NE (field.getTextEntry(), nullptr);
    window.type ("4k");
    window.giveFocusTo (other);
    ASSERT_TRUE (gui::waitUntil ([&] { return field.getTextEntry() == nullptr; }));
    EXPECT_NEAR (real (paramIDs::xoverHz), 4000.0f, 0.1f);

    window.doubleClick ({ 40, 17 });
    window.type ("9k");
    window.pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (gui::waitUntil ([&] { return field.getTextEntry() == nullptr; }));
    EXPECT_NEAR (real (paramIDs::xoverHz), 4000.0f, 0.1f);

    EXPECT_EQ (undoSteps(), 2u);
}

TEST_F (ValueFieldTest, LabelAndValueSitByTheStyle)
{
    // Values drawn in a colour of their own, so that their pixels never mix up with the grey label's.
    const auto valueColour = juce::Colours::red;
    // Paints the field at scale 2.0 and halves the bounds of the matching pixels, which brings
    // them back to the field's own coordinates.
    const auto spanOf = [] (ValueField& field, juce::Colour colour, int tolerance)
    { return gui::boundsOf (gui::paint (field, 2.0f), colour, tolerance) / 2; };

    setReal (paramIDs::pan, 0.0f);
    setReal (paramIDs::lowsPan, -0.4f);

    // Pan style without a label: the value alone is centred.
    panField.accent = valueColour;
    const auto alone = spanOf (panField, valueColour, 60);
    ASSERT_FALSE (alone.isEmpty());
    // 78 is the centre of the 156 px pan field.
    EXPECT_NEAR (alone.getCentreX(), 78, 2);

    // Pan style with a label: label and value centred together, the value after the label.
    ValueField lows (parameter (paramIDs::lowsPan), true);
    lows.setSize (140, 34);
    lows.label = "LOWS";
    lows.accent = valueColour;
    const auto label = spanOf (lows, theme::textMuted, 12);
    const auto value = spanOf (lows, valueColour, 60);
    ASSERT_FALSE (label.isEmpty());
    ASSERT_FALSE (value.isEmpty());
    EXPECT_LT (label.getRight(), value.getX());
    // The midpoint of the label's left edge and the value's right edge sits at 70, the centre of
    // the 140 px field.
    EXPECT_NEAR ((label.getX() + value.getRight()) / 2, 70, 3);

    // Compact: label at the left inset, value against the right one.
    ValueField compact (parameter (paramIDs::lowsPan), false);
    compact.setSize (120, 24);
    compact.compact = true;
    compact.label = "LOWS";
    compact.accent = valueColour;
    EXPECT_NEAR (spanOf (compact, theme::textMuted, 12).getX(), 7, 2);
    // There is a 7 px inset on each side of the 120 px compact field, so the value ends near 113.
    EXPECT_NEAR (spanOf (compact, valueColour, 60).getRight(), 120 - 7, 2);

    // An unlit value is drawn faint, not in its colour.
    compact.lit = false;
    // With lit false, no painted pixel is close enough to red, so the span found is empty.
    EXPECT_TRUE (spanOf (compact, valueColour, 60).isEmpty());
}
