// Files that other programs share and type as they like: a second
// connection changes the file while a dataset shows it, and reads back what
// the dataset wrote.

#include "dbtest.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

// Another program's connection to the same file.
class Other
{
public:
    // Opens its own connection with sqlite3_open, so its changes come from another program as far
    // as the dataset is concerned; the destructor closes it.
    explicit Other(const std::string &file) { sqlite3_open(file.c_str(), &db_); }
    ~Other() { sqlite3_close(db_); }
    // A failed statement marks the test failed with the SQL and SQLite's message, which is then
    // freed; the test goes on.
    void Exec(const std::string &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "");
            sqlite3_free(error);
        }
    }
    // The first column of the first row as text; an empty string when preparing fails, there is no
    // row or the value is null.
    std::string Text(const std::string &sql)
    {
        sqlite3_stmt *s = nullptr;
        std::string out;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
        if (s && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
            out = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3 *db_ = nullptr;
};

class SharedFileTest : public DbTest
{
protected:
    // A grid's window of rows over the dataset.
    struct TWindow {
        // The source gets the dataset, and the link gets its buffer count before it is attached,
        // as a grid with that many rows would be.
        TWindow(TDataSet &t, int rows)
        {
            source.SetDataSet(&t);
            link.SetBufferCount(rows);
            link.SetDataSource(&source);
        }
        TDataSource source {nullptr};
        TDataLink link;
    };
    // The key values of the rows the dataset walks, from the first.
    static std::vector<int64_t> Keys(TDataSet &t, const std::string &field)
    {
        // Walks from First to Eof, so the dataset ends at Eof.
        std::vector<int64_t> keys;
        for (t.First(); !t.Eof(); t.Next())
            keys.push_back(t.FieldByName(field)->AsInteger());
        return keys;
    }
};

} // namespace

TEST_F(SharedFileTest, ARowAnotherProgramDeletedIsNeverEditedInAnotherRecordsPlace)
{
    MakeCustomers(200);
    // The names before any change, read by a connection that is closed at once.
    const std::string before = Other(file_).Text("SELECT group_concat(Name, ',') FROM customer");
    auto t = OpenTable("customer");
    TWindow window(*t, 20);
    // Two rows on from the first is CustNo 3.
    t->MoveBy(2);
    ASSERT_EQ(t->FieldByName("CustNo")->AsInteger(), 3);
    Other other(file_);
    // The delete comes after the row is shown, so Edit meets a row the file no longer has; the
    // dataset stays in browse and moves off it.
    other.Exec("DELETE FROM customer WHERE CustNo = 3");
    EXPECT_EQ(ErrorOf([&] { t->Edit(); }), "EDBEngineError: Record/Key deleted.\nTable: customer");
    EXPECT_EQ(t->State(), dsBrowse);
    // The dataset shows what the file holds now.
    EXPECT_NE(t->FieldByName("CustNo")->AsInteger(), 3);
    // 199 rows remain, and none of them is 3.
    std::vector<int64_t> keys = Keys(*t, "CustNo");
    EXPECT_EQ(keys.size(), 199u);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 3), 0);

    // The Post of an edit whose row vanished while it was being edited.
    t->First();
    t->MoveBy(4);
    ASSERT_EQ(t->FieldByName("CustNo")->AsInteger(), 6);
    t->Edit();
    t->FieldByName("Name")->SetAsString("Changed");
    // The delete comes while the name is already changed in edit mode; Post must fail and no other
    // row may take the change.
    other.Exec("DELETE FROM customer WHERE CustNo = 6");
    EXPECT_EQ(ErrorOf([&] { t->Post(); }), "EDBEngineError: Record/Key deleted.\nTable: customer");
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_NE(t->FieldByName("CustNo")->AsInteger(), 6);
    EXPECT_EQ(other.Text("SELECT count(*) FROM customer WHERE Name = 'Changed'"), "0");
    // All names but Name0003 and Name0006, in the file's order, so no remaining row was renamed.
    EXPECT_EQ(other.Text("SELECT group_concat(Name, ',') FROM customer"),
        StringReplace(StringReplace(before, "Name0003,", "", false), "Name0006,", "", false));
}

