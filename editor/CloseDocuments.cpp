// Switching between the open documents and closing them: the save question, the peak cache kept
// beside an unchanged source, and the temp files removed.
#include <windows.h>

#include "controls/ID3v2.h"
#include "controls/Overview.h"
#include "controls/RectBtnEx.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

DWORD TMainForm::CloseAllPause = 200;

namespace {

constexpr int kMsgInvalidIndex = 143;
constexpr int kMsgFileChanged = 427;
constexpr const char* kBuildingPeaksCaption = "Building Peaks...";
constexpr const char* kIsvarelleGenre = "Isvarelle";

bool FileIsEmpty(const std::string& path) { return GetFileSizeByName(path) == 0; }

void DeleteFileIfPresent(const std::string& path) {
    if (!path.empty()) DeleteFileA(path.c_str());
}

}  // namespace

int TMainForm::ActivateDocument(int index, bool rebuild) {
    if (index < 0 || index >= static_cast<int>(FDocuments.size())) {
        ShowResourceMessage(kMsgInvalidIndex, MB_ICONERROR | MB_OK);
        return kMsgInvalidIndex;
    }
    TLoadedFilesInfoStruct* document = FDocuments[static_cast<size_t>(index)];
    int result = 0;
    if (rebuild) {
        result = BuildPeaksWithProgress(document->View, document->WorkingPath, false, kBuildingPeaksCaption, false);
        if (result != 0) return result;
        int code = RenderView(document->View, document->View->MaxZoomLevel(), document->View->LeftSamplePos());
        if (code != 0) ShowResourceMessage(DisplayErrorToStringId(code), MB_ICONERROR | MB_OK);
        BuildOverview(document->Overview, document->WorkingPath);
        code = PlayerEngine.AudioGetFileInfo
                   ? PlayerEngine.AudioGetFileInfo(&document->FileInfo, document->WorkingPath.c_str(), 0, 1)
                   : 100;
        if (code != 0) ShowResourceMessage(CorvashErrorToStringId(code), MB_ICONERROR | MB_OK);
        document->Format = MakePcmFormat(document->FileInfo.rate, document->FileInfo.bits, document->FileInfo.channels);
    }
    if (document->WindowItem) document->WindowItem->SetChecked(true);
    MarkDocumentButtons(document);
    if (document != FCurrentDocument) ShowDocumentViews(document, FCurrentDocument);
    FCurrentDocument = document;
    FocusView();
    ShowViewInformation(document);
    UpdateDocumentCaption();
    RefreshCommandStates();
    return result;
}

