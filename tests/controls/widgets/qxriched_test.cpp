/*
 * Tests TqxCustomRichEdit without a database, one section at a time: construction defaults and
 * measurement conversion, form-resource reading and writing, the Lines object, chunked streaming
 * with line-break repair, find and replace, the built-in popup menu, paragraph formatting, links,
 * printing to PDF, the OLE callback and data object, saves that are killed midway, and content
 * transfer. Most tests share a form holding a TProbeRichEdit. This subclass reports the window
 * class the control would register without creating a window. Message boxes are scripted so none
 * blocks. The printing tests read their PDFs with pdftotext, pdfinfo and pdftoppm and skip when
 * these are not installed.
 */
#include "controls/widgets/qxriched.h"
#include "controls/widgets/qxricholecallback.h"

#include "platform/classes/filer.h"
#include "platform/db/dbtables.h"
#include "platform/rich/comctrls.h"
#include "platform/rich/rtf.h"
#include "platform/rtl/sysutils.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"
#include "platform/ui/printers.h"
#include "platform/ui/testing.h"
#include "platform/ui/testing_environment.h"
#include "tests/support/rich_print.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <iostream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Brackets the whole test run with the rich edit unit's initialization and finalization.
class RichUnitEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { InitializeQxRichEd(); }
    void TearDown() override { FinalizeQxRichEd(); }
};

} // namespace

// gtest sets environments up in the order they are added and tears them down in reverse, so the
// application is there before the rich edit unit starts and after it finishes.
static auto *const app = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
static auto *const unit = ::testing::AddGlobalTestEnvironment(new RichUnitEnvironment);

namespace
{

// Shows what the window class would be.
class TProbeRichEdit : public TqxCustomRichEdit
{
public:
    using TqxCustomRichEdit::TqxCustomRichEdit;
    // Fills a scratch TCreateParams through the control's CreateParams and returns its class name.
    // The tests show this follows RichEditVersion: version 2 gives RICHEDIT20A and version 1 gives
    // RICHEDIT.
    std::string WindowClass()
    {
        TCreateParams params;
        CreateParams(params);
        return params.WinClassName;
    }
};

class QxRichEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The form is not shown here; tests that need visible windows call Show and
        // ProcessPendingEvents themselves.
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
        edit = new TProbeRichEdit(form.get());
        edit->SetName("RichEdit1");
        edit->SetParent(form.get());
        edit->SetBounds(0, 0, 380, 260);
    }
    std::unique_ptr<TForm> form;
    TProbeRichEdit *edit = nullptr;
    // Records message boxes instead of showing them; the find tests read their count and last
    // text.
    ScriptedMessageBoxes boxes;
};

// ---- Construction and measurements ----------------------------------------------------------

TEST_F(QxRichEditTest, StartsAsTheLibrarySetsIt)
{
    // The option sets are compared as raw bit values.
    EXPECT_EQ(edit->PaperSize(), DMPAPER_LETTER);
    EXPECT_EQ(edit->PopupOptions().Bits(), 16271u);
    EXPECT_EQ(edit->EditorOptions().Bits(), 8188u);
    EXPECT_EQ(edit->EditorCaption(), "Edit Rich Text");
    EXPECT_TRUE(edit->WordWrap());
    EXPECT_EQ(edit->MeasurementUnits(), muInches);
    EXPECT_EQ(edit->RichEditVersion(), 2);
    EXPECT_EQ(edit->PrintMargins()->Left(), 1.0);
    EXPECT_NE(edit->BuiltInPopupMenu(), nullptr);
    EXPECT_EQ(edit->PopupMenu(), nullptr) << "the built-in menu is no property value";
    // All seven switches start off.
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(edit->Switch(i));
}

TEST_F(QxRichEditTest, MeasurementsUse2537CentimetresAnInch)
{
    struct Case {
        const char *name;
        TqxMeasurementUnits units;
        const char *text;
        int twips;
    } cases[] = {
        { "one inch", muInches, "1''", 1440 },
        { "one centimetre truncates", muCentimeters, "1 cm", 567 },
        { "2.54 cm is more than an inch", muCentimeters, "2.54 cm", 1441 },
        { "22 inches", muInches, "22", 31680 },
        { "empty", muInches, "", 0 },
    };
    // The cases imply 2.537 cm an inch when parsing. 1 cm is 1440 / 2.537 = 567.6 twips, truncated
    // to 567, and 2.54 cm is 1441.7, truncated to 1441. 22 inches is 22 × 1440 = 31680, and an
    // empty string gives 0.
    for (const Case &c : cases) {
        edit->SetMeasurementUnits(c.units);
        std::string text = c.text;
        // Writes the current locale's decimal separator so the parse does not depend on the locale
        // the tests run under.
        for (char &ch : text)
            if (ch == '.')
                ch = FormatSettings.DecimalSeparator;
        EXPECT_EQ(edit->MeasurementToTwips(text), c.twips) << c.name;
    }
    edit->SetMeasurementUnits(muCentimeters);
    // Converting twips to centimetres uses 2.54 exactly: 1440 twips come back as 2.54.
    EXPECT_DOUBLE_EQ(edit->TwipsToMeasurement(1440), 2.54);
    EXPECT_EQ(edit->FormatMeasurement(2.5), FloatToStr(2.5) + " cm");
    edit->SetMeasurementUnits(muInches);
    EXPECT_DOUBLE_EQ(edit->TwipsToMeasurement(720), 0.5);
    EXPECT_EQ(edit->FormatMeasurement(0.5), FloatToStr(0.5) + "''");
    // 1.3 + 1/12, cut down to eighths: 1.375.
    EXPECT_EQ(edit->FormatRoundedMeasurement(0, 1.3), FloatToStr(1.375) + "''");
    // Negative values mirror the positive case: -1.3 - 1/12 = -1.383, cut toward zero in eighths
    // to -1.375.
    EXPECT_EQ(edit->FormatRoundedMeasurement(0, -1.3), FloatToStr(-1.375) + "''");
}

// 200000 bytes rounded up to a multiple of 131072 gives 262144. One more byte still fits in that
// capacity, and Clear frees the buffer down to 0.
TEST(QxRichMemoryStream, GrowsIn128KiBSteps)
{
    TqxRichMemoryStream stream;
    std::string data(200000, 'x');
    stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(stream.Capacity(), 262144);
    stream.WriteBuffer("y", 1);
    EXPECT_EQ(stream.Capacity(), 262144);
    stream.Clear();
    EXPECT_EQ(stream.Capacity(), 0);
}

// ---- Form resources ---------------------------------------------------------------------------

TEST_F(QxRichEditTest, WritesVersionAndDataAndReadsThemBack)
{
    edit->SetText("Hello");
    edit->SelectAll();
    // Bold text makes the written Data carry formatting as well as text.
    edit->SelAttributes()->SetStyle(TFontStyles {}.Include(fsBold));
    std::string text = WriteComponentText(edit);
    EXPECT_NE(text.find("RichEditVersion = 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Data = {"), std::string::npos) << text;

    // A second control reads the written text back, checking that version, text and bold all
    // survive the round trip.
    TProbeRichEdit other(form.get());
    ReadComponentText(&other, text, "test.dfm");
    EXPECT_EQ(other.RichEditVersion(), 2);
    EXPECT_EQ(other.WindowClass(), "RICHEDIT20A");
    EXPECT_EQ(other.Text(), "Hello");
    EXPECT_TRUE(other.Document().paragraphs.at(0).runs.at(0).format.bold);
}

