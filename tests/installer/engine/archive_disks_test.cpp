// Spanning over disk files, full disks, and plain copies.

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include "archive_support.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/files.h"
#include "platform/system/machine.h"

namespace
{

// Fixture that builds whole.kvr from three 12,000-byte random files. These barely compress, so the
// archive is a little over 36,000 bytes, and at 16,000 bytes per disk it splits into three disks;
// sources_ keeps the source paths for ExtractAll.
class DiskTest : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        // Seeds 100, 101 and 102 give each part different contents, so a file read back from the
        // wrong place would not match its source.
        for (int i = 0; i < 3; ++i)
            sources_.push_back(Write("src/part" + std::to_string(i) + ".bin", RandomBytes(12000, 100 + i)));
        Build(Path("whole.kvr"), sources_);
        // The default target folder is made here once; tests that span elsewhere create their own
        // folder before spanning.
        std::filesystem::create_directories(Host(Path("disks")));
    }
    // Cuts whole.kvr into disk files of at most diskSize bytes.
    void Span(rlim_t diskSize, const std::string &folder, TKvraCompress &kc)
    {
        kc.SetCompressedFile(Path("whole.kvr"));
        // The limit lives only for this scope, so it covers CopyToDisks and is gone when Span
        // returns; files.1 names the first disk, and the tests expect the later disks as files.2,
        // files.3 and so on.
        TFileSizeLimit limit(diskSize);
        kc.CopyToDisks(folder, "files.1");
    }
    // Asks for every source by its full stored path, extracts into out, then compares each output,
    // found by its bare file name, with its source; the list must be filled before ExtractFiles,
    // which takes its files from FilesToProcess.
    void ExtractAll(TKvraCompress &kc)
    {
        kc.SetExtractDirectory(Path("out"));
        for (const std::string &s : sources_)
            kc.FilesToProcess()->Add(s);
        kc.ExtractFiles();
        for (const std::string &s : sources_)
            EXPECT_TRUE(Read(Path("out/" + std::filesystem::path(s).filename().string())) == Read(s)) << s;
    }

    std::vector<std::string> sources_;
};

TEST_F(DiskTest, SpannedArchiveReadsBackAcrossItsDisks)
{
    // Stale files are planted to see what CopyToDisks does to a folder already in use: a disk file
    // beyond the new set is removed, and setup.exe ends up as instalar.exe, replacing the old one.
    Write("disks/files.9", "left over from an older set");
    Write("disks/instalar.exe", "old");
    Write("disks/setup.exe", "loader");
    TKvraCompress kc(nullptr);
    Span(16000, Path("disks"), kc);
    EXPECT_EQ(kc.Headers().MultiDisk(), false); // the loaded headers still describe whole.kvr
    EXPECT_FALSE(Exists(Path("disks/files.9")));
    EXPECT_EQ(Read(Path("disks/instalar.exe")), "loader");
    EXPECT_FALSE(Exists(Path("disks/setup.exe")));
    // About 36,500 bytes at 16,000 per disk need exactly three disks, so files.3 must exist and
    // files.4 must not.
    ASSERT_TRUE(Exists(Path("disks/files.3")));
    EXPECT_FALSE(Exists(Path("disks/files.4")));
    for (const char *disk : { "disks/files.1", "disks/files.2", "disks/files.3" })
        EXPECT_LE(std::filesystem::file_size(Host(Path(disk))), 16000u) << disk;

    const std::string first = Read(Path("disks/files.1"));
    // The head is the int32 count, 3, and then a byte that is 1 here, where an archive kept whole
    // has 0 (see OneFileAtTheHighestLevel).
    EXPECT_EQ(Hex(first.substr(0, 5)), "03 00 00 00 01");
    // Field 124 of the first header points at 177, which is where the second header starts.
    EXPECT_EQ(At32(first, 5 + 124), 5 + 172); // the header table, back to back
    // Field 132 of the first header is its data start: 5 + 3 × 172 = 521, right after all three
    // headers.
    EXPECT_EQ(At32(first, 5 + 132), 5 + 3 * 172); // data right behind it
    // Offset 140 of the first header holds the disk on which its data begins.
    EXPECT_EQ(first[5 + 140], 1); // first disk
    // The third header starts at 5 + 344; its byte at offset 12 holds the disk on which its data
    // ends.
    EXPECT_EQ(first[5 + 172 * 2 + 12], 3); // the last file ends on disk 3

    // Only the first disk is named here. With no OnNewDisk handler set, the reader still finds
    // files.2 and files.3 in the same folder.
    TKvraCompress reader(nullptr);
    reader.SetCompressedFile(Path("disks/files.1"));
    EXPECT_EQ(reader.FileCount(), 3);
    ExtractAll(reader);
}

