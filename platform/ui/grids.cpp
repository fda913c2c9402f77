/*
 * Implements table controls: a grid of cells painted on a canvas, with fixed header rows and
 * columns, scrolling, selection, column sizing and moving by mouse, an in-place text editor, and a
 * descendant that stores a string and an object per cell. All grid state lives in GridImpl (g),
 * and the Axis helper turns counts, extents, line width and topLeft into pixel positions. Every
 * move of the current cell goes through MoveColRow, which asks SelectCell, repaints, scrolls the
 * cell into view and calls UpdateEdit so a visible editor follows. Virtual hooks (ScrollData,
 * TopLeftChanged, SizeChanged, ColumnMoved, RowMoved) let TDrawGrid raise events and let
 * TStringGrid keep its cell table sized and ordered. Qt scroll bar actions come back in as
 * WM_VSCROLL/WM_HSCROLL messages, and SyncScrollBars writes the grid's position back to the bars.
 */
#include "platform/ui/grids.h"

#include "platform/classes/typinfo.h"
#include "platform/ui/forms.h"
#include "platform/ui/qtbridge_p.h"
#include "platform/ui/services.h"

#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <utility>

// Each metaclass names its parent, so a class lookup walks from TStringGrid through TDrawGrid up
// to TCustomGrid.
const TMetaClass TInplaceEdit::Class { "TInplaceEdit", &TCustomEdit::Class };
const TMetaClass TCustomGrid::Class { "TCustomGrid", &TCustomControl::Class };
const TMetaClass TDrawGrid::Class { "TDrawGrid", &TCustomGrid::Class };
const TMetaClass TStringGrid::Class { "TStringGrid", &TDrawGrid::Class };

// clang-format off
namespace {

// The names a form resource uses for the members of the Options set.
const TEnumNames GridOptionNames = {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine",
    "goRangeSelect", "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving",
    "goEditing", "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"};
const TEnumNames ScrollStyleNames = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
const TEnumNames BorderStyleNames = {"bsNone", "bsSingle"};
// The published default for Options and the starting value of GridImpl::options; the two must
// agree so a grid that is never given Options behaves as its resource says.
constexpr TGridOptions DefaultGridOptions {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};

using PG = TPublish<TCustomGrid>;
// Published properties shared by both concrete grids; each default here matches the starting value
// of the same field in GridImpl.
std::vector<TPropInfo> GridProperties()
{
    return {
    //            name                 getter                           setter                              default
    PG::Integer  ("ColCount",          &TCustomGrid::ColCount,          &TCustomGrid::SetColCount,          5),
    PG::Integer  ("RowCount",          &TCustomGrid::RowCount,          &TCustomGrid::SetRowCount,          5),
    PG::Integer  ("FixedCols",         &TCustomGrid::FixedCols,         &TCustomGrid::SetFixedCols,         1),
    PG::Integer  ("FixedRows",         &TCustomGrid::FixedRows,         &TCustomGrid::SetFixedRows,         1),
    PG::Integer  ("DefaultColWidth",   &TCustomGrid::DefaultColWidth,   &TCustomGrid::SetDefaultColWidth,   64),
    PG::Integer  ("DefaultRowHeight",  &TCustomGrid::DefaultRowHeight,  &TCustomGrid::SetDefaultRowHeight,  24),
    PG::Integer  ("GridLineWidth",     &TCustomGrid::GridLineWidth,     &TCustomGrid::SetGridLineWidth,     1),
    PG::Set      ("Options",           GridOptionNames,
                                       &TCustomGrid::Options,           &TCustomGrid::SetOptions,           DefaultGridOptions),
    PG::Enum     ("ScrollBars",        ScrollStyleNames,
                                       &TCustomGrid::ScrollBars,        &TCustomGrid::SetScrollBars,        ssBoth),
    PG::Integer  ("FixedColor",        &TCustomGrid::FixedColor,        &TCustomGrid::SetFixedColor,        clBtnFace),
    PG::Boolean  ("DefaultDrawing",    &TCustomGrid::DefaultDrawing,    &TCustomGrid::SetDefaultDrawing,    true),
    PG::Enum     ("BorderStyle",       BorderStyleNames,
                                       &TCustomGrid::BorderStyle,       &TCustomGrid::SetBorderStyle,       bsSingle),
    };
}

// The abstract grid is registered with no published properties; only the descendants publish the
// list.
const TClassRegistrar<TCustomGrid> customGridRegistrar({});
using PD = TPublish<TDrawGrid>;
// TDrawGrid and TStringGrid publish the same list: the grid properties followed by the draw grid's
// events.
std::vector<TPropInfo> DrawGridProperties()
{
    std::vector<TPropInfo> list = GridProperties();
    list.push_back(PD::Event("OnDrawCell",      &TDrawGrid::OnDrawCell));
    list.push_back(PD::Event("OnSelectCell",    &TDrawGrid::OnSelectCell));
    list.push_back(PD::Event("OnColumnMoved",   &TDrawGrid::OnColumnMoved));
    list.push_back(PD::Event("OnRowMoved",      &TDrawGrid::OnRowMoved));
    list.push_back(PD::Event("OnTopLeftChanged",&TDrawGrid::OnTopLeftChanged));
    list.push_back(PD::Event("OnGetEditText",   &TDrawGrid::OnGetEditText));
    list.push_back(PD::Event("OnSetEditText",   &TDrawGrid::OnSetEditText));
    return list;
}
const TClassRegistrar<TDrawGrid> drawGridRegistrar(DrawGridProperties());
const TClassRegistrar<TStringGrid> stringGridRegistrar(DrawGridProperties());

} // namespace
// clang-format on

namespace
{

// ColBorderAt compares with <=, so a border at x=100 is grabbed anywhere from 97 to 103.
constexpr int SizingMargin = 3; // pixels either side of a column border that start sizing
// The smallest width a mouse drag can give a column; SetColWidths itself allows 0.
constexpr int MinColWidth = 1;

// Tab and Shift+Tab reach the grid and its editor as keys when the grid
// takes tabs; Qt would otherwise move the focus before anyone sees them.
class TTabKeyFilter : public QObject
{
public:
    // The filter is parented to the grid's widget, so Qt deletes it with that widget.
    explicit TTabKeyFilter(TCustomGrid *grid, QObject *parent)
        : QObject(parent)
        , grid_(grid)
    {
    }
    // Accepting ShortcutOverride tells Qt the widget wants the key, so the Tab arrives as a
    // KeyPress, which is then handed to the watched control's key handling and swallowed so Qt
    // never moves the focus with it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return false;
        // Without goTabs, or with Ctrl held, Tab keeps its usual meaning of moving the focus.
        if (!grid_ || !grid_->Options().Contains(goTabs) || (key->modifiers() & Qt::ControlModifier))
            return false;
        if (event->type() == QEvent::ShortcutOverride)
            return event->accept(), true;
        // The watched object is the widget of the grid, of its editor, or of a control given to
        // TakeTabsOf; only a widget linked to a control can receive the key.
        auto *link = dynamic_cast<TWidgetLink *>(watched);
        if (!link || !link->control)
            return false;
        // The link's current event is swapped for this one while the key is dispatched and put
        // back afterwards, so code run by the key handler sees the Tab as the current event and an
        // outer dispatch gets its own event back.
        TDispatchDepth depth;
        QEvent *saved = std::exchange(link->current, event);
        GuardedCall(link->control, [&] { TQtBoundary::KeyPress(*link, key); });
        link->current = saved;
        return true;
    }
    TCustomGrid *grid_;
};

} // namespace

// The grid's whole state. current, anchor and topLeft are always kept inside the scrolling range
// [fixed, count-1] by the setters.
struct TCustomGrid::GridImpl {
    int colCount = 5, rowCount = 5, fixedCols = 1, fixedRows = 1;
    int defaultColWidth = 64, defaultRowHeight = 24, gridLineWidth = 1;
    // Empty means every column or row has the default size; the first per-index change fills the
    // vector to the full count, and count changes then resize it with the default.
    std::vector<int> colWidths, rowHeights; // empty: all default
    // Empty means every column is a tab stop; SetTabStops fills it to colCount on first use.
    std::vector<bool> tabStops; // empty: all on
    TGridOptions options = DefaultGridOptions;
    TScrollStyle scrollBars = ssBoth;
    TColor fixedColor = clBtnFace;
    bool defaultDrawing = true;
    TBorderStyle borderStyle = bsSingle;

    // (1,1) is the first scrolling cell for the default of one fixed column and one fixed row.
    TGridCoord current { 1, 1 };
    // The other corner of the range selection; equal to current when nothing more than one cell is
    // selected.
    TGridCoord anchor { 1, 1 };
    // The first scrolling column and row shown after the fixed ones.
    TGridCoord topLeft { 1, 1 };

    TInplaceEdit *editor = nullptr;
    // Whether the user asked for the editor; ShowEditor and HideEditor set it, CanEditShow reads
    // it.
    bool editorMode = false;

    TGridState state = gsNormal;
    // Mouse column sizing: the column, the mouse x at the press, and the column's width then.
    // sizingStartX also serves column moving as its drag origin.
    int sizingCol = -1, sizingStartX = 0, sizingStartWidth = 0;
    // Column being dragged by its header and the column it would land on; moved turns true once
    // the mouse has gone more than 2 pixels.
    int moveFrom = -1, moveTo = -1;
    bool moved = false;

    QScrollBar *vbar = nullptr;
    QScrollBar *hbar = nullptr;
    // Set by SetVertScrollRange; UpdateScrollBars and SyncScrollBars use it only when ScrollBars
    // does not include the vertical bar.
    bool ownVert = false; // a descendant drives the vertical bar
    int ownVertMin = 0, ownVertMax = 0, ownVertPos = 0;
    // Guards UpdateScrollBars against re-entry while it changes bar visibility and geometry.
    bool updatingBars = false;
    bool thumbLetGo = false; // a thumb's release by the mouse is being handled
    TTabKeyFilter *tabFilter = nullptr;

