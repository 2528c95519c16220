// Recording through waveIn into a WAVE file, and the level test (the same capture without a file).
// The stop is synchronous: when it returns every captured block is written and the header final.
#include "Corvash.h"
#include "Audio.h"
#include "Engine.h"

#include <mmsystem.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvash {
namespace {

// Start gives each buffer an eighth of a second, so eight hold about one second of sound while a
// slow disk write keeps Run busy.
constexpr int kBuffers = 8;

// Run uses the capture through a bare pointer without a lock, so it must outlive the Join in Stop.
// Between the thread's start and that Join only Run touches the buffers and the file, which is why
// stop alone is atomic.
struct Capture {
    std::string path;  // empty for the level test
    WaveFormat fmt;
    WaveWriter file;
    HWAVEIN in = nullptr;
    HANDLE event = nullptr;
    WAVEHDR headers[kBuffers]{};
    std::vector<uint8_t> data[kBuffers];
    bool queued[kBuffers]{};
    std::atomic<bool> stop{false};
    // After a failed write the levels go on but nothing more is written. Stop reads this after the
    // Join and reports it.
    bool writeFailed = false;
};

// Guards g_capture, not the buffers. Start calls only the lock-free PlaybackActive under it, and
// Play asks RecordingActive before taking its own lock, so the two locks never nest.
std::mutex g_lock;
std::unique_ptr<Capture> g_capture;
Worker g_thread;
std::atomic<uint64_t> g_framesRecorded{0};
// The starting value is not 0 because AudioGetRecordPosition divides by it, possibly before
// anything was recorded.
std::atomic<uint32_t> g_recordRate{44100};
std::atomic<int32_t> g_levelLeft{0}, g_levelRight{0};

// Takes every returned buffer: writes it, measures it, and queues it again unless stopping.
void Collect(Capture& c, bool requeue) {
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR& h = c.headers[i];
        if (!c.queued[i] || !(h.dwFlags & WHDR_DONE)) continue;
        c.queued[i] = false;
        // A buffer returned by waveInReset may be partly filled: 11024 of 22048 bytes at 4 bytes a
        // frame are 2756 frames. An empty one gives 0 and is neither written nor measured.
        const uint32_t frames = h.dwBytesRecorded / c.fmt.blockAlign;
        if (frames > 0) {
            if (!c.path.empty() && !c.writeFailed) {
                if (c.file.Write(h.lpData, frames))
                    g_framesRecorded.store(c.file.framesWritten());
                else
                    c.writeFailed = true;
            }
            int32_t l, r;
            PeakLevels(reinterpret_cast<const uint8_t*>(h.lpData), frames, c.fmt, &l, &r);
            g_levelLeft.store(l);
            g_levelRight.store(r);
        }
        if (requeue) {
            h.dwFlags &= ~WHDR_DONE;
            h.dwBytesRecorded = 0;
            // If the device refuses the buffer, it stays out of use and the capture goes on with
            // the others.
            if (waveInAddBuffer(c.in, &h, sizeof h) == MMSYSERR_NOERROR) c.queued[i] = true;
        }
    }
}

