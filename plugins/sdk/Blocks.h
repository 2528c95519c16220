// Layouts of the parameter blocks of the plug-ins made here (little-endian, offsets in bytes). The host
// allocates each block zero-filled, never looks inside, and keeps it for the whole run of the program.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads and writes of unaligned little-endian words inside a block.
template <typename T>
inline T BlockGet(const void* block, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, sizeof(T));
    return value;
}
template <typename T>
inline void BlockSet(void* block, size_t offset, T value) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &value, sizeof(T));
}
inline WAVEFORMATEX BlockFormat(const void* block, size_t offset) { return BlockGet<WAVEFORMATEX>(block, offset); }

// Channel modes shared by the blocks: 1 left only, 2 right only, 3 both.
constexpr int32_t kChannelLeft = 1;
constexpr int32_t kChannelRight = 2;
constexpr int32_t kChannelBoth = 3;

// Sound warmer (echo engine): 104 bytes.
namespace warm {
constexpr size_t kBytes = 104;
constexpr size_t kMode = 16;        // int32 channel mode
constexpr size_t kFormat = 22;      // WAVEFORMATEX
constexpr size_t kLeftFlag = 40;    // int16
constexpr size_t kRightFlag = 42;   // int16
constexpr size_t kBothFlag = 44;    // int16
constexpr size_t kStatus = 48;      // int32: 0 open, 1 accepted, 2 cancelled, 4097 exception
constexpr size_t kFixed35 = 68;     // int16
constexpr size_t kAmount = 70;      // int16, 25..70 (percent)
constexpr size_t kSpanMs = 72;      // int16: length of 65,520 sample values in ms
constexpr int16_t kAmountMin = 25, kAmountMax = 70, kAmountDefault = 35;
}  // namespace warm

// Normalize: the burn window writes int32 3 at 16 and int16 0, 0, 1 at 38, 40, 42 (both channels).
namespace norm {
constexpr size_t kBytes = 64;
constexpr size_t kMode = 16;        // int32 channel mode
constexpr size_t kFormat = 20;      // WAVEFORMATEX
constexpr size_t kLeftFlag = 38;    // int16
constexpr size_t kRightFlag = 40;   // int16
constexpr size_t kBothFlag = 42;    // int16
constexpr size_t kLevel = 44;       // int16 target peak in percent of full scale; 0 means 100
constexpr size_t kStatus = 48;      // int32 as the sound warmer's
}  // namespace norm

// The vocal reducer's blocks. The host writes the selector's fixed words before each run (mode at 16,
// the input's format at 20); the user-interface libraries keep their settings further on.
namespace ccr {
constexpr size_t kBytes = 2174;
constexpr size_t kMode = 16;     // int32, 2
constexpr size_t kFormat = 20;   // WAVEFORMATEX
constexpr size_t kZero = 54;     // int32, 0
constexpr size_t kMinusOne = 58; // int32, -1
constexpr size_t kLowHz = 100;   // int32, lowest removed frequency; 0 = no lower bound
constexpr size_t kHighHz = 104;  // int32, highest removed frequency; 0 = no upper bound
}  // namespace ccr
namespace ns {
constexpr size_t kBytes = 2184;
constexpr size_t kMode = 16;     // int32, 3
constexpr size_t kFormat = 20;   // WAVEFORMATEX
constexpr size_t kLowHz = 100;   // int32, lowest note's frequency (0: 200 Hz)
constexpr size_t kHighHz = 104;  // int32, highest note's frequency (0: 1000 Hz)
constexpr size_t kDepth = 108;   // int32, scrub depth in percent (0: 100)
}  // namespace ns
namespace mts {
constexpr size_t kBytes = 2186;
constexpr size_t kMode = 16;      // int32, 3
constexpr size_t kFormat = 20;    // WAVEFORMATEX
constexpr size_t kDelayMs = 100;  // int32, delay of the right channel (0: 10 ms)
constexpr size_t kGains = 104;    // 2 x 10 int16 band gains in tenths of a dB, left then right
constexpr int kBands = 10;
}  // namespace mts
