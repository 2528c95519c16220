// The program's binding of the recording and mixer library Halvex.dll: one table of typed function
// pointers, filled at start-up from the DLL in the program folder. Tests bind the test build of the
// library (a simulated sound card) from its own folder.
#pragma once

#include <windows.h>

#include <string>

#include "halvex/Halvex.h"

struct THalvexLibrary {
#define KESTRUNE_HALVEX_POINTER(ret, name, params) halvex::P_##name name = nullptr;
    HALVEX_EXPORTS(KESTRUNE_HALVEX_POINTER)
#undef KESTRUNE_HALVEX_POINTER
    bool Bound() const { return AudioStartRecord != nullptr; }
};

// The library the program calls; empty (every pointer null) until BindHalvex has succeeded.
extern THalvexLibrary Halvex;

constexpr const char* kHalvexFileName = "Halvex.dll";

// Loads Halvex.dll from the folder by full path and binds every export. An empty string on success,
// else the message to show; the table is then left empty.
std::string BindHalvex(const std::string& folder);
void UnbindHalvex();
