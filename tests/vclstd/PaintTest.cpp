// Painted controls drawn into a bitmap and read back pixel by pixel: labels, panels, images, shapes.
#include <gtest/gtest.h>

#include <functional>

#include "Host.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

using namespace vcl;
using vclstd_test::Host;

namespace {

// Counts the pixels of one colour in a rectangle of the bitmap.
int CountColor(TBitmap& bitmap, const RECT& r, TColor color) {
    // Right and bottom are exclusive, as usual for a RECT: {0, 0, 30, 20} covers 30 * 20 = 600
    // pixels. The colour must match exactly, so smoothed edge pixels are not counted.
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (bitmap.Canvas().Pixels(x, y) == color) ++n;
    return n;
}

// The caller owns the returned bitmap; the tests hold it in a unique_ptr. Choosing a fill the
// control does not use makes unpainted pixels easy to count.
TBitmap* NewCanvas(int w, int h, TColor fill) {
    auto* bitmap = new TBitmap(w, h, pf32bit);
    bitmap->Canvas().Brush().SetColor(fill);
    bitmap->Canvas().FillRect(RECT{0, 0, w, h});
    return bitmap;
}

TEST(Label, PaintsCaptionInFontColourOverItsBackground) {
    Host host;
    auto* label = new TLabel(&host.Form());
    label->SetParent(&host.Form());
    // Without this the caption would resize the label, and it would no longer match the 80 by 20
    // bitmap.
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 80, 20);
    label->SetCaption("Kestrune");
    label->Font()->SetColor(clRed);
    label->SetColor(clBlue);

    std::unique_ptr<TBitmap> bitmap(NewCanvas(80, 20, clWhite));
    label->PaintTo(bitmap->Canvas().Handle());
    RECT all{0, 0, 80, 20};
    EXPECT_GT(CountColor(*bitmap, all, clRed), 10);
    // The bitmap has 80 * 20 = 1600 pixels, so more than half must be pure blue. No white may
    // remain, which shows that the whole area was covered.
    EXPECT_GT(CountColor(*bitmap, all, clBlue), 800);  // filled with its colour
    EXPECT_EQ(CountColor(*bitmap, all, clWhite), 0);

    // Transparent: the background stays as the parent painted it.
    label->SetTransparent(true);
    // A fresh bitmap is needed, or the blue from the first painting would still be there.
    bitmap.reset(NewCanvas(80, 20, clWhite));
    label->PaintTo(bitmap->Canvas().Handle());
    EXPECT_GT(CountColor(*bitmap, all, clRed), 10);
    EXPECT_EQ(CountColor(*bitmap, all, clBlue), 0);
    EXPECT_GT(CountColor(*bitmap, all, clWhite), 800);
}

TEST(Label, AlignmentPlacesTheText) {
    Host host;
    auto* label = new TLabel(&host.Form());
    label->SetParent(&host.Form());
    label->SetAutoSize(false);
    label->SetTransparent(true);
    label->SetBounds(0, 0, 200, 20);
    label->SetCaption("III");
    label->Font()->SetColor(clBlack);
    // Returns the ink found in the leftmost and the rightmost 30 columns. Each strip holds 30 * 20
    // = 600 pixels, so 600 minus the white ones is the ink.
    auto inkColumns = [&](TAlignment a) {
        label->SetAlignment(a);
        std::unique_ptr<TBitmap> bitmap(NewCanvas(200, 20, clWhite));
        label->PaintTo(bitmap->Canvas().Handle());
        // Text may be smoothed: ink is anything not the white background.
        return std::make_pair(600 - CountColor(*bitmap, RECT{0, 0, 30, 20}, clWhite),
                              600 - CountColor(*bitmap, RECT{170, 0, 200, 20}, clWhite));
    };
    auto left = inkColumns(taLeftJustify);
    EXPECT_GT(left.first, 0);
    EXPECT_EQ(left.second, 0);
    auto right = inkColumns(taRightJustify);
    EXPECT_EQ(right.first, 0);
    EXPECT_GT(right.second, 0);
}

