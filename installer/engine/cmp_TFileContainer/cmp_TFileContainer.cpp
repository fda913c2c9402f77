/*
 * Implements the file-related install objects. TFileRelated keeps an archive location, made of a
 * path specifier plus a file name, and a net location. It also keeps a downloaded local archive,
 * which is recorded in the registry under the install log's key so a later run can reuse it.
 * TFileContainer walks its children to size, read, compress, copy and install them, files before
 * sub-containers. While an operation is set in operation_, the children's status reports pass
 * through DoInformationEventControl, which keeps running byte totals and turns them into
 * percentages before forwarding each report to its own container. StartTotals must run before the
 * children report, and every operation resets operation_ to none however it ends.
 */
#include "installer/engine/cmp_TFileContainer/cmp_TFileContainer.h"

#include <cfenv>
#include <cmath>

#include "installer/engine/cmp_TInstall/cmp_TInstall.h"
#include "installer/engine/cmp_TInstall/installlog.h"
#include "installer/engine/cmp_TInstallFile/cmp_TInstallFile.h"
#include "installer/engine/cmp_TPathSpecifier/cmp_TPathSpecifier.h"
#include "installer/engine/exceptions/exceptions_Kelvara.h"
#include "installer/engine/routines/routines_API.h"
#include "installer/engine/routines/routines_Strings.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/forms.h"

const TMetaClass TParamList::Class { "TList", &TObject::Class };
const TMetaClass TFileRelated::Class { "TFileRelated", &TInstallObject::Class };
const TMetaClass TFileContainer::Class { "TFileContainer", &TFileRelated::Class };
const TMetaClass TInstallFileGroup::Class { "TInstallFileGroup", &TFileContainer::Class };

const TEnumNames DistributeTypeNames { "dtTraditional", "dtWeb", "dtTraditionalNet" };
const TEnumNames LzhCommandNames { "lzcOverwrite", "lzcOnlyAdd" };

namespace
{

using P = TPublish<TInstallFileGroup>;
using I = TInstallPublish<TInstallFileGroup>;
// clang-format off
const TClassRegistrar<TInstallFileGroup> groupRegistrar({
    //              name                      names            getter                                 setter                                default
    P::Enum        ("AddToArchive",           LzhCommandNames, &TInstallFileGroup::AddToArchive,      &TInstallFileGroup::SetAddToArchive,  lzcOverwrite),
    P::Boolean     ("AllowChangeDir",                          &TInstallFileGroup::AllowChangeDir,    &TInstallFileGroup::SetAllowChangeDir, true),
    P::Boolean     ("AllowChoice",                             &TInstallFileGroup::AllowChoice,       &TInstallFileGroup::SetAllowChoice,   true),
    P::String      ("ArchiveFile",                             &TInstallFileGroup::ArchiveFile,       &TInstallFileGroup::SetArchiveFile,   ""),
    P::Component   ("ArchiveFileType",                         &TInstallFileGroup::ArchiveFileType,   &TInstallFileGroup::SetArchiveFileType),
    I::Container(),
    P::Strings     ("Description",                             &TInstallFileGroup::Description),
    I::DestDir(),
    I::DestDirType(),
    P::String      ("GroupName",                               &TInstallFileGroup::GroupName,         &TInstallFileGroup::SetGroupName,     ""),
    I::Include(),
    I::InstallTypes(),
    P::Component   ("NetLocation",                             &TInstallFileGroup::NetLocation,       &TInstallFileGroup::SetNetLocation),
    I::Order(),
    P::Event       ("OnAfterInstallObjects",                   &TInstallFileGroup::OnAfterInstallObjects),
    I::OnAfterProcess(),
    P::Event       ("OnBeforeInstallObjects",                  &TInstallFileGroup::OnBeforeInstallObjects),
    I::OnBeforeProcess(),
    P::Event       ("OnDataReceived",                          &TInstallFileGroup::OnDataReceived),
    P::Event       ("OnNewDisk",                               &TInstallFileGroup::OnNewDisk),
    P::Event       ("OnReplacing",                             &TInstallFileGroup::OnReplacing),
    P::Event       ("OnStatus",                                &TInstallFileGroup::OnStatus),
});
// clang-format on

// The container-archive specifier names a file-related container's archive.
const bool archivePathReader = [] {
    // Runs once during static initialisation through the immediately invoked lambda. A container
    // that is not file-related answers with an empty path.
    SetArchivePathReader([](TInstallContainer *object) {
        auto *related = dynamic_cast<TFileRelated *>(object);
        return related ? related->ArchivePath() : std::string();
    });
    return true;
}();

bool IsArchiveNamingSpecifier(const TCustomPathSpecifier *specifier)
{
    // Null gives false. Both specifier kinds name the archive themselves, so any archive file name
    // kept beside them is cleared by the setters.
    return specifier
        && (specifier->InheritsFrom(TpsContainerArchiveFile::Class)
            || specifier->InheritsFrom(TpsMainArchiveFile::Class));
}

TCustomPathSpecifier *StandardSpecifier(const TMetaClass &classType)
{
    TStandardPathSpecList *list = StandardPathSpecList();
    // Null when there is no standard specifier list, so callers then leave the archive type as it
    // is.
    return list ? list->FindByClass(classType) : nullptr;
}

std::string LogKey()
{
    TCustomInstall *install = CurrentInstallComponent();
    // Empty without an install component; every registry helper below then does nothing.
    return install ? install->Log().Key() : std::string();
}

// An hourglass on the screen for the life of the object.
class THourGlass
{
public:
    // Saves the current cursor so the destructor restores it even when the work throws. Copying is
    // deleted so the saved cursor is restored exactly once, and nested hourglasses restore in
    // reverse order.
    THourGlass()
        : saved_(Screen->Cursor())
    {
        Screen->SetCursor(crHourGlass);
    }
    ~THourGlass() { Screen->SetCursor(saved_); }
    THourGlass(const THourGlass &) = delete;
    THourGlass &operator=(const THourGlass &) = delete;

private:
    TCursor saved_;
};

// Sets a container's operation for the length of one and resets it to none
// however it ends.
template <typename F> void WithOperation(int &operation, int value, F &&body)
{
    // operation is reset to opNone on both paths, and the exception is rethrown unchanged.
    operation = value;
    try {
        body();
    } catch (...) {
        operation = opNone;
        throw;
    }
    operation = opNone;
}

// As WithOperation, then tells the tree the operation ended, whether it succeeded or not.
template <typename F, typename E> void WithEndedOperation(int &operation, int value, F &&body, E &&ended)
{
    // ended runs after operation has been reset, both on success and on failure.
    try {
        WithOperation(operation, value, body);
    } catch (...) {
        ended();
        throw;
    }
    ended();
}

// Visits a container's own files first, then its sub-containers: what a container holds
// directly is read, counted and copied before anything below it.
template <typename OnFile, typename OnContainer>
void FilesThenContainers(const TInstallContainer &parent, OnFile &&onFile, OnContainer &&onContainer)
{
    // Two passes put files before containers, whatever the order of the children: children
    // [groupA, file1] visit file1 first, then groupA.
    for (int i = 0; i < parent.ChildCount(); ++i)
        if (auto *file = dynamic_cast<TCustomInstallFile *>(parent.Child(i)))
            onFile(file);
    for (int i = 0; i < parent.ChildCount(); ++i)
        if (auto *container = dynamic_cast<TFileContainer *>(parent.Child(i)))
            onContainer(container);
}

std::string ProtocolName(TInternetProtocol protocol)
{
    // Every protocol other than ipFTP is named HTTP.
    return protocol == ipFTP ? "FTP" : "HTTP";
}

} // namespace

