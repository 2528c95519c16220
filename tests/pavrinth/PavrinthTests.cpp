// Pavrinth.dll bound by full path as the program binds it, driving the lame_enc.dll installed beside
// it: the program's encoding loop over its exports makes MP3 files that decode (through Nestovar) to
// the source's exact length and signal; the bit-rate probe follows the MPEG tables; the encoder is
// never taken from anywhere but Pavrinth's own folder.
#include "Pavrinth.h"
#include "Nestovar.h"

#include "CodecTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace codectest;

namespace {

// Expands the one export list three times: to declare a table of function pointers, to fill it
// from a loaded module, and to check in the fixture that no entry is null. The encoding and
// refusal tests share a table bound once, while the two tests on where the encoder is found bind a
// private copy of the DLL. A stream goes through init, blocks, a flush, the tag and uninit, in
// that order. Encoded files are decoded again and compared with their source in length, frequency
// and level.
struct Library {
#define PAVRINTH_TEST_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
    PAVRINTH_EXPORTS(PAVRINTH_TEST_POINTER)
#undef PAVRINTH_TEST_POINTER
};

Library BindPavrinth(HMODULE m) {
    Library l;
// Member, signature and looked-up name all come from the same list entry, so they cannot drift
// apart.
#define PAVRINTH_TEST_BIND(ret, name, params) l.name = Bind<ret(WINAPI*) params>(m, #name);
    // Without a module the pointers keep their null initialisers, which SetUp reports by name.
    if (m) PAVRINTH_EXPORTS(PAVRINTH_TEST_BIND)
#undef PAVRINTH_TEST_BIND
    return l;
}

const Library& P() {
    // The static is initialised on the first call, so the DLL is loaded and bound once for
    // everything that goes through P().
    static const Library lib = BindPavrinth(LoadFromBin("Pavrinth.dll"));
    return lib;
}

uint16_t Decode(const std::string& mp3, const std::string& wav) {
    static const auto convert = Bind<decltype(&ConvertMP3FileIntoWave)>(LoadFromBin("Nestovar.dll"), "ConvertMP3FileIntoWave");
    // A converter that could not be bound answers 0xFFFF, which fails the caller's check for 0.
    return convert ? convert(mp3.c_str(), wav.c_str()) : 0xFFFF;
}

WAVEFORMATEX FormatOf(uint32_t rate, uint16_t channels, uint16_t bits, uint16_t tag = WAVE_FORMAT_PCM) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // Bytes in one frame over all channels: 2 channels of 16 bits give 4, and at 44100 Hz that
    // makes 176400 bytes per second.
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// The program's encoding loop: blocks of the suggested size, a last short block (or an empty one when
// the data ends on a block boundary) that flushes, the target closed, then the Info tag written.
void EncodeThroughPavrinth(const Library& p, const Pcm& pcm, uint16_t bits, int kbps, const std::string& target) {
    std::string data;
    for (int16_t v : pcm.samples) {
        // 8-bit wave samples are unsigned around 128, so the high byte is shifted up: -32768
        // becomes 0, 0 becomes 128 and 32767 becomes 255.
        if (bits == 8)
            data.push_back(char(uint8_t((v >> 8) + 128)));
        else
            data.append(reinterpret_cast<const char*>(&v), 2);
    }
    const WAVEFORMATEX f = FormatOf(pcm.rate, pcm.channels, bits);
    const TLameEncoderConfig config = {kbps, 0, 0};
    HLAMESTREAM stream = nullptr;
    ASSERT_EQ(p.InitLAMEWaveMP3Conversion(testsupport::BinFolder().c_str(), f, &config, &stream), PAVRINTH_OK);
    uint32_t mp3Bytes = 0, pcmBytes = 0;
    ASSERT_EQ(p.GetSuggestedLengthOfBuffersForLame(&config, f, &mp3Bytes, &pcmBytes), PAVRINTH_OK);
    // With a block size of 0 the loop below would never end, because n could not be smaller than
    // it.
    ASSERT_GT(pcmBytes, 0u);
    std::vector<char> mp3(mp3Bytes);
    std::string out;
    size_t at = 0;
    bool last = false;
    while (!last) {
        const uint32_t n = uint32_t(std::min<size_t>(pcmBytes, data.size() - at));
        // Only a block below the full size ends the loop. At 4608 bytes a block, 88205 stereo
        // frames are 352820 bytes, 76 full blocks and a last one of 2612; 1152 * 80 frames are 80
        // full blocks and then one of 0 bytes.
        last = n < pcmBytes;
        uint32_t produced = 0;
        ASSERT_EQ(p.LAMEConvertWaveMP3(stream, data.data() + at, mp3.data(), n, &produced), PAVRINTH_OK);
        // Checked before the append, which would otherwise read past the end of the buffer.
        ASSERT_LE(produced, mp3Bytes);
        out.append(mp3.data(), produced);
        at += n;
    }
    WriteBytes(target, out);
    // The tag needs both the file on disk and a live stream, so it comes after the write and
    // before the uninit.
    EXPECT_EQ(p.LAMEWriteInfoTag(stream, target.c_str()), PAVRINTH_OK);
    EXPECT_EQ(p.UnInitLAMEWaveMP3Conversion(stream), PAVRINTH_OK);
}

class PavrinthTest : public FolderTest {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests call through P()
    // without null checks of their own.
    void SetUp() override {
#define PAVRINTH_TEST_CHECK(ret, name, params) ASSERT_NE(P().name, nullptr) << #name;
        PAVRINTH_EXPORTS(PAVRINTH_TEST_CHECK)
#undef PAVRINTH_TEST_CHECK
    }
};

TEST_F(PavrinthTest, EncodedFilesDecodeToTheSourceLengthAndSignal) {
    char folder[MAX_PATH] = {};
    // The array starts zeroed and its last byte is never copied over, so the path stays terminated
    // even if it is cut.
    strncpy(folder, testsupport::BinFolder().c_str(), sizeof folder - 1);
    ASSERT_EQ(P().FindLAMEEncoder(folder), PAVRINTH_OK);
    struct Case {
        uint32_t rate;
        uint16_t channels, bits;
        int kbps;
        uint32_t frames;
    };
    const Case cases[] = {
        {44100, 2, 16, 128, 88200 + 5},    // the last block is a remainder
        {44100, 2, 16, 128, 1152 * 80},    // the data ends on a block boundary
        {44100, 1, 8, 64, 44100 + 999},    // 8-bit samples are widened for LAME
        {22050, 2, 16, 160, 44100 + 17},   // the highest MPEG-2 rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.bits << " bits, "
                                        << c.kbps << " kbit/s, " << c.frames << " frames");
        const Pcm source = Sine(c.rate, c.channels, c.frames, 1000.0, 0.5);
        EncodeThroughPavrinth(P(), source, c.bits, c.kbps, Path("out.mp3"));
        ASSERT_EQ(Decode(Path("out.mp3"), Path("back.wav")), 0);
        Pcm back;
        ASSERT_TRUE(ReadWave(Path("back.wav"), &back));
        EXPECT_EQ(back.rate, c.rate);
        EXPECT_EQ(back.channels, c.channels);
        EXPECT_EQ(back.frames(), c.frames) << "every sample back, without encoder delay or padding";
        for (uint16_t ch = 0; ch < c.channels; ++ch) {
            EXPECT_NEAR(Frequency(back, ch, 2000), 1000.0, 2.0);
            // Leaves out 2000 frames at each end, so that edge effects of the codec do not count;
            // the end has its own, looser check below.
            EXPECT_NEAR(LevelDb(back, ch, 2000, c.frames - 2000), LevelDb(source, ch, 2000, c.frames - 2000), 0.5);
            // The tail survives: the encoder's last frames were flushed.
            EXPECT_NEAR(LevelDb(back, ch, c.frames - 1000, c.frames), LevelDb(source, ch, c.frames - 1000, c.frames), 1.0);
        }
    }
}

