// The recorder against the simulated wave-in: refusals, files that hold exactly what the device
// delivered (across pauses, low-disk and full-disk stops), a quick start/stop loop, and the meter.
#include "HalvexTest.h"

#include "TestSupport.h"
#include "WaveFile.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using halvex_test::Fake;
using halvex_test::ReadRecorded;

namespace {

class RecorderTest : public ::testing::Test {
protected:
    const halvex_test::Library& h = Fake();
    testsupport::TempFolder folder;

    void SetUp() override { ASSERT_EQ(0, h.HalvexFakeSetup("")); }
    void TearDown() override {
        h.AudioStopRecord();
        WaitIdle();
        h.HalvexFakeFail("");
        h.HalvexFakeLowDisk("");
    }

    uint16_t Start(const std::string& path, int32_t rate = 44100, int32_t bits = 16, int32_t channels = 2,
                   bool levelOnly = false) {
        std::vector<char> buffer(path.begin(), path.end());
        buffer.push_back('\0');
        return h.AudioStartRecord(buffer.data(), rate, bits, channels, 0, levelOnly ? 1 : 0);
    }
    HalvexFakeWaveIn State() {
        HalvexFakeWaveIn s{};
        h.HalvexFakeState(&s);
        return s;
    }
    // The recorder closes the device after it has finished the file.
    bool WaitIdle(DWORD boundMs = 5000) {
        const DWORD begin = GetTickCount();
        while (true) {
            const HalvexFakeWaveIn s = State();
            if (s.opens == s.closes) return true;
            if (GetTickCount() - begin > boundMs) return false;
            Sleep(5);
        }
    }
    std::vector<uint8_t> Delivered() {
        std::vector<uint8_t> bytes(h.HalvexFakeDelivered(nullptr, 0));
        h.HalvexFakeDelivered(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }
    void ExpectExactly(const std::string& path, const std::vector<uint8_t>& delivered) {
        const halvex_test::Recorded r = ReadRecorded(path);
        ASSERT_TRUE(r.complete) << path;
        EXPECT_EQ(44100u, r.rate);
        EXPECT_EQ(16, r.bits);
        EXPECT_EQ(2, r.channels);
        EXPECT_GT(r.data.size(), 0u);
        EXPECT_EQ(delivered.size(), r.data.size());
        EXPECT_TRUE(delivered == r.data) << "the recorded bytes differ from what the device delivered";
        EXPECT_EQ(0, State().misuse);
    }
};

TEST_F(RecorderTest, RefusesWhatItCannotRecord) {
    const std::string file = folder.Path() + "take.wav";
    struct Row {
        const char* what;
        std::string path;
        int32_t rate, bits;
        uint16_t code;
    } rows[] = {
        {"blanks", " \t  ", 44100, 16, HALVEX_RECORD_NO_PATH},
        {"empty", "", 44100, 16, HALVEX_RECORD_NO_PATH},
        {"260 characters", folder.Path() + std::string(260 - folder.Path().size(), 'a'), 44100, 16,
         HALVEX_RECORD_FILE},
        {"missing folder", folder.Path() + "missing\\take.wav", 44100, 16, HALVEX_RECORD_FILE},
        {"24 bits", file, 44100, 24, HALVEX_RECORD_FORMAT},
        {"under 8,192 bytes a second", file, 4000, 8, HALVEX_RECORD_FORMAT},
    };
    for (const Row& r : rows) EXPECT_EQ(r.code, Start(r.path, r.rate, r.bits, 1)) << r.what;
    EXPECT_FALSE(halvex_test::FileExists(file));

    // A device that cannot be opened or started is given back, with every buffer it held.
    const HalvexFakeWaveIn before = State();
    h.HalvexFakeFail("open");
    EXPECT_EQ(HALVEX_RECORD_OPEN, Start(file));
    h.HalvexFakeFail("start");
    EXPECT_EQ(HALVEX_RECORD_START, Start(file));
    const HalvexFakeWaveIn s = State();
    EXPECT_EQ(before.opens + 1, s.opens);
    EXPECT_EQ(before.closes + 1, s.closes);
    EXPECT_EQ(0, s.queued);
    EXPECT_EQ(0, s.misuse);
    EXPECT_TRUE(halvex_test::WaitUntilReleased(file));
    EXPECT_TRUE(ReadRecorded(file).complete);
    h.HalvexFakeFail("");

    // The path is trimmed in the caller's buffer; a second start is refused.
    char padded[MAX_PATH];
    snprintf(padded, sizeof padded, "  %s \r\n", file.c_str());
    ASSERT_EQ(0, h.AudioStartRecord(padded, 44100, 16, 2, 0, 0));
    EXPECT_EQ(file, padded);
    EXPECT_EQ(HALVEX_RECORD_RUNNING, Start(folder.Path() + "other.wav"));
    Sleep(50);
    h.AudioStopRecord();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(halvex_test::FileExists(folder.Path() + "other.wav"));
    ExpectExactly(file, Delivered());
}

TEST_F(RecorderTest, FileHoldsEverythingCapturedUpToTheStop) {
    const std::string file = folder.Path() + "take.wav";
    ASSERT_EQ(0, Start(file));
    Sleep(200);
    EXPECT_EQ(0, h.AudioStopRecord());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(21504u, State().bufferBytes);
    ExpectExactly(file, Delivered());
}

// Nothing captured before a pause is dropped, a resume right after the pause is taken, and the
// one file covers every part.
TEST_F(RecorderTest, PauseAndResumeAppendToOneCompleteFile) {
    const std::string file = folder.Path() + "take.wav";
    const int32_t opens = State().opens;
    ASSERT_EQ(0, Start(file));
    Sleep(100);
    h.AudioPauseRecord(1);
    EXPECT_EQ(0, h.AudioPauseRecord(0));
    // A refused start leaves the recording, and the file a resume appends to, as they were.
    EXPECT_EQ(HALVEX_RECORD_RUNNING, Start(folder.Path() + "other.wav"));
    Sleep(100);
    h.AudioPauseRecord(1);
    Sleep(50);
    EXPECT_EQ(0, h.AudioPauseRecord(0));
    Sleep(100);
    h.AudioStopRecord();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(opens + 3, State().opens);
    EXPECT_FALSE(halvex_test::FileExists(folder.Path() + "other.wav"));
    ExpectExactly(file, Delivered());
}

// The free space that counts is the recording's drive, not the current folder's.
TEST_F(RecorderTest, StopsItselfWhenTheRecordingsDriveRunsLow) {
    testsupport::TempFolder low, roomy;
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    h.HalvexFakeLowDisk(low.Path().c_str());

    SetCurrentDirectoryA(low.Path().c_str());
    ASSERT_EQ(0, Start(roomy.Path() + "take.wav"));
    Sleep(200);
    EXPECT_GT(State().opens, State().closes) << "stopped although its own drive has room";
    h.AudioStopRecord();
    ASSERT_TRUE(WaitIdle());

    SetCurrentDirectoryA(roomy.Path().c_str());
    ASSERT_EQ(0, h.HalvexFakeSetup(""));
    h.HalvexFakeLowDisk(low.Path().c_str());
    const std::string file = low.Path() + "take.wav";
    ASSERT_EQ(0, Start(file));
    const bool stopped = WaitIdle();
    SetCurrentDirectoryA(current);
    ASSERT_TRUE(stopped);
    ExpectExactly(file, Delivered());
    // The check runs when the first buffer is written; what the device had begun of the next ones by the
    // time the recorder's thread got there is kept, and on a loaded machine that can be a buffer or two.
    const size_t taken = ReadRecorded(file).data.size();
    EXPECT_GE(taken, 21504u);
    EXPECT_LT(taken, 4 * 21504u) << "the recording ran on past the first buffer's check";
}

TEST_F(RecorderTest, FullDiskEndsTheRecordingWithACompleteFile) {
    const std::string disk = testsupport::FullDiskFolder();
    if (disk.empty()) GTEST_SKIP() << "no full-disk mount in this run";
    const std::string file = disk + "take.wav";
    ASSERT_EQ(0, Start(file));
    const bool stopped = WaitIdle(10000);
    const halvex_test::Recorded r = ReadRecorded(file);
    const std::vector<uint8_t> delivered = Delivered();
    DeleteFileA(file.c_str());
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(r.complete);
    ASSERT_GT(r.data.size(), 0u);
    ASSERT_LE(r.data.size(), delivered.size());
    EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), delivered.begin()));
}

