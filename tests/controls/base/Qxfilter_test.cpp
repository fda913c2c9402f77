/*
 * Tests the filter compiler, which turns a filter expression into a binary block, and the calls
 * that install such blocks or record callbacks on an open table. The fixture builds a fresh SQLite
 * orders table for each test. Compile renders a block back into bracketed text through Render,
 * which reads the header and 14-byte nodes with little-endian U16/U32, so grammar cases compare
 * trees instead of bytes. Later tests install filters through CompileFilter, qxSetRecordFilter and
 * TqxTable's filter lines. They walk the table both ways and compare the kept Ids with C++
 * predicates, with a TFilterExpression run as a callback, and with SQL WHERE, while TBoxRecorder
 * captures any warning the user would have seen.
 */
#include "controls/base/Qxfilter.h"

#include "controls/base/Qxfind.h"
#include "controls/data/Qxdbsets.h"
#include "platform/db/dbtables.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"
#include "platform/ui/services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <unistd.h>

namespace {

// Swaps itself in as the message box service for its lifetime and puts the earlier one back when
// destroyed, so nested instances must end in reverse order of creation. Each box is recorded as
// "caption: text" and answered with IDOK, and nothing is shown.
class TBoxRecorder : public IMessageBoxService
{
public:
    TBoxRecorder() : previous_(SetMessageBoxService(this)) {}
    ~TBoxRecorder() override { SetMessageBoxService(previous_); }
    int Show(HWND, const std::string &text, const std::string &caption, uint32_t, uint16_t) override
    {
        Texts.push_back(caption + ": " + text);
        return IDOK;
    }
    std::vector<std::string> Texts;

private:
    IMessageBoxService *previous_;
};

// Little-endian 16-bit read, so bytes 3C 00 give 60. at() throws std::out_of_range past the end,
// so a bad offset in a block fails the test instead of reading past the vector.
uint16_t U16(const std::vector<uint8_t> &b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
// Two little-endian halves, low word first: bytes 01 00 00 00 read as 1.
uint32_t U32(const std::vector<uint8_t> &b, size_t at) { return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16; }

// Reads a block back into text, independently of the emitter: binary nodes
// as (left op right), fields as [name], constants as type letter + value.
std::string Render(const std::vector<uint8_t> &b, size_t offset)
{
    // The offset argument is relative to the node area, whose start the header keeps at byte 6.
    // Byte 8 holds where the literal area starts, and each node begins with a 32-bit kind and a
    // 32-bit operator.
    size_t node = U16(b, 6) + offset, literals = U16(b, 8);
    uint32_t kind = U32(b, node), op = U32(b, node + 4);
    if (kind == 2) {
        static const std::map<uint32_t, std::string> ops = { { 3, "=" }, { 4, "<>" }, { 5, ">" }, { 6, "<" },
            { 7, ">=" }, { 8, "<=" }, { 10, "AND" }, { 11, "OR" }, { 16, "+" }, { 17, "-" }, { 18, "*" }, { 19, "/" } };
        // A binary node keeps its left and right operands as node-area offsets at bytes 8 and 10.
        // Both are rendered recursively, and ops.at throws on an operator code missing from the
        // table.
        return "(" + Render(b, U16(b, node + 8)) + " " + ops.at(op) + " " + Render(b, U16(b, node + 10)) + ")";
    }
    if (kind == 4) {
        EXPECT_EQ(op, 13u);
        // A field node keeps a field number at byte 8, which is not rendered, and at byte 10 the
        // literal-area offset of its zero-terminated name.
        return "[" + std::string(reinterpret_cast<const char *>(&b.at(literals + U16(b, node + 10)))) + "]";
    }
    // Anything else must be a constant node: type at byte 8, byte size at byte 10, literal offset
    // at byte 12.
    EXPECT_EQ(kind, 5u);
    EXPECT_EQ(op, 14u);
    uint16_t type = U16(b, node + 8), size = U16(b, node + 10);
    size_t at = literals + U16(b, node + 12);
    double f = 0;
    switch (type) {
    case 1:
        // Text constants count their terminating zero, so "Lima" takes 5 bytes.
        EXPECT_EQ(size, std::strlen(reinterpret_cast<const char *>(&b.at(at))) + 1);
        return "'" + std::string(reinterpret_cast<const char *>(&b.at(at))) + "'";
    case 2: EXPECT_EQ(size, 4); return "d" + std::to_string(static_cast<int32_t>(U32(b, at)));
    // Booleans are 16-bit with true stored as -1, which is why true renders as b-1 and false as
    // b0.
    case 4: EXPECT_EQ(size, 2); return "b" + std::to_string(static_cast<int16_t>(U16(b, at)));
    case 5: EXPECT_EQ(size, 2); return "h" + std::to_string(static_cast<int16_t>(U16(b, at)));
    case 6: EXPECT_EQ(size, 4); return "i" + std::to_string(static_cast<int32_t>(U32(b, at)));
    // The 8 raw bytes are copied into a double and printed with English settings, so the separator
    // is a point whatever settings scope the test runs under.
    case 7: EXPECT_EQ(size, 8); std::memcpy(&f, &b.at(at), 8); return "f" + FloatToStr(f, EnglishFormatSettings());
    case 8: {
        EXPECT_EQ(size, 34);
        FMTBcd bcd;
        std::memcpy(&bcd, &b.at(at), 34);
        // Only the float value of the 34-byte BCD is compared, not its stored precision.
        return "bcd" + FloatToStr(BCDToFloat(bcd), EnglishFormatSettings());
    }
    case 10: EXPECT_EQ(size, 4); return "t" + std::to_string(static_cast<int32_t>(U32(b, at)));
    // Printed as a whole number. The two timestamp grammar cases differ by 37800000, the same as
    // the 10:30 time constant, which is 10.5 hours in milliseconds.
    case 11: EXPECT_EQ(size, 8); std::memcpy(&f, &b.at(at), 8); return "ts" + std::to_string(static_cast<int64_t>(f));
    }
    // An unknown type code renders as ? so the tree comparison fails instead of crashing.
    return "?";
}

// Spaced two-digit hex of every byte, the form in which the expected layouts below are written.
std::string Hex(const std::vector<uint8_t> &b)
{
    std::string s;
    for (uint8_t c : b)
        s += (s.empty() ? "" : " ") + IntToHex(c, 2);
    return s;
}

// A table of orders: a column of each kind the compiler types, one with a
// blank in its name, and a column holding blanks (NULL).
class FilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter keeps the directory and the database name distinct between tests in one
        // process, and the process id keeps separate runs apart.
        static int n = 0;
        dir_ = std::filesystem::temp_directory_path() / ("orvex-filter-" + std::to_string(getpid()) + "-" + std::to_string(++n));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "orders.db").string();
        CreateDatabaseFile(file_);
        db_ = std::make_unique<TDatabase>(nullptr);
        db_->SetDatabaseName("filter-setup-" + std::to_string(n));
        db_->Params()->Add("PATH=" + file_);
        // Every test gets this schema and inserts its own rows through db_ before Open. "Ship To"
        // is quoted so the blank is part of the name.
        db_->Execute("CREATE TABLE orders (Id INTEGER PRIMARY KEY, City VARCHAR(120), Qty INTEGER, Price FLOAT,"
                     " Sold DATE, At TIME, Stamp DATETIME, Paid BOOLEAN, Small SMALLINT, Amount NUMERIC(10,2),"
                     " \"Ship To\" VARCHAR(20))");
    }
    // Kept out of SetUp so a test can insert rows first. The table is opened on the file path, not
    // on db_'s database name.
    void Open()
    {
        table = std::make_unique<TTable>(nullptr);
        table->SetDatabaseName(file_);
        table->SetTableName("orders");
        table->Open();
    }
    void TearDown() override
    {
        // The table goes before the database, and both go before the directory is removed, so
        // nothing holds the file open. The error code keeps a failed removal from throwing during
        // teardown.
        table.reset();
        db_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Gives "refused" when the builder returns false, and otherwise checks the header and renders
    // the tree, so each grammar case is a single string either way.
    std::string Compile(const std::string &expression)
    {
        std::vector<uint8_t> block;
        if (!qxBuildFilterBlock(expression, table.get(), block))
            return "refused";
        // Header: version 1, total size, node count, node area at byte 10, and literal area right
        // after the 14-byte nodes. For 3 nodes that is 10 + 42 = 52.
        EXPECT_EQ(U16(block, 0), 1);
        EXPECT_EQ(U16(block, 2), block.size());
        EXPECT_EQ(U16(block, 6), 10);
        EXPECT_EQ(U16(block, 8), 10 + 14 * U16(block, 4));
        return Render(block, 0);
    }
    // Ids of the rows the current filter keeps, read from first to last.
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (table->First(); !table->Eof(); table->Next())
            ids.push_back(static_cast<int>(table->FieldByName("Id")->AsInteger()));
        return ids;
    }

    std::filesystem::path dir_;
    std::string file_;
    std::unique_ptr<TDatabase> db_;
    std::unique_ptr<TTable> table;
};

