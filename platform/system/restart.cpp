/*
 * Emulates ending the Windows session, token privileges and delayed file moves on top of the
 * machine's root folder. Restart requests, pending moves and failed moves live as small text files
 * in one restart folder, each read under a shared hold of one lock file and replaced atomically
 * under an exclusive hold. ExitWindowsEx only records a request, and only once SeShutdownPrivilege
 * has been enabled through AdjustTokenPrivileges. RestartMachine then carries out the recorded
 * moves and the WININIT.INI renames, keeps the failures for FailedMovesAtRestart, clears the
 * request and runs the RunOnce commands.
 */
#include "platform/system/restart.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>

#include "platform/rtl/files.h"
#include "platform/rtl/lasterror.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/atomicfile.h"
#include "platform/system/faults.h"
#include "platform/system/inifiles.h"
#include "platform/system/machine.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/windows.h"

namespace
{

// The restart records live in the root, one small text file each, replaced
// atomically under a lock so that two programs never lose each other's
// entries.
std::string RestartFolder()
{
    // The result of mkdir is ignored: an existing folder just fails with EEXIST. Every path helper
    // below goes through here, so the folder exists before any lock or write.
    const std::string folder = Machine().Root() + "/restart";
    mkdir(folder.c_str(), 0777);
    return folder;
}

std::string MovesFile()
{
    return RestartFolder() + "/pending-moves";
}
std::string FailedMovesFile()
{
    return RestartFolder() + "/failed-moves";
}
std::string RequestFile()
{
    return RestartFolder() + "/restart-request";
}
std::string LockFile()
{
    return RestartFolder() + "/.lock";
}

bool Exists(const std::string &hostPath)
{
    struct stat st;
    // Any stat failure, not only a missing file, counts as absent.
    return stat(hostPath.c_str(), &st) == 0;
}

std::string ReadIfAny(const std::string &hostPath)
{
    return Exists(hostPath) ? ReadWholeFile(hostPath) : std::string();
}

// One move per line: source, a tab, destination (Windows paths never hold tabs).
std::vector<TPendingMove> ParseMoves(const std::string &text)
{
    std::vector<TPendingMove> moves;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a trailing newline is still read, and start then moves past the end
        // and stops the loop.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        // An empty source (tab at 0) is skipped; everything after the first tab is the destination
        // and may be empty. Example: "a\tb\nc\t" gives {a,b} and {c,""}, the second a deletion.
        if (tab == std::string::npos || tab == 0)
            continue; // a line cut short by a crash before the rename cannot exist; skip anything odd
        moves.push_back({ line.substr(0, tab), line.substr(tab + 1) });
    }
    return moves;
}

// The line of one move that ParseMoves reads back; an empty destination deletes.
std::string MoveLine(const std::string &source, const std::string &dest)
{
    return source + "\t" + dest + "\n";
}

struct Token {
    uint32_t access;
};

// One set of enabled privileges serves the whole process; a token only records the access it was
// opened with, so enabling through any token enables for every caller.
struct Privileges {
    std::mutex lock;
    std::map<TTokenHandle, Token> tokens;
    TTokenHandle next = 1;
    std::set<std::string> enabled; // upper-case privilege names
};

Privileges &Process()
{
    static Privileges p;
    return p;
}

// A name's position here plus 19 is its LUID's LowPart, so the order is part of the interface:
// SeShutdownPrivilege is 19 and SeDebugPrivilege is 22.
const char *const KnownPrivileges[] = { "SeShutdownPrivilege", "SeBackupPrivilege", "SeRestorePrivilege",
    "SeDebugPrivilege", "SeSystemtimePrivilege" };

