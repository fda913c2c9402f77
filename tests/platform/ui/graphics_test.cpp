/*
 * Tests colour mapping and naming, the link between font height and size, font change
 * notification, when a font's charset is stored, the QFont a TFont gives, and canvas rules:
 * exclusive right and bottom edges, the pen position, and opaque text cells. It also tests
 * DrawText measuring, wrapping, clipping and line heights, Frame3D, and picture loading. Sheet
 * gives each canvas test a bitmap of known size whose pixels are read back through its canvas.
 */
#include "platform/ui/graphics.h"
#include "platform/classes/typinfo.h"
#include "platform/ui/graphics_p.h"

#include <gtest/gtest.h>

#include <QFontInfo>

#include <filesystem>

namespace
{

// A white bitmap to draw on, in the classic colours.
struct Sheet {
    // Declared before canvas, so the bitmap exists when canvas is initialised; swapping the two
    // fields would take the canvas of an unbuilt bitmap.
    TBitmap bitmap;
    TCanvas *canvas;
    Sheet(int width, int height)
        : canvas((bitmap.SetSize(width, height), bitmap.Canvas()))
    {
    }
    TColor At(int x, int y) const { return canvas->Pixels(x, y); }
};

TEST(Colors, SystemColorsMapToTheClassicScheme)
{
    EXPECT_EQ(ColorToRGB(clBtnFace), clSilver);
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clHighlight), clNavy);
    EXPECT_EQ(ColorToRGB(clBtnShadow), clGray);
    EXPECT_EQ(ColorToRGB(clBtnHighlight), clWhite);
    // clRed is 0x0000FF, so a TColor holds red in its low byte.
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
    EXPECT_EQ(ColorToRGB(clSystemColor | 200), clBlack) << "an unknown system colour is black, not garbage";

    TColor color = 0;
    // The lookup ignores case, so "clbtnface" finds clBtnFace.
    EXPECT_TRUE(IdentToColor("clbtnface", color));
    EXPECT_EQ(color, clBtnFace);
    EXPECT_FALSE(IdentToColor("clNoSuchColour", color));
    EXPECT_EQ(ColorToString(clSilver), "clSilver");
    // A colour without a name is written as $ and eight hex digits.
    EXPECT_EQ(ColorToString(0x123456), "$00123456");
}

TEST(Fonts, HeightAndSizeConvertAtNinetySixPixelsPerInch)
{
    TFont font;
    EXPECT_EQ(font.Name(), "MS Sans Serif");
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.Size(), 8);
    font.SetSize(10);
    // Size 10 gives 10 × 96 / 72 ≈ 13.3, so a height of -13; a height of -16 gives 16 × 72 / 96 =
    // 12 points.
    EXPECT_EQ(font.Height(), -13);
    font.SetHeight(-16);
    EXPECT_EQ(font.Size(), 12);

    int changes = 0;
    font.OnChange = [&](TObject *) { ++changes; };
    font.SetStyle(TFontStyles { fsBold });
    // Setting the same style a second time raises no OnChange, and neither does the empty name, so
    // the count stays 1.
    font.SetStyle(TFontStyles { fsBold });
    font.SetName("");
    EXPECT_EQ(changes, 1) << "an unchanged value or an empty name is no change";

    TFont copy;
    copy.Assign(&font);
    EXPECT_TRUE(copy == font);
}

// A resource leaves out the charset a font was made with, whichever its
// owner gave it; a copy of another font keeps its own.
TEST(Fonts, TheCharsetAFontWasMadeWithIsLeftOutOfAResource)
{
    TFont plain, owned;
    // SetDefaultCharset changes the value but not what is stored: a charset is stored only when it
    // differs from the font's own default.
    owned.SetDefaultCharset(ANSI_CHARSET);
    EXPECT_EQ(owned.Charset(), ANSI_CHARSET);
    EXPECT_FALSE(IsStoredProp(&plain, "Charset"));
    EXPECT_FALSE(IsStoredProp(&owned, "Charset"));

    plain.SetCharset(ANSI_CHARSET);
    // plain stores ANSI because its default differs; owned stores DEFAULT_CHARSET because its
    // default is now ANSI.
    owned.SetCharset(DEFAULT_CHARSET);
    EXPECT_TRUE(IsStoredProp(&plain, "Charset"));
    EXPECT_TRUE(IsStoredProp(&owned, "Charset"));

    // Assign copies the charset but not the default, so owned gets ANSI, equal to its default and
    // not stored, while plain, given ANSI back below, still stores it.
    owned.Assign(&plain);
    EXPECT_EQ(owned.Charset(), ANSI_CHARSET);
    EXPECT_FALSE(IsStoredProp(&owned, "Charset"));
    plain.Assign(&owned);
    EXPECT_TRUE(IsStoredProp(&plain, "Charset"));
}

