// What every in-process COM server of ours shares: reference counting, IDispatch without a type
// library, text exceptions through IErrorInfo, one static class factory, and per-user registration.
// Header-only: each server DLL gets its own module counter.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <olectl.h>

#include <atomic>
#include <string>

namespace comserver {

// Objects and server locks alive in this module (DllCanUnloadNow).
inline std::atomic<long> g_moduleRefs{0};

template <class I>
class Object : public I {
public:
    Object() { ++g_moduleRefs; }
    virtual ~Object() { --g_moduleRefs; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == OwnIid()) {
            *out = static_cast<I*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        long left = --refs_;
        if (left == 0) delete this;
        return ULONG(left);
    }
    // Called through the vtable only; no type library, so late binding finds nothing.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    virtual const IID& OwnIid() const = 0;

private:
    std::atomic<long> refs_{1};
};

// Sets the thread's error information to the (ANSI) text and returns DISP_E_EXCEPTION.
inline HRESULT ThrowText(const std::string& text, const IID& source) {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
        std::wstring wide(size_t(n > 0 ? n : 1), L'\0');
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], n);
        create->SetDescription(&wide[0]);
        create->SetGUID(source);
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    return DISP_E_EXCEPTION;
}

// The one factory of a server's class; create makes an object with one reference.
class ClassFactory : public IClassFactory {
public:
    explicit ClassFactory(IUnknown* (*create)()) : create_(create) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // A static factory: its references do not keep the module.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IUnknown* object = create_();
        if (!object) return E_OUTOFMEMORY;
        HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            ++g_moduleRefs;
        else
            --g_moduleRefs;
        return S_OK;
    }

private:
    IUnknown* (*create_)();
};

inline bool SetRegistryText(HKEY root, const std::string& key, const char* name, const std::string& value) {
    HKEY k;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS) return false;
    LONG r = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

// For the machine where the caller may write there, as regsvr32 run by an administrator does;
// otherwise for this user only (HKCU\Software\Classes, which Windows reads before the machine's).
// classKey is "Software\Classes\CLSID\{...}".
inline HRESULT RegisterServer(HMODULE module, const std::string& classKey, const char* description,
                              const char* threading) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return SELFREG_E_CLASS;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        if (SetRegistryText(root, classKey, nullptr, description) &&
            SetRegistryText(root, classKey + "\\InprocServer32", nullptr, path) &&
            SetRegistryText(root, classKey + "\\InprocServer32", "ThreadingModel", threading))
            return S_OK;
    }
    return SELFREG_E_CLASS;
}

inline HRESULT UnregisterServer(const char* classKey) {
    HRESULT result = S_OK;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        LONG r = RegDeleteTreeA(root, classKey);
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) result = SELFREG_E_CLASS;
    }
    return result;
}

}  // namespace comserver
