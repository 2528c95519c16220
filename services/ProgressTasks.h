// The parameter records of the editor's own task kinds and the workers that need no window of it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "services/ProgressTask.h"

// Posted to the notify window by a workspace copy's worker when it ends: wParam the task, lParam its serial.
constexpr UINT WM_WORKSPACE_COPY_DONE = WM_USER + 0xC9;
static_assert(WM_WORKSPACE_COPY_DONE == 0x04C9, "WM_WORKSPACE_COPY_DONE is $04C9");

// Kind 1.
struct TFileCopyParams {
    std::string SourcePath;
    std::string TargetPath;
    std::function<void(HANDLE)> Finish;  // run on the complete copy before it replaces the target
};

// Kinds 3 and 6: the cell that receives the engine's job handle (the engines hand out small ids).
struct TEngineJobParams {
    uint32_t Job = 0;
};

// Kind 4. The worker never touches the document; the main thread finds it again by its id.
struct TWorkspaceCopyParams {
    std::string SourcePath;
    std::string TargetPath;
    int32_t DocumentId = 0;
    // Never reused within a run: the done message carries it, so a message that outlived its task is
    // never taken for a newer task at the same address.
    uint32_t Serial = 0;
    HANDLE Thread = nullptr;
    HWND NotifyWindow = nullptr;
};

// The job functions of the format-change engine (kind 6), bound by the format change.
struct TConvertJobFunctions {
    uint32_t(WINAPI* ProcessIsOver)(uint32_t job) = nullptr;
    uint32_t(WINAPI* GetProcessProgress)(uint32_t job) = nullptr;
    uint32_t(WINAPI* GetReasonForProcessExit)(uint32_t job) = nullptr;
    uint16_t(WINAPI* CancelPressed)(uint32_t job) = nullptr;
};
extern TConvertJobFunctions ConvertJob;

// A new zero-filled task of the kind in the running state, with its parameter record; null when
// either cannot be allocated.
template <typename TParams>
TProgressTask* NewTask(int32_t kind) {
    auto* task = new (std::nothrow) TProgressTask;
    if (!task) return nullptr;
    auto* params = new (std::nothrow) TParams;
    if (!params) {
        delete task;
        return nullptr;
    }
    task->Params = params;
    task->Kind = kind;
    task->State = tsRunning;
    return task;
}

template <typename TParams>
void FreeTask(TProgressTask* task) {
    if (!task) return;
    delete static_cast<TParams*>(task->Params);
    delete task;
}

// Waits until the worker has ended and closes its handle.
void WaitForWorker(HANDLE thread);

DWORD WINAPI CopyFileThread(LPVOID task);
DWORD WINAPI WorkspaceCopyThread(LPVOID task);
