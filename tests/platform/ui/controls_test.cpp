/*
 * Exercises the platform UI controls through a shared test form: each test builds and shows a
 * TTestForm, drives it with simulated clicks, keys, messages and clipboard calls, then checks the
 * form's counters and logs, the controls' state and the painted pixels. The form's public fields
 * (click counters, the previewed key log, drawn items and rectangles, the swallow and replace
 * settings, the throw switches) are the state that tests both set and read. Pixel checks rely on
 * PixelOf painting the control when it is read. TDigitsEdit shows a subclass filtering keys and
 * intercepting clipboard messages before the base edit acts on them.
 */
#include "testform.h"

#include "platform/ui/clipbrd.h"
#include "platform/ui/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace
{

// Creates the test form with no owner and shows it; the returned FormPtr owns it.
FormPtr ShownForm()
{
    FormPtr form(NewForm<TTestForm>(nullptr));
    form->Show();
    // Runs the messages the show queued, so the form is laid out and painted before a test clicks
    // or reads pixels.
    ProcessPendingEvents();
    return form;
}

// An edit that accepts digits only and keeps its own log of clipboard
// messages, as a masked edit intercepts them.
class TDigitsEdit : public TEdit
{
public:
    using TEdit::TEdit;
    // Every WM_PASTE, WM_COPY and WM_CUT that reaches WndProc, in order, including pastes that are
    // then refused.
    std::vector<uint32_t> clipboardMessages;
    // When set, WM_PASTE is logged but not passed to the base edit, so the text stays as it was.
    bool refusePaste = false;

protected:
    // Filters each typed character before the base edit sees it: a printable non-digit (code 32 or
    // above) becomes 0, '9' becomes '0', and control characters such as backspace (8) pass
    // unchanged. For example, typing "1a2b9" leaves "120".
    void KeyPress(char32_t &key) override
    {
        if (key >= 32 && (key < '0' || key > '9'))
            key = 0;
        else if (key == '9')
            key = '0';
        TEdit::KeyPress(key);
    }
    // Returning without calling the base WndProc is what refuses a paste; all other messages reach
    // TEdit unchanged.
    void WndProc(TMessage &message) override
    {
        if (message.Msg == WM_PASTE || message.Msg == WM_COPY || message.Msg == WM_CUT) {
            clipboardMessages.push_back(message.Msg);
            if (message.Msg == WM_PASTE && refusePaste)
                return;
        }
        TEdit::WndProc(message);
    }
};

TEST(Controls, AMouseClickOnAButtonRunsItsHandler)
{
    FormPtr form = ShownForm();
    ClickControl(form->bSumar);
    ClickControl(form->bSumar);
    EXPECT_EQ(form->sumarClicks, 2);

    // Pressing and releasing outside the button is no click.
    MouseDownOn(form->bSumar, 5, 5);
    MouseUpOn(form->bSumar, 200, 200);
    EXPECT_EQ(form->sumarClicks, 2);

    // A disabled button takes no click, so the count stays at 2.
    form->bSumar->SetEnabled(false);
    ClickControl(form->bSumar);
    EXPECT_EQ(form->sumarClicks, 2);
}

TEST(Controls, MouseEventsReachTheHandlersWithClientCoordinates)
{
    FormPtr form = ShownForm();
    std::vector<std::string> seen;
    // The button is logged as a number and the left button's presence in the shift state is noted;
    // a click at (30, 12) must report button 0 with the left flag and the coordinates relative to
    // paTop, not the form.
    form->paTop->OnMouseDown = [&](TObject *, TMouseButton button, TShiftState shift, int x, int y) {
        seen.push_back("down " + std::to_string(button) + " " + std::to_string(x) + "," + std::to_string(y)
            + (shift.Contains(ssLeft) ? " left" : ""));
    };
    form->paTop->OnMouseUp = [&](TObject *, TMouseButton, TShiftState, int x, int y) {
        seen.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    form->paTop->OnClick = [&](TObject *) { seen.push_back("click"); };
    ClickControl(form->paTop, 30, 12);
    // The click handler runs between the down and the up handlers, in that order.
    EXPECT_EQ(seen, (std::vector<std::string> { "down 0 30,12 left", "click", "up 30,12" }));
}

TEST(Controls, KeyPreviewLetsTheFormSeeAndChangeKeysFirst)
{
    FormPtr form = ShownForm();
    form->eDisplay->SetText("");
    form->eDisplay->SetFocus();
    std::u32string editSaw;
    form->eDisplay->OnKeyPress = [&](TObject *, char32_t &key) { editSaw += key; };
    // The expectations show the form's preview handler logging every key in previewed, dropping
    // the swallow key and turning replaceFrom into replaceTo before the edit gets it.
    form->swallow = 'x';
    form->replaceFrom = 'a', form->replaceTo = 'b';

    // Traced: all of "1xa2" is previewed; 'x' is dropped and 'a' arrives as 'b', so the edit sees
    // and shows "1b2".
    TypeText(form->eDisplay, "1xa2");
    EXPECT_EQ(form->previewed, U"1xa2");
    EXPECT_EQ(editSaw, U"1b2") << "the swallowed key never reaches the edit";
    EXPECT_EQ(form->eDisplay->Text(), "1b2");

    // Backspace is a character too, and the native edit acts on it.
    PressKey(form->eDisplay, VK_BACK, 8);
    // The last character is gone, and the last previewed key is '\b', so the form saw backspace
    // before the edit did.
    EXPECT_EQ(form->eDisplay->Text(), "1b");
    EXPECT_EQ(form->previewed.back(), U'\b');
}

TEST(Controls, AFormWithoutFocusedControlGetsTheKeysItself)
{
    FormPtr form = ShownForm();
    // With no active control the keys go to the form: '7' is previewed, while Enter is not logged
    // but leaves ModalResult at mrOk.
    form->SetActiveControl(nullptr);
    PressKey(form.get(), '7', '7');
    PressKey(form.get(), VK_RETURN, '\r');
    EXPECT_EQ(form->previewed, U"7") << "Enter went to the default button instead";
    EXPECT_EQ(form->ModalResult(), mrOk);
}

TEST(Controls, AnEditSubclassCanChangeOrRefuseKeysAndClipboardWork)
{
    FormPtr form = ShownForm();
    // Owned by the form, so it is freed with the form when the FormPtr lets go.
    auto *edit = new TDigitsEdit(form.get());
    edit->SetParent(form.get());
    edit->SetFocus();
    TypeText(edit, "1a2b9");
    EXPECT_EQ(edit->Text(), "120");

    Clipboard()->SetAsText("456");
    // PasteFromClipboard sends WM_PASTE, which is logged and passed on, appending "456".
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "120456");
    edit->refusePaste = true;
    // This WM_PASTE is logged but refused, so the text does not change; the log then holds two
    // pastes and, after CopyToClipboard, one copy.
    PressKey(edit, 'V', 22, { ssCtrl }); // Ctrl+V becomes WM_PASTE too
    EXPECT_EQ(edit->Text(), "120456");
    edit->SelectAll();
    edit->CopyToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), "120456");
    EXPECT_EQ(edit->clipboardMessages, (std::vector<uint32_t> { WM_PASTE, WM_PASTE, WM_COPY }));

    // A read-only edit takes neither typing nor pastes.
    edit->refusePaste = false;
    // With read-only set, neither typing nor PasteFromClipboard changes the text.
    edit->SetReadOnly(true);
    TypeText(edit, "7");
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "120456");
    edit->SetReadOnly(false);
    // Position 6 is after the last of the six characters, so the paste appends a second "120456".
    edit->SetSelStart(6);
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "120456120456");
}

