// Background playback through waveOut: one session at a time, fed by a thread that refills
// buffers as the device returns them, and one WM_PLAYBACK_DONE per session when it ends or stops.
#include "Corvash.h"
#include "Audio.h"
#include "Engine.h"

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace corvash {
namespace {

// Play gives each buffer a tenth of a second, so four hold about 0.4 s of sound. When one comes
// back, the other three leave Run about 0.3 s to refill it.
constexpr int kBuffers = 4;

struct Buffer {
    WAVEHDR header{};
    std::vector<uint8_t> data;
    // True from an accepted waveOutWrite until Refill sees WHDR_DONE or AudioMoveTo resets the
    // device. The flag alone cannot tell free from busy, since a prepared header that was never
    // written lacks it too.
    bool queued = false;
    uint32_t first = 0;  // file frame of the buffer's start
    uint32_t frames = 0;
};

// Play builds the session and Run deletes it. Other threads reach it only through g_session while
// they hold g_lock. It has no destructor for the raw device and event handles, so each way out
// must close them by hand.
struct Session {
    std::string path;
    WaveReader reader;
    WaveFormat fmt;
    HWAVEOUT out = nullptr;
    HANDLE event = nullptr;
    Buffer buffers[kBuffers];
    uint32_t from = 0, to = 0;
    uint32_t next = 0;          // next frame to queue
    // base and baseBytes change together, because the file frame is base + (device bytes -
    // baseBytes) / blockAlign. With base 44100, baseBytes 0 and blockAlign 4, a device position of
    // 88200 bytes is 22050 frames played, so frame 66150.
    uint32_t base = 0;          // file frame at the device position baseBytes
    uint64_t baseBytes = 0;
    bool paused = false;
    bool stop = false;
};

std::mutex g_lock;  // guards g_session and every waveOut call on it
Session* g_session = nullptr;
Worker g_thread;
// Can be read without g_lock. It turns false shortly before Run returns, so g_thread may still
// need joining when no session is active.
std::atomic<bool> g_active{false};
std::atomic<HWND> g_callback{nullptr};

uint64_t DeviceBytes(Session& s) {
    MMTIME t{};
    t.wType = TIME_BYTES;
    // A driver that cannot count bytes may answer in another unit and change wType. Returning
    // baseBytes then makes CurrentFrame report base instead of a misread number.
    if (waveOutGetPosition(s.out, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_BYTES) return s.baseBytes;
    return t.u.cb;
}

uint32_t CurrentFrame(Session& s) {
    const uint64_t bytes = DeviceBytes(s);
    const uint64_t played = bytes > s.baseBytes ? (bytes - s.baseBytes) / s.fmt.blockAlign : 0;
    return uint32_t(std::min<uint64_t>(uint64_t(s.base) + played, s.to));
}

// Queues every free buffer with the next frames; false on a read or device fault.
bool Refill(Session& s) {
    for (Buffer& b : s.buffers) {
        if (b.queued) {
            if (!(b.header.dwFlags & WHDR_DONE)) continue;
            b.queued = false;
        }
        // Uses continue, not break, so that past the end of the range the remaining returned
        // buffers are still marked free.
        if (s.next >= s.to) continue;
        const uint32_t capacity = uint32_t(b.data.size() / s.fmt.blockAlign);
        // The last buffer may be short: at 44100 Hz a buffer holds 4410 frames, so 10000 frames go
        // out as 4410, 4410 and 1180.
        const uint32_t n = std::min(capacity, s.to - s.next);
        if (!s.reader.Read(s.next, n, b.data.data())) return false;
        b.first = s.next;
        b.frames = n;
        b.header.dwBufferLength = n * s.fmt.blockAlign;
        // Only this bit is cleared. WHDR_PREPARED has to stay, or waveOutWrite refuses the header
        // and CloseSession skips unpreparing it.
        b.header.dwFlags &= ~WHDR_DONE;
        if (waveOutWrite(s.out, &b.header, sizeof b.header) != MMSYSERR_NOERROR) return false;
        b.queued = true;
        s.next += n;
    }
    return true;
}

bool Drained(const Session& s) {
    // Having queued everything is not enough: the last buffers must also come back, or closing the
    // device would cut off the end of the sound.
    if (s.next < s.to) return false;
    for (const Buffer& b : s.buffers)
        if (b.queued && !(b.header.dwFlags & WHDR_DONE)) return false;
    return true;
}

void CloseSession(Session& s) {
    // The reset comes first because a header still in the driver's queue can be neither unprepared
    // nor left behind by waveOutClose. The test for WHDR_PREPARED lets Play call this when only
    // some headers were prepared.
    waveOutReset(s.out);
    for (Buffer& b : s.buffers)
        if (b.header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(s.out, &b.header, sizeof b.header);
    waveOutClose(s.out);
    s.out = nullptr;
}

void Run(Session* s) {
    for (;;) {
        // The wait is outside the lock so that pause, seek and position calls can get in. The
        // device, AudioStop and AudioMoveTo signal the event, and the 20 ms limit bounds the delay
        // if no signal comes.
        WaitForSingleObject(s->event, 20);
        std::lock_guard<std::mutex> hold(g_lock);
        if (s->stop || !Refill(*s) || Drained(*s)) break;
    }
    {
        std::lock_guard<std::mutex> hold(g_lock);
        CloseSession(*s);
        s->reader.Close();
        // Cleared under the lock before the delete below, so no caller holding g_lock can find a
        // session that is about to be freed.
        g_session = nullptr;
        g_active.store(false);
    }
    CloseHandle(s->event);
    delete s;
    // Posted, not sent: the window's thread may be waiting in AudioStop for this thread to end,
    // and a send would then block both.
    if (HWND window = g_callback.load()) PostMessageA(window, WM_PLAYBACK_DONE, 0, 0);
}

uint32_t FromFrames(uint32_t frames, uint32_t unit, uint32_t rate) {
    return unit == 0 ? Milliseconds(frames, rate) : frames;
}

void JoinFinished() {
    // A std::thread that is still joinable must not be assigned over, as that ends the process.
    // The previous thread is therefore joined before Play starts another.
    if (g_thread.thread.joinable() && !g_active.load()) g_thread.Join();
}

uint16_t Play(const char* file, uint32_t from, uint32_t unit, uint32_t to) {
    JoinFinished();
    if (g_active.load()) return CORVASH_PLAYBACK_RUNNING;
    if (!file || !*file) return CORVASH_NO_FILE_NAME;
    if (RecordingActive()) return CORVASH_FILE_IN_USE_BY_AUDIO;
    auto s = std::make_unique<Session>();
    s->path = FullPath(file);
    if (uint16_t code = s->reader.Open(file, kEditCodes, false)) return code;
    s->fmt = s->reader.format();
    const uint32_t total = s->reader.frames();
    uint64_t a, b;
    if (!ToFrames(from, unit, s->fmt.rate, &a) || !ToFrames(to, unit, s->fmt.rate, &b)) return CORVASH_BAD_PARAMETER;
    // An end of 0 or past the file means the whole rest. With 441000 frames, a start of 441001
    // gives CORVASH_BEYOND_END, while 441000 passes that test and gives CORVASH_NO_DATA.
    if (b == 0 || b > total) b = total;
    if (a > total) return CORVASH_BEYOND_END;
    if (a >= b) return CORVASH_NO_DATA;
    s->from = s->next = s->base = uint32_t(a);
    s->to = uint32_t(b);

    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = s->fmt.channels;
    wfx.nSamplesPerSec = s->fmt.rate;
    wfx.wBitsPerSample = s->fmt.bits;
    wfx.nBlockAlign = s->fmt.blockAlign;
    wfx.nAvgBytesPerSec = s->fmt.rate * s->fmt.blockAlign;
    s->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!s->event) return CORVASH_OUT_OF_MEMORY;
    if (waveOutOpen(&s->out, OutputDeviceId(), &wfx, DWORD_PTR(s->event), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        CloseHandle(s->event);
        return CORVASH_OUTPUT_DEVICE;
    }
    // For 44100 Hz 16-bit stereo this is 4410 frames or 17640 bytes. The minimum of 1 keeps a rate
    // below 10 from giving empty buffers.
    const uint32_t bufferFrames = std::max<uint32_t>(s->fmt.rate / 10, 1);
    for (Buffer& buf : s->buffers) {
        buf.data.resize(size_t(bufferFrames) * s->fmt.blockAlign);
        buf.header.lpData = reinterpret_cast<LPSTR>(buf.data.data());
        buf.header.dwBufferLength = DWORD(buf.data.size());
        if (waveOutPrepareHeader(s->out, &buf.header, sizeof buf.header) != MMSYSERR_NOERROR) {
            CloseSession(*s);
            CloseHandle(s->event);
            return CORVASH_PREPARE_BUFFERS;
        }
    }
    s->baseBytes = DeviceBytes(*s);
    std::lock_guard<std::mutex> hold(g_lock);
    // Filling before the thread starts lets a read or device fault come back as a code from this
    // call.
    if (!Refill(*s)) {
        CloseSession(*s);
        CloseHandle(s->event);
        return CORVASH_BAD_DATA_CHUNK;
    }
    // Run deletes the session from here on. The lock is held until Play returns, so Run cannot
    // finish before the thread object is stored.
    g_session = s.release();
    g_active.store(true);
    try {
        g_thread.thread = std::thread(Run, g_session);
    } catch (...) {
        // No thread exists to free the session, so everything Run would release is released here,
        // and no end message is posted.
        CloseSession(*g_session);
        CloseHandle(g_session->event);
        delete g_session;
        g_session = nullptr;
        g_active.store(false);
        return CORVASH_OUT_OF_MEMORY;
    }
    return 0;
}

}  // namespace

bool PlaybackActive() { return g_active.load(); }

bool PlaybackHolds(const std::string& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_session && SamePath(g_session->path, path);
}

void PeakLevels(const uint8_t* data, uint32_t frames, const WaveFormat& fmt, int32_t* left, int32_t* right) {
    uint32_t peak[2] = {0, 0};
    const uint32_t channels = std::min<uint32_t>(fmt.channels, 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t* p = data + size_t(i) * fmt.blockAlign;
        for (uint32_t ch = 0; ch < channels; ++ch) {
            // 8-bit samples are unsigned around 128 and are scaled to the 16-bit range. A sample
            // of 192 gives 64 * 256 = 16384, which becomes level 50 of 100.
            int32_t v = fmt.bits == 8 ? (int32_t(p[ch]) - 128) * 256 : int16_t(uint16_t(p[2 * ch] | p[2 * ch + 1] << 8));
            peak[ch] = std::max<uint32_t>(peak[ch], uint32_t(v < 0 ? -v : v));
        }
    }
    if (channels == 1) peak[1] = peak[0];
    *left = int32_t(std::min<uint32_t>(peak[0] * 100 / 32767, 100));
    *right = int32_t(std::min<uint32_t>(peak[1] * 100 / 32767, 100));
}

}  // namespace corvash

using namespace corvash;

extern "C" {

uint16_t WINAPI SetCallbackWindow(HWND window) {
    // Run reads this when a session ends, so a window set during playback gets that session's
    // message, and null turns the message off.
    g_callback.store(window);
    return 0;
}

uint16_t WINAPI AudioPlayWave(const char* file, uint32_t from, uint32_t unit, uint32_t reserved1, uint32_t reserved2,
                              uint32_t to) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&] { return Play(file, from, unit, to); });
}

