// Tools > "Split Files into Tracks..." and "Quarvish...": the outside programs SkarraVont and Quarvish,
// found through their uninstall entries and started with the current document's file.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/EditDialogs.h"
#include "editor/Main.h"
#include "services/ErrorMessages.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"

namespace {

constexpr TStringId kMsgSkarraVontMp3{478};
constexpr TStringId kMsgSkarraVontOgg{527};
constexpr TStringId kMsgSkarraVontWma{541};
constexpr TStringId kMsgSaveFirst{494};
constexpr TStringId kMsgQuarvishOgg{528};
constexpr TStringId kMsgFileChanged{427};
constexpr const char* kNoSplash = "/NoSplash";
constexpr int32_t sfWma = 3;
constexpr int32_t sfOgg = 5;

// The texts name the program and the kind of file; the file itself is in the window's caption.
void ShowWithName(TStringId id, const std::string&) { ShowResourceMessage(id, MB_ICONWARNING | MB_OK); }

// The message a document of a kind SkarraVont cannot open gets; none for a WAV document.
TStringId SkarraVontRefusal(const TLoadedFilesInfoStruct& document) {
    switch (document.SourceFormat) {
        case sfMp3: return kMsgSkarraVontMp3;
        case sfOgg: return kMsgSkarraVontOgg;
        case sfWma: return kMsgSkarraVontWma;
        default: return TStringId::None;
    }
}

}  // namespace

std::function<void(HWND owner, const std::string& program, const std::string& parameters)> TMainForm::StartProgram =
    [](HWND owner, const std::string& program, const std::string& parameters) {
        ShellExecuteA(owner, nullptr, program.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
    };

std::string TMainForm::FindToolProgram(const std::string& entry, const std::string& programFile) {
    std::string location = GetUninstallInstallLocation(entry);
    std::string program;
    if (!location.empty())
        program = vcl::IncludeTrailingPathDelimiter(location) + programFile;
    else
        program = FindProgramByUninstallEntry(entry, programFile);
    return !program.empty() && vcl::FileExists(program) ? program : std::string();
}

// Waits, with the loading message, until the document's workspace copy is over; then reads the working
// copy's header (a failure is shown). False when the document is gone or unreadable.
bool TMainForm::WaitForToolInput(TLoadedFilesInfoStruct* document) {
    if (document->WorkspaceState == wsCopying) {
        ShowLoadingMessage("Loading file, Please wait ...");
        while (IndexOfDocument(document) >= 0 && document->WorkspaceState == wsCopying) {
            vcl::Application->ProcessMessages();
            Sleep(10);
        }
        HideLoadingMessage();
    }
    if (IndexOfDocument(document) < 0) return false;
    const int code = ReadWaveHeader(document->WorkingPath, nullptr, nullptr);
    if (code != 0) {
        ShowResourceMessage(TStringId(code), MB_ICONERROR | MB_OK);
        return false;
    }
    return true;
}

void TMainForm::ToolsSkarraVontMenuClick(vcl::TObject*) {
    if (CommandBusy) return;
    TCommandBusyScope busy;
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (document && SkarraVontRefusal(*document) != TStringId::None) {
        ShowWithName(SkarraVontRefusal(*document), document->SourcePath);
        return;
    }
    const std::string program = FindToolProgram("Skarra Vont", "SkarraVont.exe");
    if (program.empty()) return;
    std::string parameters = std::string(" ") + kNoSplash;
    if (document) {
        if (!WaitForToolInput(document)) return;
        if (document->FileState == fsModified || document->FileState == fsNew) {
            const int answer = vcl::ShowMessageBox(
                Handle(), vcl::FormatArgs(LoadResourceString(kMsgFileChanged), {vcl::ExtractFileName(document->SourcePath)}),
                kMessageCaption, MB_ICONWARNING | MB_YESNOCANCEL);
            if (answer == IDCANCEL) return;
            if (answer == IDYES) {
                if (FRecording) StopRecording();
                // As File > Save or Save As: a failure is shown, a new name reaches the caption, the
                // button, the Window menu and the recent files, and the file is locked again.
                if (document != FCurrentDocument) return;
                FileSaveMenuClick(document->FileState == fsNew ? FileSaveAsMenu : FileSaveMenu);
                // A save refused, failed or cancelled starts nothing.
                if (IndexOfDocument(document) < 0 || document->FileState != fsSaved) return;
                if (SkarraVontRefusal(*document) != TStringId::None) {
                    ShowWithName(SkarraVontRefusal(*document), document->SourcePath);
                    return;
                }
            }
        }
        if (document->FileState == fsSaved) parameters = "\"" + document->SourcePath + "\"" + parameters;
    }
    StartProgram(Handle(), program, parameters);
}

void TMainForm::ToolsQuarvishMenuClick(vcl::TObject*) {
    if (CommandBusy) return;
    TCommandBusyScope busy;
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || document->FileState != fsSaved) {
        ShowResourceMessage(kMsgSaveFirst, MB_ICONWARNING | MB_OK);
        return;
    }
    if (document->SourceFormat == sfOgg) {
        ShowWithName(kMsgQuarvishOgg, document->SourcePath);
        return;
    }
    const std::string program = FindToolProgram("Quarvish!", "Quarvish.exe");
    if (program.empty() || !WaitForToolInput(document)) return;
    StartProgram(Handle(), program, "\"" + document->SourcePath + "\" " + kNoSplash);
}
