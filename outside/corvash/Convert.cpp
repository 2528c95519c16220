// AudioChangeFormat: sample rate, bits and channels of a PCM file. Rates change through a
// polyphase windowed-sinc (Kaiser) filter, band-limited to the lower of the two rates.
#include "Corvash.h"
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace corvash {
namespace {

// Changes the sample rate, bit depth and channel count of a wave file in a background job. The
// export checks its arguments, opens the source and stores the plan in a shared Conversion, which
// the job then works through. Frames are decoded to floats, mixed down when the output is mono,
// resampled by SincTable when the rates differ, then encoded into blocks for the writer. Equal
// rates bypass the filter. The reader is closed before the output is committed, because the target
// may be the source itself.
constexpr int kZeroCrossings = 24;
constexpr double kKaiserBeta = 9.0;
// Upper limit on the rows in the table. Rate pairs that need more fractional positions are rounded
// to the nearest of 4096.
constexpr uint32_t kMaxPhases = 4096;
constexpr double kPi = 3.14159265358979323846;

// Sums the power series of the modified Bessel function, deriving each term from the previous one.
// It stops once a term no longer matters at double precision, or after 49 terms.
double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-12) break;
    }
    return sum;
}

// Euclid's algorithm. The result is nonzero as long as one argument is, which the divisions in
// SincTable rely on.
uint64_t Gcd(uint64_t a, uint64_t b) {
    while (b) {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Coefficients for every fractional position between two input frames.
class SincTable {
public:
    // Reduces the rate ratio first. For 44100 to 48000 the divisor is 300, so step_ is 147, denom_
    // is 160, and 160 rows describe the positions exactly.
    SincTable(uint32_t inRate, uint32_t outRate) {
        const uint64_t g = Gcd(inRate, outRate);
        step_ = inRate / g;
        denom_ = outRate / g;
        phases_ = uint32_t(std::min<uint64_t>(denom_, kMaxPhases));
        // Cut a little below the lower Nyquist frequency so the transition band stays inside it.
        const double fc = std::min(1.0, double(outRate) / inRate) * 0.94;
        // The filter widens as the cutoff falls. 44100 to 48000 gives ceil(24 / 0.94) = 26 frames
        // a side, while 44100 to 22050 gives ceil(24 / 0.47) = 52.
        half_ = int(std::ceil(kZeroCrossings / fc));
        taps_.resize(size_t(phases_) * 2 * half_);
        const double i0 = BesselI0(kKaiserBeta);
        for (uint32_t p = 0; p < phases_; ++p) {
            const double frac = double(p) / phases_;
            float* row = &taps_[size_t(p) * 2 * half_];
            double sum = 0;
            for (int j = 0; j < 2 * half_; ++j) {
                // Distance in input frames from the output position to tap j. Tap half_ - 1 is the
                // frame at or just below that position.
                const double d = (j - half_ + 1) - frac;
                const double x = d / half_;
                double h = 0;
                if (std::fabs(x) < 1) {
                    const double a = kPi * fc * d;
                    // The limit of sin(a) / a at zero is 1, and computing it directly would divide
                    // zero by zero.
                    const double sinc = d == 0 ? 1.0 : std::sin(a) / a;
                    h = fc * sinc * BesselI0(kKaiserBeta * std::sqrt(1 - x * x)) / i0;
                }
                row[j] = float(h);
                sum += h;
            }
            // Scales the row to a sum of 1, so a constant signal keeps its level whichever row is
            // used.
            for (int j = 0; j < 2 * half_; ++j) row[j] = float(row[j] / sum);
        }
    }
    int half() const { return half_; }
    // Input frame at or below output frame k, and the taps for its fraction.
    const float* Locate(uint64_t k, int64_t* index) const {
        // The position is recomputed from k in integers, so no rounding error builds up over a
        // long file. At 147/160, k = 3 gives 441: whole frame 2, remainder 121.
        const uint64_t num = k * step_;
        uint64_t whole = num / denom_;
        const uint64_t rem = num % denom_;
        uint64_t phase = phases_ == denom_ ? rem : (rem * phases_ + denom_ / 2) / denom_;
        // Rounding to the nearest row can reach one past the last. With denom_ 44101 and remainder
        // 44100 the phase comes out as 4096, which is row 0 of the next input frame.
        if (phase == phases_) {
            phase = 0;
            ++whole;
        }
        *index = int64_t(whole);
        return &taps_[size_t(phase) * 2 * half_];
    }

private:
    uint64_t step_ = 1, denom_ = 1;
    uint32_t phases_ = 1;
    int half_ = 1;
    std::vector<float> taps_;
};

float SampleAt(const uint8_t* p, uint16_t bits) {
    // 8-bit PCM is unsigned with its midpoint at 128, so 0 becomes -1.0 and 255 becomes about
    // 0.992.
    if (bits == 8) return (int32_t(*p) - 128) / 128.0f;
    return int16_t(uint16_t(p[0] | p[1] << 8)) / 32768.0f;
}

void PutSample(uint8_t* p, uint16_t bits, float v) {
    if (bits == 8) {
        const long s = std::lround(v * 128.0f) + 128;
        *p = uint8_t(std::clamp<long>(s, 0, 255));
    } else {
        // Clamping is needed because 1.0 scales to 32768, one above the 16-bit maximum, and
        // because the filter can overshoot full scale.
        const long s = std::clamp<long>(std::lround(v * 32768.0f), -32768, 32767);
        p[0] = uint8_t(s & 0xFF);
        p[1] = uint8_t((s >> 8) & 0xFF);
    }
}

// Everything the job needs after the export has returned. The job's closure shares ownership of
// it.
struct Conversion {
    std::shared_ptr<WaveReader> reader;
    WaveFormat out;
    uint64_t outFrames = 0;
    std::string target;
};

// Reads source frames into working channels (stereo mixed down first when the output is mono).
class SourceStream {
public:
    SourceStream(WaveReader& r, uint32_t channels) : r_(r), channels_(channels), raw_(kBlockBytes) {}
    // Appends up to max frames to out; returns the count (0 at the end), or -1 on a read fault.
    int64_t Next(std::vector<float>& out, uint32_t max) {
        const WaveFormat& f = r_.format();
        // The count is limited by the caller's maximum, the frames left and what raw_ holds, so a
        // short result does not mean the end.
        const uint32_t n = std::min({max, r_.frames() - pos_, uint32_t(raw_.size() / f.blockAlign)});
        if (n == 0) return 0;
        if (!r_.Read(pos_, n, raw_.data())) return -1;
        const uint32_t bytes = f.bits / 8;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = raw_.data() + size_t(i) * f.blockAlign;
            if (channels_ == 1 && f.channels == 2)
                out.push_back((SampleAt(p, f.bits) + SampleAt(p + bytes, f.bits)) * 0.5f);
            else
                for (uint32_t ch = 0; ch < channels_; ++ch) out.push_back(SampleAt(p + ch * bytes, f.bits));
        }
        pos_ += n;
        return n;
    }

private:
    WaveReader& r_;
    uint32_t channels_;
    uint32_t pos_ = 0;
    std::vector<uint8_t> raw_;
};

uint16_t Convert(Conversion& c, JobState& job) {
    WaveReader& r = *c.reader;
    const WaveFormat& in = r.format();
    // Filtering runs on the smaller channel count: stereo to mono is mixed before it, and mono to
    // stereo is duplicated after it.
    const uint32_t work = std::min(in.channels, c.out.channels);
    const uint32_t outBytes = c.out.bits / 8;
    WaveWriter w;
    if (!w.Create(c.target, c.out)) return CORVASH_CONVERT_CREATE;
    SourceStream source(r, work);
    const uint32_t blockFrames = kBlockBytes / c.out.blockAlign;
    std::vector<uint8_t> block(size_t(blockFrames) * c.out.blockAlign);
    uint32_t used = 0;
    // Encodes one working frame into the block and writes the block out when it is full. A second
    // output channel without its own input repeats channel 0.
    auto emit = [&](const float* frame) -> bool {
        uint8_t* p = block.data() + size_t(used) * c.out.blockAlign;
        for (uint32_t ch = 0; ch < c.out.channels; ++ch) PutSample(p + ch * outBytes, c.out.bits, frame[ch < work ? ch : 0]);
        if (++used == blockFrames) {
            if (!w.Write(block.data(), used)) return false;
            used = 0;
        }
        return true;
    };

    if (in.rate == c.out.rate) {
        std::vector<float> samples;
        uint64_t done = 0;
        for (;;) {
            if (job.Cancelled()) return CORVASH_CANCELLED;
            samples.clear();
            const int64_t n = source.Next(samples, blockFrames);
            if (n < 0) return CORVASH_BAD_DATA_CHUNK;
            if (n == 0) break;
            for (int64_t i = 0; i < n; ++i)
                if (!emit(&samples[size_t(i) * work])) return CORVASH_WRITE_FAILED;
            done += uint64_t(n);
            job.SetProgress(done, r.frames());
        }
    } else {
        const SincTable table(in.rate, c.out.rate);
        const int half = table.half();
        // buffer holds input frames from bufferStart on; frames outside the file are zero.
        std::vector<float> buffer(size_t(half) * work, 0.0f);
        int64_t bufferStart = -half;
        bool sourceDone = false;
        float frame[2];
        for (uint64_t k = 0; k < c.outFrames; ++k) {
            int64_t index;
            const float* taps = table.Locate(k, &index);
            const int64_t first = index - half + 1;
            const int64_t need = index + half + 1;  // one past the last frame used
            // One read may not bring enough frames, so the condition is tested again after each.
            // Past the end of the source, zeros stand in for the missing frames.
            while (bufferStart + int64_t(buffer.size() / work) < need) {
                if (!sourceDone) {
                    const int64_t n = source.Next(buffer, kBlockBytes / in.blockAlign);
                    if (n < 0) return CORVASH_BAD_DATA_CHUNK;
                    if (n > 0) continue;
                    sourceDone = true;
                }
                buffer.resize(buffer.size() + size_t(2 * half) * work, 0.0f);
            }
            // Used frames are dropped in bulk, only once more than 65536 have gathered, since
            // erasing shifts all that remain.
            if (first - bufferStart > (1 << 16)) {
                const size_t drop = size_t(first - bufferStart);
                buffer.erase(buffer.begin(), buffer.begin() + drop * work);
                bufferStart = first;
            }
            // Taken only after the refill and the erase, as both can move the buffer's storage.
            const float* x = &buffer[size_t(first - bufferStart) * work];
            for (uint32_t ch = 0; ch < work; ++ch) {
                float acc = 0;
                for (int j = 0; j < 2 * half; ++j) acc += taps[j] * x[size_t(j) * work + ch];
                frame[ch] = acc;
            }
            if (!emit(frame)) return CORVASH_WRITE_FAILED;
            if ((k & 0xFFF) == 0) {
                if (job.Cancelled()) return CORVASH_CANCELLED;
                job.SetProgress(k, c.outFrames);
            }
        }
    }
    // Writes the last, partly filled block that emit has not flushed.
    if (used > 0 && !w.Write(block.data(), used)) return CORVASH_WRITE_FAILED;
    c.reader->Close();
    // Last point at which a cancel prevents the commit.
    if (job.Cancelled()) return CORVASH_CANCELLED;
    return w.Commit();
}

}  // namespace
}  // namespace corvash

