/*
 * Implements forms, the application object and the screen object on top of Qt widgets. A form
 * keeps its state in FormImpl. CreateParams turns border style and icons into window-style bits,
 * and CreateWindowHandle maps those bits to Qt window flags for a TFormWidget that holds a
 * "client" child and, when there is a menu, a menu bar laid out by UpdateBounds. Application and
 * Screen are made on first use behind ApplicationSlot and ScreenSlot. Each form enters the
 * screen's form list when constructed and leaves it when destroyed. ShowModal and Run run
 * QEventLoops recorded in the application so that Terminate can quit all of them, and
 * ShutdownApplication frees both objects before the Qt application that EnsureQtApplication made.
 */
#include "platform/ui/forms.h"

#include "platform/classes/filer.h"
#include "platform/classes/typinfo.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/ui/graphics_p.h"
#include "platform/ui/menus.h"
#include "platform/ui/qtbridge_p.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenuBar>
#include <QAction>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

// Each metaclass names its parent, giving the chain that InitializeForm and NewForm test with
// InheritsFrom.
const TMetaClass TCustomForm::Class { "TCustomForm", &TWinControl::Class };
const TMetaClass TForm::Class { "TForm", &TCustomForm::Class };
const TMetaClass TApplication::Class { "TApplication", &TComponent::Class };
const TMetaClass TScreen::Class { "TScreen", &TComponent::Class };

