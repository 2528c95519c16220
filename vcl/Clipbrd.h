// The system clipboard, for text.
#pragma once

#include <windows.h>

#include <string>

#include "vcl/SysUtils.h"

namespace vcl {

class TClipboard {
public:
    TClipboard() = default;
    ~TClipboard();
    TClipboard(const TClipboard&) = delete;
    TClipboard& operator=(const TClipboard&) = delete;

    // CF_TEXT contents; empty when the clipboard holds no text. Raises when it cannot be opened.
    std::string AsText();
    void SetAsText(const std::string& text);
    bool HasFormat(UINT format) const;
    void Clear();

private:
    class Session;
    HWND OwnerWindow();
    HWND owner_ = nullptr;
};

// The one clipboard object of the program.
TClipboard& Clipboard();

}  // namespace vcl