using namespace corvash;

extern "C" {

uint16_t WINAPI AudioChangeFormat(const char* src, const char* dst, uint32_t rate, uint32_t bits, uint32_t channels,
                                  uint32_t* job, uint32_t reserved) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        // Cleared before any check, so a refused call leaves no stale job number in the caller's
        // cell.
        if (job) *job = 0;
        if (!job) return CORVASH_BAD_PARAMETER;
        if (!src || !*src) return CORVASH_NO_FILE_NAME;
        if ((bits != 8 && bits != 16) || channels < 1 || channels > 2) return CORVASH_CONVERT_FORMAT;
        if (rate < 1000 || rate > 192000) return CORVASH_CONVERT_RATE;
        if (AudioHoldsFile(src)) return CORVASH_FILE_IN_USE_BY_AUDIO;
        auto c = std::make_shared<Conversion>();
        c->reader = std::make_shared<WaveReader>();
        if (uint16_t code = c->reader->Open(src, kConvertCodes, true)) return code;
        const WaveFormat& in = c->reader->format();
        c->out.tag = WAVE_FORMAT_PCM;
        c->out.rate = rate;
        c->out.bits = uint16_t(bits);
        c->out.channels = uint16_t(channels);
        c->out.blockAlign = uint16_t(channels * bits / 8);
        // Rounds to the nearest frame: 3 frames from 44100 to 22050 give (66150 + 22050) / 44100 =
        // 2.
        c->outFrames = (uint64_t(c->reader->frames()) * rate + in.rate / 2) / in.rate;
        c->target = (dst && *dst) ? std::string(dst) : std::string(src);
        // The source was already checked above, so only a different target needs the test.
        if (!SamePath(c->target, src) && AudioHoldsFile(c->target)) return CORVASH_FILE_IN_USE_BY_AUDIO;
        const uint64_t bytes = c->outFrames * c->out.blockAlign;
        if (bytes > kMaxDataBytes) return CORVASH_WRITE_FAILED;
        const uint64_t free = FreeBytes(FolderOf(FullPath(c->target)));
        // UINT64_MAX from FreeBytes skips the comparison. An in-place conversion needs this room
        // as well.
        if (free != UINT64_MAX && free < bytes + 44 + kBlockBytes) return CORVASH_DISK_FULL;
        // Capturing the shared pointer by value keeps the reader and settings alive until the job
        // is done with them.
        return StartJob(job, [c](JobState& state) { return Convert(*c, state); });
    });
}

}  // extern "C"