int32_t PercentOf(int64_t part, int64_t whole)
{
    // A zero whole gives 0, as does a quotient that is not finite or lies outside the int32 range.
    if (whole == 0)
        return 0;
    const double value = static_cast<double>(part) / static_cast<double>(whole) * 100.0;
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0)
        return 0;
    // The caller's rounding mode is saved and restored. Under round-to-nearest, nearbyint rounds
    // ties to even: 1 of 3 gives 33, 2 of 3 gives 67, and 1 of 8 (12.5) gives 12.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(saved);
    return static_cast<int32_t>(rounded);
}

TDistributeType DistributionInForce()
{
    TCustomInstall *install = CurrentInstallComponent();
    // dtTraditionalNet is assumed when there is no install component.
    return install ? install->DistributeType() : dtTraditionalNet;
}

TCustomNetInstallLocation *NetLocationOf(TFileRelated *object)
{
    // The object's own location wins. A file otherwise takes its file container's location, found
    // recursively, or the install's location when it has no container. A file in a container that
    // is not a file container gets null. The install component answers only with its own location,
    // and every other container falls back to the install's.
    if (object->NetLocation())
        return object->NetLocation();
    TCustomInstall *install = CurrentInstallComponent();
    TCustomNetInstallLocation *global = install ? install->NetLocation() : nullptr;
    if (dynamic_cast<TCustomInstallFile *>(object)) {
        TInstallContainer *container = object->Container();
        if (!container)
            return global;
        auto *files = dynamic_cast<TFileContainer *>(container);
        return files ? NetLocationOf(files) : nullptr;
    }
    return object == install ? object->NetLocation() : global;
}

// ---- TFileRelated -----------------------------------------------------------------

TFileRelated::TFileRelated(TComponent *owner)
    : TInstallObject(owner)
{
    SetInstallable(true);
}

TFileRelated::~TFileRelated() = default;

