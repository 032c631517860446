// The VST3 module's editor as a Linux host shows it, through the VST3 interfaces alone: the view
// made by the edit controller, embedded in a window of the host's on the X display, with a frame
// whose run loop the host turns (the plug-in's descriptors and timers), and input through the X
// server. The host's size checks and changes of scale at the content scales a desktop may set,
// and the gestures a host records when it closes the editor during a drag.

#include "ConnectedPlugin.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "support/XTestDisplay.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using kivane::testing::ConnectedPlugin;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;
using Steinberg::tresult;
using Steinberg::ViewRect;

bool sameIid (const Steinberg::TUID a, const Steinberg::TUID b)
{
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}

/** The module, loaded and entered as a host does, and left when the test ends. */
struct Vst3Module
{
    Vst3Module()
    {
        library = dlopen (KIVANE_VST3_LIBRARY, RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        const auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit"));
        const auto getFactory =
            reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (dlsym (library, "GetPluginFactory"));

        if (entry != nullptr && moduleExit != nullptr && getFactory != nullptr && entry (library))
        {
            entered = true;
            factory = getFactory();
        }
    }

    ~Vst3Module()
    {
        if (factory != nullptr)
            factory->release();

        if (entered)
            moduleExit();

        // The library stays loaded for the rest of the process: the framework's statics in it keep
        // what the editor's windows made (its display connection, its fonts), which a leak checker
        // would report once the library is gone.
    }

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    /** An instance of the factory's first class of this category, asked for by this interface. */
    template <typename Interface>
    Interface* create (const char* category, const Steinberg::TUID iid) const
    {
        for (Steinberg::int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info{};
            void* object = nullptr;

            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
                return factory->createInstance (info.cid, iid, &object) == kResultOk ? static_cast<Interface*> (object)
                                                                                     : nullptr;
        }

        return nullptr;
    }

    void* library = nullptr;
    bool (*moduleExit)() = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
};

/** The host's component handler: the edits the controller reports, in order. */
class EditRecorder final : public Steinberg::Vst::IComponentHandler
{
public:
    struct Edit
    {
        char kind; // 'b'egin, 'p'erform or 'e'nd
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;
    };

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override
    {
        if (sameIid (queried, Steinberg::FUnknown_iid) || sameIid (queried, Steinberg::Vst::IComponentHandler_iid))
        {
            *object = static_cast<Steinberg::Vst::IComponentHandler*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // Owned by the test, which outlives every plug-in object.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override { return record ('b', id, 0.0); }
    tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        return record ('p', id, value);
    }
    tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override { return record ('e', id, 0.0); }
    tresult PLUGIN_API restartComponent (Steinberg::int32) override { return kResultOk; }

    /** The edits of one parameter as letters, e.g. "bppe". */
    std::string kindsOf (Steinberg::Vst::ParamID id) const
    {
        std::string kinds;

        for (const auto& edit : edits)
            if (edit.id == id)
                kinds += edit.kind;

        return kinds;
    }

    std::vector<Edit> edits;

private:
    tresult record (char kind, Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)
    {
        edits.push_back ({ kind, id, value });
        return kResultOk;
    }
};

/** The host's frame around the view: it resizes the host's window when the view asks, and its run
    loop calls the plug-in's descriptor handlers and timers when the test pumps it. */
class HostFrame final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    HostFrame (Display* displayToUse, Window windowToUse) : display (displayToUse), window (windowToUse) {}

    tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override
    {
        if (sameIid (queried, Steinberg::FUnknown_iid) || sameIid (queried, Steinberg::IPlugFrame_iid))
            *object = static_cast<Steinberg::IPlugFrame*> (this);
        else if (sameIid (queried, Steinberg::Linux::IRunLoop_iid))
            *object = static_cast<Steinberg::Linux::IRunLoop*> (this);
        else
            *object = nullptr;

        return *object != nullptr ? kResultOk : Steinberg::kNoInterface;
    }

    // Owned by the test, which outlives every view.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return Steinberg::kInvalidArgument;

