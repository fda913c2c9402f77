/*
 * Drives datasets over SQLite files prepared by the DbTest fixture: tables, queries and stored
 * procedures, reached through data links, data sources, fields, bookmarks, ranges, filters and
 * aliases. Many tests fill the customer table with MakeCustomers, open it with OpenTable, act on
 * it, and compare field values or the text ErrorOf gives for a thrown exception. TRecordingLink
 * records what a data source tells its links. Names and Walk read a column in the dataset's
 * current order, and CountAfresh counts through a dataset that has learnt nothing. Broken-file
 * cases damage the file after it is filled and check that a failed open leaves it as it was.
 */
#include "dbtest.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <vector>

namespace {

// A link with a window of its own, recording what it hears.
class TRecordingLink : public TDataLink
{
public:
    // One entry per scroll notice, holding the number of rows the window moved; 0 means the active
    // row moved inside the window.
    std::vector<int> Scrolls;
    int Changes = 0;
    // Called after Changes is counted, so a test can act inside the notification, even destroying
    // this link.
    std::function<void()> OnChange;

protected:
    void DataSetScrolled(int distance) override { Scrolls.push_back(distance); }
    void DataSetChanged() override
    {
        ++Changes;
        if (OnChange)
            OnChange();
    }
};

// Walks from First to Eof and leaves the dataset at Eof. The dataset must have a Name field.
std::vector<std::string> Names(TDataSet &ds)
{
    std::vector<std::string> out;
    ds.First();
    while (!ds.Eof()) {
        out.push_back(ds.FieldByName("Name")->AsString());
        ds.Next();
    }
    return out;
}

using DataSetTest = DbTest;

TEST_F(DataSetTest, TheWindowScrollsByOneRowAtItsEdges)
{
    MakeCustomers(100);
    auto t = OpenTable("customer");
    TDataSource source(nullptr);
    source.SetDataSet(t.get());
    TRecordingLink link;
    // The window size is set before the link joins the source, and the dataset takes it as its
    // buffer count.
    link.SetBufferCount(10);
    link.SetDataSource(&source);
    ASSERT_EQ(t->BufferCount(), 10);
    EXPECT_EQ(link.RecordCount(), 10);
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 1);

    // Nine moves take the active row from 0 to 9 inside the window, and each is reported as a
    // scroll of 0.
    for (int i = 0; i < 9; ++i)
        t->Next();
    EXPECT_EQ(link.ActiveRecord(), 9);
    EXPECT_EQ(link.Scrolls, std::vector<int>(9, 0));
    link.Scrolls.clear();
    t->Next(); // past the window's edge: one row in, one out
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 11);
    EXPECT_EQ(link.ActiveRecord(), 9);
    EXPECT_EQ(link.Scrolls, std::vector<int>({1}));
    // From CustNo 11 only ten records lie before it, so MoveBy(-12) moves ten and returns -10.
    EXPECT_EQ(t->MoveBy(-12), -10); // stops at the first record
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 1);
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(link.ActiveRecord(), 0);

    t->Last();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 100);
    // After Last the window holds CustNo 91 to 100, with the last one on row 9, so row 0 shows 91.
    EXPECT_EQ(link.ActiveRecord(), 9);
    EXPECT_EQ(t->RecordCount(), 100);
    EXPECT_EQ(t->RecNo(), 100);
    // The link may show another row of its window for a while.
    link.SetActiveRecord(0);
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 91);
    // The active row goes back to 9 before the dataset moves again. At the end MoveBy(5) moves
    // nothing and returns 0.
    link.SetActiveRecord(9);
    EXPECT_EQ(t->MoveBy(5), 0);
    EXPECT_TRUE(t->Eof());
}

TEST_F(DataSetTest, IndexOrderAndRecNoFollowTheActiveIndex)
{
    Exec("CREATE TABLE t (Id INTEGER PRIMARY KEY, Name VARCHAR(10))");
    // Two equal names and a NULL test how duplicates and nulls are ordered.
    Exec("INSERT INTO t VALUES (1, 'c'), (2, 'a'), (3, NULL), (4, 'b'), (5, 'a')");
    Exec("CREATE INDEX ByName ON t (Name)");
    auto t = OpenTable("t");
    t->SetIndexName("ByName");
    // A NULL Name reads as an empty string.
    EXPECT_EQ(Names(*t), std::vector<std::string>({"", "a", "a", "b", "c"})); // nulls first
    t->Last();
    std::vector<std::string> back;
    // Walks back with Prior until Bof, the mirror of Names.
    while (!t->Bof()) {
        back.push_back(t->FieldByName("Name")->AsString());
        t->Prior();
    }
    EXPECT_EQ(back, std::vector<std::string>({"c", "b", "a", "a", ""}));
    t->First();
    t->Next();
    t->Next();
    // RecNo counts in the index's order: the third record after "", a and a.
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_EQ(ErrorOf([&] { t->SetIndexName("Nope"); }), "EDBEngineError: Index does not exist.\nIndex: Nope");
    // A refused index name leaves the previous index active.
    EXPECT_EQ(t->IndexName(), "ByName");
}

TEST_F(DataSetTest, EditsInsertsAndDeletesReachTheFile)
{
    MakeCustomers(5);
    auto t = OpenTable("customer");
    t->Next();
    t->Edit();
    // The second customer is renamed, and the field change sets Modified before the post.
    t->FieldByName("Name")->SetAsString("Zoë");
    EXPECT_TRUE(t->Modified());
    t->Post();
    EXPECT_EQ(t->State(), dsBrowse);

    t->Append();
    // Append with an explicit key; after Post the cursor is on the new record.
    t->FieldByName("CustNo")->SetAsInteger(50);
    t->FieldByName("Name")->SetAsString("New");
    t->Post();
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 50);

    t->First();
    t->Insert(); // the cursor's own key
    t->FieldByName("Name")->SetAsString("Auto");
    t->Post();
    // The inserted record was given no key and gets 51, one past the largest key, 50.
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 51);

    t->First();
    t->Delete();
    // Deleting CustNo 1 leaves the cursor on the next record, 2.
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 2);

    t->Edit();
    t->FieldByName("Name")->SetAsString("Dropped");
    t->Cancel();
    // Cancel throws the edit away, and the field shows the posted name again.
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Zoë");
    t->Close();

    auto again = OpenTable("customer");
    // Reopened without an index, the rows come back in key order: 2, 3, 4, 5, 50, 51.
    EXPECT_EQ(Names(*again), std::vector<std::string>({"Zoë", "Name0003", "Name0004", "Name0005", "New", "Auto"}));
}

