// Files typed loosely by other programs: SQLite keeps numbers as numbers in
// a column declared STRING, ALPHA or with no type, and a string field shows
// them as texts. They are found and filtered as the texts shown.

#include "controls/base/Qxfind.h"

#include "controls/data/Qxdbsets.h"
#include "platform/classes/classes.h"
#include "platform/db/dbtables.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Each test gets a fresh SQLite file whose codes table has 300 rows of three-letter texts starting
// with k, except row 250 (the number 123), row 260 (the number 12.5) and row 280 (NULL) in S, A
// and N.
class LooseTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int n = 0;
        // The process id plus a counter that grows with each SetUp keeps every test, and every
        // concurrent run, in its own directory.
        dir_ = std::filesystem::temp_directory_path() / ("orvex-loose-" + std::to_string(getpid()) + "-" + std::to_string(++n));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "codes.db").string();
        // Written by another program: texts, then numbers and a blank among them.
        sqlite3 *other = nullptr;
        sqlite3_open(file_.c_str(), &other);
        sqlite3_exec(other,
            "CREATE TABLE codes (Id INTEGER PRIMARY KEY, S STRING, A ALPHA, N, Other INTEGER);"
            "CREATE INDEX ByOther ON codes (Other);"
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 300)"
            " INSERT INTO codes SELECT i, t, t, t, i % 7 FROM"
            " (SELECT i, 'k' || char(97 + i / 26 % 26) || char(97 + i % 26) AS t FROM c);"
            "UPDATE codes SET S = 123, A = 123, N = 123 WHERE Id = 250;"
            "UPDATE codes SET S = 12.5, A = 12.5, N = 12.5 WHERE Id = 260;"
            "UPDATE codes SET S = NULL, A = NULL, N = NULL WHERE Id = 280;",
            nullptr, nullptr, nullptr);
        // The raw connection is closed before TqxTable opens the file, so the table only reads
        // rows already written.
        sqlite3_close(other);
        table = std::make_unique<TqxTable>(nullptr);
        table->SetDatabaseName(file_);
        table->SetTableName("codes");
        table->Open();
    }
    void TearDown() override
    {
        // The table is released first so its file is closed before the directory is removed.
        table.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    int Id() { return static_cast<int>(table->FieldByName("Id")->AsInteger()); }
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        // Walking from First to Eof lists the ids the active filter lets through, in the active
        // order.
        for (table->First(); !table->Eof(); table->Next())
            ids.push_back(Id());
        return ids;
    }

    std::filesystem::path dir_;
    std::string file_;
    std::unique_ptr<TqxTable> table;
};

} // namespace

TEST_F(LooseTextTest, NumbersInATextColumnAreFoundAsTheTextsShown)
{
    struct TCase {
        const char *Name;
        int MatchType;
        const char *Value;
        int Found;
        const char *Shown;
    };
    // The rowid order searches the texts held in memory; another order has
    // SQLite narrow the scan.
    for (const char *index : {"", "ByOther"})
        for (const char *field : {"S", "A", "N"}) {
            table->SetIndexName(index);
            table->First();
            // FromFirst is true in every case below, so starting on the sixth record must not keep
            // earlier rows from being searched.
            table->MoveBy(5);
            // The columns are declared STRING, ALPHA or with no type, yet each must come out as a
            // string field.
            ASSERT_EQ(table->FieldByName(field)->DataType(), ftString);
            // A start match on "12." skips row 250, since "123" has no dot after "12", and lands
            // on 260; "23" appears only inside "123"; the empty value finds the NULL in row 280.
            for (const TCase &c : {TCase {"exact", 0, "123", 250, "123"}, TCase {"start", 1, "12.", 260, "12.5"},
                     TCase {"anywhere", 2, "23", 250, "123"}, TCase {"a real", 0, "12.5", 260, "12.5"},
                     TCase {"blank, not a number", 0, "", 280, ""}}) {
                SCOPED_TRACE(std::string(index) + " " + field + " " + c.Name);
                ASSERT_TRUE(FindMatch(true, table.get(), field, false, c.MatchType, c.Value));
                EXPECT_EQ(Id(), c.Found);
                // The number is shown as its text, so the field reads "123" or "12.5".
                EXPECT_EQ(table->FieldByName(field)->AsString(), c.Shown);
            }
        }
}

TEST_F(LooseTextTest, AFilterComparesANumberInATextColumnAsItsText)
{
    for (const char *field : {"S", "A", "N"}) {
        SCOPED_TRACE(field);
        TStringList lines;
        lines.Add(std::string(field) + " = \"123\" OR " + field + " = \"12.5\"");
        table->SetqxFilter(&lines);
        EXPECT_EQ(Ids(), (std::vector<int> {250, 260}));
        lines.Clear();
        // The texts in every other row start with k and so are not less than "k"; the number texts
        // begin with a digit and are, while the NULL in row 280 passes neither comparison.
        lines.Add(std::string(field) + " < \"k\"");
        table->SetqxFilter(&lines);
        EXPECT_EQ(Ids(), (std::vector<int> {250, 260}));
    }
}