TEST_F(FilterTest, BlocksAreLaidOutByteForByte)
{
    Open();
    // In the expected bytes the root comes first, then each node's right operand before its left,
    // while literals follow in reading order. For "Qty > 5" there are 3 nodes with literals at
    // 0x34 = 52. The root's left at node offset 0x1C = 28 is the field with name literal 0 ("Qty"
    // and its zero), and its right at 0x0E = 14 is a 4-byte integer at literal 4, so the block
    // ends at 52 + 4 + 4 = 60 = 0x3C.
    struct {
        const char *Expression, *Bytes;
    } cases[] = {
        { "Qty > 5",
            "01 00 3C 00 03 00 0A 00 34 00 "
            "02 00 00 00 05 00 00 00 1C 00 0E 00 00 00 "
            "05 00 00 00 0E 00 00 00 06 00 04 00 04 00 "
            "04 00 00 00 0D 00 00 00 01 00 00 00 00 00 "
            "51 74 79 00 05 00 00 00" },
        { "Paid = t",
            "01 00 3B 00 03 00 0A 00 34 00 "
            "02 00 00 00 03 00 00 00 1C 00 0E 00 00 00 "
            "05 00 00 00 0E 00 00 00 04 00 02 00 05 00 "
            "04 00 00 00 0D 00 00 00 01 00 00 00 00 00 "
            "50 61 69 64 00 FF FF" },
        // A field reference on the right once the left is not an operand: fields
        // numbered in emission order, each literal after the one before.
        { "(Qty)-(1) = 2",
            "01 00 5A 00 05 00 0A 00 50 00 "
            "02 00 00 00 03 00 00 00 1C 00 0E 00 00 00 "
            "04 00 00 00 0D 00 00 00 02 00 08 00 00 00 "
            "02 00 00 00 11 00 00 00 38 00 2A 00 00 00 "
            "05 00 00 00 0E 00 00 00 06 00 04 00 04 00 "
            "04 00 00 00 0D 00 00 00 01 00 00 00 00 00 "
            "51 74 79 00 01 00 00 00 32 00" },
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> block;
        ASSERT_TRUE(qxBuildFilterBlock(c.Expression, table.get(), block)) << c.Expression;
        EXPECT_EQ(Hex(block), c.Bytes) << c.Expression;
    }
}

struct TGrammarCase {
    const char *Name, *Expression, *Tree;
};

TEST_F(FilterTest, GrammarGivesTheTree)
{
    Open();
    // English settings make "2.75" a float and read "1/2/1998" as the second of January.
    TFormatSettingsScope english(EnglishFormatSettings());
    const TGrammarCase cases[] = {
        { "quoted text then AND", "City = \"New York\" AND Qty > 5", "(([City] = 'New York') AND ([Qty] > i5))" },
        { "unquoted text swallows words", "City = New York AND Qty > 5", "([City] = 'New York AND Qty')" },
        { "AND and OR group from the left", "(Qty = 1) OR (Price = 2) AND (Paid = t)",
            "((([Qty] = i1) OR ([Price] = f2)) AND ([Paid] = b-1))" },
        { "keywords in any case", "Qty > 5 and Qty < 9 Or Qty = 20", "((([Qty] > i5) AND ([Qty] < i9)) OR ([Qty] = i20))" },
        { "== ends after its left operand", "Qty == 5", "[Qty]" },
        { "trailing text ignored", "Qty = 5 ) junk", "([Qty] = i5)" },
        { "tabs and blanks", "\t Qty\t>=\t7  ", "([Qty] >= i7)" },
        { "all comparisons", "(Qty <> 1) AND (Qty <= 2) OR (Qty < 3)", "((([Qty] <> i1) AND ([Qty] <= i2)) OR ([Qty] < i3))" },
        { "+ and - group from the left", "(Qty)+(1)-(2) > 0", "((([Qty] + i1) - [2]) > [0])" },
        { "field name with a blank", "Ship To = \"Lima\"", "([Ship To] = 'Lima')" },
        { "case-insensitive field", "qty = 3", "([qty] = i3)" },
        { "NULL is a text like any other", "City = NULL", "([City] = 'NULL')" },
        { "boolean x is false", "Paid = x", "([Paid] = b0)" },
        { "boolean quoted True", "Paid = \"True\"", "([Paid] = b-1)" },
        { "negative number", "Qty > -3", "([Qty] > i-3)" },
        { "float", "Price < 2.75", "([Price] < f2.75)" },
        { "16-bit keeps the low bits", "Small = 70000", "([Small] = h4464)" },
        { "BCD with the field's places", "Amount >= 12.5", "([Amount] >= bcd12.5)" },
        { "date, month first", "Sold = \"1/2/1998\"", "([Sold] = d729391)" },
        { "time", "At = \"10:30\"", "([At] = t37800000)" },
        { "timestamp with a time", "Stamp > \"1/2/1998 10:30\"", "([Stamp] > ts63019420200000)" },
        { "timestamp without a time", "Stamp > \"1/2/1998\"", "([Stamp] > ts63019382400000)" },
        { "missing operand", "Qty = ", "refused" },
        { "unclosed parenthesis", "(Qty = 1", "refused" },
        { "unclosed quote", "City = \"Lima", "refused" },
        { "empty parentheses", "()", "refused" },
    };
    // Small = 70000 keeps the low 16 bits, 70000 - 65536 = 4464. In "(Qty)+(1)-(2) > 0" the 2 and
    // the 0 come out as field names once the left side is a sum, not as constants.
    for (const auto &c : cases)
        EXPECT_EQ(Compile(c.Expression), c.Tree) << c.Name;
}

