// Kept apart from the JUCE sources that use it because of the X headers' macros: JUCE's headers
// come first, the X headers after them.

#include "ScreenConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <initializer_list>

namespace kivane::host
{
namespace
{
    /** The shift and width of a colour mask of the screen's visual (0x00ff0000: 16 and 8). */
    struct Channel
    {
        // Shifts the mask right until its lowest bit is set, counting the steps; what remains is
        // the channel's largest value. For example, 0x0000f800 gives shift 11 and max 0x1f. A zero
        // mask is returned from first, because the loop would otherwise never find a set bit, and
        // it leaves shift 0 and max 0.
        explicit Channel (unsigned long mask)
        {
            if (mask == 0)
                return;

            while ((mask & 1u) == 0)
            {
                mask >>= 1;
                ++shift;
            }

            max = mask;
        }

        juce::uint8 read (unsigned long pixel) const
        {
            if (max == 0)
                return 0;

            // Scales the channel to 0..255. For a 5-bit channel (max 31), a value of 31 gives
            // 31*255/31 = 255 and a value of 16 gives 16*255/31 = 131.
            return static_cast<juce::uint8> (((pixel >> shift) & max) * 255u / max);
        }

        int shift = 0;
        unsigned long max = 0;
    };
} // namespace

// Keeps the Xlib types out of the header, which includes no X headers.
struct ScreenConnection::Native
{
    Display* display = nullptr;
    bool hasTestExtension = false;
    /** A window of the connection's own, unmapped, whose property changes tell the server's time. */
    Window clock = 0;
};

ScreenConnection::ScreenConnection() : native (std::make_unique<Native>())
{
    // When DISPLAY is unset or empty, display stays null. Every method then checks for that and
    // returns an empty value or does nothing. XOpenDisplay(nullptr) reads DISPLAY itself.
    const auto* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return;

    native->display = XOpenDisplay (nullptr);

    if (native->display == nullptr)
        return;

    // Passing False for only-if-exists makes the server create each atom that is missing. The
    // returned atoms are not needed: only their existence matters.
    for (const auto* atom :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE" })
        XInternAtom (native->display, atom, False);

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    native->hasTestExtension = XTestQueryExtension (native->display, &eventBase, &errorBase, &major, &minor) == True;
    // Waits until the server has created the atoms, so they exist before this constructor returns.
    XSync (native->display, False);
}

ScreenConnection::~ScreenConnection()
{
    if (native->display != nullptr)
        XCloseDisplay (native->display);
}

bool ScreenConnection::isUsable() const noexcept { return native->display != nullptr && native->hasTestExtension; }

juce::Rectangle<int> ScreenConnection::screenArea() const
{
    if (native->display == nullptr)
        return {};

    const auto screen = DefaultScreen (native->display);
    return { DisplayWidth (native->display, screen), DisplayHeight (native->display, screen) };
}

ScreenConnection::WindowState ScreenConnection::stateOf (unsigned long window) const
{
    WindowState state;

    if (native->display == nullptr || window == 0)
        return state;

    XWindowAttributes attributes{};

    // A zero status means the window could not be queried (for example, it no longer exists). The
    // default state then holds an empty area and viewable false.
    if (XGetWindowAttributes (native->display, static_cast<Window> (window), &attributes) == 0)
        return state;

    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent. Translating the window's origin to
    // the root window gives its position on the screen.
    XTranslateCoordinates (native->display, static_cast<Window> (window), DefaultRootWindow (native->display), 0, 0, &x,
                           &y, &child);

    state.area = { x, y, attributes.width, attributes.height };
    state.viewable = attributes.map_state == IsViewable;
    return state;
}

unsigned long ScreenConnection::innermostChild (unsigned long window) const
{
    if (native->display == nullptr)
        return 0;

    unsigned long innermost = 0;

    // Walks down one level per pass. The walk stops at the first level with no mapped child of
    // positive area, so innermost stays 0 when the starting window itself has none.
    for (auto current = static_cast<Window> (window); current != 0;)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (native->display, current, &root, &parent, &children, &count) == 0)
            break;

        // Toolkits keep small helper windows beside the real one: the largest mapped child it is.
        Window largest = 0;
        long largestArea = 0;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};

            if (XGetWindowAttributes (native->display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable
                && static_cast<long> (attributes.width) * attributes.height > largestArea)
            {
                largest = children[i];
                largestArea = static_cast<long> (attributes.width) * attributes.height;
            }
        }

        // XQueryTree allocates the children list, so it is freed here on each pass.
        if (children != nullptr)
            XFree (children);

