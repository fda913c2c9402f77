/*
 * Puts the drawing objects on top of Qt. Colours are converted to QColor. Fonts, brushes and pens
 * hold their attributes and raise OnChange when these change. Bitmaps and icons wrap a QImage or a
 * QIcon, and a picture owns one graphic and streams it as a binary property. TCanvas::Impl keeps
 * its own font, brush and pen and, for each drawing call, opens a painter through Drawing: the
 * QPainter bound by TCanvasAccess::Bind when there is one, otherwise a painter on the image bound
 * by TCanvasAccess::BindImage, which is how TBitmap::Canvas draws into its bitmap. DrawText and
 * Frame3D are free helpers that draw through a canvas's font and pen.
 */
#include "platform/ui/graphics.h"

#include "platform/classes/filer.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "platform/ui/graphics_p.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

#include <array>
#include <cmath>
#include <map>
#include <optional>

// Each metaclass records its class name and its parent's metaclass: font, brush and pen sit under
// TGraphicsObject, and bitmap and icon under TGraphic.
const TMetaClass TGraphicsObject::Class { "TGraphicsObject", &TPersistent::Class };
const TMetaClass TFont::Class { "TFont", &TGraphicsObject::Class };
const TMetaClass TBrush::Class { "TBrush", &TGraphicsObject::Class };
const TMetaClass TPen::Class { "TPen", &TGraphicsObject::Class };
const TMetaClass TGraphic::Class { "TGraphic", &TPersistent::Class };
const TMetaClass TBitmap::Class { "TBitmap", &TGraphic::Class };
const TMetaClass TIcon::Class { "TIcon", &TGraphic::Class };
const TMetaClass TPicture::Class { "TPicture", &TPersistent::Class };
const TMetaClass TCanvas::Class { "TCanvas", &TPersistent::Class };

// clang-format off
namespace {

// Streamed names of each enumeration, in the order of its enumerators; QtPen and QtBrush below
// index their Qt tables in the same order.
const TEnumNames FontStyleNames = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const TEnumNames FontPitchNames = {"fpDefault", "fpVariable", "fpFixed"};
const TEnumNames BrushStyleNames = {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                    "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"};
const TEnumNames PenStyleNames = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};
const TEnumNames PenModeNames = {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot",
                                 "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge",
                                 "pmMask", "pmNotMask", "pmXor", "pmNotXor"};
// Lets a resource name a charset by its identifier instead of giving its number.
const TIdentMap CharsetIdents = {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2},
                                 {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129}, {"GB2312_CHARSET", 134},
                                 {"CHINESEBIG5_CHARSET", 136}, {"OEM_CHARSET", 255}, {"GREEK_CHARSET", 161},
                                 {"TURKISH_CHARSET", 162}, {"HEBREW_CHARSET", 177}, {"ARABIC_CHARSET", 178},
                                 {"BALTIC_CHARSET", 186}, {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},
                                 {"EASTEUROPE_CHARSET", 238}, {"VIETNAMESE_CHARSET", 163}};

using PF = TPublish<TFont>;
// Charset is written only when IsCharsetStored finds it differs from the owner's default. Size
// passes false as its stored flag, so it is never written: SetSize only converts to Height, which
// is stored. Color's default matches the clWindowText that TFont::Impl starts with.
const TClassRegistrar<TFont> fontRegistrar({
    //                  name        getter            setter             default             stored
    PF::Integer        ("Charset",  &TFont::Charset,  &TFont::SetCharset, NoDefault,          &TFont::IsCharsetStored).WithIdents(CharsetIdents),
    PF::Integer        ("Color",    &TFont::Color,    &TFont::SetColor,   clWindowText).WithIdents(ColorIdents()),
    PF::Integer        ("Height",   &TFont::Height,   &TFont::SetHeight,  NoDefault),
    PF::String         ("Name",     &TFont::Name,     &TFont::SetName,    NoDefault),
    PF::Enum           ("Pitch",    FontPitchNames,
                                    &TFont::Pitch,    &TFont::SetPitch,   fpDefault),
    PF::Integer        ("Size",     &TFont::Size,     &TFont::SetSize,    NoDefault, false),
    PF::Set            ("Style",    FontStyleNames,
                                    &TFont::Style,    &TFont::SetStyle,   TFontStyles{}),
});

using PB = TPublish<TBrush>;
// A brush's defaults: white and solid.
const TClassRegistrar<TBrush> brushRegistrar({
    PB::Integer        ("Color",    &TBrush::Color,   &TBrush::SetColor,  clWhite).WithIdents(ColorIdents()),
    PB::Enum           ("Style",    BrushStyleNames,
                                    &TBrush::Style,   &TBrush::SetStyle,  bsSolid),
});

using PP = TPublish<TPen>;
// A pen's defaults: black, copy mode, solid and one pixel wide.
const TClassRegistrar<TPen> penRegistrar({
    PP::Integer        ("Color",    &TPen::Color,     &TPen::SetColor,    clBlack).WithIdents(ColorIdents()),
    PP::Enum           ("Mode",     PenModeNames,     &TPen::Mode,        &TPen::SetMode,     pmCopy),
    PP::Enum           ("Style",    PenStyleNames,    &TPen::Style,       &TPen::SetStyle,    psSolid),
    PP::Integer        ("Width",    &TPen::Width,     &TPen::SetWidth,    1),
});

// A picture publishes nothing; its image travels in the binary Data property that DefineProperties
// declares.
const TClassRegistrar<TPicture> pictureRegistrar({});

} // namespace
// clang-format on

// ---- Colours -------------------------------------------------------------------

namespace
{

// The classic desktop scheme, by system colour index ($00BBGGRR).
constexpr std::array<TColor, 25> kSystemColors = {
    0xC0C0C0,
    0x808000,
    0x800000,
    0x808080,
    0xC0C0C0,
    0xFFFFFF,
    0x000000,
    0x000000,
    0x000000,
    0xFFFFFF,
    0xC0C0C0,
    0xC0C0C0,
    0x808080,
    0x800000,
    0xFFFFFF,
    0xC0C0C0,
    0x808080,
    0x808080,
    0x000000,
    0xC0C0C0,
    0xFFFFFF,
    0x000000,
    0xC0C0C0,
    0x000000,
    0xE1FFFF,
};

// Pairs a colour value with its identifier; the one table serves ColorToString, ColorIdents and
// IdentToColor.
struct ColorName {
    TColor color;
    const char *name;
};
// ColorToString returns the name of the first entry whose value is equal, and IdentToColor the
// value of the first entry whose name matches.
constexpr ColorName kColorNames[] = {
    { clBlack, "clBlack" },
    { clMaroon, "clMaroon" },
    { clGreen, "clGreen" },
    { clOlive, "clOlive" },
    { clNavy, "clNavy" },
    { clPurple, "clPurple" },
    { clTeal, "clTeal" },
    { clGray, "clGray" },
    { clSilver, "clSilver" },
    { clRed, "clRed" },
    { clLime, "clLime" },
    { clYellow, "clYellow" },
    { clBlue, "clBlue" },
    { clFuchsia, "clFuchsia" },
    { clAqua, "clAqua" },
    { clWhite, "clWhite" },
    { clNone, "clNone" },
    { clDefault, "clDefault" },
    { clScrollBar, "clScrollBar" },
    { clBackground, "clBackground" },
    { clActiveCaption, "clActiveCaption" },
    { clInactiveCaption, "clInactiveCaption" },
    { clMenu, "clMenu" },
    { clWindow, "clWindow" },
    { clWindowFrame, "clWindowFrame" },
    { clMenuText, "clMenuText" },
    { clWindowText, "clWindowText" },
    { clCaptionText, "clCaptionText" },
    { clActiveBorder, "clActiveBorder" },
    { clInactiveBorder, "clInactiveBorder" },
    { clAppWorkSpace, "clAppWorkSpace" },
    { clHighlight, "clHighlight" },
    { clHighlightText, "clHighlightText" },
    { clBtnFace, "clBtnFace" },
    { clBtnShadow, "clBtnShadow" },
    { clGrayText, "clGrayText" },
    { clBtnText, "clBtnText" },
    { clInactiveCaptionText, "clInactiveCaptionText" },
    { clBtnHighlight, "clBtnHighlight" },
    { cl3DDkShadow, "cl3DDkShadow" },
    { cl3DLight, "cl3DLight" },
    { clInfoText, "clInfoText" },
    { clInfoBk, "clInfoBk" },
};

} // namespace