void Run(Capture* c) {
    while (!c->stop.load()) {
        WaitForSingleObject(c->event, 20);
        Collect(*c, !c->stop.load());
    }
    // The reset hands back the buffer being filled as well, and the second Collect writes it;
    // without these two steps the end of the recording would be lost.
    waveInReset(c->in);
    Collect(*c, false);
    for (WAVEHDR& h : c->headers)
        if (h.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(c->in, &h, sizeof h);
}

void Release(Capture& c) {
    // Handles that are null are skipped, so this also serves a capture that was only half opened.
    // The headers must be unprepared first.
    if (c.in) waveInClose(c.in);
    c.in = nullptr;
    if (c.event) CloseHandle(c.event);
    c.event = nullptr;
}

uint16_t Start(const char* file, uint32_t rate, uint32_t bits, uint32_t channels, bool toFile) {
    std::lock_guard<std::mutex> hold(g_lock);
    // A recording and a level test share this one slot, so either keeps the other from starting.
    if (g_capture) return CORVASH_RECORDING_RUNNING;
    if (toFile && (!file || !*file)) return CORVASH_NO_RECORD_FILE_NAME;
    if (toFile && PlaybackActive()) return CORVASH_FILE_IN_USE_BY_AUDIO;
    if ((bits != 8 && bits != 16) || channels < 1 || channels > 2 || rate < 1000 || rate > 192000)
        return CORVASH_RECORD_FORMAT;
    auto c = std::make_unique<Capture>();
    c->fmt.tag = WAVE_FORMAT_PCM;
    c->fmt.channels = uint16_t(channels);
    c->fmt.rate = rate;
    c->fmt.bits = uint16_t(bits);
    c->fmt.blockAlign = uint16_t(channels * bits / 8);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = c->fmt.channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = c->fmt.bits;
    wfx.nBlockAlign = c->fmt.blockAlign;
    wfx.nAvgBytesPerSec = rate * c->fmt.blockAlign;
    // The query opens nothing; it lets an unsupported format return a different code from a device
    // that cannot be opened.
    if (waveInOpen(nullptr, InputDeviceId(), &wfx, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR)
        return CORVASH_RECORD_FORMAT;
    c->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!c->event) return CORVASH_OUT_OF_MEMORY;
    if (waveInOpen(&c->in, InputDeviceId(), &wfx, DWORD_PTR(c->event), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        c->in = nullptr;
        Release(*c);
        return CORVASH_INPUT_DEVICE;
    }
    auto abandon = [&c](uint16_t code) {
        // Buffers may already be queued, and the driver must give them back before they can be
        // unprepared and freed with the capture.
        waveInReset(c->in);
        for (WAVEHDR& h : c->headers)
            if (h.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(c->in, &h, sizeof h);
        Release(*c);
        // A file already made stays a valid, empty WAVE: it may be the document's working file.
        if (!c->path.empty()) c->file.Commit();
        return code;
    };
    const uint32_t bufferFrames = std::max<uint32_t>(rate / 8, 1);
    for (int i = 0; i < kBuffers; ++i) {
        c->data[i].resize(size_t(bufferFrames) * c->fmt.blockAlign);
        WAVEHDR& h = c->headers[i];
        h.lpData = reinterpret_cast<LPSTR>(c->data[i].data());
        h.dwBufferLength = DWORD(c->data[i].size());
        if (waveInPrepareHeader(c->in, &h, sizeof h) != MMSYSERR_NOERROR ||
            waveInAddBuffer(c->in, &h, sizeof h) != MMSYSERR_NOERROR)
            return abandon(CORVASH_OUT_OF_MEMORY);
        c->queued[i] = true;
    }
    // The file is made only once the device is ready, so a refused start leaves it as it was.
    if (toFile) {
        if (!c->file.CreateDirect(FullPath(file), c->fmt)) return abandon(CORVASH_RECORD_FILE);
        // Set only after the file was made, since abandon takes a path that is not empty to mean
        // there is a file to commit.
        c->path = FullPath(file);
    }
    g_framesRecorded.store(0);
    g_recordRate.store(rate);
    g_levelLeft.store(0);
    g_levelRight.store(0);
    if (waveInStart(c->in) != MMSYSERR_NOERROR) return abandon(CORVASH_RECORD_START);
    try {
        g_thread.thread = std::thread(Run, c.get());
    } catch (...) {
        return abandon(CORVASH_OUT_OF_MEMORY);
    }
    // Moving the pointer leaves the object where it is, so the one given to Run stays valid. The
    // lock keeps Stop from looking before this is set.
    g_capture = std::move(c);
    return 0;
}

uint16_t Stop(bool toFile) {
    std::unique_ptr<Capture> c;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Each stop ends only its own kind. For AudioStopRecord toFile is true, and a level test's
        // empty path is true as well, so the call returns 0 and the test runs on.
        if (!g_capture || g_capture->path.empty() == toFile) return 0;
        // Taken out under the lock, so a second stop finds nothing and returns at once, and the
        // lock is free during the Join and the final write.
        c = std::move(g_capture);
    }
    c->stop.store(true);
    SetEvent(c->event);
    g_thread.Join();
    Release(*c);
    g_levelLeft.store(0);
    g_levelRight.store(0);
    if (!toFile) return 0;
    const bool failed = c->writeFailed;
    const uint16_t code = c->file.Commit();
    return failed ? uint16_t(CORVASH_WRITE_FAILED) : code;
}

}  // namespace

bool RecordingActive() {
    std::lock_guard<std::mutex> hold(g_lock);
    // False during a level test, which holds no file, so playback may run beside it.
    return g_capture && !g_capture->path.empty();
}

bool RecordingHolds(const std::string& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_capture && !g_capture->path.empty() && SamePath(g_capture->path, path);
}

bool AudioHoldsFile(const std::string& path) { return PlaybackHolds(path) || RecordingHolds(path); }

}  // namespace corvash

using namespace corvash;

extern "C" {

uint16_t WINAPI AudioStartRecord(const char* file, uint32_t rate, uint32_t bits, uint32_t channels, uint32_t source) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&] { return Start(file, rate, bits, channels, true); });
}

uint16_t WINAPI AudioStopRecord() {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [] { return Stop(true); });
}

uint32_t WINAPI AudioGetRecordPosition(uint32_t unit) {
    return Guard<uint32_t>(0, [&]() -> uint32_t {
        const uint64_t frames = g_framesRecorded.load();
        // The product is 64-bit because at 44100 Hz it passes 32 bits after about 97 seconds. The
        // count moves on only as buffers are written, and it keeps its last value after the stop
        // until the next start.
        return uint32_t(unit == 0 ? frames * 1000 / g_recordRate.load() : frames);
    });
}

uint16_t WINAPI AudioGetRecordLevel(int32_t* left, int32_t* right) {
    if (left) *left = g_levelLeft.load();
    if (right) *right = g_levelRight.load();
    return 0;
}

uint16_t WINAPI AudioStartRecordLevelTest(uint32_t rate, uint32_t bits, uint32_t channels) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&] { return Start(nullptr, rate, bits, channels, false); });
}

uint16_t WINAPI AudioStopRecordLevelTest() {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [] { return Stop(false); });
}

}  // extern "C"
