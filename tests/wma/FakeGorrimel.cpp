// A WMA decoder for the tests of the import window: it ends as the test tells it to, with no file.
#include <windows.h>

#include <cstdint>

namespace {
volatile int32_t mode = 0;
}

extern "C" {

// 0: reports done; 1: returns still reporting "running"; 2: runs until cancelled, then reports that;
// 3: reports done with the "too large" result.
void WINAPI FakeSetMode(int32_t m) { mode = m; }

int32_t WINAPI ConvertWmaFileIntoWave(const char*, const char*, int32_t* cancel, int32_t* percent, int32_t* status) {
    switch (mode) {
        case 1:
            return 22;
        case 2:
            for (int32_t p = 0; *static_cast<volatile int32_t*>(cancel) != 1; p = (p + 1) % 100) {
                *static_cast<volatile int32_t*>(percent) = p;
                Sleep(5);
            }
            *status = 3;
            return 26;
        case 3:
            *percent = 100;
            *status = 0;
            return 11;
        default:
            *percent = 100;
            *status = 0;
            return 0;
    }
}

int32_t WINAPI GetFileInfo(void*) { return 0; }
int32_t WINAPI StartPlayBack(void**, uint32_t, const char*, int64_t, int64_t) { return 1; }
int32_t WINAPI StopPlayBack(void*) { return 0; }

}  // extern "C"