// Negative values are system colours: their low byte indexes kSystemColors, and an index past its
// 25 entries gives clBlack. Any other value only loses its top byte.
TColor ColorToRGB(TColor color)
{
    if (color < 0) {
        // The cast to unsigned keeps the low byte of the two's-complement bit pattern.
        unsigned index = static_cast<uint32_t>(color) & 0xFF;
        return index < kSystemColors.size() ? kSystemColors[index] : clBlack;
    }
    // For example, 0x02123456 comes out as 0x123456.
    return color & 0xFFFFFF;
}

// A colour without a name is written as '$' followed by IntToHex of its unsigned value, with 8 as
// the digit count, so negative system colours missing from the table still keep their full bit
// pattern.
std::string ColorToString(TColor color)
{
    for (const ColorName &entry : kColorNames)
        if (entry.color == color)
            return entry.name;
    return "$" + IntToHex(static_cast<uint32_t>(color), 8);
}

const TIdentMap &ColorIdents()
{
    // Built from kColorNames once, on the first call, and shared by every registrar that streams a
    // colour.
    static const TIdentMap idents = [] {
        TIdentMap map;
        for (const ColorName &entry : kColorNames)
            map.emplace_back(entry.name, entry.color);
        return map;
    }();
    return idents;
}

// SameText makes the match ignore case. When no name matches, color is left untouched and the
// result is false.
bool IdentToColor(const std::string &ident, TColor &color)
{
    for (const ColorName &entry : kColorNames)
        if (SameText(ident, entry.name))
            return color = entry.color, true;
    return false;
}

// TColor keeps red in its low byte ($00BBGGRR), so the bytes are taken in reverse: 0x0000FF gives
// QColor(255, 0, 0). System colours are resolved first through ColorToRGB.
QColor ToQColor(TColor color)
{
    TColor rgb = ColorToRGB(color);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// TRect holds edges and QRect holds a corner and a size; for example TRect {0, 0, 10, 5} becomes a
// 10×5 QRect at the origin.
QRect ToQRect(const TRect &rect)
{
    return QRect(rect.Left, rect.Top, rect.Width(), rect.Height());
}
// The inverse of ToQRect: Bounds builds the edges from the origin and the size.
TRect FromQRect(const QRect &rect)
{
    return Bounds(rect.x(), rect.y(), rect.width(), rect.height());
}

// The overlap takes the larger left and top and the smaller right and bottom. For {0,0,10,10} and
// {5,5,20,20} the result is {5,5,10,10} and true; for {0,0,10,10} and {10,0,20,10} the overlap is
// empty, so the result is zeroed and the answer is false.
bool IntersectRect(TRect &result, const TRect &a, const TRect &b)
{
    result = { std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
        std::min(a.Bottom, b.Bottom) };
    if (result.IsEmpty()) {
        result = {};
        return false;
    }
    return true;
}

// ---- Fonts, brushes and pens -------------------------------------------------------

void TGraphicsObject::Changed()
{
    // Raised by the Assign methods and by the setters of fonts, brushes and pens, so that whatever
    // listens to OnChange can react.
    OnChange(this);
}

struct TFont::Impl {
    // The face name is kept as given; MakeQFont lets fontconfig substitute a face for names the
    // host lacks.
    std::string name = "MS Sans Serif";
    TFontCharset charset = DEFAULT_CHARSET;
    TFontCharset defaultCharset = DEFAULT_CHARSET; // what a resource that names none gives
    TFontPitch pitch = fpDefault;
    // A negative height is the character height in pixels, so -11 gives 11-pixel characters, and
    // Size() reports lround(8.25) = 8 points.
    int height = -11;
    TFontStyles style;
    TColor color = clWindowText;
    // The face last made of these fields: a canvas draws each cell's text
    // in it, and a face made anew is looked up in the font database again.
    struct TMade {
        // The fields the cached face was built from; colour and charset are left out because
        // MakeQFont ignores them.
        std::string Name;
        TFontPitch Pitch = fpDefault;
        int Height = 0;
        TFontStyles Style;
        // Empty until the first ToQFont call.
        std::optional<QFont> Font;
    };
    // Mutable so that ToQFont can fill the cache through a const font.
    mutable TMade made;
};

TFont::TFont()
    : d(std::make_unique<Impl>())
{
}
TFont::~TFont() = default;

// Copies every field of the source, cached face included, and then raises Changed, even when
// nothing differed.
void TFont::Assign(const TPersistent *source)
{
    if (auto *font = dynamic_cast<const TFont *>(source)) {
        // IsCharsetStored compares against this font's own default, so taking the source's default
        // would change whether Charset is written for this owner.
        const TFontCharset defaultCharset = d->defaultCharset; // this font's owner's, not the source's
        *d = *font->d;
        d->defaultCharset = defaultCharset;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

const std::string &TFont::Name() const
{
    return d->name;
}
// An empty name is ignored, and the current face stays.
void TFont::SetName(const std::string &name)
{
    if (!name.empty())
        ApplyChange(d->name, name);
}
TFontCharset TFont::Charset() const
{
    return d->charset;
}
void TFont::SetCharset(TFontCharset charset)
{
    ApplyChange(d->charset, charset);
}
// Sets the default and the current charset together, so a font given its default reports
// IsCharsetStored false until its charset is changed again.
void TFont::SetDefaultCharset(TFontCharset charset)
{
    d->defaultCharset = charset;
    ApplyChange(d->charset, charset);
}
bool TFont::IsCharsetStored() const
{
    return d->charset != d->defaultCharset;
}
TFontPitch TFont::Pitch() const
{
    return d->pitch;
}
void TFont::SetPitch(TFontPitch pitch)
{
    ApplyChange(d->pitch, pitch);
}
int TFont::Height() const
{
    return d->height;
}
void TFont::SetHeight(int height)
{
    ApplyChange(d->height, height);
}
// Points and pixels at 96 pixels per inch, rounded as MulDiv rounds.
int TFont::Size() const
{
    // The -height in pixels is turned into points at 96 per inch: height -13 gives lround(9.75) =
    // 10. A positive height gives a negative size.
    return static_cast<int>(std::lround(-d->height * 72.0 / 96.0));
}
// A font made with a point size reports that size. A pixel-sized font, whose pointSizeF is not
// positive, is converted at 96 per inch and rounded to whole points: 16 pixels give 12.
double TFontAccess::Points(const QFont &font)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return static_cast<double>(std::lround(font.pixelSize() * 72.0 / 96.0));
}
void TFont::SetSize(int size)
{
    // Size 8 gives lround(10.67) = 11, so height -11. Size 10 gives height -13, which Size() reads
    // back as 10.
    SetHeight(-static_cast<int>(std::lround(size * 96.0 / 72.0)));
}
TFontStyles TFont::Style() const
{
    return d->style;
}
void TFont::SetStyle(TFontStyles style)
{
    ApplyChange(d->style, style);
}
TColor TFont::Color() const
{
    return d->color;
}
void TFont::SetColor(TColor color)
{
    ApplyChange(d->color, color);
}

// Compares the six visible fields; the default charset and the cached face are left out.
bool TFont::operator==(const TFont &other) const
{
    return d->name == other.d->name && d->charset == other.d->charset && d->pitch == other.d->pitch
        && d->height == other.d->height && d->style == other.d->style && d->color == other.d->color;
}

namespace
{
// A height of 0 leaves Qt's default size. A negative height sets the pixel size directly.
QFont MakeQFont(const TFont &font)
{
    // The face is looked up under its old name; fontconfig substitutes an
    // installed face for names the host lacks ("MS Sans Serif", "System").
    QFont qfont(QString::fromStdString(font.Name()));
    // The style hint only steers the choice of a substitute face between monospaced and sans
    // serif.
    qfont.setStyleHint(font.Pitch() == fpFixed ? QFont::TypeWriter : QFont::SansSerif);
    qfont.setBold(font.Style().Contains(fsBold));
    qfont.setItalic(font.Style().Contains(fsItalic));
    qfont.setUnderline(font.Style().Contains(fsUnderline));
    qfont.setStrikeOut(font.Style().Contains(fsStrikeOut));
    int height = font.Height();
    if (height < 0) {
        qfont.setPixelSize(-height);
    } else if (height > 0) {
        // A positive height is the whole cell; find the character height that fills it.
        QFont probe = qfont;
        // The probe measures the cell at 100 pixels. Example: if ascent plus descent comes to 116
        // and height is 15, the pixel size is lround(1500 / 116) = 13.
        probe.setPixelSize(100);
        QFontMetrics metrics(probe);
        // The floor of 1 keeps the division away from zero if the metrics report no cell.
        int cell = std::max(1, metrics.ascent() + metrics.descent());
        qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(height * 100.0 / cell))));
    }
    return qfont;
}
} // namespace

