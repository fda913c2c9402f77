/*
 * Shows a dataset's records in a grid through a data link: the link's events (activation, data
 * change, scroll, editing, layout, record change) call into the grid, which rebuilds its column
 * map, widths and row count and then repaints. Columns come either from the dataset's visible
 * fields or from tab-separated lines in the selected list (field name, width in characters, title,
 * read-only flag). An in-place editor checks each key against a picture mask before the text
 * reaches the grid's edit text, and UpdateData writes that text back to the field. The vertical
 * scroll bar maps the record number onto 0..200 and counts records in timed steps posted to the
 * grid's own window, so neither the first paint nor a key waits for the count. A footer band is
 * carved off the bottom of the client area and drawn after the base grid paints.
 */
#include "controls/widgets/qxdbigrd.h"
#include "controls/widgets/qxgrid_p.h"

#include "controls/base/Qxcomdb.h"
#include "controls/base/Qxcommon.h"
#include "controls/base/Qxdate.h"
#include "controls/base/Qxintl.h"
#include "controls/base/Qxpict.h"
#include "controls/base/qxdrawing.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/forms.h"
#include "platform/ui/imglist.h"
#include "platform/ui/services.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

const TMetaClass TqxInplaceEdit::Class { "TqxInplaceEdit", &TInplaceEdit::Class };
const TMetaClass TqxCustomDBGrid::Class { "TqxCustomDBGrid", &TCustomGrid::Class };
const TMetaClass TqxIButton::Class { "TqxIButton", &TSpeedButton::Class };

namespace
{
const TClassRegistrar<TqxIButton> indicatorButtonRegistrar({});
} // namespace

