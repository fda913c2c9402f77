#include "controls/base/Qxfind.h"

#include "controls/base/Qxcomdb.h"
#include "controls/data/Qxdbsets.h"
#include "platform/db/dbtables.h"
#include "platform/ui/forms.h"
#include "platform/ui/services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <filesystem>
#include <unistd.h>

namespace {

// Counts the boxes a search shows instead of showing them.
class TBoxCounter : public IMessageBoxService
{
public:
    TBoxCounter() : previous_(SetMessageBoxService(this)) {}
    ~TBoxCounter() override { SetMessageBoxService(previous_); }
    int Show(HWND, const std::string &text, const std::string &, uint32_t, uint16_t) override
    {
        Texts.push_back(text);
        return IDOK;
    }
    std::vector<std::string> Texts;

private:
    IMessageBoxService *previous_;
};

// A table of people: Id, Name (indexed, and case-insensitively), City (no
// index), Born (date-time), Score (float), Member (boolean), Notes (memo),
// shown in a window of four records as a grid shows it; a plain table, or
// the library's own.
class FindMatchTest : public ::testing::Test
{
protected:
    explicit FindMatchTest(bool library = false) : library_(library) {}
    void SetUp() override
    {
        static int n = 0;
        dir_ = std::filesystem::temp_directory_path() / ("orvex-find-" + std::to_string(getpid()) + "-" + std::to_string(++n));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "people.db").string();
        CreateDatabaseFile(file_);
        TDatabase db(nullptr);
        db.SetDatabaseName("find-setup");
        db.Params()->Add("PATH=" + file_);
        db.Execute("CREATE TABLE people (Id INTEGER PRIMARY KEY, Name VARCHAR(20), City VARCHAR(20), Born DATETIME,"
                   " Score FLOAT, Member BOOLEAN, Notes MEMO)");
        db.Execute("CREATE INDEX ByName ON people (Name)");
        db.Execute("CREATE INDEX ByNameNoCase ON people (Name COLLATE NOCASE)");
        db.Execute("CREATE INDEX ByCity ON people (City)");
        // Born: 1998-02-01 10:30 is 35827.4375.
        db.Execute("INSERT INTO people VALUES"
                   " (1, 'Ana', 'Lima', 35827.4375, 1.5, 1, 'likes tea'),"
                   " (2, 'Bruno', 'Quito', 35828, 2, 0, NULL),"
                   " (3, 'Bea', '', 35829, 2.25, 1, 'Tea and cake'),"
                   " (4, 'Carla', 'Lima', 35830, 3, 0, 'coffee'),"
                   " (5, 'Ana', 'Cali', 35831, 4, 1, NULL),"
                   " (6, 'Dario', 'Lima', 35832, 5, 0, 'more TEA')");
        table = library_ ? std::make_unique<TqxTable>(nullptr) : std::make_unique<TTable>(nullptr);
        table->SetDatabaseName(file_);
        table->SetTableName("people");
        table->Open();
        source_.SetDataSet(table.get());
        window_.SetBufferCount(4);
        window_.SetDataSource(&source_);
    }
    void TearDown() override
    {
        window_.SetDataSource(nullptr);
        source_.SetDataSet(nullptr);
        table.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    int Id() { return static_cast<int>(table->FieldByName("Id")->AsInteger()); }
    void GoTo(int id)
    {
        table->First();
        while (Id() != id)
            table->Next();
    }

    const bool library_;
    std::filesystem::path dir_;
    std::string file_;
    std::unique_ptr<TTable> table;
    TDataSource source_ {nullptr};
    TDataLink window_;
};

class FindMatchOn : public FindMatchTest, public ::testing::WithParamInterface<bool>
{
protected:
    FindMatchOn() : FindMatchTest(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Tables, FindMatchOn, ::testing::Bool(),
    [](const auto &info) { return std::string(info.param ? "TqxTable" : "TTable"); });

struct TFindCase {
    const char *Name;
    const char *Index; // "" primary (no index on the field)
    int Start;
    bool FromFirst;
    const char *Field;
    bool CaseSensitive;
    int MatchType;
    const char *Value;
    int Found; // the record found, 0 for none (the dataset stays at Start)
};

class FindMatchCases : public FindMatchTest, public ::testing::WithParamInterface<std::tuple<TFindCase, bool>>
{
protected:
    FindMatchCases() : FindMatchTest(std::get<1>(GetParam())) {}
};

TEST_P(FindMatchCases, FindsTheRecordOrStays)
{
    const TFindCase &c = std::get<0>(GetParam());
    table->SetIndexName(c.Index);
    GoTo(c.Start);
    bool found = FindMatch(c.FromFirst, table.get(), c.Field, c.CaseSensitive, c.MatchType, c.Value);
    EXPECT_EQ(found, c.Found != 0);
    EXPECT_EQ(Id(), c.Found != 0 ? c.Found : c.Start);
}

INSTANTIATE_TEST_SUITE_P(Both, FindMatchCases,
    ::testing::Combine(::testing::Values(
        // The scan: no index leads with the field.
        TFindCase {"ScanExact", "", 1, true, "City", true, 0, "Quito", 2},
        TFindCase {"ScanExactNextOnly", "", 2, false, "City", true, 0, "Quito", 0},
        TFindCase {"ScanPrefixIgnoringCase", "", 1, false, "City", false, 1, "li", 4},
        TFindCase {"ScanAnywhere", "", 1, false, "Name", true, 2, "ar", 4},
        TFindCase {"ScanCaseMatters", "", 1, true, "Name", true, 0, "ana", 0},
        TFindCase {"ScanFromFirstTestsTheFirst", "", 4, true, "City", true, 0, "Lima", 1},
        TFindCase {"EmptyValueFindsEmptyText", "", 1, true, "City", true, 0, "", 3},
        TFindCase {"DateTimeMatchesItsDateOnly", "", 4, true, "Born", true, 0, "2/1/1998", 1},
        TFindCase {"FloatByNumber", "", 1, false, "Score", true, 0, "2.250", 3},
        TFindCase {"FloatThatIsNoNumber", "", 1, true, "Score", true, 0, "abc", 0},
        TFindCase {"BooleanTexts", "", 1, false, "Member", false, 0, "TRUE", 3},
        TFindCase {"MemoAnywhere", "", 1, false, "Notes", false, 2, "TEA", 3},
        TFindCase {"MemoCaseMatters", "", 3, false, "Notes", true, 2, "TEA", 6},
        TFindCase {"UnknownMatchType", "", 1, true, "City", true, 7, "Lima", 0},
        // The index path: the active index leads with the field.
        TFindCase {"IndexExact", "ByName", 1, true, "Name", true, 0, "Carla", 4},
        TFindCase {"IndexExactMissingStays", "ByName", 4, true, "Name", true, 0, "Zoe", 0},
        TFindCase {"IndexOwnValueScansOn", "ByName", 1, false, "Name", true, 0, "Ana", 5},
        TFindCase {"IndexPrefix", "ByName", 1, true, "Name", true, 1, "Br", 2},
        TFindCase {"IndexPrefixMissRestores", "ByName", 4, true, "Name", true, 1, "Bz", 0},
        TFindCase {"IndexPrefixBeforeCurrentStays", "ByName", 4, false, "Name", true, 1, "Al", 0},
        TFindCase {"IndexPrefixNextMatch", "ByName", 3, false, "Name", true, 1, "B", 2},
        TFindCase {"IndexPrefixStopsAtFirstMiss", "ByName", 2, false, "Name", true, 1, "B", 0},
        TFindCase {"NoCaseIndexIgnoringCase", "ByNameNoCase", 1, true, "Name", false, 0, "dario", 6},
        TFindCase {"NoCaseIndexPrefix", "ByNameNoCase", 1, true, "Name", false, 1, "CAR", 4},
        TFindCase {"IndexEmptyValueFindsEmptyText", "ByCity", 4, true, "City", true, 0, "", 3}),
        ::testing::Bool()),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "_TqxTable" : "_TTable");
    });

