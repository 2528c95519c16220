// Library entry: the engine clipboard and the decoded file of an MP3 set belong to the process and go with it.
#include "Engine.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    if (reason == DLL_PROCESS_DETACH) {
        corvash::DeleteClipboard();
        corvash::DeleteSetFile();
    }
    return TRUE;
}
