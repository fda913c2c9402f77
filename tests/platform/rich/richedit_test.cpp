/*
 * Exercises the rich edit control through its public surface: the Lines() string list, the Text
 * and Document accessors, EM_ messages sent with Perform, clipboard messages, key events and
 * printing to PDF. Each test gets a fresh form holding one rich edit from the fixture, and tests
 * that need a second control make it on the same form. Documents are built as TRichDocument values
 * and compared whole after passing through RTF, so a round trip checks paragraph and run formats
 * as well as text. The printing tests call outside PDF tools and are skipped when those are
 * absent.
 */
#include "platform/rich/comctrls.h"
#include "platform/rich/richole.h"
#include "platform/rich/rtf.h"
#include "platform/rtl/streams.h"
#include "platform/ui/clipbrd.h"
#include "platform/ui/forms.h"
#include "platform/ui/printers.h"
#include "platform/ui/stdctrls.h"
#include "platform/ui/testing.h"
#include "platform/ui/testing_environment.h"
#include "tests/support/rich_print.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

// Registered during static initialisation so the application environment exists before any test
// makes a form; Google Test takes ownership of the environment object.
static auto *const env = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

namespace
{

// Sets only the font name, size and charset. Sizes are in half-points, as in RTF, so 24 is 12
// points.
TRichCharFormat Font(std::string name, int size)
{
    TRichCharFormat format;
    format.fontName = std::move(name);
    format.size = size;
    format.charset = 0;
    return format;
}

// Three paragraphs that between them set most paragraph attributes: centred with space after,
// indents with two kinds of tab stop and exact line spacing, and a bulleted hanging indent.
// Measures are in twips, 1440 to the inch, so the second paragraph's lines start 1 inch in and its
// first line starts half an inch left of that. The first paragraph mixes ASCII with non-ASCII
// UTF-8 of several byte lengths, so the saved RTF must carry the encoding correctly.
TRichDocument FormattedDocument()
{
    TRichDocument document;
    document.paragraphs.clear();
    TRichCharFormat bold = Font("DejaVu Sans", 24), red = Font("DejaVu Serif", 30);
    bold.bold = true;
    // Colours keep red in the low byte, as the reader test that maps \red255 to 0x0000FF shows, so
    // this value is red.
    red.color = 0x0000FF;
    red.italic = red.underline = true;
    TRichParagraph first;
    first.format.alignment = raCenter;
    first.format.spaceAfter = 240;
    first.runs = { { "Caf\xC3\xA9 ", bold, {} }, { "\xE2\x82\xAC \xD0\x96 \xF0\x9F\x98\x80", red, {} } };
    TRichParagraph second;
    second.format.leftIndent = 1440;
    second.format.firstIndent = -720;
    second.format.rightIndent = 360;
    second.format.tabs = { { 2880, rtkLeft }, { 4320, rtkRight } };
    second.format.lineRule = rlrExactly;
    second.format.lineSpacing = 400;
    second.runs = { { "col\tumn\ttabs", Font("DejaVu Sans", 20), {} } };
    TRichParagraph third;
    third.format.bullet = true;
    third.format.leftIndent = 720;
    third.format.firstIndent = -720;
    third.runs = { { "bullet", Font("DejaVu Sans", 20), {} } };
    document.paragraphs = { first, second, third };
    return document;
}

// Each test starts with a 400 by 300 form and a rich edit nearly filling it. The edit is parented
// to the form so that it gets a window when the form is shown. It is created with the form as
// owner, and the test keeps only a raw pointer to it.
class RichEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 300);
        edit = new TRichEdit(form.get());
        edit->SetParent(form.get());
        edit->SetBounds(0, 0, 380, 260);
    }
    std::unique_ptr<TForm> form;
    TRichEdit *edit = nullptr;
};

// ---- Content -----------------------------------------------------------------------------------

TEST_F(RichEditTest, LinesWrittenAsRtfReadBackIdentical)
{
    edit->SetDocument(FormattedDocument());
    TStringStream saved;
    edit->Lines()->SaveToStream(saved);
    EXPECT_TRUE(IsRtf(saved.DataString()));

    // The reading control is not parented, so this checks loading without a parent window.
    auto *other = new TRichEdit(form.get());
    TStringStream source(saved.DataString());
    other->Lines()->LoadFromStream(source);
    // Comparing whole documents covers every run and paragraph format. The single fields checked
    // below make a failure easier to read.
    TRichDocument back = other->Document(), original = edit->Document();
    ASSERT_EQ(back.paragraphs.size(), 3u);
    EXPECT_EQ(back, original);
    EXPECT_EQ(back.paragraphs[0].Text(), "Caf\xC3\xA9 \xE2\x82\xAC \xD0\x96 \xF0\x9F\x98\x80");
    EXPECT_TRUE(back.paragraphs[0].runs[0].format.bold);
    EXPECT_EQ(back.paragraphs[0].runs[1].format.color, 0x0000FF);
    EXPECT_EQ(back.paragraphs[1].format.tabs, FormattedDocument().paragraphs[1].format.tabs);
    EXPECT_EQ(back.paragraphs[1].format.leftIndent, 1440);
    EXPECT_EQ(back.paragraphs[1].format.firstIndent, -720);
    EXPECT_EQ(back.paragraphs[1].format.lineRule, rlrExactly);
    EXPECT_TRUE(back.paragraphs[2].format.bullet);
}