TEST_F(FilterTest, SpanishSettingsReadDayFirstAndDecimalComma)
{
    Open();
    TFormatSettingsScope spanish(SpanishFormatSettings());
    // Read day first, "1/2/1998" is the first of February, 30 days after the English reading,
    // hence 729421 = 729391 + 30.
    EXPECT_EQ(Compile("Sold = \"1/2/1998\""), "([Sold] = d729421)");
    // The comma is read as the decimal separator, and Render prints the result with a point.
    EXPECT_EQ(Compile("Price = 2,5"), "([Price] = f2.5)");
}

TEST_F(FilterTest, UnknownFieldWarnsWithTheTokenAndRefuses)
{
    Open();
    TBoxRecorder boxes;
    EXPECT_EQ(Compile("Nope = 1"), "refused");
    EXPECT_EQ(Compile("City = \"x\" AND Ship = 2"), "refused");
    // Only the first word of the unknown token is reported: "Ship" stops at the blank although a
    // "Ship To" column exists. The recorder joins caption and text, and the text holds a carriage
    // return.
    EXPECT_EQ(boxes.Texts, (std::vector<std::string>{ "Warning: Nope\rField not found in Table. ",
                               "Warning: Ship\rField not found in Table. " }));
    boxes.Texts.clear();
    // A syntax error is refused without a box; in these cases only the unknown field raised one.
    EXPECT_EQ(Compile("Qty = "), "refused");
    EXPECT_TRUE(boxes.Texts.empty());
}

TEST_F(FilterTest, ConstantThatDoesNotConvertRaises)
{
    Open();
    TFormatSettingsScope english(EnglishFormatSettings());
    std::vector<uint8_t> block;
    // A constant that does not convert makes the builder throw rather than return false, for
    // integers, floats, dates and times alike.
    for (const char *expression : { "Qty = abc", "Price = x1", "Sold = \"31/31/1998\"", "At = \"99:99\"" })
        EXPECT_THROW(qxBuildFilterBlock(expression, table.get(), block), EConvertError) << expression;
}

TEST_F(FilterTest, LongTextIsKeptWholeAndOversizedBlocksAreRefused)
{
    // Row 1 holds 100 letters a, and row 2 holds 64 of them followed by a b. A constant cut to 64
    // letters therefore could not select row 1 alone.
    db_->Execute("INSERT INTO orders (Id, City) VALUES (1, '" + std::string(100, 'a') + "'), (2, '"
        + std::string(64, 'a') + "b')");
    Open();
    hDBIFilter handle = 0;
    // CompileFilter installs the filter and writes a nonzero handle.
    ASSERT_TRUE(CompileFilter("City = \"" + std::string(100, 'a') + "\"", table.get(), handle, false));
    EXPECT_NE(handle, 0);
    EXPECT_EQ(Ids(), (std::vector<int>{ 1 }));

    std::vector<uint8_t> block;
    // 70000 letters cannot fit a block whose size field is 16 bits, so the builder returns false
    // instead of truncating.
    EXPECT_FALSE(qxBuildFilterBlock("City = \"" + std::string(70000, 'a') + "\"", table.get(), block));
    hDBIFilter kept = handle;
    // When it refuses, CompileFilter leaves both the handle and the installed filter as they were.
    EXPECT_FALSE(CompileFilter("City = \"" + std::string(70000, 'a') + "\"", table.get(), handle, false));
    EXPECT_EQ(handle, kept);
    EXPECT_EQ(Ids(), (std::vector<int>{ 1 }));
}

TEST_F(FilterTest, FailedCompileKeepsTheOldFilter)
{
    db_->Execute("INSERT INTO orders (Id, Qty) VALUES (1, 1), (2, 2), (3, 3)");
    Open();
    TBoxRecorder boxes;
    hDBIFilter handle = 0;
    ASSERT_TRUE(CompileFilter("Qty > 1", table.get(), handle, false));
    hDBIFilter installed = handle;
    EXPECT_EQ(Ids(), (std::vector<int>{ 2, 3 }));
    // An unknown field and a syntax error are refused, and a conversion error throws; none of the
    // three replaces the installed filter.
    EXPECT_FALSE(CompileFilter("Nope = 1", table.get(), handle, false));
    EXPECT_FALSE(CompileFilter("(Qty = 1", table.get(), handle, false));
    EXPECT_THROW(CompileFilter("Qty = abc", table.get(), handle, false), EConvertError);
    EXPECT_EQ(handle, installed);
    EXPECT_EQ(Ids(), (std::vector<int>{ 2, 3 }));

    // A block the engine refuses (a field reference to a column that is not there).
    EXPECT_FALSE(CompileFilter("(Qty)+(1)-(2) > 0", table.get(), handle, false));
    // The builder accepts this text, as GrammarGivesTheTree shows, so this false comes from
    // installing the block, not from compiling it.
    EXPECT_EQ(handle, installed);
    EXPECT_EQ(Ids(), (std::vector<int>{ 2, 3 }));

    // A good filter replaces the old one through the same handle variable.
    ASSERT_TRUE(CompileFilter("Qty < 3", table.get(), handle, false));
    EXPECT_EQ(Ids(), (std::vector<int>{ 1, 2 }));
    // Empty text removes the filter and sets the handle to 0, so every row comes back.
    ASSERT_TRUE(CompileFilter("", table.get(), handle, false));
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(Ids(), (std::vector<int>{ 1, 2, 3 }));
}

