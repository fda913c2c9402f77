#include "platform/rtl/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"

namespace
{

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool HasDrive(const std::string &name)
{
    return name.size() >= 2 && name[1] == ':'
        && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// The last separator or drive colon, or npos. A colon counts only as the
// drive's: host names may hold colons where Windows names cannot.
size_t LastDelimiter(const std::string &name, bool orDot = false)
{
    for (size_t i = name.size(); i-- > 0;) {
        const char c = name[i];
        if (IsSeparator(c) || (orDot && c == '.') || (i == 1 && HasDrive(name)))
            return i;
    }
    return std::string::npos;
}

int DosDate(time_t unixTime)
{
    try {
        return DateTimeToFileDate(UnixTimeToDateTime(unixTime));
    } catch (const EConvertError &) {
        // Host times beyond the years 1..9999: the nearest DOS date.
        return DateTimeToFileDate(unixTime < 0 ? MinDateTime : MaxDateTime);
    }
}

int AttributesOf(const std::string &name, const struct stat &st)
{
    int attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (S_ISREG(st.st_mode))
        attr |= faArchive;
    else
        attr |= faSysFile;
    if ((st.st_mode & S_IWUSR) == 0)
        attr |= faReadOnly;
    if (!name.empty() && name[0] == '.')
        attr |= faHidden;
    return attr;
}

// The name part of a host path, for the hidden attribute.
std::string HostName(const std::string &hostPath)
{
    std::string path = hostPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool StatPath(const std::string &hostPath, struct stat &st)
{
    return stat(hostPath.c_str(), &st) == 0 || lstat(hostPath.c_str(), &st) == 0;
}

// Windows wildcards over code points, ignoring case: '*' any run, '?' one
// character. A pattern ending in ".*" also matches a name without any
// extension, so "*.*" matches every name and "files.*" matches "files".
bool MatchFrom(const std::u32string &pattern, size_t p, const std::u32string &name, size_t n)
{
    size_t starP = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

std::u32string Folded(const std::string &text)
{
    std::u32string codePoints = Utf8ToCodePoints(text);
    for (char32_t &c : codePoints)
        c = AnsiUpperChar(c);
    return codePoints;
}

bool MatchesMask(const std::u32string &pattern, const std::string &name)
{
    const std::u32string folded = Folded(name);
    if (MatchFrom(pattern, 0, folded, 0))
        return true;
    const size_t n = pattern.size();
    return n >= 2 && pattern[n - 2] == U'.' && pattern[n - 1] == U'*'
        && MatchFrom(pattern.substr(0, n - 2), 0, folded, 0);
}

// Renames without replacing an existing target. Where the file system
// cannot do that in one step, the check and the rename are two.
bool RenameNoReplace(const std::string &from, const std::string &to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

// ---- Existence, folders, names -------------------------------------------------

bool FileExists(const std::string &fileName)
{
    struct stat st;
    return StatMapped(fileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string &directory)
{
    struct stat st;
    return StatMapped(directory, st) && S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string &directory)
{
    TPathFound found;
    std::string host = MapPath(directory, &found);
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    if (found.drive && host.size() <= found.drive) {
        struct stat st;
        errno = stat(host.c_str(), &st) == 0 ? EEXIST : ENOENT; // a drive is there or not, never made
        return false;
    }
    return mkdir(host.c_str(), 0777) == 0;
}

bool RemoveDir(const std::string &directory)
{
    return rmdir(MapPath(directory).c_str()) == 0;
}

bool ForceDirectories(const std::string &directory)
{
    if (directory.empty())
        throw EInOutError("Unable to create directory");
    TPathFound found;
    std::string host = MapPath(directory, &found);
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    struct stat st;
    if (found.Stat(host, st) && S_ISDIR(st.st_mode))
        return true; // as a rule it is there already, and the mapping saw it
    // Made from the deepest folder that is there, so that a new folder costs
    // a look or two and not one per folder of its path.
    size_t start = found.known && !found.exists ? found.folder : 0; // the length of the part that is there
    for (size_t slash = host.rfind('/'); start == 0 && slash != std::string::npos && slash > 0;
         slash = host.rfind('/', slash - 1)) {
        if (stat(host.substr(0, slash).c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            start = slash;
            break;
        }
    }
    if (found.drive && start < found.drive) {
        errno = ENOENT; // on a drive that is not there: path not found, as on Windows
        return false;
    }
    for (size_t end = host.find('/', start + 1);; end = host.find('/', end + 1)) {
        const std::string part = host.substr(0, end);
        if (mkdir(part.c_str(), 0777) != 0
            && (errno != EEXIST || stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return false;
        if (end == std::string::npos)
            return true;
    }
}

namespace
{
TFileFaultHooks faultHooks;
} // namespace

void SetFileFaultHooks(const TFileFaultHooks &hooks)
{
    faultHooks = hooks;
}

bool DeleteFile(const std::string &fileName)
{
    const std::string host = MapPath(fileName);
    struct stat st;
    if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (faultHooks.InUse && faultHooks.InUse(host)) {
        errno = EBUSY;
        return false;
    }
    return unlink(host.c_str()) == 0;
}

// Windows refuses to move a file onto an existing one; so do we, rather than
// let a rename silently destroy the file it lands on.
bool RenameFile(const std::string &oldName, const std::string &newName)
{
    const std::string from = MapPath(oldName);
    const std::string to = MapPath(newName);
    if (from == to) {
        struct stat st;
        return lstat(from.c_str(), &st) == 0;
    }
    return RenameNoReplace(from, to);
}

// ---- Writing a file whole ------------------------------------------------------

void RaiseFileError(const std::string &what, const std::string &fileName, int error)
{
    throw EInOutError(what + " " + fileName + ": " + std::strerror(error), error);
}

namespace
{

// The file path names once its symbolic links are followed to the end; a
// link to a file not made yet gives the file it will be.
bool FollowLinks(std::string &path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::vector<char> target(PATH_MAX);
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return false;
        std::string resolved(target.data(), static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        if (!resolved.starts_with('/') && slash != std::string::npos)
            resolved = path.substr(0, slash + 1) + resolved;
        path = std::move(resolved);
    }
    errno = ELOOP;
    return false;
}

// A save writes an unnamed file in the file's folder and names it only once
// it bears the marks below: "." + the file's name + this mark + a slot
// number, a name no user gives. The save takes the first slot free; one
// taken by what a killed save left is cleared and taken, so no save lists
// its folder, and a leftover goes at the next save of its file (or, in a
// later slot, at the next one that reaches it). Where the file system makes
// no unnamed files, the temporary is named from the start.
constexpr std::string_view kSaveMark = ".~saving";
constexpr int kSlots = 64;

std::string TemporaryName(const std::string &name, int slot)
{
    const std::string tail = std::string(kSaveMark) + std::to_string(slot);
    const size_t room = NAME_MAX - 1 - tail.size();
    return "." + name.substr(0, std::min(name.size(), room)) + tail;
}

// The mark a save stamps on its temporary, in the last access time (which
// nothing else of a temporary needs): a whole number of microseconds drawn
// from the file's identity and the saved file's name, so that a file of the
// user's that merely has a temporary's name never bears it.
long TemporaryStamp(const struct stat &st, std::string_view name)
{
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](uint64_t value) {
        for (int i = 0; i < 8; ++i, value >>= 8)
            hash = (hash ^ (value & 0xff)) * 1099511628211ull;
    };
    mix(st.st_dev);
    mix(st.st_ino);
    for (char c : name)
        mix(static_cast<unsigned char>(c));
    return static_cast<long>(hash % 999999 + 1) * 1000;
}

// 0, or an errno value: ENOLCK where the file system keeps no locks.
int LockFile(int fd, int operation)
{
    if (faultHooks.LocksRefused && faultHooks.LocksRefused())
        return ENOLCK;
    while (flock(fd, operation) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

// Removes the file slot of dir when a killed save of name left it: it bears
// the stamp and no save holds its lock (a running save holds it until the
// file is renamed or removed). Where locks are refused nothing is removed: a
// running save's temporary could not be told from a dead one's.
bool RemoveLeftover(int dir, const std::string &slot, const std::string &name)
{
    const int fd = openat(dir, slot.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st, named;
    const bool removed = LockFile(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
        && st.st_atim.tv_nsec == TemporaryStamp(st, name) && fstatat(dir, slot.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && named.st_ino == st.st_ino && named.st_dev == st.st_dev && unlinkat(dir, slot.c_str(), 0) == 0;
    close(fd);
    return removed;
}

// Locks and stamps a new temporary: locked first, so that no clean-up takes
// it for a leftover once stamped. Where locks are refused it stays unlocked,
// since the lock guards nothing but the clean-up, which then leaves it alone.
int MarkTemporary(int fd, const std::string &name)
{
    LockFile(fd, LOCK_EX);
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    const struct timespec times[2] = { { st.st_atim.tv_sec, TemporaryStamp(st, name) }, { 0, UTIME_OMIT } };
    futimens(fd, times); // without the stamp it is merely never cleaned away
    return 0;
}

// Gives the temporary the first free slot of dir: place makes the name
// (false with errno set); 0, or an errno value.
int TakeSlot(int dir, const std::string &name, std::string &slot, const std::function<bool(const char *)> &place)
{
    for (int n = 0; n < kSlots; ++n) {
        const std::string candidate = TemporaryName(name, n);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (place(candidate.c_str())) {
                slot = candidate;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
            if (attempt == 0 && !RemoveLeftover(dir, candidate, name))
                break;
        }
    }
    return EEXIST;
}

// Links an unnamed file into dir as name; false with errno set (EEXIST when
// the name is taken).
bool LinkUnnamed(int fd, int dir, const char *name)
{
    if (linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0)
        return true;
    if (errno != ENOENT && errno != EPERM)
        return false;
    // Without the right to link a handle, through its name in /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), dir, name, AT_SYMLINK_FOLLOW) == 0;
}

void DropTemporary(int fd, int dir, const std::string &slot)
{
    if (!slot.empty())
        unlinkat(dir, slot.c_str(), 0); // while still locked
    close(fd);
}

// A new temporary in dir for the file name: unnamed where the file system
// allows (slot is then empty; it is locked and stamped when it is named),
// else named, locked where locks are kept, and stamped; -1 with errno set
// when none can be made.
int CreateSaveTemporary(int dir, const std::string &name, std::string &slot)
{
    slot.clear();
    int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    int error = TakeSlot(dir, name, slot, [&fd, dir](const char *candidate) {
        fd = openat(dir, candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
    });
    if (error == 0 && (error = MarkTemporary(fd, name)) != 0)
        DropTemporary(fd, dir, slot);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return fd;
}

std::string FolderOf(const std::string &target)
{
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
}

std::string NameOf(const std::string &target)
{
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

// target's folder, open for the calls that follow (each then looks up one
// name, not the whole path again); -1 with errno set.
int OpenFolder(const std::string &target)
{
    const std::string folder = FolderOf(target);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0 || errno != EACCES)
        return dir;
    return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); // a folder one may not list
}

// Closes a folder opened by OpenFolder when it goes.
struct TFolder {
    int fd;
    ~TFolder()
    {
        if (fd >= 0)
            close(fd);
    }
};

int RenameInFolder(int dir, const std::string &from, const std::string &to, bool noReplace)
{
    if (!noReplace)
        return renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
    if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st;
    if (fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

// Puts the written temporary in place as name in dir and closes it: an
// unnamed one takes a free name at once, complete and flushed; otherwise it
// is named, flushed and renamed over the file (with noReplace, onto a free
// name only), and the folder is flushed. The temporary is named before it is
// flushed, so that a kill while the disk works leaves a temporary the next
// save knows. 0, or an errno value with the temporary removed; renaming tells
// whether it was the rename that failed. linkFirst: the name may be free.
int PutInPlace(int fd, int dir, std::string &slot, const std::string &name, bool noReplace = false,
    bool *renaming = nullptr, bool linkFirst = true)
{
    int error = 0;
    if (slot.empty() && linkFirst) {
        if (fsync(fd) != 0)
            error = errno;
        else if (LinkUnnamed(fd, dir, name.c_str())) {
            close(fd);
            fsync(dir);
            return 0;
        } else if (errno != EEXIST || noReplace)
            error = errno;
        if (error != 0) {
            close(fd);
            return error;
        }
    }
    if (slot.empty() && (error = MarkTemporary(fd, name)) == 0)
        error = TakeSlot(dir, name, slot, [fd, dir](const char *candidate) { return LinkUnnamed(fd, dir, candidate); });
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    // Renamed while still locked: no other save takes it for a leftover.
    if (error == 0 && (error = RenameInFolder(dir, slot, name, noReplace)) != 0 && renaming)
        *renaming = true;
    if (error != 0) {
        DropTemporary(fd, dir, slot);
        return error;
    }
    close(fd);
    fsync(dir);
    return 0;
}

// What a whole write puts in place of the file: write streams the bytes into
// the open file and gives 0 or an errno value. like (a copy's source) gives
// the permission bits and last-write time instead of the old file;
// noReplace refuses a name that is taken.
struct TWholeFile {
    std::function<int(int fd)> write;
    const struct stat *like = nullptr;
    bool noReplace = false;
};

// How a whole write failed: the step, the reason, and where the old content
// was kept when the file was being written in place.
struct TWriteFault {
    const char *what = "Cannot write";
    int error = 0;
    std::string kept;
};

// Errors that say the file may not be replaced, though it may be written.
bool CannotReplace(int error)
{
    return error == EACCES || error == EPERM || error == EBUSY || error == EXDEV;
}

// A read-only file is not written, not even by the superuser, whom the host
// lets write every file: read-only is the owner's write bit, as the
// attributes say, and the superuser is refused as its owner would be.
int MayWrite(const std::string &target, const struct stat &st)
{
    if (access(target.c_str(), W_OK) != 0)
        return errno;
    return geteuid() == 0 && (st.st_mode & S_IWUSR) == 0 ? EACCES : 0;
}

// The attributes a save carries over: the access ACL and the user's own.
bool IsKeptAttribute(std::string_view name)
{
    return name == "system.posix_acl_access" || name.starts_with("user.");
}

// Gives the temporary the old file's owner, group, bits, ACL and user
// attributes; 0, or the errno value of the first that cannot be kept.
int KeepIdentity(int fd, const std::string &target, const struct stat &old)
{
    struct stat own;
    if (fstat(fd, &own) != 0)
        return errno;
    if ((own.st_uid != old.st_uid || own.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return errno;
    ssize_t size = listxattr(target.c_str(), nullptr, 0);
    std::vector<char> names(size > 0 ? static_cast<size_t>(size) : 0);
    if (size > 0)
        size = listxattr(target.c_str(), names.data(), names.size());
    if (size < 0 && errno != ENOTSUP)
        return errno;
    // An ACL the folder's default gave the new file goes unless the old one had it.
    if (std::string_view(names.data(), static_cast<size_t>(std::max<ssize_t>(size, 0))).find(
            std::string_view("system.posix_acl_access\0", 24)) == std::string_view::npos
        && fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP)
        return errno;
    // User attributes first: writing them needs the write bit the old bits may not give.
    for (const bool acl : { false, true }) {
        for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
            const char *name = names.data() + at;
            if (!IsKeptAttribute(name) || (std::string_view(name) == "system.posix_acl_access") != acl)
                continue;
            const ssize_t length = getxattr(target.c_str(), name, nullptr, 0);
            std::vector<char> value(length > 0 ? static_cast<size_t>(length) : 0);
            if (length < 0 || getxattr(target.c_str(), name, value.data(), value.size()) != length
                || fsetxattr(fd, name, value.data(), value.size(), 0) != 0)
                return errno != 0 ? errno : EIO;
        }
        // The bits after the owner (a new owner clears set-user-id), the ACL
        // after the bits (it sets the group bits to its mask).
        if (!acl && fchmod(fd, old.st_mode & 07777) != 0)
            return errno;
    }
    return 0;
}

// Keeps a copy of a file's old content before it is written in place: beside
// it, or where the saver keeps such copies when its folder cannot be written.
// The copy's path, or empty with errno set.
std::string KeepOldContent(const std::string &target, const struct stat &old, std::string_view content)
{
    std::vector<std::string> folders { FolderOf(target) };
    const char *state = std::getenv("XDG_STATE_HOME");
    const char *home = std::getenv("HOME");
    if (state && *state == '/')
        folders.push_back(std::string(state) + "/kept-before-saving");
    else if (home && *home == '/')
        folders.push_back(std::string(home) + "/.local/state/kept-before-saving");
    folders.push_back("/var/tmp");
    int error = EACCES;
    for (size_t f = 0; f < folders.size(); ++f) {
        if (f == 1)
            for (size_t slash = folders[f].find('/', 1);; slash = folders[f].find('/', slash + 1)) {
                mkdir(folders[f].substr(0, slash).c_str(), 0700);
                if (slash == std::string::npos)
                    break;
            }
        for (int n = 1; n < 100; ++n) {
            const std::string kept
                = folders[f] + "/" + NameOf(target) + ".~kept" + (n > 1 ? std::to_string(n) : std::string());
            const int fd = open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                error = errno;
                if (error == EEXIST)
                    continue;
                break;
            }
            // The copy is no more open than the file, and its owner's where we may.
            if (fchown(fd, old.st_uid, old.st_gid) != 0) { }
            fchmod(fd, old.st_mode & 0666);
            const auto size = static_cast<int64_t>(content.size());
            error = FileWrite(fd, content.data(), size) == size && fsync(fd) == 0 ? 0 : errno != 0 ? errno : EIO;
            close(fd);
            if (error == 0) {
                if (const int dir = open(folders[f].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
                    fsync(dir);
                    close(dir);
                }
                return kept;
            }
            unlink(kept.c_str());
            break;
        }
    }
    errno = error;
    return {};
}

// Writes a file that may be written but not replaced (its folder is closed
// to the saver, it is another user's in a shared folder, it is mounted over
// another, or it has more names) in place, which keeps all that it is. Its
// old content is kept first, and stays where the fault says when the new
// content could neither be written nor the old one be put back.
TWriteFault WriteInPlace(const std::string &target, const TWholeFile &file)
{
    TWriteFault fault;
    const int fd = open(target.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        fault.error = errno;
        if (fd >= 0)
            close(fd);
        return fault;
    }
    std::string old(static_cast<size_t>(st.st_size), '\0');
    if (FileRead(fd, old.data(), st.st_size) != st.st_size
        || (fault.kept = KeepOldContent(target, st, old)).empty()) {
        fault.error = errno != 0 ? errno : EIO;
        fault.what = "Cannot keep the old content of";
        close(fd);
        return fault;
    }
    const auto finish = [fd](int error) {
        off_t end = error == 0 ? lseek(fd, 0, SEEK_CUR) : -1;
        if (error == 0 && (end < 0 || ftruncate(fd, end) != 0 || fsync(fd) != 0))
            error = errno;
        return error;
    };
    fault.error = lseek(fd, 0, SEEK_SET) != 0 ? errno : finish(file.write(fd));
    if (fault.error == 0 && file.like) {
        const struct timespec times[2] = { { 0, UTIME_OMIT }, file.like->st_mtim };
        futimens(fd, times);
    }
    if (fault.error != 0) {
        const auto size = static_cast<int64_t>(old.size());
        const bool restored = lseek(fd, 0, SEEK_SET) == 0
            && finish(FileWrite(fd, old.data(), size) == size ? 0 : EIO) == 0;
        if (!restored) {
            close(fd);
            return fault;
        }
    }
    close(fd);
    unlink(fault.kept.c_str());
    fault.kept.clear();
    return fault;
}

// The old file is then as it was and no temporary is left, unless the fault
// says where its old content is kept.
TWriteFault WriteWhole(const std::string &hostPath, const TWholeFile &file)
{
    TWriteFault fault;
    std::string target = hostPath;
    struct stat old {};
    if (file.noReplace) {
        if (lstat(target.c_str(), &old) == 0) {
            fault.error = EEXIST; // even a link names an existing file here
            return fault;
        }
    } else if (!FollowLinks(target)) {
        fault.what = "Cannot follow the links of";
        fault.error = errno;
        return fault;
    }
    const bool exists = !file.noReplace && stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        fault.error = EISDIR;
        return fault;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a pipe takes the bytes as they come.
        const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        fault.error = fd < 0 ? errno : file.write(fd);
        if (fd >= 0)
            close(fd);
        return fault;
    }
    if (exists && (fault.error = MayWrite(target, old)) != 0)
        return fault;
    // Replacing one name of a file with several would split them.
    if (exists && old.st_nlink > 1)
        return WriteInPlace(target, file);

    const TFolder dir { OpenFolder(target) };
    const std::string name = NameOf(target);
    std::string slot;
    const int fd = dir.fd < 0 ? -1 : CreateSaveTemporary(dir.fd, name, slot);
    if (fd < 0) {
        if (exists && CannotReplace(errno))
            return WriteInPlace(target, file);
        fault.what = "Cannot create";
        fault.error = errno;
        return fault;
    }
    int error = 0;
    if (exists && !file.like) {
        if (KeepIdentity(fd, target, old) != 0) {
            DropTemporary(fd, dir.fd, slot);
            return WriteInPlace(target, file);
        }
    } else if (file.like && fchmod(fd, file.like->st_mode & 07777) != 0) {
        error = errno;
    }
    if (error == 0)
        error = file.write(fd);
    if (error == 0 && file.like) {
        const struct timespec times[2] = { { 0, UTIME_OMIT }, file.like->st_mtim };
        if (futimens(fd, times) != 0)
            error = errno;
    }
    if (error != 0) {
        DropTemporary(fd, dir.fd, slot);
        fault.error = error;
        return fault;
    }
    bool renaming = false;
    fault.error = PutInPlace(fd, dir.fd, slot, name, file.noReplace, &renaming, !exists);
    if (fault.error != 0 && renaming && exists && CannotReplace(fault.error))
        return WriteInPlace(target, file);
    return fault;
}

[[noreturn]] void RaiseWriteFault(const TWriteFault &fault, const std::string &fileName)
{
    std::string message = std::string(fault.what) + " " + fileName + ": " + std::strerror(fault.error);
    if (!fault.kept.empty())
        message += "; its old content is kept in " + fault.kept;
    throw EInOutError(message, fault.error);
}

// A copy's bits: the source's, less set-user-id and set-group-id where the
// copy's owner or group is not the source's, and with the group bits of its
// ACL's owning group, not of its mask, as the ACL is not copied.
mode_t CopyBits(int source, const struct stat &st)
{
    mode_t bits = st.st_mode & 07777;
    if (st.st_uid != geteuid())
        bits &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (st.st_gid != getegid())
        bits &= ~static_cast<mode_t>(S_ISGID);
    // The ACL as the kernel stores it: a 4-byte version, then entries of a
    // 2-byte tag, 2-byte permissions and 4-byte id.
    unsigned char acl[4 + 8 * 64];
    const ssize_t size = fgetxattr(source, "system.posix_acl_access", acl, sizeof acl);
    for (ssize_t at = 4; size > 4 && at + 8 <= size; at += 8) {
        const unsigned tag = acl[at] | acl[at + 1] << 8;
        const unsigned perm = acl[at + 2] | acl[at + 3] << 8;
        if (tag == 0x04) // the owning group's entry
            bits = (bits & ~static_cast<mode_t>(S_IRWXG)) | static_cast<mode_t>((perm & 7) << 3);
    }
    return bits;
}

} // namespace

TWholeFileWriter::TWholeFileWriter(const std::string &hostPath)
    : target_(hostPath)
    , name_(NameOf(hostPath))
    , dir_(OpenFolder(hostPath))
    , fd_(dir_ < 0 ? -1 : CreateSaveTemporary(dir_, name_, temporary_))
{
    if (fd_ < 0) {
        const int error = errno;
        if (dir_ >= 0)
            close(dir_);
        RaiseFileError("Cannot create", target_, error);
    }
}

TWholeFileWriter::~TWholeFileWriter()
{
    if (fd_ >= 0)
        DropTemporary(fd_, dir_, temporary_);
    if (dir_ >= 0)
        close(dir_);
}

void TWholeFileWriter::Commit()
{
    const int error = PutInPlace(std::exchange(fd_, -1), dir_, temporary_, name_);
    close(std::exchange(dir_, -1));
    if (error != 0)
        RaiseFileError("Cannot write", target_, error);
}

void WriteFileAtomic(const std::string &hostPath, std::string_view content, const std::string &shownName)
{
    const auto stream = [content](int fd) {
        const auto size = static_cast<int64_t>(content.size());
        return FileWrite(fd, content.data(), size) == size ? 0 : errno != 0 ? errno : EIO;
    };
    const TWriteFault fault = WriteWhole(hostPath, { stream });
    if (fault.error != 0)
        RaiseWriteFault(fault, shownName.empty() ? hostPath : shownName);
}

// Like Windows, the copy keeps the source's permissions and last-write time.
// It is written whole as a save is, in blocks: a failed or killed copy
// leaves an existing destination as it was, and a symbolic link is followed.
bool CopyFile(const std::string &source, const std::string &dest, bool failIfExists)
{
    const int in = FileOpen(source, fmOpenRead);
    if (in < 0)
        return false;
    struct stat st;
    if (fstat(in, &st) != 0) {
        FileClose(in);
        return false;
    }
    st.st_mode = (st.st_mode & ~static_cast<mode_t>(07777)) | CopyBits(in, st);
    const auto copy = [in](int out) {
        if (lseek(in, 0, SEEK_SET) != 0)
            return errno;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const int64_t n = FileRead(in, buffer.data(), static_cast<int64_t>(buffer.size()));
            if (n == 0)
                return 0;
            if (n < 0 || FileWrite(out, buffer.data(), n) != n)
                return errno != 0 ? errno : EIO;
        }
    };
    const TWriteFault fault = WriteWhole(MapPath(dest), { copy, &st, failIfExists });
    FileClose(in);
    errno = fault.error;
    return fault.error == 0;
}

std::string GetCurrentDir()
{
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool SetCurrentDir(const std::string &directory)
{
    return chdir(MapPath(directory).c_str()) == 0;
}

std::string ExtractFilePath(const std::string &fileName)
{
    const size_t i = LastDelimiter(fileName);
    return i == std::string::npos ? std::string() : fileName.substr(0, i + 1);
}

std::string ExtractFileDir(const std::string &fileName)
{
    size_t i = LastDelimiter(fileName);
    if (i == std::string::npos)
        return {};
    // Keep the separator of a root: "C:\", "\", "\\".
    if (i > 0 && IsSeparator(fileName[i]) && !IsSeparator(fileName[i - 1]) && !(i == 2 && HasDrive(fileName)))
        --i;
    return fileName.substr(0, i + 1);
}

std::string ExtractFileName(const std::string &fileName)
{
    const size_t i = LastDelimiter(fileName);
    return i == std::string::npos ? fileName : fileName.substr(i + 1);
}

std::string ExtractFileExt(const std::string &fileName)
{
    const size_t i = LastDelimiter(fileName, true);
    return i != std::string::npos && fileName[i] == '.' ? fileName.substr(i) : std::string();
}

std::string ExtractFileDrive(const std::string &fileName)
{
    if (HasDrive(fileName))
        return fileName.substr(0, 2);
    if (fileName.size() >= 2 && IsSeparator(fileName[0]) && IsSeparator(fileName[1])) {
        // "\\server\share": up to the separator after the share name.
        size_t separators = 0, i = 2;
        for (; i < fileName.size(); ++i)
            if (IsSeparator(fileName[i]) && ++separators == 2)
                break;
        return fileName.substr(0, i);
    }
    return {};
}

std::string ChangeFileExt(const std::string &fileName, const std::string &extension)
{
    size_t i = LastDelimiter(fileName, true);
    if (i == std::string::npos || fileName[i] != '.')
        i = fileName.size();
    return fileName.substr(0, i) + extension;
}

// A path written with "/" only keeps to "/"; anything else is a Windows path.
std::string IncludeTrailingBackslash(const std::string &path)
{
    if (!path.empty() && IsSeparator(path.back()))
        return path;
    const bool slashes = path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
    return path + (slashes ? '/' : '\\');
}

// A lone root separator stays: without it "/" would turn into the current folder.
std::string ExcludeTrailingBackslash(const std::string &path)
{
    if (path.size() > 1 && IsSeparator(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

std::string ExpandFileName(const std::string &fileName)
{
    if (fileName.empty())
        return {};
    std::string root, rest;
    char separator;
    const std::string drive = ExtractFileDrive(fileName);
    if (!drive.empty()) {
        // A drive's own current folder is not kept: "C:f" means "C:\f".
        root = drive + '\\';
        rest = fileName.substr(drive.size());
        separator = '\\';
    } else if (IsSeparator(fileName[0])) {
        separator = fileName[0];
        root = std::string(1, separator);
        rest = fileName;
    } else {
        separator = '/';
        root = "/";
        rest = GetCurrentDir() + '/' + fileName;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        const std::string part = rest.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += separator;
        result += parts[i];
    }
    if (!parts.empty() && IsSeparator(fileName.back()))
        result += separator;
    return result;
}

// ---- Searching a folder --------------------------------------------------------

struct TSearchState {
    struct Entry {
        std::string name;
        int attr;
        int64_t size;
        int time;
    };
    std::vector<Entry> entries;
    size_t next = 0;
};

namespace
{

int TakeNext(TSearchRec &searchRec)
{
    TSearchState *state = searchRec.FindHandle.get();
    if (state == nullptr || state->next >= state->entries.size())
        return ENOENT;
    const TSearchState::Entry &entry = state->entries[state->next++];
    searchRec.Name = entry.name;
    searchRec.Attr = entry.attr;
    searchRec.Size = entry.size;
    searchRec.Time = entry.time;
    return 0;
}

} // namespace

// The folder is read whole at the start and sorted, so the order does not
// depend on the file system and files created meanwhile do not disturb it.
int FindFirst(const std::string &mask, int attr, TSearchRec &searchRec)
{
    FindClose(searchRec);
    const std::string directory = ExtractFilePath(mask);
    const std::string pattern = ExtractFileName(mask);
    if (pattern.empty())
        return ENOENT;
    TPathFound found;
    std::string host = directory.empty() ? std::string(".") : MapPath(directory, &found);
    std::vector<std::string> names;
    const bool seen = found.known && found.exists && S_ISDIR(found.st.st_mode);
    if (!ListFolder(host, names, seen ? &found.st : nullptr))
        return errno;
    if (!host.ends_with('/'))
        host += '/';

    const int excludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    const std::u32string folded = Folded(pattern);
    auto state = std::make_shared<TSearchState>();
    for (const std::string &name : names) {
        if (!MatchesMask(folded, name))
            continue;
        struct stat st;
        if (!StatPath(host + name, st))
            continue;
        const int entryAttr = AttributesOf(name, st);
        if ((entryAttr & excludeAttr) != 0)
            continue;
        state->entries.push_back({ name, entryAttr,
            S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size), DosDate(st.st_mtime) });
    }
    std::sort(state->entries.begin(), state->entries.end(), [](const auto &a, const auto &b) {
        const int c = AnsiCompareText(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    searchRec.ExcludeAttr = excludeAttr;
    searchRec.FindHandle = std::move(state);
    const int result = TakeNext(searchRec);
    if (result != 0)
        searchRec.FindHandle.reset();
    return result;
}

int FindNext(TSearchRec &searchRec)
{
    return TakeNext(searchRec);
}

void FindClose(TSearchRec &searchRec)
{
    searchRec.FindHandle.reset();
}

// ---- Dates and attributes ------------------------------------------------------

int FileAge(const std::string &fileName)
{
    struct stat st;
    if (stat(MapPath(fileName).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return DosDate(st.st_mtime);
}

int FileGetDate(int handle)
{
    struct stat st;
    return fstat(handle, &st) == 0 ? DosDate(st.st_mtime) : -1;
}

namespace
{

// The host time of a DOS date, false for a date that names no real moment.
bool UnixTimeOf(int age, struct timespec &time)
{
    try {
        time.tv_sec = DateTimeToUnixTime(FileDateToDateTime(age));
        time.tv_nsec = 0;
        return true;
    } catch (const EConvertError &) {
        return false;
    }
}

} // namespace

int FileSetDate(int handle, int age)
{
    struct timespec times[2] = { { 0, UTIME_OMIT }, {} };
    if (!UnixTimeOf(age, times[1]))
        return EINVAL;
    return futimens(handle, times) == 0 ? 0 : errno;
}

int FileSetDate(const std::string &fileName, int age)
{
    struct timespec times[2] = { { 0, UTIME_OMIT }, {} };
    if (!UnixTimeOf(age, times[1]))
        return EINVAL;
    return utimensat(AT_FDCWD, MapPath(fileName).c_str(), times, 0) == 0 ? 0 : errno;
}

int FileGetAttr(const std::string &fileName)
{
    const std::string host = MapPath(fileName);
    struct stat st;
    return StatPath(host, st) ? AttributesOf(HostName(host), st) : -1;
}

// Only read-only can be kept: it clears every write bit, and clearing it
// gives the owner write access back. The other attributes have no home here.
int FileSetAttr(const std::string &fileName, int attr)
{
    const std::string host = MapPath(fileName);
    struct stat st;
    if (stat(host.c_str(), &st) != 0)
        return errno;
    const mode_t mode = st.st_mode & 07777;
    const mode_t wanted = (attr & faReadOnly) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    if (wanted == mode)
        return 0;
    return chmod(host.c_str(), wanted) == 0 ? 0 : errno;
}

int64_t FileSize(const std::string &fileName)
{
    struct stat st;
    if (stat(MapPath(fileName).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return st.st_size;
}

// ---- Handles -------------------------------------------------------------------

// A folder is not a file: the host would open it for reading, Windows does not.
int FileOpen(const std::string &fileName, uint16_t mode)
{
    int flags;
    switch (mode & 0x0003) {
    case fmOpenRead:
        flags = O_RDONLY;
        break;
    case fmOpenWrite:
        flags = O_WRONLY;
        break;
    case fmOpenReadWrite:
        flags = O_RDWR;
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    const int handle = open(MapPath(fileName).c_str(), flags | O_CLOEXEC);
    if (handle < 0)
        return -1;
    struct stat st;
    if (fstat(handle, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(handle);
        errno = EISDIR;
        return -1;
    }
    return handle;
}

int FileCreate(const std::string &fileName)
{
    return open(MapPath(fileName).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

namespace
{
// read and write may move fewer bytes than asked or be interrupted by a
// signal: step is called again for the rest until count is done, the end
// comes or an error stops it. What was moved before an error still counts.
template <class Step> int64_t TransferAll(int64_t count, Step step)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = step(done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? done : -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}
} // namespace

int64_t FileRead(int handle, void *buffer, int64_t count)
{
    return TransferAll(count,
        [&](int64_t done, size_t rest) { return read(handle, static_cast<char *>(buffer) + done, rest); });
}

int64_t FileWrite(int handle, const void *buffer, int64_t count)
{
    int64_t allowed = count;
    if (faultHooks.Fits)
        allowed = std::clamp<int64_t>(faultHooks.Fits(count), 0, count);
    const int64_t done = TransferAll(allowed, [&](int64_t done, size_t rest) {
        return write(handle, static_cast<const char *>(buffer) + done, rest);
    });
    if (done >= 0 && allowed < count) {
        errno = ENOSPC;
        return done > 0 ? done : -1;
    }
    return done;
}

int64_t FileSeek(int handle, int64_t offset, int origin)
{
    int whence;
    switch (origin) {
    case 0:
        whence = SEEK_SET;
        break;
    case 1:
        whence = SEEK_CUR;
        break;
    case 2:
        whence = SEEK_END;
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    return lseek(handle, offset, whence);
}

void FileClose(int handle)
{
    close(handle);
}

bool IsProgramImage(const void *head, int64_t count)
{
    const auto *b = static_cast<const unsigned char *>(head);
    const bool elf = count >= 4 && b[0] == 0x7f && b[1] == 'E' && b[2] == 'L' && b[3] == 'F';
    const bool script = count >= 2 && b[0] == '#' && b[1] == '!';
    return elf || script;
}

bool MarkProgramExecutable(const std::string &fileName)
{
    const std::string host = MapPath(fileName);
    unsigned char head[4] = {};
    FILE *file = std::fopen(host.c_str(), "rb");
    if (!file)
        return false;
    const size_t read = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (!IsProgramImage(head, static_cast<int64_t>(read)))
        return false;
    const mode_t mask = umask(0);
    umask(mask);
    return chmod(host.c_str(), 0777 & ~mask) == 0;
}
