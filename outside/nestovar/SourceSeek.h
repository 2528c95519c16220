// Where a seek of the MP3 source lands, for the decoder's reader callback.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>

namespace nestovar {

// The new position of a seek from `position` in a file of `size` bytes, or -1 for a place before the
// start or one past what 64 bits hold. The decoder is told offsets in 64 bits, so every byte of a file
// past 2 or 4 GiB can be reached.
inline int64_t SourceSeekTarget(uint64_t position, uint64_t size, int64_t offset, int whence) {
    constexpr uint64_t kMax = uint64_t(std::numeric_limits<int64_t>::max());
    const uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : size;
    if (base > kMax) return -1;
    if (offset < 0) {
        const uint64_t back = uint64_t(-(offset + 1)) + 1;  // |offset| without overflow at INT64_MIN
        return back > base ? -1 : int64_t(base - back);
    }
    if (uint64_t(offset) > kMax - base) return -1;
    return int64_t(base + uint64_t(offset));
}

}  // namespace nestovar
