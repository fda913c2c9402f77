/*
 * Implements the memo dialog's form. Loaded adds the OK and Cancel buttons in code, Prepare stores
 * what the dialog component hands over, and FormShow applies it once: caption, font, bounds and up
 * to two user buttons. ResizeControls lays the memo and buttons out from the client size. OK,
 * Ctrl+Enter and F2 set the flags that FormCloseQuery reads to choose between closing, refusing
 * and asking about unsaved edits. User buttons pass the memo to the dialog component.
 */
#include "controls/widgets/qxmemo.h"

#include "controls/base/Qxintl.h"
#include "controls/widgets/qxdbgrid.h"
#include "platform/classes/typinfo.h"
#include "platform/ui/services.h"

const TMetaClass TqxMemoDlg::Class { "TqxMemoDlg", &TForm::Class };

namespace
{
using M = TqxMemoDlg;
// clang-format off
const TClassRegistrar<TqxMemoDlg> registrar({},
    {{"ResizeControls", &M::ResizeControls}, {"OKBtnClick", &M::OKBtnClick},
     {"FormCloseQuery", &M::FormCloseQuery}, {"FormShow", &M::FormShow}, {"MemoKeyDown", &M::MemoKeyDown},
     {"UserButton1Click", &M::UserButton1Click}, {"UserButton2Click", &M::UserButton2Click}},
    {{"Memo", &M::Memo}, {"UserButtonPanel", &M::UserButtonPanel}, {"UserButton1", &M::UserButton1},
     {"UserButton2", &M::UserButton2}});
// clang-format on
} // namespace

TqxMemoDlg::TqxMemoDlg(TComponent *owner)
    : TForm(owner)
{
}

void TqxMemoDlg::Loaded()
{
    TForm::Loaded();
    OKBtn = qxCreateDialogButton(this, 1);
    OKBtn->SetTabOrder(1);
    // OK's handler sets the flags FormCloseQuery checks before it lets an mrOk result close the
    // form.
    OKBtn->OnClick = [this](TObject *sender) { OKBtnClick(sender); };
    CancelBtn = qxCreateDialogButton(this, 2);
    CancelBtn->SetTabOrder(2);
}

void TqxMemoDlg::GetChildren(const TGetChildProc &proc, TComponent *root) const
{
    TForm::GetChildren(
        [&](TComponent *child) {
            if (child != OKBtn && child != CancelBtn)
                proc(child);
        },
        root);
}

void TqxMemoDlg::Prepare(TqxMemoDialog *dialog, bool editable, const std::string &caption, TFont *font, TRect bounds)
{
    dialog_ = dialog;
    editable_ = editable;
    caption_ = caption;
    if (font)
        font_.Assign(font);
    bounds_ = bounds;
    // A read-only memo offers only OK, which ResizeControls then places by itself.
    if (!editable) {
        CancelBtn->SetVisible(false);
        Memo->SetReadOnly(true);
    }
}

void TqxMemoDlg::FormShow(TObject *)
{
    // Setup runs once per form instance, so showing the form again does not redo it.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    SetKeyPreview(true);
    Memo->SetFont(&font_);
    SetCaption(caption_);
    // Bounds with Left and Top both 0 give only a size and keep the current position. A positive
    // Left or Top also moves the form. Any other negative origin applies nothing. E.g.
    // {0,0,400,300} resizes to 400 by 300 in place.
    if (bounds_.Left == 0 && bounds_.Top == 0)
        SetBounds(Left(), Top(), bounds_.Right - bounds_.Left, bounds_.Bottom - bounds_.Top);
    else if (bounds_.Left > 0 || bounds_.Top > 0)
        SetBounds(bounds_.Left, bounds_.Top, bounds_.Right - bounds_.Left, bounds_.Bottom - bounds_.Top);
    // A user button shows only when the dialog gives it a non-empty caption.
    const bool one = dialog_ && !dialog_->UserButton1Caption().empty();
    const bool two = dialog_ && !dialog_->UserButton2Caption().empty();
    if (one || two) {
        // The panel sits 2 pixels below the memo. Button 1 is at 10, button 2 is 15 pixels after
        // the previous right edge, and the panel ends 10 pixels after the last button. E.g. widths
        // of 75 give 10..85 and 100..175, and a panel width of 185.
        UserButtonPanel->SetTop(Memo->Top() + Memo->Height() + 2);
        UserButtonPanel->SetLeft(Memo->Left() - 1);
        int right = 0;
        if (one) {
            UserButton1->SetCaption(dialog_->UserButton1Caption());
            UserButton1->SetLeft(10);
            UserButton1->SetVisible(true);
            right = UserButton1->Left() + UserButton1->Width();
        }
        if (two) {
            UserButton2->SetCaption(dialog_->UserButton2Caption());
            UserButton2->SetLeft(right + 15);
            UserButton2->SetVisible(true);
            right = UserButton2->Left() + UserButton2->Width();
        }
        UserButtonPanel->SetWidth(right + 10);
        UserButtonPanel->SetVisible(true);
    }
    Font()->SetStyle(qxIntl()->DialogFontStyle());
    ResizeControls(this);
    // The dialog gets its form before its init handler runs, so the handler can reach the form.
    if (dialog_) {
        dialog_->form_ = this;
        dialog_->DoInitDialog(this);
    }
    // Cleared last, so changes made during setup, including those by the init handler, do not
    // count as user edits in FormCloseQuery.
    Memo->SetModified(false);
}