// Control characters other than tab, line break and paragraph mark are text
// too: a save and a reload give every one of them back.
TEST_F(RichEditTest, ControlCharactersSurviveASaveAndAReload)
{
    // Bytes 1 to 31 without tab, LF, vertical tab (the line break) and CR leave 31 - 4 = 27
    // characters, which the assert pins.
    std::string controls;
    for (char c = 1; c < 0x20; ++c)
        if (c != '\t' && c != '\n' && c != '\v' && c != '\r')
            controls += c;
    ASSERT_EQ(controls.size(), 27u);
    edit->SetText("before " + controls + " after");
    TStringStream saved;
    edit->Lines()->SaveToStream(saved);
    auto *other = new TRichEdit(form.get());
    TStringStream source(saved.DataString());
    other->Lines()->LoadFromStream(source);
    EXPECT_EQ(other->Text(), "before " + controls + " after");
    EXPECT_EQ(other->Document(), edit->Document());
}

// Text given no size of its own is saved in the control's default size (its
// font's, which is given in pixels), not as the smallest type there is.
TEST_F(RichEditTest, UnformattedTextKeepsTheDefaultSizeWhenSaved)
{
    // RTF run sizes are in half-units of the font size, so a font Size of 10 must be written as 20
    // and read back through SelAttributes as 10.
    const int size = edit->Font()->Size();
    ASSERT_GT(size, 1);
    EXPECT_EQ(edit->DefAttributes()->Size(), size);
    edit->SetText("plain words");
    TStringStream saved;
    edit->Lines()->SaveToStream(saved);
    const TRichDocument written = ReadRtf(saved.DataString());
    ASSERT_FALSE(written.paragraphs.at(0).runs.empty());
    EXPECT_EQ(written.paragraphs[0].runs[0].format.size, 2 * size);
    auto *other = new TRichEdit(form.get());
    TStringStream source(saved.DataString());
    other->Lines()->LoadFromStream(source);
    other->SelectAll();
    EXPECT_EQ(other->SelAttributes()->Size(), size);
}

TEST_F(RichEditTest, PlainTextLinesAndTheirEdits)
{
    // In plain-text mode LoadFromStream takes the bytes as lines. CRLF, LF and a lone CR each end
    // a line, which gives four lines.
    edit->SetPlainText(true);
    TStringStream source("one\r\ntwo\nthree\rfour");
    edit->Lines()->LoadFromStream(source);
    TStrings *lines = edit->Lines();
    ASSERT_EQ(lines->Count(), 4);
    EXPECT_EQ(lines->Strings(2), "three");
    // Trace: the insert gives one, inserted, two, three, four. The delete drops one, the set
    // renames inserted to first, and the add appends last. That leaves five lines joined by CRLF
    // with no trailing line end.
    lines->Insert(1, "inserted");
    lines->Delete(0);
    lines->SetStrings(0, "first");
    lines->Add("last");
    EXPECT_EQ(edit->Text(), "first\r\ntwo\r\nthree\r\nfour\r\nlast");
    EXPECT_EQ(lines->Count(), 5);
    TStringStream out;
    lines->SaveToStream(out);
    EXPECT_EQ(out.DataString(), "first\r\ntwo\r\nthree\r\nfour\r\nlast");
    lines->Clear();
    EXPECT_EQ(lines->Count(), 0);
    EXPECT_EQ(edit->Text(), "");
}