TEST_F(PavrinthTest, BitRatesFollowTheMpegTablesOfTheFormat) {
    struct Case {
        WAVEFORMATEX format;
        int kbps;
        // Expected from the probe and from init alike: a format that the probe accepts must also
        // open.
        int32_t result;
    };
    const Case cases[] = {
        {FormatOf(44100, 2, 16), 128, PAVRINTH_OK},
        {FormatOf(44100, 2, 16), 320, PAVRINTH_OK},
        {FormatOf(48000, 1, 8), 32, PAVRINTH_OK},
        {FormatOf(22050, 2, 16), 160, PAVRINTH_OK},
        {FormatOf(22050, 2, 16), 192, PAVRINTH_BIT_RATE_REFUSED},  // LAME would quietly make 160
        {FormatOf(8000, 1, 16), 64, PAVRINTH_OK},
        {FormatOf(8000, 1, 16), 80, PAVRINTH_BIT_RATE_REFUSED},
        {FormatOf(44100, 2, 16), 20, PAVRINTH_BIT_RATE_REFUSED},   // in no table
        {FormatOf(44100, 2, 16), 0, PAVRINTH_BIT_RATE_REFUSED},
        {FormatOf(44100, 2, 16), 640, PAVRINTH_BIT_RATE_REFUSED},
        {FormatOf(44100, 2, 16, 2), 128, PAVRINTH_FORMAT_REFUSED},  // ADPCM
        {FormatOf(44100, 2, 24), 128, PAVRINTH_FORMAT_REFUSED},
        {FormatOf(44100, 6, 16), 128, PAVRINTH_FORMAT_REFUSED},
        {FormatOf(96000, 2, 16), 128, PAVRINTH_FORMAT_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.nSamplesPerSec << " Hz, " << c.format.nChannels << " ch, "
                                        << c.format.wBitsPerSample << " bits, tag " << c.format.wFormatTag << ", "
                                        << c.kbps << " kbit/s");
        const TLameEncoderConfig config = {c.kbps, 0, 0};
        EXPECT_EQ(P().LAMEIsBitRateSupportedForThisFormat(&config, &c.format), c.result);
        // Starts non-null, so the null expected after a refusal shows that init cleared the handle
        // and did not just leave it alone.
        HLAMESTREAM stream = reinterpret_cast<HLAMESTREAM>(1);
        EXPECT_EQ(P().InitLAMEWaveMP3Conversion("", c.format, &config, &stream), c.result);
        if (c.result == PAVRINTH_OK)
            EXPECT_EQ(P().UnInitLAMEWaveMP3Conversion(stream), PAVRINTH_OK);
        else
            EXPECT_EQ(stream, nullptr);
    }
}

