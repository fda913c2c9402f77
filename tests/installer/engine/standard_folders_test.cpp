/*
 * Checks how path specifiers become folders on an emulated Windows machine: from registry values
 * where they exist, from fixed Windows folders where they don't, and from the container or install
 * object where a specifier depends on one. Each test opens its own machine, then fills an owner
 * component with the standard specifiers, so registry writes and new drives stay within that test.
 * The current install and the install startup are process-wide settings some tests change;
 * TearDown clears both before the owner is destroyed. Expected errors are compared as the
 * exception class name and message joined by a colon.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "installer/engine/cmp_TFileContainer/cmp_TFileContainer.h"
#include "installer/engine/cmp_TInstallContainer/cmp_TInstallContainer.h"
#include "installer/engine/cmp_TPathSpecifier/cmp_TPathSpecifier.h"
#include "installer/engine/exceptions/exceptions_Kelvara.h"
#include "installer/engine/routines/routines_ExpandPaths.h"
#include "platform/rtl/files.h"
#include "platform/rtl/pathmap.h"
#include "platform/system/machine.h"
#include "platform/system/registry.h"

namespace
{

const char *const ShellFolders = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char *const CurrentVersion = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// An install object of the kind that names folders (a file).
class TPathObject : public TInstallObject
{
public:
    explicit TPathObject(TComponent *owner)
        : TInstallObject(owner)
    {
    }
    // Class and ClassType give the object its own metaclass whose parent is TInstallObject, so the
    // class checks the container specifiers make accept it, while a plain TComponent is refused.
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }
    // Reports itself as an install file, the kind of install object that names folders.
    int RegisteredType() const override { return rtInstallFile; }
};
const TMetaClass TPathObject::Class { "TPathObject", &TInstallObject::Class };

// A fresh emulated machine per test, a form-like owner holding the standard
// specifiers, and no install component unless a test makes one.
class PathSpecifiers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The machine folder is named after the current test under WINROOT, so each test starts
        // from its own emulated registry and drives; WINROOT has to be set in the environment.
        OpenMachine(std::string(std::getenv("WINROOT")) + "/pathspec-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        owner = std::make_unique<TComponent>(nullptr);
        // With false every standard specifier is created, so calling it again on the same owner
        // raises a name clash, as the set-once test shows; with true the count stays unchanged.
        EnsureStandardSpecifiers(nullptr, owner.get(), false);
    }
    void TearDown() override
    {
        // The process-wide install and startup are cleared first, as the next test would otherwise
        // see this test's install object after the owner holding it is gone.
        SetCurrentInstall(nullptr, nullptr);
        SetInstallStartup({});
        owner.reset();
    }

    // ASSERT_TRUE inside a void helper only returns from the helper; the calling test keeps
    // running after a failed open.
    static void WriteValue(
        HKEY root, const std::string &key, const std::string &name, const std::string &value)
    {
        TRegistry reg;
        reg.SetRootKey(root);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(name, value);
    }
    static void DeleteValue(HKEY root, const std::string &key, const std::string &name)
    {
        TRegistry reg;
        reg.SetRootKey(root);
        ASSERT_TRUE(reg.OpenKey(key, false));
        ASSERT_TRUE(reg.DeleteValue(name));
    }
    TCustomPathSpecifier *Specifier(const char *name)
    {
        return static_cast<TCustomPathSpecifier *>(owner->FindComponent(name));
    }
    // Answers "no error" or the exception class and message, so each expected failure is compared
    // as a single string.
    std::string MessageOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const Exception &e) {
            return std::string(e.ClassName()) + ": " + e.Message();
        }
        return "no error";
    }
    // Creates the object with owner as its owner and gives it the name that FindComponent and the
    // error messages use.
    template <typename T> T *Make(const char *name)
    {
        T *object = new T(owner.get());
        object->SetName(name);
        return object;
    }

    std::unique_ptr<TComponent> owner;
};

// ---- Folders from the registry, and what Windows would use without it ----------------

TEST_F(PathSpecifiers, ShellFoldersComeFromTheRegistry)
{
    // Some values carry a trailing backslash so the expected paths show it is stripped:
    // "D:\\Menu\\" comes back as "D:\\Menu".
    WriteValue(HKEY_CURRENT_USER, ShellFolders, "Start Menu", "D:\\Menu\\");
    WriteValue(HKEY_CURRENT_USER, ShellFolders, "Programs", "D:\\Menu\\Progs");
    WriteValue(HKEY_CURRENT_USER, ShellFolders, "Desktop", "D:\\Desk\\");
    WriteValue(HKEY_CURRENT_USER, ShellFolders, "Startup", "D:\\Menu\\Progs\\Start");
    WriteValue(HKEY_LOCAL_MACHINE, CurrentVersion, "ProgramFilesDir", "E:\\Programs");
    WriteValue(HKEY_LOCAL_MACHINE, CurrentVersion, "CommonFilesDir", "E:\\Programs\\Shared\\");

    const struct {
        const char *specifier;
        const char *path;
    } cases[] = {
        { "psStartMenu", "D:\\Menu" },
        { "psProgramMenu", "D:\\Menu\\Progs" },
        { "psDesktopMenu", "D:\\Desk" },
        { "psStartupMenu", "D:\\Menu\\Progs\\Start" },
        { "psProgramFiles", "E:\\Programs" },
        { "psCommonFiles", "E:\\Programs\\Shared" },
        { "psSystem", "C:\\WINDOWS\\SYSTEM32" },
        { "psWindow", "C:\\WINDOWS" },
    };
    // psSystem and psWindow have no values written above, so their paths show the machine's fixed
    // Windows folders.
    for (const auto &c : cases)
        EXPECT_EQ(Specifier(c.specifier)->GetPath(nullptr), c.path) << c.specifier;
}

TEST_F(PathSpecifiers, MissingValuesFallBackOnTheWindowsFolders)
{
    // DeleteValue asserts each value exists, so this also checks that a fresh machine carries all
    // six.
    for (const char *name : { "Start Menu", "Programs", "Desktop", "Startup" })
        DeleteValue(HKEY_CURRENT_USER, ShellFolders, name);
    DeleteValue(HKEY_LOCAL_MACHINE, CurrentVersion, "ProgramFilesDir");
    DeleteValue(HKEY_LOCAL_MACHINE, CurrentVersion, "CommonFilesDir");

    // Without Shell Folders values each menu folder is built under C:\\WINDOWS, and Programs under
    // the start menu folder.
    EXPECT_EQ(GetStartMenuDir(), "C:\\WINDOWS\\Startmen");
    EXPECT_EQ(GetProgramsMenuDir(), "C:\\WINDOWS\\Startmen\\Programs");
    EXPECT_EQ(GetDesktopDir(), "C:\\WINDOWS\\Desktop");
    EXPECT_EQ(GetStartupDir(), "C:\\WINDOWS\\Startup");

    // the program files fall back on the drive of the current folder
    const std::string previous = GetCurrentDir();
    std::filesystem::create_directories(MapPath("D:\\")); // the machine gets a drive D:
    ASSERT_TRUE(DirectoryExists("D:\\"));
    ASSERT_TRUE(ForceDirectories("D:\\Work"));
    ASSERT_TRUE(SetCurrentDir("D:\\Work"));
    const std::string programFiles = GetProgramFilesDir();
    const std::string commonFiles = GetCommonFilesDir();
    // The previous folder is restored before any EXPECT runs, so a failing comparison cannot leave
    // the machine on D:.
    ASSERT_TRUE(SetCurrentDir(previous));
    EXPECT_EQ(programFiles, "D:\\Program Files");
    EXPECT_EQ(commonFiles, "D:\\Program Files\\Common Files");

    // a Programs value of its own still counts without a Start Menu value
    WriteValue(HKEY_CURRENT_USER, ShellFolders, "Programs", "F:\\P");
    EXPECT_EQ(Specifier("psProgramMenu")->GetPath(nullptr), "F:\\P");
}

TEST_F(PathSpecifiers, DatabaseEngineTakesTheFirstFolderOfItsList)
{
    const char *const engine = "\\Software\\Borland\\Database Engine";
    TCustomPathSpecifier *bde = Specifier("psBDEDLL");
    // With no DLLPath value the default folder under the program files is used; an empty value
    // falls back the same way.
    EXPECT_EQ(bde->GetPath(nullptr), "C:\\Program Files\\Borland\\Common Files\\BDE");
    WriteValue(HKEY_LOCAL_MACHINE, engine, "DLLPath", "D:\\BDE;E:\\Other");
    EXPECT_EQ(bde->GetPath(nullptr), "D:\\BDE");
    // Only the part before the first semicolon counts, with its trailing backslash dropped:
    // "D:\\IDAPI\\;E:\\Other;" gives "D:\\IDAPI".
    WriteValue(HKEY_LOCAL_MACHINE, engine, "DLLPath", "D:\\IDAPI\\;E:\\Other;");
    EXPECT_EQ(bde->GetPath(nullptr), "D:\\IDAPI");
    WriteValue(HKEY_LOCAL_MACHINE, engine, "DLLPath", "");
    EXPECT_EQ(bde->GetPath(nullptr), "C:\\Program Files\\Borland\\Common Files\\BDE");
}

// ---- Specifiers that ask the install object tree --------------------------------------

TEST_F(PathSpecifiers, ContainerSpecifiersNeedAnInstallObjectWithAContainer)
{
    TComponent *plain = Make<TComponent>("Plain1");
    auto *file = Make<TPathObject>("File1");
    TCustomPathSpecifier *destDir = Specifier("psContainerDestDir");
    TCustomPathSpecifier *archive = Specifier("psContainerArchiveFile");

    // The object's class is checked before its container, so a plain TComponent and a file with no
    // container fail with different messages.
    EXPECT_EQ(MessageOf([&] { destDir->GetPath(plain); }),
        "IEPathSpecifier: Plain1 must be a TInstallObject to use the psContainerDestDir path specifier");
    EXPECT_EQ(MessageOf([&] { archive->GetPath(plain); }),
        "IEPathSpecifier: Plain1 must be a TInstallObject to use the psContainerArchiveFile path specifier");
    EXPECT_EQ(MessageOf([&] { destDir->GetPath(file); }),
        "IEPathSpecifier: Cannot use ddContainerDestDir for File1 unless you assign a Container");
    EXPECT_EQ(MessageOf([&] { archive->GetPath(file); }),
        "IEPathSpecifier: Cannot use ddContainerArchiveFile for File1 unless you assign a Container");
    EXPECT_EQ(destDir->GetDescriptionFor(file), "Path of the group (container)");

    auto *folder = Make<TPathObject>("Folder1"); // a container that keeps no archive
    folder->SetDestDirType(Specifier("psProgramFiles"));
    folder->SetDestDir("\\ORVEX\\");
    file->SetContainer(folder);
    // The container's DestDir "\\ORVEX\\" is joined to the program files folder with its trailing
    // backslash dropped.
    EXPECT_EQ(destDir->GetPath(file), "C:\\Program Files\\ORVEX");
    EXPECT_EQ(destDir->GetDescriptionFor(file), "Path of the <Folder1> group");
    // The folder yields a destination but no archive, since only a TFileRelated container has one.
    EXPECT_EQ(MessageOf([&] { archive->GetPath(file); }),
        "IEPathSpecifier: Cannot use the ddContainerArchiveFile path specifier for File1 because the "
        "Container is not a TFileRelated descendant");

    auto *group = Make<TInstallFileGroup>("Group1");
    group->SetGroupName("Program files");
    group->SetArchiveFile("D:\\dist\\files.1");
    file->SetContainer(group);
    EXPECT_EQ(archive->GetPath(file), "D:\\dist\\files.1");
    // The description names the group by its GroupName, not by its component name Group1.
    EXPECT_EQ(destDir->GetDescriptionFor(file), "Path of the <Program files> group");
}

TEST_F(PathSpecifiers, InstallSpecifiersNeedTheInstallComponent)
{
    auto *file = Make<TPathObject>("File1");
    // All three fail the same way while no install is current.
    for (const char *name : { "psInstallSource", "psMainInstall", "psMainArchiveFile" })
        EXPECT_EQ(MessageOf([&] { Specifier(name)->GetPath(file); }),
            "IEPathSpecifier: There is no TInstall component so the path specifier could not be expanded for "
            "File1")
            << name;

    auto *install = Make<TPathObject>("Install1");
    install->SetDestDirType(Specifier("psProgramFiles"));
    install->SetDestDir("\\Tabulo");
    // From here Install1 is the current install, whose destination psMainInstall reads.
    SetCurrentInstall(install, nullptr);
    EXPECT_EQ(Specifier("psMainInstall")->GetPath(file), "C:\\Program Files\\Tabulo");
    // Asked for the install object itself, psMainInstall refuses rather than resolving to its own
    // folder.
    EXPECT_EQ(MessageOf([&] { Specifier("psMainInstall")->GetPath(install); }),
        "IEPathSpecifier: Cannot use the ddMainInstallDir path specifier for a TInstall component");

    // Startup gives the source folder, whether the self-extractor started the run, and its
    // executable's name; when not self-extracted the archive is files.1 in the source folder.
    SetInstallStartup({ "D:\\Setup", false, "" });
    EXPECT_EQ(Specifier("psInstallSource")->GetPath(file), "D:\\Setup");
    EXPECT_EQ(Specifier("psMainArchiveFile")->GetPath(file), "D:\\Setup\\files.1");
    SetInstallStartup({ "D:\\Setup", true, "Tabulo.exe" }); // started by the self-extractor
    EXPECT_EQ(Specifier("psMainArchiveFile")->GetPath(file), "D:\\Setup\\Tabulo.exe");
    // A name of blanks only counts as no name.
    SetInstallStartup({ "D:\\Setup", true, "  " });
    EXPECT_EQ(MessageOf([&] { Specifier("psMainArchiveFile")->GetPath(file); }),
        "IEInstall: You forgot to pass in the name of the self-extracting executable. Usage example: "
        "\"-eSetup.exe\"");
}

// ---- The lists ---------------------------------------------------------------------------

TEST_F(PathSpecifiers, EveryFormGetsTheStandardSetOnce)
{
    // The standard set holds 14 specifiers in this component order, where psMainArchiveFile comes
    // after psSystem.
    ASSERT_EQ(owner->ComponentCount(), 14);
    const char *const names[] = { "psBDEDLL", "psCommonFiles", "psContainerArchiveFile", "psContainerDestDir",
        "psDesktopMenu", "psInstallSource", "psMainInstall", "psProgramFiles", "psProgramMenu", "psStartMenu",
        "psStartupMenu", "psSystem", "psMainArchiveFile", "psWindow" };
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(owner->Components(i)->Name(), names[i]);
        EXPECT_EQ(static_cast<TCustomPathSpecifier *>(owner->Components(i))->NameText(), names[i]);
    }

    // With true, asking again on an owner that already has them adds nothing; a null owner is
    // accepted without error.
    EnsureStandardSpecifiers(nullptr, owner.get(), true);
    EXPECT_EQ(owner->ComponentCount(), 14);
    EnsureStandardSpecifiers(nullptr, nullptr, false);

    // asked again for all of them, the first name in use stops it with nothing left behind
    EXPECT_EQ(MessageOf([&] { EnsureStandardSpecifiers(nullptr, owner.get(), false); }),
        "EComponentError: A component named psBDEDLL already exists");
    EXPECT_EQ(owner->ComponentCount(), 14);

    // The template lookup finds the specifier of that exact class; the metaclass lookup on the
    // full list answers psBDEDLL.
    EXPECT_EQ(StandardPathSpecList()->FindByClass<TpsSystem>(), Specifier("psSystem"));
    EXPECT_EQ(PathSpecifierList()->FindByClass(TStandardPathSpecifier::Class), Specifier("psBDEDLL"));
    EXPECT_EQ(Specifier("psWindow")->GetDescription(), "Path of the Windows directory");
    EXPECT_EQ(Specifier("psStartMenu")->GetDescriptionFor(nullptr), "Path of Start Menu");
}

TEST_F(PathSpecifiers, ListsKnowOnlyLivingSpecifiers)
{
    // Counts are taken as differences, since the lists are process-wide and may hold specifiers
    // from elsewhere.
    const int all = PathSpecifierList()->Count();
    const int standard = StandardPathSpecList()->Count();
    // A specifier made with no owner still joins the full list but not the standard one.
    auto custom = std::make_unique<TCustomPathSpecifier>(nullptr);
    EXPECT_EQ(PathSpecifierList()->Count(), all + 1);
    EXPECT_EQ(StandardPathSpecList()->Count(), standard);
    EXPECT_EQ(custom->GetDescription(), "Unspecified");
    EXPECT_EQ(custom->GetPath(nullptr), "");
    // An OnGetPath handler sets the path the specifier answers; without one the path is empty.
    custom->OnGetPath = [](TComponent *, std::string &path) { path = "Q:\\Own"; };
    EXPECT_EQ(custom->GetPath(nullptr), "Q:\\Own");
    custom.reset();
    EXPECT_EQ(PathSpecifierList()->Count(), all);

    // Freeing the owner frees its 14 standard specifiers, and each leaves the standard list.
    owner.reset();
    EXPECT_EQ(StandardPathSpecList()->Count(), standard - 14);
    // The lookup fails only when no other standard set remains in the process, so the expected
    // message depends on the count taken at the start.
    EXPECT_EQ(MessageOf([] { StandardPathSpecList()->FindByClass<TpsWindow>(); }),
        standard == 14 ? "IEPathSpecifier: Could not find the path specifier" : "no error");
    EXPECT_EQ(MessageOf([] { PathSpecifierList()->Add(nullptr); }),
        "IEPathSpecifierList: Tried to add a nil object to the path specifier list");
}

} // namespace
