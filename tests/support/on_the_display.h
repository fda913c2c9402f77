#pragma once

#include "platform/ui/controls.h"

#include <cstdint>
#include <string>

// Input through a real X server, for the tests that must meet the controls as
// a person does: the window manager decides activation and focus, the server
// routes keys to the focused window and clicks to the window under the
// pointer, and what is checked is what the server shows.
//
// Tests whose full name contains "OnTheDisplay" run this way: CTest gives them
// ORVEX_ON_THE_DISPLAY=1 and the test main then runs itself again under
// tests/support/under_a_window_manager (Xvfb and openbox, QT_QPA_PLATFORM=xcb).
// By hand: ORVEX_ON_THE_DISPLAY=1 ./test_x --gtest_filter='*OnTheDisplay*'.
//
// Keys are X keysyms (XK_Down, XK_a ... from <X11/keysym.h>). Every call that
// sends input returns once the application has handled it (see SettleDisplay).

class TCustomForm;

// Whether the tests run on an X server (QT_QPA_PLATFORM=xcb); the calls below
// fail the test when not.
bool OnARealDisplay();

// Shows the form and waits until the window manager has mapped it and made
// it the active window with the keyboard focus.
void ShowOnTheDisplay(TCustomForm *form);
// Asks the window manager to activate the form's window, as a click on its
// task button does, and waits until it is active.
void ActivateOnTheDisplay(TCustomForm *form);

// ---- Keys -------------------------------------------------------------------------------------

// A key pressed and released, with the modifiers of shift held around it.
void XKey(uint32_t keysym, TShiftState shift = {});
void XKeyDown(uint32_t keysym);
void XKeyUp(uint32_t keysym);
// Each character of text (UTF-8) as the key that types it, with Shift when
// the keyboard's map needs it.
void XType(const std::string &text);

// ---- Mouse ------------------------------------------------------------------------------------

// The pointer moved to x, y of the control's client area (its centre when
// negative).
void XMouseTo(TControl *control, int x = -1, int y = -1);
void XButtonDown(TMouseButton button = mbLeft);
void XButtonUp(TMouseButton button = mbLeft);
// Move, press and release, with the modifiers of shift held around it.
void XClick(TControl *control, int x = -1, int y = -1, TMouseButton button = mbLeft, TShiftState shift = {});
// The wheel turned over the control: notches up (positive) or down (negative).
void XWheel(TControl *control, int notches, int x = -1, int y = -1);

// ---- Scroll bars ------------------------------------------------------------------------------

// The thumb of a control's vertical scroll bar as its style lays it out now,
// in the control's client coordinates, and the mouse's way of moving it: a
// thumb grabbed at its centre and dragged to y stands at ToPosition(y).
struct TThumbPlace {
    TRect Thumb, Groove;
    int Min = 0, Max = 0;
    bool Found() const { return Max > Min; }
    int X() const { return (Thumb.Left + Thumb.Right) / 2; }
    int Y() const; // the thumb's centre
    int ToPosition(int y) const;
    int YFor(int position) const;
};
TThumbPlace VerticalThumbOf(TWinControl *control);

// ---- What the server shows ------------------------------------------------------------------

// Returns once the X server has processed the input sent so far, the window
// manager has answered it (a click's focus change, an activation), and the
// application has handled the resulting events and painted.
void SettleDisplay();
// The colour the server shows at x, y of the control's client area
// ($00BBGGRR), whatever window is on top there.
TColor ShownPixel(TControl *control, int x, int y);
// How many pixels of the control's outer three rows and columns the server
// shows in a blue well apart from greys and white: the colour the style
// frames a focused control and a default button in.
int BlueEdgePixels(TControl *control);
