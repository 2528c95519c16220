// The editor's long tasks under the modal progress window: the poll of the current task, the file
// copy and the peak scan.
#include "services/ProgressTasks.h"

#include "controls/ProgressBar.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Main.h"
#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/Settings.h"
#include "services/Util.h"

namespace {

// Runs slow work on a worker thread while the caller waits in the modal progress window. The copy
// and the scan each make a task record, publish it in FCurrentTask, start the thread and open the
// window, whose timer comes back through PollCurrentTask into PollTaskProgress. Window and worker
// share that record, so it is freed after the wait for the worker. The outcome is read from the
// task's Result and ExitReason, not from the window.
constexpr TStringId kMsgCopyThreadNotStarted{154};
constexpr TStringId kMsgScanThreadNotStarted{156};

constexpr unsigned kErrorBox = MB_ICONERROR | MB_OK;

// Keeps CommandBusy set for a modal wait and gives back the caller's value afterwards, so a command
// that holds it keeps it.
class TBusyForModalWait {
public:
    TBusyForModalWait() : saved_(CommandBusy) { CommandBusy = true; }
    ~TBusyForModalWait() { CommandBusy = saved_; }
    TBusyForModalWait(const TBusyForModalWait&) = delete;
    TBusyForModalWait& operator=(const TBusyForModalWait&) = delete;

private:
    bool saved_;
};

// The poll type is a plain function pointer, so the form travels as the owner; whoever passes this
// function must pass a TMainForm with it.
int32_t PollCurrentTask(void* owner, bool cancel, int32_t* state) {
    return static_cast<TMainForm*>(owner)->PollTaskProgress(cancel, state);
}

// A file the view refuses to load is named by the program's title ("File Format not Supported by
// %s."); the other display messages take no argument.
void ShowDisplayError(TKTR32WaveDisplay* view, TDisplayCode code, bool loading = false) {
    std::string text, detail;
    int32_t number = 0;
    view->GetErrorDetails(text, number, detail);
    if (loading)
        ShowResourceMessage(DisplayErrorToStringId(code), {kMessageCaption}, kErrorBox);
    else
        ShowResourceMessage(DisplayErrorToStringId(code), kErrorBox);
}

}  // namespace

int TMainForm::RunProgressDialog(const std::string& caption, bool showCancel, TProgressPollCallback poll,
                                 void* owner) {
    TBusyForModalWait busy;
    // One window serves one task after another: it is made here if it doesn't exist yet, and
    // StartProgress resets it.
    if (!ProgressBarForm) ProgressBarForm = new TProgressBarForm(vcl::Application);
    ProgressBarForm->StartProgress(caption, showCancel, poll, owner);
    ProgressBarForm->ShowModal();
    // The modal result is dropped and 0 is returned however the window closed; callers look into
    // their task instead.
    return 0;
}

int32_t TMainForm::PollTaskProgress(bool cancel, int32_t* state) {
    TProgressTask* task = FCurrentTask;
    if (!task) {
        // Nothing to wait for: the window closes at once.
        if (state) *state = tsDone;
        return 0;
    }
    const int32_t kind = task->Kind;
    // The cast is made whatever the kind, but job is used only after Kind has shown that the
    // parameters belong to an engine edit or a format conversion.
    auto* job = static_cast<TEngineJobParams*>(task->Params);
    if (cancel) {
        switch (kind) {
        case tkPeakScan:
            if (auto* params = static_cast<TPeakScanParams*>(task->Params))
                if (params->View) params->View->AbortScan();
            ProgressCloseLocked = false;
            task->State = tsCancelRequested;
            break;
        case tkEngineEdit:
            if (job && PlayerEngine.AudioEditCancelPressed) PlayerEngine.AudioEditCancelPressed(job->Job);
            task->State = tsCancelRequested;
            // Result keeps the cancel apart from State, because the check further down can turn
            // State into tsDone within this same call if the job is already over.
            task->Result = TaskResultCancelled;
            break;
        case tkFormatConversion:
            if (job && ConvertJob.CancelPressed) ConvertJob.CancelPressed(job->Job);
            task->State = tsCancelRequested;
            task->Result = TaskResultCancelled;
            break;
        case tkPluginEffect:
        case tkVocalReduction:
            if (FTaskAbort) FTaskAbort();
            task->State = tsCancelRequested;
            task->Result = TaskResultCancelled;
            break;
        default:
            task->State = tsCancelRequested;
            break;
        }
    }
    int32_t percent = 0;
    if (kind == tkEngineEdit && job) {
        if (PlayerEngine.AudioEditProcessIsOver(job->Job) == 1) {
            task->ExitReason = static_cast<int32_t>(PlayerEngine.AudioEditGetReasonForProcessExit(job->Job));
            task->State = tsDone;
        }
        percent = static_cast<int32_t>(PlayerEngine.AudioEditGetProcessProgress(job->Job));
    } else if (kind == tkFormatConversion && job && ConvertJob.ProcessIsOver) {
        if (ConvertJob.ProcessIsOver(job->Job) == 1) {
            task->ExitReason = static_cast<int32_t>(ConvertJob.GetReasonForProcessExit(job->Job));
            task->State = tsDone;
        }
        percent = static_cast<int32_t>(ConvertJob.GetProcessProgress(job->Job));
    } else {
        // Kinds without an engine job to ask, such as the copy and the scan, report the percent
        // kept in the task itself.
        percent = task->Progress;
    }
    // The window's cancel calls pass no state pointer.
    if (state) *state = task->State;
    return percent;
}

