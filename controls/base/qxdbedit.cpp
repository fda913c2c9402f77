/*
 * Provides a masked text edit that checks typed text against a picture mask, and a data-aware
 * descendant that shows and writes a dataset field through a field data link. The picture object
 * keeps its mask and auto-fill flag locally while the edit is unbound; once the edit is bound, it
 * reads and writes the per-field picture entry of the dataset instead. The masked edit runs each
 * printable key through a picture validator, writes back the filled text, and takes the focus back
 * when modified text fails the check on exit. The bound edit builds on this: the link's callbacks
 * push field values into the text, and keys and clipboard messages put the record in edit and mark
 * it modified. On exit, UpdateData writes the text back to the field. When the parent is the
 * library's grid, navigation keys are handed to the grid.
 */
#include "controls/base/qxdbedit.h"

#include "controls/base/Qxcomdb.h"
#include "controls/base/Qxcommon.h"
#include "controls/base/Qxdate.h"
#include "controls/base/Qxpict.h"
#include "controls/base/qxdrawing.h"
#include "platform/classes/typinfo.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/forms.h"
#include "platform/ui/services.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Each metaclass names its class and points at its parent's metaclass, so that class checks by
// name, such as qxInheritsFromName, can walk the chain.
const TMetaClass TqxDBPicture::Class { "TqxDBPicture", &TPersistent::Class };
const TMetaClass TqxCustomMaskEdit::Class { "TqxCustomMaskEdit", &TCustomMaskEdit::Class };
const TMetaClass TqxDBCustomEdit::Class { "TqxDBCustomEdit", &TqxCustomMaskEdit::Class };
const TMetaClass TqxDBEdit::Class { "TqxDBEdit", &TqxDBCustomEdit::Class };

namespace
{

// Enum names in the order of the TqxEditDataType values they stand for, used when the
// UnboundDataType property is read or written by name.
const TEnumNames EditDataTypeNames { "qxDefault", "qxEdtDate", "qxEdtTime", "qxEdtDateTime" };

// clang-format off
using PP = TPublish<TqxDBPicture>;
// Registers the picture's published properties by name, each with its getter, setter and default
// value.
const TClassRegistrar<TqxDBPicture> pictureRegistrar({
    //           name                getter                           setter                              default
    PP::String  ("PictureMask",      &TqxDBPicture::PictureMask,      &TqxDBPicture::SetPictureMask,      ""),
    PP::Boolean ("AutoFill",         &TqxDBPicture::AutoFill,         &TqxDBPicture::SetAutoFill,         true),
    PP::Boolean ("AllowInvalidExit", &TqxDBPicture::AllowInvalidExit, &TqxDBPicture::SetAllowInvalidExit, false),
});

// The two intermediate edit classes are registered without properties of their own.
const TClassRegistrar<TqxCustomMaskEdit> customMaskEditRegistrar({});
const TClassRegistrar<TqxDBCustomEdit> customEditRegistrar({});

using P = TPublish<TqxDBEdit>;
// Picture passes IsPictureStored as its stored test, so the mask is kept with the edit only while
// it is unbound and has one. DataSource has no default value.
const TClassRegistrar<TqxDBEdit> editRegistrar({
    //             name                 names               getter                          setter                            default     stored
    P::Boolean   ("AutoFillDate",                           &TqxDBEdit::AutoFillDate,       &TqxDBEdit::SetAutoFillDate,      true),
    P::String    ("DataField",                              &TqxDBEdit::DataField,          &TqxDBEdit::SetDataField,         ""),
    P::Component ("DataSource",                             &TqxDBEdit::DataSource,         &TqxDBEdit::SetDataSource),
    P::Persistent("Picture",                                &TqxDBEdit::Picture,            &TqxDBEdit::SetPicture,                       &TqxDBEdit::IsPictureStored),
    P::Boolean   ("ReadOnly",                               &TqxDBEdit::ReadOnly,           &TqxDBEdit::SetReadOnly,          false),
    P::Boolean   ("ShowVertScrollBar",                      &TqxDBEdit::ShowVertScrollBar,  &TqxDBEdit::SetShowVertScrollBar, false),
    P::Enum      ("UnboundDataType",    EditDataTypeNames,  &TqxDBEdit::UnboundDataType,    &TqxDBEdit::SetUnboundDataType,   qxDefault),
    P::Boolean   ("UsePictureMask",                         &TqxDBEdit::UsePictureMask,     &TqxDBEdit::SetUsePictureMask,    true),
    P::Boolean   ("WantReturns",                            &TqxDBEdit::WantReturns,        &TqxDBEdit::SetWantReturns,       false),
    P::Boolean   ("WordWrap",                               &TqxDBEdit::WordWrap,           &TqxDBEdit::SetWordWrap,          false),
    P::Event     ("OnCheckValue",                           &TqxDBEdit::OnCheckValue),
});
// clang-format on

// Text positions are characters.
std::u32string Chars(const std::string &text)
{
    // SelStart and SelLength count characters, so string positions must index code points and not
    // UTF-8 bytes: "é" takes two bytes but only one slot here.
    return Utf8ToCodePoints(text);
}
std::string Utf8(const std::u32string &text)
{
    return CodePointsToUtf8(text);
}

int CountOf(const std::u32string &text, char32_t c)
{
    // Counts occurrences of one character, used for date and time separators.
    return static_cast<int>(std::count(text.begin(), text.end(), c));
}

std::string TwoDigits(int value)
{
    // Pads single digits with a leading zero: 7 gives "07", while 12 stays "12".
    return (value < 10 ? "0" : "") + IntToStr(value);
}

} // namespace

// ---- Picture settings ---------------------------------------------------------------------

TqxDBPicture::TqxDBPicture(TqxCustomMaskEdit *edit)
    : edit_(edit)
{
}

// Succeeds only when the owning edit is a TqxDBCustomEdit that is bound. A plain masked edit, or
// an unbound one, yields false and leaves both out parameters untouched, so callers fall back to
// their own stored values.
bool TqxDBPicture::Bound(TObject *&dataset, std::string &fieldName) const
{
    auto *edit = dynamic_cast<const TqxDBCustomEdit *>(edit_);
    if (!edit || !edit->Bound())
        return false;
    dataset = edit->DataLink()->DataSet();
    fieldName = edit->DataField();
    return true;
}

std::string TqxDBPicture::PictureMask() const
{
    TObject *dataset;
    std::string field;
    // Unbound, the local mask answers. Bound, the per-field entry answers, looked up with the
    // third argument true (the lookup SetPictureMask treats as including the table's own picture).
    if (!Bound(dataset, field))
        return pictureMask_;
    bool autoFill, use;
    std::string mask;
    qxGetPictureMaskEntry(dataset, field, true, autoFill, use, mask);
    return mask;
}