void TqxMemoDlg::ResizeControls(TObject *)
{
    // As a resize handler this can run before Loaded has made OK.
    if (!Memo || !OKBtn)
        return;
    // The window's height less its frame and caption is the client height.
    Memo->SetBounds(6, 6, std::max(20, ClientWidth() - 14), std::max(20, ClientHeight() - 53));
    // The memo leaves 53 pixels of client height for the buttons, which sit 11 pixels below it,
    // and the memo never shrinks below 20 by 20.
    const int buttonsTop = Memo->Top() + Memo->Height() + 11;
    OKBtn->SetTop(buttonsTop);
    CancelBtn->SetTop(buttonsTop);
    if (UserButtonPanel->Visible())
        UserButtonPanel->SetTop(Memo->Top() + Memo->Height() + 2);
    const int right = Memo->Left() + Memo->Width();
    // When editable, OK and Cancel sit side by side at the memo's right edge. When read-only, OK
    // sits alone at the right if user buttons fill the left, and is otherwise centred under the
    // memo using Cancel's width.
    if (!Memo->ReadOnly()) {
        OKBtn->SetLeft(right - 2 * OKBtn->Width() - 20);
        CancelBtn->SetLeft(right - OKBtn->Width());
        CancelBtn->SetVisible(true);
    } else if (UserButtonPanel->Visible())
        OKBtn->SetLeft(right - OKBtn->Width() - 5);
    else
        OKBtn->SetLeft(Memo->Width() / 2 + Memo->Left() - CancelBtn->Width() / 2);
    OKBtn->SetVisible(true);
}

void TqxMemoDlg::OKBtnClick(TObject *)
{
    okClicked_ = true;
    closingByOK_ = true;
    SetModalResult(mrOk);
}

void TqxMemoDlg::MemoKeyDown(TObject *, uint16_t &key, TShiftState shift)
{
    // Ctrl+Enter and F2 accept and Escape cancels. The key is zeroed so the memo does not also act
    // on it.
    if ((key == VK_RETURN && shift.Contains(ssCtrl)) || key == VK_F2) {
        key = 0;
        OKBtnClick(this);
    } else if (key == VK_ESCAPE) {
        key = 0;
        SetModalResult(mrCancel);
    }
}

void TqxMemoDlg::KeyPress(char32_t &key)
{
    // Character 27 is swallowed, so an Escape already handled in MemoKeyDown does not reach the
    // form's own key handling.
    if (key == 27)
        key = 0;
    TForm::KeyPress(key);
}

void TqxMemoDlg::FormCloseQuery(TObject *, bool &canClose)
{
    // An mrOk result that did not come through OKBtnClick is refused. Unsaved edits in an editable
    // memo close only on a yes answer, and then as a cancel. A no answer keeps the form open with
    // no result.
    canClose = true;
    if (ModalResult() == mrOk && !okClicked_)
        canClose = false;
    else if (Memo->Modified() && !closingByOK_ && editable_) {
        std::string question = qxIntl()->UserMessages()->Text("MemoChangesWarning");
        if (MessageBox(nullptr, question, "Confirm", MB_YESNO | MB_ICONQUESTION) == IDYES)
            SetModalResult(mrCancel);
        else {
            canClose = false;
            SetModalResult(mrNone);
        }
    }
    // Reset on every query, so a later close by other means is checked again.
    closingByOK_ = false;
}

void TqxMemoDlg::UserButton1Click(TObject *)
{
    if (dialog_)
        dialog_->OnUserButton1Click(this, Memo);
}

void TqxMemoDlg::UserButton2Click(TObject *)
{
    if (dialog_)
        dialog_->OnUserButton2Click(this, Memo);
}