int TMainForm::CloseDocument(int index) {
    if (index < 0 || index >= static_cast<int>(FDocuments.size())) {
        ShowResourceMessage(kMsgInvalidIndex, MB_ICONERROR | MB_OK);
        return kMsgInvalidIndex;
    }
    TLoadedFilesInfoStruct* document = FDocuments[static_cast<size_t>(index)];
    const bool changed = document->FileState == fsModified ||
                         (document->FileState == fsNew && document->FileInfo.milliseconds != 0);
    if (changed) {
        const std::string name =
            document->Button ? document->Button->Caption() : vcl::ExtractFileName(document->SourcePath);
        const std::string text = vcl::FormatArgs(LoadResourceString(kMsgFileChanged), {name});
        const int answer =
            vcl::ShowMessageBox(Handle(), text, kMessageCaption, MB_YESNOCANCEL | MB_ICONWARNING);
        // Only an explicit No lets the changes go; a box that could not be shown keeps the document.
        if (answer == IDYES) {
            const int code = SaveDocument(document, 1);
            if (code == kMsgCancelled) return kMsgCancelled;
            if (code != 0) {
                ShowResourceMessage(code, MB_ICONERROR | MB_OK);
                return code;
            }
        } else if (answer == IDCANCEL || answer == 0) {
            return kMsgCancelled;
        }
    }
    // The save may have changed the list; the record is found again.
    index = IndexOfDocument(document);
    if (index < 0) return 0;

    CancelWorkspaceCopy(document->Id);
    if (FPlaying) StopPlayBack();

    delete document->View;
    document->View = nullptr;
    delete document->Overview;
    document->Overview = nullptr;
    delete document->Button;
    document->Button = nullptr;

    // The locks go first: the source's date cannot be read while the document holds the file.
    ReleaseDocumentLocks(document);

    // The peak cache: kept beside an unchanged source, dated like it, so it is found valid next time.
    const std::string working = PeakFileNameBeside(document->WorkingPath);
    const bool isNew = document->FileState == fsNew;
    const bool isIsvarelle = document->Id3v2 && document->Id3v2->Genre() == kIsvarelleGenre;
    // A new document's name has no folder: nothing beside it is ours, so nothing there is touched.
    const std::string source = isNew ? std::string() : PeakFileNameBeside(document->SourcePath);
    if (isNew || isIsvarelle) {
        DeleteFileIfPresent(working);
        DeleteFileIfPresent(source);
    } else if (document->FileState == fsModified) {
        DeleteFileIfPresent(working);
    } else if (document->FileState == fsSaved) {
        if (vcl::FileExists(working) && !FileIsEmpty(working)) {
            FILETIME sourceTime{};
            const bool dated = GetFileLastWriteTime(document->SourcePath, sourceTime);
            if (MoveFileReplacing(working, source) && dated) SetFileLastWriteTime(source, sourceTime);
        }
        DeleteFileIfPresent(working);
    }

    DeleteFileIfPresent(document->WorkingPath);
    DeleteFileIfPresent(document->UndoPath);
    DeleteFileIfPresent(document->RedoPath);

    FDocuments.erase(FDocuments.begin() + index);
    if (WindowMenu && document->WindowItem) {
        const int itemIndex = WindowMenu->IndexOf(document->WindowItem);
        if (itemIndex >= 0) WindowMenu->Remove(document->WindowItem);
    }
    FreeDocument(document, false);
    songInfoMenu->SetEnabled(!FDocuments.empty());
    songInfoButton.SetEnabled(!FDocuments.empty());
    if (!FDocuments.empty()) songInfoButton.SetCaption("Change Song Info...");
    return 0;
}

int TMainForm::CloseDocumentByIndex(int index) {
    if (index < 0 || index >= static_cast<int>(FDocuments.size())) return 0;
    const bool wasCurrent = FDocuments[static_cast<size_t>(index)] == FCurrentDocument;
    const int result = CloseDocument(index);
    if (result != 0 || !wasCurrent) return result;
    FCurrentDocument = nullptr;
    if (!FDocuments.empty()) {
        ActivateDocument(static_cast<int>(FDocuments.size()) - 1, false);
        ArrangeDocumentButtons();
        return 0;
    }
    ShowDocumentViews(nullptr, nullptr);
    ShowEmptyViewInformation();
    ShowPosition(0, kUnitSamples);
    SetCaption(kMessageCaption);
    SetCommandState(1);
    ShowNoDocumentStatus();
    return 0;
}

void TMainForm::FileCloseMenuClick(vcl::TObject*) {
    if (!FCurrentDocument) return;
    TCommandBusyScope busy;
    if (FPlaying) StopPlayBack();
    if (FRecording) StopRecording();
    CloseDocumentByIndex(IndexOfDocument(FCurrentDocument));
    ArrangeDocumentButtons();
    ShowSelectionValue(0, kUnitSamples, 1);
    ShowSelectionValue(0, kUnitSamples, 2);
}

void TMainForm::FileCloseAllMenuClick(vcl::TObject*) {
    if (!FCurrentDocument) return;
    TCommandBusyScope busy;
    if (FPlaying) StopPlayBack();
    if (FRecording) StopRecording();
    for (int i = static_cast<int>(FDocuments.size()) - 1; i >= 0; --i) {
        // A cancelled question keeps only that document open.
        CloseDocumentByIndex(i);
        ArrangeDocumentButtons();
        if (CloseAllPause) Sleep(CloseAllPause);
    }
}

void TMainForm::ReloadCurrentDocument() {
    if (!FCurrentDocument) return;
    const std::string path = FCurrentDocument->SourcePath;
    if (CloseDocumentByIndex(IndexOfDocument(FCurrentDocument)) != 0) return;
    OpenDocument(path);
}
