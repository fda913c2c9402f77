// The setup program from end to end, as its maker and its user meet it, each
// program a process of its own on the emulated machine: the maker stages
// this checkout's tabulo and builds the distribution with -b; on a machine
// that has never seen the product the self-extracting setup.exe starts the
// setup program, someone walks its wizard with keys and clicks (the
// setup_session program, the setup program's own form with a scripted
// person), the files are copied with their progress shown, and the product,
// its shortcuts, its uninstall records and its uninstaller are there. Then
// the same over the installed product, and every way to cancel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "installer/formats/selfextractor.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/machine.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/restart.h"
#include "tests/support/lnkinfo.h"

namespace
{

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

constexpr const char *Product = "ORVEX Tabulo 2.0";
constexpr const char *UninstallKey
    = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORVEX Tabulo 2.0";
constexpr const char *Folder = "c:\\ORVEX\\Tabulo2\\"; // as DestDir spells it
// The distributions that someone walks through carry the uninstaller with
// someone at it too, so that its questions are answered.
constexpr const char *StagedUninstaller = ORVEX_UNINSTALL_SESSION;

std::string Slurp(const std::string &host)
{
    std::ifstream in(host, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string &host)
{
    std::vector<std::string> out;
    std::ifstream in(host);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string Host(const std::string &path)
{
    return MapPath(path);
}

// A command run on a display of its own (Xvfb) with a window manager
// (openbox) that manages it by the time the command starts.
std::string UnderAWindowManager(const std::string &command)
{
    return "'" ORVEX_SOURCE_DIR "/tests/support/under_a_window_manager' " + command;
}

class Setup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base_ = std::getenv("WINROOT");
        name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override { setenv("WINROOT", base_.c_str(), 1); }

    void UseMachine(const std::string &root)
    {
        OpenMachine(root);
        setenv("WINROOT", root.c_str(), 1);
    }

    static int Run(const std::string &program, const std::vector<std::string> &arguments)
    {
        const int64_t process = StartProgram(program, arguments);
        EXPECT_GE(process, 0) << program;
        return process < 0 ? -1 : WaitForProgram(process);
    }

    // The maker's machine, made once for all tests of the program: the loader
    // in the toolkit folder, the staged product, the setup program (the real
    // one, or the one with a person at it) with BUILD.INF beside it; -b builds
    // the distribution into C:\dist. Answers setup.exe.
    std::string Build(const char *program, const std::string &machine)
    {
        UseMachine(base_ + "/" + machine);
        EXPECT_EQ(Run(Machine().WindowsPath(ORVEX_INSTALL_TOOLKIT), { ORVEX_LOADER }), 0);
        EXPECT_EQ(Run(Machine().WindowsPath(ORVEX_STAGE),
                      { ORVEX_TABULO, ORVEX_SOURCE_DIR "/installer/app/licencia.txt", StagedUninstaller }),
            0);
        fs::create_directories(Host("C:\\dev"));
        fs::copy_file(program, Host("C:\\dev\\setup"), fs::copy_options::overwrite_existing);
        std::ofstream(Host("C:\\dev\\BUILD.INF")) << "C:\\dist\r\n";
        const std::string log = base_ + "/" + machine + ".log";
        setenv("ORVEX_SESSION_LOG", log.c_str(), 1);
        fs::remove(log);
        EXPECT_EQ(Run("C:\\dev\\setup", { "-b" }), 0);
        for (const std::string &line : Lines(log))
            EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line; // the build asked nothing
        return Slurp(Host("C:\\dist\\setup.exe"));
    }

    const std::string &Distribution()
    {
        static const std::string exe = Build(ORVEX_SESSION_PROGRAM, "maker");
        return exe;
    }

    // setup.exe's copy of files.1 overwritten in its middle, where the
    // product's files are.
    void DamageTheProductsFiles()
    {
        const std::string exe = Host("C:\\Descargas\\setup.exe");
        const int64_t files = static_cast<int64_t>(fs::file_size(base_ + "/maker/drive_c/dist/files.1"));
        std::fstream damage(exe, std::ios::in | std::ios::out | std::ios::binary);
        damage.seekp(static_cast<std::streamoff>(fs::file_size(exe)) - SelfExtractorTrailerSize - files / 2);
        damage << std::string(4096, '\x5a');
    }

    // A machine that has never seen the product, with setup.exe on it.
    void FreshMachine(const std::string &which = "user")
    {
        const std::string &exe = Distribution();
        ASSERT_GT(exe.size(), 1000u);
        UseMachine(base_ + "/" + name_ + "-" + which);
        fs::create_directories(Host("C:\\Descargas"));
        std::ofstream(Host("C:\\Descargas\\setup.exe"), std::ios::binary) << exe;
        fs::permissions(Host("C:\\Descargas\\setup.exe"), fs::perms::owner_all);
    }

    // Runs setup.exe with the person's script; answers what they saw. The
    // program ends with 0 after an installation, 2 when it was cancelled.
    std::vector<std::string> Session(
        const std::string &script, const std::string &shots = "", int status = 0)
    {
        const std::string log = Machine().Root() + "/session-" + script + ".log";
        fs::remove(log);
        setenv("ORVEX_SESSION", script.c_str(), 1);
        setenv("ORVEX_SESSION_LOG", log.c_str(), 1);
        if (!shots.empty()) {
            fs::create_directories(shots);
            setenv("ORVEX_SESSION_SHOTS", shots.c_str(), 1);
        } else {
            unsetenv("ORVEX_SESSION_SHOTS");
        }
        EXPECT_EQ(Run("C:\\Descargas\\setup.exe", {}), status) << script;
        unsetenv("ORVEX_SESSION");
        unsetenv("ORVEX_SESSION_SHOTS");
        return Lines(log);
    }

    static std::vector<std::string> Pages(const std::vector<std::string> &log)
    {
        std::vector<std::string> pages;
        for (const std::string &line : log)
            if (line.rfind("page ", 0) == 0)
                pages.push_back(line.substr(5));
        return pages;
    }

    static std::string Value(HKEY root, const std::string &key, const std::string &name)
    {
        TRegistry registry;
        registry.SetRootKey(root);
        if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name))
            return "<none>";
        return registry.GetDataType(name) == rdInteger ? IntToStr(registry.ReadInteger(name))
                                                       : registry.ReadString(name);
    }
    static bool KeyExists(const std::string &key)
    {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        return registry.KeyExists(key);
    }
    static std::vector<std::string> FileList()
    {
        std::vector<std::string> out;
        const std::string key = std::string(UninstallKey) + "\\Files";
        const int n = StrToIntDef(Value(HKEY_LOCAL_MACHINE, key, "Entries"), -1);
        for (int i = 1; i <= n; ++i)
            out.push_back(Value(HKEY_LOCAL_MACHINE, key, "File" + IntToStr(i)));
        return out;
    }
    static std::string ShellFolder(const std::string &name)
    {
        return Value(HKEY_CURRENT_USER,
            "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", name);
    }

