// The codec libraries of the conversions, each bound once from the program folder by its full path
// (never through the search path, so a DLL of the same name in the current folder is never run).
// A library that is missing or lacks one of its entries leaves its whole table empty, and the
// callers treat it as absent. A library that faulted in a guarded call is marked in its table and
// counts as absent from then on. Tests put tables of their own in place.
#pragma once

#include <windows.h>

#include <type_traits>

#include "outside/kelsprin/Kelsprin.h"
#include "outside/nestovar/Nestovar.h"
#include "outside/pavrinth/Pavrinth.h"
#include "outside/quendry/Quendry.h"
#include "services/FaultGuard.h"

#define KESTRUNE_CODEC_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
#define KESTRUNE_CODEC_CDECL_POINTER(ret, name, params) ret(__cdecl* name) params = nullptr;

struct TNestovarLibrary {
    NESTOVAR_EXPORTS(KESTRUNE_CODEC_POINTER)
    TFaultMark Fault;
};
struct TQuendryLibrary {
    QUENDRY_EXPORTS(KESTRUNE_CODEC_POINTER)
    QUENDRY_CDECL_EXPORTS(KESTRUNE_CODEC_CDECL_POINTER)
};
struct TPavrinthLibrary {
    PAVRINTH_EXPORTS(KESTRUNE_CODEC_POINTER)
    TFaultMark Fault;
};
struct TKelsprinLibrary {
    KELSPRIN_EXPORTS(KESTRUNE_CODEC_POINTER)
    TFaultMark Fault;
};

#undef KESTRUNE_CODEC_POINTER
#undef KESTRUNE_CODEC_CDECL_POINTER

// Each pointer has exactly the type of the library's own prototype.
#define KESTRUNE_CODEC_TYPECHECK(table, ret, name, params)                          \
    static_assert(std::is_same<decltype(table::name), decltype(&::name)>::value, \
                  #table "'s " #name " differs from the library's prototype");
#define KESTRUNE_NESTOVAR_CHECK(ret, name, params) KESTRUNE_CODEC_TYPECHECK(TNestovarLibrary, ret, name, params)
#define KESTRUNE_QUENDRY_CHECK(ret, name, params) KESTRUNE_CODEC_TYPECHECK(TQuendryLibrary, ret, name, params)
#define KESTRUNE_PAVRINTH_CHECK(ret, name, params) KESTRUNE_CODEC_TYPECHECK(TPavrinthLibrary, ret, name, params)
#define KESTRUNE_KELSPRIN_CHECK(ret, name, params) KESTRUNE_CODEC_TYPECHECK(TKelsprinLibrary, ret, name, params)
NESTOVAR_EXPORTS(KESTRUNE_NESTOVAR_CHECK)
QUENDRY_EXPORTS(KESTRUNE_QUENDRY_CHECK)
QUENDRY_CDECL_EXPORTS(KESTRUNE_QUENDRY_CHECK)
PAVRINTH_EXPORTS(KESTRUNE_PAVRINTH_CHECK)
KELSPRIN_EXPORTS(KESTRUNE_KELSPRIN_CHECK)
#undef KESTRUNE_NESTOVAR_CHECK
#undef KESTRUNE_QUENDRY_CHECK
#undef KESTRUNE_PAVRINTH_CHECK
#undef KESTRUNE_KELSPRIN_CHECK
#undef KESTRUNE_CODEC_TYPECHECK

// The tables, bound on first use and kept until the program ends; an empty one once the library faulted.
TNestovarLibrary& NestovarLibrary();
TQuendryLibrary& QuendryLibrary();
TPavrinthLibrary& PavrinthLibrary();
TKelsprinLibrary& KelsprinLibrary();

// Puts another table in place for a scope (tests).
template <typename T>
class TCodecLibraryOverride {
public:
    TCodecLibraryOverride(T& slot, const T& replacement) : slot_(slot), saved_(slot) { slot_ = replacement; }
    ~TCodecLibraryOverride() { slot_ = saved_; }
    TCodecLibraryOverride(const TCodecLibraryOverride&) = delete;
    TCodecLibraryOverride& operator=(const TCodecLibraryOverride&) = delete;

private:
    T& slot_;
    T saved_;
};