namespace
{

// Upper bound for the column map, used both as AddMapping's limit and as the cap on the doubling
// capacity.
constexpr int kMaxMapSize = 16380;

// UpdateData uses this to send date, time and date-time fields through the date and time scanners
// instead of a plain SetText.
bool IsDateTimeField(const TField *field)
{
    TFieldType t = field->DataType();
    return t == ftDate || t == ftTime || t == ftDateTime;
}

// A step of the record count for the scroll bar, posted to the grid itself.
constexpr uint32_t QXM_COUNTRECORDS = WM_USER + 0x7C1;

// Compares byte by byte after tolower, so only letters the current C locale folds match across
// case and multi-byte UTF-8 characters must match exactly; a size difference returns false before
// any byte is looked at. Taking each byte as unsigned char keeps tolower's argument in range for
// bytes above 127.
bool SameText(const std::string &a, const std::string &b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The record indicator's three bitmaps, shared by all grids: loaded by the
// first grid and freed with the last.
namespace IndicatorGlyphs {
TBitmap *Arrow = nullptr;
TBitmap *Edit = nullptr;
TBitmap *Insert = nullptr;
// Count of live grids; the constructor's Acquire and the destructor's Release keep it balanced.
int Grids = 0;

// Always returns a new bitmap, even when the resource load throws, so DrawIndicator only has to
// test for an empty bitmap.
TBitmap *Load(const char *name)
{
    auto *bitmap = new TBitmap;
    try {
        bitmap->LoadFromResourceName(name);
    } catch (const Exception &) {
        // A program built without the grid's bitmaps draws no indicator.
    }
    return bitmap;
}

void Acquire()
{
    // Post-increment: only the call that takes the count from 0 to 1 loads the bitmaps.
    if (Grids++ == 0) {
        Arrow = Load("QXDBGARROW");
        Edit = Load("QXDBEDIT");
        Insert = Load("QXDBINSERT");
    }
}

void Release()
{
    // Pre-decrement: the grid that takes the count back to 0 frees the bitmaps and nulls the
    // pointers, so a later grid loads them afresh.
    if (--Grids == 0) {
        delete Arrow;
        delete Edit;
        delete Insert;
        Arrow = Edit = Insert = nullptr;
    }
}
} // namespace IndicatorGlyphs

} // namespace

// ---- TqxColumn ----------------------------------------------------------------------------

TqxColumn::TqxColumn(TqxCustomDBGrid *grid, const std::string &fieldName)
    : grid_(grid)
    , fieldName_(fieldName)
{
}

// Unchanged values return early, so a footer handler that sets the same value on every pass does
// not repaint the band; otherwise only the footer rectangle is invalidated. The empty column is
// built with a null grid, so the grid_ test alone already covers it.
void TqxColumn::SetFooterValue(const std::string &value)
{
    // The shared empty column keeps no footer.
    if (!grid_ || this == grid_->emptyColumn_.get() || value == footerValue_)
        return;
    footerValue_ = value;
    grid_->InvalidateFooter();
}

// ---- TqxGridDataLink ----------------------------------------------------------------------

TqxGridDataLink::TqxGridDataLink(TqxCustomDBGrid *grid)
    : grid_(grid)
{
}

TqxGridDataLink::~TqxGridDataLink() = default;

// Throws once the map holds kMaxMapSize entries; returns false, leaving the map as it was, when
// there is no dataset or it has no field of that name. Each success appends the field's dataset
// index, so map position equals data column.
bool TqxGridDataLink::AddMapping(const std::string &fieldName)
{
    if (static_cast<int>(map_.size()) > kMaxMapSize - 1)
        throw EInvalidGridOperation("Grid requested to display more than 256 columns");
    TDataSet *ds = DataSet();
    TField *field = ds ? ds->FindField(fieldName) : nullptr;
    if (!field)
        return false;
    // capacity_ goes 0, 8, 16, 32 and so on, capped at kMaxMapSize; push_back grows the vector on
    // its own, so this is bookkeeping only.
    if (static_cast<int>(map_.size()) >= capacity_)
        capacity_ = std::min(kMaxMapSize, capacity_ == 0 ? 8 : capacity_ * 2);
    map_.push_back(field->Index());
    return true;
}

void TqxGridDataLink::ClearMapping()
{
    map_.clear();
    capacity_ = 0;
}

// Data columns are 0-based and exclude the indicator; out of range gives -1, which GetColField
// turns into a null field.
int TqxGridDataLink::FieldIndex(int column) const
{
    return column >= 0 && column < static_cast<int>(map_.size()) ? map_[column] : -1;
}

// Unsaved editor text is dropped by replaying a whole-record change, which repaints the row and
// refreshes the editor from the field.
void TqxGridDataLink::Reset()
{
    if (modified_)
        RecordChanged(nullptr);
    modified_ = false;
}

void TqxGridDataLink::ActiveChanged()
{
    // -1 marks the record count and record number as unknown, so UpdateScrollBar works them out
    // again; it is set before LinkActive because that call reaches UpdateScrollBar.
    grid_->recordCount_ = grid_->recNo_ = -1;
    grid_->LinkActive(Active());
}

void TqxGridDataLink::DataSetChanged()
{
    grid_->recordCount_ = grid_->recNo_ = -1;
    grid_->DataChanged();
    // Cleared after the grid has redrawn: a dataset-wide change leaves no edit pending in the
    // editor.
    modified_ = false;
}

void TqxGridDataLink::DataSetScrolled(int distance)
{
    grid_->Scroll(distance);
}

void TqxGridDataLink::EditingChanged()
{
    grid_->recordCount_ = grid_->recNo_ = -1;
    grid_->EditingChanged();
}

void TqxGridDataLink::LayoutChanged()
{
    // A layout change can alter the buffered rows, so the count and record number are forgotten
    // first as well.
    grid_->recordCount_ = grid_->recNo_ = -1;
    grid_->LayoutChanged();
}

void TqxGridDataLink::RecordChanged(TField *field)
{
    grid_->RecordChanged(field);
    modified_ = false;
}

void TqxGridDataLink::UpdateData()
{
    // While the grid writes the editor text into the field the link reports InUpdateData, and the
    // grid's RecordChanged ignores the field change that write sets off, so it does not refresh
    // the editor or raise OnFieldChanged a second time.
    qxgrid::TFlagGuard writing(inUpdateData_);
    grid_->UpdateData();
    modified_ = false;
}

// ---- TqxInplaceEdit -----------------------------------------------------------------------

TqxInplaceEdit::TqxInplaceEdit(TComponent *owner)
    : TInplaceEdit(owner)
    , dbGrid_(dynamic_cast<TqxCustomDBGrid *>(owner))
    , picture_(std::make_unique<TqxDBPicture>(nullptr))
{
    // Only a grid owner sets dbGrid_; with any other owner every grid hook in this editor does
    // nothing.
    if (dbGrid_)
        wordWrap_ = dbGrid_->Options().Contains(dgWordWrap);
}

TqxInplaceEdit::~TqxInplaceEdit() = default;

void TqxInplaceEdit::SetWordWrap(bool wordWrap)
{
    // Window style bits are fixed when the window is made, so a change recreates it for
    // CreateParams to apply the new style.
    if (wordWrap == wordWrap_)
        return;
    wordWrap_ = wordWrap;
    RecreateWnd();
}

void TqxInplaceEdit::CreateParams(TCreateParams &params)
{
    TInplaceEdit::CreateParams(params);
    // Auto vertical scroll and want-return are always removed so Enter is never taken as a line
    // break; with word wrap the edit becomes multi-line and scrolls vertically instead of
    // horizontally.
    params.Style &= ~(ES_AUTOVSCROLL | ES_WANTRETURN);
    if (wordWrap_)
        params.Style = (params.Style & ~ES_AUTOHSCROLL) | ES_AUTOVSCROLL | ES_MULTILINE;
}

// A picture applies only when the mask lookup said to use one and gave a non-empty mask.
bool TqxInplaceEdit::EditorHasPicture() const
{
    return usePicture_ && !picture_->PictureMask().empty();
}

void TqxInplaceEdit::CheckValue(bool passes)
{
    if (dbGrid_)
        dbGrid_->OnCheckValue(this, passes);
}

// Empty text, or no picture, counts as valid; otherwise only a full match (prComplete) passes, so
// a partly typed value reports false. MatchPicture works on a copy because it takes the text by
// reference and may rewrite it; the result always reaches OnCheckValue through CheckValue.
bool TqxInplaceEdit::CellEditorValid(const std::string &text)
{
    bool valid = true;
    if (!text.empty() && EditorHasPicture()) {
        TqxPictureValidator validator(picture_->PictureMask(), picture_->AutoFill());
        std::string copy = text;
        valid = validator.MatchPicture(copy, false) == prComplete;
    }
    CheckValue(valid);
    return valid;
}

void TqxInplaceEdit::WMSetFocus(TMessage &message)
{
    TInplaceEdit::WMSetFocus(message);
    // The picture settings are fetched again on every focus, as the selected field may differ from
    // last time; the flags start at true before the lookup fills them.
    if (!dbGrid_ || !dbGrid_->DataLink()->DataSet())
        return;
    TField *field = dbGrid_->SelectedField();
    if (!field)
        return;
    bool autoFill = true, use = true;
    std::string mask;
    qxGetPictureMaskEntry(dbGrid_->DataLink()->DataSet(), field->FieldName(), true, autoFill, use, mask);
    usePicture_ = use;
    picture_->SetPictureMask(mask);
    picture_->SetAutoFill(autoFill);
    picture_->SetAllowInvalidExit(false);
    // Reports the current value's state to OnCheckValue as soon as the editor is entered.
    CellEditorValid(field->Text());
}

void TqxInplaceEdit::KeyDown(uint16_t &key, TShiftState shift)
{
    // Enter with dgEnterToTab and Ctrl+Delete belong to the grid: focus goes back to it and its
    // KeyDown runs, so tabbing and record deletion work from inside the editor; zeroing the key
    // keeps the base editor from acting on it too.
    if (dbGrid_
        && ((key == VK_RETURN && dbGrid_->KeyOptions().Contains(dgEnterToTab))
            || (key == VK_DELETE && shift.Contains(ssCtrl)))) {
        dbGrid_->SetFocus();
        dbGrid_->KeyDown(key, shift);
        key = 0;
        dbGrid_->InvalidateEditor();
        return;
    }
    TInplaceEdit::KeyDown(key, shift);
}

void TqxInplaceEdit::KeyUp(uint16_t &key, TShiftState shift)
{
    // The base editor sees Enter as Tab here, matching KeyDown; after a Delete the shortened text
    // is checked again when someone handles OnCheckValue.
    if (dbGrid_ && key == VK_RETURN && dbGrid_->KeyOptions().Contains(dgEnterToTab))
        key = VK_TAB;
    TInplaceEdit::KeyUp(key, shift);
    if (key == VK_DELETE && dbGrid_ && dbGrid_->OnCheckValue)
        CellEditorValid(Text());
}

void TqxInplaceEdit::KeyPress(char32_t &key)
{
    // Enter becomes Tab (13 to 9), as in KeyDown.
    if (dbGrid_ && key == 13 && dbGrid_->KeyOptions().Contains(dgEnterToTab))
        key = 9;
    // The text is split into code points so caret and selection offsets index whole characters
    // rather than UTF-8 bytes.
    std::u32string before = Utf8ToCodePoints(Text());
    const int caret = SelStart(), selLength = SelLength();
    const bool wholeSelected = selLength > 0 && selLength == static_cast<int>(before.size());
    if (!EditorHasPicture() || key == 0)
        return TInplaceEdit::KeyPress(key);
    // Backspace is left to the base, then the text it leaves is checked: for "ABC" with the caret
    // at 2, "AC" is checked.
    if (key == 8) {
        TInplaceEdit::KeyPress(key);
        if (dbGrid_ && dbGrid_->OnCheckValue && caret > 0) {
            std::u32string proposed = before;
            proposed.erase(caret - 1, 1);
            CellEditorValid(CodePointsToUtf8(proposed));
        }
        return;
    }
    // Other control characters pass to the base untouched, with no picture check.
    if (key <= 31)
        return TInplaceEdit::KeyPress(key);
    // The grid decides first whether the key may change the cell at all.
    if (!dbGrid_ || !dbGrid_->CanEditAcceptKey(key) || !dbGrid_->CanEditModify()) {
        MessageBeep(0);
        key = 0;
        return;
    }
    // The selection is replaced by the key: for "ABCD" with the caret at 1, a selection of 2 and
    // the key "x", the proposal is "A" + "x" + "D" = "AxD".
    std::u32string proposed32 = before.substr(0, caret) + key + before.substr(std::min<size_t>(before.size(), caret + selLength));
    // Past the edit's length limit, a key that would lengthen the text returns without being
    // applied and without the base handler; replacing a selection at the limit still goes through.
    if (MaxLength() > 0 && static_cast<int>(proposed32.size()) > MaxLength() && proposed32.size() > before.size())
        return;
    std::string proposed = CodePointsToUtf8(proposed32);
    TqxPictureValidator validator(picture_->PictureMask(), picture_->AutoFill());
    // The match runs with the picture's autofill flag, so the proposal may come back filled out
    // with literal characters of the mask.
    TqxPicResult result = validator.MatchPicture(proposed, picture_->AutoFill());
    bool passes = true;
    const int oldLength = static_cast<int>(before.size());
    switch (result) {
    case prComplete:
    case prIncomplete: {
        int newLength = static_cast<int>(Utf8ToCodePoints(proposed).size());
        // The editor takes the matched text and the grid's edit text follows it at once, so a
        // later UpdateData writes what is shown.
        SetText(proposed);
        dbGrid_->SetEditText(dbGrid_->Col(), dbGrid_->Row(), Text());
        // Caret: after the whole text when everything was selected; on a complete match past any
        // characters autofill added (old length 3, new 5, caret 2 gives 4), otherwise one step on;
        // on an incomplete match by the length difference.
        if (wholeSelected)
            SetSelStart(newLength);
        else if (result == prComplete)
            SetSelStart(newLength > oldLength ? caret + (newLength - oldLength) : caret + 1);
        else
            SetSelStart(caret + (newLength - oldLength));
        SetSelLength(0);
        key = 0;
        passes = result == prComplete;
        break;
    }
    case prError:
        // A key refused somewhere inside the text, where the selection ends before the text does,
        // is still inserted by the base and reported as failing, so a value can be corrected in
        // the middle; at the end it is refused with a beep.
        if (selLength + caret < oldLength) {
            TInplaceEdit::KeyPress(key);
            passes = false;
            break;
        }
        key = 0;
        MessageBeep(0);
        return;
    default:
        TInplaceEdit::KeyPress(key);
        break;
    }
    CheckValue(passes);
}

void TqxInplaceEdit::WMPaste(TMessage &message)
{
    TInplaceEdit::WMPaste(message);
    // A paste puts the dataset into edit and marks the link modified through CanEditModify, as a
    // typed key does.
    if (dbGrid_)
        dbGrid_->CanEditModify();
}

// ---- TqxIButton -------------------------------------------------------------------------------

TqxIButton::TqxIButton(TComponent *owner)
    : TSpeedButton(owner)
{
}

void TqxIButton::Loaded()
{
    TSpeedButton::Loaded();
    // A button streamed in with the grid as its parent becomes the grid's indicator button once
    // loading ends.
    if (auto *grid = dynamic_cast<TqxCustomDBGrid *>(Parent()))
        grid->SetIndicatorButton(this);
}

void TqxIButton::SetBounds(int left, int top, int width, int height)
{
    auto *grid = dynamic_cast<TqxCustomDBGrid *>(Parent());
    const bool placed = grid && grid->indicatorButton_ == this;
    // It sits in the indicator title cell, never right of it or below.
    if (placed) {
        // A move to (5, 3) lands at (0, 0); negative offsets are kept.
        left = std::min(left, 0);
        top = std::min(top, 0);
    }
    const bool resized = width != Width() || height != Height();
    TSpeedButton::SetBounds(left, top, width, height);
    // A size change outside loading sets the indicator column to the button's width less one and
    // relayouts: a 20-pixel button gives a 19-pixel column.
    if (placed && resized && !ComponentState().Contains(csLoading)) {
        grid->indicatorWidth_ = Width() - 1;
        grid->LayoutChanged();
    }
}

// ---- TqxCustomDBGrid: construction and properties ------------------------------------------

TqxCustomDBGrid::TqxCustomDBGrid(TComponent *owner)
    : TCustomGrid(owner)
    , link_(std::make_unique<TqxGridDataLink>(this))
    , emptyColumn_(std::make_unique<TqxColumn>(nullptr, ""))
    , selected_(std::make_unique<TStringList>())
    , controlType_(std::make_unique<TStringList>())
    , titleFont_(std::make_unique<TFont>())
{
    // Default options; SetOptions below maps them onto the base grid's own options.
    options_ = { dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
        dgConfirmDelete, dgCancelOnExit, dgWordWrap };
    // Base default drawing is off because DrawCell paints every cell itself.
    TCustomGrid::SetDefaultDrawing(false);
    SetColCount(2);
    SetRowCount(2);
    SetScrollBars(ssHorizontal);
    SetColor(clWindow);
    SetParentColor(false);
    titleFont_->Assign(Font());
    // Title height and column widths depend on the title font, so any change to it relayouts; the
    // destructor clears this handler while the grid is still whole.
    titleFont_->OnChange = [this](TObject *) { LayoutChanged(); };
    SetOptions(options_);
    // Added after SetOptions, which leaves this option as it was.
    TCustomGrid::SetOptions(TCustomGrid::Options() + TGridOptions { goDrawFocusSelected });
    // Paired with the Release in the destructor, so the shared indicator bitmaps live as long as
    // any grid.
    IndicatorGlyphs::Acquire();
}

TqxCustomDBGrid::~TqxCustomDBGrid()
{
    // A step of the count still waiting would reach whatever control comes
    // to stand where this one stood.
    if (countPosted_ && HandleAllocated()) {
        TMsg step;
        PeekMessage(step, Handle(), QXM_COUNTRECORDS, QXM_COUNTRECORDS, PM_REMOVE);
    }
    IndicatorGlyphs::Release();
    titleFont_->OnChange.Clear();
    link_->SetDataSource(nullptr);
}

TDataSource *TqxCustomDBGrid::DataSource() const
{
    return link_->DataSource();
}

// FreeNotification makes the source's destruction reach Notification, which detaches it;
// LinkActive relayouts for the new state, also when the source is null.
void TqxCustomDBGrid::SetDataSource(TDataSource *source)
{
    if (source == link_->DataSource())
        return;
    link_->SetDataSource(source);
    if (source)
        source->FreeNotification(this);
    LinkActive(link_->Active());
}

// Each reference to a component being removed is cleared; losing the indicator button puts the
// indicator column back to its width of 11 without a button.
void TqxCustomDBGrid::Notification(TComponent *component, TOperation operation)
{
    TCustomGrid::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (link_ && component == link_->DataSource())
        SetDataSource(nullptr);
    if (component == reinterpret_cast<TComponent *>(imageList_))
        imageList_ = nullptr;
    if (component == reinterpret_cast<TComponent *>(titleImageList_))
        titleImageList_ = nullptr;
    if (component == indicatorButton_) {
        indicatorButton_ = nullptr;
        indicatorWidth_ = 11;
        LayoutChanged();
    }
}

// Moves the free notification from the old button to the new one, reparents the button into the
// grid, pins it to the top-left title cell and sizes the indicator column from it, or back to 11
// without a button.
void TqxCustomDBGrid::SetIndicatorButton(TqxIButton *button)
{
    if (button == indicatorButton_)
        return;
    if (indicatorButton_)
        indicatorButton_->RemoveFreeNotification(this);
    indicatorButton_ = button;
    if (button) {
        button->FreeNotification(this);
        if (button->Parent() != this)
            button->SetParent(this);
        // indicatorButton_ is already this button, so TqxIButton::SetBounds treats it as placed;
        // with an unchanged size it does not relayout itself, which is left to the end of this
        // method.
        button->SetBounds(std::min(button->Left(), 0), std::min(button->Top(), 0), button->Width(), button->Height());
        indicatorWidth_ = button->Width() - 1;
    } else
        indicatorWidth_ = 11;
    LayoutChanged();
}


// Lines are tab-separated: field name, width in characters, title, and a read-only flag "T". A
// null list keeps the current lines but still relayouts.
void TqxCustomDBGrid::SetSelected(TStrings *lines)
{
    if (lines)
        selected_->Assign(*lines);
    LayoutChanged();
}

void TqxCustomDBGrid::SetControlType(TStrings *lines)
{
    if (lines)
        controlType_->Assign(*lines);
    Invalidate();
}

void TqxCustomDBGrid::SetUseTFields(bool on)
{
    if (on == useTFields_)
        return;
    useTFields_ = on;
    LayoutChanged();
}

void TqxCustomDBGrid::SetOptions(TqxDBGridOptions options)
{
    TqxDBGridOptions old = options_;
    options_ = options;
    // Records are selected by bookmarks of the grid's own, never as a range
    // of cells: a move to another record leaves no cell behind selected.
    TGridOptions go = TCustomGrid::Options()
        - TGridOptions { goFixedVertLine, goVertLine, goFixedHorzLine, goHorzLine, goColSizing, goTabs, goRowSelect,
              goEditing, goAlwaysShowEditor, goRangeSelect };
    if (options.Contains(dgColLines))
        go += TGridOptions { goFixedVertLine, goVertLine };
    if (options.Contains(dgRowLines))
        go += TGridOptions { goFixedHorzLine, goHorzLine };
    if (options.Contains(dgColumnResize))
        go.Include(goColSizing);
    if (options.Contains(dgTabs))
        go.Include(goTabs);
    if (options.Contains(dgRowSelect))
        go.Include(goRowSelect);
    // Row select wins over editing: with dgRowSelect the base grid is never given goEditing.
    if (options.Contains(dgEditing) && !options.Contains(dgRowSelect))
        go.Include(goEditing);
    if (options.Contains(dgAlwaysShowEditor))
        go.Include(goAlwaysShowEditor);
    TCustomGrid::SetOptions(go);
    // Only a word-wrap change touches the editor, which recreates its window through SetWordWrap.
    if (old.Contains(dgWordWrap) != options.Contains(dgWordWrap))
        if (auto *editor = dynamic_cast<TqxInplaceEdit *>(InplaceEditor()))
            editor->SetWordWrap(options.Contains(dgWordWrap));
    const TqxDBGridOptions layout { dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColLines, dgRowLines,
        dgRowSelect, dgAlwaysShowSelection, dgPerfectRowFit, dgShowFooter };
    // Options outside this set, such as tabs, column resize, word wrap or delete confirmation,
    // change neither row heights nor columns, so they skip the relayout.
    if ((old * layout) != (options * layout))
        LayoutChanged();
}

void TqxCustomDBGrid::SetEditCalculated(bool on)
{
    editCalculated_ = on;
    LayoutChanged();
}

void TqxCustomDBGrid::SetDefaultDrawing(bool on)
{
    dbDefaultDrawing_ = on;
    Invalidate();
}

void TqxCustomDBGrid::SetRowHeightPercent(int percent)
{
    // A value below 1 resets to 100 and returns without a relayout, so it shows at the next
    // layout; otherwise 150 turns a 16-pixel row into 24.
    if (percent < 1) {
        rowHeightPercent_ = 100;
        return;
    }
    rowHeightPercent_ = percent;
    LayoutChanged();
}

void TqxCustomDBGrid::SetTitleLines(int lines)
{
    // Values below 1 are ignored.
    if (lines < 1)
        return;
    titleLines_ = lines;
    LayoutChanged();
}

void TqxCustomDBGrid::SetTitleAlignment(TAlignment alignment)
{
    titleAlignment_ = alignment;
    LayoutChanged();
}

void TqxCustomDBGrid::SetTitleFont(TFont *font)
{
    // Goes through the title font's change handler set in the constructor, which relayouts.
    titleFont_->Assign(font);
}

void TqxCustomDBGrid::SetTitleColor(TColor color)
{
    if (color == titleColor_)
        return;
    titleColor_ = color;
    // The base grid's fixed colour follows, so fixed cells it paints match the titles.
    SetFixedColor(color);
    LayoutChanged();
}

void TqxCustomDBGrid::SetIndicatorColor(TIndicatorColorType color)
{
    indicatorColor_ = color;
    LayoutChanged();
}

void TqxCustomDBGrid::SetFooterColor(TColor color)
{
    footerColor_ = color;
    LayoutChanged();
}

void TqxCustomDBGrid::SetFooterCellColor(TColor color)
{
    footerCellColor_ = color;
    LayoutChanged();
}

void TqxCustomDBGrid::SetFooterHeight(int height)
{
    // Negative heights become 0, which ClientRect reads as the default row height plus 4.
    footerHeight_ = std::max(0, height);
    LayoutChanged();
}

void TqxCustomDBGrid::SetShowVertScrollBar(bool on)
{
    showVertScrollBar_ = on;
    // Paint also clears the vertical range on every paint while this is off.
    UpdateScrollBar();
}

bool TqxCustomDBGrid::ShowHorzScrollBar() const
{
    return ScrollBars() == ssHorizontal || ScrollBars() == ssBoth;
}

void TqxCustomDBGrid::SetShowHorzScrollBar(bool on)
{
    // On sets ssHorizontal, which replaces ssBoth as well.
    SetScrollBars(on ? ssHorizontal : ssNone);
}

void TqxCustomDBGrid::SetMemoAttributes(TqxMemoAttributes attributes)
{
    memoAttributes_ = attributes;
}

void TqxCustomDBGrid::SetImageList(TImageList *list)
{
    imageList_ = list;
    if (list)
        reinterpret_cast<TComponent *>(list)->FreeNotification(this);
    Invalidate();
}

void TqxCustomDBGrid::SetTitleImageList(TImageList *list)
{
    titleImageList_ = list;
    if (list)
        reinterpret_cast<TComponent *>(list)->FreeNotification(this);
    Invalidate();
}

// DrawCell draws the focus rectangle only while the grid is its form's active control.
bool TqxCustomDBGrid::IsActiveControl() const
{
    TCustomForm *form = GetParentForm(this);
    return form && form->ActiveControl() == this;
}

// ---- Fields and columns -------------------------------------------------------------------

TField *TqxCustomDBGrid::GetColField(int dataCol) const
{
    // Null while the link is inactive, for a data column outside the map, or for a mapped index at
    // or past the dataset's field count.
    TDataSet *ds = link_->DataSet();
    int index = link_->FieldIndex(dataCol);
    if (!link_->Active() || !ds || index < 0 || index >= ds->FieldCount())
        return nullptr;
    return ds->Fields(index);
}

int TqxCustomDBGrid::SelectedIndex() const
{
    // With the indicator shown, grid column 1 is data column 0.
    return Col() - indicatorOffset_;
}

TField *TqxCustomDBGrid::SelectedField() const
{
    return GetColField(SelectedIndex());
}

TqxColumn *TqxCustomDBGrid::ColumnByName(const std::string &fieldName) const
{
    // Never returns null: an unmatched name gives the shared empty column, whose footer ignores
    // writes, so callers need no test.
    for (const auto &column : columns_)
        if (SameText(column->FieldName(), fieldName))
            return column.get();
    return emptyColumn_.get();
}

TqxColumn *TqxCustomDBGrid::Columns(int dataCol) const
{
    return dataCol >= 0 && dataCol < ColumnCount() ? columns_[dataCol].get() : emptyColumn_.get();
}

// The index is optional; WriteColumnWidths uses it to rewrite the line in place.
bool TqxCustomDBGrid::SelectedLineOf(const std::string &fieldName, std::string &line, int *index) const
{
    int found = -1;
    if (!qxFindKeyedLine(selected_.get(), fieldName, found))
        return false;
    if (index)
        *index = found;
    line = selected_->Strings(found);
    return true;
}

bool TqxCustomDBGrid::ColumnReadOnlyBySelected(int dataCol) const
{
    TField *field = GetColField(dataCol);
    if (!field)
        return false;
    std::string line;
    // Only a fourth item of exactly "T" marks the column read-only; the lines are looked up in
    // both column modes.
    return SelectedLineOf(field->FieldName(), line) && qxItem(line, '\t', 4) == "T";
}

// ---- Layout ---------------------------------------------------------------------------------

void TqxCustomDBGrid::Loaded()
{
    TCustomGrid::Loaded();
    // LayoutChanged does nothing while loading, so the layout is made once here.
    LayoutChanged();
}

void TqxCustomDBGrid::CreateWnd()
{
    TCustomGrid::CreateWnd();
    // LayoutChanged needs a window handle, so the first full layout, scroll bar and row check
    // happen once the window exists.
    LayoutChanged();
    UpdateScrollBar();
    CheckRowChanged();
}

void TqxCustomDBGrid::CMFontChanged(TMessage &message)
{
    TCustomGrid::CMFontChanged(message);
    // The title font follows the grid font only while the grid takes its parent's font.
    if (ParentFont())
        titleFont_->Assign(Font());
    LayoutChanged();
}

void TqxCustomDBGrid::UpdateRowHeights()
{
    TCanvas *canvas = Canvas();
    canvas->SetFont(Font());
    // Row height is the height of "W" plus 2, plus 1 with row lines, scaled by the percent: a
    // 13-pixel font with lines gives 16, and at 150% gives 24.
    int height = canvas->TextHeight("W") + 2;
    if (options_.Contains(dgRowLines))
        ++height;
    height = height * rowHeightPercent_ / 100;
    SetDefaultRowHeight(std::max(height, 1));
    if (options_.Contains(dgTitles)) {
        canvas->SetFont(titleFont_.get());
        // Title row is the text height times the title lines plus 4, plus 1 without row lines: 13
        // pixels and two lines give 30.
        int title = canvas->TextHeight("W") * titleLines_ + 4;
        if (!options_.Contains(dgRowLines))
            ++title;
        buttonTop_ = 2;
        if (options_.Contains(dgIndicator) && indicatorButton_) {
            const int button = indicatorButton_->Height();
            // A taller indicator button raises the title row and buttonTop_ centres the button in
            // it: title 17 and button 21 give buttonTop_ 2 and, with row lines, a 20-pixel row;
            // title 30 and button 20 give buttonTop_ 7 and 29.
            buttonTop_ = (std::max(title, button) - button) / 2 + 2;
            title = std::max(title, button) + (options_.Contains(dgRowLines) ? -1 : 1);
        }
        SetRowHeights(0, title);
    }
}

void TqxCustomDBGrid::DefineFieldMap()
{
    // Called only while the link is active; the dataset is read without a null test.
    TDataSet *ds = link_->DataSet();
    // Field mode maps every visible field in dataset order.
    if (useTFields_) {
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->Visible())
                link_->AddMapping(ds->Fields(i)->FieldName());
    } else {
        // Otherwise the selected lines are mapped in order, and a line whose field the dataset
        // lacks is deleted from the list; the index moves on only when a line stays.
        for (int i = 0; i < selected_->Count();) {
            std::string name = qxItem(selected_->Strings(i), '\t', 1);
            if (!ds->FindField(name)) {
                selected_->Delete(i);
                continue;
            }
            link_->AddMapping(name);
            ++i;
        }
    }
    // Columns are rebuilt from the map; a footer value set earlier survives when the field names
    // match case-insensitively, so a relayout keeps the footers.
    std::vector<std::unique_ptr<TqxColumn>> columns;
    for (int c = 0; c < link_->FieldCount(); ++c) {
        auto column = std::make_unique<TqxColumn>(this, ds->Fields(link_->FieldIndex(c))->FieldName());
        for (const auto &old : columns_)
            if (SameText(old->FieldName(), column->FieldName()))
                column->footerValue_ = old->footerValue_;
        columns.push_back(std::move(column));
    }
    columns_ = std::move(columns);
}

