// The job record that a window shares with the worker thread (or the engine poll) of a long task.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Task kinds.
constexpr int32_t tkFileCopy = 1;
constexpr int32_t tkPeakScan = 2;
constexpr int32_t tkEngineEdit = 3;
constexpr int32_t tkWorkspaceCopy = 4;
constexpr int32_t tkPluginEffect = 5;
constexpr int32_t tkFormatConversion = 6;
constexpr int32_t tkVocalReduction = 7;

// Task states. The window writes only tsCancelRequested into a worker's task.
constexpr int32_t tsRunning = 1;
constexpr int32_t tsDone = 2;
constexpr int32_t tsCancelRequested = 3;
constexpr int32_t tsCancelled = 4;
constexpr int32_t tsFailed = 5;

constexpr int32_t TaskResultCancelled = 129;

// One word per shared field and no lock: each word is written by one side at a time, so lock-free
// 32-bit atomics are all the sharing needs.
using TTaskWord = std::atomic<int32_t>;
static_assert(TTaskWord::is_always_lock_free, "task words must be lock-free");
static_assert(sizeof(TTaskWord) == 4 && alignof(TTaskWord) == 4, "task words are aligned 32-bit words");

struct TProgressTask {
    TTaskWord Progress{0};    // percent done, 0..100
    TTaskWord Kind{0};        // tkXxx
    TTaskWord State{0};       // tsXxx
    TTaskWord Result{0};      // 0, 129 or the work's code
    TTaskWord ExitReason{0};  // the engine's exit reason or the scan's or effect's return code
    void* Params = nullptr;   // the kind's parameter record, owned by the task's starter
};

#if defined(_WIN64)
static_assert(sizeof(TProgressTask) == 32, "TProgressTask is 32 bytes on the 64-bit build");
#else
static_assert(sizeof(TProgressTask) == 24, "TProgressTask is 24 bytes");
#endif
static_assert(offsetof(TProgressTask, Params) == (sizeof(void*) == 4 ? 20 : 24), "field order");

// A worker's "running" mark at its start. A compare-exchange, so that a cancel request written just
// before is never overwritten; false when the cancel was asked (the worker then ends as cancelled).
inline bool MarkTaskRunning(TProgressTask& task) {
    int32_t seen = task.State.load();
    while (seen != tsCancelRequested) {
        if (task.State.compare_exchange_weak(seen, tsRunning)) return true;
    }
    return false;
}
