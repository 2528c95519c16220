// Streaming reader of PCM WAVE files through the multimedia RIFF functions.
#include "services/WaveRead.h"

#include "services/RiffWalk.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void ClearRecord(WAVE_FILE_RECORD& record) {
    record.Format = WAVEFORMATEX{};
    record.Handle = nullptr;
    record.DataSize = 0;
    record.RiffChunk = MMCKINFO{};
    record.DataChunk = MMCKINFO{};
    record.FmtChunk = MMCKINFO{};
}

void Fail(WAVE_FILE_RECORD& record) {
    CloseWaveHandle(record.Handle);
    ClearRecord(record);
}

// Steps shared by OpenWaveFile and ReadWaveFormat: open, enter the RIFF chunk, read the format.
// Leaves the file inside the fmt chunk on success; closes it on failure.
int OpenAndReadFormat(const std::string& fileName, WAVE_FILE_RECORD& record, DWORD openFlags) {
    CloseWaveHandle(record.Handle);
    ClearRecord(record);
    if (fileName.empty())
        return kWaveReadNoName;
    record.FileName = fileName;
    std::vector<char> name(fileName.begin(), fileName.end());
    name.push_back('\0');
    record.Handle = mmioOpenA(name.data(), nullptr, openFlags | MMIO_ALLOCBUF);
    if (!record.Handle) {
        Fail(record);
        return kWaveReadCannotOpen;
    }
    if (!RiffChunkWalkEnds(record.Handle)) {
        Fail(record);
        return kWaveReadCannotOpen;
    }
    MMRESULT rc = mmioDescend(record.Handle, &record.RiffChunk, nullptr, 0);
    if (rc == MMSYSERR_NOERROR && record.RiffChunk.ckid != FOURCC_RIFF)
        rc = MMIOERR_CHUNKNOTFOUND;
    if (rc != MMSYSERR_NOERROR) {
        Fail(record);
        return static_cast<int>(rc);
    }
    record.FmtChunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    rc = mmioDescend(record.Handle, &record.FmtChunk, &record.RiffChunk, MMIO_FINDCHUNK);
    if (rc != MMSYSERR_NOERROR) {
        Fail(record);
        return static_cast<int>(rc);
    }
    // A chunk shorter than the 16 bytes of the PCM fields cannot describe the samples.
    LONG want = static_cast<LONG>(std::min<DWORD>(record.FmtChunk.cksize, sizeof(WAVEFORMATEX)));
    if (record.FmtChunk.cksize < 16 || mmioRead(record.Handle, reinterpret_cast<char*>(&record.Format), want) != want) {
        Fail(record);
        return kWaveReadCannotOpen;
    }
    if (record.Format.wFormatTag != WAVE_FORMAT_PCM) {
        Fail(record);
        return kWaveReadNotPcm;
    }
    if (record.Format.nBlockAlign == 0) {
        Fail(record);
        return kWaveReadCannotOpen;
    }
    return kWaveReadOk;
}

}  // namespace

int OpenWaveFile(const std::string& fileName, WAVE_FILE_RECORD& record, DWORD openFlags) {
    int rc = OpenAndReadFormat(fileName, record, openFlags);
    if (rc != kWaveReadOk)
        return rc;
    record.DataChunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioAscend(record.Handle, &record.FmtChunk, 0) != MMSYSERR_NOERROR ||
        mmioDescend(record.Handle, &record.DataChunk, &record.RiffChunk, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        Fail(record);
        return kWaveReadCannotOpen;
    }
    // A truncated file claims more data than it holds: only the bytes present count.
    // A damaged chunk before it can put the data's offset past the end of the file (or past 2 GiB,
    // where a signed comparison would take it for an early one): then nothing is present.
    const uint64_t present = BytesPresentAfter(mmioSeek(record.Handle, 0, SEEK_END), record.DataChunk.dwDataOffset);
    uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(record.DataChunk.cksize, present));
    if (size == 0 || mmioSeek(record.Handle, record.DataChunk.dwDataOffset, SEEK_SET) == -1) {
        Fail(record);
        return kWaveReadEmptyData;
    }
    record.DataSize = size;
    return kWaveReadOk;
}

int ReadWaveData(WAVE_FILE_RECORD& record, uint32_t byteOffset, uint32_t byteCount, uint32_t& bytesRead, void* buffer) {
    bytesRead = 0;
    if (!record.Handle || !buffer || byteOffset > record.DataSize)
        return kWaveReadNothingRead;
    // The count is kept inside the data, so the chunks after it are never read as samples.
    LONG want = static_cast<LONG>(std::min<uint32_t>(byteCount, record.DataSize - byteOffset));
    LONG start = static_cast<LONG>(record.DataChunk.dwDataOffset + byteOffset);
    if (want <= 0 || mmioSeek(record.Handle, start, SEEK_SET) != start)
        return kWaveReadNothingRead;
    LONG got = mmioRead(record.Handle, static_cast<char*>(buffer), want);
    if (got <= 0)
        return kWaveReadNothingRead;
    bytesRead = static_cast<uint32_t>(got);
    mmioSeek(record.Handle, record.DataChunk.dwDataOffset, SEEK_SET);
    return kWaveReadOk;
}

void CloseWaveHandle(HMMIO& handle) {
    if (handle)
        mmioClose(handle, 0);
    handle = nullptr;
}

int ReadWaveFormat(const std::string& fileName, WAVEFORMATEX& format) {
    WAVE_FILE_RECORD record;
    int rc = OpenAndReadFormat(fileName, record, 0);
    if (rc == kWaveReadOk)
        format = record.Format;
    CloseWaveHandle(record.Handle);
    return rc;
}
