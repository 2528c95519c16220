// Quendry.dll: the Ogg Vorbis decoder, comment reader and player. Contract shared by the library and
// the program. Paths are zero-terminated ANSI strings owned by the caller. The comment entries and
// GetLengthOfVorbisFile use the C calling convention, every other entry the standard one.
#pragma once

#include <windows.h>
#include <cstdint>

// X(return type, name, parameter list): standard calling convention.
#define QUENDRY_EXPORTS(X) \
    X(uint32_t, ConvertVorbisToWav, (const char* source, const char* target, uint32_t option)) \
    X(uint32_t, GetProgress, ()) \
    X(void, StopConversion, ()) \
    X(int32_t, PlayVorbisFile, (const char* path, uint32_t option)) \
    X(void, StopPlay, ()) \
    X(void, PausePlay, ()) \
    X(void, TimeSeek, (double seconds)) \
    X(void, GetCurrentPosition, (double* seconds))

// The same for the entries with the C calling convention.
#define QUENDRY_CDECL_EXPORTS(X) \
    X(int32_t, GetNoOfVorbisComments, (const char* path, uint32_t* count)) \
    X(int32_t, GetComment, (const char* path, uint32_t index, char* line)) \
    X(int32_t, GetLengthOfVorbisFile, (const char* path, double* seconds))

#define QUENDRY_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
#define QUENDRY_DECLARE_CDECL_EXPORT(ret, name, params) ret __cdecl name params;
extern "C" {
QUENDRY_EXPORTS(QUENDRY_DECLARE_EXPORT)
QUENDRY_CDECL_EXPORTS(QUENDRY_DECLARE_CDECL_EXPORT)
}
#undef QUENDRY_DECLARE_EXPORT
#undef QUENDRY_DECLARE_CDECL_EXPORT

// The buffer GetComment fills: one zero-terminated "key=value" line, cut to fit.
constexpr uint32_t QUENDRY_COMMENT_SIZE = 255;
// The option of ConvertVorbisToWav and PlayVorbisFile: bits per sample of the PCM produced.
constexpr uint32_t QUENDRY_16_BIT = 16;

// Codes. ConvertVorbisToWav writes a PCM WAVE file at the stream's rate and channel count; the target
// appears only when the conversion succeeds.
enum : int32_t {
    QUENDRY_OK = 0,
    QUENDRY_NOT_VORBIS = 101,      // the source cannot be opened or is not an Ogg Vorbis file
    QUENDRY_CREATE_OUTPUT = 102,   // the target cannot be created or replaced
    QUENDRY_WRITE_FAILED = 103,    // the disk refused the decoded data
    QUENDRY_CORRUPT_INPUT = 104,   // the stream is damaged beyond its first pages
    QUENDRY_BAD_OPTION = 105,      // an option other than 16
    QUENDRY_BUSY = 106,            // another conversion is running
    QUENDRY_OUT_OF_MEMORY = 107,
    QUENDRY_STOPPED = 109,         // StopConversion ended the conversion
    QUENDRY_NO_SUCH_COMMENT = 110, // a comment index at or beyond the count
    QUENDRY_NO_OUTPUT_DEVICE = 111 // the sound card cannot play the file's format
};
