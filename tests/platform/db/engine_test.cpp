/*
 * Checks the database engine behind the dataset classes against SQLite files that each test
 * creates. The areas covered are filter-expression blocks built byte by byte, the record count
 * taken in steps, read-ahead batches compared with SQLite's own rows, query by example, BCD
 * conversion and copying an answer into a table. TBlock turns a small expression tree into the
 * binary block that AddFilter takes. Most tests add such a block to a cursor, activate it, refresh
 * the dataset and walk it, then drop the filter before the next case. Ids, Shown and SqliteRows
 * turn a dataset, a row or a raw SQLite query into plain values that can be compared.
 */
#include "dbtest.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace {

// Builds filter-expression blocks: nodes are added bottom-up and placed so
// that the root (added last) takes slot 0, as the filter compiler places them.
class TBlock
{
public:
    // A field node: its A value is the field's number in order of adding, counting from 1, and its
    // B value is the offset of the name in the literal area.
    int Field(const std::string &name)
    {
        // Size plus one copies the terminating zero of c_str, so "City" takes 5 literal bytes.
        int lit = Literal(name.c_str(), name.size() + 1);
        return Node({4, 13, static_cast<uint16_t>(++fields_), static_cast<uint16_t>(lit), 0});
    }
    // A string constant: A is its type code, B its length including the zero byte (5 for "Lima")
    // and C its literal offset; the broken-block test changes exactly these three fields.
    int String(const std::string &text)
    {
        int lit = Literal(text.c_str(), text.size() + 1);
        return Node({5, 14, 1, static_cast<uint16_t>(text.size() + 1), static_cast<uint16_t>(lit)});
    }
    // The double's 8 bytes go into the literal area as they lie in memory.
    int Float(double v) { return Node({5, 14, 7, 8, static_cast<uint16_t>(Literal(&v, 8))}); }
    int Int32(int32_t v) { return Node({5, 14, 6, 4, static_cast<uint16_t>(Literal(&v, 4))}); }
    int Bool(bool v)
    {
        // True is stored as all bits set, -1 in 16 bits, and false as 0.
        int16_t b = v ? -1 : 0;
        return Node({5, 14, 4, 2, static_cast<uint16_t>(Literal(&b, 2))});
    }
    // The value is converted with 32 digits of precision and the given places, and 34 bytes of the
    // result are copied as the literal.
    int Bcd(double v, int places)
    {
        FMTBcd b = FloatToBCD(v, 32, places);
        return Node({5, 14, 8, 34, static_cast<uint16_t>(Literal(&b, 34))});
    }
    // An operator node holds the indexes of its two children as the other builders returned them;
    // Bytes turns these into slot offsets, so children must be added before the node that uses
    // them.
    int Op(uint32_t code, int left, int right) { return Node({2, code, static_cast<uint16_t>(left), static_cast<uint16_t>(right), 0}); }

    // The block: the nodes in reverse order of adding, offsets fixed up.
    std::vector<uint8_t> Bytes() const
    {
        const size_t n = nodes_.size();
        // A 10-byte header, 14 bytes per node, then the literals: for City = "Lima" that is 10 + 3
        // * 14 + 10 = 62 bytes, all zero to start with.
        std::vector<uint8_t> b(10 + n * 14 + literals_.size());
        // Both writers store little-endian, low byte first.
        auto put16 = [&b](size_t at, uint16_t v) { b[at] = v & 0xFF, b[at + 1] = v >> 8; };
        auto put32 = [&b](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b[at + i] = (v >> (8 * i)) & 0xFF;
        };
        // The header holds a version of 1, the total size, the node count, where the nodes start
        // (10) and where the literals start, right after the last node.
        put16(0, 1);
        put16(2, static_cast<uint16_t>(b.size()));
        put16(4, static_cast<uint16_t>(n));
        put16(6, 10);
        put16(8, static_cast<uint16_t>(10 + n * 14));
        // Nodes go in reverse order of adding and offsets count from the first node: with 3 nodes
        // the last added (the root) gets 0, the second 14 and the first 28.
        auto slotOf = [n](int added) { return static_cast<uint16_t>((n - 1 - added) * 14); };
        for (size_t i = 0; i < n; ++i) {
            const TNode &node = nodes_[i];
            size_t at = 10 + slotOf(static_cast<int>(i));
            put32(at, node.Class);
            put32(at + 4, node.Op);
            // Only operator nodes have children, whose indexes become offsets; their last two
            // bytes keep the zeros the vector started with.
            if (node.Class == 2) {
                put16(at + 8, slotOf(node.A));
                put16(at + 10, slotOf(node.B));
            } else {
                put16(at + 8, node.A);
                put16(at + 10, node.B);
                put16(at + 12, node.C);
            }
        }
        // Literal offsets in the nodes are relative to this start, not to the block.
        std::copy(literals_.begin(), literals_.end(), b.begin() + 10 + n * 14);
        return b;
    }

private:
    // One node as the builders fill it; what A, B and C hold depends on Class.
    struct TNode {
        uint32_t Class, Op;
        uint16_t A, B, C;
    };
    // Returns the node's index in adding order, which Op takes as a child reference.
    int Node(TNode n)
    {
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size()) - 1;
    }
    // Returns where the bytes begin in the literal area; nothing is aligned or shared, so a name
    // added twice is stored twice.
    int Literal(const void *p, size_t size)
    {
        int at = static_cast<int>(literals_.size());
        literals_.insert(literals_.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + size);
        return at;
    }
    std::vector<TNode> nodes_;
    std::vector<uint8_t> literals_;
    // Counts Field calls, so each field node gets the next number even when a name repeats.
    int fields_ = 0;
};

