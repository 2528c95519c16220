// The engines' sound, measured: levels of tones before and after, delays by cross-correlation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "Blocks.h"
#include "PluginHarness.h"

namespace {

// Feeds synthetic tones and noise through the plug-ins and judges the output by numbers: the RMS
// change in dB for filters, the best-matching lag for delays and the largest sample for
// normalising. A test writes its settings into a parameter block at byte offsets, makes
// interleaved stereo samples, passes both to fx::Run and measures what comes back. The normalising
// test also saves its samples to a file, because that engine looks for the peak there while the
// samples themselves are still streamed.
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 44100;

// A stereo tone: left and right amplitudes (a negative one is the tone inverted).
std::vector<int16_t> StereoTone(double freq, double left, double right, double seconds) {
    const size_t frames = static_cast<size_t>(kRate * seconds);
    std::vector<float> x(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double s = std::sin(2 * kPi * freq * i / kRate);
        x[2 * i] = static_cast<float>(left * s);
        x[2 * i + 1] = static_cast<float>(right * s);
    }
    return fx::ToPcm(x);
}

std::vector<int16_t> Noise(size_t frames, uint32_t seed, double amplitude) {
    // The seed is fixed, so each run of the test gets the same noise for a given library.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(frames * 2);
    // One random value goes to both channels, so the noise is fully centred and the channels start
    // out identical.
    for (size_t i = 0; i < frames; ++i) x[2 * i] = x[2 * i + 1] = static_cast<float>(amplitude * u(random));
    return fx::ToPcm(x);
}

// Level change of a channel in dB, after the filters have settled (the first 0.2 s are skipped).
double ChangeDb(const std::vector<int16_t>& in, const std::vector<int16_t>& out, int c) {
    const size_t settle = kRate / 5;
    // The input channel must not be silent, since its level is the divisor. Halving the amplitude
    // gives about -6 dB.
    return fx::Db(fx::Rms(fx::Channel(out, 2, c, settle)) / fx::Rms(fx::Channel(in, 2, c, settle)));
}

struct ToneCase {
    const char* what;
    int32_t lowHz, highHz;
    double freq, left, right;
    bool removed;  // else kept within 1 dB
};

TEST(CenterChannelRemoval, RemovesTheCentreAndKeepsTheSides) {
    fx::Engine engine("KWCCR32.DLL");
    ASSERT_TRUE(engine.Loaded());
    // 447 Hz is the geometric middle of 200 to 1000 Hz (the square root of 200000), so it lies
    // equally far in pitch from both edges, where a filter's slope would blur the result.
    const ToneCase cases[] = {
        {"centred tone, whole range", 0, 0, 1000, 0.5, 0.5, true},
        {"tone in the left channel only", 0, 0, 1000, 0.5, 0.0, false},
        {"tone in the right channel only", 0, 0, 300, 0.0, 0.4, false},
        {"centred tone inside the vocal range", 200, 1000, 447, 0.5, 0.5, true},
        {"centred tone above the vocal range", 200, 1000, 6000, 0.5, 0.5, false},
    };
    for (const ToneCase& t : cases) {
        SCOPED_TRACE(t.what);
        std::vector<uint8_t> block(ccr::kBytes);
        BlockSet<int32_t>(block.data(), ccr::kLowHz, t.lowHz);
        BlockSet<int32_t>(block.data(), ccr::kHighHz, t.highHz);
        const std::vector<int16_t> in = StereoTone(t.freq, t.left, t.right, 1.5);
        const std::vector<int16_t> out = fx::Run(engine, block, fx::Pcm16(kRate, 2), in);
        ASSERT_EQ(out.size(), in.size());
        // The result is mono: both channels alike.
        EXPECT_EQ(fx::Channel(out, 2, 0), fx::Channel(out, 2, 1));
        // The level is measured in a channel that had sound: in the right-only case the left input
        // is silent and would make the ratio meaningless.
        const int loud = t.left != 0 ? 0 : 1;
        const double change = ChangeDb(in, out, loud);
        // -30 dB is about 1/32 of the amplitude, so a tone of 0.5 must drop below roughly 0.016.
        if (t.removed) EXPECT_LT(change, -30.0);
        else EXPECT_NEAR(change, 0.0, 1.0);
    }
}

TEST(CenterChannelRemoval, RefusesAMonoInput) {
    fx::Engine engine("KWCCR32.DLL");
    ASSERT_TRUE(engine.Loaded());
    std::vector<uint8_t> block(ccr::kBytes);
    const WAVEFORMATEX mono = fx::Pcm16(kRate, 1);
    // The refusal is expected at setup, before any samples are passed. As in fx::Run, a failed
    // setup is not followed by FreeEffectBuffers.
    EXPECT_EQ(engine.SetEffectParams(block.data(), &mono, "", 0, 0, 0, kEffectBlockBytes), kEffectStereoOnly);
}

TEST(NoteScrubber, TakesOutTheNoteRangeOfTheCentreOnly) {
    fx::Engine engine("KWNS32.DLL");
    ASSERT_TRUE(engine.Loaded());
    // A side tone has opposite signs left and right, so the channels add up to zero and there is
    // no centre to remove, even at a frequency inside the range.
    const ToneCase cases[] = {
        {"centred tone in the range", 200, 1000, 447, 0.5, 0.5, false},
        {"centred tone far above the range", 200, 1000, 8000, 0.5, 0.5, false},
        {"side tone in the range", 200, 1000, 447, 0.5, -0.5, false},
        {"the default range", 0, 0, 447, 0.3, 0.3, false},
    };
    // drops[i] is the expected outcome of cases[i], so the two arrays must keep the same length
    // and order.
    const bool drops[] = {true, false, false, true};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ToneCase& t = cases[i];
        SCOPED_TRACE(t.what);
        std::vector<uint8_t> block(ns::kBytes);
        BlockSet<int32_t>(block.data(), ns::kLowHz, t.lowHz);
        BlockSet<int32_t>(block.data(), ns::kHighHz, t.highHz);
        const std::vector<int16_t> in = StereoTone(t.freq, t.left, t.right, 1.5);
        const std::vector<int16_t> out = fx::Run(engine, block, fx::Pcm16(kRate, 2), in);
        ASSERT_EQ(out.size(), in.size());
        // The left channel carries sound in all four cases, so it can always be the one measured.
        const double change = ChangeDb(in, out, 0);
        if (drops[i]) EXPECT_LT(change, -20.0);
        else EXPECT_NEAR(change, 0.0, 1.0);
    }
}

