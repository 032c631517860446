/*
 * Drives a component in a real window through the X display. The constructor takes a lock named
 * after the display, shared between programs, parks the pointer in a corner, puts the content on
 * the desktop, and waits until it shows and has the focus. Mouse calls press keys and buttons with
 * the display:: functions, sync, then wait until EventLog, a global mouse listener, has counted
 * the matching JUCE event. When no component would get that event they only pump for a short
 * settle time. Between calls the held buttons and keys, whether the last press reached a
 * component, and that press's place and time are kept. These are used to release exactly what was
 * pressed and to space presses that would otherwise merge into a double-click. Wheel and key input
 * skip the display and go straight to the peer; the destructor lets go of everything and the lock
 * last.
 */
#include "support/GuiWindow.h"

#include "support/GuiDisplay.h"
#include "support/GuiEvents.h"

#include <cstdlib>

namespace kivane::gui
{
namespace
{
    // showTimeout bounds waits for the window to show or take focus, eventTimeout a wait for one
    // input event, and lockTimeout (two minutes) the wait for another program to free the display.
    constexpr int showTimeout = 5000;
    constexpr int eventTimeout = 2000;
    constexpr int lockTimeout = 120000;
    // Time for input that reaches no component to settle.
    constexpr int settleTime = 30;
    // Presses closer in place than this, and in time than the framework's double-click time (400 ms,
    // twice that for a third click), are counted together as one double- or triple-click.
    constexpr int separateClickWait = 450, separateDoubleClickWait = 850;
    // In logical pixels: a press at least this far from the last one is never delayed.
    constexpr float doubleClickDistance = 8.0f;

    juce::String displayLockName()
    {
        // Keeps only the digits and dots of DISPLAY, so programs on one display share a lock and
        // those on another do not.
        auto display = juce::String (std::getenv ("DISPLAY")).retainCharacters ("0123456789.");
        return "kivane-test-display-" + display;
    }

    juce::Point<int> displayCorner()
    {
        // The bottom-right pixel of all displays together, one in from getBottomRight's exclusive
        // edge, in physical pixels as the display's pointer needs.
        const auto area = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
        return juce::Desktop::getInstance().getDisplays().logicalToPhysical (area.getBottomRight()
                                                                             - juce::Point<int> (1, 1));
    }
} // namespace

// Every mouse event that JUCE hands to any component, to know when the display's input has arrived.
struct GuiWindow::EventLog : juce::MouseListener
{
    // Keeps the screen position beside the count, so a wait can check both that an event arrived
    // and where it was.
    void note (const juce::MouseEvent& e, int& counter)
    {
        ++counter;
        lastPosition = e.getScreenPosition();
    }

    // Enter, move and drag all count as moves, since movePointerTo accepts any of them as the
    // pointer's arrival.
    void mouseEnter (const juce::MouseEvent& e) override { note (e, moves); }
    void mouseMove (const juce::MouseEvent& e) override { note (e, moves); }
    void mouseDrag (const juce::MouseEvent& e) override { note (e, moves); }
    void mouseDown (const juce::MouseEvent& e) override { note (e, downs); }
    void mouseUp (const juce::MouseEvent& e) override { note (e, ups); }

