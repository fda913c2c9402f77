// The product's uninstaller: it asks before it removes anything, says when
// it is done, and names what it could not remove.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/uninstaller/uninstaller.h"
#include "platform/rtl/pathmap.h"
#include "platform/system/faults.h"
#include "platform/system/machine.h"
#include "platform/system/registry.h"
#include "platform/ui/testing.h"

namespace
{

namespace fs = std::filesystem;

constexpr const char *Product = "ORVEX Tabulo 2.0";
// The product's key under HKEY_LOCAL_MACHINE. Its Files and Folders subkeys each hold an Entries
// count and values File1 to FileN; SetUp writes them in that form and List reads them back.
constexpr const char *Key = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORVEX Tabulo 2.0";
// Four files, each written with its own path as its content. The last one is the uninstaller
// itself, so a partial run that leaves it behind names it alongside the file in use.
const char *const Files[] = { "C:\\ORVEX\\Tabulo2\\Tabulo.exe", "C:\\ORVEX\\Tabulo2\\licencia.txt",
    "C:\\ORVEX\\Tabulo2\\Datos\\tira.txt", "C:\\ORVEX\\Tabulo2\\DesinstalarOrvexTabulo2.exe" };
const char *const UninstallerFile = "C:\\ORVEX\\Tabulo2\\DesinstalarOrvexTabulo2.exe";
// The folders the setup made: C:\ORVEX was not there before.
const char *const Made[] = { "C:\\ORVEX", "C:\\ORVEX\\Tabulo2", "C:\\ORVEX\\Tabulo2\\Datos" };

class Uninstaller : public ::testing::Test
{
protected:
    // The product as its setup leaves it: its files and the key that lists them.
    void SetUp() override
    {
        // Each test opens its own machine under WINROOT, named after the test, so files and
        // registry keys never carry over from one test to the next.
        OpenMachine(std::string(std::getenv("WINROOT")) + "/"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(std::string(Key) + "\\Files", true));
        // The count is stored as a string and must match the four values written below. List stops
        // at this count, not at the last FileN present.
        registry.WriteString("Entries", "4");
        int n = 0;
        for (const char *file : Files) {
            fs::create_directories(fs::path(MapPath(file)).parent_path());
            std::ofstream(MapPath(file)) << file;
            registry.WriteString("File" + std::to_string(++n), file);
        }
        registry.CloseKey();
        ASSERT_TRUE(registry.OpenKey(std::string(Key) + "\\Folders", true));
        n = 0;
        for (const char *folder : Made)
            registry.WriteString("File" + std::to_string(++n), folder);
        registry.WriteString("Entries", "3");
        registry.CloseKey();
        ASSERT_TRUE(registry.OpenKey(Key, true));
        registry.WriteString("DisplayName", Product);
        // The uninstall command is the uninstaller's path followed by the product name. That is
        // the same name the tests pass to RunUninstaller.
        registry.WriteString("UninstallString", std::string(UninstallerFile) + " " + Product);
    }

    // A list of the product's key, as the setup writes it.
    static std::vector<std::string> List(const std::string &name)
    {
        std::vector<std::string> out;
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(std::string(Key) + "\\" + name))
            return out;
        // A missing Entries value gives -1, so the loop adds nothing. A missing subkey also yields
        // an empty list.
        const int n = registry.ValueExists("Entries") ? std::stoi(registry.ReadString("Entries")) : -1;
        for (int i = 1; i <= n; ++i)
            out.push_back(registry.ReadString("File" + std::to_string(i)));
        return out;
    }

    static bool Installed()
    {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        // Only the product's own key is checked here. Its Files and Folders subkeys do not count.
        return registry.KeyExists(Key);
    }

    // Held for the fixture's lifetime, so it spans both runs in the partial-removal test.
    TFaultScope faults_;
};

// Compared byte for byte, including the space before the closing question.
const char *const Question = "Se eliminará ORVEX Tabulo 2.0 de este equipo: sus archivos, sus accesos directos y "
                             "sus datos en el registro de Windows.\n\n Continúa?";

TEST_F(Uninstaller, AsksRemovesEverythingAndSaysSo)
{
    // No answer is scripted here, yet removal proceeds after the question.
    ScriptedMessageBoxes boxes;
    // Status 0 means everything was removed. Elsewhere 1 is returned for an unknown product or a
    // partial removal, and 2 when the user says no.
    EXPECT_EQ(RunUninstaller(Product), 0);
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Boxes()[0].Text, Question);
    EXPECT_EQ(boxes.Boxes()[0].Caption, "Pregunta");
    EXPECT_EQ(boxes.Boxes()[0].Flags, MB_ICONQUESTION | MB_YESNO);
    EXPECT_EQ(boxes.Boxes()[0].Language, LANG_SPANISH);
    EXPECT_EQ(boxes.Last().Text, "ORVEX Tabulo 2.0 se ha eliminado de este equipo.");
    EXPECT_EQ(boxes.Last().Caption, "Información");
    EXPECT_EQ(boxes.Last().Flags, MB_ICONINFORMATION | MB_OK);
    EXPECT_FALSE(fs::exists(MapPath("C:\\ORVEX"))) << "the product's folders are left";
    // Removing the recorded folders must stop at the drive, which is not in the records.
    EXPECT_TRUE(fs::exists(MapPath("C:\\"))) << "the drive stays";
    EXPECT_FALSE(Installed());
}

