/*
 * Implements the installer's central component. It publishes the build settings and install
 * properties for streaming, reads the command line when the form finishes loading, and then drives
 * a run: archive reading, the file container's own processing, deferred server registration, the
 * resume entry and an optional reboot. Loaded picks the mode. It can build, transfer to floppies,
 * resume after a reboot, or hook the main form's OnActivate so that the first activation calls
 * Process. Process and Resume both end in FinishRun, and errors raised during a run reach
 * HandleException through Application's OnException. Only one instance may exist at a time; it is
 * held in the file-level currentInstall pointer, and the install log in its Impl links a first run
 * to the run that resumes it.
 */
#include "installer/engine/cmp_TInstall/cmp_TInstall.h"

#include <fstream>
#include <vector>

#include "installer/engine/cmp_TInstall/installlog.h"
#include "installer/engine/cmp_TInstall/runsupport.h"
#include "installer/engine/cmp_TInstallFile/cmp_TInstallFile.h"
#include "installer/engine/cmp_TInstallInformation/cmp_TInstallInformation.h"
#include "installer/engine/cmp_TPathSpecifier/cmp_TPathSpecifier.h"
#include "installer/engine/exceptions/exceptions_Kelvara.h"
#include "installer/engine/routines/routines_API.h"
#include "installer/engine/routines/routines_Registry.h"
#include "installer/engine/routines/routines_Strings.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/machine.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/restart.h"
#include "platform/ui/controls.h"
#include "platform/ui/forms.h"
#include "platform/ui/graphics.h"
#include "platform/ui/services.h"

// The metaclass chain links TInstall to TCustomInstall and then to TFileContainer; InheritsFrom
// and ClassParent walks such as IsDataModule follow these parents.
const TMetaClass TBuildInfo::Class { "TBuildInfo", &TPersistent::Class };
const TMetaClass TCustomInstall::Class { "TCustomInstall", &TFileContainer::Class };
const TMetaClass TInstall::Class { "TInstall", &TCustomInstall::Class };

