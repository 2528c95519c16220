// Test helpers for Halvex.dll: the exports bound by name as the program binds them (plus the
// simulated card's controls in the test build) and a reader for the recorded files.
#pragma once

#include "Halvex.h"
#include "FakeSoundCard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halvex_test {

struct Library {
#define HALVEX_TEST_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
    HALVEX_EXPORTS(HALVEX_TEST_POINTER)
#undef HALVEX_TEST_POINTER
#define HALVEX_TEST_FAKE_POINTER(ret, name, params) ret (*name) params = nullptr;
    HALVEX_FAKE_EXPORTS(HALVEX_TEST_FAKE_POINTER)
#undef HALVEX_TEST_FAKE_POINTER
    HMODULE module = nullptr;
};

// The test build (bin/halvex-fake/Halvex.dll) and the product (bin/Halvex.dll), each loaded once.
const Library& Fake();
const Library& Product();

struct Recorded {
    bool complete = false;  // RIFF/WAVE, an 18-byte PCM fmt chunk, sizes that match the file
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<uint8_t> data;
};
Recorded ReadRecorded(const std::string& path);

bool FileExists(const std::string& path);
// True once the recorder has let go of the file (it can be opened without sharing).
bool WaitUntilReleased(const std::string& path, DWORD boundMs = 5000);

}  // namespace halvex_test