void TqxCustomDBGrid::LayoutChanged()
{
    // Nested calls, loading and a missing handle all return at once; Loaded and CreateWnd make the
    // layout later.
    if (inLayout_ || ComponentState().Contains(csLoading) || !HandleAllocated())
        return;
    // However the layout ends (a width that is no number raises), the
    // guard is down again, so the grid keeps laying itself out.
    qxgrid::TFlagGuard guard(inLayout_);
    titleOffset_ = options_.Contains(dgTitles) ? 1 : 0;
    indicatorOffset_ = options_.Contains(dgIndicator) ? 1 : 0;
    // The map is rebuilt from scratch on every layout.
    link_->ClearMapping();
    UpdateRowHeights();
    if (link_->Active())
        DefineFieldMap();
    else
        columns_.clear();
    int count = link_->FieldCount();
    // With no mapped fields the selected lines still give the column count: three lines plus the
    // indicator give four grid columns, and nothing at all still gives one data column.
    if (count == 0 && !useTFields_)
        count = selected_->Count();
    count = std::max(count, 1) + indicatorOffset_;
    // FixedCols must stay below ColCount, so it drops to 0 before the count changes and is set
    // back after.
    if (FixedCols() >= count)
        SetFixedCols(0);
    SetColCount(count);
    SetFixedCols(indicatorOffset_);
    if (indicatorOffset_) {
        SetColWidths(0, indicatorWidth_);
        // The indicator column never holds the current cell.
        if (Col() == 0)
            SetCol(1);
    }
    HideControls();
    // Rows are measured, column widths are set, which can change how many rows fit, then rows are
    // measured again, and a third time when the count of visible rows moved.
    UpdateRowCount();
    int rows = visibleRows_;
    SetColumnAttributes();
    UpdateRowCount();
    if (rows != visibleRows_)
        UpdateRowCount();
    CheckUpdateFooter();
    UpdateActive();
    Invalidate();
}

void TqxCustomDBGrid::SetColumnAttributes()
{
    TCanvas *canvas = Canvas();
    canvas->SetFont(Font());
    const int zero = canvas->TextWidth("0");
    for (int c = 0; c < link_->FieldCount(); ++c) {
        TField *field = GetColField(c);
        if (!field)
            continue;
        int width;
        std::string label = field->DisplayLabel();
        // Widths are in "0" characters plus 4 pixels: 10 characters at 7 pixels each give 74.
        if (useTFields_)
            width = field->DisplayWidth() * zero + 4;
        else {
            std::string line;
            // A field with no line of its own keeps its current width and tab stop.
            if (!SelectedLineOf(field->FieldName(), line))
                continue;
            width = StrToInt(qxItem(line, '\t', 2)) * zero + 4;
            if (std::string l = qxItem(line, '\t', 3); !l.empty())
                label = l;
        }
        // Unless dgNoLimitColSize is set, a column widens to fit each "~"-separated title line
        // plus 4.
        if (options_.Contains(dgTitles) && !options_.Contains(dgNoLimitColSize)) {
            canvas->SetFont(titleFont_.get());
            for (int piece = 1; piece <= std::max(1, qxItemCount(label, '~')); ++piece)
                width = std::max(width, canvas->TextWidth(qxItem(label, '~', piece)) + 4);
            canvas->SetFont(Font());
        }
        SetColWidths(c + indicatorOffset_, width);
        // Tab skips read-only fields, columns marked "T" and, unless calculated fields may be
        // edited, calculated fields.
        bool tabStop = !field->ReadOnly();
        if (ColumnReadOnlyBySelected(c))
            tabStop = false;
        if (tabStop && !editCalculated_)
            tabStop = !field->Calculated();
        SetTabStops(c + indicatorOffset_, tabStop);
    }
}

