// Nestovar.dll bound by full path as the program binds it: MP3 files made in the test by LAME decode
// back to their exact length and signal; damaged input is refused without leaving a file behind.
#include "Nestovar.h"
#include "Mp3Length.h"
#include "SourceSeek.h"

#include "CodecTest.h"
#include "TaggedMp3.h"
#include "TestSupport.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace codectest;

namespace {

struct Library {
#define NESTOVAR_TEST_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
    NESTOVAR_EXPORTS(NESTOVAR_TEST_POINTER)
#undef NESTOVAR_TEST_POINTER
};

const Library& N() {
    static const Library lib = [] {
        Library l;
        HMODULE m = LoadFromBin("Nestovar.dll");
#define NESTOVAR_TEST_BIND(ret, name, params) l.name = Bind<ret(WINAPI*) params>(m, #name);
        if (m) NESTOVAR_EXPORTS(NESTOVAR_TEST_BIND)
#undef NESTOVAR_TEST_BIND
        return l;
    }();
    return lib;
}

class NestovarTest : public FolderTest {
protected:
    void SetUp() override {
#define NESTOVAR_TEST_CHECK(ret, name, params) ASSERT_NE(N().name, nullptr) << #name;
        NESTOVAR_EXPORTS(NESTOVAR_TEST_CHECK)
#undef NESTOVAR_TEST_CHECK
    }
};

struct RoundTrip {
    uint32_t rate;
    uint16_t channels;
    int kbps;  // 0: variable
    bool id3;  // an ID3v2 tag before the first frame
};

// An ID3v2.3 tag holding a title, as taggers put in front of the audio.
std::string Id3v2Tag() {
    const std::string title = std::string(1, '\0') + "A title";
    std::string frame = "TIT2";
    for (int shift : {24, 16, 8, 0}) frame.push_back(char((title.size() >> shift) & 0xFF));
    frame += std::string(2, '\0') + title;
    std::string tag = "ID3";
    tag += std::string("\x03\x00\x00", 3);
    for (int shift : {21, 14, 7, 0}) tag.push_back(char((frame.size() >> shift) & 0x7F));  // synchsafe
    return tag + frame;
}

TEST_F(NestovarTest, DecodesLameFilesToTheirExactLengthAndSignal) {
    const RoundTrip cases[] = {
        {44100, 2, 128, false}, {44100, 1, 64, false}, {22050, 2, 0, false}, {48000, 2, 320, false}, {44100, 2, 128, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.kbps << " kbit/s"
                                        << (c.id3 ? ", ID3v2 tag" : ""));
        const uint32_t frames = c.rate * 2 + 123;  // not a whole number of MP3 frames
        const Pcm source = Sine(c.rate, c.channels, frames, 1000.0, 0.5);
        EncodeMp3(Path("in.mp3"), source, c.kbps);
        if (c.id3) WriteBytes(Path("in.mp3"), Id3v2Tag() + ReadBytes(Path("in.mp3")));
        DeleteFileA(Path("out.wav").c_str());

        // The Windows Media route is not there: the program repeats the job on the codec route.
        EXPECT_EQ(N().ConvertMP3FileIntoWaveUsingWMA(Path("in.mp3").c_str(), Path("out.wav").c_str()),
                  NESTOVAR_ROUTE_UNAVAILABLE);
        EXPECT_FALSE(Exists(Path("out.wav")));
        ASSERT_EQ(N().ConvertMP3FileIntoWave(Path("in.mp3").c_str(), Path("out.wav").c_str()), NESTOVAR_OK);
        EXPECT_EQ(N().GetStatus(), 100);

        Pcm out;
        ASSERT_TRUE(ReadWave(Path("out.wav"), &out));
        EXPECT_EQ(out.rate, c.rate);
        EXPECT_EQ(out.channels, c.channels);
        EXPECT_EQ(out.bits, 16);
        EXPECT_EQ(out.frames(), frames) << "encoder delay and padding must be removed";
        for (uint16_t ch = 0; ch < c.channels; ++ch) {
            EXPECT_NEAR(Frequency(out, ch, 2000), 1000.0, 2.0);
            EXPECT_NEAR(LevelDb(out, ch, 2000, frames - 2000), LevelDb(source, ch, 2000, frames - 2000), 0.5);
        }
        EXPECT_NEAR(N().GetLengthOfMp3File(Path("in.mp3").c_str()), int32_t(uint64_t(frames) * 1000 / c.rate), 1);
        EXPECT_EQ(N().IsConversionPossible(Path("in.mp3").c_str()), 1);
        const int32_t kbps = N().GetBitRateOfMp3File(Path("in.mp3").c_str());
        if (c.kbps > 0)
            EXPECT_EQ(kbps, c.kbps);
        else
            EXPECT_TRUE(kbps >= 32 && kbps <= 192) << kbps;  // the average of a variable rate
    }
    EXPECT_EQ(N().IsMP3CodecFound(), 1);
}

TEST_F(NestovarTest, RefusesDamagedInputAndKeepsAnExistingTarget) {
    EncodeMp3(Path("good.mp3"), Sine(44100, 2, 44100, 440.0, 0.5), 128);
    const std::string good = ReadBytes(Path("good.mp3"));
    const std::string wave = testsupport::WaveBytes(44100, 16, 2, 4410);
    struct Damaged {
        const char* name;
        std::string bytes;
        uint16_t code;
    };
    const Damaged cases[] = {
        {"empty", "", NESTOVAR_CORRUPT_INPUT},
        {"zeros", std::string(100000, '\0'), NESTOVAR_CORRUPT_INPUT},
        {"text", std::string(5000, 'x'), NESTOVAR_CORRUPT_INPUT},
        {"a wave file", wave, NESTOVAR_CORRUPT_INPUT},
        {"an Ogg file", testsupport::OggBytes(), NESTOVAR_CORRUPT_INPUT},
        {"a lone frame header", good.substr(0, 4), NESTOVAR_CORRUPT_INPUT},
    };
    const std::string kept = "an existing file the failed decode must not touch";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("bad.mp3"), c.bytes);
        WriteBytes(Path("out.wav"), kept);
        EXPECT_EQ(N().ConvertMP3FileIntoWave(Path("bad.mp3").c_str(), Path("out.wav").c_str()), c.code);
        EXPECT_TRUE(ReadBytes(Path("out.wav")) == kept) << "the existing file was changed";
        EXPECT_EQ(N().IsConversionPossible(Path("bad.mp3").c_str()), 0);
        EXPECT_EQ(N().GetLengthOfMp3File(Path("bad.mp3").c_str()), 0);
        EXPECT_EQ(N().GetBitRateOfMp3File(Path("bad.mp3").c_str()), 0);
    }
    EXPECT_EQ(N().ConvertMP3FileIntoWave(Path("missing.mp3").c_str(), Path("out.wav").c_str()), NESTOVAR_OPEN_INPUT);
    EXPECT_EQ(N().IsConversionPossible(Path("missing.mp3").c_str()), 0);

    // A truncated file gives the audio up to the cut.
    WriteBytes(Path("cut.mp3"), good.substr(0, good.size() / 2));
    ASSERT_EQ(N().ConvertMP3FileIntoWave(Path("cut.mp3").c_str(), Path("out.wav").c_str()), NESTOVAR_OK);
    Pcm out;
    ASSERT_TRUE(ReadWave(Path("out.wav"), &out));
    EXPECT_GT(out.frames(), 15000u);
    EXPECT_LT(out.frames(), 30000u);

    const auto decodeGood = [&](const char* target) { return N().ConvertMP3FileIntoWave(Path("good.mp3").c_str(), target); };
    EXPECT_EQ(DecodeOntoReadOnlyTarget(dir_.Path(), decodeGood), NESTOVAR_CREATE_OUTPUT);
}

