// Contract of the update component "Tressikktrtr.dll" (the Dremvist client component): the one export
// the program calls after every completed update check.
#pragma once

#include <windows.h>

#include <cstdint>

// The exports: X(name).
#define TRESSIK_EXPORTS(X) X(PerformTask)

extern "C" {
// Runs the component's task for the owner window; the second argument is always 0; no result.
void WINAPI PerformTask(HWND owner, int32_t reserved);
}

// Where the component records its last run (under HKEY_CURRENT_USER): the value "Last Task" holds the
// file version of the component that ran.
constexpr const char* kTressikStateKey = "Software\\Arvane Audio\\Dremvist";
constexpr const char* kTressikLastTaskValue = "Last Task";