void TqxCustomDBGrid::UpdateRowCount()
{
    if (inRowCount_)
        return;
    qxgrid::TFlagGuard guard(inRowCount_);
    // At least one row below the titles, so the fixed rows can be set.
    if (RowCount() <= titleOffset_)
        SetRowCount(titleOffset_ + 1);
    SetFixedRows(titleOffset_);
    TDataSet *ds = link_->DataSet();
    if (link_->Active() && ds && !ds->IsEmpty()) {
        // Measure how many rows fit with room to spare, then keep only those.
        SetRowCount(1000);
        SetTopRow(titleOffset_);
        int visible = std::max(1, VisibleRowCount());
        // When the active record lies beyond the rows that now fit, the window shrinks past it:
        // the grid repaints and reports a new top row.
        if (visible < link_->BufferCount() && link_->ActiveRecord() >= visible) {
            Invalidate();
            TopRowChanged();
        }
        visibleRows_ = visible;
        if (visible != link_->BufferCount())
            recNo_ = -1; // the window starts elsewhere now
        // The link buffers exactly the rows that fit, so each data row of the grid stands for one
        // buffered record.
        link_->SetBufferCount(visible);
        // Rows follow the records really buffered, at least one, plus the titles: 30 fitting rows
        // and 12 records give 13 rows with a title row.
        SetRowCount(std::max(1, link_->RecordCount()) + titleOffset_);
        UpdateActive();
    } else {
        visibleRows_ = 0;
        SetRowCount(titleOffset_ + 1);
    }
}

void TqxCustomDBGrid::UpdateActive()
{
    if (!link_->Active() || !HandleAllocated())
        return;
    // The grid's current row follows the link's active record; the editor is hidden before the
    // move unless it is always shown, and RowCount grows when that row lies past it.
    int row = link_->ActiveRecord() + titleOffset_;
    if (row != Row()) {
        if (!options_.Contains(dgAlwaysShowEditor))
            HideEditor();
        if (row >= RowCount())
            SetRowCount(row + 1);
        MoveColRow(Col(), row, false, false);
    }
    // The editor is repainted when the field's text has moved on and no unsaved edit is held.
    if (TField *field = SelectedField(); field && field->Text() != editText_ && !link_->Modified())
        InvalidateEditor();
}

void TqxCustomDBGrid::WriteColumnWidths()
{
    // Runs only for a live, shown grid outside a layout, so widths set by LayoutChanged are not
    // written back.
    if (!link_->Active() || !HandleAllocated() || inLayout_)
        return;
    TCanvas *canvas = Canvas();
    canvas->SetFont(Font());
    const int zero = std::max(1, canvas->TextWidth("0"));
    for (int c = 0; c < link_->FieldCount(); ++c) {
        TField *field = GetColField(c);
        if (!field)
            continue;
        // Pixels back to characters, the inverse of SetColumnAttributes: a 74-pixel column at 7
        // pixels per "0" gives (74 + 0 - 4) / 7 = 10.
        int chars = (ColWidths(c + indicatorOffset_) + std::max(0, zero / 2 - 3) - 4) / zero;
        if (useTFields_) {
            if (field->DisplayWidth() != chars)
                field->SetDisplayWidth(chars);
            continue;
        }
        int index = -1;
        if (std::string line; SelectedLineOf(field->FieldName(), line, &index)) {
            // The line is rebuilt as name, width and title, keeping the read-only item only when
            // the old line had one.
            std::string rewritten = field->FieldName() + "\t" + IntToStr(chars) + "\t" + qxItem(line, '\t', 3);
            if (qxItemCount(line, '\t') >= 4)
                rewritten += "\t" + qxItem(line, '\t', 4);
            selected_->SetStrings(index, rewritten);
        }
    }
    LayoutChanged();
}

void TqxCustomDBGrid::ColWidthsChanged()
{
    TCustomGrid::ColWidthsChanged();
    // Widths are written back only for a user resize, the base grid sizing or a press on a border,
    // never for widths set in code.
    if (GridState() == gsColSizing || borderPress_)
        WriteColumnWidths();
}

// ---- Data events ----------------------------------------------------------------------------

void TqxCustomDBGrid::LinkActive(bool value)
{
    // A thumb position waiting for the count belongs to the old data, so it is dropped.
    droppedAt_ = -1;
    if (!value)
        HideEditor();
    LayoutChanged();
    UpdateScrollBar();
    // With no last bookmark the next CheckRowChanged counts as a row change.
    haveLastBookmark_ = false;
    lastBookmark_.clear();
    lastMasterBookmark_.clear();
    // With a handle, OnColEnter fires now when the column differs from the last one entered;
    // otherwise it waits for CheckRowChanged.
    if (value && HandleAllocated()) {
        if (Col() != lastEnteredCol_)
            ColEnter();
        else
            colEnterDeferred_ = true;
    }
    footerPending_ = true;
    if (!value)
        lastEnteredCol_ = -1;
}

void TqxCustomDBGrid::DataChanged()
{
    droppedAt_ = -1;
    if (!HandleAllocated())
        return;
    CheckUpdateFooter();
    TDataSet *ds = link_->DataSet();
    // Controls over cells are hidden while browsing, or during an insert into a non-empty dataset.
    if (ds && (ds->State() == dsBrowse || (ds->State() == dsInsert && !(ds->Bof() && ds->Eof()))))
        HideControls();
    UpdateRowCount();
    UpdateScrollBar();
    UpdateActive();
    // The editor is refreshed when there is no field or its text differs from the edit text.
    if (TField *field = SelectedField(); !field || field->Text() != editText_)
        InvalidateEditor();
    Invalidate();
    CheckRowChanged();
}

void TqxCustomDBGrid::Scroll(int distance)
{
    droppedAt_ = -1;
    // The link's window moved by distance records and the active record
    // within it as much as its row did: so did the record number.
    if (recNo_ > 0)
        recNo_ += distance + link_->ActiveRecord() - recNoActive_;
    if (!HandleAllocated())
        return;
    // The old row, the new row once UpdateActive has moved, and the indicator column are
    // repainted.
    InvalidateRow(Row());
    UpdateScrollBar();
    UpdateActive();
    InvalidateRow(Row());
    InvalidateCol(0);
    if (distance != 0) {
        HideControls();
        Invalidate();
        TopRowChanged();
    }
    // An always-shown editor comes back after the move, except over custom or memo cells.
    if (options_.Contains(dgAlwaysShowEditor) && !IsCustomCell(Col(), Row()) && !IsMemoCell(Col(), Row()))
        ShowEditor();
    CheckRowChanged();
}

void TqxCustomDBGrid::EditingChanged()
{
    // Repaints the indicator cell so its glyph follows the edit or insert state.
    InvalidateCell(0, Row());
    if (TDataSet *ds = link_->DataSet(); ds && (ds->State() == dsEdit || ds->State() == dsInsert))
        footerPending_ = true;
}

void TqxCustomDBGrid::RecordChanged(TField *field)
{
    if (!HandleAllocated())
        return;
    // Field changes from the grid's own write are ignored while the link updates the data.
    if (link_->InUpdateData() && field)
        return;
    if (field) {
        for (int c = 0; c < link_->FieldCount(); ++c)
            if (GetColField(c) == field)
                InvalidateCell(c + indicatorOffset_, Row());
    } else
        InvalidateRow(Row());
    if (TField *selected = SelectedField(); selected && selected->Text() != editText_)
        InvalidateEditor();
    TDataSet *ds = link_->DataSet();
    // Only a field change during edit or insert raises OnFieldChanged; the flag is set for
    // UpdateData as well.
    if (field && ds && (ds->State() == dsEdit || ds->State() == dsInsert)) {
        FieldChanged(field);
        fieldChangedFired_ = true;
    }
}

void TqxCustomDBGrid::FieldChanged(TField *field)
{
    OnFieldChanged(this, field);
}

void TqxCustomDBGrid::UpdateData()
{
    if (!link_->Modified() || columns_.empty())
        return;
    TField *field = SelectedField();
    if (!field)
        return;
    // True when the edit text equals the field's text, and then no OnFieldChanged follows; a real
    // change raises it once at the end, as the write's own record change is ignored.
    fieldChangedFired_ = field->Text() == editText_;
    // Date and time fields with text the library reads as a date take the date from qxScanDate,
    // which leaves position just after the date; when it fails, the field is not written.
    if (IsDateTimeField(field) && qxIsDateText(editText_)) {
        int position = 1;
        TDateTime date = 0;
        if (qxScanDate(editText_, position, date, qxIntl()->DefaultEpochYear())) {
            // The general conversion does not know every date the library
            // accepts (a month by name): the time then comes from the
            // library's own scanner, and is 0 when the text has none.
            TDateTime whole = 0, time = 0;
            if (TryStrToDateTime(editText_, whole))
                time = whole - std::floor(whole);
            else {
                // position is 1-based, so the rest starts at position - 1, kept within the text.
                std::string_view rest = std::string_view(editText_).substr(std::min<size_t>(position - 1, editText_.size()));
                int timePosition = 1;
                if (!qxScanTime(rest, timePosition, time))
                    time = 0;
            }
            // Whole days of the date plus the fraction of the time: a time of 0.5 gives midday on
            // that date.
            field->SetAsDateTime(std::floor(date) + (time - std::floor(time)));
        }
    } else
        field->SetText(editText_);
    if (!fieldChangedFired_)
        FieldChanged(field);
}

void TqxCustomDBGrid::TopRowChanged()
{
    OnTopRowChanged(this);
}

void TqxCustomDBGrid::RowChanged()
{
    OnRowChanged(this);
    // With the flag set, the CellChanged below raises no OnCellChanged, so a row change reports
    // OnRowChanged alone.
    rowChangedInStep_ = true;
    CellChanged();
    rowChangedInStep_ = false;
}

void TqxCustomDBGrid::CellChanged()
{
    // Also silent while a mouse click moves both column and row, which reports the cell change
    // once itself.
    if (!rowChangedInStep_ && !holdCellChanged_)
        OnCellChanged(this);
}

void TqxCustomDBGrid::CheckRowChanged()
{
    TDataSet *ds = link_->DataSet();
    // Bookmarks are taken and compared only when one of the three events is handled.
    if (!ds || !ds->Active() || !(OnRowChanged || OnCellChanged || OnUpdateFooter))
        return;
    TBookmark current = ds->GetBookmark();
    bool changed = !haveLastBookmark_;
    if (!changed) {
        int cmp = ds->CompareBookmarks(current, lastBookmark_);
        // Comparison results 0 and 2 count as the same row; an empty bookmark during an insert
        // always counts as a change.
        changed = (cmp != 0 && cmp != 2) || (current.empty() && ds->State() == dsInsert);
    }
    if (changed)
        RowChanged();
    lastBookmark_ = current;
    haveLastBookmark_ = true;
    // OnColEnter held back by LinkActive fires here, after the row check.
    if (colEnterDeferred_) {
        colEnterDeferred_ = false;
        ColEnter();
    }
    UpdateFooter();
}

void TqxCustomDBGrid::UpdateFooter()
{
    // The flag clears before the handler runs, so each pending update calls it once.
    if (footerPending_ && OnUpdateFooter) {
        footerPending_ = false;
        OnUpdateFooter(this);
        InvalidateFooter();
    }
}

