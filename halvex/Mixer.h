// Mixer helpers shared inside the library: the record source's volume is what the recorder's level
// arithmetic and the mixer exports have in common.
#pragma once

#include <cstdint>

namespace halvex {

struct Bounds {
    uint32_t minimum = 0;
    uint32_t maximum = 0;
};

// A raw control value as a level 0..99 against the control's bounds, and back.
int32_t LevelFromRaw(uint32_t raw, const Bounds& b);
uint32_t RawFromLevel(int32_t level, const Bounds& b);

}  // namespace halvex
