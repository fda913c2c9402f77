/*
 * Implements the installable file component: it publishes its properties, hands each file a
 * per-project unique id that keys its entry in an archive, and keeps the placement settings
 * consistent whenever one of them changes. The placement settings are name, source folder,
 * destination type, file type and ActiveX. SetState dispatches to the three steps: Compress at
 * build time, Copy, and install, which goes through InstallObjects and Extract. Install decides
 * from version and date whether to write, extracts to a side name and swaps it in, or falls back
 * to a move at restart. It then runs help, shared-count and self-registration work and writes
 * uninstall records. State shared across files is the id table, the extractStraightOver flag and
 * the shared archive, whose event handlers are attached for one step and cleared after it.
 */
#include "installer/engine/cmp_TInstallFile/cmp_TInstallFile.h"

#include <array>
#include <cstdint>
#include <vector>

#include "installer/engine/cmp_TInstall/cmp_TInstall.h"
#include "installer/engine/cmp_TInstallInformation/cmp_TInstallInformation.h"
#include "installer/engine/cmp_TPathSpecifier/cmp_TPathSpecifier.h"
#include "installer/engine/exceptions/exceptions_Kelvara.h"
#include "installer/engine/routines/routines_API.h"
#include "installer/engine/routines/routines_Registry.h"
#include "installer/engine/routines/routines_Strings.h"
#include "platform/classes/filer.h"
#include "platform/rtl/files.h"
#include "platform/rtl/lasterror.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/system/inifiles.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/restart.h"
#include "platform/ui/forms.h"
#include "platform/ui/services.h"

// Each metaclass names its parent, so TInstallFile is known as a TCustomInstallFile and that in
// turn as a TFileRelated.
const TMetaClass TCustomInstallFile::Class { "TCustomInstallFile", &TFileRelated::Class };
const TMetaClass TInstallFile::Class { "TInstallFile", &TCustomInstallFile::Class };

// Text names for the published FileType property, iftNormal through iftSystemWideDLL; iftNormal is
// the published default.
const TEnumNames InstallFileTypeNames { "iftNormal", "iftJustADLL", "iftApplicationSpecificDLL",
    "iftVendorSharedDLL", "iftSystemWideDLL" };
const TEnumNames InstallFileStateNames { "ifsNone", "ifsCompress", "ifsInstall", "ifsCopying" };

namespace
{

extern const TEnumNames OverwriteNames;
// Text names for the published OverwriteMode property; owAlways is its default.
const TEnumNames OverwriteNames { "owAlways", "owNever", "owVersion", "owDate", "owVersionDate" };

using P = TPublish<TInstallFile>;
using I = TInstallPublish<TInstallFile>;
// clang-format off
const TClassRegistrar<TInstallFile> fileRegistrar({
    //              name                names                 getter                            setter                               default
    P::String      ("ArchiveFile",                            &TInstallFile::ArchiveFile,       &TInstallFile::SetArchiveFile,       ""),
    P::Component   ("ArchiveFileType",                        &TInstallFile::ArchiveFileType,   &TInstallFile::SetArchiveFileType),
    P::Enum        ("AddToArchive",     LzhCommandNames,      &TInstallFile::AddToArchive,      &TInstallFile::SetAddToArchive,      lzcOverwrite),
    I::Container(),
    I::DestDir(),
    I::DestDirType(),
    I::Include(),
    I::InstallTypes(),
    P::Boolean     ("Net",                                    &TInstallFile::Net,               &TInstallFile::SetNet,               false),
    P::Component   ("NetLocation",                            &TInstallFile::NetLocation,       &TInstallFile::SetNetLocation),
    I::Order(),
    P::Boolean     ("ActiveX",                                &TInstallFile::ActiveX,           &TInstallFile::SetActiveX,           false),
    P::String      ("DestName",                               &TInstallFile::DestName,          &TInstallFile::SetDestName,          ""),
    P::String      ("FileName",                               &TInstallFile::FileName,          &TInstallFile::SetFileName,          ""),
    P::Enum        ("FileType",         InstallFileTypeNames, &TInstallFile::FileType,          &TInstallFile::SetFileType,          iftNormal),
    P::String      ("IncludeFromDir",                         &TInstallFile::IncludeFromDir,    &TInstallFile::SetIncludeFromDir,    ""),
    P::Enum        ("OverwriteMode",    OverwriteNames,       &TInstallFile::OverwriteMode,     &TInstallFile::SetOverwriteMode,     owAlways),
    P::Boolean     ("RegisterAsHelp",                         &TInstallFile::RegisterAsHelp,    &TInstallFile::SetRegisterAsHelp,    false),
    P::Boolean     ("RunAfterInstall",                        &TInstallFile::RunAfterInstall,   &TInstallFile::SetRunAfterInstall,   false),
    P::Boolean     ("UpdateDLLCounter",                       &TInstallFile::UpdateDLLCounter,  &TInstallFile::SetUpdateDLLCounter,  false),
    P::Event       ("OnAfterCompress",                        &TInstallFile::OnAfterCompress),
    P::Event       ("OnAfterCopy",                            &TInstallFile::OnAfterCopy),
    P::Event       ("OnAfterInstall",                         &TInstallFile::OnAfterInstall),
    P::Event       ("OnBeforeCompress",                       &TInstallFile::OnBeforeCompress),
    P::Event       ("OnBeforeCopy",                           &TInstallFile::OnBeforeCopy),
    P::Event       ("OnBeforeInstall",                        &TInstallFile::OnBeforeInstall),
    P::Event       ("OnStatus",                               &TInstallFile::OnStatus),
    P::Event       ("OnNewDisk",                              &TInstallFile::OnNewDisk),
    P::Event       ("OnReplacing",                            &TInstallFile::OnReplacing),
});
// clang-format on

// ---- The UniqueID table ---------------------------------------------------------

struct UniqueIDTable {
    // One flag per id; the index into the array is the id itself.
    std::array<bool, UniqueIDCount> taken {};
    bool rebuilt = false; // cleared once, when the first file finished loading
};

// A function-local static, so the table exists on first use and one table is shared by every file
// component in the process.
UniqueIDTable &IDs()
{
    static UniqueIDTable table;
    return table;
}

// Scans from 0 and hands out the lowest free id, marking it taken. For example, with ids 0 and 1
// taken and 2 free it returns 2. When every slot is taken it throws; the name serves only the
// message and shows as "(unnamed)" when empty.
int TakeUniqueID(const std::string &name)
{
    UniqueIDTable &t = IDs();
    for (int id = 0; id < UniqueIDCount; ++id) {
        if (!t.taken[static_cast<size_t>(id)]) {
            t.taken[static_cast<size_t>(id)] = true;
            return id;
        }
    }
    // Two files sharing an id would install each other's content.
    throw IECustomInstallFile("No unique id is left for the file %s: a project holds at most %d files",
        name.empty() ? std::string("(unnamed)") : name, UniqueIDCount);
}

// Ids outside 0..UniqueIDCount-1 are ignored, so freeing an id that was never in range does
// nothing.
void FreeUniqueID(int id)
{
    if (id >= 0 && id < UniqueIDCount)
        IDs().taken[static_cast<size_t>(id)] = false;
}

// The comparison is exact and case-sensitive; the caller passes an upper-cased extension and
// upper-case entries.
bool ExtensionIn(const std::string &ext, std::initializer_list<const char *> list)
{
    for (const char *item : list)
        if (ext == item)
            return true;
    return false;
}

// A null specifier counts as not being of the class.
bool IsSpecifier(const TCustomPathSpecifier *specifier, const TMetaClass &classType)
{
    return specifier && specifier->InheritsFrom(classType);
}

// Returns null when there is no standard list or it holds no entry of that class; ApplyPlacement
// passes that null straight to SetDestDirType.
TCustomPathSpecifier *Standard(const TMetaClass &classType)
{
    TStandardPathSpecList *list = StandardPathSpecList();
    return list ? list->FindByClass(classType) : nullptr;
}

// The temporary name of a file that waits for the restart: its extension
// becomes the first number n whose name is free in the folder.
std::string RestartName(const std::string &folder, const std::string &destName)
{
    for (int n = 1;; ++n) {
        // ChangeFileExt replaces the extension, so for "app.dll" the candidates are "app.1",
        // "app.2" and so on. The loop has no upper bound and ends only when a free name turns up.
        const std::string name = ChangeFileExt(destName, "." + std::to_string(n));
        if (!FileExists(AddTrailingBackslash(folder) + name))
            return name;
    }
}

// The name a new file is extracted under before it replaces the old one.
// It is the same every time, so a run that was cut short leaves nothing the
// next run does not clear away.
std::string IncomingName(const std::string &destName)
{
    // For example, "app.dll" is extracted as "app.dll.~kvra" in the destination folder.
    return destName + ".~kvra";
}

// What a run cut short left is the incoming file under its one name; the
// temporaries of its writer are that writer's to clear away.
void RemoveLeftovers(const std::string &folder, const std::string &destName)
{
    // The result of the delete is not looked at, since in the usual case there is no leftover to
    // remove.
    DeleteFile(AddTrailingBackslash(folder) + IncomingName(destName));
}

// DropWaitingReplacements searches the values under this key, in HKEY_LOCAL_MACHINE, for batch
// files that move a file into place at the restart.
const char *const RunOnceKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

bool SameFile(const std::string &a, const std::string &b)
{
    // Both paths are mapped before an exact comparison, so two spellings that map to the same
    // result count as one file.
    return MapPath(a) == MapPath(b);
}

// A file just written to its place is newer than any file still waiting to
// replace it at the restart: the waiting file and its move (recorded, or in
// a batch file of an earlier run) are dropped, so the restart cannot roll the
// update back.
void DropWaitingReplacements(const std::string &dest)
{
    // Each path CancelPendingMoves hands back for moves aimed at dest is deleted, so no waiting
    // copy survives.
    for (const std::string &waiting : CancelPendingMoves(dest))
        DeleteFile(waiting);
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // OpenKey with false does not create the key; when there is no key there is no batch to
        // drop.
        if (!reg.OpenKey(RunOnceKey, false))
            return;
        TStringList names;
        reg.GetValueNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            // The first 14 characters are exactly the length of "KelvaraBatFile" and are compared
            // without case, so any value whose name begins with it qualifies. Values that are not
            // strings are skipped.
            if (!SameText(names[i].substr(0, 14), "KelvaraBatFile") || reg.GetDataType(names[i]) != rdString)
                continue;
            const std::string batch = reg.ReadString(names[i]);
            TStringList lines;
            // A batch file that is gone or unreadable is skipped, and the scan goes on with the
            // next value.
            try {
                lines.LoadFromFile(batch);
            } catch (const Exception &) {
                continue;
            }
            for (int j = 0; j < lines.Count(); ++j) {
                const std::vector<std::string> words = CommandLineToArgv(lines[j]);
                // Only a three-word line of the form move <source> <dest> whose dest maps to this
                // file matches; the erase line PutInPlace writes is passed over. The waiting
                // source, the batch and its registry value are all removed, and break leaves the
                // rest of that batch unread.
                if (words.size() == 3 && SameText(words[0], "move") && SameFile(words[2], dest)) {
                    DeleteFile(words[1]);
                    DeleteFile(batch);
                    reg.DeleteValue(names[i]);
                    break;
                }
            }
        }
    } catch (const ERegistryException &) {
        // an unreadable RunOnce key holds nothing of ours to drop
    }
}

