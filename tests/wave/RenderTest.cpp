// Rendering: the zoom and scaling rules, pixel checks of the back bitmaps drawn from the samples and
// from the peak cache, the selection band, and re-zooming on resize.
#include <gtest/gtest.h>

#include <cmath>

#include "WaveFixtures.h"

using namespace wave_test;
using namespace vcl;

namespace {

// The length is 50 runs of 512 frames. A 200-pixel view at zoom 64 covers 12800 frames, half the
// file, so a render from frame 0 at that zoom is not clipped at the end.
constexpr uint32_t Frames = 25600;

// Amplitude of frame f: constant over runs of `run` frames (512: 8 columns at zoom 64, 128 at zoom 4),
// alternating in sign from frame to frame so every column holds both extremes.
int Amplitude(uint32_t f, int channel, uint32_t run) {
    // The steps are 0, 6000, 12000, 18000 and 24000. The second channel runs two steps ahead, so
    // the two bands differ in any column: frame 600 with a run of 512 gives 6000 in channel 0 and
    // 18000 in channel 1.
    return static_cast<int>((f / run + static_cast<uint32_t>(channel) * 2) % 5) * 6000;
}

// In the default rounding mode halves go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes
// 4.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// A view of 200 x 100 client pixels with a scanned file.
struct RenderFixture {
    Host host;
    testsupport::TempFolder dir;
    // The fixture never deletes the view, which is created with the host's form as its owner.
    TKTR32WaveDisplay* view;
    WaveShape shape;

    // Must be the same run the samples were written with, because Extent recomputes their
    // amplitude from it.
    uint32_t run;

    // Leaves the view loaded and scanned but not rendered, so each test picks its own zoom before
    // looking at the bitmaps. The checks are EXPECT because gtest's ASSERT macros return from the
    // function and cannot be used in a constructor.
    explicit RenderFixture(uint16_t channels, uint16_t bits = 16, uint32_t runFrames = 512) : run(runFrames) {
        shape.channels = channels;
        shape.bits = bits;
        // Growing the file with the run keeps it at 50 runs: a run of 4096 gives 204800 frames,
        // enough for 200 columns at zoom 512. The division is whole, so the run should be a
        // multiple of 512.
        shape.frames = Frames * (run / 512);
        shape.sample = [bits, runFrames](uint32_t f, int c) {
            const int a = Amplitude(f, c, runFrames);
            // 8-bit WAVE samples are unsigned around 128. The division truncates toward zero for
            // both signs, so 6000 becomes 23 and the samples swing evenly between 151 and 105.
            return bits == 16 ? (f % 2 ? -a : a) : 128 + (f % 2 ? -1 : 1) * a / 256;
        };
        const std::string path = dir.WriteFile("r.wav", WaveBytes(shape));
        view = host.Add(new TKTR32WaveDisplay(&host.Form()), 0, 0, 202, 102);
        // All the colours differ, so a single pixel tells background, waveform and axis apart and
        // also which of the two bitmaps it came from.
        view->SetBackGroundColor(clBlack);
        view->SetWaveFormColor(clWhite);
        view->SetAxisColor(clRed);
        view->SetSelectionBackGroundColor(clYellow);
        view->SetSelectionWaveFormColor(clBlue);
        EXPECT_EQ(view->ClientWidth(), 200);
        EXPECT_EQ(view->ClientHeight(), 100);
        EXPECT_EQ(view->LoadWaveFile(path), 0);
        std::atomic<int32_t> progress{0};
        EXPECT_EQ(view->BuildPeakCache(progress), 0);
    }

