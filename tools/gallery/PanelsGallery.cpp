/*
 * Paints the plug-in's Feedback, Save, Notes and About panels over a flat drawing of the editor's
 * content, and writes each state as PNG images at 1x and 2x. paintPanels points HOME at a fresh
 * temporary folder for the whole run. Within it, paintSave seeds preset folders, one preset and a
 * plain file, and the folder is deleted at the end. Each state builds a fresh panel, sets its
 * fields directly, then hands it to paintOver, which repaints the backdrop, optionally dims it and
 * draws the panel at its place. The Save and Notes panels share one processor, so the current
 * preset and notes set by one step carry into the next.
 */
#include "PanelsGallery.h"

#include "ControlsGallery.h"
#include "engine/KivaneProcessor.h"
#include "engine/PresetFile.h"
#include "panels/AboutPanel.h"
#include "panels/FeedbackPanel.h"
#include "panels/NotesPanel.h"
#include "panels/SavePanel.h"
#include "ui/KivaneFonts.h"
#include "ui/Theme.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace kivane::gallery
{
namespace
{
    // Logical pixels. The header band covers the rows above popoverTop - 2, and a one-pixel
    // divider sits on that row. With 52, the header is rows 0–49, the divider is row 50, and row
    // 51 shows the window colour.
    constexpr int contentWidth = 1060, contentHeight = 624, popoverTop = 52;
    // Each state is written once per scale, so every panel state yields a 1x and a 2x image.
    constexpr float scales[] = { 1.0f, 2.0f };

    /** The editor's content as a plain backdrop: the header band and the four sections. */
    void paintContent (juce::Graphics& g)
    {
        g.fillAll (theme::window);
        g.setColour (theme::surface);
        g.fillRect (0, 0, contentWidth, popoverTop - 2);
        g.setColour (theme::divider);
        g.fillRect (0, popoverTop - 2, contentWidth, 1);

        // The section rectangles come from the theme, so the backdrop follows the editor's layout.
        // Each outline is drawn half a pixel inside its rectangle, so the one-pixel stroke stays
        // within it.
        for (const auto& section :
             { theme::volumeSection, theme::delaySection, theme::panSection, theme::meterSection })
        {
            g.setColour (theme::surface);
            g.fillRoundedRectangle (section.toFloat(), 10.0f);
            g.setColour (theme::border);
            g.drawRoundedRectangle (section.toFloat().reduced (0.5f), 10.0f, 1.0f);
        }

        g.setColour (theme::textMuted);
        g.setFont (sharedFonts()->makeFont (13.0f, 600));
        g.drawText ("kivane", 16, 0, 200, popoverTop - 2, juce::Justification::centredLeft, false);
    }

    /** Paints the panel over the content, at the given place, and saves it at each scale. */
    void paintOver (const juce::File& folder, const juce::String& name, juce::Component& panel,
                    juce::Point<int> position, bool dimmed)
    {
        for (auto scale : scales)
        {
            // The image starts transparent and is sized by the scale, for example 2120 x 1248 at
            // 2x. The transform then lets all drawing below use 1x coordinates.
            juce::Image image (juce::Image::ARGB, juce::roundToInt (contentWidth * scale),
                               juce::roundToInt (contentHeight * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            paintContent (g);

            // The dimming covers the content only: it is painted before the panel, so overlay
            // panels stay undimmed on a darkened backdrop.
            if (dimmed)
                g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x66));

            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (position);
                // The true argument ignores the panel's alpha level. The panel has no parent, so
                // its position comes only from setOrigin, and it paints at its current size.
                panel.paintEntireComponent (g, true);
            }

            writePng (image, folder, scale, name);
        }
    }

    /** A centred overlay's place for the panel (Part of the editor: the divisions truncate). */
    juce::Point<int> centred (const juce::Component& panel)
    {
        // Integer division drops the half pixel on odd differences. A 401-wide panel gets x =
        // (1060 - 401) / 2 = 329.
        return { (contentWidth - panel.getWidth()) / 2, (contentHeight - panel.getHeight()) / 2 };
    }

    /** Sets an environment variable for the scope. */
    struct ScopedVariable
    {
        // The old value is copied before setenv overwrites it (overwrite flag 1). The destructor
        // then restores it, or unsets the variable if it had none.
        ScopedVariable (const char* variable, const juce::String& value) : name (variable)
        {
            if (const auto* old = std::getenv (variable))
                previous = old;

            setenv (variable, value.toRawUTF8(), 1);
        }

        ~ScopedVariable()
        {
            if (previous)
                setenv (name.c_str(), previous->c_str(), 1);
            else
                unsetenv (name.c_str());
        }

        std::string name;
        // Empty when the variable was unset at construction, which keeps unset apart from
        // set-to-empty.
        std::optional<std::string> previous;
    };

    void paintFeedback (const juce::File& folder)
    {
        const juce::String message = "The lows pan is great on the bass bus. Could the tray remember which "
                                     "groups I had folded?";
        // Each entry pairs an image name with a step that puts a freshly built panel into that
        // state. The empty entry paints the panel exactly as constructed.
        const std::pair<const char*, std::function<void (FeedbackPanel&)>> states[] = {
            { "panel-feedback-editing-empty", [] (FeedbackPanel&) {} },
            { "panel-feedback-editing",
              [&] (FeedbackPanel& p)
              {
                  p.messageEditor.setText (message, false);
                  p.emailEditor.setText ("me@example.org", juce::dontSendNotification);
                  p.setState (FeedbackPanel::Editing);
              } },
            { "panel-feedback-sending",
              [&] (FeedbackPanel& p)
              {
                  p.messageEditor.setText (message, juce::dontSendNotification);
                  p.setState (FeedbackPanel::Sending);
              } },
            { "panel-feedback-sent", [] (FeedbackPanel& p) { p.setState (FeedbackPanel::Sent); } },
            { "panel-feedback-failed",
              [&] (FeedbackPanel& p)
              {
                  p.messageEditor.setText (message, juce::dontSendNotification);
                  p.setState (FeedbackPanel::Failed);
              } },
        };

        // A new panel per state, so no text or state from one image reaches the next.
        for (const auto& [name, prepare] : states)
        {
            FeedbackPanel panel;
            prepare (panel);
            paintOver (folder, name, panel, centred (panel), true);
        }
    }

    // Seeds the user preset tree with three folders, one preset written from the processor's
    // current values, and a plain file named Drafts, which the failed state later saves into. It
    // then rescans, so the panels list all of these.
    void paintSave (const juce::File& folder, KivaneProcessor& processor)
    {
        // The save button's place in the header, where its popover opens.
        constexpr int saveButtonX = 349;
        const auto presets = userPresetsFolder();

        for (const auto* sub : { "Drums", "Keys", "Vocals" })
            (void) presets.getChildFile (sub).createDirectory();

        (void) presets.getChildFile ("Keys")
            .getChildFile ("Wide Keys.kivanepreset")
            .replaceWithText (
                writePresetXml ("Wide Keys", capturePresetValues (processor.parameters), processor.parameters));
        (void) presets.getChildFile ("Drafts").replaceWithText ("a file where a folder should be");
        // Rescanning after the writes lets the processor's preset list include the new folders and
        // preset before any Save panel is built.
        processor.scanPresets();

        {
            // Each SavePanel is built after the current preset is set. The factory preset gives
            // the new-name view, and the user preset set next gives the Replace view.
            processor.setCurrentPreset ("factory:Init", "Init", std::nullopt);
            SavePanel panel (processor);
            paintOver (folder, "panel-save-new", panel, { saveButtonX, popoverTop }, false);
        }

        {
            processor.setCurrentPreset ("user:Keys/Wide Keys", "Wide Keys", std::nullopt);
            SavePanel panel (processor);
            paintOver (folder, "panel-save-replace", panel, { saveButtonX, popoverTop }, false);
        }

        {
            // The current preset stays the user preset from the block before.
            SavePanel panel (processor);
            // A name that steps into the parent folder. setText with false sends no change
            // message, so refreshSaveButton is called by hand to update the button.
            panel.nameEditor.setText ("../Lead", false);
            panel.refreshSaveButton();
            paintOver (folder, "panel-save-refused", panel, { saveButtonX, popoverTop }, false);
        }

        {
            SavePanel panel (processor);
            panel.nameEditor.setText ("Sketch", juce::dontSendNotification);
            panel.folderBox.setText ("Drafts", juce::dontSendNotification);
            panel.refreshSaveButton();
            // save() really runs against the seeded tree, where Drafts is a file rather than a
            // folder, so the panel paints its own response to that save.
            panel.save();
            paintOver (folder, "panel-save-failed", panel, { saveButtonX, popoverTop }, false);
        }
    }

    void paintNotes (const juce::File& folder, KivaneProcessor& processor)
    {
        // The notes button's place in the header; its popover lines up with the button's right edge.
        constexpr int notesButtonRight = 888 + 28;

        {
            // Notes are cleared first and filled next. Each panel is constructed after the notes
            // it should show are set.
            processor.notes = {};
            NotesPanel panel (processor);
            // Subtracting the width right-aligns the popover with the button. A 300-wide panel
            // sits at x = 916 - 300 = 616.
            paintOver (folder, "panel-notes-empty", panel, { notesButtonRight - panel.getWidth(), popoverTop }, false);
        }

        processor.notes = "Lead vocal, comp of takes 3 and 5.\nHard left against the double on track 12; keep the "
                          "lows centred so the low end stays mono.\n\nCheck the delay band after the mix bus EQ.";
        NotesPanel panel (processor);
        paintOver (folder, "panel-notes", panel, { notesButtonRight - panel.getWidth(), popoverTop }, false);
    }
} // namespace

void paintPanels (const juce::File& folder)
{
    // The Save panel lists the user's preset folders: paint it over a home of its own.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("kivane-gallery-home", "", false);
    (void) home.createDirectory();

    {
        // HOME is replaced only inside this block. The processor is built after it, so it sees the
        // temporary home, and it is destroyed before HOME is restored.
        const ScopedVariable homeVariable ("HOME", home.getFullPathName());
        KivaneProcessor processor;

        paintFeedback (folder);
        paintSave (folder, processor);
        paintNotes (folder, processor);

        // The About panel uses the same dimmed, centred overlay as Feedback.
        AboutPanel about;
        paintOver (folder, "panel-about", about, centred (about), true);
    }

    // Removes the temporary home and everything paintSave wrote into it.
    home.deleteRecursively();
}
} // namespace kivane::gallery