// Starts right after stops and pauses, with the meter read all the while from another thread:
// every start is taken, nothing hangs, and every file is complete.
TEST_F(RecorderTest, QuickStartsAndStopsLeaveOnlyCompleteFiles) {
    std::atomic<bool> done{false};
    std::thread meter([&] {
        int32_t l, r;
        while (!done) h.AudioGetRecordLevel(&l, &r);
    });
    const int rounds = 50;
    for (int i = 0; i < rounds; ++i) {
        const std::string file = folder.Path() + "take" + std::to_string(i) + ".wav";
        ASSERT_EQ(0, Start(file, 44100, 16, 2, i % 7 == 6)) << "round " << i;
        Sleep(DWORD(i % 4) * 10);
        if (i % 3 == 0) {
            h.AudioPauseRecord(1);
            ASSERT_EQ(0, h.AudioPauseRecord(0)) << "round " << i;
        }
        h.AudioStopRecord();
    }
    ASSERT_TRUE(WaitIdle());
    done = true;
    meter.join();
    for (int i = 0; i < rounds; ++i) {
        const std::string file = folder.Path() + "take" + std::to_string(i) + ".wav";
        if (i % 7 == 6)
            EXPECT_FALSE(halvex_test::FileExists(file)) << file;
        else
            EXPECT_TRUE(ReadRecorded(file).complete) << file;
    }
    EXPECT_EQ(0, State().misuse);
}

