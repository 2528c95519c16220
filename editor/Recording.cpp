// Recording from the sound card into the current document: into an empty document, into a new one,
// or inserted at the caret. A copy of the working file taken before the recording becomes the
// document's undo file afterwards, so one Undo takes the whole recording back.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "controls/Overview.h"
#include "controls/SimplePowerButton.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

namespace {

// Drives a recording from the button to the finished document. StartRecording settles where the
// audio goes, takes the backup, frees the working file and starts the engine; StopRecording stops
// it, lets FinishRecording paste, reload and redraw, and then clears the temp files and takes the
// locks again. FInsertRecording, FInsertRecordFile, FInsertPosition and FRecordBackupFile carry
// the recording's state between these steps, so they must stay untouched until StopRecording
// resets them. CommandBusy stays set for as long as the recording runs.
constexpr unsigned kErrorBox = MB_ICONERROR | MB_OK;
constexpr TStringId kMsgRecordInOpenFile{433};
constexpr TStringId kMsgClipSize{370};
constexpr TStringId kMsgUndoFile{177};
constexpr const char* kRecordingText = "Recording...";
constexpr const char* kNoSampleText = "No sample present";

void ShowEngineError(uint16_t code) { ShowResourceMessage(CorvashErrorToStringId(TEngineCode(code)), kErrorBox); }

void DeleteIfPresent(const std::string& path) {
    // An empty path means there is no such file, and a delete that fails is ignored.
    if (!path.empty()) DeleteFileA(path.c_str());
}

void SetEmptyTexts(TLoadedFilesInfoStruct* document, const char* text) {
    if (!document) return;
    if (document->View) document->View->SetNoSamplePresentText(text);
    if (document->Overview) document->Overview->SetNoSamplePresentText(text);
}

}  // namespace

void TMainForm::SetRecordControlsEnabled(bool enabled) { RecSourceButton.SetEnabled(enabled); }

// The same button starts and stops. Nothing happens during playback, and without a document a new
// one is made first; if that fails, no recording starts.
void TMainForm::RecordingButtonClick(vcl::TObject* sender) {
    if (FPlaying) return;
    if (!FCurrentDocument && NewDocumentCommand() != TStringId::None) return;
    if (FRecording) {
        StopRecording();
        SetRecordControlsEnabled(true);
        // StartRecording left this set when the recording began, so it is given back here.
        CommandBusy = false;
        return;
    }
    SetRecordControlsEnabled(false);
    StartRecording();
}