void TqxDBPicture::SetPictureMask(const std::string &mask)
{
    TObject *dataset;
    std::string field;
    if (!Bound(dataset, field)) {
        pictureMask_ = mask;
        return;
    }
    // A picture the table itself defines wins over the list's.
    bool autoFill, use;
    // Reads the entry twice, once with the table's own picture and once without it, to tell
    // whether the table defines a picture of its own.
    std::string listed, withTable;
    qxGetPictureMaskEntry(dataset, field, false, autoFill, use, listed);
    qxGetPictureMaskEntry(dataset, field, true, autoFill, use, withTable);
    // A non-empty table picture that differs from the listed one blocks the change: only a warning
    // is shown, and neither the local mask nor the entry is touched.
    if (withTable != listed && !withTable.empty()) {
        MessageBox(nullptr, "Picture mask already defined in Paradox table. ", "Warning", MB_OK | MB_ICONWARNING);
        return;
    }
    pictureMask_ = mask;
    // Stores the mask locally and writes the per-field entry, carrying the current local auto-fill
    // flag with it.
    qxSetPictureMaskEntry(dataset, field, mask, true, false, false, true, autoFill_);
}

bool TqxDBPicture::AutoFill() const
{
    TObject *dataset;
    std::string field;
    if (!Bound(dataset, field))
        return autoFill_;
    bool autoFill, use;
    std::string mask;
    qxGetPictureMaskEntry(dataset, field, true, autoFill, use, mask);
    // An empty bound mask means no entry applies to the field, so the locally kept flag answers
    // instead of the entry's flag.
    return mask.empty() ? autoFill_ : autoFill;
}

void TqxDBPicture::SetAutoFill(bool autoFill)
{
    // The flag is always kept locally, so it is still there after unbinding. Bound, it is also
    // written to the per-field entry, with an empty mask argument and a different set of flags
    // from SetPictureMask.
    autoFill_ = autoFill;
    TObject *dataset;
    std::string field;
    if (Bound(dataset, field))
        qxSetPictureMaskEntry(dataset, field, "", false, true, false, true, autoFill);
}

bool TqxDBPicture::AllowInvalidExit() const
{
    TObject *dataset;
    std::string field;
    // A bound edit never allows an invalid exit. Only an unbound edit uses the local flag, and the
    // setter ignores changes while the edit is bound.
    return !Bound(dataset, field) && allowInvalidExit_;
}

void TqxDBPicture::SetAllowInvalidExit(bool allow)
{
    TObject *dataset;
    std::string field;
    if (!Bound(dataset, field))
        allowInvalidExit_ = allow;
}

void TqxDBPicture::Assign(const TPersistent *source)
{
    // Copies through the setters, so a bound target writes the dataset's entry. The mask goes
    // first, and the auto-fill setter then updates the entry with the source's flag.
    if (auto *picture = dynamic_cast<const TqxDBPicture *>(source)) {
        SetPictureMask(picture->PictureMask());
        SetAutoFill(picture->AutoFill());
        return;
    }
    TPersistent::Assign(source);
}

// ---- The masked edit ----------------------------------------------------------------------

struct TqxCustomMaskEdit::Impl {
    // The picture holds a back-pointer to its edit so that Bound can find the edit's data link.
    explicit Impl(TqxCustomMaskEdit *edit)
        : picture(edit)
    {
    }
    TqxDBPicture picture;
    bool wordWrap = false;
    bool usePictureMask = true;
    bool wantReturns = false;
    bool showVertScrollBar = false;
    bool invalidExit = false; // the last exit was refused
    bool refusingExit = false; // taking the focus back now
};

// Settings live in the Impl, which owns the picture object for as long as the edit exists.
TqxCustomMaskEdit::TqxCustomMaskEdit(TComponent *owner)
    : TCustomMaskEdit(owner)
    , m(std::make_unique<Impl>(this))
{
}

TqxCustomMaskEdit::~TqxCustomMaskEdit() = default;

TqxDBPicture *TqxCustomMaskEdit::Picture() const
{
    // The picture is owned by the edit. SetPicture copies the given settings with Assign and never
    // takes the pointer itself.
    return &m->picture;
}
void TqxCustomMaskEdit::SetPicture(TqxDBPicture *picture)
{
    m->picture.Assign(picture);
}
bool TqxCustomMaskEdit::UsePictureMask() const
{
    return m->usePictureMask;
}
void TqxCustomMaskEdit::SetUsePictureMask(bool use)
{
    m->usePictureMask = use;
}
bool TqxCustomMaskEdit::PictureActive() const
{
    // A picture counts only when enabled and its mask is non-empty. Bound, that mask comes from
    // the dataset's entry.
    return m->usePictureMask && !m->picture.PictureMask().empty();
}

namespace
{
// Puts the record of a bound edit in edit (AutoEdit permitting).
void EditLinkOf(TControl *edit)
{
    // CM_GETDATALINK is answered by TqxDBCustomEdit::Dispatch with the address of its link. A
    // control that does not answer it yields a null result, and nothing is done.
    if (auto *link = reinterpret_cast<TFieldDataLink *>(edit->Perform(CM_GETDATALINK, 0, 0)))
        link->Edit();
}
} // namespace

bool TqxCustomMaskEdit::CheckText(const std::string &text)
{
    // Empty text passes without running the validator. Otherwise only prComplete counts as valid.
    // The validator works on a copy, so the edit's text is never rewritten here.
    bool valid = true;
    if (!text.empty() && PictureActive()) {
        TqxPictureValidator validator(m->picture.PictureMask(), m->picture.AutoFill());
        std::string checked = text;
        valid = validator.MatchPicture(checked, false) == prComplete;
    }
    // OnCheckValue hears the result on every call, whether it is valid or not.
    DoCheckValue(valid);
    return valid;
}

void TqxCustomMaskEdit::ApplyPicture()
{
    if (!PictureActive())
        return;
    // Runs the validator with auto-fill on the current text, and sets the text only when the
    // filled result differs, so an unchanged text raises no change notification.
    TqxPictureValidator validator(m->picture.PictureMask(), m->picture.AutoFill());
    std::string text = Text();
    validator.MatchPicture(text, m->picture.AutoFill());
    if (text != Text())
        SetText(text);
}

bool TqxCustomMaskEdit::WordWrap() const
{
    return m->wordWrap;
}
void TqxCustomMaskEdit::SetWordWrap(bool wordWrap)
{
    m->wordWrap = wordWrap;
    // These flags are read only in CreateParams, so the window must be recreated for a change to
    // show.
    RecreateWnd();
}
bool TqxCustomMaskEdit::WantReturns() const
{
    return m->wantReturns;
}
void TqxCustomMaskEdit::SetWantReturns(bool wantReturns)
{
    m->wantReturns = wantReturns;
    RecreateWnd();
}
bool TqxCustomMaskEdit::ShowVertScrollBar() const
{
    return m->showVertScrollBar;
}
void TqxCustomMaskEdit::SetShowVertScrollBar(bool show)
{
    if (show == m->showVertScrollBar)
        return;
    m->showVertScrollBar = show;
    RecreateWnd();
}

bool TqxCustomMaskEdit::InvalidExit() const
{
    return m->invalidExit;
}

void TqxCustomMaskEdit::CreateParams(TCreateParams &params)
{
    TCustomMaskEdit::CreateParams(params);
    // Clears the two bits first, so that each is set again only when its own flag asks for it.
    params.Style &= ~(ES_WANTRETURN | ES_AUTOVSCROLL);
    // A borderless or word-wrapping edit is made multi-line. Word wrap also swaps horizontal
    // auto-scrolling for vertical.
    if (BorderStyle() == bsNone || m->wordWrap)
        params.Style |= ES_MULTILINE;
    if (m->wordWrap) {
        params.Style &= ~ES_AUTOHSCROLL;
        params.Style |= ES_AUTOVSCROLL;
    }
    if (m->wantReturns)
        params.Style |= ES_WANTRETURN;
    if (m->showVertScrollBar)
        params.Style |= WS_VSCROLL;
}