TEST_F(Uninstaller, NoToTheQuestionLeavesTheProductAsItWas)
{
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDNO);
    EXPECT_EQ(RunUninstaller(Product), 2);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, Question);
    for (const char *file : Files)
        EXPECT_TRUE(fs::exists(MapPath(file))) << file;
    EXPECT_TRUE(Installed());
}

TEST_F(Uninstaller, AProductThatIsNotInstalledIsSaidSoWithoutAQuestion)
{
    ScriptedMessageBoxes boxes;
    // No key exists for this name, so only the error box appears. The real product's key is
    // untouched.
    EXPECT_EQ(RunUninstaller("ORVEX Tabulo 9"), 1);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "El producto \"ORVEX Tabulo 9\" no está instalado en este equipo.");
    EXPECT_EQ(boxes.Last().Caption, "Error");
    EXPECT_TRUE(Installed());
}

// A file another program holds open stays: the end names it and the
// uninstaller, which stays with the key that lists them both, and the status
// tells a failure. Once the file is free, a second run finishes the job.
TEST_F(Uninstaller, AFileThatCannotBeRemovedKeepsTheRecordsAndASecondRunFinishes)
{
    // Keeps Tabulo.exe from being deleted. Every other file is free.
    SetFileInUse(Files[0], true);
    {
        ScriptedMessageBoxes boxes;
        const std::string pictures = std::string(ORVEX_BINARY_DIR) + "/screenshots/uninstaller/partial";
        fs::remove(pictures + "-2.png");
        // Pictures are saved under this prefix with the box's number appended. The "-2.png" file
        // therefore shows that the closing box was captured.
        boxes.PictureInto(pictures); // as the desktop shows them
        EXPECT_EQ(RunUninstaller(Product), 1);
        EXPECT_TRUE(fs::exists(pictures + "-2.png"));
        ASSERT_EQ(boxes.Count(), 2);
        EXPECT_EQ(boxes.Last().Text,
            "ORVEX Tabulo 2.0 no se desinstaló del todo. No se pudieron eliminar estos archivos:\n\n"
            "C:\\ORVEX\\Tabulo2\\Tabulo.exe\nC:\\ORVEX\\Tabulo2\\DesinstalarOrvexTabulo2.exe\n\n"
            "Cuando ya no estén en uso, desinstale ORVEX Tabulo 2.0 otra vez para terminar.");
        EXPECT_EQ(boxes.Last().Caption, "Error");
    }
    EXPECT_TRUE(fs::exists(MapPath(Files[0])));
    EXPECT_TRUE(fs::exists(MapPath(UninstallerFile)));
    EXPECT_FALSE(fs::exists(MapPath(Files[1])));
    // Datos held only tira.txt, so once that file is gone the folder goes too.
    EXPECT_FALSE(fs::exists(MapPath("C:\\ORVEX\\Tabulo2\\Datos"))) << "an emptied folder stays";
    ASSERT_TRUE(Installed()) << "nothing would run the uninstaller again";
    // The records are rewritten to list only what remains. The two folders that still contain
    // files stay in Folders.
    EXPECT_THAT(List("Files"), ::testing::ElementsAre(Files[0], UninstallerFile));
    EXPECT_THAT(List("Folders"), ::testing::ElementsAre("C:\\ORVEX", "C:\\ORVEX\\Tabulo2"));

    // Freed, the file can be removed; a new ScriptedMessageBoxes records the second run.
    SetFileInUse(Files[0], false);
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(RunUninstaller(Product), 0);
    EXPECT_EQ(boxes.Last().Text, "ORVEX Tabulo 2.0 se ha eliminado de este equipo.");
    EXPECT_FALSE(fs::exists(MapPath("C:\\ORVEX")));
    EXPECT_FALSE(Installed());
}

// Installed into a folder the user had before: that folder stays, though
// empty, as does every folder the records do not say the setup made.
TEST_F(Uninstaller, AFolderTheUserHadBeforeStays)
{
    {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(std::string(Key) + "\\Folders", true));
        registry.WriteString("File1", "C:\\ORVEX\\Tabulo2\\Datos");
        // Only Datos is left as made by the setup. File2 and File3 are deleted so no stale entries
        // remain past the count.
        registry.WriteString("Entries", "1"); // C:\ORVEX\Tabulo2 and C:\ORVEX were there
        registry.DeleteValue("File2");
        registry.DeleteValue("File3");
    }
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(RunUninstaller(Product), 0);
    EXPECT_FALSE(fs::exists(MapPath("C:\\ORVEX\\Tabulo2"))) << "the product's own folder goes when empty";
    // C:\ORVEX is absent from the records and must survive, even though Tabulo2 inside it is
    // removed.
    EXPECT_TRUE(fs::is_directory(MapPath("C:\\ORVEX"))) << "the user's folder is gone";
    EXPECT_FALSE(Installed());
}

} // namespace
