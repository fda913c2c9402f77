// The component selection page inside the running wizard: the group tree
// with its include boxes and sizes, the destination of a group, and the
// space per drive, with drives faked full, nearly full and unreadable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "installer/dialogs/cmp_TOpenFolderDialog.h"
#include "installer/dialogs/dlgcmp_InstallFileGroups.h"
#include "installer/dialogs/ordlg_FileGroupSelect.h"
#include "installer/dialogs/ordlg_GoodInstall.h"
#include "installer/dialogs/ordlg_License.h"
#include "installer/engine/cmp_TFileContainer/cmp_TFileContainer.h"
#include "installer/engine/cmp_TInstallFile/cmp_TInstallFile.h"
#include "installer/engine/exceptions/exceptions_Kelvara.h"
#include "platform/rtl/files.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/formatsettings.h"
#include "platform/system/faults.h"
#include "tests/installer/dialogs/wizard_support.h"

using namespace wizard_test;
using ::testing::ElementsAre;

namespace
{

// Builds the form text for one TInstallFile inside the named container, with the file name
// NAME.BIN; Load appends these after the groups they belong to.
std::string FileObject(const std::string &name, const std::string &container)
{
    return "  object " + name + ": TInstallFile\n    Container = " + container + "\n    FileName = '" + name
        + ".BIN'\n  end\n";
}

// Each test runs against one loaded setup form with three groups: Program and Examples directly in
// Install1, and Help inside Program. The install type is Custom, C: has 50 GiB free and D: has
// 30,000 bytes free, so Examples (40,000 bytes on D:) starts out short of space.
class Components : public Wizard
{
protected:
    void SetUp() override
    {
        // Base setup runs first so the install form table exists before its licence entries are
        // swapped below.
        Wizard::SetUp();
        // The licence page stands for a page of another manager meanwhile,
        // so that these wizards show the components page alone.
        for (int i = 0; i < InstallFormCount(); ++i)
            if (InstallFormEntry(i)->FormClass == &TLicenseForm::Class)
                InstallFormEntry(i)->FormClass = &TGoodInstallForm::Class;
        // MapPath turns the drive root into a real folder of the faked file system, so that D:
        // reads as present.
        std::filesystem::create_directories(MapPath("D:\\")); // the machine gets a drive D:
        ASSERT_TRUE(DirectoryExists("D:\\"));
        // 50 GiB is 53,687,091,200 bytes, the C: free space the drive rows expect.
        SetDriveFreeSpace('C', 50LL * 1024 * 1024 * 1024);
        // Less than the 40,000 bytes of EJEMPLO, so D: carries a warning whenever Examples is
        // included.
        SetDriveFreeSpace('D', 30000);
        // Examples goes to D: and Help under the program folder on C:; tests that need other
        // folders call Load again.
        Load("D:\\Ejemplos", "C:\\Program Files\\ORVEX\\Tabulo\\Ayuda");
    }
    // Undoes the SetUp swap for entries that still hold the good-install class and have no Dialog,
    // then lets the base class tear down.
    void TearDown() override
    {
        for (int i = 0; i < InstallFormCount(); ++i)
            if (InstallFormEntry(i)->FormClass == &TGoodInstallForm::Class && !InstallFormEntry(i)->Dialog)
                InstallFormEntry(i)->FormClass = &TLicenseForm::Class;
        Wizard::TearDown();
    }
    // Rebuilds the whole setup form. The help and examples folders are placed into the form text,
    // and extra adds more objects before the dialog component.
    void Load(const std::string &examples, const std::string &help, const std::string &extra = {})
    {
        // Drops the previous form before the new one is loaded, so two forms with the same
        // component names never exist together.
        form_.reset();
        form_ = LoadForm("object SetupForm: TSetupForm\n"
                         "  object Install1: TInstall\n"
                         "    DestDir = 'C:\\Program Files\\ORVEX\\Tabulo'\n"
                         "    GroupName = 'Tabulo'\n"
                         "    Information.ProductName = 'Tabulo'\n"
                         "    InstallTypes = [itDefault, itCustom]\n"
                         "    RunAutomatic = False\n"
                         "  end\n"
            + TranslatorResource()
            + "  object Before: TDialogManager\n    Container = Install1\n    Width = 550\n  end\n"
              "  object Program: TInstallFileGroup\n"
              "    Container = Install1\n"
              "    DestDir = 'C:\\Program Files\\ORVEX\\Tabulo'\n"
              "    Description.Strings = (\n      'Calculator and its paper tape.')\n"
              "    GroupName = 'Program'\n"
              "  end\n"
              "  object Help: TInstallFileGroup\n"
              "    Container = Program\n"
              "    DestDir = '"
            + help
            + "'\n    GroupName = 'Help'\n  end\n"
              "  object Examples: TInstallFileGroup\n"
              "    AllowChangeDir = False\n"
              "    Container = Install1\n"
              "    DestDir = '"
            + examples + "'\n    GroupName = 'Examples'\n  end\n" + FileObject("TABULO", "Program")
            + FileObject("TAPE", "Program") + FileObject("AYUDA", "Help") + FileObject("EJEMPLO", "Examples")
            + extra
            + "  object InstallFileGroupsDlg1: TInstallFileGroupsDlg\n    Container = Install1\n  end\n"
              "end\n");
        // The page only shows for a Custom installation (see IsSkippedOutsideACustomInstallation),
        // so the type is set here.
        install_ = static_cast<TCustomInstall *>(form_->FindComponent("Install1"));
        install_->SetCurrentInstallType(itCustom);
        // Two files over 2 GB together; the sizes an archive header gives.
        Size("TABULO", 1500000000);
        // 1,500,000,000 + 1,700,000,000 = 3,200,000,000, which is above the int32_t maximum of
        // 2,147,483,647. Each file fits in the int32_t parameter of Size, so only the group and
        // drive totals go past it.
        Size("TAPE", 1700000000);
        Size("AYUDA", 250000);
        Size("EJEMPLO", 40000);
    }
    // Sets the size a file reports as if it came from its archive header; the other two arguments
    // are passed as 0 and empty.
    void Size(const char *file, int32_t bytes)
    {
        static_cast<TCustomInstallFile *>(form_->FindComponent(file))->SetRemoteInfo(bytes, 0, "");
    }
    TInstallFileGroup *Group(const char *name)
    {
        return static_cast<TInstallFileGroup *>(form_->FindComponent(name));
    }
    // Queues the steps, one for each page shown, then runs the wizard of the Before manager. A
    // user abort, such as a cancelled frame, comes back as "abort" rather than an exception.
    std::string Run(std::vector<std::function<void()>> steps)
    {
        Script(std::move(steps));
        try {
            static_cast<TDialogManager *>(form_->FindComponent("Before"))->ShowWizard();
            return "ok";
        } catch (const EAIUserAbort &) {
            return "abort";
        }
    }
    static TFileGroupSelectForm *Page() { return dynamic_cast<TFileGroupSelectForm *>(ShownPage()); }
    // Finds the first tree node with exactly this text, walking every node in order, including
    // children of collapsed parents. Returns null when no node matches.
    static TTreeNode *Node(const std::string &text)
    {
        for (TTreeNode *node = Page()->GroupTree()->Items()->GetFirstNode(); node; node = node->GetNext())
            if (node->Text() == text)
                return node;
        return nullptr;
    }
    // The tree as rows: check, text, size; children of collapsed nodes too.
    static std::vector<std::string> TreeRows()
    {
        // Each row is indented one space per tree level, then shows the check state, the text and
        // the Size column, for example "  [x] Ayuda 250.000 Bytes".
        std::vector<std::string> rows;
        for (TTreeNode *node = Page()->GroupTree()->Items()->GetFirstNode(); node; node = node->GetNext())
            rows.push_back(std::string(node->Level(), ' ') + (node->Checked() ? "[x] " : "[ ] ") + node->Text()
                + " " + node->ColumnText(TGroupTreeView::SizeColumn));
        return rows;
    }
    static std::vector<std::string> DriveRows()
    {
        // Each row reads as "drive | required | available", with " | warning" added when the
        // item's state index is 1.
        std::vector<std::string> rows;
        TListItems *items = Page()->DriveList()->Items();
        for (int i = 0; i < items->Count(); ++i) {
            TListItem *item = items->Item(i);
            rows.push_back(item->Caption() + " | " + item->SubItems()->Strings(0) + " | "
                + item->SubItems()->Strings(1) + (item->StateIndex() == 1 ? " | warning" : ""));
        }
        return rows;
    }
    // Clicks 10 pixels from the left edge of the tree, halfway down the node's row. A node inside
    // a collapsed parent has a zero-height rect, and the assertion stops there instead of clicking
    // some other row.
    static void ClickCheckOf(const std::string &text)
    {
        TTreeNode *node = Node(text);
        ASSERT_NE(node, nullptr) << text;
        const TRect row = node->DisplayRect(false);
        ASSERT_GT(row.Height(), 0) << text << " is not shown";
        ClickControl(Page()->GroupTree(), 10, (row.Top + row.Bottom) / 2);
    }
    // Scrolls or expands the tree until the node is shown, then clicks 8 pixels into its text.
    // This selects the group without touching its check.
    static void ClickGroup(const std::string &text)
    {
        TTreeNode *node = Node(text);
        ASSERT_NE(node, nullptr) << text;
        node->MakeVisible();
        const TRect cell = node->DisplayRect(true);
        ClickControl(Page()->GroupTree(), cell.Left + 8, (cell.Top + cell.Bottom) / 2);
    }

