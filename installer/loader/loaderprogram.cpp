// The loading program of the self-extracting setup ("setup.exe"). Started by
// the user, it finds the setup archive setup.1 (inside its own file, behind
// the trailer's offsets, or beside it in the distribution folder), unpacks
// the setup program and its presetup files into a fresh folder in the
// machine's temporary folder, starts the setup program there and passes its
// exit status on. "setup.exe *TODISK" asks for the floppy transfer instead.
//
// Everything is checked before the first byte is written: the trailer, the
// archive's head and headers, that every file's data lies inside the setup.1
// copy. Data that turns out damaged while it is unpacked takes the whole new
// folder with it. Whatever stops it is said in a message box that names the
// file, and on standard error.

#include "installer/loader/loaderprogram.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "installer/loader/setuparchive.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/machine.h"
#include "platform/system/registry.h"
#include "platform/system/process.h"
#include "platform/system/windows.h"
#include "platform/ui/forms.h"
#include "platform/ui/services.h"

namespace
{

constexpr const char *FolderPrefix = "kvl";

// A loader's folder is held, with a shared lock on the folder itself, by the
// loader and by the setup it starts (which inherits the descriptor) for as
// long as either runs.
int HoldFolder(const std::string &folder)
{
    const int fd = ::open(MapPath(folder).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
        ::flock(fd, LOCK_SH);
    return fd;
}

// The RunOnce commands of the machine: a setup waiting for a restart is
// resumed from its loader's folder.
std::string RunOnceCommands()
{
    std::string commands;
    for (HKEY root : { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER }) {
        TRegistry registry;
        registry.SetRootKey(root);
        if (!registry.OpenKeyReadOnly("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"))
            continue;
        TStringList names;
        registry.GetValueNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            try {
                commands += UpperCase(registry.ReadString(names.Strings(i))) + "\n";
            } catch (const Exception &) {
                // a value of another kind is no command
            }
        }
    }
    return commands;
}

// Removes what loaders left in the temporary folder when their setup was
// killed or the machine went down: each folder of theirs that no running
// loader or setup holds and no restart is to resume a setup from.
void RemoveAbandonedFolders(const std::string &temp)
{
    std::error_code error;
    std::string commands;
    bool commandsRead = false;
    for (const auto &entry : std::filesystem::directory_iterator(MapPath(temp), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 3 || !SameText(name.substr(0, 3), FolderPrefix) || entry.is_symlink(error)
            || !entry.is_directory(error))
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            continue;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (!held) {
            if (!commandsRead) {
                commands = RunOnceCommands();
                commandsRead = true;
            }
            if (commands.find(UpperCase(temp + name)) == std::string::npos)
                std::filesystem::remove_all(entry.path(), error);
        }
        ::close(fd);
    }
}

// A fresh folder of the machine's temporary folder, held by this process.
std::string MakeLoaderFolder(const std::string &self)
{
    const std::string temp = GetTempPath();
    if (!ForceDirectories(ExcludeTrailingBackslash(temp)))
        throw ELoader(Format(MsgLoaderNoFolder, temp, self));
    RemoveAbandonedFolders(temp);
    for (unsigned n = 0; n < 10000; ++n) {
        const std::string folder
            = temp + FolderPrefix + IntToHex(static_cast<int64_t>(getpid()), 4) + IntToStr(static_cast<int>(n));
        if (CreateDir(folder)) {
            HoldFolder(folder);
            return folder;
        }
    }
    throw ELoader(Format(MsgLoaderNoFolder, temp, self));
}

// What the setup program is told: the distribution folder, the
// self-extracting file, the floppy transfer, and to clean up this folder.
std::vector<std::string> SetupArguments(const std::string &self, const TSetupArchive &archive, bool toDisk)
{
    std::vector<std::string> arguments { "-s" + ExcludeTrailingBackslash(ExtractFileDir(self)) };
    if (archive.selfExtracting)
        arguments.push_back("-e" + ExtractFileName(self));
    if (toDisk)
        arguments.push_back("-f");
    arguments.push_back("-c");
    return arguments;
}

// The loader's own file, as the machine names it: C:\...\setup.exe.
std::string SelfPath()
{
    std::error_code error;
    const std::string host = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        throw ELoader(MsgLoaderNoSelf);
    return Machine().WindowsPath(host);
}

int Run(const std::string &self, int argc, char **argv)
{
    std::error_code error;
    const bool toDisk = argc > 1 && SameText(argv[1], "*TODISK");

    const TSetupArchive archive = FindSetupArchive(self);
    TFileStream stream(archive.path, fmOpenRead | fmShareDenyNone);
    const std::vector<TKvraStoredHeader> headers = ReadSetupHeaders(stream, archive);

    const std::string folder = MakeLoaderFolder(self);
    try {
        TKvraInflater inflater;
        for (const TKvraStoredHeader &header : headers)
            ExtractSetupFile(stream, archive, header, inflater, folder);
    } catch (...) {
        std::filesystem::remove_all(MapPath(folder), error);
        throw;
    }
    // The setup program is the first file of setup.1.
    const std::string program = IncludeTrailingBackslash(folder) + StoredNamePart(headers.front().FileName);
    const int64_t process = StartProgram(program, SetupArguments(self, archive, toDisk));
    if (process < 0)
        throw ELoader(Format(MsgLoaderCannotStart, program));
    return WaitForProgram(process);
}

// Said where the user looks: a message box (the setup's own people have no
// terminal), and standard error for a script that started it.
void Report(const std::string &message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    Application->Initialize();
    MessageBoxExA(nullptr, message + ".", "Instalación", MB_OK | MB_ICONERROR, LANG_SPANISH);
    ShutdownApplication();
}

} // namespace

int LoaderMain(int argc, char **argv)
{
    // Every message names the file as the user knows it, not the host's path.
    std::string self = "setup.exe";
    try {
        self = SelfPath();
        return Run(self, argc, argv);
    } catch (const ELoader &e) {
        Report(e.Message());
    } catch (const Exception &e) {
        // Any other fault (an unreadable file, no memory) still names the file.
        Report(Format(MsgLoaderDamaged, self) + " (" + e.Message() + ")");
    } catch (const std::exception &e) {
        Report(Format(MsgLoaderDamaged, self) + " (" + e.what() + ")");
    }
    return 1;
}
