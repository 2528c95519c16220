// Benchmark driver for opening a long WAVE file in the editor: hosts the real main window with the real
// player engine and times, inside the process, the open of one file until its waveform and overview are
// shown, and then until its workspace copy has made it editable. A second mode repeats the display steps
// of the open one by one with their own clocks, and a third samples the window thread during the open, to
// show where the time goes.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "controls/Overview.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "services/PlayerEngine.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

namespace {

// The bound of every wait, so that a broken run ends instead of hanging the script.
constexpr double WaitBoundSeconds = 300;

void PumpPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

std::string BinFolder() {
    char path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    const std::string file(path, n);
    return file.substr(0, file.find_last_of("\\/") + 1);
}

// Every message box is an error here: it is counted, printed and answered with OK.
int boxesShown = 0;

void AnswerBoxes() {
    vcl::SetMessageBoxHook([](HWND, const std::string& text, const std::string& caption, unsigned) {
        ++boxesShown;
        fprintf(stderr, "message box \"%s\": %s\n", caption.c_str(), text.c_str());
        return IDOK;
    });
}

// When the modal progress window was shown and hidden, seen through the window thread's sent messages.
struct ProgressSpan {
    double shown = 0, hidden = 0;
};
std::vector<ProgressSpan> progressSpans;
HHOOK sentMessageHook = nullptr;

LRESULT CALLBACK WatchProgressWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (sent->message == WM_SHOWWINDOW) {
            char name[64] = {};
            GetClassNameA(sent->hwnd, name, sizeof name);
            if (lstrcmpA(name, "TProgressBarForm") == 0) {
                if (sent->wParam)
                    progressSpans.push_back({Now(), 0});
                else if (!progressSpans.empty() && progressSpans.back().hidden == 0)
                    progressSpans.back().hidden = Now();
            }
        }
    }
    return CallNextHookEx(sentMessageHook, code, wParam, lParam);
}

class IgnoredProcessEnd : public TProcessControl {
    void End(UINT) override {}
} ignoredProcessEnd;

