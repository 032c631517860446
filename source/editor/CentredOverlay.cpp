/*
 * A full-area component that paints a translucent black backdrop and owns one panel, keeping it
 * centred at the given width and at the panel's own height. A plain Escape, or a click on the
 * backdrop itself, calls onDismiss, which the owner sets.
 */
#include "editor/CentredOverlay.h"

namespace kivane
{
CentredOverlay::CentredOverlay (std::unique_ptr<juce::Component> panelToShow, int panelWidth) :
    panel (std::move (panelToShow)),
    width (panelWidth)
{
    setWantsKeyboardFocus (true);

    if (panel != nullptr)
        addAndMakeVisible (*panel);
}

CentredOverlay::~CentredOverlay()
{
    panel.reset();
    onDismiss = nullptr;
}

void CentredOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Only clicks that start on the backdrop itself count. A click inside the panel has the panel
    // or one of its children as its original component, so it dismisses nothing.
    if (e.originalComponent == this && onDismiss)
        onDismiss();
}

void CentredOverlay::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black.withAlpha (backdropAlpha)); }

bool CentredOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown()
        && !mods.isAltDown() && onDismiss)
    {
        onDismiss();
        return true;
    }

    return false;
}

void CentredOverlay::resized()
{
    if (panel == nullptr)
        return;

    const auto h = panel->getHeight();
    // Example: an 800 by 600 overlay with width 400 and a panel 300 tall places the panel at (200,
    // 150, 400, 300).
    panel->setBounds ((getWidth() - width) / 2, (getHeight() - h) / 2, width, h);
}
} // namespace kivane
