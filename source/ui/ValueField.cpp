/*
 * A value box for one parameter, showing its text with an optional label. It can be edited four
 * ways: a drag that begins only past a threshold, a wheel step, or a double-click that opens a
 * text entry committed on Return or focus loss. Pan style changes the sizes, drags diagonally and
 * centres its text, but compact takes precedence for sizes. The text entry is a child owned by
 * editor; while it exists, paint draws only the box, and it is removed through the message queue,
 * never inside its own callback.
 */
#include "ui/ValueField.h"

namespace kivane
{
namespace
{
    constexpr int valueWeight = 500;
    constexpr int labelWeight = 600;
    constexpr float labelKerning = 0.08f;
} // namespace

ValueField::ValueField (juce::RangedAudioParameter& parameter, bool isPanStyle) :
    ParamControl (parameter), panStyle (isPanStyle)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

ValueField::~ValueField()
{
    // Detaches so the entry being destroyed with the field cannot call back into it.
    if (editor != nullptr)
        editor->removeListener (this);
}

ValueField::Style ValueField::style() const noexcept
{
    // Compact is checked first, so a compact pan field takes the compact sizes.
    if (compact)
        return { 11.5f, 8.5f, 5.0f, 7.0f, 4.0f, 6 };

    if (panStyle)
        return { 17.0f, 9.5f, 7.0f, 8.0f, 7.0f, 8 };

    return { 14.0f, 9.5f, 7.0f, 12.0f, 7.0f, 12 };
}

juce::Justification ValueField::valueJustification() const noexcept
{
    // A labelled pan field left-aligns the value inside the centred label-and-value group that
    // paint computes.
    if (panStyle)
        return label.isEmpty() ? juce::Justification::centred : juce::Justification::centredLeft;

    return compact ? juce::Justification::centredRight : juce::Justification::centredLeft;
}

//==============================================================================
void ValueField::mouseDown (const juce::MouseEvent&)
{
    // No gesture opens here, so a plain click or double-click sends nothing to the host.
    dragStartValue = getNormalisedValue();
    dragging = false;
}

void ValueField::mouseDrag (const juce::MouseEvent& e)
{
    if (!dragging)
    {
        // The gesture starts only once the pointer has moved dragThreshold pixels. Travel below is
        // still measured from the press point, so it includes the threshold distance.
        if (e.getDistanceFromDragStart() < dragThreshold)
            return;

        dragging = true;
        beginGesture();
        callOnEdit();
    }

    const auto dx = static_cast<float> (e.getDistanceFromDragStartX());
    const auto dy = static_cast<float> (e.getDistanceFromDragStartY());
    // Plain fields rise only as the pointer goes up (negative dy), while pan fields rise to the
    // right or up. A plain drag of half dragSpan upward adds 0.5 of the normalised range.
    const auto travel = panStyle ? (dx - dy) / panDragSpan : -dy / dragSpan;
    setValueAsPartOfGesture (realFromNormalised (param, dragStartValue + travel * dragScale (e)));
}

void ValueField::mouseUp (const juce::MouseEvent&)
{
    // A press that never crossed the threshold began no gesture, so none is ended.
    if (dragging)
        endGesture();

    dragging = false;
    repaint();
}

void ValueField::mouseDoubleClick (const juce::MouseEvent&) { openTextEntry(); }

void ValueField::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;

    const auto step = panStyle ? panWheelStep : wheelStep;
    // Steps are in normalised units. At an end of the range, the clamped value equals the current
    // one and the helper sends nothing.
    const auto v = getNormalisedValue() + (wheel.deltaY > 0.0f ? step : -step);
    callOnEdit();
    setValueAsCompleteGesture (realFromNormalised (param, v));
}

//==============================================================================
void ValueField::openTextEntry()
{
    // A second double-click replaces the open entry; detaching first keeps the replaced entry's
    // callbacks out of this field.
    if (editor != nullptr)
        editor->removeListener (this);

    editor = std::make_unique<juce::TextEditor>();

    const auto s = style();
    editor->setFont (fonts->makeFont (s.valueFont, valueWeight));
    editor->setJustification (panStyle ? juce::Justification::centred : juce::Justification::centredLeft);
    editor->setIndents (s.textIndent, 0);

    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::focusedOutlineColourId,
                       theme::accent.withAlpha (static_cast<juce::uint8> (0x99)));
    editor->setColour (juce::TextEditor::textColourId, theme::text);
    editor->setColour (juce::TextEditor::highlightColourId, theme::hover);
    editor->setColour (juce::CaretComponent::caretColourId, theme::accent);

    editor->setText (param.getCurrentValueAsText(), false);
    // The whole current text is selected, so typing replaces it.
    editor->selectAll();
    editor->addListener (this);

    addAndMakeVisible (*editor);
    editor->setBounds (getLocalBounds());
    // Only a field on screen can take the focus (JUCE asserts otherwise).
    if (editor->isShowing())
        editor->grabKeyboardFocus();
    repaint();
}