        XResizeWindow (display, window, static_cast<unsigned> (newSize->getWidth()),
                       static_cast<unsigned> (newSize->getHeight()));
        XSync (display, False);
        return view->onSize (newSize);
    }

    tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                             Steinberg::Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return Steinberg::kInvalidArgument;

        handlers.emplace_back (handler, fd);
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        const auto before = handlers.size();
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                        [handler] (const auto& entry) { return entry.first == handler; }),
                        handlers.end());
        return handlers.size() != before ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                      Steinberg::Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return Steinberg::kInvalidArgument;

        timers.push_back ({ handler, std::chrono::milliseconds (milliseconds), Clock::now() });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        const auto before = timers.size();
        timers.erase (std::remove_if (timers.begin(), timers.end(),
                                      [handler] (const Timer& timer) { return timer.handler == handler; }),
                      timers.end());
        return timers.size() != before ? kResultTrue : kResultFalse;
    }

    /** Turns the run loop for this long: each ready descriptor's handler, each timer when due (with
        0, whatever is ready now). */
    void pump (int milliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

        do
        {
            // Handlers may be registered again from inside a call: each turn works on a copy.
            const auto ready = handlers;
            std::vector<pollfd> fds;

            for (const auto& entry : ready)
                fds.push_back ({ entry.second, POLLIN, 0 });

            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - Clock::now()).count();
            poll (fds.data(), fds.size(), static_cast<int> (std::clamp<long long> (left, 0, 5)));

            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0 && isRegistered (ready[i]))
                    ready[i].first->onFDIsSet (ready[i].second);

            for (auto* handler : timerHandlers())
            {
                // Looked up again: a timer's call may take another timer away.
                const auto timer = std::find_if (timers.begin(), timers.end(),
                                                 [handler] (const Timer& t) { return t.handler == handler; });

                if (timer == timers.end() || Clock::now() < timer->last + timer->interval)
                    continue;

                timer->last = Clock::now();
                handler->onTimer();
            }
        } while (Clock::now() < end);
    }

private:
    using Clock = std::chrono::steady_clock;
    using Handler = std::pair<Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor>;

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point last;
    };

    std::vector<Steinberg::Linux::ITimerHandler*> timerHandlers() const
    {
        std::vector<Steinberg::Linux::ITimerHandler*> found;

        for (const auto& timer : timers)
            found.push_back (timer.handler);

        return found;
    }

    bool isRegistered (const Handler& entry) const
    {
        return std::find (handlers.begin(), handlers.end(), entry) != handlers.end();
    }

    Display* display;
    Window window;
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

/** The editor's view in a window of the host's at the screen's top left, as a Linux host shows it:
    createView, setFrame, a window of the view's size, attached. Removed and released when it goes,
    then the window goes. */
class EmbeddedView
{
public:
    EmbeddedView (Display* displayToUse, Steinberg::Vst::IEditController& controller) : display (displayToUse)
    {
        view = controller.createView (Steinberg::Vst::ViewType::kEditor);

        if (view == nullptr)
            return;

        ViewRect size{};
        view->getSize (&size);
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0,
                                      static_cast<unsigned> (std::max (1, size.getWidth())),
                                      static_cast<unsigned> (std::max (1, size.getHeight())), 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);

