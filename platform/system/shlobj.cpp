/*
 * Builds Windows shortcut files for the emulated machine. A TShellLink, handed out by
 * NewShellLinkObject with one reference, answers both IShellLinkA and IPersistFile. Its setters
 * store the target, arguments, working folder and hot key in a TLinkData. Save turns these with
 * LinkFileBytes into the binary shortcut layout, written little-endian through TBytes, and hands
 * the bytes to WriteFileAtomic for the host file mapped from the Windows name. Paths pass through
 * WindowsPath, so host paths become drive-letter paths, and the relative path, times and size come
 * from the target as it is at the moment of saving. QueryInterface, Save and each setter ask
 * ComFault under their own name first and return any failure it gives before touching state.
 */
#include "platform/system/shlobj.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/lasterror.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/system/atomicfile.h"
#include "platform/system/faults.h"
#include "platform/system/machine.h"

const CLSID CLSID_ShellLink { 0x00021401, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
const IID IID_IShellLinkA { 0x000214EE, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
const IID IID_IPersistFile { 0x0000010B, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };

namespace
{

// Upper bound for SetArguments, counted in UTF-16 code units as Store measures it; the path
// setters use MAX_PATH - 1 instead.
constexpr size_t MaxArguments = 32767;

// ---- The file format ---------------------------------------------------------------
//
// A shortcut file is a 76-byte header, then the optional parts its link flags
// announce, in this order: the target's ID list (not written here), the link
// information (volume and local base path of the target), the string data
// (each a 16-bit character count and that many UTF-16 characters, no
// terminator), and the extra data blocks, ended by a 32-bit zero.

constexpr uint32_t HasLinkInfo = 0x00000002;
// Only the flag bits that LinkFileBytes can set are named; each one announces an optional part
// that must then follow in the order the section comment gives.
constexpr uint32_t HasRelativePath = 0x00000008;
constexpr uint32_t HasWorkingDir = 0x00000010;
constexpr uint32_t HasArguments = 0x00000020;
constexpr uint32_t IsUnicode = 0x00000080;

// Values written into the fixed header and the volume ID: the target's attribute, how the target
// is shown, and the drive type.
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t SW_SHOWNORMAL = 1;
constexpr uint32_t DRIVE_REMOVABLE = 2;
constexpr uint32_t DRIVE_FIXED = 3;
// Link information flag saying that a volume ID and a local base path are present, the only kind
// of link information written here.
constexpr uint32_t VolumeIDAndLocalBasePath = 0x1;

// Byte builder for the file; every multi-byte value goes out low byte first, so U32(0x4C) appends
// 4C 00 00 00, and U64 writes its low 32 bits before its high ones.
class TBytes
{
public:
    void U16(uint32_t v)
    {
        bytes_ += static_cast<char>(v & 0xFF);
        bytes_ += static_cast<char>((v >> 8) & 0xFF);
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    // Binary GUID layout: the first three fields little-endian through U32 and U16, then the eight
    // Data4 bytes copied as they are.
    void Guid(const GUID &g)
    {
        U32(g.Data1);
        U16(g.Data2);
        U16(g.Data3);
        bytes_.append(reinterpret_cast<const char *>(g.Data4), 8);
    }
    void Raw(std::string_view s) { bytes_ += s; }
    void Wide(std::u16string_view s)
    {
        for (char16_t c : s)
            U16(c);
    }
    // Overwrites four bytes already written, for a size known only after its block is complete; at
    // + 3 must lie below Size(), as nothing here checks it.
    void PatchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    size_t Size() const { return bytes_.size(); }
    const std::string &Str() const { return bytes_; }

private:
    std::string bytes_;
};

// The ANSI form of a text for the file's ANSI fields: Windows-1252, with '?'
// for what it cannot show (the Unicode fields carry the exact text).
std::string ToAnsi(std::string_view text)
{
    // Entry i holds the code point that byte 0x80 + i stands for; a zero entry marks a byte with
    // no character and is skipped by the High[i] test, so a zero code point never matches it.
    static constexpr char16_t High[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
        0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
        0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };
    std::string out;
    // Utf8Next reads one code point and moves pos past it, so each code point yields exactly one
    // output byte.
    for (size_t pos = 0; pos < text.size();) {
        const char32_t cp = Utf8Next(text, pos);
        char c = '?';
        // Below 0x80 and from 0xA0 to 0xFF the code point and the byte are equal, so é (U+00E9)
        // becomes byte 0xE9; anything else is looked up in the table, and a code point in neither,
        // such as a CJK character, stays '?'.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
            c = static_cast<char>(cp);
        else
            for (int i = 0; i < 32; ++i)
                if (High[i] && High[i] == cp)
                    c = static_cast<char>(0x80 + i);
        out += c;
    }
    return out;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The Windows name of a target: '/' read as '\', and a host path named by
// the drive that holds it.
std::string WindowsPath(const std::string &path)
{
    // Only a path that starts with '/' counts as a host path. Drives A to Y are tried in order,
    // and the first whose folder is followed in the path by '/' gives the letter; with none, "Z:"
    // is put before the whole path. If C's folder is /srv/c, then /srv/c/win/x.exe becomes
    // C:\win\x.exe and /tmp/x becomes Z:\tmp\x.
    std::string result = path;
    if (!path.empty() && path.front() == '/') {
        result = "Z:" + path;
        for (char letter = 'A'; letter <= 'Y'; ++letter) {
            const std::string drive = Machine().DriveFolder(letter);
            if (path.size() > drive.size() && path.compare(0, drive.size(), drive) == 0
                && path[drive.size()] == '/') {
                result = std::string(1, letter) + ":" + path.substr(drive.size());
                break;
            }
        }
    }
    for (char &c : result)
        if (c == '/')
            c = '\\';
    return result;
}

// Splits on both separators and drops empty parts, so "\a\\b\" and "a/b" both give [a, b].
std::vector<std::string> Components(const std::string &path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (IsSeparator(c)) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// The target named from the link's own folder ("..\..\Program Files\x.exe",
// ".\x.exe"), or "" when the two are on different drives.
std::string RelativePath(const std::string &linkFile, const std::string &target)
{
    // Both names must begin with a drive letter and a colon, on the same drive compared without
    // case; a UNC or relative name gives "".
    if (linkFile.size() < 2 || target.size() < 2 || linkFile[1] != ':' || target[1] != ':'
        || !SameText(linkFile.substr(0, 1), target.substr(0, 1)))
        return "";
    std::vector<std::string> from = Components(linkFile.substr(2));
    if (!from.empty())
        from.pop_back(); // the link's own name
    const std::vector<std::string> to = Components(target.substr(2));
    size_t common = 0;
    // common + 1 < to.size() keeps the target's last component out of the shared prefix, so the
    // result always ends with the target's own name. For link C:\a\b\l.lnk and target C:\a\x.exe:
    // from = [a, b], to = [a, x.exe], common = 1, so the result is "..\x.exe".
    while (common < from.size() && common + 1 < to.size() && AnsiSameText(from[common], to[common]))
        ++common;
    std::string relative;
    for (size_t i = common; i < from.size(); ++i)
        relative += "..\\";
    // No step up means the target lies in the link's folder or below it: C:\a\l.lnk and C:\a\x.exe
    // give ".\x.exe".
    if (relative.empty())
        relative = ".\\";
    for (size_t i = common; i < to.size(); ++i)
        relative += to[i] + (i + 1 < to.size() ? "\\" : "");
    return relative;
}

// FILETIME count of 100 ns steps since 1601; a time before 1970 is written as 0. tv_sec = 1 and
// tv_nsec = 500 give UnixEpoch + 10000000 + 5.
uint64_t FileTime(const struct timespec &t)
{
    constexpr uint64_t UnixEpoch = 116444736000000000ull; // 1970-01-01 in 100 ns since 1601
    if (t.tv_sec < 0)
        return 0;
    return UnixEpoch + static_cast<uint64_t>(t.tv_sec) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
}

// Target and WorkingDirectory are held in the Windows form that WindowsPath gives; Arguments are
// kept as passed.
struct TLinkData {
    std::string Target; // Windows path
    std::string Arguments;
    std::string WorkingDirectory;
    uint16_t HotKey = 0;
};

// String data entry: the count is in UTF-16 code units, not bytes, and only its low 16 bits are
// written.
void StringData(TBytes &out, const std::string &text)
{
    const std::u16string wide = Utf8ToUtf16(text);
    out.U16(static_cast<uint32_t>(wide.size()));
    out.Wide(wide);
}

std::string LinkFileBytes(const TLinkData &link, const std::string &linkFile)
{
    // Computed against the Windows name of the link file, so it depends on where Save writes, not
    // on where the object was made.
    const std::string relative = link.Target.empty() ? "" : RelativePath(linkFile, link.Target);
    // A drive letter, a colon and a separator make a local path, the only kind that gets link
    // information.
    const bool local = link.Target.size() >= 3 && link.Target[1] == ':' && IsSeparator(link.Target[2]);

    struct stat st {
    };
    // A missing target still gives a file, with zero times and size and the archive attribute.
    const bool exists = !link.Target.empty() && ::stat(MapPath(link.Target).c_str(), &st) == 0;

    // IsUnicode is always set, so every string data entry is read as UTF-16.
    uint32_t flags = IsUnicode;
    if (local)
        flags |= HasLinkInfo;
    if (!relative.empty())
        flags |= HasRelativePath;
    if (!link.WorkingDirectory.empty())
        flags |= HasWorkingDir;
    if (!link.Arguments.empty())
        flags |= HasArguments;

    TBytes out;
    out.U32(0x4C);
    out.Guid(CLSID_ShellLink);
    out.U32(flags);
    // A folder target is marked as a directory; any other target that exists, or a missing one, is
    // marked archive.
    out.U32(exists && S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    out.U64(exists ? FileTime(st.st_ctim) : 0);
    out.U64(exists ? FileTime(st.st_atim) : 0);
    out.U64(exists ? FileTime(st.st_mtim) : 0);
    // Only a regular file's size goes in, cut to its low 32 bits.
    out.U32(exists && S_ISREG(st.st_mode) ? static_cast<uint32_t>(st.st_size & 0xFFFFFFFF) : 0);
    out.U32(0); // icon index
    out.U32(SW_SHOWNORMAL);
    out.U16(link.HotKey);
    // The last three fields are written as zero, which brings the header to the 76 bytes that its
    // first field announces.
    out.U16(0);
    out.U32(0);
    out.U32(0);

    if (local) {
        // Header of 0x24 bytes: the Unicode offsets follow the ANSI ones.
        const size_t start = out.Size();
        const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(link.Target[0])));
        const std::string ansiPath = ToAnsi(link.Target);
        // Four 32-bit fields and a single zero byte as the volume label; the 0x10 written below is
        // the label's offset inside the volume ID and points at that byte.
        const uint32_t volumeSize = 0x10 + 1; // fixed fields and an empty label
        const uint32_t volumeOffset = 0x24;
        const uint32_t pathOffset = volumeOffset + volumeSize;
        // For target C:\x: volumeOffset 36, pathOffset 53, suffixOffset 58 (four ANSI bytes and a
        // terminator), pathOffsetUnicode 59, suffixOffsetUnicode 69 (four UTF-16 units and a
        // terminator); the block ends at 71 bytes, the size patched in below.
        const uint32_t suffixOffset = pathOffset + static_cast<uint32_t>(ansiPath.size()) + 1;
        const uint32_t pathOffsetUnicode = suffixOffset + 1;
        const std::u16string widePath = Utf8ToUtf16(link.Target);
        const uint32_t suffixOffsetUnicode = pathOffsetUnicode + 2 * (static_cast<uint32_t>(widePath.size()) + 1);
        out.U32(0); // size, patched below
        out.U32(0x24);
        out.U32(VolumeIDAndLocalBasePath);
        out.U32(volumeOffset);
        out.U32(pathOffset);
        out.U32(0); // no network share
        out.U32(suffixOffset);
        out.U32(pathOffsetUnicode);
        out.U32(suffixOffsetUnicode);
        out.U32(volumeSize);
        out.U32(drive == 'A' || drive == 'B' ? DRIVE_REMOVABLE : DRIVE_FIXED);
        // Derived from the drive letter alone, so every link to one drive carries the same serial.
        out.U32(0x4F525600u + static_cast<uint32_t>(drive)); // the drive's serial number
        out.U32(0x10);
        out.Raw(std::string_view("\0", 1));
        out.Raw(ansiPath);
        out.Raw(std::string_view("\0\0", 2)); // the path's end and the empty suffix
        out.Wide(widePath);
        out.U16(0);
        out.U16(0); // empty Unicode suffix
        // The block's size is known only now, after both path forms and their suffixes have been
        // written.
        out.PatchU32(start, static_cast<uint32_t>(out.Size() - start));
    }
    // String data entries follow in the order the format fixes: relative path, working folder,
    // arguments; each one appears only if its flag was set above.
    if (flags & HasRelativePath)
        StringData(out, relative);
    if (flags & HasWorkingDir)
        StringData(out, link.WorkingDirectory);
    if (flags & HasArguments)
        StringData(out, link.Arguments);
    out.U32(0); // no extra data
    return out.Str();
}

// ---- The object ---------------------------------------------------------------------

class TShellLink final : public IShellLinkA, public IPersistFile
{
public:
    // A null out pointer gives E_POINTER before ComFault is asked. IUnknown answers the
    // IShellLinkA base, so every IUnknown request yields one pointer; each success adds a
    // reference that the caller must Release.
    HRESULT QueryInterface(const IID &iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (const HRESULT fault = ComFault("QueryInterface")) {
            *object = nullptr;
            return fault;
        }
        if (iid == IID_IUnknown || iid == IID_IShellLinkA)
            *object = static_cast<IShellLinkA *>(this);
        else if (iid == IID_IPersistFile)
            *object = static_cast<IPersistFile *>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // references_ is atomic, so AddRef and Release may come from different threads.
    uint32_t AddRef() override { return ++references_; }
    // The count returned is taken from the decrement itself, because after delete this the member
    // no longer exists.
    uint32_t Release() override
    {
        const uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    // A target longer than MAX_PATH - 1 UTF-16 units is refused with E_INVALIDARG and leaves the
    // old target.
    HRESULT SetPath(const char *file) override
    {
        return Store("SetPath", file, MAX_PATH - 1, link_.Target, true);
    }
    HRESULT SetArguments(const char *arguments) override
    {
        return Store("SetArguments", arguments, MaxArguments, link_.Arguments, false);
    }
    HRESULT SetWorkingDirectory(const char *folder) override
    {
        return Store("SetWorkingDirectory", folder, MAX_PATH - 1, link_.WorkingDirectory, true);
    }
    HRESULT SetHotkey(uint16_t hotKey) override
    {
        if (const HRESULT fault = ComFault("SetHotkey"))
            return fault;
        link_.HotKey = hotKey;
        return S_OK;
    }

    // The second argument is ignored. A host path is accepted as well, since the name goes through
    // WindowsPath before being mapped back for writing.
    HRESULT Save(const char16_t *fileName, bool) override
    {
        if (const HRESULT fault = ComFault("Save"))
            return fault;
        // A null or empty name is refused before any bytes are built.
        if (!fileName || !*fileName)
            return E_INVALIDARG;
        const std::string name = WindowsPath(Utf16ToUtf8(fileName));
        try {
            WriteFileAtomic(MapPath(name), LinkFileBytes(link_, name), name);
        } catch (const EInOutError &e) {
            // Only EInOutError is translated, from its errno value: a missing folder gives a Win32
            // path-not-found HRESULT, permission and read-only errors give E_ACCESSDENIED, a full
            // device gives a Win32 code HRESULT, and the rest E_FAIL; other exceptions leave Save.
            switch (e.ErrorCode) {
            case ENOENT:
            case ENOTDIR:
                return HResultFromWin32(ERROR_PATH_NOT_FOUND);
            case EACCES:
            case EPERM:
            case EROFS:
            case EISDIR:
                return E_ACCESSDENIED;
            case ENOSPC:
                return HResultFromWin32(112);
            default:
                return E_FAIL;
            }
        }
        return S_OK;
    }

private:
    // Shared body of the string setters; the checks run in this order (fault, null, length), and a
    // refusal leaves the field as it was.
    HRESULT Store(const char *method, const char *text, size_t limit, std::string &field, bool path)
    {
        if (const HRESULT fault = ComFault(method))
            return fault;
        if (!text)
            return E_INVALIDARG;
        const std::string value = text;
        // The limit counts UTF-16 code units, so a character outside the BMP counts two.
        if (Utf8ToUtf16(value).size() > limit)
            return E_INVALIDARG;
        // Paths are stored in Windows form, so LinkFileBytes can take the drive from their first
        // character.
        field = path ? WindowsPath(value) : value;
        return S_OK;
    }

    std::atomic<uint32_t> references_ { 1 };
    TLinkData link_;
};

} // namespace

// The returned pointer carries the object's single initial reference; the caller's Release deletes
// it.
IUnknown *NewShellLinkObject()
{
    return static_cast<IShellLinkA *>(new TShellLink);
}