    // Expected rows (top, bottom) of column x's waveform in band c at the given zoom.
    std::pair<int, int> Extent(int x, int c, uint32_t zoom) const {
        // Mono has one band of 100 rows centred on row 50; stereo has two bands of 50 rows centred
        // on 25 and 75.
        const int h = 100 / shape.channels, half = h / 2, centre = h * c + h / 2;
        // Assumes the view was rendered from frame 0.
        const uint32_t frame = static_cast<uint32_t>(x) * zoom;
        const int amplitude = Amplitude(frame, c, run);
        // The 8-bit branch repeats the whole division used when the samples were written. In mono,
        // 24000 gives 36.6 rows at 16 bits, rounded to 37 (rows 13 to 87), but 93 / 128 of 50,
        // rounded to 36, at 8 bits (rows 14 to 86).
        double a = shape.bits == 16 ? amplitude / 32767.0 : (amplitude / 256) / 128.0;
        int top = RoundEven(half * a), bottom = RoundEven(half * -a);
        return {centre - top, centre - bottom};
    }

    // Checks the middle column of every run: waveform colour exactly from top to bottom (the centre
    // line excepted), background just outside.
    void CheckColumns(TBitmap& bitmap, uint32_t zoom, TColor back, TColor pen) const {
        // The zoom must divide the run and not exceed it; a result of 0 would keep the loop below
        // from advancing. A run of 512 at zoom 64 gives 8 columns, so columns 4, 12, 20 and so on
        // are checked, well away from the run borders.
        const int runColumns = static_cast<int>(run / zoom);
        for (int x = runColumns / 2; x < 200; x += runColumns) {
            for (int c = 0; c < shape.channels; ++c) {
                SCOPED_TRACE(testing::Message() << "column " << x << " band " << c);
                const auto e = Extent(x, c, zoom);
                const int centre = (100 / shape.channels) * c + (100 / shape.channels) / 2;
                for (int y = e.first; y <= e.second; ++y) {
                    if (y == centre) continue;
                    // A failed ASSERT leaves only this function, which spares a message for every
                    // further row; the calling test carries on.
                    ASSERT_EQ(bitmap.Canvas().Pixels(x, y), pen) << "y " << y;
                }
                // The row outside can be trusted to be background even in stereo, since the
                // largest amplitude reaches only 18 of the 25 rows to the next band.
                if (e.first > 0 && e.first - 1 != centre) {
                    EXPECT_EQ(bitmap.Canvas().Pixels(x, e.first - 1), back);
                }
                if (e.second + 1 < 100 && e.second + 1 != centre) {
                    EXPECT_EQ(bitmap.Canvas().Pixels(x, e.second + 1), back);
                }
                EXPECT_EQ(bitmap.Canvas().Pixels(x, centre), clRed);
            }
        }
    }
};

}  // namespace

TEST(RenderRules, DrawingZoomRoundsToWholeCacheEntries) {
    // Below 32 the zoom is kept. From 32 on it goes to the nearest multiple of 32 with halves
    // upward: 80 is 2.5 entries and becomes 96, where rounding halves to even would give 64.
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 1}, {31, 31}, {32, 32}, {40, 32}, {47, 32},
                                                   {48, 64}, {64, 64}, {79, 64}, {80, 96}, {1000, 992}};
    for (auto c : cases) EXPECT_EQ(WaveDrawingZoom(c.first), c.second) << c.first;
}

TEST(RenderRules, ColumnExtremesOfAnyRunOfEntries) {
    std::vector<TPeak> entries(80);
    // A fixed seed and wrapping unsigned arithmetic give the same entries on every run, so a
    // failure can be repeated.
    uint32_t seed = 12345;
    for (TPeak& e : entries) {
        seed = seed * 1103515245u + 12345u;
        const auto a = static_cast<int16_t>(seed >> 16), b = static_cast<int16_t>(seed >> 3);
        e = TPeak{std::min(a, b), std::max(a, b)};
    }
    // Every start (aligned or not) and every length up to well past a few vectors.
    for (size_t first = 0; first < 5; ++first) {
        for (size_t n = 1; first + n <= entries.size(); ++n) {
            // The zeros must be overwritten, not folded in: a span whose maximum is negative would
            // otherwise report 0.
            int mn = 0, mx = 0;
            PeakSpanExtremes(entries.data() + first, n, mn, mx);
            // Starting from the opposite 16-bit limits lets the first entry replace both values.
            int wantMin = 32767, wantMax = -32768;
            for (size_t i = first; i < first + n; ++i) {
                wantMin = std::min<int>(wantMin, entries[i].Min);
                wantMax = std::max<int>(wantMax, entries[i].Max);
            }
            ASSERT_EQ(mn, wantMin) << first << " " << n;
            ASSERT_EQ(mx, wantMax) << first << " " << n;
        }
    }
}

