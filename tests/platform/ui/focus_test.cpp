#include "testform.h"

#include "platform/ui/testing.h"
#include "tests/support/on_the_display.h"

#include <gtest/gtest.h>

#include <memory>

#include <X11/keysym.h>

namespace
{

// An edit that refuses to lose the focus, as an edit holding an invalid
// entry does: it takes the focus back while it is told to exit.
class TStubbornEdit : public TEdit
{
public:
    using TEdit::TEdit;
    int exits = 0;
    bool refuse = true;

protected:
    void CMExit(TMessage &message) override
    {
        ++exits;
        TEdit::CMExit(message);
        if (refuse)
            SetFocus();
    }
};

// A list that drops down from a control, as a combo's does: a window of its
// own on the desktop.
class TDropDownList : public TListBox
{
public:
    using TListBox::TListBox;

protected:
    void CreateParams(TCreateParams &params) override
    {
        TListBox::CreateParams(params);
        params.WndParent = GetDesktopWindow();
    }
};

TEST(Focus, AControlThatTakesTheFocusBackIsToldToExitOnce)
{
    std::unique_ptr<TForm, FormDeleter> form(new TForm(nullptr));
    form->SetBounds(0, 0, 300, 200);
    form->Show();
    auto *stubborn = new TStubbornEdit(form.get());
    stubborn->SetParent(form.get());
    stubborn->SetBounds(10, 10, 100, 21);
    auto *other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(10, 40, 100, 21);
    form->SetActiveControl(stubborn);
    ProcessPendingEvents();
    stubborn->exits = 0;

    form->SetActiveControl(other);
    ProcessPendingEvents();
    EXPECT_EQ(stubborn->exits, 1);
    EXPECT_EQ(form->ActiveControl(), stubborn);

    // Once it lets go, the next change of focus reaches it again.
    stubborn->refuse = false;
    form->SetActiveControl(other);
    ProcessPendingEvents();
    EXPECT_EQ(stubborn->exits, 2);
    EXPECT_EQ(form->ActiveControl(), other);
}

TEST(Focus, AControlFreedAfterTakingTheFocusIsNoLongerTheActiveOne)
{
    std::unique_ptr<TForm, FormDeleter> form(new TForm(nullptr));
    form->SetBounds(0, 0, 300, 200);
    form->Show();
    auto *first = new TEdit(form.get());
    first->SetParent(form.get());
    first->SetBounds(10, 10, 100, 21);
    // Owned by someone other than the form, as the parts of a composite control are.
    auto *second = new TEdit(nullptr);
    second->SetParent(form.get());
    second->SetBounds(10, 40, 100, 21);
    first->SetFocus();
    ProcessPendingEvents();
    PressKey(first, VK_TAB, U'\t');
    ProcessPendingEvents();
    ASSERT_EQ(form->ActiveControl(), second) << "Tab gave it the focus";

    delete second;
    ASSERT_EQ(form->ActiveControl(), nullptr);
    first->SetFocus();
    ProcessPendingEvents();
    EXPECT_EQ(form->ActiveControl(), first);
    EXPECT_EQ(FocusedControl(), first);
}

TEST(Focus, AWindowThatDropsDownLeavesTheFocusWhereItWas)
{
    std::unique_ptr<TForm, FormDeleter> form(new TForm(nullptr));
    form->SetBounds(0, 0, 300, 200);
    form->Show();
    auto *edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 100, 21);
    int exits = 0;
    edit->OnExit = [&exits](TObject *) { ++exits; };
    edit->SetFocus();
    ProcessPendingEvents();

    auto *list = new TDropDownList(edit);
    list->SetVisible(false);
    list->SetParent(edit);
    list->SetBounds(110, 131, 100, 80);
    list->SetVisible(true);
    ProcessPendingEvents();
    EXPECT_TRUE(form->Active());
    EXPECT_EQ(FocusedControl(), edit);
    EXPECT_EQ(exits, 0);
    list->SetVisible(false);
    edit->SetFocus();
    EXPECT_TRUE(edit->Focused());
}

// ---- The keyboard on a real display: keys through the X server, what the
// server shows read back.

class KeyboardOnTheDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.reset(new TForm(nullptr));
        form->SetBounds(60, 60, 360, 200);
        label = new TLabel(form.get());
        label->SetParent(form.get());
        label->SetBounds(10, 10, 100, 17);
        label->SetCaption("&Nombre");
        first = new TEdit(form.get());
        first->SetParent(form.get());
        first->SetBounds(10, 30, 200, 24);
        first->SetText("abc");
        second = new TEdit(form.get());
        second->SetParent(form.get());
        second->SetBounds(10, 70, 200, 24);
        label->SetFocusControl(second);
        browse = new TButton(form.get());
        browse->SetParent(form.get());
        browse->SetBounds(10, 120, 100, 30);
        browse->SetCaption("E&xaminar...");
        browse->OnClick = [this](TObject *) { ++clicks; };
        ok = new TButton(form.get());
        ok->SetParent(form.get());
        ok->SetBounds(120, 120, 100, 30);
        ok->SetCaption("Aceptar");
        ok->SetDefault(true);
        ShowOnTheDisplay(form.get());
    }
    std::unique_ptr<TForm, FormDeleter> form;
    TLabel *label = nullptr;
    TEdit *first = nullptr, *second = nullptr;
    TButton *browse = nullptr, *ok = nullptr;
    int clicks = 0;
};

TEST_F(KeyboardOnTheDisplay, AltAndALabelsLetterFocusesItsControlAndTypesNothing)
{
    first->SetFocus();
    SettleDisplay();
    XKey(XK_n, { ssAlt });
    EXPECT_EQ(FocusedControl(), second);
    XKey(XK_N, { ssAlt, ssShift });
    EXPECT_EQ(FocusedControl(), second);
    EXPECT_EQ(first->Text(), "abc");
    EXPECT_EQ(second->Text(), "") << "the letter is never typed";
}

TEST_F(KeyboardOnTheDisplay, AltAndAButtonsLetterPressesItAndTypesNothing)
{
    first->SetFocus();
    SettleDisplay();
    XKey(XK_x, { ssAlt });
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(first->Text(), "abc");
    XKey(XK_q, { ssAlt }); // no control's letter
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(first->Text(), "abc");
}

// The focus shows wherever it came from: the program, a click, Tab, and
// after Alt; the button Enter presses is the one drawn as default.
TEST_F(KeyboardOnTheDisplay, TheFocusedButtonShowsTheFocusAndIsTheDefaultOne)
{
    browse->SetFocus();
    SettleDisplay();
    EXPECT_GT(BlueEdgePixels(browse), 0) << "focused by the program";
    EXPECT_EQ(BlueEdgePixels(ok), 0) << "Enter presses the focused button, not the default one";
    XKey(XK_Alt_L);
    EXPECT_GT(BlueEdgePixels(browse), 0) << "after Alt";
    XKey(XK_Tab);
    ASSERT_EQ(FocusedControl(), ok);
    EXPECT_GT(BlueEdgePixels(ok), 0);
    EXPECT_EQ(BlueEdgePixels(browse), 0);
    XClick(first);
    EXPECT_GT(BlueEdgePixels(ok), 0) << "the default button again, with the focus in an edit";
    XKey(XK_Return);
    EXPECT_EQ(clicks, 0);
    browse->SetFocus();
    SettleDisplay();
    XKey(XK_Return);
    EXPECT_EQ(clicks, 1) << "Enter pressed the button drawn as default";
}

// A list whose single item nobody has chosen yet: Down chooses it.
TEST(ListOnTheDisplay, DownChoosesTheFirstItemOfAListWithNoChoice)
{
    std::unique_ptr<TForm, FormDeleter> form(new TForm(nullptr));
    form->SetBounds(60, 60, 300, 200);
    auto *list = new TListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(10, 10, 200, 120);
    list->Items()->Add("Startup");
    int clicks = 0;
    list->OnClick = [&](TObject *) { ++clicks; };
    ShowOnTheDisplay(form.get());
    list->SetFocus();
    SettleDisplay();
    ASSERT_EQ(list->ItemIndex(), -1);
    XKey(XK_Down);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(clicks, 1);
}

} // namespace

