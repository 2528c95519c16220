// The progress window: its poll, closing at the end of the task, Cancel, the close lock, the layout
// with and without Cancel, and the editor's poll of an engine job.
#include <vector>

#include "TasksFixture.h"
#include "controls/ProgressBar.h"
#include "services/PlayerEngine.h"
#include "services/ProgressTasks.h"

namespace {

using taskstest::MainFormFixture;

// A poll driven by the test: running for a number of ticks, then done; it records what it saw.
struct ScriptedPoll {
    // With 0 the first tick already reports the end.
    int runningTicks = 0;
    int ticks = 0;
    int cancels = 0;
    int32_t percent = 42;
    // Called before the tick's state is worked out, so a cancel that arrives during the call shows
    // in the same tick.
    std::function<void(int tick)> onTick;
    std::vector<bool> busySeen;
    std::vector<int> barWidths;
    std::vector<bool> cancelShown;

    // The window hands the poll back as the untyped owner. A cancel call is only counted and
    // returns early, so ticks and the recorded vectors hold ordinary polls alone.
    static int32_t Callback(void* owner, bool cancel, int32_t* state) {
        auto* self = static_cast<ScriptedPoll*>(owner);
        if (cancel) {
            ++self->cancels;
            return 0;
        }
        ++self->ticks;
        self->busySeen.push_back(CommandBusy);
        self->barWidths.push_back(ProgressBarForm->ProgressBar->Width());
        self->cancelShown.push_back(ProgressBarForm->CancelButton->Visible());
        if (self->onTick) self->onTick(self->ticks);
        // A cancel outranks the tick count. With runningTicks at 3 and no cancel, ticks 1 to 3
        // report running and tick 4 reports done.
        if (state) *state = self->cancels > 0 ? tsCancelRequested : self->ticks <= self->runningTicks ? tsRunning : tsDone;
        return self->percent;
    }
};

class ProgressWindowTest : public MainFormFixture {};

TEST_F(ProgressWindowTest, ClosesAtTheFirstTickThatSeesTheTaskEnded) {
    ScriptedPoll poll;
    poll.runningTicks = 0;
    EXPECT_EQ(form->RunProgressDialog("Working", true, ScriptedPoll::Callback, &poll), 0);
    EXPECT_EQ(poll.ticks, 1);
    EXPECT_EQ(poll.cancels, 0) << "the end of the task is no cancel";
    EXPECT_FALSE(ProgressBarForm->Visible());
    EXPECT_FALSE(ProgressBarForm->ProgressStatusTimer->Enabled());
}

TEST_F(ProgressWindowTest, ShowsThePercentWhileRunningAndHoldsCommandBusy) {
    ScriptedPoll poll;
    poll.runningTicks = 3;
    // Far above the range on purpose, so the bar shows 100 only if the window clamps the value.
    poll.percent = 250;
    std::vector<int> positions;
    poll.onTick = [&](int tick) {
        // The first tick is skipped: no percent has been returned to the window yet, so the bar's
        // position says nothing about the clamp.
        if (tick > 1) positions.push_back(ProgressBarForm->ProgressBar->Position());
    };
    // Starts cleared, so the true values seen by the ticks must come from the dialog itself.
    CommandBusy = false;
    form->RunProgressDialog("Working", true, ScriptedPoll::Callback, &poll);
    EXPECT_EQ(poll.ticks, 4);
    for (bool busy : poll.busySeen) EXPECT_TRUE(busy) << "CommandBusy is set before the modal wait";
    EXPECT_FALSE(CommandBusy) << "and given back afterwards";
    for (int p : positions) EXPECT_EQ(p, 100) << "the percent is clamped to 0..100";

    // A command that holds CommandBusy keeps it after a wait inside it.
    CommandBusy = true;
    ScriptedPoll again;
    form->RunProgressDialog("Working", true, ScriptedPoll::Callback, &again);
    EXPECT_TRUE(CommandBusy);
}

TEST_F(ProgressWindowTest, TheBarTakesTheRoomOfAHiddenCancelButton) {
    struct Case {
        bool showCancel;
        int barWidth;
    };
    // Alternating, so the window widens and narrows again.
    for (const Case& c : {Case{false, 351}, Case{true, 276}, Case{true, 276}, Case{false, 351}, Case{false, 351}}) {
        // A fresh poll for each case ends after one tick, which gives exactly one recorded width.
        // The repeated cases check that a second run with the same layout does not shift the bar
        // by the 75 pixels again.
        ScriptedPoll poll;
        form->RunProgressDialog("Working", c.showCancel, ScriptedPoll::Callback, &poll);
        ASSERT_EQ(poll.barWidths.size(), 1u);
        EXPECT_EQ(poll.barWidths[0], c.barWidth) << c.showCancel;
        EXPECT_EQ(poll.cancelShown[0], c.showCancel);
    }
    // Checked after the last case, which hides Cancel.
    EXPECT_EQ(ProgressBarForm->ClientWidth(), 362);
    EXPECT_EQ(ProgressBarForm->ClientHeight(), 29);
}

TEST_F(ProgressWindowTest, CancelAsksTheWorkToStopOnceAndCloses) {
    ScriptedPoll poll;
    // Too many ticks to reach, so the window can close only through the cancel.
    poll.runningTicks = 1000000;
    poll.onTick = [](int tick) {
        if (tick == 2) ProgressBarForm->CancelButton->Click();
    };
    form->RunProgressDialog("Working", true, ScriptedPoll::Callback, &poll);
    EXPECT_EQ(poll.cancels, 1);
    EXPECT_EQ(poll.ticks, 2) << "no tick after Cancel";
    EXPECT_FALSE(ProgressBarForm->Visible());
}

TEST_F(ProgressWindowTest, ClosingTheWindowActsAsCancel) {
    ScriptedPoll poll;
    poll.runningTicks = 1000000;
    poll.onTick = [](int tick) {
        // Posted rather than sent, so the callback returns before the window's message loop
        // handles the close. The tick count is therefore not checked here.
        if (tick == 2) PostMessageA(ProgressBarForm->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    form->RunProgressDialog("Working", true, ScriptedPoll::Callback, &poll);
    EXPECT_EQ(poll.cancels, 1);
    EXPECT_FALSE(ProgressBarForm->Visible());
}

TEST_F(ProgressWindowTest, WhileLockedTheCloseCommandIsRefusedButCancelWorks) {
    ScriptedPoll poll;
    poll.runningTicks = 1000000;
    poll.onTick = [&](int tick) {
        // The close command is posted at tick 2 and Cancel clicked at tick 6. The ticks between
        // give the window time to handle the close, so reaching 6 shows that it was refused.
        if (tick == 2) PostMessageA(ProgressBarForm->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        if (tick == 6) ProgressBarForm->CancelButton->Click();
    };
    ProgressCloseLocked = true;
    form->RunProgressDialog("Undo", true, ScriptedPoll::Callback, &poll);
    EXPECT_EQ(poll.ticks, 6) << "the window stayed open after the close command";
    EXPECT_EQ(poll.cancels, 1) << "only Cancel asked the work to stop";
    EXPECT_FALSE(ProgressBarForm->Visible());
}

TEST_F(ProgressWindowTest, TheEndOfTheTaskClearsTheCloseLock) {
    ScriptedPoll poll;
    // Ticks 1 and 2 report running and tick 3 the end, so the lock is released with no cancel
    // involved.
    poll.runningTicks = 2;
    ProgressCloseLocked = true;
    form->RunProgressDialog("Redo", true, ScriptedPoll::Callback, &poll);
    EXPECT_EQ(poll.ticks, 3);
    EXPECT_FALSE(ProgressCloseLocked);
    EXPECT_FALSE(ProgressBarForm->Visible());
}

// --- The editor's poll of an engine edit (kind 3) ---

struct FakeJob {
    // The engine functions receive a job id but no context pointer, so the fakes share one global
    // job that each test sets up.
    uint32_t id = 0;
    uint32_t over = 0;
    uint32_t progress = 0;
    uint32_t reason = 0;
    // Compared with the poll count after it has been raised, so 0 means over at the first poll.
    int overAfterPolls = -1;  // becomes over after this many polls; -1 never by itself
    int polls = 0;
    int cancels = 0;
    uint32_t cancelledJob = 0;
    // When false, a cancel is only recorded and the job goes on until the test ends it.
    bool overWhenCancelled = true;
};
FakeJob job;

// Counts first, then compares: with overAfterPolls at 4, polls 1 to 4 answer 0 and poll 5 answers
// 1. Once set, over stays set until the job is reset.
uint32_t WINAPI FakeIsOver(uint32_t id) {
    EXPECT_EQ(id, job.id);
    ++job.polls;
    if (job.overAfterPolls >= 0 && job.polls > job.overAfterPolls) job.over = 1;
    return job.over;
}
uint32_t WINAPI FakeProgress(uint32_t) { return job.progress; }
uint32_t WINAPI FakeReason(uint32_t) { return job.reason; }
// Keeps the id it was given, so a test can check that the right job was cancelled.
uint16_t WINAPI FakeCancel(uint32_t id) {
    ++job.cancels;
    job.cancelledJob = id;
    if (job.overWhenCancelled) {
        job.over = 1;
        job.reason = 311;
    }
    return 0;
}

// Fills in only the four functions that deal with a running job; the rest keep their defaults.
TPlayerEngine FakeEngine() {
    TPlayerEngine engine;
    engine.AudioEditProcessIsOver = FakeIsOver;
    engine.AudioEditGetProcessProgress = FakeProgress;
    engine.AudioEditGetReasonForProcessExit = FakeReason;
    engine.AudioEditCancelPressed = FakeCancel;
    return engine;
}

class EngineJobPollTest : public MainFormFixture {
protected:
    // The base set-up comes first because the form is needed here. The global job is reset as
    // well, or counts from the previous test would carry over.
    void SetUp() override {
        MainFormFixture::SetUp();
        job = FakeJob();
        job.id = 7;
        task = NewTask<TEngineJobParams>(tkEngineEdit);
        // The poll finds the engine job through this id, and FakeIsOver checks that the same id
        // comes back.
        static_cast<TEngineJobParams*>(task->Params)->Job = job.id;
        form->SetCurrentTask(task);
    }
    // The form lets go of the task before it is freed, so it holds no dangling pointer while the
    // base tears down.
    void TearDown() override {
        form->SetCurrentTask(nullptr);
        FreeTask<TEngineJobParams>(task);
        MainFormFixture::TearDown();
    }
    // Adapts the form's method to the plain callback the dialog takes; the owner passed to the
    // dialog must therefore be the form.
    static int32_t Poll(void* owner, bool cancel, int32_t* state) {
        return static_cast<TMainForm*>(owner)->PollTaskProgress(cancel, state);
    }

    // Built with the fixture object, so before SetUp runs.
    TPlayerEngineOverride engine{FakeEngine()};
    TProgressTask* task = nullptr;
};

TEST_F(EngineJobPollTest, ThePollPassesTheEngineProgressAndNoticesTheEnd) {
    job.progress = 37;
    int32_t state = 0;
    EXPECT_EQ(form->PollTaskProgress(false, &state), 37);
    EXPECT_EQ(state, tsRunning);
    EXPECT_EQ(task->Progress, 0) << "the engine's percent is not stored";

    // The poll that finds the job over also records the end in the task: the engine's reason 5
    // goes to ExitReason, while Result stays 0.
    job.over = 1;
    job.reason = 5;
    job.progress = 100;
    EXPECT_EQ(form->PollTaskProgress(false, &state), 100);
    EXPECT_EQ(state, tsDone);
    EXPECT_EQ(task->State, tsDone);
    EXPECT_EQ(task->ExitReason, 5);
    EXPECT_EQ(task->Result, 0);
}

TEST_F(EngineJobPollTest, CancelCallsTheEngineOnceAndMarksTheTask) {
    // The job keeps running, so the task stays at the cancel request instead of moving on to done.
    job.overWhenCancelled = false;
    // A cancel call may pass null for the state.
    form->PollTaskProgress(true, nullptr);
    EXPECT_EQ(job.cancels, 1);
    EXPECT_EQ(job.cancelledJob, 7u);
    EXPECT_EQ(task->State, tsCancelRequested);
    EXPECT_EQ(task->Result, 129);
}

TEST_F(EngineJobPollTest, NoTaskGivesZeroAndClosesTheWindow) {
    form->SetCurrentTask(nullptr);
    // Starts as running, so the check passes only if the poll writes the state even without a
    // task.
    int32_t state = tsRunning;
    EXPECT_EQ(form->PollTaskProgress(false, &state), 0);
    EXPECT_NE(state, tsRunning);
}

TEST_F(EngineJobPollTest, TheWindowRunsUntilTheEngineReportsTheEnd) {
    // Four polls answer running and the fifth ends the job. The exact count of 5 shows one engine
    // query per tick and none after the end.
    job.overAfterPolls = 4;
    job.reason = 0;
    form->RunProgressDialog("Cutting", true, Poll, form);
    EXPECT_EQ(job.polls, 5);
    EXPECT_EQ(task->State, tsDone);
    EXPECT_EQ(job.cancels, 0);
}

TEST_F(EngineJobPollTest, CancelInTheWindowStopsTheEngineJob) {
    job.overWhenCancelled = false;
    // Set up before the dialog starts, because RunProgressDialog returns only once the window has
    // closed.
    taskstest::WhileProgressShown click([] { ProgressBarForm->CancelButton->Click(); });
    form->RunProgressDialog("Cutting", true, Poll, form);
    EXPECT_TRUE(click.Done());
    EXPECT_EQ(job.cancels, 1);
    EXPECT_EQ(task->Result, 129);
    EXPECT_EQ(task->State, tsCancelRequested) << "the runner waits for the engine afterwards";
}

TEST_F(EngineJobPollTest, AFormatConversionIsPolledThroughItsOwnEngine) {
    // ConvertJob is global, so it is saved here and put back at the end. The checks in between are
    // EXPECTs, which do not leave the test early.
    TConvertJobFunctions saved = ConvertJob;
    ConvertJob.ProcessIsOver = FakeIsOver;
    ConvertJob.GetProcessProgress = FakeProgress;
    ConvertJob.GetReasonForProcessExit = FakeReason;
    ConvertJob.CancelPressed = FakeCancel;
    // Stands in for the fixture's engine with one that has no fakes set, so the answers below can
    // come only from ConvertJob.
    TPlayerEngineOverride noEditEngine{TPlayerEngine()};
    task->Kind = tkFormatConversion;

    job.progress = 12;
    int32_t state = 0;
    EXPECT_EQ(form->PollTaskProgress(false, &state), 12);
    EXPECT_EQ(state, tsRunning);
    job.overWhenCancelled = false;
    form->PollTaskProgress(true, nullptr);
    EXPECT_EQ(job.cancels, 1);
    EXPECT_EQ(task->State, tsCancelRequested);
    EXPECT_EQ(task->Result, 129);
    // The job ends after the cancel request, and the poll then reports done with the engine's
    // reason.
    job.over = 1;
    job.reason = 9;
    form->PollTaskProgress(false, &state);
    EXPECT_EQ(state, tsDone);
    EXPECT_EQ(task->ExitReason, 9);
    ConvertJob = saved;
}

TEST_F(EngineJobPollTest, OtherKindsReportTheTaskProgress) {
    for (int32_t kind : {tkFileCopy, tkWorkspaceCopy, tkPluginEffect, tkVocalReduction}) {
        // One task serves all four kinds, so the state and result left by the previous cancel are
        // reset first.
        task->Kind = kind;
        task->State = tsRunning;
        task->Result = 0;
        // The fake job's progress is 0, so 63 can come only from the task.
        task->Progress = 63;
        int32_t state = 0;
        EXPECT_EQ(form->PollTaskProgress(false, &state), 63) << kind;
        EXPECT_EQ(state, tsRunning) << kind;
        int aborts = 0;
        form->SetTaskAbort([&aborts] { ++aborts; });
        form->PollTaskProgress(true, nullptr);
        EXPECT_EQ(task->State, tsCancelRequested) << kind;
        // A cancel calls the abort function and sets Result to 129 at once only for the two effect
        // kinds. For the two copy kinds it changes just the state, and Result is still 0.
        const bool effect = kind == tkPluginEffect || kind == tkVocalReduction;
        EXPECT_EQ(aborts, effect ? 1 : 0) << kind;
        EXPECT_EQ(task->Result, effect ? 129 : 0) << kind;
        // The function refers to a counter local to this round, so it must be removed before the
        // round ends.
        form->SetTaskAbort(nullptr);
    }
    EXPECT_EQ(job.polls, 0) << "the engine is asked only for its own jobs";
}

}  // namespace
