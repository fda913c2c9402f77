/*
 * Implements a rich edit control on a Qt QTextDocument that the control owns whether or not a
 * window exists. Conversion helpers translate between the plain TRichCharFormat, TRichParaFormat
 * and TRichDocument data and Qt's formats, in twips on one side and 96-per-inch units on the
 * other. DefaultHandler answers the rich edit window's messages on a copy of the cursor from
 * TRichAccess::Cursor and writes each new selection back through SetCursor, which raises
 * EN_SELCHANGE only when the range really moved. Loading, pasting and streaming all pass through
 * LoadContent or InsertMime, which parse RTF or text, ask AllowChange about protected text and
 * insert with InsertDocument. TRichBridge is the QTextEdit shown while a handle exists and sends
 * clipboard and delete keys back to the control as messages. TTextAttributes and TParaAttributes
 * hold no format of their own: they read and write it only by sending EM_GET/SETCHARFORMAT and
 * EM_GET/SETPARAFORMAT to the control.
 */
#include "platform/rich/comctrls.h"

#include "platform/classes/typinfo.h"
#include "platform/rich/richole.h"
#include "platform/rich/rtf.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/clipbrd.h"
#include "platform/ui/forms.h"
#include "platform/ui/graphics_p.h"
#include "platform/ui/printers.h"
#include "platform/ui/printers_p.h"
#include "platform/ui/qtbridge_p.h"
#include "platform/ui/services.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextList>
#include <QTextObjectInterface>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

// Each class record names the class and points to its parent's record: TRichEdit under
// TCustomRichEdit, which sits under TCustomMemo.
const TMetaClass TTextAttributes::Class { "TTextAttributes", &TPersistent::Class };
const TMetaClass TParaAttributes::Class { "TParaAttributes", &TPersistent::Class };
const TMetaClass TCustomRichEdit::Class { "TCustomRichEdit", &TCustomMemo::Class };
const TMetaClass TRichEdit::Class { "TRichEdit", &TCustomRichEdit::Class };

// clang-format off
namespace {
using PR = TPublish<TRichEdit>;
// TCustomRichEdit publishes nothing of its own; only TRichEdit lists published properties.
const TClassRegistrar<TCustomRichEdit> customRichEditRegistrar({});
// The defaults given here (HideScrollBars true, PlainText false) match the initial values of
// RichImpl's hideScrollBars and plainText, so a stored form that omits them restores the same
// state.
const TClassRegistrar<TRichEdit> richEditRegistrar({
    //           name               getter                          setter                             default
    PR::Boolean ("HideScrollBars",  &TRichEdit::HideScrollBars,     &TRichEdit::SetHideScrollBars,     true),
    PR::Boolean ("PlainText",       &TRichEdit::PlainText,          &TRichEdit::SetPlainText,          false),
    PR::Strings ("Lines",           &TRichEdit::Lines),
    PR::Event   ("OnSelectionChange", &TRichEdit::OnSelectionChange),
    PR::Event   ("OnProtectChange", &TRichEdit::OnProtectChange),
    PR::Event   ("OnResizeRequest", &TRichEdit::OnResizeRequest),
    PR::Event   ("OnSaveClipboard", &TRichEdit::OnSaveClipboard),
});
} // namespace
// clang-format on

// ---- The document on the Qt side ------------------------------------------------------------------
//
// Positions are those of QTextDocument: a paragraph mark and an embedded
// object count one each, as in the rich edit window. Document units are
// pixels at 96 per inch, so 15 twips make one.

namespace
{

// Custom properties live in Qt's user range; kPropObjectRtf + 1, the slot skipped below, is used
// to hold the id of an object inserted through IRichEditOle.
constexpr int kPropProtected = QTextFormat::UserProperty + 1;
constexpr int kPropCharset = QTextFormat::UserProperty + 2;
constexpr int kPropObjectRtf = QTextFormat::UserProperty + 3;
constexpr int kPropHangingIndent = QTextFormat::UserProperty + 5; // a bullet paragraph's first line
// Kept as a QVariantList of QPoint, one per stop, so the stops survive unshifted beside the
// shifted ones handed to Qt.
constexpr int kPropTabStops = QTextFormat::UserProperty + 6; // QPoint(twips from the left margin, TRichTabKind)
// Object type of the replacement character that stands for an embedded object; TObjectBox is
// registered as its handler.
constexpr int kObjectType = QTextFormat::UserObject + 1;
// 1440 twips per inch divided by 96 units per inch gives 15 twips per unit.
constexpr double kTwipsPerUnit = 15.0;
const QChar kObjectChar = QChar::ObjectReplacementCharacter;

// Twips to document units, kept fractional: 720 twips (half an inch) gives 48 units, 100 twips
// gives about 6.67.
double Units(int twips)
{
    return twips / kTwipsPerUnit;
}
int Twips(double units)
{
    return static_cast<int>(std::lround(units * kTwipsPerUnit));
}

// The colour value holds red in the low byte, green in the next and blue in the third: 0x0000FF is
// pure red, 0xFF0000 pure blue.
QColor ColorOf(int32_t color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}
// Inverse of ColorOf; alpha is dropped, so a translucent QColor comes back opaque.
int32_t ColorFrom(const QColor &color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// The size is in half points, so 24 gives a 12 point font. A format with no font name leaves the
// family unset, so the document's default font shows through.
QTextCharFormat ToQt(const TRichCharFormat &format)
{
    QTextCharFormat qt;
    if (!format.fontName.empty())
        qt.setFontFamilies(QStringList { QString::fromStdString(format.fontName) });
    qt.setFontPointSize(format.size / 2.0);
    qt.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    qt.setFontItalic(format.italic);
    qt.setFontUnderline(format.underline);
    qt.setFontStrikeOut(format.strikeOut);
    // An automatic colour sets no foreground at all, which FromQt reads back as kRichAutoColor.
    if (format.color != kRichAutoColor)
        qt.setForeground(ColorOf(format.color));
    // The charset is always stored, even the default one, so FromQt can tell a stored value from
    // none.
    qt.setProperty(kPropCharset, format.charset);
    // Protection is set only when on; an absent property reads back as false through boolProperty.
    if (format.protect)
        qt.setProperty(kPropProtected, true);
    qt.setVerticalAlignment(format.offset == rvoSuperscript ? QTextCharFormat::AlignSuperScript
            : format.offset == rvoSubscript                ? QTextCharFormat::AlignSubScript
                                                           : QTextCharFormat::AlignNormal);
    if (!format.link.empty()) {
        qt.setAnchor(true);
        qt.setAnchorHref(QString::fromStdString(format.link));
    }
    return qt;
}

// Anything the Qt format leaves unset is taken from defaultFont, so the result is always a
// complete format. The point size is doubled back to half points and clamped to 2..3276 (1 to 1638
// points): 10.5 points gives 21.
TRichCharFormat FromQt(const QTextCharFormat &qt, const QFont &defaultFont)
{
    TRichCharFormat format;
    QStringList families = qt.fontFamilies().toStringList();
    format.fontName = (families.isEmpty() ? defaultFont.family() : families.first()).toStdString();
    double points = qt.hasProperty(QTextFormat::FontPointSize) ? qt.fontPointSize() : TFontAccess::Points(defaultFont);
    format.size = std::clamp(static_cast<int>(std::lround(points * 2)), 2, 3276);
    // Any weight of DemiBold or heavier counts as bold, so a semibold face read from elsewhere is
    // reported bold.
    format.bold = qt.fontWeight() >= QFont::DemiBold;
    format.italic = qt.fontItalic();
    format.underline = qt.fontUnderline();
    format.strikeOut = qt.fontStrikeOut();
    // No foreground property means the automatic colour, not black.
    format.color = qt.hasProperty(QTextFormat::ForegroundBrush) ? ColorFrom(qt.foreground().color()) : kRichAutoColor;
    format.charset = qt.hasProperty(kPropCharset) ? qt.intProperty(kPropCharset) : kRichDefaultCharset;
    format.protect = qt.boolProperty(kPropProtected);
    format.offset = qt.verticalAlignment() == QTextCharFormat::AlignSuperScript ? rvoSuperscript
        : qt.verticalAlignment() == QTextCharFormat::AlignSubScript             ? rvoSubscript
                                                                                : rvoNone;
    if (qt.isAnchor())
        format.link = qt.anchorHref().toStdString();
    return format;
}

// The alignment table is indexed by the format's alignment in the order left, right, centre,
// justify. AlignAbsolute keeps left and right from being swapped in a right-to-left layout.
QTextBlockFormat ToQt(const TRichParaFormat &format)
{
    QTextBlockFormat qt;
    static const Qt::Alignment alignments[] = { Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify };
    qt.setAlignment(alignments[format.alignment] | Qt::AlignAbsolute);
    qt.setLeftMargin(Units(format.leftIndent));
    qt.setRightMargin(Units(format.rightIndent));
    // The bullet stands where the first line would start; the text of a
    // bulleted first line lines up with the others.
    qt.setTextIndent(format.bullet ? 0 : Units(format.firstIndent));
    // The bullet paragraph's own first-line indent, in twips, is kept aside so FromQt can give it
    // back although Qt's text indent was set to zero.
    if (format.bullet)
        qt.setProperty(kPropHangingIndent, format.firstIndent);
    qt.setTopMargin(Units(format.spaceBefore));
    qt.setBottomMargin(Units(format.spaceAfter));
    // For rlrMultiple, lineSpacing counts twentieths of a line: 20 is 100%, 24 gives 120%, 30
    // gives 150%. AtLeast and Exactly take lineSpacing as twips. Single sets no line height.
    switch (format.lineRule) {
    case rlrSingle:
        break;
    case rlrOneAndHalf:
        qt.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        break;
    case rlrDouble:
        qt.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
        break;
    case rlrAtLeast:
        qt.setLineHeight(Units(format.lineSpacing), QTextBlockFormat::MinimumHeight);
        break;
    case rlrExactly:
        qt.setLineHeight(Units(format.lineSpacing), QTextBlockFormat::FixedHeight);
        break;
    case rlrMultiple:
        qt.setLineHeight(format.lineSpacing * 5.0, QTextBlockFormat::ProportionalHeight);
        break;
    }
    // Stops count from the left margin, and Qt counts them from where a line
    // starts: Qt gets them shifted by the start of the first line, and the
    // stops as they are are kept beside for reading back. Qt has one set of
    // stops for all lines of a paragraph, so the wrapped lines of a paragraph
    // whose first line has an indent of its own are off by that indent.
    const int lineStart = format.leftIndent + (format.bullet ? 0 : format.firstIndent);
    QList<QTextOption::Tab> tabs;
    QVariantList stops;
    for (const TRichTab &tab : format.tabs) {
        // Indexed by TRichTabKind in the order left, centre, right, decimal; a decimal stop aligns
        // on '.'.
        static const QTextOption::TabType types[]
            = { QTextOption::LeftTab, QTextOption::CenterTab, QTextOption::RightTab, QTextOption::DelimiterTab };
        stops.append(QPoint(tab.position, tab.kind));
        if (tab.position > lineStart)
            tabs.append(QTextOption::Tab(
                Units(tab.position - lineStart), types[tab.kind], tab.kind == rtkDecimal ? QChar('.') : QChar()));
    }
    qt.setTabPositions(tabs);
    // The property is set only when there are stops, so a paragraph without any carries no empty
    // list.
    if (!stops.isEmpty())
        qt.setProperty(kPropTabStops, stops);
    return qt;
}

// Alignment is tested right first, then centre, then justify; anything else, including a block
// with no alignment set, reads as left.
TRichParaFormat FromQt(const QTextBlock &block)
{
    QTextBlockFormat qt = block.blockFormat();
    TRichParaFormat format;
    Qt::Alignment alignment = qt.alignment() & Qt::AlignHorizontal_Mask;
    format.alignment = alignment & Qt::AlignRight ? raRight
        : alignment & Qt::AlignHCenter            ? raCenter
        : alignment & Qt::AlignJustify            ? raJustify
                                                  : raLeft;
    format.leftIndent = Twips(qt.leftMargin());
    format.rightIndent = Twips(qt.rightMargin());
    format.firstIndent = Twips(qt.textIndent());
    format.spaceBefore = Twips(qt.topMargin());
    format.spaceAfter = Twips(qt.bottomMargin());
    // Proportional heights map back to the named rules where the percentage matches: 120% gives
    // rlrMultiple with lineSpacing 24. A block with no line height set leaves the rule and spacing
    // as TRichParaFormat starts them.
    switch (qt.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight: {
        int percent = static_cast<int>(std::lround(qt.lineHeight()));
        format.lineRule = percent == 100 ? rlrSingle : percent == 150 ? rlrOneAndHalf : percent == 200 ? rlrDouble : rlrMultiple;
        format.lineSpacing = format.lineRule == rlrMultiple ? percent / 5 : 0;
        break;
    }
    case QTextBlockFormat::MinimumHeight:
        format.lineRule = rlrAtLeast;
        format.lineSpacing = Twips(qt.lineHeight());
        break;
    case QTextBlockFormat::FixedHeight:
        format.lineRule = rlrExactly;
        format.lineSpacing = Twips(qt.lineHeight());
        break;
    default:
        break;
    }
    // Stops come back from the kept list, not from Qt's tab positions, which were shifted by the
    // line start and may have lost stops before it.
    for (const QVariant &stop : qt.property(kPropTabStops).toList()) {
        const QPoint tab = stop.toPoint();
        format.tabs.push_back({ tab.x(), static_cast<TRichTabKind>(tab.y()) });
    }
    // Any text list counts as a bullet; the list's style is not examined.
    format.bullet = block.textList() != nullptr;
    if (format.bullet && qt.hasProperty(kPropHangingIndent))
        format.firstIndent = qt.intProperty(kPropHangingIndent);
    return format;
}

// Text from a document run for Qt: tabs stay, a line break inside the
// paragraph becomes Qt's line separator.
QString QtText(const std::string &text)
{
    // Only '\v' needs mapping here: QtString does the UTF-8 conversion, and tabs pass through
    // unchanged.
    QString qt = QtString(text);
    qt.replace(QChar('\v'), QChar::LineSeparator);
    return qt;
}

// Turning a bullet off only takes the paragraph out of its list. Turning it on joins the previous
// paragraph's list when it has one, so a run of bulleted paragraphs shares a single list;
// otherwise a new disc list is made with indent 0, so the list adds no indent beyond the
// paragraph's margins.
void SetBullet(QTextCursor &cursor, bool bullet)
{
    QTextBlock block = cursor.block();
    QTextList *list = block.textList();
    if (!bullet) {
        if (list)
            list->remove(block);
        return;
    }
    // Already in a list: the bullet is on and nothing changes.
    if (list)
        return;
    QTextBlock previous = block.previous();
    if (previous.isValid() && previous.textList())
        previous.textList()->add(block);
    else {
        QTextListFormat format;
        format.setStyle(QTextListFormat::ListDisc);
        format.setIndent(0);
        cursor.createList(format);
    }
}

// Inserts a document at the cursor: its first paragraph joins the one the
// cursor is in and takes its format only when the whole document goes in.
void InsertDocument(QTextCursor &cursor, const TRichDocument &document, bool takeFirstFormat)
{
    // Documents use a few character formats over and over; the same Qt
    // format object keeps the hash the document's format table looks it up by.
    std::vector<std::pair<const TRichCharFormat *, QTextCharFormat>> formats;
    // Looks a format up by value among at most 16 recent ones, dropping the oldest when full; the
    // stored pointer refers into the document being inserted, which outlives the loop. Equal
    // formats in different runs thus share one QTextCharFormat object.
    auto qtFormat = [&formats](const TRichCharFormat &format) -> const QTextCharFormat & {
        for (const auto &[known, qt] : formats)
            if (*known == format)
                return qt;
        if (formats.size() == 16)
            formats.erase(formats.begin());
        return formats.emplace_back(&format, ToQt(format)).second;
    };
    // The first paragraph flows into the cursor's current paragraph; each later one starts a new
    // block with its own format. Only with takeFirstFormat is the current block given the first
    // paragraph's format and bullet.
    bool first = true;
    for (const TRichParagraph &paragraph : document.paragraphs) {
        if (!first)
            cursor.insertBlock(ToQt(paragraph.format), QTextCharFormat());
        else if (takeFirstFormat)
            cursor.setBlockFormat(ToQt(paragraph.format));
        // The bullet is applied only to paragraphs whose block format was applied, so inserting a
        // fragment leaves the bullet of the paragraph it lands in alone.
        if (!first || takeFirstFormat)
            SetBullet(cursor, paragraph.format.bullet);
        first = false;
        for (const TRichRun &run : paragraph.runs) {
            // An object becomes one replacement character whose format carries the object's RTF,
            // so it can be written back out unchanged.
            if (run.IsObject()) {
                QTextCharFormat format;
                format.setObjectType(kObjectType);
                format.setProperty(kPropObjectRtf, QByteArray::fromStdString(run.object));
                cursor.insertText(QString(kObjectChar), format);
            } else if (!run.text.empty()) {
                cursor.insertText(QtText(run.text), qtFormat(run.format));
            }
        }
    }
}

// The part of the document between two positions as plain data.
TRichDocument ExtractDocument(const QTextDocument &qt, int from, int to)
{
    TRichDocument document;
    // Starts from no paragraphs, so the result holds exactly the paragraphs met in the range.
    document.paragraphs.clear();
    QFont defaultFont = qt.defaultFont();
    // Every block from the one holding `from` through the one starting at or before `to` becomes a
    // paragraph, even when none of its text is in range: a range ending just at a block's start
    // yields an empty last paragraph.
    for (QTextBlock block = qt.findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        TRichParagraph paragraph;
        paragraph.format = FromQt(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            // The fragment is cut to the half-open range [from, to); a fragment wholly outside it
            // is skipped.
            int start = std::max(fragment.position(), from);
            int end = std::min(fragment.position() + fragment.length(), to);
            if (start >= end)
                continue;
            QString text = fragment.text().mid(start - fragment.position(), end - start);
            QTextCharFormat format = fragment.charFormat();
            // Qt may merge adjacent object characters of equal format into one fragment, so one
            // object run is made per character rather than per fragment.
            if (format.objectType() == kObjectType) {
                std::string object = format.property(kPropObjectRtf).toByteArray().toStdString();
                for (int i = 0; i < text.size(); ++i)
                    paragraph.runs.push_back(TRichRun { {}, {}, object });
                continue;
            }
            // Line separators go back to '\v'; a replacement character that is not formatted as an
            // object is dropped from the text.
            text.replace(QChar::LineSeparator, QChar('\v'));
            text.remove(kObjectChar);
            TRichCharFormat richFormat = FromQt(format, defaultFont);
            // Consecutive text fragments whose formats convert to the same TRichCharFormat join
            // into one run, even where their Qt formats differ in properties the conversion
            // ignores.
            if (!paragraph.runs.empty() && !paragraph.runs.back().IsObject()
                && paragraph.runs.back().format == richFormat)
                paragraph.runs.back().text += text.toStdString();
            else
                paragraph.runs.push_back(TRichRun { text.toStdString(), richFormat, {} });
        }
        document.paragraphs.push_back(std::move(paragraph));
    }
    // The result never has zero paragraphs: a range that meets no block still gives one empty
    // paragraph.
    if (document.paragraphs.empty())
        document.paragraphs.emplace_back();
    return document;
}

// Embedded objects show as a framed box: this machine has no server to draw them.
class TObjectBox : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &) override { return QSizeF(32, 32); }
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &) override
    {
        painter->save();
        painter->setPen(QColor(128, 128, 128));
        painter->setBrush(QColor(224, 224, 224));
        painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
    }
};

