// The decoders that opening MP3 and WMA files goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion/Mp3ToWave.h"
#include "services/ResultCodes.h"

// The WMA engine's file information (2,328 bytes).
#pragma pack(push, 1)
struct TWmaFileInfo {
    int32_t BitRate;  // bits per second
    int32_t Reserved1;
    int32_t DurationMs;
    int32_t Reserved2;
    char CodecName[1024];
    char FilePath[260];  // written by the caller
    char FormatDescription[1024];
    int32_t Reserved3;
};
#pragma pack(pop)
static_assert(sizeof(TWmaFileInfo) == 2328, "TWmaFileInfo is 2,328 bytes");
static_assert(offsetof(TWmaFileInfo, FilePath) == 1040, "the path is at byte 1,040");

// 0 when the WMA engine could read the file.
int WmaGetFileInfo(TWmaFileInfo* info);
// The MP3 decoder: bit rate in kbit/s (0 unknown), and whether this machine can decode the file.
int32_t GetBitRateOfMp3File(const char* path);
int32_t IsConversionPossible(const char* path);
