// The vocal reducer: the parameter record and the dispatch to its three engines, the runs that write a
// result file, the keeping of a result, and the flows of the wizard and the Effects menu.
#include "editor/VocalReducer.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "controls/Waveform.h"
#include "editor/CCRUI.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/EffectCommands.h"
#include "editor/MTSUI.h"
#include "editor/Main.h"
#include "editor/NSUI.h"
#include "editor/PlaybackResult.h"
#include "editor/VRUI.h"
#include "editor/WebLink.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/ProgressTasks.h"
#include "services/Util.h"
#include "services/WaveRead.h"
#include "vcl/Dialogs.h"
#include "vcl/SysUtils.h"

// Runs an external effect DLL over a document's working copy, plays the processed file back, and
// then either swaps that file in for the working copy or deletes it. A flow passes through
// RetryLoop, which reads the input's format, lets the DLL show its settings, runs the engine and
// opens a result window, and ends in Conclude, which acts on the button pressed there. The shared
// VRParams carries the input path, the format, one settings block per DLL and the path of the
// current result between these steps. RunVREffect clears that path without deleting the file, so
// an old result has to be deleted before the next run starts.
TVOCREDUCER_PARAMS_STRUCT VRParams;
bool VocalReducerActive = false;

namespace {

constexpr unsigned kErrorBox = MB_ICONERROR | MB_OK;
constexpr TStringId kMsgFileMissing{103};
constexpr TStringId kMsgNoData{164};
constexpr TStringId kMsgFileInUse{137};
constexpr TStringId kMsgUndoFile{177};
constexpr TStringId kMsgThreadNotStarted{386};
constexpr TStringId kMsgStereoOnly{477};
constexpr const char* kCenterChannelText = "Now playing back your file with center channel completely removed.";

struct TVRLibraryNames {
    int32_t selector;
    const char* ui;
    const char* engine;
};
// The rows stand in the order of the indexes LibraryIndex returns, and VREffect picks a row by
// that index, so a new or moved row needs the same change there, in VRBlock and in the size of the
// libraries array.
const TVRLibraryNames kLibraries[] = {
    {kVRCenterChannel, "KWCCRUI.DLL", "KWCCR32.DLL"},
    {kVRNoteScrubber, "KWNSUI.DLL", "KWNS32.DLL"},
    {kVRMonoToStereo, "KWMTSUI.DLL", "KWMTS32.DLL"},
};
// One entry per row of kLibraries, filled on first use by VREffect and kept after that, so the
// plugin pointers it hands out stay usable for later runs.
TVREffectLibraries libraries[3];

// Maps a selector to a DLL pair and its settings block. The quick test shares index 0 with center
// channel removal, so both use one block and one plugin; an unknown selector gives -1, which
// callers turn into a null block or plugin.
int LibraryIndex(int32_t selector) {
    switch (selector) {
    case kVRCenterChannel:
    case kVRQuickTest: return 0;
    case kVRNoteScrubber: return 1;
    case kVRMonoToStereo: return 2;
    default: return -1;
    }
}

template <typename T>
bool Bind(HMODULE module, const char* name, T& entry) {
    // The cast goes through void* so that one template serves every entry point type;
    // GetProcAddress gives null for a name the DLL does not export, and that makes the bind fail.
    entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return entry != nullptr;
}

void DeleteFileIfAny(const std::string& path) {
    if (!path.empty()) DeleteFileA(path.c_str());
}

// Keeps the vocal-reducer-active flag set for a command.
class TVRActive {
public:
    TVRActive() : saved_(VocalReducerActive) { VocalReducerActive = true; }
    ~TVRActive() { VocalReducerActive = saved_; }

private:
    // The value found on entry is put back rather than false, so an inner scope that ends does not
    // clear the flag for an outer one.
    bool saved_;
};

// Only the three full effects have a result window. The quick test gets null here, and
// ShowVRResultWindow uses the pointer without a test, so its selector must be one of these three.
TVRResultForm* ResultWindow(int32_t selector) {
    switch (selector) {
    case kVRCenterChannel: return CCRUIForm;
    case kVRNoteScrubber: return NSUIForm;
    case kVRMonoToStereo: return MTSUIForm;
    default: return nullptr;
    }
}

void ShowUnlessCancelled(TStringId id) {
    if (id != TStringId::None && id != kMsgCancelled) ShowResourceMessage(id, kErrorBox);
}

// Keeping a result: the files the worker moves, and its outcome, which only the worker writes (a
// close of the progress window writes the task's own result word).
struct TVRSaveParams {
    // The paths are copied out of the document and VRParams before the worker starts, so the
    // thread works on its own strings and needs neither object.
    std::string WorkingPath;
    std::string UndoPath;
    std::string ResultPath;
    TTaskWord Outcome{0};
};

// Working copy -> undo file, result -> working copy. No undo file, no change: the document keeps
// its audio and its undo step. Touches no window and no document.
DWORD WINAPI VRSaveThread(LPVOID parameter) {
    auto* task = static_cast<TProgressTask*>(parameter);
    auto* params = static_cast<TVRSaveParams*>(task->Params);
    // The task may no longer be startable when the thread gets here; then no file has been moved
    // and the outcome is a cancel.
    if (!params || !MarkTaskRunning(*task)) {
        if (params) params->Outcome = Value(kMsgCancelled);
        task->Result = Value(kMsgCancelled);
        task->State = tsCancelled;
        return 0;
    }
    task->Progress = 0;
    TStringId outcome = TStringId::None;
    // The empty path is tested first, so without an undo file the working copy is never moved. The
    // first move also frees the working name for the result.
    if (params->UndoPath.empty() || !MoveFileReplacing(params->WorkingPath, params->UndoPath)) {
        outcome = kMsgUndoFile;
    } else if (!MoveFileReplacing(params->ResultPath, params->WorkingPath)) {
        // The audio already sits in the undo file at this point, so it is moved back; otherwise
        // the document would be left without a working copy.
        MoveFileReplacing(params->UndoPath, params->WorkingPath);
        outcome = kMsgFileInUse;
    }
    params->Outcome = Value(outcome);
    task->Result = Value(outcome);
    task->Progress = 100;
    // The state is written last, after the outcome and the result, so a poller that sees the task
    // finished finds both already in place.
    task->State = outcome == TStringId::None ? tsDone : tsFailed;
    return 0;
}

// The owner must be the main form that KeepVRResult hands to RunProgressDialog, because the void
// pointer is cast back without a check.
int32_t PollSaveTask(void* owner, bool cancel, int32_t* state) {
    return static_cast<TMainForm*>(owner)->PollTaskProgress(cancel, state);
}

}  // namespace

