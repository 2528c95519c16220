// Loads the plug-ins built beside the test and streams samples through an engine as the editor does:
// 1 MiB blocks, the unconsumed rest carried into the next call, then calls with no input until the
// engine has written its tail.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "EffectPlugin.h"
#include "TestSupport.h"

namespace fx {

// Loads a plug-in library, binds its exports by name and drives an engine through a whole run,
// with helpers that make the input and measure the output. Run takes an Engine that has loaded and
// a parameter block the caller has filled; it sets up, streams until the engine has nothing more
// to take or give, and frees the buffers. The measuring helpers split its interleaved result into
// channels and reduce those to a level or a lag. An Engine is passed by reference because its
// destructor releases the library.
struct Engine {
    HMODULE module = nullptr;
// The export list expands once into typed pointers and again in the constructor into their
// lookups, so the fields and the names bound to them cannot drift apart.
#define FX_FIELD(ret, name, params, bytes) P##name name = nullptr;
    EFFECT_ENGINE_EXPORTS(FX_FIELD)
#undef FX_FIELD
    explicit Engine(const std::string& file) {
        module = LoadLibraryA((testsupport::BinFolder() + file).c_str());
        // The pointers stay null when the library does not load, so callers check for that before
        // the first call.
        if (!module) return;
#define FX_BIND(ret, name, params, bytes) name = reinterpret_cast<P##name>(GetProcAddress(module, #name));
        EFFECT_ENGINE_EXPORTS(FX_BIND)
#undef FX_BIND
    }
    ~Engine() {
        if (module) FreeLibrary(module);
    }
    bool Loaded() const { return module && ApplyEffect && SetEffectParams && FreeEffectBuffers; }
};

struct UiLibrary {
    HMODULE module = nullptr;
    PGetEffectInfo GetEffectInfo = nullptr;
    PShowEffectDialog ShowEffectDialog = nullptr;
    explicit UiLibrary(const std::string& file) {
        module = LoadLibraryA((testsupport::BinFolder() + file).c_str());
        if (!module) return;
        GetEffectInfo = reinterpret_cast<PGetEffectInfo>(GetProcAddress(module, "GetEffectInfo"));
        ShowEffectDialog = reinterpret_cast<PShowEffectDialog>(GetProcAddress(module, "ShowEffectDialog"));
    }
    ~UiLibrary() {
        if (module) FreeLibrary(module);
    }
};

inline WAVEFORMATEX Pcm16(uint32_t rate, uint16_t channels) {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<WORD>(channels * 2);
    // Derived from the fields above: 44100 Hz stereo has 4-byte frames and 176400 bytes per
    // second.
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Interleaved 16-bit samples from floats in [-1, 1].
inline std::vector<int16_t> ToPcm(const std::vector<float>& x) {
    std::vector<int16_t> out(x.size());
    // Scaling by 32767 keeps 1.0 within 16 bits; 0.5 becomes 16384 after rounding. Input outside
    // [-1, 1] would not fit the cast.
    for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<int16_t>(std::lround(x[i] * 32767.0f));
    return out;
}

// Runs the engine over the samples; code receives the first non-zero result (then the run stops).
inline std::vector<int16_t> Run(Engine& engine, std::vector<uint8_t>& block, const WAVEFORMATEX& format,
                                const std::vector<int16_t>& input, int32_t* code = nullptr,
                                const std::string& path = std::string(), uint32_t selStart = 0,
                                uint32_t selEnd = 0) {
    std::vector<int16_t> output;
    int32_t rc = engine.SetEffectParams(block.data(), &format, path.c_str(), 0, selStart, selEnd, kEffectBlockBytes);
    if (code) *code = rc;
    if (rc != 0) return output;
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    const size_t total = input.size() * 2;
    size_t read = 0;
    std::vector<uint8_t> in(kEffectBlockBytes), out(kEffectBlockBytes);
    size_t carry = 0;
    // The count only keeps an engine that never reports an end from looping forever.
    for (int guard = 0; guard < 100000; ++guard) {
        // New input fills the room behind the carried bytes. Once all of it has been read, more is
        // 0 and the carry runs down, until the calls offer nothing and draw out the tail.
        const size_t more = std::min(kEffectBlockBytes - carry, total - read);
        std::copy(bytes + read, bytes + read + more, in.begin() + carry);
        read += more;
        int32_t offered = static_cast<int32_t>(carry + more), produced = kEffectBlockBytes;
        // Both counts work in two directions: they go in as bytes offered and room available, and
        // come back as bytes taken and bytes written.
        int32_t consumed = offered;
        rc = engine.ApplyEffect(in.data(), out.data(), &consumed, &produced, block.data());
        if (rc != 0) {
            if (code) *code = rc;
            break;
        }
        const auto* o = reinterpret_cast<const int16_t*>(out.data());
        output.insert(output.end(), o, o + produced / 2);
        // Both must be 0 to stop: output without input is the tail, and input taken without output
        // may still be held inside the engine.
        if (consumed == 0 && produced == 0) break;
        carry = offered - consumed;
        // The rest moves to the front, where the next read is added behind it. With 10000 bytes
        // offered and 8000 taken, 2000 are carried.
        std::copy(in.begin() + consumed, in.begin() + offered, in.begin());
    }
    // Reached after an error in ApplyEffect as well, so a run that was set up is also freed.
    engine.FreeEffectBuffers(block.data());
    return output;
}

// One channel of interleaved samples, as floats.
inline std::vector<double> Channel(const std::vector<int16_t>& x, int channels, int c, size_t from = 0) {
    std::vector<double> out;
    // from counts frames, not samples: from 100 in channel 1 of a stereo stream starts at index
    // 201.
    for (size_t i = from * channels + c; i < x.size(); i += channels) out.push_back(x[i] / 32768.0);
    return out;
}

inline double Rms(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0 : std::sqrt(sum / x.size());
}

// A ratio of 0.5 gives about -6 dB, and 0 gives minus infinity, which still passes a "less than"
// check.
inline double Db(double ratio) { return 20 * std::log10(ratio); }

// The lag (0..maxLag) at which b best matches a delayed copy of a.
inline int BestLag(const std::vector<double>& a, const std::vector<double>& b, int maxLag) {
    int best = 0;
    double bestSum = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double sum = 0;
        // Products past the end of b are left out and the sum is not normalised, so longer lags
        // add up fewer terms.
        for (size_t i = 0; i + lag < b.size() && i < a.size(); ++i) sum += a[i] * b[i + lag];
        // The strict comparison keeps the smallest lag when several match equally well.
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

}  // namespace fx
