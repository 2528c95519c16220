// AudioChangeFormat: frame counts, channel and bit mapping, and the resampler's pitch, level and
// rejection of frequencies the new rate cannot carry.
#include "CorvashTest.h"

#include "TestSupport.h"

#include <cmath>

using namespace corvash_test;

namespace {

// Runs AudioChangeFormat on generated files and measures what comes out. Convert starts the job
// and waits for it through Finish, then the test reads the result back with ReadWave. Ramps serve
// where an output frame has a known source frame; WriteSine and Measure take over when the rate
// changes and only pitch and level can be compared. The refusal test calls the export directly,
// since it needs the returned code itself.
constexpr double kPi = 3.14159265358979323846;

// Gives 0 only when the start was accepted and the job ended with reason 0; otherwise it passes on
// the refusal code or the exit reason. A refused start has no job, so Finish is not called then.
uint32_t Convert(const std::string& src, const std::string& dst, uint32_t rate, uint32_t bits, uint32_t channels) {
    uint32_t job = 0;
    const uint16_t code = E().AudioChangeFormat(src.c_str(), dst.c_str(), rate, bits, channels, &job, 0);
    EXPECT_EQ(code, 0);
    return code ? code : Finish(job);
}

// Amplitude is a fraction of full scale, so 0.5 peaks near 16384 of 32767.
void WriteSine(const std::string& path, uint32_t rate, double hz, double amplitude, uint32_t frames) {
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(amplitude * 32767 * std::sin(2 * kPi * hz * i / rate)));
        data.push_back(uint8_t(v & 0xFF));
        data.push_back(uint8_t((v >> 8) & 0xFF));
    }
    WriteWaveBytes(path, Format{1, rate, 16}, data);
}

TEST(ChangeFormat, FrameCountsAndFormatsAcrossTheMatrix) {
    testsupport::TempFolder dir;
    const std::vector<Format> sources = {{2, 44100, 16}, {1, 22050, 8}};
    const std::vector<Format> targets = {{2, 48000, 16}, {1, 22050, 8}, {1, 44100, 16}, {2, 8000, 8}, {2, 96000, 16}};
    for (const auto& s : sources) {
        const std::string src = dir.Path() + "src.wav", dst = dir.Path() + "dst.wav";
        const uint32_t frames = 10007;
        WriteRamp(src, s, frames);
        for (const auto& t : targets) {
            SCOPED_TRACE(testing::Message() << s.rate << "/" << s.bits << "/" << s.channels << " -> " << t.rate << "/"
                                            << t.bits << "/" << t.channels);
            ASSERT_EQ(Convert(src, dst, t.rate, t.bits, t.channels), 0u);
            Wave w;
            ASSERT_TRUE(ReadWave(dst, &w));
            EXPECT_EQ(w.fmt.rate, t.rate);
            EXPECT_EQ(w.fmt.bits, t.bits);
            EXPECT_EQ(w.fmt.channels, t.channels);
            // The expected count is rounded to the nearest frame. From 44100 to 48000 Hz, 10007
            // frames work out at 10891.97, so 10892 are expected where truncation would give
            // 10891.
            EXPECT_EQ(w.frames(), (uint64_t(frames) * t.rate + s.rate / 2) / s.rate);
        }
    }
}

TEST(ChangeFormat, SameRateMapsChannelsAndBitsSampleBySample) {
    testsupport::TempFolder dir;
    const std::string stereo = dir.Path() + "stereo.wav", mono8 = dir.Path() + "mono8.wav";
    const std::string dst = dir.Path() + "dst.wav";
    const Format s16{2, 44100, 16}, m8{1, 44100, 8};
    WriteRamp(stereo, s16, 5000);
    WriteRamp(mono8, m8, 5000);
    Wave w;

    ASSERT_EQ(Convert(stereo, dst, 44100, 16, 1), 0u);
    ASSERT_TRUE(ReadWave(dst, &w));
    for (uint32_t i = 0; i < 5000; ++i) {
        const double mean = (RampValue(s16, i, 0) + RampValue(s16, i, 1)) / 2.0;
        ASSERT_NEAR(w.Sample(i, 0), mean, 1.0) << i;
    }
    ASSERT_EQ(Convert(mono8, dst, 44100, 16, 2), 0u);
    ASSERT_TRUE(ReadWave(dst, &w));
    for (uint32_t i = 0; i < 5000; ++i) {
        ASSERT_EQ(w.Sample(i, 0), RampValue(m8, i, 0) * 256) << i;
        ASSERT_EQ(w.Sample(i, 1), RampValue(m8, i, 0) * 256) << i;
    }
    ASSERT_EQ(Convert(stereo, dst, 44100, 8, 2), 0u);
    ASSERT_TRUE(ReadWave(dst, &w));
    // The top 16-bit value 32767 divides to 127.996, which the clamp limits to 127, the largest
    // 8-bit sample. The tolerance of 1 leaves the rounding method open.
    for (uint32_t i = 0; i < 5000; ++i)
        for (uint32_t ch = 0; ch < 2; ++ch)
            ASSERT_NEAR(w.Sample(i, ch), std::clamp(RampValue(s16, i, ch) / 256.0, -128.0, 127.0), 1.0) << i;
}