        frame.emplace (display, window);
        view->setFrame (&*frame);
        attached = view->isPlatformTypeSupported (Steinberg::kPlatformTypeX11EmbedWindowID) == kResultTrue
                   && view->attached (reinterpret_cast<void*> (window), Steinberg::kPlatformTypeX11EmbedWindowID)
                          == kResultTrue;
        frame->pump (300);
    }

    ~EmbeddedView() { close(); }

    EmbeddedView (const EmbeddedView&) = delete;
    EmbeddedView& operator= (const EmbeddedView&) = delete;

    /** What a host does when the user closes the editor's window. */
    void close()
    {
        if (view != nullptr)
        {
            if (attached)
                view->removed();

            view->setFrame (nullptr);
            view->release();
            view = nullptr;
        }

        if (window != 0)
        {
            XDestroyWindow (display, window);
            XSync (display, False);
            window = 0;
        }
    }

    void pump (int milliseconds) { frame->pump (milliseconds); }

    /** The view's content scale support, as a host asks for it (the caller releases it); null when
        the view has none. */
    Steinberg::IPlugViewContentScaleSupport* contentScaling() const
    {
        Steinberg::IPlugViewContentScaleSupport* scaling = nullptr;

        if (view == nullptr
            || view->queryInterface (Steinberg::IPlugViewContentScaleSupport_iid, reinterpret_cast<void**> (&scaling))
                   != kResultOk)
            return nullptr;

        return scaling;
    }

    /** What a host does when the user resizes its window: the window first, then the view. */
    tresult resize (ViewRect size)
    {
        XResizeWindow (display, window, static_cast<unsigned> (size.getWidth()),
                       static_cast<unsigned> (size.getHeight()));
        XSync (display, False);
        return view->onSize (&size);
    }

    void moveTo (int x, int y)
    {
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XSync (display, False);
        pump (30);
    }

    void button (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XSync (display, False);
        pump (50);
    }

    /** Moves the pointer from (x, y) by this distance in steps, as a drag does with the button held. */
    void dragBy (int x, int y, int dx, int dy)
    {
        constexpr int steps = 10;

        for (int i = 1; i <= steps; ++i)
            moveTo (x + dx * i / steps, y + dy * i / steps);
    }

    Display* display;
    Steinberg::IPlugView* view = nullptr;
    Window window = 0;
    std::optional<HostFrame> frame;
    bool attached = false;
};

/** The plug-in's two classes, connected, with the recorder as the controller's handler. */
struct HostedPlugin
{
    explicit HostedPlugin (const Vst3Module& module) :
        plugin (module.create<Steinberg::Vst::IComponent> (kVstAudioEffectClass, Steinberg::Vst::IComponent_iid),
                module.create<Steinberg::Vst::IEditController> (kVstComponentControllerClass,
                                                                Steinberg::Vst::IEditController_iid))
    {
        if (plugin.controller != nullptr)
            plugin.controller->setComponentHandler (&recorder);
    }

    EditRecorder recorder; // outlives the plug-in's classes
    ConnectedPlugin plugin;
};

std::string text (const ViewRect& r) { return std::to_string (r.getWidth()) + " x " + std::to_string (r.getHeight()); }

