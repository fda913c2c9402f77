/*
 * Shows the setup-type page that comes before installation. It has one tab for each type the
 * install component allows and an edit box with the destination folder. RefreshPage copies the
 * component's types, destination and current type into the controls while updating_ is raised. The
 * change handlers write the user's choices back into the component, and they ignore changes made
 * while updating_ is raised. To browse, the page may create the destination's missing folders so
 * the folder dialog can open on it, then removes them again as far as they are still empty.
 * Proceeding runs the same destination check as the components page before moving on.
 */
#include "installer/dialogs/ordlg_InstallType.h"

#include <vector>

#include "calculator/zrutinas.h"
#include "installer/dialogs/cmp_TOpenFolderDialog.h"
#include "installer/dialogs/ordlg_FileGroupSelect.h"
#include "installer/engine/cmp_TInstall/cmp_TInstall.h"
#include "platform/classes/typinfo.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

const TMetaClass TInstallTypeForm::Class { "TInstallTypeForm", &TBaseInstallForm::Class };

namespace
{
using F = TInstallTypeForm;
// clang-format off
const TClassRegistrar<TInstallTypeForm> registrar({},
    {{"FormCreate", &F::FormCreate}, {"PageControlChange", &F::PageControlChange},
     {"edDestDirChange", &F::edDestDirChange}, {"BrowseBtnClick", &F::BrowseBtnClick},
     {"ProceedBtnClick", &F::ProceedBtnClick}, {"BackBtnClick", &F::BackBtnClick},
     {"CancelBtnClick", &F::CancelBtnClick}},
    {{"ThemeBitmap", &F::ThemeBitmap}, {"TopDescriptionLabel", &F::TopDescriptionLabel},
     {"PageControl", &F::PageControl}, {"TypicalTab", &F::TypicalTab}, {"CompactTab", &F::CompactTab},
     {"FullTab", &F::FullTab}, {"CustomTab", &F::CustomTab}, {"TypicalLabel", &F::TypicalLabel},
     {"CompactLabel", &F::CompactLabel}, {"FullLabel", &F::FullLabel}, {"CustomLabel", &F::CustomLabel},
     {"DirectoryGroupBox", &F::DirectoryGroupBox}, {"edDestDir", &F::edDestDir},
     {"BrowseBtn", &F::BrowseBtn}, {"Divider", &F::Divider}, {"BackBtn", &F::BackBtn},
     {"ProceedBtn", &F::ProceedBtn}, {"CancelBtn", &F::CancelBtn}});
// clang-format on

// The folders of path that do not exist yet, deepest first.
std::vector<std::string> MissingFolders(const std::string &path)
{
    // For "C:\A\B\" where only the drive root exists, the walk yields "C:\A\B" and then "C:\A",
    // and stops at "C:\". A name of three characters or fewer, like a drive root, is never listed,
    // and the walk also stops at the first folder that exists.
    std::vector<std::string> missing;
    for (std::string folder = ExcludeTrailingBackslash(path); folder.size() > 3 && !DirectoryExists(folder);
         folder = ExtractFileDir(folder))
        missing.push_back(folder);
    return missing;
}

} // namespace

// The function-local static registers the page on the first call only; later calls return the same
// entry.
TBIFEntry *InitializeInstallTypeFormUnit()
{
    static TBIFEntry *const entry = RegisterInstallForm(TInstallTypeForm::Class, nullptr, 0);
    return entry;
}

TInstallTypeForm::TInstallTypeForm(TComponent *owner)
    : TBaseInstallForm(owner)
{
    // The page works on the current install component, and Install() reads it back as a
    // TCustomInstall. Any other kind of container yields null, and every handler then does
    // nothing.
    SetContainer(CurrentInstallComponent());
    SetManager(FindDialogManager(dmBeforeInstall));
    SetOrder(40);
}

TCustomInstall *TInstallTypeForm::Install() const
{
    return dynamic_cast<TCustomInstall *>(Container());
}

void TInstallTypeForm::FormCreate(TObject *)
{
    ShowThemeBitmap(ThemeBitmap);
    AssignButtonGlyph(BackBtn, "KVRA_BACK");
    AssignButtonGlyph(ProceedBtn, "KVRA_NEXT");
    AssignButtonGlyph(CancelBtn, "KVRA_CANCEL");
}

bool TInstallTypeForm::Skip()
{
    TCustomInstall *install = Install();
    // The page is skipped when there is no install component, or when the only setup type is
    // itAlways, which leaves the user nothing to choose.
    return !install || install->InstallTypes() == TInstallTypeSet { itAlways };
}

