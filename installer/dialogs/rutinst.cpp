/*
 * Registry helpers for setup. They find a product's earlier installation through its Uninstall key
 * under HKEY_LOCAL_MACHINE, lower the shared-DLL use count of a file, and tidy the list of
 * installed files kept under the current product's Uninstall key. CompactUninstallList calls
 * ReleaseSharedDll once for each duplicate path it drops.
 */
#include "installer/dialogs/rutinst.h"

#include <cstdint>

#include "installer/engine/cmp_TInstall/cmp_TInstall.h"
#include "installer/engine/cmp_TInstallInformation/cmp_TInstallInformation.h"
#include "installer/engine/routines/routines_API.h"
#include "installer/engine/routines/routines_Registry.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/registry.h"

namespace
{
constexpr const char *UninstallKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char *SharedDllsKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr int Missing = static_cast<int>(0x80000001u); // no count is ever this
} // namespace

bool InstalledBefore(const std::string &productName)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    return registry.KeyExists(UninstallKey + productName);
}

std::string InstalledFolder(const std::string &productName)
{
    // "<uninstaller> <product>", unquoted.
    std::string line = RegReadString(rkLocalMachine, UninstallKey + productName, "UninstallString", "");
    if (line.size() > productName.size() && SameText(line.substr(line.size() - productName.size()), productName))
        line = TrimRight(line.substr(0, line.size() - productName.size()));
    return line.empty() ? std::string() : ExcludeTrailingBackslash(ExtractFileDir(line));
}

void ReleaseSharedDll(std::string path)
{
    int count = Missing;
    // The count is looked up first under the short form of the path. When it is found there, that
    // form is also the value name that is written or deleted below.
    const std::string shortPath = ShortPathName(path);
    if (!shortPath.empty())
        count = RegReadInteger(rkLocalMachine, SharedDllsKey, shortPath, Missing);
    if (count != Missing)
        path = shortPath;
    else
        count = RegReadInteger(rkLocalMachine, SharedDllsKey, path, Missing);
    // A count of 1 drops to 0 and the value is deleted; a count of 3 is written back as 2.
    if (count != Missing)
        --count;
    if (count < 1)
        RegDeleteValue(rkLocalMachine, SharedDllsKey, path);
    else
        RegWriteInteger(rkLocalMachine, SharedDllsKey, path, count);
}

void CompactUninstallList()
{
    TCustomInstall *install = CurrentInstallComponent();
    if (!install)
        return;
    TRegistry registry;
    TStringList names, paths;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(UninstallKey + install->Information()->ProductName() + "\\Files", false))
        return;
    // Entries is deleted first so that every value name read next belongs to a file.
    registry.DeleteValue("Entries");
    registry.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i)
        paths.Add(registry.ReadString(names.Strings(i)));
    // Paths that differ only in case are different files here; ordering them
    // case-sensitively within their case-insensitive place keeps every exact
    // duplicate next to its twin, so none is missed.
    paths.CustomSort([](TStringList *list, int a, int b) {
        const int order = CompareText(list->Strings(a), list->Strings(b));
        return order != 0 ? order : CompareStr(list->Strings(a), list->Strings(b));
    });
    // Only adjacent equal strings are merged, and i advances only past a pair that differs. Three
    // copies therefore collapse to one, with two releases.
    for (int i = 0; i + 1 < paths.Count();) {
        if (paths.Strings(i) == paths.Strings(i + 1)) {
            ReleaseSharedDll(paths.Strings(i + 1));
            paths.Delete(i + 1);
        } else {
            ++i;
        }
    }
    // All old values are deleted before the list is rewritten, so no stale value survives. Sorted
    // "A", "a", "a" is written as File1 = "A" and File2 = "a", with Entries = "2".
    for (int i = 0; i < names.Count(); ++i)
        registry.DeleteValue(names.Strings(i));
    registry.WriteString("Entries", IntToStr(paths.Count()));
    for (int i = 0; i < paths.Count(); ++i)
        registry.WriteString("File" + IntToStr(i + 1), paths.Strings(i));
}
