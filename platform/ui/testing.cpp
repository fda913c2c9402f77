/*
 * Test doubles and helpers for driving the user-interface layer from tests. Each service double
 * installs itself in its constructor and puts back the service it replaced in its destructor, so
 * lifetimes must nest: destroying one out of order would reinstall a service that may already be
 * gone. Input helpers get the control's Qt widget, creating its window if needed, and send it
 * synchronous Qt mouse, wheel and key events, so the control's handlers run before the call
 * returns. QueueCall and ProcessPendingEvents drive the event loop between those calls. Picture
 * helpers grab widgets as QImages, draw a desktop-style frame for screenshots and compare pixels.
 */
#include "platform/ui/testing.h"

#include "platform/ui/forms.h"
#include "platform/ui/graphics_p.h"
#include "platform/ui/qtbridge_p.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

// ---- Services --------------------------------------------------------------------------------

ScriptedMessageBoxes::ScriptedMessageBoxes()
    : previous_(SetMessageBoxService(this))
{
}
ScriptedMessageBoxes::~ScriptedMessageBoxes()
{
    // Puts back whatever was in place at construction, which may itself be another test double.
    SetMessageBoxService(previous_);
}

namespace
{

// Pictures the desktop's box once it shows and clicks the button of answer.
void PictureAndAnswer(const std::string &path, int answer)
{
    // This runs from the event loop of the modal box that MessageBoxExA opens. Until that box
    // exists and is visible, it queues itself again and so retries on each later pass of the loop.
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
        QueueCall([path, answer] { PictureAndAnswer(path, answer); });
        return;
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // grab renders only the box's widget, without a window frame; the format follows the path's
    // .png suffix.
    box->grab().save(QString::fromStdString(path));
    // Maps Win32 result codes to Qt standard buttons. The button whose id equals the answer is
    // clicked only if the box has it, and the click ends the box's modal loop with that button's
    // result.
    const std::pair<int, QMessageBox::StandardButton> buttons[] = { { IDOK, QMessageBox::Ok },
        { IDCANCEL, QMessageBox::Cancel }, { IDABORT, QMessageBox::Abort }, { IDRETRY, QMessageBox::Retry },
        { IDIGNORE, QMessageBox::Ignore }, { IDYES, QMessageBox::Yes }, { IDNO, QMessageBox::No } };
    for (const auto &[id, button] : buttons)
        if (id == answer && box->button(button)) {
            box->button(button)->click();
            return;
        }
    // An answer with no button on this box, such as IDYES for a plain OK box, closes the box by
    // rejecting it.
    box->reject();
}

} // namespace

int ScriptedMessageBoxes::Show(
    HWND owner, const std::string &text, const std::string &caption, uint32_t flags, uint16_t languageId)
{
    // Every box is recorded first, so Count and Last also cover boxes that were pictured and shown
    // for real.
    shown_.push_back({ owner, text, caption, flags, languageId });
    // A queued answer is used up here even in picture mode, where it chooses the button to click
    // instead of being returned.
    const int answer = ScriptedAnswer(flags);
    if (pictures_.empty())
        return answer;
    // With no service installed, MessageBoxExA shows a real QMessageBox instead of calling back
    // into Show. The setter returns the service it replaces, and that service is put back after
    // the box closes.
    IMessageBoxService *self = SetMessageBoxService(nullptr); // the desktop's own box
    // The picture is queued before the box opens, and its number is the count of boxes so far:
    // with prefix "out/box", the third box is saved as "out/box-3.png".
    QueueCall([path = pictures_ + "-" + std::to_string(shown_.size()) + ".png", answer] {
        PictureAndAnswer(path, answer);
    });
    // Blocks in the box's modal loop. The queued PictureAndAnswer runs there, and the result is
    // whatever button the box reports as clicked.
    const int clicked = MessageBoxExA(owner, text, caption, flags, languageId);
    SetMessageBoxService(self);
    return clicked;
}