// Operator codes written into the Op of operator nodes.
enum : uint32_t { EQ = 3, NE = 4, GT = 5, LT = 6, GE = 7, LE = 8, AND = 10, OR = 11, ADD = 16, MUL = 18 };

using EngineTest = DbTest;

// Reads the first field of each row from First to Eof, so it moves the cursor and leaves it at
// Eof.
std::vector<int> Ids(TDataSet &ds)
{
    std::vector<int> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out.push_back(static_cast<int>(ds.Fields(0)->AsInteger()));
    return out;
}

TEST_F(EngineTest, ExpressionBlocksFilterTheCursor)
{
    Exec("CREATE TABLE items (Id INTEGER PRIMARY KEY, City VARCHAR(20), Qty INTEGER, Price NUMERIC(10,2), Taxed BOOLEAN)");
    Exec("INSERT INTO items VALUES (1, 'Lima', 3, 2.50, 1), (2, 'New York', 9, 1.25, 0), (3, 'Lima', 7, 10, 0),"
         " (4, NULL, 8, 3, 1), (5, 'Quito', 6, NULL, 1)");
    auto t = OpenTable("items");
    struct TCase {
        const char *Name;
        std::function<void(TBlock &)> Build;
        std::vector<int> Kept;
    };
    // Each builder adds children before parents so the root comes last. Over the five rows Qty *
    // Price gives 7.5, 11.25, 70, 24 and a null, which keeps rows 3 and 4, and Qty > Id + 4 holds
    // only for row 2 (9 > 6; row 3 is 7 > 7). Rows 4 and 5 show that a null City or Price passes
    // no comparison.
    const std::vector<TCase> cases = {
        {"StringAndNumber", [](TBlock &b) { b.Op(AND, b.Op(EQ, b.Field("City"), b.String("Lima")), b.Op(GT, b.Field("Qty"), b.Int32(5))); }, {3}},
        {"OrGroupsFromTheLeft", [](TBlock &b) { b.Op(AND, b.Op(OR, b.Op(EQ, b.Field("Id"), b.Int32(1)), b.Op(EQ, b.Field("Id"), b.Int32(2))), b.Op(LT, b.Field("Qty"), b.Int32(5))); }, {1}},
        {"BlankComparesFalse", [](TBlock &b) { b.Op(NE, b.Field("City"), b.String("Lima")); }, {2, 5}},
        {"Boolean", [](TBlock &b) { b.Op(EQ, b.Field("Taxed"), b.Bool(true)); }, {1, 4, 5}},
        {"Bcd", [](TBlock &b) { b.Op(GE, b.Field("Price"), b.Bcd(2.5, 2)); }, {1, 3, 4}},
        {"FloatConstant", [](TBlock &b) { b.Op(LE, b.Field("Price"), b.Float(1.25)); }, {2}},
        {"Arithmetic", [](TBlock &b) { b.Op(GT, b.Op(MUL, b.Field("Qty"), b.Field("Price")), b.Float(20)); }, {3, 4}},
        {"FieldAgainstField", [](TBlock &b) { b.Op(GT, b.Field("Qty"), b.Op(ADD, b.Field("Id"), b.Int32(4))); }, {2}},
    };
    // A fresh block for each case; its filter is dropped after the check so one case's condition
    // never stays on for the next.
    for (const TCase &c : cases) {
        TBlock block;
        c.Build(block);
        std::vector<uint8_t> bytes = block.Bytes();
        // Given a block and no callback, AddFilter returns the handle that activates and drops it.
        hDBIFilter h = t->Handle()->AddFilter(nullptr, 1, false, bytes.data(), bytes.size(), nullptr);
        t->Handle()->ActivateFilter(h);
        t->Refresh();
        EXPECT_EQ(Ids(*t), c.Kept) << c.Name;
        t->Handle()->DropFilter(h);
    }
    // With every filter dropped, a refresh brings back all five rows.
    t->Refresh();
    EXPECT_EQ(Ids(*t).size(), 5u);
}