TEST_F(SharedFileTest, AWalkDropsTheRowsReadAheadWhenAnotherProgramCommits)
{
    MakeCustomers(2000);
    auto t = OpenTable("customer");
    for (int i = 0; i < 40; ++i)
        t->Next(); // the reads ahead now hold rows well past 41
    ASSERT_EQ(t->FieldByName("CustNo")->AsInteger(), 41);
    // Deletes 859 rows just past the current one, which the reads ahead already hold.
    Other(file_).Exec("DELETE FROM customer WHERE CustNo BETWEEN 42 AND 900");
    std::this_thread::sleep_for(std::chrono::milliseconds(10)); // as long as a person takes for the next key at least
    std::vector<int64_t> seen;
    for (t->Next(); !t->Eof(); t->Next())
        seen.push_back(t->FieldByName("CustNo")->AsInteger());
    ASSERT_FALSE(seen.empty());
    // The walk must skip straight to 901 and then see the 1100 rows from 901 to 2000.
    EXPECT_EQ(seen.front(), 901);
    EXPECT_EQ(seen.size(), 1100u);
}

TEST_F(SharedFileTest, APostedKeyKeepsItsRecordInEveryOrderAndUnderAFilter)
{
    MakeCustomers(3000);
    struct TCase {
        const char *Name, *Index;
        bool Filtered;
    };
    // Each case edits a different row to a key of 100000 and up: the located CustNo is 1501 + next
    // % 7, so 1505 for next = 99999, then 1506, 1507 and 1501.
    int64_t next = 99999;
    for (const TCase &c : {TCase {"rowid order", "", false}, TCase {"by name", "ByName", false},
             TCase {"filtered", "", true}, TCase {"by name, filtered", "ByName", true}}) {
        SCOPED_TRACE(c.Name);
        auto t = OpenTable("customer");
        TWindow window(*t, 20);
        t->SetIndexName(c.Index);
        if (c.Filtered) {
            t->SetOnFilterRecord(TFilterRecordEvent(
                [](TDataSet *ds, bool &accept) { accept = ds->FieldByName("City")->AsString() != "Lima"; }));
            t->SetFiltered(true);
        }
        ASSERT_TRUE(t->Locate("CustNo", {Variant(int64_t(1501 + next % 7))}, {}));
        const std::string name = t->FieldByName("Name")->AsString();
        t->Edit();
        // The new key moves the record to another place in the order; the dataset must still show
        // that record afterwards.
        t->FieldByName("CustNo")->SetAsInteger(++next);
        t->Post();
        EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), next);
        EXPECT_EQ(t->FieldByName("Name")->AsString(), name);
        // The next edit changes the record just posted, and no other.
        t->Edit();
        t->FieldByName("Name")->SetAsString("Moved");
        t->Post();
        // Read through another connection, exactly the new key must carry the name Moved.
        EXPECT_EQ(Other(file_).Text("SELECT group_concat(CustNo) FROM customer WHERE Name = 'Moved'"),
            std::to_string(next));
        // Renaming to 'x' keeps the next case's check on Moved to its own row.
        Exec("UPDATE customer SET Name = 'x' WHERE Name = 'Moved'");
    }
}

