// Tindrel.dll: the format helper. Contract shared by the library and the program: a format chooser
// offering the PCM formats of the audio compression manager, and a conversion of one WAVE file into
// another format that runs in the background and is polled through a job handle. Every export uses the
// standard calling convention and caller-owned ANSI paths.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

// X(return type, name, parameter list). Job cells are 32-bit on every build.
#define TINDREL_EXPORTS(X) \
    X(uint32_t, AudioShowConvertDialog, (HWND owner, const char* title, WAVEFORMATEX* format, uint32_t* size, uint32_t flags)) \
    X(uint32_t, AudioConvert, (const char* source, const char* target, const WAVEFORMATEX* format, uint32_t* job, uint32_t reserved)) \
    X(uint32_t, AudioConvertProcessIsOver, (uint32_t job)) \
    X(uint32_t, AudioConvertGetProcessProgress, (uint32_t job)) \
    X(uint32_t, AudioConvertGetReasonForProcessExit, (uint32_t job)) \
    X(uint16_t, AudioConvertCancelPressed, (uint32_t job)) \
    X(uint32_t, AudioConvertCloseHandle, (uint32_t* job))

#define TINDREL_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
TINDREL_EXPORTS(TINDREL_DECLARE_EXPORT)
}
#undef TINDREL_DECLARE_EXPORT

// The chooser's flag: only PCM formats are offered (the only kind the editor can show and edit).
constexpr uint32_t TINDREL_PCM_ONLY = 1;

// Codes (mapped to messages by the program).
enum : uint32_t {
    TINDREL_OK = 0,
    TINDREL_CANCELLED = 101,
    TINDREL_BLOCK_TOO_SMALL = 102,   // size now holds the size needed
    TINDREL_NO_DIALOG = 103,
    TINDREL_OPEN_INPUT = 115,
    TINDREL_CREATE_OUTPUT = 116,
    TINDREL_INPUT_DATA = 117,
    TINDREL_INPUT_FORMAT = 118,
    TINDREL_OUT_OF_MEMORY = 119,
    TINDREL_NO_FORMAT = 122,         // a format that is not PCM, or not one the conversion makes
    TINDREL_WRITE = 127,
    TINDREL_CONVERT = 138,
};
