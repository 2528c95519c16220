// The transport's seek arithmetic, in 64 bits: five percent of a long file added to a position near
// its end passes 32 bits.
#pragma once

#include <cstdint>

// The frame Forward moves to from position; false when that is at or past the end (playback stops).
inline bool ForwardSeekTarget(uint32_t position, uint32_t total, uint32_t* target) {
    const uint64_t p = uint64_t(position) + uint64_t(total) * 5 / 100;
    *target = p < total ? uint32_t(p) : total;
    return p < total;
}

// The frame Rewind moves to from position: five percent of the file back, not before 0.
inline uint32_t RewindSeekTarget(uint32_t position, uint32_t total) {
    const uint64_t step = uint64_t(total) * 5 / 100;
    return position > step ? uint32_t(position - step) : 0;
}