bool ReplaceNow(const std::string &source, const std::string &dest)
{
    const std::string to = MapPath(dest);
    // Only the mapped destination is checked for being in use; the source is not.
    if (HostFileInUse(to) || HostProgramRunning(to)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    if (std::rename(MapPath(source).c_str(), to.c_str()) != 0) {
        // Every errno other than ENOENT becomes access denied.
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Runs each value of the RunOnce key under root and records each command in report as done or
// failed.
void RunOnceOf(HKEY root, TBootReport &report)
{
    const std::string key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    TRegistry reg;
    reg.SetRootKey(root);
    if (!reg.OpenKey(key, false))
        return;
    TStringList names;
    // All names are collected before any is deleted, so the deletions below do not disturb the
    // walk.
    reg.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        const std::string name = names.Strings(i);
        const std::string command = reg.ReadString(name);
        // Removed before it runs, so that a command that restarts the
        // machine itself is not run again.
        reg.DeleteValue(name);
        const TCommandLine parsed = ParseCommandLine(command);
        bool started = false;
        if (SameText(ExtractFileExt(parsed.Program), ".bat")) {
            // A batch file counts as started when WinExec answers above 31 and is not waited for;
            // any other program is waited for before the next command.
            started = WinExec(command, SW_HIDE) > 31;
        } else {
            const int64_t pid = StartProgram(parsed.Program, parsed.Arguments);
            if (pid >= 0) {
                WaitForProgram(pid);
                started = true;
            }
        }
        (started ? report.Done : report.Failed).push_back("run " + command);
    }
}

} // namespace

// ---- Ending the session ---------------------------------------------------------

bool ExitWindowsEx(uint32_t flags, uint32_t)
{
    // The second argument is ignored. The check reads the process-wide set, so the caller must
    // first enable the privilege with SE_PRIVILEGE_ENABLED.
    if (!PrivilegeEnabled(SE_SHUTDOWN_NAME)) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return false;
    }
    if (RestartRefused()) {
        SetLastError(ERROR_SHUTDOWN_IN_PROGRESS);
        return false;
    }
    // What the session changed in the registry must survive the restart.
    try {
        // The registry is saved before the request is written, so a failed save leaves no request
        // behind.
        FlushRegistry();
    } catch (const Exception &) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    TFileLock lock(LockFile(), true);
    // The request is the flags as decimal text and replaces any earlier request.
    WriteFileAtomic(RequestFile(), std::to_string(flags) + "\n");
    return true;
}

int64_t PendingRestart()
{
    TFileLock lock(LockFile(), false);
    const std::string text = Trim(ReadIfAny(RequestFile()));
    // -1 stands for no file, an empty file or text that is not a number.
    return text.empty() ? -1 : StrToInt64Def(text, -1);
}

void ClearPendingRestart()
{
    TFileLock lock(LockFile(), true);
    std::remove(RequestFile().c_str());
}

// ---- Privileges --------------------------------------------------------------------

bool OpenProcessToken(uint32_t desiredAccess, TTokenHandle &token)
{
    Privileges &p = Process();
    std::lock_guard guard(p.lock);
    // Handles start at 1, count up and are never reused; opening always succeeds.
    token = p.next++;
    p.tokens[token] = Token { desiredAccess };
    return true;
}

bool LookupPrivilegeValue(const std::string &name, LUID &luid)
{
    for (size_t i = 0; i < std::size(KnownPrivileges); ++i) {
        if (SameText(name, KnownPrivileges[i])) {
            luid.LowPart = static_cast<uint32_t>(i + 19);
            luid.HighPart = 0;
            return true;
        }
    }
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return false;
}