// Answers the cached face while name, pitch, height and style are unchanged; otherwise it builds
// the face anew and stores it with those four values. A colour change therefore reuses the cached
// face.
QFont TFontAccess::ToQFont(const TFont &font)
{
    TFont::Impl::TMade &made = font.d->made;
    if (made.Font && made.Name == font.Name() && made.Pitch == font.Pitch() && made.Height == font.Height()
        && made.Style == font.Style())
        return *made.Font;
    QFont qfont = MakeQFont(font);
    made = { font.Name(), font.Pitch(), font.Height(), font.Style(), qfont };
    return qfont;
}

void TBrush::Assign(const TPersistent *source)
{
    if (auto *brush = dynamic_cast<const TBrush *>(source)) {
        // Copies colour and style, then raises Changed even when both were equal.
        color_ = brush->color_, style_ = brush->style_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}
// An equal colour returns at once, touching neither the style nor OnChange. Giving a clear brush a
// colour makes it solid, so that the colour shows.
void TBrush::SetColor(TColor color)
{
    if (color == color_)
        return;
    color_ = color;
    if (style_ == bsClear)
        style_ = bsSolid;
    Changed();
}
void TBrush::SetStyle(TBrushStyle style)
{
    ApplyChange(style_, style);
}

void TPen::Assign(const TPersistent *source)
{
    if (auto *pen = dynamic_cast<const TPen *>(source)) {
        // Copies all four fields, then raises Changed.
        color_ = pen->color_, width_ = pen->width_, style_ = pen->style_, mode_ = pen->mode_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}
void TPen::SetColor(TColor color)
{
    ApplyChange(color_, color);
}
// Negative widths are ignored. A width of 0 is kept, and QtPen draws it one pixel wide.
void TPen::SetWidth(int width)
{
    if (width >= 0)
        ApplyChange(width_, width);
}
void TPen::SetStyle(TPenStyle style)
{
    ApplyChange(style_, style);
}
void TPen::SetMode(TPenMode mode)
{
    ApplyChange(mode_, mode);
}

// ---- Pictures -----------------------------------------------------------------------

void TGraphic::Changed()
{
    OnChange(this);
}

namespace
{

// A null format lets QImageReader pick the format from the file. setAutoTransform applies the
// orientation stored in the image. A failed read throws EInvalidGraphic with the reader's error
// text.
QImage ReadImage(const QString &path, const char *format = nullptr)
{
    QImageReader reader(path, format);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw EInvalidGraphic(
            "Cannot load " + path.toStdString() + ": " + reader.errorString().toStdString());
    return image;
}

// In the format the name's extension asks for, written whole.
void WriteImage(const QImage &image, const std::string &fileName)
{
    // The image is encoded in memory first, so a failed encoding throws before anything is
    // written.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format comes from the name's suffix: "shot.png" gives "png". A name without a suffix
    // passes a null format.
    const QByteArray format = QFileInfo(QString::fromStdString(fileName)).suffix().toLatin1();
    if (!image.save(&buffer, format.isEmpty() ? nullptr : format.constData()))
        throw EFCreateError("Cannot create file \"" + fileName + "\"");
    WriteFileAtomic(
        MapPath(fileName), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), fileName);
}

} // namespace

// A null image means the bitmap is empty.
struct TBitmap::Impl {
    QImage image;
    // Made on the first Canvas call and bound to the address of image. Every load and resize
    // assigns into that same member, so the binding stays valid for the bitmap's whole life.
    std::unique_ptr<TCanvas> canvas;
    bool transparent = false;
    // clDefault means the transparent colour is read from the bottom-left pixel; see
    // TransparentColor.
    TColor transparentColor = clDefault;
};

TBitmap::TBitmap()
    : d(std::make_unique<Impl>())
{
}
TBitmap::~TBitmap() = default;

// A bitmap source copies its image and its transparency settings. Any other graphic, such as an
// icon, is converted through ToImage while this bitmap's transparency settings stay as they are. A
// null source empties the bitmap. The canvas keeps its binding in every case.
void TBitmap::Assign(const TPersistent *source)
{
    if (auto *bitmap = dynamic_cast<const TBitmap *>(source)) {
        d->image = bitmap->d->image;
        d->transparent = bitmap->d->transparent;
        d->transparentColor = bitmap->d->transparentColor;
        Changed();
    } else if (auto *graphic = dynamic_cast<const TGraphic *>(source)) {
        d->image = TGraphicAccess::ToImage(graphic);
        Changed();
    } else if (source == nullptr) {
        d->image = QImage();
        Changed();
    } else {
        TPersistent::Assign(source);
    }
}

bool TBitmap::Transparent() const
{
    return d->transparent;
}
void TBitmap::SetTransparent(bool value)
{
    if (value != d->transparent) {
        d->transparent = value;
        Changed();
    }
}
TColor TBitmap::TransparentColor() const
{
    // With clDefault and a non-empty image, the colour is that of the bottom-left pixel (x 0, y
    // height - 1). An empty image answers clDefault itself.
    if (d->transparentColor == clDefault && !d->image.isNull()) {
        const QRgb rgb = d->image.pixel(0, d->image.height() - 1);
        return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
    }
    return d->transparentColor;
}
void TBitmap::SetTransparentColor(TColor value)
{
    if (value != d->transparentColor) {
        d->transparentColor = value;
        Changed();
    }
}

bool TBitmap::Empty() const
{
    return d->image.isNull();
}
int TBitmap::Width() const
{
    return d->image.width();
}
int TBitmap::Height() const
{
    return d->image.height();
}
void TBitmap::SetWidth(int width)
{
    SetSize(width, Height());
}
void TBitmap::SetHeight(int height)
{
    SetSize(Width(), height);
}

void TBitmap::SetSize(int width, int height)
{
    // Negative sizes are clamped to 0. An unchanged size returns without raising Changed.
    width = std::max(0, width), height = std::max(0, height);
    if (width == Width() && height == Height())
        return;
    // The new image is RGB32 filled with white, and the old image is drawn at its top-left.
    // Growing keeps the old pixels and whitens the rest; shrinking crops from the right and
    // bottom. Resizing 10×10 to 20×5 keeps the top five rows of the old ten columns. A width or
    // height of 0 gives a null image, so Empty() turns true.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!d->image.isNull()) {
        // The painter lives only inside this block, so drawing has ended before the image is
        // stored.
        QPainter painter(&image);
        painter.drawImage(0, 0, d->image);
    }
    d->image = image;
    Changed();
}

TCanvas *TBitmap::Canvas()
{
    // Drawing on the canvas of an empty bitmap does nothing, because the canvas only opens a
    // painter on an image that is not null.
    if (!d->canvas) {
        d->canvas = std::make_unique<TCanvas>();
        TCanvasAccess::BindImage(*d->canvas, &d->image);
    }
    return d->canvas.get();
}