TEST(Fonts, OldFaceNamesResolveToAnInstalledFaceAtTheResourceHeight)
{
    TFont font;
    font.SetName("MS Sans Serif");
    font.SetHeight(-13);
    font.SetStyle(TFontStyles { fsBold });
    QFont qfont = TFontAccess::ToQFont(font);
    // QFontInfo reports the face actually matched: a non-empty family means some installed face
    // stood in for the old name, at the 13-pixel height.
    QFontInfo info(qfont);
    EXPECT_FALSE(info.family().isEmpty());
    EXPECT_EQ(info.pixelSize(), 13);
    EXPECT_TRUE(info.bold());
}

TEST(Fonts, TheQtFaceFollowsEveryChangeOfTheFont)
{
    // Each change comes after the face was made once, as a canvas that
    // draws text asks for it over and over.
    TFont font;
    QFont face = TFontAccess::ToQFont(font);
    EXPECT_EQ(face.pixelSize(), 11);
    font.SetHeight(-20);
    EXPECT_EQ(TFontAccess::ToQFont(font).pixelSize(), 20);
    font.SetName("Courier New");
    EXPECT_EQ(TFontAccess::ToQFont(font).family(), "Courier New");
    // A family alone keeps the SansSerif hint; only a fixed pitch turns it into TypeWriter.
    EXPECT_EQ(TFontAccess::ToQFont(font).styleHint(), QFont::SansSerif);
    font.SetPitch(fpFixed);
    EXPECT_EQ(TFontAccess::ToQFont(font).styleHint(), QFont::TypeWriter);
    font.SetStyle(TFontStyles { fsBold, fsUnderline });
    face = TFontAccess::ToQFont(font);
    EXPECT_TRUE(face.bold());
    EXPECT_TRUE(face.underline());
    EXPECT_FALSE(face.italic());
    // A new style replaces the whole set, so bold and underline from before are cleared.
    font.SetStyle(TFontStyles { fsItalic, fsStrikeOut });
    face = TFontAccess::ToQFont(font);
    EXPECT_FALSE(face.bold());
    EXPECT_TRUE(face.italic());
    EXPECT_TRUE(face.strikeOut());

    TFont other;
    other.SetHeight(-9);
    // other's face is made before the Assign, so font must take other's height and name rather
    // than any face made earlier.
    TFontAccess::ToQFont(other);
    font.Assign(&other);
    face = TFontAccess::ToQFont(font);
    EXPECT_EQ(face.pixelSize(), 9);
    EXPECT_EQ(face.family(), "MS Sans Serif");
    EXPECT_FALSE(face.italic());

    Sheet sheet(200, 40);
    sheet.canvas->Font()->SetHeight(-11);
    const int narrow = sheet.canvas->TextWidth("WWWW");
    sheet.canvas->Font()->SetHeight(-22);
    // Doubling the height must widen the text by more than 1.5 times, leaving room for rounding in
    // the glyphs.
    EXPECT_GT(sheet.canvas->TextWidth("WWWW"), narrow * 3 / 2) << "the canvas measures in the new face";
}

