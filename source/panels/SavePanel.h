#pragma once

#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kivane
{
class KivaneProcessor;

/** Stores the edited instance's current values as a user preset, under a name and in a folder the
    user picks. Shown as a popover under the header's save button. Message thread only. */
class SavePanel : public juce::Component
{
public:
    static constexpr int panelWidth = 320, panelHeight = 214;

    static const juce::String noFolderText;
    static const juce::String plainNote;
    static const juce::String replaceNote;
    static const juce::String failureText;

    /** A combo box with editable text whose text field hands Escape to onEscapeKey instead of
        only undoing the typing, so that Escape closes the panel from there too. */
    class FolderBox : public juce::ComboBox
    {
    public:
        FolderBox();
        ~FolderBox() override;

        std::function<void()> onEscapeKey;

        void lookAndFeelChanged() override;

    private:
        struct EscapeKey : juce::KeyListener
        {
            explicit EscapeKey (FolderBox& box) : owner (box) {}
            bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
            FolderBox& owner;
        };

        /** The combo box makes a new text label with each look-and-feel: each one's field hands on
            Escape. */
        void watchTextField();

        EscapeKey escapeKey{ *this };
    };

    explicit SavePanel (KivaneProcessor& processor);
    ~SavePanel() override;

    /** Closes the popover; true after a save, which also refreshes the editor content. */
    std::function<void (bool saved)> onClose;
    KivaneProcessor& processor;

    juce::TextEditor nameEditor;
    FolderBox folderBox;
    juce::TextButton cancelButton;
    juce::TextButton saveButton;
    /** The failure text of the last save; empty until a save fails. */
    juce::String error;

    /** Saves the preset; on success rescans, makes it the instance's current preset and closes. */
    void save();
    /** Enables and labels the Save button. */
    void refreshSaveButton();
    /** Whether the file that Save would write exists. */
    bool targetExists() const;
    /** The file Save would write; none when the name or the folder cannot be used. */
    std::optional<juce::File> targetFile() const;
    /** Why the typed name or folder cannot be used; empty when they can. */
    juce::String problem() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Escape closes the panel whichever of its controls has the focus. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void close();

    juce::String folderText() const;
    /** The name of the folder Save writes into, as on disk: an existing folder's own name, or a
        new folder's typed name made legal; empty for the presets folder itself. */
    juce::String folderOnDisk() const;
    /** The folder Save writes into. */
    juce::File directoryOnDisk() const;
    /** The file of the preset that the list shows under this name in the chosen folder; none when
        it shows none there or the folder cannot be used. */
    std::optional<juce::File> listedFile (const juce::String& name) const;
    /** The name Save writes under: the typed name when the list shows a preset of that name in the
        chosen folder, or else the typed name made legal. */
    juce::String nameOnDisk() const;

    std::shared_ptr<KivaneFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePanel)
};

/** The name the Save panel proposes for the instance's current preset. */
juce::String proposedPresetName (const KivaneProcessor& processor);

/** The preset folders the Save panel offers: the presets folder's direct sub-folders whose names
    Save accepts (none that begins with a dot or a tilde), in natural order. */
juce::StringArray presetFolderNames (const juce::File& presetsFolder);

/** One item of the save button's menu. */
struct SaveMenuItem
{
    int id;
    juce::String text;
    juce::Path icon;
    bool enabled;
};

/** The save button's menu, in order: 1 "Save as the default" (always), 2 "Back to the factory
    default" (only while the default preset file exists). */
std::vector<SaveMenuItem> saveMenuItems();

/** Does what a chosen item of the save menu asks, for the edited instance; other ids do nothing. */
void applySaveMenuChoice (KivaneProcessor& processor, int itemId);
} // namespace kivane
