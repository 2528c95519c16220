// ScriptUi.dll: the user-interface library of the scriptable test plug-in. What GetEffectInfo reports
// comes from the environment, so a test can make it report a hostile engine name or a broken answer.
#include <windows.h>

#include <cstring>
#include <string>

#include "EffectPlugin.h"

EFFECT_UI_EXPORTS(EFFECT_DECLARE_EXPORT)

namespace {
std::string Setting(const char* name, const char* fallback) {
    char value[512];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : fallback;
}
}  // namespace

extern "C" int32_t WINAPI GetEffectInfo(char* name, char* description, char* icon, char* engine, int32_t* size) {
    const std::string mode = Setting("SCRIPT_EFFECT_INFO", "");
    if (mode == "fail") return kEffectInfoException;
    lstrcpynA(name, Setting("SCRIPT_EFFECT_NAME", "Script Effect").c_str(), kEffectTextBytes);
    lstrcpynA(description, "Scripted test effect", kEffectTextBytes);
    lstrcpynA(icon, mode == "no-icon" ? "" : "SCRIPT.ICO", kEffectTextBytes);
    lstrcpynA(engine, Setting("SCRIPT_EFFECT_ENGINE", "KWSCRIPT32.DLL").c_str(), kEffectTextBytes);
    *size = mode == "no-block" ? 0 : 256;
    // A library that fills a buffer to its end without a terminating zero.
    if (mode == "unterminated") std::memset(description, 'D', kEffectTextBytes);
    return 0;
}

namespace {

void WriteThroughNull() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

INT_PTR CALLBACK FaultingDialog(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) WriteThroughNull();
    return FALSE;
}

}  // namespace

// SCRIPT_EFFECT_DIALOG: the code to answer, or "fault" (a write through a null pointer in the call) or
// "fault-in-dialog" (the same in a modal dialog over the owner, as it opens).
extern "C" int32_t WINAPI ShowEffectDialog(HWND owner, HWND, const char*, WAVEFORMATEX, void*) {
    const std::string answer = Setting("SCRIPT_EFFECT_DIALOG", "0");
    if (answer == "fault") WriteThroughNull();
    if (answer == "fault-in-dialog") {
#pragma pack(push, 2)
        struct alignas(4) {
            DLGTEMPLATE dialog;
            WORD menu, windowClass, title;
        } layout = {};
#pragma pack(pop)
        layout.dialog.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME;
        layout.dialog.cx = 120;
        layout.dialog.cy = 60;
        DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &layout.dialog, owner, FaultingDialog, 0);
        return 2;
    }
    return static_cast<int32_t>(std::stoi(answer));
}
