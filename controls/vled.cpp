// A vertical row of LED segments lit from the bottom up in proportion to a value between 0 and 1.
#include "vled.h"

#include <cmath>

#include "vcl/SysUtils.h"

using namespace vcl;

// Draws the LED column into a bitmap kept between paints, then copies it to the panel in one step.
// Setters store a value and request a repaint only if it changed; Paint derives the segments from
// the stored values.
int VerticalLEDsLit(int numLEDs, float progress) {
    if (numLEDs <= 0 || !(progress > 0.0f)) return 0;
    float product = static_cast<float>(numLEDs) * progress;
    // Rounding up lights a segment for the smallest positive progress; 5 segments at 0.5 give 2.5,
    // so 3.
    int lit = static_cast<int>(std::ceil(product));
    return lit > numLEDs ? numLEDs : lit;
}

float ClampLEDProgress(float progress) {
    if (progress >= 1.0f) return 1.0f;
    if (!(progress > 0.0f)) return 0.0f;
    return progress;
}

TKTR32VerticalLEDs::TKTR32VerticalLEDs(TComponent* owner) : TCustomPanel(owner) { SetCaption(""); }

void TKTR32VerticalLEDs::SetLEDOnColor(TColor v) {
    if (v == onColor_) return;
    onColor_ = v;
    Invalidate();
}

void TKTR32VerticalLEDs::SetLEDOffColor(TColor v) {
    if (v == offColor_) return;
    offColor_ = v;
    Invalidate();
}

void TKTR32VerticalLEDs::SetProgress(float v) {
    // Clamping first also keeps NaN out of the comparison, where it would never equal the stored
    // value.
    v = ClampLEDProgress(v);
    if (v == progress_) return;
    progress_ = v;
    Invalidate();
}

void TKTR32VerticalLEDs::SetNumLEDs(int v) {
    if (v == numLEDs_) return;
    numLEDs_ = v;
    Invalidate();
}

void TKTR32VerticalLEDs::Paint() {
    int w = ClientWidth(), h = ClientHeight();
    if (w <= 0 || h <= 0) return;
    if (!work_) work_ = std::make_unique<TBitmap>(w, h, pf24bit);
    if (work_->Width() != w || work_->Height() != h) work_->SetSize(w, h);
    TCanvas& c = work_->Canvas();
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    c.FillRect(RECT{0, 0, w + 1, h + 1});

    int n = numLEDs_;
    if (n > 0) {  // no segments to size without a count
        // With h = 108 and n = 5, seg is 20 and gap 2; segment 1 spans 85 to 103 and segment 5
        // starts at 5.
        int seg = static_cast<int>(Round((h - 8) / static_cast<double>(n)));
        int gap = static_cast<int>(Round(seg * 10 / 100.0));
        int lit = VerticalLEDsLit(n, progress_);
        for (int i = 1; i <= n; ++i) {
            c.Brush().SetColor(i <= lit ? onColor_ : offColor_);
            int top = h - 3 - i * seg;
            c.FillRect(RECT{2, top, w - 1, top + seg - gap});
        }
    }

    // A clear brush keeps the border rectangle from painting over the segments.
    c.Brush().SetStyle(bsClear);
    c.Pen().SetStyle(psSolid);
    c.Pen().SetWidth(1);
    c.Pen().SetColor(clBlack);
    c.Rectangle(0, 0, w, h);
    c.Pen().SetColor(clWhite);
    c.MoveTo(0, h - 1);
    c.LineTo(w - 1, h - 1);
    c.LineTo(w - 1, 0);
    c.Pen().SetColor(RGB(128, 128, 128));
    c.MoveTo(0, h - 2);
    c.LineTo(0, 0);
    c.LineTo(w, 0);
    TCanvas* canvas = Canvas();
    canvas->SetCopyMode(cmSrcCopy);
    canvas->Draw(0, 0, *work_);
}
