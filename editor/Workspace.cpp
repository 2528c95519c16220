// The background workspace copy of an opened WAV document, its completion and cancellation, and the
// editability test that every editing command makes first.
#include <algorithm>

#include "controls/Overview.h"
#include "controls/Waveform.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "services/ErrorMessages.h"
#include "services/ProgressTasks.h"
#include "services/Util.h"
#include "vcl/SysUtils.h"

namespace {

constexpr TStringId kMsgCopyThreadNotStarted{181};
constexpr TStringId kMsgEditFileNotCreated{182};
constexpr unsigned kErrorBox = MB_ICONERROR | MB_OK;
constexpr DWORD kCancelWaitMs = 5000;
constexpr const char* kReadOnlySuffix = " (Read Only)";

// Copy serials, handed out on the main thread; never reused within a run.
uint32_t lastCopySerial = 0;

TWorkspaceCopyParams* ParamsOf(TProgressTask* task) { return static_cast<TWorkspaceCopyParams*>(task->Params); }

int32_t PollWaitedCopy(void* owner, bool cancel, int32_t* state) {
    return static_cast<TMainForm*>(owner)->PollWorkspaceCopy(cancel, state);
}

void AppendReadOnlyToCaption(TMainForm& form) {
    std::string caption = form.Caption();
    const size_t n = std::char_traits<char>::length(kReadOnlySuffix);
    if (caption.size() < n || caption.compare(caption.size() - n, n, kReadOnlySuffix) != 0)
        form.SetCaption(caption + kReadOnlySuffix);
}

// The view and the overview read the working copy from now on.
void PointViewsAtWorkingCopy(TLoadedFilesInfoStruct& document) {
    if (document.View && document.View->WaveFileName() != document.WorkingPath)
        document.View->SetWaveFileName(document.WorkingPath);
    if (document.Overview && document.Overview->WaveFileName() != document.WorkingPath)
        document.Overview->SetWaveFileName(document.WorkingPath);
}

}  // namespace

void TMainForm::ReleaseWorkspaceCopy(TProgressTask* task) {
    if (FWaitedCopy == task) FWaitedCopy = nullptr;
    const int index = IndexOfWorkspaceCopy(task);
    if (index >= 0) FWorkspaceCopies.erase(FWorkspaceCopies.begin() + index);
    FreeTask<TWorkspaceCopyParams>(task);
}

// The main thread's part of a copy whose worker has ended: the document (found by its id, so a
// closed document is never touched) becomes ready or read-only, and the task is released.
void TMainForm::CompleteWorkspaceCopy(TProgressTask* task) {
    TWorkspaceCopyParams* params = ParamsOf(task);
    WaitForWorker(params->Thread);
    params->Thread = nullptr;

    TLoadedFilesInfoStruct* document = FindDocumentById(params->DocumentId);
    const int32_t state = task->State;
    const int32_t code = task->Result != 0 ? task->Result.load() : task->ExitReason.load();
    if (!document) {
        // Its document was closed while the copy ran: nobody else removes the working copy now.
        DeleteFileA(params->TargetPath.c_str());
    } else if (code != 0 || state == tsCancelled) {
        document->WorkspaceState = wsReadOnly;
        if (state != tsCancelRequested && state != tsCancelled) {
            ShowResourceMessage(TStringId(code), kErrorBox);
            ShowResourceMessage(kMsgEditFileNotCreated, kErrorBox);
            if (document == FCurrentDocument) AppendReadOnlyToCaption(*this);
        }
    } else {
        document->WorkspaceState = wsReady;
        document->WorkingLock.Release();
        document->WorkingLock.Take(params->TargetPath);
        PointViewsAtWorkingCopy(*document);
    }
    ReleaseWorkspaceCopy(task);
}

// The task of the list that a done message names: the same address and the same serial.
TProgressTask* TMainForm::FindWorkspaceCopyBySerial(TProgressTask* task, uint32_t serial) {
    for (TProgressTask* each : FWorkspaceCopies)
        if (each == task && ParamsOf(each)->Serial == serial) return each;
    return nullptr;
}