TEST_F(RichEditTest, AnEmptyLastLineIsNoLine)
{
    // The message counts the empty line after the final CRLF and Lines does not. Line loops must
    // therefore use Lines()->Count, which is one less whenever the text ends in a line end.
    edit->SetText("a\r\nb\r\n");
    EXPECT_EQ(edit->Perform(EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(edit->Lines()->Count(), 2);
}

TEST_F(RichEditTest, LongLinesComeBackWhole)
{
    // A 5000-byte line that ends in a two-byte character checks that Strings returns the whole
    // line, last character included, rather than a cut prefix.
    std::string line(5000, 'x');
    line += "\xC3\xA9";
    edit->SetText(line + "\r\nshort");
    EXPECT_EQ(edit->Lines()->Strings(0), line);
    EXPECT_EQ(edit->Lines()->Strings(1), "short");
}

// ---- Streaming ---------------------------------------------------------------------------------

struct ChunkSource {
    // Cookie for ReadChunk. It hands out data from pos, at most chunk bytes per call, and counts
    // the calls so a test can show the control asked more than once.
    std::string data;
    size_t pos = 0;
    int32_t chunk = 7;
    int calls = 0;
};

// EDITSTREAM read callback. It copies the smallest of the control's buffer size, the chunk size
// and the bytes left. Once pos reaches the end it reports 0 bytes, which ends the stream. A return
// of 0 means no error.
uint32_t ReadChunk(uintptr_t cookie, uint8_t *buffer, int32_t cb, int32_t *pcb)
{
    auto *source = reinterpret_cast<ChunkSource *>(cookie);
    ++source->calls;
    size_t n = std::min<size_t>({ static_cast<size_t>(cb), static_cast<size_t>(source->chunk), source->data.size() - source->pos });
    std::memcpy(buffer, source->data.data() + source->pos, n);
    source->pos += n;
    *pcb = static_cast<int32_t>(n);
    return 0;
}

// Write callback. It appends all cb bytes to the std::string passed as the cookie and reports
// every byte as written.
uint32_t WriteChunk(uintptr_t cookie, uint8_t *buffer, int32_t cb, int32_t *pcb)
{
    reinterpret_cast<std::string *>(cookie)->append(reinterpret_cast<char *>(buffer), static_cast<size_t>(cb));
    *pcb = cb;
    return 0;
}

TEST_F(RichEditTest, StreamsInAndOutInSmallChunks)
{
    // At seven bytes a call this input of about 70 bytes needs more than eight reads. The check on
    // calls therefore shows the control kept reading until the data ran out.
    ChunkSource source { "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 hello {\\b bold} caf\\'e9\\par second}" };
    EDITSTREAM stream;
    stream.dwCookie = reinterpret_cast<uintptr_t>(&source);
    stream.pfnCallback = ReadChunk;
    edit->Perform(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    EXPECT_EQ(stream.dwError, 0u);
    EXPECT_GT(source.calls, 8);
    // The hex escape becomes UTF-8 and \par becomes CRLF in Text.
    EXPECT_EQ(edit->Text(), "hello bold caf\xC3\xA9\r\nsecond");

    std::string out;
    EDITSTREAM sink;
    sink.dwCookie = reinterpret_cast<uintptr_t>(&out);
    sink.pfnCallback = WriteChunk;
    edit->Perform(EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&sink));
    EXPECT_EQ(out, "hello bold caf\xC3\xA9\r\nsecond");
}

TEST_F(RichEditTest, LinesKeepTheDocumentsDefaultTab)
{
    // \deftab708 sets a default tab of 708 twips instead of the usual 720. The saved RTF and
    // Document must both keep it, and Clear must go back to 720.
    TStringStream source("{\\rtf1\\ansi\\deftab708 a\\tab b}");
    edit->Lines()->LoadFromStream(source);
    TStringStream saved;
    edit->Lines()->SaveToStream(saved);
    EXPECT_NE(saved.DataString().find("\\deftab708"), std::string::npos) << saved.DataString();
    EXPECT_EQ(edit->Document().defaultTab, 708);
    edit->Clear();
    EXPECT_EQ(edit->Document().defaultTab, 720) << "a new document has the usual one";
}

TEST_F(RichEditTest, LinesLoadWhatIsNotRtfAsText)
{
    // Input that does not start as RTF loads as plain text, braces included. RTF the reader
    // rejects also loads as text; here \bin99 claims 99 bytes where only two follow. A load
    // therefore still replaces the old content instead of failing.
    edit->SetText("old content");
    TStringStream text("a text file {with braces}\r\nline two");
    edit->Lines()->LoadFromStream(text);
    EXPECT_EQ(edit->Text(), "a text file {with braces}\r\nline two");
    TStringStream broken("{\\rtf1 {\\pict\\bin99 ab}}");
    edit->Lines()->LoadFromStream(broken);
    EXPECT_EQ(edit->Text(), "{\\rtf1 {\\pict\\bin99 ab}}") << "RTF the reader refuses loads as text";
}

// Each case loads raw bytes through Lines. Valid UTF-8 is kept as it is, and a leading byte order
// mark is dropped. Input that is not valid UTF-8 is decoded as Windows-1252, one character per
// byte. In the last case a single stray byte makes every byte, including the otherwise valid ones,
// come out as its own two-byte character, so four bytes become eight.
TEST_F(RichEditTest, PlainTextGuessesItsEncodingByteForByte)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    } cases[] = {
        { "UTF-8 with an encoded U+FFFD", "caf\xC3\xA9 \xEF\xBF\xBD na\xC3\xAFve", "caf\xC3\xA9 \xEF\xBF\xBD na\xC3\xAFve" },
        { "the same after a byte order mark", "\xEF\xBB\xBF\xEF\xBF\xBD\r\nx", "\xEF\xBF\xBD\r\nx" },
        { "Windows-1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC" },
        { "UTF-8 but for one stray byte", "\xEF\xBF\xBD\xE9", "\xC3\xAF\xC2\xBF\xC2\xBD\xC3\xA9" },
    };
    for (const auto &c : cases) {
        TStringStream source(c.bytes);
        edit->Lines()->LoadFromStream(source);
        EXPECT_EQ(edit->Text(), c.text) << c.name;
    }
}