namespace
{

// clang-format off
using PB = TPublish<TBuildInfo>;
// Each row binds a streamed property name to its getter, its setter and the default that decides
// whether the value is stored. Streamed values therefore always go through the setters.
const TClassRegistrar<TBuildInfo> buildInfoRegistrar({
    //           name               getter                         setter                            default
    PB::String  ("AppName",         &TBuildInfo::AppName,          &TBuildInfo::SetAppName,          ""),
    PB::String  ("AppURL",          &TBuildInfo::AppURL,           &TBuildInfo::SetAppURL,           ""),
    PB::String  ("BuildDirectory",  &TBuildInfo::BuildDirectory,   &TBuildInfo::SetBuildDirectory,   "c:\\build"),
    PB::String  ("CredentialsFile", &TBuildInfo::CredentialsFile,  &TBuildInfo::SetCredentialsFile,  ""),
    PB::String  ("OCXName",         &TBuildInfo::OCXName,          &TBuildInfo::SetOCXName,          "kvsetup"),
    PB::String  ("PrivateKeyFile",  &TBuildInfo::PrivateKeyFile,   &TBuildInfo::SetPrivateKeyFile,   ""),
    PB::Boolean ("SignCode",        &TBuildInfo::SignCode,         &TBuildInfo::SetSignCode,         false),
    PB::String  ("URLPath",         &TBuildInfo::URLPath,          &TBuildInfo::SetURLPath,          ""),
});

using P = TPublish<TInstall>;
using I = TInstallPublish<TInstall>;
// The Persistent rows have setters that Assign into objects the component owns, so a streamed
// value is copied into them and the pointers never change. The Strings rows have only a getter,
// and the I:: rows come ready-made from TInstallPublish.
const TClassRegistrar<TInstall> installRegistrar({
    //              name                         names                getter                              setter                                default
    P::Boolean     ("AllowChangeDir",                                 &TInstall::AllowChangeDir,          &TInstall::SetAllowChangeDir,         true),
    P::Boolean     ("AutoMaximizeWindow",                             &TInstall::AutoMaximizeWindow,      &TInstall::SetAutoMaximizeWindow,     NoDefault),
    P::Persistent  ("BuildInfo",                                      &TInstall::BuildInfo,               &TInstall::SetBuildInfo),
    P::Strings     ("Description",                                    &TInstall::Description),
    I::DestDir(),
    I::DestDirType(),
    P::Persistent  ("DialogThemeBitmap",                              &TInstall::DialogThemeBitmap,       &TInstall::SetDialogThemeBitmap),
    P::Enum        ("DistributeType",            DistributeTypeNames, &TInstall::DistributeType,          &TInstall::SetDistributeType,         dtTraditional),
    P::String      ("GroupName",                                      &TInstall::GroupName,               &TInstall::SetGroupName,              NoDefault),
    P::Boolean     ("HideMainForm",                                   &TInstall::HideMainForm,            &TInstall::SetHideMainForm,           NoDefault),
    P::Persistent  ("Information",                                    &TInstall::Information,             &TInstall::SetInformation),
    I::InstallTypes(),
    P::Component   ("NetLocation",                                    &TInstall::NetLocation,             &TInstall::SetNetLocation),
    P::Strings     ("PresetupFiles",                                  &TInstall::PresetupFiles),
    P::Boolean     ("Reboot",                                         &TInstall::Reboot,                  &TInstall::SetReboot,                 NoDefault),
    P::Boolean     ("RunAutomatic",                                   &TInstall::RunAutomatic,            &TInstall::SetRunAutomatic,           NoDefault),
    P::Boolean     ("UseLoadingProgram",                              &TInstall::UseLoadingProgram,       &TInstall::SetUseLoadingProgram,      NoDefault),
    P::Event       ("OnAfterInitialized",                             &TInstall::OnAfterInitialized),
    P::Event       ("OnAfterInstallObjects",                          &TInstall::OnAfterInstallObjects),
    P::Event       ("OnAfterNotifyBadInstall",                        &TInstall::OnAfterNotifyBadInstall),
    P::Event       ("OnAfterNotifyGoodInstall",                       &TInstall::OnAfterNotifyGoodInstall),
    P::Event       ("OnAfterReadArchiveInfo",                         &TInstall::OnAfterReadArchiveInfo),
    P::Event       ("OnBeforeCleanup",                                &TInstall::OnBeforeCleanup),
    P::Event       ("OnBeforeInstallObjects",                         &TInstall::OnBeforeInstallObjects),
    P::Event       ("OnBeforeNotifyBadInstall",                       &TInstall::OnBeforeNotifyBadInstall),
    P::Event       ("OnBeforeNotifyGoodInstall",                      &TInstall::OnBeforeNotifyGoodInstall),
    P::Event       ("OnBeforeReadArchiveInfo",                        &TInstall::OnBeforeReadArchiveInfo),
    P::Event       ("OnBeforeReboot",                                 &TInstall::OnBeforeReboot),
    P::Event       ("OnBeforeRunFile",                                &TInstall::OnBeforeRunFile),
    P::Event       ("OnBeforeShutdown",                               &TInstall::OnBeforeShutdown),
    P::Event       ("OnFailedReboot",                                 &TInstall::OnFailedReboot),
    P::Event       ("OnNewDisk",                                      &TInstall::OnNewDisk),
    P::Event       ("OnReplacing",                                    &TInstall::OnReplacing),
    P::Event       ("OnStatus",                                       &TInstall::OnStatus),
    P::Event       ("OnUserAbort",                                    &TInstall::OnUserAbort),
});
// clang-format on

TCustomInstall *currentInstall = nullptr;
// This starts true, and Process sets it to false at the start of each run; StrictRegistration
// reports it.
bool strictRegistration = true;

// The %s receives the whole offending argument, as ParseCommandLine passes it.
const char *const MsgInvalidParameter = "Invalid parameter <%s>. Valid command line parameters are: -b "
                                        "(Build), -d (Debug), -f (Transfer to floppies), "
                                        "-e (Called by self-extractor), -r (After reboot)";

// The class chain is compared by name and ignoring case, so any class descending from one named
// TDataModule counts, without needing its metaclass.
bool IsDataModule(const TComponent *component)
{
    for (const TMetaClass *c = component->ClassType(); c; c = c->ClassParent())
        if (SameText(c->ClassName(), "TDataModule"))
            return true;
    return false;
}

// Returns the standard specifier of the given class, or nullptr when there is no list or
// FindByClass throws. Callers pass the result on as is, so the archive file type can end up null.
TCustomPathSpecifier *Standard(const TMetaClass &classType)
{
    TStandardPathSpecList *list = StandardPathSpecList();
    if (!list)
        return nullptr;
    try {
        return list->FindByClass(classType);
    } catch (const Exception &) {
        return nullptr; // the owner has no standard specifiers (yet)
    }
}


// Removes the RunOnce values named name, name1, name2, ... that hold command.
void RemoveRunOnce(const std::string &name, const std::string &command)
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // When the RunOnce key cannot be opened there is nothing to remove.
        if (!reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", false))
            return;
        // The value names are copied first, so deleting values does not disturb the loop over
        // them.
        TStringList names;
        reg.GetValueNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            // A value counts only when three things hold: its name starts with name (ignoring
            // case), it is a string, and its text equals command ignoring case. With name "X",
            // values "X" and "X2" both qualify, but an "X1" holding another command is kept.
            const bool ours = SameText(names[i].substr(0, name.size()), name)
                && reg.GetDataType(names[i]) == rdString && SameText(reg.ReadString(names[i]), command);
            if (ours)
                reg.DeleteValue(names[i]);
        }
    } catch (const ERegistryException &) {
        // nothing of ours can be read there, nor run from there
    }
}

// The list is read once, on first use, by splitting /proc/self/cmdline at NUL bytes, so element 0
// is the program path. If the file cannot be read the list is empty, and SetProgramArguments can
// replace it at any time.
std::vector<std::string> &Arguments()
{
    static std::vector<std::string> arguments = [] {
        std::vector<std::string> result;
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string item;
        while (std::getline(in, item, '\0'))
            result.push_back(item);
        return result;
    }();
    return arguments;
}

} // namespace

