#pragma once

#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kivane
{
/** Styles a text editor of the Save and Notes popovers: the interface font, the well colours and a
    placeholder shown while it is empty. */
void styleTextEditor (juce::TextEditor& editor, const std::shared_ptr<KivaneFonts>& fonts,
                      const juce::String& placeholder);

/** The background of the Save and Notes popovers: a rounded, shadowed, outlined card. */
void paintPopoverBackground (juce::Graphics& g, juce::Rectangle<int> bounds);

} // namespace kivane