// Other programs on this system paste plain text as it comes: its lines end
// in LF alone. The RTF copy keeps its paragraphs.
TEST_F(RichEditTest, CopiedPlainTextEndsItsLinesAsTheSystemDoes)
{
    // The blank third line checks that an empty paragraph survives both clipboard formats.
    edit->SetText("one\r\ntwo\r\n\r\nfour");
    edit->SelectAll();
    edit->Perform(WM_COPY, 0, 0);
    EXPECT_EQ(Clipboard()->AsText(), "one\ntwo\n\nfour");
    std::string rtf;
    // The RTF copy keeps CRLF paragraphs, unlike the plain text above. GetClipboardBytes reads the
    // raw bytes of the registered format.
    ASSERT_TRUE(GetClipboardBytes(RegisterClipboardFormat("Rich Text Format"), rtf));
    EXPECT_EQ(ReadRtf(rtf).PlainText(), "one\r\ntwo\r\n\r\nfour");

    // SetAsText turns CRLF into LF but leaves the lone CR. On paste the control still ends a line
    // at CR, LF and CRLF alike and keeps the final line end, so three CRLFs come back.
    Clipboard()->SetAsText("a\r\nb\rc\n");
    EXPECT_EQ(Clipboard()->AsText(), "a\nb\rc\n") << "a lone CR is text, not a line end";
    edit->Clear();
    edit->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(edit->Text(), "a\r\nb\r\nc\r\n");
}

// Tab stops count from the left margin, where the ruler shows them and RTF
// keeps them, whatever the paragraph's indents; a line broken inside the
// paragraph uses them too. The screen is 96 pixels an inch here.
TEST_F(RichEditTest, TabStopsCountFromTheLeftMargin)
{
    // Positions count each paragraph mark as one character: | is 0 and its mark 1, then a 2, tab
    // 3, | 4, tab 5, | 6. That first line starts at 720+360 = 1080 twips, so its first tab reaches
    // the next stop, 1440 twips = 1.0 inch, and its second reaches 4320 = 3.0 inches. The hanging
    // paragraph starts at 720-360 = 360 twips, and its tab reaches 720 = 0.5 inch at position 11.
    // In the last paragraph the stops at 1.0 and 2.0 inches hold again after \line.
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 |\\par"
                            "\\pard\\li720\\fi360\\tx720\\tx1440\\tx4320 a\\tab |\\tab |\\par"
                            "\\pard\\li720\\fi-360\\tx720\\tx2160 1.\\tab |\\par"
                            "\\pard\\li360\\tx1440\\tx2880 x\\tab |\\line y\\tab |\\tab |}";
    TStringStream source(rtf);
    edit->Lines()->LoadFromStream(source);
    // Shown and processed so that the text is laid out before any positions are asked for.
    form->Show();
    ProcessPendingEvents();
    auto xOf = [&](int position) {
        TPoint point;
        // EM_POSFROMCHAR fills the point passed through wParam with client-area pixels.
        edit->Perform(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), position);
        return point;
    };
    // Position 0 lies in the unindented first paragraph, so its x is the left margin that every
    // stop distance is measured from.
    const int margin = xOf(0).X;
    struct Case {
        const char *name;
        int position;
        double inches;
    } cases[] = {
        { "first line indented on its own, stop behind its start", 4, 1.0 },
        { "first line indented on its own, third stop", 6, 3.0 },
        { "hanging first line", 11, 0.5 },
        { "indented paragraph", 15, 1.0 },
        { "line broken inside the paragraph", 19, 1.0 },
        { "line broken inside the paragraph, second stop", 21, 2.0 },
    };
    TBitmap picture;
    GrabControl(edit, picture);
    for (const Case &c : cases) {
        const TPoint at = xOf(c.position);
        // At 96 pixels an inch, 1.0 inch is 96 pixels, allowed to be one pixel off.
        EXPECT_NEAR(at.X - margin, c.inches * 96, 1) << c.name;
        // The bar is drawn there: the first dark pixel right of the tab.
        int ink = -1;
        // Scans one pixel row, 6 below the character's top, starting 4 pixels left of it. A pixel
        // counts as ink when its low byte is under 0x80, and the bar must be drawn within 3 pixels
        // of the reported position.
        for (int x = at.X - 4; x < picture.Width() && ink < 0; ++x)
            if (x >= 0 && (picture.Canvas()->Pixels(x, at.Y + 6) & 0xFF) < 0x80)
                ink = x;
        EXPECT_NEAR(ink, at.X, 3) << c.name << ": ink at " << ink;
    }

    TStringStream saved;
    edit->Lines()->SaveToStream(saved);
    EXPECT_NE(saved.DataString().find("\\li720\\fi360\\tx720\\tx1440\\tx4320"), std::string::npos)
        << saved.DataString();
    // Position 3 is the first tab of the indented paragraph, which has three stops. Tab() reports
    // pixels, so 720 twips, half an inch, is 48 at 96 pixels an inch.
    edit->SetSelStart(3);
    ASSERT_EQ(edit->Paragraph()->TabCount(), 3);
    EXPECT_EQ(edit->Paragraph()->Tab(0), TCustomRichEdit::TwipsToPixels(720));
    EXPECT_EQ(edit->Paragraph()->Tab(2), TCustomRichEdit::TwipsToPixels(4320));
}