// Synchronous: the device is closed and the end message posted when this returns.
uint16_t WINAPI AudioStop() {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, []() -> uint16_t {
        {
            // The lock has to be released before the Join below, because Run needs it to close the
            // session.
            std::lock_guard<std::mutex> hold(g_lock);
            if (g_session) {
                g_session->stop = true;
                SetEvent(g_session->event);
            }
        }
        g_thread.Join();
        return 0;
    });
}

uint16_t WINAPI AudioPause() {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, []() -> uint16_t {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_session && !g_session->paused) {
            waveOutPause(g_session->out);
            g_session->paused = true;
        }
        return 0;
    });
}

uint16_t WINAPI AudioResume() {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, []() -> uint16_t {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_session && g_session->paused) {
            waveOutRestart(g_session->out);
            g_session->paused = false;
        }
        return 0;
    });
}

uint32_t WINAPI AudioGetPosition(uint32_t unit) {
    return Guard<uint32_t>(0, [&]() -> uint32_t {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_session) return 0;
        return FromFrames(CurrentFrame(*g_session), unit, g_session->fmt.rate);
    });
}

// Jumps within the playing range; a paused session stays paused.
uint16_t WINAPI AudioMoveTo(uint32_t position, uint32_t unit) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_session) return 0;
        Session& s = *g_session;
        uint64_t p;
        if (!ToFrames(position, unit, s.fmt.rate, &p)) return CORVASH_BAD_PARAMETER;
        // A jump to the end leaves nothing to queue, so Run finds the session drained and ends it,
        // even when paused.
        p = std::min<uint64_t>(std::max<uint64_t>(p, s.from), s.to);
        // The reset returns all buffers and sets the device position back, so queued can be
        // cleared and baseBytes must be read afterwards. A paused device is paused again before
        // Refill, so the new buffers stay silent.
        waveOutReset(s.out);
        if (s.paused) waveOutPause(s.out);
        for (Buffer& b : s.buffers) b.queued = false;
        s.next = s.base = uint32_t(p);
        s.baseBytes = DeviceBytes(s);
        // The call still returns 0 on a fault here; Run sees stop and ends the session with the
        // usual message.
        if (!Refill(s)) s.stop = true;
        SetEvent(s.event);
        return 0;
    });
}

uint16_t WINAPI AudioGetPlaybackLevel(int32_t* left, int32_t* right) {
    return Guard<uint16_t>(CORVASH_OUT_OF_MEMORY, [&]() -> uint16_t {
        int32_t l = 0, r = 0;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            if (g_session && !g_session->paused) {
                Session& s = *g_session;
                const uint32_t at = CurrentFrame(s);
                for (const Buffer& b : s.buffers) {
                    if (!b.queued || at < b.first || at >= b.first + b.frames) continue;
                    // Measures a fiftieth of a second from the frame now playing, cut at the
                    // buffer's end. At 44100 Hz that is 882 frames, but only 410 when 4000 frames
                    // into a 4410-frame buffer.
                    const uint32_t window = std::min(std::max<uint32_t>(s.fmt.rate / 50, 1), b.first + b.frames - at);
                    PeakLevels(b.data.data() + size_t(at - b.first) * s.fmt.blockAlign, window, s.fmt, &l, &r);
                }
            }
        }
        if (left) *left = l;
        if (right) *right = r;
        return 0;
    });
}

}  // extern "C"