TEST_F(SharedFileTest, ATextInANumberColumnIsShownAsStoredAndRefusedOnlyWhenConverted)
{
    Exec("CREATE TABLE stock (Id INTEGER PRIMARY KEY, Qty INTEGER, Price FLOAT, Cost NUMERIC(10,2), Due DATE, Ok BOOLEAN)");
    Other other(file_);
    // Row 2 holds texts in every typed column, and SQLite keeps texts that do not convert as
    // texts.
    other.Exec("INSERT INTO stock VALUES (1, 5, 1.5, 2.25, 40000, 1), (2, 'n/a', 'n/a', 'n/a', 'soon', 'maybe')");
    auto t = OpenTable("stock");
    // Last is row 2.
    t->Last();
    for (const char *name : {"Qty", "Price", "Cost", "Due", "Ok"}) {
        SCOPED_TRACE(name);
        TField *f = t->FieldByName(name);
        // Due and Ok hold their own texts; the other three hold 'n/a'.
        const std::string stored = std::string(name) == "Due" ? "soon" : std::string(name) == "Ok" ? "maybe" : "n/a";
        EXPECT_EQ(f->AsString(), stored);
        EXPECT_EQ(f->DisplayText(), stored);
        EXPECT_EQ(f->Text(), stored);
    }
    // Only the conversion to a number raises.
    EXPECT_EQ(ErrorOf([&] { t->FieldByName("Qty")->AsInteger(); }),
        "EConvertError: 'n/a' is not a valid integer value for field 'Qty'");
    // Editing the text back is the user's edit, and it is refused.
    t->Edit();
    // Writing the shown text back goes through the integer conversion and is refused like any
    // entry.
    EXPECT_EQ(ErrorOf([&] { t->FieldByName("Qty")->SetAsString(t->FieldByName("Qty")->Text()); }),
        "EConvertError: 'n/a' is not a valid integer value for field 'Qty'");
    // Cancel leaves row 2 as it was, and row 1's plain number still shows as 5.
    t->Cancel();
    t->First();
    EXPECT_EQ(t->FieldByName("Qty")->DisplayText(), "5");
}

TEST_F(SharedFileTest, AQueryColumnIsTypedByEveryRow)
{
    Exec("CREATE TABLE stock (Id INTEGER PRIMARY KEY, Qty INTEGER)");
    Exec("INSERT INTO stock VALUES (1, 5), (2, NULL), (3, 7)");
    TQuery q(nullptr);
    q.SetDatabaseName(file_);
    q.SQL()->Add("SELECT Id, coalesce(Qty, 'n/a') AS Shown, Id * 2 AS Twice, Id / 2.0 AS Half FROM stock ORDER BY Id");
    q.Open();
    // Shown is text in row 2, so the whole column is typed as a string although rows 1 and 3 give
    // integers; Id * 2 is an integer and Id / 2.0 a float in every row.
    EXPECT_EQ(q.FieldByName("Shown")->DataType(), ftString);
    EXPECT_EQ(q.FieldByName("Twice")->DataType(), ftInteger);
    EXPECT_EQ(q.FieldByName("Half")->DataType(), ftFloat);
    std::vector<std::string> shown;
    for (q.First(); !q.Eof(); q.Next())
        shown.push_back(q.FieldByName("Shown")->DisplayText());
    EXPECT_EQ(shown, (std::vector<std::string> {"5", "n/a", "7"}));
}

TEST_F(SharedFileTest, AMemoOrBlobWhoseTextStartsWithAZeroByteReadsWhole)
{
    Exec("CREATE TABLE notes (Id INTEGER PRIMARY KEY, Note MEMO, Data BLOB)");
    // CAST to TEXT keeps the leading zero bytes; the fields must return all 4 and 3 bytes rather
    // than stop at the first zero.
    Other(file_).Exec("INSERT INTO notes VALUES (1, CAST(x'00416263' AS TEXT), CAST(x'0000ff' AS TEXT))");
    auto t = OpenTable("notes");
    EXPECT_EQ(t->FieldByName("Note")->AsString(), std::string("\0Abc", 4));
    EXPECT_EQ(t->FieldByName("Data")->AsString(), std::string("\0\0\xff", 3));
    EXPECT_FALSE(t->FieldByName("Note")->IsNull());
}

