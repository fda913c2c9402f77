/*
 * Converts RTF bytes into a TRichDocument made of paragraphs, each holding runs of formatted text
 * or the raw RTF of an embedded object. Read drives a single pass over the data. Braces push and
 * pop copies of TGroupState through OpenGroup and CloseGroup, control words go to ControlWord,
 * control symbols go to ControlSymbol, and plain bytes go to TextByte. Text reaches Emit either
 * from FlushBytes, which decodes collected 8-bit bytes by code page, or from CodePoint. Emit then
 * routes it by the group's destination into the paragraph, the font table, the colour table or the
 * current field's instruction. The font, colour and field tables filled this way are read back by
 * CurrentFormat, and any fault throws ERtfError naming a byte offset.
 */
#include "platform/rich/rtf.h"

#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

// The reader walks the bytes once. Each "{" saves the group state (character
// and paragraph attributes, destination, \uc count) and each "}" restores
// it; text goes wherever the current destination says. Bytes given through
// \'hh (or raw 8-bit bytes) are collected and decoded together, so that the
// two bytes of a double-byte code page meet. Groups the control cannot show
// are skipped by a raw scan that still honours \bin, and pictures and
// objects are cut out whole by the same scan.

namespace
{

// Where the current group's text goes; Emit switches on it, and ControlWord reads table control
// words by it.
enum class TDest : uint8_t {
    Text,
    FontTable,
    ColorTable,
    FieldInstruction,
    Numbering, // \*\pn: the paragraph's bullet
    Ignore, // content read for its control words only
};

// One font table entry. CurrentCodePage prefers codePage (from \cpg) over the code page of
// charset.
struct TFont {
    std::string name;
    int charset = kRichDefaultCharset;
    int codePage = 0;
};

struct TGroupState {
    TDest dest = TDest::Text;
    int font = -1; // -1: the default font
    int size = 24;
    int color = 0; // colour table index, 0 automatic
    bool bold = false, italic = false, underline = false, strikeOut = false, protect = false;
    TRichVerticalOffset offset = rvoNone;
    int uc = 1;
    int field = -1; // the field whose result this group is, or -1
    int ownsField = -1; // the field that this group's \field began, or -1
    TRichParaFormat para;
    int sl = 0; // \sl and \slmult, turned into a rule when the paragraph ends
    bool slMult = false;
    TRichTabKind tabKind = rtkLeft;
    bool numberingBullet = false; // seen \pnlvlblt in a \pn group
};

// A \field being read: instruction collects the \fldinst text, and link is filled by
// HyperlinkTarget when the instruction group closes.
struct TField {
    std::string instruction;
    std::string link;
};

// Caps the tab stops a paragraph gathers from \tx and \tb; further stops are dropped.
constexpr int kMaxTabs = 32;
constexpr int kMaxTwips = 31680; // 22 inches

// Expects low <= high; every call here passes fixed bounds.
int Clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

bool IsLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
// Answers -1 for a non-hex byte, which ends a \'hh escape early.
int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Caps on strings grown from document text, applied through AppendCapped.
constexpr size_t kMaxFontName = 256; // bytes
constexpr size_t kMaxInstruction = 16384;
constexpr size_t kMaxLink = 4096;

// Appends the whole characters of utf8 that still fit below cap, leaving
// out control characters when asked.
void AppendCapped(std::string &to, std::string_view utf8, size_t cap, bool dropControls)
{
    // Utf8Next moves pos past one character, so each step handles a whole character. Copying stops
    // at the first character that no longer fits, so the result is always a prefix. Example: with
    // cap 4 and to holding "abc", a two-byte character gives 3 + 2 > 4 and nothing more is added.
    for (size_t pos = 0; pos < utf8.size();) {
        size_t start = pos;
        Utf8Next(utf8, pos);
        // Only a one-byte character can start below 0x20, so this drops ASCII controls only.
        if (dropControls && static_cast<unsigned char>(utf8[start]) < 0x20)
            continue;
        if (to.size() + (pos - start) > cap)
            return;
        to.append(utf8.substr(start, pos - start));
    }
}

// Destinations shown as nothing: their content is skipped whole.
bool IsSkippedDestination(std::string_view word)
{
    // The array size must match the number of names listed. Words are compared exactly, case
    // included.
    static const std::array<std::string_view, 24> skipped = { "info", "stylesheet", "header", "headerl",
        "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "pntext", "listtext",
        "listtable", "listoverridetable", "rsidtbl", "xmlnstbl", "themedata", "colorschememapping",
        "latentstyles", "datastore", "generator", "filetbl", "revtbl" };
    return std::find(skipped.begin(), skipped.end(), word) != skipped.end();
}

// Groups kept byte for byte as one embedded object.
bool IsObjectDestination(std::string_view word)
{
    return word == "pict" || word == "object" || word == "shppict" || word == "nonshppict" || word == "shp";
}

// The target of a field instruction HYPERLINK "file" \\l "place" \\o "tip":
// the file, with "#place" when a place inside it is named; empty for any
// other field. In the instruction's text, a backslash inside quotes makes
// a following quote or backslash a plain character; before anything else it
// is itself.
std::string HyperlinkTarget(const std::string &instruction)
{
    struct TWord {
        std::string text;
        bool quoted;
    };
    // Splits the instruction into words at spaces and quotes, noting which words were quoted so
    // that a quoted "\l" is not taken for a switch.
    std::vector<TWord> words;
    size_t pos = 0;
    while (pos < instruction.size()) {
        if (instruction[pos] == ' ') {
            ++pos;
        } else if (instruction[pos] == '"') {
            std::string word;
            // A quote that is never closed makes the word run to the end of the instruction.
            for (++pos; pos < instruction.size() && instruction[pos] != '"'; ++pos) {
                if (instruction[pos] == '\\' && pos + 1 < instruction.size()
                    && (instruction[pos + 1] == '"' || instruction[pos + 1] == '\\'))
                    ++pos;
                word += instruction[pos];
            }
            words.push_back({ std::move(word), true });
            // Steps past the closing quote, or just beyond the end when there was none.
            ++pos;
        } else {
            // The first byte is neither a space nor a quote (the branches above took those), so
            // the search starts after it and each unquoted word is at least one byte long.
            size_t end = instruction.find_first_of(" \"", pos + 1);
            if (end == std::string::npos)
                end = instruction.size();
            words.push_back({ instruction.substr(pos, end - pos), false });
            pos = end;
        }
    }
    // Only an unquoted, upper-case HYPERLINK as the first word makes a link.
    if (words.empty() || words[0].text != "HYPERLINK" || words[0].quoted)
        return {};
    auto isSwitch = [&](size_t i, const char *name) { return !words[i].quoted && words[i].text == name; };
    std::string target, place;
    // \l takes the next word as the place, and \o and \t swallow their argument. Other words
    // starting with a backslash are ignored, and the first remaining word is the target. Example:
    // HYPERLINK "a.htm" \l "top" gives "a.htm#top"; with only \l "top" the result is "#top".
    for (size_t i = 1; i < words.size(); ++i) {
        if (isSwitch(i, "\\l") && i + 1 < words.size())
            place = words[++i].text;
        else if ((isSwitch(i, "\\o") || isSwitch(i, "\\t")) && i + 1 < words.size())
            ++i;
        else if (words[i].quoted || words[i].text[0] != '\\')
            target = target.empty() ? words[i].text : target;
    }
    // Control characters are no part of a target (and RTF text cannot carry them).
    std::string link;
    AppendCapped(link, place.empty() ? target : target + "#" + place, kMaxLink, true);
    return link;
}

// Reads one document; each reader is used for a single Read.
class TRtfReader
{
public:
    explicit TRtfReader(std::string_view data)
        : data_(data)
    {
    }

