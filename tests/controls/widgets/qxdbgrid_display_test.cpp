// The data grid as a person meets it: on an X server under a window manager,
// keys and the mouse sent through the server, the server's pixels looked at
// and the file read back by a connection of its own.

#include "controls/widgets/qxdbgrid.h"

#include "controls/data/Qxdatsrc.h"
#include "controls/data/Qxdbsets.h"
#include "platform/ui/forms.h"
#include "platform/ui/testing.h"
#include "tests/support/on_the_display.h"
#include "tests/support/scratch_database.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <random>
#include <string>

namespace
{

// A table whose records are counted no further while Holding is set, as on a
// slow disk; RecordCount() still counts them all, and says it did.
class TSlowCountTable : public TqxTable
{
public:
    using TqxTable::TqxTable;
    bool CountAhead(int rows) override { return !Holding && TqxTable::CountAhead(rows); }
    int RecordCount() override
    {
        CountedWhileHolding += Holding;
        return TqxTable::RecordCount();
    }
    bool Holding = false;
    int CountedWhileHolding = 0;
};

class GridOnTheDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.Execute("CREATE TABLE items (Id INTEGER PRIMARY KEY, Name VARCHAR(20), Amount FLOAT)");
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(20, 20, 520, 340);
        table = new TSlowCountTable(form.get());
        table->SetDatabaseName(scratch.File());
        table->SetTableName("items");
        source = new TqxDataSource(form.get());
        source->SetDataSet(table);
        grid = new TqxDBGrid(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(8, 8, 500, 300);
    }
    void TearDown() override { form.reset(); }