void TMainForm::StartRecording() {
    // Remembers whether this call set the flag, so that a failed start doesn't clear it for a
    // caller that already held it.
    const bool setHere = !CommandBusy;
    CommandBusy = true;
    bool started = false;
    // Each way out before the engine runs must pass through here, to enable the source button
    // again and drop the half-made state.
    auto finish = [&] {
        if (started) return;
        SetRecordControlsEnabled(true);
        // A recording that never started leaves no insertion behind for the next one.
        FInsertRecording = false;
        FInsertRecordFile.clear();
        FInsertPosition = 0;
        DeleteIfPresent(FRecordBackupFile);
        FRecordBackupFile.clear();
        if (setHere) CommandBusy = false;
    };

    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document) {
        finish();
        return;
    }
    // A document that already has audio needs an answer: Yes inserts at the caret, No records into
    // a new document and anything else gives up.
    if (document->FileInfo.milliseconds != 0) {
        const int answer = vcl::ShowMessageBox(Handle(), LoadResourceString(kMsgRecordInOpenFile), kMessageCaption,
                                               MB_YESNOCANCEL | MB_ICONINFORMATION);
        if (answer == IDYES) {
            SetRecordControlsEnabled(false);
            if (!EnsureEditable(true)) {
                finish();
                return;
            }
            // The recording goes into a temp file of its own: without one nothing starts.
            FInsertRecordFile = GetTempWaveFileNameOrRefuse();
            if (FInsertRecordFile.empty()) {
                finish();
                return;
            }
            document->WorkingLock.Release();
            FInsertRecording = true;
            // The caret is taken now, in samples, and kept for the paste after the recording;
            // without a view the audio goes to the start.
            FInsertPosition = document->View ? document->View->CaretPositionBySamples() : 0;
        } else if (answer == IDNO) {
            SetRecordControlsEnabled(false);
            if (NewDocumentCommand() != TStringId::None || !FCurrentDocument) {
                finish();
                return;
            }
            // The new document has become the current one, so the local pointer has to follow it.
            document = FCurrentDocument;
        } else {
            finish();
            return;
        }
    }

    // Taken before the engine can write to the working file, since afterwards the old audio would
    // be gone.
    FRecordBackupFile = GetTempWaveFileName();
    // A copy that failed holds nothing to go back to: without it the recording has no undo step.
    if (!FRecordBackupFile.empty() && !CopyFileA(document->WorkingPath.c_str(), FRecordBackupFile.c_str(), FALSE)) {
        DeleteFileA(FRecordBackupFile.c_str());
        FRecordBackupFile.clear();
    }

    OpenPositionEdit(false);
    OpenSelectionEdit(1, false);
    OpenSelectionEdit(2, false);
    if (FLevelMonitoring) StopLevelTest();
    PlayRecTimer->SetInterval(50);

    // An insertion is recorded into its own file and pasted later; otherwise the engine writes
    // straight into the working file, whose lock must be released first. The insertion released
    // that lock above.
    const std::string& target = FInsertRecording ? FInsertRecordFile : document->WorkingPath;
    if (!FInsertRecording) document->WorkingLock.Release();
    // Records in the document's own rate, bits and channels, which is also the format the later
    // paste works on.
    const uint16_t code =
        PlayerEngine.AudioStartRecord(target.c_str(), document->FileInfo.rate, document->FileInfo.bits,
                                      document->FileInfo.channels, uint32_t(FRecordSourceIndex));
    if (code != 0) {
        ShowEngineError(code);
        // Must come before finish, which clears this name without deleting the file.
        DeleteIfPresent(FInsertRecordFile);
        TakeDocumentLocks(document, true);
        finish();
        return;
    }
    started = true;
    FRecording = true;
    FBlinkTicks = 0;
    PlayRecTimer->SetEnabled(true);
    if (auto* record = static_cast<TSimplePowerButton*>(RecordSimplePowerButton.Control())) record->SetOnState(true);
    SetRecordControlsEnabled(false);
    SetEmptyTexts(document, kRecordingText);
    SetCommandState(6);
}

void TMainForm::StopRecording() {
    const uint16_t code = PlayerEngine.AudioStopRecord();
    FRecording = false;
    PlayRecTimer->SetEnabled(false);
    if (auto* record = static_cast<TSimplePowerButton*>(RecordSimplePowerButton.Control())) record->SetOnState(false);
    if (code != 0) {
        ShowEngineError(code);
    } else {
        // Needs the insertion fields and the backup, so they are reset only after it has returned.
        FinishRecording();
    }
    FInsertRecording = false;
    DeleteIfPresent(FInsertRecordFile);
    FInsertRecordFile.clear();
    FInsertPosition = 0;
    // If the backup has become the undo file, FinishRecording has emptied this name and nothing is
    // deleted.
    DeleteIfPresent(FRecordBackupFile);
    FRecordBackupFile.clear();
    // The locks were released for recording, pasting and restoring; they are taken again whether
    // or not the recording succeeded.
    if (FCurrentDocument) TakeDocumentLocks(FCurrentDocument, true);
}

