// WMA fixtures for the tests: files encoded through Gusperra.dll as the program does, and files written
// by FFmpeg's own encoder and ASF muxer with FFmpeg's file I/O, as another tool writes them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "CodecTest.h"
#include "Gorrimel.h"
#include "Gusperra.h"

namespace wmatest {

struct Gusperra {
#define WMA_TEST_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
    GUSPERRA_EXPORTS(WMA_TEST_POINTER)
};
struct Gorrimel {
    GORRIMEL_EXPORTS(WMA_TEST_POINTER)
#undef WMA_TEST_POINTER
};

// Both libraries, loaded from the bin folder by full path as the program loads them.
const Gusperra& G();
const Gorrimel& R();

// Encodes a WAVE file through Gusperra with the output format of that index; returns the library's
// result with the final status in *status.
int32_t Encode(const std::string& wave, const std::string& wma, int32_t format, int32_t* status,
               int32_t cancel = 0);
// Writes the signal to a WAVE file beside wma and encodes it; true when the library reports done.
bool EncodePcm(const codectest::Pcm& pcm, const std::string& wma, int32_t format, uint16_t bits = 16);
// Decodes through Gorrimel; returns the final status.
int32_t Decode(const std::string& wma, const std::string& wave, int32_t* code = nullptr, int32_t cancel = 0);

// A WMA v2 file of the signal written by FFmpeg's encoder and ASF muxer through its own file protocol,
// with a title in the ASF header; false when FFmpeg refused.
bool WriteWithFfmpeg(const std::string& path, const codectest::Pcm& pcm, int64_t bitRate);

}  // namespace wmatest
