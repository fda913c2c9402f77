/*
 * Implements a data-aware combo box and the popup list it drops down. The combo keeps its lines in
 * its own string list; with MapList on, each line is a display text and a stored value separated
 * by a tab, so the field holds the value while the text shows the display. The data link's changes
 * arrive through DataChange and ShowValue, and the user's choices go through Impl::Choose with the
 * busy flag raised, so the two cannot overwrite each other. DropDown builds the popup once,
 * refills it on every drop and places it on screen; CloseUp hides it and writes the chosen line.
 * While the popup is down, WndProc hands most keys to the list first, and a mouse hook closes the
 * popup on clicks outside it.
 */
#include "controls/widgets/qxdbcomb.h"

#include "controls/base/Qxcommon.h"
#include "controls/base/Qxstr.h"
#include "controls/widgets/qxwidgets_p.h"
#include "platform/classes/typinfo.h"
#include "platform/db/db.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/forms.h"
#include "platform/ui/services.h"

#include <algorithm>
#include <utility>

const TMetaClass TqxPopupListbox::Class { "TqxPopupListbox", &TCustomListBox::Class };
const TMetaClass TqxDBComboBox::Class { "TqxDBComboBox", &TqxDBCustomCombo::Class };

namespace
{

const TEnumNames StyleNames { "csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable" };
const TEnumNames ButtonStyleNames { "cbsEllipsis", "cbsDownArrow" };
// Listed in the same order in which TqxEditDataType declares its values.
const TEnumNames DataTypeNames { "qxDefault", "qxEdtDate", "qxEdtTime", "qxEdtDateTime" };

// clang-format off
using P = TPublish<TqxDBComboBox>;
const TClassRegistrar<TqxPopupListbox> listRegistrar({});
// Keep the defaults here in step with the initial values in Impl and in the constructor:
// DropDownCount 8, ItemIndex -1, Style csDropDown, ButtonStyle cbsDownArrow. Picture has no
// default; IsPictureStored decides whether it is written.
const TClassRegistrar<TqxDBComboBox> comboRegistrar({
    //             name              names             getter                          setter                             default        stored
    P::Boolean   ("ShowButton",                        &TqxDBComboBox::ShowButton,     &TqxDBComboBox::SetShowButton,     true),
    P::Enum      ("Style",           StyleNames,       &TqxDBComboBox::Style,          &TqxDBComboBox::SetStyle,          csDropDown),
    P::Boolean   ("MapList",                           &TqxDBComboBox::MapList,        &TqxDBComboBox::SetMapList,        false),
    P::Boolean   ("AllowClearKey",                     &TqxDBComboBox::AllowClearKey,  &TqxDBComboBox::SetAllowClearKey,  false),
    P::Boolean   ("AutoDropDown",                      &TqxDBComboBox::AutoDropDown,   &TqxDBComboBox::SetAutoDropDown,   false),
    P::Boolean   ("ShowMatchText",                     &TqxDBComboBox::ShowMatchText,  &TqxDBComboBox::SetShowMatchText,  false),
    P::Boolean   ("AutoFillDate",                      &TqxDBComboBox::AutoFillDate,   &TqxDBComboBox::SetAutoFillDate,   true),
    P::Enum      ("ButtonStyle",     ButtonStyleNames, &TqxDBComboBox::ButtonStyle,    &TqxDBComboBox::SetButtonStyle,    cbsDownArrow),
    P::String    ("DataField",                         &TqxDBComboBox::DataField,      &TqxDBComboBox::SetDataField,      ""),
    P::Component ("DataSource",                        &TqxDBComboBox::DataSource,     &TqxDBComboBox::SetDataSource),
    P::Integer   ("DropDownCount",                     &TqxDBComboBox::DropDownCount,  &TqxDBComboBox::SetDropDownCount,  8),
    P::Integer   ("DropDownWidth",                     &TqxDBComboBox::DropDownWidth,  &TqxDBComboBox::SetDropDownWidth,  0),
    P::Integer   ("ItemHeight",                        &TqxDBComboBox::ItemHeight,     &TqxDBComboBox::SetItemHeight,     0),
    P::Strings   ("Items",                             &TqxDBComboBox::Items),
    P::Integer   ("ItemIndex",                         &TqxDBComboBox::ItemIndex,      &TqxDBComboBox::SetItemIndex,      -1),
    P::Persistent("Picture",                           &TqxDBComboBox::Picture,        &TqxDBComboBox::SetPicture,                       &TqxDBComboBox::IsPictureStored),
    P::Boolean   ("ReadOnly",                          &TqxDBComboBox::ReadOnly,       &TqxDBComboBox::SetReadOnly,       false),
    P::Boolean   ("Sorted",                            &TqxDBComboBox::Sorted,         &TqxDBComboBox::SetSorted,         false),
    P::Enum      ("UnboundDataType", DataTypeNames,
                                                       &TqxDBComboBox::UnboundDataType, &TqxDBComboBox::SetUnboundDataType, qxDefault),
    P::Boolean   ("UsePictureMask",                    &TqxDBComboBox::UsePictureMask, &TqxDBComboBox::SetUsePictureMask, true),
    P::Event     ("OnCheckValue",                      &TqxDBComboBox::OnCheckValue),
    P::Event     ("OnDropDown",                        &TqxDBComboBox::OnDropDown),
    P::Event     ("OnCloseUp",                         &TqxDBComboBox::OnCloseUp),
    P::Event     ("OnDrawItem",                        &TqxDBComboBox::OnDrawItem),
    P::Event     ("OnMeasureItem",                     &TqxDBComboBox::OnMeasureItem),
});
// clang-format on

// A mapped line: display text, TAB, stored value.
std::string DisplayToken(const std::string &line)
{
    // For the line Red TAB R this gives Red, the text up to the tab.
    int position = 1;
    std::string token;
    qxNextToken(line, "\t", position, token);
    return token;
}
// Reads a second token from where the first one stopped, so for Red TAB R it gives R.
std::string ValueToken(const std::string &line)
{
    int position = 1;
    std::string token;
    qxNextToken(line, "\t", position, token);
    qxNextToken(line, "\t", position, token);
    return token;
}

// The character a key-down types for the first-letter search: letters and
// digits, the keypad's digits too.
char32_t KeyCharacter(uint16_t key)
{
    // The keypad digits have their own virtual-key codes, so they are mapped to the characters:
    // VK_NUMPAD3 gives '3'. The codes of letters and top-row digits equal their upper-case
    // characters, so upper-casing the code is enough for them.
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return U'0' + (key - VK_NUMPAD0);
    return AnsiUpperChar(static_cast<char32_t>(key));
}

// Both strings are upper-cased in full before the comparison, and an empty prefix matches every
// text.
bool StartsWithIgnoringCase(const std::string &text, const std::string &prefix)
{
    return AnsiUpperCase(text).starts_with(AnsiUpperCase(prefix));
}

// Raises the flag for one scope and then restores its earlier value, even when an exception leaves
// the scope, so nested uses leave the flag as they found it.
class Raised
{
public:
    explicit Raised(bool &flag)
        : flag_(flag)
        , old_(std::exchange(flag, true))
    {
    }
    ~Raised() { flag_ = old_; }

private:
    bool &flag_;
    bool old_;
};

} // namespace

