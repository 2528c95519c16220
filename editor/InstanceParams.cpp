// The single-instance protocol: parameter blocks, the first instance's windows, the hand-over.
#include "editor/InstanceParams.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "services/ErrorMessages.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

namespace {

// Lets a second start of the program pass its command line to the first one. CommandLineParams
// reads the parameters once and makes file names absolute, FillInstanceParamsFrom packs them into
// a fixed-size block, and SendParamsToFirstInstance finds the main window and sends the block with
// WM_COPYDATA. On the receiving side CheckInstanceParams has to accept a block before its slots
// are read. Names too long for a slot come back as a list and end in a message.
constexpr const char* kNoSplash = "/NoSplash";
constexpr const char* kBurnSwitch = "/Burn";
constexpr const char* kUnsavedSwitch = "/Unsaved";
constexpr TStringId kBusyMessageId{434};

bool ContainsText(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string WindowClassName(HWND window) {
    char buffer[256] = {};
    int n = GetClassNameA(window, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string WindowTitle(HWND window) {
    char buffer[512] = {};
    int n = GetWindowTextA(window, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

struct WindowSearch {
    const std::vector<std::string>* classNames;
    bool visibleOnly;
    HWND found;
};

// EnumWindows calls this for each top-level window: TRUE asks for the next one, FALSE ends the
// search at the first match. The class is compared without regard to case, the title with it.
BOOL CALLBACK MatchInstanceWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    if (search->visibleOnly && !IsWindowVisible(window)) return TRUE;
    std::string className = WindowClassName(window);
    bool classMatches = std::any_of(search->classNames->begin(), search->classNames->end(),
                                    [&](const std::string& c) { return lstrcmpiA(c.c_str(), className.c_str()) == 0; });
    if (!classMatches || !ContainsText(WindowTitle(window), kProductTitle)) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

TInstanceParamsPtr NewInstanceParams() {
    auto* block = new (std::nothrow) TInstanceParams;
    if (block) std::memset(block, 0, sizeof *block);
    return TInstanceParamsPtr(block);
}

std::vector<std::string> FillInstanceParamsFrom(TInstanceParams& block, const std::vector<std::string>& params) {
    std::vector<std::string> tooLong;
    size_t considered = std::min<size_t>(params.size(), kInstanceParamSlots);
    uint32_t used = 0;
    for (size_t i = 0; i < considered; ++i) {
        if (params[i] == kNoSplash) continue;
        // Cut short, it would name another file, or none.
        if (params[i].size() > kInstanceParamMaxLength) {
            tooLong.push_back(params[i]);
            continue;
        }
        // Slots are filled by used, not by i, so a dropped parameter leaves no gap: for /NoSplash
        // and a.wav the file lands in slot 0 and Count becomes 1. The longest parameter let in,
        // 259 characters, leaves the last of the 260 bytes for the zero.
        std::memcpy(block.Slots[used], params[i].data(), params[i].size());
        block.Slots[used][params[i].size()] = '\0';
        ++used;
    }
    block.Count = used;
    return tooLong;
}

std::vector<std::string> FillInstanceParams(TInstanceParams& block) {
    return FillInstanceParamsFrom(block, CommandLineParams());
}

// A name of 100 characters with its last backslash at index 50 is cut after it, since 50 is at
// least 32, and gives lines of 51 and 49 characters. With that backslash at index 20 the cut falls
// at 64 instead.
std::string NameInLines(const std::string& name) {
    // A box only wraps at blanks: a long name without them would make it wider than the screen.
    constexpr size_t kLine = 64;
    std::string text;
    size_t at = 0;
    while (name.size() - at > kLine) {
        // After a backslash in the second half of the line, else after a whole line.
        const size_t slash = name.rfind('\\', at + kLine - 1);
        const size_t cut = slash != std::string::npos && slash >= at + kLine / 2 ? slash + 1 : at + kLine;
        text += name.substr(at, cut - at) + "\r\n";
        at = cut;
    }
    return text + name.substr(at);
}

std::string LongNamesMessageText(const std::vector<std::string>& names) {
    std::string text = names.size() == 1 ? "This file name is too long to be opened:\r\n\r\n"
                                         : "These file names are too long to be opened:\r\n\r\n";
    for (const std::string& name : names) text += NameInLines(name) + "\r\n\r\n";
    return text + "A file name can have up to " + std::to_string(kInstanceParamMaxLength) +
           " characters, with its folders.";
}

void ShowLongNamesMessage(HWND owner, const std::vector<std::string>& names) {
    vcl::ShowMessageBox(owner, LongNamesMessageText(names), kProductTitle, MB_ICONERROR | MB_OK);
}

// The length is bounded by the slot size, so a slot without a zero yields its 260 characters and
// does not run on into the next one. An index out of range gives an empty string.
std::string InstanceParamSlot(const TInstanceParams& block, uint32_t index) {
    if (index >= kInstanceParamSlots) return std::string();
    const char* slot = block.Slots[index];
    return std::string(slot, strnlen(slot, kInstanceParamSlotSize));
}

std::vector<std::string> InstanceParamsToStrings(const TInstanceParams& block) {
    std::vector<std::string> result;
    uint32_t count = std::min(block.Count, kInstanceParamSlots);
    for (uint32_t i = 0; i < count; ++i) result.push_back(InstanceParamSlot(block, i));
    return result;
}

TInstanceParamsPtr CheckInstanceParams(const void* data, size_t size) {
    // Any process on the desktop can send this: take only a block of the exact size whose count
    // and slots stay inside it.
    if (!data || size != sizeof(TInstanceParams)) return nullptr;
    TInstanceParamsPtr copy = NewInstanceParams();
    if (!copy) return nullptr;
    // The checks below run on the copy, so the block the caller receives is the very one that was
    // examined.
    std::memcpy(copy.get(), data, sizeof(TInstanceParams));
    if (copy->Count > kInstanceParamSlots) return nullptr;
    for (uint32_t i = 0; i < copy->Count; ++i) {
        if (!std::memchr(copy->Slots[i], '\0', kInstanceParamSlotSize)) return nullptr;
    }
    return copy;
}

std::vector<std::string> AbsoluteParams(const std::vector<std::string>& params) {
    std::vector<std::string> result;
    for (const std::string& param : params) {
        const bool isSwitch = vcl::SameText(param, kBurnSwitch) || vcl::SameText(param, kUnsavedSwitch) ||
                              vcl::SameText(param, kNoSplash);
        const std::string absolute = isSwitch ? std::string() : MakeAbsolutePath(param);
        // A switch, or a name for which MakeAbsolutePath gives nothing, goes on unchanged, so the
        // result has as many entries as the input, in the same order.
        result.push_back(absolute.empty() ? param : absolute);
    }
    return result;
}

std::vector<std::string> CommandLineParams() {
    static const std::vector<std::string> params = [] {
        std::vector<std::string> given;
        for (int i = 1; i <= vcl::ParamCount(); ++i) given.push_back(vcl::ParamStr(i));
        return AbsoluteParams(given);
    }();
    return params;
}

HWND FindInstanceWindow(const std::vector<std::string>& classNames, bool visibleOnly) {
    // The search holds only a pointer to the caller's list, which is enough because EnumWindows
    // returns after the last callback. Without a match found stays null.
    WindowSearch search{&classNames, visibleOnly, nullptr};
    EnumWindows(MatchInstanceWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool SendParamsToFirstInstance() { return SendParamsToFirstInstance(CommandLineParams()); }

bool SendParamsToFirstInstance(const std::vector<std::string>& params) {
    HWND mainWindow = FindInstanceWindow({"TMainForm"}, false);
    if (params.empty()) return true;
    if (!mainWindow) return false;
    TInstanceParamsPtr block = NewInstanceParams();
    if (!block) return false;
    const std::vector<std::string> tooLong = FillInstanceParamsFrom(*block, params);
    // Starts as taken: when every name was too long nothing is sent, and the caller must not add
    // the busy message to the one shown below.
    LRESULT answer = 1;
    // Names that were all too long leave nothing to hand over.
    if (block->Count > 0 || tooLong.empty()) {
        COPYDATASTRUCT copyData = {};
        copyData.dwData = block->Count;
        copyData.cbData = sizeof(TInstanceParams);
        copyData.lpData = block.get();
        // SendMessage waits for the answer, so the block can stay owned here. The first instance
        // answers 1 when it has queued the block and 0 when it refuses, for instance while a
        // command is running.
        answer = SendMessageA(mainWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copyData));
    }
    if (answer != 0) SetForegroundWindow(mainWindow);
    if (!tooLong.empty())
        ShowLongNamesMessage(FindInstanceWindow({"TMainForm", "TCDBurnForm", "TCDRipForm"}, true), tooLong);
    return answer != 0;
}

std::string BusyMessageText() {
    const std::string name = "Kestrune";
    return vcl::Format(LoadResourceString(kBusyMessageId), name, name);
}

void ShowFirstInstanceBusyMessage() {
    HWND owner = FindInstanceWindow({"TMainForm", "TCDBurnForm", "TCDRipForm"}, true);
    vcl::ShowMessageBox(owner, BusyMessageText(), kProductTitle, MB_OK);
}
