#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A component in a real window, for what needs a peer: keyboard focus, the mouse-over state, hit
// tests, click counting, popup menus and tooltips. Needs a display; the test script runs the tests
// under xvfb-run, and a test skips itself when there is none:
//
//     TEST (TrayButtons, ClicksBesideTheBodyDoNotPressIt)
//     {
//         KIVANE_REQUIRE_WINDOWS();
//         kivane::TrayButton button;
//         button.setSize (74, 30);
//         int clicks = 0;
//         button.onClick = [&] { ++clicks; };
//
//         gui::GuiWindow window (button);
//         window.click ({ 20, 15 });
//         EXPECT_EQ (clicks, 1);
//     }
//
// The mouse is the display's own: the pointer moves and its buttons and the modifier keys are
// pressed through the X server, and each call returns once JUCE has received the events. So the
// framework takes its whole road: the component under the pointer, enter and exit, the mouse-over
// state (which asks the display where the pointer is), double-clicks, drags. Positions are in the
// content's coordinates. Two clicks at one place count as a double-click only through doubleClick:
// click waits out the double-click time when it must. Key presses go straight to the component with
// the keyboard focus.
//
// The window opens in front with the keyboard focus, as after a click on it (popup menus close
// themselves while their program has none). Windows of different test programs share the display
// and its pointer; a GuiWindow holds a lock on the display while it lives, so that programs running
// at once take turns.

/** Skips the current test when no window can be opened. */
#define KIVANE_REQUIRE_WINDOWS()                                                            \
    do                                                                                      \
    {                                                                                       \
        if (!::kivane::gui::GuiWindow::canOpenWindows())                                    \
            GTEST_SKIP() << "no display to open windows on (run the tests under xvfb-run)"; \
    } while (false)

namespace kivane::gui
{
class GuiWindow
{
public:
    /** True when there is a display to open windows on. */
    static bool canOpenWindows();

    /** Puts the content on the desktop at its current size and waits until its window shows. The
        content must outlive the window. */
    explicit GuiWindow (juce::Component& content, juce::Point<int> screenPosition = { 48, 48 });
    ~GuiWindow();

    juce::Component& getContent() const noexcept { return content; }
    juce::ComponentPeer& getPeer() const;

    // Mouse input. Keyboard modifiers (Shift, Ctrl, Alt) go in mods beside the mouse buttons.
    void moveMouse (juce::Point<float> position, juce::ModifierKeys mods = {});
    void pressMouse (juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    /** Moves with the pressed buttons held. */
    void dragMouse (juce::Point<float> position, juce::ModifierKeys keyboardMods = {});
    void releaseMouse (juce::Point<float> position, juce::ModifierKeys keyboardMods = {});
    void click (juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void doubleClick (juce::Point<float> position);
    /** Press at from, move to to in equal steps, release there. */
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 8, juce::ModifierKeys keyboardMods = {});
    /** One wheel event of the given vertical delta, the pointer moved to the place first. */
    void wheel (juce::Point<float> position, float deltaY, juce::ModifierKeys keyboardMods = {});
    /** Takes the pointer out of the window (the mouse-over state ends). */
    void moveMouseAway();

    // Keyboard input.
    /** Gives the component (the content or one inside it) the keyboard focus; true when it has it. */
    bool giveFocusTo (juce::Component& component);
    /** Sends a key press to the component with the keyboard focus; true when one used it. */
    bool pressKey (const juce::KeyPress& key);
    /** Sends each character of the text as a key press. */
    void type (const juce::String& text);

private:
    struct EventLog;

    juce::Point<int> toDisplay (juce::Point<float> position) const;
    bool somethingAt (juce::Point<float> position) const;
    bool focusWindow();
    void holdKeys (juce::ModifierKeys keyboardMods);
    void movePointerTo (juce::Point<float> position);
    void press (juce::Point<float> position, juce::ModifierKeys mods, int separateFromLastPress);

    juce::InterProcessLock displayLock;
    juce::Component& content;
    std::unique_ptr<EventLog> log;
    juce::ModifierKeys buttonsDown, keysDown;
    bool pressReachedSomething = false;
    juce::Point<float> lastPress{ -1000.0f, -1000.0f };
    juce::uint32 lastPressTime = 0;

    JUCE_DECLARE_NON_COPYABLE (GuiWindow)
};
} // namespace kivane::gui
