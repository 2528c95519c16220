// Reading wave files: every refusal code, and a refused file leaves the loaded one as it was.
#include <gtest/gtest.h>

#include "WaveFixtures.h"
#include "Watchdog.h"

using namespace wave_test;

namespace {

struct RefusalCase {
    const char* name;
    std::function<std::string()> bytes;
    int32_t code;
};

WaveShape Good(uint16_t channels, uint16_t bits, uint32_t frames) {
    WaveShape s;
    s.channels = channels;
    s.bits = bits;
    s.frames = frames;
    s.sample = Ramp(bits);
    return s;
}

std::string With(WaveShape s, const std::function<void(WaveShape&)>& change) {
    change(s);
    return WaveBytes(s);
}

std::string Le32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// The file with a chunk of the given declared size and body put in at a chunk boundary.
std::string WithChunkAt(std::string file, size_t at, uint32_t declared, const std::string& body) {
    return file.insert(at, "JUNK" + Le32(declared) + body);
}

}  // namespace

TEST(WaveRead, RefusesDamagedAndUnsupportedFilesWithTheirCodes) {
    testsupport::TempFolder dir;
    // The refused files are mono 8-bit, so a format taken over before the refusal would show.
    const WaveShape base = Good(1, 8, 100);
    const std::vector<RefusalCase> cases = {
        {"not RIFF WAVE", [&] { return With(base, [](WaveShape& s) { s.riffWave = false; }); }, 102},
        {"no fmt chunk", [&] { return With(base, [](WaveShape& s) { s.withFmt = false; }); }, 103},
        {"fmt shorter than 16 bytes", [&] { return With(base, [](WaveShape& s) { s.fmtSize = 14; }); }, 104},
        {"file ends inside fmt", [&] { return WaveBytes(base).substr(0, 12 + 8 + 10); }, 104},
        {"fmt size far beyond the file", [&] {
             std::string b = WaveBytes(base);
             b.replace(16, 4, std::string("\xF0\xFF\xFF\xFF", 4));
             return b;
         }, 104},
        {"no data chunk", [&] { return With(base, [](WaveShape& s) { s.withData = false; }); }, 105},
        // Sizes whose header and pad wrap to 0 would send the chunk walk round the same chunk forever.
        {"wrapping chunk before fmt", [&] { return WithChunkAt(WaveBytes(base), 12, 0xFFFFFFF8, "12345678"); }, 104},
        {"wrapping chunk before data", [&] { return WithChunkAt(WaveBytes(base), 36, 0xFFFFFFF7, "1234567"); }, 104},
        {"fmt size wraps", [&] {
             std::string b = WaveBytes(base);
             b.replace(16, 4, Le32(0xFFFFFFF8));
             return b;
         }, 104},
        // A chunk reaching past 2 GiB puts the data offset beyond the file: a walk whose seek past it
        // fails reads on 12 bytes in, where the body holds a data header. The multimedia functions
        // cannot step over such a chunk, so it is refused as unwalkable.
        {"data offset past the file", [&] {
             return WithChunkAt(WaveBytes(base), 36, 0x7FFFFFFF, "xxxxdata" + Le32(0xFFF0) + std::string(4096, '\x55'));
         }, 104},
        {"24 bits", [&] { return With(base, [](WaveShape& s) { s.bits = 24; s.sample = nullptr; }); }, 113},
        {"6 channels", [&] { return With(base, [](WaveShape& s) { s.channels = 6; }); }, 113},
        {"block align 0", [&] { return With(base, [](WaveShape& s) { s.blockAlign = 0; }); }, 113},
        {"block align disagrees", [&] { return With(base, [](WaveShape& s) { s.blockAlign = 2; }); }, 113},
        {"stereo block align too small", [&] { return With(Good(2, 16, 100), [](WaveShape& s) { s.blockAlign = 2; }); }, 113},
    };
    testsupport::Watchdog dog(5000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dog.Arm(std::string("view reading ") + c.name);
        const std::string good = dir.WriteFile("good.wav", WaveBytes(Good(2, 16, 1000)));
        const std::string bad = dir.WriteFile("bad.wav", c.bytes());
        TKTR32WaveDisplay view;
        view.SetBounds(0, 0, 200, 100);
        ASSERT_EQ(view.LoadWaveFile(good), 0);
        EXPECT_EQ(view.LoadWaveFile(bad), c.code);
        std::string text, detail;
        int32_t number = -1;
        EXPECT_EQ(view.GetErrorDetails(text, number, detail), c.code);
        EXPECT_TRUE(text.empty() && detail.empty());
        EXPECT_EQ(number, 0);
        // The loaded file stays: its name, its length and its format.
        EXPECT_EQ(view.WaveFileName(), good);
        EXPECT_EQ(view.TotalSamples(), 1000u);
        EXPECT_EQ(view.WaveFormat().nChannels, 2);
        EXPECT_EQ(view.WaveFormat().wBitsPerSample, 16);
        EXPECT_EQ(view.WaveFormat().nBlockAlign, 4);
        // The other two readers refuse the same way.
        uint32_t total = 77;
        EXPECT_EQ(view.LoadSampleCount(bad, total), c.code);
        EXPECT_EQ(total, 77u);
        EXPECT_EQ(view.WaveFormat().nChannels, 2);
        EXPECT_EQ(view.WaveFormat().wBitsPerSample, 16);
        dog.Disarm();
    }
}