TEST(Canvas, ShapesKeepTheirRightAndBottomEdgesOutside)
{
    Sheet sheet(20, 20);
    TCanvas *c = sheet.canvas;
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 20, 20));
    c->Brush()->SetColor(clRed);
    // Rect(2, 2, 5, 5) fills columns and rows 2 to 4; 5 is outside.
    c->FillRect(Rect(2, 2, 5, 5));
    EXPECT_EQ(sheet.At(2, 2), clRed);
    EXPECT_EQ(sheet.At(4, 4), clRed);
    EXPECT_EQ(sheet.At(5, 5), clWhite);
    EXPECT_EQ(sheet.At(1, 1), clWhite);

    c->Pen()->SetColor(clBlue);
    c->MoveTo(0, 10);
    c->LineTo(10, 10);
    EXPECT_EQ(sheet.At(0, 10), clBlue);
    EXPECT_EQ(sheet.At(9, 10), clBlue);
    EXPECT_EQ(sheet.At(10, 10), clWhite) << "the end point is not drawn";
    EXPECT_EQ(c->PenPos(), Point(10, 10));
    // The second line starts at the first one's end point and draws it, since only its own end
    // point is left out.
    c->LineTo(10, 15);
    EXPECT_EQ(sheet.At(10, 10), clBlue);
    EXPECT_EQ(sheet.At(10, 14), clBlue);
    EXPECT_EQ(sheet.At(10, 15), clWhite);

    c->Brush()->SetColor(clLime);
    // The pen outlines columns 12 to 17 and rows 0 to 5, and the brush fills the inside.
    c->Rectangle(12, 0, 18, 6);
    EXPECT_EQ(sheet.At(12, 0), clBlue);
    EXPECT_EQ(sheet.At(17, 5), clBlue);
    EXPECT_EQ(sheet.At(14, 2), clLime);
    EXPECT_EQ(sheet.At(18, 6), clWhite);

    c->Brush()->SetColor(clBlack);
    // FrameRect draws a one-pixel border in the brush colour and leaves the inside as it was.
    c->FrameRect(Rect(0, 16, 4, 20));
    EXPECT_EQ(sheet.At(0, 16), clBlack);
    EXPECT_EQ(sheet.At(3, 19), clBlack);
    EXPECT_EQ(sheet.At(1, 17), clWhite);
}

TEST(Canvas, TextOutFillsItsCellWithAnOpaqueBrush)
{
    Sheet sheet(60, 20);
    TCanvas *c = sheet.canvas;
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 60, 20));
    c->Font()->SetColor(clBlack);
    c->Brush()->SetColor(clYellow);
    int width = c->TextWidth("-");
    ASSERT_GT(width, 0);
    // Four dashes measure exactly four times one dash, so TextWidth adds widths without any
    // spacing between characters.
    EXPECT_EQ(c->TextWidth("----"), 4 * width);
    c->TextOut(2, 2, "-");
    EXPECT_EQ(sheet.At(2, 2), clYellow);
    // TextOut leaves the pen at the end of the text, one dash width to the right.
    EXPECT_EQ(c->PenPos(), Point(2 + width, 2));
    c->Brush()->SetStyle(bsClear);
    c->TextOut(30, 2, "-");
    EXPECT_EQ(sheet.At(30, 2), clWhite) << "a clear brush leaves the background";
}

