/*
 * Tests the file routines of platform/rtl/files.h against a real host folder: splitting and
 * expanding Windows and host path names, mask searches, DOS file dates, folder creation, rename,
 * delete and copy, whole-file writes through links and hard links, saves by other users,
 * attributes, handles, the path mapper and signal-interrupted transfers. FilesTest gives each test
 * a fresh folder under WINROOT, and Found turns a FindFirst/FindNext/FindClose pass into a list of
 * names that the tests compare whole, so they also depend on the order of the results. Crash
 * behaviour is tested by forking children that save in a loop and killing them with SIGKILL at
 * varying moments; SetFileFaultHooks makes writes fall short or locks fail. SharedSavesTest runs
 * as the superuser and plays other users in forked children through AsUser.
 */
#include "platform/rtl/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

namespace fs = std::filesystem;

namespace
{

// A fresh folder inside the test machine's root for each test.
class FilesTest : public ::testing::Test
{
protected:
    // WINROOT must be set in the environment; mkdtemp replaces the six X characters in the buffer
    // itself, so pattern holds the created name afterwards.
    void SetUp() override
    {
        std::string pattern = std::string(std::getenv("WINROOT")) + "/files-XXXXXX";
        // An ASSERT failure in SetUp skips the test body, so no test runs without its own folder.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // Drops any mapper a test installed, so later tests see host paths unmapped.
        SetPathMapper(nullptr);
        std::error_code ignored;
        // Adds owner rights first so remove_all can enter and empty folders a test made read-only
        // or unlistable, such as a 0555 folder; errors are ignored so tear-down never throws.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    // name is relative to dir and may include a subfolder, which must already exist; the default
    // one-byte content is what the FileSize check expects.
    void Touch(const std::string &name, const std::string &contents = "x")
    {
        std::ofstream(dir + "/" + name, std::ios::binary) << contents;
    }
    // Reads bytes unchanged, so line endings such as "\r\n" stay visible; a missing file reads as
    // an empty string.
    std::string Read(const std::string &name)
    {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir;
};

// firstResult receives FindFirst's own code: 0 when something matched, otherwise an error such as
// ENOENT. FindClose runs even when nothing matched.
std::vector<std::string> Found(const std::string &mask, int attr, int *firstResult = nullptr)
{
    std::vector<std::string> names;
    TSearchRec rec;
    int result = FindFirst(mask, attr, rec);
    if (firstResult)
        *firstResult = result;
    // A nonzero result ends the list, so FindNext's ENOENT after the last match stops the loop.
    while (result == 0) {
        names.push_back(rec.Name);
        result = FindNext(rec);
    }
    FindClose(rec);
    return names;
}

} // namespace

TEST(FileNames, SplitWindowsAndHostNames)
{
    // Each row gives a path and what each Extract routine must return; the name labels failures.
    struct Case {
        const char *name;
        std::string path, filePath, fileDir, fileName, ext, drive;
    } cases[] = {
        { "drive and folder", "C:\\Dir\\f.txt", "C:\\Dir\\", "C:\\Dir", "f.txt", ".txt", "C:" },
        { "drive-relative", "C:f", "C:", "C:", "f", "", "C:" },
        { "drive root", "C:\\", "C:\\", "C:\\", "", "", "C:" },
        { "network share", "\\\\server\\share\\x", "\\\\server\\share\\", "\\\\server\\share", "x", "",
            "\\\\server\\share" },
        { "bare share", "\\\\server\\share", "\\\\server\\", "\\\\server", "share", "", "\\\\server\\share" },
        { "forward slashes, trailing", "dir/sub/", "dir/sub/", "dir/sub", "", "", "" },
        { "mixed separators", "C:/Dir\\sub/a.b.c", "C:/Dir\\sub/", "C:/Dir\\sub", "a.b.c", ".c", "C:" },
        { "dot in a folder only", "/tmp/a.d/file", "/tmp/a.d/", "/tmp/a.d", "file", "", "" },
        { "host root", "/x", "/", "/", "x", "", "" },
        { "colon inside a host name", "/srv/a:b", "/srv/", "/srv", "a:b", "", "" },
        { "leading dot", "C:\\.profile", "C:\\", "C:\\", ".profile", ".profile", "C:" },
        { "name only", "readme", "", "", "readme", "", "" },
        { "empty", "", "", "", "", "", "" },
    };
    // For example, "C:/Dir\\sub/a.b.c" is split at its last separator of either kind, giving path
    // "C:/Dir\\sub/", and only the last dot counts for the extension, giving ".c".
    for (const auto &c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.name;
        EXPECT_EQ(ExtractFileDir(c.path), c.fileDir) << c.name;
        EXPECT_EQ(ExtractFileName(c.path), c.fileName) << c.name;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.name;
        EXPECT_EQ(ExtractFileDrive(c.path), c.drive) << c.name;
    }
}

TEST(FileNames, ChangeExtensionAndTrailingSeparators)
{
    // Only the final extension is replaced or removed: "files.tar.gz" with "" gives "files.tar",
    // and the dot in folder "Dir.d" is not taken as an extension.
    struct ExtCase {
        std::string name, ext, expected;
    } extCases[] = {
        { "C:\\Dir\\setup.exe", ".1", "C:\\Dir\\setup.1" },
        { "C:\\Dir.d\\setup", ".2", "C:\\Dir.d\\setup.2" },
        { "files.tar.gz", "", "files.tar" },
        { "C:x", ".lnk", "C:x.lnk" },
    };
    for (const auto &c : extCases)
        EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.expected) << c.name;

