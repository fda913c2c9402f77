// A record another program deletes while a grid or a bound edit shows it:
// typing over it never edits another record in its place. Keys and clicks go
// through the X server, and the file is read back by another connection.
#include "controls/base/qxdbedit.h"
#include "controls/data/Qxdatsrc.h"
#include "controls/data/Qxdbsets.h"
#include "controls/widgets/qxdbgrid.h"
#include "tests/support/on_the_display.h"
#include "tests/support/scratch_database.h"

#include "platform/ui/forms.h"
#include "platform/ui/testing.h"
#include "platform/ui/testing_environment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <X11/keysym.h>

#include <memory>
#include <string>

static auto *const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

namespace
{

class VanishedRow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.Execute("CREATE TABLE items (Id INTEGER PRIMARY KEY, Name VARCHAR(20))");
        scratch.Execute("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 200)"
                        " INSERT INTO items SELECT i, 'Name ' || i FROM c");
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(40, 40, 600, 400);
        table = new TqxTable(form.get());
        table->SetDatabaseName(scratch.File());
        table->SetTableName("items");
        source = new TqxDataSource(form.get());
        source->SetDataSet(table);
        sqlite3_open(scratch.File().c_str(), &other);
    }
    void TearDown() override
    {
        form.reset();
        sqlite3_close(other);
    }
    // Another program deletes the row and commits.
    void DeleteElsewhere(int id)
    {
        ASSERT_EQ(sqlite3_exec(other, ("DELETE FROM items WHERE Id = " + std::to_string(id)).c_str(), nullptr, nullptr,
                      nullptr),
            SQLITE_OK);
    }
    std::string Read(const std::string &sql)
    {
        sqlite3_stmt *s = nullptr;
        std::string out;
        sqlite3_prepare_v2(other, sql.c_str(), -1, &s, nullptr);
        if (s && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
            out = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    }
    // Every record as it was but the deleted one, and the box that said so.
    void ExpectNothingElseChanged()
    {
        EXPECT_EQ(Read("SELECT count(*) FROM items WHERE Name <> 'Name ' || Id"), "0");
        EXPECT_EQ(Read("SELECT count(*) FROM items"), "199");
        ASSERT_GE(boxes.Count(), 1);
        EXPECT_EQ(boxes.Boxes()[0].Text, "Record/Key deleted.\nTable: items.");
        EXPECT_NE(table->FieldByName("Id")->AsInteger(), 3);
        EXPECT_NE(table->FieldByName("Id")->AsInteger(), 1);
    }

    ScriptedMessageBoxes boxes;
    ScratchDatabase scratch {"vanished", "items.db"};
    sqlite3 *other = nullptr;
    std::unique_ptr<TForm> form;
    TqxTable *table = nullptr;
    TqxDataSource *source = nullptr;
};

TEST_F(VanishedRow, TypingInTheGridOnTheDisplay)
{
    auto *grid = new TqxDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(8, 8, 580, 380);
    table->Open();
    grid->SetDataSource(source);
    ShowOnTheDisplay(form.get());
    // The Name cell of the third record (row 0 holds the titles).
    const TRect cell = grid->CellRect(1 + grid->IndicatorOffset(), 3);
    XClick(grid, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    ASSERT_EQ(table->FieldByName("Id")->AsInteger(), 3);
    DeleteElsewhere(3);
    XType("C");
    XKey(XK_Return);
    XKey(XK_Down);
    ExpectNothingElseChanged();
}

TEST_F(VanishedRow, TypingInABoundEditOnTheDisplay)
{
    auto *edit = new TqxDBEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(8, 8, 300, 24);
    edit->SetDataSource(source);
    edit->SetDataField("Name");
    table->Open();
    table->MoveBy(2);
    ShowOnTheDisplay(form.get());
    XClick(edit);
    ASSERT_EQ(edit->Text(), "Name 3");
    DeleteElsewhere(3);
    XType("C");
    XKey(XK_Return);
    ExpectNothingElseChanged();
}

} // namespace
