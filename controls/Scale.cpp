// The time ruler: step choice, tick placement and labels, drawn through a list of marks.
#include "controls/Scale.h"

#include <algorithm>
#include <cmath>

using namespace vcl;

namespace {

// A count from a product or quotient in floating point, taken as the limit from there on.
uint64_t LimitedCount(double v) {
    // Written as a negated test so that NaN, zero and negative values all give 0; casting NaN or a
    // negative number to an unsigned type would be undefined.
    if (!(v > 0)) return 0;
    // The comparison comes before the cast because a double too large for 64 bits cannot be
    // converted. The limit, 2^53, is exact as a double.
    return v >= static_cast<double>(kScaleValueLimit) ? kScaleValueLimit : static_cast<uint64_t>(v);
}

// A drawing position; the ticks of a step far beyond the ruler lie far off its canvas.
int CanvasX(int64_t x) { return static_cast<int>(std::clamp<int64_t>(x, -(1 << 30), 1 << 30)); }

}  // namespace

// Rounds down in the largest unit that fits, then to fives of that unit once above five: 420000 ms
// is 7 minutes and gives 300000, 12345 gives 12000 and then 10000, 250 gives 200, 72 gives 70.
// Values up to 10 pass unchanged, so 0 stays 0 and Layout can test for it.
uint64_t RoundStep(uint64_t ms) {
    if (ms >= 60000) {
        uint64_t m = ms / 60000 * 60000;
        return m > 300000 ? m / 300000 * 300000 : m;
    }
    if (ms >= 1000) {
        uint64_t s = ms / 1000 * 1000;
        return s > 5000 ? s / 5000 * 5000 : s;
    }
    if (ms > 100) return ms / 100 * 100;
    if (ms > 10) return ms / 10 * 10;
    return ms;
}

// Example: 83456 ms gives "01:23:456". The padding only ever adds zeros, so a longer minute count
// is not cut.
std::string ScaleTimeLabel(uint64_t ms) {
    auto pad = [](uint64_t v, size_t width) {
        std::string s = std::to_string(v);
        if (s.size() < width) s.insert(0, width - s.size(), '0');
        return s;
    };
    return pad(ms / 60000, 2) + ":" + pad(ms % 60000 / 1000, 2) + ":" + pad(ms % 1000, 3);
}

// The starting format is 16-bit stereo: 2 channels of 2 bytes make a 4-byte frame, and 44100
// frames of 4 bytes make 176400 bytes a second. The time conversions therefore work before
// SetWaveFormat is called.
TKTR32Scale::TKTR32Scale(TComponent* owner) : TGraphicControl(owner) {
    SetColor(clBlack);
    FWaveFormat.wFormatTag = WAVE_FORMAT_PCM;
    FWaveFormat.nChannels = 2;
    FWaveFormat.nSamplesPerSec = 44100;
    FWaveFormat.nAvgBytesPerSec = 176400;
    FWaveFormat.nBlockAlign = 4;
    FWaveFormat.wBitsPerSample = 16;
    FWaveFormat.cbSize = 0;
    SetBounds(Left(), Top(), 500, 20);
}

TKTR32Scale::~TKTR32Scale() = default;

// Like the setters below, it only stores the value and invalidates, because Layout is worked out
// afresh at each paint; an unchanged value costs no repaint.
void TKTR32Scale::SetGapInPixels(int32_t v) {
    if (v == FGapInPixels) return;
    FGapInPixels = v;
    Invalidate();
}

void TKTR32Scale::SetZoomLevel(uint32_t v) {
    if (v == FZoomLevel) return;
    FZoomLevel = v;
    Invalidate();
}

void TKTR32Scale::SetLeftSamplePos(uint32_t v) {
    if (v == FLeftSamplePos) return;
    FLeftSamplePos = v;
    Invalidate();
}

void TKTR32Scale::SetFormat(TFormat v) {
    if (v == FFormat) return;
    FFormat = v;
    Invalidate();
}

void TKTR32Scale::SetShowSmallDivisons(bool v) {
    if (v == FShowSmallDivisons) return;
    FShowSmallDivisons = v;
    Invalidate();
}

void TKTR32Scale::SetNumSmallDivisons(int32_t v) {
    if (v == FNumSmallDivisons) return;
    FNumSmallDivisons = v;
    Invalidate();
}

void TKTR32Scale::SetIsDataAvailable(bool v) {
    if (v == FIsDataAvailable) return;
    FIsDataAvailable = v;
    Invalidate();
}

void TKTR32Scale::SetWaveFormat(const WAVEFORMATEX& format) {
    FWaveFormat = format;
    Invalidate();
}

int64_t TKTR32Scale::FrameAt(int64_t px) const { return px * FZoomLevel + FLeftSamplePos; }

// The zoom level is frames per pixel. The subtraction is unsigned, so each side of the left edge
// has its own branch, and both truncate towards zero: with zoom 100 and left position 1000, frame
// 1250 is pixel 2, 750 is -2 and 950 is 0.
int64_t TKTR32Scale::PixelOfFrame(uint64_t s) const {
    if (FZoomLevel == 0) return 0;
    s = std::min(s, kScaleValueLimit);
    if (s >= FLeftSamplePos) return static_cast<int64_t>((s - FLeftSamplePos) / FZoomLevel);
    return -static_cast<int64_t>((FLeftSamplePos - s) / FZoomLevel);
}

