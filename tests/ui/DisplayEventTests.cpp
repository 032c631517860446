// The display's events reach the components however the window's connection to the display read
// them.

#include "support/GuiDisplay.h"
#include "support/GuiHarness.h"

#include <gtest/gtest.h>

using namespace kivane;

namespace
{
struct ClickCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }

    int downs = 0, ups = 0;
};
} // namespace

// A click whose press and release the connection read in while it waited for an answer from the
// display (as a tooltip's or an open menu's timer does many times a second, asking where the
// pointer is) reaches the component at once, not only when the display sends something more:
// nothing moves or paints here after the click.
TEST (DisplayEvents, AClickReadInWhileTheWindowAskedTheDisplayIsHandled)
{
    KIVANE_REQUIRE_WINDOWS();

    ClickCounter counter;
    counter.setSize (200, 100);
    gui::GuiWindow window (counter);
    window.moveMouse ({ 50.0f, 50.0f });

    gui::display::setButton (1, true);
    gui::display::setButton (1, false);
    gui::display::sync();
    juce::Desktop::getInstance().getMainMouseSource().getScreenPosition(); // asks the display

    EXPECT_TRUE (gui::waitUntil ([&] { return counter.ups == 1; }, 5000)) << "the click was not handled";
    EXPECT_EQ (counter.downs, 1);
}
