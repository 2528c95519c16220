// The Edit menu's commands: the engine writes every edit from the working copy into a new temp file,
// then files swap (working copy -> undo file, new file -> working copy); Undo and Redo swap back one
// step. Every swap that fails half-way is rolled back, so the document always keeps a working copy.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "controls/Overview.h"
#include "controls/ProgressBar.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/EditDialogs.h"
#include "editor/JobRunner.h"
#include "editor/Main.h"
#include "editor/ProgressBarForm.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/ProgressTasks.h"
#include "services/Settings.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

namespace {

// Runs the Edit menu from click to redrawn wave. A click handler goes through EditMenuFrame, which
// refuses to start during recording, playback or another command, releases the document's file
// locks, runs the command body and takes the locks again. Mute, Trim Silence and Insert Silence
// ask their dialog before entering it. The bodies that change the wave meet in EditCommandRoad,
// Copy has its own shorter path, and Undo and Redo share SwapStep. The Engine wrappers pass each
// job to RunEngineJob, which reports failures itself, so callers only clean up. All of them work
// on FCurrentDocument, its view and its paths.
constexpr unsigned kErrorBox = MB_ICONERROR | MB_OK;
constexpr TStringId kMsgRedoFile{133};
constexpr TStringId kMsgNoTempFile{123};
constexpr TStringId kMsgFileInUse{137};
constexpr TStringId kMsgUndoCopy{178};
constexpr TStringId kMsgUndoFile{177};
// No message of its own: a length that does not fit is treated as one that cannot be allocated.
constexpr TStringId kMsgSilenceTooLong{104};

// The player engine's edit jobs: every failure is shown, a cancel too.
const TJobRunCalls kEngineJob = {
    tkEngineEdit,
    [](uint32_t job) { return PlayerEngine.AudioEditProcessIsOver(job); },
    [](uint32_t job) { return PlayerEngine.AudioEditGetReasonForProcessExit(job); },
    [](uint32_t* job) { PlayerEngine.AudioEditCloseHandle(job); },
    [](uint32_t code) { return CorvashErrorToStringId(TEngineCode(code)); },
    [](TStringId id) { ShowResourceMessage(id, kErrorBox); },
};

// Turns a peak or drawing code into its message and shows it. The waveform and the engine number
// their errors separately, so engine codes go through CorvashErrorToStringId instead.
TStringId ShowDisplayCode(int32_t code) {
    const TStringId id = DisplayErrorToStringId(TDisplayCode(code));
    ShowResourceMessage(id, kErrorBox);
    return id;
}

}  // namespace


// Selects the branch in EditCommandRoad and decides what its value argument means: a channel
// choice for Mute, a threshold for TrimSilence, milliseconds for InsertSilence, and an unused 0
// for the others.
enum class TMainForm::TEditKind { Cut, Paste, Clear, Crop, Mute, TrimSilence, InsertSilence };

// Every handler captures this, so the form has to outlive the menu items' click events.
void TMainForm::CreateEditCommands() {
    EditCutMenu->OnClick = [this](vcl::TObject* s) { EditCutMenuClick(s); };
    EditCopyMenu->OnClick = [this](vcl::TObject* s) { EditCopyMenuClick(s); };
    EditPasteMenu->OnClick = [this](vcl::TObject* s) { EditPasteMenuClick(s); };
    EditClearMenu->OnClick = [this](vcl::TObject* s) { EditClearMenuClick(s); };
    EditCropMenu->OnClick = [this](vcl::TObject* s) { EditCropMenuClick(s); };
    EditCutSelectionToFileMenu->OnClick = [this](vcl::TObject* s) { EditCutSelectionToFileMenuClick(s); };
    EditCopySelectionToFileMenu->OnClick = [this](vcl::TObject* s) { EditCopySelectionToFileMenuClick(s); };
    EditUndoMenu->OnClick = [this](vcl::TObject* s) { EditUndoMenuClick(s); };
    EditRedoMenu->OnClick = [this](vcl::TObject* s) { EditRedoMenuClick(s); };
    EditMuteMenu->OnClick = [this](vcl::TObject* s) { EditMuteMenuClick(s); };
    EditTrimSilenceMenu->OnClick = [this](vcl::TObject* s) { EditTrimSilenceMenuClick(s); };
    EditInsertSilenceMenu->OnClick = [this](vcl::TObject* s) { EditInsertSilenceMenuClick(s); };
}