    // Any index outside the stored vector, including a negative one, reads as the default width.
    int ColWidth(int col) const
    {
        return col >= 0 && col < static_cast<int>(colWidths.size()) ? colWidths[col] : defaultColWidth;
    }
    int RowHeight(int row) const
    {
        return row >= 0 && row < static_cast<int>(rowHeights.size()) ? rowHeights[row] : defaultRowHeight;
    }
};

// ---- TInplaceEdit ---------------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TComponent *owner)
    : TCustomEdit(owner)
    , grid_(dynamic_cast<TCustomGrid *>(owner))
{
    // The editor starts hidden, borderless and out of the tab order; the grid places and shows it
    // over the current cell.
    SetBorderStyle(bsNone);
    SetParentCtl3D(false);
    SetCtl3D(false);
    SetTabStop(false);
    SetVisible(false);
}

TInplaceEdit::~TInplaceEdit()
{
    // Clears the grid's pointer so the grid does not reach a destroyed editor; the grid's
    // destructor does the same the other way round.
    if (grid_ && grid_->g->editor == this)
        grid_->g->editor = nullptr;
}

void TInplaceEdit::CreateParams(TCreateParams &params)
{
    TCustomEdit::CreateParams(params);
    params.Style &= ~WS_BORDER;
}

void TInplaceEdit::CreateWnd()
{
    TCustomEdit::CreateWnd();
    // With the filter on its widget, a Tab typed in the editor reaches KeyDown below instead of
    // moving the focus, when the grid takes tabs.
    if (grid_ && grid_->g->tabFilter)
        if (QWidget *widget = TQtBoundary::Widget(this))
            widget->installEventFilter(grid_->g->tabFilter);
}

bool TInplaceEdit::WantsKey(uint16_t key) const
{
    // Return and Escape come to the editor's key handlers instead of being taken by the form.
    return key == VK_RETURN || key == VK_ESCAPE;
}

// Reparents to the grid only when needed, then places the editor exactly over the cell rectangle
// and shows it.
void TInplaceEdit::Move(const TRect &rect)
{
    if (!grid_)
        return;
    if (Parent() != grid_)
        SetParent(grid_);
    SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    SetVisible(true);
}

void TInplaceEdit::Hide()
{
    SetVisible(false);
}

bool TInplaceEdit::Visible() const
{
    return TControl::Visible();
}

// Takes the focus only while shown and focusable, so the grid can call it without checking.
void TInplaceEdit::SetFocus()
{
    if (TControl::Visible() && CanFocus())
        TCustomEdit::SetFocus();
}

// updating_ stops Change from writing the freshly loaded text back into the cell through
// SetEditText; Modified is cleared so the loaded text does not count as an edit.
void TInplaceEdit::UpdateContents()
{
    if (!grid_)
        return;
    updating_ = true;
    SetMaxLength(grid_->GetEditLimit());
    SetText(grid_->GetEditText(grid_->Col(), grid_->Row()));
    SetModified(false);
    updating_ = false;
}

// Leaves the caret after the last character with nothing selected.
void TInplaceEdit::Deselect()
{
    SetSelStart(GetTextLen());
    SetSelLength(0);
}

// Navigation keys are handed to the grid and zeroed so the edit does not act on them too.
// Left/Home go to the grid only when the caret is at the start with nothing selected, or all text
// is selected; with "abc" and the caret after "b" Left moves the caret, at position 0 it moves the
// grid to the previous column.
void TInplaceEdit::KeyDown(uint16_t &key, TShiftState shift)
{
    auto toGrid = [&] {
        grid_->KeyDown(key, shift);
        key = 0;
    };
    // Also true for empty text, where both lengths are 0.
    auto wholeSelected = [&] { return SelLength() == GetTextLen(); };
    if (grid_) {
        switch (key) {
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_ESCAPE:
            toGrid();
            break;
        // Only a bare Insert goes to the grid; Shift+Insert and Ctrl+Insert stay with the edit for
        // the clipboard.
        case VK_INSERT:
            if (shift.Empty())
                toGrid();
            break;
        case VK_LEFT:
        case VK_HOME:
            if ((SelStart() == 0 && SelLength() == 0) || wholeSelected())
                toGrid();
            break;
        case VK_RIGHT:
        case VK_END:
            if ((SelStart() == GetTextLen() && SelLength() == 0) || wholeSelected())
                toGrid();
            break;
        // Tab goes to the grid's column stepping unless Alt is held.
        case VK_TAB:
            if (!shift.Contains(ssAlt))
                toGrid();
            break;
        // Ctrl+Delete goes to the grid; a plain Delete is dropped when the grid refuses changes,
        // so the text cannot shrink.
        case VK_DELETE:
            if (shift.Contains(ssCtrl))
                toGrid();
            else if (!grid_->CanEditModify())
                key = 0;
            break;
        default:
            break;
        }
    }
    if (key != 0)
        TCustomEdit::KeyDown(key, shift);
}

// The grid sees each character first: for Enter without goAlwaysShowEditor it hides the editor and
// zeroes the key, so case 13 below runs only with goAlwaysShowEditor.
void TInplaceEdit::KeyPress(char32_t &key)
{
    if (!grid_)
        return TCustomEdit::KeyPress(key);
    grid_->KeyPress(key);
    // A printable character the grid refuses is dropped with a beep; 127 (DEL) is not treated as
    // printable.
    if (key >= 32 && key != 127 && !grid_->CanEditAcceptKey(key)) {
        key = 0;
        MessageBeep(0);
    }
    switch (key) {
    // Tab and Escape characters never reach the edit; the grid has already acted on their
    // key-down.
    case 9:
    case 27:
        key = 0;
        break;
    // Enter switches between all text selected and the caret at the end with no selection.
    case 13:
        if (SelStart() == 0 && SelLength() == GetTextLen())
            Deselect();
        else
            SelectAll();
        key = 0;
        break;
    // Backspace and the control characters of Ctrl+V and Ctrl+X change the text, so they are
    // dropped when the grid refuses changes.
    case 8:
    case 22:
    case 24:
        if (!grid_->CanEditModify())
            key = 0;
        break;
    default:
        // Any other printable character is dropped the same way; control characters pass through.
        if (key >= 32 && !grid_->CanEditModify())
            key = 0;
        break;
    }
    if (key != 0)
        TCustomEdit::KeyPress(key);
}

void TInplaceEdit::KeyUp(uint16_t &key, TShiftState shift)
{
    TCustomEdit::KeyUp(key, shift);
}

void TInplaceEdit::WMChar(TMessage &message)
{
    TCustomEdit::WMChar(message);
}

// Paste is taken out of the normal dispatch so it can be refused when the grid forbids changes.
void TInplaceEdit::Dispatch(TMessage &message)
{
    if (message.Msg == WM_PASTE)
        return WMPaste(message);
    TCustomEdit::Dispatch(message);
}

void TInplaceEdit::WMPaste(TMessage &message)
{
    if (grid_ && !grid_->CanEditModify())
        return;
    TCustomEdit::Dispatch(message);
}

void TInplaceEdit::Change()
{
    // The grid takes the text before OnChange: a handler that moves the
    // focus away makes the grid write the cell now, not its stale text.
    if (grid_ && !updating_)
        grid_->SetEditText(grid_->Col(), grid_->Row(), Text());
    TCustomEdit::Change();
}

// When the focus goes from the editor back to the grid itself, as HideEditor does, no CM_EXIT is
// sent.
void TInplaceEdit::DoExit()
{
    TCustomEdit::DoExit();
    // The focus left the grid altogether: the grid's own exit handling runs.
    if (grid_ && !grid_->Focused() && FindControl(GetFocus()) != grid_)
        grid_->Perform(CM_EXIT, 0, 0);
}

// ---- TCustomGrid: size and geometry -----------------------------------------------------------

TCustomGrid::TCustomGrid(TComponent *owner)
    : TCustomControl(owner)
    , g(std::make_unique<GridImpl>())
{
    // A new grid is 320 by 120, in the window colour, and a tab stop.
    SetBounds(0, 0, 320, 120);
    SetColor(clWindow);
    SetParentColor(false);
    SetTabStop(true);
}

TCustomGrid::~TCustomGrid()
{
    // Detaches the editor so its destructor does not reach this grid.
    if (g->editor)
        g->editor->grid_ = nullptr;
}

int TCustomGrid::ColCount() const { return g->colCount; }
int TCustomGrid::RowCount() const { return g->rowCount; }
int TCustomGrid::FixedCols() const { return g->fixedCols; }
int TCustomGrid::FixedRows() const { return g->fixedRows; }

// A count below 1 becomes 1, and fixed columns drop to count-1 so at least one scrolling column
// remains; with 5 columns and 1 fixed, SetColCount(1) leaves 0 fixed and clamps current, anchor
// and topLeft to column 0. SizeChanged gets the old counts after the new ones are stored, which
// lets TStringGrid refit its cells.
void TCustomGrid::SetColCount(int count)
{
    count = std::max(count, 1);
    if (count == g->colCount)
        return;
    int oldCols = g->colCount;
    g->colCount = count;
    if (g->fixedCols >= count)
        g->fixedCols = count - 1;
    // Per-column vectors grow with defaults or are cut, but only once they exist.
    if (!g->colWidths.empty())
        g->colWidths.resize(count, g->defaultColWidth);
    if (!g->tabStops.empty())
        g->tabStops.resize(count, true);
    g->current.X = std::clamp(g->current.X, g->fixedCols, count - 1);
    g->anchor.X = std::clamp(g->anchor.X, g->fixedCols, count - 1);
    g->topLeft.X = std::clamp(g->topLeft.X, g->fixedCols, count - 1);
    SizeChanged(oldCols, g->rowCount);
    UpdateEdit();
    Invalidate();
}

// Mirrors SetColCount for rows; there are no per-row tab stops.
void TCustomGrid::SetRowCount(int count)
{
    count = std::max(count, 1);
    if (count == g->rowCount)
        return;
    int oldRows = g->rowCount;
    g->rowCount = count;
    if (g->fixedRows >= count)
        g->fixedRows = count - 1;
    if (!g->rowHeights.empty())
        g->rowHeights.resize(count, g->defaultRowHeight);
    g->current.Y = std::clamp(g->current.Y, g->fixedRows, count - 1);
    g->anchor.Y = std::clamp(g->anchor.Y, g->fixedRows, count - 1);
    g->topLeft.Y = std::clamp(g->topLeft.Y, g->fixedRows, count - 1);
    SizeChanged(g->colCount, oldRows);
    UpdateEdit();
    Invalidate();
}

