/*
 * Checks TIniFile against real files on a per-test machine. Each test opens a machine root named
 * after itself under WINROOT, writes a file's exact bytes with Put, drives TIniFile through a
 * Windows-style name, and compares the bytes Get reads back. Put and Get go through MapPath, so
 * they touch the same host file the class reads and writes. The cases cover look-ups without
 * regard to case or blanks, edits that keep the rest of the file, byte order marks and UTF-16,
 * owner and ACL kept on write, and refused writes that lose nothing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/strings.h"
#include "platform/system/inifiles.h"
#include "platform/system/machine.h"

namespace
{

class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // WINROOT must be set, since a std::string built from a null pointer is undefined; the
        // per-test folder keeps one test's files from being seen by another.
        OpenMachine(std::string(std::getenv("WINROOT")) + "/ini-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    static void Put(const std::string &file, const std::string &text)
    {
        // The bytes go out unchanged on this host, so "\r\n" and a byte order mark reach the file
        // exactly as given.
        std::ofstream(MapPath(file)) << text;
    }
    static std::string Get(const std::string &file)
    {
        // Reading through rdbuf copies the whole file byte for byte, so comparisons see carriage
        // returns and marks as they are.
        std::ifstream in(MapPath(file));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(IniFileTest, ReadsAsTheProfileCallsDo)
{
    // The file is written under a name that differs in case from the one opened, and it holds
    // blanks around a key and its value, two keys equal but for case, a quoted value, a hex
    // number, and a line without '='.
    Put("C:\\WINDOWS\\test.ini",
        "; comment\r\n"
        "[Rename]\r\n"
        "  NUL = C:\\temp\\a.tmp  \r\n"
        "nul=C:\\temp\\second.tmp\r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Hex=0x1F\r\n"
        "NoEquals\r\n"
        "[Other]\r\n"
        "NUL=other\r\n");
    TIniFile ini("c:\\windows\\TEST.INI");
    EXPECT_EQ(ini.ReadString("rename", "Nul", "-"), "C:\\temp\\a.tmp"); // the first of equal keys
    EXPECT_EQ(ini.ReadString("Rename", "Quoted", "-"), "  spaced  ");
    // "0x1F" reads as 31, so a hex prefix is accepted.
    EXPECT_EQ(ini.ReadInteger("Rename", "Hex", 0), 31);
    // A value that is not a number gives back the default, here 5.
    EXPECT_EQ(ini.ReadInteger("Rename", "Quoted", 5), 5);
    EXPECT_TRUE(ini.ReadBool("Rename", "Missing", true));
    EXPECT_EQ(ini.ReadString("Missing", "NUL", "fallback"), "fallback");
    TStringList list;
    ini.ReadSection("RENAME", list);
    // Both spellings of the repeated key are listed, in file order, and the line without '=' is
    // not a key; Text ends each entry with "\r\n".
    EXPECT_EQ(list.Text(), "NUL\r\nnul\r\nQuoted\r\nHex\r\n");
    // Reusing the list shows that ReadSectionValues replaces its contents rather than adding to
    // them.
    ini.ReadSectionValues("Other", list);
    EXPECT_EQ(list.Text(), "NUL=other\r\n");
}

TEST_F(IniFileTest, WritesKeepEverythingElse)
{
    Put("C:\\site.URL", "; keep me\n[InternetShortcut]\nURL=http://old\n\n[Other]\nA=1\n");
    TIniFile ini("C:\\site.URL");
    // The rewritten line takes the caller's spelling "url", a new key goes after the section's
    // last key and before its blank line, and a new section goes at the end after a blank line,
    // all with the file's "\n" breaks.
    ini.WriteString("internetshortcut", "url", "http://www.orvex.example/");
    ini.WriteString("InternetShortcut", "IconIndex", "0");
    ini.WriteInteger("New", "Count", 3);
    EXPECT_EQ(Get("C:\\site.URL"),
        "; keep me\n[InternetShortcut]\nurl=http://www.orvex.example/\nIconIndex=0\n\n"
        "[Other]\nA=1\n\n[New]\nCount=3\n");
    ini.DeleteKey("OTHER", "a");
    // Erasing a section removes its header, its keys and the blank line that followed it, and
    // leaves the comment above it.
    ini.EraseSection("internetshortcut");
    EXPECT_EQ(Get("C:\\site.URL"), "; keep me\n[Other]\n\n[New]\nCount=3\n");
}

TEST_F(IniFileTest, NamesWithBlanksAroundThemAreTheNamesWithout)
{
    // The file's names are read trimmed; a name asked for with blanks around
    // it is the same name, so what is written under it reads back and is
    // written once, not as a new section each time.
    Put("C:\\blanks.ini", "[ Setup ]\n  Title = ORVEX\n");
    TIniFile ini("C:\\blanks.ini");
    EXPECT_EQ(ini.ReadString(" Setup ", " Title ", "-"), "ORVEX");
    ini.WriteString("Setup ", "Title ", "Tabulo");
    ini.WriteString(" Other", " Key", "1");
    ini.WriteString(" Other", " Key", "2");
    EXPECT_EQ(ini.ReadString("Other ", "Key", "-"), "2");
    EXPECT_EQ(ini.ReadString("Setup", "Title", "-"), "Tabulo");
    // The rewritten line loses the file's leading blanks but keeps the blank before '=', while the
    // new section and key keep the blanks the caller gave.
    EXPECT_EQ(Get("C:\\blanks.ini"), "[ Setup ]\nTitle =Tabulo\n\n[ Other]\n Key=2\n");
}

TEST_F(IniFileTest, AByteOrderMarkIsReadPastAndKept)
{
    // The mark sits before the first header, yet [S] is still found, and the write leaves the mark
    // at the start of the file.
    Put("C:\\bom.ini", "\xEF\xBB\xBF[S]\nA=1\n");
    TIniFile ini("C:\\bom.ini");
    EXPECT_EQ(ini.ReadString("S", "A", ""), "1");
    ini.WriteString("S", "B", "2");
    EXPECT_EQ(Get("C:\\bom.ini"), "\xEF\xBB\xBF[S]\nA=1\nB=2\n");
}

// A UTF-16 file (known by its byte order mark) is read as text and written
// back in UTF-16, in the byte order it had.
TEST_F(IniFileTest, AUtf16FileIsReadAndWrittenInUtf16)
{
    // Builds the mark, then two bytes for each UTF-16 unit; for example 'A' (0x0041) gives 41 00
    // in little-endian order and 00 41 in big-endian order.
    const auto utf16 = [](const std::u16string &text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xff);
            bytes += bigEndian ? high : low;
            bytes += bigEndian ? low : high;
        }
        return bytes;
    };
    for (const bool bigEndian : { false, true }) {
        Put("C:\\wide.ini", utf16(u"[Año]\r\nNombre=Peña\r\n", bigEndian));
        TIniFile ini("C:\\wide.ini");
        // The narrow strings are UTF-8, so the class reads UTF-16 in and hands UTF-8 out.
        EXPECT_EQ(ini.ReadString("Año", "Nombre", "-"), "Peña");
        TStringList keys;
        ini.ReadSection("Año", keys);
        EXPECT_EQ(keys.Text(), "Nombre\r\n");
        ini.WriteString("Año", "Ciudad", "Málaga");
        ini.WriteString("Otra", "Clave", "1");
        // The whole file is expected in the same byte order with its mark, with "\r\n" kept and
        // the new section after a blank line.
        EXPECT_EQ(Get("C:\\wide.ini"),
            utf16(u"[Año]\r\nNombre=Peña\r\nCiudad=Málaga\r\n\r\n[Otra]\r\nClave=1\r\n", bigEndian));
    }
}

// A setting written to another user's file leaves it that user's, with its
// ACL and attributes; one the writer may not replace is written in place.
TEST_F(IniFileTest, AWriteKeepsTheFilesOwnerAclAndAttributes)
{
    // chown, setfacl and the child's change of user all need the superuser.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser, to play other users";
    Put("C:\\shared.ini", "[S]\r\nA=1\r\n");
    const std::string host = MapPath("C:\\shared.ini");
    // The file then belongs to another user and group, so the writer is not its owner.
    ASSERT_EQ(chown(host.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(host.c_str(), 0640), 0);
    ASSERT_EQ(std::system(("setfacl -m u:1003:rw '" + host + "'").c_str()), 0) << "setfacl (package acl) missing";
    ASSERT_EQ(setxattr(host.c_str(), "user.origin", "kept", 4, 0), 0);
    // Gives "none" when the attribute is absent, so an ACL lost in the write compares unequal to
    // the one saved before it.
    const auto attribute = [&host](const char *name) {
        char value[512];
        const ssize_t n = getxattr(host.c_str(), name, value, sizeof value);
        return n < 0 ? std::string("none") : std::string(value, static_cast<size_t>(n));
    };
    const std::string acl = attribute("system.posix_acl_access");
    struct stat before {};
    ASSERT_EQ(stat(host.c_str(), &before), 0);

    // The object is a temporary that is used for one write; owner, group, mode, ACL and the user
    // attribute must all come through it unchanged.
    TIniFile("C:\\shared.ini").WriteString("S", "B", "2");
    struct stat after {};
    ASSERT_EQ(stat(host.c_str(), &after), 0);
    EXPECT_EQ(Get("C:\\shared.ini"), "[S]\r\nA=1\r\nB=2\r\n");
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(attribute("system.posix_acl_access"), acl);
    EXPECT_EQ(attribute("user.origin"), "kept");

    // The user the ACL names writes it too, from a child that is that user;
    // the folder is not the user's to write.
    chmod(std::getenv("WINROOT"), 0711);
    // The fork lets only the child give up the superuser, while the parent keeps checking.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups and gid are dropped before the uid, because a process that has left the superuser
        // can no longer change its gid; exit code 3 marks a failed drop.
        if (setgroups(0, nullptr) != 0 || setresgid(1003, 1003, 1003) != 0 || setresuid(1003, 1003, 1003) != 0)
            _exit(3);
        // Points HOME nowhere, so nothing the child does can resolve into the superuser's home
        // folder.
        setenv("HOME", "/nonexistent", 1);
        try {
            TIniFile("C:\\shared.ini").WriteString("S", "C", "3");
        } catch (const Exception &e) {
            std::fprintf(stderr, "%s\n", e.Message().c_str());
            // _exit ends the child without running the parent's exit handlers or test teardown;
            // the message goes to stderr for the log.
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only a normal exit with status 0 means the child's write went through.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Get("C:\\shared.ini"), "[S]\r\nA=1\r\nB=2\r\nC=3\r\n");
    ASSERT_EQ(stat(host.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(attribute("system.posix_acl_access"), acl);
}

TEST_F(IniFileTest, ANewFileIsCreatedWithWindowsLineBreaks)
{
    // A file that does not exist yet is created on the first write, with Windows line breaks.
    TIniFile ini("C:\\Program Files\\new.url");
    ini.WriteString("InternetShortcut", "URL", "ftp://files.example/");
    EXPECT_EQ(Get("C:\\Program Files\\new.url"), "[InternetShortcut]\r\nURL=ftp://files.example/\r\n");
}

TEST_F(IniFileTest, BadWritesAreRefusedAndLoseNothing)
{
    Put("C:\\keep.ini", "[S]\nA=1\n");
    TIniFile ini("C:\\keep.ini");
    struct Bad {
        const char *section, *ident, *value;
    };
    // Each could never be read back as written.
    for (const Bad &bad : { Bad { "S", "B", "two\nlines" }, Bad { "S", "", "x" }, Bad { "S", "a=b", "x" },
             Bad { "a]b", "A", "x" }, Bad { "S]", "A", "x" }, Bad { "S", "[T]", "x" }, Bad { "S", " ;note", "x" } }) {
        try {
            // Each case would change the file's meaning: a newline splits the line, an empty name
            // or one holding '=' can't be matched, ']' ends a header, "[T]" reads as a header and
            // " ;note" reads as a comment once trimmed.
            ini.WriteString(bad.section, bad.ident, bad.value);
            ADD_FAILURE() << "accepted [" << bad.section << "] " << bad.ident;
        } catch (const EIniFileException &e) {
            // The message names the file as the caller gave it, not its host path.
            EXPECT_EQ(e.Message(), "Unable to write to C:\\keep.ini");
        }
    }
    // A folder with a file's name must make the write throw and must still be a folder afterwards.
    std::filesystem::create_directories(MapPath("C:\\folder.ini")); // exists, but cannot be read as a file
    EXPECT_THROW(TIniFile("C:\\folder.ini").WriteString("S", "A", "1"), EIniFileException);
    EXPECT_TRUE(std::filesystem::is_directory(MapPath("C:\\folder.ini")));
    // Constructing the object for a missing folder does not throw; only the write does.
    TIniFile nowhere("C:\\No such folder\\x.ini");
    EXPECT_THROW(nowhere.WriteString("S", "A", "1"), EIniFileException);
    // After every refused write the original bytes are unchanged.
    EXPECT_EQ(Get("C:\\keep.ini"), "[S]\nA=1\n");
}

} // namespace