// The count taken in steps through the table comes to what RecordCount
// counts, for the whole table (rowids with gaps), a range on an index, a
// filter SQLite decides and after another program's change half-way; with a
// filter callback steps cannot help and say so at once.
TEST_F(EngineTest, TheCountTakenInStepsComesToTheRecordCount)
{
    Exec("CREATE TABLE items (Id INTEGER PRIMARY KEY, City VARCHAR(20), Qty INTEGER)");
    Exec("CREATE INDEX ByCity ON items (City)");
    Exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 5000) INSERT INTO items "
         "SELECT i * 7, CASE i % 4 WHEN 0 THEN 'Lima' WHEN 1 THEN 'Quito' WHEN 2 THEN 'Cali' ELSE 'Bogota' END, i % 10 FROM c");
    auto t = OpenTable("items");
    // Steps of 100 rows until the count is known; how many it took.
    auto stepped = [&] {
        // Counts the calls including the last: 51 means 50 calls returned false and the 51st
        // returned true.
        int steps = 1;
        while (!t->CountAhead(100))
            ++steps;
        return steps;
    };
    // A call with 0 returns false here, before any steps, and true once they are done, as the next
    // lines check.
    EXPECT_FALSE(t->CountAhead(0));
    // 5000 rows at 100 rows a call.
    EXPECT_EQ(stepped(), 51);
    EXPECT_TRUE(t->CountAhead(0));
    EXPECT_EQ(t->RecordCount(), 5000);

    t->SetIndexFieldNames("City");
    // Cities go round by i % 4, and 'Lima' is the case i % 4 = 0, so the range keeps the 1250 rows
    // where i is a multiple of 4.
    t->SetRange({ "Lima" }, { "Lima" });
    EXPECT_FALSE(t->CountAhead(0)) << "a range is another record set";
    EXPECT_EQ(stepped(), 51) << "the steps go through the whole table";
    EXPECT_EQ(t->RecordCount(), 1250);
    t->CancelRange();
    t->SetIndexFieldNames("");

    // Qty is i % 10, so Qty > 5 keeps values 6 to 9, four rows in ten: 2000 of 5000.
    TBlock block;
    block.Op(GT, block.Field("Qty"), block.Int32(5));
    std::vector<uint8_t> bytes = block.Bytes();
    hDBIFilter h = t->Handle()->AddFilter(nullptr, 1, false, bytes.data(), bytes.size(), nullptr);
    t->Handle()->ActivateFilter(h);
    t->Refresh();
    stepped();
    EXPECT_EQ(t->RecordCount(), 2000);
    t->Handle()->DropFilter(h);
    t->Refresh();

    // Another program deletes every second row while the steps go on.
    for (int i = 0; i < 10; ++i)
        ASSERT_FALSE(t->CountAhead(100));
    // Ids are i * 7, which is even exactly when i is even, so the delete halves the table to 2500
    // rows after 1000 rows have already been stepped through.
    Exec("DELETE FROM items WHERE Id % 2 = 0");
    stepped();
    EXPECT_EQ(t->RecordCount(), 2500);

    // The callback reads Qty, the third value; among the rows left (odd i) Qty is odd, so only Qty
    // 1 is below 3, one row in five: 500 of 2500.
    h = t->Handle()->AddFilter(nullptr, 1, false, nullptr, 0, [](void *, const TEngineRow &row) {
        return row.Values[2].AsInteger() < 3 ? 1 : 0;
    });
    t->Handle()->ActivateFilter(h);
    t->Refresh();
    EXPECT_TRUE(t->CountAhead(0)) << "a filter callback: steps cannot help";
    EXPECT_EQ(t->RecordCount(), 500);
    t->Handle()->DropFilter(h);
}

// A column named rowid is only a column to the count in steps too: the steps
// go by the table's own rowid, so nulls and repeats in the column change nothing.
TEST_F(EngineTest, TheCountInStepsGoesByTheRowidAColumnCannotShadow)
{
    // The column named rowid holds a null for every third row and otherwise i % 5, so only the
    // values 0 to 4 repeat. SQLite gives the table's own rowids on insert. Ten calls returning
    // false and an 11th returning true give 11.
    Exec("CREATE TABLE notes (rowid INTEGER, Body TEXT)");
    Exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000) INSERT INTO notes "
         "SELECT CASE WHEN i % 3 = 0 THEN NULL ELSE i % 5 END, 'n' || i FROM c");
    auto t = OpenTable("notes");
    int steps = 1;
    while (!t->CountAhead(100))
        ++steps;
    EXPECT_EQ(steps, 11);
    EXPECT_EQ(t->RecordCount(), 1000);
}