void TBitmap::LoadFromFile(const std::string &fileName)
{
    // MapPath maps the name before reading, and the pixels are converted to ARGB32. A failed read
    // throws before the image is replaced.
    d->image = ReadImage(QString::fromStdString(MapPath(fileName))).convertToFormat(QImage::Format_ARGB32);
    Changed();
}

void TBitmap::SaveToFile(const std::string &fileName) const
{
    WriteImage(d->image, fileName);
}

void TBitmap::LoadFromBytes(const std::string &bytes)
{
    QImage image;
    // Qt detects the format from the bytes. On failure the exception leaves the current image as
    // it was.
    if (!image.loadFromData(reinterpret_cast<const uchar *>(bytes.data()), static_cast<int>(bytes.size())))
        throw EInvalidGraphic("Bitmap image is not valid");
    d->image = image.convertToFormat(QImage::Format_ARGB32);
    Changed();
}

namespace
{
std::map<std::string, std::string_view> &BitmapResources()
{
    // A function-local static, so that registrars running during the static initialisation of
    // other files find the map already made. The string_views refer to bytes the registrars hold,
    // which must outlive every lookup.
    static std::map<std::string, std::string_view> resources;
    return resources;
}
} // namespace

TBitmapResourceRegistrar::TBitmapResourceRegistrar(const char *name, std::string_view bytes)
{
    // Names are upper-cased, so lookups ignore case, and a later registration under the same name
    // replaces the earlier one.
    BitmapResources()[UpperCase(name)] = bytes;
}

bool BitmapResourceExists(const std::string &name)
{
    return BitmapResources().count(UpperCase(name)) != 0;
}

void TBitmap::LoadFromResourceName(const std::string &name)
{
    // The lookup upper-cases the name the same way; a missing name throws EResNotFound.
    auto it = BitmapResources().find(UpperCase(name));
    if (it == BitmapResources().end())
        throw EResNotFound("Resource " + name + " not found");
    // The bytes are copied into a string and decoded by LoadFromBytes.
    LoadFromBytes(std::string(it->second));
}

struct TIcon::Impl {
    QIcon icon;
};

TIcon::TIcon()
    : d(std::make_unique<Impl>())
{
}
TIcon::~TIcon() = default;

void TIcon::Assign(const TPersistent *source)
{
    // An icon source shares its QIcon. Any other graphic becomes a one-size icon made from its
    // ToImage picture. A null source empties the icon.
    if (auto *icon = dynamic_cast<const TIcon *>(source)) {
        d->icon = icon->d->icon;
        Changed();
    } else if (auto *graphic = dynamic_cast<const TGraphic *>(source)) {
        d->icon = QIcon(QPixmap::fromImage(TGraphicAccess::ToImage(graphic)));
        Changed();
    } else if (source == nullptr) {
        d->icon = QIcon();
        Changed();
    } else {
        TPersistent::Assign(source);
    }
}

bool TIcon::Empty() const
{
    return d->icon.isNull();
}

namespace
{
QSize LargestSize(const QIcon &icon)
{
    // Sizes are compared by area, and the strict > keeps the first of several with equal area.
    // When the icon lists no sizes, 32×32 is assumed.
    QSize best;
    for (const QSize &size : icon.availableSizes())
        if (size.width() * size.height() > best.width() * best.height())
            best = size;
    return best.isValid() ? best : QSize(32, 32);
}
} // namespace

int TIcon::Width() const
{
    // Width and Height report the largest size; an empty icon reports 0.
    return d->icon.isNull() ? 0 : LargestSize(d->icon).width();
}
int TIcon::Height() const
{
    return d->icon.isNull() ? 0 : LargestSize(d->icon).height();
}

void TIcon::LoadFromFile(const std::string &fileName)
{
    // Every image of an .ico file becomes one size of the icon.
    QImageReader reader(QString::fromStdString(MapPath(fileName)));
    QIcon icon;
    // Reads the images one after another: a null image ends the loop, and jumpToNextImage answers
    // false after the last one. An .ico with 16, 32 and 48 pixel images gives a three-size icon
    // whose Width is 48.
    do {
        QImage image = reader.read();
        if (image.isNull())
            break;
        icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    // Only when no image at all was read does the load fail, with the reader's error text; the
    // current icon then stays.
    if (icon.isNull())
        throw EInvalidGraphic("Cannot load " + fileName + ": " + reader.errorString().toStdString());
    d->icon = icon;
    Changed();
}

void TIcon::SaveToFile(const std::string &fileName) const
{
    // Writes only the largest size, as one image in the format of the name's suffix.
    WriteImage(TGraphicAccess::ToImage(this), fileName);
}

void TIcon::LoadFromBytes(const std::string &bytes)
{
    // The buffer reads a copy of the bytes, and both the buffer and the reader live until the end
    // of this call.
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QIcon icon;
    do {
        QImage image = reader.read();
        if (image.isNull())
            break;
        icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    if (icon.isNull())
        throw EInvalidGraphic("Icon image is not valid");
    d->icon = icon;
    Changed();
}

// Returns the image itself, so writes through it raise no OnChange.
QImage &TGraphicAccess::Image(TBitmap &bitmap)
{
    return bitmap.d->image;
}
const QIcon &TGraphicAccess::Icon(const TIcon &icon)
{
    return icon.d->icon;
}
// Replaces the icon and, unlike the accessors above, raises Changed.
void TGraphicAccess::SetIcon(TIcon &icon, const QIcon &qicon)
{
    icon.d->icon = qicon;
    icon.Changed();
}

// A bitmap yields its image, and a non-empty icon is rendered at its largest size. An empty icon
// or any other graphic yields a null QImage.
QImage TGraphicAccess::ToImage(const TGraphic *graphic)
{
    if (auto *bitmap = dynamic_cast<const TBitmap *>(graphic))
        return bitmap->d->image;
    if (auto *icon = dynamic_cast<const TIcon *>(graphic); icon && !icon->Empty())
        return icon->d->icon.pixmap(LargestSize(icon->d->icon)).toImage();
    return QImage();
}

struct TPicture::Impl {
    // The one graphic the picture owns, or null when it holds none.
    std::unique_ptr<TGraphic> graphic;
};

TPicture::TPicture()
    : d(std::make_unique<Impl>())
{
}
TPicture::~TPicture() = default;

void TPicture::Assign(const TPersistent *source)
{
    // A picture source copies its graphic, a graphic source is copied, and null empties the
    // picture. The const_cast only lets the graphic be passed to SetGraphic, which reads it
    // through Assign.
    if (auto *picture = dynamic_cast<const TPicture *>(source))
        SetGraphic(picture->Graphic());
    else if (auto *graphic = dynamic_cast<const TGraphic *>(source))
        SetGraphic(const_cast<TGraphic *>(graphic));
    else if (source == nullptr)
        SetGraphic(nullptr);
    else
        TPersistent::Assign(source);
}

void TPicture::DefineProperties(TFiler &filer)
{
    // Data's layout: one byte holding the length of the class name, then the name, then the
    // graphic's own bytes. For TBitmap, those bytes start with a four-byte little-endian count.
    // The property is written only when there is a graphic that is not empty.
    TPersistent::DefineProperties(filer);
    auto read = [this](TStream &stream) {
        // The stream is read whole, from position 0, whatever its current position.
        std::string bytes(static_cast<size_t>(stream.Size()), '\0');
        stream.SetPosition(0);
        stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        // The graphic's class name, length first, then its own data; a
        // bitmap's data starts with its byte count.
        if (bytes.empty() || static_cast<unsigned char>(bytes[0]) + 1u > bytes.size())
            throw EInvalidGraphic("Picture data is not valid");
        size_t nameLength = static_cast<unsigned char>(bytes[0]);
        std::string className = bytes.substr(1, nameLength);
        std::string data = bytes.substr(1 + nameLength);
        // An icon takes the bytes as they are. A bitmap first checks its count. Any other class
        // name loads all of the remaining bytes as a bitmap, whose format Qt detects.
        if (SameText(className, "TIcon")) {
            Icon()->LoadFromBytes(data);
        } else if (SameText(className, "TBitmap")) {
            if (data.size() < 4)
                throw EInvalidGraphic("Bitmap image is not valid");
            // The count is little-endian: the bytes 0x10 0x02 0x00 0x00 give 0x210, which is 528.
            uint32_t size = static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[1]) << 8
                | static_cast<unsigned char>(data[2]) << 16
                | static_cast<uint32_t>(static_cast<unsigned char>(data[3])) << 24;
            // Comparing with size() - 4 cannot underflow after the check above, and it stops a
            // count that would run past the data.
            if (size > data.size() - 4)
                throw EInvalidGraphic("Bitmap image is not valid");
            // Bitmap() replaces a graphic of any other class before the load.
            Bitmap()->LoadFromBytes(data.substr(4, size));
        } else {
            Bitmap()->LoadFromBytes(data);
        }
        // Raised once the load is done; Bitmap() or Icon() may already have raised it when they
        // replaced the graphic.
        OnChange(this);
    };
    auto write = [this](TStream &stream) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        // Icons are encoded as ICO and everything else as BMP. A bitmap thus gives 7, "TBitmap",
        // the four-byte count and the BMP bytes, while an icon gives 5, "TIcon" and the ICO bytes
        // without a count, which is what the read lambda expects.
        bool icon = dynamic_cast<TIcon *>(Graphic()) != nullptr;
        TGraphicAccess::ToImage(Graphic()).save(&buffer, icon ? "ICO" : "BMP");
        std::string name = icon ? "TIcon" : "TBitmap";
        std::string bytes(1, static_cast<char>(name.size()));
        bytes += name;
        if (!icon) {
            uint32_t size = static_cast<uint32_t>(data.size());
            for (int i = 0; i < 4; ++i)
                bytes += static_cast<char>((size >> (8 * i)) & 0xFF);
        }
        bytes.append(data.constData(), static_cast<size_t>(data.size()));
        stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    };
    filer.DefineBinaryProperty("Data", read, write, Graphic() && !Graphic()->Empty());
}

