#pragma once

#include "ui/ParamControl.h"
#include "ui/Theme.h"

#include <memory>

namespace kivane
{
/** A parameter's value as text in a rounded well. Drag it (past a 3 px threshold), turn the wheel
    over it, or double-click it and type a value. The text is the parameter's own value text and
    typed text goes through the parameter's own parser, so the field knows nothing of units.

    In pan style the drag takes both axes over 300 px, the wheel step is 0.005 of the range and the
    text is larger and centred. Compact fields (the tray's cards) are smaller. */
class ValueField : public ParamControl, public juce::TextEditor::Listener
{
public:
    /** Pixels the pointer must move from the press before a drag begins. */
    static constexpr int dragThreshold = 3;

    /** Pixels of drag that span the whole range: vertical in the normal style, right-or-up in pan
        style. */
    static constexpr float dragSpan = 240.0f;
    static constexpr float panDragSpan = 300.0f;

    /** One wheel step, as a fraction of the range. */
    static constexpr float wheelStep = 1.0f / 60.0f;
    static constexpr float panWheelStep = 0.005f;

    ValueField (juce::RangedAudioParameter& parameter, bool panStyle);
    ~ValueField() override;

    /** False draws the value in the faint colour. */
    bool lit = true;

    /** Colour of the value while lit. */
    juce::Colour accent = theme::accent;

    /** Caption drawn before the value. */
    juce::String label;

    /** Smaller text, corners and insets. */
    bool compact = false;

    bool isPanStyle() const noexcept { return panStyle; }

    /** Opens the inline text entry, replacing one that is still open. */
    void openTextEntry();

    /** Ends the text entry; with commit, a non-empty text is parsed and sent as a complete gesture.
        The entry itself is removed by a deferred call. */
    void finishEditing (bool commit);

    /** The inline text entry while it is open (or until its deferred removal), else null. */
    juce::TextEditor* getTextEntry() const noexcept { return editor.get(); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

private:
    struct Style
    {
        float valueFont, labelFont, cornerRadius, inset, gap;
        int textIndent;
    };

    Style style() const noexcept;
    juce::Justification valueJustification() const noexcept;

    const bool panStyle;
    float dragStartValue = 0.0f;
    bool dragging = false;
    std::unique_ptr<juce::TextEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueField)
};
} // namespace kivane