// Two tables on one connection share its prepared statements; hundreds of
// filters, each a statement of its own, make it drop and prepare them again.
TEST_F(EngineTest, ManyFiltersOnTwoTablesOfOneConnection)
{
    // Names repeat every 200 ids, N000 to N199, and Qty is i % 7.
    Exec("CREATE TABLE items (Id INTEGER PRIMARY KEY, Name VARCHAR(20), Qty INTEGER)");
    Exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 400)"
         " INSERT INTO items SELECT i, printf('N%03d', i % 200), i % 7 FROM c");
    auto a = OpenTable("items"), b = OpenTable("items");
    for (int i = 0; i < 300; ++i) {
        TBlock byName, byQty;
        char name[8];
        std::snprintf(name, sizeof name, "N%03d", i % 200);
        byName.Op(EQ, byName.Field("Name"), byName.String(name));
        byQty.Op(AND, byQty.Op(EQ, byQty.Field("Qty"), byQty.Int32(i % 7)), byQty.Op(GT, byQty.Field("Id"), byQty.Int32(i)));
        std::vector<uint8_t> nameBytes = byName.Bytes(), qtyBytes = byQty.Bytes();
        hDBIFilter ha = a->Handle()->AddFilter(nullptr, 1, false, nameBytes.data(), nameBytes.size(), nullptr);
        hDBIFilter hb = b->Handle()->AddFilter(nullptr, 1, false, qtyBytes.data(), qtyBytes.size(), nullptr);
        a->Handle()->ActivateFilter(ha);
        b->Handle()->ActivateFilter(hb);
        a->Refresh();
        b->Refresh();
        // Name N%03d of i % 200 belongs to ids i % 200 and i % 200 + 200, except N000, which
        // belongs to 200 and 400 since there is no id 0; for i = 250 that is 50 and 250.
        const std::vector<int> named = i % 200 == 0 ? std::vector<int> {200, 400} : std::vector<int> {i % 200, i % 200 + 200};
        std::vector<int> qty;
        // Ids past i with the same remainder by 7: for i = 10 these are 17, 24 and on up to 395.
        for (int id = i + 1; id <= 400; ++id)
            if (id % 7 == i % 7)
                qty.push_back(id);
        std::vector<int> gotName, gotQty;
        // Both cursors step back together from their last rows, interleaving reads of the two
        // tables on one connection; a cursor at Bof is left out while the other goes on, and
        // inserting at the front restores ascending order.
        for (a->Last(), b->Last(); !a->Bof() || !b->Bof(); a->Prior(), b->Prior()) {
            if (!a->Bof())
                gotName.insert(gotName.begin(), static_cast<int>(a->Fields(0)->AsInteger()));
            if (!b->Bof())
                gotQty.insert(gotQty.begin(), static_cast<int>(b->Fields(0)->AsInteger()));
        }
        ASSERT_EQ(gotName, named) << i;
        // Also walks b forwards, so the same filter is read in both directions.
        ASSERT_EQ(Ids(*b), qty) << i;
        ASSERT_EQ(gotQty, qty) << i;
        a->Handle()->DropFilter(ha);
        b->Handle()->DropFilter(hb);
    }
}