TEST(Controls, EditSelectionCountsCharacters)
{
    FormPtr form = ShownForm();
    TEdit *edit = form->eDisplay;
    // Positions and lengths count characters, not UTF-8 bytes: start 1 and length 2 cover ñ and €,
    // which take two and three bytes; replacing them with "x" leaves 3 characters.
    edit->SetText("añ€b");
    edit->SetSelStart(1);
    edit->SetSelLength(2);
    EXPECT_EQ(edit->SelText(), "ñ€");
    EXPECT_EQ(edit->SelStart(), 1);
    EXPECT_EQ(edit->SelLength(), 2);
    edit->SetSelText("x");
    EXPECT_EQ(edit->Text(), "axb");
    EXPECT_EQ(edit->GetTextLen(), 3);

    int changes = 0;
    edit->OnChange = [&](TObject *) { ++changes; };
    // OnChange fires only when the text really changes: setting the same "axb" fires nothing, and
    // Clear fires once.
    edit->SetText("axb");
    EXPECT_EQ(changes, 0) << "the same text is no change";
    edit->Clear();
    EXPECT_EQ(changes, 1);
}

TEST(Controls, ExtendedStyleRightAlignsTheEditText)
{
    FormPtr form = ShownForm();
    TEdit *edit = form->eDisplay;
    edit->SetText("1");
    // Where the digit's ink is: the leftmost column with a dark pixel.
    auto inkColumn = [&] {
        // Scans columns left to right and each top to bottom, returning the first x whose red byte
        // (the low byte of ColorToRGB) is below 0x60, skipping x up to 2 and the last three
        // columns; -1 when no such pixel exists.
        for (int x = 0; x < edit->Width(); ++x)
            for (int y = 0; y < edit->Height(); ++y)
                if ((ColorToRGB(PixelOf(edit, x, y)) & 0xFF) < 0x60)
                    if (x > 2 && x < edit->Width() - 3)
                        return x;
        return -1;
    };
    int before = inkColumn();
    ASSERT_GE(before, 0);
    // The default alignment is left, so the digit's ink starts in the left half.
    EXPECT_LT(before, edit->Width() / 2);

    HWND handle = edit->Handle();
    // The style is set straight through the window handle; the next paint must honour it, moving
    // the ink past the middle while the text stays "1".
    SetWindowLong(handle, GWL_EXSTYLE, GetWindowLong(handle, GWL_EXSTYLE) | WS_EX_RIGHT);
    EXPECT_TRUE(GetWindowLong(handle, GWL_EXSTYLE) & WS_EX_RIGHT);
    int after = inkColumn();
    EXPECT_GT(after, edit->Width() / 2);
    EXPECT_EQ(edit->Text(), "1");
}