// A sampling profiler for the window thread: about every 2 ms it stops the thread, unwinds its
// stack with the modules' own unwind tables (read once beforehand, so no loader lock is taken while the
// thread is stopped) and keeps the frames that lie in this program, as offsets from its base, and the
// module of the innermost frame. The unwinding is the 64-bit one; the 32-bit build samples nothing.
#if defined(_WIN64)
class Sampler {
public:
    Sampler() {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
        MODULEENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL ok = Module32First(snapshot, &entry); ok; ok = Module32Next(snapshot, &entry)) {
            Module m;
            m.base = reinterpret_cast<uintptr_t>(entry.modBaseAddr);
            m.end = m.base + entry.modBaseSize;
            m.name = entry.szModule;
            const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(m.base);
            const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(m.base + dos->e_lfanew);
            const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
            m.functions = reinterpret_cast<const RUNTIME_FUNCTION*>(m.base + dir.VirtualAddress);
            m.count = dir.VirtualAddress ? dir.Size / sizeof(RUNTIME_FUNCTION) : 0;
            modules_.push_back(m);
        }
        CloseHandle(snapshot);
        self_ = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread_, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    }
    ~Sampler() {
        Stop();
        CloseHandle(thread_);
    }
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    void Start() {
        stop_ = false;
        worker_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    void Stop() {
        if (!worker_) return;
        stop_ = true;
        WaitForSingleObject(worker_, INFINITE);
        CloseHandle(worker_);
        worker_ = nullptr;
    }
    // One line a sample: the innermost module, then this program's frames from the innermost out.
    void Print() const {
        for (size_t i = 0; i < taken_; ++i) {
            const Sample& s = samples_[i];
            printf("sample %s", s.leaf >= 0 ? modules_[static_cast<size_t>(s.leaf)].name.c_str() : "?");
            for (int f = 0; f < s.depth; ++f) printf(" %llx", static_cast<unsigned long long>(s.frames[f]));
            printf("\n");
        }
    }

private:
    // Room for several seconds of samples, made beforehand: nothing may be allocated while the thread is
    // stopped, since it may hold the heap's lock.
    static constexpr size_t MaxSamples = 20000;
    static constexpr int MaxFrames = 48;

    struct Module {
        uintptr_t base = 0, end = 0;
        std::string name;
        const RUNTIME_FUNCTION* functions = nullptr;
        size_t count = 0;
    };
    struct Sample {
        int leaf = -1;
        int depth = 0;
        uintptr_t frames[MaxFrames];
    };

    int ModuleOf(uintptr_t pc) const {
        for (size_t i = 0; i < modules_.size(); ++i)
            if (pc >= modules_[i].base && pc < modules_[i].end) return static_cast<int>(i);
        return -1;
    }
    static const RUNTIME_FUNCTION* FunctionOf(const Module& m, uintptr_t pc) {
        const DWORD rva = static_cast<DWORD>(pc - m.base);
        size_t lo = 0, hi = m.count;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (rva < m.functions[mid].BeginAddress)
                hi = mid;
            else if (rva >= m.functions[mid].EndAddress)
                lo = mid + 1;
            else
                return &m.functions[mid];
        }
        return nullptr;
    }

    void TakeSample() {
        if (taken_ >= MaxSamples) return;
        if (SuspendThread(thread_) == static_cast<DWORD>(-1)) return;
        CONTEXT context{};
        context.ContextFlags = CONTEXT_FULL;
        Sample& sample = samples_[taken_];
        sample.depth = 0;
        sample.leaf = -1;
        if (GetThreadContext(thread_, &context)) {
            for (int step = 0; step < 64 && context.Rip && sample.depth < MaxFrames; ++step) {
                const uintptr_t pc = context.Rip;
                const int index = ModuleOf(pc);
                if (step == 0) sample.leaf = index;
                if (index < 0) break;
                const Module& m = modules_[static_cast<size_t>(index)];
                if (m.base == self_) sample.frames[sample.depth++] = pc - self_;
                const RUNTIME_FUNCTION* function = FunctionOf(m, pc);
                if (!function) {
                    // A leaf without unwind data: its return address is on top of the stack.
                    context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
                    context.Rsp += 8;
                    continue;
                }
                void* handlerData = nullptr;
                DWORD64 frame = 0;
                RtlVirtualUnwind(UNW_FLAG_NHANDLER, m.base, pc, const_cast<RUNTIME_FUNCTION*>(function), &context,
                                 &handlerData, &frame, nullptr);
            }
        }
        ResumeThread(thread_);
        ++taken_;
    }
    static DWORD WINAPI Run(LPVOID self) {
        auto* sampler = static_cast<Sampler*>(self);
        while (!sampler->stop_) {
            Sleep(2);
            sampler->TakeSample();
        }
        return 0;
    }

    std::vector<Module> modules_;
    uintptr_t self_ = 0;
    HANDLE thread_ = nullptr, worker_ = nullptr;
    std::atomic<bool> stop_{false};
    std::vector<Sample> samples_ = std::vector<Sample>(MaxSamples);
    size_t taken_ = 0;
};
#else
class Sampler {
public:
    void Start() {}
    void Stop() {}
    void Print() const { fprintf(stderr, "the profile needs the 64-bit build\n"); }
};
#endif

bool BindEngine() {
    const std::string engine = BindPlayerEngine(BinFolder());
    if (engine.empty()) return true;
    fprintf(stderr, "the player engine cannot be loaded: %s\n", engine.c_str());
    return false;
}