uint8_t* VRBlock(TVOCREDUCER_PARAMS_STRUCT& params, int32_t selector) {
    switch (LibraryIndex(selector)) {
    case 0: return params.CenterChannelBlock;
    case 1: return params.NoteScrubberBlock;
    case 2: return params.MonoToStereoBlock;
    default: return nullptr;
    }
}

// Writes the fixed fields and the input format into the block and leaves the other bytes alone, so
// settings already held there are not reset by this step. It relies on params.Format, so
// ReadVRInputFormat has to succeed first.
void PrepareVRBlock(TVOCREDUCER_PARAMS_STRUCT& params, int32_t selector) {
    uint8_t* block = VRBlock(params, selector);
    if (!block) return;
    if (LibraryIndex(selector) == 0) {
        BlockSet<int32_t>(block, ccr::kMode, 2);
        BlockSet<WAVEFORMATEX>(block, ccr::kFormat, params.Format);
        BlockSet<int32_t>(block, ccr::kZero, 0);
        BlockSet<int32_t>(block, ccr::kMinusOne, -1);
    } else {
        BlockSet<int32_t>(block, ns::kMode, 3);
        BlockSet<WAVEFORMATEX>(block, ns::kFormat, params.Format);
    }
}

// Loads and binds a DLL pair on first use and returns the cached plugin afterwards. Bound is set
// only when both modules and all the entry points were found, so a failed call shows its message
// and the next call tries again.
TEffectPlugin* VREffect(int32_t selector) {
    const int index = LibraryIndex(selector);
    if (index < 0) return nullptr;
    TVREffectLibraries& lib = libraries[index];
    if (lib.Bound) return &lib.Plugin;
    TEffectPlugin& p = lib.Plugin;
    const std::string folder = ProgramFolder();
    const std::string ui = folder + kLibraries[index].ui, engine = folder + kLibraries[index].engine;
    // A module that loaded in an earlier failed attempt is still held here and is not loaded a
    // second time, which would raise its reference count.
    if (!p.UiModule) p.UiModule = LoadLibraryA(ui.c_str());
    if (!p.EngineModule) p.EngineModule = LoadLibraryA(engine.c_str());
    bool bound = p.UiModule && p.EngineModule && Bind(p.UiModule, "GetEffectInfo", p.GetEffectInfo) &&
                 Bind(p.UiModule, "ShowEffectDialog", p.ShowEffectDialog);
#define VR_BIND_ENGINE(ret, name, params, bytes) bound = bound && Bind(p.EngineModule, #name, p.name);
    // The macro list expands to one Bind per engine export. Once one fails, the && skips the rest,
    // and with a missing module no GetProcAddress call is made at all.
    EFFECT_ENGINE_EXPORTS(VR_BIND_ENGINE)
#undef VR_BIND_ENGINE
    if (!bound) {
        const std::string missing = !p.UiModule ? ui : engine;
        vcl::ShowMessageBox(MainForm ? MainForm->Handle() : nullptr,
                            "The vocal reducer cannot load \"" + missing + "\". Please reinstall the program.",
                            kMessageCaption, kErrorBox);
        return nullptr;
    }
    lstrcpynA(p.EngineFile, kLibraries[index].engine, kEffectTextBytes);
    lib.Bound = true;
    return &p;
}

