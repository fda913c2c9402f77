// Find-as-you-type over one text column (anywhere in the text, case off, the
// only match in the last row) against SQLite's own plain scan of the same
// column, instr(upper(T), ?), in the same run. Run by hand:
//
//     bench_find_typing [folder [rows ...]]   (default /tmp, 1048576 1048577 10000000)
//
// The files are made once in the folder and used again by later runs. For
// each size: the time per key of the library table's search typed key by
// key (the best of three typings after the first, and the first key of the
// table just opened), the plain scan's time per key, and their ratio; then
// the time per key one row past 2^20 against the time at 2^20. Last, the
// memory a first key takes over 100,000 notes of 4 KB. Every time is
// processor time of this thread.

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "controls/base/Qxfind.h"
#include "controls/data/Qxdbsets.h"
#include "platform/rtl/formatsettings.h"

namespace fs = std::filesystem;

namespace {

double CpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

const std::string target = "quokka"; // its letters are in no other row
const int runs = 3;

void Run(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "");
        std::exit(2);
    }
}

// notes(Id, T): texts of 20-odd letters a..p and digits, the last one
// "zebra quokka wxyz"; or, with noteBytes, notes of that many bytes.
std::string Make(const fs::path &folder, long rows, int noteBytes = 0)
{
    const fs::path file
        = folder / ("find-typing-" + std::to_string(rows) + (noteBytes ? "-" + std::to_string(noteBytes) : "") + ".db");
    if (fs::exists(file))
        return file.string();
    const fs::path partial = file.string() + ".part";
    fs::remove(partial);
    const double start = CpuMs();
    sqlite3 *db = nullptr;
    sqlite3_open(partial.c_str(), &db);
    Run(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN");
    Run(db, "CREATE TABLE notes (Id INTEGER PRIMARY KEY, T VARCHAR(40))");
    const std::string text = noteBytes
        ? "substr('abcdefghijklmnop', 1 + i % 11, 6) || ' ' || replace(hex(zeroblob(" + std::to_string(noteBytes / 2)
            + ")), '0', 'a')"
        : "printf('%s %07d %s', substr('abcdefghijklmnop', 1 + i % 11, 6), (i * 7919) % 10000000,"
          " substr('ponmlkjihgfedcba', 1 + i % 9, 7))";
    Run(db, "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(rows - 1)
            + ") INSERT INTO notes SELECT i, " + text + " FROM c");
    Run(db, "INSERT INTO notes VALUES (" + std::to_string(rows) + ", 'zebra quokka wxyz')");
    Run(db, "COMMIT");
    sqlite3_close(db);
    fs::rename(partial, file);
    std::printf("made %s in %.0f s\n", file.c_str(), (CpuMs() - start) / 1e3);
    return file.string();
}

struct TTyping {
    double PerKey = 0; // best of the typings after the first
    double FirstKey = 0; // on the table just opened
};

TTyping Ours(const std::string &file, long rows)
{
    TqxTable table(nullptr);
    table.SetDatabaseName(file);
    table.SetTableName("notes");
    table.Open();
    TTyping t;
    for (int run = 0; run <= runs; ++run) {
        double total = 0;
        for (size_t n = 1; n <= target.size(); ++n) {
            const double start = CpuMs();
            const bool found = FindMatch(true, &table, "T", false, 2, target.substr(0, n));
            const double key = CpuMs() - start;
            if (!found || table.FieldByName("Id")->AsInteger() != rows)
                std::fprintf(stderr, "ours did not find %s in the last row\n", target.substr(0, n).c_str());
            if (run == 0 && n == 1)
                t.FirstKey = key;
            total += key;
        }
        if (run == 1 || (run > 1 && total < t.PerKey))
            t.PerKey = total;
    }
    t.PerKey /= static_cast<double>(target.size());
    return t;
}

double Plain(const std::string &file, long rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT Id FROM notes WHERE instr(upper(T), ?) > 0 LIMIT 1", -1, &s, nullptr);
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        double total = 0;
        for (size_t n = 1; n <= target.size(); ++n) {
            std::string key = target.substr(0, n);
            for (char &c : key)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const double start = CpuMs();
            sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            const bool found = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int64(s, 0) == rows;
            sqlite3_reset(s);
            total += CpuMs() - start;
            if (!found)
                std::fprintf(stderr, "the plain scan did not find %s in the last row\n", key.c_str());
        }
        best = run ? std::min(best, total) : total;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return best / static_cast<double>(target.size());
}

long ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path folder = argc > 1 ? argv[1] : fs::temp_directory_path().string();
    std::vector<long> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {1L << 20, (1L << 20) + 1, 10000000};
    TFormatSettingsScope english(EnglishFormatSettings());
    fs::create_directories(folder);

    std::printf("%10s | %14s %14s | %14s | %12s\n", "rows", "ours per key", "first key", "plain per key", "ours/plain");
    double at2p20 = 0, past2p20 = 0;
    for (long rows : sizes) {
        const std::string file = Make(folder, rows);
        const TTyping ours = Ours(file, rows);
        const double plain = Plain(file, rows);
        std::printf("%10ld | %11.1f ms %11.1f ms | %11.1f ms | %11.2fx\n", rows, ours.PerKey, ours.FirstKey, plain,
            ours.PerKey / plain);
        if (rows == 1L << 20)
            at2p20 = ours.PerKey;
        if (rows == (1L << 20) + 1)
            past2p20 = ours.PerKey;
    }
    if (at2p20 > 0 && past2p20 > 0)
        std::printf("per key at 2^20 + 1 rows / at 2^20 rows: %.2fx\n", past2p20 / at2p20);

    const std::string notes = Make(folder, 100000, 4096);
    TqxTable table(nullptr);
    table.SetDatabaseName(notes);
    table.SetTableName("notes");
    table.Open();
    const long before = ResidentMb();
    const double start = CpuMs();
    FindMatch(true, &table, "T", false, 2, "Q");
    std::printf("100,000 notes of 4 KB: the first key took %.0f ms and %ld MB of memory\n", CpuMs() - start,
        ResidentMb() - before);
    return 0;
}