    TRichDocument Read();

private:
    // Every parsing fault ends the read by throwing ERtfError with the offset of the offending
    // byte.
    [[noreturn]] void Fail(const std::string &fault, size_t at) const
    {
        throw ERtfError(Format("%s at byte %d", fault, static_cast<int64_t>(at)));
    }

    // Requires at least one open group.
    TGroupState &State() { return states_.back(); }
    void OpenGroup(size_t at);
    void CloseGroup();
    void ControlWord(std::string_view word, bool hasParam, int param, size_t wordStart);
    void ControlSymbol(unsigned char symbol);
    void TextByte(unsigned char byte, bool escaped = false);
    void CodePoint(char32_t c);
    void FlushBytes();
    void Emit(std::string_view utf8);
    void EndParagraph();
    // The attributes the paragraph being read gets when it ends now.
    TRichParaFormat ParagraphFormatNow() const;
    // Skips from pos_ (inside a group) to behind its closing brace; answers
    // how many groups were still open at the end of the data (0: none).
    // Data that ends on a backslash of a control symbol sets endsCut.
    int SkipGroup(bool *endsCut = nullptr);
    int CurrentCodePage() const;
    TRichCharFormat CurrentFormat() const;

    // A view only: the caller's bytes must outlive Read.
    std::string_view data_;
    size_t pos_ = 0;
    std::vector<TGroupState> states_;
    // Offset of the "{" of each open group, kept parallel to states_ so that an object group can
    // be cut out from its opening brace.
    std::vector<size_t> groupStarts_;
    bool firstInGroup_ = false; // no control word since the last "{"
    bool starred_ = false; // "\*" began this group
    int skipChars_ = 0; // fallback characters still to drop after \u
    char16_t highSurrogate_ = 0;
    // Undecoded 8-bit bytes, all read under pendingCodePage_.
    std::string pendingBytes_;
    int pendingCodePage_ = 0;

