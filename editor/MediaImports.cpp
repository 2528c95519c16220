// The decoders that opening MP3 and WMA files goes through.
#include "editor/MediaImports.h"

int32_t GetBitRateOfMp3File(const char* path) { return path ? Mp3FileBitRate(path) : 0; }

int32_t IsConversionPossible(const char* path) { return path && Mp3FileDecodable(path) ? 1 : 0; }