    // A bare drive "C:" gains a backslash, the host root "/" is kept as is both ways, and an empty
    // path becomes a lone backslash when a separator is added.
    struct SepCase {
        std::string path, included, excluded;
    } sepCases[] = {
        { "C:\\Dir", "C:\\Dir\\", "C:\\Dir" },
        { "C:\\Dir\\", "C:\\Dir\\", "C:\\Dir" },
        { "/tmp/x", "/tmp/x/", "/tmp/x" },
        { "/tmp/x/", "/tmp/x/", "/tmp/x" },
        { "C:", "C:\\", "C:" },
        { "/", "/", "/" },
        { "", "\\", "" },
    };
    for (const auto &c : sepCases) {
        EXPECT_EQ(IncludeTrailingBackslash(c.path), c.included) << c.path;
        EXPECT_EQ(ExcludeTrailingBackslash(c.path), c.excluded) << c.path;
    }
}

TEST(FileNames, ExpandResolvesDotsAgainstTheCurrentFolder)
{
    // Relative names resolve against the host's current folder, so their expected results are
    // built from it at run time.
    const std::string cwd = GetCurrentDir();
    struct Case {
        std::string name, expected;
    } cases[] = {
        { "C:\\Dir\\..\\f.txt", "C:\\f.txt" },
        { "C:\\a\\.\\b\\", "C:\\a\\b\\" },
        { "C:\\..\\..\\x", "C:\\x" },
        { "C:f", "C:\\f" },
        { "\\\\srv\\share\\a\\..\\b", "\\\\srv\\share\\b" },
        { "/tmp//a/../b", "/tmp/b" },
        { "sub\\f.txt", cwd + "/sub/f.txt" },
        { "./x/..", cwd },
    };
    // ".." above a root stops at the root ("C:\\..\\..\\x" gives "C:\\x"), and "./x/.." collapses
    // to the folder itself with no trailing separator.
    for (const auto &c : cases)
        EXPECT_EQ(ExpandFileName(c.name), c.expected) << c.name;
}

TEST_F(FilesTest, FindFirstMatchesMasksIgnoringCase)
{
    // The names mix cases, a dot file, a name with no extension and a non-ASCII first character.
    for (const char *name :
        { "a.txt", "B.TXT", "ab.txt", "c.doc", "files", "files.1", "files.2", ".hidden", "ñ.txt" })
        Touch(name);
    ASSERT_TRUE(CreateDir(dir + "/Sub"));
    using Names = std::vector<std::string>;
    // With attr 0 neither folders nor dot files are listed; faHidden admits dot files and
    // faDirectory admits folders.
    struct Case {
        const char *name;
        std::string mask;
        int attr;
        Names expected;
    } cases[] = {
        { "everything", "*.*", faAnyFile,
            { ".hidden", "a.txt", "ab.txt", "B.TXT", "c.doc", "files", "files.1", "files.2", "Sub",
                "ñ.txt" } },
        { "ordinary files only", "*.*", 0,
            { "a.txt", "ab.txt", "B.TXT", "c.doc", "files", "files.1", "files.2", "ñ.txt" } },
        { "extension", "*.TXT", 0, { "a.txt", "ab.txt", "B.TXT", "ñ.txt" } },
        { "one character", "?.txt", 0, { "a.txt", "B.TXT", "ñ.txt" } },
        { "star ext also matches no ext", "files.*", 0, { "files", "files.1", "files.2" } },
        { "prefix", "A*", 0, { "a.txt", "ab.txt" } },
        { "folders asked for", "s*", faDirectory, { "Sub" } },
        { "folders not asked for", "s*", 0, {} },
        { "hidden asked for", ".*", faHidden, { ".hidden" } },
        { "exact name in other case", "C.DOC", 0, { "c.doc" } },
    };
    // The mask is joined with a backslash to a host path, so mixed separators must be accepted.
    for (const auto &c : cases)
        EXPECT_EQ(Found(dir + "\\" + c.mask, c.attr), c.expected) << c.name;

    // An empty match in an existing folder reports ENOENT; a missing folder only has to report
    // some nonzero code.
    int result = 0;
    EXPECT_TRUE(Found(dir + "/*.xyz", faAnyFile, &result).empty());
    EXPECT_EQ(result, ENOENT);
    EXPECT_TRUE(Found(dir + "/missing/*.*", faAnyFile, &result).empty());
    EXPECT_NE(result, 0);

    // 1234 bytes, so the size field can be told apart from the default one-byte files.
    Touch("sized.bin", std::string(1234, 'z'));
    TSearchRec rec;
    // The mask differs in case from the file, yet matches it, and the record carries the name as
    // stored on the host.
    ASSERT_EQ(FindFirst(dir + "/SIZED.BIN", faAnyFile, rec), 0);
    EXPECT_EQ(rec.Name, "sized.bin") << "the host's name, not the mask's";
    EXPECT_EQ(rec.Size, 1234);
    EXPECT_EQ(rec.Attr, faArchive);
    EXPECT_EQ(rec.Time, FileAge(dir + "/sized.bin"));
    // An exact name matches only once, so the next call reports the end.
    EXPECT_EQ(FindNext(rec), ENOENT);
    FindClose(rec);
    // "sub" finds folder "Sub"; a folder's record has size 0.
    ASSERT_EQ(FindFirst(dir + "/sub", faDirectory, rec), 0);
    EXPECT_EQ(rec.Attr, faDirectory);
    EXPECT_EQ(rec.Size, 0);
}

TEST_F(FilesTest, FileDatesRoundTripInTwoSecondSteps)
{
    Touch("dated.txt");
    const std::string name = dir + "/dated.txt";
    // DOS dates store seconds in steps of two, so every moment here is on an even second and must
    // round-trip exactly, including a date past 2038.
    struct Case {
        const char *name;
        TDateTime moment;
    } cases[] = {
        { "start of DOS time", EncodeDate(1980, 1, 1) },
        { "leap day, last even second", EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 0) },
        { "after 2038", EncodeDate(2040, 7, 15) + EncodeTime(12, 0, 2, 0) },
        { "two-second step", EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 30, 0) },
    };
    for (const auto &c : cases) {
        // Each case sets the packed date, reads it back packed, then compares it decoded against
        // the moment.
        const int age = DateTimeToFileDate(c.moment);
        ASSERT_EQ(FileSetDate(name, age), 0) << c.name;
        EXPECT_EQ(FileAge(name), age) << c.name;
        EXPECT_DOUBLE_EQ(FileDateToDateTime(FileAge(name)), c.moment) << c.name;
    }

    const int age = DateTimeToFileDate(EncodeDate(2001, 9, 8) + EncodeTime(7, 6, 4, 0));
    // The same round trip by handle; the date set through the handle remains after FileClose.
    const int handle = FileOpen(name, fmOpenReadWrite);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FileSetDate(handle, age), 0);
    EXPECT_EQ(FileGetDate(handle), age);
    FileClose(handle);
    EXPECT_EQ(FileAge(name), age);

    // The test's own message names this value as one that decodes to no real moment; the set is
    // refused with EINVAL and the earlier date stays.
    EXPECT_EQ(FileSetDate(name, 0x7FFFFFFF), EINVAL) << "a DOS date that names no real moment";
    EXPECT_EQ(FileAge(name), age) << "and the file keeps its date";
    EXPECT_EQ(FileAge(dir + "/missing.txt"), -1);
    // FileAge gives -1 both for a missing name and for a folder, and FileGetDate gives -1 for an
    // invalid handle.
    EXPECT_EQ(FileAge(dir), -1) << "a folder has no file age";
    EXPECT_EQ(FileGetDate(-1), -1);
}

TEST_F(FilesTest, ForceDirectoriesCreatesEveryMissingLevel)
{
    // Backslashes and a trailing separator are accepted, and all three missing levels are made in
    // one call.
    EXPECT_TRUE(ForceDirectories(dir + "\\one\\two\\three\\"));
    EXPECT_TRUE(DirectoryExists(dir + "/one/two/three"));
    EXPECT_TRUE(ForceDirectories(dir + "/one/two")) << "an existing folder is fine";

    Touch("plain");
    // A regular file at a level makes the call fail, whether it sits directly above or further up
    // the chain.
    EXPECT_FALSE(ForceDirectories(dir + "/plain/below")) << "a file in the way";
    EXPECT_FALSE(DirectoryExists(dir + "/plain/below"));
    EXPECT_FALSE(ForceDirectories(dir + "/plain/below/deeper")) << "a file in the way further up";
    EXPECT_TRUE(ForceDirectories(dir + "/one/two/four/five"));
    EXPECT_TRUE(DirectoryExists(dir + "/one/two/four/five"));

    // An empty path is not reported as false but raises EInOutError with this message.
    try {
        ForceDirectories("");
        ADD_FAILURE() << "no error for an empty path";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.Message(), "Unable to create directory");
    }

    // CreateDir reports false for a folder that already exists, and RemoveDir refuses one that is
    // not empty.
    EXPECT_FALSE(CreateDir(dir + "/one")) << "CreateDir makes one new folder only";
    EXPECT_FALSE(RemoveDir(dir + "/one")) << "not empty";
    EXPECT_TRUE(RemoveDir(dir + "/one/two/three"));
    EXPECT_FALSE(DirectoryExists(dir + "/one/two/three"));
}