void TqxCustomMaskEdit::CreateWnd()
{
    TCustomMaskEdit::CreateWnd();
    SetEditRect();
}

void TqxCustomMaskEdit::SetEditRect()
{
    // Without a window handle there is nothing to set. CreateWnd, WMSize and CMFontChanged call
    // this again once there is one.
    if (!HandleAllocated())
        return;
    // A borderless edit starts its text one pixel in from the left and top. The right side ends
    // one pixel inside the client area, and the bottom one pixel below it.
    const int inset = BorderStyle() == bsNone ? 1 : 0;
    TRect rect = Rect(inset, inset, ClientWidth() - 1, ClientHeight() + 1);
    Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rect));
}

void TqxCustomMaskEdit::DoCheckValue(bool valid)
{
    OnCheckValue(this, valid);
}

void TqxCustomMaskEdit::KeyPress(char32_t &key)
{
    // The base class acts first. If it has cleared the key, or no picture is active, the only
    // remaining rule is that Return is swallowed unless WantReturns is set.
    TCustomMaskEdit::KeyPress(key);
    if (key == 0 || !PictureActive()) {
        if (key == VK_RETURN && !m->wantReturns)
            key = 0;
        return;
    }
    // Backspace itself is left to the window. If a handler listens, the text the window is about
    // to produce is predicted here and checked.
    if (key == VK_BACK) {
        EditLinkOf(this);
        if (OnCheckValue && !TCustomEdit::ReadOnly()) {
            // What the window will make of the text: the selection goes, or
            // else the character before the caret.
            std::u32string text = Chars(Text());
            const int length = static_cast<int>(text.size());
            // Positions are clamped into the text. For example, "abc" with the caret at 2 and no
            // selection predicts "ac", while a caret at 0 leaves the text whole.
            const int start = std::clamp(SelStart(), 0, length);
            const int selected = std::clamp(SelLength(), 0, length - start);
            if (selected > 0)
                text.erase(static_cast<size_t>(start), static_cast<size_t>(selected));
            else if (start > 0)
                text.erase(static_cast<size_t>(start - 1), 1);
            CheckText(Utf8(text));
        }
        return;
    }
    if (key == VK_RETURN) {
        if (!m->wantReturns)
            key = 0;
        return;
    }
    if (key < 32)
        return;

    const std::u32string old = Chars(Text());
    const int oldLength = static_cast<int>(old.size());
    const int selStart = std::min(SelStart(), oldLength);
    const int selLength = std::min(SelLength(), oldLength - selStart);
    const bool allSelected = selStart == 0 && selLength == oldLength && oldLength > 0;
    // Replaces the selection with the key. For example, "1234" with SelStart 2 and SelLength 1,
    // plus the key '9', gives "1294".
    std::u32string proposed = old.substr(0, static_cast<size_t>(selStart)) + key
        + old.substr(static_cast<size_t>(selStart + selLength));
    // A key that would push the text past MaxLength returns with the key untouched, and the
    // picture never sees it. A same-length replacement at the limit still goes through the
    // picture.
    if (MaxLength() > 0 && static_cast<int>(proposed.size()) > MaxLength()
        && static_cast<int>(proposed.size()) > oldLength)
        return;

    const bool autoFill = m->picture.AutoFill();
    TqxPictureValidator validator(m->picture.PictureMask(), autoFill);
    std::string filled = Utf8(proposed);
    // The validator may lengthen filled, for instance by adding literal characters when auto-fill
    // is on. Its result picks the case below.
    const TqxPicResult result = validator.MatchPicture(filled, autoFill);
    bool passes = true;
    bool readOnly = TCustomEdit::ReadOnly();
    switch (result) {
    case prComplete:
    case prAmbiguous:
    case prIncomplete:
    case prIncompNoFill: {
        EditLinkOf(this);
        // EditLinkOf can change the window's read-only state through the link's EditingChange, so
        // the flag is read again.
        readOnly = TCustomEdit::ReadOnly();
        // The caret goes to the end when all text was selected. Otherwise it is shifted by how
        // much the text grew. For example, old length 5, SelStart 2 with no selection, and a
        // filled length of 6 give caret 6 + 2 - 5 = 3. A selection replaced by incomplete text
        // leaves the caret just after the typed character.
        const bool complete = result == prComplete || result == prAmbiguous;
        const int newLength = static_cast<int>(Utf8Length(filled));
        int caret;
        if (allSelected)
            caret = newLength;
        else if (complete ? newLength > oldLength : selLength == 0)
            caret = newLength + selStart - oldLength;
        else
            caret = selStart + 1;
        // The text is written only if the record could enter edit. The key is cleared either way,
        // so the window never inserts it a second time.
        if (!readOnly) {
            SetText(filled);
            SetSelStart(std::clamp(caret, 0, newLength));
            SetSelLength(0);
        }
        key = 0;
        // Only a complete or ambiguous match reports valid. Incomplete text is shown but reported
        // invalid.
        passes = complete;
        break;
    }
    case prError:
        // A rejected key in the middle of the text is left for the window to insert, and the check
        // reports invalid. At the end of the text, the key is dropped with a beep, and no check
        // event fires.
        if (selStart + selLength < oldLength) {
            passes = false; // typing in the middle: the window decides
        } else {
            key = 0;
            MessageBeep(0);
            return;
        }
        break;
    default:
        break;
    }
    // A read-only edit raises no check event.
    if (!readOnly)
        DoCheckValue(passes);
}

void TqxCustomMaskEdit::KeyUp(uint16_t &key, TShiftState shift)
{
    TCustomMaskEdit::KeyUp(key, shift);
    // Delete is carried out by the window on key down, so the resulting text is checked on key up,
    // and only if a handler listens.
    if (key == VK_DELETE && OnCheckValue)
        CheckText(Text());
}

void TqxCustomMaskEdit::DoExit()
{
    // A control that has the focus back is not leaving.
    if (m->refusingExit || Focused())
        return;
    // The flag is cleared on each real exit attempt. CMExit in the bound edit reads it after
    // calling the base handler.
    m->invalidExit = false;
    // Unmodified text is never checked. Bound edits never allow an invalid exit, because
    // AllowInvalidExit is false for them.
    if (PictureActive() && Modified() && !m->picture.AllowInvalidExit() && !CheckText(Text())) {
        // Taking the focus back makes the focus move once more; that is no
        // second attempt to leave.
        m->refusingExit = true;
        SelectAll();
        SetFocus();
        m->refusingExit = false;
        // Modified is set again so the same text is checked on the next exit attempt too.
        SetModified(true);
        MessageBeep(0);
        m->invalidExit = true;
        return;
    }
    TCustomMaskEdit::DoExit();
}

void TqxCustomMaskEdit::WMSize(TMessage &message)
{
    TCustomMaskEdit::WMSize(message);
    // Resizing changes the client area, so the formatting rectangle is recalculated from it.
    SetEditRect();
}

