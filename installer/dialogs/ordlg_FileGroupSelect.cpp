/*
 * The setup wizard page where the user chooses which nested file groups are installed and where
 * each one goes. A check-box tree mirrors the file containers, with each group's selected size.
 * Ticking a box or changing a destination updates the group, recomputes the sizes and rebuilds a
 * per-drive table of space required against space available. A destination fault, or else an
 * unreadable drive, is shown as one message below the table. While that message stands, Proceed is
 * disabled and ProceedBtnClick also refuses to move on.
 */
#include "installer/dialogs/ordlg_FileGroupSelect.h"

#include <algorithm>
#include <cctype>

#include "installer/dialogs/cmp_TOpenFolderDialog.h"
#include "installer/engine/cmp_TFileContainer/cmp_TFileContainer.h"
#include "installer/engine/cmp_TInstall/cmp_TInstall.h"
#include "installer/engine/cmp_TInstallFile/cmp_TInstallFile.h"
#include "platform/classes/typinfo.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/system/shlobj.h"
#include "platform/system/windows.h"
#include "platform/ui/forms.h"

// The page's class record, registered as a descendant of TBaseInstallForm.
const TMetaClass TFileGroupSelectForm::Class { "TFileGroupSelectForm", &TBaseInstallForm::Class };

namespace
{
using F = TFileGroupSelectForm;
// clang-format off
const TClassRegistrar<TFileGroupSelectForm> registrar({},
    {{"FormCreate", &F::FormCreate}, {"DirectoryLabelChange", &F::DirectoryLabelChange},
     {"BrowseBtnClick", &F::BrowseBtnClick}, {"ProceedBtnClick", &F::ProceedBtnClick},
     {"BackBtnClick", &F::BackBtnClick}, {"CancelBtnClick", &F::CancelBtnClick}},
    {{"ThemeBitmap", &F::ThemeBitmap}, {"TopDescriptionLabel", &F::TopDescriptionLabel},
     {"GroupDescLabel", &F::GroupDescLabel}, {"pnlGroups", &F::pnlGroups},
     {"pnlDescriptionMemo", &F::pnlDescriptionMemo}, {"DescriptionMemo", &F::DescriptionMemo},
     {"DirectoryGroupBox", &F::DirectoryGroupBox}, {"DirectoryLabel", &F::DirectoryLabel},
     {"BrowseBtn", &F::BrowseBtn}, {"pnlDriveSpace", &F::pnlDriveSpace}, {"ilDriveSpace", &F::ilDriveSpace},
     {"lblDriveFailure", &F::lblDriveFailure},
     {"Divider", &F::Divider}, {"BackBtn", &F::BackBtn}, {"ProceedBtn", &F::ProceedBtn},
     {"CancelBtn", &F::CancelBtn}});
// clang-format on

constexpr int DriveImage = 0;
// These indices only hold because FormCreate adds the drive bitmap first and the warning bitmap
// second.
constexpr int WarningImage = 1;
// The widths the page's columns start from; a figure that needs more widens its column.
constexpr int SizeWidth = 93;
constexpr int DriveWidth = 50;
constexpr int SpaceWidth = 120;
// What a view draws around a cell's text, on both sides together.
constexpr int CellMargins = 12;

// The width that shows every one of texts whole in a cell of the view, and
// never less than least.
int FittingWidth(TWinControl *view, const std::vector<std::string> &texts, int least)
{
    // A scratch bitmap with the view's font measures each text; for example, a 100-pixel text
    // needs 112 with margins, which beats a least of 93.
    TBitmap measure;
    measure.Canvas()->Font()->Assign(view->Font());
    int width = least;
    for (const std::string &text : texts)
        width = std::max(width, measure.Canvas()->TextWidth(text) + CellMargins);
    return width;
}

// Refuses to go on when the container is missing or is not a file container; treeName only goes
// into the error text.
TFileContainer *CheckedContainer(TInstallContainer *container, const std::string &treeName)
{
    if (!container)
        throw IEFileGroupSelectForm("Cannot show the install file groups dialog for blank container property");
    auto *files = dynamic_cast<TFileContainer *>(container);
    if (!files)
        throw IEFileGroupSelectForm("Container is not a TFileContainer for %s", treeName);
    return files;
}

// Adds one node per child file container, recursively, with the node's Data pointing at the
// container so Group can cast it back; a child of any other kind is skipped along with everything
// under it.
void AddGroupNodes(TTreeNodes *nodes, TTreeNode *parent, TFileContainer *container)
{
    for (int i = 0; i < container->FileContainerCount(); ++i)
        if (auto *child = dynamic_cast<TFileContainer *>(container->FileContainers(i))) {
            TTreeNode *node = nodes->AddChildObject(parent, TranslateString(child->GroupName()), child);
            AddGroupNodes(nodes, node, child);
        }
}

// The drive a destination lies on, or 0 when it names none ("\x" or a
// relative path: the machine would take them on no drive of their own).
char DriveOf(const std::string &path)
{
    // For example, "c:\Prog" gives 'C' and "\\server\share" gives 0.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    return 0;
}

} // namespace

