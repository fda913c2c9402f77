// Files written over files that exist: in use (replaced at the restart),
// self-registering servers, and a setup killed half-way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <thread>

#include "installer/engine/cmp_TInstall/installlog.h"
#include "platform/rtl/strings.h"
#include "platform/system/process.h"
#include "platform/system/restart.h"
#include "platform/ui/testing.h"
#include "tests/installer/engine/install_support.h"

namespace fs = std::filesystem;
using namespace install_test;
using ::testing::HasSubstr;

namespace
{

const std::string RunOnceKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const std::string FilesKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tabulo\\Files";

std::vector<std::string> Listed()
{
    std::vector<std::string> result;
    const int entries = StrToIntDef(RegString(FilesKey, "Entries"), 0);
    for (int i = 1; i <= entries; ++i)
        result.push_back(RegString(FilesKey, "File" + std::to_string(i)));
    return result;
}

std::vector<std::string> FolderNames(const std::string &hostFolder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(hostFolder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Replace : public SmallProduct
{
protected:
    void InstallOnce()
    {
        ScriptedMessageBoxes boxes;
        auto form = LoadForm(Resource());
        Run(InstallOf(form.get()));
        ASSERT_EQ(boxes.Count(), 0) << boxes.Last().Text;
    }

    // Installs the built product with File1 registered as an ActiveX server, in a child
    // process; answers the last message shown, or "no box".
    std::string InstallFile1AsServer()
    {
        return InChild([&] {
            ScriptedMessageBoxes boxes;
            auto form = LoadForm(Resource());
            static_cast<TCustomInstallFile *>(form->FindComponent("File1"))->SetActiveX(true);
            Run(InstallOf(form.get()));
            return boxes.Count() ? boxes.Last().Text : std::string("no box");
        });
    }
};

TEST_F(Replace, FileInUseWaitsUnderANumberedNameAndTakesItsPlaceAtTheRestart)
{
    Build();
    InstallOnce();
    const std::string prog = files_[0].second, datos = files_[1].second;
    Put(Host(Installed("PROG.1")), "someone else's"); // the first number is taken
    Build(" v2");
    SetFileInUse(Installed("PROG.EXE"), true);

    const std::string result = InChild([&] {
        ScriptedMessageBoxes boxes;
        auto form = LoadForm(Resource());
        TCustomInstall *install = InstallOf(form.get());
        std::vector<std::string> order;
        install->OnReplacing = [&](TCustomInstallFile *f) { order.push_back("replacing " + f->DestName()); };
        install->OnBeforeRunFile = [](TCustomInstall *, TCustomInstallFile *, bool &) {};
        Run(install);
        auto *file = static_cast<TCustomInstallFile *>(form->FindComponent("File1"));
        return (boxes.Count() ? boxes.Last().Text + " | " : std::string()) + file->DestName() + " "
            + file->PendingName() + (file->ReplacedAtRestart() ? " restart " : " now ") + order.front();
    });
    EXPECT_EQ(result, "PROG.EXE PROG.2 restart replacing PROG.EXE");
    EXPECT_EQ(Slurp(Host(Installed("PROG.EXE"))), prog);
    EXPECT_EQ(Slurp(Host(Installed("PROG.2"))), prog + " v2");
    EXPECT_EQ(Slurp(Host(Installed("PROG.1"))), "someone else's");
    EXPECT_EQ(Slurp(Host(Installed("DATOS.DAT"))), datos + " v2");
    ASSERT_EQ(PendingMoves().size(), 1u);
    EXPECT_EQ(PendingMoves()[0].Source, Installed("PROG.2"));
    EXPECT_EQ(PendingMoves()[0].Dest, Installed("PROG.EXE"));
    EXPECT_EQ(PendingRestart(), EWX_REBOOT);
    // Records name the real file, never the waiting one.
    for (const std::string &path : Listed())
        EXPECT_THAT(path, ::testing::Not(HasSubstr(".2")));

    // The restart puts the file in place; the resume line finishes the run.
    const std::string line = RegString(RunOnceKey, "KelvaraUnfinished");
    ASSERT_NE(line, "<missing>");
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        reg.OpenKey(RunOnceKey, false);
        reg.DeleteValue("KelvaraUnfinished"); // run here, not by starting the test program again
    }
    RestartMachine();
    EXPECT_EQ(Slurp(Host(Installed("PROG.EXE"))), prog + " v2");
    EXPECT_FALSE(fs::exists(Host(Installed("PROG.2"))));

    std::vector<std::string> args = CommandLineToArgv(line);
    args[0] = "setup";
    EXPECT_THAT(args, ::testing::ElementsAre("setup", "-r", "-sC:\\build"));
    SetProgramArguments(args);
    EXPECT_TRUE(RegKeyExists("\\SOFTWARE\\Kelvara\\Install")); // the unfinished list waits there
    ScriptedMessageBoxes boxes;
    {
        auto form = LoadForm(Resource());
        EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Last().Text : "");
        EXPECT_FALSE(InstallOf(form.get())->Running());
    }
    EXPECT_FALSE(RegKeyExists("\\SOFTWARE\\Kelvara\\Install"));
}

std::string RunOnceNames()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    std::string names;
    if (!reg.OpenKeyReadOnly(RunOnceKey))
        return names;
    TStringList list;
    reg.GetValueNames(list);
    for (int i = 0; i < list.Count(); ++i)
        names += list[i] + ";";
    return names;
}