void ValueField::finishEditing (bool commit)
{
    if (editor == nullptr)
        return;

    // Text is read before anything is removed. Removing the listener means a later focus loss
    // cannot finish the same entry a second time.
    const auto text = editor->getText().trim();
    editor->removeListener (this);

    // The entry is never deleted inside its own callback. The deferred removal names the entry it
    // was posted for, so an entry opened in the meantime (a double-click right after Return) stays.
    juce::MessageManager::callAsync (
        [field = juce::Component::SafePointer<ValueField> (this),
         entry = juce::Component::SafePointer<juce::TextEditor> (editor.get())]
        {
            // Drops the deferred removal if the field is gone, the entry is gone, or a newer entry
            // has taken its place.
            if (field == nullptr || entry == nullptr || field->editor.get() != entry.getComponent())
                return;

            field->editor.reset();
            field->repaint();
        });

    // Empty text commits nothing. getValueForText gives a normalised value, which is clamped and
    // turned back into a real one before the set.
    if (commit && text.isNotEmpty())
    {
        const auto normalised = param.getValueForText (text);
        callOnEdit();
        setValueAsCompleteGesture (realFromNormalised (param, normalised));
    }
}

void ValueField::textEditorReturnKeyPressed (juce::TextEditor&) { finishEditing (true); }
void ValueField::textEditorEscapeKeyPressed (juce::TextEditor&) { finishEditing (false); }
// Losing focus commits, like Return; only Escape discards.
void ValueField::textEditorFocusLost (juce::TextEditor&) { finishEditing (true); }

//==============================================================================
void ValueField::resized()
{
    // Keeps the entry covering the whole field.
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

void ValueField::paint (juce::Graphics& g)
{
    const auto s = style();
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // The half-pixel inset puts the one-pixel border on whole pixels, and the sizes clamp at zero
    // for a field under a pixel wide.
    const juce::Rectangle<float> area{ 0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) };

    g.setColour (theme::well);
    g.fillRoundedRectangle (area, s.cornerRadius);

    // The border colour goes by precedence: dragging first, then hover, then at rest.
    g.setColour (dragging        ? theme::accent.withAlpha (static_cast<juce::uint8> (0x99))
                 : isMouseOver() ? theme::border
                                 : theme::divider);
    g.drawRoundedRectangle (area, s.cornerRadius, 1.0f);

    // The entry draws the text itself, so only the box is painted under it.
    if (editor != nullptr)
        return;

    const auto valueFont = fonts->makeFont (s.valueFont, valueWeight);
    const auto valueText = param.getCurrentValueAsText();
    auto x = s.inset + 0.5f;
    auto width = std::max ((w - 1.0f) - 2.0f * s.inset, 0.0f);

    if (label.isNotEmpty())
    {
        const auto labelFont = fonts->makeFont (s.labelFont, labelWeight).withExtraKerningFactor (labelKerning);
        const auto labelWidth = textWidth (labelFont, label);

        if (panStyle)
        {
            // Pan style centres a group of label, an 8-pixel gap, value and 2 more pixels. With a
            // width of 100 and a group of 60, x moves right by 20 and the width becomes 60.
            const auto group = labelWidth + 8.0f + textWidth (valueFont, valueText) + 2.0f;
            x += (width - group) / 2.0f;
            width = group;
        }

        // The label never claims more than the available width.
        const auto labelBox = std::min (labelWidth + 1.0f, width);
        g.setColour (theme::textMuted);
        g.setFont (labelFont);
        g.drawText (label, juce::Rectangle<float> (x, area.getY(), labelBox, area.getHeight()),
                    juce::Justification::centredLeft, false);

        // The gap shrinks to whatever width the label leaves, and the remaining width is clamped
        // at zero.
        const auto gap = std::min (s.gap, std::max (width - labelBox, 0.0f));
        x += labelBox + gap;
        width = std::max (width - labelBox - gap, 0.0f);
    }

    g.setColour (lit ? accent : theme::textFaint);
    g.setFont (valueFont);
    // The value takes the rest of the box, placed by valueJustification.
    g.drawText (valueText, juce::Rectangle<float> (x, area.getY(), width, area.getHeight()), valueJustification(),
                false);
}
} // namespace kivane
