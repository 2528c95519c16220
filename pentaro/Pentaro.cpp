// RAExport and its dialog. One export runs at a time; its worker encodes while the dialog stays
// responsive, and Cancel ends the dialog at once while the worker finishes its current block.
#include "Pentaro.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Encoder.h"
#include "Resource.h"

namespace pentaro {
namespace {

// Posted by the worker to its own dialog when the export has ended; wParam is the failure code.
constexpr UINT WM_EXPORT_ENDED = WM_APP + 1;
constexpr int kPathChars = PENTARO_PATH_SIZE - 1;
constexpr int kTextChars = 1023;

char WavePathBuffer[PENTARO_PATH_SIZE];
char RaPathBuffer[PENTARO_PATH_SIZE];
int32_t ExportResult = 0;
// The failure code of the last export that ended on its own (0 when it finished or was cancelled).
int32_t ExportFailure = 0;
HWND Dialog = nullptr;
// The worker of the last export; a new export waits for it, so an old worker never meets a new dialog.
HANDLE Worker = nullptr;

const int kInputs[] = {IDC_EXPORT, IDC_PATH, IDC_TITLE, IDC_AUTHOR, IDC_COPYRIGHT,
                       IDC_SELECTIVE_RECORD, IDC_PERFECT_PLAY, IDC_BROWSE};

std::string LoadText(UINT id) {
    char text[512] = {};
    LoadStringA(Instance, id, text, sizeof text);
    return text;
}

std::string ItemText(HWND dialog, int id, int maxChars) {
    std::string text(static_cast<size_t>(maxChars) + 1, '\0');
    text.resize(static_cast<size_t>(GetDlgItemTextA(dialog, id, &text[0], maxChars + 1)));
    return text;
}

void ReadPathEdit(HWND dialog) {
    lstrcpynA(RaPathBuffer, ItemText(dialog, IDC_PATH, kPathChars).c_str(), sizeof RaPathBuffer);
}

void EnableInputs(HWND dialog, bool enable) {
    for (int id : kInputs) EnableWindow(GetDlgItem(dialog, id), enable);
}

DWORD WINAPI ExportWorker(void* parameter) {
    std::unique_ptr<ExportJob> job(static_cast<ExportJob*>(parameter));
    int32_t code = ExportToRealAudio(*job);
    ExportRunning = 0;
    // Ended through its own dialog's queue; that dialog may be gone already after a Cancel.
    PostMessageA(job->dialog, WM_EXPORT_ENDED, static_cast<WPARAM>(code), 0);
    return 0;
}

void StartExport(HWND dialog) {
    ReadPathEdit(dialog);
    std::string folder(RaPathBuffer);
    std::vector<char> folderBuffer(folder.begin(), folder.end());
    folderBuffer.push_back('\0');
    PathRemoveFileSpecA(folderBuffer.data());
    if (!PathIsDirectoryA(folderBuffer.data())) {
        MessageBoxA(nullptr, LoadText(IDS_INVALID_PATH).c_str(), LoadText(IDS_CAPTION).c_str(), MB_OK);
        return;
    }
    if (PathFileExistsA(RaPathBuffer)) {
        std::string format = LoadText(IDS_OVERWRITE);
        std::vector<char> question(format.size() + sizeof RaPathBuffer);
        std::snprintf(question.data(), question.size(), format.c_str(), RaPathBuffer);
        if (MessageBoxA(nullptr, question.data(), LoadText(IDS_CAPTION).c_str(), MB_YESNO) != IDYES) return;
    }

    auto job = std::make_unique<ExportJob>();
    job->wavePath = WavePathBuffer;
    job->outputPath = RaPathBuffer;
    job->choices.title = ItemText(dialog, IDC_TITLE, kTextChars);
    job->choices.author = ItemText(dialog, IDC_AUTHOR, kTextChars);
    job->choices.copyright = ItemText(dialog, IDC_COPYRIGHT, kTextChars);
    job->choices.selectiveRecord = IsDlgButtonChecked(dialog, IDC_SELECTIVE_RECORD) == BST_CHECKED;
    job->choices.perfectPlay = IsDlgButtonChecked(dialog, IDC_PERFECT_PLAY) == BST_CHECKED;
    job->dialog = dialog;

    ExportCancelled = 0;
    EnableInputs(dialog, false);
    ExportRunning = 1;
    HANDLE thread = CreateThread(nullptr, 0, ExportWorker, job.get(), 0, nullptr);
    if (!thread) {
        ExportRunning = 0;
        ExportResult = 0;
        EnableInputs(dialog, true);
        // Said, so that it is not taken for a cancel; the dialog stays for another try.
        MessageBoxA(dialog, LoadText(IDS_NOT_STARTED).c_str(), LoadText(IDS_CAPTION).c_str(), MB_ICONERROR | MB_OK);
        return;
    }
    job.release();
    Worker = thread;
}

void Browse(HWND dialog) {
    char path[PENTARO_PATH_SIZE] = {};
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = "RealAudio Files (*.ra)\0*.ra\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrTitle = "Choose an Output Filename:";
    ofn.lpstrDefExt = "ra";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameA(&ofn) || std::strlen(path) > static_cast<size_t>(kPathChars)) return;
    SetDlgItemTextA(dialog, IDC_PATH, path);
    lstrcpynA(RaPathBuffer, path, sizeof RaPathBuffer);
}

void Cancel(HWND dialog) {
    ExportCancelled = 1;
    ExportResult = 0;
    ReadPathEdit(dialog);
    EndDialog(dialog, IDCANCEL);
}

INT_PTR CALLBACK ExportDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        Dialog = dialog;
        HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
        SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SendMessageA(bar, PBM_SETSTEP, 10, 0);
        ShowWindow(bar, SW_HIDE);
        // Longer texts could not be handed on whole: the path buffer and the engine's text fields.
        SendDlgItemMessageA(dialog, IDC_PATH, EM_LIMITTEXT, kPathChars, 0);
        for (int id : {IDC_TITLE, IDC_AUTHOR, IDC_COPYRIGHT}) SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, kTextChars, 0);
        ShowWindow(dialog, SW_SHOW);
        SetDlgItemTextA(dialog, IDC_PATH, RaPathBuffer);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_EXPORT:
            if (!ExportRunning) StartExport(dialog);
            return TRUE;
        case IDC_BROWSE:
            Browse(dialog);
            return TRUE;
        case IDCANCEL:
            Cancel(dialog);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        Cancel(dialog);
        return TRUE;
    case WM_EXPORT_ENDED:
        if (!ExportCancelled) {
            ExportResult = wParam == 0 ? 1 : 0;
            ExportFailure = static_cast<int32_t>(wParam);
        }
        EnableInputs(dialog, true);
        EndDialog(dialog, IDOK);
        return TRUE;
    case WM_DESTROY:
        Dialog = nullptr;
        break;
    }
    return FALSE;
}

}  // namespace
}  // namespace pentaro

using namespace pentaro;

extern "C" int32_t WINAPI RAExport(HWND parent, const char* wavePath, char* outputPath) {
    // A cut source path would name another file: refuse it rather than export the wrong one.
    if (!wavePath || !outputPath || std::strlen(wavePath) > static_cast<size_t>(kPathChars)) return 1;
    if (Worker) {
        WaitForSingleObject(Worker, INFINITE);
        CloseHandle(Worker);
        Worker = nullptr;
    }
    lstrcpynA(WavePathBuffer, wavePath, sizeof WavePathBuffer);
    lstrcpynA(RaPathBuffer, outputPath, sizeof RaPathBuffer);
    ExportResult = 0;
    ExportFailure = 0;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    DialogBoxParamA(Instance, MAKEINTRESOURCEA(IDD_EXPORT), parent, ExportDialogProc, 0);
    lstrcpynA(outputPath, RaPathBuffer, PENTARO_PATH_SIZE);
    // A failure is told apart from a cancel, so the caller can say the export did not happen.
    const int32_t result = ExportResult == 1 ? 0 : ExportFailure != 0 ? ExportFailure : 1;
    ExportResult = 0;
    ExportFailure = 0;
    return result;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        Instance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
