// Reference counting, IDispatch without a type library, and the engine's text exceptions.
#pragma once

#include "CdEngine.h"

#include <atomic>

namespace cdengine {

// Objects and server locks alive in this module (DllCanUnloadNow).
extern std::atomic<long> g_moduleRefs;

// Sets the thread's error information to text and returns DISP_E_EXCEPTION.
HRESULT Throw(const char* text);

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

#define CDENGINE_UNUSED(n) \
    HRESULT STDMETHODCALLTYPE Reserved##n() override { return E_NOTIMPL; }

}  // namespace cdengine
