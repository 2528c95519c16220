// Gorrimel.dll: playback of a WMA file through the wave-out device, decoded on the playback's own
// thread. Stop ends and frees the playback; the player resumes by starting again from a position.
#include "Gorrimel.h"

#include "WmaDecoder.h"

#include <mmsystem.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMagic = 0x4C4D5247;  // tells our playbacks from anything else handed in
// Four buffers of 250 ms keep up to one second of sound queued, which is the slack the decoder has
// before playback runs dry.
constexpr int kBuffers = 4;
constexpr uint32_t kBufferMs = 250;

// State shared by the caller's thread and the playback thread. The plain fields are set before the
// thread starts and then only read while it runs; what changes during playback is atomic.
// StopPlayBack frees it after the thread has ended.
struct TPlayback {
    uint32_t magic = kMagic;
    std::string path;
    uint32_t device = WAVE_MAPPER;
    int64_t fromMs = 0, toMs = 0;
    HANDLE thread = nullptr;
    HANDLE event = nullptr;  // signalled by the device for each finished buffer, and by Stop
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> finished{false};
    std::atomic<HWAVEOUT> out{nullptr};
    std::atomic<uint32_t> rate{0};
    HANDLE started = nullptr;  // set once the device is open (or opening failed)
    std::atomic<int32_t> startCode{GORRIMEL_OK};
};

// The magic is read through the handle itself, so the handle must be null or point at readable
// memory.
TPlayback* Valid(GORRIMEL_PLAYBACK handle) {
    auto* p = static_cast<TPlayback*>(handle);
    return p && p->magic == kMagic ? p : nullptr;
}

// Body of the playback thread: opens file and device, reports the result through started, then
// keeps the buffers filled until the range has been played or stop is set. It leaves the device
// open, since StopPlayBack closes it.
void Play(TPlayback& p) {
    gorrimel::TWmaDecoder decoder;
    int32_t code = decoder.Open(p.path);
    WAVEFORMATEX format = {};
    HWAVEOUT out = nullptr;
    if (code == GORRIMEL_OK) {
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = decoder.Channels();
        format.nSamplesPerSec = decoder.Rate();
        format.wBitsPerSample = 16;
        format.nBlockAlign = WORD(format.nChannels * 2);
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        if (waveOutOpen(&out, p.device, &format, DWORD_PTR(p.event), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR)
            code = GORRIMEL_NO_DEVICE;
    }
    // Code, rate and device are stored before the event is set, because StartPlayBack reads the
    // code as soon as it wakes and the caller may then ask for the position.
    p.startCode = code;
    p.rate = format.nSamplesPerSec;
    p.out = out;
    SetEvent(p.started);
    if (code != GORRIMEL_OK) {
        p.finished = true;
        return;
    }
    // Times become frame counts: 1500 ms at 44,100 Hz is 66,150 frames. There is no seek; frames
    // before this point are decoded and dropped.
    const uint64_t skip = uint64_t(p.fromMs) * decoder.Rate() / 1000;
    // An end that is not after the start means playing to the end of the file.
    const uint64_t end = p.toMs > p.fromMs ? uint64_t(p.toMs) * decoder.Rate() / 1000 : UINT64_MAX;
    // Counted in samples over both channels: 44,100 Hz stereo gives 11,025 frames, or 22,050
    // samples. It is a whole number of frames, so a buffer never splits one.
    const size_t bufferSamples = size_t(decoder.Rate() * kBufferMs / 1000) * decoder.Channels();
    std::vector<int16_t> data[kBuffers];
    WAVEHDR headers[kBuffers] = {};
    // Decoded samples that did not fit the last buffer; they go first into the next one.
    std::vector<int16_t> pending;
    uint64_t position = 0;  // frames of the file decoded and taken so far
    bool ended = false;
    for (;;) {
        bool busy = false;
        for (int b = 0; b < kBuffers && !p.stop; ++b) {
            WAVEHDR& h = headers[b];
            // Prepared but not done means the device still reads this buffer, so neither its
            // header nor its samples may be touched.
            if ((h.dwFlags & WHDR_PREPARED) && !(h.dwFlags & WHDR_DONE)) {
                busy = true;
                continue;
            }
            if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out, &h, sizeof h);
            if (ended) continue;
            // Fill the buffer from the decoder, inside [from, to).
            std::vector<int16_t>& d = data[b];
            d.clear();
            while (d.size() < bufferSamples && !ended) {
                if (pending.empty()) {
                    const int32_t r = decoder.Next(pending);
                    // A decoding fault ends playback in the same way as the end of the file: what
                    // is already queued still plays out.
                    if (r != 1) {
                        ended = true;
                        break;
                    }
                }
                const uint64_t frames = pending.size() / decoder.Channels();
                // first and last bound the wanted part of this block. With skip at 66,150,
                // position at 65,536 and 2,048 frames, first is 614 and last 2,048.
                uint64_t first = position < skip ? std::min<uint64_t>(frames, skip - position) : 0;
                uint64_t last = std::min<uint64_t>(frames, end > position ? end - position : 0);
                // Nothing in this block is wanted, so take becomes 0 and the whole block is
                // dropped as used.
                if (last <= first) first = last = frames;
                const size_t room = (bufferSamples - d.size()) / decoder.Channels();
                const uint64_t take = std::min<uint64_t>(last - first, room);
                d.insert(d.end(), pending.begin() + first * decoder.Channels(),
                         pending.begin() + (first + take) * decoder.Channels());
                // Once the wanted part is taken, the tail beyond it goes too. If the buffer filled
                // up first, only the frames up to there are used and the rest stays pending.
                const uint64_t used = first + take == last ? frames : first + take;
                pending.erase(pending.begin(), pending.begin() + used * decoder.Channels());
                position += used;
                if (position >= end) ended = true;
            }
            if (d.empty()) continue;
            h = WAVEHDR{};
            // The device reads straight from the vector, which must not be resized until the
            // header comes back as done.
            h.lpData = reinterpret_cast<LPSTR>(d.data());
            h.dwBufferLength = DWORD(d.size() * sizeof(int16_t));
            if (waveOutPrepareHeader(out, &h, sizeof h) == MMSYSERR_NOERROR) {
                if (waveOutWrite(out, &h, sizeof h) == MMSYSERR_NOERROR)
                    busy = true;
                else
                    waveOutUnprepareHeader(out, &h, sizeof h);
            }
        }
        if (p.stop || (ended && !busy)) break;
        // The event resets itself, and several buffers finishing close together can leave a single
        // signal; each wake therefore checks all the buffers. The timeout makes the loop look
        // again even without a signal.
        WaitForSingleObject(p.event, 100);
    }
    // The reset hands back whatever is still queued. Without it those headers could not be
    // unprepared, and the device would go on reading vectors that are freed when this function
    // returns.
    waveOutReset(out);
    for (WAVEHDR& h : headers)
        if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out, &h, sizeof h);
    p.finished = true;
}