// Wraps the plugin's exports as callables bound to this effect's block. The block pointer is
// captured, not its contents, so params must outlive the returned calls.
TEffectEngineCalls VREngineCalls(TVOCREDUCER_PARAMS_STRUCT& params, int32_t selector) {
    TEffectEngineCalls calls;
    uint8_t* block = VRBlock(params, selector);
    TEffectPlugin* p = block ? VREffect(selector) : nullptr;
    if (!p) {
        // With no block or no plugin, the caller still gets callables it can invoke: they return 0
        // and zero their outputs instead of reaching a null pointer.
        calls.Query = [](int32_t* kind) { return *kind = 0; };
        calls.SetParams = [](const WAVEFORMATEX*, int32_t, const std::string&, uint32_t, uint32_t, uint32_t) {
            return 0;
        };
        calls.Apply = [](const void*, void*, int32_t* in, int32_t* out) { return *in = *out = 0; };
        calls.Free = [] {};
        return calls;
    }
    calls.Query = [p, block](int32_t* kind) { return p->QueryEffectInterface(block, kind); };
    calls.SetParams = [p, block](const WAVEFORMATEX* format, int32_t, const std::string& source, uint32_t caret,
                                 uint32_t selStart, uint32_t selEnd) {
        return p->SetEffectParams(block, format, source.c_str(), caret, selStart, selEnd, kEffectBlockBytes);
    };
    calls.Apply = [p, block](const void* in, void* out, int32_t* inBytes, int32_t* outBytes) {
        return p->ApplyEffect(in, out, inBytes, outBytes, block);
    };
    calls.Free = [p, block] { p->FreeEffectBuffers(block); };
    return calls;
}

// --- Runs ---

class TVocalReducer {
public:
    // Reads the header of the input file and stores its format in params only on success; a failed
    // read or a file with no frames leaves the earlier format standing. The reader's nonzero code
    // is passed on as a message id.
    static TStringId ReadVRInputFormat(TVOCREDUCER_PARAMS_STRUCT& params) {
        uint32_t frames = 0;
        WAVEFORMATEX format{};
        const int code = ReadWaveHeader(params.InputPath, &frames, &format);
        if (code != 0) return TStringId(code);
        if (frames == 0) return kMsgNoData;
        params.Format = format;
        return TStringId::None;
    }