TEST_F(FilesTest, RenameAndDeleteNeverDestroyAnotherFile)
{
    Touch("old.txt", "old");
    Touch("taken.txt", "keep me");
    // Unlike POSIX rename, which replaces an existing target, RenameFile refuses and the target
    // keeps its content.
    EXPECT_FALSE(RenameFile(dir + "/old.txt", dir + "/taken.txt"));
    EXPECT_EQ(Read("taken.txt"), "keep me");
    EXPECT_TRUE(RenameFile(dir + "/old.txt", dir + "/new.txt"));
    EXPECT_FALSE(FileExists(dir + "/old.txt"));
    EXPECT_EQ(Read("new.txt"), "old");
    EXPECT_FALSE(RenameFile(dir + "/absent.txt", dir + "/absent2.txt"));

    ASSERT_TRUE(CreateDir(dir + "/folder"));
    // DeleteFile refuses a folder, and deleting an already deleted file reports false.
    EXPECT_FALSE(DeleteFile(dir + "/folder"));
    EXPECT_TRUE(DirectoryExists(dir + "/folder"));
    EXPECT_FALSE(FileExists(dir + "/folder")) << "a folder is not a file";
    EXPECT_TRUE(DeleteFile(dir + "/new.txt"));
    EXPECT_FALSE(DeleteFile(dir + "/new.txt"));
}

TEST_F(FilesTest, CopyFileKeepsDateAndRespectsAnExistingTarget)
{
    Touch("src.exe", "program");
    const int age = DateTimeToFileDate(EncodeDate(1997, 5, 6) + EncodeTime(8, 9, 10, 0));
    ASSERT_EQ(FileSetDate(dir + "/src.exe", age), 0);

    // The third argument true refuses an existing target; the copy carries the source's file date.
    EXPECT_TRUE(CopyFile(dir + "/src.exe", dir + "/copy.exe", true));
    EXPECT_EQ(Read("copy.exe"), "program");
    EXPECT_EQ(FileAge(dir + "/copy.exe"), age);

    Touch("busy.exe", "older");
    // With the target present the refused copy changes nothing; passing false overwrites it.
    EXPECT_FALSE(CopyFile(dir + "/src.exe", dir + "/busy.exe", true));
    EXPECT_EQ(Read("busy.exe"), "older");
    EXPECT_TRUE(CopyFile(dir + "/src.exe", dir + "/busy.exe", false));
    EXPECT_EQ(Read("busy.exe"), "program");

    // Copying a file onto itself must not truncate it before reading.
    EXPECT_TRUE(CopyFile(dir + "/src.exe", dir + "/src.exe", false)) << "a file copied onto itself survives";
    EXPECT_EQ(Read("src.exe"), "program");
    // A missing source or a missing destination folder fails and leaves any existing target as it
    // was.
    EXPECT_FALSE(CopyFile(dir + "/none.exe", dir + "/busy.exe", false));
    EXPECT_EQ(Read("busy.exe"), "program");
    EXPECT_FALSE(CopyFile(dir + "/src.exe", dir + "/no-dir/x.exe", false));

    // Copies may use temporaries, but the final listing holds only the three real files.
    EXPECT_EQ(
        Found(dir + "/*.*", faAnyFile), (std::vector<std::string> { "busy.exe", "copy.exe", "src.exe" }))
        << "no temporary file is left behind";
}

// ---- Writing a file whole -------------------------------------------------------------

TEST_F(FilesTest, AWholeWriteFollowsLinksAndKeepsTheFilesBits)
{
    // A relative link to the document and an absolute link to that link, so the chain has two
    // steps of both kinds.
    ASSERT_TRUE(CreateDir(dir + "/docs"));
    Touch("docs/report.txt", "old report");
    fs::permissions(dir + "/docs/report.txt", fs::perms(0640), fs::perm_options::replace);
    fs::create_symlink("docs/report.txt", dir + "/near.txt"); // relative
    fs::create_symlink(dir + "/near.txt", dir + "/far.txt"); // a link to a link, absolute

    // The write goes to the file at the end of the chain; both links remain links and the file
    // keeps its 0640 mode.
    WriteFileAtomic(dir + "/far.txt", "new report");
    EXPECT_TRUE(fs::is_symlink(dir + "/far.txt"));
    EXPECT_TRUE(fs::is_symlink(dir + "/near.txt")) << "the links still name the document";
    EXPECT_EQ(Read("docs/report.txt"), "new report");
    EXPECT_EQ(fs::status(dir + "/docs/report.txt").permissions(), fs::perms(0640));
    // The temporary is made in the resolved file's folder, not beside the link named, and is gone
    // afterwards.
    EXPECT_EQ(Found(dir + "/docs/*.*", faAnyFile), (std::vector<std::string> { "report.txt" }))
        << "written beside the document the links resolve to, nothing left";
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile | faDirectory), (std::vector<std::string> { "docs", "far.txt", "near.txt" }));

    // A link to a file that does not exist yet: the write creates the file it names and keeps the
    // link.
    fs::create_symlink("docs/later.txt", dir + "/dangling.txt");
    WriteFileAtomic(dir + "/dangling.txt", "made through its link");
    EXPECT_TRUE(fs::is_symlink(dir + "/dangling.txt"));
    EXPECT_EQ(Read("docs/later.txt"), "made through its link");

    // A link naming itself can never resolve, and the error code raised is ELOOP.
    fs::create_symlink("loop.txt", dir + "/loop.txt");
    try {
        WriteFileAtomic(dir + "/loop.txt", "x");
        ADD_FAILURE() << "a link to itself names no file";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.ErrorCode, ELOOP);
    }
    try {
        // A folder is refused with EISDIR and stays a folder.
        WriteFileAtomic(dir + "/docs", "x");
        ADD_FAILURE() << "a folder is not a file";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.ErrorCode, EISDIR);
    }
    EXPECT_TRUE(fs::is_directory(dir + "/docs"));
    // A character device is written into directly, and afterwards it is still a device.
    WriteFileAtomic("/dev/null", "into a device as it comes");
    EXPECT_TRUE(fs::is_character_file("/dev/null")) << "a device is never replaced by a file";
}

// Replacing one name of a file with several would split them: the file is
// written in place, so every name shows the new text, and nothing is left.
TEST_F(FilesTest, AHardLinkedFileIsWrittenInPlaceAndStaysJoined)
{
    // The old text is longer than the new one, so the read-back also shows the file was truncated
    // and not just overwritten.
    Touch("a.txt", "shared text that was longer");
    fs::create_hard_link(dir + "/a.txt", dir + "/b.txt");
    TStringList lines;
    lines.SetText("new text");
    // SaveToFile ends each line with "\r\n", which the expected text includes.
    lines.SaveToFile(dir + "/a.txt");
    EXPECT_EQ(Read("b.txt"), "new text\r\n");
    EXPECT_EQ(fs::hard_link_count(dir + "/b.txt"), 2u) << "still joined";
    // WriteFileAtomic through the other name also keeps the pair joined, so the change shows under
    // a.txt.
    WriteFileAtomic(dir + "/b.txt", "x");
    EXPECT_EQ(Read("a.txt"), "x");
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile), (std::vector<std::string> { "a.txt", "b.txt" }))
        << "the copy of the old content is gone once the new one is written";
}