TEST(Label, AutoSizeFollowsTheCaption) {
    Host host;
    auto* label = new TLabel(&host.Form());
    label->SetParent(&host.Form());
    label->SetCaption("x");
    int narrow = label->Width();
    label->SetCaption("a much longer caption");
    EXPECT_GT(label->Width(), narrow);
    EXPECT_GT(label->Height(), 0);
    // A font change alone has to resize the label, without a new caption. At 96 dots per inch 24
    // points are 32 pixels, well above the 20 asked for.
    label->Font()->SetSize(24);
    EXPECT_GT(label->Height(), 20);
}

TEST(Panel, CaptionAndColourArePainted) {
    Host host;
    auto* panel = host.Add(new TPanel(&host.Form()));
    panel->SetBounds(0, 0, 90, 22);
    // Without a bevel no edge colours mix into the counts below.
    panel->SetBevelOuter(bvNone);
    panel->SetColor(clBlack);
    panel->Font()->SetColor(clWhite);
    panel->SetCaption("000:00:000");
    EXPECT_EQ(panel->Caption(), "000:00:000");
    std::unique_ptr<TBitmap> bitmap(NewCanvas(90, 22, clRed));
    // WM_PRINTCLIENT makes the window paint its client area into the given DC, so the hidden form
    // need not be shown. Red left over would mark a spot the panel missed; 900 is a little under
    // half of the 90 * 22 = 1980 pixels.
    SendMessageA(panel->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(bitmap->Canvas().Handle()),
                 PRF_CLIENT);
    RECT all{0, 0, 90, 22};
    EXPECT_EQ(CountColor(*bitmap, all, clRed), 0);
    EXPECT_GT(CountColor(*bitmap, all, clBlack), 900);
    EXPECT_GT(CountColor(*bitmap, all, clWhite), 10);
}

TEST(Image, DrawsItsPictureStretchedOrAtTheCorner) {
    Host host;
    auto* image = new TImage(&host.Form());
    image->SetParent(&host.Form());
    image->SetBounds(0, 0, 40, 40);
    // This is a reference to the image's own bitmap, so drawing on it changes the picture without
    // assigning it back.
    TBitmap& picture = image->Picture().Bitmap();
    picture.SetSize(10, 10);
    picture.Canvas().Brush().SetColor(clLime);
    picture.Canvas().FillRect(RECT{0, 0, 10, 10});

    std::unique_ptr<TBitmap> bitmap(NewCanvas(40, 40, clWhite));
    image->PaintTo(bitmap->Canvas().Handle());
    // Unstretched, the picture keeps its 10 * 10 = 100 pixels. Stretched below, it fills all 40 *
    // 40 = 1600.
    EXPECT_EQ(CountColor(*bitmap, RECT{0, 0, 40, 40}, clLime), 100);

    image->SetStretch(true);
    bitmap.reset(NewCanvas(40, 40, clWhite));
    image->PaintTo(bitmap->Canvas().Handle());
    EXPECT_EQ(CountColor(*bitmap, RECT{0, 0, 40, 40}, clLime), 1600);

    image->SetStretch(false);
    image->SetCenter(true);
    // Centring leaves (40 - 10) / 2 = 15 pixels on each side.
    EXPECT_EQ(image->DestRect().left, 15);
    EXPECT_EQ(image->DestRect().top, 15);
}

TEST(Shape, BrushColourFillsIt) {
    Host host;
    auto* shape = new TShape(&host.Form());
    shape->SetParent(&host.Form());
    shape->SetBounds(0, 0, 20, 20);
    shape->Brush().SetColor(clRed);
    shape->Pen().SetColor(clBlack);
    std::unique_ptr<TBitmap> bitmap(NewCanvas(20, 20, clWhite));
    shape->PaintTo(bitmap->Canvas().Handle());
    // The middle of the shape shows the brush, and column 0 shows the pen that draws its outline.
    // No shape kind is set, so the test relies on the default one reaching the left edge at row
    // 10.
    EXPECT_EQ(bitmap->Canvas().Pixels(10, 10), clRed);
    EXPECT_EQ(bitmap->Canvas().Pixels(0, 10), clBlack);
}

}  // namespace
