// The rip window's bindings of the ripping library (ripping.dll) and of Dovrik (Dovrik.dll): one
// table of typed pointers each, filled from the program folder by full path. A library that is
// missing leaves its table empty, and every call through it then fails as an engine exception
// would. Tests bind the real libraries from their own folder.
#pragma once

#include <windows.h>

#include <string>
#include <type_traits>

#include "dovrik/Dovrik.h"
#include "outside/ripping/Ripping.h"
#include "vcl/SysUtils.h"

struct TRippingLibrary {
#define KESTRUNE_RIP_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
    RIPPING_EXPORTS(KESTRUNE_RIP_POINTER)
#undef KESTRUNE_RIP_POINTER
};

struct TDovrikLibrary {
#define KESTRUNE_DOVRIK_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
#define KESTRUNE_DOVRIK_CDECL_POINTER(ret, name, params) ret(__cdecl* name) params = nullptr;
    DOVRIK_EXPORTS(KESTRUNE_DOVRIK_POINTER)
    DOVRIK_CDECL_EXPORTS(KESTRUNE_DOVRIK_CDECL_POINTER)
#undef KESTRUNE_DOVRIK_POINTER
#undef KESTRUNE_DOVRIK_CDECL_POINTER
};

#define KESTRUNE_RIP_TYPECHECK(ret, name, params)                                          \
    static_assert(std::is_same<decltype(TRippingLibrary::name), decltype(&::name)>::value, \
                  "the ripping table's " #name " differs from the library's prototype");
RIPPING_EXPORTS(KESTRUNE_RIP_TYPECHECK)
#undef KESTRUNE_RIP_TYPECHECK
#define KESTRUNE_DOVRIK_TYPECHECK(ret, name, params)                                      \
    static_assert(std::is_same<decltype(TDovrikLibrary::name), decltype(&::name)>::value, \
                  "the Dovrik table's " #name " differs from the library's prototype");
DOVRIK_EXPORTS(KESTRUNE_DOVRIK_TYPECHECK)
DOVRIK_CDECL_EXPORTS(KESTRUNE_DOVRIK_TYPECHECK)
#undef KESTRUNE_DOVRIK_TYPECHECK

extern TRippingLibrary RippingLibrary;
extern TDovrikLibrary DovrikLibrary;

// Loads both libraries from the folder (once; later calls keep what is bound).
void BindRipEngines(const std::string& folder);
// Frees them and empties the tables.
void UnbindRipEngines();

// An engine call that failed with an exception of the engine, or that has no library behind it.
class ERipEngineError : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};

// Calls an export of the ripping library, or of Dovrik; the engine's exception sentinel and a missing
// export become ERipEngineError.
template <typename R, typename... P, typename... A>
R RipCall(R(WINAPI* fn)(P...), A... args) {
    if (!fn) throw ERipEngineError("ripping.dll is not available");
    R r = fn(args...);
    if constexpr (std::is_same<R, int32_t>::value) {
        if (r == RIPPING_ENGINE_EXCEPTION) {
            char text[256] = {};
            if (RippingLibrary.ASPIGetExceptionText) RippingLibrary.ASPIGetExceptionText(text, sizeof text);
            throw ERipEngineError(text);
        }
    }
    return r;
}

template <typename R, typename... P, typename... A>
R DovrikCall(R(WINAPI* fn)(P...), A... args) {
    if (!fn) throw ERipEngineError("Dovrik.dll is not available");
    R r = fn(args...);
    if constexpr (std::is_same<R, int32_t>::value) {
        if (r == DOVRIK_ENGINE_EXCEPTION) {
            char text[DOVRIK_EXCEPTION_TEXT_SIZE] = {};
            if (DovrikLibrary.GetExceptionString) DovrikLibrary.GetExceptionString(text);
            throw ERipEngineError(text);
        }
    }
    return r;
}
