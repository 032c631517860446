/*
 * Stores the kind as a component property and repaints so the new style shows at once.
 */
#include "ButtonKind.h"

#include "ui/KivaneLookAndFeel.h"

namespace kivane
{
void setButtonKind (juce::Component& component, const juce::String& kind)
{
    component.getProperties().set (KivaneLookAndFeel::kindProperty, kind);
    component.repaint();
}
} // namespace kivane