TEST_P(FindMatchOn, AnUnknownFieldIsReportedAndFindsNothing)
{
    TBoxCounter boxes;
    EXPECT_FALSE(FindMatch(true, table.get(), "Nope", true, 0, "x"));
    EXPECT_EQ(boxes.Texts, std::vector<std::string>({"Field Nope not found."}));
}

TEST_P(FindMatchOn, TheScanShowsTheHourGlassAndPutsTheCursorBack)
{
    TCursor during = crDefault;
    table->SetOnFilterRecord(TFilterRecordEvent([&](TDataSet *, bool &) { during = Screen->Cursor(); }));
    table->SetFiltered(true);
    EXPECT_TRUE(FindMatch(false, table.get(), "City", true, 0, "Cali"));
    EXPECT_EQ(during, crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(Id(), 5);
}

TEST_P(FindMatchOn, ValuesOfAnyLengthAndTextsThatAreNoNumber)
{
    TDatabase db(nullptr);
    db.SetDatabaseName("find-long");
    db.Params()->Add("PATH=" + file_);
    std::string longName(5000, 'x');
    db.Execute("INSERT INTO people (Id, Name, City) VALUES (7, '" + longName + "y', 'INF')");
    db.Execute("CREATE TABLE t (Id INTEGER PRIMARY KEY, Amount FLOAT)");
    db.Execute("INSERT INTO t VALUES (1, 1e999), (2, -1e999), (3, 12.5)"); // infinities show as INF
    table->Refresh();
    EXPECT_TRUE(FindMatch(true, table.get(), "Name", true, 0, longName + "y"));
    EXPECT_EQ(Id(), 7);
    EXPECT_TRUE(FindMatch(true, table.get(), "Name", true, 2, std::string(4000, 'x') + "y"));
    // A float field whose text is no number is no match, and the scan goes on.
    TTable t(nullptr);
    t.SetDatabaseName(file_);
    t.SetTableName("t");
    t.Open();
    EXPECT_TRUE(FindMatch(true, &t, "Amount", true, 0, "12.5"));
    EXPECT_EQ(t.FieldByName("Id")->AsInteger(), 3);
}

// An empty value finds the blank texts and the blanks (NULL), with the index
// or without it, each in its own order.
TEST_P(FindMatchOn, EmptyValueFindsTheSameRecordsWithOrWithoutTheIndex)
{
    TDatabase db(nullptr);
    db.SetDatabaseName("find-empty");
    db.Params()->Add("PATH=" + file_);
    db.Execute("INSERT INTO people (Id, Name, City) VALUES (7, 'Eva', NULL)");
    table->Refresh();
    for (const char *index : { "ByCity", "" }) {
        table->SetIndexName(index);
        std::vector<int> found;
        for (bool ok = FindMatch(true, table.get(), "City", true, 0, ""); ok;
             ok = FindMatch(false, table.get(), "City", true, 0, ""))
            found.push_back(Id());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, std::vector<int>({ 3, 7 })) << index;
    }
}