    int moves = 0, downs = 0, ups = 0;
    juce::Point<int> lastPosition;
};

bool GuiWindow::canOpenWindows()
{
    const auto* display = std::getenv ("DISPLAY");
    // Needs a non-empty DISPLAY, the display's ability to fake input, and at least one display
    // known to JUCE.
    return display != nullptr && *display != 0 && display::canFakeInput()
           && !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

GuiWindow::GuiWindow (juce::Component& contentToShow, juce::Point<int> screenPosition) :
    displayLock (displayLockName()), content (contentToShow), log (std::make_unique<EventLog>())
{
    jassert (canOpenWindows());
    // Blocks here, before the pointer is touched, while another program's window holds the
    // display.
    displayLock.enter (lockTimeout);

    // The pointer waits in a corner, away from the window, until a test moves it.
    const auto corner = displayCorner();
    display::movePointer (corner.x, corner.y);
    display::sync();

    // Positioned before addToDesktop so the window opens in that place.
    content.setTopLeftPosition (screenPosition);
    content.addToDesktop (0);
    content.setVisible (true);
    content.toFront (false);
    juce::Desktop::getInstance().addGlobalMouseListener (log.get());

    // Waits for a peer as well, since getPeer asserts on a null one and focusWindow needs it next.
    waitUntil ([this] { return content.isShowing() && content.getPeer() != nullptr; }, showTimeout);

    // Like a window that the user has just clicked: it has the keyboard focus, and the program counts
    // as the one in front (popup menus close themselves otherwise).
    focusWindow();
    pumpMessages (settleTime);
}

bool GuiWindow::focusWindow()
{
    auto& peer = getPeer();
    // grabFocus is retried on each poll until the peer reports focus or showTimeout passes; the
    // result says which.
    return waitUntil (
        [&peer]
        {
            if (!peer.isFocused())
                peer.grabFocus();

            return peer.isFocused();
        },
        showTimeout);
}

GuiWindow::~GuiWindow()
{
    // All three buttons are lifted whatever buttonsDown says, so the next window never starts with
    // a button stuck down.
    for (auto button : { 1, 2, 3 })
        display::setButton (button, false);

    holdKeys ({});
    moveMouseAway();
    // The listener goes before the content leaves the desktop, and the lock is released last,
    // after a settle, so the next program finds a quiet display.
    juce::Desktop::getInstance().removeGlobalMouseListener (log.get());
    content.removeFromDesktop();
    pumpMessages (settleTime);
    displayLock.exit();
}

juce::ComponentPeer& GuiWindow::getPeer() const
{
    auto* peer = content.getPeer();
    jassert (peer != nullptr);
    return *peer;
}

juce::Point<int> GuiWindow::toDisplay (juce::Point<float> position) const
{
    // Local point to global logical point to physical pixels, rounded for display::movePointer.
    return juce::Desktop::getInstance()
        .getDisplays()
        .logicalToPhysical (content.localPointToGlobal (position))
        .roundToInt();
}

bool GuiWindow::somethingAt (juce::Point<float> position) const
{
    const auto p = position.roundToInt();
    // getComponentAt applies hit tests, so a point inside the bounds but beside a component's body
    // counts as reaching nothing.
    return content.getLocalBounds().contains (p) && content.getComponentAt (p) != nullptr;
}

void GuiWindow::holdKeys (juce::ModifierKeys keyboardMods)
{
    const std::pair<int, display::Key> keys[] = { { juce::ModifierKeys::shiftModifier, display::Key::shift },
                                                  { juce::ModifierKeys::ctrlModifier, display::Key::control },
                                                  { juce::ModifierKeys::altModifier, display::Key::alt } };

    // Only keys whose state changes are sent, so Shift held across two calls is pressed once;
    // keysDown never keeps mouse buttons.
    for (const auto& [flag, key] : keys)
        if (keyboardMods.testFlags (flag) != keysDown.testFlags (flag))
            display::setKey (key, keyboardMods.testFlags (flag));

    keysDown = keyboardMods.withoutMouseButtons();
}

void GuiWindow::movePointerTo (juce::Point<float> position)
{
    // A pointer already there sends nothing.
    if (juce::Desktop::getMousePosition() == content.localPointToGlobal (position).roundToInt())
        return;

    const auto target = toDisplay (position);
    const auto movesBefore = log->moves;
    display::movePointer (target.x, target.y);
    display::sync();

    // JUCE hears of it when the pointer is over one of its components, or drags one.
    if (somethingAt (position) || (buttonsDown.isAnyMouseButtonDown() && pressReachedSomething))
        waitUntil (
            [&] {
                // Requires the exact target as well, since moves sent earlier may still be
                // arriving.
                return log->moves > movesBefore
                       && log->lastPosition == content.localPointToGlobal (position).roundToInt();
            },
            eventTimeout);
    else
        pumpMessages (settleTime);
}

void GuiWindow::moveMouse (juce::Point<float> position, juce::ModifierKeys mods)
{
    // The keys are held for this move only.
    holdKeys (mods);
    movePointerTo (position);
    holdKeys ({});
}

void GuiWindow::press (juce::Point<float> position, juce::ModifierKeys mods, int separateFromLastPress)
{
    // With no button given the left one is added, so Shift alone presses left with Shift.
    if (!mods.isAnyMouseButtonDown())
        mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);

    holdKeys (mods);
    movePointerTo (position);

    // A press at (20, 15) 100 ms after one at (22, 15) with a wait of 450 is 2 px away, so 350 ms
    // are pumped first and JUCE counts it as a new single click.
    if (position.getDistanceFrom (lastPress) < doubleClickDistance)
    {
        // Unsigned subtraction of the millisecond counter before the cast, so a counter wrap still
        // gives the elapsed time.
        const auto since = (int) (juce::Time::getMillisecondCounter() - lastPressTime);

        if (since < separateFromLastPress)
            pumpMessages (separateFromLastPress - since);
    }

    const auto downsBefore = log->downs;
    buttonsDown = mods.withOnlyMouseButtons();
    // Kept until the release: a drag begun on a component still reaches it away from its body, so
    // movePointerTo and releaseMouse wait for its events.
    pressReachedSomething = somethingAt (position);

    for (const auto& [flag, button] : { std::pair<int, int>{ juce::ModifierKeys::leftButtonModifier, 1 },
                                        { juce::ModifierKeys::middleButtonModifier, 2 },
                                        { juce::ModifierKeys::rightButtonModifier, 3 } })
        if (buttonsDown.testFlags (flag))
            display::setButton (button, true);

    display::sync();
    lastPress = position;
    lastPressTime = juce::Time::getMillisecondCounter();

    if (pressReachedSomething)
        waitUntil ([&] { return log->downs > downsBefore; }, eventTimeout);
    else
        pumpMessages (settleTime);
}

void GuiWindow::pressMouse (juce::Point<float> position, juce::ModifierKeys mods)
{
    press (position, mods, separateClickWait);
}

void GuiWindow::dragMouse (juce::Point<float> position, juce::ModifierKeys keyboardMods)
{
    holdKeys (keyboardMods);
    movePointerTo (position);
}

void GuiWindow::releaseMouse (juce::Point<float> position, juce::ModifierKeys keyboardMods)
{
    holdKeys (keyboardMods);
    movePointerTo (position);

    const auto upsBefore = log->ups;

    for (const auto& [flag, button] : { std::pair<int, int>{ juce::ModifierKeys::leftButtonModifier, 1 },
                                        { juce::ModifierKeys::middleButtonModifier, 2 },
                                        { juce::ModifierKeys::rightButtonModifier, 3 } })
        if (buttonsDown.testFlags (flag))
            display::setButton (button, false);

    display::sync();
    // Cleared before the wait, so later moves no longer count as a drag.
    buttonsDown = {};

    if (pressReachedSomething)
        waitUntil ([&] { return log->ups > upsBefore; }, eventTimeout);
    else
        pumpMessages (settleTime);

    // Reset so a following move that reaches nothing does not wait for an event.
    pressReachedSomething = false;
    holdKeys ({});
}

void GuiWindow::click (juce::Point<float> position, juce::ModifierKeys mods)
{
    press (position, mods, separateClickWait);
    // The release keeps the press's keyboard modifiers, so Shift is held through the whole click.
    releaseMouse (position, mods.withoutMouseButtons());
}

void GuiWindow::doubleClick (juce::Point<float> position)
{
    // The first press waits out the longer time so an earlier click cannot make this a
    // triple-click; the second passes 0 so it is never delayed and counts as the second click.
    press (position, juce::ModifierKeys::leftButtonModifier, separateDoubleClickWait);
    releaseMouse (position);
    press (position, juce::ModifierKeys::leftButtonModifier, 0);
    releaseMouse (position);
}

void GuiWindow::drag (juce::Point<float> from, juce::Point<float> to, int steps, juce::ModifierKeys keyboardMods)
{
    press (from, keyboardMods, separateClickWait);
    // From (0, 0) to (40, 0) in 8 steps the pointer visits x = 5, 10, … 40, then releases at 40;
    // zero or negative steps become one.
    steps = juce::jmax (1, steps);

    for (int i = 1; i <= steps; ++i)
        dragMouse (from + (to - from) * ((float) i / (float) steps), keyboardMods);

    releaseMouse (to, keyboardMods);
}

void GuiWindow::wheel (juce::Point<float> position, float deltaY, juce::ModifierKeys keyboardMods)
{
    holdKeys (keyboardMods);
    movePointerTo (position);

    // The display's wheel only knows notches; the event carries the delta asked for.
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    // The position goes as given, since the content is the peer's own component; pumpMessages then
    // delivers what the handler posted.
    getPeer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position,
                                juce::Time::currentTimeMillis(), details);
    pumpMessages();
    holdKeys ({});
}

void GuiWindow::moveMouseAway()
{
    const auto corner = displayCorner();
    display::movePointer (corner.x, corner.y);
    display::sync();
    // Done when JUCE sees neither the content nor one of its children under the mouse.
    waitUntil (
        [this]
        {
            auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
            return under == nullptr || !(under == &content || content.isParentOf (under));
        },
        eventTimeout);
}

bool GuiWindow::giveFocusTo (juce::Component& component)
{
    // The window is focused first; the wait then checks hasKeyboardFocus (false), true only for
    // that component itself and not one of its children.
    focusWindow();
    component.grabKeyboardFocus();
    return waitUntil ([&component] { return component.hasKeyboardFocus (false); }, showTimeout);
}

bool GuiWindow::pressKey (const juce::KeyPress& key)
{
    // The peer's answer says whether some component used the key; the pump afterwards runs any
    // asynchronous reaction.
    const auto used = getPeer().handleKeyPress (key);
    pumpMessages();
    return used;
}

void GuiWindow::type (const juce::String& text)
{
    // Each character goes as its own code with no modifiers; whether it was used is not kept.
    for (auto c : text)
        pressKey (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}
} // namespace kivane::gui
