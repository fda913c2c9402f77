// The setup program's main form as its resource makes it: the window with its
// backdrop and title, the installation's components wired into one tree, the
// Spanish texts of every page and of every message the toolkit translates
// (read from the toolkit's own sources), and a picture of the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "installer/app/Unit1.h"
#include "installer/dialogs/dlgcmp_TBaseContainer.h"
#include "installer/dialogs/dlgcmp_TBaseDlg.h"
#include "installer/dialogs/wizardunits.h"
#include "installer/engine/cmp_TInstallFile/cmp_TInstallFile.h"
#include "installer/engine/cmp_TInstallInformation/cmp_TInstallInformation.h"
#include "installer/engine/cmp_TInstallShellLink/cmp_TInstallShellLink.h"
#include "installer/engine/cmp_TPathSpecifier/cmp_TPathSpecifier.h"
#include "installer/engine/exceptions/exceptions_Kelvara.h"
#include "platform/system/machine.h"
#include "platform/ui/testing.h"

using ::testing::ElementsAre;

namespace
{

namespace fs = std::filesystem;

// The messages the toolkit writes in Spanish: they show as written.
const std::set<std::string> WrittenInSpanish = {
    "El instalador no puede acceder al registro de Windows - Es posible que el usuario actual no tenga permisos "
    "suficientes",
    "El tipo de distribución sólo puede establecerse al momento de diseño",
    "Imposible acceder a la clave \"RunOnce\" del reigstro de Windows - Es posible que el usuario actual no "
    "tenga permisos suficientes",
    "La clave HKEY_LOCAL_MACHINE | %s del registro de Windows no se encuentra o apunta a una carpeta inválida.",
};

// Holds one scanned file: its path relative to the source root, such as "installer/dialogs/x.cpp",
// so that failure messages can name where a text came from, and the file's whole content.
struct Source {
    std::string path, text;
};

// Walks the four installer folders recursively and keeps only files whose extension is exactly
// ".cpp" or ".h". The match is case-sensitive, so a ".CPP" file is skipped. Each kept file is read
// whole into memory. The order of the result follows directory iteration, which also decides which
// path is kept for a message found in two files.
std::vector<Source> ToolkitSources()
{
    std::vector<Source> sources;
    for (const char *folder : { "installer/engine", "installer/dialogs", "installer/formats", "installer/app" })
        for (const auto &entry : fs::recursive_directory_iterator(fs::path(ORVEX_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            // Streams the whole file buffer at once, so line breaks stay in the text for the
            // literal scanner.
            text << in.rdbuf();
            sources.push_back({ fs::relative(entry.path(), ORVEX_SOURCE_DIR).string(), text.str() });
        }
    return sources;
}

// The C++ string literals that start at position at (after blanks), joined as
// the compiler joins them; nothing when no literal starts there.
std::optional<std::string> LiteralAt(const std::string &text, size_t at)
{
    // Stays empty until a literal is read, so a zero-length literal "" still returns a present
    // value, while no literal at all returns nothing.
    std::optional<std::string> joined;
    while (true) {
        // Skipping blanks before each piece is what joins adjacent pieces: "ab" "cd" becomes
        // "abcd", the way the split strings in WrittenInSpanish are joined.
        at = text.find_first_not_of(" \t\r\n", at);
        // The scan stops at the first character after the blanks that is not a quote, such as a
        // comma or ')'. Whatever has been joined so far is returned.
        if (at == std::string::npos || text[at] != '"')
            return joined;
        std::string value;
        // A backslash branch swallows the character after it, so an escaped quote does not end the
        // literal.
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] != '\\') {
                value += text[at];
                continue;
            }
            const char escaped = text[++at];
            value += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 't' ? '\t' : escaped;
        }
        // Each piece is appended to what the earlier pieces gave.
        joined = joined.value_or("") + value;
        // Steps past the closing quote so that the next round looks for a following piece.
        ++at;
    }
}

