/*
 * Keeps one registry entry for each setup program under the log root in HKEY_LOCAL_MACHINE, and
 * finds that entry again by the program file's date and size rather than by its path. Open must
 * run first because it sets key_, which every other method reads. Remove clears key_. While key_
 * is empty, the unfinished-list methods throw IEInstall and the language methods do nothing or
 * return the fallback. The unfinished list is a subkey of values whose data is the kind,
 * optionally followed by ';' and a folder.
 */
#include "installer/engine/cmp_TInstall/installlog.h"

#include <cmath>

#include "installer/engine/exceptions/exceptions_Kelvara.h"
#include "installer/engine/routines/routines_Registry.h"
#include "installer/engine/routines/routines_Strings.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"
#include "platform/system/registry.h"

namespace
{

// TDateTime counts days, so 1e-7 days is about 0.0086 seconds. Two dates match only when they are
// the same file timestamp, allowing for float rounding.
constexpr double SameDate = 1e-7; // days: well below the file date's two seconds

// The registry's answer when the program's entry cannot be kept there.
constexpr const char *NoRegistryAccess = "El instalador no puede acceder al registro de Windows - Es posible "
                                         "que el usuario actual no tenga permisos "
                                         "suficientes";

struct TMatch {
    bool Found = false;
    std::string Name;
};

} // namespace

std::string TInstallLog::Open(const TInstallLogRun &run, bool create)
{
    // Cleared first so that every early return below reports no entry rather than one left from an
    // earlier Open.
    key_.clear();
    const int age = FileAge(run.ProgramPath);
    const int64_t size = FileSize(run.ProgramPath);
    // Without the program's date or size there is nothing to match an entry by, so no entry is
    // opened or created.
    if (age == -1 || size < 0)
        return key_;
    const TDateTime date = FileDateToDateTime(age);
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Opening with create set makes the log root if it is missing. If that fails, for example
        // without write access, key_ stays empty.
        if (!reg.OpenKey(InstallLogRoot, true))
            return key_;
        TStringList names;
        reg.GetKeyNames(names);
        // Every existing subkey is a candidate. A subkey that can't be opened, has no Path, or
        // whose values don't read as the expected types is skipped, and the search goes on.
        for (int i = 0; i < names.Count(); ++i) {
            TRegistry entry;
            entry.SetRootKey(HKEY_LOCAL_MACHINE);
            if (!entry.OpenKey(AddTrailingBackslash(InstallLogRoot) + names[i], false))
                continue;
            TDateTime created;
            int storedSize;
            try {
                if (!entry.ValueExists("Path"))
                    continue;
                entry.ReadString("Path");
                created = entry.ReadFloat("CreationDate");
                storedSize = entry.ReadInteger("Size");
            } catch (const ERegistryException &) {
                continue;
            }
            // A match needs both the same creation date within SameDate and the same size. A moved
            // or renamed program therefore keeps its entry, and Path is rewritten to where it runs
            // now. The first match wins.
            if (std::fabs(date - created) < SameDate && storedSize == static_cast<int>(size)) {
                entry.WriteFloat("LastRunDate", run.RunStart);
                entry.WriteString("Path", run.ProgramPath);
                key_ = AddTrailingBackslash(InstallLogRoot) + names[i];
                return key_;
            }
        }
        // Without create, a miss reports no entry and writes nothing.
        if (!create)
            return key_;
        std::string name;
        // Picks the lowest free Install<n>, comparing names without case as the registry does. For
        // example, with Install0 and Install2 present, n=0 is taken and n=1 is chosen.
        for (int n = 0;; ++n) {
            name = Format("Install%d", n);
            bool taken = false;
            for (int i = 0; i < names.Count() && !taken; ++i)
                taken = SameText(names[i], name);
            if (!taken)
                break;
        }
        const std::string path = AddTrailingBackslash(InstallLogRoot) + name;
        TRegistry entry;
        entry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!entry.OpenKey(path, true))
            return key_;
        // CreationDate and Size are written so that a later Open can match this entry. SelfExtract
        // is written only for a run started that way.
        entry.WriteString("Path", run.ProgramPath);
        entry.WriteFloat("LastRunDate", run.RunStart);
        entry.WriteFloat("CreationDate", date);
        entry.WriteInteger("Size", static_cast<int>(size));
        if (run.SelfExtract)
            entry.WriteString("SelfExtract", AddTrailingBackslash(run.SourceDir) + run.SelfExtractFile);
        key_ = path;
    } catch (const ERegistryException &) {
        key_.clear();
    }
    return key_;
}

