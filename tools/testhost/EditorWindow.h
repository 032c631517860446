#pragma once

#include "HostOptions.h"
#include "ScreenConnection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kivane::host
{
/** A plug-in's editor in a top-level window of the host, as a DAW shows it: the host's window
    holds the host's editor component, which embeds the plug-in's own window. The window follows
    the editor's size, whether the host or the plug-in changes it.

    Everything is seen and done through the X server: where the plug-in's window is, its size,
    the mouse and the keys, and the pixels. Each call returns once the display and both sides'
    message loops have settled. Sizes and positions are in the display's pixels. */
class EditorWindow
{
public:
    /** The editor's logical width, which --click points are given in. The editor lays out its
        content at this width and scales it to the window's width. */
    static constexpr int editorLayoutWidth = 1060;

    EditorWindow (std::unique_ptr<juce::AudioProcessorEditor> editor, const juce::String& title,
                  ScreenConnection& screen);

    /** Clicks as a busy machine meets them: no event is handled from a click's press until its
        release has gone through the X server (and a window manager that holds the click), and
        the host's window takes the focus before the click and again once it is handled,
        stamped with the click's time, as a window manager that focuses a window on a click does
        when it gets to it before the plug-in handles the click or after. */
    void setBusy (bool shouldBeBusy) { busy = shouldBeBusy; }
    ~EditorWindow();

    /** Puts the window on the screen and waits until the plug-in's window shows in it. */
    juce::Result show();

    /** The plug-in's window on the screen. */
    juce::Rectangle<int> pluginArea() const;

    /** The host sizes the editor, as when the user drags the DAW window's frame; the plug-in may
        adjust the size it is given. */
    juce::Result resizeTo (juce::Point<int> size);

    /** Drags the editor's bottom-right corner by this distance with the mouse. */
    juce::Result dragCorner (juce::Point<int> distance);

    /** A click of this button (1 the left one, 3 the right one) at a point of the editor's layout;
        gives where it went on the screen. */
    juce::Result click (juce::Point<int> layoutPoint, juce::Point<int>& clickedAt, int button = 1);

    /** A small square of what the X server shows around a point of the editor's layout (invalid
        when the point is outside the editor or off the screen). */
    juce::Image captureAround (juce::Point<int> layoutPoint) const;

    /** A left click on an item of a menu that the step before opened, as a person clicks what
        they see: waits until the menu shows at the point (the square around it differs from
        `shownBefore`, taken before that step), and then as long as a menu ignores a click for
        once it opened, and clicks. */
    juce::Result clickMenuItem (juce::Point<int> layoutPoint, const juce::Image& shownBefore,
                                juce::Point<int>& clickedAt);

    /** Presses the key with its modifiers, then releases them all. */
    juce::Result pressKeys (const KeyChord& chord);

    /** What the X server shows in the window's area (the part that is on the screen). */
    juce::Image capture() const;

private:
    class Window;

    unsigned long hostWindowId() const;
    /** Runs both message loops for a while. */
    static void pump (int milliseconds);
    /** Waits until the window and the plug-in's window agree on a size that stays the same. */
    juce::Result settle();
    /** Where a point of the editor's layout is on the screen, or a failure when it is not. */
    juce::Result onScreen (juce::Point<int> layoutPoint, juce::Point<int>& screenPoint) const;
    /** Moves the pointer in steps, letting each step arrive. */
    void movePointer (juce::Point<int> from, juce::Point<int> to, int steps);

    ScreenConnection& screen;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Window> window;
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE (EditorWindow)
};
} // namespace kivane::host
