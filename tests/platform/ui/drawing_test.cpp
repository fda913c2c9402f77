/*
 * Checks drawing, and a few control messages, by reading back pixels and return values. A fixture
 * shows an empty 300 x 240 form before each test; tests place images, edits, lists, menus and
 * static text on it, or draw into bitmaps, and read what was painted through PixelOf or a canvas's
 * Pixels. PaintTwoColours supplies a small bitmap whose red and blue halves show where and how it
 * was drawn. The copy-mode test compares each raster operation with a per-channel formula, and the
 * masked-drawing check confirms that the transparent colour keeps the ground.
 */
#include "testform.h"

#include "platform/ui/extctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/imglist.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "platform/ui/testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace
{

class DrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh shown form; FormDeleter frees it, together with the controls it
        // owns, when the test ends.
        form.reset(new TForm(nullptr));
        form->SetBounds(0, 0, 300, 240);
        form->Show();
    }
    std::unique_ptr<TForm, FormDeleter> form;
};

// A 4 x 2 bitmap: red on the left half, blue on the right.
void PaintTwoColours(TBitmap &bitmap)
{
    bitmap.SetSize(4, 2);
    bitmap.Canvas()->Brush()->SetColor(clRed);
    // The rectangles exclude their right edge, so columns 0 and 1 are red and columns 2 and 3
    // blue.
    bitmap.Canvas()->FillRect(Rect(0, 0, 2, 2));
    bitmap.Canvas()->Brush()->SetColor(clBlue);
    bitmap.Canvas()->FillRect(Rect(2, 0, 4, 2));
}

TEST_F(DrawingTest, ImagesDrawAtTheCornerCentredOrStretched)
{
    TBitmap bitmap;
    PaintTwoColours(bitmap);
    auto *image = new TImage(form.get());
    image->SetParent(form.get());
    image->SetBounds(10, 10, 40, 20);
    image->Picture()->SetGraphic(&bitmap);
    // At the corner the bitmap's own pixels show: column 0 red, column 3 blue.
    EXPECT_EQ(PixelOf(image, 0, 0), clRed);
    EXPECT_EQ(PixelOf(image, 3, 1), clBlue);
    image->SetCenter(true);
    // Centred in 40 x 20, the 4 x 2 bitmap starts at ((40 - 4) / 2, (20 - 2) / 2) = (18, 9), so
    // column 18 is red and column 21 blue.
    EXPECT_EQ(PixelOf(image, 18, 9), clRed);
    EXPECT_EQ(PixelOf(image, 21, 10), clBlue);
    image->SetStretch(true);
    // Stretched, each bitmap column becomes 10 pixels wide, so x = 2 falls in red and x = 37 in
    // blue.
    EXPECT_EQ(PixelOf(image, 2, 2), clRed);
    EXPECT_EQ(PixelOf(image, 37, 17), clBlue);
    image->SetAutoSize(true);
    EXPECT_EQ(image->Width(), 4);
    EXPECT_EQ(image->Height(), 2);
}

TEST_F(DrawingTest, CanvasCopiesAndStretchesBitmaps)
{
    TBitmap source;
    PaintTwoColours(source);
    TBitmap target;
    target.SetSize(8, 4);
    // Drawn at (1, 1), red covers columns 1 and 2 and blue columns 3 and 4; (0, 0) keeps the new
    // bitmap's white.
    target.Canvas()->Draw(1, 1, &source);
    EXPECT_EQ(target.Canvas()->Pixels(1, 1), clRed);
    EXPECT_EQ(target.Canvas()->Pixels(4, 2), clBlue);
    EXPECT_EQ(target.Canvas()->Pixels(0, 0), clWhite);
    // From 4 x 2 to 8 x 4 each source pixel becomes 2 x 2, so x = 3 is still red and x = 4 blue.
    target.Canvas()->StretchDraw(Rect(0, 0, 8, 4), &source);
    EXPECT_EQ(target.Canvas()->Pixels(3, 3), clRed);
    EXPECT_EQ(target.Canvas()->Pixels(4, 0), clBlue);
    // Copies the source's blue right half into the target's corner.
    target.Canvas()->CopyRect(Rect(0, 0, 2, 2), source.Canvas(), Rect(2, 0, 4, 2));
    EXPECT_EQ(target.Canvas()->Pixels(0, 0), clBlue);
    EXPECT_EQ(target.Canvas()->Pixels(-1, 0), clNone) << "outside the bitmap there is no colour";
}