// Runs body with the current folder set to folder, back afterwards; failures
// to change folders are of no consequence to the registration itself.
template <typename F> void InFolder(const std::string &folder, F &&body)
{
    // The saved folder is restored on both a normal exit and an exception; neither SetCurrentDir
    // result is checked.
    const std::string saved = GetCurrentDir();
    SetCurrentDir(folder);
    try {
        body();
    } catch (...) {
        SetCurrentDir(saved);
        throw;
    }
    SetCurrentDir(saved);
}

} // namespace

namespace
{
// When set, Extract deletes the installed file and extracts straight under DestName instead of
// using the incoming name and PutInPlace. The flag holds for every file until it is changed
// through SetExtractStraightOver.
bool extractStraightOver = false;
}

void SetExtractStraightOver(bool on)
{
    extractStraightOver = on;
}

// An out-of-range id reports false instead of indexing the table.
bool UniqueIDTaken(int id)
{
    return id >= 0 && id < UniqueIDCount && IDs().taken[static_cast<size_t>(id)];
}

// ---- Construction ---------------------------------------------------------------------

struct TCustomInstallFile::Placement {
    // A snapshot of the settings before a change; ApplyPlacement compares it with the current
    // fields to learn what changed.
    TInstallContainer *container;
    std::string fileName;
    std::string includeFromDir;
    TCustomPathSpecifier *destDirType;
    TInstallFileType fileType;
    bool activeX;
};

TCustomInstallFile::TCustomInstallFile(TComponent *owner)
    : TFileRelated(owner)
{
    // Each new file takes the lowest free id at once. ReadUniqueID and Loaded may later replace it
    // with the id stored in the stream.
    SetInstallable(true);
    SetInclude(true);
    SetNet(false);
    uniqueID_ = TakeUniqueID(Name());
    uniqueIDTaken_ = true;
    if (TCustomInstallFileList *list = InstallFileList())
        list->Add(this);
}

// Splits the path, so "C:\Src\app.dll" gives IncludeFromDir "C:\Src" and FileName "app.dll". When
// not loading, each setter runs ApplyPlacement, and the FileName change also sets DestName to
// "app.dll" and recomputes the help and ActiveX flags.
TCustomInstallFile::TCustomInstallFile(TComponent *owner, const std::string &path)
    : TCustomInstallFile(owner)
{
    SetIncludeFromDir(RemoveTrailingBackslash(ExtractFileDir(path)));
    SetFileName(ExtractFileName(path));
}

// The container is set last, so its duplicate check sees the complete source path.
TCustomInstallFile::TCustomInstallFile(
    TComponent *owner, TInstallContainer *container, const std::string &path)
    : TCustomInstallFile(owner, path)
{
    SetContainer(container);
}

