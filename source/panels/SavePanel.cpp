/*
 * Saves the processor's current parameter values as a preset file in the user presets folder,
 * under a typed name and a chosen or typed folder. Every edit runs refreshSaveButton, which asks
 * targetFile where Save would write. problem rejects control characters and names that sanitise to
 * a leading dot or tilde. nameOnDisk and folderOnDisk keep the exact text of listed presets and
 * offered folders and sanitise anything new, and a last check keeps the file inside the presets
 * folder. save writes the XML, rescans, makes the preset current and reports through onClose;
 * paint shows why Save is blocked, a replace warning or a write failure.
 */
#include "SavePanel.h"

#include "ButtonKind.h"

#include "PopoverStyle.h"
#include "engine/KivaneProcessor.h"
#include "engine/PresetFile.h"
#include "engine/PresetFolderActions.h"
#include "engine/PresetLibrary.h"
#include "ui/IconPath.h"
#include "ui/Theme.h"

namespace kivane
{
const juce::String SavePanel::noFolderText = "No folder";
const juce::String SavePanel::plainNote = "Your presets open the same in any DAW, on any computer.";
const juce::String SavePanel::replaceNote = "Replaces your preset of that name.";
const juce::String SavePanel::failureText = "That preset couldn't be saved: is the presets folder writable?";

namespace
{
    const juce::String copySuffix = " copy";
    const juce::String badNameNote = "A name can't start with a dot or a tilde.";
    const juce::String badFolderNote = "A folder's name can't start with a dot or a tilde.";
    const juce::String controlCharacterNote = "Names can't hold control characters.";

    constexpr int inset = 16, fieldHeight = 30, rowHeight = 28, saveWidth = 84, cancelWidth = 76, buttonGap = 8;

    bool hasControlCharacters (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            // Covers C0 controls, DEL and the C1 range; tab and newline count too, so a pasted
            // line break blocks saving.
            if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
                return true;
        }

        return false;
    }

    /** A sanitised name that the file system would read as something else: ".", "..", a hidden
        file, or the home folder. */
    bool isUnsafeFileName (const juce::String& sanitised)
    {
        return sanitised.startsWithChar ('.') || sanitised.startsWithChar ('~');
    }

    /** Save takes a folder name (typed or offered) only when it holds no control characters and
        does not sanitise to a name the file system reads as something else. */
    bool isAcceptedFolderName (const juce::String& folder)
    {
        return !hasControlCharacters (folder) && !isUnsafeFileName (sanitiseFileName (folder));
    }

    const PresetEntry* currentEntry (const KivaneProcessor& processor)
    {
        // Linear scan for the entry whose key equals the current preset key; nullptr when the
        // current preset is not in the scanned list.
        for (const auto& entry : processor.presets)
            if (entry.key() == processor.presetKey)
                return &entry;

        return nullptr;
    }
} // namespace

juce::String proposedPresetName (const KivaneProcessor& processor)
{
    // A listed user preset keeps its name, so Save replaces it. Factory and unlisted presets get "
    // copy" appended, so "Bass" becomes "Bass copy". "Default" proposes an empty name instead.
    if (const auto* entry = currentEntry (processor); entry != nullptr && !entry->factory)
        return processor.presetName;

    return processor.presetName == "Default" ? juce::String() : processor.presetName + copySuffix;
}

juce::StringArray presetFolderNames (const juce::File& presetsFolder)
{
    juce::StringArray names;

    // Direct children only, not recursive. Folders whose names Save would refuse are left out, so
    // the box never offers a folder Save cannot use.
    for (const auto& folder : presetsFolder.findChildFiles (juce::File::findDirectories, false, "*"))
        if (isAcceptedFolderName (folder.getFileName()))
            names.add (folder.getFileName());

    names.sortNatural();
    return names;
}

SavePanel::FolderBox::FolderBox() { watchTextField(); }

SavePanel::FolderBox::~FolderBox() = default;

void SavePanel::FolderBox::lookAndFeelChanged()
{
    juce::ComboBox::lookAndFeelChanged();
    // The base class rebuilds its label on a look-and-feel change, so the listener is attached
    // again after that call.
    watchTextField();
}

void SavePanel::FolderBox::watchTextField()
{
    for (auto* child : getChildren())
        if (auto* textLabel = dynamic_cast<juce::Label*> (child))
            textLabel->onEditorShow = [this, textLabel]
            {
                if (auto* field = textLabel->getCurrentTextEditor())
                    field->addKeyListener (&escapeKey);
            };
}

bool SavePanel::FolderBox::EscapeKey::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Taken before the field's own handling, which would only put the text back.
    if (!key.isKeyCode (juce::KeyPress::escapeKey) || owner.onEscapeKey == nullptr)
        return false;

    owner.onEscapeKey();
    return true;
}

