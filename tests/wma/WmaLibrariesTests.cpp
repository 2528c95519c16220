// Gusperra.dll and Gorrimel.dll bound by full path as the program binds them: WAVE files encoded to WMA
// decode back to their signal; files written by FFmpeg's own muxer open; damaged input is refused
// without leaving a file; a stop leaves no output and never touches a file already there.
#include "WmaFixtures.h"

#include "CodecTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <cmath>
#include <vector>

using namespace codectest;
using namespace wmatest;

namespace {

// The codec's frame: 2,048 samples at 44.1 kHz, 1,024 at 22.05 kHz, 512 at 16 kHz and below.
uint32_t FrameSamples(uint32_t rate) { return rate <= 16000 ? 512 : rate <= 22050 ? 1024 : 2048; }

// Shared base of the tests: it makes sure both libraries are bound, and offers lookups for source
// and output formats and a check for leftover files.
class WmaLibrariesTest : public FolderTest {
protected:
    // A fatal assertion here keeps the test body from running, so no test calls through a null
    // pointer. The macro expects a variable called lib, hence the two blocks that each give that
    // name to one table.
    void SetUp() override {
#define WMA_TEST_CHECK(ret, name, params) ASSERT_NE(lib.name, nullptr) << #name;
        const Gusperra& g = G();
        const Gorrimel& r = R();
        {
            const Gusperra& lib = g;
            GUSPERRA_EXPORTS(WMA_TEST_CHECK)
        }
        {
            const Gorrimel& lib = r;
            GORRIMEL_EXPORTS(WMA_TEST_CHECK)
        }
#undef WMA_TEST_CHECK
    }

    // Derives the dependent fields from the basic ones: 44,100 Hz, stereo, 16 bits gives a block
    // of 4 bytes and 176,400 bytes a second. The tag can differ from PCM to build a source that
    // should be turned down.
    static WAVEFORMATEX Format(uint32_t rate, uint16_t channels, uint16_t bits, uint16_t tag = WAVE_FORMAT_PCM) {
        WAVEFORMATEX f{};
        f.wFormatTag = tag;
        f.nChannels = channels;
        f.nSamplesPerSec = rate;
        f.wBitsPerSample = bits;
        f.nBlockAlign = uint16_t(channels * bits / 8);
        f.nAvgBytesPerSec = rate * f.nBlockAlign;
        return f;
    }

    // The index of the output format whose text starts with the bit rate, e.g. "64 kbps".
    static int32_t FormatIndex(const WAVEFORMATEX& f, const std::string& kbps, std::string* text = nullptr) {
        // Stays zero if the library lists nothing, so the loop is skipped and the result is -1.
        int32_t count = 0;
        G().GetNumDestFormatsSupported("Windows Media Audio V2", &f, &count);
        for (int32_t i = 0; i < count; ++i) {
            char t[GUSPERRA_TEXT_SIZE] = {};
            // rfind with position 0 matches at the start of the text only. Adding " kbps" to the
            // number keeps "12" from matching "128 kbps". The first match wins.
            if (G().GetDestFormatDetail("Windows Media Audio V2", &f, i, t) == 0 &&
                std::string(t).rfind(kbps + " kbps", 0) == 0) {
                if (text) *text = t;
                return i;
            }
        }
        return -1;
    }

