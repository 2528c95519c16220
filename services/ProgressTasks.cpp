// The workers of the file copies and the wait for a worker's end.
#include "services/ProgressTasks.h"

#include "services/Util.h"

TConvertJobFunctions ConvertJob;

void WaitForWorker(HANDLE thread) {
    if (!thread) return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

namespace {

// The worker's parameters once it is marked running; null when there are none or the cancel came
// first, and the task has then ended as cancelled.
template <typename TParams>
TParams* BeginWorker(TProgressTask* task) {
    if (!task) return nullptr;
    auto* params = static_cast<TParams*>(task->Params);
    if (!params || !MarkTaskRunning(*task)) {
        task->Result = TaskResultCancelled;
        task->State = tsCancelled;
        return nullptr;
    }
    return params;
}

void RunCopy(TProgressTask& task, const std::string& source, const std::string& target,
             const std::function<void(HANDLE)>& finish = nullptr) {
    const int code = CopyFileWithProgress(source, target, &task, task.State, finish);
    task.Result = code;
    task.State = code == TaskResultCancelled ? tsCancelled : code != 0 ? tsFailed : tsDone;
}

}  // namespace

DWORD WINAPI CopyFileThread(LPVOID parameter) {
    auto* task = static_cast<TProgressTask*>(parameter);
    if (auto* params = BeginWorker<TFileCopyParams>(task))
        RunCopy(*task, params->SourcePath, params->TargetPath, params->Finish);
    return 0;
}

DWORD WINAPI WorkspaceCopyThread(LPVOID parameter) {
    auto* task = static_cast<TProgressTask*>(parameter);
    auto* params = BeginWorker<TWorkspaceCopyParams>(task);
    if (!params) return 0;
    // Read before the last state write: after it the main thread may release the task.
    const HWND window = params->NotifyWindow;
    const uint32_t serial = params->Serial;
    RunCopy(*task, params->SourcePath, params->TargetPath);
    // Posted after a cancel too, so that a copy that outlived its canceller's wait is still released.
    PostMessageA(window, WM_WORKSPACE_COPY_DONE, reinterpret_cast<WPARAM>(task), static_cast<LPARAM>(serial));
    return 0;
}
