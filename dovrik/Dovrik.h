// Dovrik.dll: the CD engine library. Contract shared by the library and the program.
// Drives, tracks, playback, tray and extraction over the CD engine; the audio-CD burn with its
// polled status record; silence padding of WAVE files. All text is ANSI; buffers belong to the
// caller. Exports return 0 or a negative code (AddSilenceToFile: 0 or a positive code).
//
// A text exception of the engine never leaves the library as a C++ exception: where it is passed
// on, the export returns DOVRIK_ENGINE_EXCEPTION and GetExceptionString holds
// "Exception <text> At location <n>"; the program rethrows it as its own exception.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr int32_t DOVRIK_ENGINE_EXCEPTION = -100;

// Size of the buffer GetExceptionString fills (with its NUL).
constexpr uint32_t DOVRIK_EXCEPTION_TEXT_SIZE = 264;
// The drive description written by GetDriveDetails is at most this long (no NUL is written: the
// caller's buffer of DOVRIK_DESCRIPTION_SIZE bytes is zeroed beforehand).
constexpr uint32_t DOVRIK_DESCRIPTION_SIZE = 255;

// The burn status that GetCDBurningStatus copies into the first 32 bytes of the caller's buffer.
struct TBurnStatus {
    int32_t state;               // DOVRIK_BURN_*
    int32_t currentTrack;        // 0-based index into the file list
    int32_t trackCount;
    int32_t blocksWritten;       // of the track being written
    int32_t trackBlocks;         // of the current track
    int32_t errorCode;           // 0, -1, -2, -3, -13..-15, or an engine exception's location (41..63)
    int32_t conversionPercent;
    int32_t silencePercent;
};
static_assert(sizeof(TBurnStatus) == 32, "the burn status record is 32 bytes");
static_assert(offsetof(TBurnStatus, state) == 0 && offsetof(TBurnStatus, currentTrack) == 4 &&
                  offsetof(TBurnStatus, trackCount) == 8 && offsetof(TBurnStatus, blocksWritten) == 12 &&
                  offsetof(TBurnStatus, trackBlocks) == 16 && offsetof(TBurnStatus, errorCode) == 20 &&
                  offsetof(TBurnStatus, conversionPercent) == 24 && offsetof(TBurnStatus, silencePercent) == 28,
              "burn status fields sit at the offsets the program reads");

enum : int32_t {
    DOVRIK_BURN_STARTED = 2,
    DOVRIK_BURN_WRITING = 3,
    DOVRIK_BURN_TABLE_OF_CONTENTS = 4,
    DOVRIK_BURN_ENDED = 5,
    DOVRIK_BURN_CANCELLED = 6,
    DOVRIK_BURN_CONVERTING = 7,
    DOVRIK_BURN_LAYOUT = 8,
    DOVRIK_BURN_SILENCE = 13,
};

// X(return type, name, parameter list): the standard-call exports.
#define DOVRIK_EXPORTS(X) \
    X(HRESULT, InitializeECDEngine, (HWND owner)) \
    X(int32_t, CleanupECDEngine, ()) \
    X(int32_t, GetNumCDDrives, ()) \
    X(int32_t, GetDriveDetails, (uint32_t drive, char* letter, char* name)) \
    X(int32_t, GetNumTracks, (uint32_t drive)) \
    X(int32_t, GetTrackDetails, (uint32_t drive, uint32_t track, uint8_t* isAudio, int32_t* length)) \
    X(int32_t, PlayAudioTrack, (uint32_t drive, uint32_t track)) \
    X(int32_t, StopAudioPlayback, (uint32_t drive)) \
    X(int32_t, PauseAudioPlayback, (uint32_t drive)) \
    X(int32_t, ResumeAudioPlayback, (uint32_t drive)) \
    X(int32_t, LockTheTray, (uint32_t drive)) \
    X(int32_t, UnLockTheTray, (uint32_t drive)) \
    X(int32_t, SaveTrackToFile, (uint32_t drive, uint32_t track, const char* path)) \
    X(int32_t, ISCDBurningPossible, (int32_t count, char** files, int32_t speed, int32_t flags)) \
    X(int32_t, StartCDBurning, (int32_t count, char** files, uint32_t speed, uint32_t flags)) \
    X(void, StopCDBurning, ()) \
    X(void, GetCDBurningStatus, (void* record))

// X(return type, name, parameter list): the C-convention exports.
#define DOVRIK_CDECL_EXPORTS(X) \
    X(int32_t, GetExceptionString, (char* text)) \
    X(uint16_t, AddSilenceToFile, (const char* source, const char* target))

#define DOVRIK_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
#define DOVRIK_DECLARE_CDECL_EXPORT(ret, name, params) ret __cdecl name params;
extern "C" {
DOVRIK_EXPORTS(DOVRIK_DECLARE_EXPORT)
DOVRIK_CDECL_EXPORTS(DOVRIK_DECLARE_CDECL_EXPORT)
}
#undef DOVRIK_DECLARE_EXPORT
#undef DOVRIK_DECLARE_CDECL_EXPORT

// Results of AddSilenceToFile.
enum : uint16_t {
    SILENCE_OK = 0,
    SILENCE_NO_SOURCE = 7,
    SILENCE_TARGET = 8,
    SILENCE_RIFF_CREATE = 15,
    SILENCE_FMT_CREATE = 16,
    SILENCE_FMT_WRITE = 17,
    SILENCE_FMT_CLOSE = 18,
    SILENCE_DATA_CREATE = 22,
    SILENCE_DATA_CLOSE = 26,
    SILENCE_RIFF_CLOSE = 27,
    SILENCE_NO_FMT = 29,
    SILENCE_FMT_READ = 30,
    SILENCE_CANCELLED = 31,
    SILENCE_NOT_WAVE = 33,
    SILENCE_NO_DATA = 34,
    SILENCE_SOURCE_OPEN = 35,
};