// --- Engine runner ---

TStringId TMainForm::RunEngineJob(const std::string& caption, const std::function<uint16_t(uint32_t*)>& start) {
    // The start function fills in the job handle and returns a 16-bit engine code, widened here to
    // the 32 bits the runner works with. The lambda captures by reference, as do those in the
    // wrappers below, so it must be called before this function returns.
    return RunJobWithProgress(*this, kEngineJob, caption, [&](uint32_t* job) { return uint32_t(start(job)); });
}

// An empty clip name selects the engine call without a clip file; any other name makes the engine
// write the removed range there too. The shortened wave goes to dst in both cases.
TStringId TMainForm::EngineCut(const std::string& src, uint32_t start, uint32_t end, const std::string& clip,
                         const std::string& dst) {
    return RunEngineJob("Cut...", [&](uint32_t* job) {
        if (clip.empty()) return PlayerEngine.AudioCut(src.c_str(), start, end, 1, job, 0, dst.c_str());
        return PlayerEngine.AudioCutInFile(src.c_str(), start, end, 1, job, 0, clip.c_str(), dst.c_str());
    });
}

// Has no dst, because copying leaves the wave as it is and CopyCommand has nothing to swap in
// afterwards.
TStringId TMainForm::EngineCopy(const std::string& src, uint32_t start, uint32_t end, const std::string& clip) {
    return RunEngineJob("Copy...", [&](uint32_t* job) {
        if (clip.empty()) return PlayerEngine.AudioCopy(src.c_str(), start, end, 1, job, 0);
        return PlayerEngine.AudioCopyInFile(src.c_str(), start, end, 1, job, 0, clip.c_str());
    });
}

// Inserts at a single position and replaces nothing. A paste over a selection therefore needs
// EngineClear as a second pass, which EditCommandRoad runs.
TStringId TMainForm::EnginePaste(const std::string& src, uint32_t position, const std::string& clip,
                           const std::string& dst, const std::string& caption) {
    return RunEngineJob(caption, [&](uint32_t* job) {
        return PlayerEngine.AudioPasteEx(src.c_str(), position, 1, job, 0, clip.c_str(), dst.c_str());
    });
}

// The caption is a parameter because the same job also runs as the second pass of Paste and Insert
// Silence, where it is shown as "Preparing...".
TStringId TMainForm::EngineClear(const std::string& src, uint32_t start, uint32_t end, const std::string& dst,
                           const std::string& caption) {
    return RunEngineJob(caption, [&](uint32_t* job) {
        return PlayerEngine.AudioClear(src.c_str(), start, end, 1, job, 0, dst.c_str());
    });
}

TStringId TMainForm::EngineCrop(const std::string& src, uint32_t start, uint32_t end, const std::string& dst) {
    return RunEngineJob("Crop...", [&](uint32_t* job) {
        return PlayerEngine.AudioCrop(src.c_str(), start, end, 1, job, 0, dst.c_str());
    });
}

// The channels value is the FChannelMode of the mute dialog: 1 for left, 2 for right, 3 for both.
TStringId TMainForm::EngineMute(const std::string& src, uint32_t start, uint32_t end, uint32_t channels,
                          const std::string& dst) {
    return RunEngineJob("Mute...", [&](uint32_t* job) {
        return PlayerEngine.AudioEditMute(src.c_str(), start, end, 1, job, 0, channels, dst.c_str());
    });
}

// The threshold is in hundredths of a percent, as scaled by EditTrimSilenceMenuClick: 0.03 percent
// arrives as 3.
TStringId TMainForm::EngineTrimSilence(const std::string& src, uint32_t start, uint32_t end, uint32_t threshold,
                                 const std::string& dst) {
    return RunEngineJob("Trim Silence...", [&](uint32_t* job) {
        return PlayerEngine.AudioEditTrimSilence(src.c_str(), start, end, 1, job, 0, threshold, dst.c_str());
    });
}

// The position counts samples but the length is in milliseconds, so the caller has to convert with
// the sample rate when it needs the new length in frames.
TStringId TMainForm::EngineInsertSilence(const std::string& src, uint32_t position, uint32_t milliseconds,
                                   const std::string& dst) {
    return RunEngineJob("Inserting Silence...", [&](uint32_t* job) {
        return PlayerEngine.AudioInsertSilence(src.c_str(), position, 1, job, 0, milliseconds, dst.c_str());
    });
}

