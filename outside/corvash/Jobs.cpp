// Background edit jobs: a fixed table of slots addressed by 32-bit ids (slot and generation), so
// an id fits the caller's 32-bit cell on every build and a stale id never reaches a reused slot.
#include "Corvash.h"
#include "Engine.h"

#include <memory>
#include <mutex>
#include <thread>

namespace corvash {
namespace {

constexpr uint32_t kSlots = 64;

struct Slot {
    uint32_t generation = 0;
    bool used = false;
    std::shared_ptr<JobState> state;
    Worker worker;
};

std::mutex g_lock;
Slot g_slots[kSlots];

uint32_t MakeId(uint32_t slot, uint32_t generation) { return (slot + 1) << 8 | (generation & 0xFF); }

// The job's state, or none for an unknown or stale id.
std::shared_ptr<JobState> Find(uint32_t id) {
    const uint32_t slot = (id >> 8) - 1;
    if (id == 0 || slot >= kSlots) return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    Slot& s = g_slots[slot];
    if (!s.used || MakeId(slot, s.generation) != id) return nullptr;
    return s.state;
}

}  // namespace

uint16_t StartJob(uint32_t* cell, std::function<uint16_t(JobState&)> work) {
    std::lock_guard<std::mutex> hold(g_lock);
    uint32_t slot = 0;
    while (slot < kSlots && g_slots[slot].used) ++slot;
    if (slot == kSlots) return CORVASH_OUT_OF_MEMORY;
    Slot& s = g_slots[slot];
    auto state = std::make_shared<JobState>();
    s.generation = (s.generation + 1) & 0xFF;
    if (s.generation == 0) s.generation = 1;
    s.state = state;
    s.worker.thread = std::thread([state, work = std::move(work)]() {
        uint16_t reason = Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&] { return work(*state); });
        if (reason == 0 && state->Cancelled()) reason = CORVASH_CANCELLED;
        state->reason.store(reason);
        if (reason == 0) state->progress.store(100);
        state->over.store(true);
    });
    s.used = true;
    *cell = MakeId(slot, s.generation);
    return 0;
}

}  // namespace corvash

using namespace corvash;

extern "C" {

uint32_t WINAPI AudioEditProcessIsOver(uint32_t job) {
    return Guard<uint32_t>(1, [&]() -> uint32_t {
        auto state = Find(job);
        return !state || state->over.load() ? 1 : 0;
    });
}

uint32_t WINAPI AudioEditGetProcessProgress(uint32_t job) {
    return Guard<uint32_t>(0, [&]() -> uint32_t {
        auto state = Find(job);
        return state ? state->progress.load() : 0;
    });
}

uint32_t WINAPI AudioEditGetReasonForProcessExit(uint32_t job) {
    return Guard<uint32_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint32_t {
        auto state = Find(job);
        return state && state->over.load() ? state->reason.load() : 0;
    });
}

uint16_t WINAPI AudioEditCancelPressed(uint32_t job) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (auto state = Find(job)) state->cancel.store(true);
        return 0;
    });
}

uint16_t WINAPI AudioEditCloseHandle(uint32_t* cell) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        if (!cell || *cell == 0) return 0;
        const uint32_t id = *cell;
        *cell = 0;
        const uint32_t slot = (id >> 8) - 1;
        if (slot >= kSlots) return 0;
        Worker worker;
        std::shared_ptr<JobState> state;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            Slot& s = g_slots[slot];
            if (!s.used || MakeId(slot, s.generation) != id) return 0;
            state = std::move(s.state);
            worker = std::move(s.worker);
            s.used = false;
        }
        // A job closed while running is cancelled and awaited, so its files are settled on return.
        state->cancel.store(true);
        worker.Join();
        return 0;
    });
}

}  // extern "C"