// At each change of disk the inflater hands over a short piece, so the
// pieces no longer line up with the write blocks.
TEST_F(DiskTest, AFileOfManyBlocksReadsBackAcrossDisks)
{
    // At 50,000 bytes per disk, 300,000 random bytes need at least six disk files, so the file's
    // stream crosses several disk changes.
    const std::string big = Write("src/big.bin", RandomBytes(300000, 11));
    Build(Path("whole.kvr"), { big });
    TKvraCompress kc(nullptr);
    Span(50000, Path("disks"), kc);
    ASSERT_TRUE(Exists(Path("disks/files.6")));
    TKvraCompress reader(nullptr);
    reader.SetCompressedFile(Path("disks/files.1"));
    reader.SetExtractDirectory(Path("out"));
    reader.FilesToProcess()->Add(big);
    reader.ExtractFiles();
    EXPECT_TRUE(Read(Path("out/big.bin")) == Read(big));
}

TEST_F(DiskTest, MissingDiskFile)
{
    TKvraCompress kc(nullptr);
    Span(16000, Path("disks"), kc);
    // Disks 2 and 3 are moved away, so the read starts on files.1 and fails at the first change of
    // disk unless something redirects it.
    std::filesystem::create_directories(Host(Path("moved")));
    std::filesystem::rename(Host(Path("disks/files.2")), Host(Path("moved/files.2")));
    std::filesystem::rename(Host(Path("disks/files.3")), Host(Path("moved/files.3")));

    TKvraCompress reader(nullptr);
    reader.SetCompressedFile(Path("disks/files.1"));
    try {
        ExtractAll(reader);
        // Reached only if extraction completed without the missing disks.
        FAIL();
    } catch (const EKvraCompress &e) {
        EXPECT_EQ(e.Message(), "Could not open the correct disk file 2");
    }

    std::vector<std::pair<int, std::string>> asked;
    TKvraCompress asking(nullptr);
    asking.SetCompressedFile(Path("disks/files.1"));
    // The handler gets the disk number and the folder it looked in, and may rewrite the folder.
    // Disk 3 is then found in the same moved folder, so the handler is asked only once.
    asking.OnNewDisk = [&](TKvraCompress *, int disk, std::string &path) {
        asked.emplace_back(disk, path);
        path = Path("moved");
    };
    ExtractAll(asking);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, 2);
    EXPECT_EQ(asked[0].second, Path("disks"));

    int calls = 0;
    TKvraCompress lost(nullptr);
    lost.SetCompressedFile(Path("disks/files.1"));
    // A handler that keeps pointing at an empty folder is asked four times for disk 2 before the
    // read gives up with the open error for nowhere\files.2.
    lost.OnNewDisk = [&](TKvraCompress *, int, std::string &path) {
        ++calls;
        path = Path("nowhere");
    };
    try {
        ExtractAll(lost);
        FAIL();
    } catch (const EKvraCompress &e) {
        // The folder and the file name are joined with a backslash.
        EXPECT_EQ(e.Message(), Format("Cannot open the compressed file %s", Path("nowhere") + "\\files.2"));
    }
    EXPECT_EQ(calls, 4);
}

