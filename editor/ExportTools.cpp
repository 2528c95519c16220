// Export, tools and window switching commands of the main window.
#include "editor/ExportTools.h"

#include <cstring>

#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "pentaro/Pentaro.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Util.h"
#include "vcl/SysUtils.h"

namespace {

using TRAExport = int32_t(WINAPI*)(HWND, const char*, char*);

constexpr TStringId kMsgTempFile{177};

// The longest path the export library takes whole; a longer one would be cut into another name.
constexpr size_t kPentaroPathChars = PENTARO_PATH_SIZE - 1;

std::string CurrentFolder() {
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    return n > 0 && n < sizeof folder ? std::string(folder, n) : std::string();
}

// RAExport of Pentaro.dll from the program folder (never from the search path). The library stays
// loaded once it is found; null when the library or its export is missing.
TRAExport BindRAExport() {
    static HMODULE library = nullptr;
    if (!library) {
        const std::string path = ProgramFolder() + "Pentaro.dll";
        // The altered search path lets the library's own engine be found beside it.
        library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!library) return nullptr;
    }
    return reinterpret_cast<TRAExport>(reinterpret_cast<void*>(GetProcAddress(library, "RAExport")));
}

}  // namespace

TRealAudioPaths RealAudioExportPaths(const std::string& sourcePath, const std::string& currentFolder) {
    std::string path = sourcePath;
    const size_t nameStart = path.find_last_of("\\/:");
    if (nameStart == std::string::npos && !currentFolder.empty()) {
        const char last = currentFolder.back();
        path = currentFolder + (last == '\\' || last == '/' ? "" : "\\") + path;
    }
    const size_t folderEnd = path.find_last_of("\\/:");
    const size_t dot = path.find_last_of('.');
    std::string stem = dot != std::string::npos && (folderEnd == std::string::npos || dot > folderEnd)
                           ? path.substr(0, dot + 1)
                           : path + ".";
    return {stem + "wav", stem + "ra"};
}

// The burn window is not part of this build yet: the switch is refused, as without a burning engine.
bool TMainForm::SwitchToBurnWindow(bool offer) { return false; }

void TMainForm::FileExportToRealAudioMenuClick(vcl::TObject*) {
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || FRecording) return;
    StopPlayBack();
    TCommandBusyScope busy;

    const TRealAudioPaths paths = RealAudioExportPaths(document->SourcePath, CurrentFolder());
    std::string wavePath = paths.Wave;
    // A WAV document is exported from its saved file. Any other document is exported from its working
    // copy, copied beside the source under the WAV name when that name is free; a file already there is
    // not this document's sound and is never overwritten, so the copy then goes to the temp folder, as
    // does a file whose path is too long for the library.
    const bool savedWave = document->FileState != fsNew && vcl::SameText(wavePath, document->SourcePath);
    if (!savedWave && !EnsureEditable(document, true)) return;
    const std::string& sound = savedWave ? document->SourcePath : document->WorkingPath;
    bool usable = false;
    if (savedWave) {
        wavePath = document->SourcePath;
        usable = wavePath.size() <= kPentaroPathChars;
    } else {
        usable = wavePath.size() <= kPentaroPathChars && CopyFileA(sound.c_str(), wavePath.c_str(), TRUE);
    }
    std::string scratch;
    if (!usable) {
        // The library reads the file by its extension, so the copy gets ".wav" after the unique temp name.
        const std::string reserved = GetTempWaveFileName();
        if (!reserved.empty()) {
            scratch = reserved + ".wav";
            DeleteFileA(reserved.c_str());
        }
        if (scratch.empty() || !CopyFileA(sound.c_str(), scratch.c_str(), TRUE)) {
            ShowResourceMessage(kMsgTempFile, MB_ICONERROR | MB_OK);
            return;
        }
        wavePath = scratch;
    }

    const int code = ReadWaveHeader(wavePath, nullptr, nullptr);
    if (code != 0) {
        ShowResourceMessage(TStringId(code), MB_ICONERROR | MB_OK);
    } else if (TRAExport raExport = BindRAExport()) {
        char outputPath[PENTARO_PATH_SIZE] = {};
        // A suggestion the library would cut short is left out; the user chooses the name instead.
        if (paths.RealAudio.size() <= kPentaroPathChars)
            std::memcpy(outputPath, paths.RealAudio.c_str(), paths.RealAudio.size());
        raExport(Handle(), wavePath.c_str(), outputPath);
    }
    // The worker of a cancelled export may still read the copy for a moment; then it stays in the temp folder.
    if (!scratch.empty()) DeleteFileA(scratch.c_str());
}