// Plain text from a stream: UTF-8 when it is valid UTF-8, else Windows-1252.
std::string TextFromBytes(std::string bytes)
{
    // A leading UTF-8 byte order mark is removed before the validity test and never reaches the
    // document.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    // Bytes that are not valid UTF-8 are decoded as code page 1252 through DecodeCodePage, so
    // plain text never fails to load.
    return IsValidUtf8(bytes) ? bytes : DecodeCodePage(bytes, 1252);
}

// The rich edit's answer to EM_GETOLEINTERFACE.
class TRichEditOle : public TInterfacedObject<IRichEditOle>
{
public:
    // Holds the control without owning it; the control's RichImpl keeps the only lasting reference
    // to this object in its ole member.
    explicit TRichEditOle(TCustomRichEdit *edit)
        : edit_(edit)
    {
    }
    HRESULT GetClientSite(IOleClientSite **site) override;
    int32_t GetObjectCount() override;
    HRESULT GetObject(int32_t index, REOBJECT &object, uint32_t flags) override;
    HRESULT InsertObject(const REOBJECT &object) override;
    TCustomRichEdit *edit_;
};

class TClientSite : public TInterfacedObject<IOleClientSite>
{
public:
    // Saving is accepted and does nothing: objects are kept as RTF in the document or in
    // RichImpl's objects map.
    HRESULT SaveObject() override { return S_OK; }
};

} // namespace

// ---- The control's private side ---------------------------------------------------------------------

struct TCustomRichEdit::RichImpl {
    // The control owns the document; the widget only shows it, and DestroyWnd gives the widget a
    // spare one before it goes.
    std::unique_ptr<QTextDocument> document;
    // Registered as the object handler in the main document and in every format cache copy.
    std::unique_ptr<TObjectBox> objectBox = std::make_unique<TObjectBox>();
    // SetCursor updates this on every call, so it is also current while a window exists, and
    // DestroyWnd refreshes it from the widget.
    QTextCursor cursor; // the selection while there is no window
    std::unique_ptr<TStrings> lines;
    std::unique_ptr<TTextAttributes> defAttributes, selAttributes;
    std::unique_ptr<TParaAttributes> paragraph;
    // The format for SCF_DEFAULT, for paragraphs made from plain text by RichDocumentFromText, and
    // for the empty paragraph LoadContent starts a whole load from.
    TRichCharFormat defaultFormat;
    int defaultTab = 720; // twips, as the last whole document loaded gave it
    bool plainText = false;
    bool hideScrollBars = true;
    bool autoUrlDetect = false;
    // While set, AllowChange allows everything and contentsChanged raises no Change; LoadContent
    // sets it and puts back the previous value.
    bool loading = false; // changes made by the control itself
    // True only inside CreateWnd, so SetTextValue ignores the text handed to the new window.
    bool makingWindow = false;
    // Change, selection, protection and resize notices are on from the start; link notices are off
    // until EM_SETEVENTMASK adds ENM_LINK.
    uint32_t eventMask = ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED | ENM_REQUESTRESIZE;
    TRect pageRect;
    // The rectangle from the last EM_SETRECT; CreateWnd applies it again to a new window when its
    // Right exceeds its Left.
    TRect formatRect;
    TComPtr<IRichEditOleCallback> callback;
    TComPtr<IRichEditOle> ole;
    // Ids come from nextObjectId and are never reused; an object read from RTF has no entry here.
    std::map<int, TComPtr<IOleObject>> objects; // objects inserted through IRichEditOle, by id
    int nextObjectId = 1;
    // A clone of the document laid out in pages; rebuilt when its page size, contentVersion or
    // default font no longer match the fields below.
    std::unique_ptr<QTextDocument> formatCache; // laid out for EM_FORMATRANGE
    QSizeF formatCacheSize;
    unsigned formatCacheVersion = 0; // the contentVersion it was copied at
    QFont formatCacheFont; // the default font it was copied with
    bool formatCacheReleased = false; // to be freed once the program waits for events
    // Incremented on each contentsChange of the main document, whatever caused it.
    unsigned contentVersion = 0; // counts the document's changes
    // Starts at a range no cursor can have, so the first selection report always goes out.
    CHARRANGE lastSelection { -1, -1 };
};

// What the widget, the lines and the message handlers share.
struct TRichAccess {
    // Static helpers with access to the control's private RichImpl, for the widget, the lines and
    // the message handlers.
    static TCustomRichEdit::RichImpl &R(TCustomRichEdit *edit) { return *edit->r; }
    static IRichEditOleCallback *Callback(TCustomRichEdit *edit) { return edit->r->callback.Get(); }
    static QTextEdit *Widget(const TCustomRichEdit *edit)
    {
        // Null while the control has no handle, or when its widget is not a QTextEdit.
        return qobject_cast<QTextEdit *>(TQtBoundary::Widget(edit));
    }
    static QTextCursor Cursor(const TCustomRichEdit *edit);
    static void SetCursor(TCustomRichEdit *edit, const QTextCursor &cursor);
    static LRESULT Notify(TCustomRichEdit *edit, int32_t code, NMHDR &header);
    static bool AllowChange(TCustomRichEdit *edit, int start, int end, uint32_t msg);
    static void InsertMime(TCustomRichEdit *edit, const QMimeData *source);
    static QMimeData *SelectionMime(TCustomRichEdit *edit);
    static bool LoadContent(TCustomRichEdit *edit, const std::string &bytes, WPARAM format, bool selection);
    // The characters from..to as a document of this control's.
    static TRichDocument Extract(const TCustomRichEdit *edit, int from, int to);
    static void InsertText(TCustomRichEdit *edit, QTextCursor &cursor, const QString &text);
    static void SelectionChanged(TCustomRichEdit *edit);
};

// The widget: a Qt text edit showing the control's document. Typing and
// clipboard keys come to the control as messages, so a descendant may
// change or refuse them; drops and the drag effect ask the control's OLE
// callback.
class TRichBridge : public TBridge<QTextEdit>
{
public:
    TRichBridge(TCustomRichEdit *edit, QWidget *parent)
        : TBridge<QTextEdit>(edit, parent)
        , edit_(edit)
    {
    }
    // Only key-downs that come from a Qt key press are handled here. Keys that produce text, other
    // than Delete, stop without reaching QTextEdit; typed characters are inserted by
    // DefaultHandler's WM_CHAR case instead.
    void NativeDefault(TMessage &m) override
    {
        if (m.Msg == WM_KEYDOWN && current && current->type() == QEvent::KeyPress) {
            auto *e = static_cast<QKeyEvent *>(current);
            if (!e->text().isEmpty() && e->key() != Qt::Key_Delete)
                return;
            // Clipboard shortcuts become messages, so a descendant's handler for WM_PASTE, WM_COPY
            // or WM_CUT sees them.
            if (e->matches(QKeySequence::Paste))
                return void(control->Perform(WM_PASTE, 0, 0));
            if (e->matches(QKeySequence::Copy))
                return void(control->Perform(WM_COPY, 0, 0));
            if (e->matches(QKeySequence::Cut))
                return void(control->Perform(WM_CUT, 0, 0));
            // Delete acts on the selection or, with none, on the next character; that range is
            // checked for protected text before QTextEdit removes it. Read-only refuses it
            // outright.
            if (e->key() == Qt::Key_Delete) {
                QTextCursor cursor = textCursor();
                if (!cursor.hasSelection())
                    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
                if (isReadOnly() || !TRichAccess::AllowChange(edit_, cursor.selectionStart(), cursor.selectionEnd(), WM_KEYDOWN))
                    return;
            }
            // Navigation and other keys without text, and an allowed Delete, take QTextEdit's own
            // handling.
            QTextEdit::keyPressEvent(e);
            return;
        }
        // Messages other than those key-downs take the bridge's default handling.
        TBridge<QTextEdit>::NativeDefault(m);
    }
    void SetMargins(const QMargins &margins) { setViewportMargins(margins); }

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override
    {
        // Text and either RTF MIME type are accepted, matching what InsertMime can read and what
        // EM_CANPASTE reports.
        return source->hasText() || source->hasFormat("text/rtf") || source->hasFormat("application/rtf");
    }
    void insertFromMimeData(const QMimeData *source) override
    {
        // A drop goes through the same InsertMime as WM_PASTE, so it obeys read-only, the OLE
        // callback and protected text.
        GuardedCall(control, [&] { TRichAccess::InsertMime(edit_, source); });
    }
    // A drag carries the same RTF and text as a copy to the clipboard.
    QMimeData *createMimeDataFromSelection() const override { return TRichAccess::SelectionMime(edit_); }
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        // QTextEdit first decides whether the drag is accepted; the effect is then chosen by the
        // control.
        QTextEdit::dragEnterEvent(e);
        ApplyDropEffect(e);
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        QTextEdit::dragMoveEvent(e);
        ApplyDropEffect(e);
    }

