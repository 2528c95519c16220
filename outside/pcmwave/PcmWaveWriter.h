// Writes a PCM WAVE file (the 46-byte header with an 18-byte format chunk) into a temporary file
// beside the target; Commit gives it the target's name in one step, so a failed or stopped decode
// never leaves a partial file nor touches a file already there.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pcmwave {

constexpr uint32_t kHeaderBytes = 46;

class TPcmWaveWriter {
public:
    TPcmWaveWriter() = default;
    ~TPcmWaveWriter() { Abandon(); }
    TPcmWaveWriter(const TPcmWaveWriter&) = delete;
    TPcmWaveWriter& operator=(const TPcmWaveWriter&) = delete;

    // Creates the temporary file in the target's folder; false when it cannot be made.
    bool Open(const std::string& target, uint32_t rate, uint16_t channels, uint16_t bits);
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    // Appends sample bytes; false on a write fault or when the data would outgrow a RIFF file.
    bool Write(const void* data, size_t bytes);
    uint64_t DataBytes() const { return dataBytes_; }
    // Completes the header and replaces the target; false when that fails (the target is untouched).
    bool Commit();
    // Deletes the temporary file.
    void Abandon();

private:
    bool Flush();

    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::string target_, temp_;
    uint64_t dataBytes_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace pcmwave