// Every letter a user types is part of an unquoted name, however many bytes
// it takes.
TEST_F(FilterTest, UnquotedConstantsKeepAccentedLetters)
{
    // Each accented capital is two bytes in UTF-8. Row 6 differs from row 1 only in its first
    // letter, so matching id 1 alone shows the whole letter reached the comparison.
    db_->Execute("INSERT INTO orders (Id, City) VALUES (1, 'Ávila'), (2, 'Málaga'), (3, 'Écija'),"
                 " (4, 'NÚÑEZ'), (5, 'Íscar'), (6, 'Avila')");
    Open();
    hDBIFilter handle = 0;
    const std::pair<const char *, int> cases[] = {
        { "City = Ávila", 1 }, { "City = Málaga", 2 }, { "City = Écija", 3 },
        { "City = NÚÑEZ", 4 }, { "City = Íscar", 5 },
    };
    for (const auto &[expression, id] : cases) {
        ASSERT_TRUE(CompileFilter(expression, table.get(), handle, false)) << expression;
        EXPECT_EQ(Ids(), (std::vector<int>{ id })) << expression;
    }
}

// Nesting is bounded, so no expression can run the compiler out of stack;
// what goes past the bound is refused like any other faulty text.
TEST_F(FilterTest, NestingDeeperThanTheBoundIsRefused)
{
    db_->Execute("INSERT INTO orders (Id, Qty) VALUES (1, 1), (2, 2)");
    Open();
    // Wraps "Qty > 1" in depth pairs of parentheses; depth 2 gives ((Qty > 1)).
    auto nested = [](int depth) { return std::string(depth, '(') + "Qty > 1" + std::string(depth, ')'); };
    std::vector<uint8_t> block;
    // The bound itself is accepted and one level more is refused.
    EXPECT_TRUE(qxBuildFilterBlock(nested(kFilterMaxNesting), table.get(), block));
    EXPECT_FALSE(qxBuildFilterBlock(nested(kFilterMaxNesting + 1), table.get(), block));
    EXPECT_FALSE(qxBuildFilterBlock(nested(11000), table.get(), block));
    // Unbalanced text far past the bound is refused too, both on its own and after a valid first
    // term.
    EXPECT_FALSE(qxBuildFilterBlock(std::string(200000, '('), table.get(), block));
    EXPECT_FALSE(qxBuildFilterBlock("Qty > 1 AND " + std::string(200000, '(') + "Qty", table.get(), block));
    // Products group to the right and nest as deep as parentheses do.
    std::string product = "(Qty)";
    for (int i = 0; i < 2 * kFilterMaxNesting; ++i)
        product += " * (Qty + 1)";
    // 2 * kFilterMaxNesting products exceed the bound although no parenthesis sits inside another.
    EXPECT_FALSE(qxBuildFilterBlock(product + " > 1", table.get(), block));
    // A long flat chain does not nest and stands until the block is full.
    std::string chain = "Qty > 1";
    for (int i = 0; i < 100000; ++i)
        chain += " OR (Qty > 1)";
    // Each OR term adds at least four 14-byte nodes, so 100,001 terms need far more than the
    // 65,535 bytes a 16-bit size allows.
    EXPECT_FALSE(qxBuildFilterBlock(chain, table.get(), block));

    // Through the table's own filter lines: refused with the usual word, and
    // the table stays as it was.
    TqxTable qx(nullptr);
    qx.SetDatabaseName(file_);
    qx.SetTableName("orders");
    qx.Open();
    TBoxRecorder boxes;
    TStringList lines;
    lines.Add(nested(11000));
    qx.SetqxFilter(&lines);
    EXPECT_EQ(boxes.Texts, std::vector<std::string>({ "Warning: Fail to set filter" }));
    lines.Clear();
    lines.Add(nested(kFilterMaxNesting));
    qx.SetqxFilter(&lines);
    std::vector<int> ids;
    for (qx.First(); !qx.Eof(); qx.Next())
        ids.push_back(static_cast<int>(qx.FieldByName("Id")->AsInteger()));
    // The accepted filter keeps only row 2, the one with Qty 2.
    EXPECT_EQ(ids, (std::vector<int>{ 2 }));
}

// Rows for the long filters: Qty i % 1500 (a blank every 97th row), Price
// i / 4, City "C" + i % 1200 (a blank every 89th row).
struct TOrderRow {
    int Id;
    bool QtyNull, CityNull;
    int Qty;
    double Price;
    std::string City;
};
// Ids run from 1 to n, so in 3000 rows each Qty from 0 to 1499 falls on two Ids before blanks are
// applied.
std::vector<TOrderRow> OrderRows(int n)
{
    std::vector<TOrderRow> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({ i, i % 97 == 0, i % 89 == 0, i % 1500, i / 4.0, "C" + std::to_string(i % 1200) });
    return rows;
}
std::string OrderInserts(const std::vector<TOrderRow> &rows)
{
    std::string values;
    for (const TOrderRow &r : rows)
        values += std::string(values.empty() ? "" : ",") + "(" + std::to_string(r.Id) + ","
            + (r.QtyNull ? "NULL" : std::to_string(r.Qty)) + "," + std::to_string(r.Price) + ","
            + (r.CityNull ? "NULL" : "'" + r.City + "'") + ")";
    // All rows go in one INSERT. std::to_string writes prices with six decimals, which is exact
    // for quarters.
    return "INSERT INTO orders (Id, Qty, Price, City) VALUES " + values;
}

// The longest chain of ORed comparisons the block takes, each made by atom(i).
template <typename TAtom> int LongestChain(TDataSet *table, TAtom atom)
{
    auto chain = [&](int n) {
        std::string text = atom(0);
        for (int i = 1; i < n; ++i)
            text += " OR " + atom(i);
        return text;
    };
    // Binary search in which fits is a length known to compile and fails one known not to. It
    // assumes one term compiles and 4000 do not, and stops when the two are adjacent, leaving fits
    // as the longest chain.
    int fits = 1, fails = 4000;
    std::vector<uint8_t> block;
    while (fails - fits > 1) {
        // The conditional expression chooses which bound takes mid; starting from 1 and 4000, the
        // first probe is 2000.
        int mid = (fits + fails) / 2;
        (qxBuildFilterBlock(chain(mid), table, block) ? fits : fails) = mid;
    }
    return fits;
}

