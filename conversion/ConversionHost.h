// What the conversion windows ask of the program around them: set by the program at start, empty in
// tests (the calls then do nothing, or fall back as stated).
#pragma once

#include <windows.h>

#include <string>

struct TConversionHost {
    // Opens a page of the maker's site given by its path or query.
    void (*OpenWebPage)(HWND owner, const std::string& url) = nullptr;
    // Opens the help file at its table of contents, then at the topic.
    void (*ShowHelpTopic)(HWND owner, DWORD topic) = nullptr;
    // The preferences' folder for temporary files (without it: the settings' folder).
    std::string (*TempFilesPath)() = nullptr;
};

extern TConversionHost ConversionHost;