TEST_F(DiskTest, FloppyDrivesAskForEachNewDisk)
{
    // DriveFolder maps drive A: onto a host folder, which has to exist before the copy can write
    // into it.
    const std::string floppy = Machine().DriveFolder('A');
    std::filesystem::create_directories(floppy);
    TKvraCompress kc(nullptr);
    try {
        // Spanning onto drive A: needs an OnNewDisk handler to get each new disk; without one the
        // copy stops at the first change of disk and throws.
        Span(16000, "A:\\", kc);
        FAIL();
    } catch (const EKvraCompress &e) {
        EXPECT_EQ(e.Message(),
            "There was no event handler for the OnNewDisk event, therefore no new disk could be inserted");
    }
    // The failure leaves the component's Abort flag set.
    EXPECT_TRUE(kc.Abort());

    std::vector<int> disks;
    // The handler is called for disks 2 and 3 but not for the first, each time with the drive root
    // as the folder; leaving path unchanged keeps writing to the same drive folder.
    kc.OnNewDisk = [&](TKvraCompress *, int disk, std::string &path) {
        disks.push_back(disk);
        EXPECT_EQ(path, "A:\\");
    };
    Span(16000, "A:\\", kc);
    EXPECT_EQ(disks, (std::vector<int> { 2, 3 }));
    TKvraCompress reader(nullptr);
    reader.SetCompressedFile("A:\\files.1");
    ExtractAll(reader);
}

TEST_F(DiskTest, DiskCopyMessages)
{
    TKvraCompress kc(nullptr);
    try {
        Span(5000, Path("disks"), kc); // a chunk's rest does not fit a fresh disk
        FAIL();
    } catch (const EKvraCompress &e) {
        EXPECT_EQ(e.Message(), "There is too little space on this disk to operate");
    }

    // A copy of whole.kvr is placed at disks/files.1. Spanning it into its own folder under the
    // same first name would overwrite the source with its own output, so CopyToDisks refuses and
    // the file keeps its bytes.
    Write("disks/files.1", Read(Path("whole.kvr")));
    TKvraCompress inPlace(nullptr);
    inPlace.SetCompressedFile(Path("disks/files.1"));
    try {
        inPlace.CopyToDisks(Path("disks"), "files.1");
        FAIL();
    } catch (const EKvraCompress &e) {
        EXPECT_EQ(e.Message(),
            Format("Cannot copy %s to disks in %s: the copy would replace it", Path("disks/files.1"),
                Path("disks")));
    }
    EXPECT_EQ(Read(Path("disks/files.1")), Read(Path("whole.kvr")));

    // A spanned archive is neither appended to nor spanned again.
    std::filesystem::create_directories(Host(Path("set")));
    TKvraCompress spanner(nullptr);
    // A 1 MiB disk holds all of whole.kvr, yet the result is still a spanned set, and that alone
    // blocks both appending to it and spanning it again.
    Span(1 << 20, Path("set"), spanner);
    TKvraCompress spanned(nullptr);
    spanned.SetCompressedFile(Path("set/files.1"));
    spanned.FilesToProcess()->Add(sources_[0]);
    try {
        spanned.ArchiveFiles(true, 0);
        FAIL();
    } catch (const EKvraCompress &e) {
        EXPECT_EQ(
            e.Message(), Format("Cannot add files to %s: it is spread over disks", Path("set/files.1")));
    }
    try {
        spanned.CopyToDisks(Path("disks"), "files.1");
        FAIL();
    } catch (const EKvraCompress &e) {
        EXPECT_EQ(e.Message(),
            Format("Cannot copy %s to disks: it is already spread over disks", Path("set/files.1")));
    }

    TKvraCompress missing(nullptr);
    // The source archive does not exist, so CopyToDisks fails when it tries to open it.
    missing.SetCompressedFile(Path("none.kvr"));
    try {
        missing.CopyToDisks(Path("disks"), "files.1");
        FAIL();
    } catch (const EKvraCompress &e) {
        EXPECT_EQ(e.Message(), Format("Cannot open the compressed file %s", Path("none.kvr")));
    }
}

