/*
 * Checks that a RIFF file holds 8- or 16-bit PCM and turns its samples into one float array per
 * channel. Open must succeed before Read is called: it walks the chunks, records the layout and
 * the frame count, and leaves the file pointer on the first sample. Read then goes forward from
 * that pointer, and framesRead_ keeps it from running into chunks behind the data. The handle
 * stays open until the destructor closes it.
 */
#include "WaveSource.h"

#include "Gusperra.h"

#include <algorithm>
#include <cstring>

namespace gusperra {

namespace {

// A short read counts as failure, so callers never look at bytes that were not filled. It moves
// the shared file pointer, which is why Open sets the pointer again before it returns.
bool ReadAt(HANDLE file, uint64_t offset, void* to, DWORD bytes) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    DWORD got = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, to, bytes, &got, nullptr) && got == bytes;
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

TWaveSource::~TWaveSource() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

int32_t TWaveSource::Open(const std::string& path) {
    file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    LARGE_INTEGER n;
    if (file_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(file_, &n)) return GUSPERRA_FILE_IN_USE;
    const uint64_t size = uint64_t(n.QuadPart);
    uint8_t riff[12];
    if (size < 12 || !ReadAt(file_, 0, riff, 12) || memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0)
        return GUSPERRA_FORMAT_NOT_SUPPORTED;
    // The chunks are walked within the file itself, whatever the RIFF size claims.
    bool haveFormat = false;
    uint64_t dataOffset = 0, dataBytes = 0;
    bool haveData = false;
    // Positions are 64-bit and a chunk length is 32-bit, so adding a length cannot wrap the
    // position backwards.
    for (uint64_t at = 12; at + 8 <= size && !haveData;) {
        uint8_t head[8];
        if (!ReadAt(file_, at, head, 8)) return GUSPERRA_FILE_IN_USE;
        const uint64_t length = Get32(head + 4);
        const uint64_t body = at + 8;
        if (memcmp(head, "fmt ", 4) == 0) {
            uint8_t f[16];
            if (length < 16 || body + 16 > size || !ReadAt(file_, body, f, 16)) return GUSPERRA_FORMAT_NOT_SUPPORTED;
            const uint16_t tag = Get16(f);
            channels_ = Get16(f + 2);
            rate_ = Get32(f + 4);
            blockAlign_ = Get16(f + 12);
            bits_ = Get16(f + 14);
            // The block align must agree with channels and bits because Read steps through the
            // buffer by sample size alone; 16-bit stereo has to give 4.
            if (tag != WAVE_FORMAT_PCM || (bits_ != 8 && bits_ != 16) || channels_ < 1 || channels_ > 2 ||
                blockAlign_ != channels_ * (bits_ / 8) || rate_ == 0)
                return GUSPERRA_FORMAT_NOT_SUPPORTED;
            haveFormat = true;
        } else if (memcmp(head, "data", 4) == 0) {
            // The format has to come first, since the frame count below divides by its block
            // align.
            if (!haveFormat) return GUSPERRA_FORMAT_NOT_SUPPORTED;
            dataOffset = body;
            // A data chunk longer than the file (a recording that was never closed) ends with the file.
            dataBytes = std::min(length, size - body);
            haveData = true;
        }
        // Chunks start on even offsets: a 5-byte body at 20 is followed by one pad byte, and the
        // next header is at 26.
        at = body + length + (length & 1);
    }
    if (!haveData) return GUSPERRA_FORMAT_NOT_SUPPORTED;
    // A trailing partial frame is dropped: 1003 bytes at 4 per frame give 250 frames.
    frames_ = dataBytes / blockAlign_;
    // A wave without a single frame has no sound to encode: its WMA file could not be played.
    if (frames_ == 0) return GUSPERRA_FORMAT_NOT_SUPPORTED;
    framesRead_ = 0;
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(dataOffset);
    if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return GUSPERRA_FILE_IN_USE;
    return GUSPERRA_OK;
}

int64_t TWaveSource::Read(uint32_t frames, float* const* planes) {
    const uint32_t n = uint32_t(std::min<uint64_t>(frames, frames_ - framesRead_));
    if (n == 0) return 0;
    buffer_.resize(size_t(n) * blockAlign_);
    DWORD got = 0;
    // A short read is a fault here, because Open already limited the data to the file's size.
    if (!ReadFile(file_, buffer_.data(), DWORD(buffer_.size()), &got, nullptr) || got != buffer_.size()) return -1;
    const uint8_t* p = buffer_.data();
    for (uint32_t i = 0; i < n; ++i) {
        for (uint16_t c = 0; c < channels_; ++c) {
            if (bits_ == 8) {
                // 8-bit samples are unsigned around 128, so 0 gives -1.0 and 128 gives 0; the
                // 16-bit ones below are signed, and -32768 gives -1.0.
                planes[c][i] = (float(*p) - 128.0f) / 128.0f;
                p += 1;
            } else {
                planes[c][i] = float(int16_t(Get16(p))) / 32768.0f;
                p += 2;
            }
        }
    }
    framesRead_ += n;
    return n;
}

}  // namespace gusperra
