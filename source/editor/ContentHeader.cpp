/*
 * Runs the editor header's preset, folder and save menus, the preset import, and the undo and redo
 * shortcuts. Each menu opens asynchronously. Its result comes back through a weak or safe pointer,
 * so a Content deleted while a menu is open drops the result. The preset menu records the preset
 * keys as it opens. The chosen ID is mapped back to a key, and that key is then looked up again in
 * the current list, rescanning once if it is missing. After a preset load or import,
 * refreshPresetState brings the preset box, the notes dot and the notes panel up to date.
 */
#include "editor/KivaneEditor.h"

#include "editor/AddIconItem.h"
#include "editor/EditorIcons.h"
#include "engine/KivaneProcessor.h"
#include "engine/PresetFolderActions.h"
#include "engine/PresetValues.h"
#include "panels/SavePanel.h"
#include "ui/IconPath.h"
#include "ui/Theme.h"

namespace kivane
{
// Sets the button text and repaints the box only when the shown name differs from the loaded
// preset's name, then updates the notes marker and any open notes panel.
void KivaneEditor::Content::refreshPresetState()
{
    if (presetBox.getButtonText() != editedInstance.presetName)
    {
        presetBox.setButtonText (editedInstance.presetName);
        presetBox.repaint();
    }

    showNotesDot();
    syncNotesPanel();
    repaint();
}

//==============================================================================
void KivaneEditor::Content::showPresetMenu()
{
    auto menu = buildPresetMenu();

    // The box draws itself as open while the menu shows; presetMenuResult clears the flag, and the
    // popup also calls back with 0 when it is dismissed.
    presetBox.menuOpen = true;
    presetBox.repaint();

    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&presetBox).withMinimumWidth (presetBox.getWidth()),
        [safe = juce::WeakReference<Content> (this)] (int result)
        {
            // If the Content has been deleted while the menu was open, the result is dropped and
            // the flag stays set on a box that is gone with it.
            if (auto* self = safe.get())
                self->presetMenuResult (result);
        });
}

juce::PopupMenu KivaneEditor::Content::buildPresetMenu()
{
    // Rescans before building, so the menu lists what is there now rather than what was there when
    // the editor opened.
    editedInstance.scanPresets();
    const auto& presets = editedInstance.presets;

    // Index of the loaded preset in the list, or -1 when its key matches no entry, in which case
    // no item is ticked.
    auto current = -1;

    for (size_t i = 0; i < presets.size(); ++i)
    {
        if (presets[i].key() == editedInstance.presetKey)
        {
            current = static_cast<int> (i);
            break;
        }
    }

    // The keys as the menu opens: another editor may rescan the list before the menu closes.
    presetMenuKeys.clearQuick();

    for (const auto& entry : presets)
        presetMenuKeys.add (entry.key());

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);

    // Adds the entries of one kind in list order. Entries with no folder go straight into the top
    // menu. Runs of adjacent entries sharing a folder are gathered into one submenu, which is
    // added when the folder changes or the list ends. For [A, B in X, C in X, D in Y] the result
    // is A, then X holding B and C, then Y holding D. A folder whose entries are not adjacent
    // would give two submenus of the same name.
    auto addKind = [&] (bool factory)
    {
        juce::PopupMenu folderMenu;
        juce::String folderName;
        auto filling = false;

        for (size_t i = 0; i < presets.size(); ++i)
        {
            const auto& entry = presets[i];

            if (entry.factory != factory)
                continue;

            // Item IDs are presetIdBase plus the index into the list, so an ID maps back to the
            // same index in presetMenuKeys.
            const auto id = presetIdBase + static_cast<int> (i);
            const auto ticked = static_cast<int> (i) == current;

            if (entry.folder.isEmpty())
            {
                menu.addItem (id, entry.name, true, ticked);
                continue;
            }

            if (filling && entry.folder != folderName)
            {
                menu.addSubMenu (folderName, folderMenu, true);
                // The finished submenu has been handed to the parent menu; a fresh one starts the
                // next folder.
                folderMenu = juce::PopupMenu();
                filling = false;
            }

            if (!filling)
            {
                folderMenu.setLookAndFeel (&lookAndFeel);
                folderName = entry.folder;
                filling = true;
            }

            folderMenu.addItem (id, entry.name, true, ticked);
        }

        if (filling)
            menu.addSubMenu (folderName, folderMenu, true);
    };

    menu.addSectionHeader ("Factory");
    addKind (true);
    menu.addSeparator();
    menu.addSectionHeader ("Your presets");

    // With no user entries, the user section shows a disabled placeholder instead of an empty gap.
    const auto hasUserEntries =
        std::any_of (presets.begin(), presets.end(), [] (const PresetEntry& entry) { return !entry.factory; });

    if (hasUserEntries)
        addKind (false);
    else
        menu.addItem (placeholderId, "None yet: Save makes one", false, false);

    return menu;
}