int ScriptedMessageBoxes::ScriptedAnswer(uint32_t flags)
{
    // Queued answers are used first-in first-out, one per box, whatever buttons the box has.
    if (!answers_.empty()) {
        int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    // Only the button-set bits pick the default answer: MB_YESNOCANCEL gives IDYES, MB_RETRYCANCEL
    // gives IDRETRY, and MB_OK or MB_OKCANCEL fall through to IDOK.
    switch (flags & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

BeepCounter::BeepCounter()
    : previous_(SetBeepService(this))
{
}
BeepCounter::~BeepCounter()
{
    SetBeepService(previous_);
}

FixedClock::FixedClock(uint32_t ticks)
    : previous_(SetClockService(this))
    , ticks_(ticks)
{
}
FixedClock::~FixedClock()
{
    SetClockService(previous_);
}

FixedScreen::FixedScreen(int width, int height)
    : previous_(SetScreenService(this))
    , width_(width)
    , height_(height)
{
}

FixedScreen::~FixedScreen()
{
    SetScreenService(previous_);
}

// ---- Input --------------------------------------------------------------------------------------

namespace
{

QWidget *WidgetFor(TControl *control)
{
    // A windowed control gets its own window made. For any other control its parent's window is
    // made instead, and a control with no parent gets nothing made.
    if (auto *win = dynamic_cast<TWinControl *>(control))
        win->HandleNeeded();
    else if (control->Parent())
        control->Parent()->HandleNeeded();
    QWidget *widget = TQtBoundary::Widget(control);
    // Throws, naming the control, instead of returning null, so callers use the widget without
    // checking it.
    if (!widget)
        throw EInvalidOperation("Control " + control->Name() + " has no window");
    return widget;
}

Qt::MouseButton QtButton(TMouseButton button)
{
    // Every button other than right and middle is treated as the left one.
    return button == mbRight ? Qt::RightButton : button == mbMiddle ? Qt::MiddleButton : Qt::LeftButton;
}

Qt::KeyboardModifiers QtModifiers(TShiftState shift);

void SendMouse(TControl *control, QEvent::Type type, int x, int y, TMouseButton button, Qt::MouseButtons held,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *widget = WidgetFor(control);
    // A control that captured the mouse gets every mouse event, as with a real mouse.
    TControl *capture = GetCaptureControl();
    // While another control holds the capture, the point goes through global coordinates into the
    // grabber's space. The viewport swap and child lookup below are skipped in that case.
    if (QWidget *grabber = capture ? TQtBoundary::Widget(capture) : nullptr; grabber && grabber != widget) {
        QPointF local = grabber->mapFromGlobal(widget->mapToGlobal(QPointF(x, y)));
        QMouseEvent event(type, local, grabber->mapToGlobal(local), QtButton(button), held, modifiers);
        QCoreApplication::sendEvent(grabber, &event);
        return;
    }
    // A control's client area is a scroll area's viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        widget = area->viewport();
    // If either coordinate is negative, the centre of the viewport is used: a 200x100 viewport
    // gets (100, 50). This happens after the viewport swap, so it is the client centre.
    if (x < 0 || y < 0)
        x = widget->width() / 2, y = widget->height() / 2;
    QPoint pos(x, y);
    // The mouse hits the innermost widget under the point, as a real one does.
    if (QWidget *child = widget->childAt(pos)) {
        pos = child->mapFrom(widget, pos);
        widget = child;
    }
    QPointF local(pos);
    QMouseEvent event(type, local, widget->mapToGlobal(local), QtButton(button), held, modifiers);
    // sendEvent is synchronous: the handlers, including any that destroy the control, have run
    // when it returns.
    QCoreApplication::sendEvent(widget, &event);
}

Qt::KeyboardModifiers QtModifiers(TShiftState shift)
{
    Qt::KeyboardModifiers modifiers;
    if (shift.Contains(ssShift))
        modifiers |= Qt::ShiftModifier;
    if (shift.Contains(ssCtrl))
        modifiers |= Qt::ControlModifier;
    if (shift.Contains(ssAlt))
        modifiers |= Qt::AltModifier;
    return modifiers;
}

int QtKeyOf(uint16_t vk, char32_t character)
{
    // Windows virtual keys for digits and capital letters have the same codes as Qt's keys, so
    // they pass through unchanged.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    switch (vk) {
    case VK_CAPITAL:
        return Qt::Key_CapsLock;
    case VK_NUMLOCK:
        return Qt::Key_NumLock;
    case VK_SCROLL:
        return Qt::Key_ScrollLock;
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_PRIOR:
        return Qt::Key_PageUp;
    case VK_NEXT:
        return Qt::Key_PageDown;
    case VK_END:
        return Qt::Key_End;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_DELETE:
        return Qt::Key_Delete;
    case VK_MULTIPLY:
        return Qt::Key_Asterisk;
    case VK_ADD:
    case VK_OEM_PLUS:
        // One physical key types both characters. Its key is reported as Key_Equal when the
        // character is '=' and as Key_Plus otherwise, whether the key came from the number pad or
        // the main keyboard.
        return character == '=' ? Qt::Key_Equal : Qt::Key_Plus;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        return Qt::Key_Minus;
    case VK_DIVIDE:
    case VK_OEM_2:
        return Qt::Key_Slash;
    case VK_DECIMAL:
    case VK_OEM_PERIOD:
        return Qt::Key_Period;
    case VK_OEM_COMMA:
        return Qt::Key_Comma;
    default:
        // Function keys are consecutive in both sets: VK_F5 gives Key_F1 + 4, which is Key_F5.
        if (vk >= VK_F1 && vk <= VK_F12)
            return Qt::Key_F1 + (vk - VK_F1);
        // A character without a key of its own is typed as itself.
        return character ? static_cast<int>(QChar::toUpper(static_cast<uint32_t>(character)))
                         : Qt::Key_unknown;
    }
}

// The key that types a character on a plain keyboard.
uint16_t VirtualKeyFor(char32_t c)
{
    // A lowercase letter maps to its capital's key ('q' gives 'Q'). Unlisted characters give 0,
    // which QtKeyOf then turns into the character's uppercase code.
    if (c >= 'a' && c <= 'z')
        return static_cast<uint16_t>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return static_cast<uint16_t>(c);
    switch (c) {
    case ' ':
        return VK_SPACE;
    case '\b':
        return VK_BACK;
    case '\r':
    case '\n':
        return VK_RETURN;
    case '\t':
        return VK_TAB;
    case 27:
        return VK_ESCAPE;
    case '+':
    case '=':
        return VK_OEM_PLUS;
    case '-':
        return VK_OEM_MINUS;
    case ',':
        return VK_OEM_COMMA;
    case '.':
        return VK_OEM_PERIOD;
    case '/':
        return VK_OEM_2;
    case ';':
    case ':':
        return VK_OEM_1;
    case '\\':
        return VK_OEM_5;
    case '*':
        return VK_MULTIPLY;
    default:
        return 0;
    }
}

} // namespace

void ClickControl(TControl *control, int x, int y, TShiftState shift)
{
    // The weak token is checked after the press. If a handler destroyed the control (for instance
    // by freeing its form), the release is not sent.
    std::weak_ptr<int> alive = control->AliveToken();
    // The held buttons for a press include the pressed button itself; for the release they are
    // NoButton, since nothing stays down.
    SendMouse(control, QEvent::MouseButtonPress, x, y, mbLeft, Qt::LeftButton, QtModifiers(shift));
    if (!alive.expired())
        SendMouse(control, QEvent::MouseButtonRelease, x, y, mbLeft, Qt::NoButton, QtModifiers(shift));
}

void DoubleClickControl(TControl *control, int x, int y)
{
    std::weak_ptr<int> alive = control->AliveToken();
    // Follows Qt's order for a double click: press, release, double-click (in place of the second
    // press), release. The control may be gone after each step, so it is checked before each.
    ClickControl(control, x, y);
    if (!alive.expired())
        SendMouse(control, QEvent::MouseButtonDblClick, x, y, mbLeft, Qt::LeftButton);
    if (!alive.expired())
        SendMouse(control, QEvent::MouseButtonRelease, x, y, mbLeft, Qt::NoButton);
}

void MouseDownOn(TControl *control, int x, int y, TMouseButton button, TShiftState shift)
{
    // The held buttons carry the pressed button, as Qt reports buttons() during a press.
    SendMouse(control, QEvent::MouseButtonPress, x, y, button, QtButton(button), QtModifiers(shift));
}

void MouseUpOn(TControl *control, int x, int y, TMouseButton button, TShiftState shift)
{
    SendMouse(control, QEvent::MouseButtonRelease, x, y, button, Qt::NoButton, QtModifiers(shift));
}

void MouseMoveOn(TControl *control, int x, int y, TMouseButton held)
{
    // Straight to the control's widget: a pressed widget has the mouse until release.
    QWidget *widget = WidgetFor(control);
    // Unlike SendMouse, there is no capture redirect, no child lookup and no centre default:
    // negative x and y are sent unchanged.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        widget = area->viewport();
    QPointF local(x, y);
    // A move reports NoButton as its button and puts the held button in buttons(), as Qt does for
    // a drag.
    QMouseEvent event(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, QtButton(held), Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void WheelControl(TControl *control, int notches, int x, int y)
{
    QWidget *widget = WidgetFor(control);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        widget = area->viewport();
    // Same centre rule as for clicks, applied to the viewport.
    if (x < 0 || y < 0)
        x = widget->width() / 2, y = widget->height() / 2;
    const QPointF local(x, y);
    // One notch of a wheel is 120 units; a positive count turns it away from the user.
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    // The vertical angle delta is notches times 120, so -2 notches gives -240. The pixel delta is
    // left empty, and the event is not inverted.
    QCoreApplication::sendEvent(widget, &event);
}

namespace
{

std::unique_ptr<QKeyEvent> KeyEvent(QEvent::Type type, uint16_t virtualKey, char32_t character, TShiftState shift)
{
    Qt::KeyboardModifiers modifiers = QtModifiers(shift);
    // The range VK_NUMPAD0 to VK_DIVIDE covers the number-pad digits and operators, which Qt marks
    // with KeypadModifier.
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_DIVIDE)
        modifiers |= Qt::KeypadModifier;
    // A character of 0 gives empty text, so keys such as arrows carry no text.
    QString text = character ? QString::fromUcs4(&character, 1) : QString();
    return std::make_unique<QKeyEvent>(type, QtKeyOf(virtualKey, character), modifiers, text);
}

} // namespace

void PressKey(TControl *control, uint16_t virtualKey, char32_t character, TShiftState shift)
{
    QWidget *widget = WidgetFor(control);
    std::weak_ptr<int> alive = control->AliveToken();
    // The event lives only for the synchronous send. The release is skipped if the press destroyed
    // the control.
    QCoreApplication::sendEvent(widget, KeyEvent(QEvent::KeyPress, virtualKey, character, shift).get());
    if (alive.expired())
        return;
    QCoreApplication::sendEvent(widget, KeyEvent(QEvent::KeyRelease, virtualKey, character, shift).get());
}

void PostKey(TControl *control, uint16_t virtualKey, char32_t character, TShiftState shift)
{
    QWidget *widget = WidgetFor(control);
    // postEvent takes ownership, hence release(). Both events wait until events are next
    // processed, for example by ProcessPendingEvents or inside a modal loop.
    QCoreApplication::postEvent(widget, KeyEvent(QEvent::KeyPress, virtualKey, character, shift).release());
    QCoreApplication::postEvent(widget, KeyEvent(QEvent::KeyRelease, virtualKey, character, shift).release());
}

void TypeText(TControl *control, const std::string &text)
{
    // The UTF-8 text is decoded to code points, so a multi-byte character is one key press.
    for (char32_t c : QString::fromStdString(text).toStdU32String()) {
        TShiftState shift;
        // Only ASCII capitals get Shift; symbols such as '+' are sent without it.
        if (c >= 'A' && c <= 'Z')
            shift.Include(ssShift);
        // A newline is typed as a carriage return, the character Enter produces; VirtualKeyFor
        // maps both to VK_RETURN.
        PressKey(control, VirtualKeyFor(c), c == '\n' ? U'\r' : c, shift);
    }
}

TWinControl *FocusedControl()
{
    return FindControl(GetFocus());
}

void QueueCall(std::function<void()> fn)
{
    // The call is queued on qApp, so the application is initialised first.
    Application->Initialize();
    // The queued connection defers the lambda until the event loop next runs, and fn runs through
    // GuardedCall instead of being called directly.
    QMetaObject::invokeMethod(
        qApp, [fn = std::move(fn)] { GuardedCall(nullptr, fn); }, Qt::QueuedConnection);
}

void ProcessPendingEvents()
{
    QCoreApplication::processEvents();
    // processEvents alone does not carry out deleteLater requests, so pending deferred deletes are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- Pictures ---------------------------------------------------------------------------------------

int64_t SaveScreenshot(TCustomForm *form, const std::string &path)
{
    // The form's widget must exist before it can be looked up and grabbed.
    form->HandleNeeded();
    QWidget *widget = TQtBoundary::Widget(form);
    QImage client = widget->grab().toImage();

    // The frame a classic desktop draws around the window: raised border,
    // caption bar with the title and the close box.
    bool tool = form->BorderStyle() == bsToolWindow || form->BorderStyle() == bsSizeToolWin;
    // Border width is 0 for no border, 4 for sizeable styles (including the sizeable tool window)
    // and 3 otherwise. A sizeable form with a 300x200 client area becomes 308 wide and 208 plus
    // the caption height tall.
    int side = form->BorderStyle() == bsNone                                          ? 0
        : (form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin) ? 4
                                                                                      : 3;
    int caption = form->BorderStyle() == bsNone ? 0 : tool ? kToolCaptionHeight : kCaptionHeight;
    QImage image(client.width() + 2 * side, client.height() + 2 * side + caption, QImage::Format_RGB32);
    image.fill(ToQColor(clBtnFace));
    QPainter painter(&image);
    // A two-pixel bevel: light top and left with a dark bottom and right on the outer line, then
    // highlight and shadow one pixel in.
    if (side > 0) {
        QRect outer = image.rect();
        painter.setPen(ToQColor(cl3DLight));
        painter.drawLine(outer.topLeft(), outer.topRight());
        painter.drawLine(outer.topLeft(), outer.bottomLeft());
        painter.setPen(ToQColor(cl3DDkShadow));
        painter.drawLine(outer.bottomLeft(), outer.bottomRight());
        painter.drawLine(outer.topRight(), outer.bottomRight());
        painter.setPen(ToQColor(clBtnHighlight));
        painter.drawLine(1, 1, outer.width() - 2, 1);
        painter.drawLine(1, 1, 1, outer.height() - 2);
        painter.setPen(ToQColor(clBtnShadow));
        painter.drawLine(1, outer.height() - 2, outer.width() - 2, outer.height() - 2);
        painter.drawLine(outer.width() - 2, 1, outer.width() - 2, outer.height() - 2);
    }
    if (caption > 0) {
        // The bar spans the client width at the border offset, with height caption-1, so one row
        // of face colour separates it from the client area.
        QRect bar(side, side, client.width(), caption - 1);
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        gradient.setColorAt(0, ToQColor(clActiveCaption));
        gradient.setColorAt(1, QColor(16, 132, 208));
        painter.fillRect(bar, gradient);
        QFont font = QApplication::font();
        font.setBold(true);
        font.setPixelSize(tool ? 10 : 11);
        painter.setFont(font);
        painter.setPen(ToQColor(clCaptionText));
        // The title rectangle keeps 4 pixels on the left and a caption-sized gap on the right,
        // where the close box goes.
        painter.drawText(bar.adjusted(4, 0, -caption, 0), Qt::AlignVCenter | Qt::AlignLeft,
            QString::fromStdString(form->Caption()));
        // The close box belongs to the system menu; a window without one has neither.
        if (form->BorderIcons().Contains(biSystemMenu)) {
            // The close box is caption-4 wide and caption-5 tall, near the right end of the bar,
            // with its X drawn inset by 3 to 4 pixels.
            QRect box(bar.right() - caption + 3, bar.top() + 2, caption - 4, caption - 5);
            painter.fillRect(box, ToQColor(clBtnFace));
            painter.setPen(ToQColor(clBtnShadow));
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.setPen(Qt::black);
            painter.drawLine(box.topLeft() + QPoint(3, 3), box.bottomRight() - QPoint(4, 4));
            painter.drawLine(
                QPoint(box.left() + 3, box.bottom() - 4), QPoint(box.right() - 4, box.top() + 3));
        }
    }
    // The client picture sits below the caption and inside the border.
    painter.drawImage(side, side + caption, client);
    painter.end();

    // Drop-downs of the form's controls (windows of their own on the
    // desktop) show where they stand on the screen, over the form.
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0)) - QPoint(side, side + caption);
    QRect whole = image.rect();
    std::vector<std::pair<QRect, QImage>> dropDowns;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *link = dynamic_cast<TWidgetLink *>(top);
        // Only visible tool windows linked to a control on this form count; the form's own widget
        // and any other windows are skipped.
        if (top == widget || !top->isVisible() || !(top->windowFlags() & Qt::Tool) || !link || !link->control ||
            GetParentForm(link->control) != form)
            continue;
        const QRect at = top->geometry().translated(-origin);
        dropDowns.emplace_back(at, top->grab().toImage());
        // whole grows to take in drop-downs that reach past the frame, such as a list hanging
        // below the form, and its corner may become negative.
        whole = whole.united(at);
    }
    if (!dropDowns.empty()) {
        QImage desktop(whole.size(), QImage::Format_RGB32);
        // Parts of the enlarged picture not covered by the form or a drop-down get a fixed desktop
        // colour.
        desktop.fill(QColor(0, 128, 128));
        QPainter over(&desktop);
        // Shifting by -whole.topLeft() moves everything into non-negative coordinates; drop-downs
        // are drawn after the form, so they cover it.
        over.drawImage(-whole.topLeft(), image);
        for (const auto &[at, picture] : dropDowns)
            over.drawImage(at.topLeft() - whole.topLeft(), picture);
        over.end();
        image = desktop;
    }

    std::filesystem::path file(path);
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    // A failed save throws EFCreateError; otherwise the size of the file as written on disk is
    // returned.
    if (!image.save(QString::fromStdString(path), "PNG"))
        throw EFCreateError("Cannot create file \"" + path + "\"");
    return static_cast<int64_t>(std::filesystem::file_size(file));
}

void GrabControl(TControl *control, TBitmap &into)
{
    // grab paints the widget afresh. The result is converted to RGB32 so it compares pixel for
    // pixel with other grabs.
    TGraphicAccess::Image(into) = WidgetFor(control)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void GrabShown(TControl *control, TBitmap &into)
{
    QWidget *widget = WidgetFor(control);
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // grabWindow copies what the window system shows now instead of repainting: the widget's
    // rectangle inside its top-level window, on the window's screen or the primary one.
    TGraphicAccess::Image(into) = screen->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32);
}

int DifferingPixels(TBitmap &a, TBitmap &b)
{
    const QImage &one = TGraphicAccess::Image(a), &other = TGraphicAccess::Image(b);
    // Pictures of different sizes count as wholly different, using the larger pixel count: 10x10
    // against 10x12 gives 120.
    if (one.size() != other.size())
        return std::max(one.width() * one.height(), other.width() * other.height());
    int differing = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            differing += one.pixel(x, y) != other.pixel(x, y);
    return differing;
}

TColor PixelOf(TControl *control, int x, int y)
{
    QWidget *widget = WidgetFor(control);
    QImage image = widget->grab().toImage();
    // A point outside the grabbed picture gives clNone instead of failing.
    if (!image.valid(x, y))
        return clNone;
    QRgb rgb = image.pixel(x, y);
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// ---- Scripted dialogs ------------------------------------------------------------------------

ScriptedDialogs::ScriptedDialogs()
    : previous_(SetCommonDialogService(this))
{
}

ScriptedDialogs::~ScriptedDialogs()
{
    SetCommonDialogService(previous_);
}

bool ScriptedDialogs::Execute(TCommonDialog &dialog)
{
    // Recorded before the scripts are checked, so cancelled dialogs appear in Shown too.
    shown_.push_back(dialog.ClassName());
    if (scripts_.empty())
        return false;
    // The script is taken off the queue before it runs, so a script that opens another dialog or
    // queues more scripts sees the queue already moved on.
    Script script = std::move(scripts_.front());
    scripts_.pop_front();
    return script(dialog);
}

bool ScriptedDialogs::PageSetup(PAGESETUPDLG &setup)
{
    shown_.push_back("PageSetupDlg");
    // The request is copied before the script can change setup, so PageSetupAsked shows what the
    // program asked for.
    pageAsked_ = setup;
    if (pageScripts_.empty())
        return false;
    PageSetupScript script = std::move(pageScripts_.front());
    pageScripts_.pop_front();
    return script(setup);
}

FixedKeyLocks::FixedKeyLocks()
    : previous_(SetKeyLockService(this))
{
}

FixedKeyLocks::~FixedKeyLocks()
{
    SetKeyLockService(previous_);
}

void FixedKeyLocks::Set(int virtualKey, bool on)
{
    // As a set, turning a lock on twice or off when already off changes nothing.
    if (on)
        locks_.insert(virtualKey);
    else
        locks_.erase(virtualKey);
}