TStringId TMainForm::StartWorkspaceCopy(const std::string& source, const std::string& target, int32_t documentId) {
    TProgressTask* task = NewTask<TWorkspaceCopyParams>(tkWorkspaceCopy);
    if (!task) {
        ShowResourceMessage(kMsgOutOfMemory, kErrorBox);
        return kMsgOutOfMemory;
    }
    TWorkspaceCopyParams* params = ParamsOf(task);
    params->SourcePath = source;
    params->TargetPath = target;
    params->DocumentId = documentId;
    params->Serial = ++lastCopySerial;
    params->NotifyWindow = Handle();
    try {
        FWorkspaceCopies.push_back(task);
    } catch (const std::bad_alloc&) {
        FreeTask<TWorkspaceCopyParams>(task);
        ShowResourceMessage(kMsgOutOfMemory, kErrorBox);
        return kMsgOutOfMemory;
    }
    params->Thread = CreateThread(nullptr, 0, WorkspaceCopyThread, task, 0, nullptr);
    if (!params->Thread) {
        FWorkspaceCopies.pop_back();
        FreeTask<TWorkspaceCopyParams>(task);
        ShowResourceMessage(kMsgCopyThreadNotStarted, kErrorBox);
        return kMsgCopyThreadNotStarted;
    }
    return TStringId::None;
}

bool TMainForm::WMWorkspaceCopyDone(vcl::TMessage& message) {
    message.Result = 0;
    TProgressTask* task = FindWorkspaceCopyBySerial(reinterpret_cast<TProgressTask*>(message.WParam),
                                           static_cast<uint32_t>(message.LParam));
    // Not in the list: already released by a cancellation, or a message that outlived its task.
    if (task) CompleteWorkspaceCopy(task);
    return true;
}

bool TMainForm::CancelWorkspaceCopy(int32_t documentId) {
    TProgressTask* task = FindWorkspaceCopy(documentId);
    if (!task) return false;
    // Only a running copy is asked to stop; one that already ended keeps its state.
    int32_t running = tsRunning;
    task->State.compare_exchange_strong(running, tsCancelRequested);
    TWorkspaceCopyParams* params = ParamsOf(task);
    const bool ended = WaitForSingleObject(params->Thread, kCancelWaitMs) == WAIT_OBJECT_0;
    if (TLoadedFilesInfoStruct* document = FindDocumentById(documentId)) document->WorkspaceState = wsReadOnly;
    if (!ended) return false;
    CloseHandle(params->Thread);
    params->Thread = nullptr;
    ReleaseWorkspaceCopy(task);
    return true;
}

bool TMainForm::EnsureEditable(bool wait) { return EnsureEditable(FCurrentDocument, wait); }

bool TMainForm::EnsureEditable(TLoadedFilesInfoStruct* document, bool wait) {
    if (!document) return false;
    switch (document->WorkspaceState) {
    case wsReady:
        PointViewsAtWorkingCopy(*document);
        return true;
    case wsReadOnly:
        return document->FileState == fsNew;
    case wsCopying:
        break;
    default:
        return false;
    }
    if (!wait) return false;

    const int32_t id = document->Id;
    TProgressTask* task = FindWorkspaceCopy(id);
    if (!task) return false;
    const uint32_t serial = ParamsOf(task)->Serial;
    FWaitedCopy = task;
    RunProgressDialog("Preparing file for editing...", true, PollWaitedCopy, this);
    FWaitedCopy = nullptr;

    // The copy may have ended just before the window closed, its message still queued: finish it now.
    if (TProgressTask* pending = FindWorkspaceCopyBySerial(task, serial)) {
        const int32_t state = pending->State;
        if (state == tsDone || state == tsFailed) CompleteWorkspaceCopy(pending);
    }
    document = FindDocumentById(id);
    if (!document || document->WorkspaceState != wsReady) return false;
    PointViewsAtWorkingCopy(*document);
    return true;
}

int32_t TMainForm::PollWorkspaceCopy(bool cancel, int32_t* state) {
    TProgressTask* task = FWaitedCopy;
    if (!task) {
        if (state) *state = tsCancelRequested;
        return 0;
    }
    const int32_t percent = task->Progress;
    if (state) *state = cancel ? tsCancelRequested : task->State.load();
    if (cancel) {
        CancelWorkspaceCopy(ParamsOf(task)->DocumentId);
        AppendReadOnlyToCaption(*this);
    }
    return percent;
}

TProgressTask* TMainForm::FindWorkspaceCopy(int32_t documentId) {
    for (TProgressTask* task : FWorkspaceCopies)
        if (task->Params && ParamsOf(task)->DocumentId == documentId) return task;
    return nullptr;
}

int TMainForm::IndexOfWorkspaceCopy(TProgressTask* task) {
    auto it = std::find(FWorkspaceCopies.begin(), FWorkspaceCopies.end(), task);
    return it == FWorkspaceCopies.end() ? -1 : static_cast<int>(it - FWorkspaceCopies.begin());
}
