// The peak cache: the scan against a direct min/max, the worker and its abort, the ".kwp" file with its
// staleness rules, and the patch after a cut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "WaveFixtures.h"
#include "controls/ProgressBar.h"

using namespace wave_test;

namespace {

// Rows of the view's cache or of a direct min/max, alike.
template <class A, class B>
bool SamePeaks(const A& a, const B& b) {
    // Uses nothing but size() and indexing, so it takes the view's rows and plain vectors alike.
    // The sizes are compared before the entries, which keeps the indexing in range.
    if (a.size() != b.size()) return false;
    for (size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size()) return false;
        for (size_t e = 0; e < a[c].size(); ++e)
            if (a[c][e].Min != b[c][e].Min || a[c][e].Max != b[c][e].Max) return false;
    }
    return true;
}

std::string ReadAll(const std::string& path) {
    // Binary mode matters: text mode would change line-end bytes inside the peak data and the size
    // with them.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

WaveShape Shape(uint16_t channels, uint16_t bits, uint32_t frames, SampleFn fn) {
    WaveShape s;
    s.channels = channels;
    s.bits = bits;
    s.frames = frames;
    s.sample = std::move(fn);
    return s;
}

// A view with the file loaded and scanned.
struct Scanned {
    TKTR32WaveDisplay view;
    // Starts at -1, a value the tests can tell from a scan that has reported 0.
    std::atomic<int32_t> progress{-1};
    int32_t code = -1;
    Scanned(const std::string& path) {
        // The size has to come before the scan, because BuildPeakCache does nothing for a view
        // without a client area and still returns 0.
        view.SetBounds(0, 0, 200, 100);
        EXPECT_EQ(view.LoadWaveFile(path), 0);
        // The result is kept and not checked here, so that a test can stop at once with ASSERT_EQ
        // on it.
        code = view.BuildPeakCache(progress);
    }
};

}  // namespace

TEST(PeakScan, MatchesDirectMinMax) {
    struct Case {
        uint16_t channels, bits;
        uint32_t frames;
    };
    // Lengths around one entry, not multiples of 32, and across the 65,520-byte read blocks.
    const Case cases[] = {{1, 8, 1},      {1, 8, 32},     {1, 8, 33},     {2, 16, 33},   {1, 8, 70001},
                          {2, 8, 40003},  {1, 16, 40005}, {2, 16, 20007}, {2, 16, 1},    {1, 16, 65}};
    testsupport::TempFolder dir;
    for (const Case& c : cases) {
        // Seed 1 stands for the ramp, whose extremes lie at an entry's ends unless it wraps; seed
        // 7 makes noise, which can put them anywhere.
        for (uint32_t seed : {1u, 7u}) {
            SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.bits << " bits " << c.frames << " frames");
            WaveShape shape = Shape(c.channels, c.bits, c.frames, seed == 1 ? Ramp(c.bits) : Noise(c.bits, seed));
            const std::string path = dir.WriteFile("scan.wav", WaveBytes(shape));
            Scanned s(path);
            ASSERT_EQ(s.code, 0);
            EXPECT_EQ(s.progress.load(), 100);
            EXPECT_EQ(s.view.ScanState(), scsScanned);
            ASSERT_EQ(s.view.Peaks().size(), c.channels);
            // Rounded up, so a last partial entry counts: 32 frames give 1 entry and 33 give 2.
            // 70,001 frames give 2,188, the last one covering 17 frames.
            EXPECT_EQ(s.view.Peaks()[0].size(), (c.frames + 31) / 32);
            EXPECT_TRUE(SamePeaks(s.view.Peaks(), BruteForcePeaks(shape)));
        }
    }
}

TEST(PeakScan, SilentEightBitKeepsUnsignedValues) {
    testsupport::TempFolder dir;
    const std::string path = dir.WriteFile("silent.wav", WaveBytes(Shape(1, 8, 100, [](uint32_t, int) { return 128; })));
    Scanned s(path);
    ASSERT_EQ(s.code, 0);
    // 100 frames fill three entries and 4 frames of a fourth. That last entry must read 128 as
    // well, so nothing beyond the last frame may enter its minimum.
    ASSERT_EQ(s.view.Peaks()[0].size(), 4u);
    for (const TPeak& p : s.view.Peaks()[0]) {
        EXPECT_EQ(p.Min, 128);
        EXPECT_EQ(p.Max, 128);
    }
}

