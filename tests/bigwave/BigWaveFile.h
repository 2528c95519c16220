// The largest WAVE file there can be, made sparse for the tests: 4 GiB of 16-bit stereo frames, silent
// but for a few loud frames at known places (one past 3 GiB, one at the end, and one each side of a range
// that the editing tests cut).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "TestSupport.h"

namespace bigwave {

constexpr uint32_t DataBytes = 0xFFFFFFD0u;  // the file is 4 GiB less 4 bytes
constexpr uint32_t Frames = DataBytes / 4;
constexpr uint32_t FarFrame = 0x30000000u;  // 3 GiB into the data
constexpr uint32_t Entries = (Frames + 31) / 32;
// A range from just past 2 GiB into the data to 4 MiB before its end, with a loud frame just before it
// and one at its end (the first frame kept after it).
constexpr uint32_t CutFrom = 0x20000010u;
constexpr uint32_t CutTo = Frames - 0x100000u;
constexpr int16_t BeforeCut[2] = {12000, -12000};
constexpr int16_t AfterCut[2] = {-16000, 16000};

// Makes the file; an empty answer, or what failed.
std::string MakeBigWave(const std::string& path);

// Writes bytes at any offset of an open file, past 4 GiB too.
bool WriteAt(HANDLE f, uint64_t at, const void* data, DWORD size);

// A folder on a memory file system when there is one, where the hole of the file reads at memory speed;
// the temp folder otherwise. Removed with its files.
class BigFolder {
public:
    BigFolder();
    ~BigFolder();
    BigFolder(const BigFolder&) = delete;
    BigFolder& operator=(const BigFolder&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::unique_ptr<testsupport::TempFolder> FTemp;
    std::string FPath;
};

}  // namespace bigwave
