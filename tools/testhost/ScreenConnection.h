#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace kivane::host
{
/** The tool's own connection to the X display: where windows are on the screen, made-up input
    sent through the server's test extension (XTest) as a person's would be, and what the server
    shows on the screen. Positions and sizes are in the display's pixels.

    It is opened before JUCE connects. JUCE sets window-manager properties on every window it
    opens, naming them with atoms that it looks up but never creates; a window manager creates
    them, and on a server without one (xvfb-run) the window would be refused. So the connection
    creates them and stays open while the tool runs (a server drops its atoms when its last client
    leaves). */
class ScreenConnection
{
public:
    ScreenConnection();
    ~ScreenConnection();

    /** True when the display is open and takes made-up input. */
    bool isUsable() const noexcept;

    /** The whole screen. */
    juce::Rectangle<int> screenArea() const;

    /** Where the window is on the screen, and whether it is mapped and all its parents too. */
    struct WindowState
    {
        juce::Rectangle<int> area;
        bool viewable = false;
    };

    WindowState stateOf (unsigned long window) const;

    /** The innermost window inside this one: its largest mapped child, and that child's, and so
        on down (0 when it has none). A host window holds the plug-in's window this way. */
    unsigned long innermostChild (unsigned long window) const;

    void movePointer (juce::Point<int> position);
    juce::Point<int> pointerPosition() const;
    /** Whether the server has a button of the pointer down (a window manager that holds a click
        until it has handled it keeps its release from the server until then). */
    bool anyButtonDown() const;
    /** Button 1 is the left one. With a delay, the server passes the change on that long after
        what was sent before it: the server stamps the events it passes on, so a click or a key
        held that long lasts that long whatever this program does meanwhile (see flush). */
    void setButton (int button, bool down, int delayMilliseconds = 0);
    /** Presses or releases the key of this key symbol name (z, Escape, Control_L); false when the
        keyboard has no such key. */
    bool setKey (const juce::String& keySymbol, bool down, int delayMilliseconds = 0);

    /** The server's time now (0 without a display). */
    unsigned long serverTime() const;

    /** Gives a window the keyboard focus, as a window manager does, stamped with a server time (0:
        the time the server handles it). */
    void focus (unsigned long window, unsigned long time = 0);

    /** Returns once the server has handled everything sent so far. */
    void sync();
    /** Sends what was asked for so far, without waiting for the server. */
    void flush();

    /** What the screen shows in this area (clipped to the screen). */
    juce::Image capture (juce::Rectangle<int> area) const;

private:
    struct Native;
    std::unique_ptr<Native> native;
};
} // namespace kivane::host