// An empty value on an index that leads with the field jumps to the first
// empty record of the index's order, wherever the search stands: a blank
// first, then an empty text (the other way round on a descending index); on
// a number index the first blank.
TEST_P(FindMatchOn, EmptyValueJumpsByTheIndexToTheFirstEmptyRecord)
{
    TDatabase db(nullptr);
    db.SetDatabaseName("find-empty-index");
    db.Params()->Add("PATH=" + file_);
    db.Execute("ALTER TABLE people ADD Rank INTEGER");
    db.Execute("UPDATE people SET Rank = Id * 10 WHERE Id <> 2 AND Id <> 5");
    db.Execute("INSERT INTO people (Id, Name, City) VALUES (7, 'Eva', NULL), (8, 'Fede', '')");
    db.Execute("CREATE INDEX ByCityNoCase ON people (City COLLATE NOCASE)");
    db.Execute("CREATE INDEX ByCityDown ON people (City DESC)");
    db.Execute("CREATE INDEX ByRank ON people (Rank)");
    table->Close();
    table->Open();
    struct {
        const char *Index, *Field;
        bool CaseSensitive;
        int Found;
        bool FromEnd = true; // start on the last record, after the empty ones
    } cases[] = {
        { "ByCity", "City", true, 7 }, // NULL sorts first, then (3, '') and (8, '')
        { "ByCityNoCase", "City", false, 7 },
        { "ByCityDown", "City", true, 8, false }, // '' (8, then 3) sorts before NULL going down
        { "ByRank", "Rank", true, 2 },
    };
    for (const auto &c : cases) {
        table->SetIndexName(c.Index);
        c.FromEnd ? table->Last() : table->First();
        const int start = Id();
        EXPECT_TRUE(FindMatch(false, table.get(), c.Field, c.CaseSensitive, 0, "")) << c.Index;
        EXPECT_EQ(Id(), c.Found) << c.Index;
        // Standing on an empty record, the search goes on to the next one.
        EXPECT_TRUE(FindMatch(false, table.get(), c.Field, c.CaseSensitive, 0, "")) << c.Index;
        EXPECT_NE(Id(), c.Found) << c.Index;
        c.FromEnd ? table->Last() : table->First();
        EXPECT_TRUE(FindMatch(true, table.get(), c.Field, c.CaseSensitive, 0, "")) << c.Index;
        EXPECT_EQ(Id(), c.Found) << c.Index;
        EXPECT_NE(start, c.Found);
    }
    // No empty record: the search stays where it was.
    db.Execute("UPDATE people SET City = 'Sucre' WHERE City IS NULL OR City = ''");
    table->Refresh();
    table->SetIndexName("ByCity");
    GoTo(4);
    EXPECT_FALSE(FindMatch(false, table.get(), "City", true, 0, ""));
    EXPECT_EQ(Id(), 4);
}