// Checks only the object's own direct files: it returns empty when the object or all of its files
// are excluded, and subgroups are left to SelectionFault.
std::string DestinationFaultOf(TFileContainer *object)
{
    if (!object->ShouldInstall())
        return {};
    bool installs = false;
    std::string longest; // the longest name a file of the object gets
    for (int i = 0; i < object->ChildCount(); ++i)
        if (auto *file = dynamic_cast<TCustomInstallFile *>(object->Child(i)); file && file->ShouldInstall()) {
            installs = true;
            if (file->DestName().size() > longest.size())
                longest = file->DestName();
        }
    if (!installs)
        return {};
    const std::string path = object->GetDestPath();
    // Anything short of "X:\" lands wherever the program's current folder
    // or drive happens to be, and the uninstaller could not find it again.
    if (!IsAbsoluteMachinePath(path))
        return TranslateFormat(
            "%s is not a complete folder name. Type the folder with its drive, for example C:\\Folder", path);
    // Only what follows the first three characters is scanned, since in an absolute path those
    // hold the drive, the colon and the backslash; a backslash further on is a separator and
    // passes.
    for (const char c : path.substr(3))
        if (std::string_view(":*?\"<>|").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 32)
            return TranslateString(
                "A folder name cannot contain any of the following characters: / : * ? \" < > |");
    // Shortcuts and the uninstaller name each file whole, in at most
    // MAX_PATH - 1 characters.
    const size_t length = Utf8ToUtf16(IncludeTrailingBackslash(path) + longest).size();
    // Counted in UTF-16 units. For example, a 250-unit folder plus its trailing backslash plus a
    // 9-unit file name makes 260, which reaches MAX_PATH and is refused.
    if (length >= MAX_PATH)
        return TranslateFormat(
            "%s is too long: the files installed there would have names of more than %d characters", path,
            static_cast<int>(MAX_PATH - 1));
    return {};
}

// Walks the selected groups depth first on an explicit stack and returns the first fault found; an
// excluded group is skipped together with its subtree.
std::string SelectionFault(TFileContainer *root)
{
    std::vector<TFileContainer *> pending { root };
    while (!pending.empty()) {
        TFileContainer *object = pending.back();
        pending.pop_back();
        if (!object->ShouldInstall())
            continue;
        if (std::string fault = DestinationFaultOf(object); !fault.empty())
            return fault;
        // Children are pushed last to first so they are popped in tree order, and the reported
        // fault is the topmost in the tree.
        for (int i = object->FileContainerCount() - 1; i >= 0; --i)
            if (auto *child = dynamic_cast<TFileContainer *>(object->FileContainers(i)))
                pending.push_back(child);
    }
    return {};
}

