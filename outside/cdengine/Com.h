// Reference counting, IDispatch without a type library, and the engine's text exceptions.
#pragma once

#include "CdEngine.h"

#include "InprocServer.h"

namespace cdengine {

using comserver::g_moduleRefs;
using comserver::Object;

// Sets the thread's error information to text and returns DISP_E_EXCEPTION.
inline HRESULT Throw(const char* text) { return comserver::ThrowText(text, IID_ICdEngine); }

#define CDENGINE_UNUSED(n) \
    HRESULT STDMETHODCALLTYPE Reserved##n() override { return E_NOTIMPL; }

}  // namespace cdengine