TEST_F(QxRichEditTest, AResourceWithoutVersionIsOfVersionOne)
{
    // A resource with Lines but no RichEditVersion or Data, the older layout.
    TProbeRichEdit other(form.get());
    ReadComponentText(&other,
        "object RichEdit1: TqxCustomRichEdit\n"
        "  Lines.Strings = (\n"
        "    '{\\rtf1 {\\b rich} text}')\n"
        "end\n",
        "test.dfm");
    EXPECT_EQ(other.RichEditVersion(), 1);
    EXPECT_EQ(other.WindowClass(), "RICHEDIT");
    EXPECT_EQ(other.Text(), "rich text") << "text stored in Lines is read as RTF";
    // Lines text starting with {\rtf is parsed as RTF, so the control does not switch to plain
    // text.
    EXPECT_FALSE(other.PlainText());
}

TEST_F(QxRichEditTest, DataOfLengthZeroLoadsNothing)
{
    TProbeRichEdit other(form.get());
    // With a Data length of zero, Lines supplies the content.
    ReadComponentText(&other,
        "object RichEdit1: TqxCustomRichEdit\n"
        "  Lines.Strings = (\n"
        "    'plain')\n"
        "  Data = {00000000}\n"
        "end\n",
        "test.dfm");
    EXPECT_EQ(other.Text(), "plain\r\n") << "every line added ends with a line break";
    EXPECT_EQ(other.Lines()->Count(), 1);
}

TEST_F(QxRichEditTest, DataLongerThanTheResourceIsAnError)
{
    TProbeRichEdit other(form.get());
    // The Data length field claims more bytes than the resource holds, which must raise
    // EReadError.
    EXPECT_THROW(ReadComponentText(&other,
                     "object RichEdit1: TqxCustomRichEdit\n"
                     "  Data = {FFFFFF7F7B5C727466}\n"
                     "end\n",
                     "test.dfm"),
        EReadError);
}

// ---- Lines -------------------------------------------------------------------------------------

TEST_F(QxRichEditTest, LinesThroughTheWindowMessages)
{
    // Add, Insert, SetStrings and Delete all act on the window's text; each added line ends with
    // CR LF.
    TStrings *lines = edit->Lines();
    lines->Add("one");
    lines->Add("three");
    lines->Insert(1, "two");
    EXPECT_EQ(edit->Text(), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(lines->Count(), 3);
    lines->SetStrings(2, "3");
    EXPECT_EQ(lines->Strings(2), "3");
    lines->Delete(0);
    EXPECT_EQ(lines->Text(), "two\r\n3\r\n");
    // Text ending in CR LF counts as one line, not two.
    edit->SetText("a\r\n");
    EXPECT_EQ(lines->Count(), 1) << "an empty last line is no line";
    lines->Add("b");
    EXPECT_EQ(edit->Text(), "a\r\nb\r\n");
}

TEST_F(QxRichEditTest, LinesLongerThan4095CharactersComeBackWhole)
{
    std::string line(6000, 'z');
    edit->SetText(line + "\r\nnext");
    EXPECT_EQ(edit->Lines()->Strings(0).size(), 6000u);
    EXPECT_EQ(edit->Lines()->Strings(1), "next");
}

TEST_F(QxRichEditTest, SettingTheTextRaisesNoChangeEvents)
{
    int changes = 0;
    // Setting text through Lines raises no OnChange; replacing the selection by message raises
    // exactly one.
    edit->OnChange = [&](TObject *) { ++changes; };
    edit->Lines()->SetText("a\r\nb");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(edit->Text(), "a\r\nb\r\n");
    edit->Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("x"));
    EXPECT_EQ(changes, 1);
}

// ---- Streaming ---------------------------------------------------------------------------------

// A stream that hands out at most `step` bytes a read, so that the chunks
// the window asks for end where the test wants.
class TSteppedStream : public TStringStream
{
public:
    explicit TSteppedStream(std::string data)
        : TStringStream(std::move(data))
    {
    }
    // When failing is set, every read throws EReadError, the error StreamInContent must turn into
    // its own exception.
    int64_t Read(void *buffer, int64_t count) override
    {
        if (failing)
            throw EReadError("Stream read error");
        return TStringStream::Read(buffer, count);
    }
    bool failing = false;
};

TEST_F(QxRichEditTest, ALoneCrAtAChunkBoundaryIsNotLost)
{
    // Chunks are 2047 bytes: the CR is the last byte of the first one.
    edit->SetPlainText(true);
    // 2046 x's plus the CR make 2047 bytes, so the CR ends chunk one and "y" starts chunk two. The
    // lone CR, the lone LF and the final CR each become CR LF, giving four lines.
    TSteppedStream stream(std::string(2046, 'x') + "\ry\r\nz\nw\r");
    edit->StreamInContent(stream, false, false);
    EXPECT_EQ(edit->Lines()->Count(), 4);
    EXPECT_EQ(edit->Lines()->Strings(1), "y");
    EXPECT_EQ(edit->Text(), std::string(2046, 'x') + "\r\ny\r\nz\r\nw\r\n");
}

TEST_F(QxRichEditTest, BinaryDataIsNotTouchedByLineBreakRepair)
{
    // The \bin word is cut by the chunk boundary, and its data holds line breaks.
    std::string object = "{\\pict\\bin6 \n\r\n\r\r}}";
    // 8 bytes of "{\rtf1 a", then 2031 spaces, then the 6 bytes of "{\pict" put \bin at offset
    // 2045. A 2047-byte chunk therefore ends just after "\b".
    std::string padding(2045 - 8 - 6, ' ');
    std::string rtf = "{\\rtf1 a" + padding + object + "b}";
    ASSERT_EQ(rtf.find("\\bin"), 2045u);
    TSteppedStream stream(rtf);
    edit->StreamInContent(stream, false, false);
    TRichDocument document = edit->Document();
    ASSERT_GE(document.paragraphs.at(0).runs.size(), 2u);
    // The run's object holds the group byte for byte, its CR and LF bytes included.
    EXPECT_EQ(document.paragraphs[0].runs[1].object, object);
    // Text after the object still loads.
    EXPECT_EQ(edit->Text().back(), 'b');
}

TEST_F(QxRichEditTest, FirstChunkOnlyEndsBehindTheFirstGroupAfterPard)
{
    TSteppedStream stream("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\f0 Preview text{\\b more} and more}");
    // With the second argument true only a leading part is loaded: the text stops before the {\b
    // more} group.
    edit->StreamInContent(stream, true, false);
    EXPECT_EQ(edit->Text(), "Preview text");
}

TEST_F(QxRichEditTest, BrokenRtfLoadsAsTextAndAFailingStreamRaises)
{
    // \bin99 claims 99 bytes the stream does not hold, so the RTF cannot be parsed and the raw
    // bytes load as text.
    TSteppedStream broken("{\\rtf1 {\\pict\\bin99 x}}");
    edit->StreamInContent(broken, false, false);
    EXPECT_EQ(edit->Text(), "{\\rtf1 {\\pict\\bin99 x}}");

    TSteppedStream failing("anything");
    failing.failing = true;
    try {
        // A read that throws surfaces as EOutOfResources with this message, not as the stream's
        // EReadError.
        edit->StreamInContent(failing, false, false);
        FAIL() << "no error";
    } catch (const EOutOfResources &e) {
        EXPECT_EQ(e.Message(), "Failed to Load Stream");
    }
}

