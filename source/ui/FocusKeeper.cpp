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
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusKeeper::globalFocusChanged (juce::Component* focused)
{
    auto* field = kept.getComponent();

    if (field == nullptr)
    {
        release();
        return;
    }

    // Told of a loss, the field would have let go (textEditorFocusLost): the focus went elsewhere
    // in its window without telling it. Nothing focused means the window lost the focus, and a
    // component of another window is no concern of this one.
    if (focused == nullptr || focused == field || !field->isShowing()
        || focused->getTopLevelComponent() != field->getTopLevelComponent())
        return;

    field->grabKeyboardFocus();
}

void FocusKeeper::textEditorFocusLost (juce::TextEditor&) { release(); }
} // namespace kivane
