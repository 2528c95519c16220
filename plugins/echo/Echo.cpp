// KWECHO32.DLL: the echo engine behind the sound warmer. A feedback echo whose level is the warm
// amount (25..70 percent of the unprocessed sound); after the input it writes the decaying tail.
#include <cmath>
#include <vector>

#include "Blocks.h"
#include "Dsp.h"
#include "EffectPlugin.h"

namespace {

constexpr uint32_t kDelayMs = 50;

class EchoEngine : public dsp::Engine {
public:
    int32_t Setup(void* block, const WAVEFORMATEX& f, const std::string&, uint32_t, uint32_t, uint32_t) override {
        if (!dsp::SupportedFormat(f)) return kEffectInvalidParameter;
        int32_t mode = BlockGet<int32_t>(block, warm::kMode);
        if (mode < kChannelLeft || mode > kChannelBoth || f.nChannels == 1) mode = kChannelBoth;
        int16_t amount = BlockGet<int16_t>(block, warm::kAmount);
        if (amount == 0) amount = warm::kAmountDefault;
        amount = amount < warm::kAmountMin ? warm::kAmountMin : amount > warm::kAmountMax ? warm::kAmountMax : amount;
        gain_ = amount / 100.0f;
        apply_[0] = f.nChannels == 1 || mode != kChannelRight;
        apply_[1] = f.nChannels == 2 && mode != kChannelLeft;
        // At most 4,294,967,295 Hz x 50 ms: the delay fits 32 bits, its history and tail are sized in 64.
        delay_ = static_cast<uint32_t>(dsp::FramesOfMs(f.nSamplesPerSec, kDelayMs));
        if (delay_ == 0) delay_ = 1;
        history_.assign(dsp::BufferLength<float>(static_cast<uint64_t>(delay_) * f.nChannels), 0.0f);
        // Repeats until the echo has fallen by 60 dB.
        const uint32_t repeats = static_cast<uint32_t>(std::ceil(std::log(0.001) / std::log(gain_)));
        tailLeft_ = static_cast<uint64_t>(repeats) * delay_;
        return kEffectOk;
    }

    void Process(const uint8_t* in, uint8_t* out, uint32_t frames) override {
        Run(in, out, frames);
    }

    uint32_t Flush(uint8_t* out, uint32_t capacityFrames) override {
        const uint32_t frames = static_cast<uint32_t>(tailLeft_ < capacityFrames ? tailLeft_ : capacityFrames);
        Run(nullptr, out, frames);
        tailLeft_ -= frames;
        return frames;
    }

private:
    // y[n] = x[n] + g * y[n - delay] on the chosen channels; with no input the tail of y is written.
    void Run(const uint8_t* in, uint8_t* out, uint32_t frames) {
        const int bits = format.wBitsPerSample, bytes = bits / 8, channels = format.nChannels;
        for (uint32_t i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                const size_t at = (static_cast<size_t>(i) * channels + c) * bytes;
                const float x = in ? dsp::ReadSample(in + at, bits) : 0.0f;
                float y = x;
                if (apply_[c]) {
                    float& slot = history_[static_cast<size_t>(pos_) * channels + c];
                    y = x + gain_ * slot;
                    slot = y;
                }
                dsp::WriteSample(out + at, bits, y);
            }
            pos_ = pos_ + 1 == delay_ ? 0 : pos_ + 1;
        }
    }

    float gain_ = 0.35f;
    bool apply_[2] = {true, true};
    uint32_t delay_ = 1, pos_ = 0;
    uint64_t tailLeft_ = 0;
    std::vector<float> history_;
};

}  // namespace

dsp::Engine* dsp::CreateEngine() { return new EchoEngine; }
int32_t dsp::EngineKind() { return 0; }
