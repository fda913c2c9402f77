/*
 * Tests forms built from their resource: that loading sets properties, parents, fonts, menus and
 * handler names, that alignment places children in the client area and follows a resize, and how
 * the modal loop, close queries and deferred release behave. Later tests embed a form in a panel,
 * write a form to text and read it back, and read the title the X server holds for a shown window.
 * Several tests queue a call from OnShow so that it runs inside the loop ShowModal starts.
 * ProcessPendingEvents is called wherever work is left for the event loop.
 */
#include "testform.h"

#include "platform/classes/filer.h"
#include "platform/classes/typinfo.h"
#include "platform/ui/qtbridge_p.h"
#include "platform/ui/testing.h"
#include "tests/support/on_the_display.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace
{

FormPtr MakeForm()
{
    // Every test except the release test starts from this, so its resource-loaded TTestForm is
    // held by a FormPtr until the test ends.
    return FormPtr(NewForm<TTestForm>(nullptr));
}

TEST(Forms, ReadFromTheirResource)
{
    FormPtr form = MakeForm();
    EXPECT_EQ(form->created, 1);
    EXPECT_EQ(form->Name(), "TestForm");
    EXPECT_EQ(form->Caption(), "ORVEX Prueba");
    EXPECT_EQ(form->BorderStyle(), bsSizeToolWin);
    EXPECT_EQ(form->BorderIcons(), (TBorderIcons { biSystemMenu, biMinimize }));
    EXPECT_TRUE(form->KeyPreview());
    EXPECT_EQ(form->Menu(), form->MainMenu1);
    EXPECT_EQ(form->Font()->Name(), "MS Sans Serif");
    // Height -11 and Size 8 describe the same font at 96 pixels per inch: 8 × 96 / 72 ≈ 10.67, so
    // 11 pixels, written negative.
    EXPECT_EQ(form->Font()->Height(), -11);
    EXPECT_EQ(form->Font()->Size(), 8);

    // Outer size as stored; the client area loses the tool-window frame and the menu.
    EXPECT_EQ(form->Width(), 274);
    EXPECT_EQ(form->Height(), 331);
    // 274 - 8 leaves 266 pixels of client width; the height also loses the tool caption, so it is
    // 331 - 8 - kToolCaptionHeight - kMenuHeight.
    EXPECT_EQ(form->ClientWidth(), 274 - 8);
    EXPECT_EQ(form->ClientHeight(), 331 - 8 - kToolCaptionHeight - kMenuHeight);

    ASSERT_NE(form->paTop, nullptr);
    EXPECT_EQ(form->paTop->Parent(), form.get());
    EXPECT_EQ(form->paTop->BevelInner(), bvRaised);
    EXPECT_EQ(form->paTop->BevelOuter(), bvLowered);
    EXPECT_EQ(form->paTop->Color(), clSilver);
    EXPECT_EQ(form->lbTitle->Parent(), form->paTop);
    EXPECT_EQ(form->lbTitle->Caption(), "Título");
    EXPECT_TRUE(form->lbTitle->Font()->Style().Contains(fsBold));
    EXPECT_FALSE(form->lbTitle->ParentFont());
    // eDisplay keeps ParentFont, so it carries the form's face, while lbTitle took a bold font of
    // its own.
    EXPECT_TRUE(form->eDisplay->ParentFont());
    EXPECT_EQ(form->eDisplay->Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(form->bSumar->Hint(), "Sumar");
    EXPECT_TRUE(form->bSumar->Flat());
    // The resource binds the click event by handler name; this checks the binding, not that a
    // click runs it.
    EXPECT_EQ(form->bSumar->OnClick.HandlerName(), "bSumarClick");
    EXPECT_EQ(form->lbTape->Style(), lbOwnerDrawFixed);
    EXPECT_EQ(form->lbTape->ItemHeight(), 13);
    EXPECT_EQ(form->lbTape->Items()->Count(), 3);
    EXPECT_EQ(form->rgDec->Items()->Count(), 5);
    EXPECT_EQ(form->rgDec->ItemIndex(), 2);
    EXPECT_EQ(form->rgDec->Columns(), 5);
    // The load set ItemIndex to 2, yet decClicks stays 0, so setting the index while reading must
    // not raise the click event.
    EXPECT_EQ(form->decClicks, 0) << "loading the resource is no click";
    EXPECT_EQ(form->eDisplay->Text(), "12");
    EXPECT_EQ(form->bOk->ModalResult(), mrOk);
    EXPECT_TRUE(form->bOk->Default());
    EXPECT_TRUE(form->bCancel->Cancel());
    ASSERT_EQ(form->MainMenu1->Items()->Count(), 1);
    EXPECT_EQ(form->MainMenu1->Items()->Items(0), form->imArchivo);
    ASSERT_EQ(form->imArchivo->Count(), 1);
    EXPECT_EQ(form->imArchivo->Items(0), form->imSalir);
    // The third argument is Ctrl, as the text form "Ctrl+X" on the next line confirms.
    EXPECT_EQ(form->imSalir->ShortCut(), ShortCut('X', false, true, false));
    EXPECT_EQ(ShortCutToText(form->imSalir->ShortCut()), "Ctrl+X");
}

TEST(Forms, AlignmentFillsTheClientArea)
{
    FormPtr form = MakeForm();
    // The top panel spans the client width; the bottom radio group sits on the bottom edge.
    EXPECT_EQ(form->paTop->BoundsRect(), Bounds(0, 0, form->ClientWidth(), 41));
    EXPECT_EQ(form->rgDec->Top() + form->rgDec->Height(), form->ClientHeight());
    EXPECT_EQ(form->rgDec->Width(), form->ClientWidth());

    // A resize moves them with the form.
    form->SetBounds(form->Left(), form->Top(), 300, 360);
    // 300 less the 8-pixel frame gives the panel's new width of 292.
    EXPECT_EQ(form->paTop->Width(), 292);
    EXPECT_EQ(form->rgDec->Top() + form->rgDec->Height(), form->ClientHeight());

    // A client panel inside bevels keeps off the bevel width on each side.
    auto *inner = new TPanel(form.get());
    inner->SetParent(form->paTop);
    inner->SetAlign(alClient);
    // The bevels keep 2 pixels off each side, so a 41-pixel-high panel leaves rows 2 to 39 to the
    // inner one.
    EXPECT_EQ(inner->BoundsRect(), Rect(2, 2, form->paTop->Width() - 2, 39));
}

// A form class that reports a metaclass name of its own, for which no resource exists, so NewForm
// has nothing to read.
class TNoResourceForm : public TForm
{
public:
    using TForm::TForm;
    static inline const TMetaClass Class { "TNoResourceForm", &TForm::Class };
    const TMetaClass *ClassType() const override { return &Class; }
};

TEST(Forms, AFormClassWithoutResourceIsRefused)
{
    EXPECT_THROW(NewForm<TNoResourceForm>(nullptr), EResNotFound);
}

TEST(Forms, ShowModalEndsWithTheButtonsModalResult)
{
    FormPtr form = MakeForm();
    TTestForm *f = form.get();
    int modalSeen = 0;
    // The click arrives from inside the modal loop, as a user's would.
    f->OnShow = [&](TObject *) {
        QueueCall([f, &modalSeen] {
            // Recorded while the loop runs, so the checks after ShowModal show IsModal both set
            // during the loop and cleared after it.
            modalSeen = f->IsModal();
            ClickControl(f->bOk);
        });
    };
    // bOk's ModalResult is mrOk from the resource; closeQueries of 1 shows the close query ran
    // exactly once before the loop ended.
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_EQ(modalSeen, 1);
    EXPECT_FALSE(f->Visible());
    EXPECT_FALSE(f->IsModal());
    EXPECT_EQ(f->closeQueries, 1);
}

TEST(Forms, CloseQueryCanRefuseToEndTheModalLoop)
{
    FormPtr form = MakeForm();
    TTestForm *f = form.get();
    f->allowClose = false;
    f->OnShow = [&](TObject *) {
        QueueCall([f] {
            ClickControl(f->bCancel); // refused: the form stays up
            // Queued again so it runs after the refused click has been handled, while the loop is
            // still running.
            QueueCall([f] {
                EXPECT_TRUE(f->Visible());
                EXPECT_EQ(f->ModalResult(), mrNone);
                f->allowClose = true;
                // The key goes to eDisplay; a closeQueries count of 2 covers the refused attempt
                // and the accepted one.
                PressKey(f->eDisplay, VK_ESCAPE, 27); // the cancel button answers Escape
            });
        });
    };
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_EQ(f->closeQueries, 2);
}

TEST(Forms, CloseOfAFormThatRefusesStaysVisible)
{
    FormPtr form = MakeForm();
    form->Show();
    form->allowClose = false;
    form->Close();
    EXPECT_TRUE(form->Visible());
    form->allowClose = true;
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(form->closeQueries, 2);
}

TEST(Forms, ReleaseFreesTheFormAfterItsHandlerReturns)
{
    // Held by a raw pointer because Release frees it; a FormPtr would delete it a second time.
    TTestForm *form = NewForm<TTestForm>(nullptr);
    bool destroyed = false;
    form->OnDestroy = [&](TObject *) { destroyed = true; };
    form->Show();
    form->bSumar->OnClick = [form](TObject *) { form->Release(); };
    // Release is called while bSumar's own click handler runs, so the form cannot go at once:
    // destroyed stays false after the click and turns true only once pending events are processed.
    ClickControl(form->bSumar);
    EXPECT_FALSE(destroyed);
    ProcessPendingEvents();
    EXPECT_TRUE(destroyed);
}

} // namespace

namespace
{

TEST(Forms, AFormInsideAnotherControlIsAChildWindow)
{
    FormPtr host = MakeForm();
    host->Show();
    // Owned by host, so it is freed with host; bsNone with a parent makes it a child window
    // instead of a top-level one.
    auto *page = new TForm(host.get());
    page->SetBorderStyle(bsNone);
    page->SetParent(host->paTop);
    page->SetAlign(alClient);
    int shown = 0;
    page->OnShow = [&](TObject *) { ++shown; };
    page->Show();
    EXPECT_EQ(shown, 1);
    // paTop's bevels take 2 pixels off each side, 4 in all.
    EXPECT_EQ(page->ClientWidth(), host->paTop->Width() - 4);
    // page has a parent, so GetParentForm goes past page to the top-level host.
    EXPECT_EQ(GetParentForm(page), host.get());
    auto *button = new TButton(page);
    button->SetParent(page);
    button->SetModalResult(mrOk);
    ClickControl(button);
    // The modal result goes to host, not to page, which is itself a form.
    EXPECT_EQ(host->ModalResult(), mrOk) << "a button on an embedded page sets its top form's result";
}

} // namespace

namespace
{

// What a form owns without a parent (a menu, a popup menu) is written
// beside its controls and read back.
TEST(Forms, AWrittenFormKeepsTheComponentsThatHaveNoWindow)
{
    // The inner block destroys holder and all it owns before the read, so ReadComponentText must
    // build every component anew from the text.
    std::string text;
    {
        TForm holder(nullptr);
        holder.SetName("Holder");
        auto *popup = new TPopupMenu(&holder);
        popup->SetName("Popup");
        auto *button = new TButton(&holder);
        button->SetName("Ok");
        button->SetParent(&holder);
        auto *menu = new TMainMenu(&holder);
        menu->SetName("Menu");
        // Owned by holder but placed under the menu's items, so it is written as part of the menu.
        auto *item = new TMenuItem(&holder);
        item->SetName("FileItem");
        item->SetCaption("&File");
        menu->Items()->Add(item);
        text = WriteComponentText(&holder);
    }
    TForm again(nullptr);
    ReadComponentText(&again, text, "holder.dfm");
    ASSERT_NE(dynamic_cast<TButton *>(again.FindComponent("Ok")), nullptr) << text;
    ASSERT_NE(dynamic_cast<TPopupMenu *>(again.FindComponent("Popup")), nullptr) << text;
    auto *menu = dynamic_cast<TMainMenu *>(again.FindComponent("Menu"));
    ASSERT_NE(menu, nullptr) << text;
    ASSERT_EQ(menu->Items()->Count(), 1);
    EXPECT_EQ(menu->Items()->Items(0)->Caption(), "&File");
    // Writing the read form again gives identical text, so the round trip neither loses nor
    // reorders anything.
    EXPECT_EQ(WriteComponentText(&again), text);
}

} // namespace

namespace
{

// The title the X server holds for a shown form (_NET_WM_NAME, which window
// managers show).
std::string TitleOnTheDisplay(TCustomForm *form)
{
    // Null when the platform is not X11, for example offscreen, and the sentinel strings below
    // then fail the comparisons with a readable value.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return "<no X display>";
    const char name[] = "_NET_WM_NAME";
    xcb_intern_atom_reply_t *atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return "<no atom>";
    // winId gives the native X window id, creating the native window if there is none yet.
    const auto window = static_cast<xcb_window_t>(TQtBoundary::Widget(form)->winId());
    xcb_get_property_reply_t *property = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    // xcb replies are malloc'd, so free releases them; the atom is no longer needed once its value
    // has been sent.
    free(atom);
    if (!property)
        return "<no property>";
    // For an 8-bit property such as a UTF-8 title, the value length is a byte count, and the value
    // has no terminating NUL.
    const std::string title(static_cast<const char *>(xcb_get_property_value(property)),
        static_cast<size_t>(xcb_get_property_value_length(property)));
    free(property);
    return title;
}

// A form's title is its caption exactly, an empty one included, when it is
// made and when it changes. The window system's side is seen only on a real
// display.
TEST(Forms, TheTitleOnTheDisplayIsTheCaptionEvenAnEmptyOne)
{
    ASSERT_TRUE(OnARealDisplay());
    std::unique_ptr<TCustomForm, FormDeleter> owner(new TForm(nullptr));
    TCustomForm *form = owner.get();
    form->SetCaption("");
    form->Show();
    // Each check follows a pass of the event loop, so the caption change has been handled before
    // the property is read.
    ProcessPendingEvents();
    EXPECT_EQ(TitleOnTheDisplay(form), "");
    form->SetCaption("Acerca de");
    ProcessPendingEvents();
    EXPECT_EQ(TitleOnTheDisplay(form), "Acerca de");
    form->SetCaption("");
    ProcessPendingEvents();
    EXPECT_EQ(TitleOnTheDisplay(form), "");

    // An about box: a form of an empty caption shown modally over the main
    // one (the first form this program made).
    std::unique_ptr<TCustomForm, FormDeleter> about(new TForm(nullptr));
    std::string aboutTitle = "<not shown>";
    about->OnShow = [&](TObject *) {
        // Queued so the read happens inside the modal loop once the window is shown; Close then
        // ends ShowModal.
        QueueCall([&] {
            aboutTitle = TitleOnTheDisplay(about.get());
            about->Close();
        });
    };
    about->ShowModal();
    EXPECT_EQ(aboutTitle, "");
}

} // namespace
