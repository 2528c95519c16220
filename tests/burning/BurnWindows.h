// What a test driving a real Kestrune.exe's burn window reads of its windows (the keys are
// the test support library's).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "TestSupport.h"

namespace burn_test {

// The program's settings a burn through Kestrune.exe starts from, put back afterwards: no update
// check, ripped files kept, the given temp-files folder, no track padding, the fastest speed.
struct BurnSettings {
    explicit BurnSettings(const std::string& tempPath) {
        settings.SetDword("Check For Update", 0);
        settings.SetDword("Delete Ripped Files", 0);
        settings.SetString("Temp Path", tempPath);
        configuration.SetString("Prevent Clipping", "0");
        burnSetting.SetString("BURNSPEED", "Maximum");
    }
    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    testsupport::RegistryKeySnapshot configuration{"Software\\Arvane Audio\\Kestrune\\Configuration"};
    testsupport::RegistryKeySnapshot burnSetting{"Software\\Arvane Audio\\Kestrune\\Burn Setting"};
};

// Kestrune.exe runs on a system of the Windows 2000 class, without the Windows-path burning library.
struct OlderSystem {
    OlderSystem() { key.SetString("Version", "win2k"); }
    testsupport::RegistryKeySnapshot key{"Software\\Wine\\AppDefaults\\Kestrune.exe"};
};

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

// The text of a cell of the window's list view (column 0 is the row's caption), read from the
// program's own memory as a list view's text is read across processes; empty when it cannot be read.
inline std::string ListCell(HWND window, int row, int column) {
    HWND list = FindWindowExA(window, nullptr, WC_LISTVIEWA, nullptr);
    HANDLE process = list ? OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                                        testsupport::ProcessOf(list))
                          : nullptr;
    if (!process) return std::string();
    constexpr int kText = 512;
    std::string text;
    if (auto* remote = static_cast<char*>(
            VirtualAllocEx(process, nullptr, sizeof(LVITEMA) + kText, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = remote + sizeof(LVITEMA);
        item.cchTextMax = kText;
        char buffer[kText] = {};
        DWORD_PTR length = 0;
        if (WriteProcessMemory(process, remote, &item, sizeof item, nullptr) &&
            SendMessageTimeoutA(list, LVM_GETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG,
                                2000, &length) &&
            ReadProcessMemory(process, remote + sizeof(LVITEMA), buffer, kText - 1, nullptr))
            text = buffer;
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

}  // namespace burn_test