private:
    // The callback picks the effect from the keys held and the effects offered.
    void ApplyDropEffect(QDropEvent *e)
    {
        // A drag already refused, or one over a control that is gone, is left as it is.
        if (!e->isAccepted() || !control)
            return;
        // Qt's offered actions become DROPEFFECT bits, and only Ctrl and Shift are passed on as
        // held keys.
        uint32_t offered = (e->possibleActions() & Qt::CopyAction ? DROPEFFECT_COPY : 0)
            | (e->possibleActions() & Qt::MoveAction ? DROPEFFECT_MOVE : 0)
            | (e->possibleActions() & Qt::LinkAction ? DROPEFFECT_LINK : 0);
        uint32_t keys = (e->modifiers() & Qt::ControlModifier ? MK_CONTROL : 0)
            | (e->modifiers() & Qt::ShiftModifier ? MK_SHIFT : 0);
        uint32_t effect = EffectForDrop(edit_, keys, offered);
        // Move is preferred over copy and copy over link; an effect with none of them refuses the
        // drop.
        Qt::DropAction action = effect & DROPEFFECT_MOVE ? Qt::MoveAction
            : effect & DROPEFFECT_COPY                   ? Qt::CopyAction
            : effect & DROPEFFECT_LINK                   ? Qt::LinkAction
                                                         : Qt::IgnoreAction;
        if (action == Qt::IgnoreAction)
            e->ignore();
        else
            e->setDropAction(action);
    }

public:
    // Starts from every offered effect and lets the OLE callback narrow it; the callback's return
    // value is not used, and with no callback all offered effects stand.
    static uint32_t EffectForDrop(TCustomRichEdit *edit, uint32_t keys, uint32_t offered)
    {
        uint32_t effect = offered;
        if (IRichEditOleCallback *callback = TRichAccess::Callback(edit))
            callback->GetDragDropEffect(false, keys, &effect);
        return effect;
    }

private:
    TCustomRichEdit *edit_;
};

std::string InstalledFaceName(const std::string &name)
{
    // Only these two face names are resolved, through Qt's font matching, to the family actually
    // installed; every other name is returned as given.
    if (name != "MS Sans Serif" && name != "System")
        return name;
    TFont font;
    font.SetName(name);
    return QFontInfo(TFontAccess::ToQFont(font)).family().toStdString();
}

// ---- Lines: the paragraphs, streamed as RTF unless PlainText -------------------------------------

class TRichEditStrings : public TStrings
{
public:
    explicit TRichEditStrings(TCustomRichEdit *edit)
        : edit_(edit)
    {
    }
    // Text is parsed by RichDocumentFromText with the control's default format, and an index equal
    // to the count appends. Inserting before a line puts the text at that line's start and then
    // splits the block: with lines "a" and "b", Insert(1, "x") makes "xb" and then "x" and "b".
    void Insert(int index, const std::string &s) override
    {
        QTextDocument &doc = *TRichAccess::R(edit_).document;
        int count = GetCount();
        if (index < 0 || index > count)
            Error("List index out of bounds (%d)", index);
        QTextCursor cursor(&doc);
        TRichDocument text = RichDocumentFromText(s, TRichAccess::R(edit_).defaultFormat);
        if (index < count) {
            cursor.setPosition(doc.findBlockByNumber(index).position());
            InsertDocument(cursor, text, false);
            cursor.insertBlock();
        } else {
            cursor.movePosition(QTextCursor::End);
            // The last paragraph has no mark: a new last line needs one before it.
            if (count > 0)
                cursor.insertBlock();
            InsertDocument(cursor, text, false);
        }
    }
    // A line that is not the last goes with its own paragraph mark. The last line instead takes
    // the previous line's mark with it, so no empty line is left behind. A lone line clears the
    // whole document.
    void Delete(int index) override
    {
        QTextDocument &doc = *TRichAccess::R(edit_).document;
        if (index < 0 || index >= GetCount())
            Error("List index out of bounds (%d)", index);
        QTextBlock block = doc.findBlockByNumber(index);
        QTextCursor cursor(&doc);
        if (block.next().isValid()) {
            cursor.setPosition(block.position());
            cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
        } else if (block.previous().isValid()) {
            cursor.setPosition(block.previous().position() + block.previous().length() - 1);
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        } else {
            cursor.select(QTextCursor::Document);
        }
        cursor.removeSelectedText();
    }
    void Clear() override { edit_->Clear(); }
    void LoadFromStream(TStream &stream) override
    {
        std::string bytes;
        // Reserves what is left of the stream; a negative remainder reserves nothing. Reading goes
        // on until Read gives zero or less.
        bytes.reserve(static_cast<size_t>(std::max<int64_t>(0, stream.Size() - stream.Position())));
        char buffer[65536];
        for (int64_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<size_t>(n));
        // As the window's own stream-in: what is not RTF loads as text.
        bool plain = TRichAccess::R(edit_).plainText;
        // With PlainText only text is tried; otherwise RTF first and then text. The exception is
        // raised only when every attempt reports failure.
        if (!TRichAccess::LoadContent(edit_, bytes, plain ? SF_TEXT : SF_RTF, false)
            && (plain || !TRichAccess::LoadContent(edit_, bytes, SF_TEXT, false)))
            throw EOutOfResources("Failed to Load Stream");
    }
    void SaveToStream(TStream &stream) const override
    {
        // The plain text is saved as Text() gives it; otherwise the whole document is written as
        // RTF, with the default tab of the last whole load.
        std::string bytes = TRichAccess::R(edit_).plainText ? edit_->Text() : WriteRtf(edit_->Document());
        stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }

protected:
    std::string Get(int index) const override
    {
        if (index < 0 || index >= GetCount())
            Error("List index out of bounds (%d)", index);
        QString text = TRichAccess::R(edit_).document->findBlockByNumber(index).text();
        // A line break inside the paragraph comes back as '\v', as QtText turned it into a line
        // separator.
        text.replace(QChar::LineSeparator, QChar('\v'));
        return text.toStdString();
    }
    int GetCount() const override
    {
        const QTextDocument &doc = *TRichAccess::R(edit_).document;
        // Examples: an empty document has one block of length 1 and so 0 lines; "a" followed by a
        // paragraph mark has two blocks, the last empty, and so 1 line.
        int count = doc.blockCount();
        // An empty last line is no line, as in the rich edit window.
        return doc.lastBlock().length() <= 1 ? count - 1 : count;
    }
    // Replaces the line's text but not its paragraph mark. The new text takes the format the
    // cursor reports at the end of the selected old text, so the whole line ends up in one format.
    void Put(int index, const std::string &s) override
    {
        QTextDocument &doc = *TRichAccess::R(edit_).document;
        if (index < 0 || index >= GetCount())
            Error("List index out of bounds (%d)", index);
        QTextBlock block = doc.findBlockByNumber(index);
        QTextCursor cursor(&doc);
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        QTextCharFormat format = cursor.charFormat();
        cursor.insertText(QtText(s), format);
    }

private:
    TCustomRichEdit *edit_;
};

// ---- Shared work --------------------------------------------------------------------------------

QTextCursor TRichAccess::Cursor(const TCustomRichEdit *edit)
{
    // The widget's cursor while a window exists, otherwise the one RichImpl kept.
    if (QTextEdit *widget = Widget(edit))
        return widget->textCursor();
    return edit->r->cursor;
}

void TRichAccess::SetCursor(TCustomRichEdit *edit, const QTextCursor &cursor)
{
    // Kept in RichImpl first, so the selection survives the window being destroyed.
    edit->r->cursor = cursor;
    if (QTextEdit *widget = Widget(edit))
        widget->setTextCursor(cursor); // the widget's signal reports the change
    else
        SelectionChanged(edit);
}

void TRichAccess::SelectionChanged(TCustomRichEdit *edit)
{
    QTextCursor cursor = Cursor(edit);
    CHARRANGE range { cursor.selectionStart(), cursor.selectionEnd() };
    CHARRANGE &last = edit->r->lastSelection;
    // Reports only a real change of range: the widget's two signals and SetCursor may each reach
    // here for the same move.
    if (range.cpMin == last.cpMin && range.cpMax == last.cpMax)
        return;
    // The last range is stored before the mask test, so a move made while ENM_SELCHANGE is off is
    // not reported later.
    last = range;
    if (!(edit->r->eventMask & ENM_SELCHANGE))
        return;
    SELCHANGE change;
    change.chrg = range;
    change.seltyp = range.cpMin == range.cpMax ? SEL_EMPTY : SEL_TEXT;
    Notify(edit, EN_SELCHANGE, change.nmhdr);
}