// U+FEFF is a character of the text wherever it stands, a paragraph's
// start included: only a file's first bytes are a byte order mark.
TEST_F(RichEditTest, AZeroWidthNoBreakSpaceStartingAParagraphSurvivesRtf)
{
    // The byte order mark sequence is placed at the start of the first paragraph, alone as the
    // second, and twice at the start and once at the end of the third. Every path below has to
    // give the same text back: the writer and reader alone, a load, a save and reload, SetText,
    // SetSelText and a memo.
    const std::string bom = "\xEF\xBB\xBF";
    TRichDocument document;
    document.paragraphs.resize(3);
    document.paragraphs[0].runs = { TRichRun { bom + "first", {}, {} } };
    document.paragraphs[1].runs = { TRichRun { bom, {}, {} } };
    document.paragraphs[2].runs = { TRichRun { bom + bom + "third" + bom, {}, {} } };
    const std::string text = document.PlainText();
    EXPECT_EQ(ReadRtf(WriteRtf(document)).PlainText(), text) << "the reader and writer alone";

    TStringStream source(WriteRtf(document));
    edit->Lines()->LoadFromStream(source);
    EXPECT_EQ(edit->Text(), text) << "loaded into the control";
    TStringStream saved;
    edit->Lines()->SaveToStream(saved);
    auto *other = new TRichEdit(form.get());
    other->SetParent(form.get());
    // Rewound so the load starts at the first byte of what was saved.
    saved.SetPosition(0);
    other->Lines()->LoadFromStream(saved);
    EXPECT_EQ(other->Text(), text) << "saved by the control and loaded again";
    edit->SetText(text);
    EXPECT_EQ(edit->Text(), text) << "set as text";
    edit->Clear();
    edit->SetSelText(bom + "typed");
    EXPECT_EQ(edit->Text(), bom + "typed") << "put in as the selection";

    auto *memo = new TMemo(form.get());
    memo->SetParent(form.get());
    memo->SetText(text);
    EXPECT_EQ(memo->Text(), text) << "a memo";
}

TEST_F(RichEditTest, BrokenRtfIsReportedAndChangesNothing)
{
    edit->SetText("kept");
    // ReadChunk feeds RTF whose \bin claims 99 bytes when two follow. EM_STREAMIN must return 0,
    // set dwError and leave the earlier text as it was.
    ChunkSource source { "{\\rtf1 {\\pict\\bin99 ab}}" };
    EDITSTREAM stream;
    stream.dwCookie = reinterpret_cast<uintptr_t>(&source);
    stream.pfnCallback = ReadChunk;
    EXPECT_EQ(edit->Perform(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream)), 0);
    EXPECT_NE(stream.dwError, 0u);
    EXPECT_EQ(edit->Text(), "kept");
}