// Takes no range or position, and dst comes right after src here, unlike in the other engine
// calls, where it is the last argument.
TStringId TMainForm::EngineChangeFormat(const std::string& src, const std::string& dst, uint32_t rate, uint16_t bits,
                                  uint16_t channels, const std::string& caption) {
    return RunEngineJob(caption, [&](uint32_t* job) {
        return PlayerEngine.AudioChangeFormat(src.c_str(), dst.c_str(), rate, bits, channels, job, 0);
    });
}

// --- File helpers ---

TStringId TMainForm::MoveWorkingToUndo() {
    // Only returns the message id and leaves showing it to the caller. The menu item follows the
    // outcome, so a failed move also turns off an Undo that was available before.
    if (!FCurrentDocument || !FCurrentDocument->MoveWorkingToUndo()) {
        EditUndoMenu->SetEnabled(false);
        return kMsgUndoFile;
    }
    EditUndoMenu->SetEnabled(true);
    return TStringId::None;
}

// The menu item is switched off even when there is no document, so it cannot stay enabled after
// the last one is gone.
void TMainForm::DeleteUndoFile() {
    if (FCurrentDocument) FCurrentDocument->DeleteUndoFile();
    EditUndoMenu->SetEnabled(false);
}

void TMainForm::DeleteRedoFile() {
    if (FCurrentDocument) FCurrentDocument->DeleteRedoFile();
    EditRedoMenu->SetEnabled(false);
}

void TMainForm::DeleteUndoAndRedoFiles() {
    DeleteUndoFile();
    DeleteRedoFile();
}

// --- Menu handlers ---

void TMainForm::EditMenuFrame(bool undoRedo, bool keepLocks, const std::function<void()>& body) {
    // The pointer is kept from before the body runs, because FCurrentDocument may have changed by
    // the time the locks are taken again.
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || FRecording || FPlaying || CommandBusy) return;
    // Set until the locks are back, so a click that arrives while the body is running is turned
    // away by the test above instead of starting a second edit on the same files.
    CommandBusy = true;
    if (undoRedo) ProgressCloseLocked = true;
    // The bodies move and replace these three files, so the locks on them are released first. Only
    // Copy Selection To File passes keepLocks, since it swaps nothing; CopyCommand itself releases
    // the lock on the working copy.
    if (!keepLocks) {
        document->WorkingLock.Release();
        document->UndoLock.Release();
        document->RedoLock.Release();
    }
    body();
    // The document is looked up again by address before it is used, because the body may have
    // removed it from the list. This line also runs after a body that gave up early, so a failed
    // edit gets its locks back as well.
    if (IndexOfDocument(document) >= 0) TakeDocumentLocks(document, true);
    CommandBusy = false;
    if (undoRedo) ProgressCloseLocked = false;
}

void TMainForm::EditCutMenuClick(vcl::TObject*) { EditMenuFrame(false, false, [this] { CutCommand(false); }); }
void TMainForm::EditCopyMenuClick(vcl::TObject*) { EditMenuFrame(false, false, [this] { CopyCommand(false); }); }
void TMainForm::EditPasteMenuClick(vcl::TObject*) { EditMenuFrame(false, false, [this] { PasteCommand(); }); }
void TMainForm::EditClearMenuClick(vcl::TObject*) { EditMenuFrame(false, false, [this] { ClearCommand(); }); }
void TMainForm::EditCropMenuClick(vcl::TObject*) { EditMenuFrame(false, false, [this] { CropCommand(); }); }
void TMainForm::EditCutSelectionToFileMenuClick(vcl::TObject*) {
    EditMenuFrame(false, false, [this] { CutCommand(true); });
}
void TMainForm::EditCopySelectionToFileMenuClick(vcl::TObject*) {
    EditMenuFrame(false, true, [this] { CopyCommand(true); });
}
// Undo and Redo pass true first, which keeps ProgressCloseLocked set while the files are swapped
// and the peaks rebuilt.
void TMainForm::EditUndoMenuClick(vcl::TObject*) { EditMenuFrame(true, false, [this] { UndoCommand(); }); }
void TMainForm::EditRedoMenuClick(vcl::TObject*) { EditMenuFrame(true, false, [this] { RedoCommand(); }); }

