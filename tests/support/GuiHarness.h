#pragma once

// The test support for components: painting and pixel probes (GuiImage.h), the message loop and
// synthetic mouse events (GuiEvents.h), and real windows for what needs a peer (GuiWindow.h).
// Link the library kivane_gui_harness (tests/ui/CMakeLists.txt).

#include "support/GuiEvents.h"
#include "support/GuiImage.h"
#include "support/GuiWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kivane::gui
{
/** Sets a look-and-feel on a component for the scope, and takes it off again before the
    look-and-feel goes (the framework asserts when one is destroyed while in use). */
class ScopedLookAndFeel
{
public:
    ScopedLookAndFeel (juce::Component& c, juce::LookAndFeel& lookAndFeel) : component (c)
    {
        component.setLookAndFeel (&lookAndFeel);
    }

    ~ScopedLookAndFeel() { component.setLookAndFeel (nullptr); }

private:
    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE (ScopedLookAndFeel)
};
} // namespace kivane::gui
