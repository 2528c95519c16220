// The waveform view's rendering and painting: columns drawn from the peak cache or from the samples
// into two back bitmaps (the wave and the selection), and those bitmaps painted onto the control.
#include "controls/Waveform.h"

#include "controls/WaveformInternal.h"
#include "services/Util.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace vcl;
using namespace wavedisplay;

// Turns cached peaks or file samples into one vertical stroke per pixel column and shows the
// result. Render fits zoom and position to the sound, has DrawFromPeaks or DrawFromSamples fill
// FPoints, draws those points in two colour schemes into the wave and selection bitmaps, and
// paints the view. The two fillers also set FLeftSamplePos, FRightSamplePos and FZoomLevel, which
// later painting relies on. PaintView normally copies finished bitmaps and asks for a new zoom
// only when the client size has changed. FPaintCanvas ties nested drawing to the canvas being
// painted.
void PeakSpanExtremes(const TPeak* p, size_t n, int& mn, int& mx) {
    // Seeding from the first entry needs n to be at least 1; an empty span must be kept out by the
    // caller.
    mn = p[0].Min;
    mx = p[0].Max;
    size_t i = 1;
#if defined(__SSE2__)
    // Four entries a vector: minima in the even lanes, maxima in the odd ones.
    if (n >= 8) {
        // Both accumulators start as entries 0 to 3 whole, so the odd lanes of low and the even
        // lanes of high hold values that are never read back.
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), high = low;
        // Stops at the last full group of four and leaves i on the first entry not yet seen: with
        // n = 11 the vectors cover 0 to 7 and the scalar loop takes 8, 9 and 10.
        for (i = 4; i + 4 <= n; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            low = _mm_min_epi16(low, v);
            high = _mm_max_epi16(high, v);
        }
        alignas(16) int16_t lows[8], highs[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
        for (int lane = 0; lane < 8; lane += 2) {
            mn = std::min<int>(mn, lows[lane]);
            mx = std::max<int>(mx, highs[lane + 1]);
        }
    }
#endif
    for (; i < n; ++i) {
        mn = std::min<int>(mn, p[i].Min);
        mx = std::max<int>(mx, p[i].Max);
    }
}

// Rounds a zoom above one peak entry to the nearest whole number of entries, halves going up, so
// that a drawn column never needs part of an entry. Smaller zooms pass through unchanged, since
// they are drawn from samples.
uint32_t WaveDrawingZoom(uint32_t zoom) {
    if (zoom <= PeakFramesPerEntry) return zoom;
    uint32_t rest = zoom % PeakFramesPerEntry;
    uint64_t down = zoom - rest;
    // Worked out in 64 bits because rounding up near the top of the range would overflow 32 bits;
    // the cap below brings it back into range.
    uint64_t a = rest >= PeakFramesPerEntry / 2 ? down + PeakFramesPerEntry : down;
    return static_cast<uint32_t>(std::min<uint64_t>(a, 0xFFFFFFE0u));
}