// A column called rowid (or oid, or _rowid_) is a column like any other:
// an edit or a delete reaches the one record, whatever the column holds.
TEST_F(DataSetTest, AColumnNamedRowidIsOnlyAColumn)
{
    Exec("CREATE TABLE notes (rowid VARCHAR(10), oid INTEGER, Name VARCHAR(10))");
    // The first two rows are equal in rowid and oid, and so are the next two. Only the hidden
    // rowid tells the members of each pair apart.
    Exec("INSERT INTO notes VALUES ('a', 1, 'one'), ('a', 1, 'two'), (NULL, NULL, 'three'), (NULL, NULL, 'four'),"
         " ('b', 2, 'five')");
    // Each call opens a fresh table, so it reads what the file holds, showing the rowid column and
    // the name.
    auto rowsOf = [&](const std::string &table) {
        std::vector<std::string> rows;
        auto t = OpenTable(table);
        for (t->First(); !t->Eof(); t->Next())
            rows.push_back(t->FieldByName("rowid")->AsString() + ":" + t->FieldByName("Name")->AsString());
        return rows;
    };
    {
        auto t = OpenTable("notes");
        t->First(); // 'a' one
        t->Delete();
        // Delete moves to the following record, two.
        EXPECT_EQ(t->FieldByName("Name")->AsString(), "two");
        t->Edit();
        t->FieldByName("Name")->SetAsString("deux");
        t->FieldByName("rowid")->Clear(); // a blank posts into the column, not into the record's address
        t->Post();
        t->Next(); // NULL three
        t->Delete();
        t->Edit(); // NULL four
        t->FieldByName("rowid")->SetAsString("c");
        t->Post();
    }
    // One and three are gone, two was renamed with a blank rowid column, and four got c.
    EXPECT_EQ(rowsOf("notes"), std::vector<std::string>({":deux", "c:four", "b:five"}));

    // With an INTEGER PRIMARY KEY every name may be a column's.
    Exec("CREATE TABLE keyed (Id INTEGER PRIMARY KEY, rowid VARCHAR(5), oid VARCHAR(5), _rowid_ VARCHAR(5),"
         " Name VARCHAR(10))");
    Exec("INSERT INTO keyed VALUES (1, 'x', 'x', 'x', 'one'), (2, 'x', 'x', 'x', 'two'), (3, NULL, NULL, NULL, 'three')");
    {
        auto t = OpenTable("keyed");
        // Id 2 is deleted and the cursor lands on three, whose rowid column is then set.
        t->Next();
        t->Delete();
        t->Edit();
        t->FieldByName("rowid")->SetAsString("y");
        t->Post();
    }
    EXPECT_EQ(rowsOf("keyed"), std::vector<std::string>({"x:one", "y:three"}));

    // A table that shadows every name of the rowid, or has none, is refused
    // when it opens, before anything can be changed through a wrong name.
    Exec("CREATE TABLE shadowed (rowid INTEGER, oid INTEGER, _rowid_ INTEGER, Name VARCHAR(10))");
    Exec("CREATE TABLE bare (Code VARCHAR(5) PRIMARY KEY, Name VARCHAR(10)) WITHOUT ROWID");
    // Both tables are refused on open, with the reason in the message.
    for (const char *table : {"shadowed", "bare"}) {
        std::string error = ErrorOf([&] { OpenTable(table); });
        EXPECT_NE(error.find("no rowid by which its records could be told apart"), std::string::npos) << error;
    }
}

// A file that keeps its texts in UTF-16 opens and reads as one in UTF-8.
TEST_F(DataSetTest, AFileInUtf16ReadsAsOneInUtf8)
{
    TDatabase db(nullptr);
    db.SetDatabaseName("utf16");
    db.Params()->Add("PATH=" + file_);
    db.Execute("PRAGMA encoding = 'UTF-16le'");
    // The quoted table name checks that non-ASCII names survive the encoding too.
    db.Execute("CREATE TABLE \"Straße\" (Id INTEGER PRIMARY KEY, Name VARCHAR(20), Bytes BLOB)");
    db.Execute("CREATE INDEX ByName ON \"Straße\" (Name)");
    db.Execute("INSERT INTO \"Straße\" VALUES (1, 'Zoë', x'00ff'), (2, 'Ñandú', NULL), (3, 'Abc', NULL)");
    {
        // The header's text encoding, at byte 56: 2 is UTF-16le.
        FILE *f = fopen(file_.c_str(), "rb");
        ASSERT_TRUE(f);
        // SQLite's header keeps the encoding as a big-endian four-byte number at offset 56, so its
        // value 2 lands in byte 59.
        unsigned char header[60] = {};
        EXPECT_EQ(fread(header, 1, 60, f), 60u);
        fclose(f);
        EXPECT_EQ(header[59], 2);
    }
    auto t = OpenTable("Straße");
    t->SetIndexName("ByName");
    // Ordered by character code, Ñ sorts after Z, so Ñandú comes last.
    EXPECT_EQ(Names(*t), std::vector<std::string>({"Abc", "Zoë", "Ñandú"}));
    EXPECT_TRUE(t->FindKey({Variant(std::string("Zoë"))}));
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 1);
    // The blob comes back as its two bytes, untouched by the text encoding.
    EXPECT_EQ(t->FieldByName("Bytes")->AsString(), std::string("\0\xff", 2));
    t->Edit();
    t->FieldByName("Name")->SetAsString("Zoé");
    t->Post();
    t->Close();
    auto again = OpenTable("Straße");
    // Without an index the rows come back in Id order, with the change made through the index
    // kept.
    EXPECT_EQ(Names(*again), std::vector<std::string>({"Zoé", "Ñandú", "Abc"}));
}

TEST_F(DataSetTest, FieldErrorsLeaveTheRecordAsItWas)
{
    MakeCustomers(3);
    auto t = OpenTable("customer");
    // A field refuses a value while the dataset browses.
    EXPECT_EQ(ErrorOf([&] { t->FieldByName("Name")->SetAsString("x"); }),
        "EDatabaseError: Dataset not in edit or insert mode");
    EXPECT_EQ(ErrorOf([&] { t->FieldByName("Nope"); }), "EDatabaseError: Field 'Nope' not found");
    t->Edit();
    // A text that is not a whole number is refused before it changes the field.
    EXPECT_EQ(ErrorOf([&] { t->FieldByName("CustNo")->SetAsString("12x"); }),
        "EConvertError: '12x' is not a valid integer value for field 'CustNo'");
    t->FieldByName("CustNo")->SetAsInteger(2); // the key of another row
    // Only the first 29 characters are compared. "EDBEngineError: Key violation" is 15 + 1 + 13
    // characters long, and the engine's detail follows it.
    EXPECT_EQ(ErrorOf([&] { t->Post(); }).substr(0, 29), "EDBEngineError: Key violation");
    EXPECT_EQ(t->State(), dsEdit); // nothing lost: the edit is still open
    t->Cancel();
    // Cancel restores the key read from the file, 1.
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 1);
    // With the field read-only, Edit still starts but a value for that field is refused.
    t->FieldByName("Name")->SetReadOnly(true);
    t->Edit();
    EXPECT_EQ(ErrorOf([&] { t->FieldByName("Name")->SetAsString("x"); }),
        "EDatabaseError: Field 'Name' cannot be modified");
    t->Cancel();
}

