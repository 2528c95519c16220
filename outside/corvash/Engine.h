// Engine-wide state shared by the export files: temp folder, clipboard, the files the audio side
// holds, the job table, and the guard that keeps C++ exceptions inside the exports.
#pragma once

#include "Wave.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace corvash {

// Runs body; an escaping exception (in practice, memory) becomes the failure value.
template <class R, class F>
R Guard(R failure, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// Frames for a position given in frames (unit 1) or milliseconds (unit 0); false for other units.
inline bool ToFrames(uint32_t value, uint32_t unit, uint32_t rate, uint64_t* frames) {
    if (unit == 1) {
        *frames = value;
        return true;
    }
    if (unit == 0) {
        *frames = (uint64_t(value) * rate + 500) / 1000;
        return true;
    }
    return false;
}

// Milliseconds of a frame count at a rate; a length past the 32-bit field stays at its maximum
// rather than wrapping to a short one.
inline uint32_t Milliseconds(uint64_t frames, uint32_t rate) {
    const uint64_t ms = rate ? frames * 1000 / rate : 0;
    return ms > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(ms);
}

// A thread handle that is left to the system, not std::terminate, when it is still held as the
// library unloads (a playback that ended by itself is never joined by a caller).
struct Worker {
    std::thread thread;
    Worker() = default;
    Worker(Worker&&) = default;
    Worker& operator=(Worker&& o) {
        Release();
        thread = std::move(o.thread);
        return *this;
    }
    ~Worker() { Release(); }
    void Release() {
        if (thread.joinable()) thread.detach();
    }
    void Join() {
        if (thread.joinable()) thread.join();
    }
};

std::string TempFolder();
void SetTempFolder(const std::string& folder);

// The engine clipboard: a WAVE file in the temp folder, shared by every caller.
std::string ClipboardPath();
void DeleteClipboard();

// Deletes the decoded file of the last MP3 playback set.
void DeleteSetFile();

// True while playback or recording (not the level test) holds the file.
bool AudioHoldsFile(const std::string& path);

// One background job. The worker reports through these words; the exports read them.
struct JobState {
    std::atomic<uint32_t> progress{0};
    std::atomic<uint32_t> reason{0};
    std::atomic<bool> over{false};
    std::atomic<bool> cancel{false};
    bool Cancelled() const { return cancel.load(std::memory_order_relaxed); }
    // Monotonic; 100 is reserved for the end.
    void SetProgress(uint64_t done, uint64_t total) {
        uint32_t p = total == 0 ? 99 : uint32_t(done * 99 / total);
        if (p > 99) p = 99;
        uint32_t old = progress.load(std::memory_order_relaxed);
        while (p > old && !progress.compare_exchange_weak(old, p)) {
        }
    }
};

// Starts work on a thread and stores the job id in *cell; 0 or a code.
uint16_t StartJob(uint32_t* cell, std::function<uint16_t(JobState&)> work);

}  // namespace corvash
