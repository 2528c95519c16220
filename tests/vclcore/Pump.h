// Bounded pumping through the application's own loop (key preprocessing included).
#pragma once

#include <windows.h>

#include <functional>

#include "vcl/Forms.h"

namespace vclcore_test {

// Handles what is queued now through Application (shortcuts and dialog keys included).
inline void Pump(int maxMessages = 10000) {
    for (int i = 0; i < maxMessages && vcl::Application->ProcessMessage(); ++i) {
    }
}

// Pumps until done() holds or the bound runs out; the bound only keeps a broken test from hanging.
inline bool PumpUntil(const std::function<bool()>& done, DWORD boundMs = 5000) {
    const ULONGLONG end = GetTickCount64() + boundMs;
    for (;;) {
        Pump();
        if (done()) return true;
        if (GetTickCount64() >= end) return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Sets the keyboard state the layer reads for Shift, Ctrl and Alt (posted key messages do not).
class KeyState {
public:
    KeyState(bool ctrl, bool shift = false, bool alt = false) {
        GetKeyboardState(saved_);
        BYTE s[256];
        memcpy(s, saved_, sizeof s);
        s[VK_CONTROL] = ctrl ? 0x80 : 0;
        s[VK_SHIFT] = shift ? 0x80 : 0;
        s[VK_MENU] = alt ? 0x80 : 0;
        SetKeyboardState(s);
    }
    ~KeyState() { SetKeyboardState(saved_); }

private:
    BYTE saved_[256];
};

}  // namespace vclcore_test