void TFileRelated::SetArchiveFile(const std::string &value)
{
    // While loading, the streamed name is kept whatever the order of the properties in the stream.
    // Afterwards, a specifier that names the archive clears it.
    if (Loading() || !IsArchiveNamingSpecifier(archiveFileType_))
        archiveFile_ = value;
    else
        archiveFile_.clear();
}

void TFileRelated::SetArchiveFileType(TCustomPathSpecifier *value)
{
    // Marked as assigned even when the value is unchanged; Loaded uses this to tell an explicit
    // type from a design-time default.
    archiveFileTypeAssigned_ = true;
    if (value == archiveFileType_)
        return;
    // The free notification moves from the old specifier to the new one, so Notification can clear
    // the pointer if the specifier is freed.
    if (archiveFileType_)
        archiveFileType_->RemoveFreeNotification(this);
    archiveFileType_ = value;
    if (value) {
        value->FreeNotification(this);
        // Check runs, and the file name is cleared, only outside loading, so streamed values are
        // kept as they were read.
        if (!Loading()) {
            value->Check(this);
            if (IsArchiveNamingSpecifier(value))
                archiveFile_.clear();
        }
    }
}

std::string TFileRelated::ArchivePath()
{
    // Example: a specifier path "D:\Out\" plus "data.lzh" gives "D:\Out\data.lzh". A specifier
    // with an empty file name gives its folder without the trailing backslash.
    const std::string path = archiveFileType_ ? archiveFileType_->GetPath(this) + archiveFile_ : archiveFile_;
    return RemoveTrailingBackslash(path);
}

void TFileRelated::SetNetLocation(TCustomNetInstallLocation *value)
{
    if (value == netLocation_)
        return;
    if (netLocation_)
        netLocation_->RemoveFreeNotification(this);
    netLocation_ = value;
    if (value)
        value->FreeNotification(this);
}

void TFileRelated::SetContainer(TInstallContainer *value)
{
    TInstallObject::SetContainer(value);
    // While loading, the streamed archive settings stay as they are.
    if (Loading())
        return;
    // Moving into a file-related container makes the container's archive this object's archive and
    // clears the file name. Leaving every container drops a container-archive type, which would
    // then have nothing to name.
    if (value && dynamic_cast<TFileRelated *>(value)) {
        if (TCustomPathSpecifier *specifier = StandardSpecifier(TpsContainerArchiveFile::Class)) {
            SetArchiveFileType(specifier);
            archiveFile_.clear();
        }
    } else if (!value && archiveFileType_ && archiveFileType_->InheritsFrom(TpsContainerArchiveFile::Class)) {
        SetArchiveFileType(nullptr);
    }
}

void TFileRelated::SetParentComponent(TComponent *parent)
{
    TInstallObject::SetParentComponent(parent);
    // Placed into the install while designing: its archive is the container's
    // until the designer says otherwise.
    if (ContainerDefaulted() && !archiveFileType_) {
        if (TCustomPathSpecifier *specifier = StandardSpecifier(TpsContainerArchiveFile::Class)) {
            SetArchiveFileType(specifier);
            // SetArchiveFileType has just marked the type as assigned. Resetting that flag and
            // marking the type as defaulted lets Loaded drop it unless a stream assigns it.
            archiveFileTypeAssigned_ = false;
            archiveFileTypeDefaulted_ = true;
        }
    }
}

void TFileRelated::Loaded()
{
    // Captured before the base Loaded runs. A type that only the design-time default set, and that
    // no stream assigned, is dropped.
    const bool defaulted = archiveFileTypeDefaulted_ && !archiveFileTypeAssigned_;
    TInstallObject::Loaded();
    if (defaulted)
        archiveFileType_ = nullptr;
    std::string local;
    // An archive already downloaded by an earlier run, and recorded in the registry, becomes the
    // local archive again.
    if (LocalFileFromLog(local))
        localArchive_ = local;
}

void TFileRelated::Notification(TComponent *component, TOperation operation)
{
    TInstallObject::Notification(component, operation);
    if (operation != opRemove)
        return;
    // The net location goes through its setter, which also unregisters the notification. The
    // archive type is only nulled, because it is already being freed.
    if (component == netLocation_)
        SetNetLocation(nullptr);
    if (component == archiveFileType_)
        archiveFileType_ = nullptr;
}

bool TFileRelated::LocalFileFromLog(std::string &path)
{
    const std::string key = LogKey();
    // Fails on a blank name or a missing log key, as well as on a missing key, a blank value, or a
    // file that no longer exists. The out parameter is written only on success.
    if (Trim(Name()).empty() || key.empty())
        return false;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(AddTrailingBackslash(key) + Name()))
        return false;
    const std::string value = reg.ValueExists("LocalFile") ? reg.ReadString("LocalFile") : std::string();
    if (Trim(value).empty() || !FileExists(value))
        return false;
    path = value;
    return true;
}