// The file leaves both lists before its id is freed, so neither list keeps a pointer to a
// destroyed file.
TCustomInstallFile::~TCustomInstallFile()
{
    if (TCustomInstallFileList *list = DeferredRegistrationList())
        list->Remove(this);
    if (TCustomInstallFileList *list = InstallFileList())
        list->Remove(this);
    if (uniqueIDTaken_)
        FreeUniqueID(uniqueID_);
}

// The first file to finish loading clears the whole table, which drops the ids constructors took
// while streaming, and then each loaded file marks its own streamed id. rebuilt is only ever set
// to true here, so the clearing happens once per process.
void TCustomInstallFile::Loaded()
{
    TFileRelated::Loaded();
    UniqueIDTable &t = IDs();
    if (!t.rebuilt) {
        t.taken.fill(false);
        t.rebuilt = true;
    }
    if (uniqueID_ >= 0 && uniqueID_ < UniqueIDCount) {
        t.taken[static_cast<size_t>(uniqueID_)] = true;
        uniqueIDTaken_ = true;
    }
}

// The id is streamed as a custom "UniqueID" property through ReadUniqueID and WriteUniqueID, so it
// stays the same across saves and loads of the project.
void TCustomInstallFile::DefineProperties(TFiler &filer)
{
    TFileRelated::DefineProperties(filer);
    filer.DefineProperty(
        "UniqueID", [this](TReader &reader) { ReadUniqueID(reader); },
        [this](TWriter &writer) { WriteUniqueID(writer); }, true);
}

// A streamed id outside 0..UniqueIDCount-1 raises EReadError. Otherwise the id the constructor
// took is released and the streamed one adopted; it is marked taken only later, in Loaded.
void TCustomInstallFile::ReadUniqueID(TReader &reader)
{
    const int64_t value = reader.ReadInteger();
    if (value < 0 || value >= UniqueIDCount)
        throw EReadError(Format("UniqueID %d is outside 0..%d", value, UniqueIDCount - 1));
    if (uniqueIDTaken_)
        FreeUniqueID(uniqueID_);
    uniqueID_ = static_cast<int32_t>(value);
}

void TCustomInstallFile::WriteUniqueID(TWriter &writer)
{
    writer.WriteInteger(uniqueID_);
}

// ---- Placement ---------------------------------------------------------------------

std::string TCustomInstallFile::SourcePath() const
{
    // The path of the file to pack; it is the key of the duplicate check and the single entry each
    // archive step processes.
    return AddTrailingBackslash(includeFromDir_) + fileName_;
}

std::string TCustomInstallFile::InstalledPath()
{
    // Built from DestName, not FileName, so a file installed under another name is found under
    // that name.
    return AddTrailingBackslash(GetDestPath()) + destName_;
}

// True when the file has a net location or its overwrite mode compares version or date. Such a
// file uses its own downloaded archive; otherwise ArchivePath, Extract and ReadInfoFromArchive
// look to the container's download.
bool TCustomInstallFile::FetchesOwnArchive() const
{
    return NetLocation() || overwriteMode_ == owVersion || overwriteMode_ == owDate
        || overwriteMode_ == owVersionDate;
}

TCustomInstallFile::Placement TCustomInstallFile::CurrentPlacement() const
{
    return { Container(), fileName_, includeFromDir_, DestDirType(), fileType_, activeX_ };
}

// While loading, the raw value is stored with no rules run. Otherwise the old settings are
// snapshot, the field is assigned and ApplyPlacement runs. With undoOnError, a throw restores the
// old field; ApplyPlacement's own throws all come before it changes any field, so the file is left
// as it was.
template <typename T> void TCustomInstallFile::SetPlaced(T &field, const T &value, bool undoOnError)
{
    if (Loading()) {
        field = value;
        return;
    }
    const Placement before = CurrentPlacement();
    const T old = field;
    field = value;
    if (!undoOnError) {
        ApplyPlacement(before);
        return;
    }
    try {
        ApplyPlacement(before);
    } catch (...) {
        field = old;
        throw;
    }
}

// A rejected name, for example one that duplicates another file's source path in the container, is
// undone and the exception passes on.
void TCustomInstallFile::SetFileName(const std::string &value)
{
    SetPlaced(fileName_, value, true);
}

void TCustomInstallFile::SetIncludeFromDir(const std::string &value)
{
    SetPlaced(includeFromDir_, value, true);
}

// Stored as given with no placement rules run, so DestName can differ from FileName until FileName
// changes again.
void TCustomInstallFile::SetDestName(const std::string &value)
{
    destName_ = value;
}

void TCustomInstallFile::SetDestDir(const std::string &value)
{
    TFileRelated::SetDestDir(value);
}

// The snapshot is taken before the base setter, so ApplyPlacement sees the old type as
// before.destDirType. ApplyPlacement may then set the type again for the library file types.
void TCustomInstallFile::SetDestDirType(TCustomPathSpecifier *value)
{
    const Placement before = CurrentPlacement();
    TFileRelated::SetDestDirType(value);
    if (!Loading())
        ApplyPlacement(before);
}

void TCustomInstallFile::SetFileType(TInstallFileType value)
{
    // Passes false, so file type and ActiveX keep their new value even if ApplyPlacement throws.
    SetPlaced(fileType_, value, false);
}

void TCustomInstallFile::SetActiveX(bool value)
{
    SetPlaced(activeX_, value, false);
}

// While loading, or when the container is unchanged, the value passes straight to the base.
// Otherwise the type and duplicate checks run before anything changes, so a refused container
// leaves the old one in place. A null container skips both checks.
void TCustomInstallFile::SetContainer(TInstallContainer *value)
{
    if (Loading() || value == Container()) {
        TFileRelated::SetContainer(value);
        return;
    }
    if (value && !dynamic_cast<TFileContainer *>(value))
        throw IECustomInstallFile(
            "The following TInstallFile component %s requires the Container property to be a "
            "component descended from the TFileContainer component",
            Name());
    if (value) {
        for (int i = 0; i < value->ChildCount(); ++i) {
            auto *other = dynamic_cast<TCustomInstallFile *>(value->Child(i));
            if (other && other != this && SameText(other->SourcePath(), SourcePath()))
                throw IEfcDuplicateFile("There is already a file with the name :%s", SourcePath());
        }
    }
    const Placement before = CurrentPlacement();
    TFileRelated::SetContainer(value);
    ApplyPlacement(before);
}

