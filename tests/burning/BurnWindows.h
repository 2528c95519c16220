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

inline int ListRows(HWND window) { return testsupport::ListViewRows(window); }

inline std::string ListCell(HWND window, int row, int column) { return testsupport::ListViewCell(window, row, column); }

}  // namespace burn_test