bool TFileRelated::IsDownloaded()
{
    // The archive already held counts first; otherwise the registry record is consulted.
    if (!Trim(localArchive_).empty())
        return true;
    std::string path;
    return LocalFileFromLog(path);
}

void TFileRelated::RecordLocalFile(const std::string &path)
{
    const std::string key = LogKey();
    // Nothing is recorded for a blank name, a blank path, or when there is no log key. The key is
    // created under HKEY_LOCAL_MACHINE when it is absent.
    if (Trim(Name()).empty() || Trim(path).empty() || key.empty())
        return;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKey(AddTrailingBackslash(key) + Name(), true))
            reg.WriteString("LocalFile", path);
    } catch (const Exception &) {
        // the download stays usable for this run; only a resume would fetch it again
    }
}

std::string TFileRelated::RemoteFolder()
{
    TCustomNetInstallLocation *location = NetLocationOf(this);
    // Throws IEFileRel_NoNetLocation, which Compress catches by that type.
    if (!location)
        throw IEFileRel_NoNetLocation("Could not find a net install location for %s", Name());
    const TLoginInformation *login = location->LoginInformation();
    const std::string host = FilterFileName(login->Hostname());
    // Example: host "files" with directory "pub" gives "files\pub" after filtering. With an empty
    // directory and FTP it gives "files\FTP".
    if (!Trim(login->Directory()).empty())
        return host + "\\" + FilterFileName(login->Directory());
    return host + "\\" + ProtocolName(login->Protocol());
}

void TFileRelated::Download()
{
    std::string local;
    // An archive recorded by an earlier run is reused, and no download happens.
    if (LocalFileFromLog(local)) {
        localArchive_ = local;
        return;
    }
    TCustomNetInstallLocation *location = NetLocationOf(this);
    if (!location)
        throw Exception(Format("Could not find a net install location for %s", Name()));
    if (!location->LoginInformation()->IsValid()) {
        // The message blames the object's own location when it has one, and the install
        // component's login information otherwise.
        if (netLocation_)
            throw IEFileRelated(
                "%s could not install itself because the TNetLocation component's properties, in "
                "the NetLocation property, have not been filled in",
                Name());
        throw IEFileRelated(
            "%s could not install itself because the LoginInformation property of the TInstall "
            "component has not been properly filled in",
            Name());
    }
    // The archive goes to a fresh temporary name ending in ".1", and the remote file is the
    // object's name with ".1" appended.
    localArchive_ = MakeTempFileName(".1");
    location->OnInternalDataReceived
        = [this](TObject *sender, const std::string &fileName, int bytes, int totalBytes, int fileSize,
              const char *buffer) { DataReceived(sender, fileName, bytes, totalBytes, fileSize, buffer); };
    try {
        location->Download(Name() + ".1", localArchive_);
    } catch (...) {
        // The progress hook is removed on both paths, so the location never calls back into this
        // object after the download.
        location->OnInternalDataReceived.Clear();
        throw;
    }
    location->OnInternalDataReceived.Clear();
    // The abort flag is checked after the download returns. An aborted download throws instead of
    // being recorded as finished.
    if (NetDownloadAbort)
        throw EAIUserAbort();
    // The local file is recorded outside design time, so a later run can find it with
    // LocalFileFromLog.
    if (!ComponentState().Contains(csDesigning))
        RecordLocalFile(localArchive_);
}

void TFileRelated::DataReceived(
    TObject *sender, const std::string &fileName, int bytes, int totalBytes, int fileSize, const char *buffer)
{
    TDownloadStatusParameter parameter;
    parameter.Buffer = buffer;
    parameter.FileName = fileName;
    parameter.TotalBytes = totalBytes;
    parameter.FileSize = fileSize;
    // The location gives the bytes received so far as totalBytes and the
    // expected size as fileSize (0 when the server did not say).
    parameter.Percent = PercentOf(totalBytes, fileSize);
    if (OnDataReceived)
        OnDataReceived(sender, fileName, bytes, totalBytes, fileSize, buffer);
    BroadcastEvent(this, ieDownloadStatus, &parameter);
    Report(scDownloadProgress, &parameter);
}

void TFileRelated::Report(int code, TObject *po)
{
    // The report climbs one level; an object without a container drops it.
    if (Container())
        Container()->DoInformationEventControl(this, code, po);
}

// ---- TFileContainer ------------------------------------------------------------

TFileContainer::TFileContainer(TComponent *owner)
    : TFileRelated(owner)
    , description_(std::make_unique<TStringList>())
{
    // Containers start marked as net.
    SetNet(true);
}

TFileContainer::~TFileContainer()
{
    // Frees the file children. Sub-containers are left to FreeChildren's class filter.
    ClearFiles();
}

void TFileContainer::SetDescription(TStrings *value)
{
    if (value)
        description_->Assign(*value);
    else
        description_->Clear();
}