DWORD WINAPI PlaybackThread(void* param) {
    try {
        Play(*static_cast<TPlayback*>(param));
    } catch (...) {
        static_cast<TPlayback*>(param)->finished = true;
    }
    return 0;
}

}  // namespace

extern "C" {

// Returns only after the thread has tried to open the file and the device, so a failure comes back
// as this call's result and the caller's handle stays null. A negative start is refused because
// Play converts it to an unsigned count.
int32_t WINAPI StartPlayBack(GORRIMEL_PLAYBACK* playback, uint32_t device, const char* path, int64_t fromMs,
                             int64_t toMs) {
    if (!playback || !path || !*path || fromMs < 0) return GORRIMEL_BAD_ARGUMENT;
    *playback = nullptr;
    TPlayback* p = new (std::nothrow) TPlayback();
    if (!p) return GORRIMEL_OUT_OF_MEMORY;
    p->path = path;
    p->device = device;
    p->fromMs = fromMs;
    p->toMs = toMs;
    p->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    p->started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (p->event && p->started) p->thread = CreateThread(nullptr, 0, PlaybackThread, p, 0, nullptr);
    if (!p->thread) {
        if (p->event) CloseHandle(p->event);
        if (p->started) CloseHandle(p->started);
        delete p;
        return GORRIMEL_OUT_OF_MEMORY;
    }
    WaitForSingleObject(p->started, INFINITE);
    const int32_t code = p->startCode;
    if (code != GORRIMEL_OK) {
        // The thread exists by now, so the failed start is taken down the normal way, which waits
        // for it before freeing what it uses.
        StopPlayBack(p);
        return code;
    }
    *playback = p;
    return GORRIMEL_OK;
}

// Needed after a playback that ended by itself as well, because nothing else frees it. The handle
// is invalid afterwards.
int32_t WINAPI StopPlayBack(GORRIMEL_PLAYBACK playback) {
    TPlayback* p = Valid(playback);
    if (!p) return GORRIMEL_NOT_PLAYING;
    // The flag goes before the signal, so the woken thread finds it set. The device is closed only
    // after the wait, when the thread has returned its buffers and makes no more calls on it.
    p->stop = true;
    SetEvent(p->event);
    WaitForSingleObject(p->thread, INFINITE);
    if (HWAVEOUT out = p->out) waveOutClose(out);
    CloseHandle(p->thread);
    CloseHandle(p->event);
    CloseHandle(p->started);
    p->magic = 0;
    delete p;
    return GORRIMEL_OK;
}

// Halts the device without ending the thread: the queued buffers stay unfinished, so Play keeps
// waiting with them until it is told to stop.
int32_t WINAPI PausePlayBack(GORRIMEL_PLAYBACK playback) {
    TPlayback* p = Valid(playback);
    if (!p || p->finished) return GORRIMEL_NOT_PLAYING;
    if (HWAVEOUT out = p->out) waveOutPause(out);
    p->paused = true;
    return GORRIMEL_OK;
}

int32_t WINAPI GetPlayBackPosition(GORRIMEL_PLAYBACK playback, uint32_t* milliseconds, uint32_t* seconds) {
    TPlayback* p = Valid(playback);
    // A playback that has played to its end reports so: the player then stops it.
    if (!p || p->finished || !p->out || p->rate == 0) return GORRIMEL_NOT_PLAYING;
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    // A driver that cannot count in samples changes wType to a unit it does support, and the value
    // would then be misread.
    if (waveOutGetPosition(p->out, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_SAMPLES)
        return GORRIMEL_NOT_PLAYING;
    // The device counts from its opening, so the start is added: from 60,000 ms, 44,100 samples at
    // 44,100 Hz give 61,000 ms.
    const uint64_t ms = uint64_t(p->fromMs) + uint64_t(time.u.sample) * 1000 / p->rate;
    if (milliseconds) *milliseconds = uint32_t(ms);
    if (seconds) *seconds = uint32_t(ms / 1000);
    return GORRIMEL_OK;
}

}  // extern "C"