TEST_F(RichEditTest, StreamingIntoTheSelectionReplacesOnlyIt)
{
    edit->SetText("one two three");
    // Positions 4 to 7 select "two". SFF_SELECTION makes the streamed RTF replace only that range,
    // and the new run keeps its italic, so the paragraph becomes three runs with the italic one at
    // index 1.
    edit->Perform(EM_SETSEL, 4, 7);
    ChunkSource source { "{\\rtf1 {\\i 2}}" };
    EDITSTREAM stream;
    stream.dwCookie = reinterpret_cast<uintptr_t>(&source);
    stream.pfnCallback = ReadChunk;
    edit->Perform(EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
    EXPECT_EQ(edit->Text(), "one 2 three");
    EXPECT_TRUE(edit->Document().paragraphs[0].runs.at(1).format.italic);
}

// ---- Messages ----------------------------------------------------------------------------------

TEST_F(RichEditTest, FindTextHonoursItsOptionsAndRange)
{
    // With the paragraph mark counted as one character, the matches are: the first cat at 4, the
    // cat inside scattered at 9, Cats at 18 and the second paragraph's cat at 23. Whole-word
    // search from 5 rejects 9 and 18, and the range 5 to 11 then holds no whole word. A start of
    // 19 is already past Cats.
    edit->SetText("The cat scattered Cats\r\ncat");
    struct Case {
        const char *name;
        const char *text;
        int start, length;
        WPARAM options;
        int expected;
    } cases[] = {
        { "first match", "cat", 0, 100, FR_DOWN, 4 },
        { "inside a word", "cat", 5, 100, FR_DOWN, 9 },
        { "whole word skips scattered", "cat", 5, 100, FR_DOWN | FR_WHOLEWORD, 23 },
        { "match case skips Cats", "Cat", 0, 100, FR_DOWN | FR_MATCHCASE, 18 },
        { "not beyond the range", "cat", 5, 6, FR_DOWN | FR_WHOLEWORD, -1 },
        { "in the next paragraph", "cat", 19, 100, FR_DOWN, 23 },
        { "no such text", "dog", 0, 100, FR_DOWN, -1 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(edit->FindText(c.text, c.start, c.length, c.options), c.expected) << c.name;
}

TEST_F(RichEditTest, CharacterFormatOfAMixedSelection)
{
    edit->SetText("plain bold");
    edit->Perform(EM_SETSEL, 6, 10);
    CHARFORMAT bold;
    // dwMask selects which fields EM_SETCHARFORMAT applies, so only bold, colour and size change.
    // yHeight is in twips, so 400 is 20 points.
    bold.dwMask = CFM_BOLD | CFM_COLOR | CFM_SIZE;
    bold.dwEffects = CFE_BOLD;
    bold.crTextColor = 0x00FF00;
    bold.yHeight = 400;
    edit->Perform(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&bold));

    CHARFORMAT got;
    edit->Perform(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
    EXPECT_TRUE(got.dwMask & CFM_BOLD);
    EXPECT_TRUE(got.dwEffects & CFE_BOLD);
    EXPECT_EQ(got.crTextColor, 0x00FF00u);
    EXPECT_EQ(got.yHeight, 400);

    // Over a mixed selection EM_GETCHARFORMAT clears the mask bit of each attribute that differs,
    // here bold and size, and keeps the bit for attributes that match. ConsistentAttributes
    // reports colour the same way.
    edit->Perform(EM_SETSEL, 0, 10);
    edit->Perform(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
    EXPECT_FALSE(got.dwMask & CFM_BOLD) << "bold differs over the selection";
    EXPECT_FALSE(got.dwMask & CFM_SIZE);
    EXPECT_TRUE(got.dwMask & CFM_ITALIC) << "italic is alike (off) everywhere";
    EXPECT_EQ(edit->SelAttributes()->ConsistentAttributes() & CFM_COLOR, 0);
}

TEST_F(RichEditTest, ParagraphFormatAndItsLineSpacingRules)
{
    edit->SetText("a\r\nb");
    edit->Perform(EM_SETSEL, 0, 3);
    PARAFORMAT2 set;
    // In PARAFORMAT2, dxStartIndent is the first line's indent and dxOffset places later lines
    // relative to it. The stored paragraph therefore gets leftIndent 720 + 360 = 1080 and
    // firstIndent -360. The top byte of a tab entry carries its kind. Rule 5 is a multiple in
    // twentieths of a line, so 30 means 1.5 lines.
    set.dwMask = PFM_STARTINDENT | PFM_OFFSET | PFM_RIGHTINDENT | PFM_ALIGNMENT | PFM_TABSTOPS | PFM_SPACEBEFORE
        | PFM_SPACEAFTER | PFM_LINESPACING;
    set.dxStartIndent = 720;
    set.dxOffset = 360;
    set.dxRightIndent = 100;
    set.wAlignment = PFA_RIGHT;
    set.cTabCount = 2;
    set.rgxTabs[0] = 1000;
    set.rgxTabs[1] = 2000 | (2 << 24);
    set.dySpaceBefore = 60;
    set.dySpaceAfter = 120;
    set.bLineSpacingRule = 5;
    set.dyLineSpacing = 30; // one and a half lines, said as a multiple
    edit->Perform(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&set));

    // Both paragraphs were selected, so each reports the same format. The 1.5 multiple comes back
    // as rule 1, the one-and-a-half rule.
    for (int position : { 0, 2 }) {
        edit->Perform(EM_SETSEL, position, position);
        PARAFORMAT2 got;
        edit->Perform(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&got));
        EXPECT_EQ(got.dxStartIndent, 720);
        EXPECT_EQ(got.dxOffset, 360);
        EXPECT_EQ(got.dxRightIndent, 100);
        EXPECT_EQ(got.wAlignment, PFA_RIGHT);
        ASSERT_EQ(got.cTabCount, 2);
        EXPECT_EQ(got.rgxTabs[1], 2000 | (2 << 24));
        EXPECT_EQ(got.dySpaceBefore, 60);
        EXPECT_EQ(got.dySpaceAfter, 120);
        EXPECT_EQ(got.bLineSpacingRule, 1);
    }
    TRichParaFormat format = edit->Document().paragraphs[0].format;
    EXPECT_EQ(format.leftIndent, 1080);
    EXPECT_EQ(format.firstIndent, -360);
}

TEST_F(RichEditTest, SelectionAndLineMessages)
{
    edit->SetText("first\r\nsecond line");
    EXPECT_EQ(edit->Perform(EM_LINEINDEX, 1, 0), 6);
    EXPECT_EQ(edit->Perform(EM_LINELENGTH, 7, 0), 11);
    EXPECT_EQ(edit->Perform(EM_LINEFROMCHAR, 8, 0), 1);
    CHARRANGE range { 6, 12 };
    edit->Perform(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(edit->SelText(), "second");
    EXPECT_EQ(edit->SelStart(), 6);
    EXPECT_EQ(edit->SelLength(), 6);
    edit->Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("2nd"));
    EXPECT_EQ(edit->Text(), "first\r\n2nd line");
    // EM_GETLINE reads the buffer size from the buffer's first bytes, copies the line without a
    // terminating NUL and returns the count. The check therefore builds the string from 8 bytes.
    char buffer[64] = {};
    uint32_t size = sizeof buffer;
    std::memcpy(buffer, &size, sizeof size);
    EXPECT_EQ(edit->Perform(EM_GETLINE, 1, reinterpret_cast<LPARAM>(buffer)), 8);
    EXPECT_EQ(std::string(buffer, 8), "2nd line");
    TEXTRANGE text;
    char out[32];
    // Range 2 to 9 covers seven positions: rst, the paragraph mark and 2nd. The mark is written
    // out as CRLF, so eight characters come back, NUL terminated.
    text.chrg = { 2, 9 };
    text.lpstrText = out;
    edit->Perform(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&text));
    EXPECT_STREQ(out, "rst\r\n2nd");
}

TEST_F(RichEditTest, UndoAndRedo)
{
    edit->SetText("base");
    // The inserted text is one edit, so a single undo removes all of it.
    edit->SetSelStart(4);
    edit->SetSelText(" more");
    EXPECT_EQ(edit->Text(), "base more");
    EXPECT_TRUE(edit->Perform(EM_CANUNDO, 0, 0));
    edit->Perform(EM_UNDO, 0, 0);
    EXPECT_EQ(edit->Text(), "base");
    EXPECT_TRUE(edit->Perform(EM_CANREDO, 0, 0));
    edit->Perform(EM_REDO, 0, 0);
    EXPECT_EQ(edit->Text(), "base more");
}

TEST_F(RichEditTest, TypingGoesThroughKeyEventsAndReadOnlyRefusesIt)
{
    // Key events reach the control once it is shown and focused. Return splits the line and
    // backspace removes the last typed letter. After SetReadOnly, typing leaves the text as it
    // was.
    form->Show();
    edit->SetFocus();
    edit->SetSelStart(0);
    TypeText(edit, "Hola");
    PressKey(edit, VK_RETURN, U'\r');
    TypeText(edit, "mundo");
    PressKey(edit, VK_BACK, U'\b');
    EXPECT_EQ(edit->Text(), "Hola\r\nmund");
    edit->SetReadOnly(true);
    TypeText(edit, "xyz");
    EXPECT_EQ(edit->Text(), "Hola\r\nmund");
}

TEST_F(RichEditTest, ProtectedTextAsksBeforeItChanges)
{
    edit->SetText("free locked free");
    // Positions 5 to 11 hold "locked". Replacing them fires OnProtectChange with that range, and
    // with allowChange false the text stays. After allow is set, the second request is asked about
    // again and goes through, so the handler runs twice.
    edit->Perform(EM_SETSEL, 5, 11);
    edit->SelAttributes()->SetProtected(true);
    int asked = 0;
    bool allow = false;
    edit->OnProtectChange = [&](TObject *, int start, int end, bool &allowChange) {
        ++asked;
        EXPECT_EQ(start, 5);
        EXPECT_EQ(end, 11);
        allowChange = allow;
    };
    edit->Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("X"));
    EXPECT_EQ(edit->Text(), "free locked free");
    allow = true;
    edit->Perform(EM_SETSEL, 5, 11);
    edit->Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("open"));
    EXPECT_EQ(edit->Text(), "free open free");
    EXPECT_EQ(asked, 2);
}