void TFileContainer::StartTotals(int32_t totalSize)
{
    totalSize_ = totalSize;
    doneBytes_ = 0;
    // sizedLate_ is cleared so that a file sized late can join the total again in the next run.
    sizedLate_.clear();
}

void TFileContainer::FillTotals(TFileStatusParameter &parameter) const
{
    // Example: 3000 bytes of finished files plus 500 of the current file against a total of 10000
    // gives 3500 bytes, which is 35 %.
    parameter.TotalBytes = doneBytes_ + parameter.FileBytes;
    parameter.TotalPercent = PercentOf(parameter.TotalBytes, totalSize_);
}

void TFileContainer::DoInformationEventControl(TObject *sender, int code, TObject *po)
{
    // Reports are ignored unless an operation is running, and then they are not forwarded either.
    if (operation_ == opNone)
        return;
    auto needPO = [&] {
        if (!po)
            throw IEFileContainer("%s got a nil PO parameter", Name());
    };
    // The status codes carry a list whose first item is the file and whose second is its
    // parameter. A missing, wrong or short list throws.
    auto needList = [&]() -> TParamList & {
        needPO();
        auto *list = dynamic_cast<TParamList *>(po);
        if (!list)
            throw IEFileContainer("DoInformationEventControl--PO is not a TList object");
        if (list->Count() < 2)
            throw IEFileContainer("DoInformationEventControl--Not engouh parameters for status event");
        return *list;
    };
    switch (code) {
    case scReplacing: {
        needPO();
        auto *file = dynamic_cast<TCustomInstallFile *>(po);
        if (!file)
            throw IEFileContainer("DoInformationEventControl parameter is not TInstallFile");
        Replacing(file);
        break;
    }
    case scInstallProgress:
    case scCompressProgress:
    case scCopyProgress: {
        TParamList &list = needList();
        auto *file = dynamic_cast<TCustomInstallFile *>(list.Items(0));
        if (!file)
            throw IEFileContainer("DoInformationEventControl says bad first parameter");
        auto *parameter = dynamic_cast<TFileStatusParameter *>(list.Items(1));
        if (!parameter)
            throw IEFileContainer("DoInformationEventControl says bad second parameter");
        // A file fetched over the network may learn its size only now; it
        // joins the total then, or the progress would run past 100 %.
        if (file->UncompressedSize() == 0 && parameter->ArchiveStatus.UncompressedSize > 0
            && sizedLate_.insert(file).second)
            totalSize_ += parameter->ArchiveStatus.UncompressedSize;
        // The totals are filled in before the file's bytes join doneBytes_. A finished 1000-byte
        // file with 3000 bytes done reports 4000, and only then does doneBytes_ become 4000, so
        // the file is never counted twice.
        FillTotals(*parameter);
        Status(file, parameter);
        if (parameter->ArchiveStatus.Finished)
            doneBytes_ += parameter->ArchiveStatus.UncompressedSize;
        break;
    }
    case scNewDisk: {
        TParamList &list = needList();
        auto *file = dynamic_cast<TCustomInstallFile *>(list.Items(0));
        if (!file)
            throw IEFileContainer("DoInformationEventControl says bad %d parameter", 1);
        auto *parameter = dynamic_cast<TDiskParameter *>(list.Items(1));
        if (!parameter)
            throw IEFileContainer("DoInformationEventControl says bad %d parameter", 2);
        // The handler may change the disk path, and the list broadcast afterwards carries that
        // change.
        NewDisk(file, parameter);
        BroadcastEvent(this, ieNewDisk, &list);
        break;
    }
    case scDownloadProgress: {
        needPO();
        auto *parameter = dynamic_cast<TDownloadStatusParameter *>(po);
        if (!parameter)
            throw IEFileContainer(
                "The PO object passed to %s is not a TDownloadStatusParameter object", Name());
        if (OnDataReceived)
            OnDataReceived(
                this, parameter->FileName, 0, parameter->TotalBytes, parameter->FileSize, parameter->Buffer);
        BroadcastEvent(this, ieDownloadStatus, parameter);
        break;
    }
    // A skipped or kept file is reported as complete at 100 % and counted as done, so the total
    // still reaches its end.
    case scSkipped:
    case scKept: {
        needPO();
        auto *file = dynamic_cast<TCustomInstallFile *>(po);
        if (!file)
            throw IEFileContainer("DoInformationEventControl says bad first parameter");
        TFileStatusParameter parameter;
        parameter.FileBytes = file->UncompressedSize();
        parameter.FilePercent = 100;
        parameter.FileName = file->FileName();
        FillTotals(parameter);
        Status(file, &parameter);
        doneBytes_ += file->UncompressedSize();
        break;
    }
    default:
        break;
    }
    (void)sender;
    // Every code, handled or not, is forwarded to the own container once validation passes, so
    // status climbs the tree.
    Report(code, po);
}

