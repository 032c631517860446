/*
 * Manages the layers shown over the editor content: the centred feedback and about overlays, the
 * full-size settings dialog, and the save and notes popovers anchored to header buttons. Each
 * layer lives in a unique_ptr slot owned by Content, so resetting the slot removes and destroys
 * it. Closing from a panel's own callback is deferred with callAsync. The deferred close then
 * checks that Content is still alive and that the slot still holds the same component, so a late
 * close never takes a newer layer with it. Each popover gets a Closer mouse listener on Content
 * that closes it on a click elsewhere, and closePopover detaches that listener before freeing it.
 */
#include "editor/KivaneEditor.h"

#include "editor/CentredOverlay.h"
#include "engine/KivaneProcessor.h"
#include "panels/AboutPanel.h"
#include "panels/FeedbackPanel.h"
#include "panels/NotesPanel.h"
#include "panels/SavePanel.h"
#include "panels/SettingsDialog.h"
#include "panels/Updater.h"

namespace kivane
{
namespace
{
    /** Closes a popover on a click anywhere in the content but the popover and its own header button
        (whose click toggles the popover itself). The content holds the menus and lists opened
        inside it: a click in one that the popover or its button opened (the Save panel's folder
        list, say) counts as a click there. */
    class Closer : public juce::MouseListener
    {
    public:
        // Keeps raw pointers to the popover, its anchor and the menu holder, plus the callback
        // that closes it.
        Closer (juce::Component& popoverToGuard, juce::Component& anchorButton,
                const KivaneLookAndFeel::MenuHolder& menuHolder, std::function<void()> close) :
            popover (&popoverToGuard), anchor (&anchorButton), holder (&menuHolder), onClose (std::move (close))
        {
        }

        ~Closer() override = default;

        // A click on the anchor is left to the button, whose own handler toggles the popover.
        void mouseDown (const juce::MouseEvent& e) override
        {
            if (e.originalComponent == anchor)
                return;

            // Walks up from the clicked component. A click inside the popover, or inside an open
            // modal menu that the anchor or popover opened, keeps the popover open.
            for (auto* c = e.originalComponent; c != nullptr; c = c->getParentComponent())
                if (c == popover || (isOpenMenu (*c) && openedHere (holder->getMenuOrigin())))
                    return;

            // The close is posted rather than run here, because it destroys this very listener.
            if (onClose)
                juce::MessageManager::callAsync (onClose);
        }

    private:
        /** An open menu or list is modal while it shows; nothing else in the content is. */
        static bool isOpenMenu (const juce::Component& c) { return c.isCurrentlyModal (false); }

        // A null origin means no menu is recorded, so the click counts as outside.
        bool openedHere (const juce::Component* origin) const
        {
            return origin != nullptr && (origin == anchor || origin == popover || popover->isParentOf (origin));
        }