TEST_F(DataSetTest, BookmarksSurviveEditsAndReportDeletedRecords)
{
    MakeCustomers(40);
    auto t = OpenTable("customer");
    t->SetIndexName("ByName");
    // In name order the names follow CustNo, so MoveBy(25) from the first record reaches CustNo
    // 26.
    t->MoveBy(25);
    TBookmark mark = t->GetBookmark();
    t->First();
    t->Edit();
    t->FieldByName("Name")->SetAsString("ZZZ"); // moves to the end of the index
    t->Post();
    t->GotoBookmark(mark);
    // The bookmark still finds CustNo 26 after another record changed place in the index.
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 26);
    EXPECT_TRUE(t->BookmarkValid(mark));
    // The comma operator moves to the first record before taking its bookmark. That record is now
    // CustNo 2, ahead of the mark.
    TBookmark first = (t->First(), t->GetBookmark());
    EXPECT_EQ(t->CompareBookmarks(first, mark), -1);
    EXPECT_EQ(t->CompareBookmarks(mark, mark), 0);
    t->GotoBookmark(mark);
    t->Delete();
    // After the delete the mark is invalid, and going to it throws.
    EXPECT_FALSE(t->BookmarkValid(mark));
    EXPECT_EQ(ErrorOf([&] { t->GotoBookmark(mark); }), "EDatabaseError: Record not found");
}

TEST_F(DataSetTest, MasterAndDetail)
{
    MakeCustomers(3);
    Exec("CREATE TABLE orders (OrderNo INTEGER PRIMARY KEY, CustNo INTEGER, Amount FLOAT)");
    Exec("CREATE INDEX ByCust ON orders (CustNo)");
    Exec("INSERT INTO orders VALUES (1, 1, 10), (2, 2, 20), (3, 1, 30), (4, 3, 40), (5, 1, 50)");
    auto master = OpenTable("customer");
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    TTable detail(nullptr);
    detail.SetDatabaseName(file_);
    detail.SetTableName("orders");
    detail.SetIndexName("ByCust");
    // The detail follows the master's CustNo through its ByCust index.
    detail.SetMasterSource(&source);
    detail.SetMasterFields("CustNo");
    detail.Open();
    auto amounts = [&] {
        std::vector<int> out;
        for (detail.First(); !detail.Eof(); detail.Next())
            out.push_back(static_cast<int>(detail.FieldByName("Amount")->AsInteger()));
        return out;
    };
    // Customer 1 has orders 1, 3 and 5.
    EXPECT_EQ(amounts(), std::vector<int>({10, 30, 50}));
    master->Next();
    EXPECT_EQ(amounts(), std::vector<int>({20}));
    master->Last();
    EXPECT_EQ(amounts(), std::vector<int>({40}));
    // RecordCount counts only the rows of the current master, customer 3.
    EXPECT_EQ(detail.RecordCount(), 1);
    // The comma joins two steps. The source is moved onto the detail, and then the detail is made
    // its own master, a loop that is refused.
    EXPECT_EQ(ErrorOf([&] { source.SetDataSet(&detail), detail.SetMasterSource(&source); }),
        "EDatabaseError: Circular datalinks are not allowed");
}

TEST_F(DataSetTest, RangesAndKeySearches)
{
    MakeCustomers(30);
    auto t = OpenTable("customer");
    t->SetIndexName("ByName");
    // FindKey on ByName needs an exact Name.
    EXPECT_TRUE(t->FindKey({"Name0017"}));
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 17);
    EXPECT_FALSE(t->FindKey({"Name0017x"}));
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 17); // stays

    // Name0020a sorts between Name0020 and Name0021, so FindNearest stops on 21, the first key not
    // below it.
    t->FindNearest({"Name0020a"});
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 21);
    t->FindNearest({"Zzz"}); // past the end: the last record
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 30);

    // Both ends of the range are included: 5 to 8 gives four records.
    t->SetRange({"Name0005"}, {"Name0008"});
    EXPECT_EQ(Names(*t), std::vector<std::string>({"Name0005", "Name0006", "Name0007", "Name0008"}));
    EXPECT_EQ(t->RecordCount(), 4);
    t->Last();
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 8);
    t->CancelRange();
    EXPECT_EQ(t->RecordCount(), 30);

    // In the customer data City is Lima for every CustNo divisible by 3. Of 30 that makes ten, and
    // in City then Name order the first is Name0003.
    t->SetIndexFieldNames("City;Name");
    t->SetRange({"Lima"}, {"Lima"});
    EXPECT_EQ(t->RecordCount(), 10);
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Name0003");
    t->SetIndexName("");
    EXPECT_EQ(t->RecordCount(), 30); // a new order drops the range
    // The order now has one field, so a key of two values is refused.
    EXPECT_EQ(ErrorOf([&] { t->FindKey({1, 2}); }), "EDatabaseError: Field index out of range");
}

TEST_F(DataSetTest, CalculatedAndLookupFields)
{
    MakeCustomers(3);
    Exec("CREATE TABLE orders (OrderNo INTEGER PRIMARY KEY, CustNo INTEGER, Qty INTEGER, Price FLOAT)");
    Exec("INSERT INTO orders VALUES (1, 2, 3, 2.5), (2, 3, 1, 10), (3, 9, 1, 1)");
    auto customers = OpenTable("customer");
    TTable orders(nullptr);
    orders.SetDatabaseName(file_);
    orders.SetTableName("orders");
    // Persistent fields: the data fields plus one calculated and one lookup.
    for (const char *name : {"OrderNo", "CustNo", "Qty"}) {
        // Each field is owned by orders and joined to it before Open.
        auto *f = new TIntegerField(&orders);
        f->SetFieldName(name);
        f->SetDataSet(&orders);
    }
    auto *price = new TFloatField(&orders);
    price->SetFieldName("Price");
    price->SetDataSet(&orders);
    auto *total = new TFloatField(&orders);
    total->SetFieldName("Total");
    // A calculated field has no column; its value comes from OnCalcFields.
    total->SetFieldKind(fkCalculated);
    total->SetDataSet(&orders);
    auto *name = new TStringField(&orders);
    name->SetFieldName("CustName");
    // The lookup finds the customer whose CustNo equals the order's CustNo and shows that
    // customer's Name.
    name->SetFieldKind(fkLookup);
    name->SetLookupDataSet(customers.get());
    name->SetKeyFields("CustNo");
    name->SetLookupKeyFields("CustNo");
    name->SetLookupResultField("Name");
    name->SetDataSet(&orders);
    int calcs = 0;
    // Runs when the dataset computes a record, and again when a field changes in edit mode.
    orders.OnCalcFields = TDataSetNotifyEvent([&](TDataSet *ds) {
        ++calcs;
        ds->FieldByName("Total")->SetAsFloat(ds->FieldByName("Qty")->AsFloat() * ds->FieldByName("Price")->AsFloat());
    });
    orders.Open();
    // Order 1 is 3 at 2.5, giving 7.5, for customer 2.
    EXPECT_EQ(total->AsFloat(), 7.5);
    EXPECT_EQ(name->AsString(), "Name0002");
    EXPECT_EQ(customers->FieldByName("CustNo")->AsInteger(), 1); // the lookup did not move it
    orders.Next();
    EXPECT_EQ(name->AsString(), "Name0003");
    orders.Next();
    // Order 3 names customer 9, who does not exist, so the lookup is null.
    EXPECT_TRUE(name->IsNull()); // no customer 9
    orders.Edit();
    orders.FieldByName("Qty")->SetAsInteger(4);
    // Order 3 has price 1, so a quantity of 4 gives a total of 4.
    EXPECT_EQ(total->AsFloat(), 4); // recalculated while editing
    EXPECT_GT(calcs, 3);
    orders.Cancel();
}