TEST(Canvas, DrawTextMeasuresAndAligns)
{
    Sheet sheet(100, 40);
    TCanvas *c = sheet.canvas;
    TRect rect = Rect(0, 0, 0, 0);
    // With DT_CALCRECT the rectangle is set to the text's size; "&" marks an accelerator and takes
    // no width, "&&" shows one "&", and DT_NOPREFIX keeps "&" as text.
    DrawText(c, "&Archivo", rect, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(rect.Width(), c->TextWidth("Archivo")) << "the accelerator mark takes no room";
    rect = Rect(0, 0, 0, 0);
    DrawText(c, "a&&b", rect, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(rect.Width(), c->TextWidth("a&b"));
    rect = Rect(0, 0, 0, 0);
    DrawText(c, "a&b", rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(rect.Width(), c->TextWidth("a&b"));
    TRect wrap = Rect(0, 0, c->TextWidth("uno dos"), 0);
    int oneLine = DrawText(c, "uno", wrap, DT_CALCRECT | DT_WORDBREAK);
    wrap = Rect(0, 0, c->TextWidth("uno dos"), 0);
    // The width fits "uno dos", so the four words need at least two lines; DrawText returns the
    // height, at least twice one line's.
    int lines = DrawText(c, "uno dos tres cuatro", wrap, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_GE(lines, 2 * oneLine);
}

TEST(Canvas, DrawTextGivesTheHeightOfItsLinesWhetherItDrawsOrMeasures)
{
    Sheet sheet(200, 80);
    TCanvas *c = sheet.canvas;
    c->Font()->SetColor(clBlack);
    TRect probe = Rect(0, 0, 200, 0);
    // The height of one line of text, against which each case's returned height is measured.
    const int line = DrawText(c, "W", probe, DT_CALCRECT | DT_SINGLELINE);
    ASSERT_GT(line, 0);
    // Each case gives the number of lines expected: DT_SINGLELINE ignores newlines, empty text is
    // still one line, a trailing newline adds a line, and an ellipsis keeps a long text to one
    // line.
    struct {
        const char *text;
        uint32_t format;
        int lines;
    } const cases[] = {
        { "uno", DT_SINGLELINE, 1 },
        { "uno\ndos", DT_SINGLELINE, 1 },
        { "", 0, 1 },
        { "uno\ndos", 0, 2 },
        { "uno\ndos\n", 0, 3 },
        { "&uno\n&&dos\ntres", 0, 3 },
        { "a&b\nc", DT_NOPREFIX, 2 },
        { "uno\tdos\ntres", DT_EXPANDTABS, 2 },
        { "uno dos tres cuatro", DT_SINGLELINE | DT_END_ELLIPSIS, 1 },
    };
    for (const auto &each : cases) {
        c->Brush()->SetColor(clWhite);
        c->FillRect(Rect(0, 0, 200, 80));
        // Both start at 60 by 80; only the measured one may be changed by DT_CALCRECT.
        TRect measured = Rect(0, 0, 60, 80), drawn = measured;
        EXPECT_EQ(DrawText(c, each.text, measured, each.format | DT_CALCRECT), each.lines * line) << each.text;
        EXPECT_EQ(DrawText(c, each.text, drawn, each.format), each.lines * line) << each.text;
        EXPECT_EQ(drawn, Rect(0, 0, 60, 80)) << "drawing leaves the rectangle as it was: " << each.text;
    }
}

TEST(Canvas, DrawTextKeepsToItsRectangleUnlessToldNotTo)
{
    Sheet sheet(120, 40);
    TCanvas *c = sheet.canvas;
    c->Font()->SetColor(clBlack);
    // Counts non-white pixels in columns left to right - 1 over all 40 rows.
    auto inkIn = [&](int left, int right) {
        int ink = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = left; x < right; ++x)
                ink += sheet.At(x, y) != clWhite;
        return ink;
    };
    // Ten W's are far wider than the 20-pixel cell, so each format has text to spill: clipped, the
    // ink stays in columns 20 to 39; with DT_NOCLIP some lands outside.
    for (uint32_t format : { DT_SINGLELINE, DT_SINGLELINE | DT_VCENTER, DT_SINGLELINE | DT_RIGHT, 0u, DT_WORDBREAK }) {
        for (bool noClip : { false, true }) {
            c->Brush()->SetColor(clWhite);
            c->FillRect(Rect(0, 0, 120, 40));
            TRect cell = Rect(20, 10, 40, 30);
            DrawText(c, "WWWWWWWWWW", cell, format | (noClip ? DT_NOCLIP : 0));
            EXPECT_GT(inkIn(20, 40), 0) << format;
            EXPECT_EQ(inkIn(0, 20) + inkIn(40, 120) > 0, noClip) << format << (noClip ? " unclipped" : " clipped");
        }
    }
    // A text that fits is drawn whole, and the canvas's next text keeps its own colour.
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 120, 40));
    TRect wide = Rect(0, 0, 120, 40);
    c->Font()->SetColor(clRed);
    DrawText(c, "W", wide, DT_SINGLELINE);
    c->Font()->SetColor(clBlue);
    TRect next = Rect(60, 0, 120, 40);
    DrawText(c, "W", next, DT_SINGLELINE);
    int red = 0, blue = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            // Red counted only left of column 60 and blue only from 60 on, so each colour shows
            // where its own DrawText put it.
            red += sheet.At(x, y) == clRed && x < 60;
            blue += sheet.At(x, y) == clBlue && x >= 60;
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(blue, 0);
}

TEST(Canvas, WordBreakEndsLinesOnlyAtBlanks)
{
    Sheet sheet(200, 80);
    TCanvas *c = sheet.canvas;
    TRect wide = Rect(0, 0, 200, 0);
    // One line's height, as returned with DT_WORDBREAK.
    const int line = DrawText(c, "1", wide, DT_CALCRECT | DT_WORDBREAK);
    // A word wider than the line is not split, at its punctuation or anywhere.
    for (const char *word : { "1,234,700.00", "abc/def-ghi(jkl)", "abcdefghijklmnopqrstuvwxyz" }) {
        // Narrower than every word, so a break at any character would give more than one line; the
        // measured width grows to the word's own, give or take a pixel.
        TRect narrow = Rect(0, 0, c->TextWidth("1,2"), 0);
        EXPECT_EQ(DrawText(c, word, narrow, DT_CALCRECT | DT_WORDBREAK), line) << word;
        EXPECT_NEAR(narrow.Width(), c->TextWidth(word), 1) << word;
    }
    TRect two = Rect(0, 0, c->TextWidth("uno dos"), 0);
    // "uno dos" fills the width, so "tres" goes to a second line.
    const int twoLines = DrawText(c, "uno dos tres", two, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_GT(twoLines, line);
    EXPECT_NEAR(two.Width(), c->TextWidth("uno dos"), 1) << "the blank at the break takes no room";
    TRect broken = Rect(0, 0, 200, 0);
    // CR LF counts as one break, giving the same two-line height as the wrapped text.
    EXPECT_EQ(DrawText(c, "uno\r\ndos", broken, DT_CALCRECT | DT_WORDBREAK), twoLines) << "a line break ends a line";
    // Drawn: the number stays on the first line, nothing below it.
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 200, 80));
    TRect cell = Rect(0, 0, c->TextWidth("1,2"), 80);
    DrawText(c, "1,234,700.00", cell, DT_WORDBREAK);
    int inkAbove = 0, inkBelow = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            if (sheet.At(x, y) != clWhite)
                ++(y < line ? inkAbove : inkBelow);
    EXPECT_GT(inkAbove, 0);
    EXPECT_EQ(inkBelow, 0);
}