// Every operation that copies a picture applies the canvas's copy mode,
// channel by channel, to the picture and what was under it; a transparent
// bitmap and an image list's image go on through their masks.
TEST_F(DrawingTest, EveryCopyingOperationAppliesTheCopyMode)
{
    const TColor picture = RGB(0x30, 0x60, 0x95), ground = RGB(0x0F, 0xF0, 0x55);
    TBitmap source;
    source.SetSize(4, 4);
    source.Canvas()->Brush()->SetColor(picture);
    source.Canvas()->FillRect(Rect(0, 0, 4, 4));
    const struct {
        TCopyMode mode;
        // The reference result for one 8-bit channel, given source s and destination d.
        int (*op)(int s, int d);
    } modes[] = {
        { cmSrcCopy, [](int s, int) { return s; } },
        { cmSrcInvert, [](int s, int d) { return s ^ d; } },
        { cmSrcAnd, [](int s, int d) { return s & d; } },
        { cmSrcPaint, [](int s, int d) { return s | d; } },
        { cmNotSrcCopy, [](int s, int) { return ~s; } },
        { cmDstInvert, [](int, int d) { return ~d; } },
        { cmBlackness, [](int, int) { return 0; } },
        { cmWhiteness, [](int, int) { return 0xFF; } },
        { cmSrcErase, [](int s, int d) { return s & ~d; } },
        { cmNotSrcErase, [](int s, int d) { return ~(s | d); } },
        { cmMergePaint, [](int s, int d) { return ~s | d; } },
    };
    // Extracts one byte of a colour: shift 0 for red, 8 for green, 16 for blue, as RGB packs them.
    auto channel = [](TColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    // Each operation covers (3, 3) and leaves (1, 1) untouched: Draw and CopyRect fill 2 to 5,
    // StretchDraw 2 to 9.
    const std::pair<const char *, std::function<void(TCanvas *)>> operations[] = {
        { "Draw", [&](TCanvas *c) { c->Draw(2, 2, &source); } },
        { "StretchDraw", [&](TCanvas *c) { c->StretchDraw(Rect(2, 2, 10, 10), &source); } },
        { "CopyRect", [&](TCanvas *c) { c->CopyRect(Rect(2, 2, 6, 6), source.Canvas(), Rect(0, 0, 4, 4)); } },
    };
    for (const auto &[name, copy] : operations)
        for (const auto &m : modes) {
            TBitmap target;
            target.SetSize(12, 12);
            target.Canvas()->Brush()->SetColor(ground);
            target.Canvas()->FillRect(Rect(0, 0, 12, 12));
            target.Canvas()->SetCopyMode(m.mode);
            copy(target.Canvas());
            // The mask with 0xFF removes the high bits that ~ sets. For cmSrcInvert: red 0x30 ^
            // 0x0F = 0x3F, green 0x60 ^ 0xF0 = 0x90, blue 0x95 ^ 0x55 = 0xC0.
            const TColor expected = RGB(m.op(channel(picture, 0), channel(ground, 0)) & 0xFF,
                m.op(channel(picture, 8), channel(ground, 8)) & 0xFF,
                m.op(channel(picture, 16), channel(ground, 16)) & 0xFF);
            EXPECT_EQ(target.Canvas()->Pixels(3, 3), expected) << name << ", mode " << m.mode;
            EXPECT_EQ(target.Canvas()->Pixels(1, 1), ground) << name << ", mode " << m.mode << ": outside";
        }

    // Drawn through the mask: the transparent colour leaves the ground.
    TBitmap masked;
    // Columns 0 and 1 are lime, the transparent colour; columns 2 and 3 are red.
    masked.SetSize(4, 4);
    masked.Canvas()->Brush()->SetColor(clRed);
    masked.Canvas()->FillRect(Rect(0, 0, 4, 4));
    masked.Canvas()->Brush()->SetColor(clLime);
    masked.Canvas()->FillRect(Rect(0, 0, 2, 4));
    masked.SetTransparentColor(clLime);
    masked.SetTransparent(true);
    TImageList list(nullptr);
    list.SetWidth(4);
    list.SetHeight(4);
    list.Add(&masked);
    // Each is drawn at (2, 2) at its own size under cmSrcInvert; (5, 3) is source column 3, which
    // must show plain red rather than red inverted against the ground, and the canvas's copy mode
    // must be the same afterwards.
    for (const auto &[name, draw] : std::initializer_list<std::pair<const char *, std::function<void(TCanvas *)>>> {
             { "Draw", [&](TCanvas *c) { c->Draw(2, 2, &masked); } },
             { "StretchDraw", [&](TCanvas *c) { c->StretchDraw(Rect(2, 2, 6, 6), &masked); } },
             { "an image list", [&](TCanvas *c) { list.Draw(c, 2, 2, 0); } } }) {
        TBitmap target;
        target.SetSize(12, 12);
        target.Canvas()->Brush()->SetColor(ground);
        target.Canvas()->FillRect(Rect(0, 0, 12, 12));
        target.Canvas()->SetCopyMode(cmSrcInvert);
        draw(target.Canvas());
        EXPECT_EQ(target.Canvas()->Pixels(5, 3), clRed) << name;
        EXPECT_EQ(target.Canvas()->CopyMode(), cmSrcInvert) << name;
    }
}

TEST_F(DrawingTest, EditFormattingRectangleMovesTheText)
{
    auto *edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 100, 24);
    // With no border, the edit's client coordinates start at its text area.
    edit->SetBorderStyle(bsNone);
    TRect rect;
    edit->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(rect.Left, 0);
    TRect inset = Rect(20, 1, 99, 25);
    // EM_SETRECTNP sets the formatting rectangle without repainting; the SetText that follows
    // paints the text inside it.
    edit->Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&inset));
    edit->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(rect.Left, 20);
    EXPECT_EQ(rect.Right, 99);
    edit->SetText("8");
    int firstInk = -1;
    // Finds the first column with a dark red byte; it must not lie left of the inset's left edge
    // of 20.
    for (int x = 0; x < 100 && firstInk < 0; ++x)
        for (int y = 0; y < 24; ++y)
            if ((ColorToRGB(PixelOf(edit, x, y)) & 0xFF) < 0x60) {
                firstInk = x;
                break;
            }
    EXPECT_GE(firstInk, 20);
}