void TqxCustomMaskEdit::CMFontChanged(TMessage &message)
{
    TCustomMaskEdit::CMFontChanged(message);
    // While the component is loading, the rectangle is not recalculated on font changes.
    if (!ComponentState().Contains(csLoading))
        SetEditRect();
}

bool TqxCustomMaskEdit::WantsKey(uint16_t key) const
{
    // Return is requested by the edit only when WantReturns is on and Ctrl is up, so Ctrl+Return
    // still goes elsewhere.
    return key == VK_RETURN && m->wantReturns && !KeyboardShiftState().Contains(ssCtrl);
}

// ---- The library's edit -------------------------------------------------------------------

struct TqxDBCustomEdit::Impl {
    // The link connects the edit to one field. Its callbacks are wired in the constructor and
    // cleared in the destructor.
    TFieldDataLink link;
    TAlignment alignment = taLeftJustify; // the field's; an unbound edit has none
    bool focused = false;
    // Paint uses this as the text margin of a borderless edit. A bordered edit uses 3 instead.
    int margin = 1; // new-style controls keep one pixel
    std::string savedText; // given back by Reset
    bool autoFillDate = true;
    TqxEditDataType unboundDataType = qxDefault;
    bool busy = false; // a descendant rewrites the text
    bool showingField = false; // the text being set is the field's, not the user's
    bool userEdit = false; // the text being set is the user's (UserEdit)
    int textOffset = 0; // where Paint starts the text inside the rectangle it hands DrawText

    // An edit without a data source opens its window at the first editing
    // key (made in code, it has had no Loaded to do it); false when ReadOnly
    // keeps it shut.
    bool OpenUnbound(TCustomEdit &edit)
    {
        // The window is opened by clearing the inherited read-only flag of the window itself. The
        // link's flag is the one the ReadOnly property sets.
        if (link.ReadOnly())
            return false;
        if (edit.TCustomEdit::ReadOnly())
            edit.TCustomEdit::SetReadOnly(false);
        return true;
    }
};

namespace
{
// Marks the text being set as the field's own, so that it is no edit of the user.
class ShowingField
{
public:
    // Sets the flag for this scope and restores its previous value afterwards, so a nested use
    // keeps an outer true.
    explicit ShowingField(bool &flag)
        : flag_(flag)
        , old_(std::exchange(flag, true))
    {
    }
    ~ShowingField() { flag_ = old_; }

private:
    bool &flag_;
    bool old_;
};

bool IsExactly(const TField *field, const TMetaClass &cls)
{
    // Matches only the exact class, so a field class derived from TDateField, for example, does
    // not count as a date.
    return field && field->ClassType() == &cls;
}
} // namespace

TqxDBCustomEdit::TqxDBCustomEdit(TComponent *owner)
    : TqxCustomMaskEdit(owner)
    , p(std::make_unique<Impl>())
{
    // The window opens for editing only when ReadOnly says so (Loaded) or a
    // key is typed into an edit that is not read-only.
    TCustomEdit::SetReadOnly(true);
    // The link's change, editing, update and focus events are routed into this edit's methods.
    p->link.SetControl(this);
    p->link.OnDataChange = [this](TObject *) { DataChange(); };
    p->link.OnEditingChange = [this](TObject *) { EditingChange(); };
    p->link.OnUpdateData = [this](TObject *) { UpdateData(); };
    p->link.OnFocus = [this](TObject *) {
        if (CanFocus())
            SetFocus();
    };
}

TqxDBCustomEdit::~TqxDBCustomEdit()
{
    // The link's handlers call into this edit; none may run while it goes.
    p->link.OnDataChange.Clear();
    p->link.OnEditingChange.Clear();
    p->link.OnUpdateData.Clear();
    // Detaching the source stops the link from notifying this edit any further.
    p->link.SetDataSource(nullptr);
}

bool TqxDBCustomEdit::ReadOnly() const
{
    return p->link.ReadOnly();
}
void TqxDBCustomEdit::SetReadOnly(bool readOnly)
{
    // Sets both the link's flag and the window's own read-only state.
    p->link.SetReadOnly(readOnly);
    TCustomEdit::SetReadOnly(readOnly);
}
bool TqxDBCustomEdit::AutoFillDate() const
{
    return p->autoFillDate;
}
void TqxDBCustomEdit::SetAutoFillDate(bool autoFill)
{
    p->autoFillDate = autoFill;
}
TqxEditDataType TqxDBCustomEdit::UnboundDataType() const
{
    return p->unboundDataType;
}
void TqxDBCustomEdit::SetUnboundDataType(TqxEditDataType type)
{
    p->unboundDataType = type;
}

// The library's data source lives with the datasets, which this library
// cannot depend on: it is known by its class name.
TDataSource *TqxDBCustomEdit::DataSource() const
{
    // The link may hold a source of another class, yet this getter reports null for it.
    TDataSource *source = p->link.DataSource();
    return source && qxInheritsFromName(source->ClassType(), "TqxDataSource") ? source : nullptr;
}
void TqxDBCustomEdit::SetDataSource(TDataSource *source)
{
    // Changing to a different source shuts the window until the link starts editing.
    if (source && source != p->link.DataSource())
        TCustomEdit::SetReadOnly(true);
    p->link.SetDataSource(source);
    // The free notification means Notification hears when the source is destroyed, and it then
    // unbinds the edit.
    if (source)
        source->FreeNotification(this);
}
std::string TqxDBCustomEdit::DataField() const
{
    return p->link.FieldName();
}
void TqxDBCustomEdit::SetDataField(const std::string &name)
{
    // Outside design mode, a MaxLength taken from the old field is dropped before the field name
    // changes.
    if (!ComponentState().Contains(csDesigning))
        DropMaxLengthOfField();
    p->link.SetFieldName(name);
}
TField *TqxDBCustomEdit::Field() const
{
    return p->link.Field();
}
TFieldDataLink *TqxDBCustomEdit::DataLink() const
{
    return &p->link;
}
bool TqxDBCustomEdit::Bound() const
{
    // A field name is enough for Bound: the field itself need not be found in the dataset.
    return p->link.DataSource() && p->link.DataSet() && !p->link.FieldName().empty();
}

// A MaxLength that came from the old field's size goes with the field.
void TqxDBCustomEdit::DropMaxLengthOfField()
{
    const TField *field = p->link.Field();
    // Only a string-field MaxLength equal to the field's size is dropped. For example, a size of
    // 30 with MaxLength 30 becomes 0, while a user's MaxLength of 20 stays.
    if (field && field->DataType() == ftString && field->Size() == MaxLength())
        SetMaxLength(0);
}

bool TqxDBCustomEdit::IsDateEdit() const
{
    // A bound edit is judged by the field's exact class, and its UnboundDataType is ignored.
    if (const TField *field = p->link.Field())
        return IsExactly(field, TDateField::Class);
    return p->unboundDataType == qxEdtDate;
}
bool TqxDBCustomEdit::IsTimeEdit() const
{
    if (const TField *field = p->link.Field())
        return IsExactly(field, TTimeField::Class);
    return p->unboundDataType == qxEdtTime;
}
bool TqxDBCustomEdit::IsDateTimeEdit() const
{
    if (const TField *field = p->link.Field())
        return IsExactly(field, TDateTimeField::Class);
    return p->unboundDataType == qxEdtDateTime;
}
bool TqxDBCustomEdit::IsMemoEdit() const
{
    const TField *field = p->link.Field();
    return field && field->IsBlob() && field->DataType() == ftMemo;
}
bool TqxDBCustomEdit::IsPictureStored() const
{
    // Only an unbound mask belongs to the edit itself. A bound mask lives in the dataset's entry.
    return !Bound() && !Picture()->PictureMask().empty();
}
bool TqxDBCustomEdit::Busy() const
{
    return p->busy;
}
void TqxDBCustomEdit::SetBusy(bool busy)
{
    p->busy = busy;
}