TStringId TMainForm::CopyFileWithProgressDialog(const std::string& source, const std::string& target,
                                                const std::string& caption,
                                                const std::function<void(HANDLE)>& finish) {
    TProgressTask* task = NewTask<TFileCopyParams>(tkFileCopy);
    if (!task) {
        ShowResourceMessage(kMsgOutOfMemory, kErrorBox);
        return kMsgOutOfMemory;
    }
    auto* params = static_cast<TFileCopyParams*>(task->Params);
    params->SourcePath = source;
    params->TargetPath = target;
    params->Finish = finish;
    // Published before the thread and the window start: with a null FCurrentTask the first poll
    // would report tsDone and the window would close at once.
    FCurrentTask = task;

    TStringId result = TStringId::None;
    HANDLE thread = CreateThread(nullptr, 0, CopyFileThread, task, 0, nullptr);
    if (!thread) {
        result = kMsgCopyThreadNotStarted;
    } else {
        RunProgressDialog(caption, false, PollCurrentTask, this);
        // The window can close before the thread has ended, and the task is the thread's
        // parameter, so this wait must come before FreeTask.
        WaitForWorker(thread);
        // The copy's codes are message ids, in either word.
        result = TStringId(task->ExitReason != 0 ? task->ExitReason.load() : task->Result.load());
    }
    // Cleared before the free, so a later poll finds no task instead of a freed one.
    FCurrentTask = nullptr;
    FreeTask<TFileCopyParams>(task);
    return result;
}

// Every failure is shown to the user here before it is returned, so callers need only react to the
// result. A failed load or scan comes back as a display code, a failed save as a message id.
TResult TMainForm::BuildPeaksWithProgress(TKTR32WaveDisplay* view, const std::string& wavePath, bool usePeakFile,
                                      const std::string& caption, bool loadWave) {
    if (loadWave) {
        const TDisplayCode code = TDisplayCode(view->LoadWaveFile(wavePath));
        if (code != TDisplayCode::Ok) {
            ShowDisplayError(view, code, true);
            return code;
        }
    }
    const std::string peakFile = GetPeakFileName(wavePath, TempFilesFolder());
    if (usePeakFile) {
        const int32_t code = view->LoadPeakFile(peakFile);
        // Codes 0 and 112 both count as success and spare the scan. Any other code falls through
        // to a full scan without a message.
        if (code == 0 || code == 112) return TResult();
    }

    TProgressTask* task = NewTask<TPeakScanParams>(tkPeakScan);
    if (!task) {
        ShowResourceMessage(kMsgOutOfMemory, kErrorBox);
        return kMsgOutOfMemory;
    }
    auto* params = static_cast<TPeakScanParams*>(task->Params);
    params->WavePath = wavePath;
    params->View = view;
    FCurrentTask = task;

    TResult result;
    HANDLE thread = CreateThread(nullptr, 0, PeakScanThread, task, 0, nullptr);
    if (!thread) {
        ShowResourceMessage(kMsgScanThreadNotStarted, kErrorBox);
        result = kMsgScanThreadNotStarted;
    } else {
        RunProgressDialog(caption, true, PollCurrentTask, this);
        WaitForWorker(thread);
        // Result is looked at first and holds a message id; ExitReason holds a display code and
        // counts only when Result is 0. The file copy reads the two in the opposite order.
        if (task->Result != 0) {
            const TStringId id = TStringId(task->Result.load());
            result = id;
            ShowResourceMessage(id, kErrorBox);
        } else if (task->ExitReason != 0) {
            const TDisplayCode code = TDisplayCode(task->ExitReason.load());
            result = code;
            ShowDisplayError(view, code);
        } else {
            // The peaks are written even when usePeakFile was false, so a later call can load
            // them. A failed write fails the whole call although the scan went through.
            const TDisplayCode code = TDisplayCode(view->SavePeakFile(peakFile));
            if (code != TDisplayCode::Ok) {
                result = DisplayErrorToStringId(code);
                ShowDisplayError(view, code);
            }
        }
    }
    FCurrentTask = nullptr;
    FreeTask<TPeakScanParams>(task);
    return result;
}