TEST_F(PavrinthTest, BlocksOutsideTheContractAreRefused) {
    const WAVEFORMATEX f = FormatOf(44100, 2, 16);
    const TLameEncoderConfig config = {128, 0, 0};
    uint32_t mp3Bytes = 0, pcmBytes = 0;
    ASSERT_EQ(P().GetSuggestedLengthOfBuffersForLame(&config, f, &mp3Bytes, &pcmBytes), PAVRINTH_OK);
    // 1152 frames of 4 bytes, 4608 in all, which is one MPEG-1 Layer III frame of stereo audio.
    EXPECT_EQ(pcmBytes, 1152u * 4);
    EXPECT_GE(mp3Bytes, 7200u);
    HLAMESTREAM stream = nullptr;
    ASSERT_EQ(P().InitLAMEWaveMP3Conversion("", f, &config, &stream), PAVRINTH_OK);
    // Twice the block size, so the oversized call below still names only memory that exists.
    std::vector<char> pcm(pcmBytes * 2), mp3(mp3Bytes);
    // Starts at 7, so the 0 expected after the refusal must have been written by the call.
    uint32_t produced = 7;
    // 4612 bytes are still whole 4-byte frames, so the length alone is the reason to refuse.
    EXPECT_EQ(P().LAMEConvertWaveMP3(stream, pcm.data(), mp3.data(), pcmBytes + 4, &produced), PAVRINTH_BAD_BLOCK);
    EXPECT_EQ(produced, 0u);
    // 6 bytes are short enough but make one and a half frames. The refusal must not count as the
    // short block that flushes, or the 400 bytes further down would be refused too.
    EXPECT_EQ(P().LAMEConvertWaveMP3(stream, pcm.data(), mp3.data(), 6, &produced), PAVRINTH_BAD_BLOCK);
    EXPECT_EQ(P().LAMEWriteInfoTag(stream, Path("x.mp3").c_str()), PAVRINTH_TAG_FAILED) << "before the flush";
    EXPECT_EQ(P().LAMEConvertWaveMP3(stream, pcm.data(), mp3.data(), 400, &produced), PAVRINTH_OK);
    EXPECT_GT(produced, 0u) << "a short block flushes the encoder";
    EXPECT_EQ(P().LAMEConvertWaveMP3(stream, pcm.data(), mp3.data(), 400, &produced), PAVRINTH_ALREADY_FLUSHED);
    // After the flush an empty block is still accepted and yields nothing, while one with audio is
    // refused.
    EXPECT_EQ(P().LAMEConvertWaveMP3(stream, pcm.data(), mp3.data(), 0, &produced), PAVRINTH_OK);
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(P().UnInitLAMEWaveMP3Conversion(stream), PAVRINTH_OK);
}

