/*
 * Runs the feedback form through four states, Editing, Sending, Sent and Failed, and setState is
 * where the state changes. send() trims the message, moves to Sending and hands a FeedbackJob to
 * the opener's startJob. The job carries the text, the optional email, the dsn and a shared alive
 * flag, and its deliver callback later moves the panel to Sent or Failed. Each state change
 * recomputes the height with preferredHeight, whose sums must match the layout in resized, and
 * reports it through onHeightChange. paint draws the header and whichever text areas resized left
 * non-empty.
 */
#include "FeedbackPanel.h"

#include "ButtonKind.h"

#include "ui/IconPath.h"
#include "ui/Theme.h"

#ifndef KIVANE_SUPPORT_EMAIL
#error "KIVANE_SUPPORT_EMAIL is set by the build (cmake/KivaneSettings.cmake)"
#endif

namespace kivane
{
const juce::String FeedbackPanel::introText = juce::CharPointer_UTF8 (
    "Tell us what works, what doesn\xe2\x80\x99t, or what Kivane should do next. Only what you write here is sent, "
    "with Kivane\xe2\x80\x99s version and your operating system. No audio, no plugin settings, nothing from your "
    "projects.");
const juce::String FeedbackPanel::sentText = "Every message is read. If you left an email, you may hear back about it.";
const juce::String FeedbackPanel::failureText =
    juce::String ("That couldn't be sent. Check your connection and try again, or email ") + KIVANE_SUPPORT_EMAIL + ".";

namespace
{
    const juce::String title = "Send feedback";
    const juce::String sendingLabel = juce::String ("Sending") + theme::ellipsis;
    const juce::String sentTitle = "Feedback sent. Thank you.";

    // columnWidth is the content width at panelWidth and is used by preferredHeight; resized
    // measures with the actual width, which equals it only at panelWidth.
    constexpr int headerHeight = 49, padding = 16, columnWidth = FeedbackPanel::panelWidth - 2 * padding;
    constexpr int messageHeight = 132, emailHeight = 32, buttonHeight = 32;
    constexpr int sendWidth = 130, cancelWidth = 80, doneWidth = 80, buttonGap = 8;
    constexpr int sentTitleHeight = 20, closeSize = 28;
    constexpr float lineSpacing = 3.0f;

    // One layout routine serves both measuring and drawing, so a measured height matches the drawn
    // text.
    juce::TextLayout layoutText (const juce::String& text, const juce::Font& font, juce::Colour colour, int width)
    {
        juce::AttributedString attributed;
        attributed.append (text, font, colour);
        attributed.setLineSpacing (lineSpacing);
        attributed.setJustification (juce::Justification::topLeft);
        attributed.setWordWrap (juce::AttributedString::byWord);

        juce::TextLayout layout;
        layout.createLayout (attributed, (float) width);
        return layout;
    }

    int measureWrappedText (const juce::String& text, const juce::Font& font, int width)
    {
        // The colour has no effect on the size; the height is rounded up to whole pixels.
        return (int) std::ceil (layoutText (text, font, juce::Colours::white, width).getHeight());
    }

    void drawWrappedText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                          juce::Rectangle<int> area)
    {
        layoutText (text, font, colour, area.getWidth()).draw (g, area.toFloat());
    }