TGraphic *TPicture::Graphic() const
{
    return d->graphic.get();
}

void TPicture::SetGraphic(TGraphic *graphic)
{
    // An icon is copied into a new TIcon, and any other graphic into a new TBitmap through Assign,
    // which converts it with ToImage. The copy is made before the old graphic is dropped, so
    // assigning the picture from itself keeps its image.
    std::unique_ptr<TGraphic> copy;
    if (dynamic_cast<TIcon *>(graphic))
        copy = std::make_unique<TIcon>();
    else if (graphic)
        copy = std::make_unique<TBitmap>();
    if (copy)
        copy->Assign(graphic);
    // The picture never takes ownership of the graphic passed in; it owns only its copy.
    d->graphic = std::move(copy);
    OnChange(this);
}

TBitmap *TPicture::Bitmap()
{
    // Any graphic that is not a bitmap, an icon included, is dropped for an empty bitmap, and
    // OnChange is raised; an existing bitmap is returned as it is.
    if (!dynamic_cast<TBitmap *>(d->graphic.get())) {
        d->graphic = std::make_unique<TBitmap>();
        OnChange(this);
    }
    return static_cast<TBitmap *>(d->graphic.get());
}

TIcon *TPicture::Icon()
{
    // In the same way, any graphic that is not an icon is dropped for an empty icon.
    if (!dynamic_cast<TIcon *>(d->graphic.get())) {
        d->graphic = std::make_unique<TIcon>();
        OnChange(this);
    }
    return static_cast<TIcon *>(d->graphic.get());
}

int TPicture::Width() const
{
    return d->graphic ? d->graphic->Width() : 0;
}
int TPicture::Height() const
{
    return d->graphic ? d->graphic->Height() : 0;
}

void TPicture::LoadFromFile(const std::string &fileName)
{
    std::unique_ptr<TGraphic> graphic;
    // A suffix of ".ico", in any case, loads an icon; any other name loads a bitmap.
    if (QFileInfo(QString::fromStdString(fileName)).suffix().compare("ico", Qt::CaseInsensitive) == 0)
        graphic = std::make_unique<TIcon>();
    else
        graphic = std::make_unique<TBitmap>();
    graphic->LoadFromFile(fileName);
    // The new graphic replaces the old one only after it has loaded, so a failed load leaves the
    // picture as it was.
    d->graphic = std::move(graphic);
    OnChange(this);
}

void TPicture::SaveToFile(const std::string &fileName) const
{
    // An empty picture throws; otherwise the graphic picks the format from the name.
    if (!d->graphic)
        throw EInvalidGraphic("Picture is empty");
    d->graphic->SaveToFile(fileName);
}

// ---- Canvas ----------------------------------------------------------------------------

struct TCanvas::Impl {
    // The canvas constructor turns this font black, unlike the clWindowText a font starts with.
    TFont font;
    TBrush brush;
    TPen pen;
    // Used by Draw, StretchDraw and CopyRect through Blit.
    TCopyMode copyMode = cmSrcCopy;
    // Moved by MoveTo, LineTo and TextOut.
    TPoint penPos;
    int escapement = 0; // tenths of a degree, counter-clockwise
    QPainter *painter = nullptr; // bound while a window paints
    QImage *image = nullptr; // a bitmap's canvas draws here

    // The painter to draw with now: the bound one, or one opened on the
    // bitmap for this one call. Without either, drawing does nothing.
    struct Scope {
        QPainter *p = nullptr;
        // A painter opened on the image for one call; destroying the scope ends it, and only then
        // is the drawing in the image complete.
        std::optional<QPainter> own;
        bool saved = false; // the bound painter's state, put back on closing
        explicit operator bool() const { return p != nullptr; }
        QPainter *operator->() const { return p; }
    };
    // A bound painter comes before the image. Its state is saved only when the call will change
    // it, while a painter opened on the image starts fresh and needs no saving. Without a painter,
    // and with no image or a null one, the scope stays false and the call draws nothing.
    void Open(Scope &scope, bool setsState)
    {
        if (painter) {
            scope.p = painter;
            if (setsState) {
                painter->save();
                scope.saved = true;
            }
        } else if (image && !image->isNull()) {
            scope.own.emplace(image);
            scope.p = &*scope.own;
        }
    }
    // Puts back a saved state; an own painter ends when the scope is destroyed.
    void Close(Scope &scope)
    {
        if (scope.saved)
            scope.p->restore();
    }
    QPen QtPen() const
    {
        // psClear draws no outline.
        if (pen.Style() == psClear)
            return Qt::NoPen;
        static const Qt::PenStyle styles[] = { Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
            Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine };
        QPen qpen(ToQColor(pen.Color()));
        // A width of 0 is drawn one pixel wide.
        qpen.setWidth(std::max(1, pen.Width()));
        qpen.setStyle(styles[pen.Style()]);
        // Flat caps and miter joins keep the stroke from reaching past the end points.
        qpen.setCapStyle(Qt::FlatCap);
        qpen.setJoinStyle(Qt::MiterJoin);
        return qpen;
    }
    QBrush QtBrush() const
    {
        static const Qt::BrushStyle styles[] = { Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern,
            Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern };
        // Indexed by the brush style, so bsClear gives Qt::NoBrush.
        return QBrush(ToQColor(brush.Color()), styles[brush.Style()]);
    }
    void ApplyPenMode(QPainter *p) const
    {
        // Only five pen modes have a raster operation here; every other mode leaves the painter's
        // current composition mode, which the drawing calls save and restore through Drawing.
        switch (pen.Mode()) {
        case pmXor:
            p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            break;
        case pmNot:
            p->setCompositionMode(QPainter::RasterOp_NotDestination);
            break;
        case pmNotCopy:
            p->setCompositionMode(QPainter::RasterOp_NotSource);
            break;
        case pmMask:
            p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            break;
        case pmMerge:
            p->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
            break;
        default:
            break;
        }
    }
    // Goes through the ToQFont cache, so repeated measuring does not rebuild the face.
    QFontMetrics Metrics() const { return QFontMetrics(TFontAccess::ToQFont(font)); }
};

