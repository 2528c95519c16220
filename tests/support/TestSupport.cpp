// Test driver: pumping, window waits, child processes and out-of-process message boxes.
#include "TestSupport.h"

#include <commctrl.h>

#include <cstdlib>

#include <algorithm>
#include <atomic>

namespace testsupport {

// Stops when the queue is empty or after maxMessages. The bound keeps a window that posts to
// itself without end from holding the caller here.
void PumpPending(int maxMessages) {
    MSG msg;
    for (int i = 0; i < maxMessages && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps before asking done, so done sees the effect of messages already queued, and it is asked at
// least once even with a bound of 0.
bool PumpUntil(const std::function<bool()>& done, DWORD boundMs) {
    const ULONGLONG end = GetTickCount64() + boundMs;
    for (;;) {
        PumpPending();
        if (done()) return true;
        if (GetTickCount64() >= end) return done();
        // Wakes on a message or after 10 ms; the limit is needed because a change in another
        // process, such as its exit, sends this thread no message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

std::string BinFolder() {
    char path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, n);
    // Keeps the last separator, so callers append a file name directly.
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    for (;;) {
        // The process id keeps test programs running at once apart, the counter the folders of one
        // process. A name that already exists moves on to the next number.
        path_ = std::string(temp) + "kestrune-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(counter++) + "\\";
        if (CreateDirectoryA(path_.c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
}

// Deletes the files lying directly in the folder, then the folder, which Windows removes only when
// empty. Subfolders are not entered, so a test removes its own first.
TempFolder::~TempFolder() {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path_ + "*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((path_ + data.cFileName).c_str());
        } while (FindNextFileA(find, &data));
        // Closed before the folder is removed, as an open search keeps the folder in use.
        FindClose(find);
    }
    RemoveDirectoryA(path_.c_str());
}

std::string TempFolder::WriteFile(const std::string& name, const std::string& bytes) const {
    std::string path = path_ + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    return path;
}

std::string ClassNameOf(HWND window) {
    char buffer[256] = {};
    int n = GetClassNameA(window, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string TextOf(HWND window) {
    // WM_GETTEXT with a bound, so a hung window of another process cannot stop the test.
    char buffer[4096] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                             5000, &length))
        return std::string();
    return std::string(buffer, std::min<size_t>(length, sizeof buffer - 1));
}

DWORD ProcessOf(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

namespace {

// Filters and results of one enumeration. An empty string or a process id of 0 switches that
// filter off.
struct Search {
    std::string className;
    std::string titlePart;
    DWORD processId;
    std::vector<HWND> found;
};

// Returns TRUE in every branch so that the enumeration goes on and all matches are collected. The
// title test stands last because TextOf sends a message and can wait five seconds for its answer.
BOOL CALLBACK Collect(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    if (s->processId && ProcessOf(window) != s->processId) return TRUE;
    if (!s->className.empty() && lstrcmpiA(ClassNameOf(window).c_str(), s->className.c_str()) != 0) return TRUE;
    if (!s->titlePart.empty() && TextOf(window).find(s->titlePart) == std::string::npos) return TRUE;
    s->found.push_back(window);
    return TRUE;
}

// Quotes an argument that is empty or holds a space or tab, so the child gets it as one argument;
// an empty one would otherwise vanish.
std::string QuoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t") == std::string::npos) return arg;
    return "\"" + arg + "\"";
}

}  // namespace

std::vector<HWND> FindTopWindows(const std::string& className, const std::string& titlePart, DWORD processId) {
    Search s{className, titlePart, processId, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND WaitForWindow(const std::string& className, const std::string& titlePart, DWORD processId, DWORD boundMs) {
    HWND found = nullptr;
    PumpUntil(
        [&] {
            auto windows = FindTopWindows(className, titlePart, processId);
            found = windows.empty() ? nullptr : windows.front();
            return found != nullptr;
        },
        boundMs);
    return found;
}

std::string MissingBeside(std::initializer_list<const char*> files) {
    for (const char* f : files)
        if (GetFileAttributesA((BinFolder() + f).c_str()) == INVALID_FILE_ATTRIBUTES) return f;
    return std::string();
}

bool RegisterServerBeside(const char* dll) {
    HMODULE server = LoadLibraryA((BinFolder() + dll).c_str());
    if (!server) return false;
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(server, "DllRegisterServer")));
    // The call has to come before FreeLibrary, since reg points into the loaded module.
    const bool ok = reg && reg() == S_OK;
    FreeLibrary(server);
    return ok;
}

// Sends the events in one batch to the window with the keyboard focus, so call Activate first.
// Control with S gives Control down, S down, S up, Control up; a modifier of 0 leaves the two key
// events.
void PressKeys(WORD modifier, WORD key) {
    INPUT in[4] = {};
    UINT n = 0;
    auto add = [&](WORD vk, DWORD flags) {
        in[n].type = INPUT_KEYBOARD;
        in[n].ki.wVk = vk;
        in[n].ki.dwFlags = flags;
        ++n;
    };
    if (modifier) add(modifier, 0);
    add(key, 0);
    add(key, KEYEVENTF_KEYUP);
    if (modifier) add(modifier, KEYEVENTF_KEYUP);
    SendInput(n, in, sizeof(INPUT));
}

// Windows may refuse or delay the change, so the result is what GetForegroundWindow reports within
// three seconds.
bool Activate(HWND window) {
    SetForegroundWindow(window);
    return PumpUntil([&] { return GetForegroundWindow() == window; }, 3000);
}

void ClickWindow(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    ClickWindowAt(window, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
}

// left and top count from the window's outer corner, borders included. The click lands on whatever
// window is topmost at that point.
void ClickWindowAt(HWND window, int left, int top) {
    RECT r{};
    GetWindowRect(window, &r);
    // Absolute mouse positions are in 65536ths of the primary screen.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The added 1 makes up for rounding down. On a screen 1920 wide, pixel 100 gives 3413, which
    // maps back to 99.99 and so to pixel 99; 3414 maps back to pixel 100.
    const LONG x = (r.left + left) * 65536 / sw + 1, y = (r.top + top) * 65536 / sh + 1;
    INPUT in[3] = {};
    for (INPUT& i : in) {
        i.type = INPUT_MOUSE;
        i.mi.dx = x;
        i.mi.dy = y;
    }
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    SendInput(3, in, sizeof(INPUT));
}

// A modal dialog disables its owner, so a disabled main window already means no. The TApplication
// window is passed over because it is the application's own window and not a form.
bool OnlyMainWindowShown(HWND mainWindow, DWORD processId) {
    if (!IsWindowEnabled(mainWindow)) return false;
    for (HWND w : FindTopWindows("", "", processId))
        if (w != mainWindow && IsWindowVisible(w) && ClassNameOf(w) != "TApplication") return false;
    return true;
}

namespace {
bool MenuShown(DWORD processId) {
    for (HWND popup : FindTopWindows("#32768", "", processId))
        if (IsWindowVisible(popup)) return true;
    return false;
}
}  // namespace

// Posted, not sent: the menu runs its own message loop, and a sent message would not return until
// the menu closes.
bool OpenMenuOf(HWND window, DWORD processId, char letter) {
    PostMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, letter);
    return PumpUntil([&] { return MenuShown(processId); });
}

// For a program that may still be at work when the key arrives. A wait ends early when idle was
// false and is true again: a command ran and the key opened nothing, so it is posted anew, with
// four attempts in all.
bool OpenMenuOf(HWND window, DWORD processId, char letter, const std::function<bool()>& idle) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        PostMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, letter);
        bool busy = false;
        PumpUntil(
            [&] {
                if (MenuShown(processId)) return true;
                if (!idle()) busy = true;
                return busy && idle();
            },
            30000);
        if (MenuShown(processId)) return true;
        // A key that met no command and opened nothing for that long may have left the menu bar
        // selected without its menu: Escape leaves that state and is harmless outside it.
        if (!busy) PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    return false;
}

namespace {
// Returning FALSE stops at the first edit. EnumChildWindows also visits grandchildren, so the edit
// inside a combo box is found.
BOOL CALLBACK FindEdit(HWND window, LPARAM found) {
    if (ClassNameOf(window) != "Edit") return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}
}  // namespace

HWND FirstEdit(HWND parent) {
    HWND edit = nullptr;
    EnumChildWindows(parent, FindEdit, reinterpret_cast<LPARAM>(&edit));
    return edit;
}

// Compares the whole text, case and any & mark included, so a button captioned &Play is not found
// by Play. Null means no match.
HWND FindChildByText(HWND parent, const std::string& text, bool shownOnly) {
    struct Search {
        const std::string& text;
        bool shownOnly;
        HWND found;
    } search{text, shownOnly, nullptr};
    EnumChildWindows(
        parent,
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (TextOf(w) == s->text && (!s->shownOnly || IsWindowVisible(w))) s->found = w;
            return s->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The result (missing) tells an absent value from an empty one; a value that is not a string reads
// as missing too.
std::string ReadUserString(const std::string& subKey, const std::string& name) {
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueA(HKEY_CURRENT_USER, subKey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return "(missing)";
    return buffer;
}

HWND FileNameBox(HWND dialog) {
    // The name is a combo box's edit in the Explorer-style dialog, a plain edit in the old one.
    HWND combo = GetDlgItem(dialog, 0x47C);
    return combo ? FirstEdit(combo) : GetDlgItem(dialog, 0x480);
}

// File dialogs and message boxes share the class #32770, so having a file name box is what tells
// them apart.
HWND WaitForFileDialog(DWORD processId, DWORD boundMs) {
    HWND found = nullptr;
    PumpUntil(
        [&] {
            found = nullptr;
            for (HWND w : FindTopWindows("#32770", "", processId))
                if (IsWindowVisible(w) && FileNameBox(w)) found = w;
            return found != nullptr;
        },
        boundMs);
    return found;
}

ChildProcess::~ChildProcess() {
    if (Running()) Kill();
    if (info_.hProcess) CloseHandle(info_.hProcess);
    if (info_.hThread) CloseHandle(info_.hThread);
}

bool ChildProcess::Start(const std::string& exe, const std::vector<std::string>& args,
                         const std::string& workingFolder) {
    std::string commandLine = QuoteArgument(exe);
    for (const auto& a : args) commandLine += " " + QuoteArgument(a);
    // CreateProcessA takes a writable command line, so the text is copied into a buffer that ends
    // in a zero byte.
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info_) != FALSE;
}

// The zero wait makes this a question that does not block. Without a process handle it is false,
// and WaitForExit then succeeds at once.
bool ChildProcess::Running() const {
    return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

bool ChildProcess::WaitForExit(DWORD boundMs) {
    return PumpUntil([&] { return !Running(); }, boundMs);
}

// Gives STILL_ACTIVE, 259, while the child runs and when there is no process, so wait for the exit
// before reading it.
DWORD ChildProcess::ExitCode() const {
    DWORD code = STILL_ACTIVE;
    if (info_.hProcess) GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

// TerminateProcess returns before the process is gone; the wait lets its open files be released
// before the test goes on.
void ChildProcess::Kill() {
    if (!info_.hProcess) return;
    TerminateProcess(info_.hProcess, 255);
    WaitForSingleObject(info_.hProcess, 5000);
}

bool StartKestrune(ChildProcess& process, const std::vector<std::string>& args) {
    return process.Start(BinFolder() + "Kestrune.exe", args, BinFolder());
}

// Copies the program and its DLLs, less the names in leftOut, so a test can start it without them.
// The folder must end in a backslash, as names are appended directly.
bool StageKestrune(const std::string& folder, std::initializer_list<const char*> leftOut) {
    const std::string bin = BinFolder();
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((bin + "*.dll").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        bool wanted = true;
        for (const char* name : leftOut) wanted = wanted && lstrcmpiA(name, found.cFileName) != 0;
        if (wanted) ok = ok && CopyFileA((bin + found.cFileName).c_str(), (folder + found.cFileName).c_str(), FALSE);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return ok && CopyFileA((bin + "Kestrune.exe").c_str(), (folder + "Kestrune.exe").c_str(), FALSE);
}

HWND WaitForMessageBox(DWORD processId, DWORD boundMs) {
    // The dialog exists before its text is set: wait until it is shown with its text.
    HWND found = nullptr;
    PumpUntil(
        [&] {
            auto windows = FindTopWindows("#32770", "", processId);
            // Looks at the first dialog alone; when several may be open, WaitForMessageBoxWith
            // picks one by its text.
            found = windows.empty() ? nullptr : windows.front();
            return found && IsWindowVisible(found) && !MessageBoxText(found).empty();
        },
        boundMs);
    return found;
}

HWND WaitForMessageBoxWith(DWORD processId, const std::string& part, DWORD boundMs) {
    HWND found = nullptr;
    PumpUntil(
        [&] {
            for (HWND box : FindTopWindows("#32770", "", processId))
                if (IsWindowVisible(box) && MessageBoxText(box).find(part) != std::string::npos) found = box;
            return found != nullptr;
        },
        boundMs);
    return found;
}

// Joins the text of the box's static controls with line breaks. Empty ones, such as an icon's, are
// skipped, so a box not yet filled in gives an empty string.
std::string MessageBoxText(HWND box) {
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (lstrcmpiA(ClassNameOf(child).c_str(), "Static") != 0) continue;
        std::string part = TextOf(child);
        if (part.empty()) continue;
        if (!text.empty()) text += "\n";
        text += part;
    }
    return text;
}

std::string MessageBoxCaption(HWND box) { return TextOf(box); }

HWND MessageBoxOwner(HWND box) { return GetWindow(box, GW_OWNER); }

bool PressMessageBoxButton(HWND box, int buttonId) {
    HWND button = GetDlgItem(box, buttonId);
    if (!button) return false;
    // Posted, so the test does not wait while the box's owner goes on with its work.
    return PostMessageA(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != FALSE;
}

// Saves the values with their types and raw bytes for the destructor. Subkeys are not saved, so a
// test should change values of this key alone.
RegistryKeySnapshot::RegistryKeySnapshot(const std::string& subKey) : subKey_(subKey) {
    HKEY key = nullptr;
    existed_ = RegOpenKeyExA(HKEY_CURRENT_USER, subKey_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (!existed_) return;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLength = sizeof name;
        DWORD type = 0, size = 0;
        if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::string data(size, '\0');
        DWORD got = size;
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &got);
        data.resize(got);
        saved_.push_back({std::string(name, nameLength), type, data});
    }
    RegCloseKey(key);
}

// Removes the values present now before writing the saved ones, which also takes away names the
// test added. A key that was absent at the start is deleted again.
RegistryKeySnapshot::~RegistryKeySnapshot() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey_.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        if (saved_.empty()) return;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return;
    }
    // Names are gathered before deleting, because a deletion shifts the indexes RegEnumValueA
    // counts by and values would be skipped.
    std::vector<std::string> present;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLength = sizeof name;
        if (RegEnumValueA(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        present.emplace_back(name, nameLength);
    }
    for (const auto& name : present) RegDeleteValueA(key, name.c_str());
    for (const auto& v : saved_)
        RegSetValueExA(key, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                       static_cast<DWORD>(v.data.size()));
    RegCloseKey(key);
    if (!existed_) RegDeleteKeyA(HKEY_CURRENT_USER, subKey_.c_str());
}

void RegistryKeySnapshot::SetString(const std::string& name, const std::string& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The stored size includes the terminator, as REG_SZ requires: abc is written as 4 bytes.
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void RegistryKeySnapshot::SetDword(const std::string& name, DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Opens without creating, so a deletion from an absent key does not bring the key into being.
void RegistryKeySnapshot::DeleteValue(const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey_.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
}

// Shares reading, writing and deleting, so a file another process still has open can be read. A
// file that cannot be opened gives an empty string, like an empty file.
std::string ReadAll(const std::string& path) {
    std::string text;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(f);
    return text;
}

// Writes just the pieces and then sets the length, so a test gets a huge file without producing
// all its bytes. Each piece carries its offset, so their order is free.
bool WriteSparse(const std::string& path, uint64_t length, const std::vector<std::pair<uint64_t, std::string>>& pieces) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (const auto& [at, bytes] : pieces) {
        // On a synchronous handle the OVERLAPPED gives the write position, split into two halves:
        // offset 4294967312 becomes Offset 16 and OffsetHigh 1.
        OVERLAPPED where{};
        where.Offset = DWORD(at);
        where.OffsetHigh = DWORD(at >> 32);
        DWORD done = 0;
        ok = ok && WriteFile(f, bytes.data(), DWORD(bytes.size()), &done, &where) && done == bytes.size();
    }
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(length);
    // Done last, so the file ends at length whether the pieces stopped short of it or went past
    // it.
    ok = ok && SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    CloseHandle(f);
    return ok;
}

// Joins both halves into one number, so a later write compares as greater. 0 means the file's
// attributes could not be read.
uint64_t WrittenAt(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

std::vector<std::string> Ktr32Files(const std::string& folder) { return FilesIn(folder, "KTR*"); }

namespace {
// Returns bare names in the order the file system lists them, so sort before comparing with a
// fixed list. No match gives an empty list.
std::vector<std::string> NamesIn(const std::string& folder, const std::string& pattern, bool filesOnly) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = data.cFileName;
        const bool folderEntry = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (name != "." && name != ".." && !(filesOnly && folderEntry)) names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}
}  // namespace

std::vector<std::string> FilesMatching(const std::string& folder, const std::string& pattern) {
    return NamesIn(folder, pattern, false);
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& pattern) {
    return NamesIn(folder, pattern, true);
}

// Turns the mount path into one on drive Z:, so /mnt/full becomes Z:\mnt\full\. Without the
// variable or the marker file in that folder the result is empty.
std::string FullDiskFolder() {
    const char* mount = std::getenv("KESTRUNE_FULL_DISK");
    if (!mount) return std::string();
    std::string disk = std::string("Z:") + mount + "\\";
    for (char& c : disk)
        if (c == '/') c = '\\';
    return GetFileAttributesA((disk + ".full-disk").c_str()) != INVALID_FILE_ATTRIBUTES ? disk : std::string();
}

namespace {

// Appends the low bytes of v, least significant first, as RIFF stores them: 1836 in 4 bytes gives
// 2C 07 00 00.
void Put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string WaveBytes(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t frames, uint16_t tag) {
    const uint16_t blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    const uint32_t dataBytes = frames * blockAlign;
    std::string s = "RIFF";
    // The RIFF size counts what follows it: WAVE, the fmt chunk and the data chunk. For 900 frames
    // of 16-bit mono the data is 1800 bytes, so the size is 1836.
    Put(s, 4 + 8 + 16 + 8 + dataBytes, 4);
    s += "WAVEfmt ";
    Put(s, 16, 4);
    Put(s, tag, 2);
    Put(s, channels, 2);
    Put(s, rate, 4);
    Put(s, rate * blockAlign, 4);
    Put(s, blockAlign, 2);
    Put(s, bits, 2);
    s += "data";
    Put(s, dataBytes, 4);
    // A fixed pattern that runs through all 256 byte values before it repeats, so lost or shifted
    // samples show up in a comparison.
    for (uint32_t i = 0; i < dataBytes; ++i) s.push_back(static_cast<char>((i * 7) & 0xFF));
    return s;
}

std::string ForeignId3Tag() {
    auto frame = [](const std::string& id, const std::string& body) {
        std::string f = id;
        // The frame size is plain big-endian and leaves out the 10-byte header: one encoding byte
        // and 14 characters in TIT2 give 00 00 00 0F.
        for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<char>(body.size() >> shift));
        return f + std::string(2, '\0') + body;
    };
    const std::string frames = frame("TIT2", std::string(1, '\0') + "Harbour Lights") +
                               frame("PRIV", std::string("tagger.example") + '\0' + "\x01\x02\xFE\x00\x7F");
    std::string tag = "ID3";
    // Version 3, revision 0, no flags, then the size in four bytes of 7 bits each. The upper two
    // are fixed at zero, so the frames must stay below 16384 bytes.
    tag += {'\x03', '\0', '\0', '\0', '\0', static_cast<char>(frames.size() >> 7),
            static_cast<char>(frames.size() & 0x7F)};
    return tag + frames;
}

std::string WaveWithForeignTag() {
    const std::string tag = ForeignId3Tag();
    std::string s = WaveBytes(8000, 16, 1, 900) + "id3 ";
    Put(s, static_cast<uint32_t>(tag.size()), 4);
    s += tag;
    // WaveBytes did not count the added chunk, so the size at offset 4 is written again as the
    // whole length less the first 8 bytes.
    const uint32_t riff = static_cast<uint32_t>(s.size() - 8);
    for (int i = 0; i < 4; ++i) s[4 + i] = static_cast<char>(riff >> (8 * i));
    return s;
}

// Has the marks of an Ogg Vorbis start: OggS, version 0, the first-page flag and the opening of
// the identification packet. The rest is filler, so it serves recognition, not decoding.
std::string OggBytes() {
    std::string s = "OggS";
    s.push_back('\0');
    s.push_back('\x02');
    s.append(22, '\0');
    s += "\x01vorbis";
    s.append(4000, 'x');
    return s;
}

// Leaves a codec file that is already there alone. made_ is set only after this object has created
// the file, and the destructor deletes on that alone.
Mp3AcmCodecStandIn::Mp3AcmCodecStandIn() {
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    path_ = std::string(folder) + "\\l3codecp.acm";
    if (GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    HANDLE file = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, "stand-in", 8, &written, nullptr);
    CloseHandle(file);
    made_ = true;
}

Mp3AcmCodecStandIn::~Mp3AcmCodecStandIn() {
    if (made_) DeleteFileA(path_.c_str());
}

bool Mp3AcmCodecStandIn::Present() const { return GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES; }

// -1 means no list view directly under the window or no answer within two seconds, which keeps it
// apart from an empty list's 0.
int ListViewRows(HWND window) {
    HWND list = FindWindowExA(window, nullptr, WC_LISTVIEWA, nullptr);
    DWORD_PTR count = 0;
    if (!list || !SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count)) return -1;
    return int(count);
}

// LVM_GETITEMTEXTA carries a pointer that Windows does not translate between processes, so the
// request and its text buffer are placed in the list's own process and the text is copied back.
// Both processes need the same pointer size for LVITEMA to agree.
std::string ListViewCell(HWND window, int row, int column) {
    HWND list = FindWindowExA(window, nullptr, WC_LISTVIEWA, nullptr);
    HANDLE process = list ? OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                                        ProcessOf(list))
                          : nullptr;
    if (!process) return std::string();
    constexpr int kText = 512;
    std::string text;
    if (auto* remote = static_cast<char*>(
            VirtualAllocEx(process, nullptr, sizeof(LVITEMA) + kText, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = remote + sizeof(LVITEMA);
        item.cchTextMax = kText;
        // One byte longer than what is read back, so the text ends in a zero even when the cell
        // fills it.
        char buffer[kText] = {};
        DWORD_PTR length = 0;
        if (WriteProcessMemory(process, remote, &item, sizeof item, nullptr) &&
            SendMessageTimeoutA(list, LVM_GETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG,
                                2000, &length) &&
            ReadProcessMemory(process, remote + sizeof(LVITEMA), buffer, kText - 1, nullptr))
            text = buffer;
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

}  // namespace testsupport
