// Writes the starting corpus of each fuzz target into <folder>/<target>/,
// from the inputs the tests use: the form resources of the programs and of
// the tests, an archive made the way the archive tests make theirs, a hive
// file, a version block, a string table, INI text, picture masks, dates, RTF
// documents, filter expressions and the blocks they compile to, queries by
// example, picker formats with keys, self-extracting files, a file list,
// Program Manager commands and a group, and the data targets' database.
//
//   fuzz_seeds <folder> <source folder> <version fixture>
#include "controls/base/Qxfilter.h"
#include "installer/engine/cmp_TKvraCompress/cmp_TKvraCompress.h"
#include "installer/engine/cmp_TVersion/cmp_TVersion.h"
#include "installer/formats/remotefilelist.h"
#include "installer/formats/selfextractor.h"
#include "platform/rtl/strings.h"
#include "platform/system/regformat.h"
#include "platform/ui/testing.h"
#include "tools/fuzz/fuzz_tables.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace
{

// Root folder of the whole corpus; main sets it from the first argument before the first Seed
// call, and every seed path is built under it.
std::filesystem::path out;

// Creates the target's folder if needed and writes the bytes in binary mode, so NUL and high bytes
// pass through unchanged. A name already used in the same target is overwritten, so the last seed
// with that name wins.
void Seed(const std::string &target, const std::string &name, std::string_view bytes)
{
    std::filesystem::create_directories(out / target);
    std::ofstream(out / target / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Reads the whole file through its stream buffer in binary mode; a path that cannot be opened
// gives an empty string rather than an exception.
std::string ReadHost(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Joins two parts with one NUL byte, so the first NUL marks the split as long as the first part
// holds none; for example WithNul("#[#]", "1") gives the six bytes '#', '[', '#', ']', NUL, '1'.
std::string WithNul(const std::string &a, const std::string &b)
{
    return a + std::string(1, '\0') + b;
}

// A file of a loader's bytes, the setup.1 copy, the files.1 copy (when
// given) and the trailer that places them.
std::string SelfExtracting(const std::string &setup, const std::string &files)
{
    // A 64-byte loader, "MZ" followed by 62 filler bytes, so the setup copy starts at offset 64.
    const std::string loader = "MZ" + std::string(62, '\x90');
    TSelfExtractorTrailer trailer;
    trailer.SetupStart = static_cast<int32_t>(loader.size());
    // The end offsets are inclusive. With a 100-byte setup, SetupStart is 64 and SetupEnd is 163;
    // with files "files", FilesStart is 164 and FilesEnd is 168.
    trailer.SetupEnd = static_cast<int32_t>(loader.size() + setup.size() - 1);
    // With no files, FilesStart and FilesEnd keep whatever a default TSelfExtractorTrailer holds.
    if (!files.empty()) {
        trailer.FilesStart = trailer.SetupEnd + 1;
        trailer.FilesEnd = static_cast<int32_t>(trailer.FilesStart + files.size() - 1);
    }
    const TTrailerBytes bytes = EncodeTrailer(trailer);
    // The encoded trailer goes last, after the loader, setup and files, in that order.
    return loader + setup + files + std::string(bytes.begin(), bytes.end());
}

// The form resources the tests read from their own text: every raw string
// that holds an object.
void SeedTestResources(const std::filesystem::path &tests)
{
    // Walks the tests folder and its subfolders, looking only at .cpp files.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(tests)) {
        if (entry.path().extension() != ".cpp")
            continue;
        const std::string text = ReadHost(entry.path());
        int n = 0;
        // Finds each raw string that opens with R"(object . The seed skips the three characters
        // R"( so it starts at "object", and it stops before the next )". The count n starts again
        // for each file, giving names such as base_1.dfm and base_2.dfm.
        for (size_t at = text.find("R\"(object "); at != std::string::npos; at = text.find("R\"(object ", at + 1)) {
            const size_t end = text.find(")\"", at);
            // An unterminated raw string ends the scan of that file only; the outer loop goes on
            // to the next file.
            if (end == std::string::npos)
                break;
            Seed("form_resource", entry.path().stem().string() + "_" + std::to_string(++n) + ".dfm",
                text.substr(at + 3, end - at - 3));
        }
    }
}

} // namespace
int main(int argc, char **argv)
{
    // Exactly three arguments are required; anything else prints the usage line and exits with 2.
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder> <source folder> <version fixture>\n");
        return 2;
    }
    // Must be set before any Seed call below.
    out = argv[1];
    const std::filesystem::path source = argv[2];

    // Form resources, their top object made a TForm so that they read onto the target's form.
    for (const char *file : { "calculator/calcula01.dfm", "calculator/zacerca.dfm", "calculator/CalculaAcercaDe.dfm",
             "tests/platform/classes/base.dfm", "tests/platform/classes/derived.dfm" }) {
        std::string text = ReadHost(source / file);
        // Replaces everything from the first colon up to the first newline with ": TForm", so
        // "object Calc: TCalc\r\n" becomes "object Calc: TForm\n" and the carriage return is
        // dropped. If the text has no newline, everything after the colon is replaced. A colon
        // found only after the first newline leaves the text as it is.
        const size_t colon = text.find(':'), end = text.find('\n');
        if (colon != std::string::npos && colon < end)
            text.replace(colon, end - colon, ": TForm");
        Seed("form_resource", std::filesystem::path(file).filename().string(), text);
    }
    // These forms are copied unchanged, with their own top class. Two files with the same name in
    // different folders overwrite each other.
    for (const char *folder : { "installer/app", "installer/dialogs", "controls/widgets" })
        for (const auto &entry : std::filesystem::directory_iterator(source / folder))
            if (entry.path().extension() == ".dfm")
                Seed("form_resource", entry.path().filename().string(), ReadHost(entry.path()));
    // Added after the fixed forms, with names drawn from the test file's stem plus a count.
    SeedTestResources(source / "tests");
    // A hand-written form that puts one of each data control on a TForm.
    Seed("form_resource", "widgets.dfm",
        "object Host: TForm\n  Width = 600\n  Height = 400\n"
        "  object Grid: TqxDBGrid\n    Left = 8\n    Top = 8\n    Width = 300\n    Height = 200\n  end\n"
        "  object Combo: TqxDBComboBox\n    Left = 320\n    Top = 8\n    Width = 120\n    Height = 21\n  end\n"
        "  object Notes: TqxDBRichEdit\n    Left = 8\n    Top = 220\n    Width = 300\n    Height = 100\n  end\n"
        "  object Calendar: TqxMonthCalendar\n    Left = 320\n    Top = 40\n    Width = 200\n    Height = 160\n  end\n"
        "  object Picker: TqxDBDateTimePicker\n    Left = 320\n    Top = 220\n    Width = 120\n    Height = 21\n  end\n"
        "end\n");

    // An archive of two files.
    {
        const std::string a = FuzzFile("a.txt", "alpha alpha alpha alpha");
        const std::string b = FuzzFile("b.txt", "beta");
        const std::string archive = FuzzFolder() + "/seed.kvr";
        // Builds the archive through the same compressor the archive tests use, from the two files
        // just written.
        TKvraCompress kc(nullptr);
        kc.SetCompressedFile(archive);
        kc.FilesToProcess()->Add(a);
        kc.FilesToProcess()->Add(b);
        kc.ArchiveFiles(false, 0);
        // The first two characters of the archive path are dropped before the file is read from
        // the host.
        const std::string kvr = ReadHost(archive.substr(2));
        Seed("archive", "two_files.kvr", kvr);
        // The loader's target: a first byte 0 for a self-extracting file, else setup.1 beside it.
        Seed("setup_archive", "self_extracting", std::string(1, '\0') + SelfExtracting(kvr, "files"));
        Seed("setup_archive", "beside", std::string(1, '\1') + kvr);
        // One trailer seed has an empty files part and one has a files part, so both branches of
        // SelfExtracting are covered.
        Seed("trailer", "setup_only", SelfExtracting(kvr, ""));
        Seed("trailer", "setup_and_files", SelfExtracting(kvr, "files"));
    }

    {
        // Built with an explicit length of 4 so that the embedded NUL bytes are kept; a bare
        // literal would stop at the first NUL.
        std::string list("\x02\0\0\0", 4);
        list += EncodeRemoteFileRecord({ 1234, 36892.5, "TABULO.EXE", "1.0.0.7" });
        list += EncodeRemoteFileRecord({ 0, 0, "LEEME.TXT", "a version longer than its field" });
        Seed("remote_file_list", "two_files.lst", list);
    }

    // Filter expressions of the filter tests, and the blocks they compile to.
    {
        ScriptedMessageBoxes boxes;
        // Each expression is compiled against the orders table of the fuzz database.
        const std::unique_ptr<TTable> orders = FuzzOpenTable(FuzzDatabase(), "orders");
        int n = 0;
        for (const char *expression : { "Qty > 5", "Paid = t", "(Qty)-(1) = 2", "City = \"New York\" AND Qty > 5",
                 "City = New York AND Qty > 5", "(Qty = 1) OR (Price = 2) AND (Paid = t)", "Qty > 5 and Qty < 9 Or Qty = 20",
                 "(Qty <> 1) AND (Qty <= 2) OR (Qty < 3)", "(Qty)+(1)-(2) > 0", "Ship To = \"Lima\"", "Price < 2.75",
                 "Small = 70000", "Amount >= 12.5", "Sold > 15/01/2001", "At < 12:00", "Stamp = 31/12/1999 23:59:59",
                 "Qty * Price / 2 > 1", "Town = 1" }) {
            // filter_expression and filter_block seeds share this name, so a block can be matched
            // to its source expression. Expressions that fail to compile simply have no block.
            const std::string name = "expression" + std::to_string(++n);
            Seed("filter_expression", name, expression);
            std::vector<uint8_t> block;
            try {
                // A block is written only when the build returns true.
                if (qxBuildFilterBlock(expression, orders.get(), block))
                    Seed("filter_block", name, std::string(block.begin(), block.end()));
            } catch (const Exception &) {
                // a constant of the wrong kind compiles to no block
            }
        }
    }

    // Queries by example of the engine tests; a first byte 1 counts blanks as zero.
    for (const auto &[name, text] : std::vector<std::pair<std::string, std::string>> {
             { "join", "Query\r\n\r\nANSWER: :PRIV:ANSWER.DB\r\n\r\n"
                       "customer | CustNo       | Name  | City     |\r\n"
                       "         | Check _c     | Check | Check    |\r\n\r\n"
                       "sales    | CustNo | Amount |\r\n"
                       "         | _c     | > 20   |\r\n\r\nEndQuery\r\n" },
             { "blanks", "Query\n\nsales | OrderNo | Amount |\n       | Check   | < 5    |\n\nEndQuery" },
             { "check_plus", "Query\n\ncustomer | City | Name |\n | Check \"Lima\" | CheckPlus |\n\nEndQuery" },
             { "no_check", "Query\n\ncustomer | City | Name |\n | Lima | |\n\nEndQuery" },
             { "like", "Query\n\ncustomer | Name |\n | Check like \"A..\" |\n\nEndQuery" },
             { "element_first", "Query\n\ncustomer | Name |\n | > _x |\n\nEndQuery" },
         })
        Seed("qbe", name, "\x01" + text);

    // Picker formats of the text engine's tests, each with a settings byte and
    // keys: digits, Right, Up, a cut, Right twice, Backspace, a letter, a click.
    {
        // Brace initialisation keeps the leading NUL byte, which a string literal would lose. Each
        // seed is the format, a NUL, then these 11 bytes; for "yyyy" that makes 16 bytes, and for
        // the empty format the seed starts with the NUL.
        const std::string keys = { '\0', '\x02', '\x09', '\x0B', '\x0C', '\x28', '\x0B', '\x0B', '\x10', '\x19', '\x45' };
        int n = 0;
        for (const char *format : { "", "dd/mm/yyyy", "dd mmmm yyyy", "dddd dd", "h:nn am/pm", "mm/yy", "yyyy",
                 "hh:nn:ss", "c", "dddd, d 'de' mmmm 'de' yyyy hh:nn:ss" })
            Seed("datetime_text", "format" + std::to_string(++n), WithNul(format, keys));
        // Found by fuzzing: keys that once left the month outside the year and
        // raised a conversion error out of the key press.
        Seed("datetime_text", "stray_month", std::string("\x63\x00\x2D\x00\x02\x09\x0B\x0D\x28\x57\x10\x0B\x27\x18\x64\x64\x64\x19\x00\x00\x00\x00\x0E\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x45", 46));
    }

    // The command text comes first, then a NUL, then the group file text.
    Seed("progman", "commands_and_group",
        WithNul("[CreateGroup(\"ORVEX, Tabulo\")][ShowGroup(\"orvex, tabulo\",8)]"
                "[AddItem(C:\\Program Files (x86)\\T.EXE -x,Tabulo,C:\\T.EXE,0,,,C:\\Program Files,1620)]"
                "[AddItem(C:\\AYUDA.HLP,\"Ayuda, en l\xC3\xADnea\")][AddItem(C:\\LEEME.TXT)]"
                "[ReplaceItem(\"Tabulo\")][AddItem(b2.exe,Tabulo)][CreateGroup(\"..\\..\\etc\")]",
            "[Group]\nName=Fuzz\nShowCommand=8\n[Item]\nName=A\nCommandLine=a.exe\nWorkingDirectory=C:\\\n"
            "IconPath=\nIconIndex=0\nX=\nY=\nHotKey=1620\n"));

    // BUILD.INF as the setup tests write it, and with its folder on a second line.
    Seed("build_inf", "dist", "C:\\dist\r\n");
    // Same folder as the seed above, with an empty first line in front of it.
    Seed("build_inf", "second_line", "\r\nC:\\dist\r\n");

    // Copies the database file, dropping the first two characters of its path as for the archive.
    // This must happen before the fuzz folder is removed at the end.
    Seed("sqlite_database", "data.db", ReadHost(FuzzDatabase().substr(2)));

    // One key with the default value, an escaped string, a dword, and hex values of the plain,
    // (2), (7) and (b) kinds.
    Seed("registry_hive", "values.reg",
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\Software]\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Test]\n"
        "@=\"default\"\n"
        "\"Text\"=\"a \\\"quoted\\\" \\\\ back\"\n"
        "\"Count\"=dword:0000002a\n"
        "\"Bytes\"=hex:01,02,ff\n"
        "\"Path\"=hex(2):43,00,3a,00,5c,00,00,00\n"
        "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
        "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n");
    // Seeds under HKEY_CURRENT_USER and HKEY_USERS so that hives other than the local machine have
    // input.
    Seed("registry_hive", "current_user.reg",
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Environment]\n\"TEMP\"=\"C:\\\\WINDOWS\\\\TEMP\"\n");
    Seed("registry_hive", "users.reg",
        "Windows Registry Editor Version 5.00\n\n[HKEY_USERS\\.DEFAULT\\Software]\n@=\"\"\n");
    {
        // Builds a key exactly MaxKeyDepth levels below the root. With a depth of 3 the key would
        // read [HKEY_LOCAL_MACHINE\K\K\K].
        std::string deepest = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE";
        for (size_t level = 0; level < MaxKeyDepth; ++level)
            deepest += "\\K";
        Seed("registry_hive", "deepest.reg", deepest + "]\n\"V\"=dword:00000001\n");
        // Same depth, but each level is a name of MaxKeyNameLength 'n' characters, so both limits
        // are reached in one key.
        std::string longest = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE";
        for (size_t level = 0; level < MaxKeyDepth; ++level)
            longest += "\\" + std::string(MaxKeyNameLength, 'n');
        Seed("registry_hive", "deepest_longest.reg", longest + "]\n\"V\"=dword:00000001\n");
    }
    // Key and value names carry the lone bytes 0xE9 and 0xE8, which are not valid UTF-8 on their
    // own. The two value names, and the two keys, differ only in that byte.
    Seed("registry_hive", "stray_bytes.reg",
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\caf\xE9]\n\"n\xE9\"=\"a\"\n\"n\xE8\"=\"b\"\n\n"
        "[HKEY_LOCAL_MACHINE\\caf\xE8]\n");

    // The whole fixture file is seeded as is, and the block read from it is seeded separately.
    const std::string fixture = ReadHost(argv[3]);
    Seed("version_block", "program", fixture);
    // FromFile is given "Z:" plus the absolute path of the fixture, and a block is seeded only
    // when the result tests true.
    if (const auto block = TVersionBlock::FromFile("Z:" + std::filesystem::absolute(argv[3]).string()))
        Seed("version_block", "block", block->Bytes());

    // Covers a comment line, padding around a numbered entry, an entry ending in a space and '>',
    // and a #100 block of two lines closed by a lone #.
    Seed("string_table", "table.txt",
        "* Common strings for standard dialogs\n\n   4;< Atrás   \n5;Siguiente >\n1;Bienvenido\n#100;\nLínea uno\nLínea dos\n#\n");

    // Covers a comment line, a quoted value with backslashes, spaces around '=', and a hex-looking
    // value.
    Seed("ini_file", "setup.ini",
        "[Setup]\nTitle=ORVEX Tabulo\nDisks=2\nSilent=1\n; comment\n[Files]\nA=\"C:\\Program Files\\x\"\nB = 0x1F\n");

    // Each seed is a picture and a sample text joined by a NUL.
    for (const auto &[name, picture, text] : std::vector<std::tuple<std::string, std::string, std::string>> {
             { "phone", "(###) ###-####", "(555) 123-4567" },
             { "yes_no", "{Yes,No}", "y" },
             { "optional", "#[#]", "1" },
             { "repeat", "*#", "12345" },
             { "counted", "*3{&&-}##", "AB-" },
             { "escaped", ";*##", "*12" },
         })
        Seed("picture_mask", name, WithNul(picture, text));

    // The date and time seeds share the same leading byte. The tokens seed has a zero leading byte
    // followed by a text and its separator, joined by a NUL.
    for (const auto &[name, text] : std::vector<std::pair<std::string, std::string>> {
             { "date", std::string(1, '\x64') + "29/2/2000" },
             { "time", std::string(1, '\x64') + "12:34:56.789" },
             { "both", std::string(1, '\x64') + "09/03/26 12:00" },
             { "tokens", std::string(1, '\x00') + WithNul("a;b;;c", ";") },
         })
        Seed("scanners", name, text);

    // The four documents cover paragraph and font formats, Unicode escapes with a field, embedded
    // pictures and objects, and a Mac code page.
    for (const auto &[name, text] : std::vector<std::pair<std::string, std::string>> {
             { "formats", "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                          "{\\f1\\fnil\\fcharset204 Arial Cyr;}}{\\colortbl ;\\red255\\green0\\blue0;}\n"
                          "\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240\\sl360\\slmult1\\tx720\\tqr\\tx2880 "
                          "\\f0\\fs24\\b Title\\b0\\par\n\\pard\\f1\\'c6\\'e0 \\cf1 red\\i it\\i0\\ul u\\ulnone\\par\n"
                          "{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}bullet\\tab item\\line next\\par}" },
             { "unicode", "{\\rtf1\\ansi caf\\u233e \\u-10179?\\u-8704? \\uc2\\u8364\\'80\\'80 "
                          "{\\field{\\*\\fldinst{HYPERLINK \"http://a.b/\"}}{\\fldrslt{\\ul link}}}\\par}" },
             { "objects", "{\\rtf1{\\pict\\pngblip\\picw4\\pich4 89504e47\\bin4 {}\\}}"
                          "{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result{\\pict\\wmetafile8 00}}}}" },
             { "codepage", "{\\rtf1\\mac\\ansicpg10000{\\fonttbl\\f0\\fnil\\fcharset128 MS Mincho;}\\f0 "
                           "\\'93\\'fa\\'96\\'7b\\~\\emdash\\_\\-x}" },
         })
        Seed("rtf", name + ".rtf", text);

    // Removes the parent of the fuzz folder, with the first two characters of its path dropped.
    // This clears the archive inputs and the database, so it must stay after every read from them.
    std::filesystem::remove_all(std::filesystem::path(FuzzFolder().substr(2)).parent_path());
    return 0;
}
