// Binding of Halvex.dll by full path and export name.
#include "cd/HalvexLink.h"

// Loads Halvex.dll at run time and publishes its exports through the global table, all or nothing.
// BindHalvex fills a local table and copies it to the global one only after each export was found,
// while halvexModule keeps the handle that UnbindHalvex frees. Callers therefore see either a full
// table or null pointers.
THalvexLibrary Halvex;

namespace {

HMODULE halvexModule = nullptr;

}  // namespace

std::string BindHalvex(const std::string& folder) {
    // The old library goes first, so a failed rebind leaves the table empty.
    UnbindHalvex();
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += kHalvexFileName;
    // The full path keeps a Halvex.dll elsewhere on the search path from being picked up.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return "The program can't start because " + std::string(kHalvexFileName) + " is missing or cannot be loaded (" +
               path + "). Please reinstall Kestrune.";
    THalvexLibrary bound;
#define KESTRUNE_HALVEX_BIND(ret, name, params)                                                              \
    bound.name = reinterpret_cast<decltype(bound.name)>(reinterpret_cast<void*>(GetProcAddress(module, #name))); \
    if (!bound.name) {                                                                                       \
        FreeLibrary(module);                                                                                 \
        return "The procedure entry point " #name " could not be located in the dynamic link library " +    \
               std::string(kHalvexFileName) + ". Please reinstall Kestrune.";                               \
    }
    HALVEX_EXPORTS(KESTRUNE_HALVEX_BIND)
#undef KESTRUNE_HALVEX_BIND
    halvexModule = module;
    Halvex = bound;
    return std::string();
}

void UnbindHalvex() {
    // The pointers are cleared before the DLL is freed, so none is left aiming at unloaded code.
    Halvex = THalvexLibrary();
    if (halvexModule) FreeLibrary(halvexModule);
    halvexModule = nullptr;
}
