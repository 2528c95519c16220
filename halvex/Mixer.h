// Mixer helpers shared inside the library: the record source's volume is what the recorder's level
// arithmetic and the mixer exports have in common, and the selected input device is what it records.
#pragma once

#include <windows.h>

#include <cstdint>

namespace halvex {

struct Bounds {
    uint32_t minimum = 0;
    uint32_t maximum = 0;
};

// A raw control value as a level 0..99 against the control's bounds, and back.
int32_t LevelFromRaw(uint32_t raw, const Bounds& b);
uint32_t RawFromLevel(int32_t level, const Bounds& b);

// The wave-in device whose mixer the program chose its record source on: the recorder records from it
// (the wave mapper while none is selected).
UINT RecordingDevice();

}  // namespace halvex