LRESULT TRichAccess::Notify(TCustomRichEdit *edit, int32_t code, NMHDR &header)
{
    // Without a handle the notice goes out with no window, still through CN_NOTIFY to CNNotify.
    header.hwndFrom = edit->HandleAllocated() ? edit->Handle() : nullptr;
    header.code = code;
    return edit->Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

// An empty range (an insertion point) counts only when it falls strictly inside a protected
// fragment, so text can be typed at either edge of it. For a protected fragment 5..10: insertion
// at 5 is allowed, at 7 is checked; range 3..5 touches nothing, range 3..6 does.
bool TRichAccess::AllowChange(TCustomRichEdit *edit, int start, int end, uint32_t msg)
{
    if (edit->r->loading)
        return true;
    const QTextDocument &doc = *edit->r->document;
    bool touchesProtected = false;
    for (QTextBlock block = doc.findBlock(start); block.isValid() && block.position() <= end && !touchesProtected;
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            int from = fragment.position(), to = from + fragment.length();
            bool inside = start == end ? from < start && start < to : from < end && start < to;
            if (inside && fragment.charFormat().boolProperty(kPropProtected)) {
                touchesProtected = true;
                break;
            }
        }
    // Protected text with ENM_PROTECTED off is changed without asking; otherwise the handler's
    // result decides, and only 0 allows.
    if (!touchesProtected || !(edit->r->eventMask & ENM_PROTECTED))
        return true;
    ENPROTECTED notice;
    notice.msg = msg;
    notice.chrg = { start, end };
    return Notify(edit, EN_PROTECTED, notice.nmhdr) == 0;
}

void TRichAccess::InsertText(TCustomRichEdit *edit, QTextCursor &cursor, const QString &text)
{
    QString kept = text;
    int limit = edit->MaxLength();
    if (limit > 0) {
        // Room is the limit less the current length plus what the selection will free: limit 10,
        // length 8, selection 2 gives room 4, so "abcdef" goes in as "abcd". No room at all beeps
        // and inserts nothing.
        int room = limit - (edit->r->document->characterCount() - 1) + (cursor.selectionEnd() - cursor.selectionStart());
        if (room <= 0) {
            MessageBeep(0);
            return;
        }
        kept.truncate(room);
    }
    // The text is cut before line ends are converted, so a CR LF pair uses two characters of room.
    // Each CR LF, lone CR or LF becomes a new paragraph and '\v' a line break.
    kept.replace("\r\n", QString(QChar::ParagraphSeparator)).replace('\r', QChar::ParagraphSeparator);
    kept.replace('\n', QChar::ParagraphSeparator).replace('\v', QChar::LineSeparator);
    cursor.insertText(kept);
}

// Answers false only when RTF fails to parse; plain text always loads. With selection the content
// replaces the selection, and a refusal by protected text still answers true after changing
// nothing. Otherwise the whole document is replaced.
bool TRichAccess::LoadContent(TCustomRichEdit *edit, const std::string &bytes, WPARAM format, bool selection)
{
    TRichDocument document;
    if (format & SF_RTF) {
        try {
            document = ReadRtf(bytes);
        } catch (const ERtfError &) {
            return false;
        }
    } else {
        document = RichDocumentFromText(TextFromBytes(bytes), edit->r->defaultFormat);
    }
    QTextDocument &doc = *edit->r->document;
    QTextCursor cursor = selection ? Cursor(edit) : QTextCursor(&doc);
    if (selection && !AllowChange(edit, cursor.selectionStart(), cursor.selectionEnd(), EM_STREAMIN))
        return true;
    // The insertion is neither checked for protected text nor reported as changes one by one; a
    // single Change follows at the end.
    bool wasLoading = std::exchange(edit->r->loading, true);
    // A whole new content is laid out afterwards, from the start and a piece
    // at a time, as Qt lays out a new document; laid out while it goes in,
    // each insertion would lay out everything behind it again. It keeps no
    // undo steps either: they are cleared at the end.
    const QSizeF pageSize = doc.pageSize();
    const bool undo = doc.isUndoRedoEnabled();
    if (!selection) {
        // Only a whole load sets the default tab that Extract and RTF output carry.
        edit->r->defaultTab = document.defaultTab;
        doc.setUndoRedoEnabled(false);
        doc.setPageSize(QSizeF(0, 0)); // a null size: no layout
    }
    cursor.beginEditBlock();
    if (!selection) {
        // The emptied document gets a plain block format, the default character format and no
        // bullet, so nothing of the old first paragraph carries into the new content.
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(ToQt(edit->r->defaultFormat));
        SetBullet(cursor, false);
    } else {
        cursor.removeSelectedText();
    }
    // On a whole load the first paragraph's format replaces the reset one; a selection load joins
    // the paragraph the selection was in.
    InsertDocument(cursor, document, !selection);
    cursor.endEditBlock();
    edit->r->loading = wasLoading;
    if (!selection) {
        // Restoring the page size lays the new content out; the undo stack is cleared, so a load
        // cannot be undone, and the cursor goes to the start.
        doc.setPageSize(pageSize);
        doc.setUndoRedoEnabled(undo);
        doc.clearUndoRedoStacks();
        QTextCursor start(&doc);
        SetCursor(edit, start);
    } else {
        SetCursor(edit, cursor);
    }
    edit->Change();
    return true;
}

TRichDocument TRichAccess::Extract(const TCustomRichEdit *edit, int from, int to)
{
    TRichDocument document = ExtractDocument(*edit->r->document, from, to);
    // RTF written from the extract carries the tab width of the last whole load.
    document.defaultTab = edit->r->defaultTab;
    return document;
}

// The caller takes ownership of the returned data. The same RTF goes under text/rtf and under Qt's
// Windows MIME name for the Rich Text Format clipboard format; the plain text uses the clipboard's
// line ends.
QMimeData *TRichAccess::SelectionMime(TCustomRichEdit *edit)
{
    QTextCursor cursor = Cursor(edit);
    auto *mime = new QMimeData;
    TRichDocument part = Extract(edit, cursor.selectionStart(), cursor.selectionEnd());
    std::string rtf = WriteRtf(part);
    mime->setData("text/rtf", QByteArray::fromStdString(rtf));
    mime->setData("application/x-qt-windows-mime;value=\"Rich Text Format\"", QByteArray::fromStdString(rtf));
    mime->setText(QtString(ClipboardLineEnds(part.PlainText())));
    return mime;
}

void TRichAccess::InsertMime(TCustomRichEdit *edit, const QMimeData *source)
{
    // A null source or a read-only control inserts nothing.
    if (!source || edit->ReadOnly())
        return;
    if (IRichEditOleCallback *callback = edit->r->callback.Get()) {
        CLIPFORMAT format = 0;
        // With a callback set, it must answer S_OK for the paste to go on; it is asked with no
        // data object.
        if (callback->QueryAcceptData(nullptr, &format, RECO_PASTE, true, nullptr) != S_OK)
            return;
    }
    QTextCursor cursor = Cursor(edit);
    if (!AllowChange(edit, cursor.selectionStart(), cursor.selectionEnd(), WM_PASTE))
        return;
    QByteArray rtf = source->hasFormat("text/rtf") ? source->data("text/rtf")
        : source->hasFormat("application/rtf")     ? source->data("application/rtf")
                                                    : QByteArray();
    // RTF is preferred unless the control is in PlainText; text that fails to parse as RTF falls
    // back to the plain text, if the source has any.
    if (!rtf.isEmpty() && !edit->r->plainText) {
        try {
            TRichDocument document = ReadRtf(rtf.toStdString());
            cursor.beginEditBlock();
            cursor.removeSelectedText();
            InsertDocument(cursor, document, false);
            cursor.endEditBlock();
            SetCursor(edit, cursor);
            return;
        } catch (const ERtfError &) {
            // fall back to the plain text
        }
    }
    if (source->hasText()) {
        InsertText(edit, cursor, source->text());
        SetCursor(edit, cursor);
    }
}

// Each call hands out a new TClientSite, with a reference taken for the caller.
HRESULT TRichEditOle::GetClientSite(IOleClientSite **site)
{
    if (!site)
        return E_POINTER;
    *site = new TClientSite;
    (*site)->AddRef();
    return S_OK;
}

int32_t TRichEditOle::GetObjectCount()
{
    // Counts every replacement character, including objects that exist only as RTF and have no
    // server.
    return static_cast<int32_t>(TRichAccess::R(edit_).document->toRawText().count(kObjectChar));
}

// The object is found as the selection when it is exactly one object character, at object.cp, or
// as the index-th object character of the document. object.cp is filled in even when no server
// holds the object.
HRESULT TRichEditOle::GetObject(int32_t index, REOBJECT &object, uint32_t flags)
{
    QTextDocument &doc = *TRichAccess::R(edit_).document;
    int cp = -1;
    if (index == REO_IOB_SELECTION) {
        QTextCursor cursor = TRichAccess::Cursor(edit_);
        if (cursor.selectionEnd() - cursor.selectionStart() == 1
            && doc.characterAt(cursor.selectionStart()) == kObjectChar)
            cp = cursor.selectionStart();
    } else if (index == REO_IOB_USE_CP) {
        cp = doc.characterAt(object.cp) == kObjectChar ? object.cp : -1;
    } else {
        QString raw = doc.toRawText();
        for (int i = 0, seen = 0; i < raw.size(); ++i)
            if (raw[i] == kObjectChar && seen++ == index) {
                cp = i;
                break;
            }
    }
    if (cp < 0)
        return E_INVALIDARG;
    QTextCursor at(&doc);
    // A cursor at cp + 1 reports the format of the character before it, which is the object
    // character itself.
    at.setPosition(cp + 1);
    // The id lives in the property just after the object's RTF; objects read from RTF have none
    // and read 0, which no map entry has.
    int id = at.charFormat().intProperty(kPropObjectRtf + 1);
    object.cp = cp;
    object.poleobj = nullptr;
    auto found = TRichAccess::R(edit_).objects.find(id);
    if (found == TRichAccess::R(edit_).objects.end())
        return E_FAIL; // an object kept as RTF only: no server holds it
    if (flags & REO_GETOBJ_POLEOBJ) {
        object.poleobj = found->second.Get();
        // The caller receives its own reference.
        object.poleobj->AddRef();
    }
    return S_OK;
}

HRESULT TRichEditOle::InsertObject(const REOBJECT &object)
{
    // The object is kept under a new id in RichImpl. Its short type name goes into a minimal RTF
    // object group, so saving as RTF keeps at least the object's class. It replaces the current
    // selection.
    if (!object.poleobj)
        return E_INVALIDARG;
    auto &r = TRichAccess::R(edit_);
    int id = r.nextObjectId++;
    r.objects[id] = TComPtr<IOleObject>(object.poleobj);
    std::string type;
    char16_t *name = nullptr;
    if (Succeeded(object.poleobj->GetUserType(USERCLASSTYPE_SHORT, &name)) && name) {
        type = QString::fromUtf16(name).toStdString();
        CoTaskMemFree(name);
    }
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    format.setProperty(kPropObjectRtf, QByteArray::fromStdString("{\\object\\objemb{\\*\\objclass " + type + "}}"));
    format.setProperty(kPropObjectRtf + 1, id);
    QTextCursor cursor = TRichAccess::Cursor(edit_);
    cursor.insertText(QString(kObjectChar), format);
    TRichAccess::SetCursor(edit_, cursor);
    return S_OK;
}

// ---- The control ----------------------------------------------------------------------------------

TCustomRichEdit::TCustomRichEdit(TComponent *owner)
    : TCustomMemo(owner)
    , r(std::make_unique<RichImpl>())
{
    // The undo stack is on from the start; the document's default font comes from the control's
    // Font.
    r->document = std::make_unique<QTextDocument>();
    r->document->setUndoRedoEnabled(true);
    r->document->documentLayout()->registerHandler(kObjectType, r->objectBox.get());
    r->document->setDefaultFont(TFontAccess::ToQFont(*Font()));
    // Converting an empty Qt format fills every field from the default font, so the default format
    // matches what new text shows.
    r->defaultFormat = FromQt(QTextCharFormat(), r->document->defaultFont());
    r->cursor = QTextCursor(r->document.get());
    r->lines = std::make_unique<TRichEditStrings>(this);
    r->defAttributes = std::make_unique<TTextAttributes>(this, atDefaultText);
    r->selAttributes = std::make_unique<TTextAttributes>(this, atSelected);
    r->paragraph = std::make_unique<TParaAttributes>(this);
    r->ole = TComPtr<IRichEditOle>(new TRichEditOle(this));
    // Every content change, from whatever source, bumps contentVersion, which is what invalidates
    // the format cache.
    QObject::connect(r->document.get(), &QTextDocument::contentsChange, r->document.get(),
        [this](int, int, int) { ++r->contentVersion; });
    // Changes made by LoadContent are not reported here; LoadContent calls Change once itself.
    QObject::connect(r->document.get(), &QTextDocument::contentsChanged, r->document.get(), [this] {
        GuardedCall(this, [this] {
            if (!r->loading)
                Change();
        });
    });
}

TCustomRichEdit::~TCustomRichEdit()
{
    // The widget goes first: it must not reach a document that is gone.
    if (HandleAllocated())
        DestroyHandle();
    // No document signal may reach the control while its members are being destroyed.
    QObject::disconnect(r->document.get(), nullptr, nullptr, nullptr);
}

TStrings *TCustomRichEdit::Lines() const
{
    return r->lines.get();
}
bool TCustomRichEdit::PlainText() const
{
    return r->plainText;
}
void TCustomRichEdit::SetPlainText(bool plainText)
{
    r->plainText = plainText;
}

TRichDocument TCustomRichEdit::Document() const
{
    // The whole document: characterCount includes the final paragraph mark, which is not
    // extracted.
    return TRichAccess::Extract(this, 0, r->document->characterCount() - 1);
}

void TCustomRichEdit::SetDocument(const TRichDocument &document)
{
    // Goes through RTF so a set document takes the same path, and the same reset, as a stream
    // load.
    std::string rtf = WriteRtf(document);
    TRichAccess::LoadContent(this, rtf, SF_RTF, false);
}

void TCustomRichEdit::Clear()
{
    // Loading empty text also resets the paragraph and character formats and clears the undo
    // stack.
    TRichAccess::LoadContent(this, "", SF_TEXT, false);
}

TTextAttributes *TCustomRichEdit::DefAttributes() const
{
    return r->defAttributes.get();
}
void TCustomRichEdit::SetDefAttributes(TTextAttributes *attributes)
{
    // Copies the values into the control's own attribute objects; the objects themselves are never
    // replaced.
    r->defAttributes->Assign(attributes);
}
TTextAttributes *TCustomRichEdit::SelAttributes() const
{
    return r->selAttributes.get();
}
void TCustomRichEdit::SetSelAttributes(TTextAttributes *attributes)
{
    r->selAttributes->Assign(attributes);
}
TParaAttributes *TCustomRichEdit::Paragraph() const
{
    return r->paragraph.get();
}

bool TCustomRichEdit::HideScrollBars() const
{
    return r->hideScrollBars;
}
void TCustomRichEdit::SetHideScrollBars(bool hide)
{
    r->hideScrollBars = hide;
    // Scroll bar policy is applied when the window is made, so the window is recreated.
    RecreateWnd();
}
TRect TCustomRichEdit::PageRect() const
{
    return r->pageRect;
}
void TCustomRichEdit::SetPageRect(const TRect &rect)
{
    // Only Print reads this; an empty rectangle there means the printer's whole page.
    r->pageRect = rect;
}

int TCustomRichEdit::FindText(const std::string &searchText, int startPos, int length, WPARAM options)
{
    FINDTEXT find;
    // The range ends at startPos + length; the options go to EM_FINDTEXT as its WParam, and the
    // result is the match's position or -1.
    find.chrg = { startPos, startPos + length };
    find.lpstrText = searchText.c_str();
    return static_cast<int>(Perform(EM_FINDTEXT, options, reinterpret_cast<LPARAM>(&find)));
}

void TCustomRichEdit::Print(const std::string &caption)
{
    TPrinter *printer = Printer();
    printer->SetTitle(caption);
    printer->BeginDoc();
    HDC dc = printer->Handle();
    FORMATRANGE range;
    range.hdc = range.hdcTarget = dc;
    int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    TRect page = r->pageRect;
    if (page.Right <= page.Left || page.Bottom <= page.Top)
        page = Rect(0, 0, printer->PageWidth(), printer->PageHeight());
    // Device pixels become twips: at 600 dpi, 4800 pixels give 11520 twips, eight inches.
    range.rc = Rect(page.Left * 1440 / dpiX, page.Top * 1440 / dpiY, page.Right * 1440 / dpiX,
        page.Bottom * 1440 / dpiY);
    range.rcPage = range.rc;
    int length = r->document->characterCount() - 1;
    // Starts at the first character; each pass renders one page and returns where the next begins.
    // Printing stops when that does not move forward or reaches the end.
    range.chrg = { 0, -1 };
    try {
        while (true) {
            int next = static_cast<int>(Perform(EM_FORMATRANGE, 1, reinterpret_cast<LPARAM>(&range)));
            if (next <= range.chrg.cpMin || next >= length)
                break;
            printer->NewPage();
            range.chrg.cpMin = next;
        }
    } catch (...) {
        // The format cache is released and the print job aborted before the exception goes on.
        Perform(EM_FORMATRANGE, 0, 0);
        printer->Abort();
        throw;
    }
    // A null range releases the format cache built for the pages.
    Perform(EM_FORMATRANGE, 0, 0);
    printer->EndDoc();
}

int TCustomRichEdit::PixelsToTwips(int pixels)
{
    // Integer arithmetic truncates: at 96 pixels per inch, 48 pixels give 720 twips and 1 pixel
    // gives 15.
    return pixels * 1440 / Screen->PixelsPerInch();
}
int TCustomRichEdit::TwipsToPixels(int twips)
{
    return twips * Screen->PixelsPerInch() / 1440;
}

void TCustomRichEdit::SelectionChange()
{
    OnSelectionChange(this);
}

void TCustomRichEdit::RequestSize(const TRect &rect)
{
    OnResizeRequest(this, rect);
}

void TCustomRichEdit::Change()
{
    // OnChange fires only while ENM_CHANGE is in the event mask.
    if (r->eventMask & ENM_CHANGE)
        OnChange(this);
}

void TCustomRichEdit::CMTextChanged(TMessage &message)
{
    // The document reports its own changes, window or not.
    TWinControl::CMTextChanged(message);
}

std::string TCustomRichEdit::GetText() const
{
    QString text = r->document->toRawText();
    // Qt's raw text keeps paragraph separators and line separators as single characters; here each
    // paragraph break becomes CR LF and each line break '\v'.
    text.replace(QChar::ParagraphSeparator, "\r\n").replace(QChar::LineSeparator, QChar('\v'));
    return text.toStdString();
}

void TCustomRichEdit::SetTextValue(const std::string &text)
{
    // A new window is given the text the control kept: the document has it already.
    if (r->makingWindow || text == GetText())
        return;
    TRichAccess::LoadContent(this, text, SF_TEXT, false);
}

void TCustomRichEdit::CreateParams(TCreateParams &params)
{
    TCustomMemo::CreateParams(params);
    params.WinClassName = "RICHEDIT";
}

// The widget shows the control's own document and starts at the saved selection. Window styles set
// its frame, wrapping, scroll bars (shown as needed when HideScrollBars, otherwise always),
// read-only state and tab handling.
void TCustomRichEdit::CreateWindowHandle(const TCreateParams &params)
{
    auto *widget = new TRichBridge(this, TQtBoundary::ParentWidgetFor(this));
    widget->setDocument(r->document.get());
    widget->setTextCursor(r->cursor);
    widget->setFrameShape(params.ExStyle & WS_EX_CLIENTEDGE || params.Style & WS_BORDER ? QFrame::StyledPanel
                                                                                          : QFrame::NoFrame);
    widget->setLineWrapMode(params.Style & ES_AUTOHSCROLL ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    Qt::ScrollBarPolicy shown = r->hideScrollBars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
    widget->setVerticalScrollBarPolicy(params.Style & WS_VSCROLL ? shown : Qt::ScrollBarAlwaysOff);
    widget->setHorizontalScrollBarPolicy(params.Style & WS_HSCROLL ? shown : Qt::ScrollBarAlwaysOff);
    widget->setReadOnly(params.Style & ES_READONLY);
    widget->setTabChangesFocus(!WantTabs());
    widget->setUndoRedoEnabled(true);
    TQtBoundary::SetWidget(this, widget);
    // Both signals go to SelectionChanged, which drops the repeated report of a single move.
    ConnectGuarded(*widget, widget, &QTextEdit::cursorPositionChanged, [this] { TRichAccess::SelectionChanged(this); });
    ConnectGuarded(*widget, widget, &QTextEdit::selectionChanged, [this] { TRichAccess::SelectionChanged(this); });
}

void TCustomRichEdit::CreateWnd()
{
    // The flag is cleared on every path out, whether TCustomMemo::CreateWnd returns or throws.
    r->makingWindow = true;
    try {
        TCustomMemo::CreateWnd();
    } catch (...) {
        r->makingWindow = false;
        throw;
    }
    r->makingWindow = false;
    // A rectangle from an earlier EM_SETRECT is applied to the new widget's margins.
    if (r->formatRect.Right > r->formatRect.Left)
        Perform(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r->formatRect));
}

void TCustomRichEdit::DestroyWnd()
{
    if (QTextEdit *widget = TRichAccess::Widget(this)) {
        // The selection is saved so the next window, or a message sent meanwhile, starts from it.
        r->cursor = widget->textCursor();
        // The widget must not take the document with it.
        QObject::disconnect(widget, nullptr, nullptr, nullptr);
        // The spare document is parented to the widget and goes with it, while the control's
        // document stays.
        auto *spare = new QTextDocument(widget);
        widget->setDocument(spare);
    }
    TCustomMemo::DestroyWnd();
}

void TCustomRichEdit::Dispatch(TMessage &message)
{
    // Notices sent by TRichAccess::Notify are answered here rather than by TCustomMemo.
    if (message.Msg == CN_NOTIFY)
        return CNNotify(message);
    TCustomMemo::Dispatch(message);
}

void TCustomRichEdit::CNNotify(TMessage &message)
{
    auto *header = reinterpret_cast<NMHDR *>(message.LParam);
    if (!header)
        return;
    switch (header->code) {
    case EN_SELCHANGE:
        SelectionChange();
        break;
    case EN_PROTECTED: {
        auto *notice = reinterpret_cast<ENPROTECTED *>(header);
        bool allow = true;
        OnProtectChange(this, notice->chrg.cpMin, notice->chrg.cpMax, allow);
        // 0 allows the change and 1 refuses it, as AllowChange reads the result.
        message.Result = allow ? 0 : 1;
        break;
    }
    case EN_REQUESTRESIZE:
        RequestSize(reinterpret_cast<REQRESIZE *>(header)->rc);
        break;
    default:
        break;
    }
}

// ---- The window's handling of the messages ---------------------------------------------------------

namespace
{

void FillCharFormat(CHARFORMAT &cf, const TRichCharFormat &format)
{
    cf.dwEffects = (format.bold ? CFE_BOLD : 0) | (format.italic ? CFE_ITALIC : 0)
        | (format.underline ? CFE_UNDERLINE : 0) | (format.strikeOut ? CFE_STRIKEOUT : 0)
        | (format.protect ? CFE_PROTECTED : 0) | (format.link.empty() ? 0 : CFE_LINK)
        | (format.color == kRichAutoColor ? CFE_AUTOCOLOR : 0)
        | (format.offset == rvoSuperscript ? CFE_SUPERSCRIPT : format.offset == rvoSubscript ? CFE_SUBSCRIPT : 0);
    // Half points times ten give twips: 24 half points (12 points) give a yHeight of 240.
    cf.yHeight = format.size * 10;
    cf.crTextColor = format.color == kRichAutoColor ? 0 : static_cast<uint32_t>(format.color);
    cf.bCharSet = static_cast<uint8_t>(format.charset);
    // The buffer is zeroed first, so the name copied after it is always terminated.
    std::memset(cf.szFaceName, 0, sizeof cf.szFaceName);
    // Cut at a character boundary so that the name stays valid UTF-8.
    size_t length = std::min(format.fontName.size(), sizeof cf.szFaceName - 1);
    // Backs off past UTF-8 continuation bytes: a two-byte character whose second byte would be cut
    // is dropped whole.
    while (length > 0 && length < format.fontName.size() && (format.fontName[length] & 0xC0) == 0x80)
        --length;
    std::memcpy(cf.szFaceName, format.fontName.data(), length);
}

// The bits of the mask on which two formats agree.
uint32_t AgreeingMask(const TRichCharFormat &a, const TRichCharFormat &b)
{
    // Starts with every bit, including bits for attributes never compared, which stay set.
    uint32_t mask = 0xFFFFFFFF;
    auto drop = [&](bool differs, uint32_t bits) {
        if (differs)
            mask &= ~bits;
    };
    drop(a.bold != b.bold, CFM_BOLD);
    drop(a.italic != b.italic, CFM_ITALIC);
    drop(a.underline != b.underline, CFM_UNDERLINE);
    drop(a.strikeOut != b.strikeOut, CFM_STRIKEOUT);
    drop(a.protect != b.protect, CFM_PROTECTED);
    // Links are compared only by being present, not by their targets.
    drop(a.link.empty() != b.link.empty(), CFM_LINK);
    // Superscript and subscript share CFM_SUPERSCRIPT, so any difference in offset drops it.
    drop(a.offset != b.offset, CFM_SUPERSCRIPT);
    drop(a.size != b.size, CFM_SIZE);
    drop(a.color != b.color, CFM_COLOR);
    drop(a.fontName != b.fontName, CFM_FACE);
    drop(a.charset != b.charset, CFM_CHARSET);
    return mask;
}

// The format changes a CHARFORMAT asks for, as a Qt merge.
QTextCharFormat MergeOf(const CHARFORMAT &cf)
{
    QTextCharFormat qt;
    if (cf.dwMask & CFM_BOLD)
        qt.setFontWeight(cf.dwEffects & CFE_BOLD ? QFont::Bold : QFont::Normal);
    if (cf.dwMask & CFM_ITALIC)
        qt.setFontItalic(cf.dwEffects & CFE_ITALIC);
    if (cf.dwMask & CFM_UNDERLINE)
        qt.setFontUnderline(cf.dwEffects & CFE_UNDERLINE);
    if (cf.dwMask & CFM_STRIKEOUT)
        qt.setFontStrikeOut(cf.dwEffects & CFE_STRIKEOUT);
    if (cf.dwMask & CFM_PROTECTED)
        qt.setProperty(kPropProtected, (cf.dwEffects & CFE_PROTECTED) != 0);
    // A size of zero or less is ignored; others are clamped to 40..32760 twips, 2 to 1638 points,
    // the same range FromQt allows.
    if (cf.dwMask & CFM_SIZE && cf.yHeight > 0)
        qt.setFontPointSize(std::clamp(cf.yHeight, 40, 32760) / 20.0);
    if (cf.dwMask & CFM_COLOR) {
        // An empty brush marks the automatic colour; ClearForegroundWhereAuto removes the
        // foreground that a merge cannot.
        if (cf.dwEffects & CFE_AUTOCOLOR)
            qt.setForeground(QBrush());
        else
            qt.setForeground(ColorOf(static_cast<int32_t>(cf.crTextColor & 0xFFFFFF)));
    }
    if (cf.dwMask & CFM_FACE) {
        // The name runs to its terminator or to the end of the buffer, whichever comes first.
        std::string face(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName));
        qt.setFontFamilies(QStringList { QString::fromStdString(face) });
    }
    if (cf.dwMask & CFM_CHARSET)
        qt.setProperty(kPropCharset, cf.bCharSet);
    if (cf.dwMask & CFM_SUPERSCRIPT)
        qt.setVerticalAlignment(cf.dwEffects & CFE_SUPERSCRIPT ? QTextCharFormat::AlignSuperScript
                : cf.dwEffects & CFE_SUBSCRIPT                 ? QTextCharFormat::AlignSubScript
                                                               : QTextCharFormat::AlignNormal);
    return qt;
}

// The auto colour is no foreground at all; a merge cannot remove one, so
// the formats it touches lose it here.
void ClearForegroundWhereAuto(QTextCursor &cursor, const CHARFORMAT &cf)
{
    // Without a selection there are no fragments to change; the insertion-point format is handled
    // by the caller.
    if (!(cf.dwMask & CFM_COLOR) || !(cf.dwEffects & CFE_AUTOCOLOR) || !cursor.hasSelection())
        return;
    QTextDocument *doc = cursor.document();
    int start = cursor.selectionStart(), end = cursor.selectionEnd();
    for (QTextBlock block = doc->findBlock(start); block.isValid() && block.position() < end; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            // Each fragment is cut to the selection and rewritten whole without its foreground,
            // keeping every other property it had.
            int from = std::max(start, fragment.position()), to = std::min(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            QTextCharFormat format = fragment.charFormat();
            format.clearForeground();
            QTextCursor part(doc);
            part.setPosition(from);
            part.setPosition(to, QTextCursor::KeepAnchor);
            part.setCharFormat(format);
        }
}

QString TextOfRange(const QTextDocument &doc, int from, int to)
{
    QString raw = doc.toRawText();
    from = std::clamp(from, 0, static_cast<int>(raw.size()));
    // A negative end means the end of the document; an end before the start gives empty text.
    to = to < 0 ? static_cast<int>(raw.size()) : std::clamp(to, from, static_cast<int>(raw.size()));
    QString text = raw.mid(from, to - from);
    // Positions count a paragraph break as one, but the text returned writes it as CR LF.
    text.replace(QChar::ParagraphSeparator, "\r\n").replace(QChar::LineSeparator, QChar('\v'));
    return text;
}

int CopyOut(const QString &text, char *buffer, size_t size)
{
    std::string utf8 = text.toStdString();
    // At most size - 1 bytes are copied so the terminator fits, backing off to a character
    // boundary. A size of 0 writes nothing and answers 0; the result never counts the terminator.
    size_t n = std::min(utf8.size(), size ? size - 1 : 0);
    while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, utf8.data(), n);
    if (size)
        buffer[n] = 0;
    return static_cast<int>(n);
}

} // namespace

