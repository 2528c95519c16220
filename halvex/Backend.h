// The system calls Halvex makes to reach the sound card, gathered in one table so that a test build
// can put a simulated card behind them. The product binds the table to winmm (WinmmBackend.cpp).
#pragma once

#include <windows.h>
#include <mmsystem.h>

namespace halvex {

// X(name): each entry is a pointer of the system function's own type.
#define HALVEX_BACKEND_CALLS(X) \
    X(mixerGetNumDevs) \
    X(mixerGetID) \
    X(mixerGetLineInfoA) \
    X(mixerGetLineControlsA) \
    X(mixerGetControlDetailsA) \
    X(mixerSetControlDetails) \
    X(mixerOpen) \
    X(mixerClose) \
    X(waveOutGetNumDevs) \
    X(waveOutGetDevCapsA) \
    X(waveInGetNumDevs) \
    X(waveInGetDevCapsA) \
    X(waveInOpen) \
    X(waveInPrepareHeader) \
    X(waveInUnprepareHeader) \
    X(waveInAddBuffer) \
    X(waveInStart) \
    X(waveInReset) \
    X(waveInClose) \
    X(GetDiskFreeSpaceExA)

struct Backend {
#define HALVEX_BACKEND_FIELD(name) decltype(&::name) name;
    HALVEX_BACKEND_CALLS(HALVEX_BACKEND_FIELD)
#undef HALVEX_BACKEND_FIELD
};

// The table in use; defined by the backend the library is linked with.
const Backend& Sys();

}  // namespace halvex
