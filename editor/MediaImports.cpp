// Placeholders of the MP3 and WMA decoders until they are part of the build.
#include "editor/MediaImports.h"

int32_t GetBitRateOfMp3File(const char*) { return 0; }

int32_t IsConversionPossible(const char*) { return 0; }

TStringId ConvertMp3ToWave(const std::string&, const std::string&, const std::string&) { return TStringId(1); }