void TMainForm::EditMuteMenuClick(vcl::TObject*) {
    // The same conditions as in EditMenuFrame, tested early so that no dialog opens for an edit
    // that could not run. The frame tests them again after the dialog has closed.
    if (!FCurrentDocument || FRecording || FPlaying || CommandBusy) return;
    TMuteForm dialog(this);
    // Has to be set before the dialog is shown, because its FormShow reads this to disable the
    // channel choice for a mono wave.
    dialog.FMonoDocument = FCurrentDocument->FileInfo.channels == 1 ? 1 : 0;
    if (ShowEditDialog(dialog) != vcl::mrOk) return;
    const uint32_t channels = static_cast<uint32_t>(dialog.FChannelMode);
    EditMenuFrame(false, false, [this, channels] { MuteCommand(channels); });
}

void TMainForm::EditTrimSilenceMenuClick(vcl::TObject*) {
    if (!FCurrentDocument || FRecording || FPlaying || CommandBusy) return;
    TTrimSilenceForm dialog(this);
    if (ShowEditDialog(dialog) != vcl::mrOk) return;
    // Percent to hundredths of a percent: 0.03 becomes 3 and 12.5 becomes 1250.
    const double scaled = dialog.FSilencePercent * 100.0;
    // The dialog accepts any number that parses, so both ends are clamped here: converting a
    // negative or too large double to uint32_t is undefined. Values in between are rounded to the
    // nearest whole number.
    const uint32_t threshold = scaled <= 0 ? 0 : scaled >= 4294967295.0 ? 0xFFFFFFFFu
                                                                        : static_cast<uint32_t>(scaled + 0.5);
    EditMenuFrame(false, false, [this, threshold] { TrimSilenceCommand(threshold); });
}

void TMainForm::EditInsertSilenceMenuClick(vcl::TObject*) {
    // The one edit allowed without a document: it makes a new one first.
    if (FRecording || FPlaying || CommandBusy) return;
    TInsertSilenceForm dialog(this);
    if (ShowEditDialog(dialog) != vcl::mrOk) return;
    // Seconds to milliseconds: the dialog's default of 2 gives 2000. The dialog allows far more
    // seconds than fit in 32 bits of milliseconds, so the limit is tested on the product; the
    // negated comparison also catches a NaN.
    const double ms = dialog.FSilenceTime * 1000.0;
    if (!(ms >= 0) || ms > 4294967295.0) {
        // More than the engine's 32-bit millisecond count can carry.
        ShowResourceMessage(kMsgSilenceTooLong, kErrorBox);
        return;
    }
    // Adding 0.5 before the cast rounds to the nearest millisecond, so 1.5 becomes 2. At the upper
    // limit the sum is 4294967295.5, which still truncates to a value that fits.
    const uint32_t milliseconds = static_cast<uint32_t>(ms + 0.5);
    if (!FCurrentDocument) {
        // Runs outside EditMenuFrame, which would return at once without a document. Both the
        // result and the pointer are tested, so the frame below is entered only with a document in
        // place.
        if (NewDocumentCommand() != TStringId::None || !FCurrentDocument) return;
    }
    EditMenuFrame(false, false, [this, milliseconds] { InsertSilenceCommand(milliseconds); });
}

// --- Command bodies ---

void TMainForm::CutCommand(bool toFile) { EditCommandRoad(TEditKind::Cut, 0, toFile); }
void TMainForm::PasteCommand() { EditCommandRoad(TEditKind::Paste, 0, false); }
void TMainForm::ClearCommand() { EditCommandRoad(TEditKind::Clear, 0, false); }
void TMainForm::CropCommand() { EditCommandRoad(TEditKind::Crop, 0, false); }
void TMainForm::MuteCommand(uint32_t channels) { EditCommandRoad(TEditKind::Mute, channels, false); }
void TMainForm::TrimSilenceCommand(uint32_t threshold) { EditCommandRoad(TEditKind::TrimSilence, threshold, false); }
void TMainForm::InsertSilenceCommand(uint32_t milliseconds) {
    EditCommandRoad(TEditKind::InsertSilence, milliseconds, false);
}