void TFileContainer::Replacing(TCustomInstallFile *file)
{
    if (OnReplacing)
        OnReplacing(file);
    BroadcastEvent(this, ieReplacing, file);
}

void TFileContainer::Status(TCustomInstallFile *file, TFileStatusParameter *parameter)
{
    if (OnStatus)
        OnStatus(file, parameter->FilePercent, parameter->TotalPercent);
    BroadcastEvent(this, ieFileStatus, parameter);
}

void TFileContainer::NewDisk(TCustomInstallFile *file, TDiskParameter *parameter)
{
    // Without a handler the path stays as it is and the file is not tagged.
    if (!OnNewDisk)
        return;
    std::string path = parameter->Path;
    OnNewDisk(file, parameter->DiskNumber, path);
    // The possibly changed path is written back for the caller. Tag 1 marks the file as having
    // gone through a disk change.
    parameter->Path = path;
    file->SetTag(1);
}

int TFileContainer::SizeOf(bool all, bool withSubContainers)
{
    int64_t total = 0;
    for (int i = 0; i < ChildCount(); ++i) {
        TInstallObject *child = Child(i);
        // With all false, children that are not to be installed are skipped, together with
        // everything below them.
        if (!all && !child->ShouldInstall())
            continue;
        if (auto *file = dynamic_cast<TCustomInstallFile *>(child))
            total += file->UncompressedSize();
        else if (auto *container = dynamic_cast<TFileContainer *>(child); container && withSubContainers)
            total += container->TotalSizeOf(all);
    }
    // The sum is taken in 64 bits and narrowed to int on return.
    return static_cast<int>(total);
}

int TFileContainer::TotalSizeOf(bool all)
{
    return SizeOf(all, true);
}
int TFileContainer::FilesSize(bool all)
{
    return SizeOf(all, false);
}

int TFileContainer::CompressedSize(bool all)
{
    int64_t total = 0;
    for (int i = 0; i < ChildCount(); ++i) {
        TInstallObject *child = Child(i);
        if (!all && !child->ShouldInstall())
            continue;
        // Unlike SizeOf, this always descends into sub-containers.
        if (auto *file = dynamic_cast<TCustomInstallFile *>(child))
            total += file->CompressedSize();
        else if (auto *container = dynamic_cast<TFileContainer *>(child))
            total += container->CompressedSize(all);
    }
    return static_cast<int>(total);
}

void TFileContainer::SetState(int value)
{
    try {
        // Values other than the three operations run nothing, but operation_ is still reset.
        switch (value) {
        case opCompressing:
            Compress({});
            break;
        case opInstalling:
            Process();
            break;
        case opCopying:
            CopyAll();
            break;
        default:
            break;
        }
    } catch (...) {
        operation_ = opNone;
        throw;
    }
    operation_ = opNone;
}

TCustomInstallFile *TFileContainer::FindFile(const std::string &path)
{
    for (int i = 0; i < ChildCount(); ++i) {
        auto *file = dynamic_cast<TCustomInstallFile *>(Child(i));
        // Matches the source path without regard to case, among direct children only, and returns
        // the first match.
        if (file && SameText(file->SourcePath(), path))
            return file;
    }
    return nullptr;
}

void TFileContainer::ClearFiles()
{
    FreeChildren(TCustomInstallFile::Class);
}

std::string TFileContainer::LocalArchivePath()
{
    std::string path;
    // The registry record comes first, then the archive held in memory; with neither, it throws.
    if (LocalFileFromLog(path))
        return path;
    if (!Trim(LocalArchive()).empty())
        return LocalArchive();
    throw IEFileContainer("%s has not yet downloaded the archive file and therefore cannot retrieve the path "
                          "of the archive file",
        Name());
}

bool TFileContainer::NeedsDownload()
{
    // A traditional distribution never downloads.
    if (DistributionInForce() == dtTraditional)
        return false;
    for (int i = 0; i < ChildCount(); ++i) {
        auto *file = dynamic_cast<TCustomInstallFile *>(Child(i));
        // Only a direct file child that is net, included and without its own location needs the
        // container's archive fetched.
        if (file && file->Net() && file->Include() && !file->NetLocation())
            return true;
    }
    return false;
}

void TFileContainer::ReadArchiveInfo()
{
    THourGlass cursor;
    FilesThenContainers(
        *this, [](TCustomInstallFile *file) { file->ReadInfoFromArchive(); },
        [](TFileContainer *container) { container->ReadArchiveInfo(); });
    // Marked as read only after every child and sub-container has been read without throwing.
    SetInfoRead(true);
}

void TFileContainer::ReadSourceInfo()
{
    THourGlass cursor;
    FilesThenContainers(
        *this, [](TCustomInstallFile *file) { file->ReadSourceInfo(); },
        [](TFileContainer *container) { container->ReadSourceInfo(); });
}

