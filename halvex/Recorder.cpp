// The wave-in recorder: captures the sound card's input into a WAVE file, or only measures its
// level. Everything that touches the device, the buffers or the file runs on the library's own
// message thread, in the order the calls were made; the exports only hand their work over.
// The buffers stay allocated until the next start so that the meter can always read them.
#include "Halvex.h"
#include "Backend.h"
#include "Mixer.h"
#include "Recorder.h"
#include "WaveFile.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace halvex {
namespace {

constexpr int kBuffers = 8;
constexpr UINT kStartMessage = WM_APP + 0x10;   // lParam: Request*, answered through its event
constexpr UINT kResumeMessage = WM_APP + 0x11;  // lParam: Request*
constexpr UINT kStopMessage = WM_APP + 0x12;
constexpr UINT kPauseMessage = WM_APP + 0x13;
constexpr uint64_t kLowDiskBytes = 100ull * 1024 * 1024;
constexpr DWORD kSettleMs = 200;
// How long a start waits for a stopped recording whose buffers are still on their way back.
constexpr DWORD kFinishWaitMs = 5000;

struct Request {
    std::string path;
    PcmFormat format;
    UINT device = WAVE_MAPPER;
    bool levelOnly = false;
    uint16_t result = HALVEX_RECORD_OPEN;
    HANDLE done = nullptr;
};

// What the meter reads, from any thread. The blocks are replaced only under the lock.
struct Meter {
    CRITICAL_SECTION lock;
    std::atomic<bool> recording{false};
    std::atomic<DWORD> startTick{0};
    std::atomic<int> position{0};  // the buffer completed last
    PcmFormat format;
    uint32_t blockBytes = 0;
    std::unique_ptr<char[]> blocks[kBuffers];
    int count = 0;
};

// The recording; touched by the library thread only.
struct Session {
    HWAVEIN in = nullptr;
    PcmFormat format;
    UINT device = WAVE_MAPPER;
    std::string path;  // full path of the file, kept for a resume
    bool levelOnly = false;
    bool running = false;
    bool paused = false;
    WAVEHDR headers[kBuffers]{};
    bool queued[kBuffers]{};
    int queuedCount = 0;
    int head = 0;  // the oldest queued buffer: the device returns them in queue order
    WaveFileOut file;
};

Meter g_meter;
Session g_session;
DWORD g_threadId = 0;
HANDLE g_ready = nullptr;

bool Done(WAVEHDR& h) {
    // The device sets the flag from its own thread.
    return (InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&h.dwFlags), 0, 0) & WHDR_DONE) != 0;
}

uint32_t BufferBytes(const PcmFormat& f) {
    const uint64_t perSecond = uint64_t(f.bits == 16 ? 2 : 1) * f.rate * f.channels;
    const uint64_t bytes = perSecond >> 13 << 10;  // about an eighth of a second
    const uint16_t align = f.BlockAlign();
    if (align == 0 || bytes > 16u * 1024 * 1024) return 0;
    return uint32_t(bytes / align * align);
}

WAVEFORMATEX WaveFormat(const PcmFormat& f) {
    WAVEFORMATEX w{};
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = f.channels;
    w.nSamplesPerSec = f.rate;
    w.wBitsPerSample = f.bits;
    w.nBlockAlign = f.BlockAlign();
    w.nAvgBytesPerSec = f.rate * w.nBlockAlign;
    return w;
}

// Free space of the drive the recording is written to, below which the recording ends itself.
bool LowDisk(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    ULARGE_INTEGER available, total, free;
    if (folder.empty() || !Sys().GetDiskFreeSpaceExA(folder.c_str(), &available, &total, &free)) return false;
    return available.QuadPart / 1024 * 1024 < kLowDiskBytes;
}

void ReleaseBlocks() {
    EnterCriticalSection(&g_meter.lock);
    g_meter.count = 0;
    for (auto& block : g_meter.blocks) block.reset();
    LeaveCriticalSection(&g_meter.lock);
}