    // Keyed by \f number; operator[] creates an entry on first mention.
    std::map<int, TFont> fonts_;
    int currentFontEntry_ = 0; // the entry being read in the font table
    std::string fontName_; // its name so far
    // Index 0 is the automatic colour, seeded by Read; \colortbl clears the vector and the table's
    // entries refill it.
    std::vector<int32_t> colors_;
    // Components of the colour table entry being read; rgbSeen_ tells whether any was given.
    std::array<int, 3> rgb_ {};
    bool rgbSeen_ = false;
    std::vector<TField> fields_;
    int defaultFont_ = 0;
    // Used when the font in effect gives no code page.
    int ansiCodePage_ = 1252;

    TRichDocument document_;
    // The paragraph being built, pushed on \par and at the end of Read.
    TRichParagraph paragraph_;
    // Format for the final paragraph, which has no \par to capture it.
    TRichParaFormat lastFormat_;
    // When set, Emit recomputes the character format before appending text; every attribute change
    // and group close sets it.
    bool formatDirty_ = true;
};

TRichDocument TRtfReader::Read()
{
    // Only data starting with "{\rtf" is read.
    if (!IsRtf(data_))
        throw ERtfError("Not an RTF document");
    document_.paragraphs.clear();
    // Seeds index 0 so that \cf0 resolves even without a colour table.
    colors_.push_back(kRichAutoColor);
    states_.reserve(16); // most documents nest a few groups deep
    groupStarts_.reserve(16);
    while (pos_ < data_.size()) {
        auto c = static_cast<unsigned char>(data_[pos_]);
        size_t at = pos_++;
        // Pending bytes are decoded before the brace so they take the group state they were read
        // under.
        if (c == '{') {
            FlushBytes();
            OpenGroup(at);
        } else if (c == '}') {
            FlushBytes();
            // One open group means this "}" closes the document, so the format is captured before
            // CloseGroup drops its state.
            if (states_.size() == 1)
                lastFormat_ = ParagraphFormatNow(); // the last paragraph has no \par of its own
            CloseGroup();
            if (states_.empty())
                break; // the document's own group is closed; what follows is not part of it
        } else if (c == '\\') {
            // A backslash as the last byte is ignored.
            if (pos_ >= data_.size())
                break;
            auto next = static_cast<unsigned char>(data_[pos_]);
            // Any non-letter after a backslash forms a two-byte control symbol, such as \', \*, \{
            // or a backslash before a line break.
            if (!IsLetter(next)) {
                ++pos_;
                ControlSymbol(next);
                continue;
            }
            size_t wordStart = pos_;
            while (pos_ < data_.size() && IsLetter(static_cast<unsigned char>(data_[pos_])))
                ++pos_;
            std::string_view word = data_.substr(wordStart, pos_ - wordStart);
            // A "-" counts as a sign only when a digit follows; otherwise the word has no
            // parameter and the "-" is read as text.
            bool negative = pos_ < data_.size() && data_[pos_] == '-'
                && pos_ + 1 < data_.size() && IsDigit(static_cast<unsigned char>(data_[pos_ + 1]));
            if (negative)
                ++pos_;
            bool hasParam = false;
            int64_t value = 0;
            // Example: \fs99999999999 stops growing at 2^31 and the clamp below turns it into
            // INT32_MAX; with a minus sign it becomes INT32_MIN.
            while (pos_ < data_.size() && IsDigit(static_cast<unsigned char>(data_[pos_]))) {
                hasParam = true;
                // Saturate: a parameter beyond 32 bits means the largest one.
                value = std::min<int64_t>(value * 10 + (data_[pos_] - '0'), int64_t(1) << 31);
                ++pos_;
            }
            if (negative)
                value = -value;
            value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
            // One space after a control word is its delimiter and is not text.
            if (pos_ < data_.size() && data_[pos_] == ' ')
                ++pos_;
            if (states_.empty())
                Fail("Control word outside any group", wordStart - 1);
            if (word != "u" && word != "bin" && word != "uc")
                FlushBytes();
            ControlWord(word, hasParam, static_cast<int>(value), wordStart - 1);
        } else if (c == '\r' || c == '\n' || c == 0) {
            continue;
        } else {
            if (states_.empty())
                Fail("Text outside any group", at);
            firstInGroup_ = false;
            if (c == ';' && State().dest == TDest::FontTable && skipChars_ == 0) {
                FlushBytes();
                // The name is stored trimmed under the \f number read last.
                fonts_[currentFontEntry_].name = Trim(fontName_);
                fontName_.clear();
            } else {
                TextByte(c);
            }
        }
    }
    // Bytes still pending at the end of the data are decoded as well.
    FlushBytes();
    // A truncated document keeps what was read.
    if (!states_.empty())
        lastFormat_ = ParagraphFormatNow();
    // Closing the unclosed groups runs the same font table and field handling as a real "}".
    while (!states_.empty())
        CloseGroup();
    // The last paragraph is always pushed, so every document read has at least one paragraph, even
    // an empty one.
    paragraph_.format = std::move(lastFormat_);
    document_.paragraphs.push_back(std::move(paragraph_));
    return std::move(document_);
}

void TRtfReader::OpenGroup(size_t at)
{
    // Refuses to nest deeper than kRtfMaxDepth.
    if (states_.size() >= static_cast<size_t>(kRtfMaxDepth))
        Fail(Format("RTF groups nested deeper than %d", kRtfMaxDepth), at);
    // A group starts as a copy of its parent; the first group starts from the defaults.
    states_.push_back(states_.empty() ? TGroupState {} : states_.back());
    // Only the group that itself reads \field owns that field, so a nested group must not inherit
    // the claim.
    states_.back().ownsField = -1;
    groupStarts_.push_back(at);
    // Lets the next control word act as the group's destination.
    firstInGroup_ = true;
    starred_ = false;
    skipChars_ = 0;
}

void TRtfReader::CloseGroup()
{
    // The closed state is moved out first so its destination, bullet and field can still be looked
    // at after the pop.
    TGroupState closed = std::move(states_.back());
    states_.pop_back();
    groupStarts_.pop_back();
    firstInGroup_ = false;
    skipChars_ = 0;
    // Attributes return to the parent's, so the next text compares its format with the last run
    // again.
    formatDirty_ = true;
    // Closing an instruction group computes the link of the latest field from its collected text.
    if (closed.dest == TDest::FieldInstruction && !fields_.empty()) {
        fields_.back().link = HyperlinkTarget(fields_.back().instruction);
    }
    if (states_.empty())
        return;
    // A bullet seen in a \pn group goes to the parent paragraph, since the child's state is being
    // discarded.
    if (closed.dest == TDest::Numbering && closed.numberingBullet)
        State().para.bullet = true;
    // Leaving the table group itself, and not only an inner entry group, saves a name that had no
    // ";".
    if (closed.dest == TDest::FontTable && State().dest != TDest::FontTable && !fontName_.empty()) {
        // An entry without its closing ";"
        fonts_[currentFontEntry_].name = Trim(fontName_);
        fontName_.clear();
    }
    // Drops this field and every field begun after it; the result text already carries its link in
    // its runs.
    if (closed.ownsField >= 0)
        fields_.resize(static_cast<size_t>(closed.ownsField));
}

int TRtfReader::SkipGroup(bool *endsCut)
{
    // Starts inside the group being skipped, so depth 1 means that group itself.
    int depth = 1;
    if (endsCut)
        *endsCut = false;
    while (pos_ < data_.size()) {
        char c = data_[pos_++];
        // Records a backslash that is the very last byte, so the caller can drop it.
        if (c == '\\' && pos_ == data_.size() && endsCut)
            *endsCut = true;
        // Counts the skipped depth on top of the open groups against the same limit OpenGroup
        // enforces.
        if (c == '{') {
            if (static_cast<int>(states_.size()) + depth >= kRtfMaxDepth)
                Fail(Format("RTF groups nested deeper than %d", kRtfMaxDepth), pos_ - 1);
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return 0;
        } else if (c == '\\' && pos_ < data_.size()) {
            if (!IsLetter(static_cast<unsigned char>(data_[pos_]))) {
                ++pos_;
                continue;
            }
            size_t wordStart = pos_;
            while (pos_ < data_.size() && IsLetter(static_cast<unsigned char>(data_[pos_])))
                ++pos_;
            // \bin is the only word that matters here, because its raw bytes may contain braces.
            if (data_.substr(wordStart, pos_ - wordStart) != "bin")
                continue;
            bool negative = pos_ < data_.size() && data_[pos_] == '-';
            if (negative)
                ++pos_;
            int64_t length = 0;
            while (pos_ < data_.size() && IsDigit(static_cast<unsigned char>(data_[pos_])))
                length = std::min<int64_t>(length * 10 + (data_[pos_++] - '0'), int64_t(1) << 40);
            // A "-0" length is allowed and skips nothing.
            if (negative && length > 0)
                Fail("\\bin with a negative length", wordStart - 1);
            if (pos_ < data_.size() && data_[pos_] == ' ')
                ++pos_;
            if (length > static_cast<int64_t>(data_.size() - pos_))
                Fail(Format("\\bin length %d runs past the end of the data", length), wordStart - 1);
            pos_ += static_cast<size_t>(length);
        }
    }
    // Nonzero only when the data ended inside the group.
    return depth;
}

int TRtfReader::CurrentCodePage() const
{
    const TGroupState &state = states_.back();
    // Font -1 means \deff. The code page comes from \cpg first, then from the charset (a zero
    // answer falls through), then from the document's code page.
    auto font = fonts_.find(state.font < 0 ? defaultFont_ : state.font);
    if (font != fonts_.end()) {
        if (font->second.codePage > 0)
            return font->second.codePage;
        if (int page = CodePageOfCharset(font->second.charset))
            return page;
    }
    return ansiCodePage_;
}

TRichCharFormat TRtfReader::CurrentFormat() const
{
    const TGroupState &state = states_.back();
    TRichCharFormat format;
    // A font missing from the table leaves the name and charset at their defaults.
    auto font = fonts_.find(state.font < 0 ? defaultFont_ : state.font);
    if (font != fonts_.end()) {
        format.fontName = font->second.name;
        format.charset = font->second.charset;
    }
    format.size = state.size;
    // An index outside the table, \cf beyond the last entry included, gives the automatic colour.
    format.color = state.color >= 0 && state.color < static_cast<int>(colors_.size()) ? colors_[state.color]
                                                                                       : kRichAutoColor;
    format.bold = state.bold;
    format.italic = state.italic;
    format.underline = state.underline;
    format.strikeOut = state.strikeOut;
    format.protect = state.protect;
    format.offset = state.offset;
    // Text gets a link only inside a \fldrslt whose field is still held in fields_.
    if (state.field >= 0 && state.field < static_cast<int>(fields_.size()))
        format.link = fields_[state.field].link;
    return format;
}

void TRtfReader::Emit(std::string_view utf8)
{
    TGroupState &state = State();
    switch (state.dest) {
    case TDest::Text: {
        // Empty text makes no run.
        if (utf8.empty())
            return;
        // A paragraph mark inside a run would split it: CR, LF (and NUL)
        // show nothing. Other control characters are the text's own.
        auto dropped = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
        // Filters out the dropped bytes and emits the rest once. When every byte was dropped, the
        // recursive call returns at the empty check.
        if (std::any_of(utf8.begin(), utf8.end(), dropped)) {
            std::string kept;
            for (char c : utf8)
                if (!dropped(c))
                    kept += c;
            if (kept.size() != utf8.size())
                return Emit(kept);
        }
        // A run is started only when the format may have changed, when no run exists yet, or when
        // the last run is an object. An equal format extends the last run instead, so "{\b x}{\b
        // y}" makes the single run "xy".
        if (formatDirty_ || paragraph_.runs.empty() || paragraph_.runs.back().IsObject()) {
            TRichCharFormat format = CurrentFormat();
            if (paragraph_.runs.empty() || paragraph_.runs.back().IsObject()
                || !(paragraph_.runs.back().format == format))
                paragraph_.runs.push_back(TRichRun { {}, std::move(format), {} });
            formatDirty_ = false;
        }
        paragraph_.runs.back().text.append(utf8);
        return;
    }
    case TDest::FontTable:
        // Only a literal ";" ends an entry (see Read); one given as \\'3b is part of the name.
        AppendCapped(fontName_, utf8, kMaxFontName, true);
        return;
    // Only ";" matters here: it closes an entry, and other text is ignored.
    case TDest::ColorTable:
        for (char c : utf8) {
            if (c != ';')
                continue;
            // Keeps at most 65536 entries. Red fills the low byte, then green, then blue:
            // \red255\green0\blue0; adds 255.
            if (colors_.size() < 65536)
                colors_.push_back(rgbSeen_ ? rgb_[0] | (rgb_[1] << 8) | (rgb_[2] << 16) : kRichAutoColor);
            rgb_ = {};
            rgbSeen_ = false;
        }
        return;
    case TDest::FieldInstruction:
        // Instruction text keeps its control characters and is capped at kMaxInstruction.
        if (!fields_.empty())
            AppendCapped(fields_.back().instruction, utf8, kMaxInstruction, false);
        return;
    case TDest::Numbering:
    case TDest::Ignore:
        return;
    }
}

void TRtfReader::CodePoint(char32_t c)
{
    // A high half emits nothing yet; it waits for the next code point.
    if (c >= 0xD800 && c <= 0xDBFF) {
        highSurrogate_ = static_cast<char16_t>(c);
        return;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
        // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low
        // half with no high half before it becomes U+FFFD.
        c = highSurrogate_ ? 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (c - 0xDC00) : 0xFFFD;
        highSurrogate_ = 0;
    } else if (highSurrogate_) {
        highSurrogate_ = 0;
        Emit("\xEF\xBF\xBD");
    }
    if (c == 0)
        return;
    if (c == 0xFFFC || c == 0x2028 || c == 0x2029)
        c = 0xFFFD; // these stand for objects and paragraph marks inside the control
    Emit(CodePointToUtf8(c));
}

void TRtfReader::FlushBytes()
{
    if (pendingBytes_.empty())
        return;
    // The whole batch is decoded together so that both bytes of a double-byte character reach the
    // decoder at once.
    std::string text = DecodeCodePage(pendingBytes_, pendingCodePage_);
    pendingBytes_.clear();
    Emit(text);
}

// A raw control byte is layout of the RTF text (a line break) and shows
// nothing; one given as \'hh is a character of the text.
void TRtfReader::TextByte(unsigned char byte, bool escaped)
{
    if (skipChars_ > 0) {
        --skipChars_;
        return;
    }
    // Raw control bytes other than tab are layout; escaped ones are kept.
    if (byte < 0x20 && byte != '\t' && !escaped)
        return;
    // ASCII with nothing pending is emitted directly. With a high surrogate waiting, it goes
    // through CodePoint so that the lone half turns into U+FFFD first.
    if (byte < 0x80 && pendingBytes_.empty()) {
        if (highSurrogate_)
            CodePoint(byte);
        else
            Emit(std::string_view(reinterpret_cast<const char *>(&byte), 1));
        return;
    }
    // A change of code page between bytes flushes the batch, so each batch is decoded under one
    // page.
    int page = CurrentCodePage();
    if (!pendingBytes_.empty() && page != pendingCodePage_)
        FlushBytes();
    pendingCodePage_ = page;
    pendingBytes_ += static_cast<char>(byte);
}

void TRtfReader::ControlSymbol(unsigned char symbol)
{
    // \* marks the group only when it comes before any control word.
    if (symbol == '*') {
        starred_ = firstInGroup_;
        return;
    }
    firstInGroup_ = false;
    // Reads at most two hex digits. With fewer, the digits read are consumed and nothing shows;
    // for example "\'4z" drops "4" and reads "z" as text.
    if (symbol == '\'') {
        int value = 0, digits = 0;
        while (digits < 2 && pos_ < data_.size()) {
            int hex = HexValue(static_cast<unsigned char>(data_[pos_]));
            if (hex < 0)
                break;
            value = value * 16 + hex;
            ++digits, ++pos_;
        }
        if (digits == 2)
            TextByte(static_cast<unsigned char>(value), true);
        else if (skipChars_ > 0)
            --skipChars_; // a damaged escape still stands for one fallback character
        return;
    }
    // Flushing first keeps pending bytes ahead of this symbol's text.
    FlushBytes();
    if (skipChars_ > 0) {
        --skipChars_;
        return;
    }
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        Emit(std::string(1, static_cast<char>(symbol)));
        return;
    case '~':
        Emit("\xC2\xA0");
        return;
    case '_':
        Emit("\xE2\x80\x91");
        return;
    // A backslash before a line break ends the paragraph like \par.
    case '\r':
    case '\n':
        EndParagraph();
        return;
    case '\t':
        Emit("\t");
        return;
    default:
        return; // \- and \| and \: show nothing
    }
}

