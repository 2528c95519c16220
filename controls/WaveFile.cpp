// The waveform view's reading of the wave file: the RIFF/WAVE header and format through mmio, the
// sample count, and loading a file into the view.
#include "controls/Waveform.h"

#include "services/RiffWalk.h"
#include "services/Util.h"

#include <algorithm>
#include <vector>

using namespace vcl;

namespace {

uint16_t ReadU16(const std::vector<char>& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

uint32_t ReadU32(const std::vector<char>& b, size_t at) {
    return static_cast<uint32_t>(ReadU16(b, at)) | static_cast<uint32_t>(ReadU16(b, at + 2)) << 16;
}

}  // namespace

struct TKTR32WaveDisplay::WaveInfo {
    WAVEFORMATEX format{};
    uint32_t total = 0;
    uint32_t dataOffset = 0;
};

// ---------------------------------------------------------------------------------------------
// Reading the wave file

// Opens the file, finds RIFF/WAVE and "fmt ", checks the format and (unless formatOnly) finds "data".
// Nothing of the view changes here: callers commit the format only when the whole read succeeded.
int32_t TKTR32WaveDisplay::ReadWaveHeader(const std::string& fileName, bool formatOnly, WaveInfo& info) {
    std::vector<char> name(fileName.begin(), fileName.end());
    name.push_back('\0');
    // The editor holds read handles on its files as locks, so share everything.
    HMMIO h = fileName.empty() ? nullptr : mmioOpenA(name.data(), nullptr, MMIO_READ | MMIO_DENYNONE);
    if (!h) return wdeCannotOpen;
    auto fail = [&](int32_t code) {
        mmioClose(h, 0);
        return code;
    };
    if (!RiffChunkWalkEnds(h)) return fail(wdeFmtUnreadable);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return fail(wdeNoRiffWave);
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail(wdeNoFmt);
    // The fields read lie in the first 16 bytes: a shorter chunk would be read past its end.
    if (fmt.cksize < 16) return fail(wdeFmtUnreadable);
    std::vector<char> chunk(16);
    if (mmioRead(h, chunk.data(), 16) != 16) return fail(wdeFmtUnreadable);
    // The rest of the declared size must be there too; it is read in bounded pieces, whatever a
    // damaged size claims, and not kept.
    std::vector<char> rest;
    for (DWORD left = fmt.cksize - 16; left > 0;) {
        if (rest.empty()) rest.resize(std::min<DWORD>(left, WaveReadBlockSize));
        const LONG piece = static_cast<LONG>(std::min<DWORD>(left, static_cast<DWORD>(rest.size())));
        if (mmioRead(h, rest.data(), piece) != piece) return fail(wdeFmtUnreadable);
        left -= static_cast<DWORD>(piece);
    }
    WAVEFORMATEX& f = info.format;
    f = WAVEFORMATEX{};
    f.nChannels = ReadU16(chunk, 2);
    f.nSamplesPerSec = ReadU32(chunk, 4);
    f.nAvgBytesPerSec = ReadU32(chunk, 8);
    f.nBlockAlign = ReadU16(chunk, 12);
    f.wBitsPerSample = ReadU16(chunk, 14);
    if ((f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || (f.nChannels != 1 && f.nChannels != 2))
        return fail(wdeUnsupportedFormat);
    // Frames are counted and stepped by the block align: it must be one sample of every channel.
    if (f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8)) return fail(wdeUnsupportedFormat);
    if (formatOnly) return fail(0);
    mmioAscend(h, &fmt, 0);
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail(wdeNoData);
    // A damaged chunk before it can put the data's offset past the end of the file: such a data chunk
    // is not there. The size is read in 64 bits: mmio's seek to the end cannot answer past 2 GiB.
    const uint64_t size = GetFileSize64ByName(fileName);
    if (data.dwDataOffset > size) return fail(wdeNoData);
    // Only the frames really in the file count: a damaged size field may claim up to 4 GiB.
    info.total = FramesPresent(data.cksize, BytesPresentAfter(size, data.dwDataOffset), f.nBlockAlign);
    info.dataOffset = data.dwDataOffset;
    mmioClose(h, 0);
    return 0;
}

int32_t TKTR32WaveDisplay::CheckWaveFormat(const std::string& FileName) {
    WaveInfo info;
    int32_t code = ReadWaveHeader(FileName, true, info);
    StoreError(code);
    return code;
}

int32_t TKTR32WaveDisplay::LoadSampleCount(const std::string& FileName, uint32_t& Total) {
    WaveInfo info;
    int32_t code = ReadWaveHeader(FileName, false, info);
    if (code == 0) {
        FWaveFormat.nChannels = info.format.nChannels;
        FWaveFormat.nSamplesPerSec = info.format.nSamplesPerSec;
        FWaveFormat.nAvgBytesPerSec = info.format.nAvgBytesPerSec;
        FWaveFormat.nBlockAlign = info.format.nBlockAlign;
        FWaveFormat.wBitsPerSample = info.format.wBitsPerSample;
        Total = info.total;
    }
    StoreError(code);
    return code;
}

int32_t TKTR32WaveDisplay::OpenWaveSamples(HANDLE& file, uint32_t& dataOffset) {
    file = INVALID_HANDLE_VALUE;
    WaveInfo info;
    int32_t code = ReadWaveHeader(FWaveFileName, false, info);
    if (code != 0) return code;
    FWaveFormat.nChannels = info.format.nChannels;
    FWaveFormat.nSamplesPerSec = info.format.nSamplesPerSec;
    FWaveFormat.nAvgBytesPerSec = info.format.nAvgBytesPerSec;
    FWaveFormat.nBlockAlign = info.format.nBlockAlign;
    FWaveFormat.wBitsPerSample = info.format.wBitsPerSample;
    FTotalSamples = info.total;
    dataOffset = info.dataOffset;
    file = CreateFileA(FWaveFileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return file == INVALID_HANDLE_VALUE ? wdeCannotOpen : 0;
}

int32_t TKTR32WaveDisplay::LoadWaveFile(const std::string& FileName) {
    if (FileName.empty()) return 0;
    if (!BitmapsMatchClient()) {
        ResizeBitmapsToClient();
        if (DrawBackground() != 0) {
            StoreError(wdeDrawingFailed);
            return wdeDrawingFailed;
        }
    }
    FCaretPanel->SetHeight(std::max(0, ClientHeight()));
    int32_t code = CheckWaveFormat(FileName);
    uint32_t total = 0;
    if (code == 0) code = LoadSampleCount(FileName, total);
    if (code != 0) return code;
    FTotalSamples = total;
    // The old file's rows must never be drawn for this one: the caller loads or builds the cache next.
    FPeaks.clear();
    FZoomLevel = 32;
    FLeftSamplePos = 0;
    FCaretPanel->SetLeft(0);
    if (FShowCaret) FCaretPanel->Show();
    FCaretPositionBySamples = 0;
    FSelectionStartPos = 0;
    FSelectionEndPos = 0;
    FWaveFileName = FileName;
    FScanState = scsLoaded;
    StoreError(0);
    return 0;
}