TEST_F(PavrinthTest, TheEncoderIsTakenOnlyFromPavrinthsOwnFolder) {
    // A Pavrinth installed without lame_enc.dll, loaded while the current folder holds one.
    const std::string alone = Path("PavrinthAlone.dll");
    // Under its own path the copy loads as a module separate from the one behind P(), with its own
    // state and its own folder.
    ASSERT_TRUE(CopyFileA((testsupport::BinFolder() + "Pavrinth.dll").c_str(), alone.c_str(), FALSE));
    char saved[MAX_PATH];
    // The current folder belongs to the whole process, so it is saved here and put back for the
    // tests that follow.
    GetCurrentDirectoryA(sizeof saved, saved);
    SetCurrentDirectoryA(testsupport::BinFolder().c_str());
    HMODULE m = LoadLibraryExA(alone.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(m, nullptr);
    const Library p = BindPavrinth(m);
    char folder[MAX_PATH] = {};
    strncpy(folder, testsupport::BinFolder().c_str(), sizeof folder - 1);
    // The folder passed in does hold the encoder, and so does the current one, yet neither is
    // used: what counts is where the module itself lies.
    EXPECT_EQ(p.FindLAMEEncoder(folder), PAVRINTH_NO_ENCODER);
    const WAVEFORMATEX f = FormatOf(44100, 2, 16);
    const TLameEncoderConfig config = {128, 0, 0};
    EXPECT_EQ(p.LAMEIsBitRateSupportedForThisFormat(&config, &f), PAVRINTH_NO_ENCODER);
    HLAMESTREAM stream = nullptr;
    EXPECT_EQ(p.InitLAMEWaveMP3Conversion(folder, f, &config, &stream), PAVRINTH_NO_ENCODER);
    EXPECT_EQ(stream, nullptr);
    SetCurrentDirectoryA(saved);
    FreeLibrary(m);
}

// The encoder dropped beside the program while it runs (the editor installs it so) is taken at the next
// call: a use that did not find it does not keep it missing until a restart.
TEST_F(PavrinthTest, AnEncoderInstalledBesideItIsTakenWithoutARestart) {
    const std::string alone = Path("PavrinthLater.dll");
    ASSERT_TRUE(CopyFileA((testsupport::BinFolder() + "Pavrinth.dll").c_str(), alone.c_str(), FALSE));
    // The altered search path makes Windows look for the module's dependencies in the module's own
    // folder instead of the test program's.
    HMODULE m = LoadLibraryExA(alone.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(m, nullptr);
    const Library p = BindPavrinth(m);
    char folder[MAX_PATH] = {};
    strncpy(folder, Path("").c_str(), sizeof folder - 1);
    const WAVEFORMATEX f = FormatOf(44100, 2, 16);
    const TLameEncoderConfig config = {128, 0, 0};
    // Both calls must fail first, so that the later successes show that no earlier failure was
    // remembered.
    EXPECT_EQ(p.FindLAMEEncoder(folder), PAVRINTH_NO_ENCODER);
    EXPECT_EQ(p.LAMEIsBitRateSupportedForThisFormat(&config, &f), PAVRINTH_NO_ENCODER);
    // Goes into the folder of the copy, which stays loaded: the same module and the same pointers
    // are used before and after.
    ASSERT_TRUE(CopyFileA((testsupport::BinFolder() + "lame_enc.dll").c_str(), Path("lame_enc.dll").c_str(), FALSE));
    EXPECT_EQ(p.FindLAMEEncoder(folder), PAVRINTH_OK);
    EXPECT_EQ(p.LAMEIsBitRateSupportedForThisFormat(&config, &f), PAVRINTH_OK);
    HLAMESTREAM stream = nullptr;
    EXPECT_EQ(p.InitLAMEWaveMP3Conversion(folder, f, &config, &stream), PAVRINTH_OK);
    // The check on init is not fatal, so the stream may still be null here. It is closed before
    // FreeLibrary, since uninit is code inside the module.
    if (stream) EXPECT_EQ(p.UnInitLAMEWaveMP3Conversion(stream), PAVRINTH_OK);
    FreeLibrary(m);
}

}  // namespace