namespace
{
// Opens the canvas's painter for one drawing call and restores it afterwards.
// A call that sets nothing on the painter (a fill given its own brush or
// colour) leaves its state unsaved: a grid's paint makes hundreds of them,
// and saving and restoring cost more than the fill.
enum class TPainterState { Set, Untouched };
class Drawing
{
public:
    // By default the painter's state is saved, so the call may set pens, clips and transforms
    // freely.
    explicit Drawing(TCanvas::Impl &d, TPainterState state = TPainterState::Set)
        : d_(d)
    {
        d_.Open(scope_, state == TPainterState::Set);
    }
    // The destructor body restores the state before scope_ is destroyed, so an own painter is
    // still open while Close runs.
    ~Drawing() { d_.Close(scope_); }
    // False when there is nothing to draw on; the callers then skip their drawing block.
    explicit operator bool() const { return static_cast<bool>(scope_); }
    QPainter *operator->() const { return scope_.p; }
    QPainter *get() const { return scope_.p; }

private:
    TCanvas::Impl &d_;
    TCanvas::Impl::Scope scope_;
};
} // namespace

TCanvas::TCanvas()
    : d(std::make_unique<Impl>())
{
    d->font.SetColor(clBlack);
}
TCanvas::~TCanvas() = default;

TFont *TCanvas::Font() const
{
    return &d->font;
}
// Copies the attributes of font; the canvas keeps its own object and holds no pointer to the one
// passed.
void TCanvas::SetFont(TFont *font)
{
    d->font.Assign(font);
}
TBrush *TCanvas::Brush() const
{
    return &d->brush;
}
void TCanvas::SetBrush(TBrush *brush)
{
    d->brush.Assign(brush);
}
TPen *TCanvas::Pen() const
{
    return &d->pen;
}
void TCanvas::SetPen(TPen *pen)
{
    d->pen.Assign(pen);
}
TCopyMode TCanvas::CopyMode() const
{
    return d->copyMode;
}
void TCanvas::SetCopyMode(TCopyMode mode)
{
    // Only stored here; nothing is raised, and the next blit uses it.
    d->copyMode = mode;
}
TPoint TCanvas::PenPos() const
{
    return d->penPos;
}
void TCanvas::SetPenPos(TPoint pos)
{
    d->penPos = pos;
}
bool TCanvas::CanDraw() const
{
    // The same test Open makes before handing out a painter.
    return d->painter || (d->image && !d->image->isNull());
}

TRect TCanvas::ClipRect() const
{
    // The painter's clip bounds come first, then the size of the painter's device, then the bound
    // image's size; with none of these the rect is empty.
    if (d->painter && d->painter->hasClipping())
        return FromQRect(d->painter->clipBoundingRect().toAlignedRect());
    if (d->painter && d->painter->device())
        return Bounds(0, 0, d->painter->device()->width(), d->painter->device()->height());
    if (d->image)
        return Bounds(0, 0, d->image->width(), d->image->height());
    return {};
}

void TCanvas::TextOut(int x, int y, const std::string &text)
{
    QString qtext = QString::fromStdString(text);
    // The width is measured before drawing, so the pen position moves even when there is nothing
    // to draw on.
    QFontMetrics metrics = d->Metrics();
    int width = metrics.horizontalAdvance(qtext);
    if (Drawing p { *d }) {
        p->setFont(TFontAccess::ToQFont(d->font));
        // After the translation the text is drawn at the origin, so a rotation turns it about the
        // point (x, y).
        p->translate(x, y);
        // Screen y runs down, so a counter-clockwise escapement turns by a negative angle.
        if (d->escapement % 3600 != 0) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setRenderHint(QPainter::TextAntialiasing);
            p->rotate(-d->escapement / 10.0);
        }
        // An opaque brush fills the text's cell first, as text output on a
        // window does when the background mode is opaque.
        if (d->brush.Style() != bsClear)
            p->fillRect(QRect(0, 0, width, metrics.height()), ToQColor(d->brush.Color()));
        p->setPen(ToQColor(d->font.Color()));
        // The baseline is set at the ascent, so y is the top of the text's cell.
        p->drawText(QPoint(0, metrics.ascent()), qtext);
    }
    // The pen position moves by the unrotated width, whatever the escapement.
    d->penPos = { x + width, y };
}

int TCanvas::TextEscapement() const
{
    return d->escapement;
}

void TCanvas::SetTextEscapement(int tenths)
{
    d->escapement = tenths;
}

void TCanvas::TextRect(const TRect &rect, int x, int y, const std::string &text)
{
    QFontMetrics metrics = d->Metrics();
    if (Drawing p { *d }) {
        // The clip is intersected with rect, and Drawing restores it after the call. An opaque
        // brush fills all of rect, not just the text's cell.
        p->setClipRect(ToQRect(rect), Qt::IntersectClip);
        if (d->brush.Style() != bsClear)
            p->fillRect(ToQRect(rect), ToQColor(d->brush.Color()));
        p->setFont(TFontAccess::ToQFont(d->font));
        p->setPen(ToQColor(d->font.Color()));
        // (x, y) is the top-left of the text's cell, as in TextOut.
        p->drawText(QPoint(x, y + metrics.ascent()), QString::fromStdString(text));
    }
}

int TCanvas::TextWidth(const std::string &text) const
{
    // Measures the text as given, '&' included.
    return d->Metrics().horizontalAdvance(QString::fromStdString(text));
}

int TCanvas::TextHeight(const std::string &) const
{
    // The text is ignored: every string has the font's line height.
    return d->Metrics().height();
}
TPoint TCanvas::TextExtent(const std::string &text) const
{
    return { TextWidth(text), TextHeight(text) };
}

void TCanvas::FillRect(const TRect &rect)
{
    if (d->brush.Style() == bsClear)
        return;
    // fillRect gets the brush directly and sets nothing on the painter, so no state needs saving.
    if (Drawing p { *d, TPainterState::Untouched })
        p->fillRect(ToQRect(rect), d->QtBrush());
}

void TCanvas::FrameRect(const TRect &rect)
{
    // An empty rectangle draws nothing.
    if (rect.IsEmpty())
        return;
    if (Drawing p { *d, TPainterState::Untouched }) {
        // The frame is drawn in the brush's colour, not the pen's, as four one-pixel strips inside
        // the rectangle. For {0,0,10,5}: rows 0 and 4 and columns 0 and 9.
        QColor color = ToQColor(d->brush.Color());
        p->fillRect(QRect(rect.Left, rect.Top, rect.Width(), 1), color);
        p->fillRect(QRect(rect.Left, rect.Bottom - 1, rect.Width(), 1), color);
        p->fillRect(QRect(rect.Left, rect.Top, 1, rect.Height()), color);
        p->fillRect(QRect(rect.Right - 1, rect.Top, 1, rect.Height()), color);
    }
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (Drawing p { *d }) {
        d->ApplyPenMode(p.get());
        // The fill covers x1 to x2 - 1 and y1 to y2 - 1.
        if (d->brush.Style() != bsClear)
            p->fillRect(QRect(x1, y1, x2 - x1, y2 - y1), d->QtBrush());
        if (d->pen.Style() != psClear) {
            p->setPen(d->QtPen());
            p->setBrush(Qt::NoBrush);
            // The outline is inset by half the pen width, so the whole stroke stays inside the
            // rectangle. Width 1 with (0,0,10,5) strokes QRectF(0.5, 0.5, 9, 4), which covers
            // pixels 0 to 9 and 0 to 4. Width 3 puts the left stroke over pixels 0 to 2.
            int inset = std::max(1, d->pen.Width());
            p->drawRect(QRectF(x1 + inset / 2.0, y1 + inset / 2.0, x2 - x1 - inset, y2 - y1 - inset));
        }
    }
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    if (Drawing p { *d }) {
        d->ApplyPenMode(p.get());
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(d->QtPen());
        p->setBrush(d->brush.Style() == bsClear ? QBrush() : d->QtBrush());
        // The right and bottom edges are exclusive, so the box given to Qt is one pixel smaller
        // each way.
        p->drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    }
}

