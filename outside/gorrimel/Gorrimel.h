// Gorrimel.dll: the WMA decoder, file information reader and player. Contract shared by the library
// and the program. Every export uses the standard calling convention; paths are zero-terminated ANSI
// strings owned by the caller.
#pragma once

#include <windows.h>
#include <cstddef>
#include <cstdint>

// The file information GetFileInfo fills. The caller zero-fills it and puts the path at FilePath.
#pragma pack(push, 1)
struct TWmaFileInfo {
    int32_t BitRate;  // bits per second
    int32_t Reserved1;
    int32_t DurationMs;
    int32_t Reserved2;
    char CodecName[1024];  // the encoder's name, as Gusperra lists it
    char FilePath[260];    // written by the caller
    char FormatDescription[1024];  // the output format's text, as Gusperra lists it
    int32_t Reserved3;
};
#pragma pack(pop)
static_assert(sizeof(TWmaFileInfo) == 2328, "TWmaFileInfo is 2,328 bytes");
static_assert(offsetof(TWmaFileInfo, DurationMs) == 8, "the duration is at byte 8");
static_assert(offsetof(TWmaFileInfo, CodecName) == 16, "the codec name is at byte 16");
static_assert(offsetof(TWmaFileInfo, FilePath) == 1040, "the path is at byte 1,040");
static_assert(offsetof(TWmaFileInfo, FormatDescription) == 1300, "the description is at byte 1,300");

// A playback started by StartPlayBack.
typedef void* GORRIMEL_PLAYBACK;

// X(return type, name, parameter list).
#define GORRIMEL_EXPORTS(X) \
    X(int32_t, ConvertWmaFileIntoWave, (const char* source, const char* target, int32_t* cancel, int32_t* percent, int32_t* status)) \
    X(int32_t, GetFileInfo, (TWmaFileInfo* info)) \
    X(int32_t, StartPlayBack, (GORRIMEL_PLAYBACK* playback, uint32_t device, const char* path, int64_t fromMs, int64_t toMs)) \
    X(int32_t, StopPlayBack, (GORRIMEL_PLAYBACK playback)) \
    X(int32_t, PausePlayBack, (GORRIMEL_PLAYBACK playback)) \
    X(int32_t, GetPlayBackPosition, (GORRIMEL_PLAYBACK playback, uint32_t* milliseconds, uint32_t* seconds))

#define GORRIMEL_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
GORRIMEL_EXPORTS(GORRIMEL_DECLARE_EXPORT)
}
#undef GORRIMEL_DECLARE_EXPORT

// ConvertWmaFileIntoWave: the source is a WMA file, or "@" followed by the path of a play list (a text
// file of WMA paths, one a line, relative to the list's folder; blank lines and lines starting with "#"
// are skipped) whose files are joined into one wave. The target is a 16-bit PCM WAVE file at the
// source's rate and channel count; it appears only when the conversion ends well (also with
// GORRIMEL_TOO_LARGE). While it runs, *percent goes from 0 to 100 and a *cancel of 1 stops it.
// *status at the end: 0 done, 2 failed, 3 cancelled.
enum : int32_t {
    GORRIMEL_STATUS_DONE = 0,
    GORRIMEL_STATUS_RUNNING = 1,
    GORRIMEL_STATUS_FAILED = 2,
    GORRIMEL_STATUS_CANCELLED = 3,
};
// Results of ConvertWmaFileIntoWave and GetFileInfo.
enum : int32_t {
    GORRIMEL_OK = 0,
    GORRIMEL_BAD_ARGUMENT = 1,
    GORRIMEL_OPEN_INPUT = 20,      // the source cannot be opened
    GORRIMEL_NOT_WMA = 21,         // no WMA stream this library decodes
    GORRIMEL_CORRUPT_INPUT = 22,   // the stream could not be decoded
    GORRIMEL_CREATE_OUTPUT = 23,   // the target cannot be written
    GORRIMEL_MIXED_FORMATS = 24,   // a play list's files differ in rate or channels
    GORRIMEL_OUT_OF_MEMORY = 25,
    GORRIMEL_CANCELLED = 26,
    GORRIMEL_TOO_LARGE = 11,       // the wave holds only the part of the source a WAVE file can hold
    GORRIMEL_NO_DEVICE = 30,       // playback: the output device cannot be opened
    GORRIMEL_NOT_PLAYING = 31,     // playback: not a playback of this library
};