TEST_F(DataSetTest, TenMegabyteBlobsGoInAndOut)
{
    Exec("CREATE TABLE docs (Id INTEGER PRIMARY KEY, Body BLOB, Note MEMO)");
    auto t = OpenTable("docs");
    // Ten mebibytes, each byte computed from its index, so a shifted or cut copy does not compare
    // equal.
    std::string big(10 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 2654435761u) >> 13);
    t->Append();
    auto *body = static_cast<TBlobField *>(t->FieldByName("Body"));
    {
        TMemoryStream in;
        in.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
        body->LoadFromStream(in);
    }
    t->FieldByName("Note")->SetAsString("línea uno\r\nlínea dos");
    t->Post();
    // After Post the blob keeps its full size.
    EXPECT_EQ(body->BlobSize(), static_cast<int64_t>(big.size()));
    t->Close();
    t->Open();
    // The field is looked up again after the dataset reopened.
    body = static_cast<TBlobField *>(t->FieldByName("Body"));
    EXPECT_EQ(body->BlobSize(), static_cast<int64_t>(big.size()));
    TMemoryStream out;
    body->SaveToStream(out);
    ASSERT_EQ(out.Size(), static_cast<int64_t>(big.size()));
    // The data is byte for byte equal after the round trip through the file.
    EXPECT_EQ(memcmp(out.Memory(), big.data(), big.size()), 0);
    EXPECT_EQ(t->FieldByName("Note")->AsString(), "línea uno\r\nlínea dos");
    // A memo's DisplayText is the placeholder (Memo), not its text.
    EXPECT_EQ(t->FieldByName("Note")->DisplayText(), "(Memo)");
    // A read stream refuses writes; a write stream needs edit mode.
    EXPECT_EQ(ErrorOf([&] { TBlobStream s(body, bmWrite); }), "EDatabaseError: Dataset not in edit or insert mode");
    t->Edit();
    // Clearing in edit mode and posting leaves the field null.
    body->Clear();
    t->Post();
    EXPECT_TRUE(body->IsNull());
}

TEST_F(DataSetTest, TwoDatasetsOnOneTableSeeEachOthersPostsAfterRefresh)
{
    MakeCustomers(3);
    auto a = OpenTable("customer");
    auto b = OpenTable("customer");
    a->Edit();
    a->FieldByName("Name")->SetAsString("From A");
    a->Post();
    EXPECT_EQ(b->FieldByName("Name")->AsString(), "Name0001"); // its buffer holds the old row
    b->Refresh();
    EXPECT_EQ(b->FieldByName("Name")->AsString(), "From A");
    b->Append();
    b->FieldByName("Name")->SetAsString("From B");
    b->Post();
    a->Refresh();
    a->Last();
    // After a's Refresh, the record b appended is the last one.
    EXPECT_EQ(a->FieldByName("Name")->AsString(), "From B");
    // An edit starts from what the file holds now.
    b->First();
    a->First();
    a->Edit();
    a->FieldByName("City")->SetAsString("Bogotá");
    a->Post();
    b->Edit();
    // b had last read this record before a's post, yet after Edit it shows a's City.
    EXPECT_EQ(b->FieldByName("City")->AsString(), "Bogotá");
    b->Cancel();
}

// A table is described once per connection; what others change of its
// schema shows the next time it is opened.
TEST_F(DataSetTest, ATableOpenedAgainFollowsChangesToItsSchema)
{
    MakeCustomers(3);
    auto keep = OpenTable("customer"); // keeps the connection and what it learnt
    // Four columns: CustNo, Name, City and Balance.
    EXPECT_EQ(OpenTable("customer")->FieldCount(), 4);
    Exec("ALTER TABLE customer ADD COLUMN Phone VARCHAR(20)");
    Exec("UPDATE customer SET Phone = 'p' || CustNo");
    // The table name matches in any case.
    auto t = OpenTable("CUSTOMER");
    ASSERT_EQ(t->FieldCount(), 5);
    EXPECT_EQ(t->FieldByName("Phone")->AsString(), "p1");
    Exec("CREATE INDEX ByPhone ON customer (Phone DESC)");
    t = OpenTable("customer");
    t->SetIndexName("ByPhone");
    t->First();
    // In descending Phone order p3 comes first.
    EXPECT_EQ(t->FieldByName("Phone")->AsString(), "p3");
    // The dataset is released before the table is dropped.
    t.reset();
    Exec("DROP TABLE customer");
    Exec("CREATE TABLE customer (Code INTEGER PRIMARY KEY, Title TEXT)");
    Exec("INSERT INTO customer VALUES (7, 'seven')");
    t = OpenTable("customer");
    // Opened after the drop and re-create, the table shows only its new columns.
    ASSERT_EQ(t->FieldCount(), 2);
    EXPECT_EQ(t->FieldByName("Code")->AsInteger(), 7);
    EXPECT_EQ(t->FieldByName("Title")->AsString(), "seven");
    t.reset();
    Exec("DROP TABLE customer");
    // A dropped table does not open.
    EXPECT_NE(ErrorOf([&] { OpenTable("customer"); }), "no error");
}

// ---- Broken files -------------------------------------------------------------------

struct TBadFile {
    // The case's name, also used as the generated test name.
    const char *Name;
    // Receives the database file's path and removes, replaces or locks the file before the table
    // is opened.
    std::function<void(const std::string &file)> Break;
    const char *Expected; // the error's first line
};

class BadFileTest : public DbTest, public ::testing::WithParamInterface<TBadFile>
{
};

