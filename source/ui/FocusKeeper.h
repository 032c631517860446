#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kivane
{
/** Gives a text field the keyboard focus and keeps it there until the field is told that it lost
    it (a click elsewhere, Tab, the window losing the focus to another window).

    A window that gets the X focus back hands the focus to the control that had it before the loss,
    without telling a field that took it meanwhile, and the keys would go to that control: a window
    manager that focuses the host's window on a click (as openbox does) takes the X focus from the
    plug-in's window inside it, which takes it back within the same click. The keeper then gives
    the focus back to the field, and only then: a click on another control moves the focus as
    usual, and the field, told of that loss, lets go (it hears of it after the news of the change
    went round, so the keeper waits for that before it judges). */
class FocusKeeper : private juce::FocusChangeListener, private juce::TextEditor::Listener, private juce::AsyncUpdater
{
public:
    FocusKeeper() = default;
    ~FocusKeeper() override;

    /** Gives the field the focus, when it shows, and keeps it there from now on. */
    void focus (juce::TextEditor& field);

private:
    void release();
    void globalFocusChanged (juce::Component* focused) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void handleAsyncUpdate() override;
    /** Whether the focus is with another control of the field's window. */
    bool focusWentElsewhereInWindow (const juce::Component* focused) const;

    juce::Component::SafePointer<juce::TextEditor> kept;

    JUCE_DECLARE_NON_COPYABLE (FocusKeeper)
};
} // namespace kivane