bool AdjustTokenPrivileges(TTokenHandle token, const std::vector<TOKEN_PRIVILEGE> &privileges)
{
    Privileges &p = Process();
    std::lock_guard guard(p.lock);
    const auto found = p.tokens.find(token);
    if (found == p.tokens.end() || !(found->second.access & TOKEN_ADJUST_PRIVILEGES)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    for (const TOKEN_PRIVILEGE &privilege : privileges) {
        // The subtraction is unsigned, so a LowPart below 19 wraps to a huge index and is refused
        // by the bound check.
        const uint32_t index = privilege.Luid.LowPart - 19;
        if (privilege.Luid.HighPart != 0 || index >= std::size(KnownPrivileges)) {
            // Entries before the refused one stay applied.
            SetLastError(ERROR_NOT_ALL_ASSIGNED);
            return false;
        }
        const std::string name = UpperCase(KnownPrivileges[index]);
        if (privilege.Attributes & SE_PRIVILEGE_ENABLED)
            p.enabled.insert(name);
        else
            p.enabled.erase(name);
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool CloseHandle(TTokenHandle token)
{
    Privileges &p = Process();
    std::lock_guard guard(p.lock);
    // False for a handle that is unknown or already closed.
    return p.tokens.erase(token) == 1;
}

bool PrivilegeEnabled(const std::string &name)
{
    Privileges &p = Process();
    std::lock_guard guard(p.lock);
    return p.enabled.count(UpperCase(name)) != 0;
}

// ---- Moving files --------------------------------------------------------------------

bool MoveFileEx(const std::string &existingFileName, const std::string &newFileName, uint32_t flags)
{
    if (existingFileName.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A delayed move is only recorded, even when the source does not exist; nothing is checked
    // until the restart.
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        if (DelayedMovesRefused()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        try {
            TFileLock lock(LockFile(), true);
            std::string text = ReadIfAny(MovesFile());
            text += MoveLine(existingFileName, newFileName);
            // Reading, appending and replacing under the exclusive lock keeps two programs that
            // append at once from losing each other's lines.
            WriteFileAtomic(MovesFile(), text);
        } catch (const Exception &) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        return true;
    }
    // An empty new name without a delay deletes at once, unless the file is in use.
    if (newFileName.empty()) {
        if (const std::string host = MapPath(existingFileName); HostFileInUse(host) || HostProgramRunning(host)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
        return DeleteFile(existingFileName);
    }
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && Exists(MapPath(newFileName))) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    return ReplaceNow(existingFileName, newFileName);
}

std::vector<TPendingMove> PendingMoves()
{
    TFileLock lock(LockFile(), false);
    return ParseMoves(ReadIfAny(MovesFile()));
}

std::vector<TPendingMove> FailedMovesAtRestart()
{
    TFileLock lock(LockFile(), false);
    return ParseMoves(ReadIfAny(FailedMovesFile()));
}

std::vector<std::string> CancelPendingMoves(const std::string &newFileName)
{
    // No list, nothing to take back: no lock either, nor a folder made.
    if (!Exists(Machine().Root() + "/restart/pending-moves"))
        return {};
    // A list that cannot be read or rewritten takes nothing back either, as
    // MoveFileEx answers FALSE for it: the moves stay as they were recorded.
    try {
        TFileLock lock(LockFile(), true);
        const std::string target = MapPath(newFileName);
        std::vector<std::string> sources;
        std::string kept;
        for (const TPendingMove &move : ParseMoves(ReadIfAny(MovesFile()))) {
            // Mapped paths are compared, so two spellings of one target match; deletions, with an
            // empty Dest, are never taken back.
            if (!move.Dest.empty() && MapPath(move.Dest) == target)
                sources.push_back(move.Source);
            else
                kept += MoveLine(move.Source, move.Dest);
        }
        // The list is rewritten only when a move was taken out, and it is left empty when all
        // were.
        if (!sources.empty())
            WriteFileAtomic(MovesFile(), kept);
        return sources;
    } catch (const Exception &) {
        return {};
    }
}

// ---- Restarting -------------------------------------------------------------------

TBootReport RestartMachine()
{
    TBootReport report;
    ClearFilesInUse(); // every program of the old session has ended
    try {
        FlushRegistry(); // and has saved its changes
    } catch (const Exception &) {
        // the last saved state is what the new session finds
    }

    std::vector<TPendingMove> moves;
    {
        // The list is removed while the lock is held, so moves recorded from here on start a fresh
        // list for the next restart.
        TFileLock lock(LockFile(), true);
        moves = ParseMoves(ReadIfAny(MovesFile()));
        std::remove(MovesFile().c_str());
    }
    std::string failed; // in the pending list's form
    // Reports each move and collects the failures in the pending list's form, which
    // FailedMovesAtRestart reads back with ParseMoves.
    const auto carryOut = [&](const std::string &source, const std::string &dest, bool remove) {
        const bool ok = remove ? DeleteFile(source) : ReplaceNow(source, dest);
        (ok ? report.Done : report.Failed).push_back(remove ? "delete " + source : "move " + source + " " + dest);
        if (!ok)
            failed += MoveLine(source, remove ? std::string() : dest);
    };
    for (const TPendingMove &move : moves)
        carryOut(move.Source, move.Dest, move.Dest.empty());

    // Each [Rename] entry is destination=source, and a destination of NUL deletes:
    // "NUL=C:\old.dll" deletes C:\old.dll.
    const std::string wininit = IncludeTrailingBackslash(GetWindowsDirectory()) + "WININIT.INI";
    if (FileExists(wininit)) {
        TStringList lines;
        {
            TIniFile ini(wininit);
            ini.ReadSectionValues("Rename", lines);
        }
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string line = lines.Strings(i);
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string dest = line.substr(0, eq);
            carryOut(line.substr(eq + 1), dest, SameText(dest, "NUL"));
        }
        // The file is renamed to .BAK so that its renames are not carried out again; the result of
        // the rename is not checked.
        ReplaceNow(wininit, ChangeFileExt(wininit, ".BAK"));
    }
    {
        TFileLock lock(LockFile(), true);
        // The failed list holds only this restart's failures and replaces the earlier list.
        if (failed.empty())
            std::remove(FailedMovesFile().c_str());
        else
            WriteFileAtomic(FailedMovesFile(), failed);
    }
    ClearPendingRestart();

    // RunOnce commands run after all the moves, the machine's before the user's.
    RunOnceOf(HKEY_LOCAL_MACHINE, report);
    RunOnceOf(HKEY_CURRENT_USER, report);
    return report;
}