TEST_F(NestovarTest, StatusRisesAndStopEndsTheConversionFromAnotherThread) {
    // Long enough that the stop lands while frames are still being decoded.
    EncodeMp3(Path("long.mp3"), Sine(44100, 2, 44100 * 120, 440.0, 0.5), 128);

    N().StopConversion();  // nothing runs: the next conversion must not see it
    std::atomic<bool> running{true};
    std::vector<uint16_t> seen;
    std::thread poll([&] {
        while (running) {
            seen.push_back(N().GetStatus());
            Sleep(1);
        }
    });
    EXPECT_EQ(N().ConvertMP3FileIntoWave(Path("long.mp3").c_str(), Path("out.wav").c_str()), NESTOVAR_OK);
    running = false;
    poll.join();
    for (size_t i = 1; i < seen.size(); ++i) ASSERT_GE(seen[i], seen[i - 1]) << "the status went back";
    EXPECT_EQ(N().GetStatus(), 100);

    DeleteFileA(Path("out.wav").c_str());
    std::thread stopper([&] {
        for (int i = 0; i < 20000 && (N().GetStatus() < 10 || N().GetStatus() == 100); ++i) Sleep(1);
        N().StopConversion();
    });
    EXPECT_EQ(N().ConvertMP3FileIntoWave(Path("long.mp3").c_str(), Path("out.wav").c_str()), NESTOVAR_STOPPED);
    stopper.join();
    EXPECT_LT(N().GetStatus(), 100);
    EXPECT_FALSE(Exists(Path("out.wav")));
    EXPECT_TRUE(Exists(Path("long.mp3")));
}