TEST(RenderRules, VerticalScalingWidensOrShrinksTowardTheCentre) {
    struct Case {
        int yMin, yMax, scale, outMin, outMax;
    };
    // Widening moves both extremes outward, but only when neither is 0, so a one-sided column
    // stays as it is. Shrinking stops at 0: by -20, both -10 and 12 end at 0 instead of crossing
    // the centre.
    const Case cases[] = {
        {-10, 12, 3, -13, 15}, {-10, 12, -20, 0, 0}, {-10, 12, -5, -5, 7},
        {0, 12, 3, 0, 12},     {-10, 0, 3, -10, 0},  {-10, 12, 0, -10, 12},
    };
    for (const Case& c : cases) {
        // The function changes its arguments in place, so it works on copies and the case keeps
        // its inputs for the message.
        int a = c.yMin, b = c.yMax;
        ScaleColumnExtremes(a, b, c.scale);
        EXPECT_EQ(a, c.outMin) << c.yMin << "," << c.yMax << " by " << c.scale;
        EXPECT_EQ(b, c.outMax);
    }
}

TEST(Render, FromThePeakCacheAtAndAbove32FramesPerPixel) {
    for (uint16_t channels : {1, 2}) {
        for (uint16_t bits : {8, 16}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << bits << " bits");
            // Runs long enough for 16 columns at zoom 256, where a column spans 8 cache entries.
            RenderFixture f(channels, bits, 4096);
            // With 32 frames to a cache entry, these zooms take 1, 2, 8 and 16 entries per column.
            for (uint32_t zoom : {32u, 64u, 256u, 512u}) {
                SCOPED_TRACE(zoom);
                ASSERT_EQ(f.view->Render(zoom, 0), 0);
                EXPECT_EQ(f.view->ZoomLevel(), zoom);
                EXPECT_EQ(f.view->RightSamplePos(), 200 * zoom);
                ASSERT_EQ(f.view->WaveBitmap().Width(), 200);
                ASSERT_EQ(f.view->WaveBitmap().Height(), 100);
                f.CheckColumns(f.view->WaveBitmap(), zoom, clBlack, clWhite);
                // One Render call fills both bitmaps with the same shape, differing only in
                // colours.
                f.CheckColumns(f.view->SelectionBitmap(), zoom, clYellow, clBlue);
            }
        }
    }
}

TEST(Render, FromTheSamplesBelow32FramesPerPixel) {
    for (uint16_t channels : {1, 2}) {
        for (uint16_t bits : {8, 16}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << bits << " bits");
            RenderFixture f(channels, bits);
            // Below 32 frames per pixel the columns come from the file itself.
            ASSERT_EQ(f.view->Render(4, 0), 0);
            EXPECT_EQ(f.view->ZoomLevel(), 4u);
            EXPECT_EQ(f.view->RightSamplePos(), 800u);
            // At zoom 4 a run is 128 columns wide, so the columns checked are 64 and 192, from the
            // first and second run.
            f.CheckColumns(f.view->WaveBitmap(), 4, clBlack, clWhite);
            f.CheckColumns(f.view->SelectionBitmap(), 4, clYellow, clBlue);
        }
    }
}

