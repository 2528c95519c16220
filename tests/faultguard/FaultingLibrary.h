// The test library's entries, bound from the bin folder.
#pragma once

#include <windows.h>

#include <string>

// The entries are callable only when Complete() is true; otherwise one or more may be null.
struct TFaultingLibrary {
    void(WINAPI* WriteThroughNull)() = nullptr;
    int(WINAPI* DivideBy)(int) = nullptr;
    BOOL(WINAPI* NullIsWritable)() = nullptr;
    void(WINAPI* CallBack)(void (*)()) = nullptr;

    // From FaultingLibrary.dll in the folder (with its trailing backslash).
    explicit TFaultingLibrary(const std::string& folder) {
        HMODULE module = LoadLibraryA((folder + "FaultingLibrary.dll").c_str());
        // Leaves the entries null, which Complete() then reports.
        if (!module) return;
        Bind(module, "WriteThroughNull", WriteThroughNull);
        Bind(module, "DivideBy", DivideBy);
        Bind(module, "NullIsWritable", NullIsWritable);
        Bind(module, "CallBack", CallBack);
    }
    bool Complete() const { return WriteThroughNull && DivideBy && NullIsWritable && CallBack; }

private:
    template <typename T>
    static void Bind(HMODULE module, const char* name, T& entry) {
        // A name the library does not export gives null here. The module is not freed, so the
        // entries outlive this object.
        entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};
