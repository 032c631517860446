/*
 * Test helpers that run the JUCE message loop and send made-up mouse events straight to one
 * component's handlers, without going through the display. SyntheticMouse keeps the press state
 * (position, buttons, time, drag flag and click count) from press through drag to release. That
 * way each later event carries the same mouse-down details, and the calls are meant in press,
 * drag, release order.
 */
#include "support/GuiEvents.h"

namespace kivane::gui
{
void pumpMessages (int milliseconds)
{
    // Always runs the loop for at least 1 ms, even for zero or negative requests.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, milliseconds));
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    // A negative timeout counts as zero, so the condition is checked once and returned.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);

    while (!condition())
    {
        // One last check after the deadline, so a condition met during the final pump still
        // returns true.
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        pumpMessages (5);
    }

    return true;
}

//==============================================================================
SyntheticMouse::SyntheticMouse (juce::Component& targetComponent) : target (targetComponent) {}

// Both event and originating component are the target, so positions are in the target's
// coordinates. Before any press downTime is the default Time, and now stands in for it.
juce::MouseEvent SyntheticMouse::event (juce::Point<float> position, juce::ModifierKeys mods, int clicks,
                                        bool wasDragged) const
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             downPosition,
             downTime == juce::Time() ? now : downTime,
             clicks,
             wasDragged };
}

void SyntheticMouse::enter (juce::Point<float> position) { target.mouseEnter (event (position, {}, 1, false)); }

void SyntheticMouse::move (juce::Point<float> position) { target.mouseMove (event (position, {}, 1, false)); }

void SyntheticMouse::exit (juce::Point<float> position) { target.mouseExit (event (position, {}, 1, false)); }

void SyntheticMouse::press (juce::Point<float> position, juce::ModifierKeys mods)
{
    // A press with no button given counts as the left button.
    if (!mods.isAnyMouseButtonDown())
        mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);

    downPosition = position;
    downButtons = mods;
    downTime = juce::Time::getCurrentTime();
    dragged = false;
    target.mouseDown (event (position, mods, clickCount, false));
}

void SyntheticMouse::drag (juce::Point<float> position, juce::ModifierKeys keyboardMods)
{
    // Once the pointer has moved away from the press point the gesture stays a drag, even if it
    // comes back.
    dragged = dragged || position.getDistanceFrom (downPosition) > 0.0f;
    // The buttons held since the press, combined with whatever keyboard modifiers are given now.
    const auto mods = downButtons.withOnlyMouseButtons().withFlags (keyboardMods.getRawFlags());
    target.mouseDrag (event (position, mods, clickCount, dragged));
}

void SyntheticMouse::release (juce::Point<float> position)
{
    // The framework reports the buttons that were released on mouse-up.
    target.mouseUp (event (position, downButtons, clickCount, dragged));
    // Resets so the next press is a single click unless doubleClick sets otherwise.
    clickCount = 1;
}

void SyntheticMouse::click (juce::Point<float> position, juce::ModifierKeys mods)
{
    press (position, mods);
    release (position);
}

// A full single click, then a second press and release both at click count 2, with
// mouseDoubleClick sent after the mouse-up; the count returns to 1 afterwards.
void SyntheticMouse::doubleClick (juce::Point<float> position)
{
    click (position);
    clickCount = 2;
    press (position);
    target.mouseUp (event (position, downButtons, 2, false));
    target.mouseDoubleClick (event (position, downButtons, 2, false));
    clickCount = 1;
}

void SyntheticMouse::wheel (juce::Point<float> position, float deltaY, juce::ModifierKeys keyboardMods)
{
    // Vertical only, not smooth and not inertial, as a plain wheel notch gives.
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    target.mouseWheelMove (event (position, keyboardMods, 1, false), details);
}
} // namespace kivane::gui
