// The editor's own task runners: the file copy under the progress window, the peak scan, and the
// worker threads' start against a cancel request written just before it.
#include <atomic>
#include <thread>

#include "MessageBoxAnswers.h"
#include "TasksFixture.h"
#include "controls/ProgressBar.h"
#include "controls/Waveform.h"
#include "services/ProgressTasks.h"
#include "services/Util.h"

namespace {

using namespace taskstest;

// Exercises file copies and peak scans from start to finish through the form, then the worker
// threads directly. The form tests hold the work part-way, act on the progress window meanwhile,
// and afterwards check the result code, the files on disk, the message boxes and that no current
// task remains. A view that counts its scans shows whether a scan really ran. The last tests set a
// cancel request before a worker starts, or race it against the running mark, and expect the
// request to survive.
constexpr const char* kAborted = "Warning: User has aborted the process.";

class CopyWithDialogTest : public MainFormFixture {
protected:
    testsupport::TempFolder folder;
    testsupport::MessageBoxAnswers boxes;
};

TEST_F(CopyWithDialogTest, CopiesTheFileWithoutACancelButton) {
    // 196577 bytes, which is not a multiple of 65520, so the copy also has to handle a short
    // remainder.
    const std::string bytes = PatternBytes(3 * 65520 + 17);
    const std::string source = folder.WriteFile("source.wav", bytes);
    // Has content of its own, so the comparison below proves that it was replaced.
    const std::string target = folder.WriteFile("target.wav", "older and longer content than nothing");
    // Keeps the copy from finishing until the callback has looked at the window; without it a fast
    // copy could end first.
    CopyHold hold;
    // Starts as true, so false can come only from the callback.
    bool cancelShown = true;
    WhileProgressShown look([&] {
        cancelShown = ProgressBarForm->CancelButton->Visible();
        hold.Release();
    });
    EXPECT_EQ(form->CopyFileWithProgressDialog(source, target, "Saving"), TStringId::None);
    EXPECT_EQ(ReadAll(target), bytes);
    EXPECT_EQ(form->State().FCurrentTask, nullptr);
    EXPECT_TRUE(look.Done());
    EXPECT_FALSE(cancelShown);
    EXPECT_TRUE(boxes.Boxes().empty()) << "the caller shows the messages";
}

TEST_F(CopyWithDialogTest, AMissingSourceGivesItsCodeAndLeavesTheTarget) {
    const std::string target = folder.WriteFile("target.wav", "keep me");
    // A failed open of the source must not touch the target, which is why the target exists with
    // known content.
    EXPECT_EQ(form->CopyFileWithProgressDialog(folder.Path() + "missing.wav", target, "Saving"), TStringId(148));
    EXPECT_EQ(ReadAll(target), "keep me");
    EXPECT_EQ(form->State().FCurrentTask, nullptr);
}

TEST_F(CopyWithDialogTest, ClosingTheWindowCancelsAndLeavesNoPartialTarget) {
    // The copy is held after its first block, so the close always finds it part-way.
    CopyHold hold;
    const std::string source = folder.WriteFile("source.wav", PatternBytes(3 * 65520 + 17));
    const std::string target = folder.WriteFile("target.wav", "the user's saved file");
    // Posted before the dialog exists as a modal wait; the message stays in this thread's queue
    // until the dialog's loop takes it out.
    PostMessageA(ProgressBarForm->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(form->CopyFileWithProgressDialog(source, target, "Saving"), TStringId(129));
    EXPECT_EQ(ReadAll(target), "the user's saved file") << "a cancelled copy leaves the target as it was";
    std::vector<std::string> files = FilesIn(folder.Path());
    // The two files are the source and the target.
    EXPECT_EQ(files.size(), 2u) << "no partial copy is left beside the target";
    EXPECT_EQ(form->State().FCurrentTask, nullptr);
}

// A view whose scan is counted, and optionally held until the scan is aborted.
class CountingView : public TKTR32WaveDisplay {
public:
    using TKTR32WaveDisplay::TKTR32WaveDisplay;
    // Atomic because a worker thread raises it while the test reads it.
    std::atomic<int> scans{0};
    bool holdUntilAbort = false;
    // A manual-reset event that starts unset. Once set it stays set, so an abort that comes before
    // the wait is not lost.
    HANDLE aborted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~CountingView() override { CloseHandle(aborted); }

    // Every call is counted, held or not. A held scan shows progress 10, waits for the abort and
    // returns 110 without building peaks; the 30 second limit keeps a missing abort from hanging
    // the test. Otherwise the base class does the real scan.
    int32_t BuildPeakCache(std::atomic<int32_t>& progress) override {
        ++scans;
        if (holdUntilAbort) {
            progress = 10;
            WaitForSingleObject(aborted, 30000);
            return 110;
        }
        return TKTR32WaveDisplay::BuildPeakCache(progress);
    }
    // The base class handles the abort first, and only then is the held scan woken.
    void AbortScan() override {
        TKTR32WaveDisplay::AbortScan();
        SetEvent(aborted);
    }
};

class PeakScanTest : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        view = new CountingView(form);
        view->SetParent(form);
        view->SetBounds(0, 0, 400, 100);
        wave = folder.WriteFile("song.wav", WaveBytes(44100));
        // Only the path is set here; the peak file has the wave's name with another extension.
        peakFile = folder.Path() + "song.kwp";
    }