struct TqxDBComboBox::Impl {
    bool mapList = false;
    std::unique_ptr<TStringList> items = std::make_unique<TStringList>();
    int dropDownCount = 8;
    int itemHeight = 0;
    // Made by the first DropDown and kept afterwards, hidden between drops. Once it exists,
    // ItemIndex reads its selection instead of storedIndex.
    TqxPopupListbox *list = nullptr;
    bool droppedDown = false;
    bool firstKeyClears = false; // the first key after dropping down replaces the text
    bool allowClearKey = false;
    // The chosen line while no popup list exists; -1 means no line.
    int storedIndex = -1;
    TComboBoxStyle style = csDropDown;
    int dropDownWidth = 0;
    bool autoDropDown = false;
    bool showMatchText = false;
    // Raised while KeyDown drops the list for a typed key, so that DropDown leaves the text
    // unselected.
    bool autoDropping = false;
    bool savedShowHint = false;
    // The mouse hook installed by DropDown; 0 means none. CloseUp and the destructor remove it.
    int hook = 0;
    TCanvas *drawCanvas = nullptr; // during owner drawing
    bool choiceShown = false; // the user's choice is in the text; its OnChange may be running
    bool heldChange = false;  // a data change came after it

    // Runs the user's choice of a value with the edit's busy flag raised, so
    // the data change of the dataset entering edit state does not show the
    // field's old value over the choice. A data change that comes once the
    // choice is shown (OnChange calling Cancel) is shown when the choice is over.
    template <class F> void Choose(TqxDBComboBox &combo, F &&choice)
    {
        // While busy, DataChange returns at once and marks heldChange only if choiceShown is
        // already set. Both flags start clear for each choice.
        combo.SetBusy(true);
        choiceShown = heldChange = false;
        try {
            // If the choice throws, busy and choiceShown are dropped and the exception goes on,
            // but a held data change is not shown.
            choice();
        } catch (...) {
            combo.SetBusy(false);
            choiceShown = false;
            throw;
        }
        combo.SetBusy(false);
        choiceShown = false;
        // The flag is cleared before DataChange runs, so a choice started from inside that
        // DataChange begins with a clean flag.
        if (std::exchange(heldChange, false))
            combo.DataChange();
    }
};

// ---- The drop-down list -------------------------------------------------------------------

TqxPopupListbox::TqxPopupListbox(TqxDBComboBox *combo)
    : TCustomListBox(combo)
    , combo_(combo)
{
    // Tab never moves the focus into the popup; the focus stays with the combo.
    SetTabStop(false);
}

std::string TqxPopupListbox::SearchText() const
{
    return CodePointsToUtf8(searchText_);
}