// Throws instead of clamping; positions are only raised to the first scrolling column, never
// lowered, so lowering the count leaves them where they are.
void TCustomGrid::SetFixedCols(int count)
{
    if (count < 0 || count >= g->colCount)
        throw EInvalidGridOperation("Fixed column count must be less than column count");
    g->fixedCols = count;
    g->current.X = std::max(g->current.X, count);
    g->anchor.X = std::max(g->anchor.X, count);
    g->topLeft.X = std::max(g->topLeft.X, count);
    UpdateEdit();
    Invalidate();
}

// Same rule as SetFixedCols, for rows.
void TCustomGrid::SetFixedRows(int count)
{
    if (count < 0 || count >= g->rowCount)
        throw EInvalidGridOperation("Fixed row count must be less than row count");
    g->fixedRows = count;
    g->current.Y = std::max(g->current.Y, count);
    g->anchor.Y = std::max(g->anchor.Y, count);
    g->topLeft.Y = std::max(g->topLeft.Y, count);
    UpdateEdit();
    Invalidate();
}

int TCustomGrid::DefaultColWidth() const { return g->defaultColWidth; }
int TCustomGrid::DefaultRowHeight() const { return g->defaultRowHeight; }

// A negative width is stored as 0, and every per-column width is dropped so all columns take the
// new default.
void TCustomGrid::SetDefaultColWidth(int width)
{
    g->defaultColWidth = std::max(width, 0);
    g->colWidths.clear();
    ColWidthsChanged();
    Invalidate();
}

// Same as SetDefaultColWidth, for rows.
void TCustomGrid::SetDefaultRowHeight(int height)
{
    g->defaultRowHeight = std::max(height, 0);
    g->rowHeights.clear();
    RowHeightsChanged();
    Invalidate();
}

int TCustomGrid::ColWidths(int col) const { return g->ColWidth(col); }
int TCustomGrid::RowHeights(int row) const { return g->RowHeight(row); }

// An index outside the grid is ignored. The first call fills the vector with the default for every
// column; a negative width is stored as 0.
void TCustomGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= g->colCount)
        return;
    if (g->colWidths.empty())
        g->colWidths.assign(g->colCount, g->defaultColWidth);
    if (g->colWidths[col] == width)
        return;
    g->colWidths[col] = std::max(width, 0);
    ColWidthsChanged();
    Invalidate();
}

// Same rules as SetColWidths, for rows.
void TCustomGrid::SetRowHeights(int row, int height)
{
    if (row < 0 || row >= g->rowCount)
        return;
    if (g->rowHeights.empty())
        g->rowHeights.assign(g->rowCount, g->defaultRowHeight);
    if (g->rowHeights[row] == height)
        return;
    g->rowHeights[row] = std::max(height, 0);
    RowHeightsChanged();
    Invalidate();
}

int TCustomGrid::GridLineWidth() const { return g->gridLineWidth; }
void TCustomGrid::SetGridLineWidth(int width)
{
    // A width of 0 hides grid lines: Paint draws none and Axis leaves no gap between cells.
    g->gridLineWidth = std::max(width, 0);
    Invalidate();
}

// Columns outside the stored vector, including all columns while it is empty, are tab stops.
bool TCustomGrid::TabStops(int col) const
{
    return col < 0 || col >= static_cast<int>(g->tabStops.size()) || g->tabStops[col];
}

// Indexes outside the grid are ignored; the change shows at the next Tab press without repainting.
void TCustomGrid::SetTabStops(int col, bool tabStop)
{
    if (col < 0 || col >= g->colCount)
        return;
    if (g->tabStops.empty())
        g->tabStops.assign(g->colCount, true);
    g->tabStops[col] = tabStop;
}

TGridOptions TCustomGrid::Options() const { return g->options; }
// goRowSelect excludes goAlwaysShowEditor. Dropping goEditing hides the editor, and turning on row
// select collapses any range to the current cell.
void TCustomGrid::SetOptions(TGridOptions options)
{
    if (options == g->options)
        return;
    if (options.Contains(goRowSelect))
        options.Exclude(goAlwaysShowEditor);
    g->options = options;
    if (!options.Contains(goEditing))
        HideEditor();
    if (options.Contains(goRowSelect))
        g->anchor = g->current;
    UpdateEdit();
    Invalidate();
}

TScrollStyle TCustomGrid::ScrollBars() const { return g->scrollBars; }
// Only stored here; UpdateScrollBars reads it at the next paint, and CreateParams reads it when
// the window is created.
void TCustomGrid::SetScrollBars(TScrollStyle scrollBars)
{
    g->scrollBars = scrollBars;
    Invalidate();
}

TColor TCustomGrid::FixedColor() const { return g->fixedColor; }
void TCustomGrid::SetFixedColor(TColor color)
{
    g->fixedColor = color;
    Invalidate();
}

bool TCustomGrid::DefaultDrawing() const { return g->defaultDrawing; }
void TCustomGrid::SetDefaultDrawing(bool defaultDrawing)
{
    g->defaultDrawing = defaultDrawing;
    Invalidate();
}

TBorderStyle TCustomGrid::BorderStyle() const { return g->borderStyle; }
// Any style other than bsNone is stored as bsSingle.
void TCustomGrid::SetBorderStyle(TBorderStyle style)
{
    g->borderStyle = style == bsNone ? bsNone : bsSingle;
    Invalidate();
}

TInplaceEdit *TCustomGrid::InplaceEditor() const { return g->editor; }
TGridState TCustomGrid::GridState() const { return g->state; }

// A single border takes 2 pixels each side, the two 1-pixel rings Paint draws, and a visible bar
// takes its own width or height. A 320x120 grid with a single border and a 16-pixel vertical bar
// gives {2, 2, 302, 118}. Right and Bottom never go below Left and Top.
TRect TCustomGrid::ClientRect() const
{
    int border = g->borderStyle == bsSingle ? 2 : 0;
    TRect r { border, border, Width() - border, Height() - border };
    if (g->vbar && g->vbar->isVisible())
        r.Right -= g->vbar->width();
    if (g->hbar && g->hbar->isVisible())
        r.Bottom -= g->hbar->height();
    r.Right = std::max(r.Right, r.Left);
    r.Bottom = std::max(r.Bottom, r.Top);
    return r;
}

namespace
{
// Where the cells of one axis lie: the fixed ones first, then the scrolling
// ones from the first visible one; answers the start of index or -1.
struct Axis {
    // count cells on the axis, fixed of them first, first is the first scrolling one shown, origin
    // and limit are the pixel range (limit exclusive), line is the gap after every cell, extent
    // gives a cell's size.
    int count, fixed, first, origin, limit, line;
    std::function<int(int)> extent;
    int Start(int index) const
    {
        int pos = origin;
        if (index < fixed) {
            for (int i = 0; i < index; ++i)
                pos += extent(i) + line;
            return pos;
        }
        for (int i = 0; i < fixed; ++i)
            pos += extent(i) + line;
        if (index < first)
            return -1;
        for (int i = first; i < index; ++i) {
            pos += extent(i) + line;
            if (pos >= limit)
                return -1;
        }
        return pos < limit ? pos : -1;
    }
    // A pixel on the line after a cell belongs to that cell. With the numbers above, 66 gives 0
    // and 67 gives 3; a pixel before origin or at or past limit gives -1.
    int At(int p) const
    {
        int pos = origin;
        if (p < origin)
            return -1;
        for (int i = 0; i < fixed; ++i) {
            pos += extent(i) + line;
            if (p < pos)
                return i;
        }
        for (int i = first; i < count && pos < limit; ++i) {
            pos += extent(i) + line;
            if (p < pos)
                return p < limit ? i : -1;
        }
        return -1;
    }
    // Cells from first that fit whole before limit (at least one).
    int FullyVisible() const
    {
        int pos = origin;
        for (int i = 0; i < fixed; ++i)
            pos += extent(i) + line;
        int n = 0;
        for (int i = first; i < count; ++i) {
            pos += extent(i) + line;
            if (pos > limit + line)
                break;
            ++n;
        }
        return std::max(n, 1);
    }
};
} // namespace

// The line width counts if either the fixed or the scrolling vertical lines are on, so both kinds
// of cell keep the same spacing. The extent lambda keeps a reference to g, so an Axis must not
// outlive the GridImpl.
static Axis ColAxis(const TCustomGrid::GridImpl &g, const TRect &client)
{
    int line = g.options.Contains(goVertLine) || g.options.Contains(goFixedVertLine) ? g.gridLineWidth : 0;
    return { g.colCount, g.fixedCols, g.topLeft.X, client.Left, client.Right, line,
        [&g](int i) { return g.ColWidth(i); } };
}
// Rows counterpart of ColAxis, using the horizontal line options.
static Axis RowAxis(const TCustomGrid::GridImpl &g, const TRect &client)
{
    int line = g.options.Contains(goHorzLine) || g.options.Contains(goFixedHorzLine) ? g.gridLineWidth : 0;
    return { g.rowCount, g.fixedRows, g.topLeft.Y, client.Top, client.Bottom, line,
        [&g](int i) { return g.RowHeight(i); } };
}

// Empty for an index outside the grid or a cell not on screen. The rectangle excludes the grid
// line and is cut at the client's right and bottom, so a half-shown last column is narrower than
// its width.
TRect TCustomGrid::CellRect(int col, int row) const
{
    if (col < 0 || row < 0 || col >= g->colCount || row >= g->rowCount)
        return {};
    TRect client = ClientRect();
    int x = ColAxis(*g, client).Start(col);
    int y = RowAxis(*g, client).Start(row);
    if (x < 0 || y < 0)
        return {};
    TRect r { x, y, std::min(x + g->ColWidth(col), client.Right), std::min(y + g->RowHeight(row), client.Bottom) };
    return r;
}

