// Stands for the outside program SkarraVont in the tests: records the command line it was started with
// in "SkarraVont.log" beside itself, and ends.
#include <windows.h>

#include <fstream>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    std::string log(path, n);
    log = log.substr(0, log.find_last_of('\\') + 1) + "SkarraVont.log";
    std::ofstream(log, std::ios::binary | std::ios::app) << GetCommandLineA() << "\r\n";
    return 0;
}
