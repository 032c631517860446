#include "ui/IconPath.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kivane
{
juce::Path makeIconPath (std::initializer_list<const char*> pathData)
{
    juce::Path icon;

    for (auto* text : pathData)
        if (text != nullptr && *text != 0)
            icon.addPath (juce::Drawable::parseSVGPath (juce::String (juce::CharPointer_UTF8 (text))));

    // Two empty sub-paths at opposite corners: they draw nothing, but hold the bounds at the box.
    icon.startNewSubPath (0.0f, 0.0f);
    icon.startNewSubPath (iconBoxSize, iconBoxSize);
    return icon;
}
} // namespace kivane