// Both parts become -1 as soon as either axis misses, so callers test only one part.
TGridCoord TCustomGrid::MouseCoord(int x, int y) const
{
    TRect client = ClientRect();
    TGridCoord c { ColAxis(*g, client).At(x), RowAxis(*g, client).At(y) };
    if (c.X < 0 || c.Y < 0)
        c = { -1, -1 };
    return c;
}

void TCustomGrid::MouseToCell(int x, int y, int &col, int &row) const
{
    TGridCoord c = MouseCoord(x, y);
    col = c.X, row = c.Y;
}

// Capped at the cells left from topLeft, so it never counts columns past the last one.
int TCustomGrid::VisibleColCount() const
{
    return std::min(ColAxis(*g, ClientRect()).FullyVisible(), g->colCount - g->topLeft.X);
}

int TCustomGrid::VisibleRowCount() const
{
    return std::min(RowAxis(*g, ClientRect()).FullyVisible(), g->rowCount - g->topLeft.Y);
}

// Sizing borders are found only in the header band of fixed rows, and never when there are no
// fixed rows. The first column, fixed ones included, whose right edge lies within SizingMargin of
// x wins.
bool TCustomGrid::ColBorderAt(int x, int y, int &col) const
{
    TRect client = ClientRect();
    Axis rows = RowAxis(*g, client);
    int fixedBottom = rows.Start(g->fixedRows > 0 ? g->fixedRows - 1 : 0);
    if (g->fixedRows == 0 || fixedBottom < 0 || y >= fixedBottom + g->RowHeight(g->fixedRows - 1))
        return false;
    Axis cols = ColAxis(*g, client);
    for (int c = 0; c < g->colCount; ++c) {
        int start = cols.Start(c);
        if (start < 0)
            continue;
        int right = start + g->ColWidth(c);
        if (std::abs(x - right) <= SizingMargin) {
            col = c;
            return true;
        }
    }
    return false;
}

// ---- Current cell and scrolling -------------------------------------------------------------

int TCustomGrid::Col() const { return g->current.X; }
int TCustomGrid::Row() const { return g->current.Y; }
// Setting Col or Row moves the anchor too, collapsing any range, and scrolls the cell into view.
void TCustomGrid::SetCol(int col) { FocusCell(col, g->current.Y, true); }
void TCustomGrid::SetRow(int row) { FocusCell(g->current.X, row, true); }

// The rectangle spanned by anchor and current, whichever way round: anchor (3,2) and current (1,4)
// give {1,2,3,4}. Row select widens it to every scrolling column.
TGridRect TCustomGrid::Selection() const
{
    TGridCoord a = g->anchor, c = g->current;
    TGridRect r { std::min(a.X, c.X), std::min(a.Y, c.Y), std::max(a.X, c.X), std::max(a.Y, c.Y) };
    if (g->options.Contains(goRowSelect))
        r.Left = g->fixedCols, r.Right = g->colCount - 1;
    return r;
}

// Left/Top become the anchor and Right/Bottom the current cell as given, without clamping,
// SelectCell or moving the editor.
void TCustomGrid::SetSelection(const TGridRect &selection)
{
    g->anchor = { selection.Left, selection.Top };
    g->current = { selection.Right, selection.Bottom };
    Invalidate();
}

int TCustomGrid::LeftCol() const { return g->topLeft.X; }
int TCustomGrid::TopRow() const { return g->topLeft.Y; }

// Clamped to the scrolling columns, not to MaxTopLeft; the scroll handlers clamp to MaxTopLeft
// before calling this.
void TCustomGrid::SetLeftCol(int col)
{
    col = std::clamp(col, g->fixedCols, g->colCount - 1);
    if (col == g->topLeft.X)
        return;
    int dx = col - g->topLeft.X;
    g->topLeft.X = col;
    ScrollData(dx, 0);
    TopLeftChanged();
}

void TCustomGrid::SetTopRow(int row)
{
    row = std::clamp(row, g->fixedRows, g->rowCount - 1);
    if (row == g->topLeft.Y)
        return;
    int dy = row - g->topLeft.Y;
    g->topLeft.Y = row;
    ScrollData(0, dy);
    TopLeftChanged();
}

// Repaints everything and moves the editor; the base grid does not use the deltas.
void TCustomGrid::ScrollData(int, int)
{
    Invalidate();
    UpdateEdit();
}

// The base grid lets every cell become current; TDrawGrid asks OnSelectCell.
bool TCustomGrid::SelectCell(int, int)
{
    return true;
}

void TCustomGrid::FocusCell(int col, int row, bool moveAnchor)
{
    MoveColRow(col, row, moveAnchor, true);
}

// Clamped into the scrolling cells first. A SelectCell veto leaves current, anchor, scrolling and
// the editor unchanged. A move to another cell hides the editor before the cell changes.
void TCustomGrid::MoveColRow(int col, int row, bool moveAnchor, bool show)
{
    col = std::clamp(col, g->fixedCols, g->colCount - 1);
    row = std::clamp(row, g->fixedRows, g->rowCount - 1);
    if (!SelectCell(col, row))
        return;
    bool changed = col != g->current.X || row != g->current.Y;
    if (changed)
        HideEditor();
    InvalidateCell(g->current.X, g->current.Y);
    if (g->options.Contains(goRowSelect))
        InvalidateRow(g->current.Y);
    g->current = { col, row };
    // The anchor stays put only when a range is being extended: moveAnchor false, goRangeSelect on
    // and row select off. A change of the selected area repaints the whole grid.
    if (moveAnchor || !g->options.Contains(goRangeSelect) || g->options.Contains(goRowSelect)) {
        if (!(g->anchor == g->current))
            Invalidate();
        g->anchor = g->current;
    } else {
        Invalidate();
    }
    // Scrolling up or left jumps straight to the cell; scrolling down or right advances topLeft
    // one step at a time until the cell fits whole. With topLeft.Y 1, four rows fitting and row 7,
    // tl goes 1, 2, 3, 4 and stops since 4+4 > 7.
    if (show) {
        // Scroll so that the current cell is fully visible.
        TGridCoord tl = g->topLeft;
        if (row < g->topLeft.Y)
            tl.Y = row;
        else
            while (tl.Y < row) {
                Axis rows = RowAxis(*g, ClientRect());
                rows.first = tl.Y;
                if (tl.Y + rows.FullyVisible() > row)
                    break;
                ++tl.Y;
            }
        if (col < g->topLeft.X)
            tl.X = col;
        else
            while (tl.X < col) {
                Axis cols = ColAxis(*g, ClientRect());
                cols.first = tl.X;
                if (tl.X + cols.FullyVisible() > col)
                    break;
                ++tl.X;
            }
        // ScrollData and TopLeftChanged run only when topLeft really changed.
        if (!(tl == g->topLeft)) {
            int dx = tl.X - g->topLeft.X, dy = tl.Y - g->topLeft.Y;
            g->topLeft = tl;
            ScrollData(dx, dy);
            TopLeftChanged();
        }
    }
    InvalidateCell(col, row);
    if (g->options.Contains(goRowSelect))
        InvalidateRow(row);
    // A move to another cell has already hidden the editor, so this only repositions an editor
    // still shown on the same cell.
    UpdateEdit();
}

void TCustomGrid::TopLeftChanged()
{
    // TDrawGrid extends this to raise OnTopLeftChanged.
    UpdateEdit();
}

// The base grid does nothing on these; TStringGrid refits and reorders its cells, TDrawGrid raises
// events.
void TCustomGrid::SizeChanged(int, int) { }
void TCustomGrid::ColWidthsChanged() { UpdateEdit(); }
void TCustomGrid::RowHeightsChanged() { UpdateEdit(); }
void TCustomGrid::ColumnMoved(int, int) { }
void TCustomGrid::RowMoved(int, int) { }
void TCustomGrid::TimedScroll(int) { }

// Removing at fromIndex and inserting at toIndex shifts the columns in between by one. Moving 1 to
// 3 sends current 1 to 3, 2 to 1 and 3 to 2. topLeft is left as it is. ColumnMoved runs after
// widths and tab stops are rotated.
void TCustomGrid::MoveColumn(int fromIndex, int toIndex)
{
    if (fromIndex == toIndex || fromIndex < 0 || toIndex < 0 || fromIndex >= g->colCount || toIndex >= g->colCount)
        return;
    // Used only for the widths; the tab stops are rotated by hand because indexing a vector<bool>
    // yields a proxy into the vector, which auto would keep across the erase.
    auto rotate = [&](auto &v) {
        if (v.empty())
            return;
        auto item = v[fromIndex];
        v.erase(v.begin() + fromIndex);
        v.insert(v.begin() + toIndex, item);
    };
    rotate(g->colWidths);
    if (!g->tabStops.empty()) {
        bool stop = g->tabStops[fromIndex];
        g->tabStops.erase(g->tabStops.begin() + fromIndex);
        g->tabStops.insert(g->tabStops.begin() + toIndex, stop);
    }
    auto follow = [&](int &x) {
        if (x == fromIndex)
            x = toIndex;
        else if (fromIndex < toIndex && x > fromIndex && x <= toIndex)
            --x;
        else if (fromIndex > toIndex && x >= toIndex && x < fromIndex)
            ++x;
    };
    follow(g->current.X);
    follow(g->anchor.X);
    ColumnMoved(fromIndex, toIndex);
    Invalidate();
    UpdateEdit();
}

// Only row heights and the RowMoved hook follow a moved row; current and anchor keep their
// indexes.
void TCustomGrid::MoveRow(int fromIndex, int toIndex)
{
    if (fromIndex == toIndex || fromIndex < 0 || toIndex < 0 || fromIndex >= g->rowCount || toIndex >= g->rowCount)
        return;
    if (!g->rowHeights.empty()) {
        int h = g->rowHeights[fromIndex];
        g->rowHeights.erase(g->rowHeights.begin() + fromIndex);
        g->rowHeights.insert(g->rowHeights.begin() + toIndex, h);
    }
    RowMoved(fromIndex, toIndex);
    Invalidate();
    UpdateEdit();
}

// ---- Painting --------------------------------------------------------------------------------

