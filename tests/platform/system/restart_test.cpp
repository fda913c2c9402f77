/*
 * Tests of the machine's restart. Moves queued with MOVEFILE_DELAY_UNTIL_REBOOT and Rename entries
 * in WININIT.INI wait until RestartMachine carries them out, and after that RunOnce commands run
 * and are removed. Each test opens its own machine under WINROOT, named after the test, so lists,
 * registry and files start fresh for every test. The fixture turns the shutdown privilege on and
 * off through a process token and places shell scripts under C:\tools as programs. Whatever a
 * restart could not do is read back through TBootReport.Failed and FailedMovesAtRestart.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/rtl/lasterror.h"
#include "platform/rtl/strings.h"
#include "platform/system/faults.h"
#include "platform/system/inifiles.h"
#include "platform/system/machine.h"
#include "platform/system/registry.h"
#include "platform/system/restart.h"
#include "platform/system/windows.h"

namespace fs = std::filesystem;

namespace
{

// Reads the whole host file as bytes; a missing file gives an empty string because the stream
// hands over nothing.
std::string Slurp(const std::string &hostPath)
{
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes the parent folders first, so a test can name a file in a folder that does not exist yet;
// the text becomes the whole file.
void Put(const std::string &hostPath, const std::string &text)
{
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream(hostPath, std::ios::binary) << text;
}

class RestartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // WINROOT must be set; the test's name keeps each test's machine in a folder of its own.
        root_ = std::string(std::getenv("WINROOT")) + "/restart-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Every later path is resolved against this machine, whose drive C: is the drive_c folder
        // under the root, so C:\app\PROG.EXE and c_ + "/app/PROG.EXE" are one file.
        OpenMachine(root_);
        c_ = root_ + "/drive_c";
    }
    // The token must be opened with TOKEN_ADJUST_PRIVILEGES to change it, and SE_PRIVILEGE_ENABLED
    // turns SE_SHUTDOWN_NAME on; each step is asserted.
    void EnableShutdown()
    {
        TTokenHandle token = 0;
        LUID luid;
        ASSERT_TRUE(OpenProcessToken(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token));
        ASSERT_TRUE(LookupPrivilegeValue(SE_SHUTDOWN_NAME, luid));
        ASSERT_TRUE(AdjustTokenPrivileges(token, { { luid, SE_PRIVILEGE_ENABLED } }));
        CloseHandle(token);
    }
    // Attribute 0 turns the privilege off; the results here are not checked.
    void DisableShutdown()
    {
        TTokenHandle token = 0;
        LUID luid;
        OpenProcessToken(TOKEN_ADJUST_PRIVILEGES, token);
        LookupPrivilegeValue(SE_SHUTDOWN_NAME, luid);
        AdjustTokenPrivileges(token, { { luid, 0 } });
        CloseHandle(token);
    }
    // A program of the machine: a shell script at C:\tools\<name>.
    void Script(const std::string &name, const std::string &body)
    {
        const std::string path = c_ + "/tools/" + name;
        Put(path, "#!/bin/sh\n" + body);
        // The executable bit lets a restart start the script as a program, and the #! line picks
        // the shell.
        chmod(path.c_str(), 0755);
    }
    TFaultScope faults_;
    std::string root_;
    std::string c_;
};

// Before the restart the target keeps its old text and both moves are listed in the order they
// were queued; afterwards PROG.1 has replaced PROG.EXE, STALE.DLL is gone and the list is empty.
TEST_F(RestartTest, DelayedMovesWaitForTheRestartAndRunInOrder)
{
    Put(c_ + "/app/PROG.EXE", "old");
    Put(c_ + "/app/PROG.1", "new");
    Put(c_ + "/app/STALE.DLL", "stale");
    ASSERT_TRUE(MoveFileEx("C:\\app\\PROG.1", "C:\\app\\PROG.EXE", MOVEFILE_DELAY_UNTIL_REBOOT));
    // An empty destination queues a deletion instead of a rename.
    ASSERT_TRUE(MoveFileEx("C:\\app\\STALE.DLL", "", MOVEFILE_DELAY_UNTIL_REBOOT));

    EXPECT_EQ(Slurp(c_ + "/app/PROG.EXE"), "old");
    ASSERT_EQ(PendingMoves().size(), 2u);
    EXPECT_EQ(PendingMoves()[0].Dest, "C:\\app\\PROG.EXE");

    const TBootReport report = RestartMachine();
    EXPECT_TRUE(report.Failed.empty());
    EXPECT_EQ(Slurp(c_ + "/app/PROG.EXE"), "new");
    EXPECT_FALSE(fs::exists(c_ + "/app/PROG.1"));
    EXPECT_FALSE(fs::exists(c_ + "/app/STALE.DLL"));
    EXPECT_TRUE(PendingMoves().empty());
}

// CancelPendingMoves removes only renames onto the named file and returns their sources, while
// deletions of that file and moves onto other files stay in their order.
TEST_F(RestartTest, MovesOntoAFileAreTakenBackHoweverItIsNamed)
{
    Put(c_ + "/app/PROG.EXE", "old");
    Put(c_ + "/app/PROG.1", "waiting");
    Put(c_ + "/app/OTHER.1", "other");
    ASSERT_TRUE(MoveFileEx("C:\\app\\PROG.1", "C:\\app\\PROG.EXE", MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileEx("C:\\app\\OTHER.1", "C:\\app\\OTHER.DLL", MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileEx("C:\\app\\PROG.EXE", "", MOVEFILE_DELAY_UNTIL_REBOOT)); // a deletion stays

    // Z: followed by the host path names the same file as C:\app\PROG.EXE, and the match still
    // succeeds.
    const std::string hostNamed = "Z:" + c_ + "/app/PROG.EXE";
    EXPECT_EQ(CancelPendingMoves(hostNamed), std::vector<std::string> { "C:\\app\\PROG.1" });
    // A second call finds nothing to take back: the rename is already gone, and the deletion of
    // PROG.EXE is not a move onto it.
    EXPECT_TRUE(CancelPendingMoves("C:\\app\\PROG.EXE").empty());
    ASSERT_EQ(PendingMoves().size(), 2u);
    EXPECT_EQ(PendingMoves()[0].Dest, "C:\\app\\OTHER.DLL");
    EXPECT_EQ(PendingMoves()[1].Source, "C:\\app\\PROG.EXE");
    EXPECT_EQ(Slurp(c_ + "/app/PROG.1"), "waiting"); // the caller decides what becomes of it
}

TEST_F(RestartTest, AnUnreadableListOfMovesTakesNothingBack)
{
    // A folder where the list of moves should be: it exists but cannot be read.
    fs::create_directories(root_ + "/restart/pending-moves");
    // Seeded with a value so the check below shows that the call returned an empty list and did
    // not just leave the vector alone.
    std::vector<std::string> taken { "not called" };
    EXPECT_NO_THROW(taken = CancelPendingMoves("C:\\app\\PROG.EXE"));
    EXPECT_TRUE(taken.empty());
    // While the list cannot be read, new delayed moves are refused as well.
    EXPECT_FALSE(MoveFileEx("C:\\app\\PROG.1", "C:\\app\\PROG.EXE", MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(fs::is_directory(root_ + "/restart/pending-moves")) << "the list stays as it was";
}

TEST_F(RestartTest, ImmediateReplaceIsRefusedWhileTheTargetIsInUse)
{
    Put(c_ + "/app/PROG.EXE", "old");
    Put(c_ + "/app/incoming", "new");
    // Marks the target as held by a running program.
    SetFileInUse("C:\\app\\PROG.EXE", true);
    // The move is refused with a sharing violation, and both files keep their text.
    EXPECT_FALSE(MoveFileEx("C:\\app\\incoming", "C:\\app\\PROG.EXE", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Slurp(c_ + "/app/PROG.EXE"), "old");
    EXPECT_EQ(Slurp(c_ + "/app/incoming"), "new");

    // A restart ends every program, so the file is free again.
    RestartMachine();
    EXPECT_FALSE(FileInUse("C:\\app\\PROG.EXE"));
    EXPECT_TRUE(MoveFileEx("C:\\app\\incoming", "C:\\app\\PROG.EXE", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Slurp(c_ + "/app/PROG.EXE"), "new");
}

TEST_F(RestartTest, MoveWithoutReplaceKeepsAnExistingTarget)
{
    Put(c_ + "/a.txt", "a");
    Put(c_ + "/b.txt", "b");
    // Without MOVEFILE_REPLACE_EXISTING, an existing target gives ERROR_FILE_EXISTS and keeps its
    // content.
    EXPECT_FALSE(MoveFileEx("C:\\a.txt", "C:\\b.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(Slurp(c_ + "/b.txt"), "b");
}

// PendingRestart is -1 while no restart is asked for and holds the ExitWindowsEx flags once one
// is; a refused call leaves it at -1, and RestartMachine clears it.
TEST_F(RestartTest, RestartNeedsTheShutdownPrivilege)
{
    DisableShutdown();
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
    EXPECT_EQ(PendingRestart(), -1);

    EnableShutdown();
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_EQ(PendingRestart(), EWX_REBOOT);
    RestartMachine();
    EXPECT_EQ(PendingRestart(), -1);
}

TEST_F(RestartTest, PrivilegesAreCheckedAsWindowsDoes)
{
    LUID luid;
    EXPECT_FALSE(LookupPrivilegeValue("SeMadeUpPrivilege", luid));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);

    TTokenHandle queryOnly = 0;
    ASSERT_TRUE(OpenProcessToken(TOKEN_QUERY, queryOnly));
    // Privilege names are found regardless of case.
    ASSERT_TRUE(LookupPrivilegeValue("seshutdownprivilege", luid));
    // The token was opened with TOKEN_QUERY only, so changing its privileges is denied even with a
    // valid LUID.
    EXPECT_FALSE(AdjustTokenPrivileges(queryOnly, { { luid, SE_PRIVILEGE_ENABLED } }));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(queryOnly);
}

TEST_F(RestartTest, RefusedRestartIsReported)
{
    EnableShutdown();
    // Even with the privilege held, a refused restart makes ExitWindowsEx fail and leaves nothing
    // pending.
    SetRestartRefused(true);
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_EQ(PendingRestart(), -1);
}

// Rename lines are written destination = source, the reverse of MoveFileEx, and NUL as destination
// deletes the source; after the restart the file stays only as WININIT.BAK.
TEST_F(RestartTest, WininitRenameSectionIsCarriedOutAndKeptAsBak)
{
    Put(c_ + "/app/OLD.DLL", "old");
    Put(c_ + "/app/OLD.1", "new");
    Put(c_ + "/app/GONE.TXT", "x");
    {
        // The block ends the ini object's life before the restart reads the file.
        TIniFile ini("C:\\WINDOWS\\WININIT.INI");
        ini.WriteString("Rename", "C:\\app\\OLD.DLL", "C:\\app\\OLD.1");
        ini.WriteString("Rename", "NUL", "C:\\app\\GONE.TXT");
    }
    const TBootReport report = RestartMachine();
    EXPECT_TRUE(report.Failed.empty());
    EXPECT_EQ(Slurp(c_ + "/app/OLD.DLL"), "new");
    EXPECT_FALSE(fs::exists(c_ + "/app/GONE.TXT"));
    EXPECT_FALSE(fs::exists(c_ + "/WINDOWS/WININIT.INI"));
    EXPECT_TRUE(fs::exists(c_ + "/WINDOWS/WININIT.BAK"));
}

// What a restart could not carry out, of either list, is told to the
// programs its RunOnce commands start, until the next restart.
TEST_F(RestartTest, MovesTheRestartCouldNotCarryOutAreToldUntilTheNextRestart)
{
    Put(c_ + "/app/PROG.EXE", "old");
    Put(c_ + "/app/LIB.DLL", "old");
    Put(c_ + "/app/OTHER.1", "new");
    Put(c_ + "/app/OTHER.DLL", "old");
    // PROG.1 was never created, so this move fails at restart, as does the WININIT.INI entry whose
    // source LIB.1 is missing.
    ASSERT_TRUE(MoveFileEx("C:\\app\\PROG.1", "C:\\app\\PROG.EXE", MOVEFILE_DELAY_UNTIL_REBOOT)); // its source went
    ASSERT_TRUE(MoveFileEx("C:\\app\\OTHER.1", "C:\\app\\OTHER.DLL", MOVEFILE_DELAY_UNTIL_REBOOT));
    {
        TIniFile ini("C:\\WINDOWS\\WININIT.INI");
        ini.WriteString("Rename", "C:\\app\\LIB.DLL", "C:\\app\\LIB.1");
    }
    EXPECT_TRUE(FailedMovesAtRestart().empty());
    // The probe copies its first argument to its second, which here is the failed-moves list
    // copied to C:\seen.
    Script("probe", "cp \"$1\" \"$2\"\n");
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", true));
        reg.WriteString("Resume",
            "\"C:\\tools\\probe\" \"" + root_ + "/restart/failed-moves\" \"" + c_ + "/seen\"");
    }
    const TBootReport report = RestartMachine();
    // Two failures, one from each list, while the OTHER move still goes through.
    EXPECT_EQ(report.Failed.size(), 2u);
    EXPECT_EQ(Slurp(c_ + "/app/OTHER.DLL"), "new");
    const std::vector<TPendingMove> failed = FailedMovesAtRestart();
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].Source, "C:\\app\\PROG.1");
    EXPECT_EQ(failed[0].Dest, "C:\\app\\PROG.EXE");
    EXPECT_EQ(failed[1].Source, "C:\\app\\LIB.1");
    EXPECT_EQ(failed[1].Dest, "C:\\app\\LIB.DLL");
    // One move per line, source and destination separated by a tab, with delayed moves listed
    // before WININIT.INI entries.
    EXPECT_EQ(Slurp(c_ + "/seen"), "C:\\app\\PROG.1\tC:\\app\\PROG.EXE\nC:\\app\\LIB.1\tC:\\app\\LIB.DLL\n")
        << "the resumed program did not see them";

    // The next restart carries out all it has: nothing failed any more.
    RestartMachine();
    EXPECT_TRUE(FailedMovesAtRestart().empty());
}

TEST_F(RestartTest, RunOnceRunsAfterTheMovesAndIsRemovedBeforeItRuns)
{
    Put(c_ + "/app/PROG.EXE", "old");
    Put(c_ + "/app/PROG.1", "new");
    // The result is not checked; the probe's output shows whether the move happened.
    MoveFileEx("C:\\app\\PROG.1", "C:\\app\\PROG.EXE", MOVEFILE_DELAY_UNTIL_REBOOT);
    // The probe writes what the restart shows it: the moved file and whether
    // its own RunOnce value is still in the registry.
    Script("probe",
        "out=\"$1\"\n"
        "cat \"$2\" > \"$out\"\n"
        "if grep -q Resume \"$3\"; then echo ' listed' >> \"$out\"; else echo ' gone' >> \"$out\"; fi\n");
    const std::string out = c_ + "/probe.out";
    // The stored hive of HKEY_LOCAL_MACHINE under the root; grepping it for Resume tells whether
    // the value is still there.
    const std::string hive = root_ + "/registry/HKEY_LOCAL_MACHINE.reg";
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", true));
        // Arguments reach the program as written; these are host paths for the script.
        reg.WriteString(
            "Resume", "\"C:\\tools\\probe\" \"" + out + "\" \"" + c_ + "/app/PROG.EXE\" \"" + hive + "\"");
    }
    const TBootReport report = RestartMachine();
    EXPECT_TRUE(report.Failed.empty()) << (report.Failed.empty() ? "" : report.Failed[0]);
    // "new" comes from the moved file, then " gone": the move ran before the command, and the
    // value was removed before the command started.
    EXPECT_EQ(Slurp(out), "new gone\n");

    // Gone for good: the next restart runs nothing.
    fs::remove(out);
    RestartMachine();
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(RestartTest, RunOnceCommandThatCannotStartIsReportedAndStillRemoved)
{
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", true));
        reg.WriteString("Broken", "C:\\nowhere\\missing.exe -r");
    }
    const TBootReport report = RestartMachine();
    // A command whose program does not exist is counted as failed, yet its value is gone from
    // RunOnce afterwards.
    ASSERT_EQ(report.Failed.size(), 1u);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", false));
    EXPECT_FALSE(reg.ValueExists("Broken"));
}

} // namespace