// Replaces the meter's blocks with up to eight new ones; fewer when memory runs out.
int AllocateBlocks(uint32_t bytes, const PcmFormat& f) {
    ReleaseBlocks();
    EnterCriticalSection(&g_meter.lock);
    for (auto& block : g_meter.blocks) {
        block.reset(new (std::nothrow) char[bytes]);
        if (!block) break;
        memset(block.get(), f.bits == 8 ? 0x80 : 0, bytes);
        ++g_meter.count;
    }
    g_meter.format = f;
    g_meter.blockBytes = bytes;
    g_meter.position.store(g_meter.count - 1);
    LeaveCriticalSection(&g_meter.lock);
    return g_meter.count;
}

void StopDevice() {
    Session& s = g_session;
    if (!s.running) return;
    s.running = false;
    g_meter.recording.store(false);
    Sys().waveInReset(s.in);
}

// Gives back the device and the headers and completes the file.
void Finish() {
    Session& s = g_session;
    for (WAVEHDR& h : s.headers)
        if (h.dwFlags & WHDR_PREPARED) Sys().waveInUnprepareHeader(s.in, &h, sizeof h);
    if (s.file.IsOpen()) s.file.Finish();
    Sys().waveInClose(s.in);
    s.in = nullptr;
}

// Takes the buffers the device has returned, in order: writes them, and queues them again while
// the recording runs. Once a stopped recording has all its buffers back, it is finished.
void Collect() {
    Session& s = g_session;
    while (s.in && s.queuedCount > 0) {
        const int i = s.head;
        WAVEHDR& h = s.headers[i];
        if (!Done(h)) break;
        s.queued[i] = false;
        --s.queuedCount;
        // A full disk ends the recording; what was stored stays a complete file.
        if (!s.levelOnly && h.dwBytesRecorded > 0 && !s.file.Write(h.lpData, h.dwBytesRecorded)) StopDevice();
        g_meter.position.store(i);
        if (s.running && !s.levelOnly && LowDisk(s.path)) StopDevice();
        if (s.running) {
            h.dwFlags &= ~WHDR_DONE;
            h.dwBytesRecorded = 0;
            if (Sys().waveInAddBuffer(s.in, &h, sizeof h) == MMSYSERR_NOERROR) {
                s.queued[i] = true;
                ++s.queuedCount;
            } else {
                StopDevice();
            }
        }
        s.head = (i + 1) % g_meter.count;
    }
    if (s.in && !s.running && s.queuedCount == 0) Finish();
}

// A start that comes while a stopped recording still waits for buffers lets that one end first.
bool WaitForFinish() {
    const DWORD begin = GetTickCount();
    while (g_session.in) {
        const DWORD spent = GetTickCount() - begin;
        if (spent >= kFinishWaitMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kFinishWaitMs - spent, QS_POSTMESSAGE);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, MM_WIM_OPEN, MM_WIM_DATA, PM_REMOVE))
            if (msg.message == MM_WIM_DATA) Collect();
    }
    return true;
}

// Ends a start that got as far as queueing buffers: the device gives them all back before they
// are let go, and a file already made is left complete.
uint16_t Abandon(uint16_t code) {
    Session& s = g_session;
    Sys().waveInReset(s.in);
    s.queuedCount = 0;
    for (bool& q : s.queued) q = false;
    Finish();
    return code;
}