// Sums the uncompressed sizes of a group's installing files. With withSubGroups it also recurses
// into installing subgroups; without it, the sum covers the group's own files, because
// FillDriveList visits each subgroup separately and would otherwise count it twice.
int64_t SelectedSize(TFileContainer *container, bool withSubGroups)
{
    int64_t total = 0;
    for (int i = 0; i < container->ChildCount(); ++i) {
        TInstallObject *child = container->Child(i);
        if (!child->ShouldInstall())
            continue;
        if (auto *file = dynamic_cast<TCustomInstallFile *>(child))
            total += file->UncompressedSize();
        else if (auto *group = dynamic_cast<TFileContainer *>(child); group && withSubGroups)
            total += SelectedSize(group, true);
    }
    return total;
}

std::string BytesText(int64_t bytes)
{
    // "%0.0n" prints the number with thousands separators and no decimals.
    return Format("%0.0n %s", static_cast<double>(bytes), TranslateString("Bytes"));
}

TBIFEntry *InitializeFileGroupSelectFormUnit()
{
    // The static local registers the form only once; every later call returns the same entry.
    static TBIFEntry *const entry = RegisterInstallForm(TFileGroupSelectForm::Class, nullptr, 0);
    return entry;
}

// ---- The tree

TFileContainer *TGroupTreeView::Group(const TTreeNode *node) const
{
    // A null node, such as no selection, gives a null group.
    return node ? static_cast<TFileContainer *>(node->Data()) : nullptr;
}

// ---- The page

TFileGroupSelectForm::TFileGroupSelectForm(TComponent *owner)
    : TBaseInstallForm(owner)
{
    // Binds the page to the current install component, places it among the before-install dialogs
    // and gives it order 50.
    SetContainer(CurrentInstallComponent());
    SetManager(FindDialogManager(dmBeforeInstall));
    SetOrder(50);
}

void TFileGroupSelectForm::FormCreate(TObject *)
{
    ShowThemeBitmap(ThemeBitmap);
    AssignButtonGlyph(BackBtn, "KVRA_BACK");
    AssignButtonGlyph(ProceedBtn, "KVRA_NEXT");
    AssignButtonGlyph(CancelBtn, "KVRA_CANCEL");
    // The images are added once and only when both bitmaps exist, so that index 0 always means
    // drive and index 1 always means warning.
    if (ilDriveSpace->Count() == 0 && BitmapResourceExists("KVRA_DRIVE") && BitmapResourceExists("KVRA_WARNING")) {
        ilDriveSpace->AddResource("KVRA_DRIVE");
        ilDriveSpace->AddResource("KVRA_WARNING");
    }

    groupTree_ = new TGroupTreeView(this);
    groupTree_->SetName("GroupTree");
    groupTree_->SetParent(pnlGroups);
    groupTree_->SetAlign(alClient);
    groupTree_->SetBorderStyle(bsNone);
    groupTree_->SetHideSelection(false);
    groupTree_->SetReadOnly(true);
    groupTree_->AddColumn("", 20);
    groupTree_->AddColumn("", -1);
    // The size column starts at SizeWidth (93), and RefreshColumns widens it when a figure needs
    // more room.
    groupTree_->AddColumn("", 93, taRightJustify);
    groupTree_->SetTreeColumn(TGroupTreeView::GroupColumn);
    groupTree_->SetCheckColumn(TGroupTreeView::IncludeColumn);
    groupTree_->SetCheckBoxes(true);
    // Ticking or unticking a box goes through IncludeClicked, which writes the choice back into
    // the group.
    groupTree_->OnCheckStateChanged = [this](TObject *, TTreeNode *node) { IncludeClicked(node); };
    groupTree_->OnChange = [this](TObject *, TTreeNode *) { ShowSelectedGroup(); };
    groupTree_->OnClick = [this](TObject *) { ShowSelectedGroup(); };

    driveList_ = new TDriveSpaceListView(this);
    driveList_->SetName("DriveList");
    driveList_->SetParent(pnlDriveSpace);
    driveList_->SetAlign(alClient);
    driveList_->SetSmallImages(ilDriveSpace);
    driveList_->SetStateImages(ilDriveSpace);
    driveList_->SetViewStyle(vsReport);
    driveList_->SetColumnClick(false);
    driveList_->SetIconArrangement(iaTop);
    driveList_->SetWrapText(false);
    driveList_->SetReadOnly(true);
    // The drive-letter column keeps DriveWidth; the two space columns start at SpaceWidth and are
    // widened by FitDriveColumns.
    driveList_->AddColumn("", DriveWidth);
    driveList_->AddColumn(TranslateString("Space Required:"), SpaceWidth, taRightJustify);
    driveList_->AddColumn(TranslateString("Space Available:"), SpaceWidth, taRightJustify);
}