        current = largest;

        if (current != 0)
            innermost = current;
    }

    return innermost;
}

void ScreenConnection::movePointer (juce::Point<int> position)
{
    if (isUsable())
        XTestFakeMotionEvent (native->display, -1, position.x, position.y, CurrentTime);
}

juce::Point<int> ScreenConnection::pointerPosition() const
{
    if (native->display == nullptr)
        return {};

    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer (native->display, DefaultRootWindow (native->display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return { rootX, rootY };
}

bool ScreenConnection::anyButtonDown() const
{
    if (native->display == nullptr)
        return false;

    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer (native->display, DefaultRootWindow (native->display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    // Buttons 4 and 5 are the scroll-wheel buttons, so a scroll held down also counts.
    return (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
}

void ScreenConnection::setButton (int button, bool down, int delayMilliseconds)
{
    if (isUsable())
        XTestFakeButtonEvent (native->display, static_cast<unsigned int> (button), down ? True : False,
                              static_cast<unsigned long> (delayMilliseconds));
}

bool ScreenConnection::setKey (const juce::String& keySymbol, bool down, int delayMilliseconds)
{
    if (!isUsable())
        return false;

    // An unknown name gives NoSymbol. A known symbol that no key on the current keyboard map
    // produces gives keycode 0. Both cases return false before anything is sent.
    const auto symbol = XStringToKeysym (keySymbol.toRawUTF8());

    if (symbol == NoSymbol)
        return false;

    const auto code = XKeysymToKeycode (native->display, symbol);

    if (code == 0)
        return false;

    XTestFakeKeyEvent (native->display, code, down ? True : False, static_cast<unsigned long> (delayMilliseconds));
    return true;
}

unsigned long ScreenConnection::serverTime() const
{
    auto* display = native->display;

    if (display == nullptr)
        return 0;

    // Created on the first call and reused. The window is never mapped. It selects only property
    // changes, so the wait below sees only the events this method causes.
    if (native->clock == 0)
    {
        native->clock = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput (display, native->clock, PropertyChangeMask);
    }

    const auto atom = XInternAtom (display, "KIVANE_HOST_TIME", False);
    // Appending zero items leaves the property's value as it is, but the server still sends a
    // PropertyNotify. That event carries the server's timestamp.
    XChangeProperty (display, native->clock, atom, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent event{};
    // Blocks until that event arrives; XWindowEvent sends the pending requests before it waits.
    XWindowEvent (display, native->clock, PropertyChangeMask, &event);
    return event.xproperty.time;
}

void ScreenConnection::focus (unsigned long window, unsigned long time)
{
    // RevertToParent sends the focus to the window's parent if this window becomes unviewable. A
    // time of 0 is CurrentTime.
    if (native->display != nullptr && window != 0)
        XSetInputFocus (native->display, static_cast<Window> (window), RevertToParent, static_cast<Time> (time));
}

void ScreenConnection::sync()
{
    if (native->display != nullptr)
        XSync (native->display, False);
}

void ScreenConnection::flush()
{
    if (native->display != nullptr)
        XFlush (native->display);
}

juce::Image ScreenConnection::capture (juce::Rectangle<int> area) const
{
    // Clipping comes first. On a 1920x1080 screen, the area (1900, 0, 100, 50) becomes (1900, 0,
    // 20, 50); an area wholly off the screen becomes empty and returns a null image.
    area = area.getIntersection (screenArea());

    if (native->display == nullptr || area.isEmpty())
        return {};

    auto* image = XGetImage (native->display, DefaultRootWindow (native->display), area.getX(), area.getY(),
                             static_cast<unsigned int> (area.getWidth()), static_cast<unsigned int> (area.getHeight()),
                             AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    const Channel red (image->red_mask), green (image->green_mask), blue (image->blue_mask);
    // The image is not cleared, because every pixel is written below. Colour(r, g, b) makes each
    // pixel opaque.
    juce::Image result (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);

    {
        // The bitmap data is scoped so it is released before the image is returned.
        const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // XGetPixel handles any depth and byte order, which is why the masks are decoded
                // per channel rather than the bytes being copied.
                const auto pixel = XGetPixel (image, x, y);
                pixels.setPixelColour (x, y, juce::Colour (red.read (pixel), green.read (pixel), blue.read (pixel)));
            }
        }
    }

    // Frees both the XImage and the pixel data that XGetImage allocated.
    XDestroyImage (image);
    return result;
}
} // namespace kivane::host
