#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kivane::gallery
{
/** A project of five instances as a tray shows them: two groups, a linked pair, one bypassed by
    hand, one off by Bypass all, a long name, the one being edited, and a rename field open. */
class TrayScene
{
public:
    explicit TrayScene (juce::LookAndFeel& lookAndFeel, juce::LookAndFeel& menuLookAndFeel);
    ~TrayScene();

    /** Paints the tray in the cards and the compact view at 1x and 2x into the folder, alone and
        in its editor; with a display also the editor with a card's group menu open. */
    void paint (const juce::File& folder, bool withDisplay);

    /** The group menu and the context menu of the card being renamed, as they open. */
    juce::PopupMenu groupMenu() const;
    juce::PopupMenu contextMenu() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
} // namespace kivane::gallery
