// Where a seek of the MP3 source lands, for the decoder's reader callback.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace nestovar {

// The new position of a seek from `position` in a file of `size` bytes, or -1 for a place before the
// start or beyond what the decoder's off_t holds (32 bits on Windows): a position cut to 32 bits would
// send the decoder to another place of a file past 2 GiB.
inline int64_t SourceSeekTarget(uint64_t position, uint64_t size, int64_t offset, int whence) {
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(position) : int64_t(size);
    const int64_t to = base + offset;
    if (to < 0 || to > int64_t(std::numeric_limits<off_t>::max())) return -1;
    return to;
}

}  // namespace nestovar