void TFileContainer::InstallObjects()
{
    bool wasAborted = false;
    WithOperation(operation_, opInstalling, [&] {
        {
            // The hourglass lives in this inner block, so it is gone before the abort check and
            // the final broadcast.
            THourGlass cursor;
            std::string local;
            if (LocalFileFromLog(local))
                SetLocalArchive(local);
            ReadArchiveInfo();
            BroadcastEvent(this, ieBeforeFileContainer, nullptr);
            Report(scOperationStarts, this);
            // The totals start before the children install, counting only included files, so their
            // progress is measured from zero.
            StartTotals(TotalSizeOf(false));
            if (OnBeforeInstallObjects)
                OnBeforeInstallObjects(this);
            try {
                TInstallObject::InstallObjects();
            } catch (...) {
                // A copy that stops on a cancel or a failure ends too: its
                // progress windows close before the run says how it went.
                try {
                    BroadcastEvent(this, ieOperationEnded, nullptr);
                } catch (...) {
                }
                throw;
            }
            Report(scOperationEnds, this);
        }
        // The shared archive's abort flag, read after the install returns, reaches
        // OnAfterInstallObjects. That handler is not called when the install throws.
        wasAborted = SharedArchive() && SharedArchive()->Abort();
        BroadcastEvent(this, ieOperationEnded, nullptr);
    });
    if (OnAfterInstallObjects)
        OnAfterInstallObjects(this, wasAborted);
}

