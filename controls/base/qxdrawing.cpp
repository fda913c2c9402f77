#include "controls/base/qxdrawing.h"

#include "platform/ui/graphics.h"

#include <array>

namespace
{
constexpr int kBorderHeight = 1; // SM_CYBORDER of the classic desktop
}

bool qxIsSingleLineRect(TCanvas *canvas, const TRect &rect, uint32_t format)
{
    // A grid asks this for every cell it paints, and laying out the text is
    // most of the cost of measuring it. The measured blank is one line at
    // any width, so its height follows from the face and the format alone;
    // the last few measured are kept (a grid asks with a format per
    // alignment). An ellipsis would cut by the width.
    struct TMeasured {
        std::string Name;
        TFontCharset Charset = DEFAULT_CHARSET;
        TFontPitch Pitch = fpDefault;
        int Height = 0;
        TFontStyles Style;
        uint32_t Format = 0;
        int LineHeight = -1;
    };
    static std::array<TMeasured, 8> kept;
    static size_t next = 0;
    const TFont &font = *canvas->Font();
    auto same = [&](const TMeasured &m) {
        return m.LineHeight >= 0 && m.Format == format && m.Name == font.Name() && m.Charset == font.Charset()
            && m.Pitch == font.Pitch() && m.Height == font.Height() && m.Style == font.Style();
    };
    const bool keep = !(format & DT_END_ELLIPSIS);
    if (keep)
        for (const TMeasured &m : kept)
            if (same(m))
                return m.LineHeight + 2 * kBorderHeight + 3 >= rect.Height();
    TRect measured = Rect(0, 0, rect.Width(), 0);
    const int lineHeight = DrawText(canvas, " ", measured, format | DT_CALCRECT);
    if (keep)
        kept[next++ % kept.size()] = { font.Name(), font.Charset(), font.Pitch(), font.Height(), font.Style(), format, lineHeight };
    return lineHeight + 2 * kBorderHeight + 3 >= rect.Height();
}

void qxDrawCellText(TCanvas *canvas, const TRect &rect, int dx, int dy, const std::string &text,
    int alignment, uint32_t flags)
{
    const int width = rect.Width(), height = rect.Height();
    TRect textRect;
    uint32_t format = DT_EXPANDTABS | DT_NOPREFIX;
    switch (alignment) {
    case 1:
        textRect = Rect(dx, dy, width - 2, height - 1);
        format |= DT_RIGHT;
        break;
    case 2:
        textRect = Rect(dx <= 3 ? 0 : 2, dy, width, height - 1);
        format |= DT_CENTER;
        break;
    default:
        textRect = Rect(dx, dy, width, height - 1);
        break;
    }
    OffsetRect(textRect, rect.Left, rect.Top);

    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(rect);

    if (flags & qxdcPrefix)
        format &= ~DT_NOPREFIX;
    if (flags & qxdcWordWrap)
        format |= DT_WORDBREAK;
    if ((flags & qxdcEllipsis) || ((format & DT_WORDBREAK) && qxIsSingleLineRect(canvas, rect, format)))
        format &= ~DT_WORDBREAK;
    if (flags & qxdcEllipsis)
        format |= DT_END_ELLIPSIS;
    DrawText(canvas, text, textRect, format);
}
