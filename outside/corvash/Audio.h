// Shared by playback, recording and the device exports.
#pragma once

#include "Wave.h"

#include <windows.h>
#include <cstdint>

namespace corvash {

// winmm ids of the selected devices (WAVE_MAPPER for the preferred one).
UINT InputDeviceId();
UINT OutputDeviceId();

bool PlaybackHolds(const std::string& path);
bool RecordingHolds(const std::string& path);
bool RecordingActive();
bool PlaybackActive();

// Peak level 0..100 of each channel over frames of interleaved PCM; mono gives both the same.
void PeakLevels(const uint8_t* data, uint32_t frames, const WaveFormat& fmt, int32_t* left, int32_t* right);

}  // namespace corvash