void TRtfReader::EndParagraph()
{
    // Paragraph marks inside tables, instructions or ignored groups do nothing.
    if (State().dest != TDest::Text)
        return;
    paragraph_.format = ParagraphFormatNow();
    document_.paragraphs.push_back(std::move(paragraph_));
    // The next text starts a fresh run, because formatDirty_ makes Emit recompute the format.
    paragraph_ = {};
    formatDirty_ = true;
}

TRichParaFormat TRtfReader::ParagraphFormatNow() const
{
    const TGroupState &state = states_.back();
    TRichParaFormat format = state.para;
    // Without \sl the paragraph is single spaced.
    if (state.sl == 0) {
        format.lineRule = rlrSingle;
        format.lineSpacing = 0;
    } else if (state.slMult) {
        // \sl counts 240ths of a line here, the control 20ths.
        int lines = (Clamp(std::abs(state.sl), 0, kMaxTwips) + 6) / 12;
        format.lineRule = lines == 0 || lines == 20 ? rlrSingle
            : lines == 30                           ? rlrOneAndHalf
            : lines == 40                           ? rlrDouble
                                                    : rlrMultiple;
        format.lineSpacing = format.lineRule == rlrMultiple ? lines : 0;
    } else {
        // Without \slmult, a positive \sl is a minimum height and a negative one an exact height;
        // either way lineSpacing is the magnitude in twips.
        format.lineRule = state.sl > 0 ? rlrAtLeast : rlrExactly;
        format.lineSpacing = Clamp(std::abs(state.sl), 0, kMaxTwips);
    }
    // The stable sort and unique keep the first stop given at each position: \tx720\tqr\tx720
    // keeps the left stop.
    std::stable_sort(format.tabs.begin(), format.tabs.end(),
        [](const TRichTab &a, const TRichTab &b) { return a.position < b.position; });
    format.tabs.erase(std::unique(format.tabs.begin(), format.tabs.end(),
                          [](const TRichTab &a, const TRichTab &b) { return a.position == b.position; }),
        format.tabs.end());
    return format;
}