TqxDBCustomEdit::UserEdit::UserEdit(TqxDBCustomEdit &edit)
    : edit_(edit)
    , old_(std::exchange(edit.p->userEdit, true))
{
}
TqxDBCustomEdit::UserEdit::~UserEdit()
{
    edit_.p->userEdit = old_;
}
bool TqxDBCustomEdit::EditFocused() const
{
    return p->focused;
}

void TqxDBCustomEdit::SetModifiedState(bool modified)
{
    // Refuses to mark the edit modified while the link or the field is read-only. Clearing the
    // flag is always allowed.
    if (modified && p->link.Field() && (p->link.ReadOnly() || p->link.Field()->ReadOnly()))
        return;
    // The link hears of the modification before the edit's own flag is set.
    if (modified)
        p->link.Modified();
    SetModified(modified);
}

void TqxDBCustomEdit::Reset()
{
    // Bound, the link is asked to reset. Unbound, the text saved on entry in CMEnter is restored.
    // Either way all text is selected and the state becomes unmodified.
    if (p->link.Field())
        p->link.Reset();
    else
        SetText(p->savedText);
    SelectAll();
    SetModified(false);
    if (OnCheckValue)
        CheckText(Text());
}

void TqxDBCustomEdit::Loaded()
{
    TqxCustomMaskEdit::Loaded();
    // Outside design mode, a MaxLength that came from the field is dropped here as well, before
    // DataChange can take it from the current field.
    if (!ComponentState().Contains(csDesigning))
        DropMaxLengthOfField();
    // Only an unbound edit that is not read-only opens its window once loaded. A bound one waits
    // for editing to start.
    if (!p->link.DataSource() && !p->link.ReadOnly())
        TCustomEdit::SetReadOnly(false);
}

void TqxDBCustomEdit::Notification(TComponent *component, TOperation operation)
{
    TqxCustomMaskEdit::Notification(component, operation);
    // When the edit's data source is destroyed, the edit unbinds itself so the link never points
    // at a freed source.
    if (operation == opRemove && component && component == p->link.DataSource())
        SetDataSource(nullptr);
}

void TqxDBCustomEdit::DataChange()
{
    // While the field's value is written into the text, Change leaves the edit unmodified.
    ShowingField showing(p->showingField);
    TField *field = p->link.Field();
    if (!field) {
        p->alignment = taLeftJustify;
        // With no field, any mask is removed, and the text shows the component's name in the
        // designer or is empty otherwise.
        if (IsMasked())
            SetEditMask("");
        SetText(ComponentState().Contains(csDesigning) ? Name() : std::string());
        return;
    }
    // When the alignment changes, the text is emptied and the new alignment recorded. Paint and
    // PaintsItself use that alignment.
    if (p->alignment != field->Alignment()) {
        SetText("");
        p->alignment = field->Alignment();
    }
    // Setting a mask moves the caret; only a new one is set.
    if (!PictureActive() && EditMask() != field->EditMask())
        SetEditMask(field->EditMask());
    // Takes MaxLength from a string field's size only when none is set. DropMaxLengthOfField
    // undoes this when the field changes.
    if (!ComponentState().Contains(csDesigning) && field->DataType() == ftString && MaxLength() == 0)
        SetMaxLength(field->Size());
    // Focused and modifiable, the edit shows the field's editing text, or AsString for a memo.
    // Otherwise it shows the display text.
    if ((p->focused || IsMemoEdit()) && p->link.CanModify())
        SetText(IsMemoEdit() ? field->AsString() : field->Text());
    else
        SetText(GetFieldDisplayText());
    SetModified(false);
}

void TqxDBCustomEdit::EditingChange()
{
    // The window can be typed in only while the link is editing.
    TCustomEdit::SetReadOnly(!p->link.Editing());
}

void TqxDBCustomEdit::UpdateData()
{
    // A read-only window has nothing to write back.
    if (TCustomEdit::ReadOnly())
        return;
    TField *field = p->link.Field();
    TDataSet *dataset = p->link.DataSet();
    const std::string value = GetValueText();
    // When the dataset asks for checks against the mask, invalid text goes to the dataset's
    // invalid-value handler, or raises an error if there is none. Otherwise the edit mask's own
    // validation runs.
    if (PictureActive() && qxGetValidateWithMask(dataset) != 0) {
        if (!CheckText(value)) {
            if (TqxInvalidValueEvent onInvalid = qxGetInvalidValueEvent(dataset))
                onInvalid(dataset, field);
            else
                throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
        }
    } else {
        ValidateEdit();
    }
    // Unmodified text is not written back, although the validation above has already run.
    if (!Modified())
        return;
    if (IsMemoEdit()) {
        field->SetAsString(Text());
        return;
    }
    // Unless the field is calculated or a lookup, the value is written only while the link is
    // editing.
    if (!p->link.Editing() && !qxIsCalcOrLookupField(field))
        return;
    if (field->DataType() == ftDateTime && PictureActive() && qxIsDateText(value)) {
        // The picture asks for the date alone: its time of day, if the text
        // has one, comes from the general conversion.
        TDateTime date = 0, whole = 0;
        // Both scans start from 0, so a failed scan adds nothing. For example, a date of 45000 and
        // a whole value of 45000.75 store 45000.75. If only the date parses, the time is midnight.
        qxTryScanDate(value, date);
        TryStrToDateTime(value, whole);
        field->SetAsDateTime(std::trunc(date) + (whole - std::trunc(whole)));
        return;
    }
    field->SetText(value);
}

void TqxDBCustomEdit::CreateParams(TCreateParams &params)
{
    TqxCustomMaskEdit::CreateParams(params);
    TCanvas *canvas = Canvas();
    canvas->SetFont(Font());
    TRect rect = Rect(0, 0, Width() - ButtonWidth(), Height());
    // Only when the text fits on one line in the width left beside the button: word wrap gets
    // horizontal auto-scrolling back, and a borderless password edit stops being multi-line.
    if (qxIsSingleLineRect(canvas, rect, 0)) {
        if (WordWrap())
            params.Style |= ES_AUTOHSCROLL;
        if (BorderStyle() == bsNone && !PasswordChar().empty())
            params.Style &= ~ES_MULTILINE;
    }
}

void TqxDBCustomEdit::Dispatch(TMessage &message)
{
    switch (message.Msg) {
    case WM_PASTE:
        return WMPaste(message);
    case WM_CUT:
        return WMCut(message);
    case CM_GETDATALINK:
        // EditLinkOf relies on this answer to reach the link from any control.
        message.Result = reinterpret_cast<LRESULT>(&p->link);
        return;
    default:
        return TqxCustomMaskEdit::Dispatch(message);
    }
}

