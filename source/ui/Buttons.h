#pragma once

#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kivane
{
/** The square icon button of the header, the tray and the panels. */
class IconButton : public juce::Button
{
public:
    IconButton (const juce::String& name, juce::Path icon);

    /** Draw the notification dot in the top right corner. */
    bool showDot = false;
    /** Draw no face and no outline at rest: only under the mouse or while pressed. */
    bool bare = false;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Path icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

/** A pill with an icon and the button's name (Swap, Mono); on is its toggle state. */
class PillButton : public juce::Button
{
public:
    PillButton (const juce::String& name, juce::Path icon);

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Path icon;
    std::shared_ptr<KivaneFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PillButton)
};

/** The round power switch (the crossover switch, a tray card's on switch). */
class PowerDisc : public juce::ToggleButton
{
public:
    PowerDisc();

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerDisc)
};

/** The square power button: the plug-in's on switch. */
class PowerSquare : public juce::ToggleButton
{
public:
    PowerSquare();

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerSquare)
};

/** The header's tray button. Only its body, the 38 px at its left, takes the mouse. */
class TrayButton : public juce::Button
{
public:
    TrayButton();

    /** The width of the body that takes the mouse. */
    static constexpr int bodyWidth = 38;

    /** The tray is open. */
    bool open = false;

    /** Whether the tooltip was last written for an open tray (the layout sets open at once; the
        tooltip follows on the content's next tray tick). */
    bool tooltipOpen = false;

    bool hitTest (int x, int y) override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrayButton)
};

/** Shows which instance the editor is editing, with the way back. */
class EditingChip : public juce::Button
{
public:
    EditingChip();

    /** The display name of the instance being edited. */
    juce::String instanceName;
    /** The instance's colour: its host track colour when the host gave one. */
    juce::Colour dotColour;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    std::shared_ptr<KivaneFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditingChip)
};

/** The box that shows the current preset's name (the button's text) and opens the preset menu. */
class PresetBox : public juce::Button
{
public:
    PresetBox();

    /** The current preset was changed since it was loaded. */
    bool modified = false;
    /** The preset menu is showing. */
    bool menuOpen = false;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    std::shared_ptr<KivaneFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};

/** The sliding switch of the settings pages, drawn at the right edge of the component. */
class Switch : public juce::ToggleButton
{
public:
    Switch();

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Switch)
};
} // namespace kivane
