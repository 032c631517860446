/*
 * A timer callback keeps the editor in step with the edited instance. On each tick it updates the
 * output meter, the controls that depend on the engine settings, the undo and redo buttons, the
 * preset box's modified mark, the notes marker and the settings button's update dot. The tray
 * button and the editing chip are checked only on every trayTickInterval-th tick. Most steps
 * compare against a cached value and repaint only when something changed. trayTick counts ticks
 * and also marks the first run.
 */
#include "editor/KivaneEditor.h"

#include "editor/TrayPanel.h"
#include "engine/KivaneProcessor.h"
#include "panels/Updater.h"

namespace kivane
{
namespace
{
    // Joins a title line and a body line with a newline.
    juce::String twoPart (const juce::String& title, const juce::String& body) { return title + "\n" + body; }

    const char* const presetsTooltipBody = "The factory presets, then yours, each folder of yours a menu of its own.";
} // namespace

juce::String KivaneEditor::Content::settingsButtonTooltip (bool ready) const
{
    return ready ? twoPart ("Settings", "An update is ready: Settings opens on it.")
                 : twoPart ("Settings", settingsTooltip);
}

void KivaneEditor::Content::updateTrayTooltip (int count, bool open)
{
    // A count of 1 reads "1 Kivane"; any other count, including 0, takes the plural.
    const auto countText = juce::String (count) + (count == 1 ? " Kivane" : " Kivanes");

    trayButton.setTooltip (
        open ? twoPart ("Hide the project's Kivanes", countText + " in this project. Closes the tray.")
             : twoPart ("Kivanes in this project",
                        countText
                            + " here. Opens a tray of them all, to adjust, bypass or open any "
                              "of them in this window."));
}

void KivaneEditor::Content::timerCallback()
{
    // 1. The meter.
    {
        const auto now = clock();
        // Exchanging each peak with zero reads it and clears it in one step, so the next tick
        // measures only what has arrived since this one.
        const auto right = editedInstance.peakRight.exchange (0.0f);
        const auto left = editedInstance.peakLeft.exchange (0.0f);
        outMeter.applyPeaks (left, right, now);
    }

    // 2. The engine's values, and what follows from them.
    const auto fresh = EngineSettings::of (editedInstance);
    // The first tick forces the block below to run, so the lit flags, the lows field and the
    // alphas get set even if the settings equal the cached ones.
    const auto firstTick = trayTick == 0;

    if (fresh != engineSettings || firstTick)
    {
        engineSettings = fresh;
        lawGraph.repaint();
        panField.repaint();
        crossoverGraph.repaint();

        const auto method =
            juce::roundToInt (editedInstance.parameters.getRawParameterValue (paramIDs::method)->load());
        const auto band =
            juce::roundToInt (editedInstance.parameters.getRawParameterValue (paramIDs::delayBand)->load());
        // The crossover controls light when the crossover is on, or when method is at least 1 and
        // band is not 1. Method 1 with band 0 lights them; method 1 with band 1 lights them only
        // if the crossover is on. The delay controls light whenever method is at least 1.
        const auto crossoverLit = fresh.xover || (method >= 1 && band != 1);
        const auto delayLit = method >= 1;

        crossoverField.lit = crossoverLit;
        crossoverKnob.lit = crossoverLit;
        delayBandSwitch.lit = delayLit;
        maxDelayField.lit = delayLit;
        maxDelayKnob.lit = delayLit;
        delayBandSwitch.repaint();
        delayGraph.repaint();

        // Lays out again only when the crossover state changes whether the lows field shows.
        if (panKnob.xoverOn != fresh.xover || lowsValueField.isVisible() != fresh.xover)
        {
            panKnob.xoverOn = fresh.xover;
            lowsValueField.setVisible (fresh.xover);
            resized();
        }

        panKnob.repaint();

        // A method of 2 or more dims the law and mode boxes to half opacity.
        const auto alpha = method >= 2 ? 0.5f : 1.0f;

        for (auto* box : { &lawBox, &modeBox })
            if (std::abs (box->getAlpha() - alpha) > 0.01f) // the alpha is kept in eight bits
                box->setAlpha (alpha);

        crossoverKnob.repaint();
        crossoverField.repaint();
        maxDelayKnob.repaint();
        maxDelayField.repaint();
        // Repaints only the volume section, clipped to the content bounds.
        repaint (theme::volumeSection.getIntersection (getLocalBounds()));
    }

    // 3. Undo and redo.
    {
        const auto& history = editedInstance.history;
        undoButton.setEnabled (!history.undoSteps.empty());
        redoButton.setEnabled (!history.redoSteps.empty());

        // Each tooltip names the label of the step that the button would take next.
        undoButton.setTooltip (history.undoSteps.empty() ? twoPart ("Undo", "Nothing to undo yet.")
                                                         : twoPart ("Undo " + history.undoSteps.back().label,
                                                                    "Steps back through the changes you've made."));
        redoButton.setTooltip (history.redoSteps.empty() ? twoPart ("Redo", "Nothing to redo.")
                                                         : twoPart ("Redo " + history.redoSteps.back().label,
                                                                    "Steps forward again through what you undid."));
    }

    // 4. The preset box and its modified mark.
    if (presetBox.getButtonText() != editedInstance.presetName)
    {
        presetBox.setButtonText (editedInstance.presetName);
        presetBox.repaint();
    }

    auto modified = false;

    // Without stored preset values, the preset never counts as modified.
    if (editedInstance.presetValues.has_value())
    {
        for (const auto& [id, value] : *editedInstance.presetValues)
        {
            auto* parameter = editedInstance.parameters.getParameter (id);

            if (parameter == nullptr)
                continue;

            // Compares on the normalised 0 to 1 scale by converting the stored value. Stored
            // values whose parameter no longer exists are skipped.
            if (std::abs (parameter->getValue() - parameter->convertTo0to1 (value)) > modifiedThreshold)
            {
                modified = true;
                break;
            }
        }
    }

    // The flag and tooltip change only when the modified state flips, not on every tick.
    if (modified && !presetBox.modified)
    {
        presetBox.modified = true;
        presetBox.setTooltip (twoPart (
            "Presets", editedInstance.presetName + ", changed since it was loaded. The factory presets, then yours."));
        presetBox.repaint();
    }
    else if (!modified && presetBox.modified)
    {
        presetBox.modified = false;
        presetBox.setTooltip (twoPart ("Presets", presetsTooltipBody));
        presetBox.repaint();
    }

    // 5. The notes marker.
    notesButton.showDot = editedInstance.notes.isNotEmpty();

    // 6. The tray button and the editing chip, one tick in fifteen.
    if (trayTick % trayTickInterval == 0)
    {
        // Counts the Kivane instances registered under the same project key as this editor's own
        // instance.
        const auto n = static_cast<int> (ownInstance.registry->instancesInProject (ownInstance.projectKey()).size());
        const auto open = editor.tray != nullptr;

        // The tooltip and repaint happen only when the count or the tray's open state has changed.
        if (n != trayCount || trayButton.tooltipOpen != open)
        {
            trayCount = n;
            trayButton.open = open;
            trayButton.tooltipOpen = open;
            updateTrayTooltip (n, open);
            trayButton.repaint();
        }

        // The editing chip is updated only while this window edits an instance other than its own.
        if (&editedInstance != &ownInstance)
        {
            const auto name = editedInstance.getDisplayName();

            if (name != editingChip.instanceName)
            {
                editingChip.instanceName = name;
                layoutHeader();
                editingChip.repaint(); // a name of the same width leaves the chip's bounds alone
            }
        }
    }

    // Incremented after the tray check, so tick 0 both counts as the first tick and updates the
    // tray.
    ++trayTick;

    // 7. The settings button's update dot.
    const auto ready = updater != nullptr && updater->getState() == Updater::State::Ready;

    // The dot and its tooltip change only when the updater's ready state flips.
    if (settingsButton.showDot != ready)
    {
        settingsButton.showDot = ready;
        settingsButton.setTooltip (settingsButtonTooltip (ready));
        settingsButton.repaint();
    }
}
} // namespace kivane
