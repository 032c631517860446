#include "ui/FocusKeeper.h"

namespace kivane
{
FocusKeeper::~FocusKeeper() { release(); }

void FocusKeeper::focus (juce::TextEditor& field)
{
    release();

    if (!field.isShowing()) // only a field on screen can take the focus
        return;

    kept = &field;
    field.addListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    field.grabKeyboardFocus();
}

void FocusKeeper::release()
{
    if (auto* field = kept.getComponent())
        field->removeListener (this);

    kept = nullptr;
    cancelPendingUpdate();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool FocusKeeper::focusWentElsewhereInWindow (const juce::Component* focused) const
{
    // Nothing focused means the window lost the focus, and a component of another window is no
    // concern of this one.
    const auto* field = kept.getComponent();
    return field != nullptr && focused != nullptr && focused != field && field->isShowing()
           && focused->getTopLevelComponent() == field->getTopLevelComponent();
}

void FocusKeeper::globalFocusChanged (juce::Component* focused)
{
    if (kept == nullptr)
    {
        release();
        return;
    }

    // A text field hears of its loss by a message that it posts when the focus moves, before this
    // news goes round: by the time the update runs, a field that was told has let go
    // (textEditorFocusLost).
    if (focusWentElsewhereInWindow (focused))
        triggerAsyncUpdate();
}

void FocusKeeper::handleAsyncUpdate()
{
    // Still kept, so the field was never told: the window's hand-back moved the focus.
    if (focusWentElsewhereInWindow (juce::Component::getCurrentlyFocusedComponent()))
        kept->grabKeyboardFocus();
}

void FocusKeeper::textEditorFocusLost (juce::TextEditor&) { release(); }
} // namespace kivane