void TqxCustomDBGrid::CheckUpdateFooter()
{
    TDataSet *ds = link_->DataSet();
    // Only while browsing: a new master record (the master source, else the data source) or a last
    // bookmark the dataset no longer holds marks the footer pending.
    if (!OnUpdateFooter || !HandleAllocated() || !ds || ds->State() != dsBrowse)
        return;
    TObject *masterSource = qxGetMasterSourceProp(ds);
    if (!masterSource)
        masterSource = qxGetDataSourceProp(ds);
    if (auto *source = dynamic_cast<TDataSource *>(masterSource); source && source->DataSet() && source->DataSet()->Active()) {
        TBookmark master = source->DataSet()->GetBookmark();
        if (master != lastMasterBookmark_) {
            lastMasterBookmark_ = master;
            footerPending_ = true;
        }
    }
    if (haveLastBookmark_ && !lastBookmark_.empty() && !ds->BookmarkValid(lastBookmark_))
        footerPending_ = true;
    UpdateFooter();
}

void TqxCustomDBGrid::FlushEdit()
{
    // Posts the editor's pending value to the record through the link.
    link_->UpdateRecord();
}

void TqxCustomDBGrid::ColEnter()
{
    // lastEnteredCol_ lets LinkActive tell whether the column is new.
    lastEnteredCol_ = Col();
    OnColEnter(this);
    CellChanged();
}

void TqxCustomDBGrid::ColExit()
{
    OnColExit(this);
}

// ---- Cells ----------------------------------------------------------------------------------

void TqxCustomDBGrid::GetControlInfo(const std::string &fieldName, std::string &controlType, std::string &parameters)
{
    // The control-type table is read from the dataset or from the grid itself, as
    // controlInfoInDataset_ says; both outputs are cleared first so a missing entry leaves them
    // empty.
    const TObject *source = controlInfoInDataset_ ? static_cast<const TObject *>(link_->DataSet()) : this;
    controlType.clear();
    parameters.clear();
    if (source)
        qxFindControlTypeEntry(source, fieldName, controlType, parameters);
}

bool TqxCustomDBGrid::IsCustomCell(int, int)
{
    // No cell is custom here, so the editor may show on any non-memo data cell.
    return false;
}

bool TqxCustomDBGrid::IsMemoCell(int col, int row)
{
    if (row < titleOffset_)
        return false;
    TField *field = GetColField(col - indicatorOffset_);
    // Title rows never are; a blob field is a memo cell when it is ftMemo or rich text.
    return field && field->IsBlob() && (field->DataType() == ftMemo || qxIsRichTextField(field, false));
}

void TqxCustomDBGrid::GetFieldText(int dataCol, std::string &text)
{
    TField *field = GetColField(dataCol);
    text = field ? field->DisplayText() : std::string();
}

bool TqxCustomDBGrid::HighlightCell(int, int, TGridDrawState state)
{
    // A selected cell is highlighted only while the grid has focus, unless dgAlwaysShowSelection
    // is set.
    return state.Contains(gdSelected) && (options_.Contains(dgAlwaysShowSelection) || Focused());
}

TColor TqxCustomDBGrid::GetColumnColor(int)
{
    return Color();
}

void TqxCustomDBGrid::DrawDataCell(const TRect &rect, TField *field, TGridDrawState state)
{
    OnDrawDataCell(this, rect, field, state);
}

void TqxCustomDBGrid::DrawCheckBox(const TRect &rect, bool checked, bool readOnlyColumn)
{
    TCanvas *canvas = Canvas();
    // A 10 by 10 box centred in the cell: a cell from 0 to 20 wide gives L 5 and R 15.
    const int L = (rect.Left + rect.Right - 10) / 2, T = (rect.Top + rect.Bottom - 10) / 2;
    const int R = L + 10, B = T + 10;
    TqxCheckBoxInGridStyle style = qxIntl()->CheckBoxInGridStyle();
    auto line = [&](TColor color, std::initializer_list<TPoint> points) {
        canvas->Pen()->SetColor(color);
        auto it = points.begin();
        canvas->MoveTo(it->X, it->Y);
        for (++it; it != points.end(); ++it)
            canvas->LineTo(it->X, it->Y);
    };
    TColor oldPen = canvas->Pen()->Color();
    // This style draws a sunken box and, when checked, two diagonals each three lines thick.
    if (style == cbStyleXmark) {
        canvas->Brush()->SetColor(clWindow);
        canvas->FillRect({ L, T, R, B });
        line(clBlack, { { R - 1, T }, { L, T }, { L, B + 1 } });
        line(clGrayText, { { L + 1, B }, { R, B }, { R, T - 1 } });
        line(clWhite, { { L, B + 1 }, { R + 1, B + 1 }, { R + 1, T - 1 } });
        line(clGray, { { R, T - 1 }, { L - 1, T - 1 }, { L - 1, B + 1 } });
        if (checked) {
            line(clBlack, { { R - 2, T + 2 }, { L + 1, B - 1 } });
            line(clBlack, { { R - 3, T + 2 }, { L + 1, B - 2 } });
            line(clBlack, { { R - 2, T + 3 }, { L + 2, B - 1 } });
            line(clBlack, { { L + 2, T + 2 }, { R - 1, B - 1 } });
            line(clBlack, { { L + 3, T + 2 }, { R - 1, B - 2 } });
            line(clBlack, { { L + 2, T + 3 }, { R - 2, B - 1 } });
        }
    } else {
        // The other style greys the box of a read-only column and draws its tick in grey.
        canvas->Brush()->SetColor(readOnlyColumn ? clInactiveBorder : clWindow);
        canvas->FillRect({ L, T, R, B });
        line(clBlack, { { R - 1, T }, { L, T }, { L, B } });
        line(cl3DLight, { { L, B }, { R, B }, { R, T - 1 } });
        line(clWhite, { { L - 1, B + 1 }, { R + 1, B + 1 }, { R + 1, T - 2 } });
        line(clGray, { { R, T - 1 }, { L - 1, T - 1 }, { L - 1, B + 1 } });
        if (checked) {
            TColor pen = readOnlyColumn ? clGray : clBlack;
            // Three short vertical strokes stepping down, then four stepping up, make the tick.
            for (int i = 0; i <= 2; ++i)
                line(pen, { { L + i + 2, T + i + 4 }, { L + i + 2, B + i - 3 } });
            for (int i = 0; i <= 3; ++i)
                line(pen, { { L + i + 5, T - i + 5 }, { L + i + 5, B - i - 2 } });
        }
    }
    canvas->Pen()->SetColor(oldPen);
}

bool TqxCustomDBGrid::DrawCustomCell(int, int, const TRect &, TGridDrawState)
{
    return false;
}

void TqxCustomDBGrid::DrawIndicator(const TRect &rect)
{
    TCanvas *canvas = Canvas();
    TDataSet *ds = link_->DataSet();
    TDataSetState state = ds ? ds->State() : dsBrowse;
    // Glyph by dataset state: edit, insert, else the arrow; an empty or missing bitmap draws
    // nothing.
    TBitmap *glyph = state == dsEdit ? IndicatorGlyphs::Edit : state == dsInsert ? IndicatorGlyphs::Insert : IndicatorGlyphs::Arrow;
    if (!glyph || glyph->Empty())
        return;
    const int w = glyph->Width(), h = glyph->Height();
    // Centred between 0 and rect.Right, the indicator being the first column: an 11-pixel column
    // and a 7-pixel glyph give x 3.
    const int x = (rect.Right - w) / 2 + 1, y = (rect.Top + rect.Bottom - h) / 2;
    if (indicatorColor_ == icYellow) {
        // White takes the cell's colour, black becomes yellow.
        TBitmap recoloured;
        recoloured.SetSize(w, h);
        const TColor back = canvas->Brush()->Color();
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px)
                recoloured.Canvas()->SetPixels(px, py, glyph->Canvas()->Pixels(px, py) == clWhite ? back : clYellow);
        canvas->SetCopyMode(cmSrcCopy);
        canvas->CopyRect({ x, y, x + w, y + h }, recoloured.Canvas(), { 0, 0, w, h });
    } else {
        // AND copy: white glyph pixels keep the cell colour underneath and black ones darken it.
        canvas->SetCopyMode(cmSrcAnd);
        canvas->CopyRect({ x, y, x + w, y + h }, glyph->Canvas(), { 0, 0, w, h });
    }
    // Put back so later drawing copies as usual.
    canvas->SetCopyMode(cmSrcCopy);
}

void TqxCustomDBGrid::DrawTitleCell(int col, const TRect &rect)
{
    TCanvas *canvas = Canvas();
    // The indicator title cell is only filled; the indicator button sits over it.
    if (col < indicatorOffset_) {
        canvas->FillRect(rect);
        return;
    }
    TField *field = GetColField(col - indicatorOffset_);
    std::string label;
    if (field) {
        label = field->DisplayLabel();
        if (!useTFields_)
            if (std::string line; SelectedLineOf(field->FieldName(), line) && !qxItem(line, '\t', 3).empty())
                label = qxItem(line, '\t', 3);
    }
    TAlignment alignment = titleAlignment_;
    // The handler may change the font, the brush and the alignment before the cell is filled.
    OnCalcTitleAttributes(this, field ? field->FieldName() : std::string(), canvas->Font(), canvas->Brush(), alignment);
    canvas->FillRect(rect);
    TqxTitleImageAttributes image;
    OnCalcTitleImage(this, field, image);
    const bool pressed = titleButtons_ && pressedCol_ == col && pressedRow_ == 0 && !dragging_;
    const int shift = pressed ? 1 : 0;
    TRect textRect = rect;
    // Placement 0 draws the image at the left and 1 at the right, each taking that side off the
    // text rect; any other placement centres it.
    if (titleImageList_ && image.ImageIndex >= 0 && image.ImageIndex < titleImageList_->Count()) {
        int iw = titleImageList_->Width(), ih = titleImageList_->Height();
        int iy = (rect.Top + rect.Bottom - ih) / 2 + shift;
        if (image.Placement == 0) {
            titleImageList_->Draw(canvas, rect.Left + image.Margin + shift, iy, image.ImageIndex);
            textRect.Left = std::min(rect.Left + iw + image.Margin, rect.Right);
        } else if (image.Placement == 1) {
            titleImageList_->Draw(canvas, rect.Right - iw - image.Margin + shift, iy, image.ImageIndex);
            textRect.Right = std::max(rect.Right - iw - image.Margin, rect.Left);
        } else
            titleImageList_->Draw(canvas, (rect.Left + rect.Right - iw) / 2 + shift, iy, image.ImageIndex);
    }
    bool defaultDrawing = true;
    OnDrawTitleCell(this, canvas, field, rect, defaultDrawing);
    // With placement 2 no text is drawn.
    if (defaultDrawing && image.Placement != 2 && !textRect.IsEmpty()) {
        // With more than one title line, "~" splits the title into lines, so "Unit~price" counts
        // as two.
        int lines = titleLines_ == 1 ? 1 : static_cast<int>(std::count(label.begin(), label.end(), '~')) + 1;
        std::replace(label.begin(), label.end(), '~', '\n');
        // Centres the block of lines: a 30-pixel row with two 13-pixel lines gives lround(15 - 13)
        // = 2.
        int dy = static_cast<int>(std::lround(rect.Height() * 0.5 - canvas->TextHeight("W") * lines * 0.5)) + shift;
        uint32_t flags = qxdcEllipsis;
        if (OnDrawTitleCell)
            flags |= qxdcKeepBackground;
        if (!useTFields_)
            flags |= qxdcPrefix;
        qxDrawCellText(canvas, textRect, 3 + shift, std::max(0, dy), label, alignment, flags);
    }
    // Without a drag, titles get a button bevel: raised, or sunk for the pressed one.
    if (titleButtons_ && !dragging_) {
        const int L = rect.Left, T = rect.Top, R = rect.Right, B = rect.Bottom;
        TColor oldPen = canvas->Pen()->Color();
        if (!pressed) {
            canvas->Pen()->SetColor(clGray);
            canvas->MoveTo(L, T);
            canvas->LineTo(L, B - 1);
            canvas->LineTo(R - 1, B - 1);
            canvas->LineTo(R - 1, T);
            canvas->Pen()->SetColor(clBtnHighlight);
            canvas->MoveTo(L, T);
            canvas->LineTo(L, B);
            canvas->MoveTo(L + 1, T);
            canvas->LineTo(R - 1, T);
            canvas->Pen()->SetColor(clBtnShadow);
            canvas->MoveTo(L, B - 1);
            canvas->LineTo(R, B - 1);
        } else {
            canvas->Pen()->SetColor(clBlack);
            canvas->MoveTo(L, T);
            canvas->LineTo(L, B);
            canvas->MoveTo(L, T);
            canvas->LineTo(R, T);
            canvas->Pen()->SetColor(clGray);
            canvas->MoveTo(L + 1, T + 1);
            canvas->LineTo(L + 1, B - 1);
            canvas->LineTo(R, B - 1);
        }
        canvas->Pen()->SetColor(oldPen);
    }
}