TEST(WaveRead, MaxZoomLevelCountsTheFramesOfANamedFile) {
    testsupport::TempFolder dir;
    const std::string path = dir.WriteFile("n.wav", WaveBytes(Good(2, 16, 1999)));
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);
    EXPECT_EQ(view.MaxZoomLevel(), 1u);
    view.SetWaveFileName(path);
    EXPECT_EQ(view.MaxZoomLevel(), 1999u / 200 + 1);
    EXPECT_EQ(view.TotalSamples(), 1999u);
    EXPECT_EQ(view.WaveFormat().nChannels, 2);
}

TEST(WaveRead, MissingFileAndEmptyName) {
    testsupport::TempFolder dir;
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);
    EXPECT_EQ(view.LoadWaveFile(dir.Path() + "missing.wav"), 101);
    EXPECT_EQ(view.CheckWaveFormat(dir.Path() + "missing.wav"), 101);
    EXPECT_EQ(view.LoadWaveFile(""), 0);
    EXPECT_TRUE(view.WaveFileName().empty());
    EXPECT_EQ(view.ScanState(), scsCleared);
}

TEST(WaveRead, LoadSetsFormatLengthAndViewState) {
    testsupport::TempFolder dir;
    WaveShape shape = Good(1, 8, 4321);
    shape.rate = 22050;
    const std::string path = dir.WriteFile("m8.wav", WaveBytes(shape));
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);
    ASSERT_EQ(view.LoadWaveFile(path), 0);
    EXPECT_EQ(view.TotalSamples(), 4321u);
    EXPECT_EQ(view.ZoomLevel(), 32u);
    EXPECT_EQ(view.LeftSamplePos(), 0u);
    EXPECT_EQ(view.ScanState(), scsLoaded);
    const WAVEFORMATEX& f = view.WaveFormat();
    EXPECT_EQ(f.wFormatTag, 0);  // never filled
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    EXPECT_EQ(f.nBlockAlign, 1);
    EXPECT_EQ(f.wBitsPerSample, 8);
    EXPECT_EQ(f.cbSize, 0);
    // A longer fmt chunk (the program writes 18 bytes) reads the same.
    shape.fmtSize = 18;
    const std::string path18 = dir.WriteFile("m8x.wav", WaveBytes(shape));
    EXPECT_EQ(view.LoadWaveFile(path18), 0);
    EXPECT_EQ(view.TotalSamples(), 4321u);
    // So does one larger than a read block.
    shape.fmtSize = 100000;
    EXPECT_EQ(view.LoadWaveFile(dir.WriteFile("m8big.wav", WaveBytes(shape))), 0);
    EXPECT_EQ(view.TotalSamples(), 4321u);
    EXPECT_EQ(view.WaveFormat().nSamplesPerSec, 22050u);
}

TEST(WaveRead, ClearForgetsTheFile) {
    testsupport::TempFolder dir;
    const std::string path = dir.WriteFile("s.wav", WaveBytes(Good(2, 16, 500)));
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);
    ASSERT_EQ(view.LoadWaveFile(path), 0);
    view.Clear();
    EXPECT_TRUE(view.WaveFileName().empty());
    EXPECT_EQ(view.TotalSamples(), 0u);
    EXPECT_EQ(view.ZoomLevel(), 1u);
    EXPECT_EQ(view.WaveFormat().nChannels, 0);
    EXPECT_EQ(view.ScanState(), scsCleared);
    EXPECT_EQ(view.MaxZoomLevel(), 1u);
    EXPECT_EQ(view.MaxPosition(), 0u);
}
