// Vertical level bars filled from a gradient picture in proportion to integer values, with a decay
// step and a peak-hold line.
#include "EQMeter.h"

#include <algorithm>
#include <exception>

#include "vcl/Dialogs.h"

using namespace vcl;

// Draws vertical bars from values_ and peak lines from peaks_, which hold one entry per bar.
// SetBarCount sizes both, SetValue stores a level, and each Decay call lowers the levels and lets
// the peaks sink more slowly. Relayout turns size and range into margin_ and scale_, which Paint
// uses to compose the picture in back_ before one copy to the screen. Set bar count and range
// before the values, since SetValue drops unknown bars and clamps to the range.
int EQMeterMargin(int width, int barCount, int barWidth, int separation) {
    if (barCount <= 1) return 1;
    // Width 100 with 4 bars of 20 and gaps of 4 gives (100 - 12 - 80) / 2 + 1 = 5; bars too wide
    // to fit start at 1.
    int margin = (width - (barCount - 1) * separation - barCount * barWidth) / 2 + 1;
    return margin > 0 ? margin : 1;
}

TEQMeter::TEQMeter(TComponent* owner) : TCustomControl(owner) {
    HINSTANCE module = GetModuleHandleA(nullptr);
    // A missing gradient leaves its picture empty; the meter then draws without it.
    try {
        background_.LoadFromResourceName(module, "BG");
    } catch (const std::exception&) {
    }
    try {
        foreground_.LoadFromResourceName(module, "FG");
    } catch (const std::exception&) {
    }
}

TEQMeter::~TEQMeter() = default;

void TEQMeter::SetValue(int index, int value) {
    if (index < 0 || index > barCount_ - 1) return;
    value = std::max(min_, std::min(value, max_));
    size_t i = static_cast<size_t>(index);
    if (values_[i] == value) return;
    values_[i] = value;
    // Other values leave the peak alone until the next Decay.
    if (value == 0) peaks_[i] = 0;
    Repaint();
}

int TEQMeter::GetValue(int index) const {
    if (index < 0 || index > barCount_ - 1) return -1;
    return values_[static_cast<size_t>(index)];
}

int TEQMeter::GetPeak(int index) const {
    if (index < 0 || index > barCount_ - 1) return -1;
    return peaks_[static_cast<size_t>(index)];
}

void TEQMeter::Decay() {
    for (size_t i = 0; i < values_.size(); ++i) {
        int& v = values_[i];
        int& p = peaks_[i];
        // With min_ 0, 10 becomes 5, and 4 becomes -1, which is then lifted to 0; 3 stays as it
        // is.
        if (min_ < v - 3) v -= 5;
        if (v < min_) v = min_;
        // The peak loses 1 a call but never lies below its bar: value 45 turns peak 48 into 47 and
        // peak 20 into 45.
        p = std::max(v, p - 1);
        if (p < min_) p = min_;
    }
    Repaint();
}

void TEQMeter::SetBarCount(int v) {
    if (v <= 0) {
        ShowMessageBox(HandleAllocated() ? Handle() : nullptr, "Invalid property", "", MB_ICONINFORMATION);
        return;
    }
    barCount_ = v;
    // Levels and peaks start again at 0. The margin is not worked out here, so set width or
    // separation afterwards.
    values_.assign(static_cast<size_t>(v), 0);
    peaks_.assign(static_cast<size_t>(v), 0);
}

void TEQMeter::SetBarWidth(int v) {
    if (v > 0) barWidth_ = v;
    Relayout();
    Repaint();
}

void TEQMeter::SetSeparation(int v) {
    if (v > 0) separation_ = v;
    Relayout();
    Repaint();
}

void TEQMeter::SetShowBackground(bool v) {
    showBackground_ = v;
    Relayout();
    Repaint();
}

void TEQMeter::SetBgColor(TColor v) {
    bgColor_ = v;
    Relayout();
    Repaint();
}

void TEQMeter::SetMin(int v) {
    min_ = v;
    Relayout();
}

void TEQMeter::SetMax(int v) {
    max_ = v;
    Relayout();
}

void TEQMeter::Loaded() {
    margin_ = 0;
    scale_ = 0;
    prepared_ = false;
    Repaint();
}

void TEQMeter::SetBounds(int left, int top, int width, int height) {
    // Compared before the base call changes the size. Without a window the layout is done here;
    // otherwise it is left to Resize.
    bool sized = width != Width() || height != Height();
    TCustomControl::SetBounds(left, top, width, height);
    if (sized && !HandleAllocated()) Relayout();
}

void TEQMeter::Resize() {
    TCustomControl::Resize();
    Relayout();
}

void TEQMeter::Relayout() {
    // Pixels per unit inside the frame: height 102 and a range of 0 to 50 give 2.0. An empty range
    // would divide by zero, so the former scale stays.
    if (min_ < max_) scale_ = (Height() - 2) / static_cast<double>(max_ - min_);
    margin_ = EQMeterMargin(Width(), barCount_, barWidth_, separation_);
}

void TEQMeter::Paint() {
    if (barCount_ < 1) return;
    int w = ClientWidth(), h = ClientHeight();
    if (w <= 0 || h <= 0) return;
    back_.SetSize(w, h);
    back_.SetTransparent(false);
    TCanvas& c = back_.Canvas();
    c.SetCopyMode(cmSrcCopy);
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(clBlack);
    c.FrameRect(RECT{0, 0, w, h});
    RECT inside{1, 1, w - 1, h - 1};
    if (showBackground_) {
        c.StretchDraw(inside, background_);
    } else {
        c.Brush().SetColor(bgColor_);
        c.FillRect(inside);
    }

    if (!prepared_ && barWidth_ > 0 && h > 1) {
        // Stretched once to full height and kept until Loaded clears prepared_.
        bar_.SetSize(barWidth_, h - 1);
        bar_.Canvas().SetCopyMode(cmSrcCopy);
        bar_.Canvas().StretchDraw(RECT{0, 1, barWidth_, h - 1}, foreground_);
        prepared_ = true;
    }

    if (prepared_) {
        for (int i = 0; i < barCount_; ++i) {
            int left = i * (barWidth_ + separation_) + margin_;
            // Value 30 at scale 2.0 in height 102 gives 60 rows from top 41. The same rows are
            // taken from bar_, so a given height has the same colour in each bar.
            int barHeight = static_cast<int>(values_[static_cast<size_t>(i)] * scale_);
            int top = h - barHeight - 1;
            if (barHeight > 0)
                c.CopyRect(RECT{left, top, left + barWidth_ - 2, h - 1}, bar_.Canvas(), RECT{0, top, bar_.Width(), h - 1});
            int peak = peaks_[static_cast<size_t>(i)];
            if (showHistory_ && min_ < peak) {
                // Same formula as top, so a peak equal to the value lies on the bar's first row.
                int y = h - static_cast<int>(peak * scale_) - 1;
                c.Pen().SetStyle(psSolid);
                c.Pen().SetWidth(1);
                c.Pen().SetMode(pmCopy);
                c.Pen().SetColor(RGB(255, 255, 0));
                c.MoveTo(left, y);
                c.LineTo(left + barWidth_ - 2, y);
            }
        }
    }
    TCanvas* canvas = Canvas();
    canvas->SetCopyMode(cmSrcCopy);
    canvas->Draw(0, 0, back_);
}