TEST_F(EngineTest, BrokenExpressionBlocksAreRefusedWithTheirFault)
{
    Exec("CREATE TABLE items (Id INTEGER PRIMARY KEY, City VARCHAR(20))");
    auto t = OpenTable("items");
    // Root at byte 10, the string constant at 24, the field at 38.
    auto good = [] {
        TBlock b;
        int field = b.Field("City");
        int text = b.String("Lima");
        b.Op(EQ, field, text);
        return b.Bytes();
    };
    struct TBroken {
        const char *Name;
        std::function<void(std::vector<uint8_t> &)> Break;
        const char *Fault;
    };
    // The bytes changed: 2 and 3 are the total size, 8 the literal start, 18 and 20 the root's
    // child offsets, 14 its operator, 24 the string node's class, 32, 34 and 36 its type, length
    // and literal offset, and 48 the field's name offset. 0x7FFF is 32767, 126 is nine slots where
    // there are three nodes, and 15 is no multiple of 14. An offset of 0 makes the root reach
    // itself, and a length of 0x40 runs past the literals, reported at the offset field.
    const std::vector<TBroken> broken = {
        {"ShortHeader", [](auto &b) { b.resize(6); }, "Header shorter than 10 bytes at byte 0"},
        {"Version", [](auto &b) { b[0] = 2; }, "Unknown version 2 at byte 0"},
        {"TotalBeyondBlock", [](auto &b) { b[2] = 0xFF, b[3] = 0x7F; }, "Total size 32767 beyond the block at byte 2"},
        {"LiteralStartMoved", [](auto &b) { b[8] += 1; }, "Literal start does not follow the nodes at byte 8"},
        {"NodeOffsetOutside", [](auto &b) { b[10 + 8] = 14 * 9; }, "Node offset 126 outside the nodes at byte 18"},
        {"NodeOffsetUneven", [](auto &b) { b[10 + 10] = 15; }, "Node offset 15 outside the nodes at byte 20"},
        {"RootPointsAtItself", [](auto &b) { b[10 + 8] = 0; }, "Node reached twice at byte 10"},
        {"UnknownOperator", [](auto &b) { b[10 + 4] = 99; }, "Unknown operator 99 at byte 14"},
        {"UnknownClass", [](auto &b) { b[10 + 14] = 9; }, "Unknown node class 9 at byte 24"},
        {"ConstantOutside", [](auto &b) { b[10 + 14 + 12] = 0xF0; }, "Literal outside the block at byte 36"},
        {"ConstantLongerThanItsLiteral", [](auto &b) { b[10 + 14 + 10] = 0x40; }, "Literal outside the block at byte 36"},
        {"FieldNameOutside", [](auto &b) { b[10 + 28 + 10] = 0xF0; }, "Literal outside the block at byte 48"},
        {"UnknownConstantType", [](auto &b) { b[10 + 14 + 8] = 3; }, "Unknown constant type 3 at byte 32"},
        {"DateOutOfRange", [](auto &b) { b[10 + 14 + 8] = 2; }, "Date constant out of range at byte 36"},
    };
    // Each case starts from a fresh good block, so every expected fault is the only one in its
    // bytes.
    for (const TBroken &c : broken) {
        std::vector<uint8_t> bytes = good();
        c.Break(bytes);
        EXPECT_EQ(ErrorOf([&] { t->Handle()->AddFilter(nullptr, 1, false, bytes.data(), bytes.size(), nullptr); }),
            std::string("EDBEngineError: Invalid filter expression.\n") + c.Fault)
            << c.Name;
    }
    // The same shape with a field the table lacks; the fault points at byte 48, the field node's
    // name offset, as in the good block.
    TBlock unknownField;
    int town = unknownField.Field("Town");
    int x = unknownField.String("x");
    unknownField.Op(EQ, town, x);
    std::vector<uint8_t> bytes = unknownField.Bytes();
    EXPECT_EQ(ErrorOf([&] { t->Handle()->AddFilter(nullptr, 1, false, bytes.data(), bytes.size(), nullptr); }),
        "EDBEngineError: Invalid filter expression.\nUnknown field Town at byte 48");
    // No filter was ever added with handle 77 here.
    EXPECT_EQ(ErrorOf([&] { t->Handle()->DropFilter(77); }), "EDBEngineError: Invalid handle to the function.\nFilter: 77");
}

TEST(BcdTest, TheEnginesFormat)
{
    // Precision 32 and 2 places; the sign shows as the 0x80 bit beside the place count.
    FMTBcd b = FloatToBCD(-123.45, 32, 2);
    EXPECT_EQ(b.iPrecision, 32);
    EXPECT_EQ(b.iSignSpecialPlaces, 0x80 | 2);
    // 30 whole digits (28 leading zeros, then 123) and 2 places: nibble 27 holds the 1.
    EXPECT_EQ(b.iFraction[13], 0x01);
    EXPECT_EQ(b.iFraction[14], 0x23);
    EXPECT_EQ(b.iFraction[15], 0x45);
    EXPECT_DOUBLE_EQ(BCDToFloat(b), -123.45);
    // 0.1 with 4 places comes back as the same double.
    EXPECT_DOUBLE_EQ(BCDToFloat(FloatToBCD(0.1, 32, 4)), 0.1);
    // Minus zero comes out without the sign bit, leaving only the 2 places.
    EXPECT_EQ(FloatToBCD(-0.0, 10, 2).iSignSpecialPlaces, 2); // no negative zero
    // 12345 has five whole digits, more than a precision of 4 holds even before its one place, so
    // the conversion raises.
    EXPECT_EQ(ErrorOf([] { FloatToBCD(12345, 4, 1); }), "EDBEngineError: General SQL error.\nBCD conversion of 12345");
}