// As a bordered tool window whose parent is the desktop, the list is not clipped by the form and
// gets no taskbar button.
void TqxPopupListbox::CreateParams(TCreateParams &params)
{
    TCustomListBox::CreateParams(params);
    params.Style |= WS_BORDER;
    params.ExStyle |= WS_EX_TOOLWINDOW;
    params.WndParent = GetDesktopWindow();
}

void TqxPopupListbox::DrawItem(int index, const TRect &rect, TOwnerDrawState state)
{
    // Owner drawing can ask for an index past the lines, so such requests are ignored.
    if (index < 0 || index >= Items()->Count())
        return;
    // Lines that are not selected get the list's own colours before the handler runs. The combo's
    // Canvas returns this list's canvas during the call, so a handler that draws on the combo's
    // Canvas paints the list. The earlier canvas is put back even when the handler throws.
    if (combo_->OnDrawItem) {
        if (!state.Contains(odSelected)) {
            Canvas()->Brush()->SetColor(Color());
            Canvas()->Font()->SetColor(Font()->Color());
            Canvas()->FillRect(rect);
        }
        TCanvas *saved = std::exchange(combo_->b->drawCanvas, Canvas());
        try {
            combo_->OnDrawItem(combo_, index, rect, state);
        } catch (...) {
            combo_->b->drawCanvas = saved;
            throw;
        }
        combo_->b->drawCanvas = saved;
        return;
    }
    TCustomListBox::DrawItem(index, rect, state);
}

void TqxPopupListbox::KeyPress(char32_t &key)
{
    // Backspace and Escape start a new search and are not passed on.
    if (key == VK_BACK || key == VK_ESCAPE) {
        searchText_.clear();
        return;
    }
    // Other control keys, Return among them, go to the list box unchanged.
    if (key < 32) {
        TCustomListBox::KeyPress(key);
        return;
    }
    const uint32_t now = GetTickCount();
    size_t at;
    // With owner drawing, a pause of more than 1500 ms starts a new search: a then b typed quickly
    // search for ab, and b after a longer pause searches for b alone. The unsigned subtraction
    // still works when the tick count wraps.
    if (combo_->OwnerDraw()) {
        // Keys typed in a burst make one search, in the order typed; a pause
        // starts a new one. The combo's caret says nothing about this text.
        if (now - lastKeyTime_ > 1500)
            searchText_.clear();
        at = searchText_.size();
    } else {
        // The combo's text with the key typed over its selection.
        searchText_ = Utf8ToCodePoints(combo_->Text());
        // With text Apple, SelStart 2 and SelLength 3, the search text becomes Ap and the key goes
        // in at 2, so typing r searches for Apr. Both values are clamped to the text first.
        const int length = static_cast<int>(searchText_.size());
        const int start = std::clamp(combo_->SelStart(), 0, length);
        const int selected = std::clamp(combo_->SelLength(), 0, length - start);
        searchText_.erase(static_cast<size_t>(start), static_cast<size_t>(selected));
        at = static_cast<size_t>(start);
    }
    lastKeyTime_ = now;
    // The search text never grows beyond 31 characters; further keys are dropped, but the search
    // still runs.
    if (searchText_.size() < 31)
        searchText_.insert(std::min(at, searchText_.size()), 1, key);
    // The first line that begins with the search text, ignoring case.
    const std::string search = CodePointsToUtf8(searchText_);
    int found = -1;
    for (int i = 0; i < Items()->Count() && found < 0; ++i)
        if (StartsWithIgnoringCase(Items()->Strings(i), search))
            found = i;
    // With no match, ShowMatchText keeps the last line found selected; otherwise the selection is
    // cleared.
    if (found >= 0)
        SetItemIndex(found);
    else if (!combo_->ShowMatchText())
        SetItemIndex(-1);
    // Setting the key to 0 keeps the list box's own incremental search from acting on it as well.
    key = 0;
}

void TqxPopupListbox::KeyDown(uint16_t &key, TShiftState shift)
{
    TCustomListBox::KeyDown(key, shift);
    const int count = Items()->Count();
    if (count == 0)
        return;
    const int page = std::max(1, ClientHeight() / std::max(1, ItemHeight()) - 1);
    const int index = ItemIndex();
    int next;
    switch (key) {
    case VK_UP: next = index - 1; break;
    case VK_DOWN: next = index + 1; break;
    case VK_PRIOR: next = index - page; break;
    case VK_NEXT: next = index + page; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    default: return;
    }
    SetItemIndex(std::clamp(next, 0, count - 1));
    key = 0;
}

void TqxPopupListbox::WndProc(TMessage &message)
{
    TCustomListBox::WndProc(message);
    // Only a left-button release inside the client area accepts the line under it, so a drag that
    // ends outside the list closes nothing.
    if (message.Msg != WM_LBUTTONUP || !combo_->IsDroppedDown())
        return;
    const TPoint at { LoWordSigned(message.LParam), HiWordSigned(message.LParam) };
    if (!PtInRect(ClientRect(), at))
        return;
    // CloseUp runs after the list box has handled the release, by which point it has selected the
    // clicked line.
    combo_->CloseUp(true);
    // A window manager may have made the clicked list the active window; the
    // focus belongs to the combo it dropped from.
    if (combo_->CanFocus() && !combo_->Focused())
        combo_->SetFocus();
}