TEST(MonoToStereo, DelaysTheRightChannelAndDecorrelates) {
    fx::Engine engine("KWMTS32.DLL");
    ASSERT_TRUE(engine.Loaded());
    // A setting of 0 yields 441 frames, which is 10 ms at 44100 Hz. 25 ms would be 1102.5 frames,
    // and the whole-frame lag expected is 1102.
    struct {
        int32_t delayMs;
        int expectedLag;
    } cases[] = {{0, 441}, {25, 1102}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.delayMs);
        std::vector<uint8_t> block(mts::kBytes);
        BlockSet<int32_t>(block.data(), mts::kDelayMs, t.delayMs);
        // The host hands over the mono document's format; the block holds the stereo copy's.
        BlockSet<WAVEFORMATEX>(block.data(), mts::kFormat, fx::Pcm16(kRate, 2));
        // Noise matches a delayed copy of itself at one lag only, while a steady tone would match
        // again after each period.
        const std::vector<int16_t> in = Noise(kRate / 2, 7, 0.5);
        const std::vector<int16_t> out = fx::Run(engine, block, fx::Pcm16(kRate, 1), in);
        ASSERT_EQ(out.size(), in.size());
        const std::vector<double> left = fx::Channel(out, 2, 0), right = fx::Channel(out, 2, 1);
        // The search limit of 1500 frames has to stay above the longest expected lag, 1102.
        EXPECT_EQ(fx::BestLag(left, right, 1500), t.expectedLag);
        // The sum of products divided by the root of both energies is the correlation at lag 0: 1
        // for identical channels, as in the input, and near 0 for unrelated ones.
        double lr = 0, ll = 0, rr = 0;
        for (size_t i = 0; i < left.size(); ++i) {
            lr += left[i] * right[i];
            ll += left[i] * left[i];
            rr += right[i] * right[i];
        }
        EXPECT_LT(std::fabs(lr / std::sqrt(ll * rr)), 0.1) << "the channels no longer match at the same instant";
    }
}