// Every text the toolkit hands to TranslateString: the first argument of
// TranslateString and TranslateFormat, and of the constructors of the
// translated exceptions (IException and its descendants), as a literal or as
// a named constant. Arguments that are neither are listed in unresolved.
std::map<std::string, std::string> TranslatedMessages(std::vector<std::string> &unresolved)
{
    // The sources are read once and scanned twice: first for exception classes and constants, then
    // for the calls.
    const std::vector<Source> sources = ToolkitSources();
    std::map<std::string, std::string> parents, constants;
    // Records each exception's parent. For example, ORVEX_EXCEPTION(IEFoo, IException) sets
    // parents["IEFoo"] to "IException".
    const std::regex exception(R"(ORVEX_EXCEPTION\((\w+),\s*(\w+)\))");
    // Matches a name, an optional [], '=' and an opening quote: a string constant whose value
    // LiteralAt reads. When two files define the same name, the later file's value wins.
    const std::regex constant(R"(\b(\w+)(\[\])?\s*=\s*")");
    for (const Source &source : sources) {
        for (std::sregex_iterator m(source.text.begin(), source.text.end(), exception), end; m != end; ++m)
            parents[(*m)[1]] = (*m)[2];
        for (std::sregex_iterator m(source.text.begin(), source.text.end(), constant), end; m != end; ++m)
            if (auto value = LiteralAt(source.text, m->position(0) + m->length(0) - 1))
                constants[(*m)[1]] = *value;
    }
    // The base routines and the root exception. Every class that descends from IException is
    // appended below as another alternative.
    std::string callees = "TranslateString|TranslateFormat|IException";
    // Climbs each class's parent chain until it reaches IException or a name with no recorded
    // parent. For A→B→IException, up goes from B to IException, and A is added.
    for (const auto &[name, parent] : parents)
        for (std::string up = parent; parents.count(up) || up == "IException"; up = parents[up])
            if (up == "IException") {
                callees += "|" + name;
                break;
            }
    // The \b keeps longer names from matching; for example, "MyTranslateString(" has no word
    // boundary before the T. The match ends after the parenthesis and blanks, at the first
    // argument.
    const std::regex call("\\b(" + callees + ")\\s*\\(\\s*");
    // Accepts an argument that is a bare identifier ending at ',' or ')', meaning a named constant
    // passed whole.
    const std::regex word(R"(^(\w+)\s*[,)])");
    std::map<std::string, std::string> messages;
    for (const Source &source : sources)
        for (std::sregex_iterator m(source.text.begin(), source.text.end(), call), end; m != end; ++m) {
            // Position of the first argument's first non-blank character.
            const size_t at = m->position(0) + m->length(0);
            if (auto literal = LiteralAt(source.text, at)) {
                // emplace keeps the first path seen for a message that occurs in several places.
                messages.emplace(*literal, source.path);
                continue;
            }
            std::smatch name;
            // Only the first 80 characters are searched for a constant name, and they form the
            // report for an unresolved argument.
            const std::string rest = source.text.substr(at, 80);
            if (std::regex_search(rest, name, word) && constants.count(name[1]))
                messages.emplace(constants[name[1]], source.path);
            else
                unresolved.push_back(source.path + ": " + rest.substr(0, rest.find_first_of(",)")));
        }
    return messages;
}

class MainForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Needs WINROOT in the environment. Each test gets its own machine folder named after the
        // test, for example "mainform-Picture".
        OpenMachine(std::string(std::getenv("WINROOT")) + "/mainform-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The arguments and the wizard units are set up before the form is built, because its
        // constructor runs with them. TearDown puts back the bare program name.
        SetProgramArguments({ "dedazida", "-sC:\\dist" });
        InitializeWizardUnits();
        form_.reset(NewForm<TForm1>(nullptr));
    }
    void TearDown() override
    {
        form_.reset();
        SetProgramArguments({ "dedazida" });
    }
    template <typename T> T *Find(const std::string &name)
    {
        // The result is null both when the name is absent and when the type differs. EXPECT_NE
        // records the failure but returns null, so callers that dereference it guard first or
        // accept the crash.
        auto *found = dynamic_cast<T *>(form_->FindComponent(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::unique_ptr<TForm1> form_;
};

TEST_F(MainForm, TheWindowCarriesTheBackdropWithTheProductsTitle)
{
    EXPECT_EQ(form_->Caption(), "ORVEX Software");
    EXPECT_EQ(form_->Width(), 435);
    EXPECT_EQ(form_->Height(), 329);
    ASSERT_NE(form_->BackDrop, nullptr);
    ASSERT_NE(form_->ProductLabel, nullptr);
    // The form's own backdrop and label must be the ones registered as current.
    EXPECT_EQ(CurrentBackdrop(), form_->BackDrop);
    EXPECT_EQ(CurrentRotate3DLabel(), form_->ProductLabel);
    EXPECT_EQ(form_->ProductLabel->Parent(), form_->BackDrop);
    EXPECT_EQ(form_->ProductLabel->Align(), alTop);
    EXPECT_EQ(form_->ProductLabel->Height(), 65);
    EXPECT_EQ(form_->ProductLabel->Caption(), "ORVEX Tabulo 2.01");
    // A negative font height gives the character height in pixels rather than the cell height.
    EXPECT_EQ(form_->ProductLabel->Font()->Height(), -24);
    EXPECT_TRUE(form_->ProductLabel->Font()->Style().Contains(fsBold));
    EXPECT_EQ(form_->ProductLabel->LabelStyle()->AStyle3D(), A3dRaised);
}

TEST_F(MainForm, PathSpecifiersComeBeforeTheInstallAndReferencesAreResolved)
{
    const char *const order[]
        = { "BackDrop", "psBDEDLL", "psCommonFiles", "psContainerArchiveFile", "psContainerDestDir",
              "psDesktopMenu", "psInstallSource", "psMainInstall", "psProgramFiles", "psProgramMenu",
              "psStartMenu", "psStartupMenu", "psSystem", "psMainArchiveFile", "psWindow", "Install1" };
    int at = 0;
    // Checks that the 16 names appear as an ordered subsequence. ProductLabel may sit anywhere,
    // but any other component reached before the next expected name fails. Once all 16 are found,
    // the loop stops, so later components go unchecked.
    for (int i = 0; i < form_->ComponentCount() && at < 16; ++i)
        if (form_->Components(i)->Name() == order[at])
            ++at;
        else if (form_->Components(i)->Name() != "ProductLabel")
            ADD_FAILURE() << form_->Components(i)->Name() << " before " << order[at];
    EXPECT_EQ(at, 16);
    // The 14 path specifiers in the order list, plus psObjectLink used below, make 15. A component
    // built twice would push the count higher.
    EXPECT_EQ(PathSpecifierList()->Count(), 15) << "the form's own, none made twice";

    TInstall *install = form_->Install1;
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->Tag(), 1);
    EXPECT_EQ(install->Information()->ProductName(), "ORVEX Tabulo 2.0");
    EXPECT_EQ(install->Information()->CompanyName(), "ORVEX");
    EXPECT_EQ(install->DestDir(), "c:\\ORVEX\\Tabulo2");
    EXPECT_EQ(install->BuildInfo()->BuildDirectory(), "\\mdiscos\\si\\tabulo\\v2\\disco");
    EXPECT_EQ(install->NetLocation(), Find<TComponent>("NetLocation"));
    EXPECT_TRUE(static_cast<bool>(install->OnAfterInstallObjects));
    EXPECT_EQ(install->DialogThemeBitmap()->Width(), 117);

    auto *tabulo = Find<TInstallFile>("InstallFile");
    auto *licence = Find<TInstallFile>("InstallFile36");
    EXPECT_EQ(tabulo->Container(), install);
    EXPECT_EQ(tabulo->ArchiveFileType(), Find<TComponent>("psContainerArchiveFile"));
    EXPECT_EQ(tabulo->UniqueID(), 1);
    EXPECT_EQ(licence->UniqueID(), 37);
    // The licence file has the higher UniqueID yet the lower Order, so order is set on its own
    // rather than taken from the ID.
    EXPECT_LT(licence->Order(), tabulo->Order());
    auto *mainFolder = Find<TMainLinkGroup>("MainFolder");
    EXPECT_EQ(MainLinkGroup(), mainFolder);
    auto *link = Find<TInstallMainLink>("InstallMainLink1");
    EXPECT_EQ(link->Container(), mainFolder);
    EXPECT_EQ(link->ObjectLink(), tabulo);
    EXPECT_EQ(link->ObjectLocationType(), Find<TComponent>("psObjectLink"));
    EXPECT_EQ(Find<TInstallShellLink>("InstallShellLink")->DestDirType(), Find<TComponent>("psDesktopMenu"));

    EXPECT_EQ(Find<TDialogManager>("DialogManager")->Width(), 550);
    EXPECT_EQ(Find<TDialogManager>("DialogManager5")->ManagerType(), dmReboot);
}

// Each page's component in its place: its container, the manager that shows
// it and its order in that manager's wizard.
TEST_F(MainForm, PagesSitInTheirManagersInOrder)
{
    struct Row {
        const char *name, *className, *container, *manager;
        int order;
    };
    // An order of -1 means the page's order is not checked. A null manager means the page must
    // have none.
    const Row rows[] = {
        { "WelcomeDlg", "TWelcomeDlg", "Install1", "DialogManager", 10 },
        { "CopyFileDlg", "TCopyFileDlg", "Install1", "DialogManager3", -1 },
        { "InstallStatusDlg", "TInstallStatusDlg", "Install1", nullptr, -1 },
        { "InstallTypeDlg", "TInstallTypeDlg", "Install1", "DialogManager", 40 },
        { "InstallFileGroupsDlg", "TInstallFileGroupsDlg", "Install1", "DialogManager", 50 },
        { "BadInstallationDlg", "TBadInstallationDlg", "Install1", "DialogManager2", 10 },
        { "GoodInstallationDlg", "TGoodInstallationDlg", "Install1", "DialogManager1", 10 },
        { "SelectFolderDlg", "TSelectFolderDlg", "MainFolder", "DialogManager", 60 },
        { "ChangeDiskDlg", "TChangeDiskDlg", "Install1", "DialogManager4", -1 },
    };
    // Each row's component index must exceed the previous one, so the rows must be listed in the
    // resource's order.
    int last = -1;
    for (const Row &row : rows) {
        auto *dialog = Find<TCustomBaseInstallDlg>(row.name);
        ASSERT_NE(dialog, nullptr) << row.name;
        EXPECT_STREQ(dialog->ClassName(), row.className);
        EXPECT_EQ(dialog->Container(), Find<TComponent>(row.container)) << row.name;
        EXPECT_EQ(dialog->DialogManager(), row.manager ? Find<TDialogManager>(row.manager) : nullptr) << row.name;
        if (row.order >= 0) {
            EXPECT_EQ(dialog->Order(), row.order) << row.name;
        }
        EXPECT_FALSE(dialog->OverrideMainTranslator()) << row.name;
        // This rests on the row order being the resource's order.
        EXPECT_GT(dialog->ComponentIndex(), last) << row.name << " out of the resource's order";
        last = dialog->ComponentIndex();
    }
}

TEST_F(MainForm, TheTranslatorSpeaksSpanish)
{
    ASSERT_NE(form_->MainTranslator, nullptr);
    EXPECT_EQ(GlobalTranslator(), form_->MainTranslator);
    EXPECT_EQ(form_->MainTranslator->TranslateIntoLanguage(), klSpanish);
    EXPECT_EQ(TranslateString("< Previous"), "< Anterior");
    EXPECT_EQ(TranslateString("Finish"), "Terminar");
    EXPECT_EQ(TranslateString("Proceed"), "Seguir");
    EXPECT_EQ(TranslateString("Reading file information..."), "Leyendo información de archivos...");
    EXPECT_EQ(TranslateString("Setup incomplete"), "Instalación incompleta");
    TLanguage *english = form_->MainTranslator->lgEnglish();
    TLanguage *spanish = form_->MainTranslator->lgSpanish();
    // The tables carry the same ids, each with a text.
    ASSERT_GT(english->StringCount(), 60);
    EXPECT_EQ(english->StringCount(), spanish->StringCount());
    for (int i = 0; i < english->StringCount(); ++i) {
        const int glid = english->StringItem(i)->GLID();
        ASSERT_NE(spanish->FindStringByGLID(glid), nullptr) << glid;
        // GLID 3 is exempt only from the check for non-empty text. It must still exist in Spanish.
        if (glid != 3) {
            EXPECT_NE(spanish->FindStringByGLID(glid)->Text(), "") << glid;
        }
        // No word written twice over ("el el").
        const std::string text = spanish->FindStringByGLID(glid)->Text();
        std::string previous, word;
        // Running to at == size flushes the last word. Words are split only on spaces, and
        // SameText compares without case, so "El el" fails. previous survives empty words, so "el
        // el" with two spaces is caught too.
        for (size_t at = 0; at <= text.size(); ++at) {
            if (at < text.size() && text[at] != ' ') {
                word += text[at];
                continue;
            }
            EXPECT_TRUE(word.empty() || !SameText(word, previous)) << glid << ": " << text;
            if (!word.empty())
                previous = word;
            word.clear();
        }
    }
    // The German language keeps its own font settings even though Spanish is the active language.
    EXPECT_EQ(form_->MainTranslator->lgGerman()->Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(form_->MainTranslator->lgGerman()->Font()->Height(), -11);
}

// Every text a page translates by its id reads in English as the page shows
// it, so the wizard's pages all show in Spanish.
TEST_F(MainForm, EveryPageTextHasItsSpanishText)
{
    TLanguage *english = form_->MainTranslator->lgEnglish();
    TLanguage *spanish = form_->MainTranslator->lgSpanish();
    // The wizard's registered pages, and the form of every page component
    // (the copy windows and the status box are in no wizard).
    std::vector<const TMetaClass *> classes;
    // Collects the registered wizard forms, then adds each page component's form not already
    // listed. Duplicates are found by metaclass pointer.
    for (int i = 0; i < InstallFormCount(); ++i)
        classes.push_back(InstallFormEntry(i)->FormClass);
    for (int i = 0; i < form_->ComponentCount(); ++i)
        if (auto *dialog = dynamic_cast<TCustomBaseInstallDlg *>(form_->Components(i)))
            if (std::find(classes.begin(), classes.end(), &dialog->FormClass()) == classes.end())
                classes.push_back(&dialog->FormClass());
    ASSERT_GE(classes.size(), 9u);
    for (const TMetaClass *formClass : classes) {
        // Each page is built fresh and freed at the end of its iteration by unique_ptr.
        std::unique_ptr<TCustomForm> page(NewForm(*formClass, nullptr));
        const std::string caption = page->Caption();
        // A borderless page shows no caption, so its caption is not required in the table.
        if (page->BorderStyle() != bsNone) { // a caption to show
            EXPECT_NE(english->FindStringByText(caption), nullptr) << formClass->ClassName() << ": " << caption;
        }
        for (int c = 0; c < page->ComponentCount(); ++c) {
            TComponent *component = page->Components(c);
            int glid = -1;
            std::string text;
            // Only translating labels and bit buttons carry a GLID. Components with no GLID (-1)
            // or with empty text are skipped.
            if (auto *label = dynamic_cast<TTranslateLabel *>(component))
                glid = label->GLID(), text = label->Caption();
            else if (auto *button = dynamic_cast<TTranslateBitBtn *>(component))
                glid = button->GLID(), text = button->Caption();
            if (glid < 0 || text.empty())
                continue;
            TLanguageString *entry = english->FindStringByGLID(glid);
            ASSERT_NE(entry, nullptr) << formClass->ClassName() << "." << component->Name() << " " << glid;
            EXPECT_EQ(entry->Text(), text) << formClass->ClassName() << "." << component->Name();
            EXPECT_NE(spanish->FindStringByGLID(glid), nullptr) << glid;
        }
    }
}

// The % specifiers of a format, in order.
std::string Specifiers(const std::string &format)
{
    std::string out;
    // Steps two characters past each '%', so "%%" is taken once as "%%" rather than twice. For
    // example, "%s of %d" gives "%s%d", and a trailing lone '%' gives "%".
    for (size_t at = format.find('%'); at != std::string::npos; at = format.find('%', at + 2))
        out += format.substr(at, 2);
    return out;
}

TEST_F(MainForm, EveryTranslatedMessageHasItsSpanishText)
{
    std::vector<std::string> unresolved;
    const std::map<std::string, std::string> messages = TranslatedMessages(unresolved);
    // The scan finds the messages where they are (the refusals of the folder
    // browser and the Start-menu page among them).
    ASSERT_GT(messages.size(), 100u);
    // Map keys are unique, so a count of 1 means the message was found.
    EXPECT_EQ(messages.count("The folder %s cannot be created"), 1u);
    EXPECT_EQ(messages.count("Please type the name of the program folder."), 1u);
    // This text reaches the translator through a constant, so it shows that the constants map
    // resolves such arguments.
    EXPECT_EQ(messages.count(
                  "Could not read the extraction info from the archive file %s when trying to find the correct "
                  "offset into the self extracting file"),
        1u)
        << "a named constant";
    // Besides the translation routines themselves, only the configuration's
    // own group names reach the translator as variables: a message given to
    // it in a variable would escape this test.
    std::vector<std::string> variables;
    // rfind(…, 0) == 0 is a prefix test. Arguments found inside the exception classes' own sources
    // are dropped.
    for (const std::string &argument : unresolved)
        if (argument.rfind("installer/engine/exceptions/", 0) != 0)
            variables.push_back(argument);
    // Exactly these two in this order, so any new variable argument makes the test fail.
    EXPECT_THAT(variables,
        ElementsAre("installer/dialogs/ordlg_FileGroupSelect.cpp: child->GroupName(",
            "installer/dialogs/ordlg_FileGroupSelect.cpp: root->GroupName("));

    TLanguage *english = form_->MainTranslator->lgEnglish();
    TLanguage *spanish = form_->MainTranslator->lgSpanish();
    for (const auto &[message, path] : messages) {
        // Messages already written in Spanish have no English entry to look up.
        if (WrittenInSpanish.count(message))
            continue;
        // English text → GLID → Spanish entry. A missing link is reported and the loop moves on to
        // the next message.
        const TLanguageString *entry = english->FindStringByText(message);
        if (!entry) {
            ADD_FAILURE() << "no English entry for \"" << message << "\" (" << path << ")";
            continue;
        }
        const TLanguageString *translation = spanish->FindStringByGLID(entry->GLID());
        if (!translation) {
            ADD_FAILURE() << "no Spanish entry " << entry->GLID() << " for \"" << message << "\"";
            continue;
        }
        // The translator must return the Spanish entry for the English text.
        EXPECT_EQ(TranslateString(message), translation->Text());
        // A translation whose specifiers differ would be dropped for the English format.
        EXPECT_EQ(Specifiers(translation->Text()), Specifiers(message)) << message;
    }
}

TEST_F(MainForm, Picture)
{
    // A fixed 800×600 screen makes the picture independent of the desktop.
    FixedScreen screen(800, 600);
    // Without this, showing the form would start the installation.
    form_->Install1->SetRunAutomatic(false); // only the window, no run
    form_->Show();
    // Pending events are run so that the backdrop is painted before it is captured.
    ProcessPendingEvents();
    const std::string path = std::string(ORVEX_BINARY_DIR) + "/screenshots/setup/backdrop.png";
    // The old file is removed so that a file present afterwards can only be this run's.
    std::filesystem::remove(path);
    EXPECT_GT(SaveScreenshot(form_.get(), path), 0);
    // The gradient runs from blue at the top to black at the bottom.
    const TColor top = PixelOf(form_->BackDrop, 5, form_->BackDrop->Height() / 3);
    const TColor bottom = PixelOf(form_->BackDrop, 5, form_->BackDrop->Height() - 2);
    EXPECT_GT((top >> 16) & 0xFF, (bottom >> 16) & 0xFF);
    EXPECT_LT((bottom >> 16) & 0xFF, 10);
    form_->Hide();
}

// The message of a setup resumed after a restart that could not put a file
// in place, as the program shows it: in Spanish, in the desktop's own box.
TEST_F(MainForm, AFileTheRestartCouldNotReplaceIsToldInSpanish)
{
    ScriptedMessageBoxes boxes;
    const std::string pictures = std::string(ORVEX_BINARY_DIR) + "/screenshots/setup/restart-failed";
    std::filesystem::remove(pictures + "-1.png");
    // Boxes are saved as pictures under this prefix: the first box becomes "-1.png".
    boxes.PictureInto(pictures);
    // The English format carries %s, which the path fills.
    IECustomInstallFile failure("%s could not be replaced when Windows restarted. Close the programs that use it "
                                "and run the setup again",
        std::string("C:\\ORVEX\\Tabulo2\\Tabulo.exe"));
    // Goes through the application's exception display, so the text is translated and formatted as
    // the program would show it. The expected Spanish has the path substituted and ends with a
    // period.
    Application->ShowException(failure);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text,
        "C:\\ORVEX\\Tabulo2\\Tabulo.exe no se pudo reemplazar al reiniciar Windows. Cierre los programas que "
        "lo usen y vuelva a ejecutar la instalación.");
    EXPECT_TRUE(std::filesystem::exists(pictures + "-1.png"));
}

} // namespace