void TCustomRichEdit::DefaultHandler(TMessage &m)
{
    QTextDocument &doc = *r->document;
    // A copy of the current cursor; a handler that moves it writes it back through SetCursor.
    QTextCursor cursor = TRichAccess::Cursor(this);
    int last = doc.characterCount() - 1; // the final paragraph mark is no character
    // Either the window style or the control's ReadOnly property makes the text read-only.
    bool readOnly = WindowStyle() & ES_READONLY || TCustomEdit::ReadOnly();
    auto clampPosition = [last](intptr_t pos) { return static_cast<int>(std::clamp<intptr_t>(pos, 0, last)); };
    // A negative start removes the selection but keeps the caret; a negative end runs to the end
    // of the text. EM_SETSEL with 0 and -1 therefore selects everything.
    auto select = [&](intptr_t start, intptr_t end) {
        if (start < 0) {
            cursor.clearSelection();
        } else {
            cursor.setPosition(clampPosition(start));
            cursor.setPosition(end < 0 ? last : clampPosition(end), QTextCursor::KeepAnchor);
        }
        TRichAccess::SetCursor(this, cursor);
    };
    // Read-only refuses, and otherwise protected text in the selection may refuse.
    auto editable = [&](uint32_t msg) {
        return !readOnly && TRichAccess::AllowChange(this, cursor.selectionStart(), cursor.selectionEnd(), msg);
    };

    switch (m.Msg) {
    case WM_CHAR: {
        auto c = static_cast<char32_t>(m.WParam);
        // The control codes of Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z and Ctrl+Y become select all
        // and the matching clipboard and undo messages.
        switch (c) {
        case 1:
            return select(0, -1);
        case 3:
            return void(Perform(WM_COPY, 0, 0));
        case 22:
            return void(Perform(WM_PASTE, 0, 0));
        case 24:
            return void(Perform(WM_CUT, 0, 0));
        case 26:
            return void(Perform(WM_UNDO, 0, 0));
        case 25:
            return void(Perform(EM_REDO, 0, 0));
        default:
            break;
        }
        // Backspace checks the selection or, with none, the character before the caret, and
        // deletes only when allowed.
        if (c == VK_BACK) {
            QTextCursor probe = cursor;
            if (!probe.hasSelection())
                probe.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            if (!readOnly && TRichAccess::AllowChange(this, probe.selectionStart(), probe.selectionEnd(), WM_CHAR)) {
                cursor.deletePreviousChar();
                TRichAccess::SetCursor(this, cursor);
            }
            return;
        }
        // Return counts as typed only with ES_WANTRETURN and Tab only with WantTabs; other control
        // characters and DEL (0x7F) insert nothing.
        bool typed = c >= 32 || (c == VK_RETURN && (WindowStyle() & ES_WANTRETURN)) || (c == VK_TAB && WantTabs());
        if (!typed || c == 0x7F || !editable(WM_CHAR))
            return;
        // Return goes in as "\n", which InsertText turns into a new paragraph.
        TRichAccess::InsertText(this, cursor, c == VK_RETURN ? QString("\n") : QString::fromUcs4(&c, 1));
        TRichAccess::SetCursor(this, cursor);
        return;
    }
    case WM_COPY:
        // With nothing selected the clipboard keeps what it had.
        if (cursor.hasSelection())
            QApplication::clipboard()->setMimeData(TRichAccess::SelectionMime(this));
        return;
    case WM_CUT:
        if (cursor.hasSelection() && editable(WM_CUT)) {
            QApplication::clipboard()->setMimeData(TRichAccess::SelectionMime(this));
            cursor.removeSelectedText();
            TRichAccess::SetCursor(this, cursor);
        }
        return;
    case WM_PASTE:
        if (!readOnly)
            TRichAccess::InsertMime(this, QApplication::clipboard()->mimeData());
        return;
    case WM_CLEAR:
        if (cursor.hasSelection() && editable(WM_CLEAR)) {
            cursor.removeSelectedText();
            TRichAccess::SetCursor(this, cursor);
        }
        return;
    case WM_UNDO:
    case EM_UNDO:
        // The result tells whether undo was possible before this step; read-only reports but does
        // not undo.
        m.Result = doc.isUndoAvailable();
        if (!readOnly)
            doc.undo(&cursor), TRichAccess::SetCursor(this, cursor);
        return;
    case EM_CANUNDO:
        m.Result = doc.isUndoAvailable();
        return;
    case EM_REDO:
        m.Result = doc.isRedoAvailable();
        if (!readOnly)
            doc.redo(&cursor), TRichAccess::SetCursor(this, cursor);
        return;
    case EM_CANREDO:
        m.Result = doc.isRedoAvailable();
        return;
    case EM_CANPASTE: {
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        // Reports the same MIME types the widget accepts, without asking the OLE callback.
        m.Result = mime && (mime->hasText() || mime->hasFormat("text/rtf") || mime->hasFormat("application/rtf"));
        return;
    }
    case WM_GETTEXTLENGTH:
        // The length is GetText's text measured by Utf8Length, so each paragraph break counts as
        // its two characters.
        m.Result = static_cast<LRESULT>(Utf8Length(GetText()));
        return;
    case EM_SETREADONLY: {
        bool on = m.WParam != 0;
        // Both the style and the widget change, so the state holds across window recreation.
        SetWindowStyle(on ? WindowStyle() | ES_READONLY : WindowStyle() & ~ES_READONLY, WindowExStyle());
        if (QTextEdit *widget = TRichAccess::Widget(this))
            widget->setReadOnly(on);
        m.Result = 1;
        return;
    }
    case EM_GETMODIFY:
        m.Result = doc.isModified();
        return;
    case EM_SETMODIFY:
        doc.setModified(m.WParam != 0);
        return;
    case EM_GETSEL: {
        auto start = static_cast<uint32_t>(cursor.selectionStart()), end = static_cast<uint32_t>(cursor.selectionEnd());
        if (m.WParam)
            *reinterpret_cast<uint32_t *>(m.WParam) = start;
        if (m.LParam)
            *reinterpret_cast<uint32_t *>(m.LParam) = end;
        // The result packs start and end into 16 bits each, capped at 0xFFFF: a start of 70000
        // reads 0xFFFF. The full values go through the pointers.
        m.Result = static_cast<LRESULT>((std::min(end, 0xFFFFu) << 16) | std::min(start, 0xFFFFu));
        return;
    }
    case EM_SETSEL:
        // WParam is read as signed, so -1 removes the selection.
        return select(static_cast<intptr_t>(m.WParam), m.LParam);
    case EM_EXGETSEL:
        if (auto *range = reinterpret_cast<CHARRANGE *>(m.LParam))
            *range = { cursor.selectionStart(), cursor.selectionEnd() };
        return;
    case EM_EXSETSEL:
        if (auto *range = reinterpret_cast<CHARRANGE *>(m.LParam)) {
            select(range->cpMin, range->cpMax);
            // Answers the selection end as clamped to the text.
            m.Result = TRichAccess::Cursor(this).selectionEnd();
        }
        return;
    case EM_HIDESELECTION:
        return;
    case EM_SELECTIONTYPE:
        // Only a selection of exactly one object character is an object selection.
        m.Result = !cursor.hasSelection() ? SEL_EMPTY
            : cursor.selectedText() == QString(kObjectChar) ? SEL_OBJECT
                                                            : SEL_TEXT;
        return;
    case EM_REPLACESEL:
        if (m.LParam && editable(EM_REPLACESEL)) {
            // Goes through InsertText, so the length limit and line-end conversion apply; the text
            // is read as UTF-8.
            TRichAccess::InsertText(this, cursor, QtString(reinterpret_cast<const char *>(m.LParam)));
            TRichAccess::SetCursor(this, cursor);
        }
        return;
    case EM_GETSELTEXT:
        if (m.LParam) {
            QString text = TextOfRange(doc, cursor.selectionStart(), cursor.selectionEnd());
            // The whole selected text is copied with its terminator; the result counts document
            // positions, so a paragraph break written as two characters counts as one.
            CopyOut(text, reinterpret_cast<char *>(m.LParam), static_cast<size_t>(text.toStdString().size()) + 1);
            m.Result = cursor.selectionEnd() - cursor.selectionStart();
        }
        return;
    case EM_GETTEXTRANGE:
        if (auto *range = reinterpret_cast<TEXTRANGE *>(m.LParam); range && range->lpstrText) {
            QString text = TextOfRange(doc, range->chrg.cpMin, range->chrg.cpMax);
            CopyOut(text, range->lpstrText, text.toStdString().size() + 1);
            // The result is the text's length in UTF-16 units after paragraph breaks became CR LF.
            m.Result = static_cast<LRESULT>(text.size());
        }
        return;
    case EM_GETLINECOUNT:
        // Paragraphs, not wrapped lines, including an empty last paragraph.
        m.Result = doc.blockCount();
        return;
    case EM_LINEINDEX: {
        auto line = static_cast<intptr_t>(m.WParam);
        // A negative line means the caret's paragraph; a line past the end answers -1.
        QTextBlock block = line < 0 ? cursor.block() : doc.findBlockByNumber(static_cast<int>(line));
        m.Result = block.isValid() ? block.position() : -1;
        return;
    }
    case EM_LINELENGTH: {
        auto at = static_cast<intptr_t>(m.WParam);
        // WParam is a character position here; the length leaves out the paragraph mark.
        QTextBlock block = at < 0 ? cursor.block() : doc.findBlock(clampPosition(at));
        m.Result = block.isValid() ? block.length() - 1 : 0;
        return;
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
        auto at = static_cast<intptr_t>(m.Msg == EM_EXLINEFROMCHAR ? m.LParam : static_cast<intptr_t>(m.WParam));
        m.Result = doc.findBlock(at < 0 ? cursor.position() : clampPosition(at)).blockNumber();
        return;
    }
    case EM_GETLINE: {
        // The buffer's first four bytes give its size; the line is copied
        // without a terminator and the result is the bytes copied.
        QTextBlock block = doc.findBlockByNumber(static_cast<int>(m.WParam));
        // A missing line or buffer copies nothing and answers 0.
        if (!block.isValid() || !m.LParam) {
            m.Result = 0;
            return;
        }
        auto *buffer = reinterpret_cast<char *>(m.LParam);
        uint32_t size;
        // The size is read before the line overwrites the buffer.
        std::memcpy(&size, buffer, sizeof size);
        QString text = block.text();
        text.replace(QChar::LineSeparator, QChar('\v'));
        std::string utf8 = text.toStdString();
        size_t n = std::min<size_t>(utf8.size(), size);
        while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(buffer, utf8.data(), n);
        m.Result = static_cast<LRESULT>(n);
        return;
    }
    case EM_GETEVENTMASK:
        m.Result = r->eventMask;
        return;
    case EM_SETEVENTMASK:
        // The new mask is taken as given; the result is the previous mask.
        m.Result = std::exchange(r->eventMask, static_cast<uint32_t>(m.LParam));
        return;
    case EM_EXLIMITTEXT:
    case EM_LIMITTEXT:
        // EM_EXLIMITTEXT takes the limit from LParam, EM_LIMITTEXT from WParam; InsertText
        // enforces it.
        SetMaxLength(static_cast<int>(m.Msg == EM_EXLIMITTEXT ? m.LParam : static_cast<LPARAM>(m.WParam)));
        return;
    case EM_AUTOURLDETECT:
        // Only LinkNotify reads this, to find links that are not formatted as anchors.
        r->autoUrlDetect = m.WParam != 0;
        return;
    case EM_SETOLECALLBACK:
        // A null pointer removes the callback.
        r->callback = TComPtr<IRichEditOleCallback>(reinterpret_cast<IRichEditOleCallback *>(m.LParam));
        m.Result = 1;
        return;
    case EM_GETOLEINTERFACE:
        if (auto **out = reinterpret_cast<IRichEditOle **>(m.LParam)) {
            *out = r->ole.Get();
            (*out)->AddRef();
            m.Result = 1;
        }
        return;
    case EM_FINDTEXT:
    case EM_FINDTEXTEX: {
        auto *find = reinterpret_cast<FINDTEXTEX *>(m.LParam);
        m.Result = -1;
        // A missing or empty search text finds nothing.
        if (!find || !find->lpstrText || !*find->lpstrText)
            return;
        QTextDocument::FindFlags flags;
        if (m.WParam & FR_MATCHCASE)
            flags |= QTextDocument::FindCaseSensitively;
        if (m.WParam & FR_WHOLEWORD)
            flags |= QTextDocument::FindWholeWords;
        bool down = m.WParam & FR_DOWN;
        // A negative cpMax means the end of the text. Backward searches start at the larger end
        // and accept only hits starting at or after the smaller, whichever order the range was
        // given in.
        int from = clampPosition(find->chrg.cpMin);
        int to = find->chrg.cpMax < 0 ? last : clampPosition(find->chrg.cpMax);
        if (!down)
            std::swap(from, to), flags |= QTextDocument::FindBackward;
        QTextCursor start(&doc);
        start.setPosition(down ? from : std::max(from, to));
        QTextCursor hit = doc.find(QtString(find->lpstrText), start, flags);
        // A forward hit must end by `to`; a hit outside the range counts as no hit.
        if (hit.isNull() || (down && hit.selectionEnd() > to) || (!down && hit.selectionStart() < std::min(from, to)))
            return;
        m.Result = hit.selectionStart();
        if (m.Msg == EM_FINDTEXTEX)
            find->chrgText = { hit.selectionStart(), hit.selectionEnd() };
        return;
    }
    case EM_GETCHARFORMAT: {
        auto *cf = reinterpret_cast<CHARFORMAT *>(m.LParam);
        if (!cf)
            return;
        // The default format is reported with every mask bit set.
        if (m.WParam == SCF_DEFAULT) {
            FillCharFormat(*cf, r->defaultFormat);
            cf->dwMask = 0xFFFFFFFF;
            return;
        }
        // The selection's attributes: those of the text typed next when
        // nothing is selected, else those all of it shares.
        QFont font = doc.defaultFont();
        // With no selection this is the format typed text would take; with one it is replaced by
        // the first text run's format.
        TRichCharFormat first = FromQt(cursor.charFormat(), font);
        uint32_t mask = 0xFFFFFFFF;
        if (cursor.hasSelection()) {
            TRichDocument part = ExtractDocument(doc, cursor.selectionStart(), cursor.selectionEnd());
            bool seen = false;
            for (const TRichParagraph &paragraph : part.paragraphs)
                for (const TRichRun &run : paragraph.runs) {
                    // Objects have no character format and take no part in the comparison.
                    if (run.IsObject())
                        continue;
                    if (!seen)
                        first = run.format, seen = true;
                    else
                        mask &= AgreeingMask(first, run.format);
                }
        }
        FillCharFormat(*cf, first);
        cf->dwMask = mask;
        // A selection with differing attributes clears those mask bits; callers such as
        // ConsistentAttributes read them from the result.
        m.Result = mask;
        return;
    }
    case EM_SETCHARFORMAT: {
        auto *cf = reinterpret_cast<const CHARFORMAT *>(m.LParam);
        if (!cf)
            return;
        QTextCharFormat merge = MergeOf(*cf);
        if (m.WParam & SCF_ALL || m.WParam == SCF_DEFAULT) {
            // The default format always takes the merge; once the document has any text only the
            // default changes, and an empty document also gets it applied below.
            if (m.WParam == SCF_DEFAULT) {
                QTextCharFormat format = ToQt(r->defaultFormat);
                format.merge(merge);
                r->defaultFormat = FromQt(format, doc.defaultFont());
                if (last > 0)
                    return void(m.Result = 1);
            }
            QTextCursor all(&doc);
            all.select(QTextCursor::Document);
            // Merging both the characters and each block's own character format also covers empty
            // paragraphs.
            all.mergeCharFormat(merge);
            ClearForegroundWhereAuto(all, *cf);
            all.mergeBlockCharFormat(merge);
            // With no selection the caret's format takes the merge too, so the next typed text
            // shows it.
            if (!cursor.hasSelection()) {
                cursor.mergeCharFormat(merge);
                TRichAccess::SetCursor(this, cursor);
            }
        } else {
            // SCF_WORD without a selection acts on the word under the caret.
            if (m.WParam & SCF_WORD && !cursor.hasSelection())
                cursor.select(QTextCursor::WordUnderCursor);
            cursor.mergeCharFormat(merge);
            ClearForegroundWhereAuto(cursor, *cf);
            // At an insertion point ClearForegroundWhereAuto changes nothing, so the automatic
            // colour is removed from the caret's format here.
            if (!cursor.hasSelection() && cf->dwMask & CFM_COLOR && cf->dwEffects & CFE_AUTOCOLOR) {
                QTextCharFormat format = cursor.charFormat();
                format.clearForeground();
                cursor.setCharFormat(format);
            }
            TRichAccess::SetCursor(this, cursor);
        }
        m.Result = 1;
        return;
    }
    case EM_GETPARAFORMAT: {
        auto *pf = reinterpret_cast<PARAFORMAT *>(m.LParam);
        if (!pf)
            return;
        // Only the caret's paragraph is reported, even when the selection spans several.
        TRichParaFormat format = FromQt(cursor.block());
        pf->dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS | PFM_NUMBERING;
        pf->wNumbering = format.bullet ? PFN_BULLET : 0;
        // The start indent is where the first line begins and the offset is how far the other
        // lines sit from it: left 720 with first indent -360 gives start 360 and offset 360.
        pf->dxStartIndent = format.leftIndent + format.firstIndent;
        pf->dxOffset = -format.firstIndent;
        pf->dxRightIndent = format.rightIndent;
        static const uint16_t alignments[] = { PFA_LEFT, PFA_RIGHT, PFA_CENTER, PFA_JUSTIFY };
        pf->wAlignment = alignments[format.alignment];
        pf->cTabCount = static_cast<int16_t>(std::min<size_t>(format.tabs.size(), MAX_TAB_STOPS));
        for (int i = 0; i < pf->cTabCount; ++i)
            pf->rgxTabs[i] = (format.tabs[i].position & 0xFFFFFF) | (static_cast<int32_t>(format.tabs[i].kind) << 24);
        if (pf->cbSize >= sizeof(PARAFORMAT2)) {
            auto *pf2 = static_cast<PARAFORMAT2 *>(pf);
            pf2->dwMask |= PFM_SPACEBEFORE | PFM_SPACEAFTER | PFM_LINESPACING;
            pf2->dySpaceBefore = format.spaceBefore;
            pf2->dySpaceAfter = format.spaceAfter;
            pf2->bLineSpacingRule = format.lineRule;
            // The named rules are reported as multiples in twentieths of a line: one and a half as
            // 30, double as 40, single as 0.
            pf2->dyLineSpacing = format.lineRule == rlrOneAndHalf ? 30
                : format.lineRule == rlrDouble                    ? 40
                : format.lineRule == rlrSingle                    ? 0
                                                                  : format.lineSpacing;
        }
        m.Result = pf->dwMask;
        return;
    }
    case EM_SETPARAFORMAT: {
        auto *pf = reinterpret_cast<const PARAFORMAT *>(m.LParam);
        if (!pf)
            return;
        // The spacing fields exist only when cbSize covers a PARAFORMAT2.
        const PARAFORMAT2 *pf2 = pf->cbSize >= sizeof(PARAFORMAT2) ? static_cast<const PARAFORMAT2 *>(pf) : nullptr;
        int start = cursor.selectionStart(), end = cursor.selectionEnd();
        QTextCursor each(&doc);
        each.beginEditBlock();
        // Every paragraph the selection touches is changed, each starting from its own current
        // format.
        for (QTextBlock block = doc.findBlock(start); block.isValid() && block.position() <= end; block = block.next()) {
            TRichParaFormat format = FromQt(block);
            int startIndent = format.leftIndent + format.firstIndent, offset = -format.firstIndent;
            if (pf->dwMask & PFM_STARTINDENT)
                startIndent = pf->dxStartIndent;
            // PFM_OFFSETINDENT moves the start indent by dxStartIndent instead of setting it.
            if (pf->dwMask & PFM_OFFSETINDENT)
                startIndent += pf->dxStartIndent;
            if (pf->dwMask & PFM_OFFSET)
                offset = pf->dxOffset;
            // Left 720 and first 0 with an offset of 360 set give left 1080 and first -360, a
            // hanging indent. Every indent is clamped to ±31680 twips, 22 inches.
            format.leftIndent = std::clamp(startIndent + offset, -31680, 31680);
            format.firstIndent = std::clamp(-offset, -31680, 31680);
            if (pf->dwMask & PFM_RIGHTINDENT)
                format.rightIndent = std::clamp(pf->dxRightIndent, -31680, 31680);
            if (pf->dwMask & PFM_ALIGNMENT)
                format.alignment = pf->wAlignment == PFA_RIGHT ? raRight
                    : pf->wAlignment == PFA_CENTER             ? raCenter
                    : pf->wAlignment == PFA_JUSTIFY            ? raJustify
                                                               : raLeft;
            if (pf->dwMask & PFM_NUMBERING)
                format.bullet = pf->wNumbering == PFN_BULLET;
            if (pf->dwMask & PFM_TABSTOPS) {
                format.tabs.clear();
                for (int i = 0; i < std::clamp<int>(pf->cTabCount, 0, MAX_TAB_STOPS); ++i) {
                    // The kind is read from the low four bits of the high byte; an unknown kind
                    // becomes a left stop.
                    int kind = (pf->rgxTabs[i] >> 24) & 0xF;
                    format.tabs.push_back({ std::clamp(pf->rgxTabs[i] & 0xFFFFFF, 0, 31680),
                        kind <= rtkDecimal ? static_cast<TRichTabKind>(kind) : rtkLeft });
                }
            }
            if (pf2 && pf->dwMask & PFM_SPACEBEFORE)
                format.spaceBefore = std::clamp(pf2->dySpaceBefore, 0, 31680);
            if (pf2 && pf->dwMask & PFM_SPACEAFTER)
                format.spaceAfter = std::clamp(pf2->dySpaceAfter, 0, 31680);
            if (pf2 && pf->dwMask & PFM_LINESPACING) {
                // An unknown rule becomes single. A multiple of 20, 30 or 40 becomes rule 0, 1 or
                // 2, the same numbering EM_GETPARAFORMAT reports.
                int rule = pf2->bLineSpacingRule <= rlrMultiple ? pf2->bLineSpacingRule : 0;
                int spacing = std::clamp(pf2->dyLineSpacing, 0, 31680);
                // A multiple of one, one and a half or two lines is that rule.
                if (rule == rlrMultiple && (spacing == 20 || spacing == 30 || spacing == 40))
                    rule = spacing / 10 - 2, spacing = 0;
                format.lineRule = static_cast<TRichLineRule>(rule);
                // Only the AtLeast, Exactly and Multiple rules keep a spacing value.
                format.lineSpacing = rule >= rlrAtLeast ? spacing : 0;
            }
            each.setPosition(block.position());
            each.setBlockFormat(ToQt(format));
            // The block format is set first, and the bullet after it joins or leaves a list.
            SetBullet(each, format.bullet);
        }
        each.endEditBlock();
        m.Result = 1;
        return;
    }
    case EM_STREAMIN: {
        auto *stream = reinterpret_cast<EDITSTREAM *>(m.LParam);
        if (!stream || !stream->pfnCallback)
            return;
        std::string bytes;
        uint8_t buffer[4096];
        stream->dwError = 0;
        while (true) {
            int32_t got = 0;
            // Reads 4096-byte chunks until the callback reports an error or gives no more; a count
            // above the buffer is capped to it.
            uint32_t error = stream->pfnCallback(stream->dwCookie, buffer, sizeof buffer, &got);
            if (error) {
                stream->dwError = error;
                break;
            }
            if (got <= 0)
                break;
            bytes.append(reinterpret_cast<const char *>(buffer), static_cast<size_t>(std::min<int32_t>(got, sizeof buffer)));
        }
        // A read error loads nothing and answers 0, with the callback's error kept in dwError.
        if (stream->dwError)
            return void(m.Result = 0);
        bool selection = m.WParam & SFF_SELECTION;
        // Only the RTF and text bits of WParam choose the format; SFF_SELECTION replaces the
        // selection instead of the whole text.
        if (!TRichAccess::LoadContent(this, bytes, m.WParam & (SF_RTF | SF_TEXT), selection)) {
            stream->dwError = static_cast<uint32_t>(-16); // not valid RTF
            return void(m.Result = 0);
        }
        // On success the result is the new text's length as WM_GETTEXTLENGTH measures it.
        m.Result = static_cast<LRESULT>(Utf8Length(GetText()));
        return;
    }
    case EM_STREAMOUT: {
        auto *stream = reinterpret_cast<EDITSTREAM *>(m.LParam);
        if (!stream || !stream->pfnCallback)
            return;
        bool selection = m.WParam & SFF_SELECTION;
        int from = selection ? cursor.selectionStart() : 0, to = selection ? cursor.selectionEnd() : last;
        // RTF is written from an extract that carries the default tab; text uses CR LF and '\v' as
        // TextOfRange writes them.
        std::string bytes = m.WParam & SF_RTF ? WriteRtf(TRichAccess::Extract(this, from, to))
                                              : TextOfRange(doc, from, to).toStdString();
        stream->dwError = 0;
        size_t done = 0;
        while (done < bytes.size()) {
            auto chunk = static_cast<int32_t>(std::min<size_t>(bytes.size() - done, 4096));
            int32_t moved = 0;
            uint32_t error = stream->pfnCallback(
                stream->dwCookie, reinterpret_cast<uint8_t *>(bytes.data() + done), chunk, &moved);
            // A callback error or a call that moves nothing ends the writing; the result is the
            // bytes delivered so far.
            if (error || moved <= 0) {
                stream->dwError = error;
                break;
            }
            done += static_cast<size_t>(std::min(moved, chunk));
        }
        m.Result = static_cast<LRESULT>(done);
        return;
    }
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (auto *rect = reinterpret_cast<const TRect *>(m.LParam)) {
            r->formatRect = *rect;
            // The rectangle becomes the viewport's margins: left and top as given, right and
            // bottom as the distance to the control's edges. A width of 200 with Right 190 gives a
            // right margin of 10, and a negative margin becomes 0.
            if (auto *widget = dynamic_cast<TRichBridge *>(TRichAccess::Widget(this)))
                widget->SetMargins(QMargins(std::max(0, rect->Left), std::max(0, rect->Top),
                    std::max(0, Width() - rect->Right), std::max(0, Height() - rect->Bottom)));
        }
        return;
    case EM_GETRECT:
        if (auto *rect = reinterpret_cast<TRect *>(m.LParam))
            *rect = r->formatRect.Right > r->formatRect.Left ? r->formatRect : ClientRect();
        return;
    case EM_CHARFROMPOS: {
        auto *point = reinterpret_cast<const TPoint *>(m.LParam);
        QTextEdit *widget = TRichAccess::Widget(this);
        // Without a widget there is no layout to hit, and the answer is 0.
        m.Result = point && widget ? widget->cursorForPosition(QPoint(point->X, point->Y)).position() : 0;
        return;
    }
    case EM_POSFROMCHAR: {
        auto *point = reinterpret_cast<TPoint *>(m.WParam);
        QTextEdit *widget = TRichAccess::Widget(this);
        if (point && widget) {
            QTextCursor at(&doc);
            at.setPosition(clampPosition(m.LParam));
            // WParam points to the result and LParam holds the position; the point is the top left
            // of the caret rectangle there.
            QRect rect = widget->cursorRect(at);
            *point = TPoint { rect.left(), rect.top() };
        }
        return;
    }
    case EM_SCROLLCARET:
        if (QTextEdit *widget = TRichAccess::Widget(this))
            widget->ensureCursorVisible();
        return;
    case EM_REQUESTRESIZE: {
        REQRESIZE request;
        // The width stays the control's own; the height is the laid-out document's, rounded up.
        request.rc = Rect(0, 0, Width(), static_cast<int>(std::ceil(doc.size().height())));
        TRichAccess::Notify(this, EN_REQUESTRESIZE, request.nmhdr);
        return;
    }
    case EM_FORMATRANGE:
        m.Result = FormatRange(m.WParam != 0, reinterpret_cast<FORMATRANGE *>(m.LParam));
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        // Mouse messages over a link are taken by the EN_LINK handler when it answers nonzero;
        // otherwise they go on to the memo.
        if (r->eventMask & ENM_LINK && LinkNotify(m))
            return;
        break;
    default:
        break;
    }
    TCustomMemo::DefaultHandler(m);
}