void TCustomGrid::InvalidateRect(const TRect &rect)
{
    // Nothing to repaint for an empty rectangle, such as a cell off screen.
    if (rect.IsEmpty())
        return;
    // The cell and its lines, within the grid's own client area (footers
    // included), where painting stops too: past it lie the scroll bars,
    // which repaint themselves when they move.
    TRect area;
    // ClientRect is named explicitly so the base grid's client area is used even if a descendant's
    // is different.
    if (!IntersectRect(area, { rect.Left, rect.Top, rect.Right + g->gridLineWidth, rect.Bottom + g->gridLineWidth },
            TCustomGrid::ClientRect()))
        return;
    // Without a widget there is nothing on screen to repaint.
    if (QWidget *widget = TQtBoundary::Widget(this))
        widget->update(QRect(area.Left, area.Top, area.Width(), area.Height()));
}

void TCustomGrid::InvalidateCell(int col, int row)
{
    InvalidateRect(CellRect(col, row));
}

void TCustomGrid::InvalidateRow(int row)
{
    // The first shown cell of the row gives its vertical extent, then the rectangle is widened
    // across the whole client; a row off screen repaints nothing.
    TRect r = CellRect(g->fixedCols > 0 ? 0 : g->topLeft.X, row);
    if (r.IsEmpty())
        return;
    r.Left = ClientRect().Left;
    r.Right = ClientRect().Right;
    InvalidateRect(r);
}

void TCustomGrid::InvalidateCol(int col)
{
    // Same as InvalidateRow, across the client height.
    TRect r = CellRect(col, g->fixedRows > 0 ? 0 : g->topLeft.Y);
    if (r.IsEmpty())
        return;
    r.Top = ClientRect().Top;
    r.Bottom = ClientRect().Bottom;
    InvalidateRect(r);
}

// The base grid paints no contents; the cell background and lines are painted by Paint around this
// call.
void TCustomGrid::DrawCell(int, int, const TRect &, TGridDrawState) { }

void TCustomGrid::Paint()
{
    // Bars are updated first so ClientRect reflects their current visibility.
    UpdateScrollBars();
    TCanvas *canvas = Canvas();
    TRect client = ClientRect();
    TRect clip = canvas->ClipRect();
    if (g->borderStyle == bsSingle) {
        TRect frame { 0, 0, Width(), Height() };
        Frame3D(canvas, frame, clBtnShadow, clBtnHighlight, 1);
        // Two 1-pixel rings make the 2-pixel border that ClientRect leaves out.
        Frame3D(canvas, frame, cl3DDkShadow, cl3DLight, 1);
    }
    Axis cols = ColAxis(*g, client), rows = RowAxis(*g, client);
    // The editor holding the focus counts as the grid being focused, so the current cell keeps its
    // focused look while editing.
    bool focused = Focused() || (g->editor && g->editor->Focused());
    TGridRect sel = Selection();
    // The right and bottom pixels reached by cells, so the area beyond them can be filled
    // afterwards.
    int lastRight = client.Left, lastBottom = client.Top;

    auto drawRow = [&](int row, int y) {
        int h = g->RowHeight(row);
        auto drawCell = [&](int col, int x) {
            int w = g->ColWidth(col);
            TRect r { x, y, std::min(x + w, client.Right), std::min(y + h, client.Bottom) };
            lastRight = std::max(lastRight, std::min(x + w + cols.line, client.Right));
            TRect lines { r.Left, r.Top, r.Right + cols.line, r.Bottom + rows.line };
            TRect visible;
            // A cell whose rectangle with its lines misses the clip is skipped, and DrawCell is
            // not called for it.
            if (!IntersectRect(visible, lines, clip))
                return;
            // Fixed cells get only gdFixed. The current cell is gdFocused when focused; a selected
            // cell is gdSelected unless it is the focused current cell without goDrawFocusSelected
            // or row select, so an unfocused grid shows its current cell highlighted.
            bool fixed = col < g->fixedCols || row < g->fixedRows;
            TGridDrawState state;
            if (fixed)
                state.Include(gdFixed);
            else {
                bool isCurrent = col == g->current.X && row == g->current.Y;
                bool inSelection = col >= sel.Left && col <= sel.Right && row >= sel.Top && row <= sel.Bottom;
                if (isCurrent && focused)
                    state.Include(gdFocused);
                if (inSelection && (!isCurrent || g->options.Contains(goDrawFocusSelected)
                        || g->options.Contains(goRowSelect) || !focused))
                    state.Include(gdSelected);
            }
            canvas->SetFont(Font());
            canvas->Brush()->SetStyle(bsSolid);
            // With default drawing the background is filled before DrawCell in the fixed,
            // highlight or grid colour; without it only the brush colour is set and DrawCell
            // paints the whole cell.
            if (g->defaultDrawing) {
                if (fixed)
                    canvas->Brush()->SetColor(g->fixedColor);
                else if (state.Contains(gdSelected)) {
                    canvas->Brush()->SetColor(clHighlight);
                    canvas->Font()->SetColor(clHighlightText);
                } else
                    canvas->Brush()->SetColor(Color());
                canvas->FillRect(r);
            } else
                canvas->Brush()->SetColor(fixed ? g->fixedColor : Color());
            DrawCell(col, row, r, state);
            // A 3-D header cell gets a highlight line down its left and along its top.
            if (g->defaultDrawing && fixed && Ctl3D() && g->options.Contains(goFixedVertLine)
                && g->options.Contains(goFixedHorzLine)) {
                canvas->Pen()->SetColor(clBtnHighlight);
                canvas->MoveTo(r.Left, r.Bottom - 1);
                canvas->LineTo(r.Left, r.Top);
                canvas->LineTo(r.Right, r.Top);
            }
            // The focus rectangle is left out when editing is allowed or rows are selected, where
            // the editor or the row highlight show the cell.
            if (g->defaultDrawing && state.Contains(gdFocused) && !g->options.Contains(goEditing)
                && !g->options.Contains(goRowSelect))
                canvas->DrawFocusRect(r);
            // Lines are drawn after DrawCell, to the right of and below each cell, black for fixed
            // cells and silver for the rest, and are cut at the client edge.
            if (DrawsLines() && g->gridLineWidth > 0) {
                bool vert = g->options.Contains(fixed ? goFixedVertLine : goVertLine);
                bool horz = g->options.Contains(fixed ? goFixedHorzLine : goHorzLine);
                canvas->Brush()->SetColor(fixed ? clBlack : clSilver);
                if (vert && cols.line)
                    canvas->FillRect({ r.Right, r.Top, std::min(r.Right + cols.line, client.Right), r.Bottom + rows.line });
                if (horz && rows.line)
                    canvas->FillRect({ r.Left, r.Bottom, std::min(r.Right + cols.line, client.Right), std::min(r.Bottom + rows.line, client.Bottom) });
            }
        };
        // Fixed columns first, then scrolling ones from topLeft, stopping at the client's right
        // edge.
        int x = client.Left;
        for (int c = 0; c < g->fixedCols && x < client.Right; ++c) {
            drawCell(c, x);
            x += g->ColWidth(c) + cols.line;
        }
        for (int c = g->topLeft.X; c < g->colCount && x < client.Right; ++c) {
            drawCell(c, x);
            x += g->ColWidth(c) + cols.line;
        }
        lastBottom = std::max(lastBottom, std::min(y + h + rows.line, client.Bottom));
    };
    // Fixed rows first, then scrolling rows from topLeft, stopping at the client's bottom edge.
    int y = client.Top;
    for (int r = 0; r < g->fixedRows && y < client.Bottom; ++r) {
        drawRow(r, y);
        y += g->RowHeight(r) + rows.line;
    }
    for (int r = g->topLeft.Y; r < g->rowCount && y < client.Bottom; ++r) {
        drawRow(r, y);
        y += g->RowHeight(r) + rows.line;
    }
    // What lies beyond the last column and row shows the grid's colour.
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    if (lastRight < client.Right)
        canvas->FillRect({ lastRight, client.Top, client.Right, client.Bottom });
    if (lastBottom < client.Bottom)
        canvas->FillRect({ client.Left, lastBottom, lastRight, client.Bottom });
    // The square between two visible bars is painted in the button face colour.
    if (g->hbar && g->vbar && g->hbar->isVisible() && g->vbar->isVisible()) {
        canvas->Brush()->SetColor(clBtnFace);
        canvas->FillRect({ client.Right, client.Bottom, client.Right + g->vbar->width(), client.Bottom + g->hbar->height() });
    }
}

// The handle comes first because the tab filter is made with it. The filter on another control's
// widget makes Tab a key for that control whenever this grid takes tabs.
void TCustomGrid::TakeTabsOf(TWinControl *control)
{
    HandleNeeded();
    if (!control || !g->tabFilter)
        return;
    control->HandleNeeded();
    if (QWidget *widget = TQtBoundary::Widget(control))
        widget->installEventFilter(g->tabFilter);
}

// ---- Scroll bars -----------------------------------------------------------------------------