bool TqxDBCustomEdit::EditCanModify()
{
    // An unbound edit can always be modified. Otherwise it can when the link enters edit, or when
    // a calculated or lookup field that is not read-only sits on a modifiable dataset.
    TField *field = p->link.Field();
    if (!field)
        return true;
    if (p->link.Edit())
        return true;
    return !p->link.ReadOnly() && qxIsCalcOrLookupField(field) && !field->ReadOnly() && field->DataSet()->CanModify();
}
bool TqxDBCustomEdit::CanTypeText() const
{
    // Defaults for the overridable hooks: text can be typed, there is no button, the button width
    // is zero, and there is no mapped display text.
    return true;
}

TRect TqxDBCustomEdit::GetTextRect() const
{
    // The button's width is taken off the right side only while the button is shown.
    TRect rect = ClientRect();
    if (GetShowButton())
        rect.Right -= ButtonWidth();
    return rect;
}

std::string TqxDBCustomEdit::GetValueText() const
{
    return Text();
}

void TqxDBCustomEdit::DrawText(TCanvas *canvas, const TRect &rect, const std::string &text, uint32_t flags)
{
    // Draws the text starting at textOffset, the offset Paint has just computed from the
    // alignment.
    qxDrawCellText(canvas, rect, p->textOffset, 1, text, 0, flags);
}

bool TqxDBCustomEdit::GetShowButton() const
{
    return false;
}
void TqxDBCustomEdit::SetShowButton(bool) { }
std::string TqxDBCustomEdit::GetFieldDisplayText() const
{
    const TField *field = p->link.Field();
    return field ? field->DisplayText() : std::string();
}
bool TqxDBCustomEdit::GetMappedDisplayText(const std::string &, std::string &) const
{
    return false;
}
int TqxDBCustomEdit::ButtonWidth() const
{
    return 0;
}
int TqxDBCustomEdit::ButtonLeft() const
{
    // Without a button, Paint right-aligns against the text rectangle and does not use this
    // position.
    return ClientWidth() - 1;
}

namespace
{

// The library's grid when the edit sits in one as a cell control; known by
// its class name, as the grid lives in a library above this one.
TWinControl *GridOf(const TControl *edit)
{
    // The grid is recognised only as the direct parent.
    TWinControl *parent = edit->Parent();
    return parent && qxInheritsFromName(parent->ClassType(), "TqxCustomDBGrid") ? parent : nullptr;
}

// The grid's options, by their bit in TqxDBGridOptions.
constexpr int dgAlwaysShowEditor = 1;
// Bit positions inside the grid's Options set value.
constexpr int dgTabs = 7;
bool GridOption(const TWinControl *grid, int bit)
{
    // Reads Options as an ordinal and tests one bit. For example, a value of 130 has bits 1 and 7
    // set. A grid without an Options property counts as having the option off.
    return GetPropInfo(grid, "Options") && (GetOrdProp(grid, "Options") >> bit) & 1;
}

} // namespace

// Inside the grid, the keys that move between cells and records are the
// grid's: it takes the focus and handles them.
bool TqxDBCustomEdit::KeyToGrid(uint16_t &key, TShiftState shift)
{
    // Outside a grid, every key stays with the edit.
    TWinControl *grid = GridOf(this);
    if (!grid)
        return false;
    const int length = static_cast<int>(Utf8Length(Text()));
    const bool wholeText = SelLength() == length;
    // A memo keeps all keys unless its whole text is selected.
    if (IsMemoEdit() && !wholeText)
        return false;
    const bool ctrl = shift.Contains(ssCtrl), always = GridOption(grid, dgAlwaysShowEditor);
    const int caret = SelStart();
    bool toGrid = false;
    switch (key) {
    case VK_ESCAPE: toGrid = !Modified(); break;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN: toGrid = !shift.Contains(ssAlt); break;
    case VK_HOME:
    // With AlwaysShowEditor, Left and Home leave the edit only with Ctrl or with the caret at 0.
    // Right and End leave it with Ctrl, at the end of the text, or when all text is selected. For
    // example, "abc" with the caret at 3 sends Right to the grid.
    case VK_LEFT: toGrid = always && (ctrl || caret == 0); break;
    case VK_END:
    case VK_RIGHT: toGrid = always && (ctrl || caret + SelLength() >= length || wholeText); break;
    case VK_INSERT: toGrid = always && !shift.Contains(ssShift); break;
    case VK_DELETE: toGrid = always && ctrl; break;
    case VK_RETURN: toGrid = !WantReturns() || ctrl; break;
    case VK_TAB: toGrid = GridOption(grid, dgTabs); break;
    default: break;
    }
    // An edit that cannot take typed text hands all horizontal movement keys to the grid.
    if (!CanTypeText() && (key == VK_HOME || key == VK_END || key == VK_LEFT || key == VK_RIGHT))
        toGrid = true;
    if (key == VK_F2) {
        // The grid's handler may take F2; else it puts the caret at the end.
        if (TKeyEvent handler = GetEventProp<TObject *, uint16_t &, TShiftState>(grid, "OnKeyDown"))
            handler(grid, key, shift);
        // If the grid's handler left F2 alone, the edit moves the caret to the end and keeps the
        // key.
        if (key == VK_F2) {
            SetSelStart(length);
            SetSelLength(0);
        }
        return key == 0;
    }
    if (!toGrid)
        return false;
    // The key is forwarded only if the grid really took the focus. It is cleared in both cases.
    grid->SetFocus();
    if (grid->Focused())
        grid->Perform(WM_KEYDOWN, key, 0);
    key = 0;
    return true;
}

void TqxDBCustomEdit::KeyDown(uint16_t &key, TShiftState shift)
{
    if (KeyToGrid(key, shift))
        return;
    // Delete edits the text as much as Backspace does.
    if (key == VK_DELETE && !p->link.DataSource())
        p->OpenUnbound(*this);
    TqxCustomMaskEdit::KeyDown(key, shift);
    if (key == 0 || !p->link.Field())
        return;
    // Delete and Shift+Insert (a paste) put the record in edit and mark it modified.
    if (key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) {
        p->link.Edit();
        SetModifiedState(true);
    }
}

