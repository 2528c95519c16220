// Binding of Corvash.dll by full path and export name.
#include "services/PlayerEngine.h"

// Its pointers are null until BindPlayerEngine succeeds, so nothing may call through it before
// then.
TPlayerEngine PlayerEngine;

namespace {

// Kept so that UnbindPlayerEngine can free the DLL; null while none is bound.
HMODULE engineModule = nullptr;

template <typename T>
bool BindExport(HMODULE module, const char* name, T& pointer) {
    // The cast checks nothing at run time; the pointer's type rests on the header's comparison
    // with the engine's prototypes.
    pointer = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return pointer != nullptr;
}

}  // namespace

// Cuts after the last separator, which stays; empty when the system gives no path.
std::string ProgramFolder() {
    char path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, n);
    size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

HMODULE LoadLibraryQuietly(const std::string& path) {
    // The error mode belongs to the whole process, so the previous one is put back right after the
    // load, whether or not it worked.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(previous);
    return module;
}

std::string BindPlayerEngine(const std::string& folder) {
    UnbindPlayerEngine();
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += kPlayerEngineFileName;
    // The full path keeps a Corvash.dll elsewhere on the search path from being picked up.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return "The program can't start because " + std::string(kPlayerEngineFileName) +
               " is missing or cannot be loaded (" + path + "). Please reinstall Kestrune.";
    // Filled locally and copied to PlayerEngine only once every export is found, so a failed bind
    // never leaves a half-filled table.
    TPlayerEngine bound;
// Expanded once per export. Its return leaves BindPlayerEngine, so it frees the module itself:
// engineModule does not hold it yet.
#define KESTRUNE_ENGINE_BIND(ret, name, params)                                                           \
    if (!BindExport(module, #name, bound.name)) {                                                         \
        FreeLibrary(module);                                                                              \
        return "The procedure entry point " #name " could not be located in the dynamic link library " + \
               std::string(kPlayerEngineFileName) + ". Please reinstall Kestrune.";                      \
    }
    CORVASH_EXPORTS(KESTRUNE_ENGINE_BIND)
#undef KESTRUNE_ENGINE_BIND
    engineModule = module;
    PlayerEngine = bound;
    return std::string();
}

void UnbindPlayerEngine() {
    // Emptied before the DLL goes, so the table never points into unloaded code. A second call
    // does nothing more.
    PlayerEngine = TPlayerEngine();
    if (engineModule) FreeLibrary(engineModule);
    engineModule = nullptr;
}