void ClearRunOnce()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    reg.DeleteKey(RunOnceKey);
}

// The new file cannot take its place at the restart (here its waiting copy
// is gone): the resumed setup says so, ends on the bad-install path with a
// failure status, and the product's old file stays as it was.
TEST_F(Replace, AMoveTheRestartCouldNotCarryOutIsToldByTheResumedSetup)
{
    Build();
    InstallOnce();
    const std::string prog = files_[0].second;
    Build(" v2");
    SetFileInUse(Installed("PROG.EXE"), true);
    EXPECT_EQ(InChild([&] {
        ScriptedMessageBoxes boxes;
        auto form = LoadForm(Resource());
        Run(InstallOf(form.get()));
        return boxes.Count() ? boxes.Last().Text : std::string("no box");
    }),
        "no box");
    ClearFaults();
    const std::string line = RegString(RunOnceKey, "KelvaraUnfinished");
    ASSERT_NE(line, "<missing>");
    ClearRunOnce(); // run here, not by starting the test program again
    fs::remove(Host(Installed("PROG.1")));
    EXPECT_EQ(RestartMachine().Failed.size(), 1u);
    EXPECT_EQ(Slurp(Host(Installed("PROG.EXE"))), prog);

    std::vector<std::string> args = CommandLineToArgv(line);
    args[0] = "setup";
    SetProgramArguments(args);
    const std::string resumed = InChild([&] {
        ScriptedMessageBoxes boxes;
        std::vector<std::string> seen;
        auto form = LoadForm(Resource());
        for (int i = 0; i < boxes.Count(); ++i)
            seen.push_back(boxes.Boxes()[static_cast<size_t>(i)].Text);
        seen.push_back("status " + std::to_string(InstallOf(form.get())->ExitStatus()));
        std::string out;
        for (const std::string &item : seen)
            out += item + " | ";
        return out;
    });
    EXPECT_EQ(resumed,
        "C:\\Program Files\\ORVEX\\PROG.EXE could not be replaced when Windows restarted. Close the programs "
        "that use it and run the setup again. | status 1 | ");
    EXPECT_EQ(Slurp(Host(Installed("PROG.EXE"))), prog);
}

// A disk that fills up while a file is installed is told naming that file
// where it was to go.
TEST_F(Replace, AFullDiskNamesTheFileBeingInstalled)
{
    Build();
    TFaultScope faults;
    EXPECT_EQ(InChild([&] {
        ScriptedMessageBoxes boxes;
        auto form = LoadForm(Resource());
        // Full from the moment the file is installed on.
        static_cast<TCustomInstallFile *>(form->FindComponent("File1"))->OnBeforeInstall
            = [](TObject *) { SetDiskSpace(1000); };
        Run(InstallOf(form.get()));
        return boxes.Count() ? boxes.Last().Text : std::string("no box");
    }),
        "The disk is full: C:\\Program Files\\ORVEX\\PROG.EXE cannot be written.");
}

