// Library entry: the recorder's message thread is started here; nothing waits for it here.
#include "Recorder.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        halvex::StartRecorderThread(instance);
    }
    return TRUE;
}