void TInstallTypeForm::RefreshPage()
{
    TBaseInstallForm::RefreshPage();
    // Raised while the controls are filled, so the tab and text changes below are not taken for
    // the user's own.
    updating_ = true;
    BackBtn->SetVisible(!IsFirst());
    if (TCustomInstall *install = Install()) {
        const TInstallTypeSet types = install->InstallTypes();
        TypicalTab->SetTabVisible(types.Contains(itDefault));
        CompactTab->SetTabVisible(types.Contains(itCompact));
        CustomTab->SetTabVisible(types.Contains(itCustom));
        FullTab->SetTabVisible(types.Contains(itFull));
        const std::string path = install->GetDestPath();
        // With no destination path the folder box is hidden, and the edit box still receives the
        // empty text.
        DirectoryGroupBox->SetVisible(!path.empty());
        edDestDir->SetText(path);
        switch (install->CurrentInstallType()) {
        case itFull:
            PageControl->SetActivePage(FullTab);
            break;
        case itDefault:
            PageControl->SetActivePage(TypicalTab);
            break;
        case itCompact:
            PageControl->SetActivePage(CompactTab);
            break;
        // Any other type, the custom one included, shows the custom tab.
        default:
            PageControl->SetActivePage(CustomTab);
            break;
        }
    }
    updating_ = false;
    FocusIfShown(ProceedBtn);
}

void TInstallTypeForm::PageControlChange(TObject *)
{
    TCustomInstall *install = Install();
    // Returns early for the tab switch that RefreshPage makes itself, and when there is no install
    // component.
    if (updating_ || !install)
        return;
    TTabSheet *page = PageControl->ActivePage();
    // A page that is none of the three named tabs maps to itDefault, the typical tab, which
    // mirrors the switch in RefreshPage.
    const TInstallType type = page == CompactTab ? itCompact
        : page == FullTab                        ? itFull
        : page == CustomTab                      ? itCustom
                                                 : itDefault;
    install->SetCurrentInstallType(type);
}

void TInstallTypeForm::edDestDirChange(TObject *)
{
    TCustomInstall *install = Install();
    if (updating_ || !install)
        return;
    // The typed text becomes the destination. Its type is cleared first, as it is wherever these
    // pages set a folder directly.
    install->SetDestDirType(nullptr);
    install->SetDestDir(edDestDir->Text());
}

void TInstallTypeForm::BrowseBtnClick(TObject *)
{
    TCustomInstall *install = Install();
    if (!install)
        return;
    TOpenFolderDialog browser(nullptr);
    // The browser opens on the destination, made for the look if it does not
    // exist yet; a destination that names no folder of the machine opens it
    // without a start folder and makes nothing.
    std::string path = Trim(install->GetDestPath());
    std::vector<std::string> made;
    // Only a full path on this machine is prepared. Any other destination opens the dialog without
    // a start folder.
    if (IsAbsoluteMachinePath(path)) {
        made = MissingFolders(path);
        try {
            // Nothing is created when no folder is missing. If creation fails or throws, the
            // dialog gets no start folder and the list is emptied, so nothing is removed
            // afterwards.
            if (!made.empty() && !ForceDirectories(path))
                path.clear();
        } catch (const Exception &) {
            path.clear();
        }
        if (path.empty())
            made.clear();
    } else {
        path.clear();
    }
    browser.SetDirectory(path);
    // What was made for the look goes again, deepest first, as far as it is
    // still empty (the user may have made a folder in it, or chosen it).
    struct Tidy {
        std::vector<std::string> &folders;
        ~Tidy()
        {
            for (const std::string &folder : folders)
                if (!RemoveDir(folder))
                    break;
        }
    } tidy { made };
    if (browser.Execute()) {
        install->SetDestDirType(nullptr);
        install->SetDestDir(ExcludeTrailingBackslash(browser.Directory()));
        // Raised so that writing the chosen folder into the edit box does not call SetDestDir a
        // second time through edDestDirChange.
        updating_ = true;
        edDestDir->SetText(install->DestDir());
        updating_ = false;
    }
}

void TInstallTypeForm::ProceedBtnClick(TObject *)
{
    // The same check as the components page's, which a setup type other than
    // the custom one skips.
    if (TCustomInstall *install = Install()) {
        if (const std::string fault = SelectionFault(install); !fault.empty()) {
            SetupRoutines::ShowMessageBox(fault, MB_ICONERROR, MB_OK);
            // mrNone keeps the page open so the user can correct the destination.
            SetModalResult(mrNone);
            return;
        }
    }
    Next();
}

void TInstallTypeForm::BackBtnClick(TObject *)
{
    Previous();
}

void TInstallTypeForm::CancelBtnClick(TObject *)
{
    ConfirmCancel();
}
