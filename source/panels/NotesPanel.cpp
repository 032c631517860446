/*
 * Shows the current instance's notes in a multi-line editor under a title and a subtitle. Each
 * keystroke is written back through setNotes. When on the message thread, the host is then told of
 * a non-parameter state change, and onChange fires last. The text is loaded with
 * dontSendNotification, so filling the editor is not treated as an edit.
 */
#include "NotesPanel.h"

#include "PopoverStyle.h"
#include "engine/KivaneProcessor.h"
#include "ui/Theme.h"

namespace kivane
{
NotesPanel::NotesPanel (KivaneProcessor& processorToUse) : processor (processorToUse), fonts (sharedFonts())
{
    setSize (panelWidth, panelHeight);

    styleTextEditor (editor, fonts, "Why is this Kivane here?");
    editor.setMultiLine (true, true);
    editor.setReturnKeyStartsNewLine (true);
    editor.setScrollbarsShown (true);
    // Replaces the indents that styleTextEditor set, so it has to come after that call.
    editor.setIndents (10, 8);
    editor.setText (processor.notes, juce::dontSendNotification);

    editor.onTextChange = [this]
    {
        processor.setNotes (editor.getText());

        // The host learns that the project changed; only the message thread tells it.
        if (juce::MessageManager::existsAndIsCurrentThread())
            processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails{}.withNonParameterStateChanged (true));

        if (onChange)
            onChange();
    };

    addAndMakeVisible (editor);
}

NotesPanel::~NotesPanel() = default;

void NotesPanel::resized()
{
    // The editor sits below the two text lines painted at y 16 and 36, with 16 pixels of margin at
    // the sides and bottom; at 340 by 250 it is 308 by 172.
    editor.setBounds (16, 62, juce::jmax (0, getWidth() - 32), juce::jmax (0, getHeight() - 78));
}

void NotesPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    paintPopoverBackground (g, getLocalBounds());

    g.setColour (theme::text);
    g.setFont (fonts->makeFont (13.5f, 600));
    g.drawText ("Notes", 16, 16, w - 32, 20, juce::Justification::centredLeft, false);

    g.setColour (theme::textMuted);
    g.setFont (fonts->makeFont (11.5f, 400));
    g.drawText ("This Kivane's own note: no other Kivane shares it.", 16, 36, w - 32, 18,
                juce::Justification::centredLeft, false);
}
} // namespace kivane
