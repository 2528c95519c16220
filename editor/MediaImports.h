// The decoders that opening MP3 and WMA files goes through. This build has none of them yet: each
// reports that it cannot read the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "services/ResultCodes.h"

#include "outside/gorrimel/Gorrimel.h"

// 0 when the WMA engine could read the file.
int WmaGetFileInfo(TWmaFileInfo* info);
// The MP3 decoder: bit rate in kbit/s (0 unknown), and whether this machine can decode the file.
int32_t GetBitRateOfMp3File(const char* path);
int32_t IsConversionPossible(const char* path);
// Decodes an MP3 file into a PCM wave; 0 on success.
TStringId ConvertMp3ToWave(const std::string& source, const std::string& target, const std::string& caption);
