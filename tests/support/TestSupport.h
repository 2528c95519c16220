// Test driver: bounded message pumping, waiting for windows of this or another process, starting
// Kestrune.exe beside the test program, and answering message boxes from outside the process.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Handles the queued messages of this thread (at most maxMessages of them).
void PumpPending(int maxMessages = 10000);

// Pumps this thread's messages until done() holds or the bound runs out; returns done().
// The bound only keeps a broken test from hanging; nothing is measured.
bool PumpUntil(const std::function<bool()>& done, DWORD boundMs = 10000);

// The folder of the running test program, with a trailing backslash (Kestrune.exe and the DLLs
// are built into the same folder).
std::string BinFolder();

// A fresh empty folder under the system temp folder, removed with its files when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }  // with a trailing backslash
    // Writes a file of the given bytes and returns its full path.
    std::string WriteFile(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

std::string ClassNameOf(HWND window);
std::string TextOf(HWND window);
DWORD ProcessOf(HWND window);
// The rows of the first list view in a window of any process; -1 when it cannot be asked.
int ListViewRows(HWND window);
// The text of a cell of that list view (column 0 is the row's caption), read through memory of the
// window's process, where the list answers; empty when it cannot be read.
std::string ListViewCell(HWND window, int row, int column);

// Top-level windows matching: the class (case-insensitive, empty = any), a part of the title
// (empty = any) and the process (0 = any).
std::vector<HWND> FindTopWindows(const std::string& className, const std::string& titlePart = std::string(),
                                 DWORD processId = 0);
// Waits (pumping this thread) for the first such window; nullptr when the bound runs out.
HWND WaitForWindow(const std::string& className, const std::string& titlePart = std::string(), DWORD processId = 0,
                   DWORD boundMs = 15000);

// The first of the files that is not built beside the test program; empty when all are.
std::string MissingBeside(std::initializer_list<const char*> files);

// Registers a COM server built beside the test for this user, as its installer would (its own
// DllRegisterServer); false when it does not load or refuses.
bool RegisterServerBeside(const char* dll);

// Driving another process's windows as a user does.
// A key, with the modifier held unless it is 0, pressed into the foreground window by the keyboard.
void PressKeys(WORD modifier, WORD key);
// Brings the window to the foreground; false when it is not there within a few seconds.
bool Activate(HWND window);
// A left click of the mouse at the middle of the window, where the user would click it.
void ClickWindow(HWND window);
// The same at a point of the window, counted from its top left corner.
void ClickWindowAt(HWND window, int left, int top);
// Opens one of the window's menus by Alt and its letter and waits for the popup (Wine's user32 does
// not read another process's menus, so a test works them by the keyboard).
bool OpenMenuOf(HWND window, DWORD processId, char letter);
// The same for a program that may still be busy with a command of several modal windows in turn:
// the system drops a menu key that arrives while a modal window has the main window disabled. When
// the program was seen busy (idle() false) after the key and is idle again with no menu shown, the
// key was lost there, not merely late, so it is posted again: a second key cannot close a menu the
// first one opened. A key that shows nothing for a long bound while the program stays idle is
// followed by Escape before it is posted again.
bool OpenMenuOf(HWND window, DWORD processId, char letter, const std::function<bool()>& idle);

// The program's main window takes input and no other window of the program is shown (its application
// window aside).
bool OnlyMainWindowShown(HWND mainWindow, DWORD processId);

// The first edit box among the window's children (at any depth); nullptr when it has none.
HWND FirstEdit(HWND parent);
// The first child (at any depth) whose text is exactly this, of the shown ones only when asked;
// nullptr when there is none.
HWND FindChildByText(HWND parent, const std::string& text, bool shownOnly = false);
// The file-name box of a common file dialog; nullptr when the window is no file dialog.
HWND FileNameBox(HWND dialog);
// The first shown file dialog of the process; nullptr when none comes within the bound.
HWND WaitForFileDialog(DWORD processId, DWORD boundMs = 15000);

// A program started by the test; killed when the object goes and it still runs.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts exe (a full path) with the arguments, each quoted when it holds a blank.
    bool Start(const std::string& exe, const std::vector<std::string>& args,
               const std::string& workingFolder = std::string());
    DWORD Id() const { return info_.dwProcessId; }
    bool Running() const;
    // Waits for the end (pumping this thread); true when it ended within the bound.
    bool WaitForExit(DWORD boundMs = 15000);
    DWORD ExitCode() const;
    void Kill();

private:
    PROCESS_INFORMATION info_ = {};
};

