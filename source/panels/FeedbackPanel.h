#pragma once

#include "panels/FeedbackReport.h"
#include "ui/Buttons.h"
#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kivane
{
/** Lets the user write a message to the makers, with an optional e-mail address, and send it. Shown
    in a centred overlay 520 px wide; it grows and shrinks with its state. Message thread only. */
class FeedbackPanel : public juce::Component
{
public:
    enum State : int
    {
        Editing = 0,
        Sending = 1,
        Sent = 2,
        Failed = 3,
    };

    static const juce::String introText;
    static const juce::String sentText;
    static const juce::String failureText;

    static constexpr int panelWidth = 520;
    static constexpr int maxMessageLength = 4000;
    static constexpr int maxEmailLength = 200;

    FeedbackPanel();
    ~FeedbackPanel() override;

    /** Closes the panel; set by the opener. */
    std::function<void()> onClose;
    /** Called after the panel changed its height; set by the opener. */
    std::function<void()> onHeightChange;
    /** The DSN reports are sent with. */
    const juce::String dsn;
    State state = Editing;

    /** A text field of the panel. It leaves Escape to the overlay around the panel, which closes
        the panel whichever field has the focus. */
    class Field : public juce::TextEditor
    {
    public:
        bool keyPressed (const juce::KeyPress&) override;
    };

    Field messageEditor;
    Field emailEditor;
    juce::TextButton cancelButton;
    juce::TextButton sendButton;
    juce::TextButton doneButton;
    IconButton closeButton;

    /** Starts a report job; the reports of the process unless a test puts its own here. */
    std::function<bool (FeedbackJob)> startJob = feedbackJobs::start;

    /** Shows the state and resizes the panel. */
    void setState (State newState);
    /** The panel's height for its state. */
    int preferredHeight() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void send();
    bool messageIsBlank() const;

    std::shared_ptr<KivaneFonts> fonts;
    juce::Rectangle<int> headerArea, introArea, failureArea, sentArea;
    std::shared_ptr<bool> alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeedbackPanel)
};
} // namespace kivane