struct MeterCase {
    int32_t bits, channels;
};

class Meter : public RecorderTest, public ::testing::WithParamInterface<MeterCase> {};

TEST_P(Meter, ReadsThePeakOfTheLastBuffer) {
    const int32_t untouched = -5;
    int32_t l = untouched, r = untouched;
    EXPECT_EQ(0, h.AudioGetRecordLevel(&l, &r));
    EXPECT_EQ(untouched, l) << "an idle meter writes nothing";

    for (const auto& row : {std::make_pair("square=1", 100), std::make_pair("square=1;peak=16385", 50)}) {
        SCOPED_TRACE(row.first);
        ASSERT_EQ(0, h.HalvexFakeSetup(row.first));
        // Level only: no file is made, yet the meter reads.
        const std::string file = folder.Path() + "level.wav";
        ASSERT_EQ(0, Start(file, 44100, GetParam().bits, GetParam().channels, true));
        h.AudioGetRecordLevel(&l, &r);
        EXPECT_EQ(0, l) << "within 200 ms of the start";
        EXPECT_EQ(0, r);
        Sleep(250);
        testsupport::PumpUntil(
            [&] {
                h.AudioGetRecordLevel(&l, &r);
                return l == row.second && r == row.second;
            },
            2000);
        EXPECT_EQ(row.second, l);
        EXPECT_EQ(row.second, r);
        EXPECT_EQ(r, h.AudioGetRecordLevel(&l, &r));
        h.AudioStopRecord();
        ASSERT_TRUE(WaitIdle());
        EXPECT_FALSE(halvex_test::FileExists(file));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Meter,
                         ::testing::Values(MeterCase{16, 2}, MeterCase{16, 1}, MeterCase{8, 2}, MeterCase{8, 1}));

// The calibration loop: the signal follows the record volume set through the mixer and clips at
// full scale.
TEST_F(RecorderTest, LevelFollowsTheRecordVolume) {
    ASSERT_EQ(0, h.HalvexFakeSetup("square=1;peak=65536"));
    ASSERT_EQ(0, h.KWSelectInputDevice(0));
    ASSERT_EQ(0, h.KWSelectInputSource(1));
    ASSERT_EQ(0, Start(folder.Path() + "level.wav", 44100, 16, 2, true));
    for (const auto& row : {std::make_pair(16384, 50), std::make_pair(65535, 100), std::make_pair(8192, 25)}) {
        int32_t volume[2] = {row.first, row.first}, l = -1, r = -1;
        ASSERT_EQ(0, h.KWSetCurrentInputVolSetting(2, volume));
        testsupport::PumpUntil(
            [&] {
                h.AudioGetRecordLevel(&l, &r);
                return std::abs(l - row.second) <= 1 && std::abs(r - row.second) <= 1;
            },
            3000);
        EXPECT_NEAR(row.second, l, 1) << "volume " << row.first;
        EXPECT_NEAR(row.second, r, 1) << "volume " << row.first;
    }
}

// With every input a device of its own, the recorder records the device the source was chosen on,
// not the one the wave mapper prefers (here a silent microphone).
TEST_F(RecorderTest, RecordsTheDeviceTheSourceWasChosenOn) {
    ASSERT_EQ(0, h.HalvexFakeSetup("devices=Line In,CD Audio@cd,Microphone@mic;default=2;square=1;peak=65536"));
    h.HalvexFakeSetValue(h.HalvexFakeControl(3, "Microphone", "volume"), 0);
    h.HalvexFakeSetValue(h.HalvexFakeControl(2, "CD Audio", "volume"), 16384);
    ASSERT_EQ(3, h.KWGetNumberOfInputDevices());
    ASSERT_EQ(0, h.KWSelectInputDevice(1));
    ASSERT_EQ(0, h.KWSelectInputSource(0));
    ASSERT_EQ(0, Start(folder.Path() + "level.wav", 44100, 16, 2, true));
    int32_t l = -1, r = -1;
    testsupport::PumpUntil(
        [&] {
            h.AudioGetRecordLevel(&l, &r);
            return l > 0;
        },
        3000);
    EXPECT_NEAR(50, l, 1);
    EXPECT_NEAR(50, r, 1);
}

}  // namespace

// The sizes a recording's file can describe, in 64 bits: a file reopened to append may hold other chunks
// before its data, and their bytes count towards the 32-bit RIFF size.
TEST(RecordingFile, DataFitsTheChunkAndRiffSizes) {
    const struct {
        uint64_t dataStart, dataBytes;
        bool fits;
    } cases[] = {
        {46, 0xFFFFFFFFull - 64, true},
        {46, 0xFFFFFFFFull - 63, false},
        {0x10000000, 0xF0000006u, true},
        {0x10000000, 0xF0000007u, false},  // its own size fits, the RIFF size would wrap
        {0xFFFFFFF0u, 0x100, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(halvex::DataFits(c.dataStart, c.dataBytes), c.fits) << c.dataStart << " + " << c.dataBytes;
}