void TCustomInstallFile::ApplyPlacement(const Placement &before)
{
    // The rules run in order: type check, duplicate scan, DestName, help and ActiveX flags, type
    // from ActiveX, rules for the destination type, rules for the file type, and folder from the
    // type. For example, renaming to "ctl.ocx" turns activeX_ on, which makes the type
    // iftSystemWideDLL. That sets UpdateDLLCounter and owVersionDate, and the standard system
    // specifier with an empty DestDir.
    TInstallContainer *container = Container();
    if (container && !dynamic_cast<TFileContainer *>(container))
        throw IECustomInstallFile(
            "The following TInstallFile component %s requires the Container property to be a "
            "component descended from the TFileContainer component",
            Name());
    const bool nameChanged = !SameText(before.fileName, fileName_);
    const bool folderChanged = !SameText(before.includeFromDir, includeFromDir_);
    if (container && (nameChanged || folderChanged || before.container != container)) {
        for (int i = 0; i < container->ChildCount(); ++i) {
            auto *other = dynamic_cast<TCustomInstallFile *>(container->Child(i));
            if (other && other != this && SameText(other->SourcePath(), SourcePath()))
                throw IEfcDuplicateFile("There is already a file with the name :%s", SourcePath());
        }
    }
    // A blank or whitespace-only name leaves DestName as it was.
    if (before.fileName != fileName_ && !Trim(fileName_).empty())
        destName_ = fileName_;
    const std::string ext = UpperCase(ExtractFileExt(fileName_));
    if (before.fileName != fileName_ || folderChanged) {
        // Recomputed only when the name or folder changes, so a help or ActiveX flag set by hand
        // survives other edits.
        registerAsHelp_ = ext == ".HLP" || ext == ".CNT";
        if (ext == ".OCX") {
            activeX_ = true;
        } else {
            try {
                // Other extensions follow the source file's version resource; a file that cannot
                // be read there counts as not ActiveX.
                activeX_ = HasSelfRegisterFlag();
            } catch (const Exception &) {
                activeX_ = false;
            }
        }
    }
    // Acts only when ActiveX turns on; turning it off leaves the file type as it is.
    if (activeX_ && !before.activeX)
        fileType_ = iftSystemWideDLL;
    // Applies only when the destination type changed and the extension is .DLL, .OCX, .BLL or
    // .EXE. A TpsWindow or TpsBDEDLL destination sets owVersionDate. A TpsSystem destination sets
    // the system-wide type, which then also meets the type rules below because the type now
    // differs from before.
    if (DestDirType() != before.destDirType && ext.size() == 4
        && ExtensionIn(ext, { ".DLL", ".OCX", ".BLL", ".EXE" })) {
        if (IsSpecifier(DestDirType(), TpsWindow::Class) || IsSpecifier(DestDirType(), TpsBDEDLL::Class))
            overwriteMode_ = owVersionDate;
        else if (IsSpecifier(DestDirType(), TpsSystem::Class))
            fileType_ = iftSystemWideDLL;
    }
    // Acts only on a change of type; setting the type back to iftNormal keeps the overwrite mode
    // and counter set earlier.
    if (fileType_ != before.fileType) {
        switch (fileType_) {
        case iftJustADLL:
        case iftApplicationSpecificDLL:
            overwriteMode_ = owVersionDate;
            break;
        case iftVendorSharedDLL:
        case iftSystemWideDLL:
            updateDLLCounter_ = true;
            overwriteMode_ = owVersionDate;
            break;
        default:
            break;
        }
    }
    // A library's type names its folder on every placement, so moving it into
    // a group does not leave it in the group's folder.
    switch (fileType_) {
    // The two shared kinds go to a "\System" subfolder of the main install or common files folder,
    // the system-wide kind to the system folder itself. iftNormal and iftJustADLL keep whatever
    // folder they had.
    case iftApplicationSpecificDLL:
        TFileRelated::SetDestDirType(Standard(TpsMainInstall::Class));
        TFileRelated::SetDestDir("\\System");
        break;
    case iftVendorSharedDLL:
        TFileRelated::SetDestDirType(Standard(TpsCommonFiles::Class));
        TFileRelated::SetDestDir("\\System");
        break;
    case iftSystemWideDLL:
        TFileRelated::SetDestDirType(Standard(TpsSystem::Class));
        TFileRelated::SetDestDir("");
        break;
    default:
        break;
    }
}

// Only during the install step, and only for a web distribution or a net file in a non-traditional
// one, the downloaded local copy is used. That is the file's own archive when it fetches one and
// it is downloaded, else the container's. If neither is downloaded, the base path is used.
std::string TCustomInstallFile::ArchivePath()
{
    const TDistributeType distribution = DistributionInForce();
    if ((distribution == dtWeb || (distribution != dtTraditional && Net())) && state_ == ifsInstall) {
        if (FetchesOwnArchive() && IsDownloaded())
            return LocalArchive();
        auto *files = dynamic_cast<TFileContainer *>(Container());
        if (files && files->IsDownloaded())
            return files->LocalArchivePath();
    }
    return TFileRelated::ArchivePath();
}

// ---- Installing ----------------------------------------------------------------------

void TCustomInstallFile::Aborted()
{
    // Raised from the archive's OnAborted handler, so a cancel inside the archive unwinds out of
    // the archive call as a user abort.
    throw EAIUserAbort();
}

// Each step sets state_ itself; here it is reset to ifsNone on both the normal and the exception
// path. ifsNone and any other value do nothing.
void TCustomInstallFile::SetState(TInstallFileState value)
{
    try {
        switch (value) {
        case ifsCompress:
            Compress();
            break;
        case ifsInstall:
            Process();
            break;
        case ifsCopying:
            Copy();
            break;
        default:
            break;
        }
    } catch (...) {
        state_ = ifsNone;
        throw;
    }
    state_ = ifsNone;
}

// A file that was replaced at the restart on an earlier call is not carried over: both markers are
// reset first.
void TCustomInstallFile::InstallObjects()
{
    replacedAtRestart_ = false;
    pendingName_.clear();
    try {
        // An EAbort from the start report or OnBeforeInstall skips the file: it is reported as
        // skipped, nothing is written and the base InstallObjects does not run.
        Report(scInstallStarts, nullptr);
        if (OnBeforeInstall)
            OnBeforeInstall(this);
    } catch (const EAbort &) {
        Report(scSkipped, this);
        return;
    }
    // One look at the destination for the three questions (nothing runs between them).
    const std::string folder = GetDestPath();
    if (Trim(folder).empty())
        throw IECustomInstallFile(
            "Cannot compress,copy, or install the following file because it's destination "
            "directory is blank. File is :%s",
            Name());
    const std::string target = AddTrailingBackslash(folder) + destName_;
    targetExisted_ = FileExists(target);
    // Results 0 and 2 mean the file is written; any other result keeps the present file, unless no
    // file exists there.
    switch (TVersionResource::IsFileNewerByName(version_, target, overwriteMode_, fileDate_)) {
    case 0:
    case 2:
        needsWriting_ = true;
        break;
    default:
        needsWriting_ = false;
        break;
    }
    if (!targetExisted_)
        needsWriting_ = true;
    // An EAbort from PrepareDestination, raised by OnReplacing or the broadcast, keeps the present
    // file, which then goes down the kept path below.
    if (needsWriting_) {
        try {
            PrepareDestination();
        } catch (const EAbort &) {
            needsWriting_ = false;
        }
    }
    // Extract does its own after-install work, reporting and base InstallObjects, so this path
    // ends here.
    if (needsWriting_) {
        Extract();
        return;
    }
    // A kept file still gets AfterInstall, so help registration, the shared count and
    // self-registration happen either way.
    Report(scKept, this);
    AfterInstall();
    if (OnAfterInstall)
        OnAfterInstall(this);
    Report(scInstalled, nullptr);
    TFileRelated::InstallObjects();
}

