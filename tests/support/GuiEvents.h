#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The message loop, and mouse events handed straight to a component's handlers.
//
// Test programs run their tests on the message thread (tests/support/TestMain.cpp), with modal
// loops permitted, so a test can let asynchronous work (callAsync, AsyncUpdater, timers,
// attachments) run by pumping the loop:
//
//     button.triggerClick();                       // posts the click
//     gui::pumpMessages();                         // delivers it
//     ASSERT_TRUE (gui::waitUntil ([&] { return clicked; }));
namespace kivane::gui
{
/** Runs the message loop for the given time, delivering whatever is due (0: only what is pending). */
void pumpMessages (int milliseconds = 0);

/** Runs the message loop until the condition holds; false when the time ran out first. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000);

/** Mouse events made up in the test and handed to one component's handlers (mouseDown, mouseDrag,
    mouseUp, mouseDoubleClick, mouseWheelMove, mouseMove, mouseEnter, mouseExit), with positions in
    its own coordinates. No window is needed, and nothing else sees the events: the framework's
    mouse-over state, hit tests and click counting are not involved (use a GuiWindow for those).

    A drag carries the press point and the modifiers of its press, so the handler's
    getDistanceFromDragStart, mouseWasDraggedSinceMouseDown and e.mods behave as with a real mouse:

        gui::SyntheticMouse mouse (knob);
        mouse.press ({ 25, 25 });
        mouse.drag ({ 25, 13 }, juce::ModifierKeys::shiftModifier);   // 12 px up with Shift
        mouse.release ({ 25, 13 });
*/
class SyntheticMouse
{
public:
    explicit SyntheticMouse (juce::Component& target);

    void enter (juce::Point<float> position);
    void move (juce::Point<float> position);
    void exit (juce::Point<float> position);

    /** A press of the buttons (the left one by default) with the keyboard modifiers in mods. */
    void press (juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    /** A drag with the pressed buttons held, plus any keyboard modifiers given. */
    void drag (juce::Point<float> position, juce::ModifierKeys keyboardMods = {});
    void release (juce::Point<float> position);

    /** Press and release at one place. */
    void click (juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    /** What the framework sends for a double-click: a click, a second press and release counted as
        the second click, then the double-click. */
    void doubleClick (juce::Point<float> position);
    /** One wheel event with the given vertical delta (positive: away from the user). */
    void wheel (juce::Point<float> position, float deltaY, juce::ModifierKeys keyboardMods = {});

private:
    juce::MouseEvent event (juce::Point<float> position, juce::ModifierKeys mods, int clicks, bool dragged) const;

    juce::Component& target;
    juce::Point<float> downPosition;
    juce::ModifierKeys downButtons;
    juce::Time downTime;
    int clickCount = 1;
    bool dragged = false;
};
} // namespace kivane::gui