uint64_t TKTR32Scale::MsToFrames(uint64_t ms) const {
    if (FWaveFormat.nSamplesPerSec == 0 || FWaveFormat.wBitsPerSample == 0 || FWaveFormat.nChannels == 0) return 0;
    return LimitedCount(std::nearbyint(static_cast<double>(ms) * (FWaveFormat.nSamplesPerSec / 1000.0)));
}

// Truncates where MsToFrames rounds, so a round trip can lose a millisecond. An incomplete format
// gives 0, which Layout turns into a bare origin mark.
uint64_t TKTR32Scale::FramesToMs(uint64_t frames) const {
    if (FWaveFormat.nSamplesPerSec == 0 || FWaveFormat.wBitsPerSample == 0 || FWaveFormat.nChannels == 0) return 0;
    return LimitedCount(static_cast<double>(frames) / FWaveFormat.nSamplesPerSec * 1000.0);
}

int64_t TKTR32Scale::PixelOf(uint64_t value) const {
    return FFormat == Time ? PixelOfFrame(MsToFrames(value)) : PixelOfFrame(value);
}

std::vector<TScaleMark> TKTR32Scale::Layout(const std::function<int(const std::string&)>& textWidth) const {
    std::vector<TScaleMark> marks;
    const int width = Width();
    auto line = [&](int64_t x1, int y1, int64_t x2, int y2) {
        marks.push_back({TScaleMark::Line, CanvasX(x1), y1, CanvasX(x2), y2, {}});
    };
    auto text = [&](int64_t x, int y, const std::string& s) {
        marks.push_back({TScaleMark::Text, CanvasX(x), y, CanvasX(x), y, s});
    };
    auto origin = [&]() {
        line(0, 2, 0, 10);
        text(4, 4, FFormat == Time ? "00:00:000" : "0");
    };
    line(0, 2, width, 2);
    if (!FIsDataAvailable) {
        origin();
        return marks;
    }
    // A gap of 0 or less must not reach the cast, where a negative one would become huge. With gap
    // 100 and zoom 32 the span is 3200 frames, at 44100 Hz 72 ms, which RoundStep makes 70.
    const uint64_t span =
        FGapInPixels > 0 ? std::min(static_cast<uint64_t>(FGapInPixels) * FZoomLevel, kScaleValueLimit) : 0;
    uint64_t step;
    std::string probe;
    if (FFormat == Time) {
        step = RoundStep(FramesToMs(span));
        probe = "00:00:000";
    } else {
        step = span;
        probe = std::to_string(step);
    }
    // A zero step would divide by zero below.
    if (step == 0) {
        origin();
        return marks;
    }
    // Ticks must be more than 1.75 label widths apart, or the step is doubled, once. At 70 ms,
    // zoom 32 and 44100 Hz they are 96 pixels apart: a 50-pixel label needs 87 and keeps the step,
    // a 60-pixel one needs 105 and gets 140 ms.
    const int probeWidth = textWidth(probe);
    if (probeWidth + probeWidth * 75 / 100 >= PixelOf(2 * step) - PixelOf(step)) step = 2 * step;

    uint64_t f = 0;
    int64_t d = 0;
    if (FLeftSamplePos != 0) {
        const int64_t ps = PixelOf(step);
        if (ps > 0) {
            f = step;
        } else if (ps < 0) {
            // Starts one step before the last multiple at or left of the edge. For left frame
            // 100000 and step 3200 that multiple is 99200, so f becomes 96000 and d -125 at zoom
            // 32.
            const uint64_t atZero = FFormat == Time ? FramesToMs(FLeftSamplePos) : FLeftSamplePos;
            f = atZero / step * step;
            f = f >= step ? f - step : 0;
        }
        d = PixelOf(f);
    }
    while (d < width) {
        const uint64_t g = f + step;
        int64_t h = PixelOf(g);
        // A step narrower than a pixel would never move on.
        if (h <= d) h = d + 1;
        if (FShowSmallDivisons) {
            // Whole pixels between small ticks: an interval of 96 with 10 divisions gives 9, so
            // ticks at 0 to 81. The tick at h belongs to the next interval.
            const int64_t l = FNumSmallDivisons > 0 ? (h - d) / FNumSmallDivisons : 0;
            if (l <= 0) {
                line(d, 2, d, 5);
            } else {
                for (int64_t m = d; m <= h - l; m += l) line(m, 2, m, 5);
            }
        }
        // An interval ending at or left of the edge gets no label. One whose label would not fit
        // before the right edge loses its long tick too.
        if (h > 0) {
            const std::string label = FFormat == Time ? ScaleTimeLabel(f) : std::to_string(FrameAt(d));
            if (textWidth(label) <= width - d) {
                line(d, 2, d, 10);
                text(d + 4, 4, label);
            }
        }
        d = h;
        f = g;
    }
    return marks;
}

// The clear brush keeps TextOut from filling a box behind each label. The font is set before
// Layout runs, since Layout measures with this canvas.
void TKTR32Scale::Paint() {
    TCanvas* canvas = Canvas();
    if (!canvas) return;
    canvas->Brush().SetStyle(bsClear);
    canvas->SetFont(*Font());
    canvas->Pen().SetColor(Color());
    for (const TScaleMark& m : Layout([canvas](const std::string& s) { return canvas->TextWidth(s); })) {
        if (m.kind == TScaleMark::Line) {
            canvas->MoveTo(m.x1, m.y1);
            canvas->LineTo(m.x2, m.y2);
        } else {
            canvas->TextOut(m.x1, m.y1, m.text);
        }
    }
}

void TKTR32Scale::Resize() {
    TGraphicControl::Resize();
    Repaint();
}