TEST_F(DiskTest, AbortDuringTheDiskCopy)
{
    TKvraCompress kc(nullptr);
    int aborted = 0;
    // OnStatus sets Abort once more than 10,000 bytes are done. CopyToDisks then returns normally,
    // and the cancel shows up only as one OnAborted call.
    kc.OnAborted = [&](TObject *) { ++aborted; };
    kc.OnStatus = [](TKvraCompress *k, const TlzhFileStats &s) {
        if (s.OverallBytesDone > 10000)
            k->SetAbort(true);
    };
    kc.SetCompressedFile(Path("whole.kvr"));
    kc.CopyToDisks(Path("disks"), "files.1");
    EXPECT_EQ(aborted, 1);
}

// ---- Full disks ------------------------------------------------------------------

TEST_F(DiskTest, FullDiskWhileExtracting)
{
    // 300,000 random bytes cannot be written under a 100,000-byte limit. out/big.bin already holds
    // other contents, so the test can check that they survive each failure.
    const std::string big = Write("src/big.bin", RandomBytes(300000, 7));
    Build(Path("big.kvr"), { big });
    Write("out/big.bin", "the old file");
    auto extract = [&](TKvraCompress &kc) {
        kc.SetCompressedFile(Path("big.kvr"));
        kc.SetExtractDirectory(Path("out"));
        kc.FilesToProcess()->Add(big);
        kc.ExtractFiles();
    };

    TKvraCompress plain(nullptr);
    {
        // Without an OnFullDisk handler, the first write that fails raises EkcDiskFull.
        TFileSizeLimit limit(100000);
        try {
            extract(plain);
            FAIL();
        } catch (const EkcDiskFull &e) {
            EXPECT_EQ(e.Message(), "The disk is full");
        }
    }
    EXPECT_EQ(Read(Path("out/big.bin")), "the old file");
    // Only the old file is left in out; no partial output is kept beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host(Path("out"))), {}), 1);

    TKvraCompress stubborn(nullptr);
    int full = 0;
    // With a handler that frees nothing, the component calls it once, retries, hits the limit
    // again and raises.
    stubborn.OnFullDisk = [&](TObject *) { ++full; };
    {
        TFileSizeLimit limit(100000);
        EXPECT_THROW(extract(stubborn), EkcDiskFull); // the retry is short too
    }
    EXPECT_EQ(full, 1);
    EXPECT_EQ(Read(Path("out/big.bin")), "the old file");

    TKvraCompress freeing(nullptr);
    full = 0;
    {
        TFileSizeLimit limit(100000);
        // This handler lifts the limit, so the single retry after it succeeds and the new file
        // replaces the old one; the lambda holds limit by reference, so it must run inside this
        // scope.
        freeing.OnFullDisk = [&](TObject *) {
            ++full;
            limit.Lift();
        };
        extract(freeing);
    }
    EXPECT_EQ(full, 1);
    EXPECT_TRUE(Read(Path("out/big.bin")) == Read(big));
}

TEST_F(DiskTest, FullDiskWhileBuildingKeepsTheFilesDone)
{
    // small (5,000 text bytes) fits under the 100,000-byte limit; big (300,000 random bytes) does
    // not.
    const std::string small = Write("src/small.txt", TextBytes(5000));
    const std::string big = Write("src/big.bin", RandomBytes(300000, 8));
    TKvraCompress kc(nullptr);
    kc.SetCompressedFile(Path("full.kvr"));
    kc.FilesToProcess()->Add(small);
    kc.FilesToProcess()->Add(big);
    {
        TFileSizeLimit limit(100000);
        EXPECT_THROW(kc.ArchiveFiles(false, 0), EkcDiskFull);
    }
    // The file finished before the failure keeps its header, both in the component and in
    // full.kvr, which reads back with that one file.
    EXPECT_EQ(kc.Headers().Count(), 1);
    TKvraCompress reader(nullptr);
    reader.SetCompressedFile(Path("full.kvr"));
    EXPECT_EQ(reader.FileCount(), 1);
    reader.SetExtractDirectory(Path("out"));
    reader.FilesToProcess()->Add(small);
    reader.ExtractFiles();
    EXPECT_EQ(Read(Path("out/small.txt")), Read(small));
}