// Starts Kestrune.exe from the bin folder.
bool StartKestrune(ChildProcess& process, const std::vector<std::string>& args);
// Copies Kestrune.exe and every library of the bin folder but the ones left out into the folder (with its
// trailing backslash), for a program that runs without them; false when a copy fails.
bool StageKestrune(const std::string& folder, std::initializer_list<const char*> leftOut);

// Message boxes of the system ("#32770") shown by another process.
HWND WaitForMessageBox(DWORD processId, DWORD boundMs = 15000);
// The first shown box whose text holds the part (another box, or one still closing, is passed over).
HWND WaitForMessageBoxWith(DWORD processId, const std::string& part, DWORD boundMs = 15000);
// The text of a box: its static text controls, joined by line breaks.
std::string MessageBoxText(HWND box);
// The caption and owner of a box.
std::string MessageBoxCaption(HWND box);
HWND MessageBoxOwner(HWND box);
// Presses the button with the id (IDOK, IDYES, ...) as a click would; false when it has none.
bool PressMessageBoxButton(HWND box, int buttonId);

// Keeps the values of a key under HKEY_CURRENT_USER as they were: every value is saved when the object is
// made and put back when it goes (values added meanwhile are deleted; a key that did not exist is removed).
class RegistryKeySnapshot {
public:
    explicit RegistryKeySnapshot(const std::string& subKey);
    ~RegistryKeySnapshot();
    RegistryKeySnapshot(const RegistryKeySnapshot&) = delete;
    RegistryKeySnapshot& operator=(const RegistryKeySnapshot&) = delete;
    void SetString(const std::string& name, const std::string& value);
    void SetDword(const std::string& name, DWORD value);
    void DeleteValue(const std::string& name);

private:
    struct Value {
        std::string name;
        DWORD type;
        std::string data;
    };
    std::string subKey_;
    bool existed_ = false;
    std::vector<Value> saved_;
};

// A string value under HKEY_CURRENT_USER, or "(missing)".
std::string ReadUserString(const std::string& subKey, const std::string& name);

// Holds a file open without delete sharing, as another program may, for its lifetime: the file can then
// be neither moved, replaced nor deleted.
class FileHeldOpen {
public:
    explicit FileHeldOpen(const std::string& path)
        : handle_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~FileHeldOpen() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FileHeldOpen(const FileHeldOpen&) = delete;
    FileHeldOpen& operator=(const FileHeldOpen&) = delete;
    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// The whole file, read with every sharing mode so a file the editor holds open can be read; empty when it
// cannot be opened.
std::string ReadAll(const std::string& path);
// Writes a file of `length` bytes holding each piece at its offset; the gaps cost no disk on the test
// machines, so files past 4 GiB can be made. False when it could not be written.
bool WriteSparse(const std::string& path, uint64_t length, const std::vector<std::pair<uint64_t, std::string>>& pieces);
// When the file was last written, as a FILETIME in one number; 0 when it is not there.
uint64_t WrittenAt(const std::string& path);
// The editor's temp files in the folder (the system keeps three letters of the "KTR32" prefix).
std::vector<std::string> Ktr32Files(const std::string& folder);
// The names in a folder that match the pattern ("*" for all), without "." and "..".
std::vector<std::string> FilesMatching(const std::string& folder, const std::string& pattern);
// The names of the files (not folders) in a folder that match the pattern.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& pattern = "*");

// A stand-in for the system's MP3 codec file (l3codecp.acm in the system folder) for the life of the object,
// so the program takes the system to have the codec; a file that was there before stays as it was.
class Mp3AcmCodecStandIn {
public:
    Mp3AcmCodecStandIn();
    ~Mp3AcmCodecStandIn();
    Mp3AcmCodecStandIn(const Mp3AcmCodecStandIn&) = delete;
    Mp3AcmCodecStandIn& operator=(const Mp3AcmCodecStandIn&) = delete;
    bool Present() const;

private:
    std::string path_;
    bool made_ = false;
};

// The tiny mounted disk that stands for a full one (with its trailing "\\"), or empty when the test
// run has none (mounting needs root).
std::string FullDiskFolder();

// A wave file of the given format with a byte pattern for data; tag 1 is PCM.
std::string WaveBytes(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t frames, uint16_t tag = 1);
// The start of an Ogg Vorbis stream: what a renamed ".ogg" file begins with.
std::string OggBytes();
// A version 2.3 tag as another tagger writes it: a title and a private frame the song information does
// not show.
std::string ForeignId3Tag();
// The wave with that tag in an "id3 " chunk after its data.
std::string WaveWithForeignTag();

}  // namespace testsupport