void TqxCustomDBGrid::DrawCell(int col, int row, const TRect &rect, TGridDrawState state)
{
    TCanvas *canvas = Canvas();
    const bool fixed = state.Contains(gdFixed);
    // Fixed cells use the title font and colour, others the grid font and the column colour.
    canvas->SetFont(fixed ? titleFont_.get() : Font());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(fixed ? titleColor_ : GetColumnColor(col));
    if (row < titleOffset_)
        return DrawTitleCell(col, rect);
    // With no data every non-title cell is blank.
    if (!link_->Active() || link_->DataSet()->IsEmpty()) {
        canvas->FillRect(rect);
        return;
    }
    const int dataRow = row - titleOffset_;
    if (col < indicatorOffset_) {
        canvas->FillRect(rect);
        if (dataRow == link_->ActiveRecord())
            DrawIndicator(rect);
        return;
    }
    // Rows past the buffered records are blank.
    if (dataRow >= link_->RecordCount()) {
        canvas->FillRect(rect);
        return;
    }
    if (DrawCustomCell(col, row, rect, state))
        return;
    const int dataCol = col - indicatorOffset_;
    // For the drawing of this cell the link's active record points at this row, so the field
    // yields this row's values rather than the current record's.
    qxgrid::TActiveRecordGuard shown(link_.get(), dataRow);
    TField *field = GetColField(dataCol);
    std::string text;
    // GetFieldText may set textMapped_, which draws the text left-aligned instead of by the
    // field's alignment.
    textMapped_ = false;
    GetFieldText(dataCol, text);
    bool highlight = HighlightCell(dataCol, dataRow, state);
    if (highlight) {
        canvas->Brush()->SetColor(clHighlight);
        canvas->Font()->SetColor(clHighlightText);
    }
    OnCalcCellColors(this, field, state, highlight, canvas->Font(), canvas->Brush());
    int alignment = field && !textMapped_ ? static_cast<int>(field->Alignment()) : 0;
    if (dbDefaultDrawing_) {
        uint32_t flags = 0;
        const int dy = options_.Contains(dgRowLines) ? 2 : 1;
        if (options_.Contains(dgWordWrap)) {
            flags = qxdcWordWrap;
            // With word wrap, the ellipsis is added only when the text fits the rect on a single
            // line.
            if (options_.Contains(dgTrailingEllipsis) && qxIsSingleLineRect(canvas, rect, DT_WORDBREAK))
                flags |= qxdcEllipsis;
        } else if (options_.Contains(dgTrailingEllipsis))
            flags = qxdcEllipsis;
        qxDrawCellText(canvas, rect, 3, dy, text, alignment, flags);
    } else
        canvas->FillRect(rect);
    // OnDrawDataCell runs after the default text, so it can draw over it.
    DrawDataCell(rect, field, state);
    if (dbDefaultDrawing_ && highlight && !options_.Contains(dgRowSelect) && state.Contains(gdFocused)
        && IsActiveControl())
        canvas->DrawFocusRect(rect);
}

// ---- Footer ---------------------------------------------------------------------------------

TRect TqxCustomDBGrid::ClientRect() const
{
    TRect r = TCustomGrid::ClientRect();
    if (options_.Contains(dgShowFooter)) {
        // The footer is carved off the bottom so the base grid lays rows out above it: a 16-pixel
        // default row gives 20, and 22 with 3D cells.
        int height = footerHeight_ > 0 ? footerHeight_ : DefaultRowHeight() + 4;
        if (options_.Contains(dgFooter3DCells))
            height += 2;
        r.Bottom = std::max(r.Top, r.Bottom - height);
    }
    return r;
}

TRect TqxCustomDBGrid::GetFooterRect() const
{
    // Empty when the footer is off, so InvalidateFooter repaints nothing then.
    if (!options_.Contains(dgShowFooter))
        return {};
    TRect client = ClientRect();
    TRect whole = TCustomGrid::ClientRect();
    return { whole.Left, client.Bottom, whole.Right, whole.Bottom };
}

void TqxCustomDBGrid::InvalidateFooter()
{
    InvalidateRect(GetFooterRect());
}

void TqxCustomDBGrid::Paint()
{
    // The selection cache is refreshed before the base grid paints any cell.
    UpdateSelectionCache();
    if (!showVertScrollBar_)
        SetVertScrollRange(0, 0);
    TCustomGrid::Paint();
    // The footer is drawn after the cells, in the band ClientRect keeps free.
    if (options_.Contains(dgShowFooter))
        DrawFooter();
}

void TqxCustomDBGrid::DrawFooter()
{
    TCanvas *canvas = Canvas();
    TRect band = GetFooterRect();
    if (band.IsEmpty())
        return;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(band);
    canvas->Brush()->SetColor(footerColor_);
    canvas->FillRect({ band.Left + 1, band.Top + 1, band.Right - 1, band.Bottom - 1 });
    TColor oldPen = canvas->Pen()->Color();
    canvas->Pen()->SetColor(clWhite);
    canvas->MoveTo(band.Left, band.Bottom - 1);
    canvas->LineTo(band.Left, band.Top + 1);
    canvas->LineTo(band.Right - 1, band.Top + 1);
    canvas->Pen()->SetColor(clBlack);
    canvas->MoveTo(band.Left, band.Top);
    canvas->LineTo(band.Right - 1, band.Top);
    canvas->LineTo(band.Right - 1, band.Bottom - 1);
    canvas->LineTo(band.Left - 1, band.Bottom - 1);
    canvas->SetFont(Font());
    const int textHeight = canvas->TextHeight("A");
    auto footerCell = [&](int col) {
        // Footer cells line up under the top row's cells, falling back to the title row when that
        // cell is not shown.
        TRect cell = CellRect(col, TopRow() < RowCount() ? TopRow() : 0);
        if (cell.IsEmpty())
            cell = CellRect(col, 0);
        if (cell.IsEmpty())
            return;
        const int dataCol = col - indicatorOffset_;
        TField *field = GetColField(dataCol);
        std::string text = Columns(dataCol)->FooterValue();
        TRect r { cell.Left, band.Top + 2, cell.Left + ColWidths(col), band.Bottom - 2 };
        canvas->Brush()->SetColor(footerCellColor_);
        canvas->SetFont(Font());
        bool defaultDrawing = true;
        // The handler may change the text or draw the cell itself and clear defaultDrawing; empty
        // text draws no cell.
        OnDrawFooterCell(this, canvas, r, field, text, defaultDrawing);
        if (!defaultDrawing || text.empty())
            return;
        canvas->Brush()->SetColor(footerCellColor_);
        canvas->FillRect(r);
        canvas->Pen()->SetColor(clBtnShadow);
        canvas->MoveTo(r.Left, r.Bottom - 1);
        canvas->LineTo(r.Left, r.Top);
        canvas->LineTo(r.Right, r.Top);
        canvas->Pen()->SetColor(clBtnHighlight);
        canvas->MoveTo(r.Left, r.Bottom - 1);
        canvas->LineTo(r.Right - 1, r.Bottom - 1);
        canvas->LineTo(r.Right - 1, r.Top);
        if (options_.Contains(dgFooter3DCells)) {
            canvas->Pen()->SetColor(clBlack);
            canvas->MoveTo(r.Left + 1, r.Bottom - 2);
            canvas->LineTo(r.Left + 1, r.Top + 1);
            canvas->LineTo(r.Right - 1, r.Top + 1);
        }
        uint32_t format = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
        if (field && field->Alignment() == taRightJustify)
            format |= DT_RIGHT;
        else if (field && field->Alignment() == taCenter)
            format |= DT_CENTER;
        // Text is centred vertically and inset 4 pixels left and 5 right.
        int top = r.Top + (r.Height() - textHeight) / 2;
        TRect textRect { r.Left + 4, top, r.Left + ColWidths(col) - 5, top + textHeight };
        DrawText(canvas, text, textRect, format);
    };
    // Fixed data columns first, then the scrolled columns from the left column on.
    for (int c = indicatorOffset_; c < FixedCols(); ++c)
        footerCell(c);
    for (int c = LeftCol(); c < ColCount(); ++c)
        footerCell(c);
    canvas->Pen()->SetColor(oldPen);
}

// ---- Editing --------------------------------------------------------------------------------

bool TqxCustomDBGrid::SelectCell(int, int)
{
    // Any cell may be selected.
    return true;
}

TInplaceEdit *TqxCustomDBGrid::CreateEditor()
{
    // The grid is the owner, so the editor's grid hooks are live.
    return new TqxInplaceEdit(this);
}

bool TqxCustomDBGrid::CanEditAcceptKey(char32_t key)
{
    TField *field = SelectedField();
    return link_->Active() && !columns_.empty() && field && field->IsValidChar(key);
}

bool TqxCustomDBGrid::CanEditModify()
{
    TDataSet *ds = link_->DataSet();
    if (!ds)
        return false;
    // An empty dataset while browsing refuses edits unless insertion is allowed.
    if (ds->Bof() && ds->Eof() && ds->State() == dsBrowse && !keyOptions_.Contains(dgAllowInsert))
        return false;
    if (readOnly_ || !link_->Active() || link_->ReadOnly() || columns_.empty())
        return false;
    TField *field = SelectedField();
    if (!field)
        return false;
    // Calculated fields count as modifiable when editCalculated_ is set and they are not
    // read-only.
    bool modifiable = field->CanModify() || (editCalculated_ && field->Calculated() && !field->ReadOnly());
    if (!modifiable || ColumnReadOnlyBySelected(SelectedIndex()))
        return false;
    // A yes here puts the dataset into edit and marks the link modified; KeyPress and WMPaste rely
    // on this.
    link_->Edit();
    bool editing = link_->Editing();
    if (editing)
        link_->SetModified();
    return editing;
}

bool TqxCustomDBGrid::CanEditShow()
{
    return TCustomGrid::CanEditShow() && link_->Active() && SelectedField();
}

std::string TqxCustomDBGrid::GetEditText(int, int)
{
    TField *field = SelectedField();
    // editText_ is kept as a copy of the field text; comparing it with the field later decides
    // whether the editor needs a repaint.
    editText_ = field ? field->Text() : std::string();
    return editText_;
}

void TqxCustomDBGrid::SetEditText(int, int, const std::string &value)
{
    editText_ = value;
}

std::string TqxCustomDBGrid::GetEditMask(int, int)
{
    TField *field = SelectedField();
    return field ? field->EditMask() : std::string();
}

int TqxCustomDBGrid::GetEditLimit()
{
    TField *field = SelectedField();
    // String fields limit the editor to their size; other types give 0.
    return field && field->DataType() == ftString ? field->Size() : 0;
}