void TCustomInstallFile::PrepareDestination()
{
    // The file's own handler runs first, then the broadcast to other components, then the report.
    if (OnReplacing)
        OnReplacing(this);
    BroadcastEvent(this, ieReplacing, this);
    Report(scReplacing, this);
}

void TCustomInstallFile::Extract()
{
    // ifsInstall makes ArchivePath return downloaded copies and makes FileStatus report install
    // progress.
    state_ = ifsInstall;
    // The shared archive is used unless the file needs one of its own. The private archive is
    // owned by the unique_ptr and freed on every exit.
    TKvraCompress *shared = SharedArchive();
    std::unique_ptr<TKvraCompress> own;
    TKvraCompress *archive = shared;
    try {
        const std::string folder = GetDestPath();
        ForceInstallFolder(folder);
        TCustomInstall *install = CurrentInstallComponent();
        // When LocalFileFromLog fills in a path and returns true, that path becomes the file's
        // local archive.
        if (std::string local; LocalFileFromLog(local))
            SetLocalArchive(local);
        const TDistributeType distribution = DistributionInForce();
        // Downloads whichever archive ArchivePath will pick: the file's own, or else its
        // container's. Web and net files always read through a private archive.
        if (distribution != dtTraditional && (Net() || distribution == dtWeb)) {
            if (FetchesOwnArchive()) {
                if (!IsDownloaded())
                    Download();
            } else if (auto *files = dynamic_cast<TFileContainer *>(Container());
                       files && !files->IsDownloaded()) {
                files->Download();
            }
            own = std::make_unique<TKvraCompress>(nullptr);
        } else if (!(install && SameText(ArchivePath(), install->ArchivePath()))) {
            own = std::make_unique<TKvraCompress>(nullptr);
        }
        if (own)
            archive = own.get();
        const std::string archivePath = ArchivePath();
        if (Trim(archivePath).empty())
            throw IECustomInstallFile(
                "Cannot either compress or decompress the following file because it's archive "
                "file property is blank. File is :%s",
                fileName_);

        // The new file is written beside the old one under a name of its own
        // and then put in its place in one step, so the old file is never
        // gone before the new one is complete.
        RemoveLeftovers(folder, destName_);
        const std::string incoming = extractStraightOver ? destName_ : IncomingName(destName_);
        // Straight over, the old file is deleted before extraction, so it is gone while the new
        // one is written.
        if (extractStraightOver)
            DeleteFile(InstalledPath());
        // The compressed file is set only when it differs from the one the archive already names.
        if (archive->CompressedFile() != archivePath)
            archive->SetCompressedFile(archivePath);
        archive->SetExtractDirectory(folder);
        archive->SetTargetName(incoming);
        // owAlways, because the write decision was already made in InstallObjects and the target
        // name was just cleared or deleted.
        archive->SetOverwrite(owAlways);
        archive->OnAborted = [this](TObject *) { Aborted(); };
        // The lambda captures archive, so ChangeDisk can set that archive's abort when the user
        // cancels at the disk prompt.
        archive->OnNewDisk = [this, archive](TKvraCompress *, int disk, std::string &path) {
            path = ChangeDisk(archive, disk);
        };
        archive->OnStatus = [this](TKvraCompress *, const TlzhFileStats &stats) { FileStatus(stats); };
        TStringList files;
        files.Add(SourcePath());
        // The list names the single source path that is to be extracted from the archive.
        archive->SetFilesToProcess(&files);
        // A cancel that came while no extraction ran would be cleared by the
        // next one: it ends the run here instead.
        if (shared && shared->Abort())
            Aborted();
        try {
            archive->ExtractFiles();
        } catch (const EkcDiskFull &) {
            // The archive knows only the name it writes to meanwhile.
            throw EkcDiskFull(TranslateFormat("The disk is full: %s cannot be written", InstalledPath()));
        }
        const std::string incomingPath = AddTrailingBackslash(folder) + incoming;
        if (archive->Abort() || (shared && shared->Abort())) {
            // Cancelled after the extraction's last look at the flag: the new
            // copy does not take the old one's place, and does not stay.
            if (!extractStraightOver)
                DeleteFile(incomingPath);
            Aborted();
        }
        // Straight over, the file already sits in its place; otherwise the incoming copy, when
        // present, is moved there.
        if (FileExists(incomingPath) && !extractStraightOver)
            PutInPlace(incomingPath);
        // The same after-install sequence as the kept path in InstallObjects.
        AfterInstall();
        if (OnAfterInstall)
            OnAfterInstall(this);
        Report(scInstalled, nullptr);
        TFileRelated::InstallObjects();
    } catch (...) {
        // Handlers are detached on both paths because the shared archive outlives this file. A
        // cancel seen by the private archive is passed on to the shared one, so later files of the
        // run see it at the check before their extraction.
        archive->OnAborted.Clear();
        archive->OnNewDisk.Clear();
        archive->OnStatus.Clear();
        if (own && own->Abort() && shared)
            shared->SetAbort(true);
        state_ = ifsNone;
        throw;
    }
    archive->OnAborted.Clear();
    archive->OnNewDisk.Clear();
    archive->OnStatus.Clear();
    if (own && own->Abort() && shared)
        shared->SetAbort(true);
    // If the broadcast fails, the shared archive is marked aborted so later files of the run stop
    // before extracting.
    try {
        BroadcastEvent(this, ieOperationEnded, nullptr);
    } catch (...) {
        if (shared)
            shared->SetAbort(true);
        state_ = ifsNone;
        throw;
    }
    state_ = ifsNone;
}

// First tries to replace the destination in one step; on success any older replacement still
// waiting for the restart is dropped.
void TCustomInstallFile::PutInPlace(const std::string &incomingPath)
{
    const std::string dest = InstalledPath();
    if (MoveFileEx(incomingPath, dest, MOVEFILE_REPLACE_EXISTING)) {
        DropWaitingReplacements(dest);
        return;
    }

    // The destination is held open by another program: the new file waits
    // under a numbered name and takes its place when the machine restarts.
    // DestName keeps naming the real file for everything recorded afterwards.
    replacedAtRestart_ = true;
    const std::string folder = GetDestPath();
    // For example, "app.dll" waits as "app.1" when that name is free. If the rename fails, the
    // file waits under its incoming name instead.
    pendingName_ = RestartName(folder, destName_);
    std::string pending = AddTrailingBackslash(folder) + pendingName_;
    if (!RenameFile(incomingPath, pending)) {
        pendingName_ = ExtractFileName(incomingPath);
        pending = incomingPath;
    }
    // The short form of the path is used in the restart records; an empty result or one longer
    // than 400 characters falls back to the long path.
    std::string shortDest = ShortPathName(dest);
    if (shortDest.empty() || shortDest.size() > 400)
        shortDest = dest;
    TCustomInstall *install = CurrentInstallComponent();
    // When GetWindowsVersion returns 1, the move is written as a Rename entry in WININIT.INI in
    // the Windows folder and a reboot is requested.
    if (GetWindowsVersion() == 1) {
        TIniFile ini(AddTrailingBackslash(GetWindowsDir()) + "WININIT.INI");
        ini.WriteString("Rename", shortDest, pending);
        if (install)
            install->SetReboot(true);
        return;
    }
    if (install)
        install->SetReboot(true);
    // Otherwise the reboot is requested and the system is asked to move the file at reboot. Only
    // if that fails while an install is running is a batch of erase and move lines written
    // instead.
    if (MoveFileEx(pending, dest, MOVEFILE_DELAY_UNTIL_REBOOT) || !install)
        return;
    const std::string batch = MakeTempFileName(".bat");
    bool written = false;
    try {
        TFileStream stream(batch, fmCreate);
        // Quoted: a path with blanks (any under "C:\Program Files") would split.
        const std::string text = "erase " + AnsiQuotedStr(shortDest, '"') + "\r\nmove "
            + AnsiQuotedStr(pending, '"') + " " + AnsiQuotedStr(shortDest, '"') + "\r\n";
        // Counts as written only when every byte went out; the stream closes at the end of the try
        // block.
        written = stream.Write(text.data(), static_cast<int64_t>(text.size()))
            == static_cast<int64_t>(text.size());
    } catch (const Exception &) {
        written = false;
    }
    if (written) {
        // The batch is handed to the install as unfinished work before its RunOnce value is
        // written.
        install->AddUnfinished(batch, 1);
        written = WriteRunOnce("KelvaraBatFile", batch, true);
    }
    // A stream error, a short write or a failed RunOnce write all end here; the reboot has already
    // been requested.
    if (!written)
        throw IECustomInstallFile(
            "%s cannot register a routine in the register to move the files after the computer is reboot",
            Name());
}