TEST(Render, ScaleVerticalWidensEveryColumn) {
    RenderFixture f(1);
    f.view->SetScaleVertical(3);
    ASSERT_EQ(f.view->Render(64, 0), 0);
    // These lie in runs 1, 2 and 3. Column 4 would be silent, and a column with zero extremes is
    // not widened.
    for (int x : {12, 20, 28}) {  // columns of non-zero amplitude
        SCOPED_TRACE(x);
        const auto e = f.Extent(x, 0, 64);
        // For column 12 the amplitude 6000 gives 9 rows, 41 to 59. Widened by 3 it fills 38 to 62,
        // leaving 37 and 63 black.
        EXPECT_EQ(f.view->WaveBitmap().Canvas().Pixels(x, e.first - 3), clWhite);
        EXPECT_EQ(f.view->WaveBitmap().Canvas().Pixels(x, e.first - 4), clBlack);
        EXPECT_EQ(f.view->WaveBitmap().Canvas().Pixels(x, e.second + 3), clWhite);
        EXPECT_EQ(f.view->WaveBitmap().Canvas().Pixels(x, e.second + 4), clBlack);
    }
}

TEST(Paint, HiddenWaveformShowsOnlyTheCentreLines) {
    RenderFixture f(2);
    ASSERT_EQ(f.view->Render(64, 0), 0);
    f.view->SetHideWaveForm(true);
    TBitmap screen(200, 100, pf32bit);
    f.view->PaintTo(screen.Canvas().Handle());
    for (int x : {12, 100, 180}) {
        EXPECT_EQ(screen.Canvas().Pixels(x, 25), clRed);
        EXPECT_EQ(screen.Canvas().Pixels(x, 75), clRed);
        // Rows 20 and 70 lie inside the waveform of their band at all three columns, so they would
        // be white if it were drawn. At column 12 the upper band spans rows 20 to 30.
        EXPECT_EQ(screen.Canvas().Pixels(x, 20), clBlack);
        EXPECT_EQ(screen.Canvas().Pixels(x, 70), clBlack);
    }
}

TEST(Render, ZoomAndLeftAreBroughtIntoRange) {
    RenderFixture f(1);
    // That is 129. The added 1 makes 200 columns cover the whole file even when the division
    // leaves a remainder.
    EXPECT_EQ(f.view->MaxZoomLevel(), Frames / 200 + 1);
    ASSERT_EQ(f.view->Render(0, 0), 0);  // zoom 0 acts as 1
    EXPECT_EQ(f.view->ZoomLevel(), 1u);
    EXPECT_EQ(f.view->RightSamplePos(), 200u);
    ASSERT_EQ(f.view->Render(64, 1000000), 0);  // past the end: the last screenful
    // The left edge is pulled back to 25600 - 12800 = 12800, so the view stays full and nothing
    // remains to scroll.
    EXPECT_EQ(f.view->LeftSamplePos(), Frames - 64 * 200);
    EXPECT_EQ(f.view->RightSamplePos(), Frames);
    EXPECT_EQ(f.view->MaxPosition(), 0u);
    ASSERT_EQ(f.view->Render(40, 0), 0);  // drawn at 32 and fitted to the client width
    EXPECT_EQ(f.view->ZoomLevel(), 40u);
    EXPECT_EQ(f.view->RightSamplePos(), 8000u);
    EXPECT_EQ(f.view->WaveBitmap().Width(), 200);
    EXPECT_NE(f.view->MaxPosition(), 0u);
    ASSERT_EQ(f.view->Render(100000, 0), 0);  // the whole file
    EXPECT_EQ(f.view->ZoomLevel(), f.view->MaxZoomLevel());
    // 129 * 200 would be 25800, so the right edge is cut to the end of the file.
    EXPECT_EQ(f.view->RightSamplePos(), Frames);
}