void TqxCustomDBGrid::SelectField(int dataCol)
{
    auto *editor = dynamic_cast<TqxInplaceEdit *>(InplaceEditor());
    // Leaving a picture cell with a modified invalid value is blocked: the text is selected, the
    // link stays modified, and either the dataset's invalid-value handler runs or an exception
    // stops the move.
    if (editor && editor->Visible() && editor->EditorHasPicture() && link_->Modified()
        && !editor->Picture()->AllowInvalidExit() && !editor->CellEditorValid(editor->Text())) {
        editor->SelectAll();
        link_->SetModified();
        // The dataset may say what happens to a value its picture refuses.
        if (TqxInvalidValueEvent handler = qxGetInvalidValueEvent(link_->DataSet())) {
            handler(link_->DataSet(), SelectedField());
            return;
        }
        MessageBeep(0);
        throw EInvalidOperation("Invalid input value.  Use escape key to abandon changes");
    }
    // The pending value is written before the column changes.
    link_->UpdateRecord();
    const int first = std::max(0, FixedCols() - indicatorOffset_);
    // The target is kept within the data columns: with five columns and no extra fixed ones, -1
    // becomes 0 and 7 becomes 4.
    dataCol = std::clamp(dataCol, first, std::max(first, ColumnCount() - 1));
    if (dataCol == SelectedIndex())
        return;
    // OnColExit runs once, with nested calls blocked by inColExit_; when its handler moved the
    // column itself, that move stands.
    if (!inColExit_) {
        const int before = Col();
        {
            qxgrid::TFlagGuard exiting(inColExit_);
            ColExit();
        }
        if (Col() != before)
            return;
    }
    HideEditor();
    if (options_.Contains(dgAlwaysShowEditor) && !IsCustomCell(dataCol + indicatorOffset_, Row()))
        HideControls();
    MoveColRow(dataCol + indicatorOffset_, Row(), true, true);
    // An always-shown editor comes back on the new column unless it is a memo or custom cell.
    if (options_.Contains(dgAlwaysShowEditor) && !IsMemoCell(Col(), Row()) && !IsCustomCell(Col(), Row()))
        ShowEditor();
    ColEnter();
}

void TqxCustomDBGrid::ColumnMoved(int fromIndex, int toIndex)
{
    const int from = fromIndex - indicatorOffset_, to = toIndex - indicatorOffset_;
    if (from < 0 || to < 0)
        return;
    if (!useTFields_) {
        // In line mode the line moves in the selected list; in field mode the field takes the
        // target's dataset index. Either way the next layout shows the new order.
        if (from < selected_->Count() && to < selected_->Count())
            selected_->Move(from, to);
        LayoutChanged();
    } else {
        TField *moved = GetColField(from), *target = GetColField(to);
        if (moved && target)
            moved->SetIndex(target->Index());
        LayoutChanged();
    }
    InvalidateFooter();
    OnColumnMoved(this, from, to);
}

void TqxCustomDBGrid::TopLeftChanged()
{
    TCustomGrid::TopLeftChanged();
    // With row select the top row stays the first data row; the records scroll through the link's
    // buffer instead.
    if (options_.Contains(dgRowSelect) && TopRow() != titleOffset_)
        SetTopRow(titleOffset_);
    OnLeftColChanged(this, LeftCol());
    // The footer follows the horizontal scroll.
    if (options_.Contains(dgShowFooter))
        InvalidateFooter();
}

// ---- Keys -----------------------------------------------------------------------------------

namespace
{
// An appended record, or the first of an empty dataset, has no record after
// it; the dataset's Eof is not set while it is inserted.
bool AtTheEnd(TDataSet *ds)
{
    if (ds->Eof())
        return true;
    // An inserted record's buffer flagged as EOF or BOF has no record after it.
    const TRecBuf *inserted = ds->State() == dsInsert ? ds->ActiveBuffer() : nullptr;
    return inserted && (inserted->Flag == bfEOF || inserted->Flag == bfBOF);
}
} // namespace

void TqxCustomDBGrid::NextRecord(bool appendAtEnd)
{
    TDataSet *ds = link_->DataSet();
    // An untouched insert is cancelled instead of stepped past; at the end there is nothing
    // further, so it is kept.
    if (ds->State() == dsInsert && !ds->Modified() && !link_->Modified()) {
        if (AtTheEnd(ds))
            return;
        ds->Cancel();
    } else
        ds->Next();
    // Down from the last record appends one when the dataset, the grid options and the key options
    // all allow it.
    if (appendAtEnd && ds->Eof() && ds->CanModify() && !readOnly_ && options_.Contains(dgEditing)
        && keyOptions_.Contains(dgAllowInsert)) {
        HideControls();
        ds->Append();
    }
}

void TqxCustomDBGrid::PriorRecord()
{
    TDataSet *ds = link_->DataSet();
    // Up from an untouched record at the end cancels it instead of stepping back.
    if (ds->State() == dsInsert && !ds->Modified() && AtTheEnd(ds) && !link_->Modified())
        ds->Cancel();
    else
        ds->Prior();
}

void TqxCustomDBGrid::TabMove(bool back)
{
    const int count = ColumnCount();
    if (count == 0)
        return;
    const int first = std::max(0, FixedCols() - indicatorOffset_);
    bool any = false;
    // With no tab stop among the data columns Tab does nothing.
    for (int c = first; c < count; ++c)
        any = any || TabStops(c + indicatorOffset_);
    if (!any)
        return;
    const int start = SelectedIndex();
    int c = start;
    // At most count + 1 steps, wrapping to the prior or next record at the ends: forward from the
    // last of four columns moves to the next record, appending one when allowed, and checks column
    // 0 first.
    for (int steps = 0; steps <= count; ++steps) {
        if (back) {
            if (--c < first) {
                HideControls();
                PriorRecord();
                c = count - 1;
            }
        } else if (++c >= count) {
            HideControls();
            NextRecord(true);
            c = first;
        }
        // Back at the starting column, no other tab stop exists, so the walk stops.
        if (c == start)
            return;
        if (TabStops(c + indicatorOffset_)) {
            SelectField(c);
            return;
        }
    }
}