TEST_P(BadFileTest, OpeningGivesTheEnginesErrorAndChangesNothing)
{
    MakeCustomers(3);
    std::string target = file_;
    // The file already holds the customer table when it is broken.
    GetParam().Break(target);
    struct stat before {};
    // Whether the file exists, and its bytes if it does, are kept for comparison after the failed
    // open.
    bool existed = stat(target.c_str(), &before) == 0;
    std::string bytes;
    if (existed) {
        TStringList dummy;
        // fmShareDenyNone lets the copy be read even while another connection holds the file.
        TFileStream f(target, fmOpenRead | fmShareDenyNone);
        bytes.resize(static_cast<size_t>(f.Size()));
        f.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    TTable t(nullptr);
    t.SetDatabaseName(target);
    t.SetTableName("customer");
    std::string error = ErrorOf([&] { t.Open(); });
    // The error's first line must be the expected one, and the rest must name the file.
    EXPECT_EQ(error.substr(0, error.find('\n')), GetParam().Expected);
    EXPECT_EQ(error.substr(error.find('\n') + 1), "File: " + target);
    EXPECT_FALSE(t.Active());
    struct stat after {};
    // A failed open must neither create nor remove the file, nor change its bytes.
    EXPECT_EQ(stat(target.c_str(), &after) == 0, existed);
    if (existed) {
        TFileStream f(target, fmOpenRead | fmShareDenyNone);
        std::string now(static_cast<size_t>(f.Size()), '\0');
        f.ReadBuffer(now.data(), static_cast<int64_t>(now.size()));
        EXPECT_EQ(now, bytes);
    }
}

// Global, so the connection opened by the Locked case outlives its lambda and keeps its lock while
// the test opens the table.
sqlite3 *lockHolder = nullptr;

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest,
    ::testing::Values(
        TBadFile {"Missing", [](const std::string &f) { std::filesystem::remove(f); },
            "EDBEngineError: The database file does not exist."},
        TBadFile {"NotSqlite",
            [](const std::string &f) {
                std::filesystem::remove(f);
                // A text file takes the database's place, and its start is no SQLite header.
                TStringList text;
                text.Add("Name;City");
                text.Add("plain text, not a database, long enough to hold a header of a hundred bytes or so...");
                text.SaveToFile(f);
            },
            "EDBEngineError: The file is not a database, or its header is corrupt."},
        TBadFile {"Locked",
            [](const std::string &f) {
                // BEGIN EXCLUSIVE keeps other connections from reading as well, so even opening
                // the table fails.
                sqlite3_open(f.c_str(), &lockHolder);
                sqlite3_exec(lockHolder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
            },
            "EDBEngineError: The database is locked by another user."}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(DataSetTest, ALockedFileKeepsAPendingEditUntilItIsFree)
{
    MakeCustomers(3);
    auto t = OpenTable("customer");
    sqlite3 *other = nullptr;
    sqlite3_open(file_.c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); // readers may read, nobody else writes
    t->Edit();
    t->FieldByName("Name")->SetAsString("Waiting");
    // The post fails while the other connection holds its write lock, and the error names the
    // table.
    EXPECT_EQ(ErrorOf([&] { t->Post(); }), "EDBEngineError: The database is locked by another user.\nTable: customer");
    EXPECT_EQ(t->State(), dsEdit);
    // The edit stays open with its value, so the same Post can be tried again.
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Waiting");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the lock is gone, the same edit posts.
    t->Post();
    t->Close();
    EXPECT_EQ(OpenTable("customer")->FieldByName("Name")->AsString(), "Waiting");
}

TEST_F(DataSetTest, AReadOnlyFileIsReadButNeverWritten)
{
    MakeCustomers(3);
    // The file is made read-only and restored at the end, so the fixture can work on it again.
    chmod(file_.c_str(), 0444);
    auto t = OpenTable("customer");
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Name0001");
    EXPECT_FALSE(t->CanModify());
    EXPECT_EQ(ErrorOf([&] { t->Edit(); }), "EDBEngineError: Table is read only.\nFile: " + file_);
    EXPECT_EQ(ErrorOf([&] { t->Append(); }), "EDBEngineError: Table is read only.\nFile: " + file_);
    EXPECT_EQ(t->State(), dsBrowse);
    // Exec goes to the same file and is refused the same way.
    EXPECT_EQ(ErrorOf([&] { Exec("DELETE FROM customer"); }), "EDBEngineError: Table is read only.\nFile: " + file_);
    chmod(file_.c_str(), 0644);
    EXPECT_EQ(OpenTable("customer")->RecordCount(), 3);
}

TEST_F(DataSetTest, UnknownTablesAndDatabases)
{
    EXPECT_EQ(ErrorOf([&] { OpenTable("nope"); }), "EDBEngineError: Table does not exist.\nTable: nope");
    TTable t(nullptr);
    // A name that is neither a file nor a known alias.
    t.SetDatabaseName("NOALIAS");
    t.SetTableName("x");
    EXPECT_EQ(ErrorOf([&] { t.Open(); }), "EDBEngineError: Unknown database.\nAlias: NOALIAS");
}

TEST_F(DataSetTest, AliasesNameDatabaseFiles)
{
    MakeCustomers(2);
    Session()->AddStandardAlias("TESTDB", file_);
    TStringList params;
    // Alias names match in any case. The params are a single PATH line ending in CRLF.
    Session()->GetAliasParams("testdb", params);
    EXPECT_EQ(params.Text(), "PATH=" + file_ + "\r\n");
    TTable t(nullptr);
    t.SetDatabaseName("TESTDB");
    t.SetTableName("customer");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
    // A standard alias is not SQL-based; the alias added below with the SQLITE driver is.
    EXPECT_FALSE(t.Database()->IsSQLBased());
    t.Close();
    Session()->DeleteAlias("TESTDB");
    Session()->AddStandardAlias("TESTDB", file_, "SQLITE");
    TDatabase db(nullptr);
    db.SetDatabaseName("Sales");
    db.SetAliasName("TESTDB");
    EXPECT_TRUE(db.IsSQLBased());
    // Entry 1 of the alias's db info list holds its path.
    EXPECT_EQ(OpenCfgInfoList("\\Databases\\TESTDB\\db info").at(1).second, file_);
    Session()->DeleteAlias("TESTDB");
    // After DeleteAlias the configuration list is unknown.
    EXPECT_EQ(ErrorOf([] { OpenCfgInfoList("\\Databases\\TESTDB\\db info"); }),
        "EDBEngineError: Unknown database.\nConfiguration list: \\Databases\\TESTDB\\db info");
}

TEST_F(DataSetTest, CreateTableFromDefinitions)
{
    TTable t(nullptr);
    t.SetDatabaseName(file_);
    t.SetTableName("parts");
    t.FieldDefs().Add("PartNo", ftAutoInc);
    // Descr is 40 characters and required, so a post without it fails.
    t.FieldDefs().Add("Descr", ftString, 40, true);
    t.FieldDefs().Add("OnHand", ftSmallint);
    t.FieldDefs().Add("Cost", ftBCD, 2);
    t.FieldDefs().Add("Taxed", ftBoolean);
    t.FieldDefs().Add("Since", ftDate);
    // A case-insensitive index on Descr.
    t.IndexDefs().Add("ByDescr", "Descr", TIndexOptions({ixCaseInsensitive}));
    t.CreateTable();
    // A second CreateTable finds the table already there.
    EXPECT_EQ(ErrorOf([&] { t.CreateTable(); }), "EDBEngineError: Table already exists.\nTable: parts");
    t.Open();
    EXPECT_STREQ(t.FieldByName("PartNo")->ClassName(), "TAutoIncField");
    EXPECT_STREQ(t.FieldByName("Descr")->ClassName(), "TStringField");
    EXPECT_EQ(t.FieldByName("Descr")->Size(), 40);
    EXPECT_STREQ(t.FieldByName("OnHand")->ClassName(), "TSmallintField");
    EXPECT_STREQ(t.FieldByName("Cost")->ClassName(), "TBCDField");
    EXPECT_STREQ(t.FieldByName("Taxed")->ClassName(), "TBooleanField");
    EXPECT_STREQ(t.FieldByName("Since")->ClassName(), "TDateField");
    t.Append();
    EXPECT_EQ(ErrorOf([&] { t.Post(); }), "EDatabaseError: Field 'Descr' must have a value");
    t.FieldByName("Descr")->SetAsString("bolt");
    EXPECT_EQ(ErrorOf([&] { t.FieldByName("OnHand")->SetAsInteger(40000); }),
        "ERangeError: 40000 is not a valid value for field 'OnHand'. The allowed range is -32768 to 32767");
    // "t" is accepted for a boolean and reads back as True.
    t.FieldByName("Taxed")->SetAsString("t");
    t.FieldByName("Since")->SetAsDateTime(EncodeDate(1998, 2, 1));
    t.Post();
    t.Append();
    t.FieldByName("Descr")->SetAsString("Anchor");
    t.Post();
    // The auto-increment key counts 1, then 2.
    EXPECT_EQ(t.FieldByName("PartNo")->AsInteger(), 2);
    t.SetIndexName("ByDescr");
    // Changing the index moves to the first record in its order: with case ignored, Anchor sorts
    // before bolt.
    EXPECT_EQ(t.FieldByName("Descr")->AsString(), "Anchor");
    EXPECT_TRUE(t.FindKey({"BOLT"})); // the index ignores case
    EXPECT_EQ(t.FieldByName("Taxed")->AsString(), "True");
    // EncodeDate takes year, month and day, and the text shows month/day/year.
    EXPECT_EQ(t.FieldByName("Since")->AsString(), "2/1/1998");
}

TEST_F(DataSetTest, QueriesWithParametersAnswerReadOnly)
{
    MakeCustomers(20);
    TQuery q(nullptr);
    q.SetDatabaseName(file_);
    q.SQL()->Add("SELECT CustNo, Name, Balance FROM customer");
    q.SQL()->Add("WHERE City = :City AND CustNo > :Low ORDER BY Name DESC");
    // Parameters are found in the SQL text as lines are added, one per name.
    ASSERT_EQ(q.Params().Count(), 2);
    q.ParamByName("City").SetAsString("Lima");
    // Parameter names match in any case.
    q.ParamByName("low").SetAsInteger(5);
    q.Open();
    // Lima holds the CustNo divisible by 3. Above 5 and up to 20 these are 6, 9, 12, 15 and 18,
    // listed here by Name descending.
    EXPECT_EQ(Names(q), std::vector<std::string>({"Name0018", "Name0015", "Name0012", "Name0009", "Name0006"}));
    EXPECT_STREQ(q.FieldByName("Balance")->ClassName(), "TCurrencyField");
    EXPECT_FALSE(q.CanModify());
    // A query's result is a read-only answer table, and the error names it.
    EXPECT_EQ(ErrorOf([&] { q.Edit(); }), "EDBEngineError: Table is read only.\nTable: __answer_1");
    q.Close();
    q.SQL()->Clear();
    q.SQL()->Add("UPDATE customer SET City = 'Lima' WHERE City = :C");
    EXPECT_EQ(q.Params().Count(), 1);
    q.ParamByName("C").SetAsString("Cali");
    q.ExecSQL();
    // Cali holds the CustNo that leave 2 when divided by 3: 2, 5 and so on up to 20, seven rows.
    EXPECT_EQ(q.RowsAffected(), 7);
    q.SQL()->Text();
    q.SQL()->Clear();
    q.SQL()->Add("SELEC nonsense");
    // SQLite's own syntax message is passed on, with the file.
    EXPECT_EQ(ErrorOf([&] { q.Open(); }), "EDBEngineError: General SQL error.\nnear \"SELEC\": syntax error\nFile: " + file_);
    // The parameters follow the current SQL, which has none.
    EXPECT_EQ(ErrorOf([&] { q.ParamByName("C"); }), "EDatabaseError: Parameter 'C' not found");
}

TEST_F(DataSetTest, StoredProceduresAreNotSupported)
{
    TStoredProc p(nullptr);
    p.SetDatabaseName(file_);
    p.SetStoredProcName("GET_TOTALS");
    EXPECT_EQ(ErrorOf([&] { p.ExecProc(); }), "EDBEngineError: Capability not supported.\nStored procedure: GET_TOTALS");
    EXPECT_EQ(ErrorOf([&] { p.Open(); }), "EDBEngineError: Capability not supported.\nStored procedure: GET_TOTALS");
    // Neither call leaves the procedure active.
    EXPECT_FALSE(p.Active());
}

// ---- Filters ------------------------------------------------------------------------

TEST_F(DataSetTest, RecordFiltersHideRecordsAndRaiseAfterTheEngineCall)
{
    MakeCustomers(30);
    auto t = OpenTable("customer");
    bool fail = false;
    // Accepts only Cali records, and throws while fail is set.
    t->SetOnFilterRecord(TFilterRecordEvent([&](TDataSet *ds, bool &accept) {
        if (fail)
            throw EDatabaseError("filter failed");
        accept = ds->FieldByName("City")->AsString() == "Cali";
    }));
    t->SetFiltered(true);
    // Cali covers a third of 30, ten records, from CustNo 2 to 29.
    EXPECT_EQ(t->RecordCount(), 10);
    EXPECT_FALSE(t->IsSequenced());
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 2);
    t->Last();
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 29);
    fail = true;
    // A throw from the filter reaches the caller of First.
    EXPECT_EQ(ErrorOf([&] { t->First(); }), "EDatabaseError: filter failed");
    fail = false;
    t->First(); // the cursor is still usable
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 2);
    t->SetFiltered(false);
    // Without the filter all 30 records count again.
    EXPECT_EQ(t->RecordCount(), 30);
}