        juce::Component* popover;
        juce::Component* anchor;
        const KivaneLookAndFeel::MenuHolder* holder;
        std::function<void()> onClose;
    };
} // namespace

//==============================================================================
void KivaneEditor::Content::showOverlay (std::unique_ptr<CentredOverlay>& slot, std::unique_ptr<juce::Component> panel,
                                         int width)
{
    // Assigning the slot destroys any overlay it held before.
    slot = std::make_unique<CentredOverlay> (std::move (panel), width);
    auto* overlay = slot.get();

    // The SafePointer ties this dismiss callback to this overlay alone.
    overlay->onDismiss = [this, safeOverlay = juce::Component::SafePointer<CentredOverlay> (overlay)]
    { dismissOverlay (safeOverlay); };

    // The overlay covers the whole content and goes to the front.
    addAndMakeVisible (*overlay);
    overlay->setBounds (getLocalBounds());
    overlay->toFront (true);
    if (overlay->isShowing()) // only what is on screen can take the focus
        overlay->grabKeyboardFocus();
}

// Children are searched from last to first, which is the top of the z-order, so the first overlay
// found is the one on top. Popovers are not included.
bool KivaneEditor::Content::passEscapeToTopOverlay (const juce::KeyPress& key)
{
    // Escape comes here when the control that had the focus was disabled or deleted, or when it
    // passed the key on (the overlays' text fields); the one on top takes it by its own rule.
    for (auto i = getNumChildComponents(); --i >= 0;)
    {
        auto* child = getChildComponent (i);

        if (child == settingsDialog.get() || child == feedbackOverlay.get() || child == aboutOverlay.get())
            return child->keyPressed (key);
    }

    return false;
}

// Deferred because onDismiss can be called from the panel's own close handler, and resetting the
// slot then would delete the panel while its handler runs.
void KivaneEditor::Content::dismissOverlay (juce::Component::SafePointer<CentredOverlay> target)
{
    juce::MessageManager::callAsync (
        [safe = juce::WeakReference<Content> (this), target]
        {
            auto* self = safe.get();
            auto* overlay = target.getComponent();

            // A deleted overlay's successor may live at the same address: only a live one counts.
            if (self == nullptr || overlay == nullptr)
                return;

            // Only the slot that still holds this very overlay: a late dismiss of a replaced one
            // must not take its successor with it.
            for (auto* slot : { &self->feedbackOverlay, &self->aboutOverlay })
                if (slot->get() == overlay)
                    slot->reset();
        });
}

void KivaneEditor::Content::showPopover (std::unique_ptr<juce::Component>& slot,
                                         std::unique_ptr<juce::MouseListener>& closerSlot,
                                         std::unique_ptr<juce::Component> panel, juce::Component& anchor,
                                         bool alignRight)
{
    // The popover keeps the size the panel was given, and its y is always popoverY.
    slot = std::move (panel);
    auto* popover = slot.get();
    const auto w = popover->getWidth();
    const auto h = popover->getHeight();

    // With a content width of 800, a margin of 8 and a panel width of 300, x must fall between 8
    // and 492. A left-aligned anchor at x 600 is clamped to 492. A right-aligned anchor of width
    // 40 gives 600 + 40 − 300 = 340, which stays as it is.
    auto x = anchor.getX();

    if (alignRight)
        x += anchor.getWidth() - w;

    if (x < popoverMargin)
        x = popoverMargin;
    else if (x > contentWidth - popoverMargin - w)
        x = contentWidth - popoverMargin - w;

    popover->setBounds (x, popoverY, w, h);
    addAndMakeVisible (*popover);
    popover->toFront (true);

    // The slot references are Content members, so they are only touched after safe confirms that
    // Content still lives.
    auto close = [safe = juce::WeakReference<Content> (this), &slot, &closerSlot,
                  target = juce::Component::SafePointer<juce::Component> (popover)]
    {
        auto* self = safe.get();

        // Only the popover this closer was made for, while it lives: a newer one in the same slot
        // stays, even at the old one's address.
        if (self == nullptr || target == nullptr || slot.get() != target.getComponent())
            return;

        self->closePopover (slot, closerSlot);
    };

    // Content itself serves as the menu holder that reports where an open menu came from.
    closerSlot = std::make_unique<Closer> (*popover, anchor, *this, std::move (close));
    // Passing true makes the listener hear clicks on every child of Content, not only on Content
    // itself.
    addMouseListener (closerSlot.get(), true);
}

void KivaneEditor::Content::closePopover (std::unique_ptr<juce::Component>& slot,
                                          std::unique_ptr<juce::MouseListener>& closerSlot)
{
    // The listener is detached and freed before the popover it points at is destroyed.
    if (closerSlot != nullptr)
    {
        removeMouseListener (closerSlot.get());
        closerSlot.reset();
    }

    slot.reset();
}

// Removes every popover, overlay and the settings dialog at once.
void KivaneEditor::Content::closeOverlays()
{
    closePopover (notesPopover, notesCloser);
    closePopover (savePopover, saveCloser);
    feedbackOverlay.reset();
    aboutOverlay.reset();
    settingsDialog.reset();
}

void KivaneEditor::Content::showNotesDot()
{
    notesButton.showDot = editedInstance.notes.isNotEmpty();
    notesButton.repaint();
}

void KivaneEditor::Content::syncNotesPanel()
{
    // With no notes popover open, the cast yields null and nothing is updated.
    if (auto* notes = dynamic_cast<NotesPanel*> (notesPopover.get()))
        notes->editor.setText (editedInstance.notes, juce::dontSendNotification);
}

// Lays the overlay out again so the feedback panel stays centred after its height changes.
void KivaneEditor::Content::recentreFeedbackPanel()
{
    if (feedbackOverlay != nullptr)
        feedbackOverlay->resized();
}

//==============================================================================
void KivaneEditor::Content::toggleSave()
{
    // A second press on the Save button closes the popover instead of opening another one.
    if (savePopover != nullptr)
    {
        closePopover (savePopover, saveCloser);
        return;
    }

    auto panel = std::make_unique<SavePanel> (editedInstance);
    auto* savePanel = panel.get();

    // The close is deferred and acts only if this panel is still the current save popover. After a
    // save, it runs the same refresh steps as refreshPresetState.
    savePanel->onClose = [safe = juce::WeakReference<Content> (this),
                          target = juce::Component::SafePointer<juce::Component> (savePanel)] (bool saved)
    {
        juce::MessageManager::callAsync (
            [safe, target, saved]
            {
                auto* self = safe.get();

                if (self == nullptr || target == nullptr || self->savePopover.get() != target.getComponent())
                    return;

                self->closePopover (self->savePopover, self->saveCloser);

                if (!saved)
                    return;

                if (self->presetBox.getButtonText() != self->editedInstance.presetName)
                {
                    self->presetBox.setButtonText (self->editedInstance.presetName);
                    self->presetBox.repaint();
                }

                self->showNotesDot();
                self->syncNotesPanel();
                self->repaint();
            });
    };

    showPopover (savePopover, saveCloser, std::move (panel), saveButton, false);
    // Focus is taken only when the editor is on screen. The name is selected either way, so typing
    // replaces it once the field has focus.
    if (savePanel->nameEditor.isShowing())
        savePanel->nameEditor.grabKeyboardFocus();
    savePanel->nameEditor.selectAll();
}

void KivaneEditor::Content::toggleNotes()
{
    if (notesPopover != nullptr)
    {
        closePopover (notesPopover, notesCloser);
        return;
    }

    auto panel = std::make_unique<NotesPanel> (editedInstance);
    auto* notesPanel = panel.get();
    notesPanel->onChange = [this] { showNotesDot(); };

    // The notes popover aligns with the right edge of its button.
    showPopover (notesPopover, notesCloser, std::move (panel), notesButton, true);
    if (notesPanel->editor.isShowing())
        notesPanel->editor.grabKeyboardFocus();
    notesPanel->editor.moveCaretToEnd();
}

void KivaneEditor::Content::showFeedback()
{
    // Pressing the feedback button again closes the overlay.
    if (feedbackOverlay != nullptr)
    {
        feedbackOverlay.reset();
        return;
    }

    auto panel = std::make_unique<FeedbackPanel>();
    auto* feedbackPanel = panel.get();
    showOverlay (feedbackOverlay, std::move (panel), FeedbackPanel::panelWidth);
    // This is copied after showOverlay has set onDismiss, so closing the panel goes through the
    // same deferred and guarded dismissal.
    feedbackPanel->onClose = feedbackOverlay->onDismiss;
    feedbackPanel->onHeightChange = [this] { recentreFeedbackPanel(); };
}

void KivaneEditor::Content::showAbout()
{
    // Unlike feedback, this does not toggle: a second call replaces the about overlay.
    auto panel = std::make_unique<AboutPanel>();
    auto* aboutPanel = panel.get();
    showOverlay (aboutOverlay, std::move (panel), AboutPanel::panelWidth);
    aboutPanel->onClose = aboutOverlay->onDismiss;
}

void KivaneEditor::Content::openSettings (std::optional<SettingsPage> page)
{
    // A second call closes the dialog. Opening it first closes every other layer, even when there
    // is no updater and so no dialog is shown.
    if (settingsDialog != nullptr)
    {
        settingsDialog.reset();
        return;
    }

    closeOverlays();

    if (updater == nullptr)
        return;

    // With no page given, the dialog opens on the Updates page.
    const auto shownPage = page.value_or (SettingsPage::Updates);
    settingsDialog = std::make_unique<SettingsDialog> (*updater, shownPage);
    auto* dialog = settingsDialog.get();
    dialog->showPage (shownPage);

    dialog->onClose =
        [safe = juce::WeakReference<Content> (this), target = juce::Component::SafePointer<SettingsDialog> (dialog)]
    {
        juce::MessageManager::callAsync (
            [safe, target]
            {
                if (auto* self = safe.get())
                    if (target != nullptr && self->settingsDialog.get() == target.getComponent())
                        self->settingsDialog.reset();
            });
    };

    addAndMakeVisible (*dialog);
    dialog->setBounds (getLocalBounds());
    dialog->toFront (true);
    if (dialog->isShowing())
        dialog->grabKeyboardFocus();
}
} // namespace kivane