// Every expression the compiler takes filters, however long its chains and
// however deep its nests: SQLite's parser takes chains written as one level
// and leaves to the cursor what it would refuse. Each filter goes through the
// table's own filter lines and is walked both ways.
TEST_F(FilterTest, LongChainsAndDeepNestsFilterExactly)
{
    const std::vector<TOrderRow> rows = OrderRows(3000);
    db_->Execute(OrderInserts(rows));
    TBoxRecorder boxes;
    TqxTable qx(nullptr);
    qx.SetDatabaseName(file_);
    qx.SetTableName("orders");
    qx.Open();
    // Installs text through the table's filter lines and derives the expected Ids from keeps over
    // the in-memory rows. It compares them with a forward walk, a backward walk and RecordCount.
    auto check = [&](const std::string &text, const std::function<bool(const TOrderRow &)> &keeps) {
        TStringList lines;
        lines.Add(text);
        qx.SetqxFilter(&lines);
        std::vector<int> expected, forwards, backwards;
        for (const TOrderRow &r : rows)
            if (keeps(r))
                expected.push_back(r.Id);
        for (qx.First(); !qx.Eof(); qx.Next())
            forwards.push_back(static_cast<int>(qx.FieldByName("Id")->AsInteger()));
        // Inserting at the front puts the backward walk in ascending order, so it compares
        // directly with the forward one.
        for (qx.Last(); !qx.Bof(); qx.Prior())
            backwards.insert(backwards.begin(), static_cast<int>(qx.FieldByName("Id")->AsInteger()));
        EXPECT_EQ(forwards, expected) << text.substr(0, 200);
        EXPECT_EQ(backwards, expected) << text.substr(0, 200);
        EXPECT_EQ(qx.RecordCount(), static_cast<int>(expected.size())) << text.substr(0, 200);
    };
    // Joins atom(0) through atom(n - 1) with op, which defaults to OR so AND chains can be built
    // too.
    auto chain = [](int n, const std::function<std::string(int)> &atom, const char *op = " OR ") {
        std::string text = atom(0);
        for (int i = 1; i < n; ++i)
            text += op + atom(i);
        return text;
    };
    // LongestChain compiles against the plain table opened here, while check filters through qx.
    Open();
    const std::function<std::string(int)> qty = [](int i) { return "Qty = " + std::to_string(i); };
    const std::function<std::string(int)> price = [](int i) { return "Price = " + std::to_string(i * 3 / 4.0); };
    const std::function<std::string(int)> city = [](int i) { return "City = \"C" + std::to_string(i) + "\""; };
    const int qtys = LongestChain(table.get(), qty), prices = LongestChain(table.get(), price),
              cities = LongestChain(table.get(), city);
    // The chains must reach at least these lengths, so the checks below really exercise long
    // chains.
    EXPECT_GE(qtys, 1000);
    EXPECT_GE(prices, 900);
    EXPECT_GE(cities, 900);
    auto qtyBelow = [](int n) { return [n](const TOrderRow &r) { return !r.QtyNull && r.Qty < n; }; };
    // Atom i asks for price 3i/4 and row Id has price Id/4, so it matches exactly the row with Id
    // 3i; atom 2 asks for 1.500000 and keeps row 6.
    auto priceIn = [](int n) {
        return [n](const TOrderRow &r) { return r.Id % 3 == 0 && r.Id / 3 < n; }; // i / 4 = 3k / 4
    };
    // Names C0 to C(n-1) keep rows whose number after the C is below n, with blank cities
    // excluded.
    auto cityBelow = [](int n) {
        return [n](const TOrderRow &r) { return !r.CityNull && std::stoi(r.City.substr(1)) < n; };
    };
    // Each length is capped at what the block takes.
    for (int n : { 89, 90, 1000 })
        check(chain(std::min(n, qtys), qty), qtyBelow(std::min(n, qtys)));
    check(chain(prices, price), priceIn(prices));
    check(chain(cities, city), cityBelow(cities));

    // 256 levels of parentheses around a chain, and ORs nested in each other.
    const int deep = kFilterMaxNesting;
    check(std::string(deep, '(') + chain(600, qty) + std::string(deep, ')'), qtyBelow(600));
    for (int depth : { 31, 255 }) {
        // Built inside out: depth 2 gives Qty = 0 OR (Qty = 1 OR (Qty = 2)), covering values 0 to
        // depth, hence qtyBelow(depth + 1).
        std::string nested = qty(depth);
        for (int i = depth - 1; i >= 0; --i)
            nested = qty(i) + " OR (" + nested + ")";
        check(nested, qtyBelow(depth + 1));
    }
    // A chain ANDed with others, and ORs of ANDed chains.
    check("Qty > 100 AND (" + chain(500, city) + ") AND Price < 600",
        [&](const TOrderRow &r) { return !r.QtyNull && r.Qty > 100 && cityBelow(500)(r) && r.Price < 600; });
    // Rows below 1200 have a City number equal to their Qty, so only rows from 1500 on can
    // qualify. Row 1500, for example, has Qty 0 and City C300.
    check(chain(300, [](int i) { return "(Qty = " + std::to_string(i) + " AND City <> \"C" + std::to_string(i) + "\")"; }),
        [](const TOrderRow &r) { return !r.QtyNull && r.Qty < 300 && !r.CityNull && r.City != "C" + std::to_string(r.Qty); });
    // No Qty equals two values, so ANDing 300 equalities keeps nothing.
    check(chain(300, qty, " AND "), [](const TOrderRow &) { return false; });

    // Alternating ANDs and ORs cannot be flattened: nests as deep as SQLite
    // takes are decided in SQL, deeper ones by the cursor; all alike.
    std::mt19937 random(39);
    for (int depth : { 11, 12, 13, 14, 40, 255 }) {
        struct TStep {
            bool Or, Greater;
            int Bound;
        };
        std::vector<TStep> steps;
        for (int i = 0; i <= depth; ++i)
            steps.push_back({ i % 2 == 1, random() % 2 == 0, static_cast<int>(random() % 1500) });
        auto atom = [](const TStep &s) { return std::string("Qty ") + (s.Greater ? ">" : "<") + " " + std::to_string(s.Bound); };
        std::string text = atom(steps[0]);
        for (int i = 1; i <= depth; ++i)
            text = atom(steps[i]) + (steps[i].Or ? " OR (" : " AND (") + text + ")";
        check(text, [&](const TOrderRow &r) {
            // A blank Qty fails every comparison. With no NOT in the expression, this keeps the
            // same rows as SQL's unknown would.
            auto holds = [&](const TStep &s) { return !r.QtyNull && (s.Greater ? r.Qty > s.Bound : r.Qty < s.Bound); };
            // Folds from the innermost step outwards, in the same order the text was built.
            bool value = holds(steps[0]);
            for (int i = 1; i <= depth; ++i)
                value = steps[i].Or ? holds(steps[i]) || value : holds(steps[i]) && value;
            return value;
        });
    }
    // Ten alternating levels of forty comparisons each: shallow enough for
    // SQLite's parser, but a tree higher than SQL is given, beside a part SQL
    // takes; still all alike.
    {
        std::string text;
        for (int level = 0; level < 10; ++level) {
            const bool isOr = level % 2 == 1;
            std::string chained;
            for (int j = 0; j < 40; ++j)
                chained += (j ? (isOr ? " OR " : " AND ") : "") + std::string(isOr ? "Qty = " : "Qty <> ")
                    + std::to_string(level * 40 + j);
            // Level 0 is innermost. Even levels AND their inequalities with the levels inside, and
            // odd levels OR their equalities with them.
            text = level == 0 ? chained : chained + (isOr ? " OR (" : " AND (") + text + ")";
        }
        // Price < 600 keeps Ids below 2400, since Price is Id / 4.
        check("(" + text + ") AND Price < 600", [](const TOrderRow &r) {
            if (r.QtyNull || !(r.Price < 600))
                return false;
            bool value = false;
            for (int level = 0; level < 10; ++level) {
                const bool inLevel = r.Qty >= level * 40 && r.Qty < level * 40 + 40;
                // An even level holds when Qty avoids its 40 values and the levels inside hold
                // (level 0 has none inside). An odd level holds when Qty is among its 40 values or
                // the levels inside hold.
                value = level % 2 == 1 ? inLevel || value : !inLevel && (level == 0 || value);
            }
            return value;
        });
    }
    // Nothing in this test may raise a warning box.
    EXPECT_TRUE(boxes.Texts.empty());
}