// A disabled button shows its caption in the desktop's grey, not in its
// font's colour: it must not look as if it could be pressed.
TEST(Controls, ADisabledButtonsCaptionIsGrey)
{
    FormPtr form = ShownForm();
    TButton *button = form->bOk;
    button->Font()->SetColor(clBlack);
    // The darkest ink of the caption, by its blue channel.
    auto darkest = [&] {
        // Starts at 0xFF and keeps the smallest blue byte (bits 16 to 23) over the button's
        // interior, skipping a 4-pixel margin; an area with no dark ink returns a high value.
        int least = 0xFF;
        for (int x = 4; x < button->Width() - 4; ++x)
            for (int y = 4; y < button->Height() - 4; ++y)
                least = std::min(least, static_cast<int>(ColorToRGB(PixelOf(button, x, y)) >> 16 & 0xFF));
        return least;
    };
    // Black text gives ink below 0x40; disabled the darkest ink stays above 0x60, and enabling
    // again brings back the black.
    EXPECT_LT(darkest(), 0x40);
    button->SetEnabled(false);
    EXPECT_GT(darkest(), 0x60);
    button->SetEnabled(true);
    EXPECT_LT(darkest(), 0x40);
}

TEST(Controls, StaleHandlesFindNothing)
{
    // Made without a FormPtr so it can be deleted midway while its edit's handle is kept.
    auto *form = NewForm<TTestForm>(nullptr);
    HWND handle = form->eDisplay->Handle();
    EXPECT_EQ(FindControl(handle), form->eDisplay);
    delete form;
    // After deletion the handle no longer maps to a control, a message to it returns 0, and
    // SetWindowLong on it returns 0.
    EXPECT_EQ(FindControl(handle), nullptr);
    EXPECT_EQ(SendMessage(handle, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(SetWindowLong(handle, GWL_EXSTYLE, WS_EX_RIGHT), 0);
}

TEST(Controls, AHandlerThatThrowsReachesTheDefaultErrorBox)
{
    // Captures message boxes instead of showing them; declared before the form, so it is destroyed
    // after it.
    ScriptedMessageBoxes boxes;
    FormPtr form = ShownForm();
    Application->SetTitle("ORVEX Tabulo");
    // Per the expectations, the click handler counts the click and then throws; the error box
    // takes the application title as its caption with MB_OK | MB_ICONSTOP.
    form->throwOnClick = true;
    ClickControl(form->bSumar);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Intento de división por cero.");
    EXPECT_EQ(boxes.Last().Caption, "ORVEX Tabulo");
    EXPECT_EQ(boxes.Last().Flags, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(form->sumarClicks, 1);

    // An EAbort is silent; OnException takes over the box when assigned.
    form->bSumar->OnClick = [](TObject *) { Abort(); };
    // Abort raises the silent exception, so no box is added and the count stays at 1.
    ClickControl(form->bSumar);
    EXPECT_EQ(boxes.Count(), 1);
    std::string handled;
    // While assigned, OnException gets the sender and the message in place of the box; a
    // std::runtime_error arrives with its text, and the sender is bSumar, whose class name is
    // TSpeedButton.
    Application->OnException = [&](TObject *sender, Exception &e) {
        handled = std::string(sender ? sender->ClassName() : "") + ": " + e.Message();
    };
    form->bSumar->OnClick = [](TObject *) { throw std::runtime_error("plain"); };
    ClickControl(form->bSumar);
    // Cleared before the checks so that the global Application does not keep a handler holding a
    // reference to this test's local string.
    Application->OnException.Clear();
    EXPECT_EQ(handled, "TSpeedButton: plain");
    EXPECT_EQ(boxes.Count(), 1);
}

TEST(Controls, AnErrorWhilePaintingIsReportedNotThrownThroughQt)
{
    ScriptedMessageBoxes boxes;
    FormPtr form = ShownForm();
    form->throwOnDraw = true;
    form->drawnItems.clear();
    // Reading a pixel paints the list at once; the throwing draw handler still records items, and
    // the error becomes a box rather than an exception out of the paint. ASSERT_GE allows for more
    // than one paint.
    PixelOf(form->lbTape, 1, 1); // paints the list now
    EXPECT_FALSE(form->drawnItems.empty());
    ASSERT_GE(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "paint failed.");
}

TEST(Controls, OwnerDrawnListBoxPaintsEachItemThroughItsHandler)
{
    FormPtr form = ShownForm();
    TListBox *list = form->lbTape;
    form->drawnItems.clear();
    form->drawnRects.clear();
    PixelOf(list, 1, 1);
    // Each of the three items is drawn once, in order; the rectangles are 13 pixels high, stacked
    // from top 0, and equal ItemRect.
    ASSERT_EQ(form->drawnItems, (std::vector<int> { 0, 1, 2 }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form->drawnRects[i].Height(), 13);
        EXPECT_EQ(form->drawnRects[i].Top, i * 13);
        EXPECT_EQ(list->ItemRect(i), form->drawnRects[i]);
    }
    // The handler right-aligns the text: its ink ends next to the right edge.
    TRect row = form->drawnRects[0];
    int rightmostInk = -1;
    // The row's coordinates are read at an offset of 2 in each direction; the rightmost dark red
    // byte must lie within 8 pixels of the row's right edge.
    for (int x = 0; x < row.Right; ++x)
        for (int y = row.Top; y < row.Bottom; ++y)
            if ((ColorToRGB(PixelOf(list, x + 2, y + 2)) & 0xFF) < 0x60)
                rightmostInk = std::max(rightmostInk, x);
    EXPECT_GT(rightmostInk, row.Right - 8);
}

TEST(Controls, ListBoxMessagesAndScrollingToTheLastLine)
{
    FormPtr form = ShownForm();
    TListBox *list = form->lbTape;
    std::string line = "cuatro";
    // The form's list holds three items, so the added line gets index 3 and the count becomes 4;
    // out-of-range select or delete returns LB_ERR, and the failed select leaves no selection.
    EXPECT_EQ(list->Perform(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())), 3);
    EXPECT_EQ(list->Perform(LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(list->Perform(LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(list->Perform(LB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(list->Perform(LB_DELETESTRING, 7, 0), LB_ERR);
    EXPECT_EQ(list->Perform(LB_GETITEMHEIGHT, 0, 0), 13);

    int clicks = 0;
    list->OnClick = [&](TObject *) { ++clicks; };
    // Forty more lines make 44, so the last index is 43; selecting it scrolls TopIndex past 30,
    // and clearing the selection leaves the scroll where it was.
    for (int i = 0; i < 40; ++i)
        list->Items()->Add("línea " + std::to_string(i));
    list->SetItemIndex(list->Items()->Count() - 1);
    EXPECT_EQ(list->ItemIndex(), 43);
    EXPECT_GT(list->TopIndex(), 30) << "selecting the last line scrolls it into view";
    list->SetItemIndex(-1);
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_GT(list->TopIndex(), 30);
    EXPECT_EQ(clicks, 0) << "a program's selection is no click";

    // A user's click on a line selects it and is a click.
    list->SetTopIndex(0);
    // With TopIndex 0 and 13-pixel rows, y = 19 lies in the second row, so item 1 is chosen.
    ClickControl(list, 20, 13 + 6);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);

    list->Items()->Clear();
    // Clearing the items also clears the selection.
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(list->Perform(LB_GETCOUNT, 0, 0), 0);
}

TEST(Controls, RadioGroupClickChoosesAnItem)
{
    FormPtr form = ShownForm();
    TRadioGroup *group = form->rgDec;
    form->decClicks = 0;
    // decClicks rises when the index changes and not when the same index is set again; index 7 is
    // out of range and leaves no choice (-1).
    group->SetItemIndex(4);
    EXPECT_EQ(form->decClicks, 1);
    group->SetItemIndex(4);
    EXPECT_EQ(form->decClicks, 1);
    group->SetItemIndex(7);
    EXPECT_EQ(group->ItemIndex(), -1);

    // Five columns across the group: the first button sits at its left edge.
    ClickControl(group, 8 + 8, group->Height() - 14);
    // Lets the click's queued work finish before the choice is checked.
    ProcessPendingEvents();
    EXPECT_EQ(group->ItemIndex(), 0);
    EXPECT_EQ(form->decClicks, 3);
}

TEST(Controls, MenuItemsAndPopupMenus)
{
    FormPtr form = ShownForm();
    // Click on a menu item runs its handler directly, with no menu shown.
    form->imSalir->Click();
    EXPECT_EQ(form->salirClicks, 1);
    EXPECT_EQ(StripHotkey(form->imArchivo->Caption()), "Archivo");
    // StripHotkey drops a single '&' marker and turns "&&" into a literal '&'.
    EXPECT_EQ(StripHotkey("Copiar && pegar"), "Copiar & pegar");
    EXPECT_EQ(form->MainMenu1->FindItem(ShortCut('X', false, true, false)), form->imSalir);

    // An empty popup menu shows nothing and returns at once.
    auto *popup = new TPopupMenu(form.get());
    int popped = 0;
    popup->OnPopup = [&](TObject *) { ++popped; };
    form->eDisplay->SetPopupMenu(popup);
    // Even with no items, Popup fires OnPopup once and returns.
    popup->Popup(10, 10);
    EXPECT_EQ(popped, 1);
    delete popup;
    EXPECT_EQ(form->eDisplay->PopupMenu(), nullptr) << "a freed menu is forgotten";
}

TEST(Controls, ScreenshotShowsTheWindow)
{
    FormPtr form = ShownForm();
    form->lbTape->Items()->Add("1.234,50");
    std::string path = std::string(ORVEX_BINARY_DIR) + "/screenshots/platform_ui_testform.png";
    // Removing any earlier file makes the size check refer to the new screenshot.
    std::filesystem::remove(path);
    int64_t size = SaveScreenshot(form.get(), path);
    // SaveScreenshot returns the bytes written, which must match the file's size on disk.
    EXPECT_GT(size, 1000);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), size);
}

TEST(Controls, ScreenCursorAndActiveForm)
{
    FormPtr form = ShownForm();
    EXPECT_EQ(Screen->ActiveForm(), form.get());
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    form->eDisplay->SetFocus();
    EXPECT_EQ(Screen->ActiveControl(), form->eDisplay);
}

TEST(Controls, EnterAndExitFollowTheFocus)
{
    FormPtr form = ShownForm();
    std::vector<std::string> seen;
    form->eDisplay->OnEnter = [&](TObject *) { seen.push_back("enter edit"); };
    form->eDisplay->OnExit = [&](TObject *) { seen.push_back("exit edit"); };
    form->bOk->OnEnter = [&](TObject *) { seen.push_back("enter ok"); };
    form->eDisplay->SetFocus();
    form->bOk->SetFocus();
    // Moving the focus from the edit to the button exits the edit before entering the button.
    EXPECT_EQ(seen, (std::vector<std::string> { "enter edit", "exit edit", "enter ok" }));
    EXPECT_EQ(form->ActiveControl(), form->bOk);
    // Entering an edit selects all of it.
    form->eDisplay->SetFocus();
    // A length of 2 is the whole of the text the form gives eDisplay, so entering it again
    // selected it all.
    EXPECT_EQ(form->eDisplay->SelLength(), 2);
}

} // namespace