TEST(PeakScan, NothingWithoutAFileOrAClientArea) {
    testsupport::TempFolder dir;
    const std::string path = dir.WriteFile("a.wav", WaveBytes(Shape(1, 16, 100, Ramp(16))));
    TKTR32WaveDisplay view;
    std::atomic<int32_t> progress{-1};
    // Without a file the call succeeds and leaves progress alone. The state reads scsScanning at
    // this point, so that value by itself does not show that a scan is running.
    EXPECT_EQ(view.BuildPeakCache(progress), 0);
    EXPECT_EQ(progress.load(), -1);
    EXPECT_EQ(view.ScanState(), scsScanning);
    view.SetBounds(0, 0, 200, 100);
    ASSERT_EQ(view.LoadWaveFile(path), 0);
    // Taking the width away after the load leaves a file but no client area. The result is 0 again
    // with no rows, so callers must look at Peaks() to know whether there is a cache.
    view.SetBounds(0, 0, 0, 100);
    EXPECT_EQ(view.BuildPeakCache(progress), 0);
    EXPECT_TRUE(view.Peaks().empty());
}

TEST(PeakScan, EntryCountsStayExactPastTheLargest32BitFrameCount) {
    const struct {
        // Entries are frames / 32 rounded up, worked out in 64 bits. 0xFFFFFFE0 is an exact
        // multiple and gives 0x7FFFFFF; one frame more starts entry 0x8000000, which is 2^27.
        uint64_t frames, entries;
    } cases[] = {{0, 0},
                 {1, 1},
                 {32, 1},
                 {33, 2},
                 {0xFFFFFFE0u, 0x7FFFFFFu},
                 {0xFFFFFFE1u, 0x8000000u},  // + 31 wraps a 32-bit count to 0 from here on
                 {0xFFFFFFFFu, 0x8000000u},
                 {1ull << 32, 1ull << 27},
                 {(1ull << 32) + 1, (1ull << 27) + 1}};
    for (const auto& c : cases) EXPECT_EQ(PeakEntryCount(c.frames), c.entries) << c.frames << " frames";
}

// A data chunk claiming more than the file holds: the view takes the frames present, scans them, and
// saves, loads and patches their cache.
TEST(PeakScan, DataChunkLongerThanTheFileCountsTheFramesPresent) {
    struct Case {
        const char* name;
        uint16_t channels, bits;
        uint32_t framesPresent;
        // The size written into the data chunk's header, independent of the bytes that follow it.
        int64_t declared;
        size_t extraBytes;  // a partial frame after the whole ones
    };
    const Case cases[] = {
        {"cut short", 1, 8, 50000, 200000, 0},
        // 4,294,967,265 frames: their entry count wraps to 0 in 32 bits, the scan's writes did not.
        {"8-bit mono claiming 0xFFFFFFE1 bytes", 1, 8, 5000000, 0xFFFFFFE1, 0},
        {"16-bit stereo claiming 0xFFFFFFFC bytes", 2, 16, 1000, 0xFFFFFFFC, 3},
    };
    testsupport::TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveShape shape = Shape(c.channels, c.bits, c.framesPresent, Noise(c.bits, 3));
        shape.declaredDataSize = c.declared;
        // In the stereo case the three extra bytes are less than one 4-byte frame, so the count
        // must stay at 1,000.
        const std::string path = dir.WriteFile("long.wav", WaveBytes(shape) + std::string(c.extraBytes, '\x7F'));
        Scanned s(path);
        EXPECT_EQ(s.view.TotalSamples(), c.framesPresent);
        ASSERT_EQ(s.code, 0);
        ASSERT_EQ(s.view.Peaks().size(), c.channels);
        EXPECT_EQ(s.view.Peaks()[0].size(), PeakEntryCount(c.framesPresent));
        EXPECT_TRUE(SamePeaks(s.view.Peaks(), BruteForcePeaks(shape)));

        const std::string peaks = dir.Path() + "long.kwp";
        ASSERT_EQ(s.view.SavePeakFile(peaks), 0);
        // Makes the wave a minute older than the peak file just saved, so the load cannot be
        // refused as stale.
        SetWriteTimeOffset(path, -60);
        EXPECT_EQ(s.view.LoadPeakFile(peaks), 0);
        EXPECT_TRUE(SamePeaks(s.view.Peaks(), BruteForcePeaks(shape)));

        // Cuts exactly the first entry. 50,000 frames have 1,563 entries, and the 49,968 left have
        // 1,562.
        EXPECT_EQ(s.view.RemoveSamplesFromPeaks(0, 32), 0);
        EXPECT_EQ(s.view.TotalSamples(), c.framesPresent - 32);
        EXPECT_EQ(s.view.Peaks()[0].size(), PeakEntryCount(c.framesPresent - 32));
        s.view.Clear();
    }
}

