// A stand-in MP3 decoder for the burn tests: its "MP3" files hold raw 16-bit stereo samples,
// which it writes out as a WAVE file in twenty paced steps, so progress and stop can be watched.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {
std::atomic<int16_t> g_percent{0};
std::atomic<bool> g_stop{false};

// A test may hold a status call inside the decoder: with DOVRIK_TEST_HOLD naming events
// "<name>.entered" and "<name>.release", GetStatus sets the first and waits for the second. Should
// the library be unloaded meanwhile, DOVRIK_TEST_UNLOADED says so, and the held call is let go
// before the code goes away.
std::atomic<int> g_inside{0};

HANDLE OpenHoldEvent(const char* suffix) {
    char name[200] = {};
    DWORD n = GetEnvironmentVariableA("DOVRIK_TEST_HOLD", name, sizeof name);
    if (n == 0 || n >= sizeof name) return nullptr;
    return OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, (std::string(name) + suffix).c_str());
}

void HoldIfAsked() {
    HANDLE entered = OpenHoldEvent(".entered"), release = OpenHoldEvent(".release");
    if (entered && release) {
        ++g_inside;
        SetEvent(entered);
        WaitForSingleObject(release, 20000);
        --g_inside;
    }
    if (entered) CloseHandle(entered);
    if (release) CloseHandle(release);
}
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && !reserved && g_inside > 0) {
        SetEnvironmentVariableA("DOVRIK_TEST_UNLOADED", "a status call was inside the decoder");
        if (HANDLE release = OpenHoldEvent(".release")) {
            SetEvent(release);
            CloseHandle(release);
        }
        while (g_inside > 0) Sleep(1);
        Sleep(50);  // for the call's last instructions
    }
    return TRUE;
}

extern "C" {

int16_t WINAPI ConvertMP3FileIntoWave(const char* source, const char* target) {
    g_stop = false;
    g_percent = 0;
    std::ifstream in(source, std::ios::binary);
    if (!in) return 401;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int step = 1; step <= 20; ++step) {
        Sleep(10);
        if (g_stop) return 431;
        g_percent = int16_t(step * 5);
    }
    uint32_t size = uint32_t(data.size()), riff = size + 36;
    const uint8_t fmt[] = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write("RIFF", 4).write(reinterpret_cast<const char*>(&riff), 4).write("WAVE", 4);
    out.write(reinterpret_cast<const char*>(fmt), sizeof fmt).write("data", 4);
    out.write(reinterpret_cast<const char*>(&size), 4).write(data.data(), std::streamsize(data.size()));
    return out ? 0 : 402;
}

int16_t WINAPI GetStatus() {
    HoldIfAsked();
    return g_percent;
}
void WINAPI StopConversion() { g_stop = true; }
int32_t WINAPI IsConversionPossible(const char* path) { return 1; }
int32_t WINAPI GetLengthOfMp3File(const char* path) { return 0; }

}  // extern "C"