void KivaneEditor::Content::presetMenuResult (int result)
{
    presetBox.menuOpen = false;
    presetBox.repaint();

    // Dismissal (0) and any ID below the preset range only reset the box.
    if (result < presetIdBase)
        return;

    const auto keyIndex = result - presetIdBase;

    // An ID past the keys recorded at open time is ignored.
    if (keyIndex >= presetMenuKeys.size())
        return;

    const auto& key = presetMenuKeys[keyIndex];
    // Looks the key up in the current list, because a rescan since the menu opened may have moved
    // or removed the entry.
    const auto find = [this, &key]
    {
        const auto& presets = editedInstance.presets;

        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].key() == key)
                return static_cast<int> (i);

        return -1;
    };

    auto index = find();

    // Rescans once if the key has gone. If it is still missing, nothing loads, but the box is
    // still refreshed.
    if (index < 0)
    {
        editedInstance.scanPresets();
        index = find();
    }

    if (index >= 0)
        editedInstance.loadPreset (index);

    refreshPresetState();
}

//==============================================================================
void KivaneEditor::Content::showFolderMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&iconMenuLookAndFeel);
    // The item IDs 1 and 2 are the ones folderMenuResult acts on.
    addIconItem (menu, 1, "Show presets folder", folderIcon(), {}, true, false);
    addIconItem (menu, 2, "Import a preset" + theme::ellipsis,
                 makeIconPath ({ "M15 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V7Z",
                                 "M14 2v4a2 2 0 0 0 2 2h4", "M9 15h6", "M12 18v-6" }),
                 {}, true, false);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&folderButton),
                        [safe = juce::Component::SafePointer<Content> (this)] (int result)
                        {
                            if (auto* self = safe.getComponent())
                                self->folderMenuResult (result);
                        });
}

void KivaneEditor::Content::folderMenuResult (int itemId)
{
    if (itemId == 1)
        presetFolderActions::showPresetsFolder();
    else if (itemId == 2)
        importPreset();
}

void KivaneEditor::Content::importPreset()
{
    // The chooser is held in a member so it outlives launchAsync. Its filter admits only files
    // with the preset extension.
    importChooser = std::make_unique<juce::FileChooser> ("Import a Kivane preset", juce::File(),
                                                         juce::String ("*") + presetFileExtension, true);

    importChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [safe = juce::Component::SafePointer<Content> (this)] (const juce::FileChooser& chooser)
                                {
                                    auto* self = safe.getComponent();

                                    if (self == nullptr)
                                        return;

                                    juce::File chosen;

                                    // Takes the first result that is a local file. A cancelled
                                    // dialog gives no results, so chosen stays a default File.
                                    for (const auto& url : chooser.getURLResults())
                                    {
                                        if (url.isLocalFile())
                                        {
                                            chosen = url.getLocalFile();
                                            break;
                                        }
                                    }

                                    // A cancelled choice, a directory or a file that no longer
                                    // exists returns without importing.
                                    if (chosen == juce::File() || chosen.isDirectory() || !chosen.existsAsFile())
                                        return;

                                    presetFolderActions::importPresetFile (self->editedInstance, chosen);
                                    self->refreshPresetState();
                                });
}

//==============================================================================
void KivaneEditor::Content::showSaveMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&iconMenuLookAndFeel);

    // Each item keeps its own enabled flag.
    for (auto& item : saveMenuItems())
        addIconItem (menu, item.id, item.text, item.icon, {}, item.enabled, false);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&saveButton),
                        [safe = juce::Component::SafePointer<Content> (this)] (int result)
                        {
                            if (auto* self = safe.getComponent())
                                self->saveMenuResult (result);
                        });
}

void KivaneEditor::Content::saveMenuResult (int itemId) { applySaveMenuChoice (editedInstance, itemId); }

//==============================================================================
bool KivaneEditor::Content::keyPressed (const juce::KeyPress& key)
{
    // Escape goes to the topmost overlay whatever modifiers are held.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
        return passEscapeToTopOverlay (key);

    const auto mods = key.getModifiers();

    // Returning false for keys without the command modifier lets them pass on to other handlers.
    if (!mods.isCommandDown())
        return false;

    // X11 reports Ctrl+letter at the current shift level ('z' for Ctrl+Z): compare ignoring case.
    const auto code = juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (key.getKeyCode()));

    // Command+Z undoes and Command+Shift+Z redoes; Command+Y also redoes.
    if (code == 'Z')
    {
        if (mods.isShiftDown())
            editedInstance.history.redo();
        else
            editedInstance.history.undo();

        return true;
    }

    if (code == 'Y')
    {
        editedInstance.history.redo();
        return true;
    }

    return false;
}
} // namespace kivane