    static TStringId RunVREffect(TMainForm& form, TVOCREDUCER_PARAMS_STRUCT& params) {
        // Cleared before any early return, so a path found after the call can only come from this
        // run.
        params.ResultPath.clear();
        const TMainFormState& state = form.State();
        // Returns no error although nothing ran; the empty result path then makes the callers'
        // FileExists test report a missing file.
        if (state.FPlaying || state.FRecording || !state.FCurrentDocument) return TStringId::None;
        const int32_t selector = params.Selector;
        // Checked before the job is made, since VREngineCalls would otherwise fall back to its
        // do-nothing calls and the run would not report the missing DLL.
        if (VRBlock(params, selector) && !VREffect(selector)) return TStringId(399);
        TEffectStreamJob job;
        if (!TEffectCommands::MakeJob(form, params.InputPath, job)) return TStringId(398);
        job.VocalReducer = true;
        const char* caption = selector == kVRCenterChannel  ? "Applying Center Channel Removal effect..."
                              : selector == kVRNoteScrubber ? "Applying Note Scrubber effect..."
                              : selector == kVRMonoToStereo ? "Applying Mono to Stereo effect..."
                                                            : "";
        TEffectEngineCalls engine = VREngineCalls(params, selector);
        // The cancel callback asks the engine to abort on the same block it is processing. It
        // holds params by reference, which is valid because params belongs to the caller and
        // outlives this call.
        const TStringId result = TEffectCommands::RunEffectWorker(
            form, tkVocalReduction, engine, job, caption, [&params, selector] {
                if (TEffectPlugin* p = VREffect(selector)) p->AbortEffectProcessing(VRBlock(params, selector));
            });
        if (result == TStringId::None) params.ResultPath = job.Output;
        if (result == kMsgCancelled) form.MenuItems().EditUndoMenu->SetEnabled(false);
        return result;
    }

    // The result replaces the working copy on a worker under "Saving effect..."; 0 or the id (not shown).
    static TStringId KeepVRResult(TMainForm& form, TVOCREDUCER_PARAMS_STRUCT& params) {
        const TMainFormState& state = form.State();
        TLoadedFilesInfoStruct* document = state.FCurrentDocument;
        if (state.FPlaying || state.FRecording || !document) return TStringId::None;
        // Read before the files are swapped, so the refresh at the end knows how the view stood
        // beforehand.
        const bool whole = TEffectCommands::ShowsWholeFile(form);
        TProgressTask* task = NewTask<TVRSaveParams>(tkVocalReduction);
        if (!task) return kMsgOutOfMemory;
        auto* save = static_cast<TVRSaveParams*>(task->Params);
        save->WorkingPath = document->WorkingPath;
        save->UndoPath = document->UndoPath;
        save->ResultPath = params.ResultPath;
        form.SetCurrentTask(task);
        form.SetTaskAbort(nullptr);
        // This is the answer if CreateThread fails, as no worker then exists to write an outcome.
        TStringId result = kMsgThreadNotStarted;
        if (HANDLE thread = CreateThread(nullptr, 0, VRSaveThread, task, 0, nullptr)) {
            // Two moves in one folder: nothing to cancel.
            form.RunProgressDialog("Saving effect...", false, PollSaveTask, &form);
            // The progress window can return before the thread has ended, and the task and its
            // paths must not be freed while the worker uses them. The outcome is also read before
            // FreeTask releases it.
            WaitForWorker(thread);
            result = TStringId(save->Outcome.load());
        }
        form.SetCurrentTask(nullptr);
        FreeTask<TVRSaveParams>(task);
        // On failure the document is not refreshed and its undo step is judged anew: off after a
        // cancel, otherwise on only if the document still has one.
        if (result != TStringId::None) {
            if (result == kMsgCancelled) form.MenuItems().EditUndoMenu->SetEnabled(false);
            else form.MenuItems().EditUndoMenu->SetEnabled(document->HasUndoStep());
            return result;
        }
        // The undo file now holds the audio from just before this effect, so it is a valid step
        // again.
        document->UndoStale = false;
        // The result file has been moved to the working name, so the old path must not be left for
        // a later delete.
        params.ResultPath.clear();
        TEffectCommands::RefreshDocumentAfterEffect(form, whole);
        return TStringId::None;
    }