// The help entry maps the upper-cased DestName to the destination folder.
void TCustomInstallFile::AfterInstall()
{
    if (registerAsHelp_)
        RegWriteString(
            rkLocalMachine, "\\SOFTWARE\\Microsoft\\Windows\\Help", UpperCase(destName_), GetDestPath());
    if (updateDLLCounter_)
        IncrementSharedCount();
    TCustomInstall *install = CurrentInstallComponent();
    // A file waiting for the restart is recorded as unfinished with its folder instead of being
    // registered, since the new copy is not yet in place.
    if (replacedAtRestart_ && install) {
        install->AddUnfinished(Name(), 0, GetDestPath());
    } else if (activeX_) {
        // A failed registration is tolerated only when registration is not strict and a deferred
        // list exists. The file then joins that list, once.
        try {
            RegisterServer();
        } catch (const Exception &) {
            TCustomInstallFileList *deferred = DeferredRegistrationList();
            if (StrictRegistration() || !deferred)
                throw;
            if (deferred->IndexOf(this) < 0)
                deferred->Add(this);
        }
    }
}

// Opens the SharedDLLs key, creating it if needed. The count stored under the short path is
// preferred; failing that, the count under the long path is used, starting from 0. For example, 2
// under the short path becomes 3; with no value anywhere, the long path gets 1. It returns true on
// every path that does not throw.
bool TCustomInstallFile::IncrementSharedCount()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", true))
        throw IECustomInstallFile("Could not open the key SharedDLLs key in the registry. File component %s. "
                                  "GetLastError return: %d",
            Name(), static_cast<int>(GetLastError()));
    const std::string path = InstalledPath();
    const std::string shortPath = ShortPathName(path);
    try {
        if (shortPath.empty() || !reg.ValueExists(shortPath))
            throw ERegistryException("no short-name count");
        reg.WriteInteger(shortPath, reg.ReadInteger(shortPath) + 1);
    } catch (const Exception &) {
        int count = 0;
        try {
            count = reg.ValueExists(path) ? reg.ReadInteger(path) : 0;
        } catch (const Exception &) {
            count = 0;
        }
        reg.WriteInteger(path, count + 1);
    }
    return true;
}

// The path offered defaults to the archive's folder, and OnNewDisk may replace it. Tag is cleared
// before the handler, the broadcast and the report. Anything among them that sets a nonzero Tag
// counts as having handled the disk, and the user is then not prompted.
std::string TCustomInstallFile::ChangeDisk(TKvraCompress *archive, int diskNumber)
{
    TDiskParameter parameter;
    parameter.DiskNumber = diskNumber;
    parameter.Path = RemoveTrailingBackslash(ExtractFileDir(ArchivePath()));
    TParamList list(this, &parameter);
    SetTag(0);
    if (OnNewDisk) {
        std::string path = parameter.Path;
        OnNewDisk(this, diskNumber, path);
        parameter.Path = path;
    }
    BroadcastEvent(this, ieNewDisk, &list);
    Report(scNewDisk, &list);
    if (!OnNewDisk && Tag() == 0) {
        // What the run did so far is saved before it waits for the user.
        try {
            // Registry writes are flushed before the prompt, so they are not lost if the wait ends
            // badly; a flush failure is left for the end of the run to report.
            FlushRegistry();
        } catch (const ERegistryException &) {
            // the run's end reports it
        }
        const int answer = Application->MessageBox(TranslateFormat("Please insert disk #%d", diskNumber),
            Application->Title(), MB_OKCANCEL | MB_ICONINFORMATION);
        // Cancel sets the archive's abort and throws, ending the extraction.
        if (answer == IDCANCEL) {
            SetTag(0);
            archive->SetAbort(true);
            throw EAIUserAbort();
        }
    }
    SetTag(0);
    // Tag is cleared again, and the path is returned without a trailing backslash.
    return RemoveTrailingBackslash(parameter.Path);
}

void TCustomInstallFile::FileStatus(const TlzhFileStats &stats)
{
    TFileStatusParameter parameter;
    parameter.FileBytes = stats.FileBytesDone;
    parameter.FilePercent = stats.FilePercent;
    parameter.FileName = fileName_;
    parameter.ArchiveStatus = stats;
    // The total byte count is clipped to INT32_MAX to fit the 32-bit field.
    parameter.TotalBytes = static_cast<int32_t>(std::min<int64_t>(stats.OverallBytesDone, INT32_MAX));
    parameter.TotalPercent = stats.OverallPercent;
    if (OnStatus)
        OnStatus(this, parameter.FilePercent, stats.OverallPercent);
    BroadcastEvent(this, ieFileStatus, &parameter);
    // The progress code follows the step under way: compress, copy, or otherwise install.
    const int code = state_ == ifsCompress ? scCompressProgress
        : state_ == ifsCopying             ? scCopyProgress
                                           : scInstallProgress;
    TParamList list(this, &parameter);
    Report(code, &list);
}

// ---- Self-registration -----------------------------------------------------------

void TCustomInstallFile::RegisterServer()
{
    // An .EXE, matched without case, registers by running with /REGSERVER; anything else is loaded
    // into this process.
    if (SameText(ExtractFileExt(fileName_), ".EXE"))
        RegisterExe();
    else
        RegisterInProcess();
}

namespace
{
void RequireInstalled(TCustomInstallFile &file, const std::string &path)
{
    // Throws when the installed path is blank or no file exists there.
    if (Trim(path).empty() || !FileExists(path))
        throw IECustomInstallFile(
            "Cannot compress,copy, or install the following file because it's destination "
            "directory is blank. File is :%s",
            file.Name());
}
} // namespace

