// The X display for test windows. Kept apart from the JUCE sources because of the X headers'
// macros.
//
// JUCE sets and reads window-manager properties (WM_PROTOCOLS, WM_STATE) on every window it opens,
// naming them with atoms that it looks up when it connects but never creates. A window manager
// creates them; on an X server without one (xvfb-run) they are missing, and the server refuses the
// window with a fatal BadAtom error. So they are created here, before main() and so before JUCE
// connects, and this connection stays open for the life of the program: an X server drops its
// atoms when its last client leaves. The same connection sends the made-up input.

#include "support/GuiDisplay.h"

#include <cstdlib>
#include <initializer_list>

#if defined(__linux__)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace kivane::gui::display
{
namespace
{
    struct Connection
    {
        Connection()
        {
#if defined(__linux__)
            const auto* name = std::getenv ("DISPLAY");

            if (name == nullptr || *name == 0)
                return;

            display = XOpenDisplay (nullptr);

            if (display == nullptr)
                return;

            for (const auto* atom :
                 { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE" })
                XInternAtom (display, atom, False);

            int eventBase = 0, errorBase = 0, major = 0, minor = 0;
            hasTestExtension = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) == True;
            XSync (display, False);
#endif
        }

        ~Connection()
        {
#if defined(__linux__)
            if (display != nullptr)
                XCloseDisplay (display);
#endif
        }

        Connection (const Connection&) = delete;
        Connection& operator= (const Connection&) = delete;

#if defined(__linux__)
        Display* display = nullptr;
#endif
        bool hasTestExtension = false;
    };

    const Connection connection;
} // namespace

bool canFakeInput() { return connection.hasTestExtension; }

void movePointer (int x, int y)
{
#if defined(__linux__)
    if (canFakeInput())
        XTestFakeMotionEvent (connection.display, -1, x, y, CurrentTime);
#endif
}

void setButton (int button, bool down)
{
#if defined(__linux__)
    if (canFakeInput())
        XTestFakeButtonEvent (connection.display, (unsigned int) button, down ? True : False, CurrentTime);
#endif
}

void setKey (Key key, bool down)
{
#if defined(__linux__)
    if (!canFakeInput())
        return;

    const auto symbol = (KeySym) (key == Key::shift ? XK_Shift_L : key == Key::control ? XK_Control_L : XK_Alt_L);
    const auto code = XKeysymToKeycode (connection.display, symbol);

    if (code != 0)
        XTestFakeKeyEvent (connection.display, code, down ? True : False, CurrentTime);
#endif
}

void sync()
{
#if defined(__linux__)
    if (connection.display != nullptr)
        XSync (connection.display, False);
#endif
}
} // namespace kivane::gui::display
