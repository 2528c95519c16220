// KWMTS32.DLL: mono to stereo. The centre of the input goes to the left channel and, delayed (10 ms
// unless set), to the right one, each through its own 10-band equalizer; the two channels no longer
// match sample for sample, which the ear hears as width.
#include <vector>

#include "Blocks.h"
#include "Dsp.h"
#include "EffectPlugin.h"
#include "Vocal.h"

namespace {

constexpr double kBandCentres[mts::kBands] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

class MonoToStereoEngine : public dsp::Engine {
public:
    int32_t Setup(void* block, const WAVEFORMATEX& f, const std::string&, uint32_t, uint32_t, uint32_t) override {
        // The host hands over the document's format, which is mono for a mono document; the block
        // holds the format of the stereo copy that is actually read.
        format = dsp::VocalFormat(block, mts::kFormat, f);
        if (!dsp::SupportedFormat(format)) return kEffectInvalidParameter;
        if (format.nChannels != 2) return kEffectStereoOnly;
        int32_t delayMs = BlockGet<int32_t>(block, mts::kDelayMs);
        if (delayMs <= 0 || delayMs > 1000) delayMs = 10;
        const uint64_t delayFrames = dsp::FramesOfMs(format.nSamplesPerSec, static_cast<uint32_t>(delayMs));
        delay_.assign(dsp::BufferLength<float>(delayFrames), 0.0f);
        for (int side = 0; side < 2; ++side)
            for (int b = 0; b < mts::kBands; ++b) {
                const int16_t tenths = BlockGet<int16_t>(block, mts::kGains + 2 * (side * mts::kBands + b));
                if (tenths == 0 || kBandCentres[b] >= format.nSamplesPerSec * 0.45) continue;
                eq_[side].emplace_back();
                eq_[side].back().Peaking(format.nSamplesPerSec, kBandCentres[b], 1.4, tenths / 10.0);
            }
        return kEffectOk;
    }

    void Process(const uint8_t* in, uint8_t* out, uint32_t frames) override {
        const int bits = format.wBitsPerSample, bytes = bits / 8;
        for (uint32_t i = 0; i < frames; ++i) {
            const size_t at = static_cast<size_t>(i) * 2 * bytes;
            const float mid = (dsp::ReadSample(in + at, bits) + dsp::ReadSample(in + at + bytes, bits)) / 2;
            float right = mid;
            if (!delay_.empty()) {
                right = delay_[pos_];
                delay_[pos_] = mid;
                pos_ = pos_ + 1 == delay_.size() ? 0 : pos_ + 1;
            }
            float left = mid;
            for (auto& f : eq_[0]) left = f.Run(left);
            for (auto& f : eq_[1]) right = f.Run(right);
            dsp::WriteSample(out + at, bits, left);
            dsp::WriteSample(out + at + bytes, bits, right);
        }
    }

private:
    std::vector<float> delay_;
    size_t pos_ = 0;
    std::vector<dsp::Biquad> eq_[2];
};

}  // namespace

dsp::Engine* dsp::CreateEngine() { return new MonoToStereoEngine; }
int32_t dsp::EngineKind() { return 0; }