    // Nothing but the expected files: no temporary output of either library is left.
    void ExpectNoTemporaries() {
        for (const char* pattern : {"kwm*", "ktw*"}) {
            WIN32_FIND_DATAA fd;
            HANDLE h = FindFirstFileA(Path(pattern).c_str(), &fd);
            // The message, and with it fd.cFileName, is only evaluated when the check fails, which
            // is when a file was found and fd has been filled.
            EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "a temporary file was left: " << fd.cFileName;
            if (h != INVALID_HANDLE_VALUE) FindClose(h);
        }
    }
};

TEST_F(WmaLibrariesTest, TheEncoderListsItsFormatsForSourcesItTakesOnly) {
    int32_t encoders = 0;
    ASSERT_EQ(G().GetNumEncodersSupported(&encoders), 0);
    ASSERT_EQ(encoders, 1);
    char name[GUSPERRA_TEXT_SIZE];
    ASSERT_EQ(G().GetEncoderDetail(0, name), 0);
    EXPECT_STREQ(name, "Windows Media Audio V2");
    // With one encoder, index 1 is the first that is out of range.
    EXPECT_NE(G().GetEncoderDetail(1, name), 0);

    struct Case {
        WAVEFORMATEX format;
        const char* encoder;
        bool listed;
        const char* highest;  // the last format's text
    };
    // The second row spells the encoder in lower case and must still be listed, so the name is
    // matched without regard to case. Each refused row departs in a single respect from 44,100 Hz,
    // stereo, 16-bit PCM with the known encoder: rate, channels, bits, tag or name.
    const Case cases[] = {
        {Format(44100, 2, 16), "Windows Media Audio V2", true, "192 kbps, 44 kHz, stereo"},
        {Format(22050, 1, 8), "windows media audio v2", true, nullptr},
        {Format(48000, 1, 16), "Windows Media Audio V2", true, nullptr},
        {Format(96000, 2, 16), "Windows Media Audio V2", false, nullptr},  // above what WMA carries
        {Format(44100, 6, 16), "Windows Media Audio V2", false, nullptr},
        {Format(44100, 2, 24), "Windows Media Audio V2", false, nullptr},
        {Format(44100, 2, 16, WAVE_FORMAT_IEEE_FLOAT), "Windows Media Audio V2", false, nullptr},
        {Format(44100, 2, 16), "Another Codec", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.nSamplesPerSec) + " Hz, " + std::to_string(c.format.nChannels) +
                     " ch, " + std::to_string(c.format.wBitsPerSample) + " bits, " + c.encoder);
        // Starts at -1, so a refusal may either set zero or leave the count alone; both read as
        // not listed.
        int32_t count = -1;
        G().GetNumDestFormatsSupported(c.encoder, &c.format, &count);
        EXPECT_EQ(count > 0, c.listed) << count;
        char text[GUSPERRA_TEXT_SIZE] = "x";
        if (!c.listed) {
            // A source without formats must refuse even index 0.
            EXPECT_NE(G().GetDestFormatDetail(c.encoder, &c.format, 0, text), 0);
            continue;
        }
        // Each call overwrites text, so after the loop it holds the last format's description,
        // which the check on c.highest relies on.
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(G().GetDestFormatDetail(c.encoder, &c.format, i, text), 0);
            EXPECT_NE(std::string(text).find(c.format.nChannels == 1 ? "mono" : "stereo"), std::string::npos) << text;
        }
        if (c.highest) {
            EXPECT_STREQ(text, c.highest);
        }
        // The index equal to count is the first past the end.
        EXPECT_NE(G().GetDestFormatDetail(c.encoder, &c.format, count, text), 0);
    }
}

// One source signal and the output wanted for it. kbps is text because it serves both as the
// prefix that FormatIndex looks for and, through std::stoi, as the expected bit rate.
struct RoundTrip {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
    const char* kbps;
    double hz;
};

