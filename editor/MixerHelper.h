// The program's binding of the mixer helper Ospalin.dll: one table of typed function pointers, filled
// at start-up from the DLL in the program folder. Tests put a fake mixer here.
#pragma once

#include <windows.h>

#include <string>

#include "outside/ospalin/Ospalin.h"

struct TMixerHelper {
#define KESTRUNE_MIXER_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
    OSPALIN_EXPORTS(KESTRUNE_MIXER_POINTER)
#undef KESTRUNE_MIXER_POINTER
    bool Bound() const { return SetKWMixCallbackWindow != nullptr; }
};

// The mixer the program calls; empty (every pointer null) until BindMixerHelper has succeeded.
extern TMixerHelper MixerHelper;

constexpr const char* kMixerHelperFileName = "Ospalin.dll";

// Loads Ospalin.dll from the folder by full path and binds every export. An empty string on
// success, else the message to show; the table is then left empty.
std::string BindMixerHelper(const std::string& folder);
void UnbindMixerHelper();

// Puts a fake mixer into the table for a scope and restores the previous one afterwards.
class TMixerHelperOverride {
public:
    explicit TMixerHelperOverride(const TMixerHelper& fake) : saved_(MixerHelper) { MixerHelper = fake; }
    ~TMixerHelperOverride() { MixerHelper = saved_; }
    TMixerHelperOverride(const TMixerHelperOverride&) = delete;
    TMixerHelperOverride& operator=(const TMixerHelperOverride&) = delete;

private:
    TMixerHelper saved_;
};