    // Takes the selection if there is one, else the caret with an end of 0. With 4000 samples, a
    // selection from 900 back to 300 gives 300 to 900, a bare caret at 1500 gives 1500 and 0, and
    // a bare caret at 4000 gives 0 and 0.
    static void GetPreviewRange(TMainForm& form, uint32_t& start, uint32_t& end) {
        start = end = 0;
        const TLoadedFilesInfoStruct* document = form.State().FCurrentDocument;
        if (!document || !document->View || form.State().FRecording) return;
        const TKTR32WaveDisplay* view = document->View.get();
        start = view->CaretPositionBySamples();
        if (start >= view->TotalSamples()) start = 0;
        const uint32_t a = view->SelectionStartPos(), b = view->SelectionEndPos();
        if (a != b) {
            start = std::min(a, b);
            end = std::max(a, b);
        }
    }

    // The front end of one effect: its settings dialog, the run, and the result window.
    static TStringId ShowVRResultWindow(TMainForm& form, TVOCREDUCER_PARAMS_STRUCT& params, int32_t selector,
                                        vcl::TModalResult& modal) {
        modal = vcl::mrNone;
        params.Selector = selector;
        TStringId id = ReadVRInputFormat(params);
        if (id != TStringId::None) return id;
        PrepareVRBlock(params, selector);
        TEffectPlugin* p = VREffect(selector);
        if (!p) return TStringId(399);
        char name[260], description[260], icon[260], engine[260];
        int32_t size = 0;
        int32_t code = p->GetEffectInfo(name, description, icon, engine, &size);
        // Bounds the name the DLL wrote, which is passed on as a C string to the settings dialog.
        engine[259] = '\0';
        if (code != 0) return EffectErrorToMessageId(code);
        code = p->ShowEffectDialog(form.Handle(), form.Handle(), engine, params.Format, VRBlock(params, selector));
        if (code != 0) return EffectErrorToMessageId(code);
        id = RunVREffect(form, params);
        if (id != TStringId::None) {
            // A cancelled run is announced here because the callers end in ShowUnlessCancelled,
            // which stays silent for this id.
            if (id == kMsgCancelled) ShowResourceMessage(kMsgCancelled, kErrorBox);
            return id;
        }
        TVRResultForm* window = ResultWindow(selector);
        if (!vcl::FileExists(params.ResultPath)) return kMsgFileMissing;
        uint32_t start = 0, end = 0;
        GetPreviewRange(form, start, end);
        window->Prepare(params.ResultPath, window->Texts().playback, start, end);
        modal = window->ShowPlaying();
        return TStringId(window->LastPlaybackResult());
    }

    // Plays a file in the plain playback window. Unlike ShowVRResultWindow it runs no effect and
    // returns no modal result, so there is nothing to keep or retry.
    static TStringId ShowVRPreview(TMainForm& form, const std::string& file, const std::string& text) {
        if (!vcl::FileExists(file)) return kMsgFileMissing;
        uint32_t start = 0, end = 0;
        GetPreviewRange(form, start, end);
        PlaybackForm->Prepare(file, text, start, end);
        PlaybackForm->ShowPlaying();
        return TStringId(PlaybackForm->LastPlaybackResult());
    }

    // The Retry loop over one front end with a fixed input; the last modal result comes back.
    static TStringId RetryLoop(TMainForm& form, int32_t selector, const std::string& input, vcl::TModalResult& modal) {
        for (;;) {
            // Set again on each pass, so a retry processes the original input and effects do not
            // pile up on an earlier result.
            VRParams.InputPath = input;
            const TStringId id = ShowVRResultWindow(form, VRParams, selector, modal);
            if (id != TStringId::None || modal != vcl::mrRetry) return id;
            // The rejected result goes before the next run, because RunVREffect clears the path
            // and the file could no longer be found.
            DeleteFileIfAny(VRParams.ResultPath);
            VRParams.ResultPath.clear();
        }
    }

