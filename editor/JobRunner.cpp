/*
 * Runs one engine job from start to close and turns its end into a message id. The task object
 * carries the job handle and the end state between this code and the form's progress poll. Whether
 * or not the start succeeds, the job is closed and the task freed before the id is returned.
 */
#include "editor/JobRunner.h"

#include <windows.h>

#include "editor/Main.h"
#include "services/ErrorMessages.h"
#include "services/ProgressTasks.h"
#include "services/Util.h"

namespace {

int32_t PollJob(void* owner, bool cancel, int32_t* state) {
    return static_cast<TMainForm*>(owner)->PollTaskProgress(cancel, state);
}

}  // namespace

TStringId RunJobWithProgress(TMainForm& form, const TJobRunCalls& calls, const std::string& caption,
                             const std::function<uint32_t(uint32_t* job)>& start) {
    TProgressTask* task = NewTask<TEngineJobParams>(calls.Kind);
    if (!task) {
        ShowResourceMessage(kMsgOutOfMemory, MB_ICONERROR | MB_OK);
        return kMsgOutOfMemory;
    }
    auto* params = static_cast<TEngineJobParams*>(task->Params);
    form.SetCurrentTask(task);
    TStringId result = TStringId::None;
    const uint32_t code = start(&params->Job);
    if (code != 0) {
        result = calls.ErrorId(code);
        calls.Show(result);
    } else {
        if (calls.IsOver(params->Job) == 1) {
            task->ExitReason = static_cast<int32_t>(calls.Reason(params->Job));
            task->State = tsDone;
        } else {
            form.RunProgressDialog(caption, true, PollJob, &form);
        }
        if (task->State == tsRunning || task->State == tsCancelRequested) {
            while (calls.IsOver(params->Job) != 1) Sleep(10);
            // A window closed without Cancel still ends in the job's own reason.
            if (task->Result == 0) task->ExitReason = static_cast<int32_t>(calls.Reason(params->Job));
        }
        // Result holds a message id of the program itself and wins over ExitReason, an engine code
        // that ErrorId has to translate first.
        if (task->Result != 0) {
            result = TStringId(task->Result.load());
            ShowResourceMessage(result, MB_ICONERROR | MB_OK);
        } else if (task->ExitReason != 0) {
            result = calls.ErrorId(static_cast<uint32_t>(task->ExitReason.load()));
            calls.Show(result);
        }
    }
    // Close needs the handle inside the task's parameters, so it comes before FreeTask; the form
    // lets go of the task in between.
    calls.Close(&params->Job);
    form.SetCurrentTask(nullptr);
    FreeTask<TEngineJobParams>(task);
    return result;
}