void TCanvas::Polygon(const std::vector<TPoint> &points)
{
    // An empty point list draws nothing. drawPolygon closes the shape itself, and a clear brush
    // leaves the outline alone.
    if (points.empty())
        return;
    QPolygon polygon;
    for (const TPoint &pt : points)
        polygon << QPoint(pt.X, pt.Y);
    if (Drawing p { *d }) {
        d->ApplyPenMode(p.get());
        p->setPen(d->QtPen());
        p->setBrush(d->brush.Style() == bsClear ? QBrush() : d->QtBrush());
        p->drawPolygon(polygon);
    }
}

void TCanvas::MoveTo(int x, int y)
{
    // Only moves the pen; nothing is drawn.
    d->penPos = { x, y };
}

void TCanvas::LineTo(int x, int y)
{
    TPoint from = d->penPos;
    // Drawing lives to the end of the if statement. A clear pen, or nothing to draw on, skips the
    // drawing, but the pen position still moves.
    if (Drawing p { *d }; p && d->pen.Style() != psClear) {
        d->ApplyPenMode(p.get());
        int w = std::max(1, d->pen.Width());
        // The end point itself is not drawn, so that joined lines meet exactly.
        if (from.Y == y && from.X != x && d->pen.Style() == psSolid) {
            // Solid horizontal lines are filled as a band w pixels thick, which is exact to the
            // pixel. From (2,5) to (8,5) the fill covers x 2 to 7. From (8,5) to (2,5), left = 3
            // and right = 9, so it covers 3 to 8: the start is included and the end left out.
            int left = std::min(from.X, x < from.X ? x + 1 : x), right = std::max(from.X + 1, x);
            // The band is centred on y: width 3 covers y - 1 to y + 1, and width 2 covers y and y
            // + 1.
            p->fillRect(QRect(left, y - (w - 1) / 2, right - left, w), ToQColor(d->pen.Color()));
        } else if (from.X == x && from.Y != y && d->pen.Style() == psSolid) {
            // Vertical solid lines follow the same rule along y.
            int top = std::min(from.Y, y < from.Y ? y + 1 : y), bottom = std::max(from.Y + 1, y);
            p->fillRect(QRect(x - (w - 1) / 2, top, w, bottom - top), ToQColor(d->pen.Color()));
        } else if (from.X != x || from.Y != y) {
            p->setPen(d->QtPen());
            QLineF line(from.X, from.Y, x, y);
            // Other lines are shortened by one pixel, so their end point is left out, as with the
            // bands.
            line.setLength(std::max(0.0, line.length() - 1));
            p->drawLine(line);
        }
    }
    d->penPos = { x, y };
}

void TCanvas::DrawFocusRect(const TRect &rect)
{
    if (Drawing p { *d }) {
        // XOR with white means drawing the same rectangle twice restores the pixels underneath,
        // which is what shows and then hides a focus frame.
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        QPen pen(Qt::white, 1, Qt::DotLine);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // The size is one less because drawRect with a one-pixel pen covers width + 1 pixels.
        p->drawRect(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1));
    }
}

namespace
{
// The image a canvas draws of graphic: a transparent bitmap loses the
// pixels of its transparent colour.
QImage DrawnImage(const TGraphic *graphic)
{
    QImage image = TGraphicAccess::ToImage(graphic);
    auto *bitmap = dynamic_cast<const TBitmap *>(graphic);
    // Icons, bitmaps that are not transparent, and empty images come back unchanged.
    if (!bitmap || !bitmap->Transparent() || image.isNull())
        return image;
    // Only the RGB bits are compared; alpha is ignored.
    const QRgb key = ToQColor(bitmap->TransparentColor()).rgb() & 0xFFFFFF;
    // ARGB32 gives each pixel an alpha channel; a matching pixel is set to 0, fully transparent.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return image;
}
} // namespace