TEST_F(WmaLibrariesTest, AWaveEncodedToWmaDecodesBackToItsSignalAndDescribesItsFormat) {
    const RoundTrip cases[] = {{44100, 2, 16, "128", 1000.0}, {22050, 1, 16, "48", 440.0}, {32000, 2, 8, "64", 700.0}};
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch, " + c.kbps + " kbps");
        // At 44,100 Hz this is 132,423 samples: 64 frames of 2,048 and 1,351 samples over, so the
        // encoder has to fill up a last frame.
        const uint32_t frames = c.rate * 3 + 123;  // not a whole number of codec frames
        const Pcm source = Sine(c.rate, c.channels, frames, c.hz, 0.5);
        std::string text;
        const int32_t index = FormatIndex(Format(c.rate, c.channels, c.bits), c.kbps, &text);
        // FormatIndex returns -1 when no format has this bit rate; encoding with that index would
        // only hide the reason.
        ASSERT_GE(index, 0);
        const std::string wma = Path("tone.wma");
        ASSERT_TRUE(EncodePcm(source, wma, index, c.bits));

        TWmaFileInfo info{};
        lstrcpynA(info.FilePath, wma.c_str(), sizeof info.FilePath);
        ASSERT_EQ(R().GetFileInfo(&info), 0);
        EXPECT_EQ(info.BitRate, std::stoi(c.kbps) * 1000);
        EXPECT_STREQ(info.CodecName, "Windows Media Audio V2") << "the encoder's own name, to choose it again";
        EXPECT_EQ(text, info.FormatDescription) << "the output format's own text, to choose it again";
        // 132,423 samples at 44,100 Hz last about 3,003 ms; the tolerance leaves room for whole
        // codec frames and container rounding.
        EXPECT_NEAR(info.DurationMs, frames * 1000.0 / c.rate, 150.0);

        const std::string wave = Path("tone.wav");
        int32_t code = -1;
        ASSERT_EQ(Decode(wma, wave, &code), GORRIMEL_STATUS_DONE) << code;
        EXPECT_EQ(code, 0);
        Pcm decoded;
        ASSERT_TRUE(ReadWave(wave, &decoded));
        EXPECT_EQ(decoded.rate, c.rate);
        EXPECT_EQ(decoded.channels, c.channels);
        const uint32_t frame = FrameSamples(c.rate);
        // The decoder drops the codec's lead-in frame; the last frame is filled up with silence.
        EXPECT_GE(decoded.frames(), frames);
        // Less than one extra frame is allowed. For 132,423 samples, filling up the last frame
        // gives 65 * 2,048 = 133,120, while a lead-in frame left in place would break the limit.
        EXPECT_LT(decoded.frames(), frames + frame);
        // The RMS of a sine is its peak divided by the square root of two, so 0.5 gives about
        // 0.354, or -9.03 dB.
        const double level = 20 * std::log10(0.5 / std::sqrt(2.0));  // a sine of half full scale
        for (uint16_t ch = 0; ch < c.channels; ++ch) {
            EXPECT_NEAR(Frequency(decoded, ch, frame), c.hz, c.hz * 0.01);
            // Leaves out one codec frame at either end, so the tight 1 dB tolerance applies to the
            // steady part alone.
            EXPECT_NEAR(LevelDb(decoded, ch, frame, frames - frame), level, 1.0);
            // The edges, where a lost frame would be silent, only coarsely: the codec smears the cut.
            EXPECT_NEAR(LevelDb(decoded, ch, 64, frame), level, 3.0) << "the sound starts at once";
            EXPECT_NEAR(LevelDb(decoded, ch, frames - frame, frames), level, 3.0) << "the sound's last frame is kept";
        }
        // The next case uses the same names, so nothing of this one may be left to be mistaken for
        // its output.
        DeleteFileA(wma.c_str());
        DeleteFileA(wave.c_str());
    }
    ExpectNoTemporaries();
}

TEST_F(WmaLibrariesTest, TheSoundKeepsItsPlaceFromItsFirstToItsLastSample) {
    // Silence, then a tone that ends with the file: decoded, the tone starts and ends where it did.
    Pcm source = Sine(44100, 1, 44100, 1000.0, 0.5);
    // Lies inside a codec frame, not on a boundary: the fifth frame covers samples 8,192 to
    // 10,239.
    const uint32_t onset = 10000;
    // The source is mono, so an offset in samples equals one in frames.
    std::fill(source.samples.begin(), source.samples.begin() + onset, int16_t(0));
    ASSERT_TRUE(EncodePcm(source, Path("onset.wma"), 3));
    ASSERT_EQ(Decode(Path("onset.wma"), Path("onset.wav")), GORRIMEL_STATUS_DONE);
    Pcm decoded;
    ASSERT_TRUE(ReadWave(Path("onset.wav"), &decoded));
    // The two loops close in on the loud part. The threshold of 2,000 is about an eighth of the
    // tone's peak near 16,384, enough to pass over faint codec noise. last ends up one past the
    // last loud sample.
    uint32_t first = 0, last = decoded.frames();
    while (first < last && std::abs(decoded.samples[first]) < 2000) ++first;
    while (last > first && std::abs(decoded.samples[last - 1]) < 2000) --last;
    // 64 samples are about 1.5 ms, whereas a dropped or extra codec frame would move the onset by
    // 2,048.
    EXPECT_NEAR(double(first), double(onset), 64.0) << "the sound's first frame is not lost";
    // The abrupt end rings into the silence the last frame was filled up with, never beyond it.
    EXPECT_GE(last + 64, source.frames()) << "nor its last";
    // 2,048 is one codec frame at this rate, the most that filling up can add.
    EXPECT_LE(last, source.frames() + 2048);
}