    void AddRows(int count)
    {
        scratch.Execute("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < "
            + std::to_string(count) + ") INSERT INTO items SELECT i, 'Name ' || i, i * 1.5 FROM c");
    }
    void Open()
    {
        table->Open();
        grid->SetDataSource(source);
        ShowOnTheDisplay(form.get());
        form->SetActiveControl(grid);
        SettleDisplay();
    }
    int ColOf(const std::string &field)
    {
        for (int c = 0; c < grid->ColumnCount(); ++c)
            if (grid->Columns(c)->FieldName() == field)
                return c + grid->IndicatorOffset();
        return -1;
    }
    void ClickCell(const std::string &field, int row)
    {
        const TRect r = grid->CellRect(ColOf(field), row);
        XClick(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // A point of the cell right of any text: the cell's own background.
    TColor CellBackground(const std::string &field, int row)
    {
        const TRect r = grid->CellRect(ColOf(field), row);
        return ShownPixel(grid, r.Right - 4, (r.Top + r.Bottom) / 2);
    }
    int64_t Id() { return table->FieldByName("Id")->AsInteger(); }
    // Presses the thumb, drags it to position in a few moves and lets it go;
    // answers the position the mouse left it at.
    int DragThumbTo(int position)
    {
        const TThumbPlace thumb = VerticalThumbOf(grid);
        const int to = thumb.YFor(position);
        XMouseTo(grid, thumb.X(), thumb.Y());
        XButtonDown();
        for (int k = 1; k <= 4; ++k)
            XMouseTo(grid, thumb.X(), thumb.Y() + (to - thumb.Y()) * k / 4);
        XButtonUp();
        return thumb.ToPosition(to);
    }
    // Lets the application run until done() or for at most ms milliseconds.
    template <class F> bool RunUntil(F done, int ms = 5000)
    {
        for (int i = 0; i < ms / 10 && !done(); ++i) {
            ProcessPendingEvents();
            usleep(10000);
        }
        return done();
    }

    ScratchDatabase scratch { "grid-display" };
    std::unique_ptr<TForm> form;
    TSlowCountTable *table = nullptr;
    TqxDataSource *source = nullptr;
    TqxDBGrid *grid = nullptr;
};

// A letter that reaches the grid while its cell editor shows but its window
// is not the active one (a program posts it to the grid's window) is typed
// into the editor once: it neither loops between the editor and the grid nor
// is lost, and Down posts it.
TEST_F(GridOnTheDisplay, ALetterForAnEditorOfAnInactiveWindowIsTypedOnce)
{
    AddRows(200);
    Open();
    ClickCell("Name", 1);
    XKey(XK_F2);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    ASSERT_TRUE(grid->InplaceEditor()->Visible());

    std::unique_ptr<TForm> other = std::make_unique<TForm>(nullptr);
    other->SetBounds(560, 20, 200, 120);
    ShowOnTheDisplay(other.get());
    PostKey(grid, 'A', U'a');
    SettleDisplay();
    EXPECT_EQ(grid->InplaceEditor()->Text(), "a");

    ActivateOnTheDisplay(form.get());
    XKey(XK_Down);
    EXPECT_EQ(scratch.Value("SELECT Name FROM items WHERE Id = 1"), "a");
    EXPECT_EQ(Id(), 2);
}

// Only the current cell is drawn highlighted on the screen: the cell left
// behind is painted again as a plain cell, by arrows and by pages.
TEST_F(GridOnTheDisplay, OnlyTheCurrentCellShowsTheHighlight)
{
    AddRows(200);
    Open();
    ClickCell("Name", 1);
    const TColor highlight = CellBackground("Name", 1);
    const TColor plain = CellBackground("Name", 4);
    ASSERT_NE(highlight, plain);
    XKey(XK_Down);
    XKey(XK_Down);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(CellBackground("Name", 1), plain);
    EXPECT_EQ(CellBackground("Name", 2), plain);
    EXPECT_EQ(CellBackground("Name", 3), highlight);

    for (int i = 0; i < 3; ++i)
        XKey(XK_Next);
    int highlighted = 0;
    for (int row = 1; row < grid->RowCount(); ++row)
        if (grid->CellRect(ColOf("Name"), row).Bottom < grid->ClientHeight())
            highlighted += CellBackground("Name", row) == highlight;
    EXPECT_EQ(highlighted, 1);
    EXPECT_EQ(CellBackground("Name", grid->Row()), highlight);
}

// The thumb follows the mouse while held, and where it is let go names the
// record shown: count x position / 200 + 1.
TEST_F(GridOnTheDisplay, ADraggedThumbFollowsTheMouseAndReachesTheRecordItNames)
{
    const int rows = 100000;
    AddRows(rows);
    Open();
    const TThumbPlace thumb = VerticalThumbOf(grid);
    ASSERT_TRUE(thumb.Found());
    const int x = thumb.X();
    const TColor groove = ShownPixel(grid, x, thumb.YFor(100));
    ASSERT_NE(ShownPixel(grid, x, thumb.Y()), groove);

    XMouseTo(grid, x, thumb.Y());
    XButtonDown();
    for (int y = thumb.Y(); y < thumb.YFor(100); y += 8)
        XMouseTo(grid, x, y);
    const int y = thumb.YFor(100) + 3;
    XMouseTo(grid, x, y);
    EXPECT_NE(ShownPixel(grid, x, y), groove) << "the thumb stayed behind while held";
    EXPECT_EQ(Id(), 1) << "the record moved before the thumb was let go";
    XButtonUp();
    const int position = thumb.ToPosition(y);
    ASSERT_GT(position, 90);
    ASSERT_LT(position, 110);
    EXPECT_EQ(Id(), int64_t(rows) * position / 200 + 1) << "dropped at " << position;
    XMouseTo(grid, 20, 20);
    EXPECT_NE(ShownPixel(grid, x, y), groove) << "the thumb left the record's place";
}

// A thumb let go before the records are counted does not wait for the whole
// count: it stays where it was let go and its record follows once counted,
// unless a key moves first.
TEST_F(GridOnTheDisplay, AThumbLetGoBeforeTheCountWaitsForNoFullCount)
{
    const int rows = 100000;
    AddRows(rows);
    table->Holding = true;
    Open();
    const int position = DragThumbTo(120);
    EXPECT_EQ(table->CountedWhileHolding, 0) << "the release counted every record";
    EXPECT_EQ(Id(), 1);
    const TThumbPlace thumb = VerticalThumbOf(grid);
    EXPECT_NEAR(thumb.ToPosition(thumb.Y()), position, 1) << "the thumb left the place it was let go at";
    table->Holding = false;
    EXPECT_TRUE(RunUntil([&] { return Id() == int64_t(rows) * position / 200 + 1; }))
        << "record " << Id() << " after a drop at " << position;

    // A key before the count is known wins over the record of the drop.
    table->Close();
    table->Open();
    table->Holding = true;
    SettleDisplay();
    DragThumbTo(60);
    XKey(XK_Down);
    EXPECT_EQ(Id(), 2);
    table->Holding = false;
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(Id(), 2);
    EXPECT_EQ(table->CountedWhileHolding, 0);
}

// Random keys, clicks, wheel turns and thumb drags through the X server over
// a large table, editing included: nothing fails, and after every step the
// grid's current row is the row of the dataset's current record. The
// sanitizer build takes the whole run; the optimised one a part, for time.
TEST_F(GridOnTheDisplay, RandomKeysAndMouseKeepTheRowOnTheRecord)
{
#ifdef NDEBUG
    int steps = 2000;
#else
    int steps = 20000;
#endif
    if (const char *count = std::getenv("ORVEX_RANDOM_STEPS"))
        steps = std::atoi(count);
    const char *seedText = std::getenv("ORVEX_RANDOM_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::atoi(seedText)) : 20261213u;
    AddRows(100000);
    ScriptedMessageBoxes boxes;
    Open();
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const uint32_t keys[] = { XK_Up, XK_Down, XK_Prior, XK_Next, XK_Home, XK_End, XK_Left, XK_Right, XK_Tab, XK_F2,
        XK_Escape, XK_Return, XK_BackSpace, XK_Delete, XK_Insert, XK_a, XK_7, XK_space };
    std::string last;
    for (int step = 1; step <= steps; ++step) {
        const int kind = below(100);
        if (kind < 55) {
            const uint32_t key = keys[below(sizeof keys / sizeof keys[0])];
            TShiftState shift;
            if (below(8) == 0)
                shift.Include(ssCtrl);
            else if (below(8) == 0)
                shift.Include(ssShift);
            XKey(key, shift);
            last = "key 0x" + std::to_string(key) + (shift.Contains(ssCtrl) ? " with Ctrl" : "")
                + (shift.Contains(ssShift) ? " with Shift" : "");
        } else if (kind < 85) {
            const int x = below(grid->Width()), y = below(grid->Height());
            XClick(grid, x, y);
            last = "click at " + std::to_string(x) + ", " + std::to_string(y);
        } else if (kind < 95) {
            const int notches = below(2) ? 1 : -1;
            XWheel(grid, notches, below(grid->ClientWidth()), below(grid->ClientHeight()));
            last = "wheel " + std::to_string(notches);
        } else {
            const TThumbPlace thumb = VerticalThumbOf(grid);
            if (!thumb.Found())
                continue;
            const int to = thumb.YFor(below(201));
            XMouseTo(grid, thumb.X(), thumb.Y());
            XButtonDown();
            XMouseTo(grid, thumb.X(), (thumb.Y() + to) / 2);
            XMouseTo(grid, thumb.X(), to);
            XButtonUp();
            last = "thumb drag to " + std::to_string(thumb.ToPosition(to));
        }
        if (FocusedControl() == nullptr || GetParentForm(FocusedControl()) != form.get())
            ActivateOnTheDisplay(form.get());
        ASSERT_EQ(grid->Row(), grid->DataLink()->ActiveRecord() + grid->TitleOffset())
            << "step " << step << " (" << last << "), seed " << seed;
    }
}

} // namespace
