// Test helpers for Corvash.dll: the exports bound by name from the test program's folder, as the
// program binds them, and WAVE fixtures whose every frame is derived from its index and channel.
#pragma once

#include "Corvash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace corvash_test {

struct Engine {
#define CORVASH_TEST_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
    CORVASH_EXPORTS(CORVASH_TEST_POINTER)
#undef CORVASH_TEST_POINTER
    HMODULE module = nullptr;
};

// The loaded engine (loaded once; a missing export fails the test that asks).
const Engine& E();

struct Format {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    uint16_t blockAlign() const { return uint16_t(channels * bits / 8); }
};

struct Wave {
    uint16_t tag = 0;
    Format fmt{};
    std::vector<uint8_t> data;
    uint32_t frames() const { return fmt.blockAlign() ? uint32_t(data.size() / fmt.blockAlign()) : 0; }
    // Sample value of a frame and channel as a signed number (8-bit centred on 0).
    int32_t Sample(uint32_t frame, uint32_t channel) const;
};

// The ramp's sample for frame i, channel ch, in the format's own encoding.
int32_t RampValue(const Format& f, uint64_t i, uint32_t ch);
// A WAVE file of frames ramp frames.
void WriteRamp(const std::string& path, const Format& f, uint32_t frames);
// A WAVE file of raw data bytes (any header fields), for refusal tests.
void WriteWaveBytes(const std::string& path, const Format& f, const std::vector<uint8_t>& data);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Parses a WAVE file (chunk by chunk); false when it is not a complete PCM WAVE file.
bool ReadWave(const std::string& path, Wave* out);
bool FileExists(const std::string& path);
using testsupport::FilesIn;

// Runs a started job to its end, checking progress stays within 0..100 and never goes back.
// Returns the exit reason; the handle is closed.
uint32_t Finish(uint32_t job);

}  // namespace corvash_test