// ---- The combo box ------------------------------------------------------------------------


TqxDBComboBox::TqxDBComboBox(TComponent *owner)
    : TqxDBCustomCombo(owner)
    , b(std::make_unique<Impl>())
{
    SetButtonStyle(cbsDownArrow);
}

TqxDBComboBox::~TqxDBComboBox()
{
    // The hook is still set if the combo is destroyed while the list is down.
    if (b->hook)
        RemoveMouseHook(b->hook);
}

TStrings *TqxDBComboBox::Items() const
{
    return b->items.get();
}
void TqxDBComboBox::SetItems(TStrings *items)
{
    // The lines are copied, and the field's value is shown again because its display text or
    // matching line may have changed.
    b->items->Assign(*items);
    DataChange();
}
bool TqxDBComboBox::MapList() const
{
    return b->mapList;
}
void TqxDBComboBox::SetMapList(bool mapList)
{
    b->mapList = mapList;
}
bool TqxDBComboBox::Sorted() const
{
    return b->items->Sorted();
}
void TqxDBComboBox::SetSorted(bool sorted)
{
    b->items->SetSorted(sorted);
}

int TqxDBComboBox::ItemIndex() const
{
    // Any index outside the current lines reads as -1, for example after the lines were cut down
    // below it.
    const int index = b->list ? b->list->ItemIndex() : b->storedIndex;
    return index >= 0 && index < b->items->Count() ? index : -1;
}

void TqxDBComboBox::SetItemIndex(int index)
{
    // Out-of-range indexes become -1, which empties the text. In mapped mode the text shown is the
    // display part of the line, never the value.
    if (index < -1 || index >= b->items->Count())
        index = -1;
    b->storedIndex = index;
    if (b->list)
        b->list->SetItemIndex(index);
    SetText(index >= 0 ? DisplayOf(index) : std::string());
}

std::string TqxDBComboBox::DisplayOf(int line) const
{
    const std::string text = b->items->Strings(line);
    return b->mapList ? DisplayToken(text) : text;
}

// The first line whose display text equals the text exactly, case included, gives the value; with
// no such line the value is empty.
std::string TqxDBComboBox::ValueOfDisplay(const std::string &text) const
{
    if (!b->mapList)
        return text;
    for (int i = 0; i < b->items->Count(); ++i)
        if (DisplayToken(b->items->Strings(i)) == text)
            return ValueToken(b->items->Strings(i));
    return {};
}

// The same search run the other way: the first line with this value gives its display text, and an
// unknown value gives an empty text.
std::string TqxDBComboBox::DisplayOfValue(const std::string &value) const
{
    if (!b->mapList)
        return value;
    for (int i = 0; i < b->items->Count(); ++i)
        if (ValueToken(b->items->Strings(i)) == value)
            return DisplayToken(b->items->Strings(i));
    return {};
}

TComboBoxStyle TqxDBComboBox::Style() const
{
    return b->style;
}
void TqxDBComboBox::SetStyle(TComboBoxStyle style)
{
    // Only moving into or out of csSimple changes ShowButton; going from one other style to
    // another leaves it as it is.
    if (style == csSimple)
        SetShowButton(false);
    else if (b->style == csSimple)
        SetShowButton(true);
    b->style = style;
    Invalidate();
}
bool TqxDBComboBox::AllowClearKey() const
{
    return b->allowClearKey;
}
void TqxDBComboBox::SetAllowClearKey(bool allow)
{
    b->allowClearKey = allow;
}
bool TqxDBComboBox::AutoDropDown() const
{
    return b->autoDropDown;
}
void TqxDBComboBox::SetAutoDropDown(bool autoDropDown)
{
    b->autoDropDown = autoDropDown;
}
bool TqxDBComboBox::ShowMatchText() const
{
    return b->showMatchText;
}
void TqxDBComboBox::SetShowMatchText(bool show)
{
    b->showMatchText = show;
}
int TqxDBComboBox::DropDownCount() const
{
    return b->dropDownCount;
}
void TqxDBComboBox::SetDropDownCount(int count)
{
    b->dropDownCount = count;
}
int TqxDBComboBox::DropDownWidth() const
{
    return b->dropDownWidth;
}
void TqxDBComboBox::SetDropDownWidth(int width)
{
    b->dropDownWidth = width;
}
int TqxDBComboBox::ItemHeight() const
{
    return b->itemHeight;
}
void TqxDBComboBox::SetItemHeight(int height)
{
    b->itemHeight = height;
}
TqxPopupListbox *TqxDBComboBox::ListBox() const
{
    return b->list;
}
TCanvas *TqxDBComboBox::Canvas() const
{
    // During owner drawing, this is the canvas being drawn on: the popup list's, or the one
    // DrawText was given.
    return b->drawCanvas ? b->drawCanvas : TqxDBCustomCombo::Canvas();
}
bool TqxDBComboBox::IsDroppedDown() const
{
    return b->droppedDown;
}
bool TqxDBComboBox::OwnerDraw() const
{
    return b->style == csOwnerDrawFixed || b->style == csOwnerDrawVariable;
}