// The records name the folders the setup made, so that the uninstaller
// takes away those and no folder the user had; a folder on a drive the
// machine does not have is not made, and the run fails naming it.
TEST_F(Replace, TheFoldersTheSetupMadeAreRecordedAndADriveIsNeverMade)
{
    const std::string foldersKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tabulo\\Folders";
    Build();
    InstallOnce();
    EXPECT_EQ(RegString(foldersKey, "Entries"), "1");
    EXPECT_EQ(RegString(foldersKey, "File1"), "C:\\Program Files\\ORVEX");
    InstallOnce(); // an update makes nothing
    EXPECT_EQ(RegString(foldersKey, "Entries"), "1");

    std::string resource = Resource();
    const std::string destination = "    DestDir = '\\ORVEX'\n    DestDirType = psProgramFiles\n";
    ASSERT_NE(resource.find(destination), std::string::npos);
    resource.replace(resource.find(destination), destination.size(), "    DestDir = 'Q:\\Juegos\\Tabulo'\n");
    const std::string shown = InChild([&] {
        ScriptedMessageBoxes boxes;
        auto form = LoadForm(resource);
        Run(InstallOf(form.get()));
        return boxes.Count() ? boxes.Last().Text : std::string("no box");
    });
    EXPECT_THAT(shown, HasSubstr("Q:\\Juegos\\Tabulo"));
    EXPECT_FALSE(fs::exists(root_ + "/drive_q")) << "the run made a drive";
    EXPECT_EQ(RegString(foldersKey, "Entries"), "1");
}

// A program may run the installation twice; what the first run left for the
// restart is not counted again in the second.
// An update clears what a run cut short left under the incoming name, and
// nothing else: a user's files beside the product stay, however named.
TEST_F(Replace, AnUpdateLeavesTheUsersFilesNamedLikeItsOwn)
{
    Build();
    InstallOnce();
    Build(" v2");
    const std::string prog = Host(Installed("PROG.EXE"));
    std::ofstream(prog + ".~kvra") << "a cut-short run's incoming file";
    std::ofstream(prog + ".~kvra.notes") << "the user's own";
    std::ofstream(prog + ".~kvra~1") << "the user's own too";
    InstallOnce();
    EXPECT_EQ(Slurp(prog).substr(Slurp(prog).size() - 3), " v2");
    EXPECT_FALSE(fs::exists(prog + ".~kvra"));
    EXPECT_TRUE(fs::exists(prog + ".~kvra.notes"));
    EXPECT_TRUE(fs::exists(prog + ".~kvra~1"));
}

TEST_F(Replace, ASecondRunCountsOnlyItsOwnUnfinishedWork)
{
    Build();
    InstallOnce();
    Build(" v2");
    const std::string result = InChild([&] {
        ScriptedMessageBoxes boxes;
        auto form = LoadForm(Resource());
        TCustomInstall *install = InstallOf(form.get());
        SetFileInUse(Installed("PROG.EXE"), true);
        Run(install);
        std::string out = "first " + std::to_string(install->FilesInUse()) + " " + RunOnceNames();
        ClearRunOnce();
        SetFileInUse(Installed("PROG.EXE"), false);
        install->SetReboot(false);
        Run(install);
        out += " second " + std::to_string(install->FilesInUse()) + " " + RunOnceNames();
        return (boxes.Count() ? boxes.Last().Text + " | " : std::string()) + out;
    });
    EXPECT_EQ(result, "first 1 KelvaraUnfinished; second 0 ");
}

// Which build of PROG.EXE is in place: "" for the first, else its suffix.
std::string BuildOf(const std::string &bytes, const std::string &first)
{
    if (bytes.rfind(first, 0) != 0)
        return "<" + std::to_string(bytes.size()) + " other bytes>";
    return bytes.substr(first.size());
}

