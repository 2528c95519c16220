// The waveform view on the largest WAVE file there can be: 4 GiB of 16-bit stereo frames, most of them
// a sparse hole of silence, with a few loud frames at known places (one past 2 GiB, one at the end).
// Opening, scanning, scrolling, zooming, cutting and saving must work within the address space of the
// 32-bit program: the long rows of the cache are never mapped whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "BigWaveFile.h"
#include "controls/Waveform.h"

namespace {

using namespace bigwave;

// Bytes of the address space in use (reserved or committed), as a 32-bit process would have to find them.
uint64_t AddressSpaceInUse() {
    uint64_t used = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const uint8_t* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;) {
        if (info.State != MEM_FREE) used += info.RegionSize;
        const uint8_t* next = static_cast<const uint8_t*>(info.BaseAddress) + info.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return used;
}

bool SameEntry(const TPeak& a, TPeak b) { return a.Min == b.Min && a.Max == b.Max; }

// Whether any pixel of the wave bitmap in columns x0..x1 and rows y0..y1 has the pen colour.
bool Drawn(TKTR32WaveDisplay& view, int x0, int x1, int y0, int y1) {
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (view.WaveBitmap().Canvas().Pixels(x, y) == view.WaveFormColor()) return true;
    return false;
}

}  // namespace

TEST(BigWave, TheLargestFileOpensScrollsZoomsCutsAndSavesWithinABoundedAddressSpace) {
    BigFolder dir;
    const std::string wave = dir.Path() + "big.wav";
    ASSERT_EQ(MakeBigWave(wave), "");
    const std::string peaks = dir.Path() + "big.kwp";
    const uint64_t spaceBefore = AddressSpaceInUse();
    ResetPeakWindowBytesHighWater();

    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);
    ASSERT_EQ(view.LoadWaveFile(wave), 0);
    ASSERT_EQ(view.TotalSamples(), Frames);
    std::atomic<int32_t> progress{-1};
    ASSERT_EQ(view.BuildPeakCache(progress), 0);
    EXPECT_EQ(progress.load(), 100);
    const TPeakRows rows = view.Peaks();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), Entries);
    EXPECT_TRUE(rows.Mapped());
    struct Spot {
        uint32_t entry;
        TPeak left, right;
    };
    const Spot spots[] = {{0, {0, 1000}, {-1000, 0}},
                          {1, {0, 0}, {0, 0}},
                          {FarFrame / 32, {0, 20000}, {-20000, 0}},
                          {Entries - 1, {-30000, 0}, {0, 30000}}};
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.entry);
        EXPECT_TRUE(SameEntry(s.left, rows[0][s.entry]));
        EXPECT_TRUE(SameEntry(s.right, rows[1][s.entry]));
    }

    // Bands of 50 pixels: full scale is 25 pixels above or below a centre at 25 (left) and 75 (right).
    // The whole file, then the loud frame past 3 GiB from the cache and from the samples, then the end.
    ASSERT_EQ(view.Render(view.MaxZoomLevel(), 0), 0);
    EXPECT_EQ(view.RightSamplePos(), Frames);
    EXPECT_TRUE(Drawn(view, 0, 199, 0, 12));
    EXPECT_TRUE(Drawn(view, 0, 199, 87, 99));
    for (uint32_t zoom : {32u, 1u}) {
        SCOPED_TRACE(zoom);
        ASSERT_EQ(view.Render(zoom, FarFrame - 100 * zoom), 0);
        EXPECT_TRUE(Drawn(view, 99, 101, 9, 11));
        EXPECT_FALSE(Drawn(view, 0, 90, 0, 20));
    }
    // Scrolling to the end and zooming through the levels, as the keys and the zoom box do.
    view.SetZoomLevel(1);
    view.SetLeftSamplePos(Frames);
    EXPECT_EQ(view.LeftSamplePos(), Frames - 200);
    EXPECT_TRUE(Drawn(view, 195, 199, 40, 49));
    std::string text, detail;
    int32_t number = 0;
    for (uint32_t zoom : {40u, 2048u, 40000u, 1u << 20, view.MaxZoomLevel()}) {
        view.SetZoomLevel(zoom);
        EXPECT_EQ(view.GetErrorDetails(text, number, detail), 0) << zoom;
        EXPECT_EQ(view.RightSamplePos() - view.LeftSamplePos(), std::min<uint64_t>(Frames, 200ull * view.ZoomLevel()))
            << zoom;
    }

    // Saving the cache and opening the file again with it.
    ASSERT_EQ(view.SavePeakFile(peaks), 0);
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    ASSERT_TRUE(GetFileAttributesExA(peaks.c_str(), GetFileExInfoStandard, &attributes));
    EXPECT_EQ((static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow,
              6 + 2ull * 4 * Entries);
    {
        TKTR32WaveDisplay other;
        other.SetBounds(0, 0, 200, 100);
        ASSERT_EQ(other.LoadWaveFile(wave), 0);
        ASSERT_EQ(other.LoadPeakFile(peaks), 0);
        EXPECT_TRUE(other.Peaks().Mapped());
        for (const Spot& s : spots) {
            EXPECT_TRUE(SameEntry(s.left, other.Peaks()[0][s.entry]));
            EXPECT_TRUE(SameEntry(s.right, other.Peaks()[1][s.entry]));
        }
        EXPECT_EQ(other.Render(other.MaxZoomLevel(), 0), 0);
        EXPECT_TRUE(Drawn(other, 0, 199, 0, 12));
    }

    // Cutting the first GiB of frames moves the loud frame back by as many entries.
    const uint32_t cut = 0x10000000u;
    ASSERT_EQ(view.RemoveSamplesFromPeaks(cut, 0), 0);
    EXPECT_EQ(view.TotalSamples(), Frames - cut);
    ASSERT_EQ(view.Peaks()[0].size(), Entries - cut / 32);
    EXPECT_TRUE(view.Peaks().Mapped());
    EXPECT_TRUE(SameEntry(TPeak{0, 20000}, view.Peaks()[0][(FarFrame - cut) / 32]));
    EXPECT_TRUE(SameEntry(TPeak{-30000, 0}, view.Peaks()[0][Entries - cut / 32 - 1]));
    ASSERT_EQ(view.Render(32, FarFrame - cut - 100 * 32), 0);
    EXPECT_TRUE(Drawn(view, 99, 101, 9, 11));
    ASSERT_EQ(view.SavePeakFile(peaks), 0);
    ASSERT_TRUE(GetFileAttributesExA(peaks.c_str(), GetFileExInfoStandard, &attributes));
    EXPECT_EQ(attributes.nFileSizeLow, static_cast<DWORD>(6 + 2ull * 4 * (Entries - cut / 32)));

    // Every step together mapped no more of the rows than the cap, and took far less address space
    // than the 270 MB of rows.
    EXPECT_LE(PeakWindowBytesHighWater(), PeakWindowBytesCap);
    const uint64_t grown = AddressSpaceInUse() - spaceBefore;
    RecordProperty("address_space_grown_mib", static_cast<int>(grown >> 20));
    EXPECT_LT(grown, 64ull << 20);
    view.Clear();
}
