// The encoding of one export through the build engine, run on the export's worker thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace pentaro {

// Failure codes of an export (0: none).
enum ExportError : int32_t {
    kWaveOpen = 402,
    kEngineSetup = 403,
    kPinInterface = 405,
    kNoAudioPin = 406,
    kAudioProperties = 408,
    kCreateEngine = 409,
    kPinProperties = 410,
    kWaveInfo = 411,
    kFactory = 412,
    kPrepare = 413,
    kFormat = 414,
    kMediaSample = 415,
    kWaveRead = 416,
    kBufferSize = 417,
    kEncode = 420,
    kOutputName = 421,
};

// What the user chose in the dialog, read before the worker starts.
struct ExportChoices {
    std::string title, author, copyright;
    bool selectiveRecord = false;
    bool perfectPlay = false;
};

struct ExportJob {
    std::string wavePath, outputPath;
    ExportChoices choices;
    HWND dialog = nullptr;  // its progress bar follows the encoding
};

// Set by Cancel; the worker tests it after each block.
extern std::atomic<int32_t> ExportCancelled;
extern std::atomic<int32_t> ExportRunning;
extern int32_t LastExportError;
extern int32_t AudienceFlags[9];
extern HINSTANCE Instance;

// Runs one export; returns 0, or the failure code (also left in LastExportError).
int32_t ExportToRealAudio(const ExportJob& job);

// The engine's access-path block for a folder ending in a backslash: "name=folder" entries, each
// followed by a zero byte, and one more zero byte at the end.
std::vector<char> AccessPathBlock(const std::string& folder);

}  // namespace pentaro