void TInstallLog::Remove()
{
    if (key_.empty())
        return;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKey(key_, false)) {
            TStringList names;
            reg.GetKeyNames(names);
            // Each subkey of the entry may name a downloaded archive in LocalFile. That file is
            // deleted before the subkey itself.
            for (int i = 0; i < names.Count(); ++i) {
                const std::string sub = AddTrailingBackslash(key_) + names[i];
                const std::string localFile = Trim(RegReadString(rkLocalMachine, sub, "LocalFile", ""));
                if (!localFile.empty())
                    DeleteFile(localFile);
                reg.DeleteKey(sub);
            }
        }
        reg.CloseKey();
        reg.DeleteKey(key_);
        // Walks up from the log root to its parent and deletes each one only while it has no
        // subkeys. The first key that is still in use, or can't be opened, stops the walk, so the
        // parent is never deleted while the log root remains.
        for (const char *parent : { InstallLogRoot, "\\Software\\Kelvara" }) {
            if (!reg.OpenKey(parent, false) || reg.HasSubKeys())
                break;
            reg.CloseKey();
            reg.DeleteKey(parent);
        }
    } catch (const Exception &) {
        // Deleting the log never stops a run.
    }
    // Cleared even when deletion failed, so later calls see no entry.
    key_.clear();
}

void TInstallLog::RequireKey() const
{
    if (key_.empty())
        throw IEInstall(NoRegistryAccess);
}

void TInstallLog::ClearUnfinishedList()
{
    RequireKey();
    // Deletes the whole Unfinished subkey with all its values; the entry itself stays.
    RegDeleteKeyTree(rkLocalMachine, AddTrailingBackslash(key_) + "Unfinished");
}

void TInstallLog::AddUnfinished(const std::string &name, int kind, const std::string &where)
{
    RequireKey();
    // The counter counts calls made in this run and is reset only by StartRun. Adding the same
    // name twice counts twice but leaves a single registry value.
    ++filesInUse_;
    // The data is the kind alone or kind;where. For example, kind 0 with where C:\App stores
    // "0;C:\App", which ReadUnfinishedList returns as "name;0;C:\App".
    RegWriteString(rkLocalMachine, AddTrailingBackslash(key_) + "Unfinished", name,
        IntToStr(kind) + (where.empty() ? "" : ";" + where));
}

void TInstallLog::ReadUnfinishedList(TStrings &list)
{
    // Cleared before the key check, so a throw from RequireKey still leaves the caller's list
    // empty.
    list.Clear();
    RequireKey();
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(AddTrailingBackslash(key_) + "Unfinished", false))
            return;
        TStringList names;
        reg.GetValueNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            try {
                list.Add(names[i] + ";" + reg.ReadString(names[i]));
            } catch (const ERegistryException &) {
                // a value of another type is no entry of the list
            }
        }
    } catch (const ERegistryException &) {
        // an unreadable registry leaves the list empty
    }
}

void TInstallLog::SaveLanguage(int language)
{
    // Without an entry the language is simply not saved, and no error is raised.
    if (!key_.empty())
        RegWriteInteger(rkLocalMachine, key_, "Language", language);
}

int TInstallLog::LoadLanguage(int fallback) const
{
    if (key_.empty())
        return fallback;
    return RegReadInteger(rkLocalMachine, key_, "Language", fallback);
}