TEST_F(DrawingTest, ListBoxInsertAndItemRectMessages)
{
    auto *list = new TListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(0, 0, 100, 100);
    std::string a = "a", b = "b";
    EXPECT_EQ(
        list->Perform(LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(a.c_str())), 0);
    EXPECT_EQ(list->Perform(LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(b.c_str())), 0);
    EXPECT_EQ(list->Items()->Strings(0), "b");
    // Index 5 is past the two items, so the insert fails.
    EXPECT_EQ(list->Perform(LB_INSERTSTRING, 5, reinterpret_cast<LPARAM>(a.c_str())), LB_ERR);
    TRect rect;
    // Returns 0 on success; item 1 starts one item height down, and item 2 does not exist.
    EXPECT_EQ(list->Perform(LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rect)), 0);
    EXPECT_EQ(rect.Top, list->ItemHeight());
    EXPECT_EQ(list->Perform(LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rect)), LB_ERR);
    EXPECT_EQ(list->ItemAtPos(Point(5, rect.Top + 1), true), 1);
    // With the second argument true, a point below the last item gives -1; with false it gives 2,
    // the index after the last item.
    EXPECT_EQ(list->ItemAtPos(Point(5, 90), true), -1);
    EXPECT_EQ(list->ItemAtPos(Point(5, 90), false), 2);
}

TEST_F(DrawingTest, RadioMenuItemsCheckOneOfTheirGroup)
{
    auto *menu = new TPopupMenu(form.get());
    std::vector<TMenuItem *> items;
    for (int i = 0; i < 3; ++i) {
        auto *item = new TMenuItem(form.get());
        item->SetRadioItem(true);
        // Items 0 and 1 share group 1; item 2 is alone in group 2.
        item->SetGroupIndex(i < 2 ? 1 : 2);
        menu->Items()->Add(item);
        items.push_back(item);
    }
    items[2]->SetChecked(true);
    items[0]->SetChecked(true);
    // Checking item 1 unchecks item 0 in the same group, while item 2's check stays.
    items[1]->SetChecked(true);
    EXPECT_FALSE(items[0]->Checked());
    EXPECT_TRUE(items[1]->Checked());
    EXPECT_TRUE(items[2]->Checked()) << "another group is not touched";
}

TEST_F(DrawingTest, ShortcutTextRoundTrips)
{
    for (TShortCut shortCut : { ShortCut('C', false, true, false), ShortCut(VK_INSERT, true, false, false),
             ShortCut(VK_F1, false, false, false), ShortCut(VK_DELETE, false, true, true) })
        EXPECT_EQ(TextToShortCut(ShortCutToText(shortCut)), shortCut) << ShortCutToText(shortCut);
    EXPECT_EQ(TextToShortCut("Nonsense+Q+"), 0);
}

TEST_F(DrawingTest, StaticTextFitsItsCaption)
{
    auto *text = new TStaticText(form.get());
    text->SetParent(form.get());
    text->SetCaption("Derechos reservados");
    TCanvas canvas;
    canvas.SetFont(text->Font());
    // The control sizes itself to its caption's width in its own font; the sunken border adds 4
    // pixels.
    EXPECT_EQ(text->Width(), canvas.TextWidth("Derechos reservados"));
    text->SetBorderStyle(sbsSunken);
    text->SetCaption("Otro");
    EXPECT_EQ(text->Width(), canvas.TextWidth("Otro") + 4);
}

TEST_F(DrawingTest, PositiveFontHeightIncludesTheLeading)
{
    TFont font;
    font.SetHeight(16);
    TCanvas canvas;
    canvas.SetFont(&font);
    int cell = canvas.TextHeight("Ag");
    // A positive height of 16 must give a cell of 15 to 17 pixels, allowing one pixel of rounding
    // either way.
    EXPECT_GE(cell, 15);
    EXPECT_LE(cell, 17);
}

} // namespace
