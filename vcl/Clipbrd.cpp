// TClipboard over OpenClipboard and CF_TEXT.
#include "vcl/Clipbrd.h"

#include <cstring>

namespace vcl {

// Keeps the clipboard open for one operation. Another program may hold it for a moment, so
// opening is retried briefly before giving up.
class TClipboard::Session {
public:
    explicit Session(HWND owner) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (OpenClipboard(owner)) return;
            Sleep(10);
        }
        throw Exception("Cannot open clipboard");
    }
    ~Session() { CloseClipboard(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

TClipboard::~TClipboard() {
    if (owner_) DestroyWindow(owner_);
}

// EmptyClipboard with no window makes SetClipboardData fail, so the clipboard gets an owner.
HWND TClipboard::OwnerWindow() {
    if (!owner_) owner_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    return owner_;
}

std::string TClipboard::AsText() {
    Session session(OwnerWindow());
    HANDLE data = GetClipboardData(CF_TEXT);
    if (!data) return std::string();
    const char* p = static_cast<const char*>(GlobalLock(data));
    if (!p) return std::string();
    // The block's size bounds the text even when another program left out the NUL.
    size_t size = GlobalSize(data);
    std::string text(p, strnlen(p, size));
    GlobalUnlock(data);
    return text;
}

void TClipboard::SetAsText(const std::string& text) {
    Session session(OwnerWindow());
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) throw Exception("Out of memory while setting clipboard text");
    char* p = static_cast<char*>(GlobalLock(block));
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (!SetClipboardData(CF_TEXT, block)) {
        GlobalFree(block);
        throw Exception("Cannot set clipboard text");
    }
}

bool TClipboard::HasFormat(UINT format) const { return IsClipboardFormatAvailable(format) != 0; }

void TClipboard::Clear() {
    Session session(OwnerWindow());
    EmptyClipboard();
}

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}

}  // namespace vcl