TEST_F(SharedFileTest, AViewOpensReadOnly)
{
    MakeCustomers(5);
    Other(file_).Exec("CREATE VIEW limeans AS SELECT CustNo, Name FROM customer WHERE City = 'Lima'");
    auto t = OpenTable("limeans");
    EXPECT_EQ(Keys(*t, "CustNo"), (std::vector<int64_t> {3}));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Name0003");
    EXPECT_FALSE(t->CanModify());
    // Only the first line of the error is compared: 36 characters, up to and including the line
    // break.
    EXPECT_EQ(ErrorOf([&] { t->Edit(); }).substr(0, 36), "EDBEngineError: Table is read only.\n");
}

TEST_F(SharedFileTest, TheSmallestRowidIsCountedAndGoneTo)
{
    Exec("CREATE TABLE edge (Id INTEGER PRIMARY KEY, Name VARCHAR(10))");
    // The least 64-bit value as a rowid, together with two ordinary ones.
    Other(file_).Exec("INSERT INTO edge VALUES (-9223372036854775808, 'least'), (1, 'one'), (2, 'two')");
    auto t = OpenTable("edge");
    // The grid's count, taken in steps.
    int steps = 0;
    // Steps of a single row; at least one call returns false before the count is known.
    while (!t->CountAhead(1))
        ++steps;
    EXPECT_GE(steps, 1);
    EXPECT_EQ(t->RecordCount(), 3);
    // Record numbers follow rowid order (least, one, two); setting them out of order must land
    // each time, ending on 2, "one".
    for (int recNo : {3, 1, 2}) {
        t->SetRecNo(recNo);
        EXPECT_EQ(t->RecNo(), recNo);
    }
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "one");
    t->SetRecNo(1);
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "least");
}

TEST_F(SharedFileTest, AnIndexIsWalkedWithEachColumnsDirectionAndCollation)
{
    Exec("CREATE TABLE g (Id INTEGER PRIMARY KEY, G INTEGER, T VARCHAR(10))");
    Other other(file_);
    // Two indexes with mixed directions, one with NOCASE collation; since T mixes 'A' and 'a',
    // binary and NOCASE order differ.
    other.Exec("CREATE INDEX ByGT ON g (G DESC, T ASC); CREATE INDEX ByGTNoCase ON g (G, T COLLATE NOCASE DESC)");
    other.Exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)"
               " INSERT INTO g SELECT i, i % 7, CASE i % 3 WHEN 0 THEN 'b' WHEN 1 THEN 'A' ELSE 'a' END || (i % 5) FROM c");
    struct TCase {
        const char *Index, *Order;
    };
    // The expected order adds Id as a tie-break, descending for the first index and ascending for
    // the second, as each index walk is expected to give equal keys.
    for (const TCase &c : {TCase {"ByGT", "G DESC, T ASC, Id DESC"},
             TCase {"ByGTNoCase", "G, T COLLATE NOCASE DESC, Id"}}) {
        SCOPED_TRACE(c.Index);
        std::vector<int64_t> want;
        {
            // The expected ids come from a query opened and closed within its own block.
            TQuery q(nullptr);
            q.SetDatabaseName(file_);
            q.SQL()->Add(std::string("SELECT Id FROM g ORDER BY ") + c.Order);
            q.Open();
            want = Keys(q, "Id");
        }
        auto t = OpenTable("g");
        TWindow window(*t, 20);
        t->SetIndexName(c.Index);
        EXPECT_EQ(Keys(*t, "Id"), want);
        std::vector<int64_t> back;
        for (t->Last(); !t->Bof(); t->Prior())
            back.insert(back.begin(), t->FieldByName("Id")->AsInteger());
        EXPECT_EQ(back, want);
        // Jumps far and near in both directions, up to near the end; each must land on the row at
        // that position in the expected order.
        for (int recNo : {2999, 1500, 1025, 7}) {
            t->SetRecNo(recNo);
            EXPECT_EQ(t->FieldByName("Id")->AsInteger(), want[recNo - 1]) << recNo;
            EXPECT_EQ(t->RecNo(), recNo);
        }
    }
}
