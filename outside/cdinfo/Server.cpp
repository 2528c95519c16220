// The in-process server: class factory, unload check and per-user registration.
#include "Control.h"

namespace cdinfo {
namespace {

HMODULE g_module = nullptr;
const char kClsidKey[] = "Software\\Classes\\CLSID\\{F4BAFF02-F907-11D2-8F8F-00C04F4C3B9F}";

IUnknown* MakeControl() { return NewControl(); }
comserver::ClassFactory g_factory(MakeControl);

}  // namespace
}  // namespace cdinfo

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        cdinfo::g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_CddbControl) return CLASS_E_CLASSNOTAVAILABLE;
    return cdinfo::g_factory.QueryInterface(iid, out);
}

HRESULT WINAPI DllCanUnloadNow() { return cdinfo::g_moduleRefs == 0 ? S_OK : S_FALSE; }

// The control serves the window thread that made it.
HRESULT WINAPI DllRegisterServer() {
    return comserver::RegisterServer(cdinfo::g_module, cdinfo::kClsidKey, "Kestrune CD information control", "Apartment");
}

HRESULT WINAPI DllUnregisterServer() { return comserver::UnregisterServer(cdinfo::kClsidKey); }

}  // extern "C"