// Owner-drawn combos never take typed text; a drop-down list takes it only while dropped down or
// while matching text.
bool TqxDBComboBox::CanTypeText() const
{
    if (OwnerDraw())
        return false;
    if (b->style == csDropDownList)
        return b->droppedDown || b->showMatchText;
    return true;
}

bool TqxDBComboBox::MouseEditsText() const
{
    return b->style == csDropDown || b->style == csSimple;
}

std::string TqxDBComboBox::GetValueText() const
{
    // An empty text in csDropDown is an empty value. Otherwise the text is mapped, and a mapped
    // text that is on no line also gives an empty value.
    if (b->style == csDropDown && Text().empty())
        return {};
    return ValueOfDisplay(Text());
}

bool TqxDBComboBox::GetMappedDisplayText(const std::string &value, std::string &displayText) const
{
    // Returns true in mapped mode even when no line has the value; the display text is then empty.
    if (!b->mapList)
        return false;
    displayText = DisplayOfValue(value);
    return true;
}

void TqxDBComboBox::DataChange()
{
    // A change that arrives during a choice is held only after the choice is in the text; the
    // edit-state change that comes before it is dropped.
    if (Busy()) {
        b->heldChange = b->heldChange || b->choiceShown;
        return;
    }
    TField *field = Field();
    // Mapped combos show the stored string, not the field's display text. At design time with no
    // field they show the component's name. The base DataChange is not called on this path.
    if (b->mapList) {
        std::string value;
        if (field)
            value = field->AsString();
        else if (ComponentState().Contains(csDesigning))
            value = Name();
        ShowValue(value);
        return;
    }
    ShowValue(field ? field->DisplayText() : std::string());
    // Owner-drawn combos find their line by the field's stored string, since they draw the line
    // rather than the text.
    if (field && OwnerDraw()) {
        b->storedIndex = b->items->IndexOf(field->AsString());
        Invalidate();
    }
    TqxDBCustomCombo::DataChange();
}

void TqxDBComboBox::ShowValue(const std::string &value)
{
    // An empty value is shown again in mapped mode even when it equals GetValueText, because a
    // text that matches no line also reads as empty. Without that, the text Blue with no mapped
    // line would stay when the field is cleared.
    if (value == GetValueText() && !(value.empty() && b->mapList))
        return;
    // A csDropDown combo may hold any text, so the value is shown as it is, and storedIndex
    // becomes -1 when it is not a line.
    if (b->style == csDropDown && !b->mapList) {
        SetText(value);
        b->storedIndex = b->items->IndexOf(value);
        return;
    }
    int index = -1;
    if (b->mapList) {
        for (int i = 0; i < b->items->Count() && index < 0; ++i)
            if (ValueToken(b->items->Strings(i)) == value)
                index = i;
    } else if (!value.empty()) {
        index = b->items->IndexOf(value);
    }
    SetItemIndex(index);
    if (index < 0)
        SetText("");
}

// Selects a line as the user's choice: the record goes into edit first.
bool TqxDBComboBox::SelectLine(int index)
{
    // Reports whether the line was chosen. A bound edit whose record cannot be modified chooses
    // nothing. EditCanModify runs before choiceShown is set, so the data change of entering edit
    // is dropped rather than held. The UserEdit guard makes the text change reach the data link as
    // the user's edit.
    bool chosen = false;
    b->Choose(*this, [&] {
        if (Field() && !EditCanModify())
            return;
        UserEdit choosing(*this);
        b->choiceShown = true;
        SetItemIndex(index);
        SetModifiedState(true);
        chosen = true;
    });
    return chosen;
}

void TqxDBComboBox::ClearValue()
{
    // Same as choosing a line, with no line: the text is emptied and marked as modified.
    b->Choose(*this, [&] {
        if (Field() && !EditCanModify())
            return;
        UserEdit clearing(*this);
        b->choiceShown = true;
        SetItemIndex(-1);
        SetModifiedState(true);
    });
}