void TCustomGrid::CreateWindowHandle(const TCreateParams &params)
{
    // The filter and both bars are children of the grid's widget, which Qt deletes with it. Bars
    // start hidden and never take the focus, so clicking them leaves the focus on the grid or its
    // editor.
    TCustomControl::CreateWindowHandle(params);
    QWidget *widget = TQtBoundary::Widget(this);
    g->tabFilter = new TTabKeyFilter(this, widget);
    widget->installEventFilter(g->tabFilter);
    g->vbar = new QScrollBar(Qt::Vertical, widget);
    g->hbar = new QScrollBar(Qt::Horizontal, widget);
    g->vbar->hide();
    g->hbar->hide();
    g->vbar->setFocusPolicy(Qt::NoFocus);
    g->hbar->setFocusPolicy(Qt::NoFocus);
    auto *link = dynamic_cast<TWidgetLink *>(widget);
    auto connectBar = [&](QScrollBar *bar, uint32_t msg) {
        // Each slider action becomes the matching SB_ code and goes through Perform, so mouse
        // scrolling runs the same WMVScroll/WMHScroll as any other scroll message; other actions
        // are ignored.
        ConnectGuarded(*link, bar, &QAbstractSlider::actionTriggered, [this, bar, msg](int action) {
            uint32_t code = SB_ENDSCROLL;
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
            case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
            default: return;
            }
            // The slider position is the one the action proposes, which the message handler turns
            // into a top row or left column.
            int pos = bar->sliderPosition();
            Perform(msg, MakeLParam(static_cast<int>(code), pos), 0);
            // The grid decides where the thumb stands, not the slider's own step.
            if (code != SB_THUMBTRACK)
                SyncScrollBars();
        });
        // thumbLetGo is true only while the final SB_THUMBPOSITION message is handled, so a
        // handler can tell the thumb was just let go; the rollback clears it before the bars are
        // synced.
        ConnectGuarded(*link, bar, &QAbstractSlider::sliderReleased, [this, bar, msg] {
            {
                const QScopedValueRollback letGo(g->thumbLetGo, true);
                Perform(msg, MakeLParam(static_cast<int>(SB_THUMBPOSITION), bar->sliderPosition()), 0);
            }
            SyncScrollBars();
        });
    };
    connectBar(g->vbar, WM_VSCROLL);
    connectBar(g->hbar, WM_HSCROLL);
}

void TCustomGrid::CreateWnd()
{
    TCustomControl::CreateWnd();
    UpdateScrollBars();
}

// The scroll styles asked for are added to the window style.
void TCustomGrid::CreateParams(TCreateParams &params)
{
    TCustomControl::CreateParams(params);
    if (g->scrollBars == ssVertical || g->scrollBars == ssBoth)
        params.Style |= WS_VSCROLL;
    if (g->scrollBars == ssHorizontal || g->scrollBars == ssBoth)
        params.Style |= WS_HSCROLL;
}

// A descendant takes over the vertical bar, which it drives only while ScrollBars leaves it
// unmanaged. The position is clamped into the new range; a max below min counts as min, so (0, -5)
// puts the position at 0.
void TCustomGrid::SetVertScrollRange(int min, int max)
{
    g->ownVert = true;
    g->ownVertMin = min;
    g->ownVertMax = max;
    g->ownVertPos = std::clamp(g->ownVertPos, min, std::max(min, max));
    UpdateScrollBars();
}

// Not clamped here; the bar's setValue keeps the shown value within its range.
void TCustomGrid::SetVertScrollPos(int pos)
{
    g->ownVertPos = pos;
    SyncScrollBars();
}

bool TCustomGrid::ThumbLetGoByMouse() const
{
    return g->thumbLetGo;
}

// The descendant's position when it drives the bar, otherwise the bar's own value, or 0 before the
// bars exist.
int TCustomGrid::VertScrollPos() const
{
    return g->ownVert ? g->ownVertPos : (g->vbar ? g->vbar->value() : 0);
}

// Nothing to do before the window creates the bars.
void TCustomGrid::UpdateScrollBars()
{
    if (!g->vbar || g->updatingBars)
        return;
    g->updatingBars = true;
    bool managedV = g->scrollBars == ssVertical || g->scrollBars == ssBoth;
    bool managedH = g->scrollBars == ssHorizontal || g->scrollBars == ssBoth;
    // Twice: one bar taking room can make the other one needed.
    for (int pass = 0; pass < 2; ++pass) {
        bool showV = false, showH = false;
        if (managedV) {
            Axis rows = RowAxis(*g, ClientRect());
            rows.first = g->fixedRows;
            // Needed when the scrolling rows do not all fit counted from the first one, or the
            // grid is already scrolled: 10 rows, 1 fixed and 4 fitting shows the bar.
            showV = g->rowCount > g->fixedRows && rows.FullyVisible() < g->rowCount - g->fixedRows;
            showV = showV || g->topLeft.Y > g->fixedRows;
        } else if (g->ownVert)
            showV = g->ownVertMax > g->ownVertMin;
        if (managedH) {
            Axis cols = ColAxis(*g, ClientRect());
            cols.first = g->fixedCols;
            showH = g->colCount > g->fixedCols && cols.FullyVisible() < g->colCount - g->fixedCols;
            showH = showH || g->topLeft.X > g->fixedCols;
        }
        g->vbar->setVisible(showV);
        g->hbar->setVisible(showH);
    }
    // The vertical bar stands inside the right border and the horizontal one inside the bottom
    // border; each is shortened by the other's size so the corner stays free for Paint.
    int border = g->borderStyle == bsSingle ? 2 : 0;
    int barW = g->vbar->sizeHint().width(), barH = g->hbar->sizeHint().height();
    int innerW = Width() - 2 * border, innerH = Height() - 2 * border;
    g->vbar->setGeometry(Width() - border - barW, border, barW, innerH - (g->hbar->isVisible() ? barH : 0));
    g->hbar->setGeometry(border, Height() - border - barH, innerW - (g->vbar->isVisible() ? barW : 0), barH);
    g->updatingBars = false;
    // The range and position are written after the visibility is settled, since they depend on how
    // many cells fit.
    SyncScrollBars();
}

void TCustomGrid::SyncScrollBars()
{
    if (!g->vbar)
        return;
    // Signals are blocked so setting range and value does not come back as scroll actions.
    QSignalBlocker blockV(g->vbar), blockH(g->hbar);
    // A thumb the mouse holds stays under the mouse, whatever paints or
    // counts meanwhile; the grid takes its place when it is let go.
    auto place = [](QScrollBar *bar, int position) {
        if (!bar->isSliderDown()) {
            bar->setSliderPosition(position);
            bar->setValue(position);
        }
    };
    bool managedV = g->scrollBars == ssVertical || g->scrollBars == ssBoth;
    bool managedH = g->scrollBars == ssHorizontal || g->scrollBars == ssBoth;
    if (managedV) {
        // The bar counts from 0 at the first scrolling row. With 20 rows, 1 fixed, MaxTopLeft.Y 16
        // and topLeft.Y 5, the range is 0 to 15 and the value 4.
        int maxTop = MaxTopLeft().Y;
        g->vbar->setRange(0, std::max(0, maxTop - g->fixedRows));
        g->vbar->setPageStep(std::max(1, VisibleRowCount()));
        place(g->vbar, g->topLeft.Y - g->fixedRows);
    } else if (g->ownVert) {
        g->vbar->setRange(g->ownVertMin, std::max(g->ownVertMin, g->ownVertMax));
        g->vbar->setPageStep(1);
        place(g->vbar, g->ownVertPos);
    }
    if (managedH) {
        int maxLeft = MaxTopLeft().X;
        g->hbar->setRange(0, std::max(0, maxLeft - g->fixedCols));
        g->hbar->setPageStep(std::max(1, VisibleColCount()));
        place(g->hbar, g->topLeft.X - g->fixedCols);
    }
}

TGridCoord TCustomGrid::MaxTopLeft() const
{
    // The top-left cell that shows the last row and column at the bottom right.
    TRect client = ClientRect();
    TGridCoord result { g->colCount - 1, g->rowCount - 1 };
    int fixedW = 0, fixedH = 0;
    int lineV = ColAxis(*g, client).line, lineH = RowAxis(*g, client).line;
    for (int c = 0; c < g->fixedCols; ++c)
        fixedW += g->ColWidth(c) + lineV;
    for (int r = 0; r < g->fixedRows; ++r)
        fixedH += g->RowHeight(r) + lineH;
    int room = client.Width() - fixedW;
    for (int c = g->colCount - 1; c >= g->fixedCols; --c) {
        room -= g->ColWidth(c) + lineV;
        if (room < -lineV)
            break;
        result.X = c;
    }
    room = client.Height() - fixedH;
    for (int r = g->rowCount - 1; r >= g->fixedRows; --r) {
        room -= g->RowHeight(r) + lineH;
        if (room < -lineH)
            break;
        result.Y = r;
    }
    // Never less than the first scrolling column, even when not one whole column fits.
    result.X = std::max(result.X, g->fixedCols);
    result.Y = std::max(result.Y, g->fixedRows);
    return result;
}

// The scroll code is in the low word and the thumb position in the high word of WParam, as the
// scroll bar connection packs them. Thumb positions count from the first scrolling row, so
// fixedRows 1 and pos 4 give top row 5.
void TCustomGrid::WMVScroll(TMessage &message)
{
    uint32_t code = LoWordSigned(message.WParam) & 0xFFFF;
    int pos = HiWordSigned(message.WParam);
    int top = g->topLeft.Y;
    switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= VisibleRowCount(); break;
    case SB_PAGEDOWN: top += VisibleRowCount(); break;
    case SB_THUMBTRACK:
        // Dragging the thumb scrolls live only with goThumbTracking; otherwise the grid waits for
        // the release.
        if (!g->options.Contains(goThumbTracking))
            return;
        top = g->fixedRows + pos;
        break;
    case SB_THUMBPOSITION: top = g->fixedRows + pos; break;
    case SB_TOP: top = g->fixedRows; break;
    case SB_BOTTOM: top = MaxTopLeft().Y; break;
    default: return;
    }
    // Every result is clamped so the last row never leaves the bottom of the grid.
    SetTopRow(std::clamp(top, g->fixedRows, MaxTopLeft().Y));
}

// Same as WMVScroll, for columns.
void TCustomGrid::WMHScroll(TMessage &message)
{
    uint32_t code = LoWordSigned(message.WParam) & 0xFFFF;
    int pos = HiWordSigned(message.WParam);
    int left = g->topLeft.X;
    switch (code) {
    case SB_LINEUP: --left; break;
    case SB_LINEDOWN: ++left; break;
    case SB_PAGEUP: left -= VisibleColCount(); break;
    case SB_PAGEDOWN: left += VisibleColCount(); break;
    case SB_THUMBTRACK:
        if (!g->options.Contains(goThumbTracking))
            return;
        left = g->fixedCols + pos;
        break;
    case SB_THUMBPOSITION: left = g->fixedCols + pos; break;
    case SB_TOP: left = g->fixedCols; break;
    case SB_BOTTOM: left = MaxTopLeft().X; break;
    default: return;
    }
    SetLeftCol(std::clamp(left, g->fixedCols, MaxTopLeft().X));
}