TEST_F(DataSetTest, AFilterThatResyncsItsOwnDatasetIsSafe)
{
    MakeCustomers(300);
    // Reading the first records and walking to a place both go through the
    // filter; the resync it asks for waits until the move is over.
    for (const bool byRecNo : {false, true}) {
        SCOPED_TRACE(byRecNo ? "SetRecNo" : "First");
        auto t = OpenTable("customer");
        TDataSource source(nullptr);
        source.SetDataSet(t.get());
        TRecordingLink link;
        link.SetBufferCount(20);
        link.SetDataSource(&source);
        // The window hears of the records only once the move is over.
        bool heardInsideTheFilter = false;
        // Records whether any change notice arrives while the dataset is in its filter state.
        link.OnChange = [&] { heardInsideTheFilter |= t->State() == dsFilter; };
        int calls = 0;
        // For SetRecNo the filter starts off, so First sees every record and the fifty calls are
        // counted during the walk to record 60.
        bool enabled = !byRecNo;
        t->SetOnFilterRecord(TFilterRecordEvent([&](TDataSet *ds, bool &accept) {
            if (!enabled)
                return;
            // As Escape does: switch the filter off and show everything again.
            if (++calls == 50) {
                enabled = false;
                // Resync is asked for from inside the filter call, and the dataset must hold it
                // until the move is over.
                ds->UpdateCursorPos();
                ds->Resync({});
            }
            // The call that switches the filter off still judges its own record by the
            // multiple-of-7 rule; later calls return before setting accept.
            accept = ds->FieldByName("CustNo")->AsInteger() % 7 == 0;
        }));
        t->SetFiltered(true);
        t->First();
        if (byRecNo) {
            enabled = true;
            t->SetRecNo(60); // 7 ... 49 pass, 50 ends the filter, 51 ... 103 pass too
            EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 103);
        } else
            EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), 1); // every record shows after the resync
        // The window is full after the resync: 20 rows.
        EXPECT_EQ(link.RecordCount(), 20);
        EXPECT_FALSE(heardInsideTheFilter);
        const int at = t->FieldByName("CustNo")->AsInteger();
        t->MoveBy(25);
        // With the filter off, 25 moves advance CustNo by 25.
        EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), at + 25);
    }
}