SavePanel::SavePanel (KivaneProcessor& processorToUse) :
    processor (processorToUse), cancelButton ("Cancel"), saveButton ("Save"), fonts (sharedFonts())
{
    setSize (panelWidth, panelHeight);

    styleTextEditor (nameEditor, fonts, "Name");

    const auto* entry = currentEntry (processor);
    nameEditor.setText (proposedPresetName (processor), juce::dontSendNotification);
    nameEditor.onReturnKey = [this] { save(); };
    nameEditor.onEscapeKey = [this] { close(); };
    nameEditor.onTextChange = [this] { refreshSaveButton(); };

    folderBox.setEditableText (true);
    // Item ids must be non-zero: id 1 is "No folder", and folder names are numbered from 2.
    folderBox.addItem (noFolderText, 1);
    folderBox.addItemList (presetFolderNames (userPresetsFolder()), 2);

    // A folder is preselected only for a user preset; factory and unlisted presets start at "No
    // folder".
    const auto userFolder = entry != nullptr && !entry->factory ? entry->folder : juce::String();
    folderBox.setText (userFolder.isNotEmpty() ? userFolder : noFolderText, juce::dontSendNotification);
    folderBox.setTooltip (
        "Folder\nOne of your folders, which shows as a menu of its own; or type a new folder's name.");
    folderBox.onChange = [this] { refreshSaveButton(); };
    folderBox.onEscapeKey = [this] { close(); };

    setButtonKind (cancelButton, "secondary");
    setButtonKind (saveButton, "primary");
    cancelButton.onClick = [this] { close(); };
    saveButton.onClick = [this] { save(); };

    addAndMakeVisible (nameEditor);
    addAndMakeVisible (folderBox);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (saveButton);
    refreshSaveButton();
}

SavePanel::~SavePanel() = default;

void SavePanel::close()
{
    if (onClose)
        onClose (false);
}

bool SavePanel::keyPressed (const juce::KeyPress& key)
{
    if (!key.isKeyCode (juce::KeyPress::escapeKey))
        return false;

    close();
    return true;
}

juce::String SavePanel::folderText() const
{
    const auto text = folderBox.getText().trim();
    // The "No folder" item stands for the presets folder itself and becomes empty; the text is
    // trimmed first, so " No folder " counts too.
    return text == noFolderText ? juce::String() : text;
}

juce::String SavePanel::folderOnDisk() const
{
    const auto text = folderText();

    // A folder the box offers is used as it is, even when its name holds what a typed name may
    // not ("Live: Drums", "Pads "): made legal, it would name another folder.
    if (text.isNotEmpty())
        for (int i = 0; i < folderBox.getNumItems(); ++i)
            if (folderBox.getItemText (i) == folderBox.getText())
                return folderBox.getText();

    return sanitiseFileName (text);
}

juce::String SavePanel::problem() const
{
    const auto name = nameEditor.getText();
    const auto folder = folderText();

    // Control characters are checked first, so their note takes priority even when the name would
    // also sanitise to an unsafe one.
    if (hasControlCharacters (name) || hasControlCharacters (folder))
        return controlCharacterNote;

    // A preset the list shows in the chosen folder keeps its own name, even a hidden one's.
    if (!listedFile (name).has_value() && isUnsafeFileName (sanitiseFileName (name)))
        return badNameNote;

    if (folder.isNotEmpty() && !isAcceptedFolderName (folder))
        return badFolderNote;

    return {};
}

juce::File SavePanel::directoryOnDisk() const
{
    const auto presets = userPresetsFolder();
    const auto folder = folderOnDisk();
    return folder.isEmpty() ? presets : presets.getChildFile (folder);
}

std::optional<juce::File> SavePanel::listedFile (const juce::String& name) const
{
    const auto folder = folderText();

    // Without a name, or with a folder Save refuses, nothing is looked up, so directoryOnDisk
    // never resolves a rejected folder here.
    if (name.isEmpty() || (folder.isNotEmpty() && !isAcceptedFolderName (folder)))
        return std::nullopt;

    return listedPresetFile (directoryOnDisk(), name);
}

juce::String SavePanel::nameOnDisk() const
{
    const auto typed = nameEditor.getText();

    // The name of a preset the list shows in the chosen folder is used as it is, even when it holds
    // what a typed name may not ("Snare: Tight"): made legal, it would save a look-alike beside it.
    // Only the name itself counts; the typed text is never read as a path.
    if (listedFile (typed).has_value())
        return typed;

    return sanitiseFileName (typed);
}

std::optional<juce::File> SavePanel::targetFile() const
{
    const auto name = nameOnDisk();

    // Checking problem here gives the button state, the button label, paint and save the same
    // verdict.
    if (name.isEmpty() || problem().isNotEmpty())
        return std::nullopt;

    // A listed preset is replaced in its own file, whatever the letter case of its extension.
    if (const auto listed = listedFile (name))
        return listed;

    const auto presets = userPresetsFolder();
    // A new preset is the name plus the preset extension in the chosen directory; "Bass copy" in
    // folder "Pads" becomes Pads/Bass copy with the extension, under the presets folder.
    const auto file = directoryOnDisk().getChildFile (name + presetFileExtension);

    // Whatever was typed, a preset is only ever written inside the presets folder.
    if (!file.isAChildOf (presets))
        return std::nullopt;

    return file;
}