    // Spanish number formatting gives the dot thousands separators used in every expected size,
    // such as 3.200.290.000.
    TFormatSettingsScope spanish_ { SpanishFormatSettings() };
    TFaultScope faults_;
    std::unique_ptr<TSetupForm> form_;
    TCustomInstall *install_ = nullptr;
};

// The first page seen in the wizard: captions, the tree with sizes summed upward, and one drive
// row per drive in use.
TEST_F(Components, ShowsTheGroupsTheirSizesAndTheSpaceOfEachDrive)
{
    std::vector<std::string> seen, tree, drives;
    int height = 0;
    EXPECT_EQ(Run({ [&] {
        TFileGroupSelectForm *page = Page();
        ASSERT_NE(page, nullptr);
        seen.push_back(ShownFrame()->Caption());
        seen.push_back(page->TopDescriptionLabel->Caption());
        seen.push_back(page->BrowseBtn->Caption());
        seen.push_back(page->DirectoryGroupBox->Caption());
        seen.push_back(page->DriveList()->Column(1).Caption + " " + page->DriveList()->Column(2).Caption);
        seen.push_back(page->DirectoryLabel->Text());
        seen.push_back(page->GroupDescLabel->Visible() ? "description" : "no description");
        // Help sits under Programa, which starts collapsed, so its node is not shown until
        // Programa is opened.
        seen.push_back(Node("Ayuda")->IsVisible() ? "help shown" : "help folded");
        tree = TreeRows();
        drives = DriveRows();
        height = page->pnlDriveSpace->Height();
        ClickControl(page->ProceedBtn);
    } }),
        "ok");
    EXPECT_THAT(seen,
        ElementsAre("Selección de componentes",
            "Marque los componentes que desea instalar y desmarque los que no desea instalar. Haga doble clic en "
            "un grupo para ver todos sus subgrupos.",
            "&Examinar...", "Carpeta de destino", "Espacio requerido: Espacio disponible:",
            "C:\\Program Files\\ORVEX\\Tabulo", "no description", "help folded"));
    // Sizes sum upward. Ayuda is 250,000; Programa is 1,500,000,000 + 1,700,000,000 + 250,000 =
    // 3,200,250,000; Tabulo adds Ejemplos' 40,000 to reach 3,200,290,000.
    EXPECT_THAT(tree,
        ElementsAre("[x] Tabulo 3.200.290.000 Bytes", " [x] Programa 3.200.250.000 Bytes",
            "  [x] Ayuda 250.000 Bytes", " [x] Ejemplos 40.000 Bytes"));
    // C: needs Program and Help together, 3,200,250,000 bytes. D: needs 40,000 bytes but has only
    // 30,000, hence the warning.
    EXPECT_THAT(drives,
        ElementsAre("C | 3.200.250.000 Bytes | 53.687.091.200 Bytes", "D | 40.000 Bytes | 30.000 Bytes | warning"));
    // The drive panel height with two drive rows; OneOrTwoRowsSizeTheDrivePanel gets 43 with one.
    EXPECT_EQ(height, 61);
}

TEST_F(Components, IsSkippedOutsideACustomInstallation)
{
    // A page made outside the wizard still answers Skip from the current install type of install_,
    // as the cases below show.
    auto alone = std::unique_ptr<TCustomForm>(NewForm<TFileGroupSelectForm>(Application));
    auto *page = static_cast<TFileGroupSelectForm *>(alone.get());
    struct Case {
        TInstallType type;
        bool skips;
    };
    // Full, Default and Compact skip the page, while Custom and Always show it.
    for (const Case &c : { Case { itFull, true }, Case { itDefault, true }, Case { itCompact, true },
             Case { itCustom, false }, Case { itAlways, false } }) {
        install_->SetCurrentInstallType(c.type);
        EXPECT_EQ(page->Skip(), c.skips) << InstallTypeNames[c.type];
    }
    // A page with no container is skipped whatever the install type.
    page->SetContainer(nullptr);
    EXPECT_TRUE(page->Skip());
    install_->SetCurrentInstallType(itDefault);
    EXPECT_EQ(Run({}), "ok") << "a typical installation goes past the page";
}

// After Programa and Ejemplos are unchecked, Ayuda keeps its own check, yet its bytes no longer
// count in Tabulo or on C:, because its parent is excluded.
TEST_F(Components, ExcludingAGroupDropsItAndWhatLiesBelowButKeepsItsDrive)
{
    std::vector<std::string> tree, drives;
    EXPECT_EQ(Run({ [] { ClickCheckOf("Programa"); }, [] { ClickCheckOf("Ejemplos"); },
                      [&] {
                          tree = TreeRows();
                          drives = DriveRows();
                          ClickControl(Page()->ProceedBtn);
                      } }),
        "ok");
    EXPECT_FALSE(Group("Program")->Include());
    EXPECT_FALSE(Group("Examples")->Include());
    // Tabulo drops to 0 because both of its direct groups are out, while each unchecked group
    // still shows its own size.
    EXPECT_THAT(tree,
        ElementsAre("[x] Tabulo 0 Bytes", " [ ] Programa 3.200.250.000 Bytes", "  [x] Ayuda 250.000 Bytes",
            " [ ] Ejemplos 40.000 Bytes"));
    // Both drive rows stay, now with 0 bytes required. D: has no warning, since 0 required is
    // below its 30,000 free.
    EXPECT_THAT(drives, ElementsAre("C | 0 Bytes | 53.687.091.200 Bytes", "D | 0 Bytes | 30.000 Bytes"));
}

TEST_F(Components, AWarningMarksADriveWithoutMoreSpaceThanRequired)
{
    struct Case {
        int64_t free;
        bool warned;
    };
    // Required is 40,000 on D:. Free space of 0, 39,999 or exactly 40,000 warns, and 40,001 does
    // not, so a drive must have strictly more space than it needs.
    for (const Case &c : { Case { 0, true }, Case { 39999, true }, Case { 40000, true }, Case { 40001, false } }) {
        SetDriveFreeSpace('D', c.free);
        std::vector<std::string> drives;
        EXPECT_EQ(Run({ [&] {
            drives = DriveRows();
            ClickControl(Page()->ProceedBtn);
        } }),
            "ok");
        ASSERT_EQ(drives.size(), 2u);
        EXPECT_EQ(drives[1].find("warning") != std::string::npos, c.warned) << drives[1];
    }
}

// Help goes to Q:, a drive the machine does not have.
TEST_F(Components, AnUnreadableDriveIsShownOnItsRowAndAnotherFolderCanBeTyped)
{
    // Help goes to Q:, a drive the machine does not have.
    Load("D:\\Ejemplos", "Q:\\Ayuda");
    std::vector<std::string> before, after;
    std::string typed;
    EXPECT_EQ(Run({ [&] {
                       before = DriveRows();
                       ClickGroup("Ayuda");
                   },
        [&] {
            // The folder box of the selected group, Ayuda, can be typed into because Help allows a
            // change of folder.
            TEdit *edit = Page()->DirectoryLabel;
            typed = edit->ReadOnly() ? "read only" : "editable";
            edit->SetFocus();
            edit->SelectAll();
            TypeText(edit, "C:\\Ayuda");
            after = DriveRows();
            ClickControl(Page()->ProceedBtn);
        } }),
        "ok");
    // Rows follow the tree order of the groups: C: for Programa, Q: for Ayuda, D: for Ejemplos. C:
    // holds only the two program files, 3,200,000,000 bytes, and Q: shows no space and a warning.
    EXPECT_THAT(before,
        ElementsAre("C | 3.200.000.000 Bytes | 53.687.091.200 Bytes",
            "Q | 250.000 Bytes | No disponible | warning",
            "D | 40.000 Bytes | 30.000 Bytes | warning"));
    EXPECT_EQ(typed, "editable");
    // Once Help points at C:, its 250,000 bytes join C: to make 3,200,250,000, and the Q: row is
    // gone.
    EXPECT_THAT(after,
        ElementsAre("C | 3.200.250.000 Bytes | 53.687.091.200 Bytes", "D | 40.000 Bytes | 30.000 Bytes | warning"));
    // The typed folder is stored in lower case, and the group loses its DestDirType.
    EXPECT_EQ(Group("Help")->DestDir(), "c:\\ayuda");
    EXPECT_EQ(Group("Help")->DestDirType(), nullptr);
}

// A destination on a drive the machine does not have holds the page: Next
// and Enter do not go on until the folder is changed, and the row says why,
// whole and in sight.
TEST_F(Components, ADestinationOnAMissingDriveHoldsThePageUntilItIsChanged)
{
    // Help goes to Q:, a drive that does not exist, so the page must hold.
    Load("D:\\Ejemplos", "Q:\\Ayuda");
    bool enabled = true, enabledAfter = false, held = false, heldDisabled = false, failureShown = false,
         failureGone = false;
    std::string failure;
    int64_t bytes = 0;
    int listWidth = 0, messageRight = 0, failureBottom = 0, dividerTop = 0;
    EXPECT_EQ(Run({ [&] {
                       TFileGroupSelectForm *page = Page();
                       enabled = page->ProceedBtn->Enabled();
                       // Both the click and the Enter key must leave the page where it is; the
                       // next step checks that it is still shown.
                       ClickControl(page->ProceedBtn);
                       PressKey(page->GroupTree(), VK_RETURN, U'\r');
                   },
        [&] {
            TFileGroupSelectForm *page = Page();
            held = page != nullptr;
            ASSERT_TRUE(held);
            TDriveSpaceListView *list = page->DriveList();
            listWidth = list->ClientWidth();
            for (int c = 0; c < list->ColumnCount(); ++c)
                messageRight += list->Column(c).Width;
            heldDisabled = !page->ProceedBtn->Enabled();
            failureShown = page->lblDriveFailure->Visible();
            failure = page->lblDriveFailure->Caption();
            failureBottom = page->lblDriveFailure->Top() + page->lblDriveFailure->Height();
            dividerTop = page->Divider->Top();
            bytes = SaveScreenshot(ShownFrame(),
                std::string(ORVEX_BINARY_DIR) + "/screenshots/wizard/components-missing-drive.png");
            // Selects Ayuda so that the next step can type a new folder for it.
            ClickGroup("Ayuda");
        },
        [&] {
            TEdit *edit = Page()->DirectoryLabel;
            edit->SetFocus();
            edit->SelectAll();
            TypeText(edit, "C:\\Ayuda");
            enabledAfter = Page()->ProceedBtn->Enabled();
            failureGone = !Page()->lblDriveFailure->Visible();
            ClickControl(Page()->ProceedBtn);
        } }),
        "ok");
    EXPECT_FALSE(enabled) << "Next goes on to a drive that cannot be read";
    EXPECT_TRUE(held);
    EXPECT_TRUE(heldDisabled);
    EXPECT_GT(bytes, 0);
    // With room for the frame and a vertical scroll bar.
    EXPECT_LE(messageRight, listWidth - 4 - 17) << "the table scrolls sideways, over its rows";
    EXPECT_TRUE(failureShown);
    EXPECT_EQ(failure, "Ruta \"Q:\" no existe o no hay disco colocado");
    // The failure label must end above the divider, so its text is not cut.
    EXPECT_LE(failureBottom, dividerTop) << "the drive's message is cut";
    EXPECT_TRUE(enabledAfter);
    EXPECT_TRUE(failureGone);
    EXPECT_EQ(Group("Help")->DestDir(), "c:\\ayuda");
}

// What a group's destination must be to take its files: a full path with a
// drive, valid characters, and room for the longest file name below
// MAX_PATH; a group that installs nothing is not asked.
TEST_F(Components, ADestinationMustNameEachOfItsFilesWhole)
{
    // The checks run on the Help group directly, without showing the wizard.
    TFileContainer *help = Group("Help");
    // AYUDA.HLP is the only file of Help, so its 10-character name "\AYUDA.HLP" sets the length
    // limit below.
    static_cast<TCustomInstallFile *>(form_->FindComponent("AYUDA"))->SetDestName("AYUDA.HLP");
    const std::string name = "\\AYUDA.HLP";
    // Each call starts with no DestDirType, as a typed folder leaves it, then sets the folder and
    // returns the fault text; an empty string means the folder is accepted.
    const auto fault = [&](const std::string &folder) {
        help->SetDestDirType(nullptr);
        help->SetDestDir(folder);
        return DestinationFaultOf(help);
    };
    const std::string incomplete
        = " no es un nombre completo de carpeta. Escriba la carpeta con su unidad, por ejemplo C:\\Carpeta";
    const std::string invalid
        = "El nombre de una carpeta no puede contener ninguno de estos caracteres: / : * ? \" < > |";
    std::string folder = "C:\\Ayuda";
    // Grows "C:\Ayuda" with x characters until folder plus "\AYUDA.HLP" is 259 characters, so the
    // folder ends at 249.
    while (folder.size() + name.size() < 259)
        folder += 'x';
    EXPECT_EQ(fault(folder), "") << "at the limit";
    // One more character makes the file path 260 long, and the message names the folder and the
    // 259 limit.
    EXPECT_EQ(fault(folder + "y"),
        folder + "y is too long: the files installed there would have names of more than 259 characters")
        << "one past";
    // A folder without a drive and a drive without a folder both count as incomplete.
    EXPECT_EQ(fault("Ayuda"), "Ayuda" + incomplete);
    EXPECT_EQ(fault("C:"), "C:" + incomplete);
    // Forward slashes pass as separators.
    EXPECT_EQ(fault("C:/Ayuda/Sub"), "");
    // An asterisk, a quote, a colon after the drive, and a tab are each refused with the same
    // message.
    for (const char *bad : { "C:\\A*", "C:\\A\"b", "C:\\A:b", "C:\\A\tb" })
        EXPECT_EQ(fault(bad), invalid) << bad;
    // Excluding the group skips the check, so even the incomplete "Ayuda" gives no fault.
    help->SetInclude(false);
    EXPECT_EQ(fault("Ayuda"), "") << "an excluded group installs nothing";
}

// Examples has AllowChangeDir = False, so Browse is disabled and the typed "x" does not reach its
// folder.
TEST_F(Components, AFolderThatMayNotChangeCannotBeTypedOrBrowsed)
{
    std::string state;
    EXPECT_EQ(Run({ [] { ClickGroup("Ejemplos"); },
                      [&] {
                          TFileGroupSelectForm *page = Page();
                          state = std::string(page->BrowseBtn->Enabled() ? "browse" : "no browse") + " "
                              + page->DirectoryLabel->Text();
                          page->DirectoryLabel->SetFocus();
                          TypeText(page->DirectoryLabel, "x");
                          ClickControl(page->ProceedBtn);
                      } }),
        "ok");
    EXPECT_EQ(state, "no browse D:\\Ejemplos");
    EXPECT_EQ(Group("Examples")->DestDir(), "D:\\Ejemplos");
}

TEST_F(Components, AGroupWithoutChoiceKeepsItsInclude)
{
    // Without choice, the check cannot be changed by a click or by the space key.
    Group("Examples")->SetAllowChoice(false);
    bool enabled = true;
    EXPECT_EQ(Run({ [&] {
        enabled = Node("Ejemplos")->CheckEnabled();
        ClickCheckOf("Ejemplos");
        ClickGroup("Ejemplos");
        PressKey(Page()->GroupTree(), VK_SPACE, U' ');
        ClickControl(Page()->ProceedBtn);
    } }),
        "ok");
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(Group("Examples")->Include());
}

TEST_F(Components, TheSelectedGroupShowsItsFolderAndDescriptionAsKeysMove)
{
    std::vector<std::string> seen;
    // Records the selected node and its folder, adding the description only when both the label
    // and the memo are shown; only Programa has description lines.
    auto look = [&] {
        TFileGroupSelectForm *page = Page();
        std::string line = page->GroupTree()->Selected()->Text() + " " + page->DirectoryLabel->Text();
        if (page->DescriptionMemo->Visible() && page->GroupDescLabel->Visible())
            line += " [" + page->GroupDescLabel->Caption() + ": " + page->DescriptionMemo->Lines()->Strings(0) + "]";
        seen.push_back(line);
    };
    EXPECT_EQ(Run({ [&] {
        TCustomTreeView *tree = Page()->GroupTree();
        tree->SetFocus();
        look();
        // Down moves from Tabulo to Programa, Right opens Programa, and the next Down reaches its
        // child Ayuda. End goes to the last shown node, Ejemplos, and Home goes back to Tabulo.
        PressKey(tree, VK_DOWN);
        look();
        PressKey(tree, VK_RIGHT); // opens Programa
        PressKey(tree, VK_DOWN);
        look();
        PressKey(tree, VK_END);
        look();
        PressKey(tree, VK_HOME);
        look();
        ClickControl(Page()->ProceedBtn);
    } }),
        "ok");
    // The translator holds no memo for the description, so it shows as written.
    EXPECT_THAT(seen,
        ElementsAre("Tabulo C:\\Program Files\\ORVEX\\Tabulo",
            "Programa C:\\Program Files\\ORVEX\\Tabulo [Descripción: Calculator and its paper tape.]",
            "Ayuda C:\\Program Files\\ORVEX\\Tabulo\\Ayuda", "Ejemplos D:\\Ejemplos",
            "Tabulo C:\\Program Files\\ORVEX\\Tabulo"));
}

// Adds one group per letter A to Z, each with its folder on that drive, so every drive is in use.
TEST_F(Components, TheDriveTableGrowsWithTheDrivesInUse)
{
    std::string extra;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        extra += "  object Drive" + std::string(1, letter) + ": TInstallFileGroup\n    Container = Install1\n"
            + "    DestDir = '" + std::string(1, letter) + ":\\Tabulo'\n    GroupName = 'Drive " + std::string(1, letter)
            + "'\n  end\n";
    // Every drive there, so that the page lets the user go on.
    for (char letter = 'A'; letter <= 'Y'; ++letter)
        std::filesystem::create_directories(MapPath(std::string(1, letter) + ":\\"));
    // C:\Ayuda keeps Help on C: with the program.
    Load("D:\\Ejemplos", "C:\\Ayuda", extra);
    std::vector<std::string> drives;
    int height = 0;
    EXPECT_EQ(Run({ [&] {
        drives = DriveRows();
        height = Page()->pnlDriveSpace->Height();
        ClickControl(Page()->ProceedBtn);
    } }),
        "ok");
    // Rows come in group order, so C: from Programa is first and Z: from the last added group
    // closes the list.
    ASSERT_EQ(drives.size(), 26u) << "one row for every drive, past the old limit of 25";
    EXPECT_EQ(drives[0].substr(0, 1), "C");
    EXPECT_EQ(drives[25].substr(0, 1), "Z");
    // Still 61 with 26 rows, the same as with two, so the panel does not grow past the two-row
    // height and the list holds the rest.
    EXPECT_EQ(height, 61);
}

TEST_F(Components, OneOrTwoRowsSizeTheDrivePanel)
{
    // With every group on C:, there is a single drive row.
    Load("C:\\Ejemplos", "C:\\Ayuda");
    int height = 0;
    EXPECT_EQ(Run({ [&] {
        height = Page()->pnlDriveSpace->Height();
        ClickControl(Page()->ProceedBtn);
    } }),
        "ok");
    // One row gives 43, which is 18 less than the 61 of two rows.
    EXPECT_EQ(height, 43);
}

TEST_F(Components, AWrongContainerIsNamedInTheError)
{
    // A page outside the wizard, so its fill methods can be called directly with bad containers.
    auto alone = std::unique_ptr<TCustomForm>(NewForm<TFileGroupSelectForm>(Application));
    auto *page = static_cast<TFileGroupSelectForm *>(alone.get());
    try {
        // A null container is refused by name before any filling starts.
        page->FillGroupTree(nullptr);
        FAIL();
    } catch (const IEFileGroupSelectForm &error) {
        EXPECT_STREQ(error.what(), "Cannot show the install file groups dialog for blank container property");
    }
    try {
        // Before is a dialog manager, not a file container, and the error names GroupTree.
        page->FillDriveList(static_cast<TInstallContainer *>(form_->FindComponent("Before")));
        FAIL();
    } catch (const IEFileGroupSelectForm &error) {
        EXPECT_STREQ(error.what(), "Container is not a TFileContainer for GroupTree");
    }
}

TEST_F(Components, BrowsingSetsTheGroupsFolder)
{
    // Creates the program folder on the faked C: before the browser is opened.
    ASSERT_TRUE(ForceDirectories("C:\\Program Files\\ORVEX\\Tabulo"));
    std::vector<std::string> drives;
    EXPECT_EQ(Run({ [] { ClickGroup("Programa"); },
                      [] { QueueCall([] { ClickControl(Page()->BrowseBtn); }); },
                      [] {
                          // Types D:\Tabulo into the browser's path box, then presses its OK
                          // button, matched by caption.
                          TCustomForm *browser = ModalForm();
                          for (int i = 0; i < browser->ControlCount(); ++i)
                              if (auto *edit = dynamic_cast<TOFDPathEdit *>(browser->Controls(i))) {
                                  edit->SetFocus();
                                  edit->SelectAll();
                                  TypeText(edit, "D:\\Tabulo");
                              }
                          for (int i = 0; i < browser->ControlCount(); ++i)
                              if (auto *ok = dynamic_cast<TButton *>(browser->Controls(i)); ok && ok->Caption() == "OK")
                                  ClickControl(ok);
                      },
                      [&] {
                          drives = DriveRows();
                          ClickControl(Page()->ProceedBtn);
                      } }),
        "ok");
    // The program files move to D:. C: keeps Help's 250,000 bytes, and D: gets 3,200,000,000 +
    // 40,000 = 3,200,040,000 and a warning.
    EXPECT_EQ(Group("Program")->DestDir(), "D:\\Tabulo");
    EXPECT_THAT(drives,
        ElementsAre("C | 250.000 Bytes | 53.687.091.200 Bytes", "D | 3.200.040.000 Bytes | 30.000 Bytes | warning"));
}

TEST_F(Components, AloneWithoutContainerItRefusesToShow)
{
    // The dialog component of the form, with its container cleared, so the shared helper can check
    // that it refuses to show.
    auto *dialog = static_cast<TInstallFileGroupsDlg *>(form_->FindComponent("InstallFileGroupsDlg1"));
    dialog->SetContainer(nullptr);
    ExpectRefusedWithoutContainer(dialog, "InstallFileGroupsDlg1");
}

TEST_F(Components, Screenshot)
{
    int64_t bytes = 0;
    TRect bounds;
    // Selects Programa, saves the frame as an image, then cancels, which makes Run return "abort".
    EXPECT_EQ(Run({ [] { ClickGroup("Programa"); },
                      [&] {
                          bounds = ShownFrame()->BoundsRect();
                          bytes = SaveScreenshot(
                              ShownFrame(), std::string(ORVEX_BINARY_DIR) + "/screenshots/wizard/components.png");
                          ShownFrame()->SetModalResult(mrCancel);
                      } }),
        "abort");
    EXPECT_GT(bytes, 0);
    // The width follows Width = 550 of the Before manager.
    EXPECT_EQ(bounds.Width(), 550);
    EXPECT_EQ(bounds.Height(), 395);
}

} // namespace