// Bytes written as they come (an installer's extraction) replace the name
// itself: a link or one name of a hard-linked file becomes the new file, and
// what it named stays as it was; a writer given up leaves nothing.
TEST_F(FilesTest, AStreamedWholeWriteReplacesTheNameItself)
{
    // A link and a hard-linked pair: the streamed writer must replace each name, unlike a save.
    Touch("target.txt", "the link's file");
    Touch("a.txt", "shared text");
    fs::create_symlink("target.txt", dir + "/link.txt");
    fs::create_hard_link(dir + "/a.txt", dir + "/b.txt");
    for (const char *name : { "link.txt", "a.txt" }) {
        // Bytes go through Handle() and only Commit() puts them under the name.
        TWholeFileWriter file(dir + "/" + name);
        ASSERT_EQ(FileWrite(file.Handle(), "new", 3), 3);
        file.Commit();
        // After Commit the link is a regular file, and the file it named stays untouched.
        EXPECT_FALSE(fs::is_symlink(dir + "/" + name)) << name;
        EXPECT_EQ(Read(name), "new") << name;
    }
    EXPECT_EQ(Read("target.txt"), "the link's file");
    // b.txt keeps the old text, so the pair of hard links is split by design here.
    EXPECT_EQ(Read("b.txt"), "shared text");
    {
        // Leaving scope without Commit discards what was written, and the name keeps its last
        // committed content.
        TWholeFileWriter file(dir + "/a.txt");
        ASSERT_EQ(FileWrite(file.Handle(), "given up", 8), 8);
    }
    EXPECT_EQ(Read("a.txt"), "new");
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile),
        (std::vector<std::string> { "a.txt", "b.txt", "link.txt", "target.txt" }));
    try {
        // The constructor itself raises when the folder is missing, with ENOENT.
        TWholeFileWriter file(dir + "/no-dir/x.txt");
        ADD_FAILURE() << "made in a folder that is not there";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
    }
}

namespace
{
// Passed in the third hook position, which this file's comments describe as a file system that
// refuses locks; it answers true for every call.
bool Refused()
{
    return true;
}

// Saves of name by a child killed at some moment, until one leaves its
// temporary behind, as a crash may.
void KilledSave(const std::string &name, bool locks = true)
{
    // The folder is cut at the last '/', so name must use host separators.
    const std::string folder = name.substr(0, name.rfind('/'));
    const size_t before = Found(folder + "/*.*", faAnyFile).size();
    // Up to 400 tries, stopping as soon as the folder gains one entry; each try kills the child at
    // a new moment.
    for (int kill = 0; kill < 400 && Found(folder + "/*.*", faAnyFile).size() == before; ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Hooks set here live only in the child's copy of memory, so the parent's locks are
            // unaffected.
            SetFileFaultHooks({ nullptr, nullptr, locks ? nullptr : Refused });
            for (;;)
                WriteFileAtomic(name, std::string(256 << 10, 'k'));
        }
        // The delay is 2000 + 997 × (kill % 13) microseconds, so it cycles from 2 ms up to 13.964
        // ms.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + 997 * (kill % 13)));
        ::kill(child, SIGKILL);
        // Reaping the child before listing ensures it can no longer change the folder.
        waitpid(child, nullptr, 0);
    }
    // An ASSERT in a void helper returns only from the helper; the calling test continues and may
    // fail later.
    ASSERT_EQ(Found(folder + "/*.*", faAnyFile).size(), before + 1) << "no kill left a temporary";
}
} // namespace

// The clean-up takes away only what a save of ours left: never a file of
// the user's, whatever its name, and never the temporary of a save under way.
TEST_F(FilesTest, AWholeWriteRemovesWhatKilledSavesLeftAndItsOwnOnFailure)
{
    // Names that resemble leftovers, among them one made by hand, which the clean-up must not
    // take.
    Touch("note.txt", "old");
    Touch("note.txt.~backup", "the user's own");
    Touch("note.txt.~1Jan99", "the user's own too");
    Touch(".note.txt.~saving0", "named like a temporary by hand");
    Touch("other.txt", "another document");
    KilledSave(dir + "/note.txt");
    KilledSave(dir + "/other.txt");
    // Five files made here plus one leftover from each killed save.
    ASSERT_EQ(Found(dir + "/*.*", faAnyFile).size(), 7u);

    TStringList lines;
    lines.SetText("new");
    lines.SaveToFile(dir + "/note.txt");
    EXPECT_EQ(Read("note.txt"), "new\r\n");
    // The hand-made ".note.txt.~saving0" survives while the killed save's own temporary goes, so
    // the name alone does not decide; ".other.txt.~saving0" is left for other.txt's saves.
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile),
        (std::vector<std::string> { ".note.txt.~saving0", ".other.txt.~saving0", "note.txt", "note.txt.~1Jan99",
            "note.txt.~backup", "other.txt" }))
        << "only the killed save's temporary went; another document's leftover is its own saves' to take";
    EXPECT_EQ(Read("note.txt.~1Jan99"), "the user's own too");

    // A save under way holds its temporary: a save beside it leaves it be.
    KilledSave(dir + "/note.txt");
    // The new leftover is the entry matching the prefix that is not the hand-made one.
    std::string stalled;
    for (const std::string &name : Found(dir + "/.note.txt.~*", faAnyFile))
        if (name != ".note.txt.~saving0")
            stalled = dir + "/" + name;
    const int saving = open(stalled.c_str(), O_RDONLY);
    ASSERT_GE(saving, 0);
    // An exclusive flock on the leftover, held the way a running save holds its temporary.
    ASSERT_EQ(flock(saving, LOCK_EX), 0); // as its saver would hold it
    WriteFileAtomic(dir + "/note.txt", "beside it");
    // Still seven: the save beside it does not take a locked temporary.
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile).size(), 7u);
    close(saving);
    WriteFileAtomic(dir + "/note.txt", "after it");
    // After close releases the lock, the next save removes it.
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile).size(), 6u) << "once its saver is gone it is a leftover";

    // A file larger than the process may write: the save fails part-way,
    // in a child, so that the limit ends with it.
    const pid_t limited = fork();
    ASSERT_GE(limited, 0);
    if (limited == 0) {
        // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of killing
        // the process.
        signal(SIGXFSZ, SIG_IGN);
        // A 1000-byte limit set only in this child, smaller than the 5000 bytes to be saved.
        const struct rlimit limit { 1000, 1000 };
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteFileAtomic(dir + "/note.txt", std::string(5000, 'n'));
        } catch (const EInOutError &e) {
            // Exit 0 means it failed on EFBIG, 1 means another error, and 2 below means no error
            // at all.
            _exit(e.ErrorCode == EFBIG ? 0 : 1);
        }
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(limited, &status, 0), limited);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail on the limit";
    // The failed save left the old content and no temporary of its own.
    EXPECT_EQ(Read("note.txt"), "after it");
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile).size(), 6u) << "the failed save took its temporary away";
}

// A writer of streamed bytes (an installer's extraction) killed before it is
// done leaves nothing, and its name is not one a user's file could have.
TEST_F(FilesTest, AStreamedWriteLeavesNothingWhenKilledAndTakesNothingOfTheUsers)
{
    // A user's file whose name begins with the streamed file's name plus a suffix, which must
    // survive.
    Touch("app.dll.~kvra.~backup", "the user's own");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TWholeFileWriter file(dir + "/app.dll.~kvra");
        FileWrite(file.Handle(), "part", 4);
        // Killed after writing part, without Commit, and without any destructor running.
        raise(SIGKILL);
    }
    waitpid(child, nullptr, 0);
    // Nothing from the killed writer is listed, though faAnyFile includes dot files.
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile), (std::vector<std::string> { "app.dll.~kvra.~backup" }));
    {
        TWholeFileWriter file(dir + "/app.dll.~kvra");
        ASSERT_EQ(FileWrite(file.Handle(), "dll", 3), 3);
        file.Commit();
    }
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile), (std::vector<std::string> { "app.dll.~kvra", "app.dll.~kvra.~backup" }));
}