bool sameRect (const ViewRect& a, const ViewRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

//==============================================================================
// A host that lets the user resize the editor asks checkSizeConstraint for the nearest size the
// editor takes, resizes its window to it and sets it with onSize. At every content scale a Linux
// desktop may pass on (125 %, 150 %, 175 %, 250 % as well as the whole ones), and at scales below
// 1 should a host set one, whatever the host asks, the answer is answered with itself, keeps the
// editor's limits and shape, and the editor takes it as it is: getSize reads it back. A change of
// scale keeps the editor's own size: shown at the new scale, and at scale 1 (where the host's
// pixels are the editor's) read back as the size that was last shown.
TEST (VstEditorView, EverySizeAnsweredIsTakenAsItIs)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    const Vst3Module module;
    ASSERT_TRUE (module.entered) << dlerror();
    HostedPlugin hosted (module);
    ASSERT_TRUE (hosted.plugin.connected);

    EmbeddedView editor (x.display, *hosted.plugin.controller);
    ASSERT_NE (editor.view, nullptr);
    ASSERT_TRUE (editor.attached);
    ASSERT_EQ (editor.view->canResize(), kResultTrue);

    auto* scaling = editor.contentScaling();
    ASSERT_NE (scaling, nullptr);

    ViewRect own{}; // the editor's size in its own pixels, read at scale 1
    ASSERT_EQ (editor.view->getSize (&own), kResultTrue);
    EXPECT_EQ (text (own), "1060 x 624");

    // The editor's limits (742 to 2120 wide, 437 to 1248 high) and shape, in its own pixels.
    constexpr int minWidth = 742, maxWidth = 2120, minHeight = 437, maxHeight = 1248;
    constexpr float shape = 624.0f / 1060.0f;

    for (const auto scale : { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f, 0.75f, 0.5f })
    {
        SCOPED_TRACE ("content scale " + std::to_string (scale));

        // In the host's pixels: the smallest whole size that holds this many of the editor's.
        const auto shown = [scale] (int editorPixels) { return static_cast<int> (std::ceil (editorPixels * scale)); };
        const auto shownSize = [&shown] (const ViewRect& r) {
            return ViewRect{ 0, 0, shown (r.getWidth()), shown (r.getHeight()) };
        };

        ASSERT_EQ (scaling->setContentScaleFactor (scale), kResultTrue);
        editor.pump (100);
        ViewRect atScale{};
        editor.view->getSize (&atScale);
        ASSERT_EQ (text (atScale), text (shownSize (own))) << "the editor is drawn at the new scale, at its own size";

        std::set<std::pair<int, int>> answers;
        std::vector<std::string> faults;
        int asked = 0;

        for (int width = 300; width <= 2400; width += 23)
        {
            for (int height = 200; height <= 1600; height += 47)
            {
                const ViewRect size{ 0, 0, width, height };
                ++asked;
                auto answer = size;
                ASSERT_EQ (editor.view->checkSizeConstraint (&answer), kResultTrue);
                answers.insert ({ answer.getWidth(), answer.getHeight() });

                auto again = answer;
                editor.view->checkSizeConstraint (&again);

                const auto onSize = editor.resize (answer);
                ViewRect got{};
                editor.view->getSize (&got);

                // Less than one editor pixel (scale host pixels) off the shape on the side fitted to
                // the other, and one host pixel more where the scale is no whole number.
                const auto w = answer.getWidth(), h = answer.getHeight();
                const auto keepsLimitsAndShape = w >= shown (minWidth) && w <= shown (maxWidth)
                                                 && h >= shown (minHeight) && h <= shown (maxHeight)
                                                 && std::abs (static_cast<float> (h) - static_cast<float> (w) * shape)
                                                        < scale + (scale == std::floor (scale) ? 0.0f : 1.0f);

                if (!keepsLimitsAndShape || !sameRect (again, answer) || onSize != kResultTrue
                    || !sameRect (got, answer))
                    faults.push_back (text (size) + " -> " + text (answer) + ", asked again " + text (again)
                                      + ", after onSize getSize " + text (got));
            }

            editor.pump (0);
        }

        std::string examples;

        for (size_t i = 0; i < std::min<size_t> (faults.size(), 5); ++i)
            examples += "\n  " + faults[i];

        EXPECT_TRUE (faults.empty()) << faults.size() << " of " << asked << " asked sizes (" << answers.size()
                                     << " answers) do not hold, e.g." << examples;

        ViewRect last{};
        editor.view->getSize (&last);
        ASSERT_EQ (scaling->setContentScaleFactor (1.0f), kResultTrue);
        editor.pump (100);
        editor.view->getSize (&own);
        EXPECT_EQ (text (shownSize (own)), text (last))
            << "the editor's size at scale 1 (" << text (own) << ") is the one it showed at this scale";
    }

    scaling->release();
}