    // Keep, cancel or drop the result of a flow's last front end.
    static TStringId Conclude(TMainForm& form, TStringId id, vcl::TModalResult modal) {
        if (id != TStringId::None) {
            DeleteFileIfAny(VRParams.ResultPath);
            VRParams.ResultPath.clear();
            return id;
        }
        if (modal == vcl::mrOk) {
            const TStringId kept = KeepVRResult(form, VRParams);
            if (kept != TStringId::None) {
                DeleteFileIfAny(VRParams.ResultPath);
                VRParams.ResultPath.clear();
            }
            return kept;
        }
        DeleteFileIfAny(VRParams.ResultPath);
        VRParams.ResultPath.clear();
        return modal == vcl::mrCancel ? kMsgCancelled : TStringId::None;
    }

    static TStringId CenterChannelFlow(TMainForm& form) {
        vcl::TModalResult modal = vcl::mrNone;
        const TStringId id = RetryLoop(form, kVRCenterChannel, form.State().FCurrentDocument->WorkingPath, modal);
        // Only a clean mrIgnore goes on to the second effect; errors and the other buttons end the
        // flow here.
        if (id != TStringId::None || modal != vcl::mrIgnore) return Conclude(form, id, modal);
        // Convert to Stereo: the centre-channel result is the input of mono to stereo.
        const std::string centre = VRParams.ResultPath;
        // Ownership of the file passes to centre. With the path left in VRParams, a failure in the
        // second effect could delete the file under both names.
        VRParams.ResultPath.clear();
        const TStringId stereo = RetryLoop(form, kVRMonoToStereo, centre, modal);
        // Deleted only after the loop, since each retry of mono to stereo reads it again; the
        // stereo result is a file of its own and is still there for Conclude.
        DeleteFileIfAny(centre);
        return Conclude(form, stereo, modal);
    }

    static TStringId NoteScrubberFlow(TMainForm& form) {
        vcl::TModalResult modal = vcl::mrNone;
        const TStringId id = RetryLoop(form, kVRNoteScrubber, form.State().FCurrentDocument->WorkingPath, modal);
        return Conclude(form, id, modal);
    }

    static TStringId MonoToStereoFlow(TMainForm& form, const std::string& input) {
        vcl::TModalResult modal = vcl::mrNone;
        const TStringId id = RetryLoop(form, kVRMonoToStereo, input, modal);
        return Conclude(form, id, modal);
    }

    static TStringId RunVocalReductionWizard(TMainForm& form) {
        if (!form.State().FCurrentDocument || !VRUIForm) return kMsgCancelled;
        VRUIForm->Collapse();
        const vcl::TModalResult answer = VRUIForm->ShowModal();
        VRUIForm->Expand();
        // Removes a result left by a quick test while the wizard was open, before a flow reuses
        // VRParams.
        DeleteVRResult();
        if (answer == vcl::mrYes) return CenterChannelFlow(form);
        if (answer == vcl::mrNo) return NoteScrubberFlow(form);
        return kMsgCancelled;
    }

    static bool Allowed(TMainForm& form) {
        const TMainFormState& state = form.State();
        // EnsureEditable comes last, so it is called only for an idle form with a document.
        return !state.FPlaying && !state.FRecording && state.FCurrentDocument && form.EnsureEditable(true);
    }
};

// Applies center channel removal to the working copy and plays it without offering to keep it. On
// success the file stays in VRParams.ResultPath, so ShowVRPreviewAgain can replay it without
// another run.
bool RunVocalReducerQuickTest(TMainForm& form) {
    DeleteVRResult();
    VRUIForm->Collapse();
    TLoadedFilesInfoStruct* document = form.State().FCurrentDocument;
    if (!document) return false;
    VRParams.InputPath = document->WorkingPath;
    VRParams.Selector = kVRQuickTest;
    TStringId id = TVocalReducer::ReadVRInputFormat(VRParams);
    // Tested after the header is read, as the channel count comes from the file; a mono file stops
    // here with the stereo-only message before the engine starts.
    if (id == TStringId::None && VRParams.Format.nChannels != 2) id = kMsgStereoOnly;
    if (id == TStringId::None) {
        PrepareVRBlock(VRParams, kVRQuickTest);
        id = TVocalReducer::RunVREffect(form, VRParams);
    }
    if (id != TStringId::None) {
        DeleteVRResult();
        ShowUnlessCancelled(id);
        return false;
    }
    id = TVocalReducer::ShowVRPreview(form, VRParams.ResultPath, kCenterChannelText);
    ShowUnlessCancelled(id);
    return id == TStringId::None;
}

