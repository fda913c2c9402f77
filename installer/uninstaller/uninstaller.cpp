#include "installer/uninstaller/uninstaller.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "calculator/zrutinas.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/machine.h"
#include "platform/system/registry.h"
#include "platform/ui/forms.h"
#include "platform/ui/services.h"

namespace
{

constexpr const char *UninstallKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char *SharedDllsKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// True when another product still uses the file: its count stays above 0.
bool StillShared(const std::string &path)
{
    TRegistry shared;
    shared.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!shared.OpenKey(SharedDllsKey, false) || !shared.ValueExists(path))
        return false;
    const int count = shared.ReadInteger(path) - 1;
    if (count > 0) {
        shared.WriteInteger(path, count);
        return true;
    }
    shared.DeleteValue(path);
    return false;
}

// The shell's own folders (desktop, Start menu, Programs ...) and the roots
// of the folders they hold stay even when the product leaves them empty.
std::set<std::string> ShellFolders()
{
    std::set<std::string> folders;
    for (HKEY root : { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE }) {
        TRegistry registry;
        registry.SetRootKey(root);
        if (!registry.OpenKeyReadOnly(
                "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
            continue;
        TStringList names;
        registry.GetValueNames(names);
        for (int i = 0; i < names.Count(); ++i)
            for (std::string folder = registry.ReadString(names.Strings(i)); folder.size() > 3;
                 folder = ExtractFileDir(folder))
                folders.insert(UpperCase(ExcludeTrailingBackslash(folder)));
    }
    return folders;
}

bool Installed(const std::string &product)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    return !product.empty() && registry.KeyExists(UninstallKey + product);
}

// The uninstaller the key names: the program of its UninstallString, which
// is followed by a blank and the product's name (the line quotes nothing).
std::string RecordedUninstaller(TRegistry &registry, const std::string &key, const std::string &product)
{
    if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists("UninstallString"))
        return {};
    std::string line = registry.ReadString("UninstallString");
    registry.CloseKey();
    if (line.size() > product.size() + 1 && SameText(line.substr(line.size() - product.size()), product))
        line = TrimRight(line.substr(0, line.size() - product.size()));
    return line;
}

// Writes a list of the key as the setup writes one: "Entries" and File1..FileN.
void WriteList(TRegistry &registry, const std::string &list, const std::vector<std::string> &paths)
{
    registry.DeleteKey(list);
    if (paths.empty() || !registry.OpenKey(list, true))
        return;
    for (size_t i = 0; i < paths.size(); ++i)
        registry.WriteString("File" + IntToStr(static_cast<int>(i) + 1), paths[i]);
    registry.WriteString("Entries", IntToStr(static_cast<int>(paths.size())));
    registry.CloseKey();
}

// The values of a list, "Entries" aside.
std::vector<std::string> ReadList(TRegistry &registry, const std::string &list)
{
    std::vector<std::string> paths;
    if (!registry.OpenKeyReadOnly(list))
        return paths;
    TStringList names;
    registry.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i)
        if (!SameText(names.Strings(i), "Entries"))
            if (const std::string path = registry.ReadString(names.Strings(i)); !path.empty())
                paths.push_back(path);
    registry.CloseKey();
    return paths;
}

// The removal itself; answers the files that stay, the uninstaller among
// them. When anything stays, the key stays too, listing what is left, so
// that the uninstaller can be run again to finish the job.
std::vector<std::string> RemoveProduct(const std::string &product)
{
    const std::string key = UninstallKey + product;
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    const std::string uninstaller = RecordedUninstaller(registry, key, product);
    const auto isUninstaller
        = [&](const std::string &path) { return !uninstaller.empty() && MapPath(path) == MapPath(uninstaller); };
    std::vector<std::string> left;
    int lists = 0;
    for (;; ++lists) {
        const std::string list = key + "\\Files" + (lists ? IntToStr(lists) : std::string());
        if (!registry.KeyExists(list))
            break;
        for (const std::string &path : ReadList(registry, list)) {
            if (isUninstaller(path) || StillShared(path))
                continue; // the uninstaller goes last, once nothing else stays
            if (FileExists(path) && !DeleteFile(path))
                left.push_back(path);
        }
    }
    // The uninstaller goes too once nothing else stays; the system lets a
    // running program's file be removed.
    if (!uninstaller.empty() && FileExists(uninstaller) && (!left.empty() || !DeleteFile(uninstaller)))
        left.push_back(uninstaller);
    // Only the folders the setup made, deepest first so that a folder
    // emptied by its sub-folder goes too, and the product's own folder when
    // it is left empty: a folder the user had before stays.
    std::vector<std::string> folders = ReadList(registry, key + "\\Folders");
    if (!uninstaller.empty())
        folders.push_back(ExtractFileDir(uninstaller));
    std::sort(folders.begin(), folders.end(),
        [](const std::string &a, const std::string &b) {
            return a.size() != b.size() ? a.size() > b.size() : UpperCase(a) < UpperCase(b);
        });
    folders.erase(std::unique(folders.begin(), folders.end(),
                      [](const std::string &a, const std::string &b) { return SameText(a, b); }),
        folders.end());
    const std::set<std::string> keep = ShellFolders();
    std::vector<std::string> foldersLeft;
    for (const std::string &folder : folders)
        if (folder.size() > 3 && !keep.count(UpperCase(ExcludeTrailingBackslash(folder))) && DirectoryExists(folder)
            && !RemoveDir(folder))
            foldersLeft.push_back(folder);
    if (left.empty()) {
        registry.DeleteKey(key);
        return left;
    }
    for (int n = 1; n < lists; ++n)
        registry.DeleteKey(key + "\\Files" + IntToStr(n));
    WriteList(registry, key + "\\Files", left);
    std::reverse(foldersLeft.begin(), foldersLeft.end());
    WriteList(registry, key + "\\Folders", foldersLeft);
    return left;
}

} // namespace

std::string StartUninstaller(int argc, char **argv)
{
    MapPathsThroughMachine();
    Application->Initialize();
    std::string product;
    for (int i = 1; i < argc; ++i)
        product += (i > 1 ? " " : "") + std::string(argv[i]);
    return product;
}

int RunUninstaller(const std::string &product)
{
    if (!Installed(product)) {
        SetupRoutines::ShowMessageBox(
            "El producto \"" + product + "\" no está instalado en este equipo", MB_ICONERROR, MB_OK);
        return 1;
    }
    if (!SetupRoutines::ConfirmContinue("Se eliminará " + product
            + " de este equipo: sus archivos, sus accesos directos y sus datos en el registro de Windows."))
        return 2;
    std::vector<std::string> left;
    try {
        left = RemoveProduct(product);
    } catch (const Exception &e) {
        SetupRoutines::ShowMessageBox("No se pudo desinstalar " + product + ": " + e.Message(), MB_ICONERROR, MB_OK);
        return 1;
    }
    if (!left.empty()) {
        std::string text = product + " no se desinstaló del todo. No se pudieron eliminar estos archivos:\n";
        for (const std::string &path : left)
            text += "\n" + path;
        SetupRoutines::ShowMessageBox(
            text + "\n\nCuando ya no estén en uso, desinstale " + product + " otra vez para terminar", MB_ICONERROR,
            MB_OK);
        return 1;
    }
    SetupRoutines::ShowMessageBox(product + " se ha eliminado de este equipo", MB_ICONINFORMATION, MB_OK);
    return 0;
}