TEST_F(DataSetTest, ADataSourceToleratesALinkThatLeavesDuringANotification)
{
    MakeCustomers(5);
    auto t = OpenTable("customer");
    TDataSource source(nullptr);
    source.SetDataSet(t.get());
    // Held in a unique_ptr so its own notification can destroy it.
    auto first = std::make_unique<TRecordingLink>();
    TRecordingLink second;
    first->SetDataSource(&source);
    second.SetDataSource(&source);
    first->OnChange = [&] { first.reset(); }; // frees itself while hearing
    t->First();
    // first is gone, second still heard the change, and the source kept one link.
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Changes, 1);
    EXPECT_EQ(source.LinkCount(), 1);
    t->Last();
    EXPECT_EQ(second.Changes, 2);
}

TEST_F(DataSetTest, DisabledControlsHearOneChangeAtTheEnd)
{
    MakeCustomers(50);
    auto t = OpenTable("customer");
    TDataSource source(nullptr);
    source.SetDataSet(t.get());
    TRecordingLink link;
    link.SetDataSource(&source);
    // While controls are disabled, moves send no notices.
    t->DisableControls();
    for (int i = 0; i < 10; ++i)
        t->Next();
    t->First();
    EXPECT_TRUE(link.Scrolls.empty());
    EXPECT_EQ(link.Changes, 0);
    t->EnableControls();
    // Enabling again sends a single change for all the moves.
    EXPECT_EQ(link.Changes, 1);
}

TEST_F(DataSetTest, FieldDataLinksFollowTheirField)
{
    MakeCustomers(3);
    auto t = OpenTable("customer");
    TDataSource source(nullptr);
    source.SetDataSet(t.get());
    TFieldDataLink link;
    TComponent control(nullptr);
    link.SetControl(&control);
    std::string shown;
    std::string typed;
    // The shown text follows the field's DisplayText, or is empty when there is no field.
    link.OnDataChange = TNotifyEvent([&](TObject *) { shown = link.Field() ? link.Field()->DisplayText() : ""; });
    // Writes what was typed into the field when the link is asked for its data.
    link.OnUpdateData = TNotifyEvent([&](TObject *) { link.Field()->SetText(typed); });
    int focused = 0;
    // Counts focus requests that name this control.
    link.OnFocus = TNotifyEvent([&](TObject *c) { focused += c == &control; });
    link.SetFieldName("Name");
    link.SetDataSource(&source);
    EXPECT_EQ(shown, "Name0001");
    t->Next();
    EXPECT_EQ(shown, "Name0002");
    // Edit on the link puts the dataset in edit mode and returns true.
    EXPECT_TRUE(link.Edit());
    typed = "Typed";
    // Marks the link as changed, so the coming Post first calls OnUpdateData.
    link.Modified();
    t->Post(); // the link writes what was typed before the post
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Typed");
    // The field asks for focus through its link, which passes the control to OnFocus.
    t->FieldByName("Name")->FocusControl();
    EXPECT_EQ(focused, 1);
    t->FieldByName("Name")->SetReadOnly(true);
    // A read-only field leaves the link unable to modify it.
    EXPECT_FALSE(link.CanModify());
}

} // namespace

namespace {

// A table that installs its own record filter once its index is set up, as
// the library's tables do.
class TFilteringTable : public TTable
{
public:
    using TTable::TTable;
    // Stays -1 until PrepareCursor runs.
    int KeyFieldsSeen = -1;
    hDBIFilter Filter = 0;

protected:
    void PrepareCursor() override
    {
        // The base runs first, so the index is in place when IndexFieldCount is read and the
        // filter added.
        TTable::PrepareCursor();
        KeyFieldsSeen = IndexFieldCount();
        // The table itself is the client, handed back to Keep with each offered row.
        Filter = Handle()->AddFilter(this, 1, false, nullptr, 0, &Keep);
        Handle()->ActivateFilter(Filter);
    }

private:
    // Engine callback that recovers the table from the client pointer. It returns 1 to keep the
    // offered row, 0 to drop it.
    static int Keep(void *client, const TEngineRow &row)
    {
        auto *t = static_cast<TFilteringTable *>(client);
        bool keep = false;
        // Inside WithEngineRow, FieldByName reads the offered row, not the current record. A row
        // is kept only while the table is in its filter state and City is Lima.
        t->WithEngineRow(row, [&] {
            keep = t->State() == dsFilter && t->FieldByName("City")->AsString() == "Lima";
        });
        return keep ? 1 : 0;
    }
};

TEST_F(DataSetTest, PrepareCursorRunsAfterTheIndexAndCallbacksReadTheOfferedRow)
{
    MakeCustomers(9);
    TFilteringTable t(nullptr);
    t.SetDatabaseName(file_);
    t.SetTableName("customer");
    t.SetIndexName("ByName");
    t.Open();
    // ByName has one field.
    EXPECT_EQ(t.KeyFieldsSeen, 1);
    // Of nine customers, Lima has 3, 6 and 9.
    EXPECT_EQ(Names(t), std::vector<std::string>({"Name0003", "Name0006", "Name0009"}));
    // The state is back to browse after the callbacks.
    EXPECT_EQ(t.State(), dsBrowse);
}

} // namespace

// ---- Record numbers and counts --------------------------------------------------------------

namespace {

// The CustNo of every record in the dataset's order, read one by one.
std::vector<int64_t> Walk(TDataSet &ds)
{
    std::vector<int64_t> out;
    ds.First();
    while (!ds.Eof()) {
        out.push_back(ds.FieldByName("CustNo")->AsInteger());
        ds.Next();
    }
    return out;
}

// A fresh look at the table, by a dataset that has learnt nothing yet.
int CountAfresh(const std::string &file)
{
    TTable t(nullptr);
    t.SetDatabaseName(file);
    t.SetTableName("customer");
    t.Open();
    // The table closes when t is destroyed on return.
    return t.RecordCount();
}

} // namespace

