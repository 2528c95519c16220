// Streaming reader of PCM WAVE files through the multimedia RIFF functions.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdint>
#include <string>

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
    HMMIO Handle = nullptr;
    uint32_t DataSize = 0;  // bytes of sample data present in the file
    MMCKINFO RiffChunk{};
    MMCKINFO DataChunk{};  // dwDataOffset is the file position of the first sample byte
    MMCKINFO FmtChunk{};
};

// Opens the file and leaves it positioned at the first sample byte. Callers pass flags 0 (read).
int OpenWaveFile(const std::string& fileName, WAVE_FILE_RECORD& record, DWORD openFlags);
// Reads up to byteCount bytes at byteOffset inside the data (never past the data's end).
int ReadWaveData(WAVE_FILE_RECORD& record, uint32_t byteOffset, uint32_t byteCount, uint32_t& bytesRead, void* buffer);
// Closes the file when the handle is set, and clears the handle.
void CloseWaveHandle(HMMIO& handle);
// The 18-byte format of a PCM file; 5000 on success.
int ReadWaveFormat(const std::string& fileName, WAVEFORMATEX& format);