// A disk that fills before the file's first block is out fails the file at
// its last write, as surely as one that fills in the middle.
TEST_F(DiskTest, FullDiskAtTheLastWriteOfAFile)
{
    const std::string small = Write("src/small.bin", RandomBytes(50000, 9));
    Build(Path("small.kvr"), { small });
    // Each row is one way to write a file, driven under the same 20,000-byte limit against a
    // target that already holds other contents.
    struct Row {
        const char *what;
        std::function<void(TKvraCompress &, const std::string &dest)> run;
    };
    const Row rows[] = {
        { "extracting a file smaller than a block",
            [&](TKvraCompress &kc, const std::string &) {
                kc.SetCompressedFile(Path("small.kvr"));
                kc.SetExtractDirectory(Path("out"));
                kc.FilesToProcess()->Add(small);
                kc.ExtractFiles();
            } },
        { "copying a file smaller than a block",
            [&](TKvraCompress &kc, const std::string &dest) { kc.CopyFile(small, dest); } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // out is emptied before each row, so the entry count below sees only this row's files.
        std::filesystem::remove_all(Host(Path("out")));
        const std::string dest = Write("out/small.bin", "the old file");
        TKvraCompress kc(nullptr);
        try {
            TFileSizeLimit limit(20000);
            row.run(kc, dest);
            // ADD_FAILURE is used instead of FAIL, so a row that gets no fault does not stop the
            // other row from running.
            ADD_FAILURE() << "no fault";
        } catch (const EkcDiskFull &e) {
            EXPECT_EQ(e.Message(), "The disk is full");
        }
        EXPECT_EQ(Read(dest), "the old file");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host(Path("out"))), {}), 1);
    }
}

// ---- Plain copies ---------------------------------------------------------------

TEST_F(DiskTest, CopyFileCopiesContentsAndDate)
{
    // The source's date is set in the past, so FileAge of the copy shows that the date was carried
    // over rather than taken at copy time.
    const std::string source = Write("src/c.bin", RandomBytes(50000, 3));
    ASSERT_EQ(FileSetDate(source, DateTimeToFileDate(EncodeDate(2004, 4, 4))), 0);
    std::filesystem::create_directories(Host(Path("copy")));
    TKvraCompress kc(nullptr);
    // Offset is set only to check that CopyFile leaves it alone. ExtractDirectory, by contrast,
    // becomes the destination's folder, and TargetName is cleared.
    kc.SetOffset(1000);
    TlzhFileStats last;
    int events = 0;
    // last keeps the final report. 50,000 bytes in 8,192-byte steps give six full steps and one of
    // 848 bytes, plus the finishing report.
    kc.OnStatus = [&](TKvraCompress *, const TlzhFileStats &s) {
        last = s;
        ++events;
    };
    kc.CopyFile(source, Path("copy/c.bin"));
    EXPECT_TRUE(Read(Path("copy/c.bin")) == Read(source));
    EXPECT_EQ(FileAge(Path("copy/c.bin")), FileAge(source));
    EXPECT_EQ(kc.Offset(), 1000);
    EXPECT_EQ(kc.ExtractDirectory(), Path("copy"));
    EXPECT_EQ(kc.TargetName(), "");
    EXPECT_TRUE(last.Finished);
    EXPECT_EQ(last.FileBytesDone, 50000);
    EXPECT_EQ(last.FilePercent, 100);
    EXPECT_EQ(events, 8); // seven blocks of 8192 bytes and the end
}