void SetProgramArguments(const std::vector<std::string> &arguments)
{
    Arguments() = arguments;
}
int ParamCount()
{
    // For {"setup", "-d", "-sC:\\Build"} this gives 2. An empty list gives -1, and
    // ParseCommandLine's loop then runs zero times.
    return static_cast<int>(Arguments().size()) - 1;
}
std::string ParamStr(int index)
{
    const std::vector<std::string> &args = Arguments();
    // An index out of range gives an empty string, so asking for ParamStr(2) with only one
    // argument yields "" rather than failing.
    return index >= 0 && index < static_cast<int>(args.size()) ? args[static_cast<size_t>(index)]
                                                               : std::string();
}

TCustomInstall *CurrentInstallComponent()
{
    return currentInstall;
}
bool StrictRegistration()
{
    return strictRegistration;
}

void TBuildInfo::Assign(const TPersistent *source)
{
    // All eight fields are copied only when the source is a TBuildInfo; any other source is left
    // to TPersistent::Assign.
    if (auto *other = dynamic_cast<const TBuildInfo *>(source)) {
        appName_ = other->appName_;
        appURL_ = other->appURL_;
        buildDirectory_ = other->buildDirectory_;
        credentialsFile_ = other->credentialsFile_;
        ocxName_ = other->ocxName_;
        privateKeyFile_ = other->privateKeyFile_;
        signCode_ = other->signCode_;
        urlPath_ = other->urlPath_;
        return;
    }
    TPersistent::Assign(source);
}

// ---- State -------------------------------------------------------------------------

struct TCustomInstall::Impl {
    // These sub-objects are created with the Impl and live as long as it does; their setters
    // Assign into them.
    std::unique_ptr<TBuildInfo> buildInfo = std::make_unique<TBuildInfo>();
    std::unique_ptr<TInstallInformation> information = std::make_unique<TInstallInformation>();
    std::unique_ptr<TPicture> themeBitmap = std::make_unique<TPicture>();
    std::unique_ptr<TStringList> presetupFiles = std::make_unique<TStringList>();
    // Indexed by TInstallSwitch, each entry holds the text after a switch's two characters, or ""
    // when the switch was not given.
    std::string arguments[InstallSwitchCount];
    TInstallLog log;
    // The main form's own OnActivate handler, kept while the hook replaces it. activateReplaced
    // says whether it must be put back.
    TNotifyEvent savedOnActivate;
    bool activateReplaced = false;
    // Makes MainFormActivate act only on the first activation.
    bool activated = false;
    // Set only after a successful read, so ReadArchiveInfo does its work once but can retry after
    // a failure.
    bool archiveInfoRead = false;
    bool pendingCleanup = false; // the loader's program and folder go when the component does
};

TCustomInstall::TCustomInstall(TComponent *owner)
    : TFileContainer(owner)
    , d(std::make_unique<Impl>())
{
    // A second instance throws before it touches any shared state.
    if (currentInstall)
        throw IEInstall(
            "The TInstall component does not currently support the use of 2 TInstall components in the "
            "same project");
    // Only an owner that is a form or a data module is accepted; a missing owner is rejected too.
    if (!owner || !(owner->InheritsFrom(TCustomForm::Class) || IsDataModule(owner)))
        throw IEInstall("The owner of the TInstall component must be a form");
    // From here on this instance is the current install. The destructor clears this only if it is
    // still this instance.
    currentInstall = this;
    SetCurrentInstall(this, d->information.get());
    // The main-archive specifier may be nullptr when the owner has no standard list yet.
    SetArchiveFileType(Standard(TpsMainArchiveFile::Class));
    SetArchiveFile("");
    if (TCustomPathSpecifier *programFiles = Standard(TpsProgramFiles::Class))
        SetDefaultDestDirType(programFiles);
    SetDestDir("\\MyApplication");
    SetAllowChoice(false);
    SetAllowChangeDir(true);
    SetGroupName("Main");
    // The wizard's picture for pages that have none of their own.
    if (BitmapResourceExists("INSTALLTHEME1")) {
        d->themeBitmap->Bitmap()->LoadFromResourceName("INSTALLTHEME1");
        // The loaded bitmap is then resized to 117 by 290.
        d->themeBitmap->Bitmap()->SetSize(117, 290);
    }
    // At design time no handler is installed, so errors there keep the application's default
    // handling.
    if (!ComponentState().Contains(csDesigning))
        Application->OnException = [this](TObject *sender, Exception &e) { HandleException(sender, e); };
}