    // Every installed file is the staged one, byte for byte.
    void ExpectInstalled()
    {
        EXPECT_TRUE(Slurp(Host(std::string(Folder) + "Tabulo.exe")) == Slurp(ORVEX_TABULO));
        EXPECT_TRUE(Slurp(Host(std::string(Folder) + "licencia.txt"))
            == Slurp(ORVEX_SOURCE_DIR "/installer/app/licencia.txt"));
        EXPECT_TRUE(
            Slurp(Host(std::string(Folder) + "DesinstalarOrvexTabulo2.exe")) == Slurp(StagedUninstaller));
    }

    // Nothing half-written: each file of the product is absent or whole, no
    // file of the run is left beside them, the registry reads, no run is
    // pending and the loader's folder is gone.
    void ExpectNothingHalfWritten(const std::string &what)
    {
        const std::pair<const char *, std::string> files[] = {
            { "Tabulo.exe", Slurp(ORVEX_TABULO) },
            { "licencia.txt", Slurp(ORVEX_SOURCE_DIR "/installer/app/licencia.txt") },
            { "DesinstalarOrvexTabulo2.exe", Slurp(StagedUninstaller) },
        };
        for (const auto &[file, bytes] : files) {
            const std::string host = Host(std::string(Folder) + file);
            if (fs::exists(host)) {
                EXPECT_TRUE(Slurp(host) == bytes) << what << ": " << file << " is not whole";
            }
        }
        if (fs::exists(Host(Folder))) {
            for (const auto &entry : fs::directory_iterator(Host(Folder))) {
                const std::string file = entry.path().filename().string();
                EXPECT_TRUE(
                    file == "Tabulo.exe" || file == "licencia.txt" || file == "DesinstalarOrvexTabulo2.exe")
                    << what << ": " << file;
            }
        }
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                      "KelvaraUnfinished"),
            "<none>")
            << what;
        EXPECT_FALSE(KeyExists("\\SOFTWARE\\Kelvara\\Install")) << what << ": the install log is left";
        EXPECT_TRUE(fs::is_empty(Host("C:\\WINDOWS\\TEMP"))) << what;
    }

    // A command of the README, run in the checkout as its user runs it, with
    // this test program's environment; stopped after the seconds given
    // (status 124). Answers its exit status; what it printed is in output_.
    int Shell(const std::string &command, int seconds = 300)
    {
        const std::string out = base_ + "/shell.out";
        const int status = std::system(("cd '" ORVEX_SOURCE_DIR "' && timeout " + std::to_string(seconds) + " "
            + command + " >'" + out + "' 2>&1")
                                           .c_str());
        output_ = Slurp(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A build tree for tools/run ($ORVEX_BUILD_DIR) whose setup program and
    // uninstaller have someone at them: this build's programs, with the
    // session programs as dedazida and Desinstalar.exe, and BUILD.INF.
    std::string SessionTree()
    {
        const fs::path tree = fs::path(base_) / "tree";
        if (fs::exists(tree))
            return tree.string();
        const std::pair<const char *, const char *> programs[] = {
            { ORVEX_TABULO, "calculator/tabulo" },
            { ORVEX_LOADER, "installer/loader/KelvaraLoadProgram.exe" },
            { StagedUninstaller, "installer/uninstaller/Desinstalar.exe" },
            { ORVEX_INSTALL_TOOLKIT, "tools/toolkit/install_toolkit" },
            { ORVEX_STAGE, "tools/toolkit/stage_tabulo" },
            { ORVEX_SESSION_PROGRAM, "installer/app/dedazida" },
        };
        for (const auto &[program, as] : programs) {
            fs::create_directories((tree / as).parent_path());
            fs::copy_file(program, tree / as);
        }
        fs::copy_file(fs::path(ORVEX_DEDAZIDA).parent_path() / "BUILD.INF", tree / "installer/app/BUILD.INF");
        return tree.string();
    }

    std::string base_, name_, output_;
};

TEST_F(Setup, InstallsOnAFreshMachineWithItsWizard)
{
    FreshMachine();
    const std::string shots = std::string(ORVEX_BINARY_DIR) + "/screenshots/setup";
    const std::vector<std::string> log = Session("install", shots);
    const std::vector<std::string> pages = Pages(log);
    // The product has one install type, so no setup type page; that type
    // installs every group, so the components page shows.
    EXPECT_THAT(pages,
        ElementsAre("TWelcomeForm Bienvenido", "TLicenseForm Contrato de licencia",
            "TFileGroupSelectForm Seleccione los componentes a instalar",
            "TSelectFolderForm Seleccione la carpeta del menú Inicio",
            "TGoodInstallForm Instalación terminada"));
    EXPECT_THAT(log, Contains("end"));
    for (const std::string &line : log)
        EXPECT_EQ(line.rfind("box ", 0), std::string::npos)
            << "no question on a first installation: " << line;
    // The copy window came up after the wizard and followed the copy to its end.
    const auto copy = std::find(log.begin(), log.end(), "copy Copiando los archivos de instalación");
    ASSERT_NE(copy, log.end());
    EXPECT_GT(copy - log.begin(), std::find(log.begin(), log.end(), "page " + pages[3]) - log.begin());
    EXPECT_THAT(log, Contains("progress 100"));

    ExpectInstalled();
    // The Start-menu folder with both shortcuts, and the one on the desktop.
    const std::string programs = ShellFolder("Programs") + "\\ORVEX Tabulo 2\\";
    auto tabulo = LnkInfo(Host(programs + "Tabulo 2.LNK"));
    EXPECT_EQ(tabulo["Local path"], std::string(Folder) + "Tabulo.exe") << tabulo["error"];
    auto licence = LnkInfo(Host(programs + "Licencia de uso.LNK"));
    EXPECT_EQ(licence["Local path"], std::string(Folder) + "licencia.txt") << licence["error"];
    auto desktop = LnkInfo(Host(ShellFolder("Desktop") + "\\Tabulo 2.LNK"));
    EXPECT_EQ(desktop["Local path"], std::string(Folder) + "Tabulo.exe") << desktop["error"];

    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, UninstallKey, "DisplayName"), Product);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString"),
        std::string(Folder) + "DesinstalarOrvexTabulo2.exe " + Product);
    const std::vector<std::string> files = FileList();
    EXPECT_THAT(files, Contains(std::string(Folder) + "Tabulo.exe"));
    EXPECT_THAT(files, Contains(std::string(Folder) + "licencia.txt"));
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
        [](const std::string &a, const std::string &b) { return CompareText(a, b) < 0; }));
    for (const std::string &file : files)
        EXPECT_EQ(
            Value(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", file),
            "<none>")
            << "nothing of the product is counted as shared: " << file;
    // The run cleaned up after itself: no install log, no loader folder.
    EXPECT_FALSE(KeyExists("\\SOFTWARE\\Kelvara\\Install")) << "the install log is gone";
    EXPECT_TRUE(fs::is_empty(Host("C:\\WINDOWS\\TEMP")));

    // The calculator starts from its shortcut and keeps its window open
    // until it is closed.
    const int64_t calculator = StartProgram(tabulo["Local path"], {});
    ASSERT_GT(calculator, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    EXPECT_EQ(waitpid(static_cast<pid_t>(calculator), &status, WNOHANG), 0) << "tabulo ended by itself";
    kill(static_cast<pid_t>(calculator), SIGTERM);
    waitpid(static_cast<pid_t>(calculator), &status, 0);

    // Its uninstaller asks first: No leaves the product as it is, Yes takes
    // it all away again, and it says so.
    const std::vector<std::string> command
        = CommandLineToArgv(Value(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString"));
    ASSERT_GE(command.size(), 2u);
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    const std::string question = "box Pregunta: Se eliminará ORVEX Tabulo 2.0 de este equipo: sus archivos, sus "
                                 "accesos directos y sus datos en el registro de Windows. |  |  Continúa?";
    const std::string uninstallLog = Machine().Root() + "/uninstall.log";
    setenv("ORVEX_SESSION_LOG", uninstallLog.c_str(), 1);
    setenv("ORVEX_SESSION", "uninstall:no", 1);
    EXPECT_EQ(Run(command[0], arguments), 2);
    EXPECT_THAT(Lines(uninstallLog), ElementsAre(question, "click No", "end 2"));
    ExpectInstalled();
    EXPECT_TRUE(KeyExists(UninstallKey));
    // Yes on a display with a window manager, where its boxes are pictured
    // in the window manager's frames.
    fs::remove(uninstallLog);
    setenv("ORVEX_SESSION", "uninstall", 1);
    setenv("ORVEX_SESSION_SHOTS", shots.c_str(), 1);
    for (const char *shot : { "/uninstall-1.png", "/uninstall-2.png" })
        fs::remove(shots + shot);
    std::string line = "'" + Host(command[0]) + "'";
    for (const std::string &argument : arguments)
        line += " '" + argument + "'";
    EXPECT_EQ(Shell(UnderAWindowManager(line), 120), 0) << output_;
    EXPECT_THAT(Lines(uninstallLog),
        ElementsAre(question, "click Sí", "box Información: ORVEX Tabulo 2.0 se ha eliminado de este equipo.",
            "click Aceptar", "end 0"));
    for (const char *shot : { "/uninstall-1.png", "/uninstall-2.png" })
        EXPECT_GT(fs::exists(shots + shot) ? fs::file_size(shots + shot) : 0u, 1000u) << shot;
    unsetenv("ORVEX_SESSION");
    unsetenv("ORVEX_SESSION_SHOTS");
    unsetenv("ORVEX_SESSION_LOG");
    EXPECT_FALSE(KeyExists(UninstallKey));
    EXPECT_FALSE(fs::exists(Host(std::string(Folder) + "Tabulo.exe")));
    EXPECT_FALSE(fs::exists(Host(programs + "Tabulo 2.LNK")));
    EXPECT_FALSE(fs::exists(Host("C:\\ORVEX"))) << "the uninstaller and the product's folders are left";
    EXPECT_TRUE(fs::exists(Host(ShellFolder("Desktop")))) << "the desktop itself stays";
}

TEST_F(Setup, ASecondRunUpdatesTheInstalledProduct)
{
    FreshMachine();
    ASSERT_THAT(Session("install"), Contains("end"));
    const std::vector<std::string> first = FileList();
    ASSERT_FALSE(first.empty());

    const std::vector<std::string> log = Session("install");
    const std::vector<std::string> pages = Pages(log);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back(), "TGoodInstallForm Instalación terminada");
    bool asked = false;
    for (const std::string &line : log)
        asked = asked || line.rfind("box Antes de continuar con la instalación", 0) == 0;
    EXPECT_TRUE(asked) << "the welcome page asks before an update";
    ExpectInstalled();
    // The engine appended the same files again; the list keeps each once.
    EXPECT_EQ(FileList(), first);
}

TEST_F(Setup, TheRealSetupProgramBuildsTheSameArchive)
{
    const std::string &session = Distribution();
    UseMachine(base_ + "/maker");
    const std::string archive = Slurp(Host("C:\\dist\\files.1"));
    ASSERT_FALSE(session.empty());
    const std::string exe = Build(ORVEX_DEDAZIDA, "maker-dedazida");
    EXPECT_GT(exe.size(), Slurp(ORVEX_LOADER).size());
    EXPECT_TRUE(Slurp(Host("C:\\dist\\files.1")) == archive) << "same product, same archive";
    EXPECT_TRUE(fs::exists(Host("C:\\dist\\setup.1")));
}

// Cancel on each page the wizard shows, and during copying: each time the
// setup-incomplete page follows and nothing is left half-written.
TEST_F(Setup, CancelledAtAnyStepEndsOnSetupIncomplete)
{
    FreshMachine("walk");
    const std::vector<std::string> walk = Pages(Session("install"));
    ASSERT_GE(walk.size(), 3u);
    const size_t before = walk.size() - 1; // the pages before setup complete
    for (size_t n = 1; n <= before; ++n) {
        FreshMachine("cancel" + std::to_string(n));
        const std::vector<std::string> log = Session("cancel:" + std::to_string(n), "", 2);
        const std::vector<std::string> pages = Pages(log);
        ASSERT_EQ(pages.size(), n + 1) << n;
        EXPECT_EQ(pages[n - 1], walk[n - 1]) << n;
        EXPECT_EQ(pages.back(), "TBadInstallForm Instalación incompleta") << n;
        EXPECT_FALSE(KeyExists(UninstallKey)) << n;
        EXPECT_FALSE(fs::exists(Host(std::string(Folder) + "Tabulo.exe"))) << n;
        ExpectNothingHalfWritten("cancelled on page " + std::to_string(n));
    }
}

TEST_F(Setup, CancelledWhileCopyingEndsOnSetupIncomplete)
{
    FreshMachine();
    const std::vector<std::string> log
        = Session("cancel:copy", std::string(ORVEX_BINARY_DIR) + "/screenshots/setup/cancelled", 2);
    ASSERT_THAT(log, Contains("cancel copying"));
    EXPECT_EQ(Pages(log).back(), "TBadInstallForm Instalación incompleta");
    EXPECT_THAT(log, Not(Contains("copy window beside the page"))) << "the copy stopped, its window stays";
    // The cancel may come after a file is in: the uninstall list then names
    // what was copied, so that the uninstaller can take it away, and nothing
    // else.
    for (const std::string &file : FileList())
        EXPECT_TRUE(fs::exists(Host(file))) << "the uninstall list names " << file;
    ExpectNothingHalfWritten("cancelled while copying");
}

// A destination on a drive the machine does not have: the components page
// says why whole and holds the user there; the machine gets no drive.
TEST_F(Setup, ADestinationOnAMissingDriveIsRefusedOnTheComponentsPage)
{
    FreshMachine();
    const std::vector<std::string> log
        = Session("missing-drive", std::string(ORVEX_BINARY_DIR) + "/screenshots/setup/missing-drive");
    EXPECT_THAT(log, Contains("drive message Ruta \"Q:\" no existe o no hay disco colocado"));
    EXPECT_THAT(log, Contains("held on the page"));
    EXPECT_EQ(Pages(log).back(), "TGoodInstallForm Instalación terminada");
    ExpectInstalled();
    EXPECT_FALSE(fs::exists(Machine().Root() + "/drive_q")) << "the machine got a drive";
}

// The entries of a host folder, by name.
std::set<std::string> Entries(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Every kind of destination typed on the components page, with setup.exe
// started from the checkout as tools/run starts it: only a full path on a
// drive of the machine, of valid characters and short enough for the names
// of the files below it, lets the installation go on; the page says why
// under its table and its Next is disabled until then. Nothing ever lands
// outside the machine's root.
TEST_F(Setup, OnlyAFullPathOnADriveOfTheMachineIsTakenAsTheDestination)
{
    std::string tooLong = "C:";
    while (tooLong.size() < 282)
        tooLong += "\\" + std::string(39, 'x');
    ASSERT_EQ(tooLong.size(), 282u);
    const std::string incomplete = " no es un nombre completo de carpeta. Escriba la carpeta con su unidad, por "
                                   "ejemplo C:\\Carpeta";
    const std::pair<std::string, std::string> refused[] = {
        { "Tabulo", "tabulo" + incomplete },
        { "\\Tabulo", "\\tabulo" + incomplete },
        { "", incomplete },
        { "/Tabulo", "/tabulo" + incomplete },
        { tooLong,
            LowerCase(tooLong)
                + " es demasiado larga: los archivos instalados en ella tendrían nombres de más de 259 caracteres" },
        { "C:\\Tab<>|?ulo",
            "El nombre de una carpeta no puede contener ninguno de estos caracteres: / : * ? \" < > |" },
        { "Q:\\Tabulo", "Ruta \"Q:\" no existe o no hay disco colocado" },
    };
    const std::string here = fs::current_path().string();
    const std::set<std::string> checkout = Entries(ORVEX_SOURCE_DIR), cwd = Entries(here);
    int n = 0;
    for (const auto &[destination, message] : refused) {
        FreshMachine("refused" + std::to_string(++n));
        const std::string log = Machine().Root() + "/session.log";
        setenv("ORVEX_SESSION", ("destination:" + destination).c_str(), 1);
        setenv("ORVEX_SESSION_LOG", log.c_str(), 1);
        EXPECT_EQ(Shell("'" + Host("C:\\Descargas\\setup.exe") + "'", 120), 2) << destination << output_;
        const std::vector<std::string> lines = Lines(log);
        EXPECT_THAT(lines, Contains("destination message " + message)) << destination;
        EXPECT_THAT(lines, Contains("next disabled")) << destination;
        EXPECT_THAT(lines, Contains("held on the page")) << destination;
        EXPECT_FALSE(KeyExists(UninstallKey)) << destination;
        ExpectNothingHalfWritten(destination);
        // Nothing of the product anywhere in the machine either.
        for (const auto &entry : fs::recursive_directory_iterator(Machine().Root() + "/drive_c"))
            EXPECT_NE(LowerCase(entry.path().filename().string()), "tabulo.exe") << destination << entry.path();
    }
    unsetenv("ORVEX_SESSION");
    unsetenv("ORVEX_SESSION_LOG");
    const std::set<std::string> checkoutAfter = Entries(ORVEX_SOURCE_DIR), cwdAfter = Entries(here);
    EXPECT_EQ(checkoutAfter, checkout) << "the setup wrote into the checkout";
    EXPECT_EQ(cwdAfter, cwd) << "the setup wrote into its current folder";
    for (const std::string &name : checkoutAfter)
        if (!checkout.count(name))
            fs::remove_all(fs::path(ORVEX_SOURCE_DIR) / name);
    for (const std::string &name : cwdAfter)
        if (!cwd.count(name))
            fs::remove_all(fs::path(here) / name);
    EXPECT_FALSE(fs::exists("/tabulo")) << "the setup wrote into the host's root";
    fs::remove_all("/tabulo");

    // A full path on a drive of the machine: installed there, and recorded
    // whole for the shortcuts and the uninstaller.
    FreshMachine("good");
    fs::create_directories(Machine().Root() + "/drive_d");
    const std::vector<std::string> good = Session("destination:D:\\Apps\\Tabulo");
    EXPECT_THAT(good, Contains("next enabled"));
    EXPECT_THAT(good, Not(Contains("held on the page")));
    EXPECT_EQ(Pages(good).back(), "TGoodInstallForm Instalación terminada");
    EXPECT_TRUE(Slurp(Host("D:\\Apps\\Tabulo\\Tabulo.exe")) == Slurp(ORVEX_TABULO));
    const std::vector<std::string> files = FileList();
    for (const char *file : { "Tabulo.exe", "licencia.txt" })
        EXPECT_THAT(files, Contains(std::string("d:\\apps\\tabulo\\") + file));
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString"),
        std::string("d:\\apps\\tabulo\\DesinstalarOrvexTabulo2.exe ") + Product);
}

// An update proposes the folder the product is in; an update the user puts
// elsewhere still lets the uninstaller take away the first folder's
// uninstaller, so nothing of the product is left.
TEST_F(Setup, AnUpdateGoesWhereTheProductIs)
{
    FreshMachine();
    fs::create_directories(Machine().Root() + "/drive_d");
    ASSERT_EQ(Pages(Session("destination:D:\\Apps\\Tabulo")).back(), "TGoodInstallForm Instalación terminada");
    const std::vector<std::string> update = Session("install");
    EXPECT_THAT(update, Contains("proposed d:\\apps\\tabulo"));
    EXPECT_EQ(Pages(update).back(), "TGoodInstallForm Instalación terminada");
    EXPECT_FALSE(fs::exists(Host("C:\\ORVEX"))) << "the update went to the configured folder";

    EXPECT_EQ(Pages(Session("destination:C:\\Otra\\Tabulo")).back(), "TGoodInstallForm Instalación terminada");
    const std::vector<std::string> command
        = CommandLineToArgv(Value(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString"));
    ASSERT_GE(command.size(), 2u);
    EXPECT_EQ(command[0], "c:\\otra\\tabulo\\DesinstalarOrvexTabulo2.exe");
    setenv("ORVEX_SESSION", "uninstall", 1);
    setenv("ORVEX_SESSION_LOG", (Machine().Root() + "/uninstall.log").c_str(), 1);
    EXPECT_EQ(Run(command[0], std::vector<std::string>(command.begin() + 1, command.end())), 0);
    unsetenv("ORVEX_SESSION");
    unsetenv("ORVEX_SESSION_LOG");
    EXPECT_FALSE(KeyExists(UninstallKey));
    EXPECT_FALSE(fs::exists(Host("D:\\Apps\\Tabulo\\DesinstalarOrvexTabulo2.exe"))) << "the first uninstaller is left";
    EXPECT_FALSE(fs::exists(Host("D:\\Apps\\Tabulo\\Tabulo.exe")));
    EXPECT_FALSE(fs::exists(Host("C:\\Otra\\Tabulo\\Tabulo.exe")));
}

// A running calculator holds its file: an update into the folder the user
// chose asks for a restart, and a restart that still cannot put the new file
// in place (the calculator still runs) is reported by the resumed setup,
// naming the file where it is.
TEST_F(Setup, AFileTheRestartCannotReplaceIsReportedWhereverTheProductIs)
{
    FreshMachine();
    fs::create_directories(Machine().Root() + "/drive_d");
    ASSERT_EQ(Pages(Session("destination:D:\\Apps\\Tabulo")).back(), "TGoodInstallForm Instalación terminada");
    const int64_t calculator = StartProgram("D:\\Apps\\Tabulo\\Tabulo.exe", {});
    ASSERT_GT(calculator, 0);
    struct Stop {
        int64_t pid;
        ~Stop()
        {
            kill(static_cast<pid_t>(pid), SIGTERM);
            waitpid(static_cast<pid_t>(pid), nullptr, 0);
        }
    } stop { calculator };
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    Session("destination:D:\\Apps\\Tabulo");
    ASSERT_TRUE(fs::exists(Machine().Root() + "/restart/restart-request")) << "the update asks for no restart";
    const std::string log = Machine().Root() + "/resumed.log";
    setenv("ORVEX_SESSION", "install", 1);
    setenv("ORVEX_SESSION_LOG", log.c_str(), 1);
    EXPECT_EQ(Shell("'" ORVEX_WINBOOT "'", 120), 1) << output_;
    unsetenv("ORVEX_SESSION");
    unsetenv("ORVEX_SESSION_LOG");
    const std::vector<std::string> resumed = Lines(log);
    EXPECT_THAT(resumed,
        Contains("box d:\\apps\\tabulo\\Tabulo.exe no se pudo reemplazar al reiniciar Windows. Cierre los "
                 "programas que lo usen y vuelva a ejecutar la instalación."))
        << output_;
    EXPECT_THAT(Pages(resumed), Not(Contains("TGoodInstallForm Instalación terminada")));
}

// The README's road, with the processes started as it starts them, on a
// machine folder that does not exist yet: build the distribution, run its
// setup with someone at the wizard, start the installed calculator; then the
// same on the machine reset by deleting its folder.
TEST_F(Setup, TheReadmesRoadWorksOnANewAndOnAResetMachine)
{
    setenv("ORVEX_BUILD_DIR", SessionTree().c_str(), 1);
    const std::string root = base_ + "/road";
    setenv("WINROOT", root.c_str(), 1);
    const std::string dist = root + "/drive_c/mdiscos/si/tabulo/v2/disco/";
    for (const char *attempt : { "new", "reset" }) {
        unsetenv("ORVEX_SESSION");
        if (std::string(attempt) == "new") {
            EXPECT_EQ(Shell("tools/run distribution"), 0) << output_;
            for (const char *file : { "setup.exe", "setup.1", "files.1" })
                EXPECT_TRUE(fs::exists(dist + file)) << file;
        } else {
            fs::remove_all(root);
        }
        const bool restartPending = std::string(attempt) == "new";
        if (restartPending) {
            // As a setup that could not replace a file in use leaves the
            // machine: a restart asked for; tools/run says how to do it.
            OpenMachine(root);
            TTokenHandle token = 0;
            LUID luid;
            ASSERT_TRUE(OpenProcessToken(TOKEN_ADJUST_PRIVILEGES, token));
            ASSERT_TRUE(LookupPrivilegeValue(SE_SHUTDOWN_NAME, luid));
            ASSERT_TRUE(AdjustTokenPrivileges(token, { { luid, SE_PRIVILEGE_ENABLED } }));
            CloseHandle(token);
            ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
        }
        setenv("ORVEX_SESSION", "install", 1);
        const std::string log = base_ + "/road-" + attempt + ".log";
        setenv("ORVEX_SESSION_LOG", log.c_str(), 1);
        // On the reset machine, setup builds the missing distribution first.
        EXPECT_EQ(Shell("tools/run setup"), 0) << attempt << output_;
        EXPECT_THAT(Lines(log), Contains("page TGoodInstallForm Instalación terminada")) << attempt;
        EXPECT_EQ(output_.find("run: the setup asks for a restart of the machine; " + SessionTree()
                      + "/tools/winboot/winboot restarts it and finishes the installation")
                != std::string::npos,
            restartPending)
            << attempt << output_;
        unsetenv("ORVEX_SESSION");
        if (std::string(attempt) == "reset") {
            // As if the Start-menu folder had been named "Calculadoras": the
            // calculator is found all the same.
            for (const auto &entry : fs::recursive_directory_iterator(root + "/drive_c"))
                if (entry.path().filename() == "ORVEX Tabulo 2") {
                    fs::rename(entry.path(), entry.path().parent_path() / "Calculadoras");
                    break;
                }
        }
        // The calculator keeps its window open until it is stopped.
        EXPECT_EQ(Shell("tools/run installed", 3), 124) << attempt << output_;
        if (std::string(attempt) == "new") {
            // The uninstaller asks; No keeps the product, Yes takes it away.
            fs::remove(log);
            setenv("ORVEX_SESSION", "uninstall:no", 1);
            EXPECT_EQ(Shell("tools/run uninstall", 60), 2) << output_;
            EXPECT_THAT(Lines(log), Contains("click No"));
            setenv("ORVEX_SESSION", "uninstall", 1);
            EXPECT_EQ(Shell("tools/run uninstall", 60), 0) << output_;
            EXPECT_THAT(Lines(log), Contains("box Información: ORVEX Tabulo 2.0 se ha eliminado de este equipo."));
            unsetenv("ORVEX_SESSION");
            EXPECT_FALSE(fs::exists(root + "/drive_c/ORVEX")) << "the product's folder is left";
            EXPECT_EQ(Shell("tools/run installed", 3), 1) << output_;
            EXPECT_EQ(Shell("tools/run uninstall", 3), 1) << output_;
        }
    }
    unsetenv("ORVEX_SESSION_LOG");
    unsetenv("ORVEX_BUILD_DIR");
}

// A setup.exe that is no program (an empty file, or the loader cut short as
// by a failed download), and a product whose folder was deleted by hand:
// tools/run says so and ends with 1, whatever the shell would have made of
// the file.
TEST_F(Setup, ToolsRunRefusesWhatIsNoProgram)
{
    setenv("ORVEX_BUILD_DIR", SessionTree().c_str(), 1);
    const std::string root = base_ + "/noprogram";
    setenv("WINROOT", root.c_str(), 1);
    const fs::path exe = root + "/drive_c/mdiscos/si/tabulo/v2/disco/setup.exe";
    fs::create_directories(exe.parent_path());
    const std::string loader = Slurp(ORVEX_LOADER);
    for (const std::string &bytes : { std::string(), loader.substr(0, 100), loader.substr(0, loader.size() / 2) }) {
        std::ofstream(exe, std::ios::binary | std::ios::trunc) << bytes;
        fs::permissions(exe, fs::perms::owner_all);
        EXPECT_EQ(Shell("tools/run setup", 60), 1) << bytes.size() << output_;
        EXPECT_EQ(output_, "run: " + exe.string()
                + " is no program: the file is empty or damaged (tools/run distribution builds it again)\n")
            << bytes.size();
    }

    // The product installed, then its folder deleted by hand.
    FreshMachine();
    ASSERT_THAT(Session("install"), Contains("end"));
    fs::remove_all(Host(Folder));
    setenv("WINROOT", Machine().Root().c_str(), 1);
    EXPECT_EQ(Shell("tools/run installed", 10), 1) << output_;
    EXPECT_EQ(output_, "run: the installed calculator c:\\ORVEX\\Tabulo2\\Tabulo.exe is not there any more: "
            + Host(std::string(Folder) + "Tabulo.exe") + " (tools/run setup installs it again)\n");
    EXPECT_EQ(Shell("tools/run uninstall", 10), 1) << output_;
    EXPECT_NE(output_.find("run: the uninstaller c:\\ORVEX\\Tabulo2\\DesinstalarOrvexTabulo2.exe is not there"),
        std::string::npos)
        << output_;
    unsetenv("ORVEX_BUILD_DIR");
}

// The same with the real setup program, WINROOT unset and a home that has
// never held a machine: the distribution is built where the README says.
TEST_F(Setup, TheRealSetupProgramBuildsTheDistributionOnANewHome)
{
    const std::string home = base_ + "/home";
    const char *saved = std::getenv("HOME");
    const std::string savedHome = saved ? saved : "";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("WINROOT");
    setenv("ORVEX_BUILD_DIR", ORVEX_BINARY_DIR, 1);
    EXPECT_EQ(Shell("tools/run distribution", 120), 0) << output_;
    unsetenv("ORVEX_BUILD_DIR");
    setenv("HOME", savedHome.c_str(), 1);
    const std::string dist = home + "/.local/share/winroot/drive_c/mdiscos/si/tabulo/v2/disco/";
    for (const char *file : { "setup.exe", "setup.1", "files.1" })
        EXPECT_TRUE(fs::exists(dist + file)) << file;
}

// A command line the program does not understand is shown, and the program
// ends with a failure instead of keeping its empty window up for ever.
TEST_F(Setup, ABadCommandLineIsShownAndEndsTheProgram)
{
    UseMachine(base_ + "/bad");
    const std::string log = base_ + "/bad.log";
    setenv("ORVEX_SESSION_LOG", log.c_str(), 1);
    setenv("ORVEX_SESSION", "install", 1);
    for (const char *argument : { "-x", "x", "--help", "-", "-d" }) {
        fs::remove(log);
        EXPECT_EQ(Shell(std::string(ORVEX_SESSION_PROGRAM) + " " + argument, 60), 1) << argument;
        const std::vector<std::string> lines = Lines(log);
        ASSERT_FALSE(lines.empty()) << argument;
        EXPECT_THAT(Pages(lines), ::testing::IsEmpty()) << argument;
        const std::string expected = std::string(argument) == "-d"
            ? "box Falta la carpeta de generación."
            : std::string("box Parámetro inválido <") + argument + ">.";
        EXPECT_EQ(lines[0].rfind(expected, 0), 0u) << lines[0];
    }
    unsetenv("ORVEX_SESSION");
    unsetenv("ORVEX_SESSION_LOG");
}

// A build or an installation that fails, and one that is cancelled, end
// with a status a script can tell from success; tools/run stops with it.
TEST_F(Setup, FailuresAndCancelsEndWithTheirStatus)
{
    const std::string log = base_ + "/fail.log";
    setenv("ORVEX_SESSION_LOG", log.c_str(), 1);
    // A machine with no toolkit folder, then no BUILD.INF beside the program.
    UseMachine(base_ + "/nokit");
    fs::create_directories(Host("C:\\dev"));
    fs::copy_file(ORVEX_SESSION_PROGRAM, Host("C:\\dev\\setup"));
    std::ofstream(Host("C:\\dev\\BUILD.INF")) << "C:\\dist\r\n";
    EXPECT_EQ(Run("C:\\dev\\setup", { "-b" }), 1);
    EXPECT_FALSE(fs::exists(Host("C:\\dist\\setup.exe")));
    fs::remove(Host("C:\\dev\\BUILD.INF"));
    EXPECT_EQ(Run("C:\\dev\\setup", { "-b" }), 1);

    // tools/run says no word of a distribution that was not built.
    setenv("ORVEX_BUILD_DIR", SessionTree().c_str(), 1);
    const fs::path inf = fs::path(SessionTree()) / "installer/app/BUILD.INF";
    fs::rename(inf, base_ + "/BUILD.INF");
    setenv("WINROOT", (base_ + "/nodist").c_str(), 1);
    EXPECT_NE(Shell("tools/run distribution"), 0);
    EXPECT_EQ(output_.find("the distribution is in"), std::string::npos) << output_;
    fs::rename(base_ + "/BUILD.INF", inf);
    unsetenv("ORVEX_BUILD_DIR");

    // An installation from a damaged archive fails; cancelling ends with 2.
    FreshMachine("damaged");
    DamageTheProductsFiles();
    const std::vector<std::string> failed = Session("install", "", 1);
    EXPECT_EQ(Pages(failed).back(), "TBadInstallForm Instalación incompleta");
    EXPECT_TRUE(fs::is_empty(Host("C:\\WINDOWS\\TEMP"))) << "the loader's folder is left";
    FreshMachine("cancelled");
    EXPECT_EQ(Pages(Session("cancel:1", "", 2)).back(), "TBadInstallForm Instalación incompleta");
    unsetenv("ORVEX_SESSION_LOG");
}

// A distribution damaged in the part that holds the product's files: the box
// names the file the user has and the file that cannot be taken from it, in
// Spanish, captioned as the installation's other boxes.
TEST_F(Setup, ADamagedDistributionIsToldInTheUsersTerms)
{
    FreshMachine();
    DamageTheProductsFiles();
    const std::vector<std::string> log = Session("install", "", 1);
    const auto box = std::find_if(
        log.begin(), log.end(), [](const std::string &line) { return line.rfind("box ", 0) == 0; });
    ASSERT_NE(box, log.end());
    EXPECT_EQ(*box,
        "box El archivo de instalación C:\\Descargas\\setup.exe está dañado: no se puede sacar Tabulo.exe de "
        "él.");
    ASSERT_NE(box + 1, log.end());
    EXPECT_EQ(box[1], "caption Instalación");
}

// A setup killed while it runs leaves its loader's folder in the temporary
// folder; the next setup's loader removes it, but not the folder of a setup
// that is still running nor one a restart is to resume a setup from.
TEST_F(Setup, TheNextLoaderRemovesTheFolderOfAKilledSetup)
{
    FreshMachine();
    const std::string temp = Host("C:\\WINDOWS\\TEMP");
    // Starts setup.exe with someone who walks on until the setup is killed;
    // answers the loader's process once the wizard shows.
    const auto start = [&](const std::string &name) {
        const std::string log = Machine().Root() + "/" + name + ".log";
        setenv("ORVEX_SESSION", "cancel:99", 1);
        setenv("ORVEX_SESSION_LOG", log.c_str(), 1);
        const int64_t loader = StartProgram("C:\\Descargas\\setup.exe", {});
        EXPECT_GT(loader, 0);
        for (int i = 0; i < 600 && Lines(log).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(Lines(log).empty()) << "the setup did not come up";
        return static_cast<pid_t>(loader);
    };
    // The loader, and the setup that runs from the loader's folder.
    const auto kill9 = [&](pid_t loader) {
        for (const auto &process : fs::directory_iterator("/proc")) {
            std::error_code error;
            const fs::path exe = fs::read_symlink(process.path() / "exe", error);
            if (!error && exe.string().rfind(fs::canonical(temp).string() + "/", 0) == 0) {
                std::ifstream status(process.path() / "status");
                for (std::string line; std::getline(status, line);)
                    if (line == "PPid:\t" + std::to_string(loader))
                        kill(std::stoi(process.path().filename().string()), SIGKILL);
            }
        }
        kill(loader, SIGKILL);
        waitpid(loader, nullptr, 0);
    };
    kill9(start("killed"));
    ASSERT_FALSE(fs::is_empty(temp)) << "a killed setup left nothing";
    const std::set<std::string> left = Entries(temp);
    const pid_t running = start("running");
    std::set<std::string> held = Entries(temp);
    for (const std::string &name : left)
        held.erase(name);
    ASSERT_EQ(held.size(), 1u);

    // A folder a restart will resume a setup from.
    fs::create_directories(temp + "/kvlFFFF0");
    std::ofstream(temp + "/kvlFFFF0/setup") << "x";
    TRegistry runOnce;
    runOnce.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(runOnce.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", true));
    runOnce.WriteString("Other", "\"C:\\WINDOWS\\TEMP\\kvlFFFF0\\setup\" -r -c");
    runOnce.CloseKey();
    FlushRegistry();

    EXPECT_EQ(Pages(Session("cancel:1", "", 2)).back(), "TBadInstallForm Instalación incompleta");
    EXPECT_EQ(Entries(temp), (std::set<std::string> { "kvlFFFF0", *held.begin() })) << *left.begin();
    kill9(running);
}

// Under a window manager on a real display, the main window is maximised by
// the window manager: whole on the screen, its title bar included. (The
// person cancels at once: the copy adds nothing here and takes minutes in a
// sanitized build.)
TEST_F(Setup, TheMainWindowIsMaximisedUnderAWindowManager)
{
    FreshMachine();
    const std::string log = Machine().Root() + "/session-wm.log";
    const std::string shots = std::string(ORVEX_BINARY_DIR) + "/screenshots/setup/wm";
    fs::remove_all(shots);
    fs::create_directories(shots);
    setenv("ORVEX_SESSION", "cancel:1", 1);
    setenv("ORVEX_SESSION_LOG", log.c_str(), 1);
    setenv("ORVEX_SESSION_SHOTS", shots.c_str(), 1);
    EXPECT_EQ(Shell(UnderAWindowManager("'" + Host("C:\\Descargas\\setup.exe") + "'"), 300), 2) << output_;
    unsetenv("ORVEX_SESSION");
    unsetenv("ORVEX_SESSION_SHOTS");
    unsetenv("ORVEX_SESSION_LOG");
    EXPECT_THAT(Lines(log), Contains("main maximised on the screen"));
    EXPECT_TRUE(fs::exists(shots + "/screen.png"));
}

// The copy to floppies: the loader on the disk starts as a program, and the
// loader's folder does not outlive the run.
TEST_F(Setup, TheCopyToFloppiesStartsAndLeavesNothingBehind)
{
    FreshMachine();
    const std::string log = Machine().Root() + "/todisk.log";
    setenv("ORVEX_SESSION_LOG", log.c_str(), 1);
    EXPECT_EQ(Run("C:\\Descargas\\setup.exe", { "*TODISK" }), 0);
    unsetenv("ORVEX_SESSION_LOG");
    EXPECT_TRUE(fs::is_empty(Host("C:\\WINDOWS\\TEMP"))) << "the loader's folder is left";
    ASSERT_TRUE(fs::exists(Host("A:\\instalar.exe"))) << Slurp(log);
    EXPECT_NE(fs::status(Host("A:\\instalar.exe")).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(fs::exists(Host("A:\\setup.1")));
}

} // namespace