void TqxDBComboBox::DropDown()
{
    // Does nothing while read-only or already dropped down, and never for csSimple, which has no
    // list to drop.
    if (ReadOnly() || b->droppedDown || b->style == csSimple)
        return;
    Invalidate();
    if (!b->list) {
        b->list = new TqxPopupListbox(this);
        b->list->SetVisible(false);
        b->list->SetIntegralHeight(true);
        // A starting line height; ItemHeight replaces it below when it is above 0.
        b->list->SetItemHeight(11);
        b->list->SetShowHint(false);
        b->list->SetParent(this);
    }
    TqxPopupListbox *list = b->list;
    auto fill = [&] {
        list->Items()->BeginUpdate();
        list->Items()->Clear();
        for (int i = 0; i < b->items->Count(); ++i)
            list->Items()->Add(DisplayOf(i));
        list->Items()->EndUpdate();
    };
    // The list is filled again after OnDropDown, so a handler that changes Items is seen in this
    // same drop.
    fill();
    if (OnDropDown) {
        OnDropDown(this);
        fill();
    }
    list->SetStyle(b->style == csOwnerDrawFixed ? lbOwnerDrawFixed
            : b->style == csOwnerDrawVariable    ? lbOwnerDrawVariable
                                                 : lbStandard);
    list->SetSorted(Sorted());
    list->SetColor(Color());
    list->SetFont(Font());
    if (b->itemHeight > 0)
        list->SetItemHeight(b->itemHeight);

    const int lines = std::min(list->Items()->Count(), b->dropDownCount);
    const int height = lines * list->ItemHeight() + 4;
    const int width = b->dropDownWidth != 0 ? b->dropDownWidth : Width();
    int index;
    // An owner-drawn bound combo finds its line by the field's stored string; other combos look
    // for their text among the list's display texts.
    if (OwnerDraw() && Field())
        index = b->items->IndexOf(Field()->AsString());
    else
        index = Text().empty() ? -1 : list->Items()->IndexOf(Text());

    const TPoint origin = ClientToScreen({ 0, 0 });
    // The window's outer top-left corner, taking the frame as equally thick on both sides: half
    // the difference between outer and client size.
    const TPoint corner { origin.X - (Width() - ClientWidth()) / 2, origin.Y - (Height() - ClientHeight()) / 2 };
    // Below the combo, overlapping its bottom edge by one pixel; if that runs past the bottom of
    // the screen, above it instead.
    int y = corner.Y + Height() - 1;
    if (y + height > Screen->Height())
        y = corner.Y - height;
    int x = corner.X;
    // If the list would reach the right edge of the screen, its right side lines up with the
    // combo's right side instead.
    if (x + width >= Screen->Width())
        x = corner.X + Width() - width - 1;
    list->SetBounds(x, y, width, height);
    list->SetVisible(true);
    list->SetItemIndex(index);
    list->BringToFront();

    b->droppedDown = true;
    b->firstKeyClears = true;
    if (CanFocus())
        SetFocus();
    // After an automatic drop the text is left unselected for the key that caused it.
    if (!b->autoDropping && CanTypeText())
        SelectAll();
    b->savedShowHint = ShowHint();
    SetShowHint(false);
    Invalidate();
    // Clicks with any button outside both the list and the combo's client area post CM_CANCELMODE
    // with no sender, which Dispatch answers with CloseUp(true). Posting lets the close run from
    // the combo's message queue after the hook returns.
    if (!b->hook)
        b->hook = SetMouseHook([this](uint32_t msg, TPoint at) {
            if (!b->droppedDown || (msg != WM_LBUTTONDOWN && msg != WM_RBUTTONDOWN && msg != WM_MBUTTONDOWN))
                return;
            const TPoint origin = ClientToScreen({ 0, 0 });
            const TRect comboRect = Rect(origin.X, origin.Y, origin.X + ClientWidth(), origin.Y + ClientHeight());
            if (!PtInRect(b->list->BoundsRect(), at) && !PtInRect(comboRect, at))
                PostMessage(Handle(), CM_CANCELMODE, 0, 0);
        });
}

void TqxDBComboBox::CloseUp(bool accept)
{
    if (!b->droppedDown)
        return;
    TqxPopupListbox *list = b->list;
    // The chosen line and the text are read before the list is hidden. Without a chosen line,
    // csDropDown keeps its typed text and the other styles get an empty text.
    const int listIndex = list->ItemIndex();
    std::string newText;
    if (accept && listIndex >= 0)
        newText = list->Items()->Strings(listIndex);
    else if (b->style == csDropDown)
        newText = Text();
    list->SetVisible(false);
    b->droppedDown = false;
    // On cancel, the list's selection goes back to the stored line, so the line merely moved to is
    // not chosen.
    if (!accept)
        list->SetItemIndex(b->storedIndex); // the line moved to is not chosen
    if (b->hook)
        RemoveMouseHook(std::exchange(b->hook, 0));
    if (accept) {
        b->Choose(*this, [&] {
            // An unchanged text returns before EditCanModify, so closing without a change never
            // puts the record in edit.
            if (newText == Text() || !EditCanModify())
                return;
            UserEdit choosing(*this);
            b->choiceShown = true;
            // An empty text is written only to drop-down lists and mapped combos; the other styles
            // keep what they show.
            if (!newText.empty() || b->style == csDropDownList || b->mapList)
                SetText(newText);
            b->storedIndex = listIndex;
            SetModifiedState(true);
        });
    }
    Invalidate();
    if (CanTypeText())
        SelectAll();
    // OnCloseUp fires after any choice has been written, on both accept and cancel.
    OnCloseUp(this, accept);
    SetShowHint(b->savedShowHint);
}