TEST_F(EngineTest, QueryByExampleTranslatesItsSubset)
{
    MakeCustomers(6);
    Exec("CREATE TABLE orders (OrderNo INTEGER PRIMARY KEY, CustNo INTEGER, Amount FLOAT)");
    Exec("INSERT INTO orders VALUES (1, 1, 10), (2, 2, NULL), (3, 4, 30), (4, 1, 50)");
    TDatabase db(nullptr);
    db.SetDatabaseName("qbe");
    db.Params()->Add("PATH=" + file_);
    db.Open();
    // Each call prepares a new statement with blanks counted (stmtBLANKS set before Prepare),
    // reads every row and joins its values with "|"; an Execute that gives no cursor shows as the
    // single row "no answer".
    auto run = [&](const std::string &text) -> std::vector<std::string> {
        auto stmt = db.Handle()->AllocStatement();
        stmt->SetProp(stmtBLANKS, 1);
        stmt->Prepare(qryLangQBE, text);
        std::unique_ptr<TEngineCursor> c = stmt->Execute();
        if (!c)
            return {"no answer"};
        std::vector<std::string> rows;
        TEngineRow row;
        while (c->GetNextRecord(row) == grOK) {
            std::string line;
            for (const Variant &v : row.Values)
                line += (line.empty() ? "" : "|") + v.AsString();
            rows.push_back(line);
        }
        return rows;
    };
    // The example element _c links customer.CustNo to orders.CustNo, and Amount > 20 keeps orders
    // 3 (customer 4, 30) and 4 (customer 1, 50), so customers 1 and 4 answer.
    EXPECT_EQ(run("Query\r\n\r\nANSWER: :PRIV:ANSWER.DB\r\n\r\n"
                  "customer | CustNo       | Name  | City     |\r\n"
                  "         | Check _c     | Check | Check    |\r\n\r\n"
                  "orders   | CustNo | Amount |\r\n"
                  "         | _c     | > 20   |\r\n\r\nEndQuery\r\n"),
        std::vector<std::string>({"1|Name0001|Quito", "4|Name0004|Quito"}));
    // Blanks count as zero for numbers.
    EXPECT_EQ(run("Query\n\norders | OrderNo | Amount |\n       | Check   | < 5    |\n\nEndQuery"),
        std::vector<std::string>({"2"}));
    // A quoted value after Check is a condition on that column; both checked columns come back in
    // the order written.
    EXPECT_EQ(run("Query\n\ncustomer | City | Name |\n | Check \"Lima\" | CheckPlus |\n\nEndQuery"),
        std::vector<std::string>({"Lima|Name0003", "Lima|Name0006"}));
    // With a condition but no checked column, the statement gives no cursor.
    EXPECT_EQ(run("Query\n\ncustomer | City | Name |\n | Lima | |\n\nEndQuery"), std::vector<std::string>({"no answer"}));
    struct TRefused {
        const char *Text, *Error;
    };
    // Each text hits one refused construct, and the error's second line names it: a missing Query
    // or EndQuery, an unsupported operator or check word, a second condition line for one table,
    // or an example element compared before a row gives it.
    for (const TRefused &r : std::vector<TRefused> {
             {"SELECT 1", "The text does not begin with Query"},
             {"Query\n\ncustomer | Name |\n | Check like \"A..\" |\n\nEndQuery", "\"like \"A..\"\""},
             {"Query\n\ncustomer | Name |\n | CheckDescending |\n\nEndQuery", "\"CheckDescending\""},
             {"Query\n\ncustomer | Name |\n | Check |\n | Check |\n\nEndQuery", "More than one condition line for table customer"},
             {"Query\n\ncustomer | Name |\n | Check |\n", "The text does not end with EndQuery"},
             {"Query\n\ncustomer | Name |\n | > _x |\n\nEndQuery", "Example element _x compared before it is given"},
         })
        EXPECT_EQ(ErrorOf([&] { run(r.Text); }), std::string("EDBEngineError: Query by example: syntax not supported.\n") + r.Error)
            << r.Text;
}

// A row as text: its rowid, then each value's kind and bytes.
std::string Shown(int64_t rowId, const std::vector<Variant> &values)
{
    // The rowid, then for each value a letter picked from "NIFT" by its kind, and its text; floats
    // go through FloatToStr so both sides print them alike, and a change of kind shows even when
    // the text would not.
    std::string s = std::to_string(rowId);
    for (const Variant &v : values)
        s += std::string(" ") + "NIFT"[v.Kind()] + ":" + (v.Kind() == Variant::vkFloat ? FloatToStr(v.AsFloat()) : v.AsString());
    return s;
}

// The rows as SQLite itself hands them out, read by a connection of its own
// (the first column is the rowid).
std::vector<TEngineRow> SqliteRows(const std::string &file, const std::string &sql)
{
    // A separate read-only connection, so the rows come from SQLite and not from the engine under
    // test.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<TEngineRow> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        TEngineRow &row = rows.emplace_back();
        row.RowId = sqlite3_column_int64(s, 0);
        // Values start at column 1, since column 0 went into RowId.
        for (int c = 1; c < sqlite3_column_count(s); ++c)
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: row.Values.emplace_back(static_cast<int64_t>(sqlite3_column_int64(s, c))); break;
            case SQLITE_FLOAT: row.Values.emplace_back(sqlite3_column_double(s, c)); break;
            case SQLITE_NULL: row.Values.emplace_back(); break;
            // Text and blob both become a string of the exact byte count, so zero bytes inside are
            // kept.
            default:
                row.Values.emplace_back(std::string(static_cast<const char *>(sqlite3_column_blob(s, c)),
                    static_cast<size_t>(sqlite3_column_bytes(s, c))));
            }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// The cursor reads rows ahead in growing batches and hands each row's values
