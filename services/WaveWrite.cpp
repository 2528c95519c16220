// Streaming writer of PCM WAVE files (18-byte fmt chunk, 46-byte header).
#include "services/WaveWrite.h"

#include <vector>

namespace {

// The open file's chunk descriptions live here between the calls, hence one file at a time.
MMCKINFO gRiffChunk;
MMCKINFO gDataChunk;
// Bytes written in full to the open data chunk. CreateWaveFile resets it and WriteWaveData checks
// it before each write.
uint64_t gDataBytes = 0;

}  // namespace

WAVEFORMATEX MakePcmFormat(uint32_t rate, uint16_t bits, uint16_t channels) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    // Whole bytes per sample times channels: 16-bit stereo gives 2 * 2 = 4 bytes a frame, and at
    // 44100 Hz the next line gives 176400 bytes a second.
    format.nBlockAlign = static_cast<WORD>(channels * (bits / 8));
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.wBitsPerSample = bits;
    format.cbSize = 0;
    return format;
}

HMMIO CreateWaveFile(const std::string& fileName, uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels) {
    // mmioOpenA takes a non-const char pointer, so it gets a writable, zero-terminated copy of the
    // name.
    std::vector<char> name(fileName.begin(), fileName.end());
    name.push_back('\0');
    HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    if (!file)
        return nullptr;
    WAVEFORMATEX format = MakePcmFormat(sampleRate, bitsPerSample, channels);
    static_assert(sizeof(format) == 18, "the fmt chunk holds the 18-byte WAVEFORMATEX");

    gRiffChunk = MMCKINFO{};
    gDataChunk = MMCKINFO{};
    gDataBytes = 0;
    MMCKINFO fmt{};
    gRiffChunk.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    fmt.cksize = sizeof(format);
    gDataChunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The fmt chunk is ascended before the data chunk is created, which makes them siblings inside
    // RIFF. RIFF and data stay open, so the next write lands on the first sample byte.
    if (mmioCreateChunk(file, &gRiffChunk, MMIO_CREATERIFF) != MMSYSERR_NOERROR ||
        mmioCreateChunk(file, &fmt, 0) != MMSYSERR_NOERROR ||
        mmioWrite(file, reinterpret_cast<const char*>(&format), sizeof(format)) != sizeof(format) ||
        mmioAscend(file, &fmt, 0) != MMSYSERR_NOERROR || mmioCreateChunk(file, &gDataChunk, 0) != MMSYSERR_NOERROR) {
        mmioClose(file, 0);
        return nullptr;
    }
    return file;
}

bool WaveDataFits(uint64_t written, uint64_t more) {
    // The RIFF size leaves out its own 8-byte header: 4 for the form type, 8 + 18 for fmt and 8
    // for the data header make 38. The 1 added below leaves room for the pad byte after odd-sized
    // data, so at most 4,294,967,256 data bytes fit.
    constexpr uint64_t kHeaderAfterRiffSize = 38;
    return kHeaderAfterRiffSize + written + more + 1 <= 0xFFFFFFFFull;
}

bool WriteWaveData(HMMIO handle, const void* buffer, uint32_t byteCount) {
    if (!handle)
        return false;
    if (byteCount == 0)
        return true;
    // Past 4 GiB the sizes that CloseWaveFile writes would wrap and describe a short file.
    if (!WaveDataFits(gDataBytes, byteCount))
        return false;
    if (mmioWrite(handle, static_cast<const char*>(buffer), static_cast<LONG>(byteCount)) != static_cast<LONG>(byteCount))
        return false;
    gDataBytes += byteCount;
    return true;
}

bool CloseWaveFile(HMMIO handle) {
    if (!handle)
        return false;
    // Ascending writes the final chunk size into the header, so the inner data chunk must be
    // closed before the RIFF chunk around it.
    bool dataClosed = mmioAscend(handle, &gDataChunk, 0) == MMSYSERR_NOERROR;
    bool riffClosed = dataClosed && mmioAscend(handle, &gRiffChunk, 0) == MMSYSERR_NOERROR;
    mmioClose(handle, 0);
    return riffClosed;
}