TEST_F(RichEditTest, ContentAndFormatsSurviveANewWindow)
{
    form->Show();
    edit->SetDocument(FormattedDocument());
    TRichDocument before = edit->Document();
    // The document is compared whole after the handle is made again, so no run or paragraph format
    // may be lost when the window is recreated.
    edit->SetScrollBars(ssVertical); // makes the window again
    ProcessPendingEvents();
    EXPECT_TRUE(edit->HandleAllocated());
    EXPECT_EQ(edit->Document(), before);
}

TEST_F(RichEditTest, ChangeEventsFollowTheEventMask)
{
    int changes = 0;
    // SetText fires OnChange once while ENM_CHANGE is in the event mask. With the flag cleared the
    // next SetText fires nothing, and restoring the saved mask brings the event back.
    edit->OnChange = [&](TObject *) { ++changes; };
    edit->SetText("one");
    EXPECT_EQ(changes, 1);
    LRESULT mask = edit->Perform(EM_GETEVENTMASK, 0, 0);
    edit->Perform(EM_SETEVENTMASK, 0, mask & ~static_cast<LRESULT>(ENM_CHANGE));
    edit->SetText("two");
    EXPECT_EQ(changes, 1);
    edit->Perform(EM_SETEVENTMASK, 0, mask);
    edit->SetText("three");
    EXPECT_EQ(changes, 2);
}