TCustomInstall::~TCustomInstall()
{
    // OnDestroying fires first, while the main form hook and the globals are still in place.
    if (OnDestroying)
        OnDestroying(this);
    // The original OnActivate is put back only when the hook is still installed and the form is
    // not already being destroyed.
    if (d->activateReplaced && mainForm_ && !mainForm_->ComponentState().Contains(csDestroying))
        mainForm_->OnActivate = d->savedOnActivate;
    if (currentInstall == this) {
        currentInstall = nullptr;
        SetCurrentInstall(nullptr, nullptr);
        Application->OnException.Clear();
    }
    // pendingCleanup is set by CleanupLoaderFiles, which deletes only the presetup files; the
    // loader program itself is removed here.
    if (d->pendingCleanup)
        RemoveLoaderProgram(SetupProgramPath());
}

// ---- Properties --------------------------------------------------------------------------

void TCustomInstall::SetAutoMaximizeWindow(bool value)
{
    // AutoMaximizeWindow and HideMainForm exclude each other. While loading, both streamed values
    // are kept as read, so their order in the stream does not matter.
    autoMaximizeWindow_ = value;
    if (value && !Loading())
        hideMainForm_ = false;
}

void TCustomInstall::SetHideMainForm(bool value)
{
    hideMainForm_ = value;
    if (value && !Loading())
        autoMaximizeWindow_ = false;
}

void TCustomInstall::SetUseLoadingProgram(bool value)
{
    useLoadingProgram_ = value;
    // Turning the loading program on resets the archive to the standard main archive with an empty
    // name.
    if (value && !Loading()) {
        SetArchiveFileType(Standard(TpsMainArchiveFile::Class));
        SetArchiveFile("");
    }
}

TBuildInfo *TCustomInstall::BuildInfo() const
{
    return d->buildInfo.get();
}
void TCustomInstall::SetBuildInfo(TBuildInfo *value)
{
    d->buildInfo->Assign(value);
}
TInstallInformation *TCustomInstall::Information() const
{
    return d->information.get();
}
void TCustomInstall::SetInformation(TInstallInformation *value)
{
    d->information->Assign(value);
}
TPicture *TCustomInstall::DialogThemeBitmap() const
{
    return d->themeBitmap.get();
}
void TCustomInstall::SetDialogThemeBitmap(TPicture *value)
{
    d->themeBitmap->Assign(value);
}
TStrings *TCustomInstall::PresetupFiles() const
{
    return d->presetupFiles.get();
}

void TCustomInstall::SetPresetupFiles(TStrings *value)
{
    // A null value clears the list. Blank entries are then removed from the end backwards, so the
    // indices still to be visited stay valid; {"a.exe", " ", "b.dll"} becomes {"a.exe", "b.dll"}.
    if (value)
        d->presetupFiles->Assign(*value);
    else
        d->presetupFiles->Clear();
    for (int i = d->presetupFiles->Count() - 1; i >= 0; --i)
        if (Trim(d->presetupFiles->Strings(i)).empty())
            d->presetupFiles->Delete(i);
}

void TCustomInstall::AddPresetupFile(const std::string &fileName, bool unique)
{
    // Only file names are compared, ignoring case: with unique set, "x\\Setup.dll" already present
    // blocks "y\\setup.DLL".
    if (unique) {
        for (int i = 0; i < d->presetupFiles->Count(); ++i)
            if (SameText(ExtractFileName(d->presetupFiles->Strings(i)), ExtractFileName(fileName)))
                return;
    }
    d->presetupFiles->Add(fileName);
}

void TCustomInstall::SetDistributeType(TDistributeType value)
{
    // The type may change only at design time or while loading. Outside loading, any type other
    // than traditional also needs a NetLocation.
    if (!ComponentState().Contains(csDesigning) && !Loading())
        throw IEInstall("El tipo de distribución sólo puede establecerse al momento de diseño");
    // While loading, the NetLocation reference is not resolved yet.
    if (value != dtTraditional && !NetLocation() && !Loading())
        throw IEInstallNetLocNil(
            "Must assign a net location via the NetLocation property before you can set the "
            "distribute type");
    distributeType_ = value;
}

void TCustomInstall::SetNetLocation(TCustomNetInstallLocation *value)
{
    TFileContainer::SetNetLocation(value);
    // Clearing the net location falls back to traditional, so a non-traditional type never stays
    // without a location.
    if (!value)
        distributeType_ = dtTraditional;
}

void TCustomInstall::Notification(TComponent *component, TOperation operation)
{
    TFileContainer::Notification(component, operation);
    // Forgets the main form when it is freed. This works because Loaded asks the form for a
    // FreeNotification.
    if (operation == opRemove && component == mainForm_)
        mainForm_ = nullptr;
}

const std::string &TCustomInstall::SwitchArgument(TInstallSwitch sw) const
{
    return d->arguments[sw];
}
int TCustomInstall::FilesInUse() const
{
    return d->log.FilesInUse();
}
TInstallLog &TCustomInstall::Log() const
{
    return d->log;
}

void TCustomInstall::AddUnfinished(const std::string &name, int kind, const std::string &where)
{
    d->log.AddUnfinished(name, kind, where);
}

