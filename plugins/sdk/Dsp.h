// Shared pieces of the effect engines: PCM samples as floats, second-order filters, and the engine
// object that the five engine entries drive (EngineEntries.cpp, compiled into every engine).
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

namespace dsp {

// 8-bit (unsigned) and 16-bit PCM; other widths are refused by the engines.
inline bool SupportedFormat(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec > 0 &&
           f.nBlockAlign == f.nChannels * (f.wBitsPerSample / 8);
}
float ReadSample(const uint8_t* p, int bits);
void WriteSample(uint8_t* p, int bits, float value);  // clamps to the sample range

// A second-order section (direct form I), coefficients after the usual audio cookbook forms.
class Biquad {
public:
    void BandPass(double rate, double centre, double q);    // 0 dB at the centre, zero phase there
    void Peaking(double rate, double centre, double q, double gainDb);
    void HighPass(double rate, double corner);
    void LowPass(double rate, double corner);
    void Reset() { x1 = x2 = y1 = y2 = 0; }
    float Run(float x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return static_cast<float>(y);
    }

private:
    void Set(double b0_, double b1_, double b2_, double a0, double a1_, double a2_);
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// The running state of one plug-in's engine, kept per parameter block between SetEffectParams and
// FreeEffectBuffers. Process gets whole frames; Flush may write a tail once the input has ended.
class Engine {
public:
    virtual ~Engine() = default;
    // 0 or an effect code. The format is the one to process (checked by the caller).
    virtual int32_t Setup(void* block, const WAVEFORMATEX& format, const std::string& sourcePath, uint32_t caret,
                          uint32_t selStart, uint32_t selEnd) = 0;
    virtual void Process(const uint8_t* in, uint8_t* out, uint32_t frames) = 0;
    virtual uint32_t Flush(uint8_t* out, uint32_t capacityFrames) { return 0; }
    WAVEFORMATEX format{};
    std::atomic<bool> aborted{false};
};

// Written by each engine library.
Engine* CreateEngine();
int32_t EngineKind();

// A small PCM WAVE reader for engines that scan their source (the data chunk's offset and size). The
// offset is a file position in 64 bits: a file may run past 4 GiB, and chunks with it.
struct WaveData {
    WAVEFORMATEX format{};
    uint64_t offset = 0;
    uint32_t size = 0;
};
bool FindWaveData(HANDLE file, WaveData& data);

// Bytes of a file: where they start and how many.
struct FileSpan {
    uint64_t at = 0;
    uint32_t bytes = 0;
};
// The part of the data that a selection in data bytes covers (both 0: all of it), bounded by the data
// present; nothing when the end lies below the start.
FileSpan SelectedData(const WaveData& data, uint32_t selStart, uint32_t selEnd);

// Frames of ms milliseconds at a rate, in 64 bits: the rate comes from the file.
inline uint64_t FramesOfMs(uint32_t rate, uint32_t ms) { return static_cast<uint64_t>(rate) * ms / 1000; }

// The length of a buffer of n elements; more than the address space can hold is out of memory rather
// than a length cut to its low bits.
template <typename T>
size_t BufferLength(uint64_t n) {
    if (n > static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(T)) throw std::bad_alloc();
    return static_cast<size_t>(n);
}

}  // namespace dsp
