/*
 * Tests the registry file format: TRegKeyNode trees built in code or parsed by ParseRegFile are
 * written by WriteRegFile as registry editor version 5.00 text and read back. A round trip must
 * give the same types and bytes, and writing what was read must give the same text again. Damaged
 * files are refused with an ERegistryException naming the file and line. Key depth is capped at
 * MaxKeyDepth (512 in the messages) and names at 255 characters, on both the reading and the
 * writing side. Very deep trees are checked on a small thread stack, and names compare without
 * case while bytes that are not UTF-8 compare by value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <pthread.h>

#include "platform/system/regformat.h"

namespace
{

// Name "" is the default value, written as '@'; Data holds the raw bytes that the value keeps.
struct RoundTripCase {
    const char *Name;
    uint32_t Type;
    std::string Data;
    const char *Line; // the value line the writer gives
};

class RegFileRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(RegFileRoundTrip, WritesTheEditorsLineAndReadsItBack)
{
    const RoundTripCase &c = GetParam();
    TRegKeyNode root;
    root.Name = "HKEY_LOCAL_MACHINE";
    // AddSubKey returns the child by reference, so one chained expression builds Software\Test
    // under the hive.
    root.AddSubKey("Software").AddSubKey("Test").SetValue(c.Name, c.Type, c.Data);

    const std::string text = WriteRegFile(root, "HKEY_LOCAL_MACHINE");
    // The hive itself holds no values, so only the key with the value gets a section, followed by
    // one blank line.
    EXPECT_EQ(text,
        std::string("Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Test]\n")
            + c.Line + "\n\n");

    auto back = ParseRegFile(text, "test.reg", "HKEY_LOCAL_MACHINE");
    // The look-up uses other cases than the ones written, so reading back finds keys without
    // regard to case.
    const TRegValue *value = back->SubKey("SOFTWARE")->SubKey("test")->Value(c.Name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Type, c.Type);
    EXPECT_EQ(value->Data, c.Data);
}

// Strings that plain quotes can't carry go out as UTF-16LE hex with a two-byte terminator; for
// example "a\nb" gives 61,00,0a,00,62,00 and then 00,00. A DWORD's four little-endian bytes
// 1f,00,00,00 print as 0000001f. Long hex lines break after a comma with a backslash, and the next
// line is indented two spaces. A byte that is not UTF-8, such as 0xff, becomes the unit 0xDCFF,
// written low byte first as ff,dc.
INSTANTIATE_TEST_SUITE_P(Values, RegFileRoundTrip,
    ::testing::Values(
        RoundTripCase { "Path", REG_SZ, "C:\\Program Files\\ORVEX", R"("Path"="C:\\Program Files\\ORVEX")" },
        RoundTripCase { "", REG_SZ, "default", R"(@="default")" },
        RoundTripCase { "Quote \"q\"", REG_SZ, "say \"hi\"", R"("Quote \"q\""="say \"hi\"")" },
        RoundTripCase { "Empty", REG_SZ, "", R"("Empty"="")" },
        RoundTripCase { "Año", REG_SZ, "Instalación", R"("Año"="Instalación")" },
        RoundTripCase { "Lines", REG_SZ, "a\nb", R"("Lines"=hex(1):61,00,0a,00,62,00,00,00)" },
        RoundTripCase { "Size", REG_DWORD, std::string("\x1f\0\0\0", 4), R"("Size"=dword:0000001f)" },
        RoundTripCase { "Max", REG_DWORD, std::string("\xff\xff\xff\xff", 4), R"("Max"=dword:ffffffff)" },
        RoundTripCase { "Date", REG_BINARY, std::string("\x00\x80\x1b\x40", 4), R"("Date"=hex:00,80,1b,40)" },
        RoundTripCase { "None", REG_BINARY, "", R"("None"=hex:)" },
        RoundTripCase { "Expand", REG_EXPAND_SZ, "%SystemRoot%",
            R"("Expand"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,\
  74,00,25,00,00,00)" },
        RoundTripCase { "Multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6),
            R"("Multi"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00)" },
        RoundTripCase { "Wide", REG_SZ, "\xF0\x9F\x98\x80\x01", R"("Wide"=hex(1):3d,d8,00,de,01,00,00,00)" },
        // Every byte of a string comes back: zeros inside it, and bytes that
        // are no UTF-8 (kept as U+DC00 + byte), beside the character U+FFFD.
        RoundTripCase { "Nul", REG_SZ, std::string("a\0b", 3), R"("Nul"=hex(1):61,00,00,00,62,00,00,00)" },
        RoundTripCase {
            "EndsInNul", REG_SZ, std::string("ab\0", 3), R"("EndsInNul"=hex(1):61,00,62,00,00,00,00,00)" },
        RoundTripCase { "Stray", REG_SZ, "a\x01\xff", R"("Stray"=hex(1):61,00,01,00,ff,dc,00,00)" },
        RoundTripCase { "NoUtf8", REG_SZ, "\xc3(\xef\xbf\xbd", R"("NoUtf8"=hex(1):c3,dc,28,00,fd,ff,00,00)" },
        RoundTripCase { "CutShort", REG_EXPAND_SZ, "%x\xe2\x82",
            R"("CutShort"=hex(2):25,00,78,00,e2,dc,82,dc,00,00)" },
        RoundTripCase { "EncodedSurrogate", REG_SZ, "\xed\xb2\x80",
            R"("EncodedSurrogate"=hex(1):ed,dc,b2,dc,80,dc,00,00)" },
        RoundTripCase {
            "Q", REG_QWORD, std::string("\1\2\3\4\5\6\7\x08", 8), R"("Q"=hex(b):01,02,03,04,05,06,07,08)" },
        RoundTripCase { "Long", REG_BINARY, std::string(30, '\xab'),
            R"("Long"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\
  ab,ab,ab,ab,ab,ab,ab,ab)" }),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(RegFile, KeysAreListedInNameOrderWithoutRegardToCase)
{
    TRegKeyNode root;
    root.AddSubKey("beta");
    root.AddSubKey("Alpha");
    root.AddSubKey("GAMMA");
    // Adding a name that differs only in case returns the existing node, whose spelling stays the
    // one given first.
    EXPECT_EQ(&root.AddSubKey("ALPHA"), root.SubKey("alpha"));
    std::string names;
    // SubKeys is ordered by name without case and holds each node through a pointer.
    for (const auto &[name, key] : root.SubKeys)
        names += key->Name + " ";
    EXPECT_EQ(names, "Alpha beta GAMMA ");
}

TEST(RegFile, EmptyKeysAndCommentsAndContinuedHexAreRead)
{
    // The reader accepts a UTF-8 mark, "\r\n" breaks, comment lines, a hive named in lower case,
    // and hex continued with a trailing backslash onto an indented line; a key with no values is
    // still made.
    const std::string text = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "; a comment\r\n"
                             "[HKEY_CURRENT_USER\\Empty]\r\n"
                             "\r\n"
                             "[hkey_current_user\\Data]\r\n"
                             "\"Bin\"=hex:01,02,\\\r\n"
                             "    03\r\n"
                             "\"Bin\"=hex:04\r\n";
    auto root = ParseRegFile(text, "u.reg", "HKEY_CURRENT_USER");
    ASSERT_NE(root->SubKey("empty"), nullptr);
    const TRegValue *bin = root->SubKey("DATA")->Value("bin");
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(bin->Data, "\x04"); // a later line for the same name wins
}

struct DamagedCase {
    const char *Name;
    std::string Text;
    const char *Message;
};

class RegFileDamaged : public ::testing::TestWithParam<DamagedCase>
{
};

TEST_P(RegFileDamaged, IsRefusedNamingFileAndLine)
{
    const DamagedCase &c = GetParam();
    // Every case must throw; returning normally is a failure.
    try {
        ParseRegFile(c.Text, "/root/HKLM.reg", "HKEY_LOCAL_MACHINE");
        FAIL() << "accepted";
    } catch (const ERegistryException &e) {
        EXPECT_EQ(e.Message(), c.Message);
    }
}

const std::string H = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\K]\n";

// Dwords take at most eight hex digits, strings allow only certain escapes (so \W and \n are
// refused), a doubled backslash makes an empty key name, a trailing backslash on the last line has
// nothing to continue into, UTF-16 data needs an even byte count, and "-" is refused as data.
INSTANTIATE_TEST_SUITE_P(Files, RegFileDamaged,
    ::testing::Values(
        // the old editor's header
        DamagedCase { "OldHeader", "REGEDIT4\n",
            "Damaged registry file /root/HKLM.reg, line 1: the first line is not \"Windows Registry Editor "
            "Version 5.00\"" },
        DamagedCase { "EmptyFile", "",
            "Damaged registry file /root/HKLM.reg, line 1: the first line is not \"Windows "
            "Registry Editor Version 5.00\"" },
        DamagedCase { "UnterminatedSection", H + "[HKEY_LOCAL_MACHINE\\Software\n",
            "Damaged registry file /root/HKLM.reg, line 4: unterminated key name" },
        DamagedCase { "KeyOfAnotherHive", H + "[HKEY_CURRENT_USER\\Software]\n",
            "Damaged registry file /root/HKLM.reg, line 4: key \"HKEY_CURRENT_USER\\Software\" is not below "
            "HKEY_LOCAL_MACHINE" },
        DamagedCase { "EmptyKeyName", H + "[HKEY_LOCAL_MACHINE\\A\\\\B]\n",
            "Damaged registry file /root/HKLM.reg, line 4: empty key name in "
            "\"HKEY_LOCAL_MACHINE\\A\\\\B\"" },
        DamagedCase { "BadDword", H + "\"N\"=dword:12g\n",
            "Damaged registry file /root/HKLM.reg, line 4: bad dword \"12g\"" },
        DamagedCase { "LongDword", H + "\"N\"=dword:123456789\n",
            "Damaged registry file /root/HKLM.reg, line 4: bad dword \"123456789\"" },
        DamagedCase { "BadEscape", H + "\"N\"=\"C:\\Windows\"\n",
            "Damaged registry file /root/HKLM.reg, line 4: bad escape \\W in string" },
        DamagedCase { "BadNameEscape", H + "\"\\n\"=\"x\"\n",
            "Damaged registry file /root/HKLM.reg, line 4: bad escape \\n in value name" },
        DamagedCase { "UnterminatedString", H + "\"N\"=\"abc\n",
            "Damaged registry file /root/HKLM.reg, line 4: unterminated string" },
        DamagedCase { "TextAfterString", H + "\"N\"=\"a\"b\n",
            "Damaged registry file /root/HKLM.reg, line 4: text after the closing quote" },
        DamagedCase { "NoEquals", H + "\"N\" \"a\"\n",
            "Damaged registry file /root/HKLM.reg, line 4: expected '=' after the value name" },
        DamagedCase { "ValueBeforeKey", "Windows Registry Editor Version 5.00\n\"N\"=\"a\"\n",
            "Damaged registry file /root/HKLM.reg, line 2: a value before the first key" },
        DamagedCase { "BadHexByte", H + "\"N\"=hex:01,2,03\n",
            "Damaged registry file /root/HKLM.reg, line 4: bad hex byte \"2\"" },
        DamagedCase { "HexPastEnd", H + "\"N\"=hex:01,\\\n",
            "Damaged registry file /root/HKLM.reg, line 4: hex data continues past the end of the file" },
        DamagedCase { "OddUtf16", H + "\"N\"=hex(2):41,00,42\n",
            "Damaged registry file /root/HKLM.reg, line 4: odd number of bytes in UTF-16 text" },
        DamagedCase { "Deletion", H + "\"N\"=-\n",
            "Damaged registry file /root/HKLM.reg, line 4: bad value data \"-\"" },
        DamagedCase {
            "Garbage", H + "N=1\n", "Damaged registry file /root/HKLM.reg, line 4: unexpected text" }),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace

namespace
{

// "[HKEY_LOCAL_MACHINE\K\K...]" with depth keys below the root.
std::string DeepSection(size_t depth)
{
    std::string section = "[HKEY_LOCAL_MACHINE";
    for (size_t level = 0; level < depth; ++level)
        section += "\\K";
    return section + "]\n";
}

size_t Depth(const TRegKeyNode &root)
{
    size_t depth = 0;
    // Follows the first child at each level and counts the steps, which gives the depth of a tree
    // that is a single chain.
    for (const TRegKeyNode *node = &root; !node->SubKeys.empty(); node = node->SubKeys.begin()->second.get())
        ++depth;
    return depth;
}

// Runs fn on a thread whose stack holds a few kilobytes of calls, not one
// call per key level; false when the thread could not be made.
bool OnASmallStack(const std::function<void()> &fn)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 96 KB of stack is far too little for one frame per level of a deep tree.
    pthread_attr_setstacksize(&attr, 96 * 1024);
    pthread_t thread;
    // A lambda with no captures converts to the plain function pointer that pthread_create takes;
    // the std::function travels through the void pointer.
    auto run = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    const bool made = pthread_create(&thread, &attr, run, const_cast<std::function<void()> *>(&fn)) == 0;
    pthread_attr_destroy(&attr);
    // Joining before returning keeps fn alive for as long as the thread uses it.
    if (made)
        pthread_join(thread, nullptr);
    return made;
}

TEST(RegFile, AKeyIsKeptUpToFiveHundredTwelveLevelsDeepAndRefusedBelow)
{
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    // A key exactly MaxKeyDepth levels below the hive, holding a value.
    const std::string deepest = header + DeepSection(MaxKeyDepth) + "\"V\"=dword:00000001\n";
    const auto root = ParseRegFile(deepest, "deep.reg", "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(Depth(*root), MaxKeyDepth);
    const std::string written = WriteRegFile(*root, "HKEY_LOCAL_MACHINE");
    // Writing what was read and then reading and writing it again must give the same text.
    EXPECT_EQ(WriteRegFile(*ParseRegFile(written, "again.reg", "HKEY_LOCAL_MACHINE"), "HKEY_LOCAL_MACHINE"),
        written);

    for (const size_t depth : { MaxKeyDepth + 1, size_t(200000) }) {
        try {
            ParseRegFile(header + "[HKEY_LOCAL_MACHINE\\A]\n" + DeepSection(depth), "/root/HKLM.reg",
                "HKEY_LOCAL_MACHINE");
            ADD_FAILURE() << depth << " levels accepted";
        } catch (const ERegistryException &e) {
            EXPECT_EQ(e.Message(), "Damaged registry file /root/HKLM.reg, line 4: key more than 512 levels deep");
        }
    }
}

TEST(RegFile, TheDeepestKeysAreWrittenInOrderOnASmallStack)
{
    // A chain of "a" keys as deep as keys go and, from its middle key, a chain
    // of "b" keys down to the same depth; values in the root and at the bottoms.
    TRegKeyNode root;
    root.Name = "HKEY_USERS";
    // Giving the hive a value gives it a section of its own, which comes first in the expected
    // text.
    root.SetValue("", REG_SZ, "top");
    std::string expected = "Windows Registry Editor Version 5.00\n\n[HKEY_USERS]\n@=\"top\"\n\n";
    // Only the bottoms have sections: the keys on the way are made by the reader.
    const auto chain = [&expected](TRegKeyNode *node, std::string path, const char *name, size_t from,
                           const std::string &bottomLine) {
        // Adds keys from level `from` through MaxKeyDepth, so each bottom lies exactly MaxKeyDepth
        // deep; from 1 this adds 512 "a" keys, and from 257 below the middle it adds 256 "b" keys.
        for (size_t level = from; level <= MaxKeyDepth; ++level) {
            node = &node->AddSubKey(name);
            path += std::string("\\") + name;
        }
        expected += "[" + path + "]\n" + bottomLine + "\n";
        return node;
    };
    chain(&root, "HKEY_USERS", "a", 1, "\"deep\"=dword:00000002\n")
        ->SetValue("deep", REG_DWORD, std::string("\2\0\0\0", 4));
    TRegKeyNode *middle = &root;
    std::string middlePath = "HKEY_USERS";
    // Walks 256 "a" keys down to the key that the "b" chain hangs from.
    for (size_t level = 1; level <= MaxKeyDepth / 2; ++level) {
        middle = middle->SubKey("a");
        middlePath += "\\a";
    }
    // The "b" chain is expected after the whole "a" chain: below the middle key, the "a" child
    // sorts before the "b" child, so its bottom section is written first.
    chain(middle, middlePath, "b", MaxKeyDepth / 2 + 1, "\"other\"=\"x\"\n")->SetValue("other", REG_SZ, "x");

    std::string written;
    // The writer must walk 512 levels in name order within 96 KB of stack.
    ASSERT_TRUE(OnASmallStack([&] { written = WriteRegFile(root, "HKEY_USERS"); }));
    EXPECT_EQ(written, expected);
}

TEST(RegFile, AKeyTreeOfTwoHundredThousandLevelsGoesWithoutACallPerLevel)
{
    auto root = std::make_unique<TRegKeyNode>();
    TRegKeyNode *node = root.get();
    // 200000 levels, far past what the reader accepts; building in code bypasses the reader's
    // depth check.
    for (int level = 0; level < 200000; ++level)
        node = &node->AddSubKey("K");
    node->SetValue("V", REG_SZ, "bottom");
    // Destroying the tree on the small stack shows that freeing the nodes does not take a call per
    // level.
    ASSERT_TRUE(OnASmallStack([&] { root.reset(); }));
    EXPECT_EQ(root, nullptr);
}

} // namespace

namespace
{

// ---- Names at their limits ---------------------------------------------------------

std::string Repeated(std::string_view piece, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

struct KeyNameCase {
    const char *Name;
    std::string Key;
    bool Kept;
};

class RegFileKeyName : public ::testing::TestWithParam<KeyNameCase>
{
};

// Characters are counted, whatever their bytes: a byte that is no UTF-8 counts as one.
TEST_P(RegFileKeyName, IsKeptUpToTwoHundredFiftyFiveCharactersAndRefusedLonger)
{
    const KeyNameCase &c = GetParam();
    const std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\" + c.Key
        + "]\n\"V\"=\"x\"\n";
    try {
        const auto root = ParseRegFile(text, "/root/HKLM.reg", "HKEY_LOCAL_MACHINE");
        ASSERT_TRUE(c.Kept) << "accepted";
        ASSERT_NE(root->SubKey("Software")->SubKey(c.Key), nullptr);
        // What was kept writes back to the same text plus the closing blank line.
        EXPECT_EQ(WriteRegFile(*root, "HKEY_LOCAL_MACHINE"), text + "\n");
    } catch (const ERegistryException &e) {
        EXPECT_FALSE(c.Kept) << e.Message();
        EXPECT_EQ(e.Message(), "Damaged registry file /root/HKLM.reg, line 3: key name longer than 255 characters");
    }
}

// Limits count characters, not bytes: 255 two-byte é's make 510 bytes and 255 four-byte sequences
// make 1020, both kept, while 255 letters plus one stray byte make 256 characters and are refused.
INSTANTIATE_TEST_SUITE_P(Names, RegFileKeyName,
    ::testing::Values(KeyNameCase { "Ascii255", Repeated("n", 255), true },
        KeyNameCase { "Ascii256", Repeated("n", 256), false },
        KeyNameCase { "TwoByte255", Repeated("é", 255), true },
        KeyNameCase { "TwoByte256", Repeated("é", 256), false },
        KeyNameCase { "FourByte255", Repeated("\xF0\x9F\x98\x80", 255), true },
        KeyNameCase { "StrayBytes255", Repeated("\xff", 255), true },
        KeyNameCase { "StrayByteOnePast", Repeated("n", 255) + "\xff", false },
        KeyNameCase { "FourKilobytes", Repeated("n", 4096), false }),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(RegFile, TheWriterRefusesAKeyItsReaderWouldRefuse)
{
    TRegKeyNode longName;
    // The root has no Name, yet the message path starts with the hive name passed to WriteRegFile.
    longName.AddSubKey("Software").AddSubKey(Repeated("n", 256)).SetValue("V", REG_SZ, "x");
    try {
        WriteRegFile(longName, "HKEY_LOCAL_MACHINE");
        ADD_FAILURE() << "a name of 256 characters written";
    } catch (const ERegistryException &e) {
        EXPECT_EQ(e.Message(),
            "Cannot write key HKEY_LOCAL_MACHINE\\Software\\" + Repeated("n", 256)
                + ": name longer than 255 characters");
    }

    TRegKeyNode deep;
    TRegKeyNode *node = &deep;
    // Levels 0 through MaxKeyDepth add MaxKeyDepth + 1 keys, 513, one more than the reader
    // accepts.
    for (size_t level = 0; level <= MaxKeyDepth; ++level)
        node = &node->AddSubKey("K");
    try {
        WriteRegFile(deep, "HKEY_LOCAL_MACHINE");
        ADD_FAILURE() << "a key 513 levels deep written";
    } catch (const ERegistryException &e) {
        EXPECT_EQ(e.Message(),
            "Cannot write key HKEY_LOCAL_MACHINE" + Repeated("\\K", MaxKeyDepth + 1) + ": more than 512 levels deep");
    }
}

struct GrowthCase {
    const char *Name;
    std::string Sections; // below the header
};

class RegFileGrowth : public ::testing::TestWithParam<GrowthCase>
{
};

// Whatever the reader takes, the writer's file is at most a few times as long
// (a string of bytes that are no UTF-8 goes into hex at six characters a byte),
// and reads back to itself.
TEST_P(RegFileGrowth, WhatIsReadIsWrittenInAFewTimesItsSize)
{
    const std::string text = "Windows Registry Editor Version 5.00\n\n" + GetParam().Sections;
    const auto root = ParseRegFile(text, "hostile.reg", "HKEY_LOCAL_MACHINE");
    const std::string written = WriteRegFile(*root, "HKEY_LOCAL_MACHINE");
    // The eight-fold bound covers the worst case: each stray byte is one byte in, but "ff,dc," is
    // six characters out.
    EXPECT_LE(written.size(), 8 * text.size());
    EXPECT_EQ(WriteRegFile(*ParseRegFile(written, "written.reg", "HKEY_LOCAL_MACHINE"), "HKEY_LOCAL_MACHINE"),
        written);
}

// Each piece is a backslash and 255 letters, so the path holds 512 names of the longest length,
// 131,072 characters after the hive name.
const std::string LongKey = "\\" + Repeated("n", 255);
const std::string DeepestLongPath = "HKEY_LOCAL_MACHINE" + Repeated(LongKey, MaxKeyDepth);

INSTANTIATE_TEST_SUITE_P(Files, RegFileGrowth,
    ::testing::Values(
        // one key as deep as keys go, every name as long as names go
        GrowthCase { "DeepestLongestKey", "[" + DeepestLongPath + "]\n\"V\"=dword:00000001\n" },
        // the same without a value: an empty key is kept, and written
        GrowthCase { "DeepestLongestEmptyKey", "[" + DeepestLongPath + "]\n" },
        // a string of bytes that are no UTF-8, which go into hex
        GrowthCase { "StrayBytes", "[HKEY_LOCAL_MACHINE\\A]\n\"V\"=\"" + Repeated("\xff", 4000) + "\"\n" },
        // short dwords, written with eight digits
        GrowthCase { "ShortDwords", "[HKEY_LOCAL_MACHINE\\A]\n" + [] {
            std::string lines;
            for (int i = 0; i < 100; ++i)
                lines += "\"" + std::to_string(i) + "\"=dword:0\n";
            return lines;
        }() }),
    [](const auto &info) { return std::string(info.param.Name); });

// ---- Names that differ in bytes that are no UTF-8 ----------------------------------

struct NameCase {
    const char *Name;
    std::string A, B;
    bool Same;
};

class RegNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(RegNames, CompareWithoutCaseAndStrayBytesByTheirValue)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(RegSameName(c.A, c.B), c.Same);
    const TCaseLess less;
    // TCaseLess must be a strict weak order: for two different names exactly one call is true, and
    // for the same name neither is.
    EXPECT_EQ(less(c.A, c.B) + less(c.B, c.A), c.Same ? 0 : 1); // one order, either way round

    TRegKeyNode key;
    key.SetValue(c.A, REG_SZ, "a");
    key.SetValue(c.B, REG_SZ, "b");
    key.AddSubKey(c.A);
    key.AddSubKey(c.B);
    EXPECT_EQ(key.Values.size(), c.Same ? 1u : 2u);
    EXPECT_EQ(key.SubKeys.size(), c.Same ? 1u : 2u);
    // When both names are the same, the second SetValue replaces the first value's data, so "b" is
    // read under either spelling.
    EXPECT_EQ(key.Value(c.A)->Data, c.Same ? "b" : "a");
}

// A stray byte is compared by its value alone: \xE9 is neither \xE8 nor the Latin-1 character it
// would be, a lone \xC3 is not the pair it starts, and a stray \xC1 does not fold to 'A'.
INSTANTIATE_TEST_SUITE_P(Names, RegNames,
    ::testing::Values(NameCase { "AsciiCase", "Path", "PATH", true },
        NameCase { "AccentCase", "Año", "AÑO", true },
        NameCase { "StrayBytes", "caf\xE9", "caf\xE8", false },
        NameCase { "CaseAroundStrayByte", "CAF\xE9", "caf\xE9", true },
        NameCase { "StrayByteAgainstItsLatin1Character", "caf\xE9", "café", false },
        NameCase { "StrayByteAgainstReplacementCharacter", "\xFF", "\xEF\xBF\xBD", false },
        NameCase { "CutShortAgainstWhole", "\xC3", "\xC3\xA9", false },
        NameCase { "StrayByteAgainstAsciiLetter", "\xC1", "A", false }),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