void TqxDBCustomEdit::KeyPress(char32_t &key)
{
    TField *field = p->link.Field();
    // Printable characters and Backspace count as typing. The checks below can drop them before
    // anything else runs.
    const bool typing = key >= 32 || key == VK_BACK;
    if (typing) {
        auto *source = p->link.DataSource();
        const TDataSetState state = p->link.DataSet() ? p->link.DataSet()->State() : dsInactive;
        // With AutoEdit off, typing into a record that is not being edited or inserted is dropped.
        if (TCustomEdit::ReadOnly() && source && !source->AutoEdit() && state != dsEdit && state != dsInsert) {
            key = 0;
            return;
        }
        if (!source) {
            if (!p->OpenUnbound(*this)) {
                key = 0;
                return;
            }
        } else if (field && qxIsCalcOrLookupField(field) && !p->link.ReadOnly()) {
            if (!field->DataSet()->CanModify()) {
                key = 0;
                return;
            }
            field->DataSet()->Edit();
            if (TCustomEdit::ReadOnly())
                TCustomEdit::SetReadOnly(false);
        }
    }

    // Space fills in date and time parts when AutoFillDate is on, Ctrl is up, and no auto-filling
    // picture is active.
    if (key == U' ' && p->autoFillDate && !KeyboardShiftState().Contains(ssCtrl)
        && !(PictureActive() && Picture()->AutoFill())) {
        if (IsDateEdit() || IsTimeEdit() || IsDateTimeEdit())
            p->link.Edit();
        if (FillDateTime()) {
            key = 0;
            if (OnCheckValue)
                CheckText(Text());
            return;
        }
    }

    const char32_t before = key;
    {
        UserEdit typing(*this); // the picture and the mask write what is typed
        // After the picture path, a cleared key means the key was handled or refused there.
        TqxCustomMaskEdit::KeyPress(key);
    }
    if (key == 0) {
        // A typing key cleared by the base class marks the edit modified.
        if (before >= 32 || before == VK_BACK)
            SetModifiedState(true);
        return;
    }
    std::string mapped;
    // A character the field rejects is refused with a beep, unless the edit maps the field's text
    // to a display text.
    if (field && key >= 32 && !GetMappedDisplayText(field->AsString(), mapped) && !field->IsValidChar(key)) {
        MessageBeep(0);
        key = 0;
        return;
    }

    switch (key) {
    case VK_BACK:
    // The control characters 22 and 24 are Ctrl+V and Ctrl+X.
    case 22:
    case 24:
        if (!CanTypeText()) {
            key = 0;
        } else {
            p->link.Edit();
            SetModifiedState(true);
        }
        break;
    case VK_RETURN:
        if (WantReturns()) {
            p->link.Edit();
            SetModifiedState(true);
        } else if (GridOf(this))
            key = 0;
        break;
    case VK_TAB:
        if (GridOf(this))
            key = 0;
        break;
    case VK_ESCAPE:
        // Escape restores the text, consumes the key, and gives the focus back to the grid when
        // there is one.
        Reset();
        Invalidate();
        key = 0;
        if (TWinControl *grid = GridOf(this))
            grid->SetFocus();
        break;
    default:
        if (key >= 32) {
            if (!CanTypeText()) {
                key = 0;
            } else {
                p->link.Edit();
                SetModifiedState(true);
            }
        }
        break;
    }
}

// Fills in the next part of a date or a time from the present moment.
// Answers whether the edit is one that does this (and so takes the key).
bool TqxDBCustomEdit::FillDateTime()
{
    // Only date, time or date-time edits take part.
    const bool date = IsDateEdit(), time = IsTimeEdit(), dateTime = IsDateTimeEdit();
    if (!date && !time && !dateTime)
        return false;
    std::u32string text = Chars(Text());
    const int length = static_cast<int>(text.size());
    const int caret = SelStart();
    const bool allSelected = SelStart() == 0 && SelLength() == length;
    // Filling applies only with the caret at the end and no selection, or with all text selected.
    if (!allSelected && (caret != length || SelLength() != 0))
        return false;
    // A read-only edit, or a bound field not being edited, still takes the key but only beeps.
    if (p->link.ReadOnly() || (p->link.Field() && !p->link.Editing())) {
        MessageBeep(0);
        return true;
    }
    // With all text selected, filling starts over from an empty text.
    if (allSelected)
        text.clear();

    const TFormatSettings &fs = FormatSettings;
    const std::string format = LowerCase(fs.ShortDateFormat);
    const TDateTime now = Now();
    uint16_t year, month, day, hour, minute, second, msec;
    DecodeDate(now, year, month, day);
    DecodeTime(now, hour, minute, second, msec);

    const int dateSeparators = CountOf(text, fs.DateSeparator);
    const bool endsInSeparator = !text.empty() && text.back() == fs.DateSeparator;
    TqxDateTimePart part;
    if (time) {
        part = qxTimePartAt(static_cast<int>(text.size()), Utf8(text));
    } else if (allSelected) {
        // Starting afresh, the first part written follows the order of the short date format.
        switch (qxDateOrder(fs.ShortDateFormat)) {
        case qxdoDMY:
            part = qxdpDay;
            break;
        case qxdoYMD:
            part = qxdpYear;
            break;
        default:
            part = qxdpMonth;
            break;
        }
    } else if (dateSeparators < 2 && !endsInSeparator && !text.empty()) {
        text += fs.DateSeparator;
        UserEdit filling(*this);
        SetText(Utf8(text));
        SetSelStart(static_cast<int>(text.size()));
        SetModifiedState(true);
        return true;
    } else {
        part = qxDateTimePartAt(static_cast<int>(text.size()), Utf8(text), false);
    }
    const bool completeDate = dateSeparators == 2 && !endsInSeparator;
    // Once the date is complete, or in a time edit, any date part moves on to the hour.
    if ((completeDate || time) && part <= qxdpYear)
        part = qxdpHour;

    std::string added;
    const std::string dateSeparator = CodePointToUtf8(fs.DateSeparator);
    const std::string timeSeparator = CodePointToUtf8(fs.TimeSeparator);
    auto dateField = [&](int value, bool twoDigits) {
        added = twoDigits ? TwoDigits(value) : IntToStr(value);
        // A separator follows each part while fewer than two are present. For example, "12/" with
        // "dd" in the format gains "05/" on day 5.
        if (dateSeparators < 2)
            added += dateSeparator;
    };
    switch (part) {
    case qxdpDay:
        dateField(day, format.find("dd") != std::string::npos);
        break;
    case qxdpMonth:
        dateField(month, format.find("mm") != std::string::npos);
        break;
    case qxdpYear:
        // Four digits when the format has "yyyy", otherwise the year modulo 100, padded to two
        // digits.
        added = format.find("yyyy") != std::string::npos ? IntToStr(year) : TwoDigits(year % 100);
        if (dateSeparators < 2)
            added += dateSeparator;
        break;
    default: {
        if (date)
            break;
        // A non-empty AM string selects the 12-hour clock.
        const bool amPm = !fs.TimeAMString.empty();
        const std::u32string am = Chars(fs.TimeAMString), pm = Chars(fs.TimePMString);
        bool timeDone;
        // "AM" and "PM" are written in capitals whatever the texts' case.
        auto holds = [&](const std::u32string &marker) {
            // Only the first letter of each marker is looked for, anywhere in the text, ignoring
            // case.
            return !marker.empty() && std::any_of(text.begin(), text.end(), [&](char32_t c) {
                return AnsiUpperChar(c) == AnsiUpperChar(marker.front());
            });
        };
        if (!am.empty() || !pm.empty())
            timeDone = holds(am) || holds(pm);
        else
            timeDone = CountOf(text, fs.TimeSeparator) >= 2;
        if (timeDone)
            break;
        // Two digits after the second separator complete the seconds; what
        // follows them is the AM/PM part.
        const size_t lastSeparator = text.rfind(fs.TimeSeparator);
        // For example, "10:30:45" has its last separator at index 5, and 8 - 5 = 3 is more than 2,
        // so the AM/PM part comes next.
        if (part == qxdpSecond && lastSeparator != std::u32string::npos && text.size() - lastSeparator > 2)
            part = qxdpAmPm;
        switch (part) {
        case qxdpHour:
            // A date-time edit first adds the space that separates time from date.
            if (dateTime && (text.empty() || text.back() != U' ')) {
                added = " ";
                break;
            }
            // The 12-hour clock maps 0 to 12 and 13 to 1.
            added = IntToStr(amPm ? (hour % 12 == 0 ? 12 : hour % 12) : hour) + timeSeparator;
            break;
        case qxdpMinute:
            // The separator comes first if it is missing. The next Space then adds the minutes.
            if (text.empty() || text.back() != fs.TimeSeparator) {
                added = timeSeparator;
                break;
            }
            added = TwoDigits(minute) + timeSeparator;
            break;
        case qxdpSecond:
            added = TwoDigits(second);
            break;
        default:
            if (text.empty() || text.back() != U' ')
                added = " ";
            added += hour < 12 ? "AM" : "PM";
            break;
        }
        break;
    }
    }
    if (!added.empty()) {
        const std::string result = Utf8(text) + added;
        // Written as the user's edit so Change marks the record modified. The caret goes to the
        // end.
        UserEdit filling(*this);
        SetText(result);
        SetSelStart(static_cast<int>(Utf8Length(result)));
        SetModifiedState(true);
    }
    return true;
}

