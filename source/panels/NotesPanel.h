#pragma once

#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kivane
{
class KivaneProcessor;

/** Edits the note of the instance that the editor shows; every change is stored on the processor
    at once. Shown as a popover under the header's notes button. Message thread only. */
class NotesPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 340, panelHeight = 250;

    explicit NotesPanel (KivaneProcessor& processor);
    ~NotesPanel() override;

    /** Called after every change of the note. */
    std::function<void()> onChange;
    KivaneProcessor& processor;
    juce::TextEditor editor;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::shared_ptr<KivaneFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotesPanel)
};
} // namespace kivane