TEST(MonoToStereo, EachChannelHasItsOwnEqualizer) {
    fx::Engine engine("KWMTS32.DLL");
    ASSERT_TRUE(engine.Loaded());
    // Left 1 kHz band +6 dB, right 250 Hz band -6 dB; tones in and beside those bands.
    std::vector<uint8_t> block(mts::kBytes);
    BlockSet<WAVEFORMATEX>(block.data(), mts::kFormat, fx::Pcm16(kRate, 2));
    // Gains are 16-bit values in tenths of a dB, hence the factor 2 in the offset and 60 for +6
    // dB. The right channel's bands follow the left's, so its band 3 is entry kBands + 3.
    BlockSet<int16_t>(block.data(), mts::kGains + 2 * 5, 60);
    BlockSet<int16_t>(block.data(), mts::kGains + 2 * (mts::kBands + 3), -60);
    struct {
        double freq;
        double leftDb, rightDb;
    } cases[] = {{1000, 6, 0}, {250, 0, -6}, {8000, 0, 0}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.freq);
        // At 0.25 the tone has headroom: +6 dB doubles it to about 0.5, so clipping cannot distort
        // the measured level.
        const std::vector<int16_t> in = StereoTone(t.freq, 0.25, 0.25, 1.0);
        const std::vector<int16_t> out = fx::Run(engine, block, fx::Pcm16(kRate, 2), in);
        ASSERT_EQ(out.size(), in.size());
        EXPECT_NEAR(ChangeDb(in, out, 0), t.leftDb, 1.0);
        EXPECT_NEAR(ChangeDb(in, out, 1), t.rightDb, 1.0);
    }
}

TEST(Echo, RepeatsTheSoundAfterItsDelayAndWritesATail) {
    fx::Engine engine("KWECHO32.DLL");
    ASSERT_TRUE(engine.Loaded());
    std::vector<uint8_t> block(warm::kBytes);
    BlockSet<int32_t>(block.data(), warm::kMode, kChannelLeft);
    BlockSet<int16_t>(block.data(), warm::kAmount, 50);
    std::vector<int16_t> in = Noise(kRate / 4, 3, 0.3);
    in.resize(in.size() * 2, 0);  // a burst, then silence
    const std::vector<int16_t> out = fx::Run(engine, block, fx::Pcm16(kRate, 2), in);
    ASSERT_GT(out.size(), in.size()) << "the echo's tail follows the input";
    // The tail decays: its last part is far below its first.
    const size_t tailFrames = (out.size() - in.size()) / 2;
    // Channel counts its start in frames, and in.size() / 2 is the input's length in frames, so
    // this is exactly the part after the input.
    const std::vector<double> tail = fx::Channel(out, 2, 0, in.size() / 2);
    // Comparing the first and last tenth needs a tail of at least 10 frames, or both pieces would
    // be empty.
    const std::vector<double> first(tail.begin(), tail.begin() + tailFrames / 10);
    const std::vector<double> last(tail.end() - tailFrames / 10, tail.end());
    EXPECT_LT(fx::Db(fx::Rms(last) / fx::Rms(first)), -30.0);
    // What was added to the left channel is the input delayed by 50 ms.
    std::vector<double> dry = fx::Channel(in, 2, 0), wet = fx::Channel(out, 2, 0);
    // The output is longer by the tail, so it is cut to the input's length before the two are
    // subtracted sample by sample.
    wet.resize(dry.size());
    // Removing the dry signal leaves only what the effect added. Otherwise the sound itself would
    // match at lag 0 and could hide the echo.
    for (size_t i = 0; i < dry.size(); ++i) wet[i] -= dry[i];
    // 50 ms at 44100 Hz is 2205 frames, inside the 3000 searched.
    EXPECT_EQ(fx::BestLag(dry, wet, 3000), 2205);
    // The right channel was left alone.
    const std::vector<double> right = fx::Channel(out, 2, 1);
    // Only the input's length is compared, because the output goes on into the tail.
    EXPECT_TRUE(std::equal(right.begin(), right.begin() + in.size() / 2, fx::Channel(in, 2, 1).begin()));
}