bool SavePanel::targetExists() const
{
    const auto file = targetFile();
    return file.has_value() && file->existsAsFile();
}

void SavePanel::refreshSaveButton()
{
    // Enabled whenever there is a usable target; the label reads Replace only when that file is
    // already on disk.
    saveButton.setEnabled (targetFile().has_value());

    const auto label = targetExists() ? "Replace" : "Save";

    if (saveButton.getButtonText() != label)
    {
        saveButton.setButtonText (label);
        saveButton.repaint();
    }

    // The whole panel repaints because paint's note depends on the same state.
    repaint();
}

void SavePanel::save()
{
    const auto file = targetFile();

    if (!file.has_value())
        return;

    const auto name = nameOnDisk();
    const auto folder = folderOnDisk();
    const auto values = capturePresetValues (processor.parameters);
    const auto directory = file->getParentDirectory();

    // The write is attempted only after the directory is created and confirmed to be a directory;
    // && skips the write if either step fails. Lines are written with CRLF endings.
    const auto saved =
        directory.createDirectory().wasOk() && directory.isDirectory()
        && file->replaceWithText (writePresetXml (name, values, processor.parameters), false, false, "\r\n");

    if (!saved)
    {
        // The panel stays open, so paint can show failureText until the next attempt.
        error = failureText;
        repaint();
        return;
    }

    error.clear();
    // Rescanning first puts the newly written file in the processor's list before it becomes the
    // current preset.
    processor.scanPresets();
    processor.setCurrentPreset (PresetEntry{ name, folder, false, *file }.key(), name, values);

    if (onClose)
        onClose (true);
}

void SavePanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto fieldWidth = juce::jmax (0, w - 2 * inset);

    nameEditor.setBounds (inset, 48, fieldWidth, fieldHeight);
    folderBox.setBounds (inset, 86, fieldWidth, fieldHeight);
    // Buttons are right-aligned on the bottom row; at 320 by 214, Save spans x 220 to 304 and
    // Cancel x 136 to 212, both at y 170.
    saveButton.setBounds (w - inset - saveWidth, h - inset - rowHeight, saveWidth, rowHeight);
    cancelButton.setBounds (saveButton.getX() - buttonGap - cancelWidth, h - inset - rowHeight, cancelWidth, rowHeight);
}

void SavePanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    paintPopoverBackground (g, getLocalBounds());

    g.setColour (theme::text);
    g.setFont (fonts->makeFont (13.5f, 600));
    g.drawText ("Save preset", inset, inset, w - 2 * inset, 20, juce::Justification::centredLeft, false);

    // Note priority: a failed write, then the reason Save is refused, then the replace warning,
    // else the plain note.
    auto note = plainNote;
    auto colour = theme::textMuted;

    if (error.isNotEmpty())
    {
        note = error;
        colour = theme::warn;
    }
    else if (const auto why = problem(); why.isNotEmpty())
    {
        note = why;
        colour = theme::warn;
    }
    else if (targetExists())
    {
        note = replaceNote;
        colour = theme::modified;
    }

    g.setColour (colour);
    g.setFont (fonts->makeFont (11.5f, 400));
    // Up to two lines at y 122, just below the folder box, which ends at y 116.
    g.drawFittedText (note, inset, 122, w - 2 * inset, 30, juce::Justification::centredLeft, 2, 1.0f);
}

std::vector<SaveMenuItem> saveMenuItems()
{
    // Ids 1 and 2 are the values applySaveMenuChoice acts on; the second item is enabled only
    // while a default preset file exists to remove.
    return {
        { 1, "Save as the default",
          makeIconPath ({ "M15.2 3a2 2 0 0 1 1.4.6l3.8 3.8a2 2 0 0 1 .6 1.4V19a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 "
                          "1 2-2z",
                          "M17 21v-7a1 1 0 0 0-1-1H8a1 1 0 0 0-1 1v7", "M7 3v4a1 1 0 0 0 1 1h7" }),
          true },
        { 2, "Back to the factory default",
          makeIconPath ({ "M3 12a9 9 0 1 0 9-9 9.75 9.75 0 0 0-6.74 2.74L3 8", "M3 3v5h5" }),
          defaultPresetFile().existsAsFile() },
    };
}

void applySaveMenuChoice (KivaneProcessor& processor, int itemId)
{
    if (itemId == 1)
        presetFolderActions::saveDefaultPreset (processor);
    else if (itemId == 2)
        presetFolderActions::removeDefaultPreset();
}
} // namespace kivane