// ---- Find and replace ---------------------------------------------------------------------------

TEST_F(QxRichEditTest, ReplaceAllReplacesMatchesRightBehindAReplacement)
{
    struct Case {
        const char *name;
        const char *text, *find, *replace, *result;
    } cases[] = {
        { "adjacent matches", "ababab", "ab", "x", "xxx" },
        { "single letters", "aaaa", "a", "b", "bbbb" },
        { "longer replacement", "a-a-a", "a", "aa", "aa-aa-aa" },
        { "match at the very start", "cat and cat", "cat", "dog", "dog and dog" },
    };
    // Each case resets the text and puts the caret at 0, so the replace-all scans from the top. In
    // "ababab" every match begins exactly where the previous replacement ended.
    for (const Case &c : cases) {
        edit->SetText(c.text);
        edit->SetSelStart(0);
        // The search state ReplaceMatch uses is set up between BeginFind and EndFind.
        edit->BeginFind();
        edit->SetFindTextValue(c.find);
        edit->SetReplaceTextValue(c.replace);
        edit->SetFindOptions(TqxFindOptions {}.Include(qfoReplaceAll));
        edit->ReplaceMatch();
        edit->EndFind();
        EXPECT_EQ(edit->Text(), c.result) << c.name;
    }
}

TEST_F(QxRichEditTest, FindWrapsOnceThenSaysNoMoreMatches)
{
    edit->SetText("one two one two");
    edit->SetSelStart(5); // inside "two"
    edit->BeginFind();
    edit->SetFindTextValue("one");
    edit->FindNextMatch();
    // 8 is the second "one".
    EXPECT_EQ(edit->SelStart(), 8);
    edit->FindNextMatch(); // wraps to the first "one"
    EXPECT_EQ(edit->SelStart(), 0);
    EXPECT_EQ(boxes.Count(), 0);
    edit->FindNextMatch(); // beyond the start of the search: none
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "No more matches found");
    edit->FindNextMatch(); // a fresh search from here
    EXPECT_EQ(edit->SelStart(), 8);
    EXPECT_EQ(boxes.Count(), 1);
}

TEST_F(QxRichEditTest, FindHonoursCaseAndWholeWords)
{
    edit->SetText("Catalog cat CAT");
    edit->SetSelStart(0);
    edit->BeginFind();
    edit->SetFindTextValue("cat");
    // Whole word skips "Cat" inside "Catalog" at 0, and without match case the first whole "cat"
    // is at 8. The second search starts after that selection, and with case matched finds "CAT" at
    // 12.
    edit->SetFindOptions(TqxFindOptions {}.Include(qfoWholeWord));
    edit->FindNextMatch();
    EXPECT_EQ(edit->SelStart(), 8);
    edit->SetFindOptions(TqxFindOptions {}.Include(qfoWholeWord).Include(qfoMatchCase));
    edit->SetFindTextValue("CAT");
    edit->FindNextMatch();
    EXPECT_EQ(edit->SelStart(), 12);
}

// ---- Popup menu ----------------------------------------------------------------------------------

TEST_F(QxRichEditTest, AReadOnlyPopupOffersOnlyViewingItems)
{
    edit->SetReadOnly(true);
    // Every option bit the test sets, so what is hidden comes from the read-only state, not from
    // the options.
    TqxRichEditPopupOptions all = TqxRichEditPopupOptions::FromBits(0x3FFF);
    edit->SetPopupOptions(all);
    edit->PreparePopup();
    TMenuItem *items = edit->BuiltInPopupMenu()->Items();
    ASSERT_EQ(items->Count(), 19);
    EXPECT_EQ(items->Items(0)->Caption(), "&View");
    for (int i : { 6, 7, 8, 10, 11, 12, 13, 16, 18 })
        EXPECT_FALSE(items->Items(i)->Visible()) << items->Items(i)->Caption();
    for (int i : { 0, 2, 3, 4, 15 })
        EXPECT_TRUE(items->Items(i)->Visible()) << items->Items(i)->Caption();
    EXPECT_EQ(edit->PopupOptions(), all) << "the stored options stay as they were";

    edit->SetReadOnly(false);
    edit->SetText("bold");
    edit->SelectAll();
    // A bold selection makes the item at index 6 show checked once editing is allowed.
    edit->SetSelectionBold(true);
    edit->PreparePopup();
    EXPECT_EQ(items->Items(0)->Caption(), "&Edit");
    EXPECT_TRUE(items->Items(6)->Visible());
    EXPECT_TRUE(items->Items(6)->Checked());
    EXPECT_TRUE(items->Items(2)->Enabled());
    EXPECT_FALSE(items->Items(18)->Visible()) << "no object server: inserting is not offered";
}

// ---- Paragraphs ------------------------------------------------------------------------------------

TEST_F(QxRichEditTest, SetParagraphAndBullets)
{
    edit->SetText("para");
    // SetParagraph acts on the window, so the window must exist first.
    edit->HandleNeeded();
    int tabs[] = { 720, 1440 };
    // The three values after the tab count are start 360, right 180 and offset 240 twips.
    // GetParagraphIndents reads them back in the order offset, right, start.
    edit->SetParagraph(1 | 4 | 8 | 16 | 32 | 64 | 128 | 256, "Right", 2, 0, 120, 60, tabs, 2, 360, 180, 240, false);
    int offset, right, start;
    edit->GetParagraphIndents(offset, right, start);
    EXPECT_EQ(offset, 240);
    EXPECT_EQ(right, 180);
    EXPECT_EQ(start, 360);
    PARAFORMAT2 format = edit->GetParagraphFormat();
    EXPECT_EQ(format.wAlignment, PFA_RIGHT);
    EXPECT_EQ(format.cTabCount, 2);
    EXPECT_EQ(format.bLineSpacingRule, 2) << "double spacing, given as rule 2";
    EXPECT_EQ(format.dySpaceAfter, 120);
    // Turning bullets on sets the offset to 720 and leaves the start indent at 360.
    edit->SetBullets(true);
    EXPECT_EQ(edit->Paragraph()->Numbering(), nsBullet);
    edit->GetParagraphIndents(offset, right, start);
    EXPECT_EQ(offset, 720);
    EXPECT_EQ(start, 360) << "bullets set the offset, not the start indent";
    edit->SetBullets(false);
    EXPECT_EQ(edit->Paragraph()->Numbering(), nsNone);
}

// ---- Links -----------------------------------------------------------------------------------------

TEST_F(QxRichEditTest, ClickingALinkAsksOnURLOpen)
{
    TRichDocument document;
    TRichCharFormat link;
    link.fontName = "DejaVu Sans";
    link.link = "http://example.org/";
    // One run carries the link. OnURLOpen must receive the run's whole text, not the run's link
    // target.
    document.paragraphs[0].runs = { { "http://example.org/ is a link", link, {} } };
    edit->SetDocument(document);
    // Adds ENM_LINK to the event mask so that clicks on the link are reported.
    edit->Perform(EM_SETEVENTMASK, 0, edit->Perform(EM_GETEVENTMASK, 0, 0) | ENM_LINK);
    form->Show();
    ProcessPendingEvents();
    std::vector<std::string> opened;
    edit->OnURLOpen = [&](TqxCustomRichEdit *, std::string url, bool &useDefault) {
        opened.push_back(url);
        // Setting useDefault to false stops the control from opening the link itself.
        useDefault = false;
    };
    // 20,10 lies on the first line, inside the link run.
    ClickControl(edit, 20, 10);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://example.org/ is a link");
}

