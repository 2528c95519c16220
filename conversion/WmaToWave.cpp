// The progress window of the WMA import: the decoder runs on a worker thread and the window polls the
// job every 500 ms until the decoder reports an end.
#include "conversion/WmaToWave.h"

#include <objbase.h>

#include "services/ErrorMessages.h"
#include "services/PlayerEngine.h"
#include "services/ProgressStrip.h"

// ConvertWmaToWave makes one job record, starts the worker on it and blocks in the modal window
// until the import ends. Worker and window share that record: the window sets the cancel cell, and
// the timer handler reads percent and status. LoadWmaEngine has to succeed first, because it fills
// the entry table that is copied into each job. On an end status the timer handler joins the
// worker, shows any message and closes the window; ConvertWmaToWave then reads the final status
// and frees the record.
TWmatoWaveForm* WmatoWaveForm = nullptr;

namespace {

constexpr TStringId kMsgWmaNotProper{489};
constexpr TStringId kMsgWmaImportAborted{490};
constexpr TStringId kMsgWmaTooLarge{495};
constexpr int kLoadFailed = 487;

// The cells are plain integers because the decoder takes their addresses; the volatile access
// forces a real load on every poll.
int32_t ReadShared(const int32_t& cell) { return *static_cast<const volatile int32_t*>(&cell); }
void WriteShared(int32_t& cell, int32_t value) { *static_cast<volatile int32_t*>(&cell) = value; }

DWORD WINAPI WmaImportWorker(void* param) {
    auto* job = static_cast<TWmatoWaveForm::TJob*>(param);
    const HRESULT com = CoInitialize(nullptr);
    try {
        job->code = job->engine.ConvertWmaFileIntoWave(job->source.c_str(), job->target.c_str(), &job->cancel,
                                                       &job->percent, &job->status);
    } catch (...) {
        // An exception leaving a thread procedure would end the process, so it is turned into a
        // failed status here.
        job->code = -1;
        WriteShared(job->status, GORRIMEL_STATUS_FAILED);
    }
    // A decoder that returns without reporting an end has failed: the window must not wait for ever.
    if (ReadShared(job->status) == GORRIMEL_STATUS_RUNNING) WriteShared(job->status, GORRIMEL_STATUS_FAILED);
    // S_FALSE also counts as a successful initialisation and needs its own CoUninitialize; a
    // failed one must not be balanced.
    if (com == S_OK || com == S_FALSE) CoUninitialize();
    return 0;
}

}  // namespace

