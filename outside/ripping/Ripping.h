// ripping.dll: the ripping library. Contract shared by the library and the program.
// Drives and tracks of the CD drive layer, playback through the drive, tray lock, and the
// extraction of one audio track at a time into a WAVE file on a thread of the library, which the
// caller polls for progress and status. Drive indexes are 0-based, track numbers 1-based (the
// disc's own order, data tracks included). All text is ANSI; buffers belong to the caller.
//
// An engine failure never leaves the library as a C++ exception: the export returns
// RIPPING_ENGINE_EXCEPTION and ASPIGetExceptionText gives its text; the program rethrows it.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr int32_t RIPPING_ENGINE_EXCEPTION = -100;

// The drive description buffer the caller passes to ASPIGetDriveDetails (with its NUL).
constexpr uint32_t RIPPING_DESCRIPTION_SIZE = 255;

// Results of the calls other than the counts (0 = done).
enum : int32_t {
    RIPPING_OK = 0,
    RIPPING_NOT_READY = 1,      // the engine is not initialised
    RIPPING_NO_DRIVE = 2,       // drive index out of range
    RIPPING_NO_MEDIA = 3,       // no disc, or the drive is not ready
    RIPPING_NO_TRACK = 4,       // track number out of range
    RIPPING_DATA_TRACK = 5,     // the track holds no audio
    RIPPING_BUSY = 7,           // an extraction is running
    RIPPING_CANNOT_CREATE = 8,  // the target file cannot be made
    RIPPING_DRIVE_FAILED = 9,   // the drive refused the call
};

// ASPIGetCDRippingStatus: the extraction started last.
enum : int32_t {
    RIPPING_STATUS_IDLE = 0,
    RIPPING_STATUS_STOPPED = 5,     // ASPIStopRipping ended it; the partial file is gone
    RIPPING_STATUS_UNREADABLE = 6,  // a block could not be read; no file is left
    RIPPING_STATUS_RUNNING = 10,
    RIPPING_STATUS_DONE = 11,       // the file is complete
    RIPPING_STATUS_WRITE_FAILED = 20,  // the file could not be written; no file is left
};

// X(return type, name, parameter list): every export uses the standard calling convention.
#define RIPPING_EXPORTS(X) \
    X(int32_t, InitializeRippingEngine, (HWND owner)) \
    X(int32_t, CleanupRippingEngine, ()) \
    X(int32_t, ASPIGetNumCDDrives, ()) \
    X(int32_t, ASPIGetDriveDetails, (int32_t drive, char* description, char* letter)) \
    X(int32_t, ASPIGetNumTracks, (int32_t drive)) \
    X(int32_t, ASPIGetTrackDetails, (int32_t drive, int32_t track, uint8_t* isAudio, int32_t* length, int32_t* start)) \
    X(int32_t, ASPISaveTrackToFile, (int32_t drive, int32_t track, const char* path)) \
    X(int32_t, ASPIGetRippingProgress, ()) \
    X(int32_t, ASPIGetCDRippingStatus, ()) \
    X(int32_t, ASPIStopRipping, ()) \
    X(int32_t, ASPIPlayAudioTrack, (int32_t drive, int32_t track)) \
    X(int32_t, ASPIStopAudioPlayback, (int32_t drive)) \
    X(int32_t, ASPIPauseResumeAudioTrack, (int32_t drive, int32_t resume)) \
    X(int32_t, LockUnlock, (int32_t drive, int32_t lock)) \
    X(int32_t, ASPIGetExceptionText, (char* text, uint32_t size))

#define RIPPING_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
RIPPING_EXPORTS(RIPPING_DECLARE_EXPORT)
}
#undef RIPPING_DECLARE_EXPORT