// Where the file system refuses locks, the lock guards only the clean-up:
// saves still save, leave nothing, and take nothing that might be running.
TEST_F(FilesTest, SavesWhereLocksAreRefused)
{
    // Restores default hooks even if an ASSERT below returns early, so later tests are not
    // affected.
    struct Restore {
        ~Restore() { SetFileFaultHooks({}); }
    } restore;
    SetFileFaultHooks({ nullptr, nullptr, Refused });
    TStringList lines;
    // Three saves in a row under refused locks each replace the content, leaving only the file.
    for (const char *text : { "one", "two", "three" }) {
        lines.SetText(text);
        lines.SaveToFile(dir + "/doc.txt");
        EXPECT_EQ(Read("doc.txt"), std::string(text) + "\r\n");
    }
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile), (std::vector<std::string> { "doc.txt" }));
    {
        TWholeFileWriter file(dir + "/app.dll");
        ASSERT_EQ(FileWrite(file.Handle(), "dll", 3), 3);
        file.Commit();
    }
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile), (std::vector<std::string> { "app.dll", "doc.txt" }));

    // Passing false keeps the child's locks refused as well, so its leftover was never locked.
    KilledSave(dir + "/doc.txt", false);
    lines.SetText("four");
    lines.SaveToFile(dir + "/doc.txt");
    EXPECT_EQ(Read("doc.txt"), "four\r\n");
    // Three: doc.txt, app.dll and the leftover, which is kept because without a lock it cannot be
    // told from a running save.
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile).size(), 3u) << "a temporary that cannot be locked is never taken";
    SetFileFaultHooks({});
    lines.SaveToFile(dir + "/doc.txt");
    // With locks working again, the next save takes the leftover, leaving two.
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile).size(), 2u) << "where locks work again, it is a leftover";
}

// A copy is written whole as a save is: through the destination's links,
// with the source's bits and date, never splitting hard links.
TEST_F(FilesTest, AWholeCopyFollowsTheLinksOfItsDestination)
{
    ASSERT_TRUE(CreateDir(dir + "/docs"));
    Touch("docs/setup.exe", "old program");
    // The target's 0600 mode differs from the source's 0750, so the test can tell whose bits win.
    fs::permissions(dir + "/docs/setup.exe", fs::perms(0600), fs::perm_options::replace);
    fs::create_symlink("docs/setup.exe", dir + "/near.exe");
    Touch("src.exe", "new program");
    fs::permissions(dir + "/src.exe", fs::perms(0750), fs::perm_options::replace);
    const int age = DateTimeToFileDate(EncodeDate(1997, 5, 6) + EncodeTime(8, 9, 10, 0));
    ASSERT_EQ(FileSetDate(dir + "/src.exe", age), 0);

    // The link is followed: the file it names gets the source's content, bits and date, and the
    // link stays.
    EXPECT_TRUE(CopyFile(dir + "/src.exe", dir + "/near.exe", false)) << std::strerror(errno);
    EXPECT_TRUE(fs::is_symlink(dir + "/near.exe")) << "the link still names the file";
    EXPECT_EQ(Read("docs/setup.exe"), "new program");
    EXPECT_EQ(fs::status(dir + "/docs/setup.exe").permissions(), fs::perms(0750)) << "the source's bits";
    EXPECT_EQ(FileAge(dir + "/docs/setup.exe"), age);
    EXPECT_EQ(Found(dir + "/docs/*.*", faAnyFile), (std::vector<std::string> { "setup.exe" }));
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile), (std::vector<std::string> { "docs", "near.exe", "src.exe" }));

    Touch("src.exe", "newer program");
    errno = 0;
    // failIfExists counts the link's own name as taken, and errno is EEXIST.
    EXPECT_FALSE(CopyFile(dir + "/src.exe", dir + "/near.exe", true)) << "the name is taken by the link";
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Read("docs/setup.exe"), "new program");

    fs::create_symlink("docs/later.exe", dir + "/dangling.exe");
    // A dangling destination link gets its target file created through it.
    EXPECT_TRUE(CopyFile(dir + "/src.exe", dir + "/dangling.exe", false));
    EXPECT_TRUE(fs::is_symlink(dir + "/dangling.exe"));
    EXPECT_EQ(Read("docs/later.exe"), "newer program");

    // twin.exe is a second name of docs/later.exe; copying onto it writes in place so both names
    // stay joined.
    fs::create_hard_link(dir + "/docs/later.exe", dir + "/twin.exe");
    EXPECT_TRUE(CopyFile(dir + "/docs/setup.exe", dir + "/twin.exe", false));
    EXPECT_EQ(fs::hard_link_count(dir + "/twin.exe"), 2u) << "still joined";
    // docs/setup.exe now holds "new program" with the earlier date, both from the first copy.
    EXPECT_EQ(Read("docs/later.exe"), "new program");
    EXPECT_EQ(FileAge(dir + "/docs/later.exe"), age) << "written in place, with the source's date";
}

namespace
{
// Passed in the second hook position; it reports half the requested count, which the test
// describes as a disk filling part-way.
int64_t HalfFits(int64_t count)
{
    return count / 2;
}
} // namespace

TEST_F(FilesTest, AWholeCopyLeavesNoTemporaryAndRemovesWhatKilledCopiesLeft)
{
    // 4 << 20 and 8 << 20 are 4 MiB and 8 MiB, so a copy takes long enough to be interrupted.
    const std::string oldText(4 << 20, 'o'), newText(8 << 20, 'n');
    // Reads exactly the file's current size, so a torn file shows a length other than 4 or 8 MiB.
    const auto destText = [&] {
        std::ifstream in(dir + "/dest.bin", std::ios::binary);
        std::string text(fs::file_size(dir + "/dest.bin"), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        return text;
    };
    Touch("dest.bin", oldText);
    Touch("src.bin", newText);

    SetFileFaultHooks({ nullptr, HalfFits }); // the disk fills part-way
    errno = 0;
    // errno is read straight after the call, before resetting the hooks can change it.
    const bool copied = CopyFile(dir + "/src.bin", dir + "/dest.bin", false);
    const int error = errno;
    SetFileFaultHooks({});
    EXPECT_FALSE(copied);
    EXPECT_EQ(error, ENOSPC);
    // The failed copy leaves the old 4 MiB content whole.
    EXPECT_TRUE(destText() == oldText);
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile), (std::vector<std::string> { "dest.bin", "src.bin" }))
        << "the failed copy took its temporary away";

    // A child copies over and over until it is killed at some moment.
    int leftBehind = 0;
    // Five kills at 40, 63, 86, 109 and 132 ms; after each, the destination must be fully old or
    // fully new.
    for (int kill = 0; kill < 5; ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                CopyFile(dir + "/src.bin", dir + "/dest.bin", false);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + 23 * kill));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string text = destText();
        EXPECT_TRUE(text == oldText || text == newText) << "torn: " << text.size() << " bytes";
        // More than the two real files means this kill left a temporary; leftovers build up across
        // kills until the last copy.
        leftBehind += Found(dir + "/*.*", faAnyFile).size() > 2;
    }
    EXPECT_GT(leftBehind, 0) << "no kill came during a copy";

    // Old text is copied back, so success is seen by content as well as by the return value.
    Touch("src.bin", oldText);
    EXPECT_TRUE(CopyFile(dir + "/src.bin", dir + "/dest.bin", false));
    EXPECT_TRUE(destText() == oldText);
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile), (std::vector<std::string> { "dest.bin", "src.bin" }))
        << "what the killed copies left is gone";
}

// ---- Saving on a shared machine ----------------------------------------------------