TWmatoWaveForm::TWmatoWaveForm(vcl::TComponent* owner) : vcl::TForm(owner, "TWmatoWaveForm") {
    Name = "WmatoWaveForm";
    SetBorderIcons(0);
    LibraryPath = ProgramFolder() + "Gorrimel.dll";
    const TProgressStrip strip =
        BuildProgressStrip(this, {"ProgressBar1", "CancelButton", "&Cancel", "ConversionTimer", 500});
    ProgressBar = strip.bar;
    CancelButton = strip.cancel;
    ConversionTimer = strip.timer;
    CancelButton->OnClick = [this](vcl::TObject* sender) { CancelButtonClick(sender); };
    ConversionTimer->OnTimer = [this](vcl::TObject* sender) { ConversionTimerTimer(sender); };

    OnShow = [this](vcl::TObject* sender) { FormShow(sender); };
    OnCloseQuery = [this](vcl::TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    comInit_ = CoInitialize(nullptr);
}

TWmatoWaveForm::~TWmatoWaveForm() {
    // The worker executes code inside the library, so it must have ended before the library is
    // freed.
    EndWorker();
    UnloadWmaEngine();
    if (comInit_ == S_OK || comInit_ == S_FALSE) CoUninitialize();
}

void TWmatoWaveForm::UnloadWmaEngine() {
    engine_ = TGorrimelEntries();
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
    loadedPath_.clear();
}

int TWmatoWaveForm::LoadWmaEngine() {
    // A changed LibraryPath falls through to a reload. If that fails the engine stays unloaded,
    // and ConvertWmaToWave then answers 489.
    if (library_ && loadedPath_ == LibraryPath) return 0;
    UnloadWmaEngine();
    // By full path: a Gorrimel.dll elsewhere on the search path is never picked up.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
    HMODULE module = LoadLibraryExA(LibraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(previous);
    if (!module) return kLoadFailed;
    // Entries are gathered in a local table, so engine_ is either complete or empty, never half
    // bound.
    TGorrimelEntries bound;
#define KESTRUNE_GORRIMEL_BIND(ret, name, params) \
    bound.name = reinterpret_cast<ret(WINAPI*) params>(reinterpret_cast<void*>(GetProcAddress(module, #name)));
    GORRIMEL_EXPORTS(KESTRUNE_GORRIMEL_BIND)
#undef KESTRUNE_GORRIMEL_BIND
    if (!bound.ConvertWmaFileIntoWave || !bound.StartPlayBack || !bound.StopPlayBack || !bound.GetFileInfo) {
        FreeLibrary(module);
        return kLoadFailed;
    }
    library_ = module;
    loadedPath_ = LibraryPath;
    engine_ = bound;
    return 0;
}

int32_t TWmatoWaveForm::GetFileInfo(TWmaFileInfo* info) {
    if (!engine_.GetFileInfo || !info) return GORRIMEL_BAD_ARGUMENT;
    return engine_.GetFileInfo(info);
}

// Target comes before source here, the reverse of the decoder's own argument order.
TStringId TWmatoWaveForm::ConvertWmaToWave(const std::string& target, const std::string& source,
                                           const std::string& caption) {
    ConversionTimer->SetEnabled(false);
    ProgressBar->SetPosition(0);
    SetCaption(caption);
    EndWorker();
    if (!engine_.ConvertWmaFileIntoWave) {
        ShowResourceMessage(kMsgWmaNotProper, MB_ICONERROR | MB_OK);
        return kMsgWmaNotProper;
    }
    job_ = new TJob();
    job_->source = source;
    job_->target = target;
    job_->engine = engine_;
    ConversionTimer->SetEnabled(true);
    worker_ = CreateThread(nullptr, 0, WmaImportWorker, job_, 0, nullptr);
    if (!worker_) {
        ConversionTimer->SetEnabled(false);
        delete job_;
        job_ = nullptr;
        ShowResourceMessage(kMsgWmaNotProper, MB_ICONERROR | MB_OK);
        return kMsgWmaNotProper;
    }
    // A decoder that ends before the window appears loses nothing: its status stays in the job
    // until the next timer tick.
    ShowModal();
    ConversionTimer->SetEnabled(false);
    // The window closes only once the worker has ended; this also covers a window closed otherwise.
    EndWorker();
    const int32_t status = job_->status;
    delete job_;
    job_ = nullptr;
    return TStringId(status);
}

// Waits without a limit and does not request a cancel. Calling it again is harmless, since the
// handle is cleared after the first join.
void TWmatoWaveForm::EndWorker() {
    if (worker_) {
        WaitForSingleObject(worker_, INFINITE);
        CloseHandle(worker_);
        worker_ = nullptr;
    }
}

void TWmatoWaveForm::FormShow(vcl::TObject*) { ProgressBar->SetBarColor(kProgressBarGreen); }

void TWmatoWaveForm::CancelButtonClick(vcl::TObject*) {
    // The window stays until the decoder reports its end.
    if (job_) WriteShared(job_->cancel, 1);
}

void TWmatoWaveForm::ConversionTimerTimer(vcl::TObject*) {
    if (!job_) return;
    const int32_t status = ReadShared(job_->status);
    if (status == GORRIMEL_STATUS_CANCELLED || status == GORRIMEL_STATUS_FAILED) {
        EndWorker();
        // The timer stops before the message box, whose message loop could otherwise deliver
        // another tick and show the message twice.
        ConversionTimer->SetEnabled(false);
        if (status == GORRIMEL_STATUS_CANCELLED)
            ShowResourceMessage(kMsgWmaImportAborted, MB_ICONWARNING | MB_OK);
        else
            ShowResourceMessage(kMsgWmaNotProper, MB_ICONERROR | MB_OK);
        Close();
    } else if (status == GORRIMEL_STATUS_DONE) {
        ProgressBar->SetPosition(100);
        EndWorker();
        ConversionTimer->SetEnabled(false);
        // The code is read only after the join, when the worker can no longer change it. A
        // too-large result with a done status still makes ConvertWmaToWave return the done status.
        if (job_->code == GORRIMEL_TOO_LARGE) ShowResourceMessage(kMsgWmaTooLarge, MB_ICONWARNING | MB_OK);
        Close();
    } else {
        ShowProgressPercent(ProgressBar, ReadShared(job_->percent));
    }
}

// The zero timeout tests the worker without blocking. After EndWorker the handle is null, so the
// timer handler's Close passes.
void TWmatoWaveForm::FormCloseQuery(vcl::TObject*, bool& canClose) {
    // While the worker writes the target the window stays; Cancel asks the decoder to stop.
    if (worker_ && WaitForSingleObject(worker_, 0) == WAIT_TIMEOUT) canClose = false;
}
