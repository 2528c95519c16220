// The recorder's output: a PCM RIFF WAVE file written through a 64 KB buffer, whose sizes are
// written when it is finished. A file can be reopened to append more of the same format.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvex {

struct PcmFormat {
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint16_t channels = 0;
    uint16_t BlockAlign() const { return uint16_t(channels * (bits / 8)); }
};

// Whether a data chunk of dataBytes starting dataStart bytes into the file can be described: its own
// size and the RIFF size (everything after the first 8 bytes, with a pad byte) are 32-bit fields.
bool DataFits(uint64_t dataStart, uint64_t dataBytes);

class WaveFileOut {
public:
    WaveFileOut() = default;
    ~WaveFileOut();
    WaveFileOut(const WaveFileOut&) = delete;
    WaveFileOut& operator=(const WaveFileOut&) = delete;

    // Replaces any file of that name with an empty recording.
    bool Create(const std::string& path, const PcmFormat& format);
    // Reopens a WAVE file of the same format; what follows its data is written after the data.
    bool Append(const std::string& path, const PcmFormat& format);
    // False once a write stored fewer bytes than given (a full disk); later writes are dropped.
    bool Write(const void* bytes, uint32_t count);
    // Writes the sizes over what the file holds in whole frames and closes it.
    bool Finish();
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

private:
    bool Flush();
    bool Open(const std::string& path, DWORD disposition);

    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t dataStart_ = 0;
    uint64_t end_ = 0;  // bytes stored in the file
    uint16_t align_ = 1;
    bool failed_ = false;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
};

}  // namespace halvex