// The source depends on the mode. A self-extractor uses the archive path. A loading program uses
// the working folder joined to the second command-line argument. Otherwise the setup program
// itself is the source.
std::string TCustomInstall::InstallSourceFile()
{
    if (switches_.Contains(swSelfExtractor))
        return ArchivePath();
    if (useLoadingProgram_)
        return AddTrailingBackslash(workingDir_) + ParamStr(2);
    return SetupProgramPath();
}

// ---- Start-up ----------------------------------------------------------------------------

void TCustomInstall::ParseCommandLine()
{
    // Everything is reset first, so a repeat call keeps nothing from an earlier command line.
    switches_ = {};
    for (std::string &argument : d->arguments)
        argument.clear();
    for (int i = 1; i <= ParamCount(); ++i) {
        const std::string argument = ParamStr(i);
        // Every argument must be "-" followed by at least one character; "-" alone, or "x",
        // throws.
        if (argument.size() < 2 || argument[0] != '-')
            throw IException(MsgInvalidParameter, argument);
        TInstallSwitch sw;
        // The letter is matched ignoring case, and the rest of the argument is stored. So
        // "-sC:\\My Build" gives swSource with "C:\\My Build", and "-D" gives swDebug with "".
        switch (std::tolower(static_cast<unsigned char>(argument[1]))) {
        case 'b':
            sw = swBuild;
            break;
        case 'f':
            sw = swFloppies;
            break;
        case 'd':
            sw = swDebug;
            break;
        case 'e':
            sw = swSelfExtractor;
            break;
        case 'r':
            sw = swAfterReboot;
            break;
        case 's':
            sw = swSource;
            break;
        case 'c':
            sw = swCleanup;
            break;
        default:
            throw IException(MsgInvalidParameter, argument);
        }
        switches_.Include(sw);
        // A repeated switch overwrites its text, so the last one wins.
        d->arguments[sw] = argument.substr(2);
    }
}

void TCustomInstall::Loaded()
{
    TFileContainer::Loaded();
    // At design time nothing of the run is prepared.
    if (ComponentState().Contains(csDesigning))
        return;
    // Loaded runs while the main form is being read; what goes wrong here
    // must reach the same handler as the errors of a run, not unwind the
    // form's creation.
    try {
        ParseCommandLine();
        // Debug runs need -s with non-blank text.
        if (switches_.Contains(swDebug)
            && (!switches_.Contains(swSource) || Trim(d->arguments[swSource]).empty()))
            throw IEInstall(
                "You forgot to pass in the build directory. In Run | Parameters, follow this format: -d "
                "\"-sC:\\My Build\"");
        // The working folder is the -s text when given; otherwise it is the setup program's folder
        // without its trailing backslash.
        workingDir_ = switches_.Contains(swSource) ? d->arguments[swSource]
                                                   : RemoveTrailingBackslash(ExtractFileDir(SetupProgramPath()));
        SetInstallStartup(
            { workingDir_, switches_.Contains(swSelfExtractor), d->arguments[swSelfExtractor] });
        // The log is opened here with false; Process opens it again with true when the run begins.
        d->log.Open({ SetupProgramPath(), runStart_, switches_.Contains(swSelfExtractor), d->arguments[swSource],
                        d->arguments[swSelfExtractor] },
            false);
        mainForm_ = Application->MainForm();
        // When the application has no main form yet, the owner is used if it is a form; a data
        // module owner leaves mainForm_ null.
        if (!mainForm_)
            mainForm_ = dynamic_cast<TCustomForm *>(Owner());
        // Having no form is an error only when the install must start by itself on activation.
        if (!mainForm_ && runAutomatic_)
            throw IEInstall(
                "Application.MainForm is undefined and the TInstall is not on a form. Therefore, therefore "
                "the TInstall can't run the installation automatically");
        if (mainForm_)
            mainForm_->FreeNotification(this);
        // The current type becomes the first of default, compact, full and custom that
        // InstallTypes contains, or itAlways when none is.
        SetCurrentInstallType(itAlways);
        for (TInstallType type : { itDefault, itCompact, itFull, itCustom }) {
            if (InstallTypes().Contains(type)) {
                SetCurrentInstallType(type);
                break;
            }
        }
        // Build wins over floppy transfer, which wins over resume after reboot. Only a plain run
        // hooks OnActivate, so only a plain run reaches MainFormActivate and Process.
        if (switches_.Contains(swBuild)) {
            BuildFromBuildInf();
        } else if (switches_.Contains(swFloppies)) {
            TransferToFloppies("a:");
        } else if (switches_.Contains(swAfterReboot)) {
            Resume();
        } else if (mainForm_) {
            d->savedOnActivate = mainForm_->OnActivate;
            d->activateReplaced = true;
            mainForm_->OnActivate = [this](TObject *sender) { MainFormActivate(sender); };
            if (hideMainForm_) {
                // Hiding moves the form off screen by twice its size: a form 400 wide gets left
                // -800.
                mainForm_->SetLeft(-2 * mainForm_->Width());
                mainForm_->SetTop(-2 * mainForm_->Height());
            }
        }
    } catch (...) {
        // A bad command line, or a resumed run that failed: shown, and the
        // status tells the program's entry not to go on.
        Application->HandleException(this);
        // A nonzero status already set, for example 2 after a cancel, is kept.
        if (exitStatus_ == 0)
            exitStatus_ = 1;
    }
}

