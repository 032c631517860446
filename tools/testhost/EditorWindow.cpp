#include "EditorWindow.h"

#include <cmath>

namespace kivane::host
{
namespace
{
    constexpr int showTimeoutMs = 10000;
    constexpr int settleTimeoutMs = 5000;
    constexpr int pollMs = 20;
    /** A size counts as settled once it stayed the same this long. */
    constexpr int steadyMs = 200;
    /** Time for the first paint, and for a repaint after input. */
    constexpr int paintMs = 400;
    /** Time for one step of input to arrive before the next. */
    constexpr int inputStepMs = 30;
    /** How long a click holds its button, and a key its keys, on the server's clock: quick, well
        under the 300 ms after which JUCE takes a press for a long press and the 660 ms after which
        the server repeats a key held. */
    constexpr int inputHoldMs = 80;
    /** The corner drag grabs this far inside the editor's bottom-right corner. */
    constexpr int cornerGrabInset = 5;
    constexpr int dragSteps = 12;
    /** How long a menu that just opened has to wait for a click: JUCE's menus take no click
        released within 250 ms of their opening. */
    constexpr int menuOpenGuardMs = 300;
    /** The side of the square compared to see a menu show at a point. */
    constexpr int itemSquare = 9;

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    double displayScale()
    {
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return juce::jmax (0.25, display->scale);

        return 1.0;
    }

    int toLogical (int physical) { return juce::roundToInt (physical / displayScale()); }
} // namespace

class EditorWindow::Window : public juce::DocumentWindow
{
public:
    Window (const juce::String& title, juce::Component& editorToShow) :
        juce::DocumentWindow (title, juce::Colours::black, 0, false)
    {
        // The window is the editor's size: no frame of its own, and no window manager's either
        // on a bare X server.
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editorToShow, true);
        setTopLeftPosition (0, 0);

        // The native window is made at the editor's size: one made at a default size and resized
        // before it shows can have a window manager report the old size back late, on a busy
        // machine, and the host then gives that size to the editor.
        addToDesktop();
    }

    void closeButtonPressed() override {}
};

EditorWindow::EditorWindow (std::unique_ptr<juce::AudioProcessorEditor> editorToShow, const juce::String& title,
                            ScreenConnection& screenToUse) :
    screen (screenToUse), editor (std::move (editorToShow)), window (std::make_unique<Window> (title, *editor))
{
}

EditorWindow::~EditorWindow()
{
    for (auto button : { 1, 2, 3 })
        screen.setButton (button, false);

    screen.sync();

    // The host's window goes first, then the editor (which detaches the plug-in's view), as a
    // DAW closes a plug-in window.
    window->clearContentComponent();
    window.reset();
    editor.reset();
    pump (50);
}

void EditorWindow::pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

unsigned long EditorWindow::hostWindowId() const
{
    if (auto* peer = window->getPeer())
        return static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));

    return 0;
}

juce::Rectangle<int> EditorWindow::pluginArea() const
{
    const auto state = screen.stateOf (screen.innermostChild (hostWindowId()));
    return state.viewable ? state.area : juce::Rectangle<int>();
}

juce::Result EditorWindow::show()
{
    // The pointer waits away from the window until an action moves it.
    const auto corner = screen.screenArea().getBottomRight() - juce::Point<int> (1, 1);
    screen.movePointer (corner);
    screen.sync();

    window->setVisible (true);
    window->toFront (true);

    const auto shows = [this]
    {
        const auto host = screen.stateOf (hostWindowId());
        const auto plugin = pluginArea();
        return host.viewable && !plugin.isEmpty() && plugin.getWidth() > 1 && plugin.getWidth() == host.area.getWidth()
               && plugin.getHeight() == host.area.getHeight();
    };

    for (int waited = 0; !shows(); waited += pollMs)
    {
        if (waited >= showTimeoutMs)
            return juce::Result::fail ("the editor did not show within " + juce::String (showTimeoutMs / 1000)
                                       + " seconds");

        pump (pollMs);
    }

    if (auto result = settle(); result.failed())
        return result;

    pump (paintMs);
    return juce::Result::ok();
}

