// Export, tools and window switching commands of the main window.
#include "editor/ExportTools.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/Preferences.h"
#include "editor/WebLink.h"
#include "pentaro/Pentaro.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/SysUtils.h"

namespace {

using TRAExport = int32_t(WINAPI*)(HWND, const char*, char*);

constexpr TStringId kMsgTempFile{177};
constexpr const char* kExportFailedText = "Error : The file %s could not be exported to RealAudio. Error code %d";
constexpr const char* kNoLibraryText =
    "Error : The RealAudio export library %s could not be loaded. Please reinstall the program.";
constexpr const char* kNoExportText =
    "Error : The RealAudio export library %s does not offer the export (RAExport). Please reinstall the program.";
constexpr const char* kTooLongText =
    "Error : %s is too long to be exported to RealAudio. A RealAudio export takes at most 2 GB of wave data.";
constexpr const char* kScratchTimerName = "RealAudioScratchTimer";
constexpr TStringId kMsgNoVoipRecorder{535};
constexpr UINT kHelpDisplayToc = 0x0001;
constexpr UINT kHelpDisplayIndex = 0x0002;

void ShowHelp(HWND owner, UINT command) {
    if (TPreferencesForm::ShowHtmlHelp) TPreferencesForm::ShowHtmlHelp(owner, ProgramFolder() + "KTR.chm", command, 0);
}

// The hidden Internet menu's items and their pages.
struct TInternetPage {
    const char* item;
    const char* url;
};
constexpr TInternetPage kInternetPages[] = {
    {"InternetFindMusicMenu", "/?url=getwebmusic"}, {"InternetNewEffectsMenu", "/neweffects.html"},
    {"InternetHomeMenu", "/"},                      {"InternetProductsMenu", "/products/"},
    {"InternetFreeDownloadsMenu", "/downloads/"},   {"InternetSupportMenu", "/support/"},
    {"InternetTutorialsMenu", "/howto/"},           {"InternetDiscussionsMenu", "/cgi-bin/ubb/ultimatebb.cgi/"},
};

// The longest path the export library takes whole; a longer one would be cut into another name.
constexpr size_t kPentaroPathChars = PENTARO_PATH_SIZE - 1;

std::string CurrentFolder() {
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    return n > 0 && n < sizeof folder ? std::string(folder, n) : std::string();
}

// The copies that cancelled exports' workers still read when their dialogs ended. A worker lets its copy
// go after its current block; the copy is removed then.
std::vector<std::string> scratchInUse;

void RemoveFreedScratch() {
    scratchInUse.erase(std::remove_if(scratchInUse.begin(), scratchInUse.end(),
                                      [](const std::string& path) {
                                          return DeleteFileA(path.c_str()) || !vcl::FileExists(path);
                                      }),
                       scratchInUse.end());
}

// RAExport of Pentaro.dll from the program folder (never from the search path). The library stays
// loaded once its export is found; null when the library or its export is missing (said to the user).
TRAExport BindRAExport(HWND owner) {
    static HMODULE library = nullptr;
    static std::string loadedPath;
    const std::string path = PentaroLibraryPath.empty() ? ProgramFolder() + "Pentaro.dll" : PentaroLibraryPath;
    if (library && loadedPath == path)
        return reinterpret_cast<TRAExport>(reinterpret_cast<void*>(GetProcAddress(library, "RAExport")));
    // Its own engine is found beside it.
    HMODULE loaded = LoadLibraryQuietly(path);
    if (!loaded) {
        vcl::ShowMessageBox(owner, vcl::Format(kNoLibraryText, path), kMessageCaption, MB_ICONERROR | MB_OK);
        return nullptr;
    }
    auto raExport = reinterpret_cast<TRAExport>(reinterpret_cast<void*>(GetProcAddress(loaded, "RAExport")));
    if (!raExport) {
        // Looked for again next time: the user may put the right library in its place meanwhile.
        FreeLibrary(loaded);
        vcl::ShowMessageBox(owner, vcl::Format(kNoExportText, path), kMessageCaption, MB_ICONERROR | MB_OK);
        return nullptr;
    }
    // One bound before stays loaded: a cancelled export's worker may still be finishing inside it.
    library = loaded;
    loadedPath = path;
    return raExport;
}

}  // namespace

std::string PentaroLibraryPath;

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