    testsupport::TempFolder folder;
    testsupport::MessageBoxAnswers boxes;
    CountingView* view = nullptr;
    std::string wave;
    std::string peakFile;
};

TEST_F(PeakScanTest, ScansOnceAndThenUsesThePeakFile) {
    // The third argument decides whether the peak file may be used. The three calls leave the scan
    // count at 1, 1 and 2: scan, reuse, then a forced scan although the peak file exists.
    EXPECT_EQ(form->BuildPeaksWithProgress(view, wave, true, "Building peaks", true), TResult());
    EXPECT_EQ(view->scans, 1) << "an empty peak file means a scan";
    EXPECT_FALSE(view->Peaks().empty());
    EXPECT_GT(ReadAll(peakFile).size(), 6u) << "the scan's peaks were written";
    EXPECT_EQ(form->State().FCurrentTask, nullptr);

    EXPECT_EQ(form->BuildPeaksWithProgress(view, wave, true, "Building peaks", true), TResult());
    EXPECT_EQ(view->scans, 1) << "a fresh peak file means no scan";
    EXPECT_FALSE(view->Peaks().empty());

    EXPECT_EQ(form->BuildPeaksWithProgress(view, wave, false, "Building peaks", true), TResult());
    EXPECT_EQ(view->scans, 2) << "without the peak file the wave is scanned";
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PeakScanTest, CancelEndsWithTheAbortedMessageAndNoPeaks) {
    // Without the hold the scan could finish before the click.
    view->holdUntilAbort = true;
    WhileProgressShown cancel([] { ProgressBarForm->CancelButton->Click(); });
    const TResult result = form->BuildPeaksWithProgress(view, wave, false, "Building peaks", true);
    EXPECT_TRUE(cancel.Done());
    // The view's 110 when the scan noticed the abort, message 129 when the cancel came before the worker started.
    EXPECT_TRUE(result == TResult(TDisplayCode(110)) || result == TResult(TStringId(129))) << result;
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kAborted);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Arvane Audio Kestrune");
    EXPECT_TRUE(view->Peaks().empty());
    EXPECT_EQ(ReadAll(peakFile), "") << "no peaks written";
    EXPECT_FALSE(ProgressCloseLocked);
    EXPECT_EQ(form->State().FCurrentTask, nullptr);
}