void TCustomInstallFile::RegisterInProcess()
{
    const std::string path = InstalledPath();
    RequireInstalled(*this, path);
    // The current folder is the destination folder while the library loads and registers, then it
    // is restored.
    InFolder(GetDestPath(), [&] {
        HMODULE module = LoadLibrary(path);
        if (!module)
            throw IECustomInstallFile("Could not register the ActiveX component, %s, because the "
                                      "LoadLibrary(%s) procedure returned a value "
                                      "of 0. The file component is %s. The following value is the value of "
                                      "the GetLastError function: %d",
                destName_, path, Name(), static_cast<int>(GetLastError()));
        using TRegisterProc = int32_t (*)();
        // DllRegisterServer returns 0 on success. The library is freed before any error is raised,
        // and the error code is read before FreeLibrary can change it.
        auto proc = reinterpret_cast<TRegisterProc>(GetProcAddress(module, "DllRegisterServer"));
        if (!proc) {
            const int error = static_cast<int>(GetLastError());
            FreeLibrary(module);
            throw IECustomInstallFile("Could not register the ActiveX component, %s, because the "
                                      "DllRegisterServer function could not be "
                                      "found. The file component is %s. The following value is the value of "
                                      "the GetLastError function: %d",
                destName_, Name(), error);
        }
        const int32_t result = proc();
        FreeLibrary(module);
        if (result != 0)
            throw IECustomInstallFile(
                "Could not register the ActiveX component, %s, because the DllRegisterServer "
                "function returned a value of %d. The file component is %s",
                destName_, static_cast<int>(result), Name());
    });
}

void TCustomInstallFile::RegisterExe()
{
    const std::string path = InstalledPath();
    RequireInstalled(*this, path);
    InFolder(GetDestPath(), [&] {
        // The path is quoted so blanks do not split it. WinExec results below 32 are failures, and
        // that result is what the message reports as the error value.
        const uint32_t result = WinExec("\"" + path + "\" /REGSERVER", SW_HIDE);
        if (result < 32)
            throw IECustomInstallFile(
                "Could not register the ActiveX component, %s, because the WinExec(%s,SW_HIDE) function "
                "returned a "
                "value < 32. The file component is %s. The following value is the value of the GetLastError "
                "function: %d",
                destName_, path, Name(), static_cast<int>(result));
    });
}

// Reads the source file's version resource. The first translation pair, each unit as four hex
// digits, names the string table; units 0x0409 and 0x04B0 give "\StringFileInfo\040904B0\". An
// OLESelfRegister entry there, with any value, marks the file as self-registering.
bool TCustomInstallFile::HasSelfRegisterFlag()
{
    const auto block = TVersionBlock::FromFile(SourcePath());
    if (!block)
        return false;
    const auto translation = block->QueryString("\\VarFileInfo\\Translation");
    if (!translation)
        return false;
    const std::u32string units = Utf8ToCodePoints(*translation);
    if (units.size() < 2)
        return false;
    const std::string table = "\\StringFileInfo\\" + IntToHex(static_cast<int64_t>(units[0]), 4)
        + IntToHex(static_cast<int64_t>(units[1]), 4) + "\\";
    return block->QueryString(table + "OLESelfRegister").has_value();
}

void TCustomInstallFile::Resume()
{
    // The new file waited under another name for the restart to put it in
    // place; a restart that could not leaves the old file, and the product
    // would not work.
    const std::string installed = MapPath(InstalledPath());
    // Any failed restart move whose destination maps to this file's path throws before
    // registration is tried.
    for (const TPendingMove &move : FailedMovesAtRestart())
        if (!move.Dest.empty() && MapPath(move.Dest) == installed)
            throw IECustomInstallFile(
                "%s could not be replaced when Windows restarted. Close the programs that use it and run the setup "
                "again",
                InstalledPath());
    if (activeX_)
        RegisterServer();
}

// ---- Build and copy ---------------------------------------------------------------

namespace
{

// Runs one build or copy step. A cancel ends the step quietly; clean runs however it ends.
template <typename Body, typename Clean> void QuietOnCancel(Body &&body, Clean &&clean)
{
    // An EAbort ends the step quietly; any other exception passes on. clean runs exactly once
    // either way.
    try {
        body();
    } catch (const EAbort &) {
    } catch (...) {
        clean();
        throw;
    }
    clean();
}

} // namespace

void TCustomInstallFile::Compress()
{
    // Only included files are packed. Each entry is stored under uniqueID_, which
    // ReadInfoFromArchive later uses to find the file's header.
    state_ = ifsCompress;
    TKvraCompress *archive = SharedArchive();
    auto clear = [&] {
        archive->OnAborted.Clear();
        archive->OnStatus.Clear();
        state_ = ifsNone;
    };
    QuietOnCancel(
        [&] {
            if (OnBeforeCompress)
                OnBeforeCompress(this);
            Report(scBeforeCompress, nullptr);
            const std::string archivePath = ArchivePath();
            if (Trim(archivePath).empty())
                throw IECustomInstallFile(
                    "Cannot either compress or decompress the following file because it's archive "
                    "file property is blank. File is :%s",
                    fileName_);
            if (Include()) {
                ForceDirectories(ExtractFileDir(archivePath));
                archive->SetCompressedFile(archivePath);
                archive->OnAborted = [this](TObject *) { Aborted(); };
                archive->OnStatus
                    = [this](TKvraCompress *, const TlzhFileStats &stats) { FileStatus(stats); };
                TStringList files;
                files.Add(SourcePath());
                archive->SetFilesToProcess(&files);
                // The flag passed tells the archive whether AddToArchive is lzcOnlyAdd.
                archive->ArchiveFiles(AddToArchive() == lzcOnlyAdd, uniqueID_);
                archiveState_ = 2;
                // Records the archive actually written.
                writtenArchive_ = archive->CompressedFile();
                if (OnAfterCompress)
                    OnAfterCompress(this);
                Report(scAfterCompress, nullptr);
            }
        },
        clear);
    // If the broadcast fails, the shared archive is marked aborted before the exception passes on.
    try {
        BroadcastEvent(this, ieOperationEnded, nullptr);
    } catch (...) {
        archive->SetAbort(true);
        throw;
    }
}

void TCustomInstallFile::Copy()
{
    // Copies the source straight to the installed path without an archive; only the shared
    // archive's progress events are used.
    state_ = ifsCopying;
    TKvraCompress *archive = SharedArchive();
    auto clear = [&] {
        archive->OnStatus.Clear();
        state_ = ifsNone;
    };
    QuietOnCancel(
        [&] {
            if (OnBeforeCopy)
                OnBeforeCopy(this);
            Report(scBeforeCopy, nullptr);
            if (Include()) {
                if (Trim(GetDestPath()).empty())
                    throw IECustomInstallFile(
                        "Cannot compress,copy, or install the following file because it's "
                        "destination directory is blank. File is :%s",
                        Name());
                ForceDirectories(GetDestPath());
                archive->OnStatus
                    = [this](TKvraCompress *, const TlzhFileStats &stats) { FileStatus(stats); };
                archive->CopyFile(SourcePath(), InstalledPath());
                if (OnAfterCopy)
                    OnAfterCopy(this);
                Report(scAfterCopy, nullptr);
            }
        },
        clear);
    BroadcastEvent(this, ieOperationEnded, nullptr);
}

