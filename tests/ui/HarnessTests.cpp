// The roads of the test support that the component tests rely on.

#include "support/GuiHarness.h"

#include <gtest/gtest.h>

using namespace kivane;

namespace
{
// Writes down every mouse event it gets.
struct Recorder : juce::Component
{
    // One recorded event: its type name plus the position, click count, Shift state and distance
    // from the press as the handler saw them.
    struct Event
    {
        juce::String type;
        juce::Point<int> position;
        int clicks;
        bool shift;
        int distanceFromPress;
    };

    void note (const juce::String& type, const juce::MouseEvent& e)
    {
        events.push_back (
            { type, e.getPosition(), e.getNumberOfClicks(), e.mods.isShiftDown(), e.getDistanceFromDragStart() });
    }

    // The type names alone, in order, so a whole sequence can be compared as one joined string.
    juce::StringArray types() const
    {
        juce::StringArray result;

        for (const auto& e : events)
            result.add (e.type);

        return result;
    }

    void mouseEnter (const juce::MouseEvent& e) override { note ("enter", e); }
    void mouseExit (const juce::MouseEvent& e) override { note ("exit", e); }
    void mouseDown (const juce::MouseEvent& e) override { note ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { note ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { note ("up", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { note ("double", e); }
    // Keeps only the vertical delta of the latest wheel event.
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        note ("wheel", e);
        wheelDelta = wheel.deltaY;
    }

    std::vector<Event> events;
    float wheelDelta = 0.0f;
};
} // namespace

TEST (GuiHarness, WindowMouseTakesTheFrameworksRoad)
{
    KIVANE_REQUIRE_WINDOWS();

    Recorder recorder;
    recorder.setSize (200, 100);
    gui::GuiWindow window (recorder);

    // Hover: in and out, as the mouse-over state sees it.
    window.moveMouse ({ 50.0f, 50.0f });
    // Both the framework's mouse-over state and the recorded enter and exit must follow the
    // pointer.
    EXPECT_TRUE (recorder.isMouseOver());
    window.moveMouseAway();
    EXPECT_FALSE (recorder.isMouseOver());
    EXPECT_EQ (recorder.types().joinIntoString (" "), "enter exit");

    // Two clicks at one place are two single clicks; doubleClick is one double-click.
    recorder.events.clear();
    window.click ({ 50.0f, 50.0f });
    window.click ({ 50.0f, 50.0f });
    window.doubleClick ({ 50.0f, 50.0f });
    const auto types = recorder.types();
    // Whatever arrives before the first press, exactly nine events follow it: the two single
    // clicks give four, and the double-click gives two presses, two releases and the double.
    EXPECT_EQ (types.size() - types.indexOf ("down"), 9) << types.joinIntoString (" ");
    EXPECT_EQ (types.joinIntoString (" ").fromFirstOccurrenceOf ("down", true, false),
               "down up down up down up down up double");
    juce::StringArray clicks;

    for (const auto& e : recorder.events)
        if (e.type == "down")
            clicks.add (juce::String (e.clicks));

    // Only the double-click's second press counts as a second click.
    EXPECT_EQ (clicks.joinIntoString (" "), "1 1 1 2");

    // A drag with Shift: the modifiers and the distance from the press reach the handlers.
    recorder.events.clear();
    // From (100, 80) to (100, 20) in four steps: four drag events, and a distance from the press
    // of 80 − 20 = 60.
    window.drag ({ 100.0f, 80.0f }, { 100.0f, 20.0f }, 4, juce::ModifierKeys::shiftModifier);
    // Searched from the end, so the checks use the drag that reached the target.
    const auto last = std::find_if (recorder.events.rbegin(), recorder.events.rend(),
                                    [] (const auto& e) { return e.type == "drag"; });
    ASSERT_NE (last, recorder.events.rend());
    EXPECT_TRUE (last->shift);
    EXPECT_EQ (last->distanceFromPress, 60);
    EXPECT_EQ (last->position, juce::Point<int> (100, 20));
    EXPECT_EQ (recorder.types().joinIntoString (" ").fromFirstOccurrenceOf ("down", true, false),
               "down drag drag drag drag up");

    // The wheel carries the delta given.
    window.wheel ({ 30.0f, 30.0f }, -0.25f);
    // Read from the last event, since the drag's events are still in the list.
    EXPECT_EQ (recorder.events.back().type, "wheel");
    EXPECT_FLOAT_EQ (recorder.wheelDelta, -0.25f);
}

TEST (GuiHarness, SyntheticMouseGivesDragDistanceAndClicks)
{
    Recorder recorder;
    recorder.setSize (50, 50);
    gui::SyntheticMouse mouse (recorder);

    // Without a window: pressing at y 25 and dragging to y 13 gives a distance of 12. events[1] is
    // that drag, and events[5] is the doubleClick's second press, which counts two clicks.
    mouse.press ({ 25.0f, 25.0f });
    mouse.drag ({ 25.0f, 13.0f }, juce::ModifierKeys::shiftModifier);
    mouse.release ({ 25.0f, 13.0f });
    mouse.doubleClick ({ 10.0f, 10.0f });

    EXPECT_EQ (recorder.types().joinIntoString (" "), "down drag up down up down up double");
    EXPECT_EQ (recorder.events[1].distanceFromPress, 12);
    EXPECT_TRUE (recorder.events[1].shift);
    EXPECT_EQ (recorder.events[5].clicks, 2);
}
