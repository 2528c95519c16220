// Copies a RIFF WAVE file and appends five seconds of silence to its audio.
#include "Internal.h"

#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <vector>

#include "services/RiffWalk.h"

namespace dovrik {
namespace {

constexpr uint32_t COPY_BLOCK = 65520;
constexpr uint32_t SILENCE_SECONDS = 5;
// A format chunk beyond this is damaged, not a format.
constexpr uint32_t MAX_FORMAT_CHUNK = 0x10000;

class MmioFile {
public:
    ~MmioFile() { Close(); }
    bool Open(const char* path, DWORD flags) {
        handle_ = mmioOpenA(const_cast<char*>(path), nullptr, flags);
        return handle_ != nullptr;
    }
    MMRESULT Close() {
        MMRESULT r = handle_ ? mmioClose(handle_, 0) : MMSYSERR_NOERROR;
        handle_ = nullptr;
        return r;
    }
    HMMIO Get() const { return handle_; }

private:
    HMMIO handle_ = nullptr;
};

void SetPercent(uint64_t done, uint64_t total) {
    // 64-bit: done x 100 passes 32 bits on tracks above about 43 MB.
    g_burn.silencePercent = int32_t(int16_t(total ? done * 100 / total : 100));
}

uint16_t Pad(const char* source, const char* target) {
    SetPercent(0, 1);  // a new run starts at 0, not at the last run's 100
    DWORD acmSize = 0;
    uint32_t formatSize = 18;
    if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &acmSize) == MMSYSERR_NOERROR && acmSize >= sizeof(PCMWAVEFORMAT))
        formatSize = acmSize;

    MmioFile in;
    if (!in.Open(source, MMIO_READ | MMIO_ALLOCBUF | MMIO_DENYWRITE)) return SILENCE_SOURCE_OPEN;
    // A chunk size that wraps the system's chunk walk round to the same chunk would loop for ever.
    if (!RiffChunkWalkEnds(in.Get())) return SILENCE_NOT_WAVE;
    MMCKINFO riff = {}, fmt = {}, data = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(in.Get(), &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return SILENCE_NOT_WAVE;
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(in.Get(), &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return SILENCE_NO_FMT;
    // The whole chunk is kept; a chunk larger than the usual buffer widens it rather than overrun it.
    if (fmt.cksize > MAX_FORMAT_CHUNK) return SILENCE_FMT_READ;
    formatSize = std::max<uint32_t>(formatSize, fmt.cksize);
    std::vector<uint8_t> format(formatSize, 0);
    if (fmt.cksize > 0 && mmioRead(in.Get(), reinterpret_cast<HPSTR>(format.data()), LONG(fmt.cksize)) != LONG(fmt.cksize))
        return SILENCE_FMT_READ;
    mmioAscend(in.Get(), &fmt, 0);
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(in.Get(), &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return SILENCE_NO_DATA;

    WAVEFORMATEX wfx = {};
    memcpy(&wfx, format.data(), std::min<size_t>(sizeof wfx, format.size()));
    const uint64_t dataSize = data.cksize;
    const uint64_t silence = uint64_t(wfx.nBlockAlign) * wfx.nSamplesPerSec * SILENCE_SECONDS;
    // A damaged rate or block size would ask for more than a RIFF file can hold, or for gigabytes of
    // silence no sound card plays: five seconds of at most 8 channels of 32 bits at 384 kHz.
    if (wfx.nBlockAlign == 0 || wfx.nBlockAlign > 32 || wfx.nSamplesPerSec == 0 || wfx.nSamplesPerSec > 384000 ||
        dataSize + silence + formatSize + 64 > 0xFFFFFFFFull)
        return SILENCE_FMT_READ;
    const uint64_t total = dataSize + silence;

    HANDLE created = CreateFileA(target, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (created == INVALID_HANDLE_VALUE) return SILENCE_TARGET;
    CloseHandle(created);
    MmioFile out;
    if (!out.Open(target, MMIO_WRITE | MMIO_ALLOCBUF)) return SILENCE_TARGET;

    MMCKINFO outRiff = {}, outFmt = {}, outData = {};
    outRiff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioCreateChunk(out.Get(), &outRiff, MMIO_CREATERIFF) != MMSYSERR_NOERROR) return SILENCE_RIFF_CREATE;
    outFmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    outFmt.cksize = formatSize;
    if (mmioCreateChunk(out.Get(), &outFmt, 0) != MMSYSERR_NOERROR) return SILENCE_FMT_CREATE;
    if (mmioWrite(out.Get(), reinterpret_cast<const char*>(format.data()), LONG(formatSize)) != LONG(formatSize))
        return SILENCE_FMT_WRITE;
    if (mmioAscend(out.Get(), &outFmt, 0) != MMSYSERR_NOERROR) return SILENCE_FMT_CLOSE;
    outData.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioCreateChunk(out.Get(), &outData, 0) != MMSYSERR_NOERROR) return SILENCE_DATA_CREATE;

    std::vector<char> block(COPY_BLOCK, 0);
    if (g_burnCancelRequested) return SILENCE_CANCELLED;
    uint64_t copied = 0;
    while (copied < dataSize) {
        SetPercent(copied, total);
        LONG want = LONG(std::min<uint64_t>(COPY_BLOCK, dataSize - copied));
        LONG got = mmioRead(in.Get(), block.data(), want);
        if (got <= 0) break;  // the source ends early
        // A lost write would leave a short track reported as copied.
        if (mmioWrite(out.Get(), block.data(), got) != got) return SILENCE_DATA_CLOSE;
        copied += uint64_t(got);
        if (g_burnCancelRequested) return SILENCE_CANCELLED;
    }
    if (g_burnCancelRequested) return SILENCE_CANCELLED;
    std::fill(block.begin(), block.end(), char(0));
    for (uint64_t written = 0; written < silence;) {
        SetPercent(copied + written, total);
        LONG n = LONG(std::min<uint64_t>(COPY_BLOCK, silence - written));
        if (mmioWrite(out.Get(), block.data(), n) != n) return SILENCE_DATA_CLOSE;
        written += uint64_t(n);
        if (g_burnCancelRequested) return SILENCE_CANCELLED;
    }
    if (mmioAscend(out.Get(), &outData, 0) != MMSYSERR_NOERROR) return SILENCE_DATA_CLOSE;
    if (mmioAscend(out.Get(), &outRiff, 0) != MMSYSERR_NOERROR) return SILENCE_RIFF_CLOSE;
    if (out.Close() != MMSYSERR_NOERROR) return SILENCE_RIFF_CLOSE;
    SetPercent(total, total);
    return SILENCE_OK;
}

}  // namespace
}  // namespace dovrik

extern "C" uint16_t __cdecl AddSilenceToFile(const char* source, const char* target) {
    if (!source || !*source) return SILENCE_NO_SOURCE;
    if (!target || !*target) return SILENCE_TARGET;
    uint16_t result = dovrik::Pad(source, target);
    // Source errors leave the target alone; every other failure takes it away.
    if (result != SILENCE_OK && result != SILENCE_SOURCE_OPEN && result != SILENCE_NOT_WAVE &&
        result != SILENCE_NO_FMT && result != SILENCE_FMT_READ && result != SILENCE_NO_DATA)
        DeleteFileA(target);
    return result;
}
