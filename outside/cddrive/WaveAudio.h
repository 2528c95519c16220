// Where the audio of a WAVE file lies and how large the track that takes it is, for the burners'
// layouts. Offsets are 64-bit: chunks before the audio can put it past 4 GiB.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace cddrive {

// The bytes a track takes from a data chunk whose audio starts at dataAt and that declares `declared`
// bytes: no more than the file holds after dataAt, in whole 4-byte frames.
inline uint32_t WaveAudioBytes(uint64_t dataAt, uint32_t declared, uint64_t fileSize) {
    const uint64_t present = fileSize > dataAt ? fileSize - dataAt : 0;
    return uint32_t(std::min<uint64_t>(declared, present) / 4 * 4);
}

// The bytes of a track of audioBytes in whole blocks.
inline uint64_t TrackBytes(uint32_t audioBytes, uint32_t blockBytes) {
    return (uint64_t(audioBytes) + blockBytes - 1) / blockBytes * blockBytes;
}

// A file read at 64-bit positions, shared with other readers and writers.
class TWaveFile {
public:
    explicit TWaveFile(const std::string& path)
        : handle_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~TWaveFile() {
        if (Valid()) CloseHandle(handle_);
    }
    TWaveFile(const TWaveFile&) = delete;
    TWaveFile& operator=(const TWaveFile&) = delete;
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Size(uint64_t& size) const {
        LARGE_INTEGER n;
        if (!Valid() || !GetFileSizeEx(handle_, &n)) return false;
        size = uint64_t(n.QuadPart);
        return true;
    }
    // All count bytes at the position, or false.
    bool ReadAt(uint64_t at, void* buffer, uint32_t count) const {
        OVERLAPPED where{};
        where.Offset = DWORD(at);
        where.OffsetHigh = DWORD(at >> 32);
        DWORD got = 0;
        return Valid() && ReadFile(handle_, buffer, count, &got, &where) && got == count;
    }

private:
    HANDLE handle_;
};

enum class WaveAudioFind {
    Found,
    NotCdAudio,  // a wave, but not 16-bit stereo 44.1 kHz PCM
    NotWave,     // not a wave, no data chunk, or unreadable
};

// Finds the audio of a 16-bit stereo 44.1 kHz PCM WAVE file: where it starts and its bytes present.
inline WaveAudioFind LocateWaveAudio(const std::string& path, uint64_t& offset, uint32_t& size) {
    TWaveFile in(path);
    uint64_t fileSize = 0;
    char head[12];
    if (!in.Size(fileSize) || !in.ReadAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return WaveAudioFind::NotWave;
    bool format = false;
    for (uint64_t pos = 12; pos + 8 <= fileSize;) {
        char ck[8];
        if (!in.ReadAt(pos, ck, 8)) return WaveAudioFind::NotWave;
        uint32_t len;
        std::memcpy(&len, ck + 4, 4);
        const uint64_t at = pos + 8;
        if (std::memcmp(ck, "fmt ", 4) == 0) {
            uint8_t f[16];
            if (len < 16 || !in.ReadAt(at, f, 16)) return WaveAudioFind::NotWave;
            const uint16_t tag = uint16_t(f[0] | f[1] << 8), channels = uint16_t(f[2] | f[3] << 8);
            const uint32_t rate = uint32_t(f[4] | f[5] << 8 | f[6] << 16 | uint32_t(f[7]) << 24);
            const uint16_t bits = uint16_t(f[14] | f[15] << 8);
            format = tag == 1 /* PCM */ && channels == 2 && rate == 44100 && bits == 16;
            if (!format) return WaveAudioFind::NotCdAudio;
        } else if (std::memcmp(ck, "data", 4) == 0) {
            if (!format) return WaveAudioFind::NotWave;
            offset = at;
            size = WaveAudioBytes(at, len, fileSize);
            return WaveAudioFind::Found;
        }
        pos = at + len + (len & 1);
    }
    return WaveAudioFind::NotWave;
}

inline bool FindWaveAudio(const std::string& path, uint64_t& offset, uint32_t& size) {
    return LocateWaveAudio(path, offset, size) == WaveAudioFind::Found;
}

}  // namespace cddrive
