// The in-process server: class factory, unload check and per-user registration.
#include "Engine.h"

#include <olectl.h>

#include <string>

namespace cdengine {

std::atomic<long> g_moduleRefs{0};

namespace {

HMODULE g_module = nullptr;
const char kClsidKey[] = "Software\\Classes\\CLSID\\{3663311B-6CAC-11D1-9296-444553540000}";

class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory: its references do not keep the module.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Engine* engine = new (std::nothrow) Engine();
        if (!engine) return E_OUTOFMEMORY;
        HRESULT hr = engine->QueryInterface(iid, out);
        engine->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            ++g_moduleRefs;
        else
            --g_moduleRefs;
        return S_OK;
    }
};

Factory g_factory;

bool SetValue(HKEY root, const std::string& key, const char* name, const std::string& value) {
    HKEY k;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS) return false;
    LONG r = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

}  // namespace

HRESULT Throw(const char* text) {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        std::wstring wide(size_t(n > 0 ? n : 1), L'\0');
        MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
        create->SetDescription(&wide[0]);
        create->SetGUID(IID_ICdEngine);
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    return DISP_E_EXCEPTION;
}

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

HRESULT WINAPI DllCanUnloadNow() { return cdengine::g_moduleRefs == 0 ? S_OK : S_FALSE; }

// For the machine where the caller may write there, as regsvr32 run by an administrator does;
// otherwise for this user only (HKCU\Software\Classes, which Windows reads before the machine's).
HRESULT WINAPI DllRegisterServer() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(cdengine::g_module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return SELFREG_E_CLASS;
    std::string key = cdengine::kClsidKey;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        if (cdengine::SetValue(root, key, nullptr, "Kestrune CD engine") &&
            cdengine::SetValue(root, key + "\\InprocServer32", nullptr, path) &&
            cdengine::SetValue(root, key + "\\InprocServer32", "ThreadingModel", "Both"))
            return S_OK;
    }
    return SELFREG_E_CLASS;
}

HRESULT WINAPI DllUnregisterServer() {
    HRESULT result = S_OK;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        LONG r = RegDeleteTreeA(root, cdengine::kClsidKey);
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) result = SELFREG_E_CLASS;
    }
    return result;
}

}  // extern "C"