// Random expressions, from a few comparisons to chains as long as the block
// takes, nested and mixed, over the same rows in a file kept in UTF-8 and in
// one kept in UTF-16 (texts with letters past ASCII, blanks, a blob and a
// text where a number belongs): both files keep the rows the block's own
// test keeps (run as a record callback), walked either way, and a search
// over the filter finds the same records in both as over that callback
// (where SQLite decides nothing of the filter or of the search).
TEST_F(FilterTest, RandomChainsSelectTheSameRowsInBothEncodings)
{
    TBoxRecorder boxes;
    std::mt19937 random(1639);
    // Mixes capitalised names with a lower-case one and with letters past ASCII, so case and
    // encoding both matter in the searches.
    const char *cities[] = { "Lima", "Quito", "Ávila", "Zoë", "Ñandú", "cali", "", "Ümit" };
    std::string values;
    for (int id = 1; id <= 1500; ++id) {
        // About one city in nine and one Qty in eleven is NULL, and Price is a quarter from 0 to
        // 99.75.
        std::string city = random() % 9 == 0 ? "NULL" : std::string("'") + cities[random() % 8] + "'";
        std::string qty = random() % 11 == 0 ? "NULL" : std::to_string(random() % 60);
        values += std::string(values.empty() ? "" : ",") + "(" + std::to_string(id) + "," + city + "," + qty + ","
            + std::to_string(random() % 400 / 4.0) + ")";
    }
    // Appended to the same INSERT, so both files receive these two rows.
    values += ",(1501, x'4c696d61', 'abc', 2.5), (1502, 7, 12.5, NULL)";
    const std::string insert = "INSERT INTO orders (Id, City, Qty, Price) VALUES " + values;
    db_->Execute(insert);
    const std::string wideFile = (dir_ / "wide.db").string();
    CreateDatabaseFile(wideFile);
    {
        TDatabase wide(nullptr);
        wide.SetDatabaseName("filter-wide");
        wide.Params()->Add("PATH=" + wideFile);
        // Set before any table exists, since SQLite only changes the encoding of an empty
        // database. The scope closes this connection before the file is opened as a table.
        wide.Execute("PRAGMA encoding = 'UTF-16le'");
        wide.Execute("CREATE TABLE orders (Id INTEGER PRIMARY KEY, City VARCHAR(120), Qty INTEGER, Price FLOAT)");
        wide.Execute(insert);
    }
    Open();
    TTable wide(nullptr);
    wide.SetDatabaseName(wideFile);
    wide.SetTableName("orders");
    wide.Open();
    auto walk = [](TTable &t, bool backwards) {
        std::vector<int> ids;
        if (backwards) {
            for (t.Last(); !t.Bof(); t.Prior())
                ids.insert(ids.begin(), static_cast<int>(t.FieldByName("Id")->AsInteger()));
        } else
            for (t.First(); !t.Eof(); t.Next())
                ids.push_back(static_cast<int>(t.FieldByName("Id")->AsInteger()));
        return ids;
    };
    // Collects up to 40 matches in the City column. The first call starts the search and each
    // later call continues it, until FindMatch returns false.
    auto found = [](TTable &t, const std::string &city, bool caseSensitive, int type) {
        std::vector<int> ids;
        for (bool ok = FindMatch(true, &t, "City", caseSensitive, type, city); ok && ids.size() < 40;
             ok = FindMatch(false, &t, "City", caseSensitive, type, city))
            ids.push_back(static_cast<int>(t.FieldByName("Id")->AsInteger()));
        return ids;
    };
    const char *ops[] = { "=", "<>", "<", ">", "<=", ">=" };
    auto atom = [&] {
        std::string op = ops[random() % 6];
        switch (random() % 3) {
        case 0: return "City " + op + " \"" + cities[random() % 8] + "\"";
        case 1: return "Qty " + op + " " + std::to_string(random() % 60);
        // Price constants are cut to five characters: 37.250000 becomes 37.25, and 5.500000
        // becomes 5.500.
        default: return "Price " + op + " " + std::to_string(random() % 400 / 4.0).substr(0, 5);
        }
    };
    // A chain of n terms, one operator or mixed; a term is now and then a
    // chain of its own in parentheses.
    std::function<std::string(int, int)> chain = [&](int n, int depth) {
        // One chain in four mixes AND and OR at random; the others repeat a single operator.
        const bool mixed = random() % 4 == 0;
        const char *op = random() % 2 ? " OR " : " AND ";
        std::string text;
        for (int i = 0; i < n; ++i) {
            // A term is a parenthesised sub-chain of 1 to 4 terms one time in eight, and only
            // below depth 30.
            std::string term = depth < 30 && random() % 8 == 0 ? "(" + chain(1 + static_cast<int>(random() % 4), depth + 1) + ")"
                                                              : atom();
            text += (i == 0 ? "" : mixed ? (random() % 2 ? " OR " : " AND ") : op) + term;
        }
        return text;
    };
    // The callback captures nothing, so it reaches the expression under test through this static
    // pointer, which is set before each install.
    static const TFilterExpression *own;
    auto ownTest = [](void *, const TEngineRow &row) -> int { return own->Accepts(row); };
    for (int round = 0; round < 60; ++round) {
        const int kind = static_cast<int>(random() % 10);
        // Six rounds in ten use 1 to 6 terms, three use 10 to 209, and one uses 1000.
        int length = kind < 6 ? 1 + static_cast<int>(random() % 6) : kind < 9 ? 10 + static_cast<int>(random() % 200) : 1000;
        std::vector<uint8_t> block;
        std::string text = chain(length, 0);
        // Shrinks the length by a tenth and draws a new chain until one compiles, e.g. 1000, 900,
        // 810. Afterwards block holds the accepted one.
        while (!qxBuildFilterBlock(text, table.get(), block)) // as long as the block takes
            text = chain(length = length * 9 / 10, 0);
        hDBIFilter narrow = 0, wideHandle = 0;
        ASSERT_TRUE(CompileFilter(text, table.get(), narrow, false)) << text;
        ASSERT_TRUE(CompileFilter(text, &wide, wideHandle, false)) << text;
        // The forward walk of the UTF-8 file is the reference that every other walk must equal.
        const std::vector<int> kept = walk(*table, false);
        EXPECT_EQ(walk(*table, true), kept) << text.substr(0, 300);
        EXPECT_EQ(walk(wide, false), kept) << text.substr(0, 300);
        EXPECT_EQ(walk(wide, true), kept) << text.substr(0, 300);
        // Searches for a part of a city, in either case: the value as typed
        // (the search upper-cases it when the case does not count).
        struct TSearch {
            std::string Value;
            bool CaseSensitive;
            int Type;
            std::vector<int> Found;
        };
        std::vector<TSearch> searches;
        for (int i = 0; i < 3; ++i) {
            std::string city = cities[random() % 8];
            // The fragment starts at the beginning half the time and otherwise at a random offset,
            // taking 1 to 4 characters; an empty name stays empty.
            const size_t from = city.empty() ? 0 : random() % 2 ? 0 : random() % city.size();
            city = city.substr(from, 1 + random() % 4);
            if (random() % 2)
                city = AnsiLowerCase(city);
            // Case sensitivity and search type are drawn at random. The UTF-8 result becomes the
            // reference for the UTF-16 file and for the callback run below.
            searches.push_back({ city, random() % 2 == 0, static_cast<int>(random() % 3), {} });
            TSearch &s = searches.back();
            s.Found = found(*table, s.Value, s.CaseSensitive, s.Type);
            EXPECT_EQ(found(wide, s.Value, s.CaseSensitive, s.Type), s.Found) << text.substr(0, 300) << "\n" << s.Value;
        }
        // Both compiled filters are dropped before the callback goes on, so only the callback
        // decides.
        qxDropFilter(table.get(), narrow);
        qxDropFilter(&wide, wideHandle);

        // Runs the last accepted block's own test against the table's fields. Its rows and its
        // search results must match those of the compiled filter.
        TFilterExpression expression(block.data(), block.size(), table->Handle()->Fields());
        own = &expression;
        hDBIFilter handle = 0;
        ASSERT_TRUE(qxSetRecordFilter(ownTest, table.get(), handle));
        EXPECT_EQ(walk(*table, false), kept) << text.substr(0, 300);
        for (const TSearch &s : searches)
            EXPECT_EQ(found(*table, s.Value, s.CaseSensitive, s.Type), s.Found) << text.substr(0, 300) << "\n" << s.Value;
        // Passing nullptr removes the callback before the next round.
        qxSetRecordFilter(nullptr, table.get(), handle);
    }
    EXPECT_TRUE(boxes.Texts.empty());
}