uint16_t Start(const std::string& path, const PcmFormat& f, UINT device, bool levelOnly, bool append) {
    Session& s = g_session;
    if (s.running) return HALVEX_RECORD_RUNNING;
    if (s.in && !WaitForFinish()) return HALVEX_RECORD_RUNNING;
    WAVEFORMATEX wfx = WaveFormat(f);
    if (Sys().waveInOpen(nullptr, device, &wfx, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR)
        return HALVEX_RECORD_FORMAT;
    const uint32_t bytes = BufferBytes(f);
    if (bytes == 0) return HALVEX_RECORD_FORMAT;
    const int count = AllocateBlocks(bytes, f);
    if (count < 2) {
        ReleaseBlocks();
        return HALVEX_RECORD_BUFFERS;
    }
    if (!levelOnly && !(append ? s.file.Append(path, f) : s.file.Create(path, f))) return HALVEX_RECORD_FILE;
    if (Sys().waveInOpen(&s.in, device, &wfx, g_threadId, 0, CALLBACK_THREAD) != MMSYSERR_NOERROR) {
        s.in = nullptr;
        if (s.file.IsOpen()) s.file.Finish();
        return HALVEX_RECORD_OPEN;
    }
    s.format = f;
    s.device = device;
    s.path = path;
    s.levelOnly = levelOnly;
    s.paused = false;
    s.head = 0;
    s.queuedCount = 0;
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR& h = s.headers[i];
        h = WAVEHDR{};
        s.queued[i] = false;
        if (i >= count) continue;
        h.lpData = g_meter.blocks[i].get();
        h.dwBufferLength = bytes;
        if (Sys().waveInPrepareHeader(s.in, &h, sizeof h) != MMSYSERR_NOERROR ||
            Sys().waveInAddBuffer(s.in, &h, sizeof h) != MMSYSERR_NOERROR)
            return Abandon(HALVEX_RECORD_START);
        s.queued[i] = true;
        ++s.queuedCount;
    }
    g_meter.position.store(count - 1);
    g_meter.startTick.store(GetTickCount());
    if (Sys().waveInStart(s.in) != MMSYSERR_NOERROR) return Abandon(HALVEX_RECORD_START);
    s.running = true;
    g_meter.recording.store(true);
    return 0;
}

// A pause ends the device's run as a stop does, keeping all that was captured; the resume appends
// to the same file in the recording's own format.
void Pause() {
    g_session.paused = true;
    StopDevice();
    Collect();
}

uint16_t Resume() {
    Session& s = g_session;
    if (s.running) return HALVEX_RECORD_RUNNING;
    s.paused = false;
    return Start(s.path, s.format, s.device, s.levelOnly, true);
}

DWORD WINAPI ThreadMain(void*) {
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue exists from here on
    SetEvent(g_ready);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        switch (msg.message) {
            case MM_WIM_DATA:
                Collect();
                break;
            case kStartMessage:
            case kResumeMessage: {
                auto* r = reinterpret_cast<Request*>(msg.lParam);
                r->result =
                    msg.message == kStartMessage ? Start(r->path, r->format, r->device, r->levelOnly, false) : Resume();
                SetEvent(r->done);
                break;
            }
            case kStopMessage:
                StopDevice();
                Collect();
                break;
            case kPauseMessage:
                Pause();
                break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

bool Post(UINT message, LPARAM lParam = 0) {
    if (!g_ready || WaitForSingleObject(g_ready, INFINITE) != WAIT_OBJECT_0) return false;
    return PostThreadMessageA(g_threadId, message, 0, lParam) != 0;
}

// Hands a start or resume to the library thread and waits for its code.
uint16_t Call(UINT message, Request* r) {
    r->done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!r->done) return HALVEX_RECORD_OPEN;
    if (Post(message, reinterpret_cast<LPARAM>(r))) WaitForSingleObject(r->done, INFINITE);
    CloseHandle(r->done);
    return r->result;
}

// Trims white space from both ends of the caller's text, in place.
void TrimInPlace(char* text) {
    size_t n = strlen(text), b = 0;
    while (b < n && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (n > b && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
    memmove(text, text + b, n - b);
    text[n - b] = '\0';
}

int32_t Peak8(const uint8_t* p, size_t count, size_t step) {
    int32_t peak = 0;
    for (size_t i = 0; i < count; i += step) {
        const int32_t v = p[i] > 128 ? p[i] - 128 : 128 - p[i];
        if (v > peak) peak = v;
    }
    return peak;
}

int32_t Peak16(const uint8_t* p, size_t count, size_t step) {
    int32_t peak = 0;
    for (size_t i = 0; i + 1 < count; i += step) {
        int32_t v = int16_t(uint16_t(p[i] | p[i + 1] << 8));
        if (v < 0) v = -v;
        if (v > peak) peak = v;
    }
    return peak;
}

int32_t Level(int32_t peak, int32_t scale) { return int32_t(uint16_t(peak * 100 / scale)); }

}  // namespace

void StartRecorderThread(HINSTANCE library) {
    InitializeCriticalSection(&g_meter.lock);
    // The thread runs the library's code for as long as the process lives: keep the library loaded.
    HMODULE pinned;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&ThreadMain), &pinned);
    g_ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = g_ready ? CreateThread(nullptr, 0, ThreadMain, nullptr, 0, &g_threadId) : nullptr;
    if (thread) {
        CloseHandle(thread);
    } else if (g_ready) {
        CloseHandle(g_ready);
        g_ready = nullptr;
    }
}

}  // namespace halvex