bool TFileGroupSelectForm::Skip()
{
    TInstallContainer *container = Container();
    if (!container)
        return true;
    // The page is skipped when there is no container, and otherwise only shown for install types
    // itAlways and itCustom.
    const TInstallType type = container->CurrentInstallType();
    return type != itAlways && type != itCustom;
}

void TFileGroupSelectForm::RefreshPage()
{
    TBaseInstallForm::RefreshPage();
    BackBtn->SetVisible(!IsFirst());
    // Order matters here: the tree must exist before RefreshColumns walks its nodes, and
    // ShowSelectedGroup relies on the selection FillGroupTree makes.
    FillGroupTree(Container());
    RefreshColumns();
    FillDriveList(Container());
    ShowSelectedGroup();
    FocusIfShown(ProceedBtn);
}

TFileContainer *TFileGroupSelectForm::SelectedGroup() const
{
    return groupTree_ ? groupTree_->Group(groupTree_->Selected()) : nullptr;
}

void TFileGroupSelectForm::FillGroupTree(TInstallContainer *container)
{
    TFileContainer *root = CheckedContainer(container, groupTree_->Name());
    TTreeNodes *nodes = groupTree_->Items();
    // The catch ends the update before rethrowing, so a failure while building the tree does not
    // leave it frozen.
    nodes->BeginUpdate();
    try {
        nodes->Clear();
        TTreeNode *top = nodes->AddChildObject(nullptr, TranslateString(root->GroupName()), root);
        AddGroupNodes(nodes, top, root);
        groupTree_->SetSelected(top);
        top->Expand(false);
    } catch (...) {
        nodes->EndUpdate();
        throw;
    }
    nodes->EndUpdate();
    // After the update the selection is set again, to the first node, which is the root group.
    groupTree_->SetSelected(nodes->GetFirstNode());
}

void TFileGroupSelectForm::RefreshColumns()
{
    std::vector<std::string> sizes;
    for (TTreeNode *node = groupTree_->Items()->GetFirstNode(); node; node = node->GetNext()) {
        TFileContainer *group = groupTree_->Group(node);
        // Check state, whether the box can be changed, and the subtree's size are refreshed for
        // every node; the size texts are kept to fit the column.
        node->SetChecked(group->ShouldInstall());
        node->SetCheckEnabled(group->AllowChoice());
        sizes.push_back(BytesText(SelectedSize(group, true)));
        node->SetColumnText(TGroupTreeView::SizeColumn, sizes.back());
    }
    TTreeColumn column = groupTree_->Column(TGroupTreeView::SizeColumn);
    column.Width = FittingWidth(groupTree_, sizes, SizeWidth);
    // The column is only written back when the fitted width actually differs.
    if (column.Width != groupTree_->Column(TGroupTreeView::SizeColumn).Width)
        groupTree_->SetColumn(TGroupTreeView::SizeColumn, column);
}

void TFileGroupSelectForm::FitDriveColumns()
{
    // The drive letter's column keeps its width; each other column shows its
    // caption and figures whole. Why a drive cannot be read is said below
    // the table, so the row never grows wider than the table.
    for (int c = 1; c < driveList_->ColumnCount(); ++c) {
        // Sub-item c - 1 belongs to column c because column 0 shows the caption; for example, c =
        // 1 reads SubItems[0], the required space.
        std::vector<std::string> texts { driveList_->Column(c).Caption };
        for (int i = 0; i < driveList_->Items()->Count(); ++i)
            texts.push_back(driveList_->Items()->Item(i)->SubItems()->Strings(c - 1));
        TListColumn column = driveList_->Column(c);
        column.Width = FittingWidth(driveList_, texts, SpaceWidth);
        if (column.Width != driveList_->Column(c).Width)
            driveList_->SetColumn(c, column);
    }
}