namespace
{

// Numeric ids; setresuid and setresgid take any number, so no account is needed for them.
constexpr uid_t Owner = 1001, Colleague = 1002, Other = 1003;
constexpr gid_t Team = 2000;

// Runs body in a child as another user, with the groups given, as a user of
// a shared machine saves: "" when body returned, else what it raised.
std::string AsUser(uid_t uid, gid_t gid, std::vector<gid_t> groups, const std::function<void()> &body)
{
    // The pipe carries the child's fault text back to the parent.
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::string fault;
        // Groups and gid are dropped before uid, since after giving up the superuser's uid the
        // other two calls would be refused.
        if (setgroups(groups.size(), groups.data()) != 0 || setresgid(gid, gid, gid) != 0
            || setresuid(uid, uid, uid) != 0) {
            fault = "cannot become the user";
        } else {
            try {
                body();
            } catch (const Exception &e) {
                fault = e.Message();
            }
        }
        // _exit skips the parent's atexit handlers and the test framework's destructors in the
        // forked child.
        if (!fault.empty() && write(out[1], fault.data(), fault.size()) < 0)
            _exit(2);
        _exit(0);
    }
    // Closing the parent's write end lets read see end of file once the child has exited.
    close(out[1]);
    std::string fault;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        fault.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal is reported as died, whatever it wrote before.
    return WIFEXITED(status) ? fault : "the child died";
}

std::string Attribute(const std::string &file, const char *name)
{
    char value[1024];
    // Any failure, an absent attribute included, reads as "none"; values longer than 1024 bytes
    // fail the same way.
    const ssize_t n = getxattr(file.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("none") : std::string(value, static_cast<size_t>(n));
}

bool Shell(const std::string &command)
{
    // True only when the shell command exits with status 0.
    return std::system(command.c_str()) == 0;
}

void Save(const std::string &file, const std::string &text)
{
    // Saves through TStringList, whose lines end with "\r\n".
    TStringList lines;
    lines.SetText(text);
    lines.SaveToFile(file);
}

} // namespace

class SharedSavesTest : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // 0711 lets other users pass through WINROOT to the test's folder without listing it.
        chmod(std::getenv("WINROOT"), 0711); // other users reach the test's folder
        chmod(dir.c_str(), 0755);
    }
    struct stat Stat(const std::string &name)
    {
        struct stat st {};
        // lstat describes a link itself, not what it names.
        lstat((dir + "/" + name).c_str(), &st);
        return st;
    }
    void Own(const std::string &name, uid_t uid, gid_t gid, mode_t mode)
    {
        // chown first, then chmod: on Linux a chown can clear set-user-id and set-group-id bits,
        // so the chmod afterwards keeps modes such as 06755.
        ASSERT_EQ(chown((dir + "/" + name).c_str(), uid, gid), 0);
        ASSERT_EQ(chmod((dir + "/" + name).c_str(), mode), 0);
    }
};

// The superuser saving a user's file leaves it the user's, with its ACL and
// attributes; a user of the file's group saving it leaves it the owner's.
TEST_F(SharedSavesTest, ASaveKeepsOwnerGroupAclAndAttributes)
{
    // setresuid and chown need the superuser, so without it the test is skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser, to play other users";
    Touch("nobody.txt", "old");
    Own("nobody.txt", 65534, 65534, 0640);
    // The superuser saves a file owned by a different uid; the owner, group and 0640 mode must
    // stay.
    Save(dir + "/nobody.txt", "by root");
    EXPECT_EQ(Read("nobody.txt"), "by root\r\n");
    EXPECT_EQ(Stat("nobody.txt").st_uid, 65534u);
    EXPECT_EQ(Stat("nobody.txt").st_gid, 65534u);
    EXPECT_EQ(Stat("nobody.txt").st_mode & 07777, 0640u);

    Touch("acl.txt", "old");
    Own("acl.txt", Owner, Team, 0640);
    const std::string file = dir + "/acl.txt";
    // Giving another user rw makes the ACL's mask rw, so the mode's group bits then show rw while
    // the group entry stays r--.
    ASSERT_TRUE(Shell("setfacl -m u:" + std::to_string(Other) + ":rw '" + file + "'")) << "setfacl (package acl) missing";
    ASSERT_EQ(setxattr(file.c_str(), "user.origin", "scanner", 7, 0), 0);
    const std::string acl = Attribute(file, "system.posix_acl_access");
    const mode_t bits = Stat("acl.txt").st_mode & 07777; // group bits from the mask: rw
    // One save by the superuser, then one by the owner; each must keep owner, group, mode, the ACL
    // and the extra attribute.
    for (const bool asOwner : { false, true }) {
        if (asOwner)
            EXPECT_EQ(AsUser(Owner, Team, { Team }, [&] { Save(file, "by its owner"); }), "");
        else
            Save(file, "by root");
        EXPECT_EQ(Read("acl.txt"), asOwner ? "by its owner\r\n" : "by root\r\n");
        EXPECT_EQ(Stat("acl.txt").st_uid, Owner);
        EXPECT_EQ(Stat("acl.txt").st_gid, Team);
        EXPECT_EQ(Stat("acl.txt").st_mode & 07777, bits);
        EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl) << "the ACL, group entry r-- included";
        EXPECT_EQ(Attribute(file, "user.origin"), "scanner");
    }

    // A group folder: the colleague may write the owner's file but not give
    // a new one to the owner, so it is written in place.
    ASSERT_TRUE(CreateDir(dir + "/team"));
    // 02770 with the set-group-id bit: files created here get group Team.
    Own("team", 0, Team, 02770);
    Touch("team/plan.txt", "old plan");
    Own("team/plan.txt", Owner, Team, 0660);
    // The colleague may write plan.txt through the group but cannot make a new file owned by
    // Owner, so the file keeps Owner as its owner.
    EXPECT_EQ(AsUser(Colleague, Colleague, { Team }, [&] { Save(dir + "/team/plan.txt", "new plan"); }), "");
    EXPECT_EQ(Read("team/plan.txt"), "new plan\r\n");
    EXPECT_EQ(Stat("team/plan.txt").st_uid, Owner) << "the owner can still read it";
    EXPECT_EQ(Stat("team/plan.txt").st_gid, Team);
    EXPECT_EQ(Stat("team/plan.txt").st_mode & 07777, 0660u);
    EXPECT_EQ(Found(dir + "/team/*.*", faAnyFile), (std::vector<std::string> { "plan.txt" }));

    // A file without an ACL gets none from its folder's default.
    ASSERT_TRUE(Shell("setfacl -d -m u:" + std::to_string(Other) + ":rwx '" + dir + "/team'"));
    Save(dir + "/team/plan.txt", "by root");
    EXPECT_EQ(Attribute(dir + "/team/plan.txt", "system.posix_acl_access"), "none");
    EXPECT_EQ(Stat("team/plan.txt").st_mode & 07777, 0660u);
}

// A copy belongs to whoever makes it: it does not keep the source's
// set-user-id bit, nor give its group what only the ACL's mask allowed.
TEST_F(SharedSavesTest, ACopyDropsWhatItsNewOwnerMustNotGet)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser, to play other users";
    Touch("tool", "#!/bin/sh\n");
    // 06755 keeps both set-id bits, since Own sets the mode after the owner.
    Own("tool", Owner, Team, 06755);
    EXPECT_TRUE(CopyFile(dir + "/tool", dir + "/copy", false));
    // A copy made by the superuser loses the set-user-id and set-group-id bits and keeps 0755.
    EXPECT_EQ(Stat("copy").st_mode & 07777, 0755u) << "a root copy of a user's set-user-id program";

    Touch("acl.txt", "text");
    Own("acl.txt", 0, 0, 0640);
    ASSERT_TRUE(Shell("setfacl -m u:" + std::to_string(Other) + ":rw '" + dir + "/acl.txt'"));
    // The mode's group bits show the ACL mask rw, not the group entry.
    ASSERT_EQ(Stat("acl.txt").st_mode & 0070, 0060u);
    EXPECT_TRUE(CopyFile(dir + "/acl.txt", dir + "/acl-copy.txt", false));
    // The copy takes r-- from the ACL's group entry, giving 0640.
    EXPECT_EQ(Stat("acl-copy.txt").st_mode & 07777, 0640u) << "the group had r-- only";
}