void TCustomInstall::MainFormActivate(TObject *)
{
    // Later activations do nothing, even while the hook stays installed.
    if (d->activated)
        return;
    // The original handler is called with the owner as sender, not the form that raised the event.
    if (d->savedOnActivate)
        d->savedOnActivate(Owner());
    d->activated = true;
    if (autoMaximizeWindow_ && mainForm_) {
        mainForm_->SetWindowState(wsMaximized);
        mainForm_->Refresh();
    }
    if (!runAutomatic_)
        return;
    // The original handler is put back before the run starts. When there was none, the hook stays,
    // and the activated flag keeps it inert.
    if (mainForm_ && !mainForm_->ComponentState().Contains(csDestroying) && d->savedOnActivate) {
        mainForm_->OnActivate = d->savedOnActivate;
        d->activateReplaced = false;
    }
    Process();
}

// ---- The run -----------------------------------------------------------------------------

void TCustomInstall::ReadArchiveInfo()
{
    // Once read successfully, the archive information is not read again.
    if (d->archiveInfoRead)
        return;
    if (OnBeforeReadArchiveInfo)
        OnBeforeReadArchiveInfo(this);
    BroadcastEvent(this, ieBeforeReadArchiveInfo, nullptr);
    const TCursor saved = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    ShowStatusMessage(TranslateString("Reading file information..."));
    // The status message and cursor are restored on both paths. The after-events fire only when
    // the read succeeded.
    try {
        TFileContainer::ReadArchiveInfo();
        // The remote file list is read only for non-traditional distribution.
        if (distributeType_ != dtTraditional)
            ReadRemoteFileList();
    } catch (...) {
        ClearStatusMessage();
        Screen->SetCursor(saved);
        throw;
    }
    ClearStatusMessage();
    Screen->SetCursor(saved);
    d->archiveInfoRead = true;
    if (OnAfterReadArchiveInfo)
        OnAfterReadArchiveInfo(this);
    BroadcastEvent(this, ieAfterReadArchiveInfo, nullptr);
}

void TCustomInstall::Process()
{
    // runStart_ is set before the log is opened so that the log records this run's start.
    runStart_ = Now();
    strictRegistration = false;
    // The deferred list is emptied so that registrations left over from earlier work are not
    // repeated in this run.
    if (TCustomInstallFileList *deferred = DeferredRegistrationList())
        deferred->Clear();
    d->log.StartRun();
    running_ = true;
    // This error comes after running_ is set, so HandleException treats it as a failed run.
    if (useLoadingProgram_ && !switches_.Contains(swSource))
        throw IEInstall(
            "The path of the loading program was not passed correctly. If you are running your install "
            "project in the IDE, then you need to add two command line parameters. In Run | Parameters | "
            "\"Run Parameters\", type in: -d \"-sBUILDPATH\" where BUILDPATH is the path into which you "
            "built the distributables. Example: -d \"-sC:\\My Build\".");
    d->log.Open({ SetupProgramPath(), runStart_, switches_.Contains(swSelfExtractor), d->arguments[swSource],
                    d->arguments[swSelfExtractor] },
        true);
    d->log.ClearUnfinishedList();
    if (switches_.Contains(swSelfExtractor))
        SharedArchive()->SetOffset(ReadSelfExtractorTrailer(ArchivePath()).FilesStart);
    ReadArchiveInfo();
    if (OnAfterInitialized)
        OnAfterInitialized(this);
    for (int code : BeforeInstallEvents)
        BroadcastEvent(this, code, nullptr);
    // The files' thousands of records are saved together at the batch's save
    // points, and all of them before the restart and the end of the run.
    TRegistryBatch records;
    TFileContainer::Process();
    RegisterDeferred();
    // A resume entry is written when files are in use or a reboot is wanted.
    if (d->log.FilesInUse() > 0 || reboot_)
        WriteResumeEntry();
    else // an earlier run's entry would resume work this run has done
        RemoveRunOnce("KelvaraUnfinished", ResumeCommandLine());
    records.Commit();
    // A run that asked for a reboot never reaches FinishRun, even when OnBeforeReboot cancels the
    // reboot. The application terminates, and the RunOnce entry written above leaves the rest to
    // the resumed run.
    const bool wasReboot = reboot_;
    if (reboot_) {
        BroadcastEvent(this, ieBeforeReboot, nullptr);
        if (OnBeforeReboot)
            OnBeforeReboot(this, reboot_);
        if (reboot_) {
            // The wizard language is saved so that Resume can restore it after the restart.
            int language = 0;
            if (WizardLanguage(language))
                d->log.SaveLanguage(language);
            RebootWindows();
            Application->Terminate();
        }
    }
    if (wasReboot) {
        Application->Terminate();
        return;
    }
    FinishRun();
}