TEST(PeakScan, WorkerReportsThroughTheTaskAndStopsOnAbort) {
    testsupport::TempFolder dir;
    const std::string small = dir.WriteFile("small.wav", WaveBytes(Shape(2, 16, 5000, Ramp(16))));
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);
    ASSERT_EQ(view.LoadWaveFile(small), 0);
    // Holds a pointer to the view, which must outlive the scans started with it. The same object
    // serves the three runs below, with the path changed for the last.
    TPeakScanParams params{small, &view};
    {
        TProgressTask task;
        task.Kind = tkPeakScan;
        task.State = tsRunning;
        task.Params = &params;
        // Called directly, so the scan runs on this thread and the task can be read at once. The
        // return value is the thread's exit code; the outcome is in State and ExitReason.
        EXPECT_EQ(PeakScanThread(&task), 0u);
        EXPECT_EQ(task.State.load(), tsDone);
        EXPECT_EQ(task.ExitReason.load(), 0);
        EXPECT_EQ(task.Progress.load(), 100);
        EXPECT_EQ(view.Peaks().size(), 2u);
    }
    {
        // Cancelled before it started.
        TProgressTask task;
        task.State = tsCancelRequested;
        task.Params = &params;
        // The worker looks at the state before it scans: a cancel request that is already there
        // ends as tsCancelled with result 129.
        PeakScanThread(&task);
        EXPECT_EQ(task.State.load(), tsCancelled);
        EXPECT_EQ(task.Result.load(), 129);
    }
    // A long scan on its own thread, aborted once it has made progress.
    const std::string big = dir.WriteFile("big.wav", WaveBytes(Shape(2, 16, 4000000, Ramp(16))));
    ASSERT_EQ(view.LoadWaveFile(big), 0);
    params.WavePath = big;
    TProgressTask task;
    task.Kind = tkPeakScan;
    task.State = tsRunning;
    task.Params = &params;
    HANDLE thread = CreateThread(nullptr, 0, PeakScanThread, &task, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    while (task.Progress.load() < 1 && task.State.load() == tsRunning) Sleep(0);
    // The loop above waits for the first progress so that the abort meets a scan under way. It
    // also ends when the state leaves tsRunning, so a scan that fails early cannot hang the test.
    view.AbortScan();
    // The thread uses the task, the parameters and the view through pointers into this function,
    // so it has to end before they are checked or go out of scope.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(task.ExitReason.load(), 110);
    // An abort through the view ends as tsFailed with reason 110, unlike a cancelled task.
    // Progress still goes to 100 and the rows are dropped, so 100 alone does not mean that there
    // are peaks.
    EXPECT_EQ(task.State.load(), tsFailed);
    EXPECT_EQ(task.Progress.load(), 100);
    EXPECT_TRUE(view.Peaks().empty());
    EXPECT_EQ(view.ScanState(), scsAbortRequested);
}

TEST(PeakScan, ProgressOnlyClimbsAndEndsAt100) {
    testsupport::TempFolder dir;
    const std::string path = dir.WriteFile("p.wav", WaveBytes(Shape(2, 16, 1000000, Ramp(16))));
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);
    ASSERT_EQ(view.LoadWaveFile(path), 0);
    TPeakScanParams params{path, &view};
    TProgressTask task;
    task.Kind = tkPeakScan;
    task.State = tsRunning;
    task.Params = &params;
    HANDLE thread = CreateThread(nullptr, 0, PeakScanThread, &task, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Both passes report into one climb: the second never starts again from 0.
    std::vector<int32_t> seen;
    // A timeout of 0 turns the wait into a poll. The loop keeps a value when it differs from the
    // one before, so it may miss steps, but those it has are in the order they were reported.
    while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
        const int32_t p = task.Progress.load();
        if (seen.empty() || seen.back() != p) seen.push_back(p);
    }
    CloseHandle(thread);
    // The loop ends once the thread has ended, so these are its final values.
    EXPECT_EQ(task.State.load(), tsDone);
    EXPECT_EQ(task.Progress.load(), 100);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
    for (int32_t p : seen) EXPECT_TRUE(p <= 99 || p == 100) << p;
}

