/*
 * Drives tests through a second X connection that injects keys, buttons and pointer motion with
 * XTest, then waits until the X server, the window manager and the application have caught up.
 * Connection opens that connection once and keeps it for the process. Every input call ends in
 * SettleDisplay, which syncs with the server, has the window manager answer a request about an
 * unmapped probe window, and sends a numbered mark to a hidden window of the application, whose
 * native event filter records it. Pointer positions and pixel reads go through ToRoot, which turns
 * a control's client coordinates into root-window coordinates. VerticalThumbOf and TThumbPlace
 * reproduce the style's scroll-bar layout, so a test can drag a thumb to a chosen value.
 */
#include "tests/support/on_the_display.h"

#include "platform/ui/forms.h"
#include "platform/ui/qtbridge_p.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <poll.h>
#include <cstdlib>
#include <string_view>

#include <xcb/xcb.h>
// Xlib last: its macros (KeyPress, None, Status ...) clash with names above,
// and its Screen type with the application's screen object, so it is renamed
// here (a type name only; no symbol changes).
#define Screen XlibScreen
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Screen

namespace
{

// Upper bound, in milliseconds, for each wait below; a wait that reaches it adds a test failure
// and returns rather than hanging.
constexpr int WaitLimitMs = 5000;

// The connection the test's input goes through, apart from the application's
// own, as a person's keyboard and mouse are.
struct TTestConnection {
    Display *display = nullptr;
    Window root = 0;
    Window probe = 0; // unmapped; the window manager answers requests about it
    // Interned once, on the first call to Connection, and reused by every later request.
    Atom frameExtents = 0;
    Atom requestFrameExtents = 0;
    Atom activeWindow = 0;
    Atom settled = 0;
    bool managed = false; // a window manager runs
};

// Opens the connection on the first call and returns the same object after that. A missing display
// or a server without XTest aborts the whole test process, because no input could be sent at all.
TTestConnection &Connection()
{
    static TTestConnection c;
    if (c.display)
        return c;
    c.display = XOpenDisplay(nullptr);
    if (!c.display) {
        ADD_FAILURE() << "no X display to send input to (DISPLAY=" << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
                      << ")";
        std::abort();
    }
    int event, error, major, minor;
    if (!XTestQueryExtension(c.display, &event, &error, &major, &minor)) {
        ADD_FAILURE() << "the X server lacks the XTest extension";
        std::abort();
    }
    c.root = DefaultRootWindow(c.display);
    // A 1x1 window that is never mapped; PropertyChangeMask lets WaitForWindowManager see the
    // window manager set _NET_FRAME_EXTENTS on it.
    c.probe = XCreateSimpleWindow(c.display, c.root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(c.display, c.probe, PropertyChangeMask);
    c.frameExtents = XInternAtom(c.display, "_NET_FRAME_EXTENTS", False);
    c.requestFrameExtents = XInternAtom(c.display, "_NET_REQUEST_FRAME_EXTENTS", False);
    c.activeWindow = XInternAtom(c.display, "_NET_ACTIVE_WINDOW", False);
    c.settled = XInternAtom(c.display, "ORVEX_TEST_SETTLED", False);
    Atom type;
    int format;
    unsigned long count, left;
    unsigned char *data = nullptr;
    // An EWMH window manager sets _NET_SUPPORTING_WM_CHECK on the root; when the property is
    // absent, managed stays false and WaitForWindowManager returns at once.
    XGetWindowProperty(c.display, c.root, XInternAtom(c.display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
        AnyPropertyType, &type, &format, &count, &left, &data);
    c.managed = data && count > 0;
    if (data)
        XFree(data);
    return c;
}

// Sends a 32-bit client message about window to the root, with the redirect and notify masks EWMH
// requests use; a and b fill the first two data longs.
void SendToRoot(TTestConnection &c, Window window, Atom type, long a, long b = 0)
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = a;
    e.xclient.data.l[1] = b;
    XSendEvent(c.display, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// Waits until the window manager answers a request sent after everything so
// far: it handles its events in order, so by then it has acted on the input
// before (a click's focus change, a replayed click, an activation).
void WaitForWindowManager(TTestConnection &c)
{
    if (!c.managed)
        return;
    // _NET_REQUEST_FRAME_EXTENTS makes the window manager set _NET_FRAME_EXTENTS on the probe,
    // which arrives here as a PropertyNotify.
    SendToRoot(c, c.probe, c.requestFrameExtents, 0);
    XFlush(c.display);
    QElapsedTimer timer;
    timer.start();
    XEvent e;
    while (timer.elapsed() < WaitLimitMs) {
        // Only PropertyNotify events on the probe are taken; between checks, poll waits at most 10
        // ms for the socket to become readable.
        while (XCheckTypedWindowEvent(c.display, c.probe, PropertyNotify, &e))
            if (e.xproperty.atom == c.frameExtents)
                return;
        pollfd fd { ConnectionNumber(c.display), POLLIN, 0 };
        poll(&fd, 1, 10);
    }
    ADD_FAILURE() << "the window manager did not answer within " << WaitLimitMs << " ms";
}

// Sees, among the application's X events, the mark the test sent after its
// input: everything before it has reached the application.
class TSettledFilter : public QAbstractNativeEventFilter
{
public:
    Atom type = 0;
    xcb_window_t window = 0;
    // awaited counts the marks WaitForApplication has sent, and seen holds the number carried by
    // the last mark caught; they are equal once the latest mark has been handled.
    long awaited = 0, seen = 0;

    // Returning true for a mark consumes it, so Qt never acts on it; every other event passes
    // through untouched.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        // The top bit of response_type flags events delivered by SendEvent, as the marks are, so
        // it is masked off before comparing.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        auto *client = reinterpret_cast<xcb_client_message_event_t *>(event);
        if (client->window != window || client->type != type)
            return false;
        seen = static_cast<long>(client->data.data32[0]);
        return true;
    }
};

// Created on first use and kept for the rest of the process together with its window, so later
// marks reuse the same window id and counter. It needs the QCoreApplication to exist already.
TSettledFilter &SettledFilter()
{
    static TSettledFilter *filter = nullptr;
    if (!filter) {
        filter = new TSettledFilter;
        // A window of the application's own that only receives the marks.
        auto *window = new QWindow;
        window->create();
        filter->window = static_cast<xcb_window_t>(window->winId());
        filter->type = static_cast<xcb_atom_t>(Connection().settled);
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
    return *filter;
}

void WaitForApplication(TTestConnection &c)
{
    TSettledFilter &filter = SettledFilter();
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = filter.window;
    e.xclient.message_type = c.settled;
    e.xclient.format = 32;
    // Each wait uses the next number. The third wait, for example, sends 3 and loops until the
    // filter has seen 3, so a late mark from an earlier wait cannot end this one.
    e.xclient.data.l[0] = ++filter.awaited;
    // With an empty event mask, XSendEvent delivers to the client that created the window, so the
    // unshown window still gets the mark.
    XSendEvent(c.display, filter.window, False, NoEventMask, &e);
    XFlush(c.display);
    QElapsedTimer timer;
    timer.start();
    while (filter.seen != filter.awaited && timer.elapsed() < WaitLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (filter.seen != filter.awaited)
        ADD_FAILURE() << "the application did not take its X events within " << WaitLimitMs << " ms";
    // The events taken may have posted more (paints, queued calls).
    QCoreApplication::processEvents();
    // Events posted while the first pass handled others are sent before the final pass.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Its drawing has reached the server before anyone reads pixels.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t *own = x11 ? x11->connection() : nullptr)
        free(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
}

// Walks up from control to the first windowed control, which may be control itself, forces its
// handle so that a widget exists, and returns that widget's top-level window. Returns null when no
// such control or widget exists.
QWidget *WindowOf(TControl *control)
{
    TControl *windowed = control;
    while (windowed && !dynamic_cast<TWinControl *>(windowed))
        windowed = windowed->Parent();
    if (!windowed)
        return nullptr;
    static_cast<TWinControl *>(windowed)->HandleNeeded();
    QWidget *widget = TQtBoundary::Widget(windowed);
    return widget ? widget->window() : nullptr;
}

// x, y of the control's client area on the root window, as the server places
// the window (the window manager's frame included).
bool ToRoot(TControl *control, int x, int y, int &rootX, int &rootY)
{
    QWidget *window = WindowOf(control);
    if (!window) {
        ADD_FAILURE() << "control " << control->Name() << " has no window";
        return false;
    }
    // If either coordinate is negative, both are replaced by the client centre; a 200x100 client
    // area gives 100, 50.
    if (x < 0 || y < 0)
        x = control->ClientWidth() / 2, y = control->ClientHeight() / 2;
    const TPoint global = control->ClientToScreen({ x, y });
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    TTestConnection &c = Connection();
    Window child;
    // Only the offset from the window's origin comes from Qt, and the server supplies where that
    // point lies on the root. The result is false when the server reports a different screen.
    return XTranslateCoordinates(c.display, static_cast<Window>(window->winId()), c.root, global.X - origin.x(),
        global.Y - origin.y(), &rootX, &rootY, &child);
}

unsigned XButton(TMouseButton button)
{
    // X core buttons are 1 left, 2 middle and 3 right; any other button maps to 1.
    return button == mbRight ? 3 : button == mbMiddle ? 2 : 1;
}

// Presses (down true) or releases left Shift, Control and Alt for the matching flags in shift;
// other flags are ignored.
void Modifiers(TShiftState shift, bool down)
{
    TTestConnection &c = Connection();
    const std::pair<TShiftStateFlag, KeySym> keys[] = { { ssShift, XK_Shift_L }, { ssCtrl, XK_Control_L },
        { ssAlt, XK_Alt_L } };
    for (auto [flag, sym] : keys)
        if (shift.Contains(flag))
            XTestFakeKeyEvent(c.display, XKeysymToKeycode(c.display, sym), down, CurrentTime);
}

// The key that types keysym, with whether Shift is needed; a key nobody uses
// is given the keysym when the map has none.
KeyCode KeyFor(TTestConnection &c, KeySym sym, bool &shifted)
{
    shifted = false;
    if (KeyCode code = XKeysymToKeycode(c.display, sym)) {
        // Shift is needed when sym is absent from column 0 of the key's first group but present in
        // column 1.
        shifted = XkbKeycodeToKeysym(c.display, code, 0, 0) != sym && XkbKeycodeToKeysym(c.display, code, 0, 1) == sym;
        return code;
    }
    int low, high, perKey;
    XDisplayKeycodes(c.display, &low, &high);
    KeySym *map = XGetKeyboardMapping(c.display, static_cast<KeyCode>(low), high - low + 1, &perKey);
    KeyCode spare = 0;
    // Searches from the highest keycode down for a key with no keysym in any column.
    for (int code = high; code >= low && !spare; --code) {
        bool empty = true;
        for (int i = 0; i < perKey; ++i)
            empty = empty && map[(code - low) * perKey + i] == NoSymbol;
        if (empty)
            spare = static_cast<KeyCode>(code);
    }
    XFree(map);
    if (!spare) {
        ADD_FAILURE() << "no key for keysym 0x" << std::hex << sym;
        return 0;
    }
    KeySym both[2] = { sym, sym };
    // Gives the spare key sym in both columns, so Shift makes no difference. Later lookups find it
    // through XKeysymToKeycode, so each keysym is mapped only once.
    XChangeKeyboardMapping(c.display, spare, 2, both, 1);
    // Syncs so the server has applied the mapping before the mark is sent.
    XSync(c.display, False);
    // The application takes the new map before the key arrives.
    WaitForApplication(c);
    return spare;
}

} // namespace

// True only when QT_QPA_PLATFORM is exactly xcb; an unset variable gives false.
bool OnARealDisplay()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    return platform && std::string_view(platform) == "xcb";
}

void SettleDisplay()
{
    TTestConnection &c = Connection();
    // Once XSync returns, the server has processed every fake input sent on this connection,
    // before the window manager and the application are asked.
    XSync(c.display, False);
    WaitForWindowManager(c);
    WaitForApplication(c);
}

void ShowOnTheDisplay(TCustomForm *form)
{
    // The failure is recorded, but the form is still shown and activated.
    if (!OnARealDisplay())
        ADD_FAILURE() << "not on a real display: name the test ...OnTheDisplay... (see on_the_display.h)";
    form->Show();
    ActivateOnTheDisplay(form);
}

void ActivateOnTheDisplay(TCustomForm *form)
{
    TTestConnection &c = Connection();
    QWidget *widget = WindowOf(form);
    const auto window = static_cast<Window>(widget->winId());
    QElapsedTimer timer;
    timer.start();
    XWindowAttributes attributes {};
    // Settles before each check, looping until the server reports the window viewable or the time
    // limit passes.
    do {
        SettleDisplay();
        XGetWindowAttributes(c.display, window, &attributes);
    } while (attributes.map_state != IsViewable && timer.elapsed() < WaitLimitMs);
    // As a pager asks it: the window manager does not weigh it against the
    // time of the person's last input, as it does an application's request.
    SendToRoot(c, window, c.activeWindow, 2, CurrentTime);
    Window focus = 0;
    int revert;
    // Needs both the server's input focus and Qt's focus window; one timer bounds both loops, so
    // together they stay within WaitLimitMs.
    do {
        SettleDisplay();
        XGetInputFocus(c.display, &focus, &revert);
    } while ((focus != window || QGuiApplication::focusWindow() != widget->windowHandle())
        && timer.elapsed() < WaitLimitMs);
    if (focus != window || QGuiApplication::focusWindow() != widget->windowHandle())
        ADD_FAILURE() << "form " << form->Name() << " did not become the active window";
}

void XKey(uint32_t keysym, TShiftState shift)
{
    TTestConnection &c = Connection();
    Modifiers(shift, true);
    // Unlike XType, a keysym absent from the map gets no spare key.
    const KeyCode code = XKeysymToKeycode(c.display, keysym);
    if (!code)
        ADD_FAILURE() << "no key for keysym 0x" << std::hex << keysym;
    XTestFakeKeyEvent(c.display, code, True, CurrentTime);
    XTestFakeKeyEvent(c.display, code, False, CurrentTime);
    Modifiers(shift, false);
    SettleDisplay();
}

void XKeyDown(uint32_t keysym)
{
    TTestConnection &c = Connection();
    // XKeyDown and XKeyUp send no modifiers, so a test that holds a key across other calls pairs
    // the two itself.
    XTestFakeKeyEvent(c.display, XKeysymToKeycode(c.display, keysym), True, CurrentTime);
    SettleDisplay();
}

void XKeyUp(uint32_t keysym)
{
    TTestConnection &c = Connection();
    XTestFakeKeyEvent(c.display, XKeysymToKeycode(c.display, keysym), False, CurrentTime);
    SettleDisplay();
}

void XType(const std::string &text)
{
    TTestConnection &c = Connection();
    for (size_t i = 0; i < text.size();) {
        // One UTF-8 sequence; Latin-1 keysyms are their code points, the rest
        // are 0x01000000 plus it.
        const auto lead = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte, which keeps only its payload bits, and
        // each continuation byte adds six more. A sequence cut short at the end of text stops at
        // the last byte.
        const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x3f >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        i += length;
        // Newline and tab become Return and Tab. The character é (c3 a9) gives point 0xe9 and
        // keysym 0xe9, while € (e2 82 ac) gives 0x20ac and keysym 0x10020ac.
        const KeySym sym = point == '\n' ? XK_Return : point == '\t' ? XK_Tab : point < 0x100 ? point : 0x01000000 | point;
        bool shifted;
        const KeyCode code = KeyFor(c, sym, shifted);
        // A character that has no key and no spare key is skipped, and the rest of the text is
        // still typed.
        if (!code)
            continue;
        if (shifted)
            XTestFakeKeyEvent(c.display, XKeysymToKeycode(c.display, XK_Shift_L), True, CurrentTime);
        XTestFakeKeyEvent(c.display, code, True, CurrentTime);
        XTestFakeKeyEvent(c.display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(c.display, XKeysymToKeycode(c.display, XK_Shift_L), False, CurrentTime);
        // Settles after each character, so one key has been handled before the next is sent.
        SettleDisplay();
    }
}

namespace
{
bool MovePointer(TControl *control, int x, int y)
{
    int rootX, rootY;
    if (!ToRoot(control, x, y, rootX, rootY))
        return false;
    // Screen -1 means the screen the pointer is on; the motion is absolute, in root coordinates.
    XTestFakeMotionEvent(Connection().display, -1, rootX, rootY, CurrentTime);
    return true;
}
} // namespace

void XMouseTo(TControl *control, int x, int y)
{
    // Nothing is sent or awaited when ToRoot fails.
    if (MovePointer(control, x, y))
        SettleDisplay();
}

void XButtonDown(TMouseButton button)
{
    // Presses at the pointer's current position; XMouseTo places the pointer first.
    XTestFakeButtonEvent(Connection().display, XButton(button), True, CurrentTime);
    SettleDisplay();
}

void XButtonUp(TMouseButton button)
{
    XTestFakeButtonEvent(Connection().display, XButton(button), False, CurrentTime);
    SettleDisplay();
}

void XClick(TControl *control, int x, int y, TMouseButton button, TShiftState shift)
{
    if (!MovePointer(control, x, y))
        return;
    TTestConnection &c = Connection();
    Modifiers(shift, true);
    XTestFakeButtonEvent(c.display, XButton(button), True, CurrentTime);
    XTestFakeButtonEvent(c.display, XButton(button), False, CurrentTime);
    Modifiers(shift, false);
    SettleDisplay();
}

void XWheel(TControl *control, int notches, int x, int y)
{
    if (!MovePointer(control, x, y))
        return;
    TTestConnection &c = Connection();
    for (int i = 0; i < std::abs(notches); ++i) {
        // Core buttons 4 and 5 are the wheel's up and down steps. Each notch is one press and
        // release, and all of them are settled together at the end.
        XTestFakeButtonEvent(c.display, notches > 0 ? 4 : 5, True, CurrentTime);
        XTestFakeButtonEvent(c.display, notches > 0 ? 4 : 5, False, CurrentTime);
    }
    SettleDisplay();
}

int TThumbPlace::Y() const
{
    // Integer midpoint: Top 40 and Bottom 61 give 50.
    return Thumb.Top + (Thumb.Bottom - Thumb.Top) / 2;
}

int TThumbPlace::ToPosition(int y) const
{
    // The distance the thumb's top can travel within the groove; QStyle maps the range onto
    // 0..span.
    const int span = Groove.Height() - Thumb.Height();
    // Takes off the grab offset to get the thumb top, then measures from the groove. For a groove
    // of 0..200, a thumb 20 tall and a range of 0..100, span is 180; y 100 gives 90, so value 50.
    return QStyle::sliderValueFromPosition(Min, Max, y - (Y() - Thumb.Top) - Groove.Top, span);
}

int TThumbPlace::YFor(int position) const
{
    const int span = Groove.Height() - Thumb.Height();
    // Inverse of ToPosition: in the same example, value 50 gives 0 + 10 + 90 = 100.
    return Groove.Top + (Y() - Thumb.Top) + QStyle::sliderPositionFromValue(Min, Max, position, span);
}

TThumbPlace VerticalThumbOf(TWinControl *control)
{
    TThumbPlace place;
    control->HandleNeeded();
    QWidget *widget = TQtBoundary::Widget(control);
    QScrollBar *bar = nullptr;
    // When several vertical bars are visible, the last one found is used.
    for (QScrollBar *each : widget->findChildren<QScrollBar *>())
        if (each->orientation() == Qt::Vertical && each->isVisible())
            bar = each;
    // Without a bar, Min and Max both stay 0, so Found() is false.
    if (!bar)
        return place;
    // Filled as the bar fills it to paint, so the style returns the rects it draws with.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const QPoint at = bar->mapTo(widget, QPoint(0, 0));
    auto rect = [&](QStyle::SubControl part) {
        const QRect r = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).translated(at);
        // QRect right and bottom are inclusive, hence the +1; left 0 with width 16 gives Right 16.
        return TRect { r.left(), r.top(), r.right() + 1, r.bottom() + 1 };
    };
    place.Thumb = rect(QStyle::SC_ScrollBarSlider);
    place.Groove = rect(QStyle::SC_ScrollBarGroove);
    place.Min = bar->minimum();
    place.Max = bar->maximum();
    return place;
}

TColor ShownPixel(TControl *control, int x, int y)
{
    int rootX, rootY;
    if (!ToRoot(control, x, y, rootX, rootY))
        return clNone;
    TTestConnection &c = Connection();
    // Reading from the root gives what the screen shows there, whichever window covers the point.
    XImage *image = XGetImage(c.display, c.root, rootX, rootY, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return clNone;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    auto channel = [&](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1))
            mask >>= 1, ++shift;
        // Shifts each channel down to its mask and scales it to 0..255, so a 5-bit value of 16
        // gives 131; a zero mask gives 0.
        return static_cast<uint32_t>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    const TColor colour = static_cast<TColor>(
        channel(image->red_mask) | channel(image->green_mask) << 8 | channel(image->blue_mask) << 16);
    XDestroyImage(image);
    return colour;
}

int BlueEdgePixels(TControl *control)
{
    int blue = 0;
    auto count = [&](int x, int y) {
        const TColor c = ShownPixel(control, x, y);
        // A pixel counts when its blue exceeds its red by more than 40; clNone never counts.
        blue += c != clNone && ((c >> 16) & 0xFF) > (c & 0xFF) + 40;
    };
    const int w = control->Width(), h = control->Height();
    // Samples every other column along the three top and bottom rows, then every other row along
    // the three side columns, leaving out the corners. A 20x10 control gives 7 columns times 6
    // plus 2 rows times 6, 54 pixels.
    for (int x = 3; x < w - 3; x += 2)
        for (int y : { 0, 1, 2, h - 3, h - 2, h - 1 })
            count(x, y);
    for (int y = 3; y < h - 3; y += 2)
        for (int x : { 0, 1, 2, w - 3, w - 2, w - 1 })
            count(x, y);
    return blue;
}