void TCustomInstall::RegisterDeferred()
{
    TCustomInstallFileList *deferred = DeferredRegistrationList();
    if (!deferred)
        return;
    // Files are copied out before any is registered, so changes to the list during RegisterServer
    // do not change which files get registered.
    std::vector<TCustomInstallFile *> files;
    for (int i = 0; i < deferred->Count(); ++i)
        files.push_back(deferred->Items(i));
    for (TCustomInstallFile *file : files)
        file->RegisterServer();
}

void TCustomInstall::FinishRun()
{
    // The order is fixed: notify, clean up, remove the log, and shut down when automatic.
    // RunFilesAfterInstall follows whatever Shutdown decides.
    NotifyGoodInstall();
    CleanupLoaderFiles();
    d->log.Remove();
    if (runAutomatic_)
        Shutdown();
    RunFilesAfterInstall();
    running_ = false;
}

void TCustomInstall::Resume()
{
    // running_ is set so that errors while resuming go through HandleException's failed-run path.
    running_ = true;
    d->log.Open({ SetupProgramPath(), runStart_, switches_.Contains(swSelfExtractor), d->arguments[swSource],
                    d->arguments[swSelfExtractor] },
        false);
    if (int language = 0; WizardLanguage(language))
        SetWizardLanguage(d->log.LoadLanguage(language));
    TStringList list;
    d->log.ReadUnfinishedList(list);
    // Every entry is checked before the list is given up, so a damaged list
    // is reported whole and stays for the next attempt.
    struct Entry {
        std::string name;
        int kind = 0;
        std::string where; // the folder the first run put the component in
    };
    std::vector<Entry> entries;
    for (int i = 0; i < list.Count(); ++i) {
        const std::string entry = list.Strings(i);
        int kind = 0;
        // Each entry reads "name;kind;folder", and kind must be an integer. One bad entry throws
        // before the list is cleared.
        if (!TryStrToInt(Trim(GetItem(entry, 2, ";")), kind))
            throw IEInstall("There is an invalid entry for the unfinished install list %s", entry);
        const std::string name = GetItem(entry, 1, ";");
        // A folder may hold ';' itself: it is all that follows the kind.
        const size_t kindEnd = entry.find(';', name.size() + 1);
        entries.push_back({ name, kind, kindEnd == std::string::npos ? "" : entry.substr(kindEnd + 1) });
    }
    // The list is cleared only after every entry has been parsed.
    d->log.ClearUnfinishedList();
    for (const auto &[name, kind, where] : entries) {
        // Kind 1 deletes a file and kind 0 resumes matching containers; any other kind is dropped
        // without action.
        if (kind == 1) {
            DeleteFile(name);
        } else if (kind == 0) {
            TInstallContainerList *containers = InstallContainerList();
            for (int i = 0; containers && i < containers->Count(); ++i) {
                TInstallContainer *container = containers->Items(i);
                // The install itself is what is resuming: never again.
                if (container != this && SameText(container->Name(), name)) {
                    // Where the user put it, not where the configuration would.
                    if (!where.empty()) {
                        // Clearing the type makes the saved folder the whole destination, not a
                        // path under a specifier.
                        container->SetDestDirType(nullptr);
                        container->SetDestDir(where);
                    }
                    container->Resume();
                }
            }
        }
    }
    FinishRun();
}

void TCustomInstall::NotifyGoodInstall()
{
    // Each of the two notifications fires its Before handler, then both broadcast codes, then its
    // After handler.
    if (OnBeforeNotifyGoodInstall)
        OnBeforeNotifyGoodInstall(this);
    BroadcastEvent(this, ieGoodInstall, nullptr);
    BroadcastEvent(this, ieGoodInstallWizard, nullptr);
    if (OnAfterNotifyGoodInstall)
        OnAfterNotifyGoodInstall(this);
}

void TCustomInstall::NotifyBadInstall()
{
    if (OnBeforeNotifyBadInstall)
        OnBeforeNotifyBadInstall(this);
    BroadcastEvent(this, ieBadInstall, nullptr);
    BroadcastEvent(this, ieBadInstallWizard, nullptr);
    if (OnAfterNotifyBadInstall)
        OnAfterNotifyBadInstall(this);
}

void TCustomInstall::HandleException(TObject *, Exception &e)
{
    // Outside a run, errors are only shown. Within a run, running_ is cleared first so that a
    // failure while handling it is not treated as a second failed run.
    if (!running_) {
        Application->ShowException(e);
        return;
    }
    running_ = false;
    const bool cancelled = dynamic_cast<EAIUserAbort *>(&e) != nullptr;
    // A user abort exits with status 2; any other error exits with 1.
    exitStatus_ = cancelled ? 2 : 1;
    try {
        NotifyBadInstall();
        // The loader's folder goes on every way out: nothing resumes a
        // failed run.
        CleanupLoaderFiles();
        // A cancel removes the log and shuts down only in automatic runs. Other errors are shown,
        // and Shutdown is always offered.
        if (cancelled) {
            d->log.Remove();
            if (runAutomatic_)
                Shutdown();
        } else {
            Application->ShowException(e);
            Shutdown();
        }
    } catch (...) {
        // Errors raised while handling the failure are swallowed; automatic runs then terminate.
        if (runAutomatic_)
            Application->Terminate();
    }
}