// Frequency from zero crossings and the peak level, over the middle of the file.
void Measure(const Wave& w, double* hz, double* peak, double* rms) {
    // Only the middle half is measured, which keeps the resampler's edges out of the result.
    // Reading frame i + 1 stays within the file as long as it has at least 4 frames.
    const uint32_t n = w.frames(), a = n / 4, b = n - n / 4;
    const double scale = w.fmt.bits == 8 ? 128.0 : 32768.0;
    int crossings = 0;
    uint32_t firstCross = 0, lastCross = 0;
    double top = 0, sum = 0;
    for (uint32_t i = a; i < b; ++i) {
        const double x = w.Sample(i, 0) / scale, y = w.Sample(i + 1, 0) / scale;
        top = std::max(top, std::fabs(x));
        sum += x * x;
        // Only upward crossings count, one per cycle, so n of them span n - 1 cycles. At 8000 Hz a
        // 1000 Hz tone crosses every 8 frames: 11 crossings over 80 frames give 10 * 8000 / 80 =
        // 1000.
        if (x < 0 && y >= 0) {
            if (crossings == 0) firstCross = i;
            lastCross = i;
            ++crossings;
        }
    }
    *hz = crossings > 1 ? (crossings - 1) * double(w.fmt.rate) / (lastCross - firstCross) : 0;
    *peak = top;
    *rms = std::sqrt(sum / (b - a));
}

TEST(ChangeFormat, ResampledSineKeepsPitchAndLevel) {
    testsupport::TempFolder dir;
    const std::string src = dir.Path() + "sine.wav", dst = dir.Path() + "dst.wav";
    WriteSine(src, 44100, 1000, 0.5, 88200);
    for (uint32_t rate : {48000u, 22050u, 8000u, 96000u, 11025u}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(Convert(src, dst, rate, 16, 1), 0u);
        Wave w;
        ASSERT_TRUE(ReadWave(dst, &w));
        double hz, peak, rms;
        Measure(w, &hz, &peak, &rms);
        EXPECT_NEAR(hz, 1000.0, 2.0);
        // At 8000 Hz the tone has only 8 frames per cycle. Output shifted by half a frame would
        // peak at 0.5 * cos(22.5 degrees), about 0.46, so this also checks that frames line up in
        // time.
        EXPECT_NEAR(peak, 0.5, 0.01);
        EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.005);
    }
}

TEST(ChangeFormat, FrequenciesAboveTheNewNyquistAreRemoved) {
    testsupport::TempFolder dir;
    const std::string src = dir.Path() + "high.wav", dst = dir.Path() + "dst.wav";
    // 15 kHz cannot exist at 22,050 Hz; interpolation would fold it down to 7,050 Hz instead.
    WriteSine(src, 44100, 15000, 0.5, 44100);
    ASSERT_EQ(Convert(src, dst, 22050, 16, 1), 0u);
    Wave w;
    ASSERT_TRUE(ReadWave(dst, &w));
    double hz, peak, rms;
    Measure(w, &hz, &peak, &rms);
    // The source has an RMS of about 0.354, so the limit asks for a drop of roughly 41 dB.
    EXPECT_LT(rms, 0.003);
}

TEST(ChangeFormat, RefusalsUseTheConversionCodes) {
    testsupport::TempFolder dir;
    const std::string src = dir.Path() + "src.wav", junk = dir.Path() + "junk.wav", dst = dir.Path() + "dst.wav";
    WriteRamp(src, Format{2, 44100, 16}, 100);
    WriteFileBytes(junk, std::vector<uint8_t>(64, 'x'));
    struct Case {
        std::string src;
        uint32_t rate, bits, channels;
        uint16_t code;
    };
    const std::vector<Case> cases = {
        {src, 0, 16, 2, 359},       {src, 44100, 24, 2, 354}, {src, 44100, 16, 3, 354},
        {dir.Path() + "none.wav", 44100, 16, 2, 350},         {junk, 44100, 16, 2, 351},
        {"", 44100, 16, 2, 100},
    };
    for (const auto& c : cases) {
        // Starts nonzero, so the check for 0 proves that the refusal wrote to the handle.
        uint32_t job = 5;
        EXPECT_EQ(E().AudioChangeFormat(c.src.c_str(), dst.c_str(), c.rate, c.bits, c.channels, &job, 0), c.code)
            << c.src << " " << c.rate << "/" << c.bits << "/" << c.channels;
        EXPECT_EQ(job, 0u);
        EXPECT_FALSE(FileExists(dst));
    }
}

}  // namespace