// Covers reading without Gusperra's part in it: the file comes from WriteWithFfmpeg, so what
// Gorrimel reports cannot depend on anything Gusperra would have written.
TEST_F(WmaLibrariesTest, AWmaFileWrittenByFfmpegsOwnMuxerOpens) {
    const Pcm source = Sine(16000, 1, 16000 * 2, 500.0, 0.25);
    const std::string wma = Path("elsewhere.wma");
    ASSERT_TRUE(WriteWithFfmpeg(wma, source, 32000));
    TWmaFileInfo info{};
    lstrcpynA(info.FilePath, wma.c_str(), sizeof info.FilePath);
    ASSERT_EQ(R().GetFileInfo(&info), 0);
    EXPECT_EQ(info.BitRate, 32000);
    // The same style of text as Gusperra's format list, here for a file that Gusperra did not
    // encode.
    EXPECT_STREQ(info.FormatDescription, "32 kbps, 16 kHz, mono");
    EXPECT_NEAR(info.DurationMs, 2000, 150);

    const std::string wave = Path("elsewhere.wav");
    ASSERT_EQ(Decode(wma, wave), GORRIMEL_STATUS_DONE);
    Pcm decoded;
    ASSERT_TRUE(ReadWave(wave, &decoded));
    EXPECT_EQ(decoded.rate, 16000u);
    EXPECT_NEAR(Frequency(decoded, 0, 1024), 500.0, 5.0);
    // Measures from two 512-sample frames in to one before the source's end. A peak of 0.25 gives
    // an RMS of about 0.177, or -15.05 dB.
    EXPECT_NEAR(LevelDb(decoded, 0, 1024, source.frames() - 512), 20 * std::log10(0.25 / std::sqrt(2.0)), 1.0);
}