TEST_F(FilterTest, ClosedTableIsLeftAlone)
{
    Open();
    table->Close();
    hDBIFilter handle = 7;
    // On a closed table the call succeeds and clears the handle, with no unknown-field refusal.
    EXPECT_TRUE(CompileFilter("Nope = 1", table.get(), handle, false));
    EXPECT_EQ(handle, 0);
}

TEST_F(FilterTest, RecordFilterCallbackIsInstalledAndDropped)
{
    db_->Execute("INSERT INTO orders (Id, Qty) VALUES (1, 1), (2, 2), (3, 3), (4, 4)");
    Open();
    hDBIFilter handle = 0;
    // Static so the capture-free callback can report the client data it was given.
    static TDataSet *seen;
    seen = nullptr;
    auto evenIds = [](void *clientData, const TEngineRow &row) -> int {
        seen = static_cast<TDataSet *>(clientData);
        // Values[0] is the Id column, the first in the table.
        return row.Values[0].AsInteger() % 2 == 0;
    };
    ASSERT_TRUE(qxSetRecordFilter(evenIds, table.get(), handle));
    EXPECT_NE(handle, 0);
    EXPECT_EQ(Ids(), (std::vector<int>{ 2, 4 }));
    // The client data handed to the callback is the dataset itself.
    EXPECT_EQ(seen, table.get());
    // A null callback removes the record filter and zeroes the handle.
    ASSERT_TRUE(qxSetRecordFilter(nullptr, table.get(), handle));
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(Ids(), (std::vector<int>{ 1, 2, 3, 4 }));
}

// A record callback that sets a compiled filter while it runs: the row in
// hand was read before that filter was there, so it must pass all of it.
TEST_F(FilterTest, FilterSetByARecordCallbackHoldsForTheRowInHand)
{
    db_->Execute("INSERT INTO orders (Id, City) VALUES (1, 'Lima'), (2, 'Quito'), (3, 'Lima'), (4, 'Quito')");
    Open();
    // Static because the callback captures nothing.
    static TTable *target;
    static std::vector<uint8_t> block;
    static hDBIFilter added;
    target = table.get(), added = 0;
    ASSERT_TRUE(qxBuildFilterBlock("City = \"Quito\"", table.get(), block));
    // On its first call it adds and activates the compiled City = "Quito" block on the engine
    // cursor. It accepts every row itself, leaving the choice to that block.
    auto addOnce = [](void *, const TEngineRow &) -> int {
        if (!added) {
            added = target->Handle()->AddFilter(nullptr, 1, false, block.data(), block.size(), nullptr);
            target->Handle()->ActivateFilter(added);
        }
        return 1;
    };
    hDBIFilter handle = 0;
    ASSERT_TRUE(qxSetRecordFilter(addOnce, table.get(), handle));
    ASSERT_NE(added, 0);
    // Row 1 was in hand when the block went on, and since it fails City = "Quito" the cursor moves
    // on to row 2.
    EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 2);
    EXPECT_EQ(Ids(), (std::vector<int>{ 2, 4 }));
}

