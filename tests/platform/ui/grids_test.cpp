/*
 * Tests TStringGrid: cell geometry and hit testing, keyboard moves, tabbing, click and shift-click
 * selection, column sizing and moving, the in-place editor, owner drawing, scroll messages, and
 * that repainting the cells leaves the scroll bar alone until it moves. GridForm builds a shown,
 * focused form holding a grid whose cells read "col:row", so moved or edited cells can be
 * recognised. Each test starts with current cell (1, 1), beside the fixed row and column. Keys go
 * to whichever control has the focus, so they reach the in-place editor once it opens.
 */
#include "platform/ui/grids.h"

#include "testform.h"

#include "platform/ui/qtbridge_p.h"
#include "platform/ui/testing.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QScrollBar>

#include <filesystem>
#include <memory>
#include <vector>

namespace
{

struct GridForm {
    // Freed through FormDeleter, which takes the grid with it, so GridForm holds grid only as a
    // plain pointer.
    std::unique_ptr<TForm, FormDeleter> form { new TForm(nullptr) };
    TStringGrid *grid = nullptr;

    explicit GridForm(int cols = 5, int rows = 20)
    {
        form->SetBounds(0, 0, 420, 300);
        grid = new TStringGrid(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(10, 10, 340, 200);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        grid->SetDefaultRowHeight(18);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                grid->SetCells(c, r, std::to_string(c) + ":" + std::to_string(r));
        form->Show();
        form->SetActiveControl(grid);
        // Lets the shown form be laid out and painted before the tests ask for rectangles.
        ProcessPendingEvents();
    }
    TPoint Centre(int col, int row) const
    {
        TRect r = grid->CellRect(col, row);
        return { (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 };
    }
    void Key(uint16_t vk, char32_t ch = 0, TShiftState shift = {})
    {
        TWinControl *target = FocusedControl();
        // Falls back to the grid when nothing has the focus.
        PressKey(target ? target : grid, vk, ch, shift);
    }
};

TEST(Grids, CellGeometryCountsFixedCellsLinesAndScrolling)
{
    GridForm f;
    // bsSingle leaves a two-pixel frame; each line is one pixel.
    EXPECT_EQ(f.grid->CellRect(0, 0), (TRect { 2, 2, 66, 20 }));
    EXPECT_EQ(f.grid->CellRect(1, 1), (TRect { 67, 21, 131, 39 }));
    TGridCoord hit = f.grid->MouseCoord(70, 25);
    EXPECT_EQ(hit, (TGridCoord { 1, 1 }));
    // A point outside every cell gives -1, -1.
    EXPECT_EQ(f.grid->MouseCoord(500, 25), (TGridCoord { -1, -1 }));

    f.grid->SetTopRow(5);
    EXPECT_EQ(f.grid->CellRect(1, 1), TRect {}) << "a row scrolled out has no rectangle";
    // With TopRow 5, row 5 takes the place row 1 had, at top 21.
    EXPECT_EQ(f.grid->CellRect(1, 5).Top, 21) << "the first scrolling row sits below the fixed one";
    EXPECT_EQ(f.grid->CellRect(0, 0).Top, 2) << "fixed rows stay";
    EXPECT_GT(f.grid->VisibleRowCount(), 5);
    EXPECT_LT(f.grid->VisibleRowCount(), 12);
}

TEST(Grids, ArrowKeysMoveTheCurrentCellAndStopAtTheEdges)
{
    GridForm f;
    EXPECT_EQ(f.grid->Col(), 1);
    EXPECT_EQ(f.grid->Row(), 1);
    f.Key(VK_DOWN);
    f.Key(VK_RIGHT);
    EXPECT_EQ(f.grid->Col(), 2);
    EXPECT_EQ(f.grid->Row(), 2);
    f.Key(VK_LEFT);
    f.Key(VK_LEFT);
    f.Key(VK_UP);
    f.Key(VK_UP);
    EXPECT_EQ(f.grid->Col(), 1) << "fixed columns are never current";
    EXPECT_EQ(f.grid->Row(), 1);
    // Ctrl+End goes to the last cell, (4, 19), and scrolls it fully into the client area.
    f.Key(VK_END, 0, { ssCtrl });
    EXPECT_EQ(f.grid->Col(), 4);
    EXPECT_EQ(f.grid->Row(), 19);
    EXPECT_GT(f.grid->TopRow(), 1) << "the last row was scrolled into view";
    TRect last = f.grid->CellRect(4, 19);
    EXPECT_FALSE(last.IsEmpty());
    EXPECT_LE(last.Bottom, f.grid->ClientRect().Bottom);
    f.Key(VK_HOME, 0, { ssCtrl });
    EXPECT_EQ(f.grid->Row(), 1);
    EXPECT_EQ(f.grid->TopRow(), 1);
}

TEST(Grids, PageDownMovesByTheVisibleRows)
{
    GridForm f;
    int visible = f.grid->VisibleRowCount();
    f.Key(VK_NEXT);
    // From row 1, PageDown moves both the current row and the top row on by the visible row count.
    EXPECT_EQ(f.grid->Row(), 1 + visible);
    EXPECT_EQ(f.grid->TopRow(), 1 + visible);
    f.Key(VK_PRIOR);
    EXPECT_EQ(f.grid->Row(), 1);
}

TEST(Grids, TabWrapsToTheNextRowAndSkipsColumnsWithoutTabStops)
{
    GridForm f;
    f.grid->SetOptions(f.grid->Options() + TGridOptions { goTabs });
    f.grid->SetTabStops(3, false);
    // From column 1: Tab goes to 2, then 4 as 3 has no stop, then wraps to column 1 of row 2;
    // Shift+Tab goes back to column 4 of row 1.
    f.Key(VK_TAB);
    EXPECT_EQ(f.grid->Col(), 2);
    f.Key(VK_TAB);
    EXPECT_EQ(f.grid->Col(), 4) << "column 3 has no tab stop";
    f.Key(VK_TAB);
    EXPECT_EQ(f.grid->Col(), 1);
    EXPECT_EQ(f.grid->Row(), 2);
    f.Key(VK_TAB, 0, { ssShift });
    EXPECT_EQ(f.grid->Col(), 4);
    EXPECT_EQ(f.grid->Row(), 1);
    EXPECT_EQ(FocusedControl(), f.grid) << "the focus stays in the grid";

    // Without goTabs the key leaves the grid's cells alone.
    f.grid->SetOptions(f.grid->Options() - TGridOptions { goTabs });
    int col = f.grid->Col();
    f.Key(VK_TAB);
    EXPECT_EQ(f.grid->Col(), col);
}

TEST(Grids, ClickSelectsAndShiftClickSelectsARange)
{
    GridForm f;
    TPoint p = f.Centre(2, 3);
    ClickControl(f.grid, p.X, p.Y);
    EXPECT_EQ(f.grid->Col(), 2);
    EXPECT_EQ(f.grid->Row(), 3);
    TPoint q = f.Centre(3, 5);
    ClickControl(f.grid, q.X, q.Y, { ssShift });
    // The selection spans from the clicked cell (2, 3) to the shift-clicked cell (3, 5).
    EXPECT_EQ(f.grid->Selection(), (TGridRect { 2, 3, 3, 5 }));
    // A click on a fixed cell changes nothing.
    TPoint fixed = f.Centre(0, 4);
    ClickControl(f.grid, fixed.X, fixed.Y);
    EXPECT_EQ(f.grid->Col(), 3);
}

TEST(Grids, DraggingAColumnBorderSizesTheColumn)
{
    GridForm f;
    f.grid->SetOptions(f.grid->Options() + TGridOptions { goColSizing });
    TRect title = f.grid->CellRect(1, 0);
    int y = (title.Top + title.Bottom) / 2;
    // Pressing on column 1's right edge in the title row and dragging 30 pixels gives 64 + 30 =
    // 94.
    MouseDownOn(f.grid, title.Right, y);
    MouseMoveOn(f.grid, title.Right + 30, y);
    MouseUpOn(f.grid, title.Right + 30, y);
    EXPECT_EQ(f.grid->ColWidths(1), 94);
    // Not below one pixel, however far the mouse goes.
    MouseDownOn(f.grid, f.grid->CellRect(1, 0).Right, y);
    MouseMoveOn(f.grid, 0, y);
    MouseUpOn(f.grid, 0, y);
    EXPECT_EQ(f.grid->ColWidths(1), 1);
}

TEST(Grids, DraggingATitleMovesTheColumnWithItsCells)
{
    GridForm f;
    f.grid->SetOptions(f.grid->Options() + TGridOptions { goColMoving });
    std::vector<std::pair<int, int>> moves;
    f.grid->OnColumnMoved = [&](TObject *, int from, int to) { moves.emplace_back(from, to); };
    // Column 1 is dragged by its title to column 3 through a midpoint move; OnColumnMoved fires
    // once with (1, 3), and columns 2 and 3 shift left, so column 1 now shows "2:2".
    TPoint from = f.Centre(1, 0), to = f.Centre(3, 0);
    MouseDownOn(f.grid, from.X, from.Y);
    MouseMoveOn(f.grid, (from.X + to.X) / 2, from.Y);
    MouseMoveOn(f.grid, to.X, to.Y);
    MouseUpOn(f.grid, to.X, to.Y);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(1, 3));
    EXPECT_EQ(f.grid->Cells(3, 2), "1:2");
    EXPECT_EQ(f.grid->Cells(1, 2), "2:2");
    // A press and release without moving is no move.
    MouseDownOn(f.grid, from.X, from.Y);
    MouseUpOn(f.grid, from.X, from.Y);
    EXPECT_EQ(moves.size(), 1u);
}

TEST(Grids, TypingOpensTheEditorAndWritesTheCell)
{
    GridForm f;
    f.grid->SetOptions(f.grid->Options() + TGridOptions { goEditing });
    // 'X' comes with the character 'x'; the editor opens with "x" in place of the cell text, and
    // further typing is written to the cell as it comes.
    f.Key('X', U'x');
    TInplaceEdit *editor = f.grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Visible());
    EXPECT_EQ(FocusedControl(), editor);
    EXPECT_EQ(editor->Text(), "x") << "the typed character replaces the text";
    TypeText(editor, "yz");
    EXPECT_EQ(f.grid->Cells(1, 1), "xyz");
    // Down leaves the editor and moves on; the editor follows.
    f.Key(VK_DOWN);
    EXPECT_EQ(f.grid->Row(), 2);
    EXPECT_EQ(f.grid->Cells(1, 1), "xyz");
    // Enter closes the editor and gives the focus back to the grid.
    f.Key(VK_F2);
    EXPECT_TRUE(editor->Visible());
    EXPECT_EQ(editor->Text(), "1:2");
    f.Key(VK_RETURN, U'\r');
    EXPECT_FALSE(editor->Visible());
    EXPECT_EQ(FocusedControl(), f.grid);
}

TEST(Grids, WithoutEditingTypingChangesNothing)
{
    GridForm f;
    f.Key('X', U'x');
    EXPECT_EQ(f.grid->InplaceEditor(), nullptr);
    EXPECT_EQ(f.grid->Cells(1, 1), "1:1");
}

TEST(Grids, OwnerDrawnCellsGetTheirStateAndShowWhatWasDrawn)
{
    GridForm f(3, 4);
    std::vector<std::pair<TGridCoord, TGridDrawState>> drawn;
    // Records each cell drawn with its state, and fills cell (2, 2) red.
    f.grid->OnDrawCell = [&](TObject *, int col, int row, TRect rect, TGridDrawState state) {
        drawn.push_back({ { col, row }, state });
        if (col == 2 && row == 2) {
            f.grid->Canvas()->Brush()->SetColor(clRed);
            f.grid->Canvas()->FillRect(rect);
        }
    };
    f.grid->Repaint();
    ProcessPendingEvents();
    auto stateOf = [&](int col, int row) {
        // Searches from the end, so a cell drawn more than once reports its latest state.
        for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
            if (it->first == TGridCoord { col, row })
                return it->second;
        ADD_FAILURE() << "cell " << col << "," << row << " not drawn";
        return TGridDrawState {};
    };
    EXPECT_TRUE(stateOf(0, 0).Contains(gdFixed));
    EXPECT_TRUE(stateOf(1, 1).Contains(gdFocused));
    // (2, 2) is not the current cell, so it is not selected; only (1, 1) is focused.
    EXPECT_FALSE(stateOf(2, 2).Contains(gdSelected));
    TPoint p = f.Centre(2, 2);
    EXPECT_EQ(PixelOf(f.grid, p.X, p.Y), clRed);
    // An owner-drawn grid leaves the text out.
    EXPECT_EQ(f.grid->Cells(2, 2), "2:2");
}

TEST(Grids, TheScrollBarScrollsTheRows)
{
    GridForm f;
    // SB_LINEDOWN moves one row, SB_BOTTOM goes to the largest top row, and a thumb position of 3
    // lands on row 4, one past the fixed row.
    f.grid->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(f.grid->TopRow(), 2);
    f.grid->Perform(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(f.grid->TopRow(), f.grid->MaxTopLeft().Y);
    EXPECT_FALSE(f.grid->CellRect(1, 19).IsEmpty());
    f.grid->Perform(WM_VSCROLL, MakeLParam(SB_THUMBPOSITION, 3), 0);
    EXPECT_EQ(f.grid->TopRow(), 4);
    f.grid->Perform(WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(f.grid->TopRow(), 1);
    EXPECT_EQ(f.grid->Row(), 1) << "scrolling leaves the current cell";
}

// Counts the paints of one Qt widget.
class TPaintCounter : public QObject
{
public:
    int Paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Adds one for each Paint event and returns false so the scroll bar still gets the event.
        Paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A window's scroll bar is not its client area: painting the cells again, by
// Invalidate or Repaint, leaves it alone, and it repaints itself once it moves.
TEST(Grids, RepaintingTheCellsLeavesTheScrollBarUntilItMoves)
{
    GridForm f;
    QScrollBar *vbar = nullptr;
    // Finds the vertical scroll bar among the grid widget's children.
    for (QObject *child : TQtBoundary::Widget(f.grid)->children())
        if (auto *bar = qobject_cast<QScrollBar *>(child); bar && bar->orientation() == Qt::Vertical)
            vbar = bar;
    ASSERT_NE(vbar, nullptr);
    ASSERT_TRUE(vbar->isVisible());
    // Pixels where the window shows other than what the grid paints now.
    TBitmap shown, drawn;
    // Counts pixels where the window shows something other than what the grid paints now; 0 means
    // nothing stale.
    auto stale = [&] {
        GrabShown(f.grid, shown);
        GrabControl(f.grid, drawn);
        return DifferingPixels(shown, drawn);
    };
    TPaintCounter counter;
    vbar->installEventFilter(&counter);
    int cellPaints = 0;
    f.grid->OnDrawCell = [&](TObject *, int, int, TRect, TGridDrawState) { ++cellPaints; };
    ProcessPendingEvents();
    // Resets the count so that only paints after this point are counted.
    counter.Paints = 0; // the first screen's
    f.grid->Repaint();
    f.grid->Invalidate();
    ProcessPendingEvents();
    f.grid->Update();
    EXPECT_GE(cellPaints, 3 * 5) << "the cells are painted";
    EXPECT_EQ(counter.Paints, 0) << "the scroll bar is not";
    EXPECT_EQ(stale(), 0) << "and shows as it was";
    TBitmap atTop;
    GrabShown(f.grid, atTop);
    // Moving within the screen repaints the rows it leaves and enters, up to
    // the scroll bar, and leaves the thumb where it was.
    f.grid->SetOptions(f.grid->Options() + TGridOptions { goRowSelect });
    ProcessPendingEvents();
    counter.Paints = 0;
    const int cells = cellPaints;
    // Down moves within the screen, so TopRow stays 1 and the scroll bar must not repaint.
    f.Key(VK_DOWN);
    ProcessPendingEvents();
    ProcessPendingEvents();
    EXPECT_EQ(f.grid->TopRow(), 1);
    EXPECT_GT(cellPaints, cells);
    EXPECT_EQ(counter.Paints, 0) << "the scroll bar stays as it was";
    // PageDown scrolls, so the thumb moves and the scroll bar has to repaint.
    f.Key(VK_NEXT);
    ProcessPendingEvents(); // the move
    ProcessPendingEvents(); // the paints it asked for
    EXPECT_GT(f.grid->TopRow(), 1);
    EXPECT_GT(counter.Paints, 0) << "moved, it paints";
    EXPECT_EQ(stale(), 0) << "the window shows the thumb where it stands now";
    // The shown window now differs from the picture taken at the top, since the thumb has moved.
    EXPECT_GT(DifferingPixels(shown, atTop), 0);
    vbar->removeEventFilter(&counter);
}

TEST(Grids, ScreenshotOfAStringGrid)
{
    GridForm f;
    f.grid->SetOptions(f.grid->Options() + TGridOptions { goEditing });
    f.grid->SetCells(0, 0, "");
    f.grid->SetCells(1, 0, "Nombre");
    f.grid->SetCells(2, 0, "Ciudad");
    TPoint p = f.Centre(2, 3);
    // The click leaves (2, 3) as the current cell in the picture, away from the default (1, 1).
    ClickControl(f.grid, p.X, p.Y);
    std::string path = std::string(ORVEX_BINARY_DIR) + "/screenshots/platform_ui_stringgrid.png";
    EXPECT_GT(SaveScreenshot(f.form.get(), path), 1000);
}

} // namespace