// However the search reaches a record (a key, the empty text on the index,
// the engine's scan, a walk of the records), it is a scroll: AfterScroll
// sees the record found, and an edit is posted first.
TEST_P(FindMatchOn, EveryRoadToAFoundRecordIsAScroll)
{
    TDatabase db(nullptr);
    db.SetDatabaseName("find-scroll");
    db.Params()->Add("PATH=" + file_);
    db.Execute("UPDATE people SET City = '' WHERE Id = 4"); // empty texts only, no blank
    table->Refresh();
    int before = 0, afterId = 0;
    table->BeforeScroll = TDataSetNotifyEvent([&](TDataSet *) { ++before; });
    table->AfterScroll = TDataSetNotifyEvent([&](TDataSet *) { afterId = Id(); });
    struct {
        const char *Road, *Index, *Field;
        int Match;
        const char *Value;
        int Found;
        bool FromLast = false; // the index's jump goes back to an empty text
    } roads[] = {
        { "key", "ByCity", "City", 0, "Quito", 2 },
        { "empty text on the index", "ByCity", "City", 0, "", 3, true },
        { "engine scan", "", "City", 2, "uit", 2 },
        { "records walked", "", "Notes", 2, "coffee", 4 },
    };
    for (const auto &r : roads) {
        table->SetIndexName(r.Index);
        r.FromLast ? table->Last() : table->First();
        const int edited = Id();
        table->Edit();
        table->FieldByName("Score")->SetAsFloat(9.5);
        before = afterId = 0;
        EXPECT_TRUE(FindMatch(false, table.get(), r.Field, true, r.Match, r.Value)) << r.Road;
        EXPECT_EQ(Id(), r.Found) << r.Road;
        EXPECT_EQ(afterId, r.Found) << r.Road;
        EXPECT_GE(before, 1) << r.Road;
        EXPECT_EQ(table->State(), dsBrowse) << r.Road;
        GoTo(edited);
        EXPECT_EQ(table->FieldByName("Score")->AsFloat(), 9.5) << r.Road;
        table->SetIndexName("");
        table->First();
    }
}

// Only a memo shown as rich text (its ControlType line) is searched in the
// text its document shows; any other memo is searched as it stands, markup
// and all, as the grid shows it.
TEST_F(FindMatchTest, RichTextMemoIsSearchedInItsPlainText)
{
    TDatabase db(nullptr);
    db.SetDatabaseName("find-rich");
    db.Params()->Add("PATH=" + file_);
    db.Execute("UPDATE people SET Notes = '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Quiet \\b lake\\b0  house\\par}'"
               " WHERE Id = 4");
    table->Refresh();
    EXPECT_TRUE(FindMatch(true, table.get(), "Notes", false, 2, "FONTTBL"));
    EXPECT_EQ(Id(), 4);
    EXPECT_FALSE(FindMatch(true, table.get(), "Notes", true, 2, "lake house"));
    EXPECT_TRUE(FindMatch(true, table.get(), "Notes", true, 1, "{\\rtf1"));
    EXPECT_EQ(Id(), 4);

    TqxTable rich(nullptr);
    rich.SetDatabaseName(file_);
    rich.SetTableName("people");
    TStringList types;
    types.Add("Notes;RichEdit");
    rich.SetControlType(&types);
    rich.Open();
    auto richId = [&] { return static_cast<int>(rich.FieldByName("Id")->AsInteger()); };
    EXPECT_FALSE(FindMatch(true, &rich, "Notes", false, 2, "ANSI"));
    EXPECT_FALSE(FindMatch(true, &rich, "Notes", false, 2, "FONTTBL"));
    EXPECT_TRUE(FindMatch(true, &rich, "Notes", true, 2, "lake house"));
    EXPECT_EQ(richId(), 4);
    rich.First();
    EXPECT_TRUE(FindMatch(false, &rich, "Notes", false, 1, "QUIET"));
    EXPECT_EQ(richId(), 4);
}