void TqxDBCustomEdit::Change()
{
    // Unbound edits count every change as a modification. Bound edits count only changes made
    // under UserEdit, and never while the field's value is being shown.
    if (!p->showingField && (!p->link.DataSource() || p->userEdit))
        SetModifiedState(true);
    TqxCustomMaskEdit::Change();
}

void TqxDBCustomEdit::DoEnter()
{
    // An unbound edit starts each visit unmodified.
    if (!p->link.DataSource())
        SetModified(false);
    TqxCustomMaskEdit::DoEnter();
    // Inside a grid, entering the edit selects all its text.
    if (GridOf(this))
        SelectAll();
}

// Focused, the edit shows the field's text to edit; else its display text.
void TqxDBCustomEdit::SetFocusedFlag(bool focused)
{
    // Returns early when the flag is unchanged, so the link is reset only when the focus state
    // really changes.
    if (p->focused == focused)
        return;
    p->focused = focused;
    // Right- or center-aligned text switches between self-painting and window painting with focus,
    // so it is repainted.
    if (p->alignment != taLeftJustify && !IsMasked())
        Invalidate();
    // Resetting the link runs DataChange again, which picks the focused or unfocused text.
    if (p->link.Field())
        p->link.Reset();
}

void TqxDBCustomEdit::CMEnter(TMessage &message)
{
    SetFocusedFlag(true);
    // Saves the unbound text for Reset to give back on Escape.
    if (!p->link.DataSource())
        p->savedText = Text();
    TqxCustomMaskEdit::CMEnter(message);
    if (!CanTypeText())
        Invalidate();
}

void TqxDBCustomEdit::CMExit(TMessage &message)
{
    const bool modified = Modified();
    try {
        // An error from UpdateData keeps the focus, restores Modified, and rethrows, so the base
        // exit never runs.
        p->link.UpdateRecord();
    } catch (...) {
        SelectAll();
        if (CanFocus())
            SetFocus();
        SetModified(modified);
        throw;
    }
    TqxCustomMaskEdit::CMExit(message);
    // When the masked edit refused the exit, the edit keeps its focused state and caret.
    if (!InvalidExit()) {
        SetFocusedFlag(false);
        SetSelStart(0);
    }
    if (!CanTypeText())
        Invalidate();
}

void TqxDBCustomEdit::WMPaste(TMessage &message)
{
    // A read-only unbound edit ignores the paste.
    if (!p->link.DataSource() && !p->OpenUnbound(*this))
        return;
    p->link.Edit();
    const int oldCaret = SelStart();
    const int oldLength = GetTextLen();
    UserEdit pasting(*this);
    TqxCustomMaskEdit::Dispatch(message);
    SetModifiedState(true);
    ApplyPicture();
    // If the paste left the caret at 0, the caret is moved past the pasted text. For example,
    // caret 3 with length 5 growing to 8 gives caret 6.
    if (SelStart() == 0)
        SetSelStart(oldCaret + GetTextLen() - oldLength);
    if (OnCheckValue)
        CheckText(Text());
}

void TqxDBCustomEdit::WMCut(TMessage &message)
{
    // The record enters edit before the cut, so the cut text counts as the user's change.
    p->link.Edit();
    {
        UserEdit cutting(*this);
        TqxCustomMaskEdit::Dispatch(message);
    }
    SetModifiedState(true);
    if (OnCheckValue)
        CheckText(Text());
}

bool TqxDBCustomEdit::PaintsItself() const
{
    // The window draws the text itself only for typable text that is left-aligned or focused. Any
    // other case is drawn by Paint.
    const bool windowPaints = (p->alignment == taLeftJustify || p->focused) && CanTypeText();
    return !windowPaints;
}

void TqxDBCustomEdit::Paint()
{
    TCanvas *canvas = Canvas();
    const bool bordered = BorderStyle() != bsNone;
    canvas->Font()->Assign(Font());
    if (!Enabled())
        canvas->Font()->SetColor(RGB(128, 128, 128));

    TRect rect = ClientRect();
    if (bordered) {
        if (Ctl3D()) {
            // The sunken edge is the native window's own frame, which is not
            // drawn while the edit paints itself.
            Frame3D(canvas, rect, clBtnShadow, clBtnHighlight, 1);
            Frame3D(canvas, rect, cl3DDkShadow, cl3DLight, 1);
        } else {
            canvas->Brush()->SetColor(clWindowFrame);
            canvas->FrameRect(rect);
            InflateRect(rect, -1, -1);
        }
    }
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(rect);

    TRect textRect = GetTextRect();
    InflateRect(textRect, -1, -1);
    // At most 255 characters are drawn. A password edit shows one password character for each
    // character of the text.
    std::string text = Utf8Copy(Text(), 1, 255);
    if (!PasswordChar().empty())
        text = StringOfChar(Chars(PasswordChar()).front(), static_cast<int>(Utf8Length(text)));

    // An edit that cannot take typed text shows its focus as highlighted text with a focus
    // rectangle.
    const bool highlighted = p->focused && !CanTypeText();
    if (highlighted) {
        canvas->Brush()->SetColor(clHighlight);
        canvas->Font()->SetColor(clHighlightText);
    }
    const int m = bordered ? 3 : p->margin;
    // Right alignment subtracts the width and margin from the right edge. For example, a right
    // edge of 100, a text width of 40 and a bordered margin of 3 give 100 - 40 - 3 - 1 = 56.
    // Center alignment halves the space left over.
    int x = textRect.Left + m + 1;
    const int width = canvas->TextWidth(text);
    if (p->alignment == taRightJustify)
        x = (GetShowButton() ? ButtonLeft() : textRect.Right) - width - m - 1;
    else if (p->alignment == taCenter)
        x = (textRect.Left + textRect.Right - width) / 2;
    // DrawText reads this offset to place the text inside textRect.
    p->textOffset = x - textRect.Left;
    DrawText(canvas, textRect, text, WordWrap() ? qxdcWordWrap : 0);
    if (highlighted)
        canvas->DrawFocusRect(textRect);
}

// Takes all of its behaviour from TqxDBCustomEdit. The class's registration publishes its
// properties.
TqxDBEdit::TqxDBEdit(TComponent *owner)
    : TqxDBCustomEdit(owner)
{
}