void TqxDBComboBox::WndProc(TMessage &message)
{
    const bool key = message.Msg == WM_KEYDOWN || message.Msg == WM_CHAR || message.Msg == WM_SYSKEYDOWN;
    // Only key messages without Shift, and only while the list is down, are redirected.
    if (!key || KeyboardShiftState().Contains(ssShift) || !b->droppedDown) {
        TqxDBCustomCombo::WndProc(message);
        return;
    }
    const auto code = static_cast<uint16_t>(message.WParam);
    const bool keyDown = message.Msg != WM_CHAR;
    // Home, End and the side arrows move in the combo's text; Return, Escape, Tab and Alt with Up
    // or Down go to the combo, whose handling closes the list.
    const bool editing = keyDown && (code == VK_HOME || code == VK_END || code == VK_LEFT || code == VK_RIGHT);
    const bool closing = keyDown
        && (code == VK_RETURN || code == VK_ESCAPE || code == VK_TAB
            || ((code == VK_UP || code == VK_DOWN) && KeyboardShiftState().Contains(ssAlt)));
    if (closing || editing) {
        TqxDBCustomCombo::WndProc(message);
        return;
    }
    // The list hears the key first; the arrows move only it.
    std::weak_ptr<int> alive = AliveToken();
    // The list's handler may destroy the combo; the alive token tells when it has, and then
    // nothing more of the combo is touched.
    b->list->Perform(message.Msg, message.WParam, message.LParam);
    if (alive.expired())
        return;
    // Up and Down move only the list's line, so they stop here; other keys, characters among them,
    // reach the combo as well.
    if (code == VK_UP || code == VK_DOWN) {
        message.Result = 1;
        return;
    }
    TqxDBCustomCombo::WndProc(message);
}

void TqxDBComboBox::Dispatch(TMessage &message)
{
    switch (message.Msg) {
    case WM_KILLFOCUS: {
        // WM_KILLFOCUS carries the window that gets the focus. If that is the popup, the list
        // stays open; any other loss of focus closes it and accepts its line.
        TqxDBCustomCombo::Dispatch(message);
        // Showing the list may make its window the active one; that keeps it open.
        const bool toList = b->list && b->list->HandleAllocated()
            && message.WParam == reinterpret_cast<WPARAM>(b->list->Handle());
        if (!toList)
            CloseUp(true);
        return;
    }
    case CM_CANCELMODE: {
        auto *sender = reinterpret_cast<TObject *>(message.LParam);
        // Messages sent by the combo, its list or its button leave the list open, so pressing the
        // button does not close it first. The hook posts no sender, so its message always closes.
        if (sender != this && sender != b->list && sender != Button())
            CloseUp(true);
        return;
    }
    default:
        TqxDBCustomCombo::Dispatch(message);
    }
}

void TqxDBComboBox::DrawText(TCanvas *canvas, const TRect &rect, const std::string &text, uint32_t flags)
{
    if (!OwnerDraw() || !OnDrawItem) {
        TqxDBCustomCombo::DrawText(canvas, rect, text, flags);
        return;
    }
    // The face is drawn in the combo's own colours while the list is down.
    if (b->droppedDown) {
        canvas->Brush()->SetColor(Color());
        canvas->Font()->Assign(Font());
    }
    canvas->FillRect(rect);
    const int index = ItemIndex();
    // With no chosen line the face is left filled and blank.
    if (index < 0)
        return;
    TCanvas *saved = std::exchange(b->drawCanvas, canvas);
    try {
        // The handler gets odFocused while the edit has the focus, and the combo's Canvas returns
        // the given canvas during the call.
        OnDrawItem(this, index, rect, EditFocused() ? TOwnerDrawState { odFocused } : TOwnerDrawState {});
    } catch (...) {
        b->drawCanvas = saved;
        throw;
    }
    b->drawCanvas = saved;
}