TEST(Render, RefusesWithoutCacheAndDrawsNothingWhileScanning) {
    Host host;
    testsupport::TempFolder dir;
    WaveShape shape;
    shape.channels = 1;
    shape.frames = 5000;
    shape.sample = Ramp(16);
    const std::string path = dir.WriteFile("n.wav", WaveBytes(shape));
    auto* view = host.Add(new TKTR32WaveDisplay(&host.Form()), 0, 0, 202, 102);
    // A freshly loaded file has no cache until one is loaded or built: the old rows are never drawn.
    ASSERT_EQ(view->LoadWaveFile(path), 0);
    std::atomic<int32_t> progress{0};
    ASSERT_EQ(view->BuildPeakCache(progress), 0);
    // Loading again drops the cache just built, even for the same path, so Render must refuse.
    ASSERT_EQ(view->LoadWaveFile(path), 0);
    EXPECT_EQ(view->Render(32, 0), 112);
    // A scan that found no client area leaves the scanning state: rendering does nothing.
    view->SetBounds(0, 0, 0, 102);
    EXPECT_EQ(view->BuildPeakCache(progress), 0);
    view->SetBounds(0, 0, 202, 102);
    // Render returns 0 here as it does after drawing, so only a surviving marker pixel shows that
    // nothing was drawn.
    view->WaveBitmap().Canvas().SetPixels(5, 5, clGreen);
    EXPECT_EQ(view->Render(32, 0), 0);
    EXPECT_EQ(view->WaveBitmap().Canvas().Pixels(5, 5), clGreen);
}

TEST(Paint, SelectionBandComesFromTheSelectionBitmap) {
    RenderFixture f(1);
    ASSERT_EQ(f.view->Render(64, 0), 0);
    // Anchor above the end: drawn by its lower and upper bound.
    f.view->SetSelection(64 * 100, 64 * 50);
    // The two ends are kept in the order given; only painting sorts them.
    EXPECT_EQ(f.view->SelectionStartPos(), 6400u);
    EXPECT_EQ(f.view->SelectionEndPos(), 3200u);
    TBitmap screen(200, 100, pf32bit);
    f.view->PaintTo(screen.Canvas().Handle());
    // The waveform never reaches row 0, so this row shows pure background. At zoom 64 the
    // selection covers columns 50 to 99: the lower bound is included and the upper is not.
    EXPECT_EQ(screen.Canvas().Pixels(10, 0), clBlack);
    EXPECT_EQ(screen.Canvas().Pixels(49, 0), clBlack);
    EXPECT_EQ(screen.Canvas().Pixels(50, 0), clYellow);
    EXPECT_EQ(screen.Canvas().Pixels(99, 0), clYellow);
    EXPECT_EQ(screen.Canvas().Pixels(100, 0), clBlack);
    EXPECT_EQ(screen.Canvas().Pixels(75, 50), clRed);
    // Without a selection the plain waveform is shown.
    f.view->ClearSelection();
    f.view->PaintTo(screen.Canvas().Handle());
    EXPECT_EQ(screen.Canvas().Pixels(75, 0), clBlack);
}

TEST(Paint, NoFileShowsTheBackgroundAndText) {
    Host host;
    auto* view = host.Add(new TKTR32WaveDisplay(&host.Form()), 0, 0, 202, 102);
    view->SetBackGroundColor(clNavy);
    view->SetWaveFormColor(clWhite);
    TBitmap screen(200, 100, pf32bit);
    view->PaintTo(screen.Canvas().Handle());
    EXPECT_EQ(screen.Canvas().Pixels(150, 80), clNavy);
    // Glyph shapes depend on the font, so the test counts pixels that differ from the background
    // near the top left corner rather than comparing exact ones.
    int ink = 0;
    for (int y = 5; y < 20; ++y)
        for (int x = 5; x < 60; ++x)
            if (screen.Canvas().Pixels(x, y) != clNavy) ++ink;
    EXPECT_GT(ink, 10);
    // Hiding the waveform hides the text as well.
    view->SetHideWaveForm(true);
    view->PaintTo(screen.Canvas().Handle());
    ink = 0;
    for (int y = 5; y < 20; ++y)
        for (int x = 5; x < 60; ++x)
            if (screen.Canvas().Pixels(x, y) != clNavy) ++ink;
    EXPECT_EQ(ink, 0);
}