void TFileGroupSelectForm::IncludeClicked(TTreeNode *node)
{
    TFileContainer *group = groupTree_->Group(node);
    if (!group)
        return;
    // Sizes, the details pane and the drive table all depend on which groups are included, so each
    // is rebuilt after the change.
    group->SetInclude(node->Checked());
    RefreshColumns();
    ShowSelectedGroup();
    FillDriveList(Container());
}

void TFileGroupSelectForm::ShowSelectedGroup()
{
    TFileContainer *group = SelectedGroup();
    if (!group)
        return;
    // updating_ is raised because setting DirectoryLabel's text fires DirectoryLabelChange, which
    // would otherwise clear the directory type and write the shown text back as a typed
    // destination.
    updating_ = true;
    DirectoryLabel->SetText(group->GetDestPath());
    BrowseBtn->SetEnabled(group->AllowChangeDir());
    // A destination the group does not let change cannot be typed over either.
    DirectoryLabel->SetReadOnly(!group->AllowChangeDir());
    const bool described = group->Description() && group->Description()->Count() > 0;
    pnlDescriptionMemo->SetVisible(described);
    DescriptionMemo->SetVisible(described);
    GroupDescLabel->SetVisible(described);
    if (described) {
        if (TTranslator *translator = GlobalTranslator()) {
            TStringList lines;
            translator->TranslateMemo(klEnglish, *group->Description(), lines);
            DescriptionMemo->Lines()->Assign(lines);
        } else {
            DescriptionMemo->Lines()->Assign(*group->Description());
        }
        // Lets pending messages run so the memo shows its new lines before the tree repaints.
        Application->ProcessMessages();
    }
    groupTree_->Repaint();
    updating_ = false;
}

void TFileGroupSelectForm::DirectoryLabelChange(TObject *)
{
    TFileContainer *group = SelectedGroup();
    if (updating_ || !group)
        return;
    // The group's destination type is cleared before the typed text becomes its destination
    // folder.
    group->SetDestDirType(nullptr);
    group->SetDestDir(DirectoryLabel->Text());
    // The table follows the destination, so a drive that cannot be read
    // shows at once and another one can be typed.
    FillDriveList(Container());
}

void TFileGroupSelectForm::BrowseBtnClick(TObject *)
{
    TFileContainer *group = SelectedGroup();
    if (!group)
        return;
    TOpenFolderDialog browser(nullptr);
    // The browser only starts from the current destination when that destination is an absolute
    // path.
    if (const std::string path = group->GetDestPath(); IsAbsoluteMachinePath(path))
        browser.SetDirectory(path);
    if (browser.Execute()) {
        group->SetDestDirType(nullptr);
        group->SetDestDir(ExcludeTrailingBackslash(browser.Directory()));
    }
    // The details and the drive table are refreshed even when the browser was cancelled.
    ShowSelectedGroup();
    FillDriveList(Container());
}

void TFileGroupSelectForm::AddToDrive(char drive, int64_t bytes)
{
    // Keeps one row per drive: only the first call for a drive queries its free space, and later
    // calls just add bytes. For example, groups on C needing 1000 and 500 make one row requiring
    // 1500.
    for (TDriveSpace &row : drives_)
        if (row.Drive == drive) {
            row.Required += bytes;
            return;
        }
    TDriveSpace row;
    row.Drive = drive;
    row.Required = bytes;
    const std::string root = std::string(1, drive) + ":\\";
    uint64_t available = 0, total = 0, free = 0;
    if (GetDiskFreeSpaceEx(root, available, total, free)) {
        row.Available = static_cast<int64_t>(available);
    } else {
        // The row says what is wrong; the user can choose another folder.
        const std::string name = std::string(1, drive) + ":";
        // Which message is used depends on whether the drive's root folder exists at all.
        row.Failure = DirectoryExists(root)
            ? "Cambie la ruta \"" + name + "\" por otra que comience especificando una UNIDAD DE DISCO"
            : "Ruta \"" + name + "\" no existe o no hay disco colocado";
    }
    drives_.push_back(row);
}

