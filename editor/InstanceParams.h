// The single-instance protocol: the parameter block a second start hands to the first instance,
// the instance semaphore and the search for the first instance's windows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Name of the semaphore whose existence marks a running first instance.
constexpr const char* kInstanceSemaphoreName = "Arvane Audio Kestrune32 is alive";
// The title every top-level window of a running instance contains.
constexpr const char* kProductTitle = "Arvane Audio Kestrune";

constexpr uint32_t kInstanceParamSlots = 255;
// A slot holds a whole path of the system's limit and its zero.
constexpr uint32_t kInstanceParamSlotSize = MAX_PATH;
constexpr size_t kInstanceParamMaxLength = kInstanceParamSlotSize - 1;

// Posted by the main window to itself; wParam is a TInstanceParams block it then owns.
constexpr UINT WM_OPEN_FILES = WM_USER + 0xCB;
static_assert(WM_OPEN_FILES == 0x04CB, "WM_OPEN_FILES is $04CB");

// The block that crosses from a second instance to the first (WM_COPYDATA) and from the main window
// to itself (WM_OPEN_FILES). Slot i holds parameter i, zero-terminated; the count follows the slots.
// Both sides are the same program, so a block of another size comes from something else and is refused.
#pragma pack(push, 1)
struct TInstanceParams {
    char Slots[kInstanceParamSlots][kInstanceParamSlotSize];
    uint32_t Count;
};
#pragma pack(pop)
static_assert(sizeof(TInstanceParams) == 66304, "TInstanceParams is 66,304 bytes");
static_assert(offsetof(TInstanceParams, Count) == 66300, "the count sits at byte 66,300");

using TInstanceParamsPtr = std::unique_ptr<TInstanceParams>;

// A zero-filled block (nullptr when memory is short).
TInstanceParamsPtr NewInstanceParams();

// Fills a zeroed block from the given parameters (the command line without the program name): at
// most the first 255 are looked at and "/NoSplash" is dropped. A parameter longer than a path can be
// (MAX_PATH - 1 characters) names no file that can be opened: it is left out, and returned with the
// others left out so, for LongNamesMessageText.
std::vector<std::string> FillInstanceParamsFrom(TInstanceParams& block, const std::vector<std::string>& params);
// The same from the own command line.
std::vector<std::string> FillInstanceParams(TInstanceParams& block);

// The message about parameters too long to be file names, and that message shown over a window. Each
// name is broken into lines of at most 64 characters (NameInLines), after a backslash where it can be.
std::string NameInLines(const std::string& name);
std::string LongNamesMessageText(const std::vector<std::string>& names);
void ShowLongNamesMessage(HWND owner, const std::vector<std::string>& names);

// The parameters of a block (slots 0..Count-1); the block must have passed CheckInstanceParams.
std::vector<std::string> InstanceParamsToStrings(const TInstanceParams& block);
std::string InstanceParamSlot(const TInstanceParams& block, uint32_t index);

// A block that arrived from outside the process: checks its size, its count and that every slot in
// use ends within its 256 bytes. Returns a private zero-filled copy, or nullptr when it is refused.
TInstanceParamsPtr CheckInstanceParams(const void* data, size_t size);

// The parameters with every file name made absolute against the current folder, so that they name
// the same files in another process; the switches "/Burn", "/Unsaved" and "/NoSplash" stay as given.
std::vector<std::string> AbsoluteParams(const std::vector<std::string>& params);

// The own command line's parameters (ParamStr(1)..ParamStr(ParamCount)) made absolute against the
// current folder of the first call; the program main calls it first thing, before anything can
// change that folder.
std::vector<std::string> CommandLineParams();

// First top-level window of one of the classes (case-insensitive) whose title contains
// kProductTitle; with visibleOnly, only visible ones count.
HWND FindInstanceWindow(const std::vector<std::string>& classNames, bool visibleOnly);

// Second start: hands the own parameters to the first instance's main window. True when this
// instance may end quietly (no parameters, or they were taken), False when message 434 is due.
bool SendParamsToFirstInstance();
bool SendParamsToFirstInstance(const std::vector<std::string>& params);

// Message 434 over a visible window of the first instance (by no window when none is found).
void ShowFirstInstanceBusyMessage();

// String 434 formatted with the program name twice.
std::string BusyMessageText();