// Restarts the machine with its winboot command, as the user would; answers
// what it printed and how it ended. The resume lines are taken out first, as
// they would start this test program.
std::string Winboot(const std::string &root)
{
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        TStringList names;
        if (reg.OpenKey(RunOnceKey, false))
            reg.GetValueNames(names);
        for (int i = 0; i < names.Count(); ++i)
            if (names[i].rfind("KelvaraUnfinished", 0) == 0)
                reg.DeleteValue(names[i]);
    }
    int fds[2];
    if (pipe(fds) != 0)
        return "<no pipe>";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        setenv("WINROOT", root.c_str(), 1);
        execl(ORVEX_WINBOOT, "winboot", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return output + "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// How a file in use is replaced at the restart: by the machine's recorded
// moves, or, where Windows refuses to record them, by a batch file.
struct RestartWayCase {
    const char *Name;
    bool BatchFile;
};

class RestartWay : public Replace, public ::testing::WithParamInterface<RestartWayCase>
{
protected:
    // Installs the built product with PROG.EXE in use; answers the last message or "no box".
    std::string InstallWhileInUse()
    {
        SetFileInUse(Installed("PROG.EXE"), true);
        SetDelayedMovesRefused(GetParam().BatchFile);
        const std::string result = InChild([&] {
            ScriptedMessageBoxes boxes;
            auto form = LoadForm(Resource());
            Run(InstallOf(form.get()));
            return boxes.Count() ? boxes.Last().Text : std::string("no box");
        });
        ClearFaults();
        return result;
    }
};

TEST_P(RestartWay, TheFileInUseIsReplacedUnderAFolderWithBlanks)
{
    Build();
    InstallOnce();
    const std::string prog = files_[0].second;
    Build(" v2");
    EXPECT_EQ(InstallWhileInUse(), "no box");
    EXPECT_EQ(BuildOf(Slurp(Host(Installed("PROG.EXE"))), prog), "");
    EXPECT_EQ(RegString(RunOnceKey, "KelvaraBatFile") != "<missing>", GetParam().BatchFile);
    EXPECT_EQ(PendingMoves().empty(), GetParam().BatchFile);

    const std::string boot = Winboot(root_);
    EXPECT_THAT(boot, HasSubstr("exit 0"));
    EXPECT_EQ(BuildOf(Slurp(Host(Installed("PROG.EXE"))), prog), " v2") << boot;
    EXPECT_FALSE(fs::exists(Host(Installed("PROG.1"))));
}

// Run A leaves v5 waiting for the restart; run B, before it, writes v6 straight
// to its place. The restart must not bring v5 back, and nothing of run A may
// run after it.
TEST_P(RestartWay, AnUpdateWrittenBeforeTheRestartIsNotRolledBack)
{
    Build();
    InstallOnce();
    const std::string prog = files_[0].second;
    Build(" v5");
    EXPECT_EQ(InstallWhileInUse(), "no box");
    ASSERT_TRUE(fs::exists(Host(Installed("PROG.1"))));
    ASSERT_NE(RegString(RunOnceKey, "KelvaraUnfinished"), "<missing>");

    Build(" v6");
    const std::string resultB = InChild([&] {
        ScriptedMessageBoxes boxes;
        auto form = LoadForm(Resource());
        Run(InstallOf(form.get()));
        return boxes.Count() ? boxes.Last().Text : std::string("no box");
    });
    EXPECT_EQ(resultB, "no box");
    EXPECT_EQ(BuildOf(Slurp(Host(Installed("PROG.EXE"))), prog), " v6");
    EXPECT_FALSE(fs::exists(Host(Installed("PROG.1")))) << "the waiting v5 stayed";
    EXPECT_TRUE(PendingMoves().empty());
    EXPECT_EQ(RunOnceNames(), "") << "run A's resume or batch entry stayed";

    const std::string boot = Winboot(root_);
    EXPECT_THAT(boot, HasSubstr("exit 0"));
    EXPECT_EQ(BuildOf(Slurp(Host(Installed("PROG.EXE"))), prog), " v6") << boot;
}

INSTANTIATE_TEST_SUITE_P(Ways, RestartWay,
    ::testing::Values(RestartWayCase { "RecordedMove", false }, RestartWayCase { "BatchFile", true }),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(Replace, FailedSelfRegistrationIsTriedAgainAfterAllFiles)
{
    const std::string marker = Host("C:\\registered.txt");
    // The server's interpreter comes into being only once a later file is in
    // place, so registering right after the server itself fails.
    const std::string interpreter = Host("C:\\interpreter.sh");
    files_ = { { "SERVER.EXE", "#!" + interpreter + "\n" }, { "HELPER.DAT", "h" } };
    Build();
    ScriptedMessageBoxes boxes;
    auto form = LoadForm(Resource());
    auto *server = static_cast<TCustomInstallFile *>(form->FindComponent("File1"));
    auto *helper = static_cast<TCustomInstallFile *>(form->FindComponent("File2"));
    server->SetActiveX(true); // a system-wide server: installed in the system folder
    helper->OnAfterInstall = [&](TCustomInstallFile *) {
        std::ofstream(interpreter) << "#!/bin/sh\necho \"$2\" >> '" + marker + "'\n";
        chmod(interpreter.c_str(), 0755);
    };
    bool deferredDuringRun = false;
    helper->OnBeforeInstall
        = [&](TCustomInstallFile *) { deferredDuringRun = DeferredRegistrationList()->IndexOf(server) >= 0; };
    Run(InstallOf(form.get()));
    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Last().Text : "");
    EXPECT_TRUE(deferredDuringRun);
    EXPECT_EQ(server->InstalledPath(), "C:\\WINDOWS\\SYSTEM32\\SERVER.EXE");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Slurp(marker), "/REGSERVER\n");
}