void TqxDBComboBox::KeyDown(uint16_t &key, TShiftState shift)
{
    const bool alt = shift.Contains(ssAlt);
    // Character keys other than Backspace and Delete drop the list if AutoDropDown is on and Alt
    // is not held. Raised keeps DropDown from selecting the text.
    if (b->autoDropDown && !b->droppedDown && qxIsCharKey(key) && key != VK_BACK && key != VK_DELETE && !alt) {
        Raised autoDrop(b->autoDropping);
        DropDown();
    }
    if (b->showMatchText && b->style == csDropDownList && (key == VK_DELETE || key == VK_BACK)) {
        const int length = static_cast<int>(Utf8Length(Text()));
        // With AllowClearKey, deleting while the whole text is selected from its start clears the
        // value. Otherwise the selection starts one character earlier: for Orange with SelStart 3,
        // SelStart becomes 2 and SelLength 4, leaving Or as the matched part. The key is consumed
        // either way.
        if (b->allowClearKey && length > 0 && SelStart() == 0 && SelLength() == length) {
            ClearValue();
        } else if (SelStart() > 0) {
            // The matched part shrinks by one character.
            const int from = SelStart() - 1;
            SetSelStart(from);
            SetSelLength(length - from);
        }
        key = 0;
        return;
    }
    const bool inGrid = qxwidgets::InheritsFromClassNamed(Parent(), "TqxCustomDBGrid");
    if (!b->droppedDown) {
        // In a grid, Up and Down are not taken by the step below; they reach the base KeyDown.
        if ((inGrid || (key != VK_UP && key != VK_DOWN)) && b->style == csDropDownList && !b->showMatchText
            && qxIsCharKey(key) && !alt) {
            const char32_t wanted = KeyCharacter(key);
            const int count = b->items->Count();
            const int current = ItemIndex();
            for (int step = 1; step <= count; ++step) {
                const int line = (current + step + count) % count;
                const std::u32string display = Utf8ToCodePoints(DisplayOf(line));
                if (!display.empty() && AnsiUpperChar(display.front()) == wanted) {
                    if (SelectLine(line))
                        SelectAll();
                    break;
                }
            }
        }
        if (!inGrid && !alt && (key == VK_DOWN || key == VK_UP)) {
            const int next = ItemIndex() + (key == VK_DOWN ? 1 : -1);
            if (next >= 0 && next < b->items->Count())
                SelectLine(next);
            key = 0;
            return;
        }
    } else if (b->firstKeyClears && qxIsCharKey(key) && !(b->style == csDropDown && !b->autoDropDown)) {
        b->firstKeyClears = false;
        if (Field())
            DataLink()->Edit();
        SetText("");
    }
    // Saved because the base handler may set the key to 0.
    const uint16_t typed = key;
    TqxDBCustomCombo::KeyDown(key, shift);
    // A text that cannot be typed keeps its key-down from typing, but while
    // the list is down the character must still come: the list searches by it.
    if (key == 0 && b->droppedDown && !CanTypeText() && typed != VK_BACK && typed != VK_DELETE && qxIsCharKey(typed))
        key = typed;
}

void TqxDBComboBox::KeyPress(char32_t &key)
{
    // Backspace in a match-text drop-down list was already handled on key-down.
    if (key == VK_BACK && b->style == csDropDownList && b->showMatchText) {
        key = 0;
        return;
    }
    if (b->showMatchText && key >= 32) {
        std::u32string text = Utf8ToCodePoints(Text());
        const int length = static_cast<int>(text.size());
        const int start = std::clamp(SelStart(), 0, length);
        const int selected = std::clamp(SelLength(), 0, length - start);
        std::u32string proposed = text;
        proposed.replace(static_cast<size_t>(start), static_cast<size_t>(selected), 1, key);
        // Matching runs only when the key changes the text and lands at its end. With lines Apple
        // and Apricot and an empty text, typing a chooses Apple and selects pple: SelStart 1,
        // SelLength 4.
        if (proposed != text && start >= static_cast<int>(proposed.size()) - 1) {
            const std::string typed = CodePointsToUtf8(proposed);
            const int count = b->items->Count();
            // The search includes the current line, so a key that still fits it keeps it. With no
            // lines the loop does not run.
            const int first = std::max(ItemIndex(), 0);
            for (int step = 0; step < count; ++step) {
                const int line = (first + step) % count;
                const std::string display = DisplayOf(line);
                if (!StartsWithIgnoringCase(display, typed))
                    continue;
                if (SelectLine(line)) {
                    SetSelStart(static_cast<int>(proposed.size()));
                    SetSelLength(static_cast<int>(Utf8Length(display)) - static_cast<int>(proposed.size()));
                }
                key = 0;
                return;
            }
            // With no match, a drop-down list or a dropped-down combo drops the key; a closed
            // csDropDown combo lets it be typed.
            if (b->style == csDropDownList || b->droppedDown) {
                key = 0;
                return;
            }
        }
    }
    // A mapped combo turns off the date fill-in while the base handles the key, so a space typed
    // into it stays a space; the setting is restored afterwards.
    if (b->mapList) {
        const bool fill = AutoFillDate();
        SetAutoFillDate(false);
        TqxDBCustomCombo::KeyPress(key);
        SetAutoFillDate(fill);
    } else {
        TqxDBCustomCombo::KeyPress(key);
    }
    // Return is consumed after the base has handled it.
    if (key == VK_RETURN)
        key = 0;
}

void TqxDBComboBox::KeyUp(uint16_t &key, TShiftState shift)
{
    TqxDBCustomCombo::KeyUp(key, shift);
    // Only with AllowClearKey do Delete and Backspace clear, after the base has handled the key.
    if (!b->allowClearKey || (key != VK_DELETE && key != VK_BACK))
        return;
    if (b->droppedDown) {
        // While the list is down, emptying the text also clears the chosen line.
        if (Text().empty())
            SetItemIndex(-1);
    } else if (b->style == csDropDownList && !b->showMatchText) {
        // A closed drop-down list that does not match text clears its value on Delete or
        // Backspace.
        ClearValue();
    }
}
