/*
 * Reads and edits INI files on the host, in UTF-8 or, when a UTF-16 byte order mark opens them, in
 * UTF-16 of either byte order. Every call loads the file afresh: Parse turns the bytes into lines
 * and records line break, mark and encoding, and Join writes them back the same way. Reads treat
 * an unreadable file as empty and return fallbacks. Every change runs through Change, which holds
 * an exclusive lock on the file's folder across load, edit and atomic write. Sections and keys
 * match regardless of case and surrounding blanks, and the first match wins.
 */
#include "platform/system/inifiles.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/system/atomicfile.h"
#include "platform/system/machine.h"

namespace
{

enum class TIniEncoding { Utf8, Utf16Le, Utf16Be };

struct TIniLines {
    std::vector<std::string> Lines;
    // CRLF stays for new and empty files; Parse switches to "\n" only for text that has no "\r\n"
    // at all.
    std::string LineBreak = "\r\n";
    bool ByteOrderMark = false; // kept as the file had it
    TIniEncoding Encoding = TIniEncoding::Utf8; // UTF-16 files are known by their mark
};

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeBom = "\xFF\xFE";
constexpr std::string_view Utf16BeBom = "\xFE\xFF";

std::string FromUtf16(std::string_view bytes, bool bigEndian)
{
    // An odd trailing byte is dropped by the halving.
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
        // Little-endian bytes 41 00 give b << 8 | a = 0x0041.
        units[i] = static_cast<char16_t>(bigEndian ? a << 8 | b : b << 8 | a);
    }
    return Utf16ToUtf8(units);
}

