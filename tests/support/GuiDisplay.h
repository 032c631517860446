#pragma once

// The X display that test windows are shown on, and real input sent through it (the X server's
// test extension): the pointer moves, its buttons and the modifier keys are pressed as by a person,
// and JUCE receives the events by its usual road. Positions are in the display's pixels.
namespace kivane::gui::display
{
/** True when the display is there and takes made-up input. */
bool canFakeInput();

void movePointer (int x, int y);
/** Button 1 is the left one, 2 the middle, 3 the right. */
void setButton (int button, bool down);

enum class Key
{
    shift,
    control,
    alt
};

void setKey (Key key, bool down);

/** Returns once the display has handled everything sent so far. */
void sync();
} // namespace kivane::gui::display
