// The decoders that opening MP3 and WMA files goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion/Mp3ToWave.h"
#include "services/ResultCodes.h"

#include "outside/gorrimel/Gorrimel.h"

// 0 when the WMA engine could read the file.
int WmaGetFileInfo(TWmaFileInfo* info);
// The MP3 decoder: bit rate in kbit/s (0 unknown), and whether this machine can decode the file.
int32_t GetBitRateOfMp3File(const char* path);
int32_t IsConversionPossible(const char* path);
