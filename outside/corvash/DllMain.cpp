// Library entry: the engine clipboard belongs to the process and goes with it.
#include "Engine.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    if (reason == DLL_PROCESS_DETACH) corvash::DeleteClipboard();
    return TRUE;
}