bool TCustomInstall::ConfirmAbort()
{
    bool quitOut = true;
    // Aborting is the default; OnUserAbort can clear quitOut to keep going.
    if (OnUserAbort)
        OnUserAbort(this, quitOut);
    return quitOut;
}

bool TCustomInstall::Shutdown()
{
    bool quitOut = true;
    if (OnBeforeShutdown)
        OnBeforeShutdown(this, quitOut);
    if (quitOut)
        Application->Terminate();
    // The result is true when the handler chose to keep the application running.
    return !quitOut;
}

void TCustomInstall::CleanupLoaderFiles()
{
    // Cleanup happens only in a loading-program run started with -c, never in debug runs or at
    // design time.
    if (!useLoadingProgram_ || switches_.Contains(swDebug) || !switches_.Contains(swCleanup)
        || ComponentState().Contains(csDesigning))
        return;
    bool proceed = true;
    if (OnBeforeCleanup)
        OnBeforeCleanup(this, proceed);
    if (!proceed)
        return;
    // Only the loader's own files, by name, in the program's folder: no
    // command interpreter and no recursive delete.
    const std::string folder = AddTrailingBackslash(ExtractFileDir(SetupProgramPath()));
    // Only each entry's file name is used, looked up in the setup program's folder; the folder
    // part of the entry is ignored.
    for (int i = 0; i < d->presetupFiles->Count(); ++i) {
        const std::string name = ExtractFileName(d->presetupFiles->Strings(i));
        if (!Trim(name).empty())
            DeleteFile(folder + name);
    }
    d->pendingCleanup = true;
}

void TCustomInstall::RunFilesAfterInstall()
{
    TCustomInstallFileList *files = InstallFileList();
    if (!files)
        return;
    // Files are collected first, then each is run unless OnBeforeRunFile clears defaultAction.
    std::vector<TCustomInstallFile *> toRun;
    for (int i = 0; i < files->Count(); ++i)
        if (files->Items(i)->RunAfterInstall())
            toRun.push_back(files->Items(i));
    for (TCustomInstallFile *file : toRun) {
        bool defaultAction = true;
        if (OnBeforeRunFile)
            OnBeforeRunFile(this, file, defaultAction);
        if (defaultAction)
            WinExec("\"" + file->InstalledPath() + "\"", SW_SHOW);
    }
}

std::string TCustomInstall::ResumeCommandLine()
{
    const std::string source = InstallSourceFile();
    const std::string folder = RemoveTrailingBackslash(ExtractFileDir(source));
    // With the setup program at "C:\\T\\setup.exe", source "C:\\B\\data.arc", a self-extractor run
    // and -c, the line is "\"C:\\T\\setup.exe\" -r \"-edata.arc\" \"-sC:\\B\" -c".
    // ParseCommandLine reads it back as swAfterReboot, swSelfExtractor, swSource and swCleanup.
    std::string line = "\"" + SetupProgramPath() + "\" -r ";
    if (switches_.Contains(swSelfExtractor))
        line += "\"-e" + ExtractFileName(source) + "\" ";
    line += "\"-s" + folder + "\"";
    if (switches_.Contains(swCleanup))
        line += " -c";
    return line;
}

void TCustomInstall::WriteResumeEntry()
{
    // A failed write throws inside Process, so the run ends through HandleException.
    if (!WriteRunOnce("KelvaraUnfinished", ResumeCommandLine(), true))
        throw IEInstall(
            "Imposible acceder a la clave \"RunOnce\" del reigstro de Windows - Es posible que el usuario "
            "actual no tenga permisos suficientes");
}

void TCustomInstall::RebootWindows()
{
    bool done;
    // When GetWindowsVersion returns 1 the reboot is requested directly. Otherwise the shutdown
    // privilege is enabled on the process token first, and each step runs only if the one before
    // it succeeded.
    if (GetWindowsVersion() == 1) {
        done = ExitWindowsEx(EWX_REBOOT, 0);
    } else {
        TTokenHandle token = 0;
        LUID luid;
        done = OpenProcessToken(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token)
            && LookupPrivilegeValue(SE_SHUTDOWN_NAME, luid)
            && AdjustTokenPrivileges(token, { TOKEN_PRIVILEGE { luid, SE_PRIVILEGE_ENABLED } })
            && ExitWindowsEx(EWX_REBOOT, 0);
        // The token is closed whenever it was opened, even if a later step failed.
        if (token)
            CloseHandle(token);
    }
    if (done)
        return;
    // A failed reboot goes to OnFailedReboot when assigned; otherwise a message asks the user to
    // reboot by hand.
    if (OnFailedReboot)
        OnFailedReboot(this);
    else
        Application->MessageBox(TranslateString("Could not reboot windows. Please manually reboot windows."),
            Application->Title(), MB_OK);
}
