// The burning engines a test sets up or out of the way in the prefix: the outside burning program
// installed and registered, and the CD engine's registration put aside.
#pragma once

#include <windows.h>

#include <string>

#include "TestSupport.h"

namespace burn_test {

inline constexpr const char* kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Lobbarn.exe";

// Lobbarn and the library it burns through, installed into a folder whose name has a blank and
// registered as its installer would.
class LobbarnInstall {
public:
    explicit LobbarnInstall(const testsupport::TempFolder& folder) {
        const std::string dir = folder.Path() + "Burning Tools\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        program = dir + "Lobbarn.exe";
        CopyFileA((testsupport::BinFolder() + "Lobbarn.exe").c_str(), program.c_str(), FALSE);
        CopyFileA((testsupport::BinFolder() + "Frellix.dll").c_str(), (dir + "Frellix.dll").c_str(), FALSE);
        // A program at the path cut at the blank would be started by an unquoted command line.
        CopyFileA((testsupport::BinFolder() + "Lobbarn.exe").c_str(), (folder.Path() + "Burning.exe").c_str(), FALSE);
        RegSetValueA(HKEY_LOCAL_MACHINE, kAppPaths, REG_SZ, program.c_str(), DWORD(program.size()));
    }
    ~LobbarnInstall() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPaths); }
    std::string program;
};

// The CD engine, as another test may have registered it for this user or the machine, out of the
// way meanwhile.
class NoCdEngine {
public:
    NoCdEngine() {
        for (Saved& s : saved_) {
            char value[MAX_PATH * 2] = {};
            DWORD size = sizeof value;
            s.present = RegGetValueA(s.root, kServer, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS;
            s.value = value;
            if (s.present) RegDeleteKeyValueA(s.root, kServer, nullptr);
        }
    }
    ~NoCdEngine() {
        for (const Saved& s : saved_)
            if (s.present) RegSetKeyValueA(s.root, kServer, nullptr, REG_SZ, s.value.c_str(), DWORD(s.value.size() + 1));
    }

private:
    static constexpr const char* kServer = "Software\\Classes\\CLSID\\{3663311B-6CAC-11D1-9296-444553540000}\\InprocServer32";
    struct Saved {
        HKEY root;
        bool present = false;
        std::string value;
    } saved_[2] = {{HKEY_CURRENT_USER}, {HKEY_LOCAL_MACHINE}};
};

}  // namespace burn_test