void TMainForm::FinishRecording() {
    ResetMeters();
    ShowPosition(0, kUnitSamples);
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    SetEmptyTexts(document, kNoSampleText);
    if (!document || !document->View) return;
    TKTR32WaveDisplay* view = document->View.get();
    const std::string working = document->WorkingPath;
    // Zoom and the presence of audio are read before the reload changes the view. The zoom is kept
    // only for an insertion into existing audio that wasn't shown at the maximum level.
    const bool keepZoom = FInsertRecording && (view->TotalSamples() != 0) && view->ZoomLevel() != view->MaxZoomLevel();
    const uint32_t keptZoom = view->ZoomLevel();
    const bool hadAudio = (view->TotalSamples() != 0);

    uint32_t inserted = 0;
    if (FInsertRecording) {
        TCorvashFileInfo recorded{};
        if (PlayerEngine.AudioGetFileInfo(&recorded, FInsertRecordFile.c_str(), 0, 1) != 0) {
            ShowResourceMessage(kMsgClipSize, kErrorBox);
            return;
        }
        // The length is read before the recorded file is deleted; the selection at the end needs
        // it.
        inserted = recorded.frames;
        document->WorkingLock.Release();
        if (EnginePaste(working, FInsertPosition, FInsertRecordFile, std::string(), "Preparing...") != TStringId::None)
            return;
        DeleteIfPresent(FInsertRecordFile);
    }

    // Puts the working file back as it was before the recording; false when there is nothing to put back.
    auto restore = [&]() -> bool {
        document->WorkingLock.Release();
        // FileState is not yet changed at this point, so a document still marked saved goes back
        // to its source file first. The backup serves when there is no such file or its copy
        // fails.
        if (document->FileState == fsSaved && !document->SourcePath.empty() &&
            CopyFileA(document->SourcePath.c_str(), working.c_str(), FALSE))
            return true;
        return !FRecordBackupFile.empty() && CopyFileA(FRecordBackupFile.c_str(), working.c_str(), FALSE);
    };
    // A load that failed after the recording: the document goes back to its audio before it, and a
    // document that had none is an empty new one again.
    auto fallBack = [&] {
        const bool restored = restore();
        // Each step must succeed for the old audio to be shown again; if one fails, the view and
        // the overview are emptied.
        if (restored && hadAudio && BuildPeaksWithProgress(view, working, false, "Building Peaks...", true).Ok() &&
            RenderView(view, view->MaxZoomLevel(), 0) == TDisplayCode::Ok) {
            BuildOverview(document->Overview.get(), working);
            return;
        }
        view->Clear();
        if (document->Overview) document->Overview->Clear();
        SetCommandState(2);
    };

    // The peak file isn't used because it was made from the audio before the recording; the scan
    // writes a new one.
    if (BuildPeaksWithProgress(view, working, false, "Building Peaks...", true).Failed()) {
        fallBack();
        return;
    }
    const TDisplayCode rendered = RenderView(view, keepZoom ? keptZoom : view->MaxZoomLevel(), 0);
    if (rendered != TDisplayCode::Ok) {
        ShowResourceMessage(DisplayErrorToStringId(rendered), kErrorBox);
        fallBack();
        return;
    }
    if (BuildOverview(document->Overview.get(), working).Failed()) {
        fallBack();
        return;
    }
    if (FInsertRecording) {
        // Selects just the new audio: with the caret at 1000 and 500 recorded samples, from 1000
        // to 1500.
        SetViewSelection(FInsertPosition, FInsertPosition + inserted);
        ShowSelectionValue(FInsertPosition, kUnitSamples, 1);
        ShowSelectionValue(FInsertPosition + inserted, kUnitSamples, 2);
    }
    // The length has changed, and StartRecording goes by these milliseconds when it decides
    // whether to ask.
    const uint16_t info = PlayerEngine.AudioGetFileInfo(&document->FileInfo, working.c_str(), 0, 1);
    if (info != 0) {
        ShowEngineError(info);
        view->Clear();
    }
    document->Format = MakePcmFormat(document->FileInfo.rate, document->FileInfo.bits, document->FileInfo.channels);
    ShowDocumentStatus(document->SourcePath, document->FileInfo.milliseconds, false, document->FileInfo.channels,
                       document->FileInfo.bits, document->FileInfo.rate);
    WaveformBaseCaretPositionChange(view);

    // A new document stays new, which keeps Revert disabled.
    if (document->FileState == fsSaved) document->FileState = fsModified;
    FileRevertMenu->SetEnabled(document->FileState != fsNew);
    SetCommandState(7);
    FileSaveMenu->SetEnabled(true);
    // The file before the recording is the undo step of the recording.
    document->UndoLock.Release();
    // The move replaces the older undo file, which is why its lock was released just before.
    if (!FRecordBackupFile.empty() && !document->UndoPath.empty() &&
        MoveFileReplacing(FRecordBackupFile, document->UndoPath)) {
        document->UndoStale = false;
        // The file now belongs to the undo step, so StopRecording must not find its name here.
        FRecordBackupFile.clear();
        EditUndoMenu->SetEnabled(true);
    } else {
        // The recording stays without an undo step: the older undo file must not come back in its place.
        document->DropUndoStep();
        EditUndoMenu->SetEnabled(false);
        ShowResourceMessage(kMsgUndoFile, kErrorBox);
    }
    // The redo file belongs to a state the recording has left behind.
    DeleteRedoFile();
    if (Settings().AlwaysTestLevels) StartLevelTest();
}
