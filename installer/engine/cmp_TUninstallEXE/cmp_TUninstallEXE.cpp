/*
 * Ships an uninstaller executable as an ordinary install file and records it in the local-machine
 * registry. The registrar publishes the component's properties and events, with the default values
 * listed in its table. When the component is created in a designer, the constructor presets the
 * file names from a toolkit copy of the executable, if one is found. WriteUninstallInfo needs a
 * current install component to supply the product name. It carries forward an uninstaller left in
 * another folder before it overwrites the key's values.
 */
#include "installer/engine/cmp_TUninstallEXE/cmp_TUninstallEXE.h"

#include "installer/engine/cmp_TInstall/cmp_TInstall.h"
#include "installer/engine/cmp_TInstallContainer/toolkitfolder.h"
#include "installer/engine/cmp_TInstallInformation/cmp_TInstallInformation.h"
#include "installer/engine/exceptions/exceptions_Kelvara.h"
#include "installer/engine/routines/routines_Registry.h"
#include "installer/engine/routines/routines_Strings.h"
#include "platform/rtl/files.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/sysutils.h"

// Names the class and links its metaclass to TCustomInstallFile's as the parent.
const TMetaClass TUninstallEXE::Class { "TUninstallEXE", &TCustomInstallFile::Class };

namespace
{

extern const TEnumNames UninstallOverwriteNames;
const TEnumNames UninstallOverwriteNames { "owAlways", "owNever", "owVersion", "owDate", "owVersionDate" };

using P = TPublish<TUninstallEXE>;
using I = TInstallPublish<TUninstallEXE>;
// clang-format off
const TClassRegistrar<TUninstallEXE> registrar({
    //              name                names                    getter                             setter                                default
    P::String      ("ArchiveFile",                               &TUninstallEXE::ArchiveFile,       &TUninstallEXE::SetArchiveFile,       ""),
    P::Component   ("ArchiveFileType",                           &TUninstallEXE::ArchiveFileType,   &TUninstallEXE::SetArchiveFileType),
    P::Enum        ("AddToArchive",     LzhCommandNames,         &TUninstallEXE::AddToArchive,      &TUninstallEXE::SetAddToArchive,      lzcOverwrite),
    I::Container(),
    I::DestDir(),
    I::DestDirType(),
    I::Include(),
    I::InstallTypes(),
    P::Boolean     ("Net",                                       &TUninstallEXE::Net,               &TUninstallEXE::SetNet,               true),
    P::Component   ("NetLocation",                               &TUninstallEXE::NetLocation,       &TUninstallEXE::SetNetLocation),
    I::Order(),
    P::String      ("DestName",                                  &TUninstallEXE::DestName,          &TUninstallEXE::SetDestName,          ""),
    P::String      ("FileName",                                  &TUninstallEXE::FileName,          &TUninstallEXE::SetFileName,          ""),
    P::Enum        ("FileType",         InstallFileTypeNames,    &TUninstallEXE::FileType,          &TUninstallEXE::SetFileType,          iftNormal),
    P::String      ("IncludeFromDir",                            &TUninstallEXE::IncludeFromDir,    &TUninstallEXE::SetIncludeFromDir,    ""),
    P::Enum        ("OverwriteMode",    UninstallOverwriteNames, &TUninstallEXE::OverwriteMode,     &TUninstallEXE::SetOverwriteMode,     owAlways),
    P::Enum        ("State",            InstallFileStateNames,   &TUninstallEXE::State,             &TUninstallEXE::SetStateProperty,     ifsNone),
    P::Boolean     ("UpdateDLLCounter",                          &TUninstallEXE::UpdateDLLCounter,  &TUninstallEXE::SetUpdateDLLCounter,  false),
    P::Event       ("OnAfterCompress",                           &TUninstallEXE::OnAfterCompress),
    P::Event       ("OnAfterCopy",                               &TUninstallEXE::OnAfterCopy),
    P::Event       ("OnAfterInstall",                            &TUninstallEXE::OnAfterInstall),
    P::Event       ("OnBeforeCompress",                          &TUninstallEXE::OnBeforeCompress),
    P::Event       ("OnBeforeCopy",                              &TUninstallEXE::OnBeforeCopy),
    P::Event       ("OnBeforeInstall",                           &TUninstallEXE::OnBeforeInstall),
    P::Event       ("OnStatus",                                  &TUninstallEXE::OnStatus),
    P::Event       ("OnNewDisk",                                 &TUninstallEXE::OnNewDisk),
    P::Event       ("OnReplacing",                               &TUninstallEXE::OnReplacing),
});
// clang-format on

} // namespace

TUninstallEXE::TUninstallEXE(TComponent *owner)
    : TCustomInstallFile(owner)
{
    // Agrees with the registrar's default of true for Net, so a new component starts in its
    // published default state.
    SetNet(true);
    // Only a component created inside a designer gets the presets; at run time the fields keep
    // their defaults until properties are assigned.
    if (owner && owner->ComponentState().Contains(csDesigning)) {
        try {
            // Any exception from the folder lookup is caught below, leaving the names empty.
            const std::string folder = FindToolkitFolder(false);
            // All three names are set together, and only when the executable actually exists in
            // that folder.
            if (!folder.empty() && FileExists(AddTrailingBackslash(folder) + "uninstall.exe")) {
                SetIncludeFromDir(folder);
                SetFileName("uninstall.exe");
                SetDestName("uninstall.exe");
            }
        } catch (const Exception &) {
            // without the toolkit's folder the designer names the file himself
        }
    }
}

void TUninstallEXE::WriteUninstallInfo(const std::string &key)
{
    // Without an install component there is no product name to write, so the call fails rather
    // than writing partial values.
    TCustomInstall *install = CurrentInstallComponent();
    if (!install)
        throw IEUninstallEXE(
            "%s could not write information about the uninstall to the registry because there was no "
            "TInstall component",
            Name());
    const std::string product = install->Information()->ProductName();
    // An update into another folder leaves the first uninstaller there: the
    // product's files list it, so the uninstall takes it away too.
    std::string previous = RegReadString(rkLocalMachine, key, "UninstallString", "");
    if (previous.size() > product.size() && SameText(previous.substr(previous.size() - product.size()), product))
        previous = TrimRight(previous.substr(0, previous.size() - product.size()));
    // The mapped forms of both paths are compared. Nothing is recorded when the old uninstaller is
    // the one being installed now or no longer exists.
    if (!previous.empty() && MapPath(previous) != MapPath(InstalledPath()) && FileExists(previous))
        RecordInstalledFile(key, previous);
    RegWriteString(rkLocalMachine, key, "DisplayName", product);
    RegWriteString(rkLocalMachine, key, "UninstallString", InstalledPath() + " " + product);
}
