// Streaming reader of PCM WAVE files: the multimedia RIFF functions find the chunks, the 64-bit file
// functions read the samples (mmio's positions stop at 2 GiB; a WAVE file's data reaches 4 GiB).
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdint>
#include <string>
#include <vector>

// Result codes of the reader (mmio error codes also come back for a missing RIFF or fmt chunk).
constexpr int kWaveReadOk = 5000;
constexpr int kWaveReadNoName = 5002;
constexpr int kWaveReadCannotOpen = 5003;
constexpr int kWaveReadEmptyData = 5004;
constexpr int kWaveReadNotPcm = 5005;
constexpr int kWaveReadNothingRead = 5006;

// The caller's handle record of one open file.
struct WAVE_FILE_RECORD {
    std::string FileName;
    WAVEFORMATEX Format{};  // as many bytes as the fmt chunk holds (at most 18), the rest 0
    HANDLE Handle = nullptr;  // the open file; nullptr when closed
    uint32_t DataSize = 0;    // bytes of sample data present in the file
    MMCKINFO RiffChunk{};
    MMCKINFO DataChunk{};  // dwDataOffset is the file position of the first sample byte
    MMCKINFO FmtChunk{};
    // The reader's own: data read ahead for small reads, from ReadAheadAt (an offset in the data).
    std::vector<uint8_t> ReadAhead;
    uint64_t ReadAheadAt = 0;
    uint32_t ReadAheadBytes = 0;
};

// Opens the file for reading the data. Callers pass flags 0 (read), the flags of the chunk walk.
int OpenWaveFile(const std::string& fileName, WAVE_FILE_RECORD& record, DWORD openFlags);
// Reads up to byteCount bytes at byteOffset inside the data (never past the data's end).
int ReadWaveData(WAVE_FILE_RECORD& record, uint64_t byteOffset, uint32_t byteCount, uint32_t& bytesRead, void* buffer);
// Closes the file when the handle is set, and clears the handle.
void CloseWaveHandle(HANDLE& handle);
// The 18-byte format of a PCM file; 5000 on success.
int ReadWaveFormat(const std::string& fileName, WAVEFORMATEX& format);

// The bytes a read of byteCount at byteOffset gets from a data chunk of dataSize bytes: none at or past
// its end, else up to its end.
uint32_t WaveReadCount(uint32_t dataSize, uint64_t byteOffset, uint32_t byteCount);
// The file position of byteOffset inside a data chunk whose first byte lies at dataOffset.
uint64_t WaveDataPosition(DWORD dataOffset, uint64_t byteOffset);
