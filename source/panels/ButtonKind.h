#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kivane
{
/** Sets the component property "kind" by which the look-and-feel styles a text button: "primary"
    for the accent button, "secondary" (or anything else) for the plain one. */
void setButtonKind (juce::Component& component, const juce::String& kind);
} // namespace kivane
