#pragma once

// The X display with its test extension, for tests that send input through the X server.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

/** The X display with its test extension, for input that goes through the X server; its errors are
    ignored while it is open (a bare server lacks atoms that toolkits ask for). No display on a
    machine without one, or without the extension. */
struct XTestDisplay
{
    XTestDisplay()
    {
        display = XOpenDisplay (nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        if (display != nullptr && !XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
        {
            XCloseDisplay (display);
            display = nullptr;
        }

        if (display != nullptr)
            previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }

    ~XTestDisplay()
    {
        if (display == nullptr)
            return;

        XSetErrorHandler (previousHandler);
        XCloseDisplay (display);
    }

    XTestDisplay (const XTestDisplay&) = delete;
    XTestDisplay& operator= (const XTestDisplay&) = delete;

    Display* display = nullptr;
    XErrorHandler previousHandler = nullptr;
};