// ---- Printing --------------------------------------------------------------------------------------

TEST_F(QxRichEditTest, PrintsInsideTheMargins)
{
    if (!HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed (tools/bootstrap installs it)";
    std::string text;
    for (int i = 1; i <= 100; ++i)
        text += (i > 1 ? "\r\n" : "") + std::string("Row ") + std::to_string(i);
    edit->SetText(text);
    edit->PrintMargins()->SetLeft(2.0); // inches
    const std::string pdf = PrintToPdf(*edit, 12, "qxrichedit-print-test.pdf", edit->PrintJobName());
    // With one-inch margins a letter page holds 9 inches: 100 rows need three pages.
    std::string info = CommandOutput("pdfinfo '" + pdf + "'");
    // pdfinfo prints "Pages:" followed by the page count.
    size_t pagesAt = info.find("Pages:");
    ASSERT_NE(pagesAt, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pagesAt + 6)), 3);
    // The first word stands two inches (144 points) from the left and one from the top.
    std::string boxes = CommandOutput("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
    size_t word = boxes.find("<word xMin=\"");
    ASSERT_NE(word, std::string::npos) << boxes;
    // PDF coordinates are in points, 72 to the inch. The 2-inch left margin is 144, and the
    // default 1-inch top margin is 72, which gets a wider tolerance.
    double xMin = std::stod(boxes.substr(word + 12));
    size_t yAt = boxes.find("yMin=\"", word);
    double yMin = std::stod(boxes.substr(yAt + 6));
    EXPECT_NEAR(xMin, 144, 2);
    EXPECT_NEAR(yMin, 72, 6);
}

