#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kivane::gallery
{
/** Runs the message loop for a while, delivering what is due (the gallery is built on the
    plug-in's code, which has no runDispatchLoopUntil). */
void pumpMessages (int milliseconds);

/** A desktop window that shows something (a menu) and is not the given one, else a menu shown
    inside the given one; nullptr when none. */
juce::Component* shownMenu (const juce::Component& besides);
} // namespace kivane::gallery