void TRtfReader::ControlWord(std::string_view word, bool hasParam, int param, size_t wordStart)
{
    TGroupState &state = State();
    // Taken before being cleared: only the first control word of a group may open a destination,
    // and only when \* came first.
    bool first = firstInGroup_;
    bool starred = starred_;
    firstInGroup_ = false;
    starred_ = false;
    // A missing parameter means on: \b turns bold on and \b0 turns it off.
    int on = hasParam ? param : 1;

    if (word == "bin") {
        if (param < 0)
            Fail("\\bin with a negative length", wordStart);
        if (static_cast<size_t>(param) > data_.size() - pos_)
            Fail(Format("\\bin length %d runs past the end of the data", param), wordStart);
        pos_ += static_cast<size_t>(param); // binary data outside an object shows nothing
        return;
    }
    if (skipChars_ > 0 && word != "u") {
        --skipChars_;
        if (word != "par" && word != "line" && word != "tab")
            return;
    }

    // Destinations
    if (first && IsObjectDestination(word) && state.dest == TDest::Text) {
        size_t start = groupStarts_.back();
        bool endsCut = false;
        int open = SkipGroup(&endsCut);
        std::string object(data_.substr(start, pos_ - start));
        if (open > 0) {
            // A truncated object is closed; a backslash cut off from its
            // symbol is dropped, but not one that is a byte of \bin data.
            if (endsCut)
                object.pop_back();
            object.append(static_cast<size_t>(open), '}');
        }
        paragraph_.runs.push_back(TRichRun { {}, {}, std::move(object) });
        formatDirty_ = true;
        // SkipGroup has already consumed the "}", so the group's state is popped here and
        // CloseGroup's handling does not run for it.
        states_.pop_back();
        groupStarts_.pop_back();
        return;
    }
    // Named skipped destinations and every starred destination except \fldinst and \pn are skipped
    // whole.
    if (first && (IsSkippedDestination(word) || (starred && word != "fldinst" && word != "pn"))) {
        SkipGroup();
        states_.pop_back();
        groupStarts_.pop_back();
        return;
    }
    // Later text in this group is collected into fontName_.
    if (word == "fonttbl") {
        state.dest = TDest::FontTable;
        currentFontEntry_ = 0;
        fontName_.clear();
        return;
    }
    if (word == "colortbl") {
        state.dest = TDest::ColorTable;
        // Clearing drops the seeded automatic entry; a table that starts with ";" rebuilds index 0
        // as automatic.
        colors_.clear();
        rgb_ = {};
        rgbSeen_ = false;
        return;
    }
    if (word == "field") {
        // At most 64 fields are kept open at once, and each group owns at most one.
        if (fields_.size() < 64 && state.ownsField < 0) {
            fields_.push_back({});
            state.ownsField = static_cast<int>(fields_.size()) - 1;
        }
        return;
    }
    if (word == "fldinst") {
        // \fldinst with no field to fill is read for its control words only.
        state.dest = fields_.empty() ? TDest::Ignore : TDest::FieldInstruction;
        return;
    }
    if (word == "fldrslt") {
        // The result belongs to the latest field, or to none (-1) when there is no field.
        state.field = static_cast<int>(fields_.size()) - 1;
        formatDirty_ = true;
        return;
    }
    if (word == "pn") {
        state.dest = TDest::Numbering;
        return;
    }

    // Unicode, in every destination
    if (word == "uc") {
        state.uc = Clamp(param, 0, 16);
        return;
    }
    if (word == "u") {
        int value = param < 0 ? param + 65536 : param;
        CodePoint(value >= 0 && value <= 0xFFFF ? static_cast<char32_t>(value) : 0xFFFD);
        skipChars_ = state.uc;
        return;
    }

    switch (state.dest) {
    case TDest::FontTable:
        // \f here selects the entry that later words and the name fill, and creates it.
        if (word == "f")
            currentFontEntry_ = param, fonts_[param];
        else if (word == "fcharset")
            fonts_[currentFontEntry_].charset = Clamp(param, 0, 255);
        else if (word == "cpg")
            fonts_[currentFontEntry_].codePage = Clamp(param, 0, 65535);
        return;
    case TDest::ColorTable:
        if (word == "red")
            rgb_[0] = Clamp(param, 0, 255), rgbSeen_ = true;
        else if (word == "green")
            rgb_[1] = Clamp(param, 0, 255), rgbSeen_ = true;
        else if (word == "blue")
            rgb_[2] = Clamp(param, 0, 255), rgbSeen_ = true;
        return;
    case TDest::Numbering:
        if (word == "pnlvlblt")
            state.numberingBullet = true;
        return;
    default:
        break;
    }

    // Document settings
    if (word == "ansicpg") {
        ansiCodePage_ = param > 0 ? Clamp(param, 1, 65535) : 1252;
    } else if (word == "ansi") {
        ansiCodePage_ = 1252;
    } else if (word == "mac") {
        ansiCodePage_ = 10000;
    } else if (word == "pc") {
        ansiCodePage_ = 437;
    } else if (word == "pca") {
        ansiCodePage_ = 850;
    } else if (word == "deff") {
        defaultFont_ = param;
    } else if (word == "deftab") {
        // A missing or non-positive \deftab gives 720.
        document_.defaultTab = hasParam && param > 0 ? Clamp(param, 1, kMaxTwips) : 720;
    }
    // Special characters
    else if (word == "par" || word == "sect" || word == "page" || word == "row") {
        EndParagraph();
    } else if (word == "line") {
        // A line break inside the paragraph is emitted as a vertical tab.
        Emit("\v");
    } else if (word == "tab" || word == "cell") {
        Emit("\t");
    } else if (word == "emdash") {
        Emit("\xE2\x80\x94");
    } else if (word == "endash") {
        Emit("\xE2\x80\x93");
    } else if (word == "bullet") {
        Emit("\xE2\x80\xA2");
    } else if (word == "lquote") {
        Emit("\xE2\x80\x98");
    } else if (word == "rquote") {
        Emit("\xE2\x80\x99");
    } else if (word == "ldblquote") {
        Emit("\xE2\x80\x9C");
    } else if (word == "rdblquote") {
        Emit("\xE2\x80\x9D");
    } else if (word == "emspace") {
        Emit("\xE2\x80\x83");
    } else if (word == "enspace") {
        Emit("\xE2\x80\x82");
    }
    // Character attributes
    else if (word == "plain") {
        // Resets character attributes to the TGroupState defaults and leaves the paragraph
        // attributes as they are.
        state.font = -1, state.size = 24, state.color = 0;
        state.bold = state.italic = state.underline = state.strikeOut = state.protect = false;
        state.offset = rvoNone;
        formatDirty_ = true;
    } else if (word == "f") {
        state.font = param, formatDirty_ = true;
    } else if (word == "fs") {
        state.size = hasParam ? Clamp(param, 2, 3276) : 24, formatDirty_ = true;
    } else if (word == "cf") {
        // The index is checked against the colour table only in CurrentFormat.
        state.color = param, formatDirty_ = true;
    } else if (word == "b") {
        state.bold = on != 0, formatDirty_ = true;
    } else if (word == "i") {
        state.italic = on != 0, formatDirty_ = true;
    } else if (word == "ul" || word == "uld" || word == "uldb" || word == "uldash" || word == "ulw"
        || word == "ulth" || word == "ulwave" || word == "uldashd" || word == "uldashdd") {
        state.underline = on != 0, formatDirty_ = true;
    } else if (word == "ulnone") {
        state.underline = false, formatDirty_ = true;
    } else if (word == "strike") {
        state.strikeOut = on != 0, formatDirty_ = true;
    } else if (word == "protect") {
        state.protect = on != 0, formatDirty_ = true;
    } else if (word == "super") {
        state.offset = on ? rvoSuperscript : rvoNone, formatDirty_ = true;
    } else if (word == "sub") {
        state.offset = on ? rvoSubscript : rvoNone, formatDirty_ = true;
    } else if (word == "nosupersub") {
        state.offset = rvoNone, formatDirty_ = true;
    }
    // Paragraph attributes
    else if (word == "pard") {
        // No run needs splitting here, because paragraph attributes are captured only when the
        // paragraph ends.
        state.para = {};
        state.sl = 0, state.slMult = false, state.tabKind = rtkLeft;
    } else if (word == "ql") {
        state.para.alignment = raLeft;
    } else if (word == "qr") {
        state.para.alignment = raRight;
    } else if (word == "qc") {
        state.para.alignment = raCenter;
    } else if (word == "qj") {
        state.para.alignment = raJustify;
    } else if (word == "li") {
        state.para.leftIndent = Clamp(param, -kMaxTwips, kMaxTwips);
    } else if (word == "ri") {
        state.para.rightIndent = Clamp(param, -kMaxTwips, kMaxTwips);
    } else if (word == "fi") {
        state.para.firstIndent = Clamp(param, -kMaxTwips, kMaxTwips);
    } else if (word == "sb") {
        state.para.spaceBefore = Clamp(param, 0, kMaxTwips);
    } else if (word == "sa") {
        state.para.spaceAfter = Clamp(param, 0, kMaxTwips);
    } else if (word == "sl") {
        state.sl = Clamp(param, -kMaxTwips, kMaxTwips);
    } else if (word == "slmult") {
        state.slMult = param != 0;
    } else if (word == "tqr") {
        state.tabKind = rtkRight;
    } else if (word == "tqc") {
        state.tabKind = rtkCenter;
    } else if (word == "tqdec") {
        state.tabKind = rtkDecimal;
    } else if (word == "tx" || word == "tb") {
        // The kind set by \tqr, \tqc or \tqdec applies to this one stop and then goes back to
        // left.
        if (state.para.tabs.size() < static_cast<size_t>(kMaxTabs))
            state.para.tabs.push_back({ Clamp(param, 0, kMaxTwips), state.tabKind });
        state.tabKind = rtkLeft;
    } else if (word == "pnlvlblt") {
        state.para.bullet = true;
    }
}

} // namespace

bool IsRtf(std::string_view data)
{
    // Compares a case-sensitive five-byte prefix; shorter data never matches.
    return data.substr(0, 5) == "{\\rtf";
}

TRichDocument ReadRtf(std::string_view data)
{
    // Each call uses a fresh reader; faults come out as ERtfError.
    return TRtfReader(data).Read();
}