// A file one may write but not replace is written in place, its old content
// kept until the new one is whole.
TEST_F(SharedSavesTest, AFileThatCannotBeReplacedIsWrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser, to play other users";
    const std::string home = dir + "/home";
    ASSERT_TRUE(CreateDir(home));
    // A private home for the colleague, where a copy of old content is kept.
    Own("home", Colleague, Colleague, 0700);
    setenv("HOME", home.c_str(), 1);
    // With XDG_STATE_HOME unset, the kept copy path is built from HOME, as the expected path below
    // shows.
    unsetenv("XDG_STATE_HOME");

    // A folder the user may not write.
    ASSERT_TRUE(CreateDir(dir + "/closed"));
    Touch("closed/doc.txt", "old doc");
    Own("closed/doc.txt", Colleague, Colleague, 0644);
    // A root-owned 0555 folder: the colleague cannot create a temporary in it but may still write
    // the file.
    Own("closed", 0, 0, 0555);
    EXPECT_EQ(AsUser(Colleague, Colleague, {}, [&] { Save(dir + "/closed/doc.txt", "new doc"); }), "");
    EXPECT_EQ(Read("closed/doc.txt"), "new doc\r\n");
    EXPECT_FALSE(fs::exists(home + "/.local/state/kept-before-saving/doc.txt.~kept")) << "the copy is gone";

    // The write fails (the disk fills): the fault says where the old content is.
    const std::string fault = AsUser(Colleague, Colleague, {}, [&] {
        // The first write, the kept copy of the old content, fits fully; later writes report half
        // their count, so the in-place write fails.
        SetFileFaultHooks({ nullptr, [](int64_t count) -> int64_t {
                               // A lambda with no captures, so it can be passed as a plain
                               // function; the static counter exists only in this child.
                               static int writes = 0; // the copy of the old content fits, nothing after it
                               return ++writes == 1 ? count : count / 2;
                           } });
        Save(dir + "/closed/doc.txt", "a much longer text than the disk takes");
    });
    const std::string kept = home + "/.local/state/kept-before-saving/doc.txt.~kept";
    // The raised message names the file, the system error text and the kept copy's path.
    EXPECT_EQ(fault,
        "Cannot write " + dir + "/closed/doc.txt: No space left on device; its old content is kept in " + kept);
    std::ifstream in(kept, std::ios::binary);
    // The kept copy holds the text the previous save wrote.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new doc\r\n");

    // A sticky shared folder, a file of another user of the same group.
    ASSERT_TRUE(CreateDir(dir + "/shared"));
    // 01777 is sticky: a user may not rename over or remove another user's file here, so the save
    // must go in place.
    Own("shared", 0, 0, 01777);
    Touch("shared/list.txt", "old list");
    Own("shared/list.txt", Owner, Team, 0660);
    EXPECT_EQ(AsUser(Colleague, Colleague, { Team }, [&] { Save(dir + "/shared/list.txt", "new list"); }), "");
    EXPECT_EQ(Read("shared/list.txt"), "new list\r\n");
    EXPECT_EQ(Stat("shared/list.txt").st_uid, Owner);
    EXPECT_EQ(Found(dir + "/shared/*.*", faAnyFile), (std::vector<std::string> { "list.txt" }));
}

// A file mounted over another cannot be renamed over: it is written in place.
TEST_F(SharedSavesTest, AFileMountedOverAnotherIsWrittenInPlace)
{
    Touch("doc.txt", "the file underneath");
    Touch("cover.txt", "old cover");
    // In a mount namespace of its own, so that the mount ends with the child.
    const std::string fault = AsUser(geteuid(), getegid(), {}, [&] {
        // The recursive private mount stops the bind mount from reaching the host's namespace; any
        // failure becomes a skip.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount((dir + "/cover.txt").c_str(), (dir + "/doc.txt").c_str(), nullptr, MS_BIND, nullptr) != 0)
            throw Exception("skip: mounting is not permitted here");
        Save(dir + "/doc.txt", "new cover");
    });
    // The "skip: " prefix tells an unavailable mount from a failed save.
    if (fault.starts_with("skip: "))
        GTEST_SKIP() << fault.substr(6);
    EXPECT_EQ(fault, "");
    // Renaming over a mount point is refused by the host, so the bind-mounted cover.txt is written
    // in place and the file underneath keeps its text.
    EXPECT_EQ(Read("cover.txt"), "new cover\r\n");
    EXPECT_EQ(Read("doc.txt"), "the file underneath");
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile), (std::vector<std::string> { "cover.txt", "doc.txt" }));
}

// The superuser is refused a read-only file as its owner would be.
TEST_F(SharedSavesTest, AReadOnlyFileIsRefusedEvenToTheSuperuser)
{
    Touch("fixed.txt", "fixed");
    // faReadOnly clears the write bits, which the superuser could otherwise ignore.
    ASSERT_EQ(FileSetAttr(dir + "/fixed.txt", faReadOnly), 0);
    try {
        // The save is refused with EACCES rather than replacing the file by rename.
        Save(dir + "/fixed.txt", "changed");
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.ErrorCode, EACCES);
    }
    EXPECT_EQ(Read("fixed.txt"), "fixed");
    EXPECT_EQ(Found(dir + "/*.*", faAnyFile), (std::vector<std::string> { "fixed.txt" }));
}

// A child saves, in place, over and over until it is killed at some moment:
// whatever the moment, the file or the copy kept of its old content is whole.
TEST_F(SharedSavesTest, AKilledSaveInPlaceLosesNoContent)
{
    // 3 MiB and 2 MiB texts, so a kill can fall in the middle of a save.
    const std::string one(3 << 20, '1'), two(2 << 20, '2');
    Touch("doc.txt", one);
    fs::create_hard_link(dir + "/doc.txt", dir + "/twin.txt"); // written in place to stay joined
    int landed = 0, kill = 0;
    // At least 8 kills and at most 100, stopping once 3 kept copies have been seen.
    for (; kill < 100 && (kill < 8 || landed < 3); ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                // Alternates the two texts so every save changes the length; the catch and
                // _exit(1) end the child if a save raises.
                for (int i = 0;; ++i)
                    Save(dir + "/doc.txt", i % 2 ? one : two);
            } catch (...) {
            }
            _exit(1);
        }
        // The delay is 5 + 7 × (kill % 13) ms, cycling from 5 to 89 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * (kill % 13)));
        ::kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const auto whole = [&](const std::string &name) {
            const std::string text = Read(name);
            // Whole means the starting text without line ending, or either saved text with "\r\n".
            return text == one || text == one + "\r\n" || text == two + "\r\n";
        };
        bool saved = whole("doc.txt");
        for (const std::string &name : Found(dir + "/*.*", faAnyFile)) {
            if (name == "doc.txt" || name == "twin.txt")
                continue;
            // Any extra entry must be a kept copy; it counts as landed and may be the whole one.
            EXPECT_TRUE(name.starts_with("doc.txt.~kept")) << name << " left behind";
            saved = saved || whole(name);
            ++landed;
            // Removing the kept copy lets the next round start with only the two linked names.
            fs::remove(dir + "/" + name); // the user takes the copy back
        }
        EXPECT_TRUE(saved) << "after kill " << kill << " neither the file nor a kept copy is whole";
        // ofstream truncates and rewrites the existing file, so twin.txt stays joined to doc.txt.
        Touch("doc.txt", one);
    }
    EXPECT_GE(landed, 3) << "too few of " << kill << " kills came during a save";
}

