// The peak-scan worker: runs the view's scan and reports through the task record.
#include "controls/ProgressBar.h"

#include "controls/Waveform.h"

DWORD WINAPI PeakScanThread(LPVOID parameter) {
    auto* task = static_cast<TProgressTask*>(parameter);
    if (!task) return 0;
    auto* params = static_cast<TPeakScanParams*>(task->Params);
    if (!params || !params->View || !MarkTaskRunning(*task)) {
        task->Result = TaskResultCancelled;
        task->State = tsCancelled;
        return 0;
    }
    const int32_t code = params->View->BuildPeakCache(task->Progress);
    task->ExitReason = code;
    task->State = code != 0 ? tsFailed : tsDone;
    return 0;
}