    void styleTextEditor (juce::TextEditor& editor, const std::shared_ptr<KivaneFonts>& fonts,
                          const juce::String& placeholder)
    {
        editor.setFont (fonts->makeFont (12.5f, 400));
        editor.setColour (juce::TextEditor::backgroundColourId, theme::well);
        editor.setColour (juce::TextEditor::outlineColourId, theme::border);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, theme::accent);
        editor.setColour (juce::TextEditor::textColourId, theme::text);
        editor.setColour (juce::TextEditor::highlightColourId, theme::accent);
        editor.setColour (juce::TextEditor::highlightedTextColourId, theme::onAccent);
        editor.setColour (juce::CaretComponent::caretColourId, theme::text);
        editor.setTextToShowWhenEmpty (placeholder, theme::textFaint);
    }

    void strokeIcon (juce::Graphics& g, const juce::Path& icon, juce::Rectangle<float> box, float thickness,
                     juce::Colour colour)
    {
        // The shared path is copied, scaled to fit the box with its proportions kept, and stroked
        // with rounded joints and ends.
        auto path = icon;
        path.applyTransform (icon.getTransformToScaleToFit (box, true));
        g.setColour (colour);
        g.strokePath (path,
                      juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
} // namespace

FeedbackPanel::FeedbackPanel() :
    dsn (builtInReportDsn()),
    cancelButton ("Cancel"),
    sendButton (title),
    doneButton ("Done"),
    closeButton ("Close", makeIconPath ({ "M18 6 6 18", "m6 6 12 12" })),
    fonts (sharedFonts()),
    alive (std::make_shared<bool> (true))
{
    styleTextEditor (messageEditor, fonts, "What's on your mind?");
    messageEditor.setMultiLine (true, true);
    messageEditor.setReturnKeyStartsNewLine (true);
    messageEditor.setInputRestrictions (maxMessageLength);
    messageEditor.setIndents (10, 8);
    // Send is enabled only for a non-blank message while nothing is being sent; setState applies
    // the same rule.
    messageEditor.onTextChange = [this] { sendButton.setEnabled (!messageIsBlank() && state != Sending); };

    styleTextEditor (emailEditor, fonts, "Your email (optional, only if you want a reply)");
    emailEditor.setMultiLine (false);
    emailEditor.setInputRestrictions (maxEmailLength);
    emailEditor.setIndents (10, 8);
    // Return in the email field sends; send() itself ignores a blank message and any press during
    // Sending.
    emailEditor.onReturnKey = [this] { send(); };

    setButtonKind (cancelButton, "secondary");
    setButtonKind (sendButton, "primary");
    setButtonKind (doneButton, "primary");

    const auto close = [this]
    {
        if (onClose)
            onClose();
    };
    cancelButton.onClick = close;
    doneButton.onClick = close;
    closeButton.onClick = close;
    sendButton.onClick = [this] { send(); };

    // Starts disabled because the message starts empty.
    sendButton.setEnabled (false);
    closeButton.setTooltip ("Close\nCloses Send feedback (Esc). Nothing is sent.");

    addAndMakeVisible (messageEditor);
    addAndMakeVisible (emailEditor);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (sendButton);
    addAndMakeVisible (closeButton);
    // Done exists from the start but stays hidden until the Sent state shows it.
    addChildComponent (doneButton);

    setSize (panelWidth, preferredHeight());
}

// Each job holds its own copy of this shared flag, so jobs can still read it after the panel is
// destroyed.
FeedbackPanel::~FeedbackPanel() { *alive = false; }

bool FeedbackPanel::Field::keyPressed (const juce::KeyPress& key)
{
    // Escape returns false without reaching the editor, so the text field does not consume the key
    // and it stays available to other handlers.
    return !key.isKeyCode (juce::KeyPress::escapeKey) && juce::TextEditor::keyPressed (key);
}

bool FeedbackPanel::messageIsBlank() const { return messageEditor.getText().trim().isEmpty(); }

void FeedbackPanel::send()
{
    const auto message = messageEditor.getText().trim();

    // Blank text, or a second press while a job runs, starts nothing.
    if (message.isEmpty() || state == Sending)
        return;

    // The state changes before the job starts, so even an immediate answer from the job lands
    // after Sending.
    setState (Sending);

    FeedbackJob job;
    job.panel = this;
    job.message = message;
    job.email = emailEditor.getText().trim();
    job.dsn = dsn;
    job.alive = alive;
    // The callback casts back to FeedbackPanel and does nothing for any other component;
    // feedbackSent maps to Sent, and every other result maps to Failed.
    job.deliver = [] (juce::Component& panel, FeedbackResult result)
    {
        if (auto* feedback = dynamic_cast<FeedbackPanel*> (&panel))
            feedback->setState (result == feedbackSent ? Sent : Failed);
    };

    // A report that cannot start can never answer: show the failure rather than wait for ever.
    if (!startJob || !startJob (std::move (job)))
        setState (Failed);
}

void FeedbackPanel::setState (State newState)
{
    state = newState;

    const auto sent = state == Sent;

    // Sent hides the whole form and shows only Done; every other state shows the form.
    for (auto* c : std::initializer_list<juce::Component*>{ &messageEditor, &emailEditor, &cancelButton, &sendButton })
        c->setVisible (!sent);

    doneButton.setVisible (sent);

    const auto label = state == Sending ? sendingLabel : title;

    // The label is reset and repainted only when it actually changes.
    if (sendButton.getButtonText() != label)
    {
        sendButton.setButtonText (label);
        sendButton.repaint();
    }

    sendButton.setEnabled (state != Sending && !messageIsBlank());

    // The height follows the state, and onHeightChange lets the opener react to the new size.
    setSize (panelWidth, preferredHeight());

    if (onHeightChange)
        onHeightChange();

    // Called directly because setSize skips resized when the size is unchanged, while the layout
    // also depends on the state.
    resized();
    repaint();

    // Only a component on screen can take keyboard focus.
    if (sent && doneButton.isShowing())
        doneButton.grabKeyboardFocus();
}

int FeedbackPanel::preferredHeight() const
{
    const auto font = fonts->makeFont (12.0f, 400);
    const auto height = [&] (const juce::String& text) { return measureWrappedText (text, font, columnWidth); };

    switch (state)
    {
        case Sent:
            // Matches resized: 49 header + 16 padding + text + 20 title + 10 gap + 16 padding + 32
            // button + 16 bottom = text + 159.
            return height (sentText) + 159;
        case Failed:
            return height (introText) + height (failureText) + 321;
        case Editing:
        case Sending:
        default:
            // Editing: 49 + 16 + intro + 12 + 132 message + 10 + 32 email + 12 + 32 buttons + 16 =
            // intro + 311; Failed adds the failure text and its 10 px gap, for 321.
            return height (introText) + 311;
    }
}

void FeedbackPanel::resized()
{
    auto area = getLocalBounds();
    const auto w = getWidth();

    headerArea = area.removeFromTop (headerHeight);
    closeButton.setBounds (w - 40, 10, closeSize, closeSize);

    area.removeFromTop (padding);
    auto column = area.withX (padding).withWidth (juce::jmax (0, w - 2 * padding));
    const auto font = fonts->makeFont (12.0f, 400);
    const auto placeButtons = [&] (juce::Rectangle<int> row)
    {
        sendButton.setBounds (row.removeFromRight (sendWidth));
        row.removeFromRight (buttonGap);
        cancelButton.setBounds (row.removeFromRight (cancelWidth));
    };

    // Areas the current state does not use are emptied, so paint draws only that state's text.
    introArea = failureArea = sentArea = {};

    if (state == Sent)
    {
        // The sent block holds the title row, a 10 px gap and the wrapped text.
        sentArea = column.removeFromTop (measureWrappedText (sentText, font, column.getWidth()) + sentTitleHeight + 10);
        column.removeFromTop (padding);
        doneButton.setBounds (column.removeFromTop (buttonHeight).removeFromRight (doneWidth));
        return;
    }

    introArea = column.removeFromTop (measureWrappedText (introText, font, column.getWidth()));
    column.removeFromTop (12);
    messageEditor.setBounds (column.removeFromTop (messageHeight));
    column.removeFromTop (10);
    emailEditor.setBounds (column.removeFromTop (emailHeight));
    column.removeFromTop (12);

    if (state == Failed)
    {
        failureArea = column.removeFromTop (measureWrappedText (failureText, font, column.getWidth()));
        column.removeFromTop (10);
    }

    // Send sits at the right edge, with Cancel to its left after an 8 px gap.
    placeButtons (column.removeFromTop (buttonHeight));
}

void FeedbackPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = getWidth();

    g.setColour (theme::popup);
    g.fillRoundedRectangle (bounds, 12.0f);
    g.setColour (theme::border);
    // Reduced by half a pixel so the one-pixel border stays inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 12.0f, 1.0f);

    g.setColour (theme::divider);
    g.fillRect (0, headerHeight, w, 1);

    // Built once, on the first paint, and kept from then on.
    static const auto bubble = makeIconPath ({ "M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z" });
    strokeIcon (g, bubble, { 16.0f, 17.0f, 14.0f, 14.0f }, 1.6f, theme::accent);

    g.setColour (theme::text);
    g.setFont (fonts->makeFont (13.5f, 600));
    g.drawText (title, 38, 0, w - 54, headerHeight, juce::Justification::centredLeft, true);

    const auto body = fonts->makeFont (12.0f, 400);

    if (state == Sent)
    {
        static const auto check = makeIconPath ({ "M20 6 9 17l-5-5" });
        // The check mark is centred vertically in the title row.
        const auto checkBox = juce::Rectangle<float> (16.0f, (float) sentArea.getY(), 14.0f, (float) sentTitleHeight)
                                  .withSizeKeepingCentre (14.0f, 14.0f);
        strokeIcon (g, check, checkBox, 2.0f, theme::ok);

        g.setColour (theme::text);
        g.setFont (fonts->makeFont (13.0f, 500));
        g.drawText (sentTitle, 38, sentArea.getY(), sentArea.getWidth() - 22, sentTitleHeight,
                    juce::Justification::centredLeft, true);

        // The body text starts below the title row and its 10 px gap.
        drawWrappedText (g, sentText, body, theme::textMuted, sentArea.withTrimmedTop (sentTitleHeight + 10));
        return;
    }

    drawWrappedText (g, introText, body, theme::textMuted, introArea);

    if (state == Failed)
        drawWrappedText (g, failureText, body, theme::error, failureArea);
}
} // namespace kivane