// Only the two scroll messages are taken here; all else goes to the base control.
void TCustomGrid::Dispatch(TMessage &message)
{
    switch (message.Msg) {
    case WM_VSCROLL:
        return WMVScroll(message);
    case WM_HSCROLL:
        return WMHScroll(message);
    default:
        return TCustomControl::Dispatch(message);
    }
}

// A new size changes how many cells fit and where the current cell lies, so bars and editor are
// laid out again.
void TCustomGrid::WMSize(TMessage &message)
{
    TCustomControl::WMSize(message);
    UpdateScrollBars();
    UpdateEdit();
}

// The current cell, or row under row select, is repainted for its focused look, and
// goAlwaysShowEditor opens the editor on arrival.
void TCustomGrid::WMSetFocus(TMessage &message)
{
    TCustomControl::WMSetFocus(message);
    InvalidateCell(g->current.X, g->current.Y);
    if (g->options.Contains(goRowSelect))
        InvalidateRow(g->current.Y);
    if (g->options.Contains(goAlwaysShowEditor) && !(g->editor && g->editor->Visible()))
        ShowEditor();
}

// Repaints the current cell and row to drop the focused look.
void TCustomGrid::WMKillFocus(TMessage &message)
{
    TCustomControl::WMKillFocus(message);
    InvalidateCell(g->current.X, g->current.Y);
    if (g->options.Contains(goRowSelect))
        InvalidateRow(g->current.Y);
}

void TCustomGrid::DoExit()
{
    TCustomControl::DoExit();
}

// ---- The editor -----------------------------------------------------------------------------

TInplaceEdit *TCustomGrid::CreateEditor()
{
    return new TInplaceEdit(this);
}

// The base grid accepts every character; a refused one makes the editor and WMChar beep.
bool TCustomGrid::CanEditAcceptKey(char32_t)
{
    return true;
}

// The base grid lets every cell be changed.
bool TCustomGrid::CanEditModify()
{
    return true;
}

// Editing needs goEditing, no row select, the user's request or goAlwaysShowEditor, and a window.
bool TCustomGrid::CanEditShow()
{
    return g->options.Contains(goEditing) && !g->options.Contains(goRowSelect) && (g->editorMode || g->options.Contains(goAlwaysShowEditor))
        && HandleAllocated();
}

// The base grid has no text; TDrawGrid asks OnGetEditText and TStringGrid reads the cell.
std::string TCustomGrid::GetEditText(int, int)
{
    return {};
}

void TCustomGrid::SetEditText(int, int, const std::string &) { }

std::string TCustomGrid::GetEditMask(int, int)
{
    return {};
}

// 0 is handed to the editor's SetMaxLength each time the editor is loaded.
int TCustomGrid::GetEditLimit()
{
    return 0;
}

bool TCustomGrid::EditorMode() const
{
    return g->editorMode;
}

// Nothing to do when already off, or already on with the editor shown. If the editor cannot show,
// the mode falls back to off. Turning it off does nothing under goAlwaysShowEditor.
void TCustomGrid::SetEditorMode(bool on)
{
    if (on == g->editorMode && (!on || (g->editor && g->editor->Visible())))
        return;
    if (on) {
        g->editorMode = true;
        ShowEditor();
        if (!(g->editor && g->editor->Visible()))
            g->editorMode = false;
    } else if (!g->options.Contains(goAlwaysShowEditor))
        HideEditor();
}

// The mode is set first because CanEditShow reads it. When showing is refused the mode stays on
// only under goAlwaysShowEditor. The editor is made once and reused.
void TCustomGrid::ShowEditor()
{
    g->editorMode = true;
    if (!CanEditShow()) {
        g->editorMode = g->options.Contains(goAlwaysShowEditor) && g->editorMode;
        return;
    }
    if (!g->editor) {
        g->editor = CreateEditor();
        g->editor->grid_ = this;
        g->editor->SetParent(this);
    }
    TRect r = CellRect(g->current.X, g->current.Y);
    // A current cell off screen leaves the editor unshown with the mode still on.
    if (r.IsEmpty())
        return;
    // The text is loaded before the editor is placed and shown; it takes the focus only when the
    // grid has it, and starts with all text selected.
    g->editor->UpdateContents();
    g->editor->Move(r);
    if (Focused())
        g->editor->SetFocus();
    g->editor->SelectAll();
}

// The character goes to the editor as WM_CHAR, as if typed in it, after the editor takes the
// focus.
void TCustomGrid::ShowEditorChar(char32_t ch)
{
    ShowEditor();
    if (g->editor && g->editor->Visible()) {
        // The whole text is selected: the typed character replaces it.
        g->editor->SetFocus();
        g->editor->Perform(WM_CHAR, ch, 0);
    }
}

// The mode is cleared even when there is no editor to hide. The grid takes the focus back only if
// the editor had it, so hiding never pulls the focus from another control.
void TCustomGrid::HideEditor()
{
    g->editorMode = false;
    if (!g->editor || !g->editor->Visible())
        return;
    bool hadFocus = g->editor->Focused();
    g->editor->Hide();
    if (hadFocus && CanFocus())
        SetFocus();
}

// Reloads the cell's text into a shown editor, for when the cell changed underneath it.
void TCustomGrid::InvalidateEditor()
{
    if (g->editor && g->editor->Visible()) {
        g->editor->UpdateContents();
        g->editor->SelectAll();
    }
}

// Only a shown editor is touched; it is hidden when its cell has scrolled off or editing is no
// longer allowed.
void TCustomGrid::UpdateEdit()
{
    if (!g->editor || !g->editor->Visible())
        return;
    TRect r = CellRect(g->current.X, g->current.Y);
    if (r.IsEmpty() || !CanEditShow())
        return HideEditor();
    g->editor->Move(r);
    // A visible editor follows the current cell.
    g->editor->UpdateContents();
}

// ---- Keys ------------------------------------------------------------------------------------

bool TCustomGrid::WantsKey(uint16_t key) const
{
    // Return and Escape come to the grid's key handlers instead of being taken by the form.
    return key == VK_RETURN || key == VK_ESCAPE;
}

// The base handler runs first and may consume the key. Shift extends the range only with
// goRangeSelect and without row select.
void TCustomGrid::KeyDown(uint16_t &key, TShiftState shift)
{
    TCustomControl::KeyDown(key, shift);
    if (key == 0)
        return;
    bool rowSelect = g->options.Contains(goRowSelect);
    bool ctrl = shift.Contains(ssCtrl);
    bool extend = shift.Contains(ssShift) && g->options.Contains(goRangeSelect) && !rowSelect;
    TGridCoord target = g->current;
    int visible = VisibleRowCount();
    switch (key) {
    case VK_UP:
        --target.Y;
        break;
    case VK_DOWN:
        ++target.Y;
        break;
    case VK_LEFT:
        // Under row select Left and Right scroll the columns instead of moving the current cell.
        if (rowSelect)
            return SetLeftCol(g->topLeft.X - 1), void(key = 0);
        --target.X;
        break;
    case VK_RIGHT:
        if (rowSelect)
            return SetLeftCol(g->topLeft.X + 1), void(key = 0);
        ++target.X;
        break;
    // Page keys move the top row and the current row by the same number of whole rows.
    case VK_PRIOR:
        target.Y -= visible;
        SetTopRow(std::max(g->fixedRows, g->topLeft.Y - visible));
        break;
    case VK_NEXT:
        target.Y += visible;
        SetTopRow(std::min(MaxTopLeft().Y, g->topLeft.Y + visible));
        break;
    // Home and End go to the first scrolling or last column; with Ctrl they also go to the first
    // scrolling or last row.
    case VK_HOME:
        if (ctrl)
            target.Y = g->fixedRows;
        target.X = g->fixedCols;
        break;
    case VK_END:
        if (ctrl)
            target.Y = g->rowCount - 1;
        target.X = g->colCount - 1;
        break;
    case VK_TAB:
        if (!g->options.Contains(goTabs) || shift.Contains(ssAlt))
            return;
        {
            // The next column with a tab stop, wrapping to the next or previous row.
            bool back = shift.Contains(ssShift);
            // The walk is bounded by the cell count and stops on coming back to the start. With 5
            // columns, 1 fixed and current (4,2), Tab lands on (1,3); Shift+Tab from (1,1) lands
            // on (4, rowCount-1).
            TGridCoord c = g->current;
            for (int steps = 0; steps < g->colCount * g->rowCount; ++steps) {
                if (back) {
                    if (--c.X < g->fixedCols) {
                        c.X = g->colCount - 1;
                        if (--c.Y < g->fixedRows)
                            c.Y = g->rowCount - 1;
                    }
                } else if (++c.X >= g->colCount) {
                    c.X = g->fixedCols;
                    if (++c.Y >= g->rowCount)
                        c.Y = g->fixedRows;
                }
                if (c == g->current)
                    break;
                if (TabStops(c.X)) {
                    target = c;
                    break;
                }
            }
            // Tab never extends the selection.
            extend = false;
        }
        break;
    // F2 opens the editor on the current cell.
    case VK_F2:
        SetEditorMode(true);
        key = 0;
        return;
    default:
        return;
    }
    key = 0;
    // Targets past the edges stop at the first or last scrolling cell; a target equal to the
    // current cell does nothing.
    target.X = std::clamp(target.X, g->fixedCols, g->colCount - 1);
    target.Y = std::clamp(target.Y, g->fixedRows, g->rowCount - 1);
    if (!(target == g->current))
        MoveColRow(target.X, target.Y, !extend, true);
}

void TCustomGrid::KeyPress(char32_t &key)
{
    TCustomControl::KeyPress(key);
    if (key == 0)
        return;
    // Enter toggles the editor unless it is always shown.
    if (!g->options.Contains(goAlwaysShowEditor) && key == 13) {
        if (g->editor && g->editor->Visible())
            HideEditor();
        else
            SetEditorMode(true);
        key = 0;
    }
}