void TFileGroupSelectForm::FillDriveList(TInstallContainer *container)
{
    TFileContainer *root = CheckedContainer(container, groupTree_->Name());
    drives_.clear();
    std::string fault = SelectionFault(root);
    // Depth first from the container; an excluded group still claims its
    // drive (with nothing), but what lies below it is not looked at.
    std::vector<TFileContainer *> pending { root };
    while (!pending.empty()) {
        TFileContainer *object = pending.back();
        pending.pop_back();
        const bool selected = object->ShouldInstall();
        // A destination with no drive letter adds no row, though DestinationFaultOf may still
        // report it.
        if (const char drive = DriveOf(UpperCase(object->GetDestPath())))
            AddToDrive(drive, selected ? SelectedSize(object, false) : 0);
        if (!selected)
            continue;
        for (int i = object->FileContainerCount() - 1; i >= 0; --i)
            if (auto *child = dynamic_cast<TFileContainer *>(object->FileContainers(i)))
                pending.push_back(child);
    }
    TListItems *items = driveList_->Items();
    items->BeginUpdate();
    items->Clear();
    for (const TDriveSpace &row : drives_) {
        TListItem *item = items->Add();
        item->SetCaption(Format("%s", std::string(1, row.Drive)));
        item->SubItems()->Add(BytesText(row.Required));
        item->SubItems()->Add(row.Failure.empty() ? BytesText(row.Available) : std::string("No disponible"));
        item->SetImageIndex(DriveImage);
        // The warning shows unless the drive is readable and has strictly more space than
        // required, so equal figures, such as 500 against 500, also warn.
        item->SetStateIndex(row.Failure.empty() && row.Available > row.Required ? -1 : WarningImage);
    }
    items->EndUpdate();
    FitDriveColumns();
    const int rows = static_cast<int>(drives_.size());
    // Rows 0, 1 and 2 give heights 25, 43 and 61; the height stops growing at 61.
    pnlDriveSpace->SetHeight(rows > 2 ? 61 : rows * 18 + 25);
    // Why a destination cannot be installed to is said whole below the
    // table; the page holds the user until the destination changes.
    if (fault.empty()) {
        const auto failed = std::find_if(
            drives_.begin(), drives_.end(), [](const TDriveSpace &row) { return !row.Failure.empty(); });
        if (failed != drives_.end())
            fault = failed->Failure;
    }
    destinationFault_ = fault;
    lblDriveFailure->SetCaption(fault);
    // The label sits 2 pixels below the table and fills down to 2 pixels above the divider, never
    // taking a negative height.
    lblDriveFailure->SetTop(pnlDriveSpace->Top() + pnlDriveSpace->Height() + 2);
    lblDriveFailure->SetHeight(std::max(0, Divider->Top() - lblDriveFailure->Top() - 2));
    lblDriveFailure->SetVisible(!fault.empty());
    ProceedBtn->SetEnabled(fault.empty());
}

bool TFileGroupSelectForm::DriveUnreadable() const
{
    // True when any row of the last-built table records a failure.
    return std::any_of(drives_.begin(), drives_.end(), [](const TDriveSpace &row) { return !row.Failure.empty(); });
}

void TFileGroupSelectForm::ProceedBtnClick(TObject *)
{
    // Repeats the disabled button's rule, so Next is never reached while a destination fault
    // stands.
    if (!destinationFault_.empty())
        return;
    Next();
}

void TFileGroupSelectForm::BackBtnClick(TObject *)
{
    Previous();
}

void TFileGroupSelectForm::CancelBtnClick(TObject *)
{
    ConfirmCancel();
}
