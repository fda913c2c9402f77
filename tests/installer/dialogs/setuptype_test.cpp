// The setup type page and the folder browser, as a person meets them inside
// the running wizard: tabs, the destination typed or browsed for, folders
// made and tidied, and what the page looks like in Spanish.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "installer/dialogs/cmp_TOpenFolderDialog.h"
#include "installer/dialogs/dlgcmp_InstallType.h"
#include "installer/dialogs/ordlg_GoodInstall.h"
#include "installer/dialogs/ordlg_InstallType.h"
#include "installer/dialogs/ordlg_License.h"
#include "installer/engine/cmp_TFileContainer/cmp_TFileContainer.h"
#include "installer/engine/exceptions/exceptions_Kelvara.h"
#include "platform/rtl/files.h"
#include "platform/rtl/pathmap.h"
#include "platform/ui/comctrls.h"
#include "tests/installer/dialogs/wizard_support.h"

using namespace wizard_test;
using ::testing::ElementsAre;

namespace
{

// The browser showing now and the parts of it a person uses.
TCustomForm *Browser()
{
    // While the folder browser is open, it is the modal form. At other times this returns whatever
    // window is modal, if any.
    return ModalForm();
}
// Returns the browser's direct child of type T after passing over skip others of that type: skip 0
// gives the first, skip 1 the second. Nested controls are not searched. No browser, or too few
// matches, gives null.
template <typename T> T *BrowserPart(int skip = 0)
{
    TCustomForm *browser = Browser();
    for (int i = 0; browser && i < browser->ControlCount(); ++i)
        if (auto *part = dynamic_cast<T *>(browser->Controls(i)); part && skip-- == 0)
            return part;
    return nullptr;
}
TButton *BrowserButton(const std::string &caption)
{
    // Asks for each button in turn until BrowserPart runs out, so a caption that no button has
    // gives null.
    for (int i = 0; TButton *button = BrowserPart<TButton>(i); ++i)
        if (button->Caption() == caption)
            return button;
    return nullptr;
}
std::string BrowserSelection()
{
    TCustomTreeView *tree = BrowserPart<TCustomTreeView>();
    if (!tree || !tree->Selected())
        return "<none>";
    std::string path = tree->Selected()->Text();
    for (TTreeNode *node = tree->Selected()->Parent(); node; node = node->Parent())
        path = node->Text() + "\\" + path;
    return path;
}

class SetupType : public Wizard
{
protected:
    void SetUp() override
    {
        Wizard::SetUp();
        // These wizards show the page of these tests alone: the licence
        // page, registered on its own, stands for the good install's page
        // meanwhile, which has no manager here.
        for (int i = 0; i < InstallFormCount(); ++i)
            if (InstallFormEntry(i)->FormClass == &TLicenseForm::Class)
                InstallFormEntry(i)->FormClass = &TGoodInstallForm::Class;
        // The default setup offers all four types and a fixed full destination. Tests that need
        // other settings call Load again.
        Load("    InstallTypes = [itDefault, itCompact, itCustom, itFull]\n"
             "    DestDir = 'C:\\Program Files\\ORVEX\\Tabulo'\n");
    }
    void TearDown() override
    {
        // Only entries left without a bound Dialog are returned to the licence class. An entry
        // that gained a Dialog keeps the good install class.
        for (int i = 0; i < InstallFormCount(); ++i)
            if (InstallFormEntry(i)->FormClass == &TGoodInstallForm::Class && !InstallFormEntry(i)->Dialog)
                InstallFormEntry(i)->FormClass = &TLicenseForm::Class;
        Wizard::TearDown();
    }
    void Load(const std::string &installLines, const std::string &objects = {})
    {
        // The install pointer is cleared and the old form freed before loading. At most one
        // configuration then exists at a time, and install_ never points into a freed form.
        install_ = nullptr;
        form_.reset();
        // Every configuration has a Before manager 550 wide and a Help group installed only by the
        // full type. The objects argument adds more components before the outer end.
        form_ = LoadForm("object SetupForm: TSetupForm\n"
                         "  object Install1: TInstall\n"
                         "    Information.ProductName = 'Tabulo'\n"
                         "    RunAutomatic = False\n"
            + installLines + "  end\n" + TranslatorResource()
            + "  object Before: TDialogManager\n    Container = Install1\n    Width = 550\n  end\n"
              "  object Group1: TInstallFileGroup\n"
              "    Container = Install1\n"
              "    GroupName = 'Help'\n"
              "    InstallTypes = [itFull]\n"
              "  end\n"
              "  object InstallTypeDlg1: TInstallTypeDlg\n    Container = Install1\n  end\n"
            + objects + "end\n");
        install_ = static_cast<TCustomInstall *>(form_->FindComponent("Install1"));
        group_ = static_cast<TInstallFileGroup *>(form_->FindComponent("Group1"));
    }
    // The wizard before the install with the script; "ok" or "abort".
    std::string Run(std::vector<std::function<void()>> steps)
    {
        // The steps are queued before the wizard starts and run one by one inside its modal loop.
        Script(std::move(steps));
        try {
            // An abort out of the wizard answers "abort"; any other exception passes on and fails
            // the test.
            static_cast<TDialogManager *>(form_->FindComponent("Before"))->ShowWizard();
            return "ok";
        } catch (const EAIUserAbort &) {
            return "abort";
        }
    }
    static TInstallTypeForm *Page() { return dynamic_cast<TInstallTypeForm *>(ShownPage()); }
    static void ClickTab(TTabSheet *sheet)
    {
        // Clicks the middle of the sheet's tab. A hidden tab has an empty rectangle. The failed
        // assertion returns from this helper only, so the test is marked failed but continues.
        const TRect tab = sheet->PageControl()->TabRect(sheet->TabIndex());
        ASSERT_GT(tab.Width(), 0) << sheet->Name() << " has no tab";
        ClickControl(sheet->PageControl(), (tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2);
    }
    static std::vector<std::string> Tabs(TInstallTypeForm *page)
    {
        std::vector<std::string> tabs;
        // Only visible tabs, in page order, so the list matches what a person sees.
        for (int i = 0; i < page->PageControl->PageCount(); ++i)
            if (page->PageControl->Pages(i)->TabVisible())
                tabs.push_back(page->PageControl->Pages(i)->Caption());
        return tabs;
    }
    // A click that opens a modal window is queued, so that the script's next
    // step runs inside that window's loop.
    static void Browse()
    {
        // Queued instead of clicked, because the click does not return until the browser closes.
        // The script's next step then runs inside the browser's loop.
        QueueCall([] { ClickControl(Page()->BrowseBtn); });
    }
    static void ClickLater(TControl *control)
    {
        // The control is captured now and clicked when the queue runs.
        QueueCall([control] { ClickControl(control); });
    }
    static void Type(const std::string &text)
    {
        // The path edit's text is selected first, so the typed text replaces it.
        TOFDPathEdit *edit = BrowserPart<TOFDPathEdit>();
        ASSERT_NE(edit, nullptr);
        edit->SetFocus();
        edit->SelectAll();
        TypeText(edit, text);
    }

    std::unique_ptr<TSetupForm> form_;
    TCustomInstall *install_ = nullptr;
    TInstallFileGroup *group_ = nullptr;
};

TEST_F(SetupType, ShowsItsTextsInSpanishAndTheTabsOfTheInstallTypes)
{
    Load("    InstallTypes = [itDefault, itCompact, itCustom]\n"
         "    DestDir = 'C:\\Program Files\\ORVEX\\Tabulo'\n");
    // The current type is itAlways, which has no tab. The page must still show and must leave the
    // type unchanged.
    install_->SetCurrentInstallType(itAlways);
    std::vector<std::string> seen;
    EXPECT_EQ(Run({ [&] {
        TInstallTypeForm *page = Page();
        ASSERT_NE(page, nullptr);
        seen.push_back(ShownFrame()->Caption());
        seen.push_back(page->TopDescriptionLabel->Caption());
        for (const std::string &tab : Tabs(page))
            seen.push_back(tab);
        seen.push_back(page->PageControl->ActivePage()->Caption());
        seen.push_back(page->DirectoryGroupBox->Caption());
        seen.push_back(page->BrowseBtn->Caption());
        seen.push_back(page->edDestDir->Text());
        seen.push_back(page->BackBtn->Visible() ? "back" : "no back");
        seen.push_back(FocusedControl() ? FocusedControl()->Name() : "<none>");
        ClickControl(page->ProceedBtn);
    } }),
        "ok");
    // itFull is absent from the types, so its tab is hidden and three tabs show. With itAlways
    // current, Custom is the active page and Next has focus. Back is hidden because this is the
    // first page.
    EXPECT_THAT(seen,
        ElementsAre("Tipo de instalación", "Elija el tipo de instalación que prefiera y luego presione Siguiente.",
            "Típica", "Compacta", "Personalizada", "Personalizada", "Carpeta de destino", "&Examinar",
            "C:\\Program Files\\ORVEX\\Tabulo", "no back", "ProceedBtn"));
    EXPECT_EQ(install_->CurrentInstallType(), itAlways) << "showing a tab writes no type";
}

TEST_F(SetupType, IsSkippedWhenEverythingIsAlwaysInstalledAndWithoutAnInstall)
{
    Load("    InstallTypes = [itAlways]\n");
    // With only itAlways, the page skips and the wizard has nothing to show.
    EXPECT_EQ(Run({}), "ok") << "the only page skips, so the wizard is over";
    auto alone = std::unique_ptr<TCustomForm>(NewForm<TInstallTypeForm>(Application));
    auto *page = static_cast<TInstallTypeForm *>(alone.get());
    // A page made apart skips while the install offers only itAlways and stops skipping once
    // itFull is added. It skips again when its container is cleared.
    EXPECT_TRUE(page->Skip());
    install_->SetInstallTypes({ itAlways, itFull });
    EXPECT_FALSE(page->Skip());
    page->SetContainer(nullptr);
    EXPECT_TRUE(page->Skip());
}

TEST_F(SetupType, ATabClickSetsTheTypeOfTheWholeTree)
{
    install_->SetCurrentInstallType(itDefault);
    std::vector<std::string> seen;
    EXPECT_EQ(Run({ [&] {
                       // Records the typical tab active for itDefault and clicks Compact; the next
                       // step sees the result.
                       seen.push_back(Page()->PageControl->ActivePage()->Name());
                       ClickTab(Page()->CompactTab);
                   },
        [&] {
            seen.push_back(Page()->PageControl->ActivePage()->Name());
            // A tab click sets the same type on the install and on the group, printed by name as
            // "itCompact itCompact".
            seen.push_back(InstallTypeNames[install_->CurrentInstallType()] + " "
                + InstallTypeNames[group_->CurrentInstallType()]);
            ClickTab(Page()->FullTab);
            seen.push_back(InstallTypeNames[group_->CurrentInstallType()]);
            ClickTab(Page()->TypicalTab);
            seen.push_back(InstallTypeNames[group_->CurrentInstallType()]);
            // Custom is the last tab clicked; the next step presses Enter on the focused control
            // to move on.
            ClickTab(Page()->CustomTab);
        },
        [&] { PressKey(FocusedControl(), VK_RETURN, U'\r'); } }),
        "ok");
    EXPECT_THAT(seen, ElementsAre("TypicalTab", "CompactTab", "itCompact itCompact", "itFull", "itDefault"));
    EXPECT_EQ(install_->CurrentInstallType(), itCustom);
    // The Help group, tied to itFull, is still installed under a custom installation.
    EXPECT_TRUE(group_->ShouldInstall()) << "a custom installation installs what is included";
}

TEST_F(SetupType, TypingTheDestinationStoresItInLowerCaseWithoutItsSpecifier)
{
    Load("    InstallTypes = [itDefault, itCustom]\n"
         "    DestDir = '\\ORVEX'\n"
         "    DestDirType = psProgramFiles\n");
    ASSERT_NE(install_->DestDirType(), nullptr);
    EXPECT_EQ(Run({ [&] {
                       TEdit *edit = Page()->edDestDir;
                       edit->SetFocus();
                       edit->SelectAll();
                       TypeText(edit, "D:\\Juegos\\Tabulo");
                   },
        [] { PressKey(FocusedControl(), VK_ESCAPE, U'\x1b'); } }),
        "abort");
    // Typing a full path clears the destination type and stores the path in lower case. The values
    // stay even though the wizard is then escaped.
    EXPECT_EQ(install_->DestDirType(), nullptr);
    EXPECT_EQ(install_->DestDir(), "d:\\juegos\\tabulo");
    EXPECT_EQ(install_->GetDestPath(), "d:\\juegos\\tabulo");
}

TEST_F(SetupType, WithoutADestinationTheFolderBoxIsHidden)
{
    Load("    InstallTypes = [itDefault, itCustom]\n    DestDir = ''\n");
    bool shown = true;
    EXPECT_EQ(Run({ [&] {
        // An empty destination hides the folder box.
        shown = Page()->DirectoryGroupBox->Visible();
        ClickControl(Page()->ProceedBtn);
    } }),
        "ok");
    EXPECT_FALSE(shown);
}

TEST_F(SetupType, BrowsingFromAMissingDestinationLeavesNoFolderBehind)
{
    // The test starts with Program Files present and ORVEX absent.
    ASSERT_TRUE(DirectoryExists("C:\\Program Files"));
    ASSERT_FALSE(DirectoryExists("C:\\Program Files\\ORVEX"));
    std::vector<std::string> seen;
    EXPECT_EQ(Run({ Browse,
                      [&] {
                          seen.push_back(BrowserSelection());
                          seen.push_back(BrowserPart<TOFDPathEdit>()->Text());
                          // While browsing, the browser has made the missing destination so that
                          // it could select it.
                          seen.push_back(DirectoryExists("C:\\Program Files\\ORVEX\\Tabulo") ? "made" : "not made");
                          ClickControl(BrowserButton("Cancel"));
                      },
                      [&] {
                          seen.push_back(ShownFrame()->Caption());
                          ClickControl(Page()->ProceedBtn);
                      } }),
        "ok");
    EXPECT_THAT(seen,
        ElementsAre("C:\\Program Files\\ORVEX\\Tabulo", "C:\\Program Files\\ORVEX\\Tabulo", "made", "Tipo de instalación"));
    // After Cancel, both the made folder and its parent ORVEX go. Program Files stays and the
    // destination is unchanged.
    EXPECT_FALSE(DirectoryExists("C:\\Program Files\\ORVEX\\Tabulo"));
    EXPECT_FALSE(DirectoryExists("C:\\Program Files\\ORVEX")) << "every level made for the look goes again";
    EXPECT_TRUE(DirectoryExists("C:\\Program Files"));
    EXPECT_EQ(install_->DestDir(), "C:\\Program Files\\ORVEX\\Tabulo");
}

TEST_F(SetupType, BrowsingWithAnUnusableDestinationOpensWithoutAStartFolder)
{
    for (const char *destination : { "", "   ", "relativo\\carpeta", "\\MyApplication" }) {
        Load(std::string("    InstallTypes = [itDefault, itCustom]\n    DestDir = '") + destination + "'\n");
        // An empty destination hides the box; its button still answers.
        std::vector<std::string> seen;
        // Empty, blank, relative and rootless destinations each get their own configuration and
        // run.
        EXPECT_EQ(Run({ [] { QueueCall([] { Page()->BrowseBtn->Click(); }); },
                          [&] {
                              seen.push_back(BrowserSelection());
                              ClickControl(BrowserButton("Cancel"));
                          },
                          [&] {
                              seen.push_back(ShownFrame()->Caption());
                              ClickControl(Page()->ProceedBtn);
                          } }),
            "ok")
            << "[" << destination << "]";
        // The shell puts the selection on its first drive, as it does with no start folder.
        EXPECT_THAT(seen, ElementsAre("A:", "Tipo de instalación")) << destination;
        // Neither the system folder nor the current folder gains the relative path.
        EXPECT_FALSE(DirectoryExists("C:\\WINDOWS\\system32\\relativo")) << "nothing is made";
        EXPECT_FALSE(DirectoryExists("relativo"));
    }
}

TEST_F(SetupType, ATypedNewFolderIsMadeAndBecomesTheDestination)
{
    std::filesystem::create_directories(MapPath("D:\\")); // the machine gets a drive D:
    std::vector<std::string> seen;
    // Opens the browser, types a new folder on drive D:, then presses OK.
    EXPECT_EQ(Run({ Browse, [] { Type("D:\\Juegos\\Tabulo"); },
                      [&] {
                          seen.push_back(BrowserSelection());
                          ClickControl(BrowserButton("OK"));
                      },
                      [&] {
                          seen.push_back(Page()->edDestDir->Text());
                          ClickControl(Page()->ProceedBtn);
                      } }),
        "ok");
    // seen[1] is the page's edit text after OK. The folder exists on disk, the destination is set,
    // and its type is cleared.
    EXPECT_EQ(seen[1], "D:\\Juegos\\Tabulo");
    EXPECT_TRUE(DirectoryExists("D:\\Juegos\\Tabulo"));
    EXPECT_EQ(install_->DestDir(), "D:\\Juegos\\Tabulo");
    EXPECT_EQ(install_->DestDirType(), nullptr);
    EXPECT_FALSE(DirectoryExists("C:\\Program Files\\ORVEX")) << "the look's folders went";
}

TEST_F(SetupType, NextRefusesADestinationWithoutADriveAndStaysOnThePage)
{
    Load("    InstallTypes = [itDefault, itCustom]\n"
         "    DestDir = 'C:\\Program Files\\ORVEX\\Tabulo'\n",
        "  object Tabulo: TInstallFile\n    Container = Install1\n    DestName = 'TABULO.EXE'\n  end\n");
    bool held = false;
    EXPECT_EQ(Run({ [&] {
                       TEdit *edit = Page()->edDestDir;
                       edit->SetFocus();
                       edit->SelectAll();
                       // A path without a drive; Next must refuse it with a box and keep the page.
                       TypeText(edit, "Juegos");
                       ClickControl(Page()->ProceedBtn);
                   },
        [&] {
            held = Page() != nullptr;
            PressKey(FocusedControl(), VK_ESCAPE, U'\x1b');
        } }),
        "abort");
    EXPECT_TRUE(held);
    ASSERT_EQ(boxes_.Count(), 1);
    // The message names the folder in lower case, as the page stores typed text.
    EXPECT_EQ(boxes_.Last().Text,
        "juegos no es un nombre completo de carpeta. Escriba la carpeta con su unidad, por ejemplo C:\\Carpeta.");
}

TEST_F(SetupType, ARelativeTypedFolderIsRefusedAndTheBrowserStaysOpen)
{
    std::vector<std::string> seen;
    // The relative path is refused when OK is pressed. The next step finds the browser still open
    // with its selection unchanged.
    EXPECT_EQ(Run({ Browse, [] { Type("Juegos\\Tabulo"); }, [] { ClickControl(BrowserButton("OK")); },
                      [&] {
                          seen.push_back(Browser()->Caption());
                          seen.push_back(BrowserSelection());
                          ClickControl(BrowserButton("Cancel"));
                      },
                      [] { ClickControl(Page()->ProceedBtn); } }),
        "ok");
    ASSERT_EQ(boxes_.Count(), 1);
    // This message keeps the typed case, unlike the page's own refusal.
    EXPECT_EQ(boxes_.Last().Text,
        "Juegos\\Tabulo no es un nombre completo de carpeta. Escriba la carpeta con su unidad, por ejemplo "
        "C:\\Carpeta.");
    EXPECT_THAT(seen, ElementsAre("Browse For Folder", "C:\\Program Files\\ORVEX\\Tabulo"));
    EXPECT_EQ(install_->DestDir(), "C:\\Program Files\\ORVEX\\Tabulo");
    // No relative folder is made.
    EXPECT_FALSE(DirectoryExists("Juegos"));
}

// ---- The browser's own buttons, outside the wizard

class OpenFolder : public SetupType
{
protected:
    // Runs the browser from start with the script.
    bool Execute(const std::string &start, std::vector<std::function<void()>> steps, TOpenFolderDialog &browser)
    {
        // Sets the start folder, queues the steps, then blocks in Execute. Execute answers whether
        // the browser ended with OK.
        browser.SetDirectory(start);
        Script(std::move(steps));
        return browser.Execute();
    }
};

TEST_F(OpenFolder, CreatingAFolderReopensTheBrowserOnIt)
{
    ASSERT_TRUE(ForceDirectories("C:\\Datos"));
    TOpenFolderDialog browser(nullptr);
    int asked = 0;
    // Refuses the first request and allows later ones: asked 1 gives false, asked 2 gives true.
    browser.OnCreateFolder = [&](TObject *, bool &allow) { allow = ++asked > 1; };
    std::vector<std::string> seen;
    // The start path does not exist, so the selection falls back to the deepest existing folder,
    // spelled as on disk.
    EXPECT_FALSE(Execute("c:\\datos\\nuevo\\más",
        { [&] {
             seen.push_back(BrowserSelection());
             seen.push_back(BrowserPart<TOFDCreateButton>()->Caption());
             ClickControl(BrowserPart<TOFDCreateButton>()); // refused by the handler
             seen.push_back(Browser() == ModalForm() ? "still open" : "closed");
             ClickLater(BrowserPart<TOFDCreateButton>()); // asks for a name
         },
            [&] {
                // The name prompt is modal, so this step runs inside it; Enter accepts the typed
                // name.
                seen.push_back(ModalForm()->Caption());
                TypeText(FocusedControl(), "Informes");
                PressKey(FocusedControl(), VK_RETURN, U'\r');
            },
            [&] {
                seen.push_back(BrowserSelection());
                ClickControl(BrowserButton("Cancel"));
            } },
        browser));
    // After the allowed create, the browser shows the new folder selected. Cancel still makes
    // Execute return false.
    EXPECT_THAT(seen, ElementsAre("C:\\Datos", "Create New Folder", "still open", "Create New Folder", "C:\\Datos\\Informes"));
    EXPECT_TRUE(DirectoryExists("C:\\Datos\\Informes"));
    EXPECT_EQ(asked, 2);
}

TEST_F(OpenFolder, ANameThatClimbsIsRefused)
{
    ASSERT_TRUE(ForceDirectories("C:\\Datos"));
    TOpenFolderDialog browser(nullptr);
    EXPECT_FALSE(Execute("C:\\Datos",
        { [] { ClickLater(BrowserPart<TOFDCreateButton>()); },
            [] {
                // A name that climbs out of the folder is refused with a box, and nothing is made
                // outside.
                TypeText(FocusedControl(), "..\\..\\fuera");
                PressKey(FocusedControl(), VK_RETURN, U'\r');
            },
            [] { ClickControl(BrowserButton("Cancel")); } },
        browser));
    ASSERT_EQ(boxes_.Count(), 1);
    EXPECT_EQ(boxes_.Last().Text, "..\\..\\fuera no es un nombre de carpeta válido.");
    EXPECT_FALSE(DirectoryExists("C:\\fuera"));
}

TEST_F(OpenFolder, WithoutTheExtrasItIsThePlainBrowser)
{
    ASSERT_TRUE(ForceDirectories("C:\\Datos\\Viejos"));
    TOpenFolderDialog browser(nullptr);
    // Both extras off leaves only the tree and the buttons.
    browser.SetShowCreateButton(false);
    browser.SetShowPathEdit(false);
    std::vector<std::string> seen;
    EXPECT_TRUE(Execute("C:\\Datos\\Viejos\\no\\existe",
        { [&] {
            seen.push_back(BrowserSelection());
            seen.push_back(BrowserPart<TOFDCreateButton>() || BrowserPart<TOFDPathEdit>() ? "extras" : "plain");
            ClickControl(BrowserButton("OK"));
        } },
        browser));
    EXPECT_THAT(seen, ElementsAre("C:\\Datos\\Viejos", "plain")) << "the deepest folder that exists";
    // OK returns true, and Directory reads the selection, not the start path.
    EXPECT_EQ(browser.Directory(), "C:\\Datos\\Viejos");
}

TEST_F(OpenFolder, TheSystemTextsFollowTheWindowsLanguage)
{
    // Known ids read English, while an unknown id or a missing library reads empty. Setting LC_ALL
    // to Spanish changes the text. The variable is cleared again so later tests read English.
    EXPECT_EQ(LoadSystemString("comdlg32.dll", 703), "Create New Folder");
    EXPECT_EQ(LoadSystemString("C:\\WINDOWS\\SYSTEM32\\SHELL32.DLL", 9248), "Choose a folder%s");
    EXPECT_EQ(LoadSystemString("shell32.dll", 1), "");
    EXPECT_EQ(LoadSystemString("nothere.dll", 703), "");
    setenv("LC_ALL", "es_AR.UTF-8", 1);
    EXPECT_EQ(LoadSystemString("comdlg32.dll", 703), "Crear nueva carpeta");
    unsetenv("LC_ALL");
}

TEST_F(SetupType, AloneWithoutContainerItRefusesToShow)
{
    auto *dialog = static_cast<TInstallTypeDlg *>(form_->FindComponent("InstallTypeDlg1"));
    dialog->SetContainer(nullptr);
    ExpectRefusedWithoutContainer(dialog, "InstallTypeDlg1");
}

TEST_F(SetupType, AloneItShowsAtItsOwnEventWithoutPrevious)
{
    auto *dialog = static_cast<TInstallTypeDlg *>(form_->FindComponent("InstallTypeDlg1"));
    // Without a dialog manager, the dialog shows its page as a modal form when its own event is
    // broadcast.
    dialog->SetDialogManager(nullptr);
    std::vector<std::string> seen;
    Script({ [&] {
        auto *page = static_cast<TInstallTypeForm *>(ModalForm());
        seen.push_back(page->Caption() + (page->BackBtn->Visible() ? " back" : " no back")
            + (page->ProceedBtn->Default() ? " default" : ""));
        ClickTab(page->FullTab);
        ClickControl(page->ProceedBtn);
    } });
    // The broadcast blocks until the script's step presses Next.
    install_->BroadcastEvent(install_, ieBeforeInstallType, nullptr);
    EXPECT_THAT(seen, ElementsAre("Tipo de instalación no back default"));
    // The full tab clicked in the page sets the install's type.
    EXPECT_EQ(install_->CurrentInstallType(), itFull);
}

// ---- Pictures

TEST_F(SetupType, Screenshots)
{
    const std::string folder = std::string(ORVEX_BINARY_DIR) + "/screenshots/wizard/";
    // Spanish reaches the system texts too, so the browser's cancel button reads Cancelar.
    setenv("LC_ALL", "es_AR.UTF-8", 1);
    install_->SetCurrentInstallType(itDefault);
    int64_t page = 0, browser = 0;
    TRect bounds;
    // The frame is measured before Browse is queued. The last step sets the page's modal result to
    // cancel, which ends the wizard with "abort".
    EXPECT_EQ(Run({ [&] {
                       bounds = ShownFrame()->BoundsRect();
                       page = SaveScreenshot(ShownFrame(), folder + "setup_type.png");
                       Browse();
                   },
        [&] {
            browser = SaveScreenshot(Browser(), folder + "folder_browser.png");
            ClickControl(BrowserButton("Cancelar"));
        },
        [] { ShownFrame()->SetModalResult(mrCancel); } }),
        "abort");
    unsetenv("LC_ALL");
    EXPECT_GT(page, 0);
    EXPECT_GT(browser, 0);
    // The page frame is 550 by 395, its width matching the one given to the Before manager.
    EXPECT_EQ(bounds.Width(), 550);
    EXPECT_EQ(bounds.Height(), 395);
}

} // namespace
