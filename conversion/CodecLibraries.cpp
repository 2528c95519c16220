// Binding of the codec libraries by full path and export name.
#include "conversion/CodecLibraries.h"

#include <string>

#include "services/PlayerEngine.h"

namespace {

// The library from the program folder (Pavrinth finds its lame_enc.dll beside it).
HMODULE LoadFromProgramFolder(const char* file) { return LoadLibraryQuietly(ProgramFolder() + file); }

template <typename T>
bool BindExport(HMODULE module, const char* name, T& pointer) {
    pointer = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return pointer != nullptr;
}

#define KESTRUNE_BIND(ret, name, params) ok = BindExport(module, #name, table.name) && ok;

template <typename T, typename Bind>
T Load(const char* file, Bind bind) {
    T table;
    HMODULE module = LoadFromProgramFolder(file);
    if (!module) return table;
    bool ok = true;
    bind(module, table, ok);
    if (ok) return table;  // the module stays loaded for the program's life
    FreeLibrary(module);
    return T();
}

// The table, or an empty one once a call into the library faulted: the library is not called again.
template <typename T>
T& Usable(T& table) {
    static T none;
    return table.Fault.Faulted() ? none : table;
}

}  // namespace

TNestovarLibrary& NestovarLibrary() {
    static TNestovarLibrary table = Load<TNestovarLibrary>("Nestovar.dll", [](HMODULE module, TNestovarLibrary& table, bool& ok) {
        NESTOVAR_EXPORTS(KESTRUNE_BIND)
    });
    return Usable(table);
}

TQuendryLibrary& QuendryLibrary() {
    static TQuendryLibrary table = Load<TQuendryLibrary>("Quendry.dll", [](HMODULE module, TQuendryLibrary& table, bool& ok) {
        QUENDRY_EXPORTS(KESTRUNE_BIND)
        QUENDRY_CDECL_EXPORTS(KESTRUNE_BIND)
    });
    return table;
}

TPavrinthLibrary& PavrinthLibrary() {
    static TPavrinthLibrary table = Load<TPavrinthLibrary>("Pavrinth.dll", [](HMODULE module, TPavrinthLibrary& table, bool& ok) {
        PAVRINTH_EXPORTS(KESTRUNE_BIND)
    });
    return Usable(table);
}

TKelsprinLibrary& KelsprinLibrary() {
    static TKelsprinLibrary table = Load<TKelsprinLibrary>("Kelsprin.dll", [](HMODULE module, TKelsprinLibrary& table, bool& ok) {
        KELSPRIN_EXPORTS(KESTRUNE_BIND)
    });
    return Usable(table);
}