// Lengthens a column by scale pixels at both ends, or shortens it when scale is negative. The
// values are offsets from the centre line, and a column with an end on zero is left as it is.
// Shortening stops at the centre: -10 and 8 with scale -9 become -1 and -1, and the second is then
// set to 0.
void ScaleColumnExtremes(int& yMin, int& yMax, int32_t scale) {
    if (yMin == 0 || yMax == 0 || scale == 0) return;
    yMin -= scale;
    yMax += scale;
    if (scale < 0) {
        if (yMin > 0) yMin = 0;
        if (yMax < 0) yMax = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Rendering

bool TKTR32WaveDisplay::BitmapsMatchClient() const {
    int cw = std::max(0, ClientWidth()), ch = std::max(0, ClientHeight());
    return FWaveBitmap->Width() == cw && FWaveBitmap->Height() == ch && FSelectionBitmap->Width() == cw &&
           FSelectionBitmap->Height() == ch;
}

void TKTR32WaveDisplay::ResizeBitmapsToClient() {
    int cw = std::max(0, ClientWidth()), ch = std::max(0, ClientHeight());
    FWaveBitmap->SetSize(cw, ch);
    FSelectionBitmap->SetSize(cw, ch);
}

// Clears only the wave bitmap; the selection bitmap is at most resized here. The text is left out
// when the waveform is hidden, because PaintView uses this same background for that case.
int32_t TKTR32WaveDisplay::DrawBackground() {
    try {
        if (!BitmapsMatchClient()) ResizeBitmapsToClient();
        TCanvas& c = FWaveBitmap->Canvas();
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(FBackGroundColor);
        c.FillRect(RECT{0, 0, FWaveBitmap->Width(), FWaveBitmap->Height()});
        if (!FHideWaveForm) {
            c.Font().SetSize(8);
            c.Font().SetColor(FWaveFormColor);
            c.TextOut(5, 5, FNoSamplePresentText);
        }
    } catch (...) {
        return wdeDrawingFailed;
    }
    return 0;
}

void TKTR32WaveDisplay::DrawCentreLines(TBitmap& bitmap) {
    // A format with no channels counts as one, which keeps the division below valid.
    const int channels = std::max<int>(1, FWaveFormat.nChannels);
    const int h = std::max(0, ClientHeight()) / channels;
    const int cw = std::max(0, ClientWidth());
    TCanvas& c = bitmap.Canvas();
    c.Pen().SetColor(FAxisColor);
    for (int ch = 1; ch <= channels; ++ch) {
        // Must agree with the centre used by the two point fillers. A client 200 high with two
        // channels has bands of 100 and lines at 50 and 150.
        int y = h * (ch - 1) + h / 2;
        c.MoveTo(0, y);
        c.LineTo(cw, y);
    }
}

// Returns 0 both after a drawing and when there is nothing to draw yet, such as during a scan.
// Left and Zoom are requests: both may be adjusted before use.
int32_t TKTR32WaveDisplay::Render(uint32_t Zoom, uint32_t Left) {
    const int cw = ClientWidth(), ch = ClientHeight();
    if (!HasFile() || cw <= 0 || ch <= 0 || FScanState.load() == scsScanning) return 0;
    if (!HasSamples()) {
        FCaretPanel->Hide();
        Invalidate();
        return 0;
    }
    if (FPeaks.empty() || FPeaks[0].empty()) return wdeNoPeaks;
    if (Zoom == 0) Zoom = 1;
    const uint32_t c = std::min(Zoom, MaxZoomLevel());
    // From here c is the zoom the view reports and a is the one the columns are computed at; they
    // differ only when c is not a whole number of peak entries.
    const uint32_t a = WaveDrawingZoom(c);
    const uint32_t d = static_cast<uint32_t>(std::min<uint64_t>(FTotalSamples, static_cast<uint64_t>(cw) * c));
    // Pulls the view back so that it ends on the last frame. With 1000 frames, 100 pixels and zoom
    // 5, d is 500 and a Left of 800 becomes 500.
    if (Left > FTotalSamples || static_cast<uint64_t>(Left) + d > FTotalSamples) Left = FTotalSamples - d;
    int32_t code = c >= PeakFramesPerEntry ? DrawFromPeaks(c, a, Left) : DrawFromSamples(c, Left);
    if (code != 0) {
        FPoints.clear();
        StoreError(code);
        return code;
    }
    try {
        // As many columns as it takes to cover the same frames at zoom a. If a is four fifths of
        // c, a 600-pixel client needs 750 columns, which are then squeezed into 600. DrawFromPeaks
        // computes the same width, and the two must stay equal.
        const int w = static_cast<int>(static_cast<uint64_t>(cw) * c / a);
        // The back bitmaps keep the client's size from render to render; a drawing of another width
        // is made on one scratch bitmap, kept as well, and stretched onto them.
        FWaveBitmap->SetSize(cw, ch);
        FSelectionBitmap->SetSize(cw, ch);
        if (w != cw) {
            if (!FWideBitmap) FWideBitmap = std::make_unique<TBitmap>();
            FWideBitmap->SetSize(w, ch);
        }
        FCaretPanel->SetHeight(ch);
        auto draw = [&](TBitmap& bitmap, TColor back, TColor pen) {
            TBitmap& target = w != cw ? *FWideBitmap : bitmap;
            TCanvas& cv = target.Canvas();
            cv.Brush().SetStyle(bsSolid);
            cv.Brush().SetColor(back);
            cv.FillRect(RECT{0, 0, w, ch});
            cv.Pen().SetColor(pen);
            for (const auto& points : FPoints)
                if (!points.empty()) cv.Polyline(points);
            if (w != cw) bitmap.Canvas().StretchDraw(RECT{0, 0, cw, ch}, *FWideBitmap);
        };
        draw(*FWaveBitmap, FBackGroundColor, FWaveFormColor);
        draw(*FSelectionBitmap, FSelectionBackGroundColor, FSelectionWaveFormColor);
        // Drawn after any stretching, so the lines stay one client row each and lie on top of the
        // wave.
        DrawCentreLines(*FWaveBitmap);
        DrawCentreLines(*FSelectionBitmap);
    } catch (...) {
        FPoints.clear();
        StoreError(wdeDrawingFailed);
        return wdeDrawingFailed;
    }
    FPoints.clear();
    // Paints at once instead of waiting for a paint message. The bitmaps already have the client's
    // size, so PaintView does not start another rendering from here.
    WithControlCanvas([this](TCanvas& canvas) { PaintView(canvas); });
    RefreshCaret();
    StoreError(0);
    return 0;
}

// Fills two points per column for each channel from the peak cache. c is kept as the view's zoom,
// while a, a whole number of entries, sets how many entries go into a column.
int32_t TKTR32WaveDisplay::DrawFromPeaks(uint32_t c, uint32_t a, uint32_t left) {
    FLeftSamplePos = left;
    FZoomLevel = c;
    const int cw = ClientWidth(), chh = ClientHeight();
    const uint32_t w = static_cast<uint32_t>(static_cast<uint64_t>(cw) * c / a);
    const int channels = std::max<int>(1, FWaveFormat.nChannels);
    const int h = chh / channels;
    const int half = h / 2;
    const bool eightBit = FWaveFormat.wBitsPerSample == 8;
    const double S = eightBit ? 128.0 : 32767.0;
    const uint32_t perColumn = a / PeakFramesPerEntry;
    try {
        FPoints.assign(static_cast<size_t>(channels), std::vector<POINT>(2 * static_cast<size_t>(w)));
    } catch (const std::bad_alloc&) {
        return wdeOutOfMemory;
    }
    for (int ch = 0; ch < channels; ++ch) {
        const int centre = h * ch + h / 2;
        std::vector<POINT>& pts = FPoints[static_cast<size_t>(ch)];
        // A channel without a cached row gets an empty one and ends up as a flat line.
        const TPeakRow row = static_cast<size_t>(ch) < FPeaks.size() ? FPeaks[static_cast<size_t>(ch)] : TPeakRow();
        const size_t count = row.size();
        uint32_t x = 0;
        // The start is rounded down to the entry that contains left.
        size_t k = left / PeakFramesPerEntry;
        while (k < count && x < w) {
            const size_t end = std::min<size_t>(count, k + perColumn);
            int mn = 0, mx = 0;
            row.Extremes(k, end - k, mn, mx);
            k = end;
            if (eightBit) {
                // Eight-bit peaks are centred on 128, so this shifts them to signed values around
                // zero.
                mn -= 128;
                mx -= 128;
            }
            // Scales full amplitude to half a band: with half = 100, a 16-bit peak of 16384 gives
            // 50 pixels.
            int yMin = RoundEven(half * mn / S), yMax = RoundEven(half * mx / S);
            ScaleColumnExtremes(yMin, yMax, FScaleVertical);
            // Screen y grows downwards, hence the subtraction. The two points share x, so the
            // polyline draws the column as a vertical stroke and then runs on to the next one.
            pts[2 * x] = POINT{static_cast<LONG>(x), centre - yMin};
            pts[2 * x + 1] = POINT{static_cast<LONG>(x), centre - yMax};
            ++x;
        }
        for (; x < w; ++x) {
            pts[2 * x] = POINT{static_cast<LONG>(x), centre};
            pts[2 * x + 1] = POINT{static_cast<LONG>(x), centre};
        }
    }
    // Uses the view's zoom and width, not the drawing's, because the stretched bitmap spans
    // exactly those frames.
    FRightSamplePos = static_cast<uint32_t>(std::min<uint64_t>(
        FTotalSamples, static_cast<uint64_t>(FLeftSamplePos) + static_cast<uint64_t>(cw) * FZoomLevel));
    return 0;
}

// Fills the points by reading the file itself, for zooms finer than a peak entry. Each channel
// makes its own pass over the file, stepping by whole frames from that channel's first sample.
int32_t TKTR32WaveDisplay::DrawFromSamples(uint32_t c, uint32_t left) {
    HANDLE file = INVALID_HANDLE_VALUE;
    uint32_t dataOffset = 0;
    // Once this succeeds the file is open, and each return below has to close it first.
    int32_t code = OpenWaveSamples(file, dataOffset);
    if (code != 0) return code;
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(WaveReadBlockSize, 0);
    } catch (const std::bad_alloc&) {
        CloseHandle(file);
        return wdeOutOfMemory;
    }
    FLeftSamplePos = left;
    FZoomLevel = c == 0 ? 1 : c;
    const int cw = ClientWidth(), chh = ClientHeight();
    const int channels = std::max<int>(1, FWaveFormat.nChannels);
    const int h = chh / channels;
    const int half = h / 2;
    const bool eightBit = FWaveFormat.wBitsPerSample == 8;
    const double S = eightBit ? 128.0 : 32767.0;
    const uint32_t align = FWaveFormat.nBlockAlign;
    const uint32_t bytesPerSample = FWaveFormat.wBitsPerSample / 8;
    try {
        FPoints.assign(static_cast<size_t>(channels), std::vector<POINT>(2 * static_cast<size_t>(cw)));
    } catch (const std::bad_alloc&) {
        CloseHandle(file);
        return wdeOutOfMemory;
    }
    uint8_t* b = buffer.data();
    auto sample = [&](uint32_t p) -> int {
        // Eight-bit samples are unsigned around 128; wider ones are put together low byte first,
        // so 0x00 0x80 reads as -32768.
        return eightBit ? b[p] - 128 : static_cast<int16_t>(static_cast<uint16_t>(b[p] | b[p + 1] << 8));
    };
    for (int ch = 0; ch < channels && code == 0; ++ch) {
        const int centre = h * ch + h / 2;
        std::vector<POINT>& pts = FPoints[static_cast<size_t>(ch)];
        // Starts with a flat line, which stays in the columns beyond the end of the sound.
        for (size_t i = 0; i < pts.size(); ++i) pts[i] = POINT{static_cast<LONG>(i / 2), centre};
        // For 16-bit stereo with left = 1000, channel 1 starts at dataOffset + 4000 + 2.
        uint64_t at = dataOffset + static_cast<uint64_t>(left) * align + static_cast<uint64_t>(ch) * bytesPerSample;
        // Clearing first means a short read near the end leaves zeros, not bytes of the previous
        // block.
        std::memset(b, 0, WaveReadBlockSize);
        if (ReadFileAt(file, at, b, WaveReadBlockSize) == 0) {
            code = wdeReadNothing;
            break;
        }
        uint32_t p = 0;
        uint64_t remaining = FTotalSamples - left;
        for (int x = 0; x < cw && remaining > 0 && code == 0; ++x) {
            int mn = sample(p), mx = mn;
            for (uint32_t f = 0; f < FZoomLevel && remaining > 0; ++f) {
                int s = sample(p);
                mn = std::min(mn, s);
                mx = std::max(mx, s);
                --remaining;
                p += align;
                // Refills only while frames remain, since a read past the end would count as an
                // error. Moving by whole blocks keeps the channel's offset, and restarting at 0
                // relies on a block holding a whole number of frames.
                if (p >= WaveReadBlockSize && remaining > 0) {
                    std::memset(b, 0, WaveReadBlockSize);
                    at += WaveReadBlockSize;
                    if (ReadFileAt(file, at, b, WaveReadBlockSize) == 0) {
                        code = wdeReadNothing;
                        break;
                    }
                    p = 0;
                }
            }
            int yMax = RoundEven(half * mx / S), yMin = RoundEven(half * mn / S);
            ScaleColumnExtremes(yMin, yMax, FScaleVertical);
            pts[2 * x] = POINT{x, centre - yMax};
            pts[2 * x + 1] = POINT{x, centre - yMin};
        }
    }
    CloseHandle(file);
    if (code != 0) return code;
    FRightSamplePos = static_cast<uint32_t>(std::min<uint64_t>(
        FTotalSamples, static_cast<uint64_t>(FLeftSamplePos) + static_cast<uint64_t>(cw) * FZoomLevel));
    return 0;
}

void TKTR32WaveDisplay::ScrollTo(uint32_t left) {
    // Stored beforehand for the cases where Render returns without drawing; when it does draw, the
    // value is replaced by the adjusted one.
    FLeftSamplePos = left;
    Render(FZoomLevel, left);
    if (FSelectionStartPos != FSelectionEndPos) DrawSelection();
    Invalidate();
}

void TKTR32WaveDisplay::ZoomToSelection() {
    if (!HasSamples() || FSelectionStartPos == FSelectionEndPos) return;
    const uint32_t lo = std::min(FSelectionStartPos, FSelectionEndPos);
    const uint32_t hi = std::max(FSelectionStartPos, FSelectionEndPos);
    const int cw = std::max(1, ClientWidth());
    FLeftSamplePos = lo;
    // Adding 1 after the division guarantees that the selection fits: 10000 frames on 800 pixels
    // give 13, and 800 columns of 13 cover 10400.
    FZoomLevel = (hi - lo) / static_cast<uint32_t>(cw) + 1;
    MoveCaret(FCaretPositionBySamples, false, false);
    Render(FZoomLevel, FLeftSamplePos);
    DrawSelection();
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Painting

void TKTR32WaveDisplay::WithControlCanvas(const std::function<void(TCanvas&)>& draw) {
    // During PaintView any nested drawing goes to the canvas being painted, not to a separate
    // device context.
    if (FPaintCanvas) {
        draw(*FPaintCanvas);
        return;
    }
    if (!HandleAllocated()) return;
    HWND h = Handle();
    HDC dc = GetDC(h);
    if (!dc) return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    try {
        draw(canvas);
    } catch (...) {
        // The canvas lets go of the context before it is released, here as on the normal path, so
        // it never holds a dead handle.
        canvas.SetHandle(nullptr);
        ReleaseDC(h, dc);
        throw;
    }
    canvas.SetHandle(nullptr);
    ReleaseDC(h, dc);
}

void TKTR32WaveDisplay::PaintTo(HDC dc) {
    TCanvas canvas;
    canvas.SetHandle(dc);
    PaintView(canvas);
    canvas.SetHandle(nullptr);
}

void TKTR32WaveDisplay::Paint() {
    if (TCanvas* canvas = Canvas()) PaintView(*canvas);
}

void TKTR32WaveDisplay::PaintView(TCanvas& canvas) {
    TCanvas* saved = FPaintCanvas;
    FPaintCanvas = &canvas;
    // Puts the previous canvas back on every way out, exceptions included. Restoring the saved
    // value instead of null keeps an outer PaintView working after a nested one.
    struct Restore {
        TCanvas*& slot;
        TCanvas* value;
        ~Restore() { slot = value; }
    } restore{FPaintCanvas, saved};

    const int cw = ClientWidth(), ch = ClientHeight();
    if (cw <= 0 || ch <= 0) return;
    const RECT client{0, 0, cw, ch};
    auto stretch = [&]() {
        try {
            canvas.StretchDraw(client, *FWaveBitmap);
        } catch (...) {
            StoreError(wdeDrawingFailed);
        }
    };
    if (!HasFile() || !HasSamples()) {
        DrawBackground();
        stretch();
        StoreError(0);
        return;
    }
    if (FHideWaveForm) {
        DrawBackground();
        try {
            DrawCentreLines(*FWaveBitmap);
            DrawCentreLines(*FSelectionBitmap);
        } catch (...) {
        }
        FPoints.clear();
        stretch();
        StoreError(0);
        return;
    }
    if (!BitmapsMatchClient()) {
        // Resizing comes before the zoom change so that a nested PaintView finds matching sizes
        // and does not enter this branch again.
        ResizeBitmapsToClient();
        // Successive size changes alternately add and take one from the zoom that keeps the view.
        const uint32_t q = (FRightSamplePos - FLeftSamplePos) / static_cast<uint32_t>(cw);
        // With 8000 frames in view and a new width of 800, q is 10, giving 11 on even counts and 9
        // on odd ones.
        const uint32_t zoom = FResizeCount % 2 == 0 ? q + 1 : q - 1;
        ++FResizeCount;
        SetZoomLevel(zoom);
        // Leaves early so that the error from the failed zoom is not cleared at the end.
        if (FErrorDetails.ErrorCode != 0) return;
    }
    if (ch != FCaretPanel->Height() && Visible()) {
        FCaretPanel->SetHeight(ch);
        MoveCaret(FCaretPositionBySamples, false, true);
    }
    if (FSelectionStartPos == FSelectionEndPos) {
        try {
            canvas.StretchDraw(client, *FWaveBitmap);
        } catch (...) {
            StoreError(wdeDrawingFailed);
            return;
        }
    } else {
        DrawSelectionOn(canvas);
    }
    StoreError(0);
}

void TKTR32WaveDisplay::StretchWaveBitmap() {
    WithControlCanvas([this](TCanvas& canvas) {
        try {
            canvas.StretchDraw(RECT{0, 0, std::max(0, ClientWidth()), std::max(0, ClientHeight())}, *FWaveBitmap);
        } catch (...) {
            StoreError(wdeDrawingFailed);
        }
    });
}

void TKTR32WaveDisplay::DrawSelection() {
    WithControlCanvas([this](TCanvas& canvas) { DrawSelectionOn(canvas); });
}

// Builds the view from vertical strips of the two bitmaps, which line up because they were drawn
// from the same points. Without a visible selection the wave bitmap alone is shown.
void TKTR32WaveDisplay::DrawSelectionOn(TCanvas& canvas) {
    const uint32_t lo = std::min(FSelectionStartPos, FSelectionEndPos);
    const uint32_t hi = std::max(FSelectionStartPos, FSelectionEndPos);
    const int cw = std::max(0, ClientWidth()), ch = std::max(0, ClientHeight());
    try {
        if (lo != hi && FRightSamplePos >= lo && hi >= FLeftSamplePos && FEnableSelection) {
            const int bw = FWaveBitmap->Width(), bh = FWaveBitmap->Height();
            // The selection is cut to the visible range before conversion, and the pixels are
            // limited as well, so x1 never exceeds the bitmap width and x2 never falls below x1.
            const int x1 = static_cast<int>(std::min<uint32_t>(SampleToPixel(std::max(lo, FLeftSamplePos)),
                                                               static_cast<uint32_t>(bw)));
            const int x2 = std::max(x1, static_cast<int>(std::min<uint32_t>(
                                            SampleToPixel(std::min(FRightSamplePos, hi)), static_cast<uint32_t>(cw))));
            // With a width of 800, x1 = 200 and x2 = 500, the wave fills 0 to 200 and 500 to 800
            // and the selection bitmap 200 to 500. Empty strips are skipped.
            if (x1 > 0) canvas.CopyRect(RECT{0, 0, x1, bh}, FWaveBitmap->Canvas(), RECT{0, 0, x1, bh});
            if (x2 > x1) canvas.CopyRect(RECT{x1, 0, x2, bh}, FSelectionBitmap->Canvas(), RECT{x1, 0, x2, bh});
            if (bw > x2) canvas.CopyRect(RECT{x2, 0, bw, bh}, FWaveBitmap->Canvas(), RECT{x2, 0, bw, bh});
        } else {
            canvas.StretchDraw(RECT{0, 0, cw, ch}, *FWaveBitmap);
        }
    } catch (...) {
        StoreError(wdeDrawingFailed);
    }
}