juce::Result EditorWindow::settle()
{
    juce::Rectangle<int> last;
    int steadyFor = 0;

    for (int waited = 0; waited < settleTimeoutMs; waited += pollMs)
    {
        pump (pollMs);

        const auto host = screen.stateOf (hostWindowId()).area;
        const auto plugin = pluginArea();
        const auto agree =
            !plugin.isEmpty() && plugin.getWidth() == host.getWidth() && plugin.getHeight() == host.getHeight();

        if (agree && plugin == last)
            steadyFor += pollMs;
        else
            steadyFor = 0;

        last = plugin;

        if (steadyFor >= steadyMs)
            return juce::Result::ok();
    }

    return juce::Result::fail ("the editor's window did not settle at one size within "
                               + juce::String (settleTimeoutMs / 1000) + " seconds");
}

juce::Result EditorWindow::resizeTo (juce::Point<int> size)
{
    editor->setSize (toLogical (size.x), toLogical (size.y));
    return settle();
}

void EditorWindow::movePointer (juce::Point<int> from, juce::Point<int> to, int steps)
{
    for (int step = 1; step <= steps; ++step)
    {
        const auto t = static_cast<float> (step) / static_cast<float> (steps);
        screen.movePointer (from + ((to - from).toFloat() * t).roundToInt());
        screen.sync();
        pump (inputStepMs);
    }
}

juce::Result EditorWindow::dragCorner (juce::Point<int> distance)
{
    const auto area = pluginArea();

    if (area.isEmpty())
        return juce::Result::fail ("the editor is not showing");

    const auto grab = area.getBottomRight() - juce::Point<int> (cornerGrabInset, cornerGrabInset);

    if (!screen.screenArea().contains (grab))
        return juce::Result::fail ("the editor's corner is off the screen (the editor is "
                                   + juce::String (area.getWidth()) + " x " + juce::String (area.getHeight())
                                   + ", the screen " + juce::String (screen.screenArea().getWidth()) + " x "
                                   + juce::String (screen.screenArea().getHeight()) + ")");

    screen.movePointer (grab - juce::Point<int> (1, 1));
    screen.sync();
    pump (inputStepMs);
    movePointer (grab - juce::Point<int> (1, 1), grab, 1);

    screen.setButton (1, true);
    screen.sync();
    pump (inputStepMs);

    movePointer (grab, grab + distance, dragSteps);

    screen.setButton (1, false);
    screen.sync();
    pump (inputStepMs);

    if (auto result = settle(); result.failed())
        return result;

    pump (paintMs);
    return juce::Result::ok();
}

juce::Result EditorWindow::onScreen (juce::Point<int> layoutPoint, juce::Point<int>& screenPoint) const
{
    const auto area = pluginArea();

    if (area.isEmpty())
        return juce::Result::fail ("the editor is not showing");

    // The editor scales its layout uniformly to the window's width.
    const auto scale = area.getWidth() / static_cast<double> (editorLayoutWidth);
    screenPoint = area.getPosition()
                  + juce::Point<int> (static_cast<int> (std::floor ((layoutPoint.x + 0.5) * scale)),
                                      static_cast<int> (std::floor ((layoutPoint.y + 0.5) * scale)));

    if (!area.contains (screenPoint) || !screen.screenArea().contains (screenPoint))
        return juce::Result::fail ("the point " + layoutPoint.toString() + " is "
                                   + (area.contains (screenPoint) ? "off the screen" : "outside the editor"));

    return juce::Result::ok();
}

