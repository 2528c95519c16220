// Binding of Ospalin.dll by full path and export name.
#include "editor/MixerHelper.h"

// Keeps one global table of DLL functions and the library handle that makes its pointers valid.
// Binding drops the former library first, then collects the exports in a local table that replaces
// the global one only when complete, so callers see a full table or an empty one.
TMixerHelper MixerHelper;

namespace {

HMODULE mixerModule = nullptr;

}  // namespace

std::string BindMixerHelper(const std::string& folder) {
    UnbindMixerHelper();
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += kMixerHelperFileName;
    // The flag makes Windows look for the DLL's own dependencies in its folder instead of the
    // program's.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return "The program can't start because " + std::string(kMixerHelperFileName) +
               " is missing or cannot be loaded (" + path + "). Please reinstall Kestrune.";
    TMixerHelper bound;
#define KESTRUNE_MIXER_BIND(ret, name, params)                                                             \
    bound.name = reinterpret_cast<decltype(bound.name)>(reinterpret_cast<void*>(GetProcAddress(module, #name))); \
    if (!bound.name) {                                                                                     \
        FreeLibrary(module);                                                                               \
        return "The procedure entry point " #name " could not be located in the dynamic link library " +  \
               std::string(kMixerHelperFileName) + ". Please reinstall Kestrune.";                        \
    }
    OSPALIN_EXPORTS(KESTRUNE_MIXER_BIND)
#undef KESTRUNE_MIXER_BIND
    mixerModule = module;
    MixerHelper = bound;
    return std::string();
}

void UnbindMixerHelper() {
    // The table is emptied before the library is freed, so no pointer into unloaded code stays
    // behind.
    MixerHelper = TMixerHelper();
    if (mixerModule) FreeLibrary(mixerModule);
    mixerModule = nullptr;
}
