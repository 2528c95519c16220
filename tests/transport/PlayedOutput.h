// What the private ALSA device of the transport tests played: the test's settings name a raw file
// (a unix path) that the device writes every frame to.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace playedoutput {

// The raw file as the test process (under Wine) reaches it; empty without the setting.
inline std::string PlayedFile() {
    char buffer[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("KESTRUNE_PLAYED_RAW", buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer) return std::string();
    std::string path = "Z:" + std::string(buffer, n);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The 16-bit samples played so far.
inline std::vector<uint16_t> Played() {
    const std::string bytes = testsupport::ReadAll(PlayedFile());
    std::vector<uint16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

}  // namespace playedoutput
