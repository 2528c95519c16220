// Nestovar.dll: the MP3 decoder. Contract shared by the library and the program.
// Every export uses the standard calling convention; paths are zero-terminated ANSI strings owned by
// the caller. One conversion runs at a time; GetStatus and StopConversion may be called from another
// thread while a conversion call blocks.
#pragma once

#include <windows.h>
#include <cstdint>

// X(return type, name, parameter list).
#define NESTOVAR_EXPORTS(X) \
    X(uint16_t, ConvertMP3FileIntoWaveUsingWMA, (const char* source, const char* target)) \
    X(uint16_t, ConvertMP3FileIntoWave, (const char* source, const char* target)) \
    X(uint16_t, GetStatus, ()) \
    X(void, StopConversion, ()) \
    X(int32_t, IsConversionPossible, (const char* path)) \
    X(int32_t, IsMP3CodecFound, ()) \
    X(int32_t, GetBitRateOfMp3File, (const char* path)) \
    X(int32_t, GetLengthOfMp3File, (const char* path))

#define NESTOVAR_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
NESTOVAR_EXPORTS(NESTOVAR_DECLARE_EXPORT)
}
#undef NESTOVAR_DECLARE_EXPORT

// Conversion codes (the program maps them to messages). The target is written as a 16-bit PCM WAVE
// file at the MP3's own rate and channel count; it appears only when the conversion succeeds.
enum : uint16_t {
    NESTOVAR_OK = 0,
    NESTOVAR_OUT_OF_MEMORY = 402,
    NESTOVAR_OPEN_INPUT = 407,       // the source cannot be opened
    NESTOVAR_CREATE_OUTPUT = 408,    // the target cannot be created or replaced
    NESTOVAR_WRITE_FAILED = 417,     // the disk refused the decoded data
    NESTOVAR_CORRUPT_INPUT = 429,    // not an MP3 file, or no frame could be decoded
    NESTOVAR_BUSY = 430,             // another conversion is running
    NESTOVAR_STOPPED = 431,          // StopConversion ended the conversion
    NESTOVAR_ROUTE_UNAVAILABLE = 440 // no Windows Media reader: decode with ConvertMP3FileIntoWave
};