using namespace halvex;

extern "C" {

uint16_t WINAPI AudioStartRecord(char* path, int32_t samplesPerSec, int32_t bitsPerSample, int32_t channels,
                                 int16_t source, uint8_t levelOnly) {
    if (!path) return HALVEX_RECORD_NO_PATH;
    TrimInPlace(path);
    if (!*path) return HALVEX_RECORD_NO_PATH;
    if (strlen(path) > HALVEX_MAX_PATH) return HALVEX_RECORD_FILE;
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) return HALVEX_RECORD_FILE;
    Request r;
    r.path = full;
    r.format.rate = uint32_t(samplesPerSec);
    r.format.bits = uint16_t(bitsPerSample);
    r.format.channels = uint16_t(channels);
    // The device the record source was chosen on, not whichever one the system prefers.
    r.device = RecordingDevice();
    r.levelOnly = levelOnly != 0;
    return Call(kStartMessage, &r);
}

uint16_t WINAPI AudioStopRecord() {
    g_meter.recording.store(false);
    Post(kStopMessage);
    return 0;
}

uint16_t WINAPI AudioPauseRecord(uint8_t pause) {
    if (pause) {
        g_meter.recording.store(false);
        Post(kPauseMessage);
        return 0;
    }
    Request r;
    return Call(kResumeMessage, &r);
}

int32_t WINAPI AudioGetRecordLevel(int32_t* left, int32_t* right) {
    if (!g_meter.recording.load()) return 0;
    int32_t l = 0, r = 0;
    if (GetTickCount() - g_meter.startTick.load() > kSettleMs) {
        EnterCriticalSection(&g_meter.lock);
        const int i = g_meter.position.load();
        const PcmFormat f = g_meter.format;
        if (i >= 0 && i < g_meter.count) {
            const auto* p = reinterpret_cast<const uint8_t*>(g_meter.blocks[i].get());
            const size_t n = g_meter.blockBytes;
            if (f.bits == 8 && f.channels == 1) {
                l = r = Level(Peak8(p, n, 1), 128);
            } else if (f.bits == 16 && f.channels == 1) {
                l = r = Level(Peak16(p, n, 2), 32767);
            } else if (f.bits == 8 && f.channels == 2) {
                l = Level(Peak8(p, n, 2), 128);
                r = Level(Peak8(p + 1, n - 1, 2), 128);
            } else if (f.bits == 16 && f.channels == 2) {
                l = Level(Peak16(p, n, 4), 32767);
                r = Level(Peak16(p + 2, n - 2, 4), 32767);
            }
        }
        LeaveCriticalSection(&g_meter.lock);
    }
    if (left) *left = l;
    if (right) *right = r;
    return r;
}

void WINAPI KWEnableAutoLevelAdjustment(int32_t enable) {}

}  // extern "C"