// Renders (or only measures) the characters from chrg.cpMin that fit in
// rc, on a copy of the document laid out in pages of rc's size, and answers
// the first character of the next page.
LRESULT TCustomRichEdit::FormatRange(bool render, FORMATRANGE *range)
{
    // A null range asks for the cache to be released.
    if (!range) {
        // Freed when the program next waits for events: a caller that
        // measures, releases and then renders lays the document out once.
        if (r->formatCache && !r->formatCacheReleased) {
            r->formatCacheReleased = true;
            // The release runs only if no FormatRange call took the cache back meanwhile; the
            // timer is tied to the document, so it does not run after the document is gone.
            QTimer::singleShot(0, r->document.get(), [impl = r.get()] {
                if (impl->formatCacheReleased)
                    impl->formatCache.reset();
            });
        }
        return 0;
    }
    // Twips to units: a page 11520 twips wide (eight inches) is 768 units.
    QSizeF size(Units(range->rc.Right - range->rc.Left), Units(range->rc.Bottom - range->rc.Top));
    int last = r->document->characterCount() - 1;
    // A rectangle with no area lays out nothing and answers the end of the text.
    if (size.width() <= 0 || size.height() <= 0)
        return last;
    if (!r->formatCache || r->formatCacheSize != size || r->formatCacheVersion != r->contentVersion
        || r->formatCacheFont != r->document->defaultFont()) {
        // Set up with a null page size, which lays nothing out, so that the
        // page size given last lays the copy out once.
        r->formatCache.reset(r->document->clone());
        r->formatCache->setPageSize(QSizeF(0, 0));
        // The clone needs its own object handler, and with no document margin the page starts
        // right at rc's corner.
        r->formatCache->documentLayout()->registerHandler(kObjectType, r->objectBox.get());
        r->formatCache->setDocumentMargin(0);
        r->formatCache->setPageSize(size);
        r->formatCacheSize = size;
        r->formatCacheVersion = r->contentVersion;
        r->formatCacheFont = r->document->defaultFont();
    }
    // A call after a release keeps the cache alive, so a pending release does not drop it.
    r->formatCacheReleased = false;
    QTextDocument &pages = *r->formatCache;
    QAbstractTextDocumentLayout *layout = pages.documentLayout();
    // A start beyond the text is clamped to its end.
    int from = std::clamp(range->chrg.cpMin, 0, last);
    // The page of the line that holds the first character.
    QTextBlock block = pages.findBlock(from);
    double top = 0;
    if (block.isValid()) {
        QRectF blockRect = layout->blockBoundingRect(block);
        QTextLine line = block.layout()->lineForTextPosition(from - block.position());
        // The page begins at the top of the line that holds the first character, not at the top of
        // its paragraph.
        top = blockRect.top() + (line.isValid() ? line.y() : 0);
    }
    // The page holds the lines that fit whole below the first one; the
    // first line that does not is where the next page starts (a line taller
    // than the page gets a page of its own, cut).
    double pageEnd = top + size.height();
    int next = last;
    for (QTextBlock each = block; each.isValid(); each = each.next()) {
        QRectF blockRect = layout->blockBoundingRect(each);
        QTextLayout *lines = each.layout();
        bool found = false;
        for (int i = 0; i < lines->lineCount(); ++i) {
            QTextLine line = lines->lineAt(i);
            double lineTop = blockRect.top() + line.y();
            if (lineTop + line.height() > pageEnd + 1e-6 && each.position() + line.textStart() > from) {
                next = each.position() + line.textStart();
                pageEnd = lineTop;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    // Measuring alone, or a device context without a painter, only answers the next page's start.
    if (render && range->hdc && range->hdc->painter) {
        QPainter *painter = range->hdc->painter;
        QPaintDevice *device = range->hdc->device;
        // Units are 1/96 inch, so a 600 dpi device scales by 6.25.
        double scaleX = device->logicalDpiX() / 96.0, scaleY = device->logicalDpiY() / 96.0;
        painter->save();
        // rc is in twips: its corner is placed in device pixels at twips times dpi over 1440.
        painter->translate(range->rc.Left * device->logicalDpiX() / 1440.0, range->rc.Top * device->logicalDpiY() / 1440.0);
        painter->scale(scaleX, scaleY);
        // Shifts the page's first line to the top of rc.
        painter->translate(0, -top);
        // A line taller than the page is cut at the page's end.
        painter->setClipRect(QRectF(0, top, size.width(), std::min(pageEnd, top + size.height()) - top));
        // Only the lines of this page, and a clipped line's text still goes
        // into a PDF. The layout draws every line that touches its clip, and
        // in a paragraph the clip cuts, the line just above it too: a
        // paragraph begun on an earlier page is drawn here a line at a time,
        // and the layout draws from the paragraph after it.
        double drawFrom = top;
        QTextLine startLine = block.isValid() ? block.layout()->lineForTextPosition(from - block.position()) : QTextLine();
        // The first paragraph is drawn line by line only when the page starts inside it; a page
        // starting at a paragraph's first line leaves it all to the layout.
        if (startLine.isValid() && startLine.lineNumber() > 0) {
            QTextLayout *lines = block.layout();
            QRectF blockRect = layout->blockBoundingRect(block);
            painter->setPen(Qt::black);
            for (int i = startLine.lineNumber(); i < lines->lineCount(); ++i) {
                QTextLine line = lines->lineAt(i);
                // The first line is always drawn; later ones stop at the first that would cross
                // the page's end.
                if (i > startLine.lineNumber() && blockRect.top() + line.y() + line.height() > pageEnd + 1e-6)
                    break;
                line.draw(painter, lines->position());
            }
            // The layout then draws from the end of that paragraph on.
            drawFrom = blockRect.bottom();
        }
        if (drawFrom < pageEnd) {
            QAbstractTextDocumentLayout::PaintContext context;
            // The clip is narrowed by a quarter unit at top and bottom so lines that only touch
            // its edges are not drawn; text is drawn black.
            context.clip = QRectF(0, drawFrom, size.width(), pageEnd - drawFrom).adjusted(0, 0.25, 0, -0.25);
            context.palette.setColor(QPalette::Text, Qt::black);
            layout->draw(painter, context);
        }
        painter->restore();
    }
    // The end of the text when everything from `from` fit on this page.
    return next;
}

// EN_LINK for a mouse message over a link; answers whether it was taken.
bool TCustomRichEdit::LinkNotify(TMessage &m)
{
    QTextEdit *widget = TRichAccess::Widget(this);
    if (!widget)
        return false;
    // The mouse position comes from the signed low and high words of LParam.
    QTextCursor at = widget->cursorForPosition(QPoint(LoWordSigned(m.LParam), HiWordSigned(m.LParam)));
    QTextBlock block = at.block();
    CHARRANGE range { -1, -1 };
    // A fragment formatted as an anchor that holds the position is the link.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        QTextFragment fragment = it.fragment();
        if (fragment.position() <= at.position() && at.position() < fragment.position() + fragment.length()
            && fragment.charFormat().isAnchor()) {
            range = { fragment.position(), fragment.position() + fragment.length() };
            break;
        }
    }
    if (range.cpMin < 0 && r->autoUrlDetect) {
        static const QRegularExpression url(R"((https?://|ftp://|mailto:|www\.)[^\s<>"]+)");
        QString text = block.text();
        for (auto match = url.globalMatch(text); match.hasNext();) {
            QRegularExpressionMatch hit = match.next();
            int start = block.position() + static_cast<int>(hit.capturedStart());
            if (start <= at.position() && at.position() < start + hit.capturedLength()) {
                range = { start, start + static_cast<int>(hit.capturedLength()) };
                break;
            }
        }
    }
    if (range.cpMin < 0)
        return false;
    ENLINK link;
    link.msg = m.Msg;
    link.wParam = m.WParam;
    link.lParam = m.LParam;
    link.chrg = range;
    // A nonzero answer from the handler means the message was taken and goes no further.
    return TRichAccess::Notify(this, EN_LINK, link.nmhdr) != 0;
}

TRichEdit::TRichEdit(TComponent *owner)
    : TCustomRichEdit(owner)
{
}

// ---- Attributes ------------------------------------------------------------------------------------

TTextAttributes::TTextAttributes(TCustomRichEdit *richEdit, TAttributeType type)
    : richEdit_(richEdit)
    , type_(type)
{
}

CHARFORMAT TTextAttributes::Get() const
{
    CHARFORMAT format;
    // Selected attributes read the selection; default attributes read the control's default
    // format.
    richEdit_->Perform(EM_GETCHARFORMAT, type_ == atSelected ? SCF_SELECTION : SCF_DEFAULT,
        reinterpret_cast<LPARAM>(&format));
    return format;
}

void TTextAttributes::Set(const CHARFORMAT &format)
{
    richEdit_->Perform(EM_SETCHARFORMAT, type_ == atSelected ? SCF_SELECTION : SCF_DEFAULT,
        reinterpret_cast<LPARAM>(&format));
}

std::string TTextAttributes::Name() const
{
    CHARFORMAT format = Get();
    return std::string(format.szFaceName, strnlen(format.szFaceName, sizeof format.szFaceName));
}
void TTextAttributes::SetName(const std::string &name)
{
    CHARFORMAT format;
    format.dwMask = CFM_FACE;
    // The name is cut to fit the buffer at a character boundary, as in FillCharFormat.
    size_t length = std::min(name.size(), sizeof format.szFaceName - 1);
    while (length > 0 && length < name.size() && (name[length] & 0xC0) == 0x80)
        --length;
    std::memcpy(format.szFaceName, name.data(), length);
    Set(format);
}
int TTextAttributes::Size() const
{
    // yHeight is in twips, twenty per point: 240 gives 12, and 210 (10.5 points) truncates to 10.
    return Get().yHeight / 20;
}
void TTextAttributes::SetSize(int size)
{
    CHARFORMAT format;
    format.dwMask = CFM_SIZE;
    format.yHeight = size * 20;
    Set(format);
}
int TTextAttributes::Height() const
{
    // Points to pixels at the screen's density: 12 points at 96 pixels per inch gives 16.
    return Size() * Screen->PixelsPerInch() / 72;
}
void TTextAttributes::SetHeight(int height)
{
    // Pixels back to points: 16 pixels at 96 per inch gives 12.
    SetSize(height * 72 / Screen->PixelsPerInch());
}
TFontStyles TTextAttributes::Style() const
{
    CHARFORMAT format = Get();
    TFontStyles style;
    if (format.dwEffects & CFE_BOLD)
        style.Include(fsBold);
    if (format.dwEffects & CFE_ITALIC)
        style.Include(fsItalic);
    if (format.dwEffects & CFE_UNDERLINE)
        style.Include(fsUnderline);
    if (format.dwEffects & CFE_STRIKEOUT)
        style.Include(fsStrikeOut);
    return style;
}
void TTextAttributes::SetStyle(TFontStyles style)
{
    CHARFORMAT format;
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    format.dwEffects = (style.Contains(fsBold) ? CFE_BOLD : 0) | (style.Contains(fsItalic) ? CFE_ITALIC : 0)
        | (style.Contains(fsUnderline) ? CFE_UNDERLINE : 0) | (style.Contains(fsStrikeOut) ? CFE_STRIKEOUT : 0);
    Set(format);
}
TColor TTextAttributes::Color() const
{
    CHARFORMAT format = Get();
    // The automatic colour reads as clWindowText.
    return format.dwEffects & CFE_AUTOCOLOR ? clWindowText : static_cast<TColor>(format.crTextColor);
}
void TTextAttributes::SetColor(TColor color)
{
    CHARFORMAT format;
    format.dwMask = CFM_COLOR;
    // clWindowText becomes the automatic colour; any other colour goes through ToQColor and
    // ColorFrom into the low-red byte order.
    if (color == clWindowText)
        format.dwEffects = CFE_AUTOCOLOR;
    else
        format.crTextColor = static_cast<uint32_t>(ColorFrom(ToQColor(color)));
    Set(format);
}
int TTextAttributes::Charset() const
{
    return Get().bCharSet;
}
void TTextAttributes::SetCharset(int charset)
{
    CHARFORMAT format;
    format.dwMask = CFM_CHARSET;
    format.bCharSet = static_cast<uint8_t>(charset);
    Set(format);
}
TFontPitch TTextAttributes::Pitch() const
{
    // Only the low two bits of bPitchAndFamily are read.
    return static_cast<TFontPitch>(Get().bPitchAndFamily & 3);
}
void TTextAttributes::SetPitch(TFontPitch)
{
    // Qt chooses the pitch from the face; there is nothing to keep.
}
bool TTextAttributes::Protected() const
{
    return Get().dwEffects & CFE_PROTECTED;
}
void TTextAttributes::SetProtected(bool value)
{
    CHARFORMAT format;
    format.dwMask = CFM_PROTECTED;
    format.dwEffects = value ? CFE_PROTECTED : 0;
    Set(format);
}
int TTextAttributes::ConsistentAttributes() const
{
    // For selected attributes these are the bits on which all of the selection agrees; for default
    // attributes every bit is set.
    return static_cast<int>(Get().dwMask);
}

void TTextAttributes::Assign(const TPersistent *source)
{
    // Every font attribute is sent in one message, so the text or default format changes in a
    // single step.
    if (const auto *font = dynamic_cast<const TFont *>(source)) {
        CHARFORMAT format;
        format.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_CHARSET;
        std::string name = font->Name();
        size_t length = std::min(name.size(), sizeof format.szFaceName - 1);
        std::memcpy(format.szFaceName, name.data(), length);
        format.yHeight = font->Size() * 20;
        TFontStyles style = font->Style();
        format.dwEffects = (style.Contains(fsBold) ? CFE_BOLD : 0) | (style.Contains(fsItalic) ? CFE_ITALIC : 0)
            | (style.Contains(fsUnderline) ? CFE_UNDERLINE : 0) | (style.Contains(fsStrikeOut) ? CFE_STRIKEOUT : 0);
        if (font->Color() == clWindowText)
            format.dwEffects |= CFE_AUTOCOLOR;
        else
            format.crTextColor = static_cast<uint32_t>(ColorFrom(ToQColor(font->Color())));
        format.bCharSet = font->Charset();
        Set(format);
        return;
    }
    // The other's mask travels with its format, so from selected attributes only what the whole
    // selection shares is copied.
    if (const auto *other = dynamic_cast<const TTextAttributes *>(source)) {
        CHARFORMAT format = other->Get();
        Set(format);
        return;
    }
    TPersistent::Assign(source);
}

TParaAttributes::TParaAttributes(TCustomRichEdit *richEdit)
    : richEdit_(richEdit)
{
}

PARAFORMAT2 TParaAttributes::Get() const
{
    PARAFORMAT2 format;
    // The caret's paragraph format, as EM_GETPARAFORMAT reports it.
    richEdit_->Perform(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
    return format;
}

void TParaAttributes::Set(PARAFORMAT2 &format)
{
    richEdit_->Perform(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
}

TAlignment TParaAttributes::Alignment() const
{
    uint16_t alignment = Get().wAlignment;
    // Justified paragraphs read as left-justified.
    return alignment == PFA_RIGHT ? taRightJustify : alignment == PFA_CENTER ? taCenter : taLeftJustify;
}
void TParaAttributes::SetAlignment(TAlignment alignment)
{
    PARAFORMAT2 format;
    format.dwMask = PFM_ALIGNMENT;
    format.wAlignment = alignment == taRightJustify ? PFA_RIGHT : alignment == taCenter ? PFA_CENTER : PFA_LEFT;
    Set(format);
}
int TParaAttributes::FirstIndent() const
{
    // The start indent, where the first line begins, in pixels at the screen's pixels per inch.
    return TCustomRichEdit::TwipsToPixels(Get().dxStartIndent);
}
void TParaAttributes::SetFirstIndent(int value)
{
    PARAFORMAT2 format;
    format.dwMask = PFM_STARTINDENT;
    format.dxStartIndent = TCustomRichEdit::PixelsToTwips(value);
    Set(format);
}
int TParaAttributes::LeftIndent() const
{
    // The dxOffset value, the distance from the first line's start to the other lines, in pixels.
    return TCustomRichEdit::TwipsToPixels(Get().dxOffset);
}
void TParaAttributes::SetLeftIndent(int value)
{
    PARAFORMAT2 format;
    format.dwMask = PFM_OFFSET;
    format.dxOffset = TCustomRichEdit::PixelsToTwips(value);
    Set(format);
}
int TParaAttributes::RightIndent() const
{
    return TCustomRichEdit::TwipsToPixels(Get().dxRightIndent);
}
void TParaAttributes::SetRightIndent(int value)
{
    PARAFORMAT2 format;
    format.dwMask = PFM_RIGHTINDENT;
    format.dxRightIndent = TCustomRichEdit::PixelsToTwips(value);
    Set(format);
}
TNumberingStyle TParaAttributes::Numbering() const
{
    return Get().wNumbering == PFN_BULLET ? nsBullet : nsNone;
}
void TParaAttributes::SetNumbering(TNumberingStyle numbering)
{
    PARAFORMAT2 format;
    format.dwMask = PFM_NUMBERING;
    format.wNumbering = numbering == nsBullet ? PFN_BULLET : 0;
    Set(format);
}
int TParaAttributes::Tab(int index) const
{
    PARAFORMAT2 format = Get();
    // The low 24 bits hold the position; an index outside the stops gives 0.
    return index >= 0 && index < format.cTabCount ? TCustomRichEdit::TwipsToPixels(format.rgxTabs[index] & 0xFFFFFF) : 0;
}
// The stop's kind bits are replaced, so the stop becomes a left stop; an index past the count
// raises the count to index + 1.
void TParaAttributes::SetTab(int index, int value)
{
    PARAFORMAT2 format = Get();
    if (index < 0 || index >= MAX_TAB_STOPS)
        return;
    format.dwMask = PFM_TABSTOPS;
    if (format.cTabCount <= index)
        format.cTabCount = static_cast<int16_t>(index + 1);
    format.rgxTabs[index] = TCustomRichEdit::PixelsToTwips(value);
    Set(format);
}
int TParaAttributes::TabCount() const
{
    return Get().cTabCount;
}
void TParaAttributes::SetTabCount(int count)
{
    PARAFORMAT2 format = Get();
    format.dwMask = PFM_TABSTOPS;
    // The count is clamped to 0..MAX_TAB_STOPS, and the stops below it keep the positions the read
    // gave them.
    format.cTabCount = static_cast<int16_t>(std::clamp(count, 0, MAX_TAB_STOPS));
    Set(format);
}
void TParaAttributes::Assign(const TPersistent *source)
{
    if (const auto *other = dynamic_cast<const TParaAttributes *>(source)) {
        // Copies the other control's caret paragraph format onto every paragraph of this control's
        // selection.
        PARAFORMAT2 format = other->Get();
        Set(format);
        return;
    }
    TPersistent::Assign(source);
}

#include "comctrls.moc"
