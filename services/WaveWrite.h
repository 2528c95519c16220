// Streaming writer of PCM WAVE files (18-byte fmt chunk, 46-byte header). One file at a time.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdint>
#include <string>

// A PCM format from its parts: block align = channels * (bits div 8).
WAVEFORMATEX MakePcmFormat(uint32_t rate, uint16_t bits, uint16_t channels);

// Creates the file and leaves it positioned at the start of the sample data; nullptr on failure.
HMMIO CreateWaveFile(const std::string& fileName, uint32_t sampleRate, uint16_t bitsPerSample, uint16_t channels);
// Appends to the data chunk; false for a nil handle, a failed write, or data that would outgrow the
// 32-bit RIFF size.
bool WriteWaveData(HMMIO handle, const void* buffer, uint32_t byteCount);
// Whether more bytes still fit after `written` data bytes: the RIFF size (38 bytes of header, the data
// and a pad byte) must stay within 32 bits.
bool WaveDataFits(uint64_t written, uint64_t more);
// Writes both chunk sizes and closes the file; the file is closed even when this fails.
bool CloseWaveFile(HMMIO handle);