void TqxCustomDBGrid::CancelEdit()
{
    TDataSet *ds = link_->DataSet();
    // The first Escape drops unsaved editor text; a later one cancels the edit or insert, asking
    // first when the record holds changes.
    if (link_->Modified()) {
        link_->Reset();
        InvalidateEditor();
        return;
    }
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        return;
    if (ds->Modified()) {
        std::string question = qxIntl()->UserMessages()->Text("qxDBGridDiscardChanges");
        if (MessageBox(nullptr, question, "Confirm", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    ds->Cancel();
}

void TqxCustomDBGrid::KeyDown(uint16_t &key, TShiftState shift)
{
    // TCustomControl's handler, not the base grid's, so the base grid's own navigation never runs
    // and every move goes through the dataset.
    TCustomControl::KeyDown(key, shift);
    if (key == 0 || !link_->Active())
        return;
    TDataSet *ds = link_->DataSet();
    if (shift.Contains(ssCtrl)) {
        switch (key) {
        case VK_PRIOR:
        case VK_UP:
            // Ctrl+Up and Ctrl+PgUp go to the first buffered record.
            ds->MoveBy(-link_->ActiveRecord());
            break;
        case VK_NEXT:
        case VK_DOWN:
            // Ctrl+Down and Ctrl+PgDn go to the last buffered record: 20 buffered with the active
            // at 5 moves by 14.
            ds->MoveBy(link_->RecordCount() - link_->ActiveRecord() - 1);
            break;
        case VK_END:
            ds->Last();
            break;
        case VK_HOME:
            ds->First();
            break;
        case VK_LEFT:
            SelectField(0);
            break;
        case VK_RIGHT:
            SelectField(ColumnCount() - 1);
            break;
        case VK_DELETE:
            if (keyOptions_.Contains(dgAllowDelete) && !readOnly_ && ds->CanModify() && options_.Contains(dgEditing)
                && !ds->IsEmpty()) {
                bool confirmed = !options_.Contains(dgConfirmDelete)
                    || MessageBox(nullptr, qxIntl()->Navigator()->Text("ConfirmDeleteMessage"), "Confirm",
                           MB_OKCANCEL | MB_ICONQUESTION)
                        != IDCANCEL;
                if (confirmed) {
                    ds->Delete();
                    HideEditor();
                }
            }
            break;
        default:
            return;
        }
        key = 0;
        return;
    }
    switch (key) {
    case VK_TAB:
        // Alt+Tab is left to the system.
        if (shift.Contains(ssAlt))
            return;
        TabMove(shift.Contains(ssShift));
        break;
    case VK_RETURN:
        if (!keyOptions_.Contains(dgEnterToTab))
            return;
        TabMove(false);
        break;
    case VK_ESCAPE:
        CancelEdit();
        if (!options_.Contains(dgAlwaysShowEditor))
            HideEditor();
        else if (auto *editor = dynamic_cast<TqxInplaceEdit *>(InplaceEditor()); editor && OnCheckValue)
            editor->CellEditorValid(editor->Text());
        break;
    case VK_PRIOR:
        // A page is the rows that fit, at least one.
        ds->MoveBy(-std::max(1, visibleRows_));
        break;
    case VK_NEXT:
        ds->MoveBy(std::max(1, visibleRows_));
        break;
    case VK_END:
        // With one column or row select, End goes to the last record; otherwise to the last
        // column.
        if (ColumnCount() == 1 || options_.Contains(dgRowSelect))
            ds->Last();
        else
            SelectField(ColumnCount() - 1);
        break;
    case VK_HOME:
        if (ColumnCount() == 1 || options_.Contains(dgRowSelect))
            ds->First();
        else
            SelectField(0);
        break;
    case VK_LEFT:
        if (options_.Contains(dgRowSelect))
            PriorRecord();
        else
            SelectField(SelectedIndex() - 1);
        break;
    case VK_UP:
        PriorRecord();
        break;
    case VK_RIGHT:
        if (options_.Contains(dgRowSelect))
            NextRecord(true);
        else
            SelectField(SelectedIndex() + 1);
        break;
    case VK_DOWN:
        NextRecord(true);
        break;
    case VK_INSERT:
        if (!readOnly_ && options_.Contains(dgEditing) && keyOptions_.Contains(dgAllowInsert))
            ds->Insert();
        break;
    case VK_F2:
        // F2 opens the editor on plain fields; blob and custom cells return with the key left for
        // a descendant.
        if (TField *field = SelectedField(); field && !field->IsBlob() && !IsCustomCell(Col(), Row()))
            SetEditorMode(true);
        else
            return; // left to the cell kinds of a descendant
        break;
    default:
        return;
    }
    key = 0;
}

void TqxCustomDBGrid::KeyPress(char32_t &key)
{
    if (keyOptions_.Contains(dgEnterToTab) && key == 13)
        key = 9;
    // Without an always-shown editor, Enter writes the editor value to the record.
    if (!options_.Contains(dgAlwaysShowEditor) && key == 13)
        link_->UpdateRecord();
    // Tab was already handled in KeyDown, so the character is swallowed.
    if (key == 9)
        return void(key = 0);
    TCustomGrid::KeyPress(key);
}

// ---- Mouse ----------------------------------------------------------------------------------

void TqxCustomDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // The grid takes focus unless its editor already has it.
    if (CanFocus() && !Focused() && !(InplaceEditor() && InplaceEditor()->Focused()))
        SetFocus();
    if (shift.Contains(ssDouble))
        return;
    TGridCoord cell = MouseCoord(x, y);
    int border = -1;
    // A left press on a column border starts a resize of that data column; the pending edit is
    // written first, and borderCol_ keeps the column for OnColWidthChanged.
    if (button == mbLeft && options_.Contains(dgColumnResize) && ColBorderAt(x, y, border) && border >= indicatorOffset_) {
        borderPress_ = true;
        borderCol_ = border - indicatorOffset_;
        link_->UpdateRecord();
        TCustomGrid::MouseDown(button, shift, x, y);
        return;
    }
    if (cell.X < 0 || cell.Y < 0) {
        TControl::MouseDown(button, shift, x, y);
        return;
    }
    if (cell.Y < titleOffset_) {
        // A title button press is remembered and drawn pressed until MouseUp.
        if (button == mbLeft && titleButtons_ && cell.X >= indicatorOffset_) {
            pressedCol_ = cell.X;
            pressedRow_ = cell.Y;
            pressedMoved_ = false;
            InvalidateCell(cell.X, cell.Y);
        }
        if (button == mbLeft && options_.Contains(dgColumnResize) && cell.X >= FixedCols()) {
            // A press on a scrolling title may become a column drag.
            dragging_ = false;
            pressX_ = x, pressY_ = y;
            pressedMoved_ = false;
            dragFrom_ = cell.X;
            SetMouseCapture(true);
            return;
        }
        TControl::MouseDown(button, shift, x, y);
        return;
    }
    // A click on the current cell opens its editor; any other cell first selects its column, then
    // moves the dataset by the row difference, so a click three rows down moves three records.
    if (link_->Active() && cell.X >= indicatorOffset_) {
        if (cell.X == Col() && cell.Y == Row()) {
            if (!IsCustomCell(cell.X, cell.Y) && !IsMemoCell(cell.X, cell.Y))
                ShowEditor();
        } else {
            const int oldCol = Col(), oldRow = Row();
            {
                // OnCellChanged is held through both moves and raised once after, only if the cell
                // really changed.
                qxgrid::TFlagGuard hold(holdCellChanged_);
                if (cell.X >= FixedCols())
                    SelectField(cell.X - indicatorOffset_);
                link_->DataSet()->MoveBy(cell.Y - Row());
            }
            if (Col() != oldCol || Row() != oldRow)
                CellChanged();
        }
    }
    TControl::MouseDown(button, shift, x, y);
}

void TqxCustomDBGrid::MouseMove(TShiftState shift, int x, int y)
{
    // A drag begins after more than 2 pixels across or 3 down; the title row repaints without
    // button bevels.
    if (dragFrom_ >= 0 && !dragging_ && (std::abs(x - pressX_) > 2 || std::abs(y - pressY_) >= 3)) {
        dragging_ = true;
        pressedMoved_ = true;
        InvalidateRow(0);
    }
    TCustomGrid::MouseMove(shift, x, y);
}

void TqxCustomDBGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // The base ends the sizing and reports the new widths, which are written
    // back only while the press on the border is still known.
    const bool wasBorder = borderPress_;
    TCustomGrid::MouseUp(button, shift, x, y);
    borderPress_ = false;
    if (wasBorder)
        OnColWidthChanged(this, borderCol_);
    // The drag state resets whatever happens below.
    const int from = std::exchange(dragFrom_, -1);
    const bool dragged = std::exchange(dragging_, false);
    if (from >= 0) {
        SetMouseCapture(false);
        if (dragged) {
            TRect title = CellRect(FixedCols() < ColCount() ? LeftCol() : 0, 0);
            // The target column is read from the title row at the release's x.
            TGridCoord target = MouseCoord(x, title.Top + 1);
            int to = target.X;
            if (to < 0) {
                TRect last = CellRect(ColCount() - 1, 0);
                // Released past the last column targets it; released elsewhere off the columns
                // cancels the drag.
                to = !last.IsEmpty() && x >= last.Right ? ColCount() - 1 : from;
            }
            // Fixed columns are never a target.
            to = std::clamp(to, FixedCols(), ColCount() - 1);
            if (to != from)
                MoveColumn(from, to);
            else
                InvalidateCell(from, 0);
        }
        Invalidate();
    }
    if (pressedCol_ >= 0) {
        const int col = std::exchange(pressedCol_, -1);
        pressedRow_ = -1;
        InvalidateCell(col, 0);
        TGridCoord cell = MouseCoord(x, y);
        // A title button click fires only without a drag and when the release is on the same
        // title.
        if (!dragged && cell.X == col && cell.Y == 0)
            if (TField *field = GetColField(col - indicatorOffset_))
                OnTitleButtonClick(this, field->FieldName());
    }
}

// ---- Scroll bar and exit --------------------------------------------------------------------

void TqxCustomDBGrid::UpdateScrollBar()
{
    TDataSet *ds = link_->DataSet();
    // Without a bar, data or handle the range is cleared and the position forgotten.
    if (!showVertScrollBar_ || !link_->Active() || !HandleAllocated() || !ds) {
        SetVertScrollRange(0, 0);
        vertPos_ = -1;
        return;
    }
    int pos;
    if (ds->IsSequenced()) {
        // Sequenced datasets map record numbers onto 0..200.
        SetVertScrollRange(0, 200);
        // Counting the records of a large table, or those before the current
        // one, takes long: the first screen never waits for it, and no key
        // does. The count is taken in short steps from the message loop once
        // the records show (the dataset keeps it while its data stays as it
        // was); the thumb holds its place until it is known. The record
        // number follows the scrolls (see Scroll).
        if (recordCount_ < 0 && ds->CountAhead(0))
            recordCount_ = ds->RecordCount();
        // Bof gives record 1 and Eof the last; otherwise the number is read only once the count is
        // known, and kept up by Scroll.
        if (ds->Bof() && ds->Eof())
            recNo_ = -1;
        else if (ds->Bof())
            recNo_ = 1;
        else if (ds->Eof())
            recNo_ = recordCount_;
        else if (recNo_ < 0 && recordCount_ >= 0)
            recNo_ = ds->RecNo();
        // The baseline Scroll uses for the next move.
        recNoActive_ = link_->ActiveRecord();
        if (ds->Bof())
            pos = 0;
        else if (ds->Eof())
            pos = 200;
        else if (recordCount_ < 0 || recNo_ < 0)
            pos = std::max(vertPos_, 0);
        else
            pos = std::clamp(static_cast<int>(int64_t(recNo_ - 1) * 200 / (std::max(recordCount_, 2) - 1)), 0, 200);
        // A thumb let go before the count stays where it was dropped.
        if (droppedAt_ >= 0)
            pos = droppedAt_;
        if (recordCount_ < 0)
            CountRecordsLater();
        else
            countStepRows_ = 0;
    } else {
        // Unsequenced datasets get five positions: top, a page above, middle, a page below,
        // bottom.
        SetVertScrollRange(0, 4);
        pos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
    }
    // The scroll position is set only when it changes.
    if (pos != vertPos_) {
        vertPos_ = pos;
        SetVertScrollPos(pos);
    }
}

namespace
{
// Rows a step counts through: as many as take some 50 microseconds, fewer
// while the rows come from the disk, so that a key or a paint between two
// steps hardly waits. The first step is short, so that what follows the
// first screen goes on at once.
constexpr int kFirstCountStepRows = 512, kFewestCountStepRows = 64, kMostCountStepRows = 65536;
constexpr std::chrono::microseconds kCountStepShort { 25 }, kCountStepLong { 100 };
// A thumb held or let go needs the count, and the person waits for it more
// than for a key: each move of the thumb, and each step while its record
// waits, counts for this long.
constexpr std::chrono::milliseconds kCountForTheThumb { 4 };
} // namespace

void TqxCustomDBGrid::Dispatch(TMessage &message)
{
    // Step messages go straight to the counting handler, ahead of the base dispatch.
    if (message.Msg == QXM_COUNTRECORDS)
        return WMCountRecords(message);
    TCustomGrid::Dispatch(message);
}

void TqxCustomDBGrid::CountRecordsLater()
{
    // One step message at a time; countPosted_ also tells the destructor to remove it.
    if (countPosted_ || !HandleAllocated())
        return;
    countPosted_ = true;
    PostMessage(Handle(), QXM_COUNTRECORDS, 0, 0);
}

void TqxCustomDBGrid::WMCountRecords(TMessage &)
{
    countPosted_ = false;
    // A dropped thumb waits for the count: once it is known, or counting failed, the dataset goes
    // to the dropped position; otherwise another step is posted.
    if (droppedAt_ >= 0) {
        bool failed;
        if (!link_->Active() || !link_->DataSet())
            droppedAt_ = -1;
        else if (CountForTheThumb(failed) || failed) {
            GoToThumbPosition(std::exchange(droppedAt_, -1));
            UpdateScrollBar();
        } else
            CountRecordsLater();
        return;
    }
    TDataSet *ds = link_->DataSet();
    // Counting stops when the count is known, the bar is off, or the data is gone or unsequenced.
    if (recordCount_ >= 0 || !showVertScrollBar_ || !link_->Active() || !ds || !ds->IsSequenced())
        return;
    if (countStepRows_ <= 0)
        countStepRows_ = kFirstCountStepRows;
    bool counted;
    const auto started = std::chrono::steady_clock::now();
    try {
        counted = ds->CountAhead(countStepRows_);
    } catch (const Exception &) {
        // The data cannot be read now: the count is taken when something
        // needs it, and reports the failure there.
        return;
    }
    const auto took = std::chrono::steady_clock::now() - started;
    // Step size adapts: under 25 µs it doubles (512 to 1024), over 100 µs it halves, kept between
    // 64 and 65536 rows.
    if (took < kCountStepShort)
        countStepRows_ = std::min(countStepRows_ * 2, kMostCountStepRows);
    else if (took > kCountStepLong)
        countStepRows_ = std::max(countStepRows_ / 2, kFewestCountStepRows);
    if (counted)
        UpdateScrollBar();
    else
        CountRecordsLater();
}

// Counts on for a while when the count is not known yet; answers whether it is.
bool TqxCustomDBGrid::CountForTheThumb(bool &failed)
{
    failed = false;
    if (recordCount_ >= 0)
        return true;
    TDataSet *ds = link_->DataSet();
    const auto until = std::chrono::steady_clock::now() + kCountForTheThumb;
    try {
        // Steps of the largest size until done or until the time is up.
        while (!ds->CountAhead(kMostCountStepRows))
            if (std::chrono::steady_clock::now() >= until)
                return false;
    } catch (const Exception &) {
        failed = true; // the count itself reports it, where it is needed
        return false;
    }
    // UpdateScrollBar takes the finished count into recordCount_.
    UpdateScrollBar();
    return recordCount_ >= 0;
}

void TqxCustomDBGrid::GoToThumbPosition(int pos)
{
    TDataSet *ds = link_->DataSet();
    if (pos <= 0)
        ds->First();
    else if (pos >= 200)
        ds->Last();
    else
        ds->SetRecNo(static_cast<int>(int64_t(ds->RecordCount()) * pos / 200 + 1));
}

void TqxCustomDBGrid::WMVScroll(TMessage &message)
{
    if (CanFocus() && !Focused())
        SetFocus();
    TDataSet *ds = link_->DataSet();
    if (!link_->Active() || !ds)
        return;
    // An empty dataset has no record to go to, whatever the thumb says.
    if (ds->IsEmpty())
        return;
    // The low word holds the scroll code and the high word the signed position.
    const uint32_t code = message.WParam & 0xFFFF;
    const int pos = HiWordSigned(message.WParam);
    const int page = std::max(1, visibleRows_);
    bool failed;
    droppedAt_ = -1;
    switch (code) {
    case SB_LINEUP:
        PriorRecord();
        break;
    case SB_LINEDOWN:
        NextRecord(false);
        break;
    case SB_PAGEUP:
        ds->MoveBy(-page);
        break;
    case SB_PAGEDOWN:
        ds->MoveBy(page);
        break;
    // Tracking only counts on, so the drop that follows finds the count; the record does not move
    // while tracking.
    case SB_THUMBTRACK:
        if (ds->IsSequenced())
            CountForTheThumb(failed);
        break;
    case SB_THUMBPOSITION:
        if (ds->IsSequenced()) {
            // Let go by the mouse before the count is known, the thumb stays
            // where it was let go and its record follows once the steps have
            // counted, so that no step keeps the grid from the next key or
            // paint. A program's message goes there at once.
            if (pos > 0 && pos < 200 && ThumbLetGoByMouse() && !CountForTheThumb(failed) && !failed) {
                droppedAt_ = pos;
                UpdateScrollBar();
                return;
            }
            GoToThumbPosition(pos);
        } else if (pos == 0)
            ds->First();
        else if (pos == 1)
            ds->MoveBy(-page);
        else if (pos == 3)
            ds->MoveBy(page);
        else if (pos == 4)
            ds->Last();
        break;
    case SB_TOP:
        ds->First();
        break;
    case SB_BOTTOM:
        ds->Last();
        break;
    default:
        break;
    }
    // The bar then shows where the move landed.
    UpdateScrollBar();
}

void TqxCustomDBGrid::CMExit(TMessage &message)
{
    // The focus went to the grid's own editor or a control over a cell: the
    // grid has not been left.
    if (TWinControl *focus = FindControl(GetFocus()); focus && (focus == this || ContainsControl(focus))) {
        TCustomGrid::CMExit(message);
        return;
    }
    try {
        TDataSet *ds = link_->DataSet();
        if (link_->Active() && ds) {
            // Leaving the grid cancels an untouched insert when dgCancelOnExit is set, and
            // otherwise writes the pending edit to the record.
            if (options_.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() && !link_->Modified())
                ds->Cancel();
            else
                link_->UpdateRecord();
        }
    } catch (...) {
        // When the write throws, focus comes back to the grid and the error goes on, so the base
        // exit handling is not run.
        SetFocus();
        throw;
    }
    TCustomGrid::CMExit(message);
}

void TqxCustomDBGrid::DoExit()
{
    TCustomGrid::DoExit();
}