// ---- Printing ----------------------------------------------------------------------------------

TEST_F(RichEditTest, PrintsThreePagesToPdfWithTheRightBreaks)
{
    if (!HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed (tools/bootstrap installs it)";
    // 150 numbered lines of 12 points on letter pages with no margins: about
    // 60 lines a page, so three pages.
    std::string text;
    for (int i = 1; i <= 150; ++i)
        text += (i > 1 ? "\r\n" : "") + std::string("Line ") + std::to_string(i);
    edit->SetText(text);
    const std::string pdf = PrintToPdf(*edit, 12, "richedit-print-test.pdf", "Three pages");
    ASSERT_TRUE(std::filesystem::exists(pdf));

    // pdfinfo prints a Pages: field, and the count starts six characters after its start.
    std::string info = CommandOutput("pdfinfo '" + pdf + "'");
    size_t pagesAt = info.find("Pages:");
    ASSERT_NE(pagesAt, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pagesAt + 6)), 3) << info;
    // pdftotext separates pages with form feeds, and -layout keeps each printed line on its own
    // text line.
    std::string all = CommandOutput("pdftotext -layout '" + pdf + "' -");
    std::vector<std::string> pages;
    std::stringstream split(all);
    for (std::string page; std::getline(split, page, '\f');)
        pages.push_back(page);
    ASSERT_GE(pages.size(), 3u);
    // Every line printed once, in order, and each page goes on where the last stopped.
    int expected = 1;
    // expected carries across pages, so a line repeated or dropped at a page break shows up as a
    // mismatch on the page where it happens. More than 20 lines a page rules out nearly empty
    // pages.
    for (size_t p = 0; p < 3; ++p) {
        std::stringstream lines(pages[p]);
        int onPage = 0;
        for (std::string line; std::getline(lines, line);) {
            size_t at = line.find("Line ");
            if (at == std::string::npos)
                continue;
            EXPECT_EQ(std::stoi(line.substr(at + 5)), expected) << "page " << p + 1;
            ++expected, ++onPage;
        }
        EXPECT_GT(onPage, 20) << "page " << p + 1;
    }
    EXPECT_EQ(expected, 151);
}

// Ten paragraphs of 250 numbered words, wrapped into many lines: the pages
// break inside paragraphs, and each line is printed once, whole, on a page.
TEST_F(RichEditTest, PrintsEachWrappedLineOnceOnThePageWhereItFits)
{
    if (!HaveTool("pdftotext") || !HaveTool("pdftoppm"))
        GTEST_SKIP() << "pdftotext or pdftoppm is not installed (tools/bootstrap installs them)";
    // 2500 words make ten paragraphs of 250. An empty report from NumberedWordsFault is the pass
    // condition, and at least three pages must be printed.
    edit->SetText(NumberedWords(2500));
    const std::string pdf = PrintToPdf(*edit, 13, "richedit-print-wrapped.pdf", "Wrapped");

    const std::vector<TPdfWord> words = PdfWords(pdf);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(NumberedWordsFault(words, 2500), "");
    EXPECT_GE(words.back().page, 3);
    // A word whose bottom lies below its page height was cut at the page end instead of being
    // moved to the next page.
    for (const TPdfWord &word : words)
        EXPECT_LE(word.bottom, word.pageHeight) << word.text << " is cut by the end of page " << word.page;
}

TEST_F(RichEditTest, Screenshot)
{
    form->SetCaption("Rich edit");
    edit->SetDocument(FormattedDocument());
    form->Show();
    ProcessPendingEvents();
    // SaveScreenshot must report a positive result for the file under the build's binary
    // directory.
    std::string path = std::string(ORVEX_BINARY_DIR) + "/screenshots/richedit.png";
    EXPECT_GT(SaveScreenshot(form.get(), path), 0);
}

} // namespace
