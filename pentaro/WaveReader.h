// The WAVE source of an export: reads a PCM file through AVIFile and hands it to the engine's media
// sample block by block.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <vector>

#include "Rmbe3260.h"

namespace pentaro {

class WaveReader {
public:
    WaveReader() = default;
    virtual ~WaveReader() = default;
    WaveReader(const WaveReader&) = delete;
    WaveReader& operator=(const WaveReader&) = delete;

    virtual HRESULT Open(const char* path);
    virtual void Close();
    // The first audio stream's length in ms and in samples.
    virtual HRESULT GetInfo(uint32_t* lengthMs, uint32_t* totalSamples);
    // 1 with the three values written, 0 (nothing written) when a pointer is null.
    virtual int32_t GetFormat(uint32_t* channels, uint32_t* sampleRate, uint32_t* bitsPerSample);
    // Makes the buffer and reads the first block into the sample.
    virtual HRESULT Start(rmbe::IMediaSample* sample, uint32_t bufferBytes);
    virtual HRESULT ReadNext(rmbe::IMediaSample* sample);
    // As ReadNext, always marking the block as the end of the stream.
    virtual HRESULT ReadLast(rmbe::IMediaSample* sample);
    virtual HRESULT Reserved(uint32_t* value);
    virtual HRESULT GetPosition(uint32_t* samples);
    virtual void Release();

private:
    HRESULT Read(rmbe::IMediaSample* sample, bool last);

    PAVIFILE file_ = nullptr;
    PAVISTREAM stream_ = nullptr;
    AVISTREAMINFOA info_ = {};
    PCMWAVEFORMAT format_ = {};
    uint8_t formatExtra_[2] = {};  // the 18-byte format's cbSize
    uint32_t streamLength_ = 0;
    uint32_t blockBytes_ = 0;
    uint32_t position_ = 0;
    int32_t reserved_ = 0;
    uint32_t lengthMs_ = 0;
    uint32_t lastBytes_ = 0;
    uint32_t lastSamples_ = 0;
    uint32_t bufferBytes_ = 0;
    std::vector<uint8_t> buffer_;
    uint32_t totalSamples_ = 0;
    bool aviOpen_ = false;
};

// The progress bar's percentage of a position in a total, without overflow for long files.
constexpr uint32_t ProgressPercent(uint32_t position, uint32_t total) {
    return total == 0 ? 0 : static_cast<uint32_t>(uint64_t{position} * 100 / total);
}

}  // namespace pentaro