TEST(Paint, ResizesAlternatelyAddAndTakeOneFromTheZoom) {
    RenderFixture f(1);
    ASSERT_EQ(f.view->Render(64, 0), 0);
    TBitmap screen(400, 100, pf32bit);
    f.view->SetBounds(0, 0, 302, 102);
    f.view->PaintTo(screen.Canvas().Handle());
    // The 12800 frames shown before are spread over 300 pixels: 42 + 1 = 43.
    EXPECT_EQ(f.view->ZoomLevel(), 12800u / 300 + 1);
    // Read before the next resize, since the following zoom is worked out from this edge. With 43
    // frames per pixel from frame 0 it is 12900, which gives 64 - 1 = 63 at 200 pixels.
    const uint32_t right = f.view->RightSamplePos();
    f.view->SetBounds(0, 0, 202, 102);
    f.view->PaintTo(screen.Canvas().Handle());
    EXPECT_EQ(f.view->ZoomLevel(), right / 200 - 1);
    EXPECT_EQ(f.view->WaveBitmap().Width(), 200);
}

TEST(Paint, ResizeOfAViewWiderThanItsFileWrapsToTheLargestZoom) {
    Host host;
    testsupport::TempFolder dir;
    WaveShape shape;
    // Fewer frames than pixels, so dividing the visible frames by either width gives 0.
    shape.frames = 150;
    shape.sample = Ramp(16);
    auto* view = host.Add(new TKTR32WaveDisplay(&host.Form()), 0, 0, 202, 102);
    ASSERT_EQ(view->LoadWaveFile(dir.WriteFile("short.wav", WaveBytes(shape))), 0);
    std::atomic<int32_t> progress{0};
    ASSERT_EQ(view->BuildPeakCache(progress), 0);
    ASSERT_EQ(view->Render(1, 0), 0);
    TBitmap screen(400, 100, pf32bit);
    view->SetBounds(0, 0, 302, 102);
    view->PaintTo(screen.Canvas().Handle());  // even count: 0 + 1
    EXPECT_EQ(view->ZoomLevel(), 1u);
    view->SetBounds(0, 0, 202, 102);
    view->PaintTo(screen.Canvas().Handle());  // odd count: 0 - 1 wraps and renders at the largest zoom
    EXPECT_EQ(view->ZoomLevel(), view->MaxZoomLevel());
    // The right edge stops at the last frame, not at the 200 the view has room for.
    EXPECT_EQ(view->RightSamplePos(), 150u);
}

TEST(Zoom, ZoomToSelectionFitsTheSelection) {
    RenderFixture f(2);
    ASSERT_EQ(f.view->Render(64, 0), 0);
    f.view->SetSelection(9000, 3000);
    f.view->ZoomToSelection();
    // The selection was given backwards, and the view starts at its lower bound. The zoom is 31,
    // so 6200 frames are shown and the 6000 selected ones fit.
    EXPECT_EQ(f.view->LeftSamplePos(), 3000u);
    EXPECT_EQ(f.view->ZoomLevel(), 6000u / 200 + 1);
    // The zoom writer keeps the caret in view.
    f.view->SetCaretPositionBySamples(20000);
    f.view->SetZoomLevel(10);
    EXPECT_EQ(f.view->ZoomLevel(), 10u);
    // At zoom 10 the view spans 2000 frames, so from 3000 it would end at 5000 and lose the caret.
    // The left edge moves to the caret instead, which puts its panel at pixel 0.
    EXPECT_EQ(f.view->LeftSamplePos(), 20000u);
    EXPECT_EQ(f.view->CaretPanel().Left(), 0);
}
