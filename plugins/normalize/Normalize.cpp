// KWNORM32.DLL: the normalising engine. It reads its source itself (kind 1): SetEffectParams finds the
// peak of the selection (or of the whole file), and every block is scaled so that peak reaches the
// target level.
#include <cmath>
#include <vector>

#include "Blocks.h"
#include "Dsp.h"
#include "EffectPlugin.h"

namespace {

// Scales a sound by one constant gain, worked out before the first block is processed. Setup
// chooses the channels, opens the source file and has Scan find the largest absolute sample in the
// selected span; from that peak and the target level it derives the gain. Process then only
// multiplies, so it depends on a Setup that succeeded. Both passes share the channel choice: a
// channel left out neither counts towards the peak nor gets scaled.
class NormalizeEngine : public dsp::Engine {
public:
    int32_t Setup(void* block, const WAVEFORMATEX& f, const std::string& path, uint32_t, uint32_t selStart,
                  uint32_t selEnd) override {
        if (!dsp::SupportedFormat(f)) return kEffectInvalidParameter;
        int32_t mode = BlockGet<int32_t>(block, norm::kMode);
        if (mode < kChannelLeft || mode > kChannelBoth || f.nChannels == 1) mode = kChannelBoth;
        apply_[0] = f.nChannels == 1 || mode != kChannelRight;
        apply_[1] = f.nChannels == 2 && mode != kChannelLeft;
        int16_t level = BlockGet<int16_t>(block, norm::kLevel);
        if (level <= 0 || level > 100) level = 100;
        // The largest positive sample as a fraction of 128 or 32,768, so a positive peak at 100
        // percent still fits the sample type.
        const float fullScale = f.wBitsPerSample == 8 ? 127.0f / 128.0f : 32767.0f / 32768.0f;

        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) return kEffectSourceMissing;
        dsp::WaveData data;
        const bool found = dsp::FindWaveData(file, data);
        float peak = 0;
        bool readOk = found;
        if (found) {
            const dsp::FileSpan span = dsp::SelectedData(data, selStart, selEnd);
            // Scan uses apply_, so the channel choice above must come first.
            readOk = Scan(file, span.at, span.bytes, peak);
        }
        CloseHandle(file);
        if (!readOk) return kEffectCannotRead;
        // With 16 bits, level 50 and a peak of 0.25 the gain is 0.5 * 0.99997 / 0.25, about 2.
        // Silence keeps a gain of 1 and avoids a division by zero.
        gain_ = peak > 0 ? level / 100.0f * fullScale / peak : 1.0f;
        return kEffectOk;
    }

    void Process(const uint8_t* in, uint8_t* out, uint32_t frames) override {
        const int bits = format.wBitsPerSample, bytes = bits / 8, channels = format.nChannels;
        for (uint32_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                const size_t at = (static_cast<size_t>(i) * channels + c) * bytes;
                const float x = dsp::ReadSample(in + at, bits);
                dsp::WriteSample(out + at, bits, apply_[c] ? x * gain_ : x);
            }
    }

private:
    bool Scan(HANDLE file, uint64_t at, uint32_t bytes, float& peak) {
        const int bits = format.wBitsPerSample, size = bits / 8, channels = format.nChannels;
        const uint32_t align = format.nBlockAlign;
        // Drops a partial frame at the end: with 4-byte frames, 1,003 bytes become 1,000.
        bytes -= bytes % align;
        LARGE_INTEGER pos;
        pos.QuadPart = at;
        if (!SetFilePointerEx(file, pos, nullptr, FILE_BEGIN)) return false;
        std::vector<uint8_t> buffer(1 << 20);
        // Whole frames per read, because the channel is worked out from the offset in the buffer,
        // which restarts at 0 with each read.
        const uint32_t chunk = static_cast<uint32_t>(buffer.size() - buffer.size() % align);
        while (bytes > 0) {
            if (aborted) return true;
            const DWORD want = bytes < chunk ? bytes : chunk;
            DWORD got = 0;
            // A short read means the file ends before the span does, and counts as a failure.
            if (!ReadFile(file, buffer.data(), want, &got, nullptr) || got != want) return false;
            for (DWORD i = 0; i < got; i += size) {
                // In 16-bit stereo, offset 6 is sample 3, and 3 % 2 = 1 is the right channel.
                const int c = static_cast<int>((i / size) % channels);
                if (!apply_[c]) continue;
                const float v = std::fabs(dsp::ReadSample(buffer.data() + i, bits));
                if (v > peak) peak = v;
            }
            bytes -= got;
        }
        return true;
    }

    float gain_ = 1.0f;
    bool apply_[2] = {true, true};
};

}  // namespace

dsp::Engine* dsp::CreateEngine() { return new NormalizeEngine; }
int32_t dsp::EngineKind() { return 1; }
