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

// Milliseconds that FileCloseAllMenuClick passes to Sleep after each document it handles, the last
// one included: three documents cost 600 ms in pauses at 200. Zero skips the sleep.
DWORD TMainForm::CloseAllPause = 200;

namespace {

constexpr TStringId kMsgInvalidIndex{143};
constexpr TStringId kMsgFileChanged{427};
constexpr const char* kBuildingPeaksCaption = "Building Peaks...";

}  // namespace

// Makes the document at index the current one. Without rebuild its existing views are simply
// shown; with rebuild the peaks, both pictures and the file information are made again first. A
// bad index is reported and changes nothing.
TResult TMainForm::ActivateDocument(int index, bool rebuild) {
    if (index < 0 || index >= static_cast<int>(FDocuments.size())) {
        ShowResourceMessage(kMsgInvalidIndex, MB_ICONERROR | MB_OK);
        return kMsgInvalidIndex;
    }
    TLoadedFilesInfoStruct* document = FDocuments[static_cast<size_t>(index)];
    TResult result;
    if (rebuild) {
        result = BuildPeaksWithProgress(document->View.get(), document->WorkingPath, false, kBuildingPeaksCaption, false);
        // Failed peaks leave before FCurrentDocument is touched, so the previous document stays
        // current. The later rebuild steps merely show their errors, and the switch goes on.
        if (result.Failed()) return result;
        const TDisplayCode rendered =
            RenderView(document->View.get(), document->View->MaxZoomLevel(), document->View->LeftSamplePos());
        if (rendered != TDisplayCode::Ok) ShowResourceMessage(DisplayErrorToStringId(rendered), MB_ICONERROR | MB_OK);
        BuildOverview(document->Overview.get(), document->WorkingPath);
        // AudioGetFileInfo is a function pointer that may be null; 100 then takes the place of its
        // result and goes through the same check.
        const TEngineCode info = TEngineCode(
            PlayerEngine.AudioGetFileInfo
                ? PlayerEngine.AudioGetFileInfo(&document->FileInfo, document->WorkingPath.c_str(), 0, 1)
                : 100);
        if (info != TEngineCode::Ok) ShowResourceMessage(CorvashErrorToStringId(info), MB_ICONERROR | MB_OK);
        // Must follow the call above, which fills the rate, bits and channels used here.
        document->Format = MakePcmFormat(document->FileInfo.rate, document->FileInfo.bits, document->FileInfo.channels);
    }
    if (document->WindowItem) document->WindowItem->SetChecked(true);
    MarkDocumentButtons(document);
    // The outgoing document is passed along with the new one, so this has to run before
    // FCurrentDocument is overwritten. The calls further down that take no document come after the
    // assignment.
    if (document != FCurrentDocument) ShowDocumentViews(document, FCurrentDocument);
    FCurrentDocument = document;
    FocusView();
    ShowViewInformation(document);
    UpdateDocumentCaption();
    RefreshCommandStates();
    return result;
}

// Asks about unsaved work, then takes the record apart and frees it. It leaves FCurrentDocument
// alone, so closing the current document goes through CloseDocumentByIndex, which replaces that
// pointer.
TResult TMainForm::CloseDocument(int index) {
    if (index < 0 || index >= static_cast<int>(FDocuments.size())) {
        ShowResourceMessage(kMsgInvalidIndex, MB_ICONERROR | MB_OK);
        return kMsgInvalidIndex;
    }
    TLoadedFilesInfoStruct* document = FDocuments[static_cast<size_t>(index)];
    // A new document counts as changed once it has some length; an empty one with 0 milliseconds
    // closes without a question.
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
            // A cancelled save ends the close silently, while another failure is shown first.
            // Either way the document stays open with its views intact.
            const TStringId code = SaveDocument(document, 1);
            if (code == kMsgCancelled) return kMsgCancelled;
            if (code != TStringId::None) {
                ShowResourceMessage(code, MB_ICONERROR | MB_OK);
                return code;
            }
        } else if (answer == IDCANCEL || answer == 0) {
            return kMsgCancelled;
        }
    }
    // The save may have changed the list; the record is found again.
    index = IndexOfDocument(document);
    // The record is no longer in the list, so there is nothing left to close, and the pointer must
    // not be used from here on.
    if (index < 0) return TResult();

    CancelWorkspaceCopy(document->Id);
    if (FPlaying) StopPlayBack();

    // The controls go first, while the record they belong to is still in the list; the files are
    // closed after them.
    document->View.reset();
    document->Overview.reset();
    document->Button.reset();

    document->CloseFiles();

    // Ownership moves out of the list into closed, which keeps the record alive until its Window
    // menu item has been taken out of the menu. Freeing it earlier would leave the menu lookup
    // with a dead item.
    std::unique_ptr<TLoadedFilesInfoStruct> closed = FDocuments.Take(static_cast<size_t>(index));
    if (WindowMenu && closed->WindowItem) {
        const int itemIndex = WindowMenu->IndexOf(closed->WindowItem.get());
        if (itemIndex >= 0) WindowMenu->Remove(closed->WindowItem.get());
    }
    closed.reset();
    songInfoMenu->SetEnabled(!FDocuments.empty());
    songInfoButton.SetEnabled(!FDocuments.empty());
    if (!FDocuments.empty()) songInfoButton.SetCaption("Change Song Info...");
    return TResult();
}

// Closes a document and, if it was the current one, picks a successor. An index outside the list
// is ignored without a message, unlike in CloseDocument.
TResult TMainForm::CloseDocumentByIndex(int index) {
    if (index < 0 || index >= static_cast<int>(FDocuments.size())) return TResult();
    // Compared before the close, because afterwards the record is freed and the index may name
    // another document.
    const bool wasCurrent = FDocuments[static_cast<size_t>(index)] == FCurrentDocument;
    const TResult result = CloseDocument(index);
    if (result.Failed() || !wasCurrent) return result;
    // Cleared before the activation, which would otherwise hand the freed record to
    // ShowDocumentViews as the outgoing document.
    FCurrentDocument = nullptr;
    if (!FDocuments.empty()) {
        // The size is read after the removal. With three documents open and the one at index 1
        // closed, two remain and index 1 is activated, the document that used to be at index 2.
        ActivateDocument(static_cast<int>(FDocuments.size()) - 1, false);
        ArrangeDocumentButtons();
        return TResult();
    }
    // No document is left: the window goes back to its empty display, and command state 1 greys
    // what needs a document.
    ShowDocumentViews(nullptr, nullptr);
    ShowEmptyViewInformation();
    ShowPosition(0, kUnitSamples);
    SetCaption(kMessageCaption);
    SetCommandState(1);
    ShowNoDocumentStatus();
    return TResult();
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
    // Runs from the end so that removing entry i does not shift the entries still to be visited.
    // Counting upwards would skip the neighbour of each closed document.
    for (int i = static_cast<int>(FDocuments.size()) - 1; i >= 0; --i) {
        // A cancelled question keeps only that document open.
        CloseDocumentByIndex(i);
        ArrangeDocumentButtons();
        if (CloseAllPause) Sleep(CloseAllPause);
    }
}

void TMainForm::ReloadCurrentDocument() {
    if (!FCurrentDocument) return;
    // A copy, since closing frees the record that holds the path.
    const std::string path = FCurrentDocument->SourcePath;
    // A close that fails, for instance because saving failed, leaves the document open and the
    // file is not opened a second time.
    if (CloseDocumentByIndex(IndexOfDocument(FCurrentDocument)).Failed()) return;
    OpenDocument(path);
}