TEST_F(PeakScanTest, AWaveThatCannotBeLoadedIsReportedWithoutAScan) {
    const std::string notWave = folder.WriteFile("text.wav", "this is no wave file at all, just text");
    const TResult result = form->BuildPeaksWithProgress(view, notWave, true, "Building peaks", true);
    EXPECT_TRUE(result.Failed());
    // The load fails before the view is asked to scan, and the single box below is the report.
    EXPECT_EQ(view->scans, 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// --- The start of a worker against a cancel request written before it ---

struct WorkerCase {
    // Only labels the checks, so a failure tells which worker it was.
    const char* name;
    LPTHREAD_START_ROUTINE thread;
    int32_t kind;
};

TEST(WorkerStartTest, ACancelWrittenBeforeTheStartEndsTheWorkCancelled) {
    testsupport::TempFolder folder;
    const std::string source = folder.WriteFile("a.wav", WaveBytes(1000));
    const std::string target = folder.WriteFile("b.wav", "untouched");
    CountingView view;

    for (const WorkerCase& c : {WorkerCase{"copy", CopyFileThread, tkFileCopy},
                                WorkerCase{"workspace", WorkspaceCopyThread, tkWorkspaceCopy},
                                WorkerCase{"scan", PeakScanThread, tkPeakScan}}) {
        // The task and all three parameter sets live on this thread's stack, and the worker
        // reaches them by pointer. The wait below must finish before they go out of scope.
        TProgressTask task;
        TFileCopyParams copy{source, target};
        TWorkspaceCopyParams workspace;
        workspace.SourcePath = source;
        workspace.TargetPath = target;
        TPeakScanParams scan{source, &view};
        task.Kind = c.kind;
        // Params is untyped, so the structure must match the worker that will read it.
        task.Params = c.kind == tkFileCopy ? static_cast<void*>(&copy)
                      : c.kind == tkWorkspaceCopy ? static_cast<void*>(&workspace)
                                                  : static_cast<void*>(&scan);
        // Written before the thread is created, so the worker finds the request at its very first
        // look.
        task.State = tsCancelRequested;
        HANDLE thread = CreateThread(nullptr, 0, c.thread, &task, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        WaitForWorker(thread);
        EXPECT_EQ(task.State, tsCancelled) << c.name;
        EXPECT_EQ(task.Result, 129) << c.name;
    }
    // The result codes alone do not show that no work was done; the unchanged target and the zero
    // scans do.
    EXPECT_EQ(ReadAll(target), "untouched");
    EXPECT_EQ(view.scans, 0);
}

TEST(WorkerStartTest, TheRunningMarkNeverOverwritesACancelRequest) {
    // One worker marks the task while this thread writes the cancel request, round after round;
    // whatever the order, the cancel request is what stays.
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "the race needs two processors";
    TProgressTask task;
    constexpr int kRounds = 20000;
    // Carries the round number to the worker, and finished carries it back. This thread does not
    // start a round until the last one is finished, so the worker cannot miss a number.
    std::atomic<int> go{0};
    std::atomic<int> finished{0};
    std::atomic<int> cancelsSeenByMark{0};
    std::thread worker([&] {
        for (int round = 1; round <= kRounds; ++round) {
            // Spins without yielding, so the mark follows the signal closely enough to collide
            // with the cancel.
            while (go.load() != round) {
            }
            // A false return means the mark found the cancel request already there.
            if (!MarkTaskRunning(task)) cancelsSeenByMark.fetch_add(1);
            finished.store(round);
        }
    });
    int lost = 0;
    for (int round = 1; round <= kRounds; ++round) {
        // Reset before the signal, while the worker is idle, so this write cannot take part in the
        // race.
        task.State = tsRunning;
        go.store(round);
        // A delay that sweeps over the worker's start, so the cancel lands at every point of its mark.
        for (volatile int spin = 0; spin < round % 2048; spin = spin + 1) {
        }
        // The delay before this write grows from 0 to 2047 steps and starts over at round 2048.
        task.State = tsCancelRequested;
        while (finished.load() != round) std::this_thread::yield();
        // Read after the worker has finished its round, so a late mark cannot slip past the check.
        if (task.State != tsCancelRequested) ++lost;
    }
    worker.join();
    EXPECT_EQ(lost, 0) << "cancel requests overwritten by the running mark";
    // Recorded but not checked, because how often the cancel comes first depends on timing.
    RecordProperty("cancelsSeenByMark", cancelsSeenByMark.load());
}

}  // namespace