//==============================================================================
// A desktop's scale changes while the editor is open (its window goes to a screen at another
// scale): the editor keeps its own size, drawn at each new scale as the smallest whole host size
// that holds it, and back at scale 1 it is as it was. The smallest editor is no whole number of
// host pixels at any of the fractional scales.
TEST (VstEditorView, ContentScaleChangesKeepTheEditorsOwnSize)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    const Vst3Module module;
    ASSERT_TRUE (module.entered) << dlerror();
    HostedPlugin hosted (module);
    ASSERT_TRUE (hosted.plugin.connected);

    EmbeddedView editor (x.display, *hosted.plugin.controller);
    ASSERT_NE (editor.view, nullptr);
    ASSERT_TRUE (editor.attached);

    auto* scaling = editor.contentScaling();
    ASSERT_NE (scaling, nullptr);

    for (const auto& asked : { ViewRect{ 0, 0, 1, 1 }, ViewRect{ 0, 0, 1500, 900 } })
    {
        auto own = asked;
        ASSERT_EQ (editor.view->checkSizeConstraint (&own), kResultTrue);
        ASSERT_EQ (editor.resize (own), kResultTrue);
        SCOPED_TRACE ("editor of " + text (own));

        for (const auto scale : { 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f, 1.0f })
        {
            ASSERT_EQ (scaling->setContentScaleFactor (scale), kResultTrue);
            editor.pump (0);

            const ViewRect expected{ 0, 0, static_cast<int> (std::ceil (own.getWidth() * scale)),
                                     static_cast<int> (std::ceil (own.getHeight() * scale)) };
            ViewRect shown{};
            editor.view->getSize (&shown);
            EXPECT_EQ (text (shown), text (expected)) << "at content scale " << scale;
        }
    }

    scaling->release();
}

//==============================================================================
// The host closes the editor while the mouse is still down on the Pan knob: a host that records
// automation hears the gesture end. Opened again, the editor takes a drag on the knob at once.
TEST (VstEditorView, ClosingTheEditorMidDragEndsTheGesture)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    const Vst3Module module;
    ASSERT_TRUE (module.entered) << dlerror();
    HostedPlugin hosted (module);
    ASSERT_TRUE (hosted.plugin.connected);
    auto* controller = hosted.plugin.controller;
    auto& recorder = hosted.recorder;

    const auto found = hosted.plugin.parameterId (u"Pan");
    ASSERT_GE (found, 0);
    const auto pan = static_cast<Steinberg::Vst::ParamID> (found);

    // The Pan knob's centre in the editor's layout, which opens at scale 1.
    constexpr int knobX = 520 + 112, knobY = 338 + 112;

    {
        EmbeddedView editor (x.display, *controller);
        ASSERT_TRUE (editor.attached);
        editor.moveTo (knobX, knobY);
        editor.button (true);
        editor.dragBy (knobX, knobY, 60, 0);
        ASSERT_EQ (recorder.kindsOf (pan).substr (0, 2), "bp") << "the drag reached the knob";

        editor.close(); // the button still down
    }

    const auto closed = recorder.kindsOf (pan);
    ASSERT_FALSE (closed.empty());
    EXPECT_EQ (std::count (closed.begin(), closed.end(), 'e'), std::count (closed.begin(), closed.end(), 'b'))
        << "Pan's edits as the editor closed: " << closed;
    EXPECT_EQ (closed.back(), 'e') << "Pan's edits as the editor closed: " << closed;

    XTestFakeButtonEvent (x.display, 1, False, CurrentTime);
    XSync (x.display, False);
    recorder.edits.clear();

    EmbeddedView editor (x.display, *controller);
    ASSERT_TRUE (editor.attached);
    const auto before = controller->getParamNormalized (pan);
    editor.moveTo (knobX, knobY);
    editor.button (true);
    editor.dragBy (knobX, knobY, -60, 0);
    const auto moved = controller->getParamNormalized (pan);
    editor.button (false);
    editor.pump (100);

    const auto reopened = recorder.kindsOf (pan);
    EXPECT_NE (moved, before) << "the first drag after reopening moves the knob; Pan's edits: " << reopened;
    ASSERT_GE (reopened.size(), 3u) << "Pan's edits: " << reopened;
    EXPECT_EQ (reopened.front(), 'b') << "Pan's edits: " << reopened;
    EXPECT_EQ (reopened.back(), 'e') << "Pan's edits: " << reopened;
    EXPECT_EQ (reopened.find_first_not_of ('p', 1), reopened.size() - 1) << "Pan's edits: " << reopened;
}
} // namespace

int main (int argc, char** argv)
{
    // An editor that opens asks the update feed whether a check is due: here it asks a closed port
    // on this machine, never the real feed.
    ::setenv ("KIVANE_UPDATE_FEED", "http://127.0.0.1:1/", 0);

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