// More than 2^31 samples per channel (three days at 8 kHz): the length comes from the decoder's 64-bit
// count, where a 32-bit one overflows. The smallest frames there are (MPEG 2.5, 8 kbit/s, mono, silent)
// keep the file at about 270 MB.
TEST_F(NestovarTest, LengthsPast2To31SamplesAreCountedWhole) {
    const uint64_t frames = 3728300, samples = frames * 576;
    ASSERT_GT(samples, uint64_t(1) << 31);
    std::string frame(72, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xE3);  // MPEG 2.5, layer III, no CRC
    frame[2] = char(0x18);  // 8 kbit/s, 8,000 Hz
    frame[3] = char(0xC0);  // mono
    std::string block;
    for (int i = 0; i < 16384; ++i) block += frame;
    {
        HANDLE f = CreateFileA(Path("days.mp3").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        bool ok = true;
        for (uint64_t left = frames; ok && left > 0;) {
            const uint64_t n = std::min<uint64_t>(left, 16384);
            DWORD done = 0;
            ok = WriteFile(f, block.data(), DWORD(n * 72), &done, nullptr) && done == n * 72;
            left -= n;
        }
        CloseHandle(f);
        ASSERT_TRUE(ok);
    }
    const int32_t ms = N().GetLengthOfMp3File(Path("days.mp3").c_str());
    EXPECT_NEAR(double(ms), double(samples) * 1000 / 8000, 72.0) << "a frame either way";
    EXPECT_EQ(N().GetBitRateOfMp3File(Path("days.mp3").c_str()), 8);
}

// MP3 files tagged by other programs: the decoder passes over whatever the tag holds and gives the
// stream's sound, length and bit rate, each query within a bound (a comment frame once sent it into a
// loop). A picture in front of a variable-rate stream is no part of its average rate.
TEST_F(NestovarTest, TagsOtherProgramsWriteAreSkippedUnread) {
    const uint32_t frames = 44100 * 2;
    EncodeMp3(Path("cbr.mp3"), Sine(44100, 2, frames, 1000.0, 0.5), 128);
    EncodeMp3(Path("vbr.mp3"), Sine(44100, 2, frames, 1000.0, 0.5), 0);
    testsupport::Watchdog dog(20000);
    for (const TaggedMp3& shape : TaggedMp3Shapes(ReadBytes(Path("cbr.mp3")))) {
        SCOPED_TRACE(shape.name);
        WriteBytes(Path("in.mp3"), shape.bytes);
        DeleteFileA(Path("out.wav").c_str());
        dog.Arm("the decoder's queries on an MP3 with " + shape.name);
        const int32_t possible = N().IsConversionPossible(Path("in.mp3").c_str());
        const int32_t length = N().GetLengthOfMp3File(Path("in.mp3").c_str());
        const int32_t kbps = N().GetBitRateOfMp3File(Path("in.mp3").c_str());
        const uint16_t decoded = N().ConvertMP3FileIntoWave(Path("in.mp3").c_str(), Path("out.wav").c_str());
        dog.Disarm();
        EXPECT_EQ(possible, 1);
        // A VBRI first frame is sound to this decoder, and without LAME's Info frame the encoder's delay
        // and padding stay: up to three frames more.
        EXPECT_NEAR(length, 2000, 80);
        EXPECT_NEAR(kbps, 128, 4);
        ASSERT_EQ(decoded, NESTOVAR_OK);
        Pcm out;
        ASSERT_TRUE(ReadWave(Path("out.wav"), &out));
        EXPECT_NEAR(double(out.frames()), double(frames), 3 * 1152.0);
        EXPECT_NEAR(Frequency(out, 0, 6000), 1000.0, 2.0);
    }

    const std::string vbr = ReadBytes(Path("vbr.mp3"));
    WriteBytes(Path("in.mp3"), vbr);
    const int32_t alone = N().GetBitRateOfMp3File(Path("in.mp3").c_str());
    for (const TaggedMp3& shape : TaggedMp3Shapes(vbr))
        if (shape.name == "a picture of 256 KiB") WriteBytes(Path("in.mp3"), shape.bytes);
    ASSERT_GT(ReadBytes(Path("in.mp3")).size(), 256u * 1024);
    EXPECT_NEAR(N().GetBitRateOfMp3File(Path("in.mp3").c_str()), alone, 2) << "the picture counted as sound";
}

}  // namespace

