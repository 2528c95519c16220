// Gusperra.dll: the WMA encoder. Contract shared by the library and the program. Every export uses the
// standard calling convention; names and paths are zero-terminated ANSI strings owned by the caller.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <cstdint>

// Name and text buffers handed to GetEncoderDetail and GetDestFormatDetail hold this many bytes.
constexpr uint32_t GUSPERRA_TEXT_SIZE = 1024;

// X(return type, name, parameter list). The wave format is the source's 18-byte WAVEFORMATEX.
#define GUSPERRA_EXPORTS(X) \
    X(int32_t, GetNumEncodersSupported, (int32_t* count)) \
    X(int32_t, GetEncoderDetail, (int32_t index, char* name)) \
    X(int32_t, GetNumDestFormatsSupported, (const char* encoder, const WAVEFORMATEX* source, int32_t* count)) \
    X(int32_t, GetDestFormatDetail, (const char* encoder, const WAVEFORMATEX* source, int32_t index, char* text)) \
    X(int32_t, ConvertFileToWMA, (const char* source, const char* target, int32_t format, const char* encoder, int32_t* progress, int32_t* status, int32_t* cancel, int32_t* error))

#define GUSPERRA_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
GUSPERRA_EXPORTS(GUSPERRA_DECLARE_EXPORT)
}
#undef GUSPERRA_DECLARE_EXPORT

// ConvertFileToWMA blocks until the conversion ends. Meanwhile *progress goes from 0 to 100 and
// *status is 1; a *cancel of 1 stops it. *status at the end: 2 stopped on request, 3 done, 4 failed
// (then *error holds the code). The target is written under a temporary name beside it and takes its
// name only when complete, so a stopped or failed conversion leaves an existing target as it was.
enum : int32_t {
    GUSPERRA_STATUS_IDLE = 0,
    GUSPERRA_STATUS_RUNNING = 1,
    GUSPERRA_STATUS_STOPPED = 2,
    GUSPERRA_STATUS_DONE = 3,
    GUSPERRA_STATUS_FAILED = 4,
};
// Results (the program maps them to messages).
enum : int32_t {
    GUSPERRA_OK = 0,
    GUSPERRA_BAD_ARGUMENT = 1,
    GUSPERRA_FORMAT_NOT_SUPPORTED = 2,  // the source's format or the format index does not suit the encoder
    GUSPERRA_NO_CODEC = 3,              // no such encoder
    GUSPERRA_NO_FORMAT = 4,             // the encoder has no output format for the source
    GUSPERRA_FILE_IN_USE = 6,           // the source or the target cannot be opened
    GUSPERRA_WRITE_FAILED = 7,          // writing the target failed
};