TEST_F(Replace, RegistrationThatStillFailsAfterAllFilesEndsTheRun)
{
    files_ = { { "SERVER.EXE", "#!/nonexistent/interpreter\n" } };
    Build();
    const std::string result = InstallFile1AsServer();
    EXPECT_THAT(result,
        HasSubstr("Could not register the ActiveX component, SERVER.EXE, because the "
                  "WinExec(C:\\WINDOWS\\SYSTEM32\\SERVER.EXE,SW_HIDE) function returned a value < 32"));
}

TEST_F(Replace, InProcessServerWithoutItsEntryPointIsNamedInTheError)
{
    const char *candidates[] = { "/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1" };
    std::string library;
    for (const char *candidate : candidates)
        if (fs::exists(candidate))
            library = Slurp(candidate);
    ASSERT_FALSE(library.empty()) << "zlib is a dependency of the project";
    files_ = { { "ZLIB.DLL", library } };
    Build();
    const std::string result = InstallFile1AsServer();
    EXPECT_THAT(result, HasSubstr("Could not register the ActiveX component, ZLIB.DLL, because the DllRegisterServer "
                                  "function could not be found. The file component is File1. The following value is "
                                  "the value of the GetLastError function: 127"));
}

// A setup killed at random moments while it replaces an installed product.
// The new files differ from the old ones in every byte and in size, and the
// old set is put back before each kill, so every kill can catch a file half
// written.
class KilledSetup : public Replace
{
protected:
    std::vector<std::string> old_, new_;

    // Letters from one half of the alphabet or the other: no byte of an old
    // file equals the byte of its new file at the same place.
    static std::string Letters(unsigned seed, size_t size, char first)
    {
        std::mt19937 random(seed);
        std::string bytes;
        for (size_t j = 0; j < size; ++j)
            bytes += static_cast<char>(first + random() % 13);
        return bytes;
    }

    // Installs the old set, then builds the new one into the archive.
    void InstallOldBuildNew()
    {
        files_.clear();
        for (unsigned i = 0; i < 6; ++i) {
            old_.push_back(Letters(i, 400000, 'a'));
            new_.push_back(Letters(100 + i, 450000 + 4096 * i, 'n'));
            files_.push_back({ "FILE" + std::to_string(i) + ".DAT", old_.back() });
        }
        Build();
        InstallOnce();
        for (size_t i = 0; i < files_.size(); ++i)
            files_[i].second = new_[i];
        Build();
    }

    void RestoreOld()
    {
        for (size_t i = 0; i < files_.size(); ++i)
            Put(Host(Installed(files_[i].first)), old_[i]);
    }

    // Starts a run of the new build in a child. With killAtStatus > 0 the
    // child kills itself at that progress report, right inside the writing
    // of a file; with countInto it writes how many reports it saw there.
    pid_t StartRun(int killAtStatus = 0, const std::string &countInto = "")
    {
        const pid_t pid = fork();
        if (pid == 0) {
            auto form = LoadForm(Resource());
            TCustomInstall *install = InstallOf(form.get());
            int reports = 0;
            install->OnStatus = [&](TCustomInstallFile *, int, int) {
                if (++reports == killAtStatus)
                    kill(getpid(), SIGKILL);
            };
            SmallProduct::Run(install);
            if (!countInto.empty())
                Put(countInto, std::to_string(reports));
            _exit(0);
        }
        return pid;
    }