void TFileContainer::CompressChild(TFileRelated *child, TCompressOptions options)
{
    auto *file = dynamic_cast<TCustomInstallFile *>(child);
    // A child is net only if it is a file and coForceNetFilesLocal is absent, and then only when
    // it is net itself or coForceFilesNet is given.
    const bool netFile = file && !options.Contains(coForceNetFilesLocal)
        && (child->Net() || options.Contains(coForceFilesNet));

    const TlzhCommand savedAdd = child->AddToArchive();
    const std::string savedFile = child->ArchiveFile();
    TCustomPathSpecifier *const savedType = child->ArchiveFileType();
    const bool savedInclude = child->Include();
    // The four settings are restored on both paths, so compressing never leaves the child's
    // archive settings changed.
    auto restore = [&] {
        child->SetArchiveFileType(savedType);
        child->SetAddToArchive(savedAdd);
        child->SetArchiveFile(savedFile);
        child->SetInclude(savedInclude);
    };
    // Set directly: the setters' own rules would clear the file a specifier names.
    auto setArchive = [&](TlzhCommand add, TCustomPathSpecifier *type, const std::string &archiveFile) {
        child->SetAddToArchive(add);
        child->SetArchiveFileType(type);
        child->SetArchiveFile(archiveFile);
    };
    const std::string archiveFolder = ExtractFileDir(ArchivePath());
    try {
        if (options.Contains(coIncludeAll))
            child->SetInclude(true);
        TCustomPathSpecifier *type = child->ArchiveFileType();
        const bool containerArchive = type && type->InheritsFrom(TpsContainerArchiveFile::Class);
        // A net file with its own location gets its own archive, archiveFolder\remote
        // folder\name.1.
        if (netFile && child->NetLocation()) {
            setArchive(lzcOverwrite, nullptr,
                archiveFolder + "\\" + child->RemoteFolder() + "\\" + child->Name() + ".1");
            file->SetIsNetFile(1);
        } else if (!netFile) {
            if (options.Contains(coAddAllToArchive)) {
                // coAddAllToArchive adds the child into the container's archive, with neither a
                // type nor a file name.
                setArchive(lzcOnlyAdd, nullptr, "");
            } else if (containerArchive) {
                child->SetAddToArchive(lzcOnlyAdd);
            } else if (type && type->InheritsFrom(TpsInstallSource::Class)) {
                TCustomInstall *install = CurrentInstallComponent();
                // An install-source type is replaced by the saved file name, placed in the folder
                // of the install component's archive, or this container's when there is no install
                // component.
                const std::string base = ExtractFileDir(install ? install->ArchivePath() : ArchivePath());
                setArchive(lzcOverwrite, nullptr, AddTrailingBackslash(base) + savedFile);
            } else if (options.Contains(coKeepSourceFolders)) {
                const std::string own = child->ArchivePath();
                // The drive part is dropped from the child's own path: own path "C:\Src\a.txt"
                // with archive folder "D:\Out" gives "D:\Out\Src\a.txt". Without a colon, the
                // whole path is appended.
                const size_t colon = own.find(':');
                setArchive(lzcOverwrite, nullptr,
                    archiveFolder + (colon == std::string::npos ? own : own.substr(colon + 1)));
            }
        } else {
            // A net file without its own location is added into this container's local archive,
            // unless it fetches its own archive.
            child->SetAddToArchive(lzcOnlyAdd);
            child->SetArchiveFileType(nullptr);
            if (file->FetchesOwnArchive())
                child->SetArchiveFile(
                    archiveFolder + "\\" + child->RemoteFolder() + "\\" + child->Name() + ".1");
            else
                child->SetArchiveFile(LocalArchive());
            file->SetIsNetFile(1);
        }
        if (auto *container = dynamic_cast<TFileContainer *>(child))
            container->Compress(options);
        else if (file)
            file->Compress();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TFileContainer::Compress(TCompressOptions options)
{
    // The two force options contradict each other and are rejected before any state changes.
    if (options.Contains(coForceNetFilesLocal) && options.Contains(coForceFilesNet))
        throw IEFileContainer("Cannot pass both coForceNetFilesLocal and coForceFilesNet to Compress");
    WithEndedOperation(
        operation_, opCompressing,
        [&] {
            // OnBeforeProcess fires even for a container that is not included, and such a
            // container then stops without reporting.
            if (OnBeforeProcess)
                OnBeforeProcess(this);
            if (!Include())
                return;
            Report(scOperationStarts, this);
            ReadSourceInfo();
            StartTotals(TotalSizeOf(options.Contains(coIncludeAll)));
            try {
                // A container without a net location keeps its old local archive. That is
                // tolerated only when files are forced local or nothing here needs a download.
                SetLocalArchive(ExtractFileDir(ArchivePath()) + "\\" + RemoteFolder() + "\\" + Name() + ".1");
            } catch (const IEFileRel_NoNetLocation &) {
                if (!options.Contains(coForceNetFilesLocal) && NeedsDownload())
                    throw;
            }
            auto deleteArchive = [&](const std::string &path) {
                if (FileExists(path) && !DeleteFile(path))
                    throw IEFileContainer("%s cannot delete the archive file %s", Name(), path);
            };
            // Overwrite starts the container's ".1" archive afresh. A file that exists but cannot
            // be deleted throws.
            if (AddToArchive() == lzcOverwrite)
                deleteArchive(ChangeFileExt(ArchivePath(), ".1"));
            bool anyNet = false, anyFile = false;
            for (int i = 0; i < ChildCount(); ++i) {
                if (auto *file = dynamic_cast<TCustomInstallFile *>(Child(i))) {
                    anyFile = true;
                    anyNet = anyNet || file->Net();
                }
            }
            // The net archive is rebuilt when any direct file is net, or when files are forced net
            // and there is at least one file.
            if ((anyNet || (options.Contains(coForceFilesNet) && anyFile)) && !LocalArchive().empty())
                deleteArchive(LocalArchive());
            for (int i = 0; i < ChildCount(); ++i)
                if (auto *child = dynamic_cast<TFileRelated *>(Child(i)))
                    CompressChild(child, options);
            if (OnAfterProcess)
                OnAfterProcess(this);
            Report(scOperationEnds, this);
        },
        [this] { BroadcastEvent(this, ieOperationEnded, nullptr); });
}

void TFileContainer::CopyAll()
{
    WithEndedOperation(
        operation_, opCopying,
        [&] {
            if (OnBeforeProcess)
                OnBeforeProcess(this);
            // OnBeforeProcess fires even when the container is not included; only included
            // containers copy and report.
            if (Include()) {
                Report(scOperationStarts, this);
                ReadSourceInfo();
                StartTotals(TotalSizeOf(false));
                FilesThenContainers(
                    *this, [](TCustomInstallFile *file) { file->Copy(); },
                    [](TFileContainer *container) { container->CopyAll(); });
                if (OnAfterProcess)
                    OnAfterProcess(this);
                Report(scOperationEnds, this);
            }
        },
        [this] { BroadcastEvent(this, ieOperationEnded, nullptr); });
}

// ---- TInstallFileGroup -----------------------------------------------------------

TInstallFileGroup::TInstallFileGroup(TComponent *owner)
    : TFileContainer(owner)
{
    // New groups are installable and included, with a placeholder name.
    SetInstallable(true);
    SetInclude(true);
    SetGroupName("Unnamed File Group");
}

void TInstallFileGroup::SetParentComponent(TComponent *parent)
{
    TFileContainer::SetParentComponent(parent);
    // A group placed while designing is named after its place in the container.
    if (ContainerDefaulted() && Container())
        SetGroupName("Group #" + std::to_string(Container()->FileContainerCount()));
}

void TInstallFileGroup::RemoveMissingFiles()
{
    // The loop walks backwards, so removing a child does not shift the children still to be
    // checked. Each removed file is also deleted.
    for (int i = ChildCount() - 1; i >= 0; --i) {
        auto *file = dynamic_cast<TCustomInstallFile *>(Child(i));
        if (file && !FileExists(file->SourcePath())) {
            RemoveChild(file);
            delete file;
        }
    }
}
