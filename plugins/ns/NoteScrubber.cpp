// KWNS32.DLL: the note scrubber. A range of notes is taken out of the centre of the sound (what both
// channels share), by the scrub depth; the sides and the notes outside the range stay.
#include "Blocks.h"
#include "Dsp.h"
#include "EffectPlugin.h"
#include "Vocal.h"

namespace {

class NoteScrubberEngine : public dsp::Engine {
public:
    int32_t Setup(void* block, const WAVEFORMATEX& f, const std::string&, uint32_t, uint32_t, uint32_t) override {
        format = dsp::VocalFormat(block, ns::kFormat, f);
        if (!dsp::SupportedFormat(format)) return kEffectInvalidParameter;
        int32_t low = BlockGet<int32_t>(block, ns::kLowHz), high = BlockGet<int32_t>(block, ns::kHighHz);
        int32_t depth = BlockGet<int32_t>(block, ns::kDepth);
        if (low <= 0) low = 200;
        if (high <= 0) high = 1000;
        if (depth <= 0 || depth > 100) depth = 100;
        depth_ = depth / 100.0f;
        band_.Set(format.nSamplesPerSec, low, high);
        return kEffectOk;
    }

    void Process(const uint8_t* in, uint8_t* out, uint32_t frames) override {
        const int bits = format.wBitsPerSample, bytes = bits / 8, channels = format.nChannels;
        for (uint32_t i = 0; i < frames; ++i) {
            const size_t at = static_cast<size_t>(i) * channels * bytes;
            const float l = dsp::ReadSample(in + at, bits);
            const float r = channels == 2 ? dsp::ReadSample(in + at + bytes, bits) : l;
            const float cut = depth_ * band_.Run((l + r) / 2);
            dsp::WriteSample(out + at, bits, l - cut);
            if (channels == 2) dsp::WriteSample(out + at + bytes, bits, r - cut);
        }
    }

private:
    float depth_ = 1.0f;
    dsp::Band band_;
};

}  // namespace

dsp::Engine* dsp::CreateEngine() { return new NoteScrubberEngine; }
int32_t dsp::EngineKind() { return 0; }
