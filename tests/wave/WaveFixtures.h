// WAVE files made in code, a brute-force peak computation to check the cache against, and a hidden
// form that hosts the views under test.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "controls/Waveform.h"
#include "vcl/Forms.h"

namespace wave_test {

// Sample value of frame f, channel c (0 = left): unsigned 0..255 for 8-bit, signed for 16-bit.
using SampleFn = std::function<int(uint32_t frame, int channel)>;

struct WaveShape {
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t frames = 0;
    uint32_t rate = 44100;
    SampleFn sample;
    // Overrides of the "fmt " chunk for damaged files (0 = computed).
    uint32_t fmtSize = 16;
    int blockAlign = -1;
    bool withData = true;
    bool riffWave = true;
    bool withFmt = true;
    // The data chunk's size field, when it is to claim other than the bytes written (-1 = those bytes).
    int64_t declaredDataSize = -1;
};

std::string WaveBytes(const WaveShape& shape);
// The expected cache: per channel, the extremes of every 32 frames.
std::vector<std::vector<TPeak>> BruteForcePeaks(const WaveShape& shape);

// Patterns: a ramp that crosses the whole range, and a pseudo-random sequence.
SampleFn Ramp(uint16_t bits);
SampleFn Noise(uint16_t bits, uint32_t seed);

// Sets a file's last-write time to now plus the offset in seconds.
void SetWriteTimeOffset(const std::string& path, int seconds);

// A hidden form for the controls under test; controls placed on it get their windows.
class Host {
public:
    Host();
    vcl::TForm& Form() { return *form_; }
    template <class T>
    T* Add(T* control, int left, int top, int width, int height) {
        control->SetParent(form_.get());
        control->SetBounds(left, top, width, height);
        control->Handle();
        return control;
    }

private:
    std::unique_ptr<vcl::TForm> form_;
};

// Runs what is queued through the application's loop, key preprocessing included.
void Pump(int maxMessages = 10000);

}  // namespace wave_test