TEST_F(DiskTest, CopyFileKeepsOrReplacesByTheRule)
{
    const std::string source = Write("src/c.txt", "new");
    const std::string dest = Write("copy/c.txt", "old");
    TKvraCompress kc(nullptr);
    int replaced = 0;
    kc.OnReplace = [&](TKvraCompress *, const TlzhFileStats &) { ++replaced; };
    // owNever keeps the old file and calls no OnReplace; owAlways then replaces it, so replaced
    // counts only the second copy.
    kc.SetOverwrite(owNever);
    kc.CopyFile(source, dest);
    EXPECT_EQ(Read(dest), "old");
    kc.SetOverwrite(owAlways);
    kc.CopyFile(source, dest);
    EXPECT_EQ(Read(dest), "new");
    EXPECT_EQ(replaced, 1);
}

// A run killed half-way through a file, extracting or copying, leaves the
// old file whole and nothing beside it (the new file has no name until it is
// complete); the next run puts the new one in place.
TEST_F(DiskTest, AKilledWriteLeavesTheOldFileAndNothingBesideIt)
{
    const std::string big = Write("src/big.bin", RandomBytes(300000, 7));
    // colNone stores the data, so the bytes written follow the bytes read, and the 100,000-byte
    // mark falls inside the file on both roads.
    Build(Path("big.kvr"), { big }, colNone);
    const std::string folder = Host(Path("big"));
    const std::pair<const char *, std::function<void(TKvraCompress &)>> roads[] = {
        { "extracting",
            [&](TKvraCompress &kc) {
                kc.SetCompressedFile(Path("big.kvr"));
                kc.SetExtractDirectory(Path("big"));
                kc.FilesToProcess()->Add(big);
                kc.ExtractFiles();
            } },
        { "copying", [&](TKvraCompress &kc) { kc.CopyFile(big, Path("big/big.bin")); } },
    };
    for (const auto &[road, run] : roads) {
        Write("big/big.bin", "the old file");
        // The run happens in a child process, so it can be killed in the middle of a write without
        // taking the test with it; the parent then checks what the kill left behind.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TKvraCompress kc(nullptr);
            kc.SetOverwrite(owAlways);
            kc.OnStatus = [](TKvraCompress *, const TlzhFileStats &s) {
                // SIGKILL cannot be caught, so no cleanup in the component runs, and the disk
                // holds exactly what the interrupted write left.
                if (s.FileBytesDone >= 100000)
                    kill(getpid(), SIGKILL);
            };
            run(kc);
            // _exit skips the test framework's exit work in the child; getting here means the kill
            // never came, which the parent reports.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << road << ": the run ended by itself";
        EXPECT_EQ(Read(Path("big/big.bin")), "the old file") << road;
        // folder is the host path, which directory_iterator needs instead of the test's path form.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << road << ": nothing left";

        TKvraCompress kc(nullptr);
        kc.SetOverwrite(owAlways);
        // A fresh run in the parent, with overwriting allowed, puts the complete new file in place
        // of the old one.
        run(kc);
        EXPECT_TRUE(Read(Path("big/big.bin")) == Read(big)) << road;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
            << road << ": nothing left";
    }
}

TEST_F(DiskTest, CancelledCopyLeavesNothingHalfWritten)
{
    const std::string source = Write("src/c.bin", RandomBytes(100000, 4));
    const std::string dest = Write("copy/c.bin", "the old file");
    TKvraCompress kc(nullptr);
    // Abort is set at the second 8,192-byte step. Unlike ArchiveFiles and CopyToDisks, CopyFile
    // then raises EkcAborted.
    kc.OnStatus = [](TKvraCompress *k, const TlzhFileStats &s) {
        if (s.FileBytesDone >= 16384)
            k->SetAbort(true);
    };
    try {
        kc.CopyFile(source, dest);
        FAIL();
    } catch (const EkcAborted &e) {
        EXPECT_EQ(e.Message(), "Operation aborted by user");
    }
    EXPECT_EQ(Read(dest), "the old file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host(Path("copy"))), {}), 1);

    try {
        // kc is reused after the abort; this failure comes from opening the missing source.
        kc.CopyFile(Path("src/none"), Path("copy/none"));
        FAIL();
    } catch (const EKvraCompress &e) {
        EXPECT_EQ(e.Message(), Format("Cannot open the file %s", Path("src/none")));
    }
}

} // namespace