void TCustomInstallFile::ReadSourceInfo()
{
    const std::string path = SourcePath();
    const int age = FileAge(path);
    // FileAge returns -1 when the source cannot be found or opened.
    if (age == -1)
        throw IECustomInstallFile(
            "Could not open or find the following file when trying to read the Size, Date, and Version :%s",
            path);
    fileDate_ = FileDateToDateTime(age);
    // The size is clipped to INT32_MAX. The version is cut to MaxStoredVersionLength, and a file
    // without a readable version resource gets an empty version.
    uncompressedSize_ = static_cast<int32_t>(std::min<int64_t>(FileSize(path), INT32_MAX));
    try {
        TVersionResource reader(nullptr);
        reader.SetFileName(path);
        version_ = reader.VersionInfo()->FileVersion().substr(0, MaxStoredVersionLength);
    } catch (const Exception &) {
        version_.clear();
    }
}

void TCustomInstallFile::SetRemoteInfo(int32_t uncompressedSize, double fileDate, const std::string &version)
{
    uncompressedSize_ = uncompressedSize;
    fileDate_ = fileDate;
    // Cut to the same length as versions read from files.
    version_ = version.substr(0, MaxStoredVersionLength);
}

void TCustomInstallFile::ReadInfoFromArchive()
{
    TCustomInstall *install = CurrentInstallComponent();
    // During a running install, info already read once is not read again.
    if (install && install->Running() && InfoRead())
        return;
    const TDistributeType distribution = DistributionInForce();
    std::string path;
    // A traditional distribution, or a traditional-net one for a file not marked Net, reads the
    // base archive path.
    if (distribution == dtTraditional || (distribution == dtTraditionalNet && !Net())) {
        path = TFileRelated::ArchivePath();
    } else if (FetchesOwnArchive() && IsDownloaded()) {
        path = LocalArchive();
        // An empty local archive path is looked up in the log; the blank check below catches a
        // path that is still empty.
        if (Trim(path).empty())
            LocalFileFromLog(path);
    } else {
        auto *files = dynamic_cast<TFileContainer *>(Container());
        if (!files)
            throw IECustomInstallFile(
                "%s cannot perform ReadInfoFromArchive because either no container is assigned or "
                "the container is not TFileContainer",
                Name());
        // A container archive not yet downloaded leaves the info unchanged and returns without
        // error.
        if (!files->IsDownloaded())
            return;
        path = files->LocalArchivePath();
    }
    if (Trim(path).empty())
        throw IECustomInstallFile(
            "Cannot either compress or decompress the following file because it's archive file "
            "property is blank. File is :%s",
            fileName_);
    std::unique_ptr<TKvraCompress> own;
    TKvraCompress *archive = SharedArchive();
    // The shared archive serves only when the path matches the install's archive, compared without
    // case; otherwise a private one is used.
    if (!(install && SameText(path, install->ArchivePath()))) {
        own = std::make_unique<TKvraCompress>(nullptr);
        archive = own.get();
    }
    if (archive->CompressedFile() != path)
        archive->SetCompressedFile(path);
    const int index = archive->FileIndexOfUniqueID(uniqueID_);
    // An id the archive does not index, or an index past its headers, leaves the info unchanged.
    if (index < 0 || index >= archive->Headers().Count())
        return;
    const TFileHeader *header = archive->Headers().GetFileHeaders(index);
    // The archive answers its first header for an id it does not hold.
    if (!header || header->UniqueID != uniqueID_)
        return;
    compressedSize_ = header->CompressedSize;
    fileDate_ = header->FileDate;
    uncompressedSize_ = header->UncompressedSize;
    version_ = header->FileVersion.substr(0, MaxStoredVersionLength);
    // InfoRead is set only once a matching header has filled in the fields.
    SetInfoRead(true);
}

// ---- Uninstall records --------------------------------------------------------------

namespace
{
// The entry and the count are saved together: a crash keeps both or neither.
void AppendEntry(const std::string &key, const std::string &value)
{
    TRegistryBatch record;
    // A missing or non-numeric Entries value counts as 0. For example, Entries "3" leads to File4
    // being written and Entries set to "4".
    const int n = StrToIntDef(Trim(RegReadString(rkLocalMachine, key, "Entries", "0")), 0) + 1;
    // One key opened for both values: each open and each write looks at the hive.
    std::string failed = "File" + IntToStr(n), failedValue = value;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKey(key, true)) {
            reg.WriteString(failed, value);
            failed = "Entries";
            failedValue = IntToStr(n);
            reg.WriteString(failed, failedValue);
            failed.clear();
        }
    } catch (const Exception &) {
    }
    if (!failed.empty())
        throw EIRCannotWriteValue(TranslateFormat(
            "Cannot install into registry. Key: %s Ident: %s Value %s", key, failed, failedValue));
    try {
        // The batch is committed only after both values are written.
        record.Commit();
    } catch (const ERegistryException &) {
        throw EIRCannotWriteValue(TranslateFormat(
            "Cannot install into registry. Key: %s Ident: %s Value %s", key, "Entries", IntToStr(n)));
    }
}
} // namespace

bool ForceInstallFolder(const std::string &folder)
{
    std::vector<std::string> missing;
    for (std::string f = RemoveTrailingBackslash(folder); f.size() > 3 && !DirectoryExists(f);) {
        missing.push_back(f);
        const std::string parent = RemoveTrailingBackslash(ExtractFileDir(f));
        if (parent == f)
            break;
        f = parent;
    }
    const bool made = ForceDirectories(folder);
    TCustomInstall *install = CurrentInstallComponent();
    // Folders are recorded only when creation succeeded, something was missing and an install is
    // running.
    if (!made || missing.empty() || !install || !install->Running())
        return made;
    const std::string key = UninstallKeyRoot + install->Information()->ProductName() + "\\Folders";
    // Outermost first, as they were made.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        AppendEntry(key, *it);
    return made;
}

void TCustomInstallFile::WriteUninstallInfo(const std::string &key)
{
    if (activeX_) {
        // ActiveX files go to the ActiveX subkey as "<path>;1" for an .EXE and "<path>;0"
        // otherwise, telling the two kinds of server apart.
        const bool exe = SameText(ExtractFileExt(fileName_), ".EXE");
        AppendEntry(
            key + "\\ActiveX", AddTrailingBackslash(GetDestPath()) + destName_ + ";" + (exe ? "1" : "0"));
        return;
    }
    RecordInstalledFile(key, InstalledPath());
}

void TCustomInstallFile::RecordInstalledFile(const std::string &key, const std::string &path)
{
    // Tries key\Files, then key\Files1, key\Files2 and so on. A failed write moves on to the next
    // subkey; the failure of attempt MaxFileListKeys passes on.
    for (int attempt = 0;; ++attempt) {
        try {
            AppendEntry(key + "\\Files" + (attempt ? IntToStr(attempt) : std::string()), path);
            return;
        } catch (const EIRCannotWriteValue &) {
            if (attempt >= MaxFileListKeys)
                throw;
        }
    }
}