juce::Result EditorWindow::click (juce::Point<int> layoutPoint, juce::Point<int>& clickedAt, int button)
{
    if (auto result = onScreen (layoutPoint, clickedAt); result.failed())
        return result;

    screen.movePointer (clickedAt + juce::Point<int> (2, 2));
    screen.sync();
    pump (inputStepMs);
    movePointer (clickedAt + juce::Point<int> (2, 2), clickedAt, 2);

    // A window manager that focuses the host's window on the click may get to it before the
    // plug-in handles the click, or after: on a busy machine, both. It stamps the change with the
    // click's time (here one taken just before the press).
    const auto clickTime = busy ? screen.serverTime() : 0;

    if (busy)
        screen.focus (hostWindowId(), clickTime);

    screen.setButton (button, true);
    screen.sync();

    if (busy)
    {
        // Nothing is handled until the release has gone through the server (a window manager
        // that holds the click lets it go once it has seen it); once the click is handled, the
        // host's window takes the focus again.
        screen.setButton (button, false);
        screen.sync();

        for (int waited = 0; screen.anyButtonDown(); waited += pollMs)
        {
            if (waited >= showTimeoutMs)
                return juce::Result::fail ("the click at " + layoutPoint.toString() + " was held for "
                                           + juce::String (showTimeoutMs / 1000) + " seconds");

            juce::Thread::sleep (pollMs);
        }

        pump (paintMs);
        screen.focus (hostWindowId(), clickTime);
        screen.sync();
    }
    else
    {
        // The release goes at once, for the server to pass on after the click's hold: a quick
        // click however long the plug-in takes over the press meanwhile.
        screen.setButton (button, false, inputHoldMs);
        screen.flush();
        pump (inputStepMs * 2);
        screen.sync();
    }

    pump (paintMs);
    return juce::Result::ok();
}

juce::Image EditorWindow::captureAround (juce::Point<int> layoutPoint) const
{
    juce::Point<int> at;

    if (onScreen (layoutPoint, at).failed())
        return {};

    return screen.capture (juce::Rectangle<int> (itemSquare, itemSquare).withCentre (at));
}

juce::Result EditorWindow::clickMenuItem (juce::Point<int> layoutPoint, const juce::Image& shownBefore,
                                          juce::Point<int>& clickedAt)
{
    if (auto result = onScreen (layoutPoint, clickedAt); result.failed())
        return result;

    if (!shownBefore.isValid())
        return juce::Result::fail ("a menu item's click at " + layoutPoint.toString()
                                   + " follows the step that opens its menu");

    const auto shows = [&]
    {
        const auto now = captureAround (layoutPoint);
        return now.isValid() && shownBefore.isValid() && !samePixels (now, shownBefore);
    };

    for (int waited = 0; !shows(); waited += pollMs)
    {
        if (waited >= showTimeoutMs)
            return juce::Result::fail ("no menu showed at " + layoutPoint.toString() + " within "
                                       + juce::String (showTimeoutMs / 1000) + " seconds");

        pump (pollMs);
    }

    pump (menuOpenGuardMs);
    return click (layoutPoint, clickedAt);
}

juce::Result EditorWindow::pressKeys (const KeyChord& chord)
{
    // The keys go to the window under the pointer inside the focused one: the plug-in's. The
    // pointer stays where a click left it, or comes in at the editor's top-left corner.
    if (const auto area = pluginArea(); !area.isEmpty() && !area.contains (screen.pointerPosition()))
    {
        screen.movePointer (area.getTopLeft() + juce::Point<int> (cornerGrabInset, cornerGrabInset));
        screen.sync();
        pump (inputStepMs);
    }

    juce::StringArray held;

    if (chord.control)
        held.add ("Control_L");

    if (chord.shift)
        held.add ("Shift_L");

    if (chord.alt)
        held.add ("Alt_L");

    held.add (chord.keySymbol);

    juce::StringArray pressed;
    auto result = juce::Result::ok();

    for (const auto& key : held)
    {
        if (!screen.setKey (key, true))
        {
            result = juce::Result::fail ("the display's keyboard has no key " + key);
            break;
        }

        pressed.add (key);
    }

    // The releases go with the presses, the first held back by the server for the keys' hold, as
    // with a click: the keys are as short however long the plug-in takes over them.
    for (int i = pressed.size(); --i >= 0;)
        screen.setKey (pressed[i], false, i == pressed.size() - 1 ? inputHoldMs : 0);

    screen.flush();
    pump (inputStepMs);
    screen.sync();
    pump (paintMs);
    return result;
}

juce::Image EditorWindow::capture() const { return screen.capture (screen.stateOf (hostWindowId()).area); }
} // namespace kivane::host