// The main window as the program shows it at its design size, with its temp files in tempFolder.
class Host {
public:
    explicit Host(const std::string& tempFolder) {
        SetEnvironmentVariableA("TMP", tempFolder.c_str());
        SetEnvironmentVariableA("TEMP", tempFolder.c_str());
        AnswerBoxes();
        CommandBusy = false;
        form = new TMainForm(vcl::Application);
        form->SetProcessControl(&ignoredProcessEnd);
        form->DoCreate();
        form->SkipCommandLine();
        form->Handle();
        form->Show();
        PumpPending();
        sentMessageHook = SetWindowsHookExA(WH_CALLWNDPROC, WatchProgressWindow, nullptr, GetCurrentThreadId());
    }
    ~Host() {
        if (sentMessageHook) UnhookWindowsHookEx(sentMessageHook);
        sentMessageHook = nullptr;
        while (!form->Documents().empty()) form->CloseDocumentByIndex(static_cast<int>(form->Documents().size()) - 1);
        PumpPending();
        form->Hide();
        delete form;
        MainForm = nullptr;
        vcl::SetMessageBoxHook(nullptr);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    TMainForm* form = nullptr;
};

bool PeaksCover(TKTR32WaveDisplay& view) {
    const auto& peaks = view.Peaks();
    const uint32_t entries = (view.TotalSamples() + 31) / 32;
    return view.TotalSamples() > 0 && !peaks.empty() && peaks[0].size() == entries &&
           static_cast<int>(peaks.size()) == view.WaveFormat().nChannels;
}

// Opens the wave through the editor's open of a document (what File > Open runs for each chosen file) and
// waits for the workspace copy.
// "Shown" is the return of OpenDocument (the view's and the overview's peaks built and both rendered
// into their bitmaps, the document made current and visible) plus the handling of the window's
// pending paint.
// The process's resident memory (its working set) in MB.
double ResidentMb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

int Open(const std::string& wave, const std::string& tempFolder, bool profile) {
    if (!BindEngine()) return 1;
    Host host(tempFolder);
    TMainForm& form = *host.form;

    std::unique_ptr<Sampler> sampler;
    if (profile) {
        sampler.reset(new Sampler());
        sampler->Start();
    }
    const double idleMb = ResidentMb();
    const double t0 = Now();
    const int code = form.OpenDocument(wave).Code();
    const double opened = Now();
    if (sampler) sampler->Stop();
    TLoadedFilesInfoStruct* document = code == 0 ? form.State().FCurrentDocument : nullptr;
    if (!document || !document->View || !document->Overview) {
        fprintf(stderr, "the open of %s failed: %d\n", wave.c_str(), code);
        return 1;
    }
    TKTR32WaveDisplay& view = *document->View.get();
    RECT pending = {};
    const bool paintPending = GetUpdateRect(view.Handle(), &pending, FALSE) != 0;
    RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const double shown = Now();

    if (!view.Visible() || !document->Overview->Visible() || !PeaksCover(view) || !PeaksCover(*document->Overview.get()) ||
        view.ZoomLevel() != view.MaxZoomLevel() || view.WaveBitmap().Width() != view.ClientWidth()) {
        fprintf(stderr, "the document is not shown whole after the open\n");
        return 1;
    }

    const double bound = Now() + WaitBoundSeconds;
    while (document->WorkspaceState == wsCopying && Now() < bound) {
        PumpPending();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    const double editable = Now();
    // What the open document keeps resident once it is shown whole and its copy is done.
    PumpPending();
    const double openMb = ResidentMb();
    if (document->WorkspaceState != wsReady) {
        fprintf(stderr, "the workspace copy did not end ready: %d\n", document->WorkspaceState);
        return 1;
    }
    if (boxesShown) return 1;

    double underProgress = 0;
    for (const ProgressSpan& span : progressSpans)
        if (span.hidden > 0) underProgress += span.hidden - span.shown;
    printf("open_seconds=%.4f shown_seconds=%.4f editable_seconds=%.4f copy_seconds=%.4f progress_windows=%zu "
           "progress_seconds=%.4f paint_pending=%d view_width=%d idle_mb=%.1f open_mb=%.1f\n",
           opened - t0, shown - t0, editable - t0, editable - opened, progressSpans.size(), underProgress,
           paintPending ? 1 : 0, view.ClientWidth(), idleMb, openMb);
    if (sampler) sampler->Print();
    return 0;
}

// A view that stamps the start and end of its scan, which runs on the scan worker.
class StampedView : public TKTR32WaveDisplay {
public:
    using TKTR32WaveDisplay::TKTR32WaveDisplay;
    int32_t BuildPeakCache(std::atomic<int32_t>& progress) override {
        scanStart = Now();
        const int32_t code = TKTR32WaveDisplay::BuildPeakCache(progress);
        scanEnd = Now();
        return code;
    }
    // Written on the worker, read after the editor has waited for it to end.
    double scanStart = 0, scanEnd = 0;
};

// The display steps of the open, one by one with the editor's own calls, on controls placed like a
// document's: the view's wave and peaks (loaded from the peak file or scanned under the progress window
// and saved), its render, the overview, the start of the workspace copy, the engine's file information,
// and the open's menu updates.
int Steps(const std::string& wave, const std::string& tempFolder) {
    if (!BindEngine()) return 1;
    Host host(tempFolder);
    TMainForm& form = *host.form;
    TKTR32WaveDisplay& base = *form.ViewControls().WaveformBase;
    auto* view = new StampedView(base.Owner());
    view->SetParent(base.Parent());
    view->SetBounds(base.Left(), base.Top(), base.Width(), base.Height());
    view->SetBackGroundColor(base.BackGroundColor());
    view->SetWaveFormColor(base.WaveFormColor());
    view->SetVisible(false);
    // The controls as the current document's, as the open makes them before it builds them (this record
    // is in no list, so nothing deletes its files).
    TLoadedFilesInfoStruct shown;
    shown.View.reset(view);
    if (form.CreateDocumentOverview(shown.Overview) != TStringId::None) return 1;
    TKTR32Overview* overview = shown.Overview.get();
    form.SetCurrentDocument(&shown);

    double t = Now();
    auto lap = [&t] {
        const double now = Now(), seconds = now - t;
        t = now;
        return seconds;
    };
    int failed = 0;
    const char* failedStep = "";
    // Runs one step unless an earlier one failed, and keeps the name of the one that fails.
    auto run = [&](const char* name, const std::function<int()>& call) {
        if (failed) return;
        failed = call();
        if (failed) failedStep = name;
    };
    run("view_wave", [&] { return view->LoadWaveFile(wave); });
    const double viewWave = lap();
    progressSpans.clear();
    const double peaksStart = t;
    run("view_peaks", [&] { return form.BuildPeaksWithProgress(view, wave, true, "Building Peaks...", false).Code(); });
    const double viewPeaks = lap(), peaksDone = t;
    run("view_render", [&] { return Value(form.RenderView(view, view->MaxZoomLevel(), 0)); });
    const double viewRender = lap();
    // The overview as the open builds it: its wave, its peaks (from the peak file, or scanned under a
    // progress window of its own when that cannot be used) and its render.
    const size_t spansBefore = progressSpans.size();
    run("overview", [&] { return form.BuildOverview(overview, wave).Code(); });
    const double overviewBuild = lap();
    double overviewWindow = 0;
    for (size_t i = spansBefore; i < progressSpans.size(); ++i)
        if (progressSpans[i].hidden > 0) overviewWindow += progressSpans[i].hidden - progressSpans[i].shown;
    // The open starts the workspace copy here, and the rest runs beside it. This copy belongs to no
    // document, so its end deletes the copied file.
    run("workspace_copy", [&] {
        const std::string target = form.GetTempWaveFileName();
        return target.empty() ? 1 : Value(form.StartWorkspaceCopy(wave, target, -1));
    });
    const double copyStart = lap();
    TCorvashFileInfo info{};
    run("file_info", [&] { return static_cast<int>(PlayerEngine.AudioGetFileInfo(&info, wave.c_str(), 0, 1)); });
    const double fileInfo = lap();
    // Shown as the open shows a first document, in the place of the empty placeholders.
    form.ViewControls().WaveformBase->SetVisible(false);
    form.ViewControls().OverviewBase->SetVisible(false);
    view->SetEnableKeyboardSupport(true);
    view->SetVisible(true);
    overview->SetVisible(true);
    const double showViews = lap();
    // Two steps of the open that only touch menus, while the copy runs: the command state of an open
    // document, and the file put first in the recent-file list and its menu rebuilt.
    form.SetCommandState(3);
    const double commandState = lap();
    run("recent_files", [&] { return Value(form.AddRecentFile(wave)); });
    form.RebuildRecentFilesMenu();
    const double recentFiles = lap();
    const double bound = Now() + WaitBoundSeconds;
    while (!form.State().FWorkspaceCopies.empty() && Now() < bound) {
        PumpPending();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    if (failed || boxesShown || !PeaksCover(*view) || !PeaksCover(*overview) || !form.State().FWorkspaceCopies.empty()) {
        fprintf(stderr, "the steps of the open failed at %s: %d\n", failedStep, failed);
        form.SetCurrentDocument(nullptr);
        return 1;
    }
    printf("view_wave=%.5f view_peaks=%.4f view_render=%.5f overview=%.4f overview_window=%.4f copy_start=%.5f "
           "file_info=%.5f show_views=%.4f command_state=%.4f recent_files=%.4f",
           viewWave, viewPeaks, viewRender, overviewBuild, overviewWindow, copyStart, fileInfo, showViews, commandState,
           recentFiles);
    if (view->scanEnd > 0 && spansBefore == 1 && progressSpans[0].hidden > 0) {
        // The scan: from the call to the worker's start, the scan itself, from its end to the window's
        // close (the poll), and from there to the return (the wait for the worker and the peak file's save).
        printf(" scan_start=%.5f scan=%.4f scan_to_close=%.4f close_to_return=%.4f window_shown=%.4f",
               view->scanStart - peaksStart, view->scanEnd - view->scanStart, progressSpans[0].hidden - view->scanEnd,
               peaksDone - progressSpans[0].hidden, progressSpans[0].hidden - progressSpans[0].shown);
    }
    printf("\n");
    form.SetCurrentDocument(nullptr);
    return 0;  // the record owns the view and the overview and deletes them
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    std::string temp = argc > 3 ? argv[3] : "";
    if (!temp.empty() && temp.back() != '\\') temp += '\\';
    if (argc == 4 && command == "open") return Open(argv[2], temp, false);
    if (argc == 4 && command == "profile") return Open(argv[2], temp, true);
    if (argc == 4 && command == "steps") return Steps(argv[2], temp);
    fprintf(stderr, "usage: open_bench open|steps|profile WAVE TEMP_FOLDER\n");
    return 2;
}
