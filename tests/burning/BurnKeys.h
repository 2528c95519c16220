// Driving a real Kestrune.exe's burn window from the test process: keys as a user presses them, and
// what the test reads of its windows.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "TestSupport.h"

namespace burn_test {

// Whether a file was built beside the test.
inline bool Built(const char* file) {
    return GetFileAttributesA((testsupport::BinFolder() + file).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Presses a key, with a modifier held when one is given.
inline void Press(WORD modifier, WORD key) {
    INPUT in[4] = {};
    int n = 0;
    auto add = [&](WORD vk, DWORD flags) {
        in[n].type = INPUT_KEYBOARD;
        in[n].ki.wVk = vk;
        in[n].ki.dwFlags = flags;
        ++n;
    };
    if (modifier) add(modifier, 0);
    add(key, 0);
    add(key, KEYEVENTF_KEYUP);
    if (modifier) add(modifier, KEYEVENTF_KEYUP);
    SendInput(UINT(n), in, sizeof(INPUT));
}

// The process's visible top window of the class, waiting up to the bound.
inline HWND VisibleWindow(const char* className, DWORD process, DWORD boundMs) {
    HWND found = nullptr;
    testsupport::PumpUntil([&] {
        for (HWND w : testsupport::FindTopWindows(className, "", process))
            if (IsWindowVisible(w)) found = w;
        return found != nullptr;
    }, boundMs);
    return found;
}

// Brings the window to the front for the keys.
inline void Activate(HWND window) {
    SetForegroundWindow(window);
    testsupport::PumpUntil([&] { return GetForegroundWindow() == window; }, 3000);
}

// The rows of the window's list view; -1 when it cannot be asked.
inline int ListRows(HWND window) {
    HWND list = FindWindowExA(window, nullptr, WC_LISTVIEWA, nullptr);
    DWORD_PTR count = 0;
    if (!list || !SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count)) return -1;
    return int(count);
}

}  // namespace burn_test