TEST(PeakFile, RoundTripWritesTheLayoutAndReadsItBack) {
    testsupport::TempFolder dir;
    for (uint16_t channels : {1, 2}) {
        SCOPED_TRACE(channels);
        WaveShape shape = Shape(channels, 16, 1000, Noise(16, 3));
        const std::string wave = dir.WriteFile("rt.wav", WaveBytes(shape));
        const std::string peaks = dir.Path() + "rt.kwp";
        Scanned s(wave);
        ASSERT_EQ(s.code, 0);
        ASSERT_EQ(s.view.SavePeakFile(peaks), 0);
        const std::string bytes = ReadAll(peaks);
        // 31 full entries hold 992 frames and the last holds 8.
        const uint32_t n = 32;  // ceil(1000 / 32)
        // The header is 6 bytes: the channel count in two and the entry count in four, low byte
        // first. An entry takes 4 bytes, its minimum and then its maximum. Two channels of 32
        // entries make 6 + 256 = 262 bytes.
        ASSERT_EQ(bytes.size(), 6u + 4u * n * channels);
        EXPECT_EQ(static_cast<uint8_t>(bytes[0]), channels);
        EXPECT_EQ(bytes[1], 0);
        EXPECT_EQ(static_cast<uint8_t>(bytes[2]), n);
        // The upper three bytes of the entry count, which are 0 for 32.
        EXPECT_EQ(bytes.substr(3, 3), std::string(3, '\0'));
        const auto expected = BruteForcePeaks(shape);
        // The rows follow one another channel by channel, so the file's last 4 bytes are the last
        // entry of the last channel.
        const std::string lastOfLastRow = bytes.substr(bytes.size() - 4);
        const TPeak last = expected.back().back();
        // The bytes are joined into an unsigned value, so the expected one is cast to uint16_t as
        // well; a minimum of -1 compares as 0xFFFF.
        EXPECT_EQ(static_cast<uint8_t>(lastOfLastRow[0]) | static_cast<uint8_t>(lastOfLastRow[1]) << 8,
                  static_cast<uint16_t>(last.Min));
        EXPECT_EQ(static_cast<uint8_t>(lastOfLastRow[2]) | static_cast<uint8_t>(lastOfLastRow[3]) << 8,
                  static_cast<uint16_t>(last.Max));

        TKTR32WaveDisplay other;
        other.SetBounds(0, 0, 200, 100);
        ASSERT_EQ(other.LoadWaveFile(wave), 0);
        // Puts the peak file a minute ahead of the wave, which leaves no doubt about its age.
        SetWriteTimeOffset(peaks, 60);
        EXPECT_EQ(other.LoadPeakFile(peaks), 0);
        EXPECT_TRUE(SamePeaks(other.Peaks(), expected));
    }
}

TEST(PeakFile, EmptyCacheWritesTheHeaderOnly) {
    testsupport::TempFolder dir;
    const std::string wave = dir.WriteFile("e.wav", WaveBytes(Shape(2, 8, 300, Ramp(8))));
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);
    ASSERT_EQ(view.LoadWaveFile(wave), 0);
    // The file is loaded but not scanned. Saving succeeds, with the channel count from the wave
    // and an entry count of 0.
    ASSERT_EQ(view.SavePeakFile(dir.Path() + "e.kwp"), 0);
    // The explicit length is needed because the literal contains zero bytes; without it the string
    // would end after the first byte.
    EXPECT_EQ(ReadAll(dir.Path() + "e.kwp"), std::string("\x02\x00\x00\x00\x00\x00", 6));
}

TEST(PeakFile, EarlyRefusalsTouchNeitherCacheNorStoredCode) {
    testsupport::TempFolder dir;
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);
    // With no wave loaded, both directions answer 114, although the name is usable.
    EXPECT_EQ(view.SavePeakFile(dir.Path() + "x.kwp"), 114);
    EXPECT_EQ(view.LoadPeakFile(dir.Path() + "x.kwp"), 114);
    const std::string wave = dir.WriteFile("x.wav", WaveBytes(Shape(1, 16, 0, Ramp(16))));
    ASSERT_EQ(view.LoadWaveFile(wave), 0);
    EXPECT_EQ(view.SavePeakFile(""), 115);
    EXPECT_EQ(view.LoadPeakFile(""), 115);
    // A file without frames has nothing to load peaks for.
    const std::string peaks = dir.WriteFile("x.kwp", "");
    SetWriteTimeOffset(peaks, 60);
    // The peak file is empty but newer than the wave. The answer is 112 and not a code for a
    // damaged file, so the missing frames are noticed before the contents matter.
    EXPECT_EQ(view.LoadPeakFile(peaks), 112);
    std::string t, d;
    int32_t n;
    // None of the refusals above is kept as the view's last error, so the details still answer 0.
    EXPECT_EQ(view.GetErrorDetails(t, n, d), 0);
}