// clang-format off
namespace {

const TEnumNames BorderStyleNames = {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"};
const TEnumNames BorderIconNames = {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"};
const TEnumNames PositionNames = {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                  "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"};
const TEnumNames FormStyleNames = {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"};
const TEnumNames WindowStateNames = {"wsNormal", "wsMinimized", "wsMaximized"};

using P = TPublish<TCustomForm>;
// Binds each streamed property name to its getter and setter, and where one is given, its default.
// The defaults listed agree with FormImpl's initial values: bsSizeable, the three border icons,
// poDesigned, fsNormal, wsNormal, no key preview, 96 and Scaled true.
const TClassRegistrar<TCustomForm> customFormRegistrar({
    //           name             getter                        setter                          default
    P::Enum     ("BorderStyle",   BorderStyleNames,
                                  &TCustomForm::BorderStyle,    &TCustomForm::SetBorderStyle,   bsSizeable),
    P::Set      ("BorderIcons",   BorderIconNames,
                                  &TCustomForm::BorderIcons,    &TCustomForm::SetBorderIcons,
                                  TBorderIcons{biSystemMenu, biMinimize, biMaximize}),
    P::String   ("Caption",       &TCustomForm::Caption,        &TCustomForm::SetCaption,       ""),
    P::Integer  ("ClientWidth",   &TCustomForm::ClientWidth,    &TCustomForm::SetClientWidth,   NoDefault, false),
    P::Integer  ("ClientHeight",  &TCustomForm::ClientHeight,   &TCustomForm::SetClientHeight,  NoDefault, false),
    P::Enum     ("Position",      PositionNames,
                                  &TCustomForm::Position,       &TCustomForm::SetPosition,      poDesigned),
    P::Enum     ("FormStyle",     FormStyleNames,
                                  &TCustomForm::FormStyle,      &TCustomForm::SetFormStyle,     fsNormal),
    P::Enum     ("WindowState",   WindowStateNames,
                                  &TCustomForm::WindowState,    &TCustomForm::SetWindowState,   wsNormal),
    P::Boolean  ("KeyPreview",    &TCustomForm::KeyPreview,     &TCustomForm::SetKeyPreview,    false),
    P::Component("ActiveControl", &TCustomForm::ActiveControl,  &TCustomForm::SetActiveControl),
    P::Component("Menu",          &TCustomForm::Menu,           &TCustomForm::SetMenu),
    P::Persistent("Icon",         &TCustomForm::Icon,           &TCustomForm::SetIcon),
    P::Integer  ("PixelsPerInch", &TCustomForm::PixelsPerInch,  &TCustomForm::SetPixelsPerInch, 96),
    P::Integer  ("TextHeight",    &TCustomForm::TextHeight,     &TCustomForm::SetTextHeight,    NoDefault),
    P::Boolean  ("Scaled",        &TCustomForm::Scaled,         &TCustomForm::SetScaled,        true),
    P::Event    ("OnCreate",      &TCustomForm::OnCreate),
    P::Event    ("OnDestroy",     &TCustomForm::OnDestroy),
    P::Event    ("OnShow",        &TCustomForm::OnShow),
    P::Event    ("OnHide",        &TCustomForm::OnHide),
    P::Event    ("OnActivate",    &TCustomForm::OnActivate),
    P::Event    ("OnDeactivate",  &TCustomForm::OnDeactivate),
    P::Event    ("OnPaint",       &TCustomForm::OnPaint),
    P::Event    ("OnClose",       &TCustomForm::OnClose),
    P::Event    ("OnCloseQuery",  &TCustomForm::OnCloseQuery),
});
// TForm registers an empty list of its own.
const TClassRegistrar<TForm> formRegistrar({});

// The Qt application, when we made it ourselves.
std::unique_ptr<QApplication> &OwnQtApplication()
{
    // Stays empty when a Qt application already existed before EnsureQtApplication ran.
    static std::unique_ptr<QApplication> app;
    return app;
}

namespace {

// Windows shows the focus wherever it is. Qt's styles draw it only once the
// keyboard has moved it within the window (WA_KeyboardFocusChange): a control
// focused by the program, as a page's first button is, or by a click would
// show none, and Enter would press a button nobody sees.
class TFocusShownStyle : public QProxyStyle
{
public:
    // Each drawing override passes the option through Shown before the base style draws with it.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override
    {
        QProxyStyle::drawPrimitive(element, Shown(option), painter, widget);
    }
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override
    {
        QProxyStyle::drawControl(element, Shown(option), painter, widget);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
        const QWidget *widget) const override
    {
        QProxyStyle::drawComplexControl(control, Shown(option), painter, widget);
    }

private:
    // The widget's own option, filled for this one drawing.
    template <typename O> static const O *Shown(const O *option)
    {
        // Only focused widgets are marked, and the mark goes straight into the caller's option, so
        // no copy is made for each kind of option.
        if (option && (option->state & State_HasFocus))
            const_cast<O *>(option)->state |= State_KeyboardFocusChange;
        return option;
    }
};

} // namespace

// Returns early when any Qt core application exists, whether the host program made it or an
// earlier call did.
void EnsureQtApplication()
{
    if (QCoreApplication::instance())
        return;
    // Static because QApplication keeps references to argc and argv for as long as it exists.
    static int argc = 1;
    static char name[] = "orvex";
    static char *argv[] = {name, nullptr};
    OwnQtApplication() = std::make_unique<QApplication>(argc, argv);
    // Closing the last window does not end the program; Run ends through Terminate or when no main
    // form is left.
    QApplication::setQuitOnLastWindowClosed(false);
    // QApplication takes ownership of the style object.
    QApplication::setStyle(new TFocusShownStyle);
    // Without a display name of its own, Qt's X11 plugin names a window made
    // with an empty title after the program (see TQtBoundary::SetWindowTitle
    // for a title emptied later).
    QGuiApplication::setApplicationDisplayName(QString(""));
}

// Filled by the first Application-> access and emptied by ShutdownApplication.
std::unique_ptr<TApplication> &ApplicationSlot()
{
    static std::unique_ptr<TApplication> slot;
    return slot;
}

// Filled by the first Screen-> access, for example by the first form's constructor, and emptied by
// ShutdownApplication.
std::unique_ptr<TScreen> &ScreenSlot()
{
    static std::unique_ptr<TScreen> slot;
    return slot;
}

// The outer frame of a form by its border style: side width and caption height.
void FrameOf(TFormBorderStyle style, int &side, int &caption)
{
    // The default case covers bsSizeable. For example, bsSizeToolWin gives 4 per side plus
    // kToolCaptionHeight, and bsNone gives no frame at all.
    switch (style) {
    case bsNone: side = 0, caption = 0; break;
    case bsSingle: case bsDialog: side = 3, caption = kCaptionHeight; break;
    case bsToolWindow: side = 3, caption = kToolCaptionHeight; break;
    case bsSizeToolWin: side = 4, caption = kToolCaptionHeight; break;
    default: side = 4, caption = kCaptionHeight; break;
    }
}

} // namespace
// clang-format on

const TApplicationRef Application;
const TScreenRef Screen;

// Makes an application without an owner on first use; its constructor makes the Qt application in
// turn.
TApplication *TApplicationRef::operator->() const
{
    auto &slot = ApplicationSlot();
    if (!slot)
        slot = std::make_unique<TApplication>(nullptr);
    return slot.get();
}
TApplicationRef::operator TApplication *() const
{
    return operator->();
}

// Makes the screen object without an owner on first use.
TScreen *TScreenRef::operator->() const
{
    auto &slot = ScreenSlot();
    if (!slot)
        slot = std::make_unique<TScreen>(nullptr);
    return slot.get();
}
TScreenRef::operator TScreen *() const
{
    return operator->();
}

// Frees the application before the screen: the forms it owns leave Screen's list in their
// destructors, and that would make a new screen if the slot were already empty.
void ShutdownApplication()
{
    ApplicationSlot().reset();
    ScreenSlot().reset();
    if (OwnQtApplication()) {
        // Runs the deleteLater deletions still queued while the Qt application that queued them
        // still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OwnQtApplication().reset();
    }
}

// Meant to be called from inside a catch block, since HandleException reads the current exception.
// It is noexcept, so a failure while reporting goes only to stderr.
void HandleBoundaryException(TObject *sender) noexcept
{
    try {
        Application->HandleException(sender);
    } catch (...) {
        // The error box itself failed; there is nobody left to tell but stderr.
        std::fputs("orvex: an error occurred while reporting an error\n", stderr);
    }
}

// ---- TCustomForm -------------------------------------------------------------------------

namespace
{

// A form's window. A form placed as a child window inside another one keeps
// Tab and Shift+Tab among its own controls, as a dialog page does.
class TFormWidget : public TBridge<QWidget>
{
public:
    using TBridge<QWidget>::TBridge;

protected:
    // A top-level form keeps Qt's default order. Otherwise the walk starts at the focused widget,
    // or at the form itself when the focus lies outside it. It takes the first descendant that is
    // visible, enabled and accepts Tab, and returns true after a full circle even when none
    // qualifies, so the focus never leaves the form.
    bool focusNextPrevChild(bool next) override
    {
        if (isWindow())
            return TBridge<QWidget>::focusNextPrevChild(next);
        QWidget *start = QApplication::focusWidget();
        if (!start || !isAncestorOf(start))
            start = this;
        for (QWidget *w = start;;) {
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
            if (w == start)
                return true;
            if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
    }
};

} // namespace

// The loops vector points to stack-held loops of Run and of each ShowModal; every one of them
// removes its own entry before it goes.
struct TApplication::Impl {
    std::string title;
    TIcon icon;
    TCustomForm *mainForm = nullptr;
    bool terminated = false;
    bool showHint = true;
    std::string hint;
    std::vector<QEventLoop *> loops;
};

struct TScreen::Impl {
    TCursor cursor = crDefault;
    std::unique_ptr<TStringList> fonts; // read once, on first use
    // Kept in construction order; ActiveForm walks it backwards to find the newest form.
    std::vector<TCustomForm *> forms;
};

// The alive pointer dies with FormImpl, so a weak copy held by ShowModal or by Release's queued
// call shows whether the form has since been destroyed. menuBar is a QPointer so that it reads
// null once Qt has deleted the bar.
struct TCustomForm::FormImpl {
    TFormBorderStyle borderStyle = bsSizeable;
    TBorderIcons borderIcons { biSystemMenu, biMinimize, biMaximize };
    TPosition position = poDesigned;
    TFormStyle formStyle = fsNormal;
    TWindowState windowState = wsNormal;
    TMainMenu *menu = nullptr;
    TIcon icon;
    int pixelsPerInch = 96;
    int textHeight = 13;
    bool scaled = true;
    bool keyPreview = false;
    TWinControl *activeControl = nullptr;
    unsigned focusChanges = 0; // counts SetFocusedControl calls, to see whether Qt delivered a focus event
    TModalResult modalResult = mrNone;
    bool modal = false;
    bool placed = false; // placed on the screen by Position once
    bool active = false;
    bool showing = false;
    bool closeAgreed = false; // the close box's OnClose already agreed to this modal close
    QPointer<QMenuBar> menuBar;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    // Points to the stack loop of a running ShowModal, and is null at any other time.
    QEventLoop *modalLoop = nullptr;
};

// The form starts hidden at 320 by 240. The icon handler updates the window only when one exists,
// and CreateWindowHandle applies the icon to later windows.
TCustomForm::TCustomForm(TComponent *owner)
    : TWinControl(owner)
    , f(std::make_unique<FormImpl>())
{
    SetVisible(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
    f->icon.OnChange = [this](TObject *) {
        if (QWidget *widget = TQtBoundary::Widget(this))
            widget->setWindowIcon(TGraphicAccess::Icon(f->icon));
    };
    // Registering here goes through Screen->, so the first form also creates the screen object.
    Screen->d->forms.push_back(this);
}

// OnDestroy errors are reported, not thrown, because they happen inside a destructor.
TCustomForm::~TCustomForm()
{
    Destroying();
    try {
        DoDestroy();
    } catch (...) {
        HandleBoundaryException(this);
    }
    // Wakes a running ShowModal, which then finds alive expired and returns mrCancel without
    // touching the freed form.
    if (f->modalLoop)
        f->modalLoop->quit();
    auto &forms = Screen->d->forms;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    // Checks the slot first so that a form freed during shutdown does not create a new
    // application.
    if (ApplicationSlot())
        Application->FormDestroyed(this);
    // The children go first, so that none of them outlives this window.
    DestroyComponents();
}

TFormBorderStyle TCustomForm::BorderStyle() const
{
    return f->borderStyle;
}
// The frame decides the window flags, so the window is recreated and the client area realigned; an
// unchanged style does nothing.
void TCustomForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == f->borderStyle)
        return;
    f->borderStyle = style;
    RecreateWnd();
    Realign();
}

TBorderIcons TCustomForm::BorderIcons() const
{
    return f->borderIcons;
}
// Unlike SetBorderStyle, this recreates the window even when the icons are unchanged.
void TCustomForm::SetBorderIcons(TBorderIcons icons)
{
    f->borderIcons = icons;
    RecreateWnd();
}

TPosition TCustomForm::Position() const
{
    return f->position;
}
// Read only by PlaceOnScreen, which runs once per form, so a change after the first show has no
// effect.
void TCustomForm::SetPosition(TPosition position)
{
    f->position = position;
}
TFormStyle TCustomForm::FormStyle() const
{
    return f->formStyle;
}
void TCustomForm::SetFormStyle(TFormStyle style)
{
    f->formStyle = style;
    RecreateWnd();
}
TWindowState TCustomForm::WindowState() const
{
    return f->windowState;
}
// A form without a window, or a hidden one, only records the state here.
void TCustomForm::SetWindowState(TWindowState state)
{
    f->windowState = state;
    if (QWidget *widget = TQtBoundary::Widget(this); widget && widget->isVisible())
        widget->setWindowState(state == wsMinimized ? Qt::WindowMinimized
                : state == wsMaximized              ? Qt::WindowMaximized
                                                    : Qt::WindowNoState);
}

TMainMenu *TCustomForm::Menu() const
{
    return f->menu;
}
// The free notification lets Notification drop the pointer when the menu is freed. The client area
// shrinks or grows by kMenuHeight, hence Realign.
void TCustomForm::SetMenu(TMainMenu *menu)
{
    if (menu == f->menu)
        return;
    if (f->menu)
        f->menu->RemoveFreeNotification(this);
    f->menu = menu;
    if (menu)
        menu->FreeNotification(this);
    ApplyMenu();
    Realign();
}

TIcon *TCustomForm::Icon() const
{
    return &f->icon;
}
// Copies into the form's own icon instead of keeping the given pointer; Icon() always returns that
// inner object.
void TCustomForm::SetIcon(TIcon *icon)
{
    f->icon.Assign(icon);
}
int TCustomForm::PixelsPerInch() const
{
    return f->pixelsPerInch;
}
// These three setters only store the value for streaming; they change nothing else on the form.
void TCustomForm::SetPixelsPerInch(int value)
{
    f->pixelsPerInch = value;
}
int TCustomForm::TextHeight() const
{
    return f->textHeight;
}
void TCustomForm::SetTextHeight(int value)
{
    f->textHeight = value;
}
bool TCustomForm::Scaled() const
{
    return f->scaled;
}
void TCustomForm::SetScaled(bool value)
{
    f->scaled = value;
}

// Subtracts the frame from FrameOf and the menu height. For example, a bsSizeable form of 320 by
// 240 with no menu gives 312 by 232 minus kCaptionHeight. Sizes are clamped at zero.
TRect TCustomForm::ClientRect() const
{
    int side = 0, caption = 0;
    FrameOf(f->borderStyle, side, caption);
    int menu = f->menu ? kMenuHeight : 0;
    return Bounds(0, 0, std::max(0, Width() - 2 * side), std::max(0, Height() - 2 * side - caption - menu));
}

bool TCustomForm::KeyPreview() const
{
    return f->keyPreview;
}
void TCustomForm::SetKeyPreview(bool keyPreview)
{
    f->keyPreview = keyPreview;
}

TWinControl *TCustomForm::ActiveControl() const
{
    return f->activeControl;
}

// Passing the form itself means no control. A control outside the form is refused. While the form
// is loading or hidden, the control is only recorded; CMVisibleChanged focuses it when the form is
// shown.
void TCustomForm::SetActiveControl(TWinControl *control)
{
    if (control == this)
        control = nullptr;
    if (control && !ContainsControl(control))
        throw EInvalidOperation("Invalid ActiveControl value");
    if (control && control->Owner() != this)
        control->FreeNotification(this);
    if (ComponentState().Contains(csLoading) || !Visible()) {
        f->activeControl = control;
        return;
    }
    // With no control, the previous one gets CM_EXIT after the form has taken the focus.
    if (!control) {
        // The form itself takes the focus, so that keys still reach it.
        TWinControl *old = std::exchange(f->activeControl, nullptr);
        if (QWidget *widget = TQtBoundary::Widget(this))
            widget->setFocus(Qt::OtherFocusReason);
        if (old)
            old->Perform(CM_EXIT, 0, 0);
        return;
    }
    // The window handle is made before focusing because Qt can only focus an existing widget.
    if (!control->CanFocus())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    control->HandleNeeded();
    // SetFocusedControl counts every call it gets, so an unchanged count after setFocus shows that
    // Qt sent no focus event.
    const unsigned changesBefore = f->focusChanges;
    TQtBoundary::Widget(control)->setFocus(Qt::OtherFocusReason);
    // Without an active window Qt delivers no focus event; the form still
    // knows which control is the active one. When the event did arrive, the
    // focus change has run already, and the old control may have refused its
    // exit by taking the focus back: telling it again would exit it twice.
    if (f->focusChanges == changesBefore)
        SetFocusedControl(control);
}

// Counts the call before anything else, including calls that change nothing, because
// SetActiveControl compares the count. The active control is swapped before CM_EXIT so the exit
// handler already sees the new one.
void TCustomForm::SetFocusedControl(TWinControl *control)
{
    ++f->focusChanges;
    if (control == this)
        control = nullptr;
    if (control == f->activeControl)
        return;
    // However the focus came (a click, Tab, a window activated), the form
    // hears when its active control is freed, as SetActiveControl arranges.
    if (control && control->Owner() != this)
        control->FreeNotification(this);
    TWinControl *old = std::exchange(f->activeControl, control);
    if (old)
        old->Perform(CM_EXIT, 0, 0);
    // A handler may move the focus again and re-enter this method. For example, if the old control
    // takes the focus back in CM_EXIT, the active control is the old one again, and neither
    // CM_ENTER nor CM_FOCUSCHANGED is sent for the control that lost out.
    if (control && f->activeControl == control)
        control->Perform(CM_ENTER, 0, 0);
    if (f->activeControl == control)
        Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
}

bool TCustomForm::Active() const
{
    return f->active;
}

TModalResult TCustomForm::ModalResult() const
{
    return f->modalResult;
}
// Any result other than mrNone wakes ShowModal, which then runs CloseModal; CloseModal may set the
// result back to mrNone and keep the form open.
void TCustomForm::SetModalResult(TModalResult result)
{
    f->modalResult = result;
    if (result != mrNone && f->modalLoop)
        f->modalLoop->quit();
}

bool TCustomForm::IsModal() const
{
    return f->modal;
}

// Requires a hidden, enabled form that is not already modal.
TModalResult TCustomForm::ShowModal()
{
    if (Visible() || !Enabled() || f->modal)
        throw EInvalidOperation("Cannot make a visible window modal");
    f->modal = true;
    f->modalResult = mrNone;
    // After each nested loop the code checks this weak copy, because the form and f may have been
    // freed while the loop ran.
    std::weak_ptr<int> alive = f->alive;
    HandleNeeded();
    QWidget *widget = TQtBoundary::Widget(this);
    widget->setWindowModality(Qt::ApplicationModal);
    KeepOverMainForm();
    QEventLoop loop;
    f->modalLoop = &loop;
    // Recording the loop lets Terminate quit it along with every other loop.
    Application->d->loops.push_back(&loop);
    // Whatever ends the modal state (a result, the form freed, or OnShow or
    // a page refresh raising), the loop leaves the application's list and
    // a form that still lives is back to modeless and hidden.
    struct ModalState {
        TCustomForm *form;
        QEventLoop *loop;
        std::weak_ptr<int> alive;
        bool left = false;
        // Always takes the loop out of the application's list, but resets the form only while it
        // lives. Calling it marks the state as left, so the destructor does not repeat it.
        void Leave()
        {
            left = true;
            auto &loops = Application->d->loops;
            loops.erase(std::remove(loops.begin(), loops.end(), loop), loops.end());
            if (!alive.lock())
                return;
            form->f->modalLoop = nullptr;
            form->f->modal = false;
            form->Hide();
            if (QWidget *w = TQtBoundary::Widget(form))
                w->setWindowModality(Qt::NonModal);
        }
        // Runs Leave only when ShowModal ended without calling it, for example because Show or
        // OnShow threw. Errors from Hide are reported because a destructor must not throw.
        ~ModalState()
        {
            if (left)
                return;
            try {
                Leave();
            } catch (...) {
                HandleBoundaryException(form);
            }
        }
    } state{ this, &loop, alive };
    Show();
    // The loop runs again when CloseModal vetoes. For example, OK sets mrOk, the loop wakes,
    // OnCloseQuery refuses, the result goes back to mrNone, and exec runs again.
    while (alive.lock()) {
        if (f->modalResult == mrNone && !Application->Terminated())
            loop.exec();
        if (!alive.lock())
            break;
        // Terminate forces mrCancel so the modal form closes along with the program.
        if (Application->Terminated())
            f->modalResult = mrCancel;
        if (f->modalResult != mrNone) {
            CloseModal();
            if (f->modalResult != mrNone || Application->Terminated())
                break;
        }
    }
    if (!alive.lock()) {
        state.Leave();
        return mrCancel;
    }
    // The result is read before Leave, whose Hide runs OnHide.
    TModalResult result = f->modalResult != mrNone ? f->modalResult : mrCancel;
    state.Leave();
    return result;
}

// Comes from WM_CLOSE, the window's close box. A modeless form goes through the ordinary Close. A
// refusal, caNone, or an error keeps the modal form open.
void TCustomForm::WindowClose()
{
    if (!f->modal) {
        Close();
        return;
    }
    // The close box of a modal form asks OnClose with the ModalResult as it
    // stands, so that a form which refuses to close without a result can.
    try {
        if (!CloseQuery())
            return;
        TCloseAction action = caHide;
        DoClose(action);
        if (action == caNone)
            return;
    } catch (...) {
        HandleBoundaryException(this);
        return;
    }
    // Tells the CloseModal that follows in ShowModal that OnCloseQuery and OnClose have already
    // agreed, so they are not asked twice.
    f->closeAgreed = true;
    // OnCloseQuery may have chosen the result itself (a save on closing).
    SetModalResult(f->modalResult == mrNone ? mrCancel : f->modalResult);
}

// Does nothing when there is no main form, when this form is the main form, or when either form is
// not a top-level window.
void TCustomForm::KeepOverMainForm()
{
    // A modal window belongs to the main window, as an owned window does on
    // Windows: the window manager keeps it above and never lists it apart.
    QWidget *widget = TQtBoundary::Widget(this);
    TCustomForm *main = Application->MainForm();
    QWidget *mainWidget = main && main != this ? TQtBoundary::Widget(main) : nullptr;
    if (!widget || !widget->isWindow() || !mainWidget || !mainWidget->isWindow())
        return;
    // winId forces native windows, so windowHandle() returns a handle that can take a transient
    // parent.
    widget->winId();
    mainWidget->winId();
    if (widget->windowHandle() && mainWidget->windowHandle())
        widget->windowHandle()->setTransientParent(mainWidget->windowHandle());
}

// Any close action other than caNone lets the modal form close, caMinimize and caFree included. A
// refusal or an error sets the result back to mrNone so ShowModal waits again.
void TCustomForm::CloseModal()
{
    if (std::exchange(f->closeAgreed, false))
        return;
    try {
        TCloseAction action = caHide;
        if (CloseQuery())
            DoClose(action);
        else
            action = caNone;
        if (action == caNone)
            f->modalResult = mrNone;
    } catch (...) {
        f->modalResult = mrNone;
        HandleBoundaryException(this);
    }
}

// A modal form is not asked here: CloseModal asks once ShowModal wakes.
void TCustomForm::Close()
{
    if (f->modal) {
        // A result set just before (a Finish button sets mrOk, then closes) stands.
        if (f->modalResult == mrNone)
            SetModalResult(mrCancel);
        else if (f->modalLoop)
            f->modalLoop->quit();
        return;
    }
    if (!CloseQuery())
        return;
    // By default the main form frees itself and any other form hides; OnClose may change this, and
    // caNone cancels.
    TCloseAction action = Application->MainForm() == this ? caFree : caHide;
    DoClose(action);
    if (action == caNone)
        return;
    // For the main form, any action that goes ahead ends the program instead of freeing or hiding
    // it.
    if (Application->MainForm() == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        SetWindowState(wsMinimized);
    else
        Release();
}

// Deletes the form later from the Qt event queue, so it is safe to call from the form's own
// handlers. The weak pointer skips the deletion if the form was freed first.
void TCustomForm::Release()
{
    std::weak_ptr<int> alive = f->alive;
    EnsureQtApplication();
    QMetaObject::invokeMethod(
        qApp,
        [alive, this] {
            if (alive.lock())
                GuardedCall(this, [this] { delete this; });
        },
        Qt::QueuedConnection);
}

bool TCustomForm::CloseQuery()
{
    // Closing is allowed unless OnCloseQuery clears the flag.
    bool canClose = true;
    OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::BringToFront()
{
    if (QWidget *widget = TQtBoundary::Widget(this)) {
        widget->raise();
        widget->activateWindow();
    }
}

// Loads the form's resource up to TForm or TCustomForm. A missing resource is an error only for
// derived classes, since the two base classes have none.
void TCustomForm::InitializeForm()
{
    const TMetaClass &root = InheritsFrom(TForm::Class) ? TForm::Class : TCustomForm::Class;
    if (!InitInheritedComponent(this, root) && ClassType() != &TForm::Class
        && ClassType() != &TCustomForm::Class)
        throw EResNotFound(std::string("Resource ") + ClassName() + " not found");
    DoCreate();
    // A form the resource marked visible was not shown while loading, because CMVisibleChanged
    // ignores loading, so it is shown here once a window is still missing.
    if (Visible() && !TQtBoundary::Widget(this))
        Perform(CM_VISIBLECHANGED, 1, 0);
}

void TCustomForm::DoCreate()
{
    // An error in OnCreate is shown, and the form still exists.
    try {
        OnCreate(this);
    } catch (...) {
        HandleBoundaryException(this);
    }
}

void TCustomForm::DoDestroy()
{
    OnDestroy(this);
}
void TCustomForm::DoShow()
{
    OnShow(this);
}
void TCustomForm::DoHide()
{
    OnHide(this);
}
void TCustomForm::DoClose(TCloseAction &action)
{
    OnClose(this, action);
}
void TCustomForm::Activate()
{
    OnActivate(this);
}
void TCustomForm::Deactivate()
{
    OnDeactivate(this);
}

// Fills the whole widget with the canvas's current brush first, so OnPaint draws over a cleared
// background.
void TCustomForm::Paint()
{
    TCanvas *canvas = Canvas();
    if (QWidget *widget = TQtBoundary::Widget(this))
        canvas->FillRect(Bounds(0, 0, widget->width(), widget->height()));
    OnPaint(this);
}

// A form with a parent becomes a child window; any other form has its window parent cleared.
void TCustomForm::CreateParams(TCreateParams &params)
{
    TWinControl::CreateParams(params);
    // A form placed in another control is a child window; any other one is a
    // top-level window.
    bool child = Parent() != nullptr;
    params.Style = WS_CLIPCHILDREN | (child ? WS_CHILD | WS_CLIPSIBLINGS : 0);
    if (!child)
        params.WndParent = nullptr;
    switch (f->borderStyle) {
    case bsNone:
        params.Style |= child ? 0 : WS_POPUP;
        break;
    case bsSingle:
        params.Style |= WS_CAPTION | WS_BORDER;
        break;
    case bsDialog:
        params.Style |= WS_CAPTION | WS_DLGFRAME;
        params.ExStyle |= WS_EX_DLGMODALFRAME;
        break;
    case bsToolWindow:
        params.Style |= WS_CAPTION | WS_BORDER;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        params.Style |= WS_CAPTION | WS_THICKFRAME;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    default:
        params.Style |= WS_CAPTION | WS_THICKFRAME;
        break;
    }
    // Border icons apply only to framed forms. Minimize is left off for bsDialog, and maximize is
    // kept only for bsSingle and bsSizeable. For example, a bsDialog form with the default icons
    // gets only WS_SYSMENU.
    if (f->borderStyle != bsNone) {
        if (f->borderIcons.Contains(biSystemMenu))
            params.Style |= WS_SYSMENU;
        if (f->borderIcons.Contains(biMinimize) && f->borderStyle != bsDialog)
            params.Style |= WS_MINIMIZEBOX;
        if (f->borderIcons.Contains(biMaximize)
            && (f->borderStyle == bsSingle || f->borderStyle == bsSizeable))
            params.Style |= WS_MAXIMIZEBOX;
    }
    if (f->formStyle == fsStayOnTop)
        params.ExStyle |= WS_EX_TOPMOST;
}

// Makes sure a Qt application exists before any widget is created.
void TCustomForm::CreateWindowHandle(const TCreateParams &params)
{
    EnsureQtApplication();
    // A child form lives in its parent window (or the window CreateParams names).
    QWidget *host = nullptr;
    // A child form lives in the client widget of the control that WndParent names, or in the
    // widget that ParentWidgetFor returns.
    if (params.Style & WS_CHILD) {
        TWinControl *parent = FindControl(params.WndParent);
        host = parent ? TQtBoundary::ClientWidget(parent) : TQtBoundary::ParentWidgetFor(this);
    }
    auto *widget = new TFormWidget(this, host);
    if (!host) {
        Qt::WindowFlags flags = Qt::Window;
        if (params.Style & WS_POPUP) {
            flags |= Qt::FramelessWindowHint;
        } else {
            // With CustomizeWindowHint, the window shows only the buttons added below and none of
            // the window system's own.
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (params.Style & WS_SYSMENU)
                flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (params.Style & WS_MINIMIZEBOX)
                flags |= Qt::WindowMinimizeButtonHint;
            if (params.Style & WS_MAXIMIZEBOX)
                flags |= Qt::WindowMaximizeButtonHint;
        }
        if (params.ExStyle & WS_EX_TOPMOST)
            flags |= Qt::WindowStaysOnTopHint;
        widget->setWindowFlags(flags);
    }
    TQtBoundary::SetWindowTitle(widget, params.Caption);
    // Qt never deletes the widget on close; the form's own Close and Release decide its lifetime.
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!f->icon.Empty())
        widget->setWindowIcon(TGraphicAccess::Icon(f->icon));
    // Controls go into this client widget, which UpdateBounds places below the menu bar.
    auto *client = new QWidget(widget);
    client->setObjectName("client");
    TQtBoundary::SetWidget(this, widget);
    TQtBoundary::SetClientWidget(this, client);
    ApplyMenu();
}

// Does nothing until the window exists; Loaded and CreateWindowHandle call it again. The old bar
// is always deleted and a new one is filled from the menu.
void TCustomForm::ApplyMenu()
{
    QWidget *widget = TQtBoundary::Widget(this);
    if (!widget)
        return;
    delete f->menuBar.data();
    if (f->menu) {
        auto *bar = new QMenuBar(widget);
        // Keeps the bar inside the window, where UpdateBounds reserves kMenuHeight for it.
        bar->setNativeMenuBar(false);
        f->menu->FillMenuBar(bar);
        bar->show();
        f->menuBar = bar;
    }
    UpdateBounds();
}

// The widget is the client area plus the menu bar; the frame counted by FrameOf is left to the
// window system. A child form gets its whole geometry set, while a top-level window is only moved
// and resized.
void TCustomForm::UpdateBounds()
{
    QWidget *widget = TQtBoundary::Widget(this);
    if (!widget)
        return;
    TRect client = ClientRect();
    int menu = f->menuBar ? kMenuHeight : 0;
    QSize size(client.Width(), client.Height() + menu);
    // A maximised or full-screen window is placed by the window system; moving
    // or sizing it would take it out of that state at the wrong place.
    const bool systemPlaced
        = widget->isWindow() && (widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    if (!widget->isWindow()) {
        widget->setGeometry(Left(), Top(), size.width(), size.height());
    } else if (!systemPlaced) {
        widget->move(Left(), Top());
    }
    if (!systemPlaced && widget->size() != size)
        widget->resize(size);
    bool sizeable = f->borderStyle == bsSizeable || f->borderStyle == bsSizeToolWin || !widget->isWindow();
    // Only top-level windows that are not sizeable get a fixed size, so the user cannot resize
    // them.
    if (sizeable)
        widget->setMinimumSize(0, 0), widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    else
        widget->setFixedSize(size);
    if (f->menuBar)
        f->menuBar->setGeometry(0, 0, client.Width(), kMenuHeight);
    if (QWidget *clientWidget = TQtBoundary::ClientWidget(this); clientWidget && clientWidget != widget)
        clientWidget->setGeometry(0, menu, client.Width(), client.Height());
}

void TCustomForm::Dispatch(TMessage &message)
{
    switch (message.Msg) {
    case WM_CLOSE:
        WindowClose();
        return;
    case WM_SIZE:
        // The user resized the window: its outer size follows.
        if (QWidget *widget = TQtBoundary::Widget(this)) {
            int side = 0, caption = 0;
            FrameOf(f->borderStyle, side, caption);
            // Reverses ClientRect. For example, a bsSizeable widget 312 wide gives an outer width
            // of 312 + 2×4 = 320. The widget's height already includes the menu bar.
            int width = widget->width() + 2 * side, height = widget->height() + 2 * side + caption;
            if (width != Width() || height != Height())
                SetBounds(Left(), Top(), width, height);
        }
        Realign();
        return;
    case CM_ACTIVATE:
        f->active = true;
        // Gives the focus back to the remembered control when the window becomes active.
        if (f->activeControl && TQtBoundary::Widget(f->activeControl))
            TQtBoundary::Widget(f->activeControl)->setFocus(Qt::ActiveWindowFocusReason);
        Activate();
        return;
    case CM_DEACTIVATE:
        f->active = false;
        Deactivate();
        return;
    // Every system command ends here and does not reach TWinControl::Dispatch.
    case WM_SYSCOMMAND:
        // F10 opens the menu bar's first menu, where the arrows go on.
        if ((message.WParam & 0xFFF0) == SC_KEYMENU && f->menuBar && f->menuBar->isVisible()) {
            for (QAction *action : f->menuBar->actions())
                if (action->isVisible() && action->isEnabled()) {
                    f->menuBar->setActiveAction(action);
                    message.Result = 1;
                    break;
                }
        }
        return;
    default:
        TWinControl::Dispatch(message);
    }
}

// Runs once per form. poMainFormCenter and poOwnerFormCenter center the form over that form only
// while it is visible, and otherwise over the screen; poDesigned and the default positions keep
// the bounds.
void TCustomForm::PlaceOnScreen()
{
    if (f->placed)
        return;
    f->placed = true;
    TCustomForm *over = nullptr;
    if (f->position == poMainFormCenter)
        over = Application->MainForm();
    else if (f->position == poOwnerFormCenter)
        over = dynamic_cast<TCustomForm *>(Owner());
    if (over == this)
        over = nullptr;
    if (over && over->Visible()) {
        SetBounds(over->Left() + (over->Width() - Width()) / 2, over->Top() + (over->Height() - Height()) / 2,
            Width(), Height());
    } else if (f->position == poScreenCenter || f->position == poDesktopCenter
        || f->position == poMainFormCenter || f->position == poOwnerFormCenter) {
        // For example, a 320 by 240 form on a 1920 by 1080 screen goes to 800, 420.
        SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
    }
}

// Ignored while loading, because InitializeForm sends the message again afterwards. A child form
// is only shown or hidden. A top-level form is placed, shown, activated and focused before OnShow
// runs.
void TCustomForm::CMVisibleChanged(TMessage &message)
{
    if (ComponentState().Contains(csLoading))
        return;
    bool visible = message.WParam != 0;
    if (QWidget *widget = TQtBoundary::Widget(this); widget && !widget->isWindow()) {
        widget->setVisible(visible);
        visible ? DoShow() : DoHide();
        return;
    }
    if (visible) {
        HandleNeeded();
        PlaceOnScreen();
        QWidget *widget = TQtBoundary::Widget(this);
        widget->show();
        widget->activateWindow();
        if (f->activeControl && f->activeControl->CanFocus()) {
            f->activeControl->HandleNeeded();
            TQtBoundary::Widget(f->activeControl)->setFocus(Qt::OtherFocusReason);
        } else {
            widget->setFocus(Qt::OtherFocusReason);
        }
        DoShow();
    } else if (QWidget *widget = TQtBoundary::Widget(this)) {
        widget->hide();
        DoHide();
    }
}

// When this form is the root being streamed, components it owns that have no parent, such as
// menus, are listed after its controls.
void TCustomForm::GetChildren(const TGetChildProc &proc, TComponent *root) const
{
    TWinControl::GetChildren(proc, root);
    if (root != this)
        return;
    for (int i = 0; i < ComponentCount(); ++i)
        if (TComponent *component = Components(i); !component->HasParent())
            proc(component);
}

// Builds the menu bar now that Menu has been read from the resource.
void TCustomForm::Loaded()
{
    TWinControl::Loaded();
    ApplyMenu();
}

void TCustomForm::Notification(TComponent *component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    // While the form is being destroyed its window is going as well, so no new bar is built.
    if (component == f->menu) {
        f->menu = nullptr;
        if (!ComponentState().Contains(csDestroying))
            ApplyMenu();
    }
    if (component == f->activeControl)
        f->activeControl = nullptr;
}

TForm::TForm(TComponent *owner)
    : TCustomForm(owner)
{
}

// Climbs to the outermost parent, so a form placed inside another form yields the outer one.
// Returns null if that top control is not a form.
TCustomForm *GetParentForm(const TControl *control)
{
    const TControl *top = control;
    while (top && top->Parent())
        top = top->Parent();
    return const_cast<TCustomForm *>(dynamic_cast<const TCustomForm *>(top));
}

// Classes that are not forms are refused before anything is created.
TCustomForm *NewForm(const TMetaClass &formClass, TComponent *owner)
{
    if (!formClass.InheritsFrom(TCustomForm::Class))
        throw EInvalidOperation(std::string(formClass.ClassName()) + " is not a form class");
    return InitializeNewForm(static_cast<TCustomForm *>(CreateComponent(formClass, owner)));
}

// A form whose initialization throws is deleted before the error goes on, so the caller never
// holds a half-built form.
TCustomForm *InitializeNewForm(TCustomForm *form)
{
    try {
        form->InitializeForm();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

// ---- TApplication ------------------------------------------------------------------------------

TApplication::TApplication(TComponent *owner)
    : TComponent(owner)
    , d(std::make_unique<Impl>())
{
    EnsureQtApplication();
    // "OtherForm.Table1" in a resource names a component of another form.
    SetFindGlobalComponent([](const std::string &name) -> TComponent * {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (SameText(Screen->Forms(i)->Name(), name))
                return Screen->Forms(i);
        return nullptr;
    });
    // A change to the application icon becomes the default icon of every Qt window.
    d->icon.OnChange = [this](TObject *) { QApplication::setWindowIcon(TGraphicAccess::Icon(d->icon)); };
}

TApplication::~TApplication()
{
    Destroying();
    DestroyComponents();
}

void TApplication::Initialize()
{
    EnsureQtApplication();
}

// Only the first form that CreateForm makes becomes the main form.
void TApplication::FormCreated(TCustomForm *form)
{
    if (!d->mainForm)
        d->mainForm = form;
}

// Clearing the main form ends Run's loop at its next check.
void TApplication::FormDestroyed(TCustomForm *form)
{
    if (d->mainForm == form)
        d->mainForm = nullptr;
}

void TApplication::CreateForm(const TMetaClass &formClass, TCustomForm *&reference)
{
    reference = NewForm(formClass, this);
    FormCreated(reference);
}

// The loop re-enters exec until Terminate is called or no main form is left; it is registered so
// that Terminate can quit it.
void TApplication::Run()
{
    if (d->mainForm && !d->terminated) {
        d->mainForm->Show();
    }
    QEventLoop loop;
    d->loops.push_back(&loop);
    while (!d->terminated && d->mainForm)
        loop.exec();
    d->loops.erase(std::remove(d->loops.begin(), d->loops.end(), &loop), d->loops.end());
}

// Quits every registered loop, the nested modal ones included; each modal loop then sees
// Terminated and cancels.
void TApplication::Terminate()
{
    d->terminated = true;
    for (QEventLoop *loop : d->loops)
        loop->quit();
}

bool TApplication::Terminated() const
{
    return d->terminated;
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace
{

// Holds back every input event delivered while it exists and posts them
// again, in order, when it goes. The event loop's own exclusion covers input
// from the window system only; this covers posted input as well.
class TInputHolder : public QObject
{
public:
    // Filtering on the application object sees every event sent to any receiver.
    TInputHolder() { QCoreApplication::instance()->installEventFilter(this); }
    ~TInputHolder() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        // Reposts the held events in the order they arrived. A receiver destroyed meanwhile reads
        // null through its QPointer and is skipped.
        for (auto &[receiver, event] : held_)
            if (receiver)
                QCoreApplication::postEvent(receiver, event.release());
    }
    TInputHolder(const TInputHolder &) = delete;
    TInputHolder &operator=(const TInputHolder &) = delete;

protected:
    // Keeps a copy of each input event and returns true, so the original is not delivered.
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (!event->isInputEvent())
            return false;
        held_.emplace_back(receiver, event->clone());
        return true;
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

} // namespace

// The holder exists exactly for one pass, so input that arrives in that pass is reposted
// afterwards for a later pass to deliver.
void TApplication::ProcessMessagesExceptInput()
{
    TInputHolder holder;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TApplication::HandleMessage()
{
    // Blocks until at least one event arrives, then processes what is there.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Without a set title, the executable's file name is used: "/usr/bin/tool" gives "tool". The
// result is empty when ExeName fails.
std::string TApplication::Title() const
{
    if (!d->title.empty())
        return d->title;
    std::string exe = ExeName();
    size_t slash = exe.find_last_of('/');
    std::string base = slash == std::string::npos ? exe : exe.substr(slash + 1);
    return base;
}

void TApplication::SetTitle(const std::string &title)
{
    // Not Qt's application display name: the window system would add it to
    // every window's title, where a form's caption is the whole title.
    d->title = title;
}

TIcon *TApplication::Icon() const
{
    return &d->icon;
}
void TApplication::SetIcon(TIcon *icon)
{
    d->icon.Assign(icon);
}
TCustomForm *TApplication::MainForm() const
{
    return d->mainForm;
}

// Reads the Linux /proc/self/exe link; any error gives an empty string.
std::string TApplication::ExeName() const
{
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
}

bool TApplication::ShowHint() const
{
    return d->showHint;
}
void TApplication::SetShowHint(bool showHint)
{
    d->showHint = showHint;
}
std::string TApplication::Hint() const
{
    return d->hint;
}
void TApplication::SetHint(const std::string &hint)
{
    // OnHint fires only when the hint actually changes.
    if (hint == d->hint)
        return;
    d->hint = hint;
    OnHint(this);
}

// Does nothing outside a catch block. EAbort is caught first and stays silent. Other standard
// exceptions are wrapped with their what() text, and anything else becomes "Unknown exception".
// When OnException is set, it replaces the default error box.
void TApplication::HandleException(TObject *sender)
{
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    auto report = [&](Exception &e) {
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    };
    try {
        std::rethrow_exception(current);
    } catch (EAbort &) {
    } catch (Exception &e) {
        report(e);
    } catch (std::exception &e) {
        Exception wrapped(e.what());
        report(wrapped);
    } catch (...) {
        Exception wrapped("Unknown exception");
        report(wrapped);
    }
}

void TApplication::ShowException(const Exception &e)
{
    std::string text = e.Message();
    // Adds a final period: "Disk full" becomes "Disk full.". An empty message stays empty.
    if (!text.empty() && text.back() != '.')
        text += '.';
    MessageBox(text, Title(), MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string &text, const std::string &caption, uint32_t flags)
{
    HWND owner = nullptr;
    // The active form's window, when it has one, owns the box so the box stays above that window.
    if (TCustomForm *form = Screen->ActiveForm(); form && form->HandleAllocated())
        owner = form->Handle();
    return ::MessageBox(owner, text, caption, flags);
}

// ---- TScreen ---------------------------------------------------------------------------------------

TScreen::TScreen(TComponent *owner)
    : TComponent(owner)
    , d(std::make_unique<Impl>())
{
}
TScreen::~TScreen() = default;

TCursor TScreen::Cursor() const
{
    return d->cursor;
}

// At most one override cursor is pushed onto Qt's stack: it is set when none is pushed, changed
// when one already is, and popped when the cursor returns to crDefault. Without a Qt GUI
// application the value is only recorded.
void TScreen::SetCursor(TCursor cursor)
{
    if (cursor == d->cursor)
        return;
    bool had = d->cursor != crDefault;
    d->cursor = cursor;
    if (!QGuiApplication::instance())
        return;
    if (cursor == crDefault) {
        if (had)
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    // Cursors that are not listed here show the arrow.
    QCursor shape(cursor == crHourGlass                   ? Qt::WaitCursor
            : cursor == crIBeam                           ? Qt::IBeamCursor
            : cursor == crCross                           ? Qt::CrossCursor
            : cursor == crSQLWait || cursor == crAppStart ? Qt::BusyCursor
            : cursor == crHandPoint                       ? Qt::PointingHandCursor
            : cursor == crNo || cursor == crNoDrop        ? Qt::ForbiddenCursor
                                                          : Qt::ArrowCursor);
    if (had)
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
}

// Looks first for the form whose widget is Qt's active window, then for the form marked active by
// CM_ACTIVATE. After that it takes the newest modal form and then the newest visible form.
TCustomForm *TScreen::ActiveForm() const
{
    QWidget *active = QApplication::activeWindow();
    for (TCustomForm *form : d->forms)
        if (TQtBoundary::Widget(form) && TQtBoundary::Widget(form) == active)
            return form;
    for (TCustomForm *form : d->forms)
        if (form->Active())
            return form;
    // Without a window system's notion of activity, the last modal or
    // visible form is the active one.
    for (auto it = d->forms.rbegin(); it != d->forms.rend(); ++it)
        if ((*it)->IsModal())
            return *it;
    for (auto it = d->forms.rbegin(); it != d->forms.rend(); ++it)
        if ((*it)->Visible())
            return *it;
    return nullptr;
}

TWinControl *TScreen::ActiveControl() const
{
    TCustomForm *form = ActiveForm();
    return form ? form->ActiveControl() : nullptr;
}

int TScreen::FormCount() const
{
    return static_cast<int>(d->forms.size());
}

TCustomForm *TScreen::Forms(int index) const
{
    // For example, index 5 of a list of three forms throws "List index out of bounds (5)".
    if (index < 0 || index >= FormCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return d->forms[static_cast<size_t>(index)];
}

int TScreen::Width() const
{
    return GetSystemMetrics(SM_CXSCREEN);
}

int TScreen::Height() const
{
    return GetSystemMetrics(SM_CYSCREEN);
}

TStrings *TScreen::Fonts() const
{
    // Families are read once, so fonts installed later do not appear in the list.
    if (!d->fonts) {
        d->fonts = std::make_unique<TStringList>();
        for (const QString &family : QFontDatabase::families())
            d->fonts->Add(family.toStdString());
    }
    return d->fonts.get();
}