// A PCM file of the samples, for the engine that reads its source.
std::string WaveFile(const testsupport::TempFolder& folder, const std::vector<int16_t>& samples) {
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    std::string bytes = "RIFF";
    auto put32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    // 36 is everything after the RIFF size but the samples: "WAVE" 4, format chunk 8 + 16, data
    // header 8.
    put32(36 + data);
    bytes += "WAVEfmt ";
    put32(16);
    const WAVEFORMATEX f = fx::Pcm16(kRate, 2);
    // The first 16 bytes of WAVEFORMATEX are exactly a PCM format chunk; the cbSize field behind
    // them is left out to match the size written above.
    bytes.append(reinterpret_cast<const char*>(&f), 16);
    bytes += "data";
    put32(data);
    bytes.append(reinterpret_cast<const char*>(samples.data()), data);
    return folder.WriteFile("source.wav", bytes);
}

int PeakOf(const std::vector<int16_t>& x, int channels, int c) {
    int peak = 0;
    // Widened to int so that -32768 counts as 32768, which 16 bits cannot hold.
    for (size_t i = c; i < x.size(); i += channels) peak = std::max(peak, std::abs(static_cast<int>(x[i])));
    return peak;
}

TEST(Normalize, BringsThePeakToTheTargetLevel) {
    fx::Engine engine("KWNORM32.DLL");
    ASSERT_TRUE(engine.Loaded());
    int32_t kind = 0;
    std::vector<uint8_t> block(norm::kBytes);
    ASSERT_EQ(engine.QueryEffectInterface(block.data(), &kind), 0);
    EXPECT_GT(kind, 0) << "the engine reads its source itself";

    testsupport::TempFolder folder;
    // A quiet first second (peak 0.25), then a louder half second (peak 0.5) in the left channel.
    std::vector<int16_t> in = StereoTone(440, 0.25, 0.2, 1.0);
    const std::vector<int16_t> loud = StereoTone(440, 0.5, 0.2, 0.5);
    in.insert(in.end(), loud.begin(), loud.end());
    const std::string path = WaveFile(folder, in);
    // One second of 4-byte frames, 176400 bytes: where the loud part begins, counted from the
    // start of the samples.
    const uint32_t quietBytes = kRate * 4;
    // Level 0 means full scale. The file's left peak is 0.5, so the gain is 2 and the quiet second
    // goes from 8192 to about 16383 left and from 6553 to 13107 right. At level 50 the gain is 1.
    // With only the quiet second selected its peak of 0.25 gives a gain of 4, hence 32767 and
    // 26214. In left-only mode the right keeps 6553.
    struct {
        const char* what;
        int32_t mode;
        int16_t level;
        uint32_t selStart, selEnd;
        int leftPeak, rightPeak;  // of the first second of the output
    } cases[] = {
        {"whole file, full scale", 3, 0, 0, 0, 16383, 13107},
        {"whole file, half scale", 3, 50, 0, 0, 8192, 6553},
        {"the quiet part's peak decides", 3, 0, 0, quietBytes, 32767, 26214},
        {"left channel only", 1, 0, 0, 0, 16383, 6553},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // The block is reused from case to case, so both settings are written again each time.
        BlockSet<int32_t>(block.data(), norm::kMode, t.mode);
        BlockSet<int16_t>(block.data(), norm::kLevel, t.level);
        int32_t code = -1;
        const std::vector<int16_t> out =
            fx::Run(engine, block, fx::Pcm16(kRate, 2), in, &code, path, t.selStart, t.selEnd);
        ASSERT_EQ(code, 0);
        // Only the first second is measured. The whole input is streamed even when the selection
        // is shorter, and at a gain of 4 the loud part would go beyond full scale.
        const std::vector<int16_t> first(out.begin(), out.begin() + kRate * 2);
        EXPECT_NEAR(PeakOf(first, 2, 0), t.leftPeak, 20);
        EXPECT_NEAR(PeakOf(first, 2, 1), t.rightPeak, 20);
    }
    const WAVEFORMATEX f = fx::Pcm16(kRate, 2);
    // A source that does not exist must be reported at setup, not in the middle of the stream.
    EXPECT_EQ(engine.SetEffectParams(block.data(), &f, (folder.Path() + "none.wav").c_str(), 0, 0, 0, kEffectBlockBytes),
              kEffectSourceMissing);
}

}  // namespace