// over in storage that goes round between reads, so a value that was a long
// text in one row may become a number, a blob or a null in the next. Every
// row reads as SQLite has it, across the batches (past 2,017 rows the reads
// are 1,024 rows each), forwards, backwards and turning, in the rowid order
// and in a descending index with nulls, filtered by SQL, by a callback and
// by both: in a table whose rowid's name is taken by a column, and in one
// whose INTEGER PRIMARY KEY (with gaps) is the rowid.
TEST_F(EngineTest, EveryKindOfValueReadsExactlyAcrossReadAheadBatches)
{
    // Each column cycles through kinds by a different modulus, 5 and 7, so neighbouring rows
    // differ in kind: nulls, integers, halves, long or padded texts (16 to 105 characters for the
    // second), blobs and an empty text. Code is i % 97, or null for every 50th row.
    const std::string values
        = " CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN i WHEN 2 THEN i * 0.5 WHEN 3 THEN printf('long text of row %030d', i)"
          " ELSE x'00ff41' END,"
          " CASE i % 7 WHEN 0 THEN NULL WHEN 1 THEN 'x' WHEN 2 THEN printf('%0*d', 16 + i % 90, i) WHEN 3 THEN i"
          " WHEN 4 THEN i + 0.25 WHEN 5 THEN x'4142' ELSE '' END,"
          " CASE WHEN i % 50 = 0 THEN NULL ELSE i % 97 END FROM c";
    const std::string rows = "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2600) ";
    // Here rowid names a column, so the table's rowid is reached only as _rowid_.
    Exec("CREATE TABLE shadowed (rowid STRING(40), Note, Code INTEGER)");
    Exec("CREATE INDEX ByShadowedCode ON shadowed (Code DESC)");
    Exec(rows + "INSERT INTO shadowed SELECT" + values);
    // Id is i * 3, so this table's rowid is the key and has gaps: 3, 6, 9 and on.
    Exec("CREATE TABLE keyed (Id INTEGER PRIMARY KEY, rowid STRING(40), Note, Code INTEGER)");
    Exec("CREATE INDEX ByKeyedCode ON keyed (Code DESC)");
    Exec(rows + "INSERT INTO keyed SELECT i * 3," + values);
    struct TFilters {
        bool Sql, Callback;
        const char *Where;
    };
    for (const std::string table : {"shadowed", "keyed"}) {
        // Both string fields give their numbers as the texts they show.
        auto asText = [](const std::string &c) {
            // typeof gives integer or real only for numbers, which are cast to text; texts, blobs
            // and nulls pass unchanged.
            return "CASE WHEN typeof(" + c + ") IN ('integer', 'real') THEN CAST(" + c + " AS TEXT) ELSE " + c + " END";
        };
        // _rowid_ comes first and becomes RowId in SqliteRows, then Id for keyed, then the two
        // string columns as text and Code; the caller appends the WHERE condition.
        const std::string columns = std::string("SELECT _rowid_, ") + (table == "keyed" ? "Id, " : "") + asText("rowid")
            + ", " + asText("Note") + ", Code FROM " + table + " WHERE ";
        auto t = OpenTable(table);
        TEngineCursor &c = *t->Handle();
        TBlock block;
        block.Op(GE, block.Field("Code"), block.Int32(3));
        const std::vector<uint8_t> bytes = block.Bytes();
        // Both filters stay added for the whole table; each case only activates or deactivates
        // them.
        const hDBIFilter bySql = c.AddFilter(nullptr, 1, false, bytes.data(), bytes.size(), nullptr);
        // Keeps rows whose RowId is not a multiple of 4, as "_rowid_ % 4 <> 0" does on the SQL
        // side.
        const hDBIFilter byCallback
            = c.AddFilter(nullptr, 1, false, nullptr, 0, [](void *, const TEngineRow &row) { return row.RowId % 4 ? 1 : 0; });
        for (const std::string index : {"", "By"})
            for (const TFilters &f : std::vector<TFilters> {{false, false, "1"}, {true, false, "Code >= 3"},
                     {false, true, "_rowid_ % 4 <> 0"}, {true, true, "Code >= 3 AND _rowid_ % 4 <> 0"}}) {
                SCOPED_TRACE(table + " " + index + " where " + f.Where);
                // "By" switches to the table's Code DESC index, and "" goes back to rowid order.
                c.SwitchToIndex(index.empty() ? "" : "By" + std::string(table == "keyed" ? "Keyed" : "Shadowed") + "Code");
                f.Sql ? c.ActivateFilter(bySql) : c.DeactivateFilter(bySql);
                f.Callback ? c.ActivateFilter(byCallback) : c.DeactivateFilter(byCallback);
                std::vector<std::string> want;
                // In the index, ties on Code are expected in descending rowid order; nulls, the
                // least values in SQLite, come last under DESC.
                for (const TEngineRow &r :
                    SqliteRows(file_, columns + f.Where + " ORDER BY " + (index.empty() ? "_rowid_" : "Code DESC, _rowid_ DESC")))
                    want.push_back(Shown(r.RowId, r.Values));
                // Keeps the walk long: Code >= 3 keeps about 94 rows in 97 and the callback 3 in
                // 4, so even with both the rows number well over 1500 of 2600.
                ASSERT_GT(want.size(), 1500u);
                const long n = static_cast<long>(want.size());
                TEngineRow row;
                // Forwards to the middle, back 700, forwards to the end, then
                // backwards from the end to the start.
                long at = -1;
                // Moves one row, updates the expected position and compares; stepping past either
                // end must give grEOF or grBOF instead of a row, and the first difference returns
                // false so the walk stops there.
                auto step = [&](int dir) {
                    const TGetResult r = dir > 0 ? c.GetNextRecord(row) : c.GetPriorRecord(row);
                    at += dir;
                    if (at < 0 || at >= n)
                        return r == (dir > 0 ? grEOF : grBOF);
                    EXPECT_EQ(r, grOK) << "row " << at;
                    EXPECT_EQ(Shown(row.RowId, row.Values), want[at]) << "row " << at;
                    return r == grOK && Shown(row.RowId, row.Values) == want[at];
                };
                // For n = 2600 the walk goes forwards to 1300, back to 600, forwards past the last
                // row to EOF, then from the end back past the first row to BOF.
                c.SetToBegin();
                bool same = true;
                while (same && at < n / 2)
                    same = step(+1);
                while (same && at > n / 2 - 700)
                    same = step(-1);
                while (same && at < n)
                    same = step(+1);
                c.SetToEnd();
                // After SetToEnd the first prior read gives the last row, so the position starts
                // one past it.
                at = n;
                while (same && at >= 0)
                    same = step(-1);
                EXPECT_TRUE(same);
            }

        // The dataset takes the rows into its record buffers as they come,
        // each value as its field shows it.
        c.DeactivateFilter(bySql), c.DeactivateFilter(byCallback);
        // Back to rowid order with no filter, so the dataset sees all 2600 rows.
        c.SwitchToIndex("");
        t->Refresh();
        // A null shows as "null" and every other value by its text, as the fields are read below.
        auto shown = [](int64_t rowId, const std::vector<Variant> &values) {
            std::string s = std::to_string(rowId);
            for (const Variant &v : values)
                s += v.IsNull() ? " null" : " " + v.AsString();
            return s;
        };
        std::vector<std::string> want, forwards, backwards;
        for (const TEngineRow &r : SqliteRows(file_, columns + "1 ORDER BY _rowid_"))
            want.push_back(shown(r.RowId, r.Values));
        // Each field's AsString or a null, with the rowid of the active record buffer.
        auto record = [&] {
            std::vector<Variant> values;
            for (int i = 0; i < t->FieldCount(); ++i)
                values.push_back(t->Fields(i)->IsNull() ? Variant() : Variant(t->Fields(i)->AsString()));
            return shown(t->ActiveBuffer()->RowId, values);
        };
        for (t->First(); !t->Eof(); t->Next())
            forwards.push_back(record());
        // Backwards from Last, inserting at the front, must give the same list as the forward
        // walk.
        for (t->Last(); !t->Bof(); t->Prior())
            backwards.insert(backwards.begin(), record());
        EXPECT_EQ(forwards, want);
        EXPECT_EQ(backwards, want);
    }
}

TEST_F(EngineTest, AnswersCanBeCopiedIntoTables)
{
    MakeCustomers(4);
    TQuery q(nullptr);
    q.SetDatabaseName(file_);
    q.SQL()->Add("SELECT Name, Balance FROM customer WHERE CustNo > 1");
    q.Open();
    // BatchCopy writes the open answer into the table copy; the test expects three rows past
    // CustNo 1 out of four, with Balance keeping its currency field.
    q.DBHandle()->BatchCopy(*q.Handle(), "copy");
    q.Close();
    auto t = OpenTable("copy");
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_STREQ(t->FieldByName("Balance")->ClassName(), "TCurrencyField");
}

} // namespace
