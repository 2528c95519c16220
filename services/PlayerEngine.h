// The program's binding of the player and edit engine Corvash.dll: one table of typed function
// pointers, filled at start-up from the DLL in the program folder. Tests put a fake engine here.
#pragma once

#include <windows.h>

#include <string>
#include <type_traits>

#include "outside/corvash/Corvash.h"

struct TPlayerEngine {
#define KESTRUNE_ENGINE_POINTER(ret, name, params) ret(WINAPI* name) params = nullptr;
    CORVASH_EXPORTS(KESTRUNE_ENGINE_POINTER)
#undef KESTRUNE_ENGINE_POINTER
};

// Each pointer has exactly the type of the engine's own prototype.
#define KESTRUNE_ENGINE_TYPECHECK(ret, name, params)                                     \
    static_assert(std::is_same<decltype(TPlayerEngine::name), decltype(&::name)>::value, \
                  "the engine table's " #name " differs from the engine's prototype");
CORVASH_EXPORTS(KESTRUNE_ENGINE_TYPECHECK)
#undef KESTRUNE_ENGINE_TYPECHECK

// The engine the program calls. Every pointer is set once BindPlayerEngine has succeeded.
extern TPlayerEngine PlayerEngine;

constexpr const char* kPlayerEngineFileName = "Corvash.dll";

// Loads Corvash.dll from the folder (a full path, never the search path) and binds every export.
// Returns an empty string on success, else the message to show; the table is then left empty.
std::string BindPlayerEngine(const std::string& folder);
// Frees the engine loaded by BindPlayerEngine and empties the table.
void UnbindPlayerEngine();

// The folder of the running program, with a trailing backslash.
std::string ProgramFolder();
// A library of the program by its full path, never the search path; the altered search path lets it find
// its own helpers beside it. The system's critical-error boxes stay off for the load: a missing library
// only disables what needs it.
HMODULE LoadLibraryQuietly(const std::string& path);

// Puts a fake engine into the table for a scope and restores the previous one afterwards.
class TPlayerEngineOverride {
public:
    explicit TPlayerEngineOverride(const TPlayerEngine& fake) : saved_(PlayerEngine) { PlayerEngine = fake; }
    ~TPlayerEngineOverride() { PlayerEngine = saved_; }
    TPlayerEngineOverride(const TPlayerEngineOverride&) = delete;
    TPlayerEngineOverride& operator=(const TPlayerEngineOverride&) = delete;

private:
    TPlayerEngine saved_;
};
