// The peak-scan worker that runs a waveform view's scan under a long task's job record.
#pragma once

#include <windows.h>

#include <string>

#include "services/ProgressTask.h"

class TKTR32WaveDisplay;

// Parameters of a peak scan (kind 2).
struct TPeakScanParams {
    std::string WavePath;
    TKTR32WaveDisplay* View = nullptr;
};

// Thread function of a peak scan; its argument is the TProgressTask, whose Params is a TPeakScanParams.
DWORD WINAPI PeakScanThread(LPVOID task);