void TMainForm::CreatePeripheryCommands() {
    EditChangeFormatMenu->OnClick = [this](vcl::TObject* s) { EditChangeFormatMenuClick(s); };
    ViewSetColorsMenu->OnClick = [this](vcl::TObject* s) { ViewSetColorsMenuClick(s); };
    SetMessageHandler(WM_DROPFILES, [this](vcl::TMessage& m) { return WMDropFiles(m); });
    HelpHelpIndexMenu->OnClick = [this](vcl::TObject*) { ShowHelp(Handle(), kHelpDisplayIndex); };
    HelpContentsMenu->OnClick = [this](vcl::TObject*) { ShowHelp(Handle(), kHelpDisplayToc); };
    HelpSupportMenu->OnClick = [this](vcl::TObject*) { OpenWebLink(Handle(), "/support/"); };
    HelpOnlineTutorialsMenu->OnClick = [this](vcl::TObject*) { OpenWebLink(Handle(), "/howto/"); };
    ToolsSkarraVontMenu->OnClick = [this](vcl::TObject* s) { ToolsSkarraVontMenuClick(s); };
    ToolsQuarvishMenu->OnClick = [this](vcl::TObject* s) { ToolsQuarvishMenuClick(s); };
    RecordVoIPConversation->OnClick = [](vcl::TObject*) { ShowResourceMessage(kMsgNoVoipRecorder, MB_ICONERROR | MB_OK); };
    for (const TInternetPage& page : kInternetPages) {
        if (vcl::TMenuItem* item = dynamic_cast<vcl::TMenuItem*>(FindComponent(page.item))) {
            const std::string url = page.url;
            item->OnClick = [this, url](vcl::TObject*) { OpenWebLink(Handle(), url); };
        }
    }
}

void TMainForm::FileExportToRealAudioMenuClick(vcl::TObject*) {
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || FRecording) return;
    StopPlayBack();
    TCommandBusyScope busy;
    // The library is looked for first: without it no copy of the document's sound is made.
    const TRAExport raExport = BindRAExport(Handle());
    if (!raExport) return;

    // The document's own sound, as it is now, goes out through a temp copy of its working file:
    // nothing is written beside the user's files, and a WAV of the same name there is never taken
    // for the document. A document whose working copy never became ready is read from its source.
    const std::string sound = EnsureEditable(document, true) ? document->WorkingPath : document->SourcePath;
    if (!PentaroTakesFile(GetFileSize64ByName(sound))) {
        vcl::ShowMessageBox(Handle(), vcl::Format(kTooLongText, document->SourcePath), kMessageCaption,
                            MB_ICONERROR | MB_OK);
        return;
    }
    const TRealAudioPaths paths = RealAudioExportPaths(document->SourcePath, CurrentFolder());
    // The library reads the file by its extension, so the copy gets ".wav" after the unique temp name.
    std::string scratch;
    const std::string reserved = GetTempWaveFileName();
    if (!reserved.empty()) {
        scratch = reserved + ".wav";
        DeleteFileA(reserved.c_str());
    }
    if (scratch.empty() || scratch.size() > kPentaroPathChars || !CopyFileA(sound.c_str(), scratch.c_str(), TRUE)) {
        ShowResourceMessage(kMsgTempFile, MB_ICONERROR | MB_OK);
        return;
    }

    const int code = ReadWaveHeader(scratch, nullptr, nullptr);
    if (code != 0) {
        ShowResourceMessage(TStringId(code), MB_ICONERROR | MB_OK);
    } else {
        char outputPath[PENTARO_PATH_SIZE] = {};
        // A suggestion the library would cut short is left out; the user chooses the name instead.
        if (paths.RealAudio.size() <= kPentaroPathChars)
            std::memcpy(outputPath, paths.RealAudio.c_str(), paths.RealAudio.size());
        const int32_t result = raExport(Handle(), scratch.c_str(), outputPath);
        // 1 is a cancel (or a dialog closed without an export); a larger value is what made the export fail.
        if (result > 1)
            vcl::ShowMessageBox(Handle(), vcl::Format(kExportFailedText, std::string(outputPath), result),
                                kMessageCaption, MB_ICONERROR | MB_OK);
    }
    if (!DeleteFileA(scratch.c_str()) && vcl::FileExists(scratch)) {
        // The worker of a cancelled export still reads the copy for a moment.
        scratchInUse.push_back(scratch);
        auto* timer = dynamic_cast<vcl::TTimer*>(FindComponent(kScratchTimerName));
        if (!timer) {
            timer = new vcl::TTimer(this);
            timer->Name = kScratchTimerName;
            timer->SetInterval(200);
            timer->OnTimer = [timer](vcl::TObject*) {
                RemoveFreedScratch();
                if (scratchInUse.empty()) timer->SetEnabled(false);
            };
        }
        timer->SetEnabled(true);
    }
}
