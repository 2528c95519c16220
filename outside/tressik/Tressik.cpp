// The update component: its task is to note which version of it ran, where the program's support
// tools look.
#include "Tressik.h"

#include <cstdint>
#include <cstring>

#include "TressikVersion.h"

extern "C" void WINAPI PerformTask(HWND, int32_t) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kTressikStateKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const char* version = TRESSIK_FILE_VERSION_TEXT;
    RegSetValueExA(key, kTressikLastTaskValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>(std::strlen(version) + 1));
    RegCloseKey(key);
}