TEST_F(FilesTest, AttributesFollowTheHost)
{
    Touch("file.txt");
    Touch(".dot");
    ASSERT_TRUE(CreateDir(dir + "/folder"));
    // An ordinary file reads as faArchive, a leading dot adds faHidden, a folder reads as
    // faDirectory, and a missing name gives -1.
    EXPECT_EQ(FileGetAttr(dir + "/file.txt"), faArchive);
    EXPECT_EQ(FileGetAttr(dir + "/.dot"), faArchive | faHidden);
    EXPECT_EQ(FileGetAttr(dir + "/folder"), faDirectory);
    EXPECT_EQ(FileGetAttr(dir + "/missing"), -1);

    EXPECT_EQ(FileSetAttr(dir + "/file.txt", faReadOnly | faArchive), 0);
    EXPECT_EQ(FileGetAttr(dir + "/file.txt"), faReadOnly | faArchive);
    struct stat st;
    ASSERT_EQ(stat((dir + "/file.txt").c_str(), &st), 0);
    // The read-only attribute removes write permission for owner, group and others.
    EXPECT_EQ(st.st_mode & 0222, 0u) << "nobody may write a read-only file";
    EXPECT_EQ(FileSetAttr(dir + "/file.txt", 0), 0);
    EXPECT_EQ(FileGetAttr(dir + "/file.txt"), faArchive);
    // Setting attributes on a missing name reports ENOENT.
    EXPECT_EQ(FileSetAttr(dir + "/missing", 0), ENOENT);

    EXPECT_EQ(FileSize(dir + "/file.txt"), 1);
    // A folder has no file size and reports -1.
    EXPECT_EQ(FileSize(dir + "/folder"), -1);
}

TEST_F(FilesTest, HandlesRefuseFoldersAndReportFailures)
{
    const int handle = FileCreate(dir + "/h.bin");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FileWrite(handle, "0123456789", 10), 10);
    // Origin 2 counts from the end: 10 - 1 gives offset 9.
    EXPECT_EQ(FileSeek(handle, -1, 2), 9);
    // Origin 7 is none of the three seek origins, so the call fails.
    EXPECT_EQ(FileSeek(handle, 0, 7), -1) << "no such origin";
    FileClose(handle);

    EXPECT_EQ(FileOpen(dir, fmOpenRead), -1) << "a folder is not a file";
    // Opening a folder fails with errno EISDIR.
    EXPECT_EQ(errno, EISDIR);
    const int full = FileOpen("/dev/full", fmOpenWrite);
    ASSERT_GE(full, 0);
    // Every write to /dev/full fails, and FileWrite reports -1.
    EXPECT_EQ(FileWrite(full, "x", 1), -1);
    FileClose(full);
}

TEST_F(FilesTest, EveryRoutineGoesThroughThePathMapper)
{
    // "Q:" is this folder; names keep the case the caller wrote.
    int calls = 0;
    const std::string root = dir;
    const std::string startFolder = GetCurrentDir();
    // The mapper turns a Q: or q: prefix into the test folder and backslashes into slashes; calls
    // counts its uses.
    SetPathMapper([&calls, root](std::string_view path, TPathFound *) {
        ++calls;
        std::string host(path);
        if (host.size() >= 2 && (host[0] == 'Q' || host[0] == 'q') && host[1] == ':')
            host = root + host.substr(2);
        for (char &c : host)
            if (c == '\\')
                c = '/';
        return host;
    });

    EXPECT_TRUE(ForceDirectories("Q:\\Program Files\\ORVEX"));
    // Three levels are created, yet the mapper runs once, so the path is mapped once and not per
    // level.
    EXPECT_EQ(calls, 1) << "a path is mapped once per call";
    EXPECT_TRUE(fs::is_directory(root + "/Program Files/ORVEX"));
    {
        // The stream opens through the mapper too; the scope closes it before the checks below.
        TFileStream file("Q:\\Program Files\\ORVEX\\tabulo.ini", fmCreate);
        file.WriteBuffer("[x]", 3);
    }
    EXPECT_TRUE(FileExists("q:\\Program Files\\ORVEX\\tabulo.ini"));
    EXPECT_TRUE(DirectoryExists("Q:/Program Files"));
    EXPECT_EQ(Found("Q:\\Program Files\\ORVEX\\*.INI", 0), (std::vector<std::string> { "tabulo.ini" }));
    // Rename and copy map both their source and their destination.
    EXPECT_TRUE(RenameFile("Q:\\Program Files\\ORVEX\\tabulo.ini", "Q:\\Program Files\\ORVEX\\tabulo.bak"));
    EXPECT_TRUE(CopyFile("Q:\\Program Files\\ORVEX\\tabulo.bak", "Q:\\copy.ini", true));
    EXPECT_EQ(Read("copy.ini"), "[x]");
    EXPECT_GT(FileAge("Q:\\copy.ini"), 0);
    EXPECT_EQ(FileSetAttr("Q:\\copy.ini", faReadOnly), 0);
    EXPECT_EQ(FileGetAttr("Q:\\copy.ini") & faReadOnly, faReadOnly);
    EXPECT_TRUE(DeleteFile("Q:\\copy.ini"));
    EXPECT_TRUE(SetCurrentDir("Q:\\Program Files"));
    EXPECT_EQ(fs::current_path(), fs::path(root + "/Program Files"));
    // Host paths have no Q: prefix, so this mapper returns them unchanged.
    EXPECT_TRUE(SetCurrentDir(startFolder)) << "a host path maps to itself here";
}

namespace
{

// Does nothing; installing it stops SIGUSR1's default action from ending the process, so the
// signal only interrupts calls.
void Interrupted(int) { }

} // namespace

// A signal that arrives while a transfer blocks makes the host stop short
// (EINTR, or a partial count); the routines carry on until every byte moved.
TEST(FileHandles, SignalsDoNotCutTransfersShort)
{
    struct sigaction action = {}, saved = {};
    // Without SA_RESTART a blocked read or write ends early with EINTR or a short count.
    action.sa_handler = Interrupted; // no SA_RESTART: the host gives up the call
    sigaction(SIGUSR1, &action, &saved);
    const pthread_t self = pthread_self();

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // At 50 ms the main thread is blocked in FileRead on an empty pipe when the signal comes; the
    // data only arrives at 100 ms.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(self, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FileWrite(fds[1], "abc", 3);
    });
    char small[3];
    EXPECT_EQ(FileRead(fds[0], small, 3), 3) << "an interrupted read resumes";
    writer.join();

    // 1 MiB exceeds what a pipe buffers, so the write blocks and the signal at 50 ms interrupts it
    // part-way.
    std::string big(1024 * 1024, 'q');
    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(self, SIGUSR1);
        std::vector<char> chunk(65536);
        // Reads in 64 KiB chunks until every byte has arrived; end of file or an error stops the
        // loop.
        while (received.size() < big.size()) {
            const int64_t n = FileRead(fds[0], chunk.data(), static_cast<int64_t>(chunk.size()));
            if (n <= 0)
                break;
            received.append(chunk.data(), static_cast<size_t>(n));
        }
    });
    EXPECT_EQ(
        FileWrite(fds[1], big.data(), static_cast<int64_t>(big.size())), static_cast<int64_t>(big.size()))
        << "a write cut short by a signal goes on with the rest";
    reader.join();
    EXPECT_EQ(received, big);

    FileClose(fds[0]);
    FileClose(fds[1]);
    // Restores the earlier SIGUSR1 handler so later tests see the process as before.
    sigaction(SIGUSR1, &saved, nullptr);
}