// The decoder seeks with 64-bit offsets: every byte of a file past 2 and 4 GiB can be reached, and only
// a place before the start or past 64 bits is refused.
TEST(NestovarSource, SeeksReachEveryByteOfFilesPast4GiB) {
    const struct {
        uint64_t position, size;
        int64_t offset;
        int whence;
        int64_t to;
    } cases[] = {
        {0, 1000, 10, SEEK_SET, 10},
        {500, 1000, -100, SEEK_CUR, 400},
        {0, 1000, -128, SEEK_END, 872},
        {0, 1000, -1001, SEEK_END, -1},
        {0, 0x80000000u, -1, SEEK_END, 0x7FFFFFFF},
        {0, 0x80000000u, 0, SEEK_END, 0x80000000ll},
        {0, (1ull << 32) + 1000, -128, SEEK_END, (1ll << 32) + 872},  // cut to 32 bits: 872
        {0x7FFFFFF0u, 1ull << 33, 0x10, SEEK_CUR, 0x80000000ll},
        {0, 1ull << 33, (1ll << 32) + 5, SEEK_SET, (1ll << 32) + 5},
        {0, 10, INT64_MIN, SEEK_END, -1},
        {1, 10, INT64_MAX, SEEK_CUR, -1},
        {0, 10, INT64_MAX, SEEK_SET, INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nestovar::SourceSeekTarget(c.position, c.size, c.offset, c.whence), c.to)
            << c.position << " " << c.size << " " << c.offset << " " << c.whence;
}

// The length is a 32-bit count of milliseconds worked out in 64 bits: a header that claims more
// samples than that holds gives the largest length, never one wrapped round to a small or negative one.
TEST(NestovarLength, MillisecondsOfAnyCountStayWithin32Bits) {
    const struct {
        int64_t samples, rate;
        int32_t ms;
    } cases[] = {
        {44100, 44100, 1000},
        {44101, 44100, 1000},
        {0, 44100, 0},
        {-1, 44100, 0},  // the decoder's error
        {1000, 0, 0},
        {2147483647, 1000, 2147483647},
        {2147483648ll, 1000, INT32_MAX},                  // 2^31 ms: wrapped to INT32_MIN
        {4294967296ll, 44100, 97391548},                  // 2^32 samples that fit
        {4294967296ll, 1000, INT32_MAX},                  // 2^32 ms: wrapped to 0
        {4294967296ll * 1000 + 5, 1000, INT32_MAX},       // 2^32 s
        {2147483ll * 44100 + 28476, 44100, 2147483645},   // the last whole second, just inside
        {2147483ll * 44100 + 44099, 44100, INT32_MAX},    // and just past
        {INT64_MAX, 8000, INT32_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(nestovar::Mp3LengthMs(c.samples, c.rate), c.ms) << c.samples << " at " << c.rate;
}

// The average rate of a variable-rate file is what its frames can carry, whatever the counts.
TEST(NestovarLength, AverageRatesStayWithinWhatFramesCarry) {
    const struct {
        uint64_t bytes;
        int64_t samples, rate;
        int32_t kbps;
    } cases[] = {
        {16000, 44100, 44100, 128},
        {1000, 0, 44100, 0},
        {1000, 44100, 0, 0},
        {(1ull << 32) + 16000, 44100ll * 268436, 44100, 128},  // 4 GiB of 128 kbit/s: about 74.6 hours
        {1ull << 40, 1152, 44100, 640},       // a header that says one frame
        {UINT64_MAX, 1, 48000, 640},          // past what an int holds as a double
        {1, INT64_MAX, 8000, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nestovar::AverageKbps(c.bytes, c.samples, c.rate), c.kbps) << c.bytes << " " << c.samples;
}