TEST(PeakFile, StaleOrDamagedFilesAreRefused) {
    testsupport::TempFolder dir;
    // 1,000 frames give 32 entries. The mono wave has the same count, so the channel count alone
    // tells its file apart; the 2,000 frames of the longer wave give 63.
    const WaveShape stereo = Shape(2, 16, 1000, Noise(16, 5));
    const std::string wave = dir.WriteFile("w.wav", WaveBytes(stereo));
    // Peak files to compare with: the right one, one of a mono wave with the same entry count, and one of
    // a longer wave.
    std::string good, mono, longer;
    {
        Scanned s(wave);
        s.view.SavePeakFile(dir.Path() + "good.kwp");
        good = ReadAll(dir.Path() + "good.kwp");
    }
    {
        Scanned s(dir.WriteFile("m.wav", WaveBytes(Shape(1, 16, 1000, Ramp(16)))));
        s.view.SavePeakFile(dir.Path() + "mono.kwp");
        mono = ReadAll(dir.Path() + "mono.kwp");
    }
    {
        Scanned s(dir.WriteFile("l.wav", WaveBytes(Shape(2, 16, 2000, Ramp(16)))));
        s.view.SavePeakFile(dir.Path() + "long.kwp");
        longer = ReadAll(dir.Path() + "long.kwp");
    }
    std::string zeroChannels = good, hugeChannels = good;
    // Bytes 0 and 1 are the channel count, so these copies differ from the right file in that
    // field and nowhere else.
    zeroChannels[0] = 0;
    hugeChannels[0] = '\xFF';
    hugeChannels[1] = '\xFF';
    struct Case {
        const char* name;
        std::string bytes;
        int timeOffset;  // seconds from now; the wave was written just before
        int32_t code;
        bool cacheKept;  // refused before the file is opened
    };
    const std::vector<Case> cases = {
        {"older than the wave", good, -3600, 121, true},
        {"fresh", good, 60, 0, false},
        {"other entry count", longer, 60, 121, false},
        {"mono file beside a stereo wave", mono, 60, 121, false},
        {"channel count 0", zeroChannels, 60, 121, false},
        {"channel count 65535", hugeChannels, 60, 121, false},
        {"truncated rows", good.substr(0, good.size() - 1), 60, 120, false},
        {"truncated header", good.substr(0, 4), 60, 120, false},
        {"empty", std::string(), 60, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scanned s(wave);
        ASSERT_EQ(s.code, 0);
        // Every case starts from a freshly scanned view, so there is a cache to keep or to lose.
        // This copy is what a refusal before opening must leave in place.
        const auto before = s.view.Peaks();
        const std::string path = dir.WriteFile("t.kwp", c.bytes);
        SetWriteTimeOffset(path, c.timeOffset);
        // Code 121 means that the file does not belong to the wave, by age, entry count or channel
        // count; 120 means that it ends too early. One missing byte is enough for 120.
        EXPECT_EQ(s.view.LoadPeakFile(path), c.code);
        if (c.code == 0) {
            EXPECT_TRUE(SamePeaks(s.view.Peaks(), BruteForcePeaks(stereo)));
        } else if (c.cacheKept) {
            EXPECT_TRUE(SamePeaks(s.view.Peaks(), before));
        } else {
            // Once the file has been opened, a refusal costs the old rows too, and the code is
            // kept for GetErrorDetails. A caller has to scan again after such a failure.
            EXPECT_TRUE(s.view.Peaks().empty());
            std::string t, d;
            int32_t n;
            EXPECT_EQ(s.view.GetErrorDetails(t, n, d), c.code);
        }
    }
}

TEST(PeakFile, CreateAndOpenFailures) {
    testsupport::TempFolder dir;
    Scanned s(dir.WriteFile("w.wav", WaveBytes(Shape(1, 8, 100, Ramp(8)))));
    // The folder does not exist, so the file cannot be created.
    EXPECT_EQ(s.view.SavePeakFile(dir.Path() + "no such folder\\w.kwp"), 116);
    const std::string peaks = dir.Path() + "w.kwp";
    ASSERT_EQ(s.view.SavePeakFile(peaks), 0);
    SetWriteTimeOffset(peaks, 60);
    // Someone holds the peak file without sharing: its time is still readable, opening it is not.
    HANDLE held = CreateFileA(peaks.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The failed save gives the same code as a missing folder and leaves the old contents alone,
    // as the load at the end of the test shows.
    EXPECT_EQ(s.view.SavePeakFile(peaks), 116);
    EXPECT_EQ(s.view.LoadPeakFile(peaks), 119);
    // Failing to open the file empties the cache, just as bad contents do.
    EXPECT_TRUE(s.view.Peaks().empty());
    CloseHandle(held);
    // With the handle gone the same file loads again, into a view whose rows had been dropped.
    EXPECT_EQ(s.view.LoadPeakFile(peaks), 0);
}

TEST(PeakFile, MissingPeakFileIsStale) {
    testsupport::TempFolder dir;
    Scanned s(dir.WriteFile("w.wav", WaveBytes(Shape(1, 8, 100, Ramp(8)))));
    // A file that does not exist counts as stale and not as an open failure, and the scanned rows
    // stay.
    EXPECT_EQ(s.view.LoadPeakFile(dir.Path() + "none.kwp"), 121);
    EXPECT_EQ(s.view.Peaks().size(), 1u);
}

TEST(PeakFile, LoadsWhileTheEditorHoldsItsLockHandles) {
    testsupport::TempFolder dir;
    const WaveShape shape = Shape(2, 8, 640, Noise(8, 9));
    const std::string wave = dir.WriteFile("locked.wav", WaveBytes(shape));
    const std::string peaks = dir.Path() + "locked.kwp";
    {
        Scanned s(wave);
        ASSERT_EQ(s.view.SavePeakFile(peaks), 0);
    }
    SetWriteTimeOffset(peaks, 60);
    // Read handles that share only reading, as the editor keeps on an open document.
    HANDLE lock = CreateFileA(wave.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 200, 100);
    EXPECT_EQ(view.LoadWaveFile(wave), 0);
    EXPECT_EQ(view.LoadPeakFile(peaks), 0);
    EXPECT_TRUE(SamePeaks(view.Peaks(), BruteForcePeaks(shape)));
    std::atomic<int32_t> progress{0};
    // The scan reads the samples again from the locked wave, so it is tried as well and not just
    // the load.
    EXPECT_EQ(view.BuildPeakCache(progress), 0);
    CloseHandle(lock);
}

TEST(PeakCache, RemoveSamplesDropsWholeEntriesInsideTheCut) {
    testsupport::TempFolder dir;
    // 64 frames: entry 0 holds 0..31 (values 1..), entry 1 holds 32..63 (values 101..).
    const WaveShape shape = Shape(1, 16, 64, [](uint32_t f, int) { return f < 32 ? 1 + static_cast<int>(f) : 101 + static_cast<int>(f); });
    const std::string wave = dir.WriteFile("r.wav", WaveBytes(shape));
    struct Case {
        uint32_t a, b;
        uint32_t total;
        // The expected minimum of each entry that is left. An entry goes when the cut covers it
        // whole; one cut in part keeps its old extremes. Removing 10..20 leaves 54 frames and both
        // entries, 1 and 133. The bounds may come in either order, and an end past the file is cut
        // back, so 40..1000 removes 24 frames.
        std::vector<int16_t> minima;
    };
    const Case cases[] = {
        {0, 32, 32, {133}},
        {32, 0, 32, {133}},
        {10, 20, 54, {1, 133}},
        {32, 64, 32, {1}},
        {0, 64, 0, {}},
        {0, 1000, 0, {}},
        {40, 1000, 40, {1, 133}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        Scanned s(wave);
        ASSERT_EQ(s.code, 0);
        EXPECT_EQ(s.view.RemoveSamplesFromPeaks(c.a, c.b), 0);
        EXPECT_EQ(s.view.TotalSamples(), c.total);
        // Cutting the whole file leaves no rows at all, not empty ones, and the zoom goes to 1.
        // The checks below index row 0, hence the continue.
        if (c.total == 0) {
            EXPECT_TRUE(s.view.Peaks().empty());
            EXPECT_EQ(s.view.ZoomLevel(), 1u);
            continue;
        }
        ASSERT_EQ(s.view.Peaks().size(), 1u);
        ASSERT_EQ(s.view.Peaks()[0].size(), c.minima.size());
        for (size_t i = 0; i < c.minima.size(); ++i) EXPECT_EQ(s.view.Peaks()[0][i].Min, c.minima[i]);
    }
}

namespace {

// Points the process's temp folder elsewhere for one test.
class TempFolderOverride {
public:
    explicit TempFolderOverride(const std::string& folder) {
        char old[MAX_PATH + 1] = {};
        // The result is 0 when the variable is not set. That is remembered, because an unset
        // variable has to be removed afterwards and not set to an empty text.
        FHad = GetEnvironmentVariableA("TMP", old, sizeof old) > 0;
        FOld = old;
        // TMP is the first variable GetTempPath looks at. The change affects the whole process
        // until the destructor runs.
        SetEnvironmentVariableA("TMP", folder.c_str());
    }
    // Passing null deletes the variable, which restores the state of a process that had none.
    ~TempFolderOverride() { SetEnvironmentVariableA("TMP", FHad ? FOld.c_str() : nullptr); }

private:
    bool FHad = false;
    std::string FOld;
};

// Long enough that the rows (over 256 KiB) live in a mapped file; not a multiple of 32 frames.
WaveShape LongShape() { return Shape(1, 8, 2100007, Ramp(8)); }

}  // namespace

TEST(LongPeaks, ScanAndPeakFileKeepTheRowsInAMappedFile) {
    testsupport::TempFolder dir;
    // 2,100,007 frames give 65,626 entries of 4 bytes, 262,504 in all and just over the 262,144 of
    // 256 KiB. The last entry covers 7 frames.
    const WaveShape shape = LongShape();
    const auto expected = BruteForcePeaks(shape);
    const std::string wave = dir.WriteFile("long.wav", WaveBytes(shape));
    const std::string peaks = dir.Path() + "long.kwp";
    Scanned s(wave);
    ASSERT_EQ(s.code, 0);
    EXPECT_TRUE(s.view.Peaks().Mapped());
    EXPECT_TRUE(SamePeaks(s.view.Peaks(), expected));
    ASSERT_EQ(s.view.SavePeakFile(peaks), 0);

    TKTR32WaveDisplay other;
    other.SetBounds(0, 0, 200, 100);
    ASSERT_EQ(other.LoadWaveFile(wave), 0);
    ASSERT_EQ(other.LoadPeakFile(peaks), 0);
    EXPECT_TRUE(other.Peaks().Mapped());
    EXPECT_TRUE(SamePeaks(other.Peaks(), expected));
    // A third view of the same file shares the mapping.
    {
        TKTR32WaveDisplay third;
        third.SetBounds(0, 0, 200, 100);
        ASSERT_EQ(third.LoadWaveFile(wave), 0);
        ASSERT_EQ(third.LoadPeakFile(peaks), 0);
        // Comparing the blocks shows real sharing; equal rows could also come from a second
        // mapping or a copy.
        EXPECT_EQ(third.Peaks().SharedBlock(), other.Peaks().SharedBlock());
    }
    // The mapping holds no handle: the editor can still open the file alone to see where peaks may go.
    HANDLE probe = CreateFileA(peaks.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    // Share mode 0 fails if another handle to the file is open, so success shows that the two
    // views have left none behind.
    EXPECT_NE(probe, INVALID_HANDLE_VALUE);
    CloseHandle(probe);
    // The file is written again while the other view maps it: both views keep their rows, and the
    // new file reads back whole.
    ASSERT_EQ(s.view.SavePeakFile(peaks), 0);
    EXPECT_TRUE(SamePeaks(other.Peaks(), expected));
    // The block from before the file was written again. Loading the same path must now give a
    // different one, or the view would go on showing the old file's rows.
    const auto before = other.Peaks().SharedBlock();
    ASSERT_EQ(other.LoadPeakFile(peaks), 0);
    EXPECT_TRUE(SamePeaks(other.Peaks(), expected));
    EXPECT_NE(other.Peaks().SharedBlock(), before);
    // An edit gives rows of the view's own, in a scratch file of their own; clearing lets the file go.
    ASSERT_EQ(other.RemoveSamplesFromPeaks(0, 64), 0);
    EXPECT_TRUE(other.Peaks().Mapped());
    EXPECT_NE(other.Peaks().SharedBlock(), before);
    // The 64 frames are two whole entries, so the row loses two and begins with what was entry 2.
    EXPECT_EQ(other.Peaks()[0].size(), expected[0].size() - 2);
    EXPECT_EQ(other.Peaks()[0][0].Min, expected[0][2].Min);
    s.view.Clear();
    other.Clear();
    EXPECT_TRUE(DeleteFileA(peaks.c_str()));
}

TEST(LongPeaks, WithoutARoomyTempFolderTheRowsStayInMemory) {
    testsupport::TempFolder dir;
    const WaveShape shape = LongShape();
    const auto expected = BruteForcePeaks(shape);
    const std::string wave = dir.WriteFile("long.wav", WaveBytes(shape));
    struct Case {
        const char* name;
        std::string folder;
    };
    std::vector<Case> cases = {{"missing temp folder", dir.Path() + "gone\\"}};
    // A tiny tmpfs fills up part way through the scan: the rows written so far are taken back.
    const std::string disk = testsupport::FullDiskFolder();
    // An empty name means that no such folder could be had, and the case is left out.
    if (!disk.empty()) cases.push_back({"full temp folder", disk});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before the scan, so that the scan meets the unusable folder, and destroyed after
        // the view. The wave itself was written earlier and is not affected.
        TempFolderOverride temp(c.folder);
        Scanned s(wave);
        // Losing the temp folder is not an error for the scan: it returns 0 with the same rows,
        // kept in memory.
        ASSERT_EQ(s.code, 0);
        EXPECT_FALSE(s.view.Peaks().Mapped());
        EXPECT_TRUE(SamePeaks(s.view.Peaks(), expected));
    }
}

namespace {

// The extremes of entries first .. first + n - 1, one by one.
std::pair<int, int> DirectExtremes(const std::vector<TPeak>& row, size_t first, size_t n) {
    // Starts from a real entry and not from limits, so n must be at least 1 and the run must lie
    // inside the row.
    int mn = row[first].Min, mx = row[first].Max;
    for (size_t i = first; i < first + n; ++i) {
        mn = std::min<int>(mn, row[i].Min);
        mx = std::max<int>(mx, row[i].Max);
    }
    return {mn, mx};
}

// Every run of entries a render may ask for, against the entries one by one: starts on and off the
// summary levels' boundaries, runs within one level entry, across several, and up to the row's end,
// whose level entries cover fewer entries.
::testing::AssertionResult ExtremesMatchEntries(const TPeakRows& rows, const std::vector<std::vector<TPeak>>& expected) {
    for (size_t c = 0; c < rows.size(); ++c) {
        const size_t count = expected[c].size();
        // The whole row, its first and last entry, and its last 33. The subtraction needs rows of
        // at least 33 entries; the shortest row tested here has 40,001.
        std::vector<std::pair<size_t, size_t>> runs = {{0, count}, {0, 1}, {count - 1, 1}, {count - 33, 33}};
        // Starts and lengths sit on, just before and just after multiples of 32 and 1,024.
        // Combinations that would pass the end of the row are left out.
        for (size_t first : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(1000), size_t(1023), size_t(1024),
                             size_t(2047), size_t(5000)})
            for (size_t n : {size_t(1), size_t(31), size_t(32), size_t(33), size_t(64), size_t(1024), size_t(1025),
                             size_t(3000), size_t(40000)})
                if (first + n <= count) runs.emplace_back(first, n);
        for (size_t back : {size_t(1500), size_t(1024), size_t(30000), count - 7})
            if (back <= count) runs.emplace_back(count - back, back);
        // The first mismatch ends the check and names the channel and the run, which is enough to
        // repeat it by hand.
        for (const auto& run : runs) {
            int mn = 0, mx = 0;
            rows[c].Extremes(run.first, run.second, mn, mx);
            if (std::make_pair(mn, mx) != DirectExtremes(expected[c], run.first, run.second))
                return ::testing::AssertionFailure()
                       << "channel " << c << " entries " << run.first << " + " << run.second << ": " << mn << ".." << mx;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(PeakLevels, ExtremesOfAnyRunMatchTheEntriesWhereverTheRowsCameFrom) {
    testsupport::TempFolder dir;
    // Noise, so that every run has its own extremes; long rows stay in a file, short ones in memory.
    const WaveShape shapes[] = {Shape(1, 8, 2100007, Noise(8, 7)), Shape(2, 16, 1400003, Noise(16, 9)),
                                Shape(2, 16, 40000 * 32 + 5, Noise(16, 3))};
    for (const WaveShape& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.channels << " channels, " << shape.frames << " frames");
        const auto expected = BruteForcePeaks(shape);
        const std::string wave = dir.WriteFile("levels.wav", WaveBytes(shape));
        const std::string peaks = dir.Path() + "levels.kwp";
        Scanned s(wave);
        ASSERT_EQ(s.code, 0);
        EXPECT_TRUE(ExtremesMatchEntries(s.view.Peaks(), expected));
        // The levels made again from a peak file, and after a cut that drops whole entries.
        ASSERT_EQ(s.view.SavePeakFile(peaks), 0);
        // A second view that has not scanned, so its answers depend on the peak file alone.
        TKTR32WaveDisplay other;
        other.SetBounds(0, 0, 200, 100);
        ASSERT_EQ(other.LoadWaveFile(wave), 0);
        ASSERT_EQ(other.LoadPeakFile(peaks), 0);
        EXPECT_TRUE(ExtremesMatchEntries(other.Peaks(), expected));
        // The cut runs from 32,000 to 96,007. It covers entries 1000 to 2999 whole and 7 frames of
        // entry 3000, which stays with its old extremes.
        ASSERT_EQ(other.RemoveSamplesFromPeaks(32 * 1000, 32 * 3000 + 7), 0);
        auto cut = expected;
        // The cut takes 64,007 frames. For 2,100,007 frames 2,036,000 remain, which is 63,625
        // entries.
        const size_t n = (shape.frames - (32 * 2000 + 7) + 31) / 32;
        for (auto& row : cut) {
            row.erase(row.begin() + 1000, row.begin() + 3000);
            // Erasing 2,000 of 65,626 entries leaves 63,626, one more than the remaining frames
            // need. The 7 extra frames cost the last entry, so the row is shortened at its end.
            row.resize(n);
        }
        EXPECT_TRUE(SamePeaks(other.Peaks(), cut));
        // The summary levels have to follow the shifted rows; levels left from before the cut
        // would fail here although the entries themselves match.
        EXPECT_TRUE(ExtremesMatchEntries(other.Peaks(), cut));
        s.view.Clear();
        other.Clear();
    }
}