TEST_F(QxRichEditTest, PrintsEveryLineOnceAcrossPageBreaks)
{
    if (!HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed (tools/bootstrap installs it)";
    // Nine inches of page between the margins hold no whole number of these lines.
    std::string text;
    for (int i = 1; i <= 150; ++i)
        text += (i > 1 ? "\r\n" : "") + std::string("Row ") + std::to_string(i);
    edit->SetText(text);
    const std::string pdf = PrintToPdf(*edit, 12, "qxrichedit-print-once.pdf", edit->PrintJobName());
    std::stringstream words(CommandOutput("pdftotext '" + pdf + "' -"));
    std::vector<int> rows;
    // Every word other than "Row" is a row number. The sequence must be 1 to 150 in order, with
    // none repeated or dropped at a page break.
    for (std::string word; words >> word;)
        if (word != "Row")
            rows.push_back(std::stoi(word));
    std::vector<int> expected;
    for (int i = 1; i <= 150; ++i)
        expected.push_back(i);
    EXPECT_EQ(rows, expected);
}

// Ten paragraphs of 250 numbered words wrap into lines that cross the page
// breaks: each line is printed once, whole, inside the margins of one page,
// and nothing is drawn below the bottom margin.
TEST_F(QxRichEditTest, PrintsEachWrappedLineOnceInsideTheMargins)
{
    if (!HaveTool("pdftotext") || !HaveTool("pdftoppm"))
        GTEST_SKIP() << "pdftotext or pdftoppm is not installed (tools/bootstrap installs them)";
    edit->SetText(NumberedWords(2500));
    edit->PrintMargins()->SetBottom(1.5); // inches
    const std::string pdf = PrintToPdf(*edit, 13, "qxrichedit-print-wrapped.pdf", edit->PrintJobName());

    const std::vector<TPdfWord> words = PdfWords(pdf);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(NumberedWordsFault(words, 2500), "");
    // A 1.5-inch bottom margin is 108 points. Every word must lie at least 72 points below the
    // page top and 108 above its bottom, with 2 points of tolerance.
    for (const TPdfWord &word : words) {
        EXPECT_GE(word.top, 72 - 2) << word.text << " in the top margin of page " << word.page;
        EXPECT_LE(word.bottom, word.pageHeight - 108 + 2) << word.text << " in the bottom margin of page " << word.page;
    }
    // At least three pages, so that more than one page break is crossed.
    ASSERT_GE(words.back().page, 3);
    for (int page = 1; page <= words.back().page; ++page)
        EXPECT_FALSE(PdfInkBelow(pdf, page, words.front().pageHeight - 108 + 2)) << "ink in the bottom margin of page " << page;
}

// Tabs put the text on paper where the ruler shows the stops: counted from
// the left margin of the text (one inch of paper here), whatever the indents.
TEST_F(QxRichEditTest, PrintsTabsAtTheirStops)
{
    if (!HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed (tools/bootstrap installs it)";
    TStringStream source("{\\rtf1\\ansi\\pard\\li720\\fi360\\tx720\\tx1440\\tx4320 a\\tab B1\\tab B3\\par"
                         "\\pard\\li720\\fi-360\\tx720\\tx2160 1.\\tab H\\par"
                         "\\pard\\li360\\tx1440\\tx2880 x\\tab C1\\line y\\tab D1\\tab D2\\par}");
    edit->Lines()->LoadFromStream(source);
    const std::string pdf = PrintToPdf(*edit, 10, "qxrichedit-print-tabs.pdf", edit->PrintJobName());
    std::map<std::string, double> left;
    for (const TPdfWord &word : PdfWords(pdf))
        left[word.text] = word.left;
    // Stops count from the 1-inch margin, at 20 twips a point. Line one starts at li720 + fi360 =
    // 1080, so "B1" goes to the stop at 1440 (72 pt) and "B3" to 4320 (216 pt). A hanging first
    // line at 360 puts "H" at 720 (36 pt). With li360, "C1" and "D1" go to 1440 (72 pt) and "D2"
    // to 2880 (144 pt).
    const std::pair<const char *, double> expected[] = {
        { "B1", 72 + 72 }, { "B3", 72 + 216 }, { "H", 72 + 36 }, { "C1", 72 + 72 }, { "D1", 72 + 72 }, { "D2", 72 + 144 },
    };
    for (const auto &[word, points] : expected) {
        ASSERT_TRUE(left.count(word)) << word << " is missing";
        EXPECT_NEAR(left[word], points, 1.5) << word;
    }
}

// Margins that leave less than a line of room still print every line, one
// to a page, cut at the bottom margin; margins that leave no room at all
// print nothing and say why.
TEST_F(QxRichEditTest, MarginsLeavingLittleOrNoRoom)
{
    if (!HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed (tools/bootstrap installs it)";
    // A paragraph of a few lines, each taller than the room.
    edit->SetText(NumberedWords(40));
    edit->PrintMargins()->SetTop(5.4); // of 11 inches of letter paper: 0.2 inches, less than a line
    edit->PrintMargins()->SetBottom(5.4);
    const std::vector<TPdfWord> words = PdfWords(PrintToPdf(*edit, 24, "qxrichedit-print-narrow.pdf", "narrow"));
    EXPECT_EQ(NumberedWordsFault(words, 40), "");
    ASSERT_FALSE(words.empty());
    // A few lines at one line a page need at least four pages.
    EXPECT_GE(words.back().page, 4) << "a line to a page";

    struct Case {
        const char *name;
        double top, bottom, left, right;
    } cases[] = {
        { "top and bottom meet", 5.5, 5.5, 1, 1 },
        { "top and bottom cross", 6, 6, 1, 1 },
        { "left and right meet", 1, 1, 4.25, 4.25 },
    };
    for (const Case &c : cases) {
        edit->PrintMargins()->SetTop(c.top);
        edit->PrintMargins()->SetBottom(c.bottom);
        edit->PrintMargins()->SetLeft(c.left);
        edit->PrintMargins()->SetRight(c.right);
        const std::string none = (std::filesystem::temp_directory_path() / "qxrichedit-print-none.pdf").string();
        // Removes any file left by an earlier case, so an old PDF cannot pass as this case's
        // output.
        std::filesystem::remove(none);
        Printer()->SetOutputFileName(none);
        try {
            edit->Print("none");
            ADD_FAILURE() << c.name << ": printed";
        } catch (const EPrinter &e) {
            // Print must throw EPrinter with this text and leave the printer idle.
            EXPECT_STREQ(e.what(), "The print margins leave no room on the page") << c.name;
        }
        Printer()->SetOutputFileName("");
        EXPECT_FALSE(Printer()->Printing()) << c.name;
        // A file may exist, but it must hold no words.
        EXPECT_FALSE(std::filesystem::exists(none) && std::filesystem::file_size(none) > 0 && !PdfWords(none).empty())
            << c.name;
    }
}

// A paragraph without a space wraps anywhere. Giving a long one a font, or
// printing it, lays it out once, not again and again.
TEST_F(QxRichEditTest, ALongParagraphWithoutSpacesTakesAFontAndPrintsQuickly)
{
    if (!HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed (tools/bootstrap installs it)";
    // Measures wall-clock seconds on the steady clock, so clock adjustments cannot skew the
    // timing.
    auto seconds = [](const std::function<void()> &fn) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    form->Show();
    edit->SetText(std::string(100000, 'x'));
    ProcessPendingEvents();
    edit->SetFocus();
    // Font changes on a selection of the whole 100000-character paragraph are timed together.
    const double font = seconds([&] {
        edit->SelectAll();
        edit->SelAttributes()->SetName("DejaVu Sans");
        edit->SelAttributes()->SetSize(10);
        edit->SetSelectionFont("DejaVu Serif", 11, clBlack, {});
    });

    edit->SetText(std::string(200000, 'x'));
    edit->SelectAll();
    edit->SelAttributes()->SetName("DejaVu Sans");
    edit->SelAttributes()->SetSize(10);
    const std::string pdf = (std::filesystem::temp_directory_path() / "qxrichedit-print-long.pdf").string();
    std::filesystem::remove(pdf);
    Printer()->SetOutputFileName(pdf);
    const double print = seconds([&] { edit->Print("long"); });
    Printer()->SetOutputFileName("");
    std::printf("a font for a line of 100000 characters: %.2f s; printing 200000: %.2f s\n", font, print);
    EXPECT_LT(font, 5.0);
    EXPECT_LT(print, 6.0);
    size_t printed = 0;
    for (const TPdfWord &word : PdfWords(pdf))
        printed += word.text.size();
    // Adding up word lengths over every page checks that each of the 200000 characters is printed
    // exactly once.
    EXPECT_EQ(printed, 200000u) << "every character printed once";
}

// ---- Embedded objects ------------------------------------------------------------------------------

TEST(RichEditOleCallback, DragEffectsFollowTheKeys)
{
    struct Case {
        const char *name;
        uint32_t keys, offered, expected;
    } cases[] = {
        { "no keys moves", 0, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_MOVE },
        { "Ctrl copies", MK_CONTROL, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_COPY },
        { "Ctrl and Shift link", MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
            DROPEFFECT_LINK },
        { "only copy offered, no keys: kept", 0, DROPEFFECT_COPY, DROPEFFECT_COPY },
        { "Shift alone moves", MK_SHIFT, DROPEFFECT_MOVE | DROPEFFECT_COPY, DROPEFFECT_MOVE },
    };
    TComPtr<IRichEditOleCallback> callback(new TRichEditOleCallback(nullptr));
    for (const Case &c : cases) {
        // The effect goes in as the offered set and comes out narrowed by the keys. With only copy
        // offered and no keys, copy is kept.
        uint32_t effect = c.offered;
        EXPECT_EQ(callback->GetDragDropEffect(false, c.keys, &effect), S_OK);
        EXPECT_EQ(effect, c.expected) << c.name;
    }
    uint32_t effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    callback->GetDragDropEffect(true, MK_CONTROL, &effect);
    EXPECT_EQ(effect, DROPEFFECT_COPY | DROPEFFECT_MOVE) << "the drag source's own question leaves it";
}

TEST(RichEditOleCallback, AnswersTheWindowsQuestions)
{
    // GetNewStorage must give a storage in which a Contents stream can be created. The calls
    // answering E_NOTIMPL must still clear their out pointers, which the test presets to 1.
    TComPtr<IRichEditOleCallback> callback(new TRichEditOleCallback(nullptr));
    TComPtr<IStorage> storage;
    ASSERT_EQ(callback->GetNewStorage(storage.Put()), S_OK);
    TComPtr<IStream> stream;
    EXPECT_EQ(storage->CreateStream("Contents", stream.Put()), S_OK);
    EXPECT_EQ(callback->QueryInsertObject(nullptr, storage.Get(), 0), S_OK);
    EXPECT_EQ(callback->QueryAcceptData(nullptr, nullptr, RECO_PASTE, true, nullptr), S_OK);
    EXPECT_EQ(callback->ShowContainerUI(true), E_NOTIMPL);
    IDataObject *data = reinterpret_cast<IDataObject *>(1);
    EXPECT_EQ(callback->GetClipboardData({ 0, 1 }, RECO_COPY, &data), E_NOTIMPL);
    EXPECT_EQ(data, nullptr);
    HMENU menu = reinterpret_cast<HMENU>(1);
    EXPECT_EQ(callback->GetContextMenu(SEL_TEXT, nullptr, { 0, 1 }, &menu), S_OK);
    EXPECT_EQ(menu, nullptr);
}

// An embedded object as a server would give it; no server exists here.
class TServerObject : public TInterfacedObject<IOleObject, IPersistStorage, IOleLink>
{
public:
    // type is the user type, source the link's display name, and linked decides whether IOleLink
    // is offered.
    TServerObject(std::u16string type, std::u16string source, bool linked)
        : type_(std::move(type))
        , source_(std::move(source))
        , linked_(linked)
    {
    }
    HRESULT QueryInterface(const IID &iid, void **object) override
    {
        // Hides IOleLink from an embedded object, so a caller probing for it treats the object as
        // embedded.
        if (iid == IOleLink::Iid && !linked_) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return TInterfacedObject::QueryInterface(iid, object);
    }
    HRESULT GetUserType(uint32_t, char16_t **userType) override
    {
        *userType = CoTaskMemAllocString(type_);
        return S_OK;
    }
    HRESULT GetUserClassID(CLSID &clsid) override
    {
        // A fixed class id; the storage test reads its first field back.
        clsid = CLSID { 0x12345678, 0x9ABC, 0xDEF0, { 1, 2, 3, 4, 5, 6, 7, 8 } };
        return S_OK;
    }
    HRESULT GetMiscStatus(uint32_t, uint32_t &status) override
    {
        // The misc status the descriptor test expects at offset 40.
        status = 0x2A;
        return S_OK;
    }
    HRESULT EnumVerbs(IEnumOLEVERB **) override { return E_NOTIMPL; }
    HRESULT DoVerb(int32_t, const void *, IOleClientSite *, int32_t, HWND, const TRect &) override { return E_NOTIMPL; }
    HRESULT Advise(IAdviseSink *, uint32_t &) override { return E_NOTIMPL; }
    HRESULT Unadvise(uint32_t) override { return E_NOTIMPL; }
    // Writes the 12 bytes of "object bytes" to a Contents stream; the clipboard test searches for
    // them.
    HRESULT Save(IStorage *storage, bool) override
    {
        TComPtr<IStream> stream;
        storage->CreateStream("Contents", stream.Put());
        return stream->Write("object bytes", 12);
    }
    HRESULT SaveCompleted(IStorage *) override
    {
        // Counts SaveCompleted calls; the storage test expects exactly one after GetDataHere.
        ++saveCompleted;
        return S_OK;
    }
    HRESULT GetSourceDisplayName(char16_t **name) override
    {
        *name = CoTaskMemAllocString(source_);
        return S_OK;
    }
    int saveCompleted = 0;

private:
    std::u16string type_, source_;
    bool linked_;
};

// Reads a little-endian UTF-16 string from offset up to a zero character. A terminator must lie
// inside the block.
std::u16string WideAt(const uint8_t *block, size_t offset)
{
    std::u16string text;
    for (size_t i = offset;; i += 2) {
        char16_t c = static_cast<char16_t>(block[i] | (block[i + 1] << 8));
        if (!c)
            return text;
        text += c;
    }
}

uint32_t U32(const uint8_t *at)
{
    // Little-endian 32-bit read. The top byte is cast first so the shift by 24 is done in unsigned
    // arithmetic.
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

TEST(DataObject, EnumeratesItsTwoFormats)
{
    TComPtr<IDataObject> data(new TDataObject(nullptr));
    TComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, formats.Put()), S_OK);
    FORMATETC records[3];
    uint32_t fetched = 0;
    // Asking for 3 formats when there are 2 fetches 2 and returns S_FALSE; a further Next fetches
    // 0.
    EXPECT_EQ(formats->Next(3, records, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(records[0].cfFormat, CF_EMBEDDEDOBJECT());
    EXPECT_EQ(records[0].tymed, TYMED_ISTORAGE);
    EXPECT_EQ(records[1].cfFormat, CF_OBJECTDESCRIPTOR());
    EXPECT_EQ(records[1].tymed, TYMED_HGLOBAL);
    EXPECT_EQ(records[1].lindex, -1);
    EXPECT_EQ(formats->Next(1, records, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(GetClipboardFormatName(CF_OBJECTDESCRIPTOR()), "Object Descriptor");
    EXPECT_EQ(GetClipboardFormatName(CF_EMBEDDEDOBJECT()), "Embedded Object");

    formats->Reset();
    // After Reset and Skip(1) the cursor is on the second format, and Clone copies that position.
    EXPECT_EQ(formats->Skip(1), S_OK);
    TComPtr<IEnumFORMATETC> clone;
    formats->Clone(clone.Put());
    EXPECT_EQ(clone->Next(1, records, &fetched), S_OK);
    EXPECT_EQ(records[0].cfFormat, CF_OBJECTDESCRIPTOR()) << "the clone goes on from the same place";
    // Skipping past the end returns S_FALSE, and nothing is fetched afterwards.
    EXPECT_EQ(formats->Skip(5), S_FALSE);
    EXPECT_EQ(formats->Next(1, records, &fetched), S_FALSE);
    TComPtr<IEnumFORMATETC> none;
    // Only DATADIR_GET is enumerated; DATADIR_SET returns E_NOTIMPL and leaves the pointer empty.
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, none.Put()), E_NOTIMPL);
    EXPECT_FALSE(none);
}

TEST(DataObject, DescriptorsOfEmbeddedAndLinkedObjects)
{
    struct Case {
        const char *name;
        std::u16string type, source;
        bool linked;
        std::u16string expectedType, expectedSource;
    } cases[] = {
        { "embedded", u"Paintbrush Picture", u"", false, u"Paintbrush Picture", u"Paintbrush Picture" },
        { "linked, short source", u"Sheet", u"C:\\a.xls", true, u"Linked Sheet", u"C:\\a.xls" },
        { "linked, long type", u"Very Long Document Type Name", u"x", true, u"Linked Very Long Document Type Name",
            u"x" },
        { "linked, empty source", u"T", u"", true, u"Linked T", u"" },
    };
    // An embedded object's source falls back to its type. A linked object gets "Linked " before
    // its type and keeps its source, even when that is empty.
    for (const Case &c : cases) {
        TComPtr<IDataObject> data(new TDataObject(new TServerObject(c.type, c.source, c.linked)));
        FORMATETC format { CF_OBJECTDESCRIPTOR(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
        STGMEDIUM medium;
        ASSERT_EQ(data->GetData(format, medium), S_OK) << c.name;
        EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
        auto *block = static_cast<const uint8_t *>(GlobalLock(medium.hGlobal));
        // 52 header bytes, then type and source as UTF-16 with terminators. For example, "Linked
        // Sheet" is 12 characters plus 1, giving 26 bytes, and "C:\a.xls" is 8 plus 1, giving 18,
        // for 96 in all.
        size_t size = 52 + 2 * (c.expectedType.size() + 1) + 2 * (c.expectedSource.size() + 1);
        EXPECT_EQ(GlobalSize(medium.hGlobal), size) << c.name;
        // The first field repeats the block size; offsets 44 and 48 hold where the type and source
        // strings start.
        EXPECT_EQ(U32(block), size);
        EXPECT_EQ(U32(block + 20), DVASPECT_ICON);
        EXPECT_EQ(U32(block + 40), 0x2Au);
        EXPECT_EQ(U32(block + 44), 52u);
        EXPECT_EQ(U32(block + 48), 52 + 2 * (c.expectedType.size() + 1)) << "right after the type's terminator";
        EXPECT_EQ(WideAt(block, 52), c.expectedType) << c.name;
        EXPECT_EQ(WideAt(block, U32(block + 48)), c.expectedSource) << c.name;
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(medium);
    }
}

TEST(DataObject, FormatsItAnswersAndTheStorageItFills)
{
    auto *object = new TServerObject(u"Thing", u"", false);
    // keep holds its own reference, so object stays valid for the saveCompleted check whatever the
    // data object does with its reference.
    TComPtr<IOleObject> keep(object);
    TComPtr<IDataObject> data(new TDataObject(object));
    FORMATETC descriptor { CF_OBJECTDESCRIPTOR(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
    FORMATETC embedded { CF_EMBEDDEDOBJECT(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE };
    // Requests that must be refused: the icon aspect for the descriptor, and the embedded format
    // asked for on HGLOBAL.
    FORMATETC icon = descriptor;
    icon.dwAspect = DVASPECT_ICON;
    FORMATETC wrongMedium = embedded;
    wrongMedium.tymed = TYMED_HGLOBAL;
    EXPECT_EQ(data->QueryGetData(descriptor), S_OK);
    EXPECT_EQ(data->QueryGetData(embedded), S_OK);
    EXPECT_EQ(data->QueryGetData(icon), DV_E_FORMATETC);
    EXPECT_EQ(data->QueryGetData(wrongMedium), DV_E_FORMATETC);
    STGMEDIUM none;
    // The embedded format is not served by GetData, only into caller storage by GetDataHere.
    EXPECT_EQ(data->GetData(embedded, none), DV_E_FORMATETC);

    TComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateOnMemory(storage.Put()), S_OK);
    STGMEDIUM medium;
    medium.tymed = TYMED_ISTORAGE;
    medium.pstg = storage.Get();
    // GetDataHere fills the caller's storage: Save writes Contents, SaveCompleted follows once,
    // and the class id is set.
    EXPECT_EQ(data->GetDataHere(embedded, medium), S_OK);
    EXPECT_EQ(object->saveCompleted, 1);
    CLSID clsid;
    std::vector<std::string> names;
    storage->Stat(&clsid, &names);
    EXPECT_EQ(names, std::vector<std::string> { "Contents" });
    EXPECT_EQ(clsid.D1, 0x12345678u);
    // The descriptor is not written into caller storage.
    EXPECT_EQ(data->GetDataHere(descriptor, medium), DV_E_FORMATETC);
    uint32_t connection = 0;
    EXPECT_EQ(data->DAdvise(descriptor, 0, nullptr, &connection), OLE_E_ADVISENOTSUPPORTED);
}

TEST(DataObject, GoesOnTheClipboardWithBothFormats)
{
    TComPtr<IDataObject> data(new TDataObject(new TServerObject(u"Clip", u"", false)));
    ASSERT_EQ(OleSetClipboard(data.Get()), S_OK);
    std::string descriptor, storage;
    ASSERT_TRUE(GetClipboardBytes(CF_OBJECTDESCRIPTOR(), descriptor));
    ASSERT_TRUE(GetClipboardBytes(CF_EMBEDDEDOBJECT(), storage));
    // "Clip" plus its terminator is 5 UTF-16 characters, and an embedded source repeats the type:
    // 52 + 10 + 10 = 72 bytes.
    EXPECT_EQ(descriptor.size(), 52u + 2 * 5 + 2 * 5);
    EXPECT_NE(storage.find("object bytes"), std::string::npos);
}

TEST_F(QxRichEditTest, TheWindowHasTheCallbackAndNoObjectIsSelected)
{
    edit->HandleNeeded();
    IRichEditOle *ole = nullptr;
    ASSERT_TRUE(edit->Perform(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)));
    TComPtr<IRichEditOle> held(ole);
    ole->Release();
    REOBJECT object;
    // The text holds no object, so asking for the selected object fails and InsertObjectDialog
    // returns false.
    EXPECT_FALSE(Succeeded(ole->GetObject(REO_IOB_SELECTION, object, REO_GETOBJ_POLEOBJ)));
    EXPECT_FALSE(edit->InsertObjectDialog());
}

TEST_F(QxRichEditTest, ContentSurvivesANewWindowThroughItsStream)
{
    form->Show();
    edit->SetText("kept across");
    edit->SelectAll();
    edit->SetSelectionItalic(true);
    edit->SetOleOptions(TqxRichEditOleOptions {}.Include(reoDisableOLE)); // makes the window again
    ProcessPendingEvents();
    EXPECT_EQ(edit->Text(), "kept across");
    // The italic run must survive the window being created again, not just the text.
    EXPECT_TRUE(edit->Document().paragraphs.at(0).runs.at(0).format.italic);
}

// Control characters typed or pasted into the text (a form feed, say) are
// text: a document saved to a file and loaded again has every one of them.
TEST_F(QxRichEditTest, ControlCharactersSurviveASaveAndALoad)
{
    std::string controls;
    // Characters 1 to 31, except tab, LF, VT and CR.
    for (char c = 1; c < 0x20; ++c)
        if (c != '\t' && c != '\n' && c != '\v' && c != '\r')
            controls += c;
    edit->SetText("before  after");
    // Position 7 is between the two spaces.
    edit->SetSelStart(7);
    edit->SetSelText(controls);
    ASSERT_EQ(edit->Text(), "before " + controls + " after");
    const std::filesystem::path file
        = std::filesystem::temp_directory_path() / ("qxrich-controls-" + std::to_string(getpid()) + ".rtf");
    edit->Lines()->SaveToFile(file.string());
    auto *other = new TqxCustomRichEdit(form.get());
    other->SetParent(form.get());
    other->Lines()->LoadFromFile(file.string());
    std::filesystem::remove(file);
    EXPECT_EQ(other->Text(), edit->Text());
}

// A text file that went through a lossy conversion once holds U+FFFD, and
// is UTF-8 all the same: it loads as written and saves unchanged.
TEST_F(QxRichEditTest, AUtf8TextFileWithAReplacementCharacterLoadsAsUtf8)
{
    const std::string text = "caf\xC3\xA9 \xEF\xBF\xBD na\xC3\xAFve";
    const std::filesystem::path file
        = std::filesystem::temp_directory_path() / ("qxrich-fffd-" + std::to_string(getpid()) + ".txt");
    {
        std::ofstream out(file, std::ios::binary);
        out << text << "\r\nline two";
    }
    edit->Lines()->LoadFromFile(file.string());
    std::filesystem::remove(file);
    EXPECT_EQ(edit->Text(), text + "\r\nline two");
    EXPECT_EQ(edit->Lines()->Strings(0), text);
}

// Every road to a control's lines, a base pointer too, reaches one object.
TEST_F(QxRichEditTest, EveryRoadToTheLinesReachesTheSameObject)
{
    auto *platform = new TRichEdit(form.get());
    platform->SetParent(form.get());
    TCustomMemo *memo = edit;
    TCustomRichEdit *rich = edit;
    EXPECT_EQ(memo->Lines(), edit->Lines());
    EXPECT_EQ(rich->Lines(), edit->Lines());
    EXPECT_EQ(static_cast<TCustomMemo *>(platform)->Lines(), platform->Lines());

    edit->SetText("typed text");
    TStringStream written;
    memo->Lines()->SaveToStream(written);
    EXPECT_TRUE(IsRtf(written.DataString())) << "the memo's road writes the rich edit's RTF";
    TStringList replacement;
    replacement.Add("assigned through the base");
    // Assigning through the base pointer must replace the rich edit's text, just as for the
    // platform's own control.
    memo->SetLines(&replacement);
    EXPECT_EQ(edit->Text(), "assigned through the base\r\n");
    static_cast<TCustomMemo *>(platform)->SetLines(&replacement);
    ASSERT_EQ(platform->Lines()->Count(), 1);
    EXPECT_EQ(platform->Lines()->Strings(0), "assigned through the base");
}

// A child saves two versions of a file in turn over one file until it is
// killed at a random moment, round after round; what is left must be one of
// the two, byte for byte, whatever road the save takes. Afterwards a save
// leaves nothing beside the file. (By hand: --gtest_repeat=10 for 200 kills
// a road.)
TEST_F(QxRichEditTest, AKilledSaveLeavesTheOldOrTheNewDocument)
{
    std::string oldText, newText;
    // 20000 lines make every saved file larger than 300000 bytes (checked below), so a kill can
    // land inside a save.
    for (int i = 0; i < 20000; ++i) {
        oldText += "old line " + std::to_string(i) + "\r\n";
        newText += "new line " + std::to_string(i) + "\r\n";
    }
    // The library's rich edit, straight and through a base pointer.
    auto *other = new TqxCustomRichEdit(form.get());
    other->SetParent(form.get());
    edit->SetText(oldText);
    other->SetText(newText);
    TCustomMemo *otherMemo = other;
    // The platform's rich edit.
    auto *platformOld = new TRichEdit(form.get());
    auto *platformNew = new TRichEdit(form.get());
    platformOld->SetParent(form.get());
    platformNew->SetParent(form.get());
    platformOld->SetText(oldText);
    platformNew->SetText(newText);
    // A string list and a memory stream.
    TStringList listOld, listNew;
    listOld.SetText(oldText);
    listNew.SetText(newText);
    TMemoryStream streamOld, streamNew;
    streamOld.WriteBuffer(oldText.data(), static_cast<int64_t>(oldText.size()));
    streamNew.WriteBuffer(newText.data(), static_cast<int64_t>(newText.size()));
    // A blob field of two records, one table on each.
    const std::filesystem::path dir
        = std::filesystem::temp_directory_path() / ("qxrich-kill-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string database = (dir / "blobs.db").string();
    CreateDatabaseFile(database);
    {
        TDatabase db(nullptr);
        db.SetDatabaseName("killed-saves");
        db.Params()->Add("PATH=" + database);
        db.Execute("CREATE TABLE notes (Id INTEGER PRIMARY KEY, Body BLOB)");
        // Neither text holds a single quote, which would end the SQL literal.
        db.Execute("INSERT INTO notes VALUES (1, CAST('" + oldText + "' AS BLOB))");
        db.Execute("INSERT INTO notes VALUES (2, CAST('" + newText + "' AS BLOB))");
    }
    TTable tableOld(nullptr), tableNew(nullptr);
    for (TTable *table : { &tableOld, &tableNew }) {
        table->SetDatabaseName(database);
        table->SetTableName("notes");
        table->Open();
    }
    // tableNew moves to record 2, whose body is the new text.
    tableNew.Next();
    auto *blobOld = dynamic_cast<TBlobField *>(tableOld.FieldByName("Body"));
    auto *blobNew = dynamic_cast<TBlobField *>(tableNew.FieldByName("Body"));
    ASSERT_TRUE(blobOld && blobNew);
    // Two bitmaps of one size and different colours.
    TBitmap bitmapOld, bitmapNew;
    for (auto [bitmap, color] : { std::pair { &bitmapOld, clRed }, std::pair { &bitmapNew, clBlue } }) {
        bitmap->SetSize(400, 400);
        bitmap->Canvas()->Brush()->SetColor(color);
        bitmap->Canvas()->FillRect(Rect(0, 0, 400, 400));
    }

    struct Road {
        const char *name;
        const char *file;
        std::function<void(const std::string &)> saveOld, saveNew;
    };
    const Road roads[] = {
        { "the library's rich edit", "note.rtf", [&](const std::string &f) { edit->Lines()->SaveToFile(f); },
            [&](const std::string &f) { other->Lines()->SaveToFile(f); } },
        { "the library's rich edit as a memo", "memo.rtf",
            [&](const std::string &f) { static_cast<TCustomMemo *>(edit)->Lines()->SaveToFile(f); },
            [&](const std::string &f) { otherMemo->Lines()->SaveToFile(f); } },
        { "the platform's rich edit", "platform.rtf",
            [&](const std::string &f) { platformOld->Lines()->SaveToFile(f); },
            [&](const std::string &f) { platformNew->Lines()->SaveToFile(f); } },
        { "a string list", "list.txt", [&](const std::string &f) { listOld.SaveToFile(f); },
            [&](const std::string &f) { listNew.SaveToFile(f); } },
        { "a memory stream", "stream.bin", [&](const std::string &f) { streamOld.SaveToFile(f); },
            [&](const std::string &f) { streamNew.SaveToFile(f); } },
        { "a blob field", "blob.bin", [&](const std::string &f) { blobOld->SaveToFile(f); },
            [&](const std::string &f) { blobNew->SaveToFile(f); } },
        { "a bitmap", "picture.bmp", [&](const std::string &f) { bitmapOld.SaveToFile(f); },
            [&](const std::string &f) { bitmapNew.SaveToFile(f); } },
    };
    auto contents = [](const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // A fixed seed makes the sequence of kill delays the same on every run.
    std::mt19937 random(35);
    for (const Road &road : roads) {
        const std::filesystem::path folder = dir / road.file;
        // Each road gets its own folder, so the leftover check sees only that road's files.
        std::filesystem::create_directories(folder);
        const std::string file = (folder / road.file).string();
        // Saving new and then old records both byte strings and leaves the file old, where each
        // round starts.
        road.saveNew(file);
        const std::string newBytes = contents(file);
        road.saveOld(file);
        const std::string oldBytes = contents(file);
        ASSERT_GT(oldBytes.size(), 300000u) << road.name;
        ASSERT_NE(oldBytes, newBytes) << road.name;
        int torn = 0, rounds = 0;
        for (; rounds < 20; ++rounds) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            // The child alternates the two saves until killed. If a save throws, the child leaves
            // through _exit(1), which skips the exit handlers it inherited from the fork, and the
            // parent then fails on WIFSIGNALED.
            if (child == 0) {
                try {
                    for (;;) {
                        road.saveNew(file);
                        road.saveOld(file);
                    }
                } catch (...) {
                }
                _exit(1);
            }
            // Waits 2000 µs plus 0 to 59999 µs, 2 to 62 ms in all, before the kill.
            usleep(2000 + random() % 60000);
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << road.name << ": the saving child ended by itself";
            const std::string left = contents(file);
            // Anything other than exactly the old or the new bytes counts as torn.
            if (left != oldBytes && left != newBytes) {
                ++torn;
                ADD_FAILURE() << road.name << ", round " << rounds << ": " << left.size() << " bytes";
            }
        }
        std::cout << road.name << ": " << torn << " torn of " << rounds << " kills\n";
        // A final uninterrupted save must overwrite whatever the kills left, and the folder must
        // then hold only the file itself.
        road.saveNew(file);
        EXPECT_EQ(contents(file), newBytes) << road.name;
        std::vector<std::string> beside;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            beside.push_back(entry.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string> { road.file }) << road.name << ": what killed saves left stays";
    }
    std::filesystem::remove_all(dir);
}

TEST_F(QxRichEditTest, CopiesItsContentThroughMemoryOrATemporaryFile)
{
    edit->SetText("copy me");
    edit->SelectAll();
    edit->SetSelectionBold(true);
    // Each of the two transfer modes must carry both the text and the bold run into a fresh
    // control.
    for (int mode : { 0, 1 }) {
        TProbeRichEdit target(form.get());
        edit->SetTransferMode(mode);
        edit->CopyContentTo(&target);
        EXPECT_EQ(target.Text(), "copy me") << mode;
        EXPECT_TRUE(target.Document().paragraphs.at(0).runs.at(0).format.bold) << mode;
    }
}

TEST_F(QxRichEditTest, Screenshot)
{
    form->SetCaption("Library rich edit");
    // Covers a centred bold title, a coloured underlined word, italic text, a picture group and a
    // bulleted list.
    TStringStream source("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl;\\red0\\green0\\blue200;}"
                         "\\pard\\qc\\f0\\fs32\\b Tabulo\\b0\\par\\pard\\fs20 A {\\cf1\\ul link} and "
                         "{\\i italic} text, then an object {\\pict\\pngblip 00} kept as it came.\\par"
                         "\\pard{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}\\li720\\fi-360 first item\\par second item}");
    edit->Lines()->LoadFromStream(source);
    form->Show();
    ProcessPendingEvents();
    std::string path = std::string(ORVEX_BINARY_DIR) + "/screenshots/qxrichedit.png";
    // SaveScreenshot must report a positive result for the written image.
    EXPECT_GT(SaveScreenshot(form.get(), path), 0);
}

} // namespace
