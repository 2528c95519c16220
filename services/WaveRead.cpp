// Streaming reader of PCM WAVE files: the multimedia RIFF functions find the chunks, the 64-bit file
// functions read the samples.
#include "services/WaveRead.h"

#include "services/RiffWalk.h"
#include "services/Util.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Reads smaller than this go through the record's read-ahead: the MP3 encoder asks a few kilobytes at a
// time, and one file read then serves many of them.
constexpr uint32_t kReadAheadBytes = 64 * 1024;

void ClearRecord(WAVE_FILE_RECORD& record) {
    record.ReadAheadAt = 0;
    record.ReadAheadBytes = 0;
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

// The walk's own handle, closed on every way out.
struct TWalkFile {
    HMMIO h = nullptr;
    ~TWalkFile() {
        if (h) mmioClose(h, 0);
    }
};

// Enters the RIFF chunk, reads the format and, when withData, finds the data chunk after it: the record
// gets the format and the chunks' descriptions. The chunk headers lie where mmio's positions reach (the
// walk refuses a file whose chunks before the data pass 2 GiB).
int WalkChunks(const std::string& fileName, WAVE_FILE_RECORD& record, DWORD openFlags, bool withData) {
    std::vector<char> name(fileName.begin(), fileName.end());
    name.push_back('\0');
    TWalkFile file;
    file.h = mmioOpenA(name.data(), nullptr, openFlags | MMIO_ALLOCBUF);
    if (!file.h || !RiffChunkWalkEnds(file.h))
        return kWaveReadCannotOpen;
    MMRESULT rc = mmioDescend(file.h, &record.RiffChunk, nullptr, 0);
    if (rc == MMSYSERR_NOERROR && record.RiffChunk.ckid != FOURCC_RIFF)
        rc = MMIOERR_CHUNKNOTFOUND;
    if (rc != MMSYSERR_NOERROR)
        return static_cast<int>(rc);
    record.FmtChunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    rc = mmioDescend(file.h, &record.FmtChunk, &record.RiffChunk, MMIO_FINDCHUNK);
    if (rc != MMSYSERR_NOERROR)
        return static_cast<int>(rc);
    // A chunk shorter than the 16 bytes of the PCM fields cannot describe the samples.
    LONG want = static_cast<LONG>(std::min<DWORD>(record.FmtChunk.cksize, sizeof(WAVEFORMATEX)));
    if (record.FmtChunk.cksize < 16 || mmioRead(file.h, reinterpret_cast<char*>(&record.Format), want) != want)
        return kWaveReadCannotOpen;
    if (record.Format.wFormatTag != WAVE_FORMAT_PCM)
        return kWaveReadNotPcm;
    if (record.Format.nBlockAlign == 0)
        return kWaveReadCannotOpen;
    if (!withData)
        return kWaveReadOk;
    record.DataChunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioAscend(file.h, &record.FmtChunk, 0) != MMSYSERR_NOERROR ||
        mmioDescend(file.h, &record.DataChunk, &record.RiffChunk, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return kWaveReadCannotOpen;
    return kWaveReadOk;
}

}  // namespace

int OpenWaveFile(const std::string& fileName, WAVE_FILE_RECORD& record, DWORD openFlags) {
    CloseWaveHandle(record.Handle);
    ClearRecord(record);
    if (fileName.empty())
        return kWaveReadNoName;
    record.FileName = fileName;
    int rc = WalkChunks(fileName, record, openFlags, true);
    if (rc != kWaveReadOk) {
        Fail(record);
        return rc;
    }
    // Others may read and write the file meanwhile, as they could beside the multimedia functions.
    HANDLE file = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(record);
        return kWaveReadCannotOpen;
    }
    record.Handle = file;
    // A truncated file claims more data than it holds: only the bytes present count. A damaged chunk
    // before it can put the data's offset past the end of the file: then nothing is present.
    LARGE_INTEGER size{};
    const uint32_t present = GetFileSizeEx(file, &size)
                                 ? DataBytesPresent(record.DataChunk.cksize, static_cast<uint64_t>(size.QuadPart),
                                                    record.DataChunk.dwDataOffset)
                                 : 0;
    if (present == 0) {
        Fail(record);
        return kWaveReadEmptyData;
    }
    record.DataSize = present;
    return kWaveReadOk;
}

uint32_t WaveReadCount(uint32_t dataSize, uint64_t byteOffset, uint32_t byteCount) {
    return byteOffset >= dataSize ? 0 : static_cast<uint32_t>(std::min<uint64_t>(byteCount, dataSize - byteOffset));
}

uint64_t WaveDataPosition(DWORD dataOffset, uint64_t byteOffset) { return uint64_t(dataOffset) + byteOffset; }

int ReadWaveData(WAVE_FILE_RECORD& record, uint64_t byteOffset, uint32_t byteCount, uint32_t& bytesRead, void* buffer) {
    bytesRead = 0;
    // The count is kept inside the data, so the chunks after it are never read as samples.
    const uint32_t want = WaveReadCount(record.DataSize, byteOffset, byteCount);
    if (!record.Handle || !buffer || want == 0)
        return kWaveReadNothingRead;
    const DWORD dataOffset = record.DataChunk.dwDataOffset;
    if (want >= kReadAheadBytes) {
        bytesRead = ReadFileAt(record.Handle, WaveDataPosition(dataOffset, byteOffset), buffer, want);
        return bytesRead ? kWaveReadOk : kWaveReadNothingRead;
    }
    const bool held = byteOffset >= record.ReadAheadAt &&
                      byteOffset + want <= record.ReadAheadAt + record.ReadAheadBytes;
    if (!held) {
        record.ReadAhead.resize(kReadAheadBytes);
        record.ReadAheadAt = byteOffset;
        record.ReadAheadBytes = ReadFileAt(record.Handle, WaveDataPosition(dataOffset, byteOffset),
                                           record.ReadAhead.data(),
                                           WaveReadCount(record.DataSize, byteOffset, kReadAheadBytes));
    }
    // A file cut meanwhile can hold fewer bytes than asked: what is there is given.
    const uint64_t skip = byteOffset - record.ReadAheadAt;
    const uint32_t got =
        static_cast<uint32_t>(std::min<uint64_t>(want, BytesPresentAfter(record.ReadAheadBytes, skip)));
    if (got == 0)
        return kWaveReadNothingRead;
    std::memcpy(buffer, record.ReadAhead.data() + skip, got);
    bytesRead = got;
    return kWaveReadOk;
}

void CloseWaveHandle(HANDLE& handle) {
    if (handle)
        CloseHandle(handle);
    handle = nullptr;
}

int ReadWaveFormat(const std::string& fileName, WAVEFORMATEX& format) {
    if (fileName.empty())
        return kWaveReadNoName;
    WAVE_FILE_RECORD record;
    const int rc = WalkChunks(fileName, record, 0, false);
    if (rc == kWaveReadOk)
        format = record.Format;
    return rc;
}