// A search over a filtered table, key after key, sees every change of the
// rows: made through the table itself or by another connection.
TEST_F(FindMatchTest, SearchesOverAFilterFollowChangesToTheRows)
{
    TqxTable qx(nullptr);
    qx.SetDatabaseName(file_);
    qx.SetTableName("people");
    TStringList lines;
    lines.Add("Id > 1");
    qx.SetqxFilter(&lines);
    qx.Open();
    auto id = [&] { return static_cast<int>(qx.FieldByName("Id")->AsInteger()); };
    EXPECT_TRUE(FindMatch(true, &qx, "Name", true, 0, "Ana")); // not the first record: the filter hides it
    EXPECT_EQ(id(), 5);
    EXPECT_TRUE(FindMatch(true, &qx, "Name", true, 0, "Carla"));
    EXPECT_EQ(id(), 4);
    EXPECT_TRUE(FindMatch(false, &qx, "Name", false, 1, "A"));
    EXPECT_EQ(id(), 5);
    EXPECT_FALSE(FindMatch(false, &qx, "Name", false, 1, "A"));
    EXPECT_EQ(id(), 5);

    TDatabase other(nullptr);
    other.SetDatabaseName("find-other");
    other.Params()->Add("PATH=" + file_);
    other.Execute("UPDATE people SET Name = 'Zed' WHERE Id = 6");
    EXPECT_TRUE(FindMatch(true, &qx, "Name", true, 0, "Zed"));
    EXPECT_EQ(id(), 6);
    qx.Edit();
    qx.FieldByName("Name")->SetAsString("Yan");
    qx.Post();
    EXPECT_FALSE(FindMatch(true, &qx, "Name", true, 0, "Zed"));
    EXPECT_TRUE(FindMatch(true, &qx, "Name", false, 2, "AN"));
    EXPECT_EQ(id(), 5);
    EXPECT_TRUE(FindMatch(false, &qx, "Name", false, 2, "AN"));
    EXPECT_EQ(id(), 6);
    other.Execute("INSERT INTO people (Id, Name) VALUES (9, 'Zed'), (10, NULL)");
    EXPECT_TRUE(FindMatch(true, &qx, "Name", true, 0, "Zed"));
    EXPECT_EQ(id(), 9);
    EXPECT_TRUE(FindMatch(true, &qx, "Name", true, 0, ""));
    EXPECT_EQ(id(), 10);
    other.Execute("DELETE FROM people WHERE Id = 9");
    EXPECT_FALSE(FindMatch(true, &qx, "Name", true, 0, "Zed"));
}

// A search over a filtered record set reads its texts into memory only up to
// 2^20 rows: at the cap it finds from memory, one row past it by SQL, and
// both find the same records, the last one included.
TEST_F(FindMatchTest, SearchesFindAlikeOnBothSidesOfTheTextsHeld)
{
    constexpr int kCap = 1 << 20;
    TDatabase db(nullptr);
    db.SetDatabaseName("find-many");
    db.Params()->Add("PATH=" + file_);
    db.Execute("CREATE TABLE many (Id INTEGER PRIMARY KEY, Name VARCHAR(20))");
    db.Execute("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(kCap + 2)
        + ") INSERT INTO many SELECT i, 'r' || i FROM c");
    TqxTable qx(nullptr);
    qx.SetDatabaseName(file_);
    qx.SetTableName("many");
    auto id = [&] { return static_cast<int>(qx.FieldByName("Id")->AsInteger()); };
    for (int rows : { kCap, kCap + 1 }) {
        TStringList lines;
        lines.Add("Id > " + std::to_string(kCap + 2 - rows));
        qx.Close();
        qx.SetqxFilter(&lines);
        qx.Open();
        const std::string last = "r" + std::to_string(kCap + 2);
        EXPECT_TRUE(FindMatch(true, &qx, "Name", true, 0, last)) << rows;
        EXPECT_EQ(id(), kCap + 2) << rows;
        EXPECT_FALSE(FindMatch(true, &qx, "Name", true, 0, "r1")) << rows << ": the filter hides it";
        EXPECT_TRUE(FindMatch(true, &qx, "Name", false, 1, "R104857")) << rows;
        EXPECT_EQ(id(), 104857) << rows;
        qx.Last();
        qx.Prior();
        EXPECT_TRUE(FindMatch(false, &qx, "Name", false, 2, "048578")) << rows;
        EXPECT_EQ(id(), kCap + 2) << rows;
        EXPECT_FALSE(FindMatch(false, &qx, "Name", false, 2, "048578")) << rows;
        EXPECT_EQ(id(), kCap + 2) << rows;
    }
}

TEST_P(FindMatchOn, FieldValueLooksAtTheCurrentRecordFirst)
{
    GoTo(4);
    EXPECT_TRUE(qxFindFieldValue(table.get(), "carla", "Name", false, 0));
    EXPECT_EQ(Id(), 4);
    EXPECT_TRUE(qxFindFieldValue(table.get(), "Dario", "Name", true, 0));
    EXPECT_EQ(Id(), 6);
}

} // namespace