void TMainForm::CopyCommand(bool toFile) {
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || !EnsureEditable(true)) return;
    // Released here as well, because Copy Selection To File arrives with the locks still held.
    document->WorkingLock.Release();
    TKTR32WaveDisplay* view = document->View.get();
    const uint32_t start = std::min(view->SelectionStartPos(), view->SelectionEndPos());
    const uint32_t end = std::max(view->SelectionStartPos(), view->SelectionEndPos());
    // Tested before the file dialog, so the user is not asked for a name when there is nothing to
    // copy.
    if (start == end) return;
    std::string clip;
    if (toFile && !dialogs_->ChooseClipFile(clip)) return;
    // Reads the working copy directly and makes no temp file, undo step or peak update. The engine
    // runner has already shown the message when this fails.
    if (EngineCopy(document->WorkingPath, start, end, clip) != TStringId::None) {
        EditPasteMenu->SetEnabled(false);
        return;
    }
    // A copy to a file leaves the Paste item as it was; only a copy without a clip file enables
    // it.
    if (!toFile) EditPasteMenu->SetEnabled(true);
}

// Works in three stages. Up to the call of MoveWorkingToUndo only temp files are written, so each
// early return leaves the document unchanged. Then the files are swapped, with a way back. After
// that the edit stands, and a failure in peaks, drawing or file info ends the display update but
// does not take the edit back.
void TMainForm::EditCommandRoad(TEditKind kind, uint32_t value, bool toFile) {
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || !EnsureEditable(true)) return;
    document->WorkingLock.Release();
    TKTR32WaveDisplay* view = document->View.get();
    const std::string working = document->WorkingPath;

    // Bounds ordered: a selection dragged right to left is stored with start above end.
    uint32_t start = std::min(view->SelectionStartPos(), view->SelectionEndPos());
    uint32_t end = std::max(view->SelectionStartPos(), view->SelectionEndPos());
    const bool hasSelection = start != end;
    const uint32_t oldTotal = view->TotalSamples();
    // Read before the edit, because rebuilding the peaks changes what the view reports.
    const uint32_t caretBefore = view->CaretPositionBySamples();
    uint32_t position = 0;
    uint32_t caretAfter = 0;
    switch (kind) {
    case TEditKind::Cut:
    case TEditKind::Clear:
    case TEditKind::Crop:
        // Cut, Clear and Crop have no meaning without a range, so they end silently.
        if (!hasSelection) return;
        caretAfter = start;
        break;
    case TEditKind::Paste:
    case TEditKind::InsertSilence:
        // Inserting at the end of the selection keeps its bounds valid for the later clearing
        // pass. With 1000 to 3000 selected, the new samples start at 3000, so 1000 to 3000 still
        // names exactly the old samples.
        position = hasSelection ? end : caretBefore;
        caretAfter = position;
        break;
    case TEditKind::Mute:
    case TEditKind::TrimSilence:
        if (oldTotal == 0) return;
        // Without a selection the whole wave is meant. The end is the total itself, one past the
        // last sample.
        if (!hasSelection) {
            start = 0;
            end = oldTotal;
        }
        caretAfter = caretBefore;
        break;
    }
    if (kind == TEditKind::InsertSilence) {
        // The new length must still fit the engine's 32-bit frame counts.
        const uint64_t frames = (static_cast<uint64_t>(value) * document->FileInfo.rate + 999) / 1000;
        // The frame count is rounded up: 1 ms at 44100 Hz gives (44100 + 999) / 1000 = 45. The sum
        // is done in 64 bits, so it cannot wrap round to a small number that would pass; a total
        // of exactly 0xFFFFFFFF is still accepted.
        if (frames + oldTotal > 0xFFFFFFFFull) {
            ShowResourceMessage(kMsgSilenceTooLong, kErrorBox);
            return;
        }
    }
    std::string clip;
    // Asked before any temp name is requested, so backing out of the dialog leaves no file behind.
    if (kind == TEditKind::Cut && toFile && !dialogs_->ChooseClipFile(clip)) return;

    // Has to be read before the edit, since the zoom limit depends on the wave's length. A view
    // that stood at its limit gets the new limit afterwards; any other keeps its own level.
    const bool showedWhole = view->ZoomLevel() == view->MaxZoomLevel();
    // Paste and Insert Silence over a selection need a second file, for the selection cleared out.
    const bool clearsSelection = (kind == TEditKind::Paste || kind == TEditKind::InsertSilence) && hasSelection;
    const std::string out = GetTempWaveFileName();
    // The second name is only requested when the first one was obtained, so the cleanup below has
    // at most the first file to delete.
    const std::string cleared = clearsSelection && !out.empty() ? GetTempWaveFileName() : std::string();
    // The engine takes an empty output name for the working copy itself: no name, no edit.
    if (out.empty() || (clearsSelection && cleared.empty())) {
        if (!out.empty()) DeleteFileA(out.c_str());
        ShowResourceMessage(kMsgNoTempFile, kErrorBox);
        return;
    }
    TStringId result = TStringId::None;
    switch (kind) {
    case TEditKind::Cut: result = EngineCut(working, start, end, clip, out); break;
    case TEditKind::Paste: result = EnginePaste(working, position, std::string(), out); break;
    case TEditKind::Clear: result = EngineClear(working, start, end, out); break;
    case TEditKind::Crop: result = EngineCrop(working, start, end, out); break;
    case TEditKind::Mute: result = EngineMute(working, start, end, value, out); break;
    case TEditKind::TrimSilence: result = EngineTrimSilence(working, start, end, value, out); break;
    case TEditKind::InsertSilence: result = EngineInsertSilence(working, position, value, out); break;
    }
    if (result != TStringId::None) {
        // The engine may have left a partial output behind when it failed or was cancelled.
        // Nothing is shown here because the runner has done that.
        DeleteFileA(out.c_str());
        if (clearsSelection) DeleteFileA(cleared.c_str());
        return;
    }

    // Paste and Insert Silence over a selection: the insertion went in at the selection's end, so the
    // selection is cleared out of the new file. Done before the swap, so a failure leaves nothing changed.
    if (clearsSelection) {
        // Reads the file with the insertion, writes the result to the second temp file and moves
        // that over the first. From here on out is the finished edit for every kind, and the swap
        // below needs no special case.
        if (EngineClear(out, start, end, cleared, "Preparing...") != TStringId::None || !MoveFileReplacing(cleared, out)) {
            DeleteFileA(cleared.c_str());
            DeleteFileA(out.c_str());
            return;
        }
    }

    // A failed undo copy does not stop the edit: the message is shown and the new file then
    // replaces the working copy directly.
    const bool undoTaken = MoveWorkingToUndo() == TStringId::None;
    if (!undoTaken) ShowResourceMessage(kMsgUndoFile, kErrorBox);
    if (!MoveFileReplacing(out, working)) {
        // Put the working copy back only when it really went to the undo file.
        if (undoTaken) {
            MoveFileReplacing(document->UndoPath, working);
            // MoveWorkingToUndo switched the item on, so it is set again from what the document
            // now reports.
            EditUndoMenu->SetEnabled(document->HasUndoStep());
        }
        ShowResourceMessage(kMsgFileInUse, kErrorBox);
        DeleteFileA(out.c_str());
        return;
    }
    // Kept without an undo step: the undo file holds an older state than the one just replaced.
    if (!undoTaken) document->DropUndoStep();
    // The edit is in the file from here on: the document counts as changed whatever follows.
    if (document->FileState == fsSaved) document->FileState = fsModified;
    // The redo file belongs to the state before this edit. Redoing it would silently replace the
    // new edit with that older wave.
    DeleteRedoFile();

    uint32_t newTotal = 0;
    // Cut and Clear only take a range away, so the same range can be dropped from the peaks in
    // memory without reading the wave again. The other kinds change or add samples and need a full
    // build.
    if (kind == TEditKind::Cut || kind == TEditKind::Clear) {
        const int32_t code = view->RemoveSamplesFromPeaks(start, end);
        if (code != 0) {
            ShowDisplayCode(code);
            // The working copy has already been replaced, so the menu state must be refreshed even
            // though the display could not follow.
            RefreshCommandStates();
            return;
        }
        const std::string peakFile = GetPeakFileName(working, TempFilesFolder());
        // A peak file that cannot be saved is reported but does not end the command, because the
        // peaks in memory are already right.
        const int32_t saved = view->SavePeakFile(peakFile);
        if (saved != 0) {
            ShowDisplayCode(saved);
        } else {
            // Gives the peak file the wave's last-write time. This has to come after the save,
            // which sets a time of its own. If either file cannot be opened the time is left alone
            // without a message, and each handle is closed only if it was really opened.
            HANDLE wave = CreateFileA(working.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            HANDLE peaks = CreateFileA(peakFile.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
            FILETIME written;
            if (wave != INVALID_HANDLE_VALUE && peaks != INVALID_HANDLE_VALUE &&
                GetFileTime(wave, nullptr, nullptr, &written))
                SetFileTime(peaks, nullptr, nullptr, &written);
            if (wave != INVALID_HANDLE_VALUE) CloseHandle(wave);
            if (peaks != INVALID_HANDLE_VALUE) CloseHandle(peaks);
        }
    } else {
        // The load flag is set for a view that has no wave file yet, as when silence is inserted
        // into a newly made document.
        const bool load = (kind == TEditKind::Paste || kind == TEditKind::InsertSilence) && view->WaveFileName().empty();
        if (BuildPeaksWithProgress(view, working, false, "Building Peaks...", load).Failed()) {
            RefreshCommandStates();
            return;
        }
    }
    newTotal = view->TotalSamples();

    const uint32_t zoom = showedWhole ? view->MaxZoomLevel() : view->ZoomLevel();
    const TDisplayCode rendered = RenderView(view, zoom, view->LeftSamplePos());
    if (rendered != TDisplayCode::Ok) {
        ShowDisplayCode(Value(rendered));
        RefreshCommandStates();
        return;
    }
    // The flag is up only while the overview is rebuilt, so frame changes caused by the rebuild
    // are not taken for the user's. UpdateOverviewFrame then sets the frame from the final view.
    FIgnoreFrameChange = true;
    BuildOverview(document->Overview.get(), working);
    FIgnoreFrameChange = false;

    // The wave may now be shorter than the old caret position: a caret at 50000 in a wave trimmed
    // to 40000 samples goes to 40000.
    const uint32_t caret = std::min(caretAfter, newTotal);
    // Insert Silence keeps its selection for now, because it sets a new one further down once the
    // file info has been read.
    if (kind != TEditKind::InsertSilence) view->ClearSelection();
    MoveCaretTo(caret);
    ShowPosition(caret, kUnitSamples);
    UpdateOverviewFrame();

    // Refreshes length and format from the new file. The status line, the export test below and
    // the next Insert Silence length check all rely on these fields.
    const TEngineCode info = TEngineCode(PlayerEngine.AudioGetFileInfo(&document->FileInfo, working.c_str(), 0, 1));
    if (info != TEngineCode::Ok) {
        ShowResourceMessage(CorvashErrorToStringId(info), kErrorBox);
        RefreshCommandStates();
        return;
    }
    ShowDocumentStatus(document->SourcePath, document->FileInfo.milliseconds, false, document->FileInfo.channels,
                       document->FileInfo.bits, document->FileInfo.rate);
    if (kind == TEditKind::InsertSilence) {
        const uint32_t added = newTotal > oldTotal ? newTotal - oldTotal : oldTotal - newTotal;
        SetViewSelection(position, position + added);
        ShowSelectionValue(position, kUnitSamples, 1);
        ShowSelectionValue(position + added, kUnitSamples, 2);
    }
    RefreshCommandStates();
    // Comes after RefreshCommandStates so that this setting has the last word. A cut to a file
    // leaves Paste alone, as in CopyCommand.
    if (kind == TEditKind::Cut && !toFile) EditPasteMenu->SetEnabled(true);
    // Nothing left to export.
    if ((kind == TEditKind::Cut || kind == TEditKind::Clear) && document->FileInfo.milliseconds == 0)
        FileExportMenu->SetEnabled(false);
}

namespace {

// Undo and Redo use the same swap with the two files exchanged, so each passes its own pair of
// texts.
struct TSwapFailure {
    TStringId first;   // message when the working copy cannot go to the first file
    TStringId second;  // message when the second file cannot come to the working copy
};

}  // namespace

// One step of Undo or Redo: working copy -> keepPath, takePath -> working copy, new peaks. Each move
// that fails is undone again, so the document never ends without a working copy; false when the step
// did not take place.
static bool SwapStep(TMainForm& form, TLoadedFilesInfoStruct& document, const std::string& keepPath,
                     const std::string& takePath, const TSwapFailure& messages, uint32_t caretBefore,
                     uint32_t zoomBefore, uint32_t maxZoomBefore) {
    const std::string& working = document.WorkingPath;
    const int swapped = document.SwapWorkingCopy(keepPath, takePath);
    if (swapped != 0) {
        // SwapWorkingCopy returns 0 for success and 1 when the first move failed; any other code
        // is treated as a failure of the second.
        ShowResourceMessage(swapped == 1 ? messages.first : messages.second, kErrorBox);
        return false;
    }
    TKTR32WaveDisplay* view = document.View.get();
    if (form.BuildPeaksWithProgress(view, working, false, "Building Peaks...", true).Failed()) {
        // Undoes the swap in reverse order. In an Undo from state A to B, A now lies in the redo
        // file and B in the working copy: B goes back to the undo file first, then A to the
        // working copy. The other order would overwrite B.
        if (MoveFileReplacing(working, takePath)) {
            if (!MoveFileReplacing(keepPath, working)) ShowResourceMessage(messages.first, kErrorBox);
        } else {
            ShowResourceMessage(messages.second, kErrorBox);
        }
        // The zoom is put back before the peaks are built, so the view returns to the level the
        // user had.
        view->SetZoomLevel(zoomBefore);
        // The view has to show the restored file again; its own failure has been shown.
        if (form.BuildPeaksWithProgress(view, working, true, "Building Peaks...", true).Ok())
            form.RenderView(view, zoomBefore, view->LeftSamplePos());
        return false;
    }
    // Same zoom rule as for edits. The old limit comes in as an argument, because the view already
    // reports the limit of the new wave.
    const uint32_t zoom = zoomBefore == maxZoomBefore ? view->MaxZoomLevel() : zoomBefore;
    form.RenderView(view, zoom, view->LeftSamplePos());
    form.BuildOverview(document.Overview.get(), working);
    const uint32_t caret = std::min(caretBefore, view->TotalSamples());
    form.MoveCaretTo(caret);
    form.ShowPosition(caret, kUnitSamples);
    form.UpdateOverviewFrame();
    // A failure here is shown, but the step still counts as done, since the files have changed
    // places and the view shows the new one.
    const TEngineCode info = TEngineCode(PlayerEngine.AudioGetFileInfo(&document.FileInfo, working.c_str(), 0, 1));
    if (info != TEngineCode::Ok) {
        ShowResourceMessage(CorvashErrorToStringId(info), kErrorBox);
    } else {
        // The swapped-in file may have another rate, bit depth or channel count, so the format is
        // rebuilt from what was just read.
        document.Format = MakePcmFormat(document.FileInfo.rate, document.FileInfo.bits, document.FileInfo.channels);
        form.ShowDocumentStatus(document.SourcePath, document.FileInfo.milliseconds, false,
                                document.FileInfo.channels, document.FileInfo.bits, document.FileInfo.rate);
    }
    return true;
}

void TMainForm::UndoCommand() {
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || !document->HasUndoStep()) return;
    TKTR32WaveDisplay* view = document->View.get();
    // The current wave goes to the redo file and the undo file becomes the working copy. Position
    // and zoom are read while the view still shows the old wave.
    const bool done = SwapStep(*this, *document, document->RedoPath, document->UndoPath,
                               {kMsgRedoFile, kMsgUndoCopy}, view->CaretPositionBySamples(), view->ZoomLevel(),
                               view->MaxZoomLevel());
    RefreshCommandStates();
    // There is a single step back, so a successful Undo always turns the item off. After a failure
    // it depends on whether the document still has its undo file. Both items are set after
    // RefreshCommandStates so that these values stand.
    EditUndoMenu->SetEnabled(!done && document->HasUndoStep());
    EditRedoMenu->SetEnabled(document->HasRedoStep());
}

void TMainForm::RedoCommand() {
    TLoadedFilesInfoStruct* document = FCurrentDocument;
    if (!document || !document->HasRedoStep()) return;
    TKTR32WaveDisplay* view = document->View.get();
    // The mirror image of UndoCommand: the current wave goes to the undo file and the redo file
    // becomes the working copy, which makes the step available to Undo again.
    const bool done = SwapStep(*this, *document, document->UndoPath, document->RedoPath,
                               {kMsgRedoFile, kMsgRedoFile}, view->CaretPositionBySamples(), view->ZoomLevel(),
                               view->MaxZoomLevel());
    RefreshCommandStates();
    EditUndoMenu->SetEnabled(document->HasUndoStep());
    EditRedoMenu->SetEnabled(!done && document->HasRedoStep());
}