std::string ToUtf16(std::string_view text, bool bigEndian)
{
    // The mark is always written, so the next Parse recognises the file as UTF-16 again.
    std::string bytes(bigEndian ? Utf16BeBom : Utf16LeBom);
    for (const char16_t unit : Utf8ToUtf16(text)) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

std::string TrimBlanks(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    // A trailing '\r' is trimmed too, but a leading one is not.
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return std::string(s.substr(a, b - a));
}

// The section named by a line, or false when the line starts no section.
bool SectionName(const std::string &line, std::string &name)
{
    const std::string t = TrimBlanks(line);
    if (t.empty() || t.front() != '[')
        return false;
    const size_t close = t.find(']');
    // Without ']' the rest of the line is the name: "[abc" gives "abc", and "[ a ] x" gives "a".
    name = TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

bool KeyLine(const std::string &line, std::string &key, std::string &value)
{
    const std::string t = TrimBlanks(line);
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = TrimBlanks(t.substr(0, eq));
    value = TrimBlanks(t.substr(eq + 1));
    // Only a matching pair is stripped: "'x'" gives x, while a lone quote character stays as it
    // is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

TIniLines Parse(const std::string &bytes)
{
    TIniLines ini;
    std::string decoded;
    if (bytes.starts_with(Utf16LeBom) || bytes.starts_with(Utf16BeBom)) {
        ini.Encoding = bytes.starts_with(Utf16BeBom) ? TIniEncoding::Utf16Be : TIniEncoding::Utf16Le;
        decoded = FromUtf16(std::string_view(bytes).substr(2), ini.Encoding == TIniEncoding::Utf16Be);
    }
    const std::string &text = ini.Encoding == TIniEncoding::Utf8 ? bytes : decoded;
    // One "\r\n" anywhere makes the whole file use CRLF.
    if (!text.empty() && text.find("\r\n") == std::string::npos)
        ini.LineBreak = "\n";
    size_t start = 0;
    if (text.starts_with(Utf8Bom)) {
        ini.ByteOrderMark = true;
        start = Utf8Bom.size();
    }
    // "a\nb" gives lines "a" and "b", and "a\n" gives just "a"; Join adds a break after every
    // line, so a file without a final break gains one.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ini.Lines.push_back(std::move(line));
        start = end + 1;
    }
    return ini;
}

std::string Join(const TIniLines &ini)
{
    std::string out = ini.ByteOrderMark ? std::string(Utf8Bom) : std::string();
    for (const std::string &line : ini.Lines)
        out += line + ini.LineBreak;
    return ini.Encoding == TIniEncoding::Utf8 ? out : ToUtf16(out, ini.Encoding == TIniEncoding::Utf16Be);
}

// [first, last) lines of the first section named section; first is the
// header line. False when there is none.
bool FindSection(const TIniLines &ini, const std::string &section, size_t &first, size_t &last)
{
    // Names in the file are read without their surrounding blanks; so is the one asked for.
    const std::string wanted = TrimBlanks(section);
    std::string name;
    // A section runs from its header to the next header or the end of the file, so its comments
    // and trailing blank lines belong to it.
    for (size_t i = 0; i < ini.Lines.size(); ++i)
        if (SectionName(ini.Lines[i], name) && AnsiSameText(name, wanted)) {
            first = i;
            last = i + 1;
            while (last < ini.Lines.size() && !SectionName(ini.Lines[last], name))
                ++last;
            return true;
        }
    return false;
}

std::string FolderOf(const std::string &host)
{
    // "/etc/x.ini" gives "/etc", "/x.ini" gives "/", and "x.ini" gives ".".
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : host.substr(0, slash);
}

// A file that does not exist reads as empty; one that exists but cannot be
// read raises EInOutError, so that a write never replaces what it could not see.
TIniLines Load(const std::string &host)
{
    // Only existence is checked here; any read failure after this point still raises.
    if (::access(host.c_str(), F_OK) != 0)
        return {};
    return Parse(ReadWholeFile(host));
}

TIniLines LoadForReading(const std::string &host)
{
    try {
        return Load(host);
    } catch (const EInOutError &) {
        // For readers an unreadable file is empty, so every read returns its fallback.
        return {};
    }
}

bool HasLineBreak(const std::string &s)
{
    // A CR or LF inside a name or value would split it into extra lines on reload.
    return s.find_first_of("\r\n") != std::string::npos;
}

} // namespace

TIniFile::TIniFile(const std::string &fileName)
    : fileName_(fileName)
{
}

TIniFile::~TIniFile() = default;

const std::string &TIniFile::FileName() const
{
    return fileName_;
}

namespace
{

// Runs change over the file's lines under an exclusive lock on its folder and
// saves them when it answers true.
void Change(const std::string &fileName, const std::function<bool(TIniLines &)> &change)
{
    // The lock is on the folder, not the file, so every change to any INI file in one folder is
    // serialised, and closing dir releases it.
    const std::string host = Machine().HostPath(fileName);
    const int dir = ::open(FolderOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::flock(dir, LOCK_EX) != 0) {
        if (dir >= 0)
            ::close(dir);
        throw EIniFileException(Format("Unable to write to %s", fileName));
    }
    try {
        TIniLines ini = Load(host);
        // When change answers false nothing is written and the file's bytes stay as they were.
        if (change(ini))
            WriteFileAtomic(host, Join(ini));
    } catch (const EInOutError &) {
        ::close(dir);
        throw EIniFileException(Format("Unable to write to %s", fileName));
    } catch (...) {
        ::close(dir);
        throw;
    }
    ::close(dir);
}

// Fills strings with the keys of section, each as "key=value" when withValues.
void ListSection(const std::string &fileName, const std::string &section, TStrings &strings, bool withValues)
{
    // Cleared even when the file or section is missing, so the caller always gets only this
    // section's keys.
    strings.Clear();
    const TIniLines ini = LoadForReading(Machine().HostPath(fileName));
    size_t first, last;
    if (!FindSection(ini, section, first, last))
        return;
    std::string key, value;
    // Duplicate keys are each listed.
    for (size_t i = first + 1; i < last; ++i)
        if (KeyLine(ini.Lines[i], key, value))
            strings.Add(withValues ? key + "=" + value : key);
}

} // namespace

std::string TIniFile::ReadString(
    const std::string &section, const std::string &ident, const std::string &fallback) const
{
    const TIniLines ini = LoadForReading(Machine().HostPath(fileName_));
    size_t first, last;
    if (!FindSection(ini, section, first, last))
        return fallback;
    std::string key, value;
    for (size_t i = first + 1; i < last; ++i)
        if (KeyLine(ini.Lines[i], key, value) && AnsiSameText(key, TrimBlanks(ident)))
            return value;
    return fallback;
}

void TIniFile::WriteString(const std::string &section, const std::string &ident, const std::string &value)
{
    // A section with "]" or a key read as a section or a comment could never be read back.
    const std::string key = TrimBlanks(ident);
    // For example, ident "a=b" would read back as key "a" with the rest of the line in its value.
    if (HasLineBreak(section) || HasLineBreak(ident) || HasLineBreak(value) || key.empty()
        || ident.find('=') != std::string::npos || section.find(']') != std::string::npos || key.front() == '['
        || key.front() == ';')
        throw EIniFileException(Format("Unable to write to %s", fileName_));
    Change(fileName_, [&](TIniLines &ini) {
        // The ident is written untrimmed and value as given, but reads trim it: " x " reads back
        // as "x".
        const std::string line = ident + "=" + value;
        size_t first, last;
        if (!FindSection(ini, section, first, last)) {
            // A new section goes at the end, with a blank line before it unless the last line is
            // already blank.
            if (!ini.Lines.empty() && !TrimBlanks(ini.Lines.back()).empty())
                ini.Lines.push_back("");
            ini.Lines.push_back("[" + section + "]");
            ini.Lines.push_back(line);
            return true;
        }
        std::string key, old;
        for (size_t i = first + 1; i < last; ++i)
            if (KeyLine(ini.Lines[i], key, old) && AnsiSameText(key, TrimBlanks(ident))) {
                // Only the first match is rewritten, and the whole line is replaced.
                ini.Lines[i] = line;
                return true;
            }
        size_t at = last;
        // The new key goes after the section's last non-blank line: for [S], a=1, "", [T] it is
        // inserted at index 2, keeping the blank line before [T].
        while (at > first + 1 && TrimBlanks(ini.Lines[at - 1]).empty())
            --at;
        ini.Lines.insert(ini.Lines.begin() + static_cast<long>(at), line);
        return true;
    });
}

int TIniFile::ReadInteger(const std::string &section, const std::string &ident, int fallback) const
{
    std::string text = ReadString(section, ident, "");
    // Size above 2 leaves a bare "0x" alone; "0x1F" reaches StrToIntDef as "$1F".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = "$" + text.substr(2);
    return StrToIntDef(text, fallback);
}

void TIniFile::WriteInteger(const std::string &section, const std::string &ident, int value)
{
    WriteString(section, ident, IntToStr(value));
}

bool TIniFile::ReadBool(const std::string &section, const std::string &ident, bool fallback) const
{
    // Any nonzero integer reads as true; the fallback goes in as 1 or 0.
    return ReadInteger(section, ident, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string &section, const std::string &ident, bool value)
{
    // Written as "1" or "0", which ReadBool reads back.
    WriteString(section, ident, value ? "1" : "0");
}

void TIniFile::ReadSection(const std::string &section, TStrings &strings) const
{
    ListSection(fileName_, section, strings, false);
}

void TIniFile::ReadSectionValues(const std::string &section, TStrings &strings) const
{
    ListSection(fileName_, section, strings, true);
}

void TIniFile::EraseSection(const std::string &section)
{
    Change(fileName_, [&](TIniLines &ini) {
        size_t first, last;
        if (!FindSection(ini, section, first, last))
            return false;
        // Removes the header together with every line up to the next header, comments and blank
        // lines included.
        ini.Lines.erase(
            ini.Lines.begin() + static_cast<long>(first), ini.Lines.begin() + static_cast<long>(last));
        return true;
    });
}

void TIniFile::DeleteKey(const std::string &section, const std::string &ident)
{
    Change(fileName_, [&](TIniLines &ini) {
        size_t first, last;
        if (!FindSection(ini, section, first, last))
            return false;
        std::string key, value;
        for (size_t i = first + 1; i < last; ++i)
            if (KeyLine(ini.Lines[i], key, value) && AnsiSameText(key, TrimBlanks(ident))) {
                // Only the first matching key line is removed.
                ini.Lines.erase(ini.Lines.begin() + static_cast<long>(i));
                return true;
            }
        return false;
    });
}

// Nothing to do: Change has already saved each write.
void TIniFile::UpdateFile() { }
