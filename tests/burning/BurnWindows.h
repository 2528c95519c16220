// What a test driving a real Kestrune.exe's burn window reads of its windows (the keys are
// the test support library's).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "TestSupport.h"

namespace burn_test {

// The process's visible top window of the class, waiting up to the bound.
inline HWND VisibleWindow(const char* className, DWORD process, DWORD boundMs = 20000) {
    HWND found = nullptr;
    testsupport::PumpUntil([&] {
        for (HWND w : testsupport::FindTopWindows(className, "", process))
            if (IsWindowVisible(w)) found = w;
        return found != nullptr;
    }, boundMs);
    return found;
}

// The rows of the window's list view; -1 when it cannot be asked.
inline int ListRows(HWND window) {
    HWND list = FindWindowExA(window, nullptr, WC_LISTVIEWA, nullptr);
    DWORD_PTR count = 0;
    if (!list || !SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count)) return -1;
    return int(count);
}

}  // namespace burn_test
