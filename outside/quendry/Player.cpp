// Playback of one Ogg Vorbis file through the wave-out device: a thread decodes into a ring of wave
// buffers; pause, seek and position act on the device under one lock.
#include "Quendry.h"
#include "VorbisSource.h"

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kBuffers = 4;
constexpr DWORD kBufferMs = 250;

struct TPlayer {
    std::mutex lock;  // guards everything below while the thread runs
    quendry::TVorbisSource source;
    HWAVEOUT device = nullptr;
    HANDLE doneEvent = nullptr;
    WAVEHDR headers[kBuffers] = {};
    std::vector<char> memory[kBuffers];
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    bool paused = false;
    bool ended = false;      // every sample has been decoded
    double base = 0;         // seconds at the device's position 0 (the last seek)
    double total = 0;
    double last = 0;         // position kept when nothing plays
    long rate = 0;

    // At unload the program may not have stopped the player; a joinable thread must not end the process.
    ~TPlayer() {
        if (thread.joinable()) thread.detach();
    }

    double PositionLocked() {
        if (!device) return last;
        MMTIME t{};
        t.wType = TIME_SAMPLES;
        if (waveOutGetPosition(device, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_SAMPLES) return last;
        last = std::min(total, base + double(t.u.sample) / double(rate));
        return last;
    }

    // Fills a free buffer and queues it; false when there is nothing more to decode.
    bool QueueLocked(WAVEHDR& h, std::vector<char>& mem) {
        DWORD used = 0;
        int section = 0;
        while (used < mem.size()) {
            const long got = ov_read(source.file(), mem.data() + used, int(mem.size() - used), 0, 2, 1, &section);
            if (got == OV_HOLE) continue;
            if (got <= 0) break;
            used += DWORD(got);
        }
        if (used == 0) return false;
        h.lpData = mem.data();
        h.dwBufferLength = used;
        h.dwFlags = 0;
        waveOutPrepareHeader(device, &h, sizeof h);
        waveOutWrite(device, &h, sizeof h);
        return true;
    }

    void Run() {
        while (!stop) {
            {
                std::lock_guard<std::mutex> g(lock);
                bool busy = false;
                for (int i = 0; i < kBuffers; ++i) {
                    WAVEHDR& h = headers[i];
                    if (h.dwFlags & WHDR_PREPARED) {
                        if (!(h.dwFlags & WHDR_DONE)) {
                            busy = true;
                            continue;
                        }
                        waveOutUnprepareHeader(device, &h, sizeof h);
                        h.dwFlags = 0;
                    }
                    if (!ended && QueueLocked(h, memory[i]))
                        busy = true;
                    else
                        ended = true;
                }
                if (ended && !busy) {
                    // Played to the end: the position stays at the end until a seek or the next start.
                    last = total;
                    running = false;
                    return;
                }
            }
            WaitForSingleObject(doneEvent, 50);
        }
    }

    void Stop() {
        stop = true;
        if (doneEvent) SetEvent(doneEvent);
        if (thread.joinable()) thread.join();
        running = false;
        std::lock_guard<std::mutex> g(lock);
        if (device) {
            PositionLocked();
            waveOutReset(device);
            for (auto& h : headers)
                if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device, &h, sizeof h);
            waveOutClose(device);
        }
        device = nullptr;
        for (auto& h : headers) h = WAVEHDR{};
        if (doneEvent) CloseHandle(doneEvent);
        doneEvent = nullptr;
        source.Close();
        paused = false;
        stop = false;
    }
};

TPlayer& Player() {
    static TPlayer player;
    return player;
}

// Calls from the program's window thread are serialised here; the player thread takes only p.lock.
std::mutex callLock;

}  // namespace

extern "C" {

int32_t WINAPI PlayVorbisFile(const char* path, uint32_t option) {
    std::lock_guard<std::mutex> calls(callLock);
    TPlayer& p = Player();
    p.Stop();
    if (option != QUENDRY_16_BIT) return QUENDRY_BAD_OPTION;
    if (!p.source.Open(path)) return QUENDRY_NOT_VORBIS;
    p.rate = p.source.rate();
    p.total = std::max(0.0, ov_time_total(p.source.file(), -1));
    p.base = p.last = 0;
    p.ended = false;
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(p.source.channels());
    f.nSamplesPerSec = DWORD(p.rate);
    f.wBitsPerSample = 16;
    f.nBlockAlign = WORD(f.nChannels * 2);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    p.doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!p.doneEvent ||
        waveOutOpen(&p.device, WAVE_MAPPER, &f, DWORD_PTR(p.doneEvent), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        p.device = nullptr;
        p.Stop();
        return QUENDRY_NO_OUTPUT_DEVICE;
    }
    const size_t bytes = size_t(f.nAvgBytesPerSec) * kBufferMs / 1000 / f.nBlockAlign * f.nBlockAlign;
    for (auto& m : p.memory) m.assign(bytes, 0);
    try {
        p.running = true;
        p.thread = std::thread([&p] { p.Run(); });
    } catch (...) {
        p.Stop();
        return QUENDRY_OUT_OF_MEMORY;
    }
    return QUENDRY_OK;
}

void WINAPI StopPlay() {
    std::lock_guard<std::mutex> calls(callLock);
    Player().Stop();
}

void WINAPI PausePlay() {
    std::lock_guard<std::mutex> calls(callLock);
    TPlayer& p = Player();
    std::lock_guard<std::mutex> g(p.lock);
    if (p.device && !p.paused) {
        waveOutPause(p.device);
        p.paused = true;
    }
}

void WINAPI TimeSeek(double seconds) {
    std::lock_guard<std::mutex> calls(callLock);
    TPlayer& p = Player();
    std::lock_guard<std::mutex> g(p.lock);
    if (!p.device) return;
    seconds = std::max(0.0, std::min(seconds, p.total));
    // The device drops what it holds and starts counting from 0 again at the new place; a paused
    // player resumes from there.
    waveOutReset(p.device);
    if (ov_time_seek(p.source.file(), seconds) == 0) p.base = seconds;
    p.last = p.base;
    p.ended = false;
    if (p.paused) {
        waveOutRestart(p.device);
        p.paused = false;
    }
    if (!p.running) {
        // The thread ended at the end of the file: start another for the rest after the seek.
        if (p.thread.joinable()) p.thread.join();
        p.running = true;
        p.thread = std::thread([&p] { p.Run(); });
    }
    SetEvent(p.doneEvent);
}

void WINAPI GetCurrentPosition(double* seconds) {
    if (!seconds) return;
    TPlayer& p = Player();
    std::lock_guard<std::mutex> g(p.lock);
    *seconds = p.PositionLocked();
}

}  // extern "C"
