// The in-process server: class factory, unload check and per-user registration.
#include "Engine.h"

#include <new>

namespace cdengine {
namespace {

// Connects the engine to COM: DllMain keeps the module handle that registration needs, and
// DllGetClassObject passes requests for the one known class to a static factory, which makes
// engines through NewEngine.
HMODULE g_module = nullptr;
const char kClsidKey[] = "Software\\Classes\\CLSID\\{3663311B-6CAC-11D1-9296-444553540000}";

// The nothrow form gives null when memory runs out, so no exception starts here.
IUnknown* NewEngine() { return static_cast<ICdEngine*>(new (std::nothrow) Engine()); }
comserver::ClassFactory g_factory(NewEngine);

}  // namespace
}  // namespace cdengine

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        cdengine::g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_CdEngine) return CLASS_E_CLASSNOTAVAILABLE;
    return cdengine::g_factory.QueryInterface(iid, out);
}

// S_FALSE keeps the library loaded while g_moduleRefs is not zero.
HRESULT WINAPI DllCanUnloadNow() { return cdengine::g_moduleRefs == 0 ? S_OK : S_FALSE; }

HRESULT WINAPI DllRegisterServer() {
    return comserver::RegisterServer(cdengine::g_module, cdengine::kClsidKey, "Kestrune CD engine", "Both");
}

HRESULT WINAPI DllUnregisterServer() { return comserver::UnregisterServer(cdengine::kClsidKey); }

}  // extern "C"