namespace
{
QPainter::CompositionMode RasterOpOf(TCopyMode mode)
{
    // cmSrcCopy and every mode not listed use SourceOver, a plain copy for an opaque image.
    switch (mode) {
    case cmSrcInvert:
        return QPainter::RasterOp_SourceXorDestination;
    case cmSrcAnd:
        return QPainter::RasterOp_SourceAndDestination;
    case cmSrcPaint:
        return QPainter::RasterOp_SourceOrDestination;
    case cmNotSrcCopy:
        return QPainter::RasterOp_NotSource;
    case cmSrcErase:
        return QPainter::RasterOp_SourceAndNotDestination;
    case cmNotSrcErase:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case cmMergePaint:
        return QPainter::RasterOp_NotSourceOrDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// Copies image onto dest with the raster operation of the copy mode, as a
// blit does; the modes that ignore the source paint the rectangle alone.
void Blit(QPainter *p, const QRect &dest, const QImage &image, TCopyMode mode)
{
    // The composition mode stays set on the painter until Drawing restores the saved state, so
    // later calls are not affected.
    switch (mode) {
    case cmBlackness:
        p->fillRect(dest, Qt::black);
        break;
    case cmWhiteness:
        p->fillRect(dest, Qt::white);
        break;
    case cmDstInvert:
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(dest, Qt::black);
        break;
    default:
        p->setCompositionMode(RasterOpOf(mode));
        p->drawImage(dest, image);
        break;
    }
}

// A graphic with parts to see through (a transparent bitmap, an icon) is
// drawn through its mask, which takes no raster operation; any other
// picture is copied with the canvas's copy mode.
bool DrawnThroughMask(const TGraphic *graphic)
{
    // Anything that is not a bitmap, an icon for instance, counts as having a mask.
    auto *bitmap = dynamic_cast<const TBitmap *>(graphic);
    return !bitmap || bitmap->Transparent();
}
} // namespace

void TCanvas::Draw(int x, int y, TGraphic *graphic)
{
    // A null or empty graphic is ignored, and the image is drawn at its natural size.
    if (!graphic || graphic->Empty())
        return;
    if (Drawing p { *d }) {
        QImage image = DrawnImage(graphic);
        if (DrawnThroughMask(graphic))
            p->drawImage(QPoint(x, y), image);
        else
            Blit(p.get(), QRect(QPoint(x, y), image.size()), image, d->copyMode);
    }
}

void TCanvas::StretchDraw(const TRect &rect, TGraphic *graphic)
{
    if (!graphic || graphic->Empty())
        return;
    if (Drawing p { *d }) {
        // Pixels are repeated or dropped, not blended, as a stretching blit does.
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (DrawnThroughMask(graphic))
            p->drawImage(ToQRect(rect), DrawnImage(graphic));
        else
            Blit(p.get(), ToQRect(rect), DrawnImage(graphic), d->copyMode);
    }
}

void TCanvas::CopyRect(const TRect &dest, TCanvas *source, const TRect &sourceRect)
{
    // Copies only from a canvas bound to an image, such as a bitmap's; a source with only a
    // painter bound, or a null source, is ignored.
    if (!source || !source->d->image)
        return;
    // The part is cut out before the destination painter opens, and it is scaled to dest if the
    // sizes differ.
    QImage part = source->d->image->copy(ToQRect(sourceRect));
    if (Drawing p { *d })
        Blit(p.get(), ToQRect(dest), part, d->copyMode);
}

TColor TCanvas::Pixels(int x, int y) const
{
    // Reads from the bound image, or else from the painter's device when that device is a QImage.
    // Points outside the image, or any other device, answer clNone.
    const QImage *image = d->image;
    if (!image && d->painter)
        image = dynamic_cast<QImage *>(d->painter->device());
    if (!image || !image->valid(x, y))
        return clNone;
    QRgb rgb = image->pixel(x, y);
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

void TCanvas::SetPixels(int x, int y, TColor color)
{
    // A one-pixel fill; it sets nothing on the painter, so no state is saved.
    if (Drawing p { *d, TPainterState::Untouched })
        p->fillRect(QRect(x, y, 1, 1), ToQColor(color));
}

void TCanvasAccess::Bind(TCanvas &canvas, QPainter *painter)
{
    // A bound painter comes before the bound image in every drawing call.
    canvas.d->painter = painter;
}
void TCanvasAccess::BindImage(TCanvas &canvas, QImage *image)
{
    canvas.d->image = image;
}
QPainter *TCanvasAccess::Painter(const TCanvas &canvas)
{
    return canvas.d->painter;
}
QImage *TCanvasAccess::Image(const TCanvas &canvas)
{
    return canvas.d->image;
}

namespace
{
// Word break as the system's DrawText does it: a line ends only at a blank
// or a line break, and a word wider than the line stays whole on a line of
// its own. Qt's word wrap follows the Unicode rules and would break
// "1,234,700.00" after a comma. The text keeps its '&' escapes; widths are
// measured on what is shown.
QString BreakAtBlanks(const QString &text, const QFontMetrics &metrics, int width)
{
    // Measures what is shown: single '&'s are dropped and "&&" counts as one '&', so "Sa&ve &&
    // exit" is measured as "Save & exit".
    auto shownWidth = [&](QString piece) {
        piece.replace("&&", QString(QChar(1))).remove('&').replace(QChar(1), "&");
        return metrics.horizontalAdvance(piece);
    };
    QStringList lines;
    // Each '\n' starts a paragraph, and a trailing '\r' is dropped, so CRLF text wraps like LF
    // text.
    for (QString paragraph : text.split('\n')) {
        if (paragraph.endsWith('\r'))
            paragraph.chop(1);
        const QStringList words = paragraph.split(' ');
        // split always yields at least one piece, so front() exists even for an empty paragraph.
        // Runs of blanks give empty words and are kept.
        QString line = words.front();
        for (qsizetype i = 1; i < words.size(); ++i) {
            QString longer = line + ' ' + words[i];
            // A line is ended only when it already holds something, so an overlong first word
            // stays whole on a line of its own. If "one two" fits the width, "one two three"
            // becomes "one two\nthree".
            if (!line.isEmpty() && shownWidth(longer) > width) {
                lines << line;
                line = words[i];
            } else
                line = longer;
        }
        lines << line;
    }
    return lines.join('\n');
}
} // namespace

int DrawText(TCanvas *canvas, const std::string &text, TRect &rect, uint32_t format)
{
    // Maps the DT_ flags onto Qt's text flags, measures the text, and then either reports its
    // extent (DT_CALCRECT) or draws it clipped to rect. Either way it answers the height of the
    // text.
    QFont font = TFontAccess::ToQFont(*canvas->Font());
    QFontMetrics metrics(font);
    QString qtext = QString::fromStdString(text);
    int flags = 0;
    // DT_CENTER wins over DT_RIGHT.
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical alignment applies to single lines only; multi-line text is always set at the top.
    if (format & DT_SINGLELINE)
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter
            : (format & DT_BOTTOM)     ? Qt::AlignBottom
                                       : Qt::AlignTop;
    else
        flags |= Qt::AlignTop;
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    // Mnemonics are always on, so DT_NOPREFIX doubles every '&' for it to be shown as it stands.
    if (format & DT_NOPREFIX)
        qtext.replace('&', "&&");
    flags |= Qt::TextShowMnemonic;
    if (format & DT_END_ELLIPSIS) {
        // The text is elided without its escapes, then every '&' is doubled again: the ampersands
        // stay visible, but any underline is lost.
        QString plain = qtext;
        plain.replace("&&", "\x01").remove('&').replace("\x01", "&");
        qtext = metrics.elidedText(plain, Qt::ElideRight, std::max(0, rect.Width()));
        qtext.replace('&', "&&");
    }
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
        qtext = BreakAtBlanks(qtext, metrics, rect.Width());
    QRect bounds;
    // With word breaking, Qt measures the already broken text inside rect.
    if (format & DT_WORDBREAK)
        bounds = metrics.boundingRect(ToQRect(rect), flags, qtext);
    else if (format & DT_CALCRECT) {
        // Without wrapping the extent is the advance of the widest line, as
        // TextWidth measures it; only a caller asking for it needs the
        // width (laying the text out is most of the cost of drawing it).
        QString shown = qtext;
        shown.replace("&&", QString(QChar(1))).remove('&').replace(QChar(1), "&");
        QStringList lines
            = (format & DT_SINGLELINE) ? QStringList { shown.replace('\n', ' ') } : shown.split('\n');
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        // The extent is the widest line's advance by the line count times the line height.
        bounds.setSize(QSize(width, metrics.height() * static_cast<int>(lines.size())));
    } else {
        // Without DT_CALCRECT or wrapping, only the height is worked out: "a\nb\nc" is three lines
        // high.
        const qsizetype lines = (format & DT_SINGLELINE) ? 1 : qtext.count(QChar('\n')) + 1;
        bounds.setSize(QSize(0, metrics.height() * static_cast<int>(lines)));
    }
    // rect keeps its left and top; its right and bottom are set from the measured extent, and
    // nothing is drawn.
    if (format & DT_CALCRECT) {
        rect.Right = rect.Left + bounds.width();
        rect.Bottom = rect.Top + bounds.height();
        return bounds.height();
    }
    // A bitmap's canvas opens a painter for this one call.
    std::optional<QPainter> own;
    QPainter *painter = TCanvasAccess::Painter(*canvas);
    // Without a bound painter, a non-empty bitmap image gets a painter of its own, which ends when
    // own goes out of scope at the return.
    if (!painter && TCanvasAccess::Image(*canvas) && !TCanvasAccess::Image(*canvas)->isNull())
        painter = &own.emplace(TCanvasAccess::Image(*canvas));
    // With neither a painter nor an image, the call measures but draws nothing.
    if (painter) {
        // Qt clips the text to its rectangle itself, and only when it runs
        // over: a grid's cell rarely does. Font and pen are put back by hand,
        // which costs less than saving the whole state.
        if (format & DT_NOCLIP)
            flags |= Qt::TextDontClip;
        const QFont previousFont = painter->font();
        const QPen previousPen = painter->pen();
        painter->setFont(font);
        painter->setPen(ToQColor(canvas->Font()->Color()));
        painter->drawText(ToQRect(rect), flags, qtext);
        painter->setFont(previousFont);
        painter->setPen(previousPen);
    }
    return bounds.height();
}

// Draws width nested bevels, each one pixel wide: top and left in topColor, bottom and right in
// bottomColor. Pen width and colour are put back afterwards, and rect comes back shrunk by width
// on each side. For {0,0,10,10} with width 1, the lines run along x 0, y 0, x 9 and y 9, and rect
// comes back as {1,1,9,9}; width 2 gives {2,2,8,8}.
void Frame3D(TCanvas *canvas, TRect &rect, TColor topColor, TColor bottomColor, int width)
{
    TPen *pen = canvas->Pen();
    TColor saved = pen->Color();
    int savedWidth = pen->Width();
    pen->SetWidth(1);
    // Lines are drawn through Right and Bottom themselves, so these step in to the last pixel
    // inside the rectangle; the increments after the loop undo this.
    rect.Bottom--, rect.Right--;
    for (int i = 0; i < width; ++i) {
        pen->SetColor(topColor);
        canvas->MoveTo(rect.Left, rect.Bottom);
        canvas->LineTo(rect.Left, rect.Top);
        canvas->LineTo(rect.Right, rect.Top);
        pen->SetColor(bottomColor);
        canvas->LineTo(rect.Right, rect.Bottom);
        // LineTo leaves out its end point, so ending at Left - 1 makes the bottom line reach the
        // left column.
        canvas->LineTo(rect.Left - 1, rect.Bottom);
        InflateRect(rect, -1, -1);
    }
    rect.Bottom++, rect.Right++;
    pen->SetColor(saved);
    pen->SetWidth(savedWidth);
}
