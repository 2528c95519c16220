// The PCM WAVE file a WMA export reads: RIFF chunks walked within the file's real size, 8- or 16-bit
// PCM of one or two channels, samples handed out as planar floats.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gusperra {

class TWaveSource {
public:
    TWaveSource() = default;
    ~TWaveSource();
    TWaveSource(const TWaveSource&) = delete;
    TWaveSource& operator=(const TWaveSource&) = delete;

    // Returns a GUSPERRA_ code: 0, GUSPERRA_FILE_IN_USE when the file cannot be opened, or
    // GUSPERRA_FORMAT_NOT_SUPPORTED when it is not a PCM WAVE file the encoder takes.
    int32_t Open(const std::string& path);
    uint32_t Rate() const { return rate_; }
    uint16_t Channels() const { return channels_; }
    uint16_t Bits() const { return bits_; }
    uint64_t Frames() const { return frames_; }

    // Reads up to `frames` frames into one float array per channel (full scale 1.0); returns the
    // number read (0 at the end) or -1 on a read fault.
    int64_t Read(uint32_t frames, float* const* planes);

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint32_t rate_ = 0;
    uint16_t channels_ = 0, bits_ = 0, blockAlign_ = 0;
    uint64_t frames_ = 0, framesRead_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace gusperra