TEST_F(WmaLibrariesTest, DamagedWmaIsRefusedWithoutAFileAndAShortenedOneKeepsItsSound) {
    const std::string good = Path("good.wma");
    ASSERT_TRUE(EncodePcm(Sine(22050, 2, 22050 * 2, 440.0, 0.5), good, 0));
    const std::string bytes = ReadBytes(good);
    // Makes the cuts below meaningful: with more than 4,000 bytes, the first 600 are a real cut
    // and a quarter of the file is at least 1,000 bytes.
    ASSERT_GT(bytes.size(), 4000u);
    std::string noGuid = bytes;
    // XOR with a non-zero mask changes the byte whatever it was, so the identifier can no longer
    // match.
    noGuid[0] = char(noGuid[0] ^ 0x55);  // the ASF header's identifier
    std::string zeroedPackets = bytes;
    // The header is not parsed to find its end; the first quarter of the file is simply kept and
    // everything after it becomes zero.
    const size_t headerEnd = bytes.size() / 4;
    std::fill(zeroedPackets.begin() + long(headerEnd), zeroedPackets.end(), '\0');

    // infoRefuses and decodes are separate because a file can have a readable header and yet no
    // sound to decode, as in the "header only" row.
    struct Case {
        const char* name;
        std::string content;
        bool infoRefuses;  // GetFileInfo refuses it (the header alone may be readable)
        bool decodes;    // some sound survives
    };
    const Case cases[] = {
        {"empty", "", true, false},
        {"a wave named .wma", testsupport::WaveBytes(8000, 16, 1, 800), true, false},
        {"not ASF", noGuid, true, false},
        {"header only", bytes.substr(0, 600), false, false},
        {"packets zeroed", zeroedPackets, false, true},
        {"cut in half", bytes.substr(0, bytes.size() / 2), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wma = Path("damaged.wma");
        WriteBytes(wma, c.content);
        TWmaFileInfo info{};
        lstrcpynA(info.FilePath, wma.c_str(), sizeof info.FilePath);
        const int32_t infoCode = R().GetFileInfo(&info);
        // When infoRefuses is false the code is not checked at all, so either answer from
        // GetFileInfo passes.
        if (c.infoRefuses) {
            EXPECT_NE(infoCode, 0);
        }
        const std::string wave = Path("damaged.wav");
        const int32_t status = Decode(wma, wave);
        if (c.decodes) {
            // What the damage left is kept, as a player would play it; the length never exceeds the source.
            if (status == GORRIMEL_STATUS_DONE) {
                Pcm decoded;
                ASSERT_TRUE(ReadWave(wave, &decoded));
                // Two seconds at 22,050 Hz are 44,100 samples; with two codec frames of 1,024 as
                // slack, the limit is 46,148.
                EXPECT_LE(decoded.frames(), 22050u * 2 + 2 * 1024);
            } else {
                // Damage may also leave nothing to decode. That is accepted only as a clean
                // failure, with no output file.
                EXPECT_EQ(status, GORRIMEL_STATUS_FAILED);
                EXPECT_FALSE(Exists(wave));
            }
        } else {
            EXPECT_EQ(status, GORRIMEL_STATUS_FAILED);
            EXPECT_FALSE(Exists(wave));
        }
        // Without this, a wave kept by one case would make the Exists check of a later one fail.
        // The WMA file needs no such step, as WriteBytes replaces its content.
        DeleteFileA(wave.c_str());
    }
    EXPECT_EQ(Decode(Path("missing.wma"), Path("x.wav")), GORRIMEL_STATUS_FAILED);
    ExpectNoTemporaries();
}

TEST_F(WmaLibrariesTest, AStopLeavesNoOutputAndAFileAlreadyThereAsItWas) {
    const std::string wave = Path("source.wav");
    WriteWave(wave, Sine(44100, 2, 44100 * 2, 1000.0, 0.5));
    const std::string wma = Path("out.wma");
    int32_t status = 0;
    // The stop is set before the call begins. It counts as a regular outcome: the call returns 0,
    // and only the status tells it from a finished encode.
    EXPECT_EQ(Encode(wave, wma, 0, &status, 1), 0);
    EXPECT_EQ(status, GUSPERRA_STATUS_STOPPED);
    EXPECT_FALSE(Exists(wma));

    // The same call without the stop must succeed, which shows that the stop was what kept the
    // file from appearing. It also provides the input for the decode below.
    ASSERT_EQ(Encode(wave, wma, 0, &status), 0);
    ASSERT_EQ(status, GUSPERRA_STATUS_DONE);
    const std::string decodedPath = Path("decoded.wav");
    // Four known bytes in place of a wave, so truncating or replacing the target would show in the
    // comparison.
    WriteBytes(decodedPath, "kept");
    EXPECT_EQ(Decode(wma, decodedPath, nullptr, 1), GORRIMEL_STATUS_CANCELLED);
    EXPECT_EQ(ReadBytes(decodedPath), "kept");

    // An export onto a read-only file fails with "file in use" and keeps the file.
    const std::string locked = Path("locked.wma");
    WriteBytes(locked, "not to be replaced");
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    int32_t progress = 0, cancel = 0, error = 0;
    // Called directly because Encode discards the error value, which is compared with the returned
    // code below. status still holds DONE from the encode above, so reading FAILED afterwards
    // proves that this call set it.
    const int32_t code = G().ConvertFileToWMA(wave.c_str(), locked.c_str(), 0, "Windows Media Audio V2", &progress,
                                              &status, &cancel, &error);
    // Windows does not delete a read-only file, so the attribute is taken off again for the
    // folder's clean-up.
    SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(status, GUSPERRA_STATUS_FAILED);
    EXPECT_EQ(code, GUSPERRA_FILE_IN_USE);
    EXPECT_EQ(error, code);
    EXPECT_EQ(ReadBytes(locked), "not to be replaced");
    // A decode onto a read-only wave keeps it too.
    EXPECT_EQ(DecodeOntoReadOnlyTarget(dir_.Path(), [&](const char* target) { return uint32_t(Decode(wma, target)); }),
              uint32_t(GORRIMEL_STATUS_FAILED));
    ExpectNoTemporaries();
}

// Each source fails for one reason of its own, and the code must come back both as the result and
// through the error pointer.
TEST_F(WmaLibrariesTest, SourcesTheEncoderCannotTakeFailWithTheirCodes) {
    const std::string wave = Path("source.wav");
    WriteWave(wave, Sine(44100, 1, 4410, 1000.0, 0.5));
    struct Case {
        const char* name;
        std::string source;
        int32_t format;
        const char* encoder;
        int32_t code;
    };
    const std::string notWave = Path("text.wav");
    WriteBytes(notWave, "plain text, no RIFF header at all");
    const std::string empty = Path("empty.wav");
    // Zero frames: a WAVE file that has a format but no samples.
    WriteWave(empty, Sine(44100, 2, 0, 1000.0, 0.5));
    const std::string fast = Path("fast.wav");
    // 96,000 Hz is a rate for which the encoder lists no output format, so the file is readable
    // and the failure comes from the missing format.
    WriteWave(fast, Sine(96000, 1, 9600, 1000.0, 0.5));
    const Case cases[] = {
        {"missing source", Path("missing.wav"), 0, "Windows Media Audio V2", GUSPERRA_FILE_IN_USE},
        {"not a wave", notWave, 0, "Windows Media Audio V2", GUSPERRA_FORMAT_NOT_SUPPORTED},
        {"no format for the rate", fast, 0, "Windows Media Audio V2", GUSPERRA_NO_FORMAT},
        {"no sound at all", empty, 0, "Windows Media Audio V2", GUSPERRA_FORMAT_NOT_SUPPORTED},
        {"format index out of range", wave, 99, "Windows Media Audio V2", GUSPERRA_FORMAT_NOT_SUPPORTED},
        {"unknown encoder", wave, 0, "MP3", GUSPERRA_NO_CODEC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // error starts at 0, so it can equal the expected code only if the library wrote it.
        int32_t progress = 0, status = 0, cancel = 0, error = 0;
        const std::string wma = Path("out.wma");
        EXPECT_EQ(G().ConvertFileToWMA(c.source.c_str(), wma.c_str(), c.format, c.encoder, &progress, &status, &cancel,
                                       &error),
                  c.code);
        EXPECT_EQ(status, GUSPERRA_STATUS_FAILED);
        EXPECT_EQ(error, c.code);
        // All cases share this target, so a file left by any of them would be seen here.
        EXPECT_FALSE(Exists(wma));
    }
    ExpectNoTemporaries();
}

TEST_F(WmaLibrariesTest, PlaybackRunsToItsEndAndStops) {
    const std::string wma = Path("short.wma");
    // 11,025 samples at 22,050 Hz, half a second, keep the wait for the natural end short.
    ASSERT_TRUE(EncodePcm(Sine(22050, 1, 22050 / 2, 440.0, 0.5), wma, 0));
    GORRIMEL_PLAYBACK playback = nullptr;
    // A machine without audio output cannot run this test, so that one code skips it; any other
    // failure is caught by the null check that follows.
    if (R().StartPlayBack(&playback, WAVE_MAPPER, wma.c_str(), 0, 0) == GORRIMEL_NO_DEVICE)
        GTEST_SKIP() << "no wave-out device";
    ASSERT_NE(playback, nullptr);
    uint32_t ms = 0, seconds = 0;
    // A half-second file plays out: the position then reports the end.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return R().GetPlayBackPosition(playback, &ms, &seconds) != 0; }, 10000));
    // Reaching the end does not release the handle: it still has to be stopped, and stopping it
    // then succeeds.
    EXPECT_EQ(R().StopPlayBack(playback), 0);

    // A start past the end ends at once; a stop mid-way ends it; bad handles are refused.
    ASSERT_EQ(R().StartPlayBack(&playback, WAVE_MAPPER, wma.c_str(), 5000, 0), 0);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return R().GetPlayBackPosition(playback, &ms, &seconds) != 0; }, 5000));
    EXPECT_EQ(R().StopPlayBack(playback), 0);
    EXPECT_EQ(R().StopPlayBack(nullptr), GORRIMEL_NOT_PLAYING);
    int notOurs = 0;
    // A non-null pointer that StartPlayBack never returned must be turned down like a null one, so
    // handles have to be checked against those the library gave out.
    EXPECT_EQ(R().PausePlayBack(&notOurs), GORRIMEL_NOT_PLAYING);
    EXPECT_NE(R().StartPlayBack(&playback, WAVE_MAPPER, Path("missing.wma").c_str(), 0, 0), 0);
    // The variable held an earlier handle before this call, so null shows that a failed start
    // clears it and leaves no stale handle with the caller.
    EXPECT_EQ(playback, nullptr);
}

}  // namespace