    struct KillReport {
        int Kills = 0;
        int Torn = 0; // kills after which a file was neither the old one nor the new one
        int Halfway = 0; // kills after which some files were new and others old
        std::string FirstTorn;
    };

    // Kills runs of the new build until the budget is spent (or, with
    // untilTorn, a torn file is seen), the old set put back before each.
    // Every other kill comes at a random moment of the run, the others at a
    // random progress report, while a file is being written.
    KillReport KillRuns(std::chrono::seconds budget, bool untilTorn)
    {
        RestoreOld();
        const std::string countFile = root_ + "/status-reports";
        const auto started = std::chrono::steady_clock::now();
        waitpid(StartRun(0, countFile), nullptr, 0);
        const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - started);
        const int reports = StrToIntDef(Slurp(countFile), 0);
        EXPECT_GT(reports, static_cast<int>(files_.size())) << "the run reports no progress";

        KillReport report;
        std::mt19937 random(20261209);
        // A busy machine runs slower: the budget is stretched (up to six
        // times) until a dozen kills have been made.
        const auto now = [] { return std::chrono::steady_clock::now(); };
        const auto deadline = now() + budget, lastChance = now() + 6 * budget;
        while ((now() < deadline || report.Kills < 12) && now() < lastChance && !(untilTorn && report.Torn)) {
            RestoreOld();
            if (report.Kills % 2 == 0 && reports > 0) {
                waitpid(StartRun(1 + static_cast<int>(random() % reports)), nullptr, 0);
            } else {
                const pid_t pid = StartRun();
                std::this_thread::sleep_for(std::chrono::microseconds(random() % (runTime.count() + 1)));
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            ++report.Kills;
            int newOnes = 0;
            for (size_t i = 0; i < files_.size(); ++i) {
                const std::string now = Slurp(Host(Installed(files_[i].first)));
                if (now == new_[i]) {
                    ++newOnes;
                } else if (now != old_[i]) {
                    if (!report.Torn++)
                        report.FirstTorn = files_[i].first + " holds " + std::to_string(now.size())
                            + " bytes after kill " + std::to_string(report.Kills);
                }
            }
            report.Halfway += newOnes > 0 && newOnes < static_cast<int>(files_.size());
            TRegistry reg; // readable after every kill
            reg.SetRootKey(HKEY_LOCAL_MACHINE);
            EXPECT_NO_THROW(reg.KeyExists("\\SOFTWARE\\Kelvara\\Install")) << "after kill " << report.Kills;
        }
        return report;
    }
};

TEST_F(KilledSetup, LeavesWholeFilesAndARerunFinishesIt)
{
    InstallOldBuildNew();
    RestoreOld();
    const std::vector<std::string> folderBefore = FolderNames(Host("C:\\Program Files\\ORVEX"));

    const KillReport report = KillRuns(std::chrono::seconds(10), false);
    EXPECT_EQ(report.Torn, 0) << report.FirstTorn;
    EXPECT_GT(report.Kills, 5);
    EXPECT_GT(report.Halfway, 0) << "no kill came while the files were being replaced";

    ScriptedMessageBoxes boxes;
    std::string logKey;
    {
        auto form = LoadForm(Resource());
        TCustomInstall *install = InstallOf(form.get());
        install->OnAfterInitialized = [&](TObject *) { logKey = install->Log().Key(); };
        Run(install);
    }
    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Last().Text : "");
    for (size_t i = 0; i < files_.size(); ++i)
        EXPECT_TRUE(Slurp(Host(Installed(files_[i].first))) == new_[i]) << files_[i].first;
    EXPECT_EQ(FolderNames(Host("C:\\Program Files\\ORVEX")), folderBefore);
    EXPECT_FALSE(logKey.empty());
    EXPECT_FALSE(RegKeyExists(logKey));
}

// The test above must be able to fail: against an installer that extracts
// straight over the installed files, its kills find a torn file.
TEST_F(KilledSetup, SeesTheTornFilesOfAnInstallerThatWritesOverTheOldOnes)
{
    InstallOldBuildNew();
    SetExtractStraightOver(true);
    const KillReport report = KillRuns(std::chrono::seconds(20), true);
    SetExtractStraightOver(false);
    EXPECT_GT(report.Torn, 0) << "no torn file in " << report.Kills << " kills, halfway " << report.Halfway;
}

} // namespace
