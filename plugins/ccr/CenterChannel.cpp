// KWCCR32.DLL: centre channel removal. What both channels share (the centre: vocals, bass, solo
// instruments) is taken out and the difference of the channels is left, the same in both channels.
// With a vocal range set, only the centre within that range goes; the centre outside it stays.
#include "Blocks.h"
#include "Dsp.h"
#include "EffectPlugin.h"
#include "Vocal.h"

namespace {

class CenterChannelEngine : public dsp::Engine {
public:
    int32_t Setup(void* block, const WAVEFORMATEX& f, const std::string&, uint32_t, uint32_t, uint32_t) override {
        format = dsp::VocalFormat(block, ccr::kFormat, f);
        if (!dsp::SupportedFormat(format)) return kEffectInvalidParameter;
        if (format.nChannels != 2) return kEffectStereoOnly;
        const int32_t low = BlockGet<int32_t>(block, ccr::kLowHz), high = BlockGet<int32_t>(block, ccr::kHighHz);
        whole_ = low <= 0 && high <= 0;
        if (!whole_) band_.Set(format.nSamplesPerSec, low, high);
        return kEffectOk;
    }

    void Process(const uint8_t* in, uint8_t* out, uint32_t frames) override {
        const int bits = format.wBitsPerSample, bytes = bits / 8;
        for (uint32_t i = 0; i < frames; ++i) {
            const uint8_t* p = in + static_cast<size_t>(i) * 2 * bytes;
            const float l = dsp::ReadSample(p, bits), r = dsp::ReadSample(p + bytes, bits);
            const float mid = (l + r) / 2;
            float y = l - r;
            if (!whole_) y += mid - band_.Run(mid);
            uint8_t* q = out + static_cast<size_t>(i) * 2 * bytes;
            dsp::WriteSample(q, bits, y);
            dsp::WriteSample(q + bytes, bits, y);
        }
    }

private:
    bool whole_ = true;
    dsp::Band band_;
};

}  // namespace

dsp::Engine* dsp::CreateEngine() { return new CenterChannelEngine; }
int32_t dsp::EngineKind() { return 0; }
