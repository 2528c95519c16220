// What the conversion windows ask of the program around them: set by the program at start, empty in
// tests (the calls then do nothing, or fall back as stated).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

struct TConversionHost {
    // Opens a page of the maker's site given by its path or query.
    void (*OpenWebPage)(HWND owner, const std::string& url) = nullptr;
    // Opens the help file at its table of contents, then at the topic.
    void (*ShowHelpTopic)(HWND owner, DWORD topic) = nullptr;
    // The preferences' folder for temporary files (without it: the settings' folder).
    std::string (*TempFilesPath)() = nullptr;
    // Shows the program's modal progress window with the caption and Cancel until poll reports a state other
    // than running (1). poll(false, &state) gives the percent; poll(true, nullptr) asks the work to stop.
    void (*RunProgress)(const std::string& caption, const std::function<int32_t(bool cancel, int32_t* state)>& poll) =
        nullptr;
};

extern TConversionHost ConversionHost;