void ShowVRPreviewAgain() {
    if (!MainForm) return;
    ShowUnlessCancelled(TVocalReducer::ShowVRPreview(*MainForm, VRParams.ResultPath, kCenterChannelText));
}

void OpenVocalReducerPage(TMainForm& form) {
    std::string link;
    BuildWebLink("/products/vocalreducer.html", link);
    // An empty link opens nothing, without a message.
    if (!link.empty()) ShellExecuteA(form.Handle(), "open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Clearing the path along with the file makes a second call harmless, so callers need not know
// whether a result exists.
void DeleteVRResult() {
    DeleteFileIfAny(VRParams.ResultPath);
    VRParams.ResultPath.clear();
}

void VocalReducerMenuClick(TMainForm& form) {
    if (CommandBusy || !TVocalReducer::Allowed(form)) return;
    TVRActive active;
    CommandBusy = true;
    // The locks are released for the whole wizard, since a kept result replaces the working copy
    // by moving files, and are taken again before the busy flag drops. The message comes last,
    // when the command is no longer marked busy.
    TEffectCommands::ReleaseLocks(form);
    const TStringId id = TVocalReducer::RunVocalReductionWizard(form);
    TEffectCommands::TakeLocks(form);
    CommandBusy = false;
    ShowUnlessCancelled(id);
}

// Starts one effect directly, without the wizard's choice. The caller gets the same id that was
// shown, or the cancel id if the command was not allowed; an unknown selector does nothing and
// returns None.
TStringId RunVREffectFromMenu(TMainForm& form, int32_t selector) {
    if (!TVocalReducer::Allowed(form)) return kMsgCancelled;
    TVRActive active;
    TStringId id = TStringId::None;
    if (selector == kVRCenterChannel) {
        id = TVocalReducer::CenterChannelFlow(form);
    } else if (selector == kVRNoteScrubber) {
        id = TVocalReducer::NoteScrubberFlow(form);
    } else if (selector == kVRMonoToStereo) {
        TLoadedFilesInfoStruct* document = form.State().FCurrentDocument;
        std::string input = document->WorkingPath, copy;
        // Rate and sample size are kept and only the channel count changes: a 44100 Hz, 16-bit
        // mono document becomes a 44100 Hz, 16-bit file with 2 channels. If the conversion fails,
        // the partial copy is deleted and the command ends as cancelled.
        if (document->Format.nChannels == 1) {
            // The engine reads a stereo copy of a mono document.
            copy = form.GetTempWaveFileName();
            if (copy.empty() || TEffectCommands::ChangeFormat(form, input, copy, document->Format.nSamplesPerSec,
                                                              document->Format.wBitsPerSample, 2,
                                                              "Preparing File for Effect Processing") !=
                                    TStringId::None) {
                DeleteFileIfAny(copy);
                return kMsgCancelled;
            }
            input = copy;
        }
        id = TVocalReducer::MonoToStereoFlow(form, input);
        // The copy has to last through the whole flow because each retry reads it; for a stereo
        // document the path is empty and nothing is deleted.
        DeleteFileIfAny(copy);
        DeleteVRResult();
    }
    ShowUnlessCancelled(id);
    return id;
}

// Tells the window of one effect that playback has ended. A selector outside the four listed
// matches none of them, so each window that exists is told instead.
void StopVRPlayback(int32_t selector) {
    TVRPlaybackWindow* windows[] = {PlaybackForm, CCRUIForm, MTSUIForm, NSUIForm};
    // Runs parallel to the windows array: entry i names the effect whose playback window i shows,
    // so both must change together.
    const int32_t selectors[] = {kVRQuickTest, kVRCenterChannel, kVRMonoToStereo, kVRNoteScrubber};
    const bool known = std::find(std::begin(selectors), std::end(selectors), selector) != std::end(selectors);
    for (int i = 0; i < 4; ++i)
        if (windows[i] && (!known || selectors[i] == selector)) windows[i]->PlaybackEnded();
}