void TCustomGrid::WMChar(TMessage &message)
{
    // A character typed on the grid itself opens the editor with it. The
    // editor hands its own characters to KeyPress, never here, so a key is
    // handled once even when the editor cannot take the focus.
    TCustomControl::WMChar(message);
    const auto key = static_cast<char32_t>(message.WParam);
    // A character already handled, a non-printable one or DEL is left alone. Result is set even
    // when the character is refused, so it counts as handled.
    if (message.Result || !g->options.Contains(goEditing) || key < 32 || key == 127)
        return;
    message.Result = 1;
    if (!CanEditAcceptKey(key))
        MessageBeep(0);
    else
        ShowEditorChar(key);
}

// ---- Mouse ----------------------------------------------------------------------------------

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // A click focuses the grid unless its editor already has the focus.
    if (CanFocus() && !Focused() && !(g->editor && g->editor->Focused()))
        SetFocus();
    // Double clicks only reach the base handler. Order of precedence: a column border in the
    // header starts sizing, a scrolling column's header starts moving, a click on a scrolling cell
    // selects.
    if (button == mbLeft && !shift.Contains(ssDouble)) {
        int border = -1;
        TGridCoord cell = MouseCoord(x, y);
        if (g->options.Contains(goColSizing) && ColBorderAt(x, y, border)) {
            g->state = gsColSizing;
            g->sizingCol = border;
            g->sizingStartX = x;
            g->sizingStartWidth = g->ColWidth(border);
            SetMouseCapture(true);
        } else if (cell.X >= 0 && cell.Y >= 0 && cell.Y < g->fixedRows && cell.X >= g->fixedCols
            && g->options.Contains(goColMoving)) {
            g->state = gsColMoving;
            g->moveFrom = g->moveTo = cell.X;
            g->moved = false;
            g->sizingStartX = x;
            SetMouseCapture(true);
        } else if (cell.X >= g->fixedCols && cell.Y >= g->fixedRows) {
            // A click on the current cell opens the editor with goEditing; any other cell becomes
            // current and a drag selection starts with the mouse captured.
            if (g->options.Contains(goEditing) && cell == g->current)
                ShowEditor();
            else {
                bool extend = shift.Contains(ssShift) && g->options.Contains(goRangeSelect);
                MoveColRow(cell.X, cell.Y, !extend, true);
                g->state = gsSelecting;
                SetMouseCapture(true);
            }
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y)
{
    switch (g->state) {
    case gsColSizing: {
        // The width follows the drag from the press: starting at 64 with x 100, the mouse at 80
        // gives 44; it never falls below MinColWidth. ColWidthsChanged waits for the button's
        // release.
        int width = std::max(MinColWidth, g->sizingStartWidth + (x - g->sizingStartX));
        if (width != g->ColWidth(g->sizingCol)) {
            if (g->colWidths.empty())
                g->colWidths.assign(g->colCount, g->defaultColWidth);
            g->colWidths[g->sizingCol] = width;
            Invalidate();
            UpdateEdit();
        }
        break;
    }
    case gsColMoving: {
        // A drag counts only after the mouse has gone more than 2 pixels, so a plain click on a
        // header moves nothing.
        if (std::abs(x - g->sizingStartX) > 2)
            g->moved = true;
        // The target column is read at the top of the client, so the mouse's height does not
        // matter.
        TGridCoord cell = MouseCoord(x, ClientRect().Top + 1);
        if (cell.X >= g->fixedCols)
            g->moveTo = cell.X;
        break;
    }
    case gsSelecting: {
        TGridCoord cell = MouseCoord(x, y);
        // Dragging extends from the anchor under goRangeSelect, otherwise it moves the single
        // selected cell.
        if (cell.X >= g->fixedCols && cell.Y >= g->fixedRows && !(cell == g->current))
            MoveColRow(cell.X, cell.Y, !g->options.Contains(goRangeSelect), true);
        break;
    }
    default:
        break;
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // The state is reset before the column is moved, so code run by the move sees the grid idle.
    TGridState state = std::exchange(g->state, gsNormal);
    SetMouseCapture(false);
    // Column moves happen only on release, and only after a real drag to another column.
    if (state == gsColSizing)
        ColWidthsChanged();
    else if (state == gsColMoving && g->moved && g->moveTo != g->moveFrom)
        MoveColumn(g->moveFrom, g->moveTo);
    TCustomControl::MouseUp(button, shift, x, y);
}

// ---- TDrawGrid ------------------------------------------------------------------------------

TDrawGrid::TDrawGrid(TComponent *owner)
    : TCustomGrid(owner)
{
}

void TDrawGrid::DrawCell(int col, int row, const TRect &rect, TGridDrawState state)
{
    // The base grid's cell painting is replaced by the event; the background and lines are still
    // painted around it.
    OnDrawCell(this, col, row, rect, state);
}

// The handler clears can to veto the move; without a veto every cell can become current.
bool TDrawGrid::SelectCell(int col, int row)
{
    bool can = true;
    OnSelectCell(this, col, row, can);
    return can;
}

// The handler fills the text; it stays empty otherwise.
std::string TDrawGrid::GetEditText(int col, int row)
{
    std::string text;
    OnGetEditText(this, col, row, text);
    return text;
}

void TDrawGrid::SetEditText(int col, int row, const std::string &value)
{
    OnSetEditText(this, col, row, value);
}

void TDrawGrid::ColumnMoved(int fromIndex, int toIndex)
{
    OnColumnMoved(this, fromIndex, toIndex);
}

void TDrawGrid::RowMoved(int fromIndex, int toIndex)
{
    OnRowMoved(this, fromIndex, toIndex);
}

void TDrawGrid::TopLeftChanged()
{
    TCustomGrid::TopLeftChanged();
    OnTopLeftChanged(this);
}

// ---- TStringGrid ----------------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent *owner)
    : TDrawGrid(owner)
{
    // The cell table is sized for the default grid from the start.
    Fit();
}

TStringGrid::~TStringGrid() = default;

// Rows first, then each row to ColCount; cells at surviving indexes keep their text and object,
// cells past the new counts are dropped.
void TStringGrid::Fit()
{
    cells_.resize(RowCount());
    for (auto &row : cells_)
        row.resize(ColCount());
}

// Reading outside the table gives an empty string, while SetCells throws for the same index.
std::string TStringGrid::Cells(int col, int row) const
{
    if (row < 0 || row >= static_cast<int>(cells_.size()) || col < 0 || col >= static_cast<int>(cells_[row].size()))
        return {};
    return cells_[row][col].text;
}

// Only the one cell is repainted.
void TStringGrid::SetCells(int col, int row, const std::string &text)
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        throw EInvalidGridOperation("Grid index out of range");
    cells_[row][col].text = text;
    InvalidateCell(col, row);
}

TObject *TStringGrid::Objects(int col, int row) const
{
    if (row < 0 || row >= static_cast<int>(cells_.size()) || col < 0 || col >= static_cast<int>(cells_[row].size()))
        return nullptr;
    return cells_[row][col].object;
}

// Throws for an index outside the grid; nothing is repainted since objects are not drawn.
void TStringGrid::SetObjects(int col, int row, TObject *object)
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        throw EInvalidGridOperation("Grid index out of range");
    cells_[row][col].object = object;
}

// One entry per row, fixed rows included.
std::vector<std::string> TStringGrid::Cols(int col) const
{
    std::vector<std::string> texts;
    for (int r = 0; r < RowCount(); ++r)
        texts.push_back(Cells(col, r));
    return texts;
}

// Texts beyond the row count are ignored, and rows past the end of texts keep their content.
void TStringGrid::SetCols(int col, const std::vector<std::string> &texts)
{
    for (int r = 0; r < RowCount() && r < static_cast<int>(texts.size()); ++r)
        SetCells(col, r, texts[r]);
}

// One entry per column, fixed columns included.
std::vector<std::string> TStringGrid::Rows(int row) const
{
    std::vector<std::string> texts;
    for (int c = 0; c < ColCount(); ++c)
        texts.push_back(Cells(c, row));
    return texts;
}

// Same rules as SetCols, along a row.
void TStringGrid::SetRows(int row, const std::vector<std::string> &texts)
{
    for (int c = 0; c < ColCount() && c < static_cast<int>(texts.size()); ++c)
        SetCells(c, row, texts[c]);
}

void TStringGrid::DrawCell(int col, int row, const TRect &rect, TGridDrawState state)
{
    // The cell's text is drawn only with default drawing and no OnDrawCell handler, 2 pixels in
    // from the cell's top-left and cut at its edges.
    if (DefaultDrawing() && !OnDrawCell)
        Canvas()->TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
    TDrawGrid::DrawCell(col, row, rect, state);
}

std::string TStringGrid::GetEditText(int col, int row)
{
    // Starts from the cell's own text, which the handler may replace.
    std::string text = Cells(col, row);
    OnGetEditText(this, col, row, text);
    return text;
}

// The text is stored and repainted before OnSetEditText, so the handler already sees the new
// value; an index outside the grid stores nothing.
void TStringGrid::SetEditText(int col, int row, const std::string &value)
{
    if (row >= 0 && row < RowCount() && col >= 0 && col < ColCount())
        cells_[row][col].text = value;
    InvalidateCell(col, row);
    TDrawGrid::SetEditText(col, row, value);
}

// Each row is rotated as the base grid rotated the widths, before the event, so the handler sees
// the cells in their new places.
void TStringGrid::ColumnMoved(int fromIndex, int toIndex)
{
    for (auto &row : cells_) {
        Cell cell = row[fromIndex];
        row.erase(row.begin() + fromIndex);
        row.insert(row.begin() + toIndex, cell);
    }
    TDrawGrid::ColumnMoved(fromIndex, toIndex);
}

// The row is copied before the erase, so the insert puts back an intact row.
void TStringGrid::RowMoved(int fromIndex, int toIndex)
{
    auto row = cells_[fromIndex];
    cells_.erase(cells_.begin() + fromIndex);
    cells_.insert(cells_.begin() + toIndex, row);
    TDrawGrid::RowMoved(fromIndex, toIndex);
}

// Refits the table to the new counts before the event.
void TStringGrid::SizeChanged(int oldColCount, int oldRowCount)
{
    Fit();
    TDrawGrid::SizeChanged(oldColCount, oldRowCount);
}