TEST_F(DataSetTest, RecNoGoesToTheRecordItNamesInEveryOrderRangeAndFilter)
{
    // More than two stretches of 1024 rows, with gaps in the rowids past 1500.
    MakeCustomers(3000);
    // Above 1500, every seventh CustNo is removed.
    Exec("DELETE FROM customer WHERE CustNo > 1500 AND CustNo % 7 = 0");
    Exec("CREATE INDEX ByCityName ON customer (City DESC, Name)");
    // Runs of one key longer than a stretch, nulls first (1300 of them) and
    // one city over more than 1024 rows.
    Exec("UPDATE customer SET City = NULL WHERE CustNo BETWEEN 1 AND 1300");
    // Bogota covers CustNo 1600 to 2900.
    Exec("UPDATE customer SET City = 'Bogota' WHERE CustNo BETWEEN 1600 AND 2900");
    Exec("CREATE INDEX ByCity ON customer (City)");
    Exec("CREATE INDEX ByCityDown ON customer (City DESC)");
    auto t = OpenTable("customer");
    // Each case adds one order, range or filter to the same dataset, and the end of the loop
    // undoes it.
    const struct {
        const char *name;
        std::function<void()> set;
    } cases[] = {
        { "rowids with gaps", [&] {} },
        { "rowids without gaps", [&] { t->SetRange({ 1 }, { 1500 }); } },
        { "rowids without gaps, open above", [&] { t->SetRange({ 200 }, {}); } },
        { "an index on a text", [&] { t->SetIndexName("ByName"); } },
        { "a descending index on two fields", [&] { t->SetIndexName("ByCityName"); } },
        { "a range of an index", [&] { t->SetIndexName("ByName"), t->SetRange({ "Name0100" }, { "Name2500" }); } },
        { "long runs of one key", [&] { t->SetIndexName("ByCity"); } },
        { "long runs of one key, descending", [&] { t->SetIndexName("ByCityDown"); } },
        { "a range within a long run", [&] { t->SetIndexName("ByCity"), t->SetRange({ "Bogota" }, { "Bogota" }); } },
        { "a record filter", [&] {
             t->SetOnFilterRecord(TFilterRecordEvent(
                 [](TDataSet *ds, bool &accept) { accept = ds->FieldByName("City")->AsString() != "Lima"; }));
             t->SetFiltered(true);
         } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        const std::vector<int64_t> order = Walk(*t);
        const int count = static_cast<int>(order.size());
        // The count must equal the number of records the walk met.
        ASSERT_EQ(t->RecordCount(), count);
        // The edges of the learnt stretches, the ends, and back again.
        for (int n : { 1, 2, 1024, 1025, 1026, 1300, 1301, 2048, 2049, 2500, count - 1, count, 1500, 3, 1025 }) {
            // Some cases have fewer records. Bogota spans the 1301 CustNo from 1600 to 2900, less
            // the 186 multiples of 7 from 1603 to 2898, which leaves 1115.
            if (n > count)
                continue;
            t->SetRecNo(n);
            ASSERT_EQ(t->FieldByName("CustNo")->AsInteger(), order[n - 1]) << "record " << n;
            ASSERT_EQ(t->RecNo(), n);
        }
        // A RecNo past the end leaves the dataset on the last record visited, n = 1025, which is
        // order[1024].
        t->SetRecNo(count + 1); // there is none: the dataset stays where it is
        EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), order[1024]);
        // Filter, range and index go back to none, so the next case starts from the table in rowid
        // order.
        t->SetFiltered(false);
        t->CancelRange();
        t->SetIndexName("");
    }
}

TEST_F(DataSetTest, TheCountAndRecNoFollowChangesOfItsOwnAndOfOthers)
{
    MakeCustomers(2500);
    auto t = OpenTable("customer");
    // Checks the count and several positions against a fresh walk and a fresh dataset.
    auto expectExact = [&](const char *after) {
        SCOPED_TRACE(after);
        const std::vector<int64_t> order = Walk(*t);
        ASSERT_EQ(t->RecordCount(), static_cast<int>(order.size()));
        // A fresh dataset must find the same count, so this dataset's learnt count has to be
        // current.
        ASSERT_EQ(t->RecordCount(), CountAfresh(file_));
        // 1030 and 2100 lie past the first and the second 1024-row edges.
        for (int n : { 1, 1030, 2100, static_cast<int>(order.size()) }) {
            t->SetRecNo(n);
            ASSERT_EQ(t->FieldByName("CustNo")->AsInteger(), order[n - 1]) << "record " << n;
            ASSERT_EQ(t->RecNo(), n);
        }
    };
    expectExact("opening");
    t->Append();
    t->FieldByName("Name")->SetAsString("Name0000");
    t->Post();
    expectExact("its own insert");
    t->SetRecNo(1000);
    // Deletes the record at position 1000, CustNo 1000.
    t->Delete();
    expectExact("its own delete");
    t->SetRecNo(5);
    t->Edit();
    t->FieldByName("CustNo")->SetAsInteger(9000); // another place in the order
    t->Post();
    expectExact("its own change of the key");

    // Exec works through another connection.
    Exec("INSERT INTO customer (Name) VALUES ('Other')");
    expectExact("an insert by another connection");
    Exec("DELETE FROM customer WHERE CustNo BETWEEN 20 AND 40");
    expectExact("a delete by another connection");
    {
        TTable other(nullptr);
        other.SetDatabaseName(file_);
        other.SetTableName("customer");
        other.Open();
        // The other dataset deletes its first record.
        other.Delete();
    }
    expectExact("a delete by another dataset");

    const int before = t->RecordCount();
    // The transaction runs on the dataset's own connection, so the rollback undoes its post.
    t->Database()->Execute("BEGIN");
    t->Append();
    t->FieldByName("Name")->SetAsString("Undone");
    t->Post();
    EXPECT_EQ(t->RecordCount(), before + 1) << "inside the transaction";
    t->Database()->Execute("ROLLBACK");
    EXPECT_EQ(t->RecordCount(), before);
    expectExact("a rollback");

    // Inside a range, a change counts only when the record is inside it.
    t->SetIndexName("ByName");
    t->SetRange({ "Name0100" }, { "Name0199" });
    // Name0100 to Name0199 are all still present, 100 records.
    ASSERT_EQ(t->RecordCount(), 100);
    t->Append();
    t->FieldByName("Name")->SetAsString("Name0150a");
    t->Post();
    // Name0150a falls inside the range.
    EXPECT_EQ(t->RecordCount(), 101);
    t->Append();
    t->FieldByName("Name")->SetAsString("Zed");
    t->Post();
    EXPECT_EQ(t->RecordCount(), 101) << "inserted outside the range";
    t->First();
    t->Edit();
    t->FieldByName("Name")->SetAsString("Aaa"); // moves out of the range
    t->Post();
    // Name0100, renamed Aaa, now sorts before the range.
    EXPECT_EQ(t->RecordCount(), 100);
    const std::vector<int64_t> inRange = Walk(*t);
    ASSERT_EQ(inRange.size(), 100u);
    t->SetRecNo(60);
    // RecNo 60 is the 60th record of the walk.
    EXPECT_EQ(t->FieldByName("CustNo")->AsInteger(), inRange[59]);
}

TEST_F(DataSetTest, TheCountIsTakenAgainWhenAnInsertChangesOtherRows)
{
    // A unique code that replaces the row holding it, and a trigger that
    // deletes a row whenever one is added.
    Exec("CREATE TABLE customer (CustNo INTEGER PRIMARY KEY, Name VARCHAR(10) UNIQUE ON CONFLICT REPLACE)");
    Exec("INSERT INTO customer (Name) VALUES ('a'), ('b'), ('c'), ('d')");
    auto t = OpenTable("customer");
    ASSERT_EQ(t->RecordCount(), 4);
    t->Append();
    t->FieldByName("Name")->SetAsString("a");
    // Posting 'a' again replaces the row that held 'a', so simply adding one to the count would
    // give 5.
    t->Post();
    EXPECT_EQ(t->RecordCount(), 4) << "the insert replaced a row";

    Exec("CREATE TABLE plain (CustNo INTEGER PRIMARY KEY, Name VARCHAR(10))");
    Exec("INSERT INTO plain (Name) VALUES ('a'), ('b'), ('c'), ('d')");
    // Each insert deletes the row with the smallest CustNo.
    Exec("CREATE TRIGGER OneInOneOut AFTER INSERT ON plain BEGIN DELETE FROM plain WHERE CustNo = "
         "(SELECT min(CustNo) FROM plain); END");
    auto p = OpenTable("plain");
    ASSERT_EQ(p->RecordCount(), 4);
    p->Append();
    p->FieldByName("Name")->SetAsString("e");
    p->Post();
    EXPECT_EQ(p->RecordCount(), 4) << "the trigger took a row out";
    p->Delete();
    // A delete lowers the count by one.
    EXPECT_EQ(p->RecordCount(), 3);
}