// Random expressions over generated rows, in both regional settings: the
// engine's answer through the compiled block, walked either way, must be the
// rows SQLite's own WHERE gives, and the same rows the block's own test keeps
// when SQLite decides nothing (the block run as a record callback). The
// expressions mix comparisons SQLite decides with ones it leaves to the
// block (a sum or a product compared with a field). Rows past the first 10,000 hold what SQL compares
// otherwise than the block (texts in number columns, floats and huge numbers
// in integer ones, blobs, an integer a float constant cannot tell from its
// neighbour): only the two walks are compared there.
TEST_F(FilterTest, CompiledFiltersSelectWhatSqlSelects)
{
    TBoxRecorder boxes;
    std::mt19937 random(1998);
    const char *cities[] = { "Lima", "Quito", "New York", "Cali" };
    std::string rows;
    // Each row gets a city (NULL one time in seven), Qty 0 to 49, a quarter price up to 99.75,
    // Sold 35790 to 35819, Paid 0 or 1, and a quarter Amount up to 9.75.
    for (int id = 1; id <= 10000; ++id) {
        std::string city = random() % 7 == 0 ? "NULL" : std::string("'") + cities[random() % 4] + "'";
        rows += (rows.empty() ? "" : ",") + std::string("(") + std::to_string(id) + "," + city + ","
            + std::to_string(random() % 50) + "," + std::to_string(random() % 400 / 4.0) + ","
            + std::to_string(35790 + random() % 30) + "," + std::to_string(random() % 2) + ","
            + std::to_string(random() % 40 / 4.0) + ")";
    }
    db_->Execute("INSERT INTO orders (Id, City, Qty, Price, Sold, Paid, Amount) VALUES " + rows);
    db_->Execute("INSERT INTO orders (Id, City, Qty, Price, Sold, Paid, Amount) VALUES (10001, 7, 'abc', 'x', '35800', 2,"
                 " 'x'), (10002, x'4c696d61', 12.5, 9007199254740993, 35800.5, -1, 9007199254740993), (10003, 'Lima',"
                 " 9007199254740993, 25, x'00', NULL, 9007199254740992), (10004, 'lima', -3, -0.0, NULL, 1, -0.0),"
                 " (10005, 'Cali', 49.0, 100, 35810, 0, x'35')");
    Open();
    // Static pointer for the capture-free callback, as in the encodings test.
    static const TFilterExpression *own;
    auto ownTest = [](void *, const TEngineRow &row) -> int { return own->Accepts(row); };
    auto walk = [&](bool backwards) {
        std::vector<int> ids;
        if (backwards) {
            for (table->Last(); !table->Bof(); table->Prior())
                ids.insert(ids.begin(), static_cast<int>(table->FieldByName("Id")->AsInteger()));
        } else
            ids = Ids();
        return ids;
    };
    // Keeps only the rows the query below is compared with, since it selects Id <= 10000.
    auto upTo10000 = [](std::vector<int> ids) {
        std::erase_if(ids, [](int id) { return id > 10000; });
        return ids;
    };
    const char *ops[] = { "=", "<>", "<", ">", "<=", ">=" };
    for (bool spanish : { false, true }) {
        TFormatSettingsScope settings(spanish ? SpanishFormatSettings() : EnglishFormatSettings());
        // Returns the filter text and writes the same comparison in SQL into sql. Under Spanish
        // settings the filter gets decimal commas and day-first dates, while the SQL keeps points
        // and day numbers.
        auto atom = [&](std::string &sql) {
            std::string op = ops[random() % 6];
            switch (random() % 8) {
            case 0: {
                std::string city = cities[random() % 4];
                sql = "City " + op + " '" + city + "'";
                return "City " + op + " \"" + city + "\"";
            }
            case 1: {
                std::string n = std::to_string(random() % 50);
                sql = "Qty " + op + " " + n;
                return "Qty " + op + " " + n;
            }
            case 2: {
                std::string f = std::to_string(random() % 400 / 4.0).substr(0, 5);
                sql = "Price " + op + " " + f;
                if (spanish)
                    std::replace(f.begin(), f.end(), '.', ',');
                return "Price " + op + " " + f;
            }
            case 3: {
                int day = static_cast<int>(random() % 30) + 1; // January 1998: 35795 + day
                sql = "Sold " + op + " " + std::to_string(35795 + day);
                std::string date = spanish ? std::to_string(day) + "/1/1998" : "1/" + std::to_string(day) + "/1998";
                return "Sold " + op + " \"" + date + "\"";
            }
            case 4: {
                // 2^53 as a float cannot tell 2^53 + 1 from 2^53, and neither can the block.
                std::string a = random() % 4 ? std::to_string(random() % 40 / 4.0).substr(0, 4) : "9007199254740992";
                // Three Amount constants in four are quarters cut to four characters, such as
                // 9.75.
                sql = "Amount " + op + " " + a;
                if (spanish)
                    std::replace(a.begin(), a.end(), '.', ',');
                return "Amount " + op + " " + a;
            }
            // An operator takes its operands in parentheses: "Qty * 2" is one name.
            case 5: sql = "Qty + 1 " + op + " Price"; return "(Qty)+(1) " + op + " Price";
            case 6: sql = "Qty * 2 " + op + " Price"; return "(Qty)*(2) " + op + " Price";
            default: {
                bool t = random() % 2;
                // These rows store Paid as 0 or 1, which the filter writes as f and t.
                sql = "Paid = " + std::string(t ? "1" : "0");
                return std::string("Paid = ") + (t ? "t" : "f");
            }
            }
        };
        for (int round = 0; round < 100; ++round) {
            std::string sql, text = "", atomSql;
            int atoms = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < atoms; ++i) {
                std::string a = atom(atomSql);
                if (i == 0) {
                    text = "(" + a + ")";
                    sql = "(" + atomSql + ")";
                } else {
                    std::string op = random() % 2 ? "AND" : "OR";
                    text += " " + op + " (" + a + ")";
                    // The filter groups AND and OR from the left with neither binding tighter,
                    // while SQL binds AND tighter. The SQL copy is therefore parenthesised at
                    // every step, so a OR b AND c becomes ((a OR b) AND c).
                    sql = "(" + sql + " " + op + " (" + atomSql + "))";
                }
            }
            hDBIFilter handle = 0;
            // The compiled filter is walked both ways, then dropped so the callback has the table
            // to itself.
            ASSERT_TRUE(CompileFilter(text, table.get(), handle, false)) << text;
            std::vector<int> narrowed = walk(false);
            EXPECT_EQ(walk(true), narrowed) << text;
            qxDropFilter(table.get(), handle);

            std::vector<uint8_t> block;
            ASSERT_TRUE(qxBuildFilterBlock(text, table.get(), block));
            // The block's own test must keep the same rows as the engine, including those past
            // 10000.
            TFilterExpression expression(block.data(), block.size(), table->Handle()->Fields());
            own = &expression;
            ASSERT_TRUE(qxSetRecordFilter(ownTest, table.get(), handle));
            EXPECT_EQ(walk(false), narrowed) << text;
            EXPECT_EQ(walk(true), narrowed) << text;
            qxSetRecordFilter(nullptr, table.get(), handle);

            TQuery query(nullptr);
            query.SetDatabaseName(file_);
            // SQL gives the reference only for the first 10000 rows.
            query.SQL()->Add("SELECT Id FROM orders WHERE Id <= 10000 AND " + sql + " ORDER BY Id");
            query.Open();
            std::vector<int> expected;
            for (; !query.Eof(); query.Next())
                expected.push_back(static_cast<int>(query.FieldByName("Id")->AsInteger()));
            EXPECT_EQ(upTo10000(narrowed), expected) << text << "\n" << sql;
        }
    }
    // Neither settings pass may raise a warning box.
    EXPECT_TRUE(boxes.Texts.empty());
}

} // namespace