TEST(Canvas, Frame3DDrawsTopLeftAndBottomRightColours)
{
    Sheet sheet(10, 10);
    TCanvas *c = sheet.canvas;
    c->Brush()->SetColor(clSilver);
    c->FillRect(Rect(0, 0, 10, 10));
    TRect rect = Rect(0, 0, 10, 10);
    // A frame 1 pixel wide shrinks the rectangle by one on every side, so (0, 0, 10, 10) becomes
    // (1, 1, 9, 9); the bottom-left corner (0, 9) takes the bottom-right colour.
    Frame3D(c, rect, clWhite, clGray, 1);
    EXPECT_EQ(rect, Rect(1, 1, 9, 9));
    EXPECT_EQ(sheet.At(0, 0), clWhite);
    EXPECT_EQ(sheet.At(0, 8), clWhite);
    EXPECT_EQ(sheet.At(9, 0), clGray);
    EXPECT_EQ(sheet.At(9, 9), clGray);
    EXPECT_EQ(sheet.At(0, 9), clGray);
    EXPECT_EQ(sheet.At(5, 5), clSilver);
}

TEST(Pictures, LoadSaveAndBadFiles)
{
    // Written under the build's binary directory, created if missing, so repeated runs overwrite
    // the same files.
    std::string dir = std::string(ORVEX_BINARY_DIR) + "/test-pictures";
    std::filesystem::create_directories(dir);
    TBitmap bitmap;
    bitmap.SetSize(8, 6);
    bitmap.Canvas()->Brush()->SetColor(clRed);
    bitmap.Canvas()->FillRect(Rect(0, 0, 8, 6));
    bitmap.SaveToFile(dir + "/red.png");
    // The same bitmap is saved under two extensions, and loading gives a TBitmap from the first
    // and a TIcon from the second.
    bitmap.SaveToFile(dir + "/red.ico");

    TPicture picture;
    picture.LoadFromFile(dir + "/red.png");
    ASSERT_NE(dynamic_cast<TBitmap *>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 8);
    EXPECT_EQ(picture.Height(), 6);
    picture.LoadFromFile(dir + "/red.ico");
    ASSERT_NE(dynamic_cast<TIcon *>(picture.Graphic()), nullptr);
    EXPECT_FALSE(picture.Graphic()->Empty());

    std::filesystem::path bad = dir + "/bad.png";
    FILE *file = fopen(bad.c_str(), "wb");
    fputs("not an image", file);
    fclose(file);
    // A file that is not an image, or one that does not exist, raises EInvalidGraphic, and the
    // picture keeps the icon it held.
    EXPECT_THROW(picture.LoadFromFile(bad.string()), EInvalidGraphic);
    EXPECT_NE(dynamic_cast<TIcon *>(picture.Graphic()), nullptr) << "a failed load keeps the old picture";
    EXPECT_THROW(picture.LoadFromFile(dir + "/missing.bmp"), EInvalidGraphic);
}
} // namespace

namespace
{

TEST(Canvas, DrawTextPaintsOnABitmapToo)
{
    Sheet sheet(40, 20);
    TCanvas *c = sheet.canvas;
    c->Brush()->SetColor(clWhite);
    c->FillRect(Rect(0, 0, 40, 20));
    c->Font()->SetColor(clBlack);
    TRect rect = Rect(0, 0, 40, 20);
    DrawText(c, "W", rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    int ink = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y)
            ink += (sheet.At(x, y) & 0xFF) < 0x60;
    EXPECT_GT(ink, 5);
    EXPECT_EQ(sheet.At(1, 1), clWhite) << "centred text leaves the corner alone";
}

} // namespace
