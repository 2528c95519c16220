/*
 * Loads the two engine DLLs at run time and fills the global pointer tables whose entries go to
 * RipCall and DovrikCall. Each macro entry supplies both the field and the export name looked up
 * for it, so the two cannot drift apart. Either library can bind without the other.
 */
#include "cd/RipEngines.h"

TRippingLibrary RippingLibrary;
TDovrikLibrary DovrikLibrary;

namespace {

HMODULE rippingModule = nullptr;
HMODULE dovrikModule = nullptr;

template <typename T>
void BindExport(HMODULE module, const char* name, T& pointer) {
    // GetProcAddress gives null for an export the DLL lacks; RipCall and DovrikCall test for that.
    pointer = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

HMODULE LoadFromFolder(const std::string& folder, const char* file) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    // By full path: a library of the same name elsewhere on the search path is not ours.
    return LoadLibraryExA((path + file).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

void BindRipEngines(const std::string& folder) {
    if (!rippingModule && (rippingModule = LoadFromFolder(folder, "ripping.dll"))) {
#define KESTRUNE_RIP_BIND(ret, name, params) BindExport(rippingModule, #name, RippingLibrary.name);
        RIPPING_EXPORTS(KESTRUNE_RIP_BIND)
#undef KESTRUNE_RIP_BIND
    }
    if (!dovrikModule && (dovrikModule = LoadFromFolder(folder, "Dovrik.dll"))) {
#define KESTRUNE_DOVRIK_BIND(ret, name, params) BindExport(dovrikModule, #name, DovrikLibrary.name);
        DOVRIK_EXPORTS(KESTRUNE_DOVRIK_BIND)
        DOVRIK_CDECL_EXPORTS(KESTRUNE_DOVRIK_BIND)
#undef KESTRUNE_DOVRIK_BIND
    }
}

void UnbindRipEngines() {
    // The tables are emptied before the DLLs unload, so no pointer into freed code remains; null
    // handles let BindRipEngines load again.
    RippingLibrary = TRippingLibrary();
    DovrikLibrary = TDovrikLibrary();
    if (rippingModule) FreeLibrary(rippingModule);
    if (dovrikModule) FreeLibrary(dovrikModule);
    rippingModule = dovrikModule = nullptr;
}
