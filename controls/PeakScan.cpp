// The peak scan, run on a worker thread: one pass over the wave's frames fills every channel's row of
// the peak cache, in memory of the view's own or through a scratch peak file.
#include "controls/Waveform.h"

#include "controls/WaveformInternal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace vcl;
using namespace wavedisplay;

namespace {

// Bytes per read of the peak scan: 64 of the view's 65,520-byte blocks, a multiple of 32 frames of
// every format, so every read starts on an entry boundary. Large, because every read and every hand-over
// between the reading thread and the scan costs far more than copying the bytes.
constexpr uint32_t ScanReadSize = 64 * WaveReadBlockSize;
static_assert(ScanReadSize % (PeakFramesPerEntry * 4) == 0, "scan reads start on entry boundaries");

int SampleAt(const uint8_t* p, uint32_t bytesPerSample) {
    return bytesPerSample == 1 ? p[0] : static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// The extremes of 1..32 frames into entry e of every channel's row.
void PeakOfFrames(const uint8_t* p, uint32_t frames, uint32_t channels, uint32_t bytesPerSample, TPeak* const* rows,
                  size_t e) {
    const uint32_t F = channels * bytesPerSample;
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t* s = p + c * bytesPerSample;
        int mn = SampleAt(s, bytesPerSample), mx = mn;
        for (uint32_t i = 1; i < frames; ++i) {
            const int v = SampleAt(s + i * F, bytesPerSample);
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        rows[c][e] = TPeak{static_cast<int16_t>(mn), static_cast<int16_t>(mx)};
    }
}

// Fills whole entries e, e + 1, ... of every row from consecutive 32-frame runs at p.
using PeakRun = void (*)(const uint8_t* p, size_t entries, TPeak* const* rows, size_t e);

#if defined(__SSE2__)
// An entry is 2 * F vectors of 16 bytes. Their lane-wise extremes are folded in halves down to one
// frame, whose samples are then the extremes of each channel.
template <uint32_t Channels, uint32_t Bytes>
void FillEntries(const uint8_t* p, size_t entries, TPeak* const* rows, size_t e) {
    constexpr uint32_t F = Channels * Bytes;
    constexpr uint32_t Vectors = PeakFramesPerEntry * F / 16;
    auto low = [](__m128i a, __m128i b) { return Bytes == 1 ? _mm_min_epu8(a, b) : _mm_min_epi16(a, b); };
    auto high = [](__m128i a, __m128i b) { return Bytes == 1 ? _mm_max_epu8(a, b) : _mm_max_epi16(a, b); };
    for (size_t k = 0; k < entries; ++k, p += PeakFramesPerEntry * F) {
        __m128i mn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mx = mn;
        for (uint32_t i = 1; i < Vectors; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            mn = low(mn, v);
            mx = high(mx, v);
        }
        mn = low(mn, _mm_srli_si128(mn, 8));
        mx = high(mx, _mm_srli_si128(mx, 8));
        mn = low(mn, _mm_srli_si128(mn, 4));
        mx = high(mx, _mm_srli_si128(mx, 4));
        if (F <= 2) {
            mn = low(mn, _mm_srli_si128(mn, 2));
            mx = high(mx, _mm_srli_si128(mx, 2));
        }
        if (F == 1) {
            mn = low(mn, _mm_srli_si128(mn, 1));
            mx = high(mx, _mm_srli_si128(mx, 1));
        }
        const uint32_t lo = static_cast<uint32_t>(_mm_cvtsi128_si32(mn));
        const uint32_t hi = static_cast<uint32_t>(_mm_cvtsi128_si32(mx));
        for (uint32_t c = 0; c < Channels; ++c) {
            if (Bytes == 1)
                rows[c][e + k] = TPeak{static_cast<int16_t>((lo >> (8 * c)) & 0xFF),
                                       static_cast<int16_t>((hi >> (8 * c)) & 0xFF)};
            else
                rows[c][e + k] = TPeak{static_cast<int16_t>(static_cast<uint16_t>(lo >> (16 * c))),
                                       static_cast<int16_t>(static_cast<uint16_t>(hi >> (16 * c)))};
        }
    }
}
#else
template <uint32_t Channels, uint32_t Bytes>
void FillEntries(const uint8_t* p, size_t entries, TPeak* const* rows, size_t e) {
    for (size_t k = 0; k < entries; ++k, p += PeakFramesPerEntry * Channels * Bytes)
        PeakOfFrames(p, PeakFramesPerEntry, Channels, Bytes, rows, e + k);
}
#endif

PeakRun PeakRunFor(uint32_t channels, uint32_t bytesPerSample) {
    if (channels == 1) return bytesPerSample == 1 ? FillEntries<1, 1> : FillEntries<1, 2>;
    return bytesPerSample == 1 ? FillEntries<2, 1> : FillEntries<2, 2>;
}

// Whether a data chunk that ends `end` of its `size` bytes into the file still reads whole: each
// channel's samples are read in 65,520-byte blocks from its first sample on, a block that starts at
// or past the end reads nothing (the file is damaged), and the rest of one that starts before the
// end reads as silence.
bool ShortDataReadable(uint64_t end, uint64_t size, uint32_t channels, uint32_t bytesPerSample) {
    for (uint32_t c = 0; c < channels; ++c) {
        const uint64_t first = static_cast<uint64_t>(c) * bytesPerSample;
        if (end <= first) return false;
        const uint64_t blocks = (end - first + WaveReadBlockSize - 1) / WaveReadBlockSize;
        if (blocks * WaveReadBlockSize < size) return false;
    }
    return true;
}

}  // namespace

namespace {

// Reads the data chunk ahead of the scan on a thread of its own, into a ring of buffers made once, so
// that reading and the extremes overlap.
class ScanReader {
public:
    static constexpr int Slots = 3;

    ScanReader(HANDLE file, uint64_t at, uint64_t size) : FFile(file), FAt(at), FSize(size) {}
    ~ScanReader() { Stop(); }
    ScanReader(const ScanReader&) = delete;
    ScanReader& operator=(const ScanReader&) = delete;

    // 0, or out of memory when its buffers or its thread cannot be had.
    int32_t Start() {
        try {
            for (auto& b : FBuffers) b.assign(ScanReadSize, 0);
        } catch (const std::bad_alloc&) {
            return wdeOutOfMemory;
        }
        FFilled = CreateSemaphoreA(nullptr, 0, Slots, nullptr);
        FEmpty = CreateSemaphoreA(nullptr, Slots, Slots, nullptr);
        if (FFilled && FEmpty) FThread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        return FThread ? 0 : wdeOutOfMemory;
    }

    // The next block of the data in order and the bytes read into it (-1: the read failed).
    uint8_t* Take(LONG& got) {
        WaitForSingleObject(FFilled, INFINITE);
        const int slot = FTaken++ % Slots;
        got = FGot[slot];
        return FBuffers[slot].data();
    }
    // The block taken last is done with.
    void Give() { ReleaseSemaphore(FEmpty, 1, nullptr); }

    void Stop() {
        if (FThread) {
            FStop = true;
            ReleaseSemaphore(FEmpty, Slots, nullptr);
            WaitForSingleObject(FThread, INFINITE);
            CloseHandle(FThread);
            FThread = nullptr;
        }
        if (FFilled) CloseHandle(FFilled);
        if (FEmpty) CloseHandle(FEmpty);
        FFilled = FEmpty = nullptr;
    }

private:
    static DWORD WINAPI Run(void* self) {
        static_cast<ScanReader*>(self)->Read();
        return 0;
    }
    void Read() {
        for (uint64_t pos = 0, i = 0; pos < FSize; pos += ScanReadSize, ++i) {
            WaitForSingleObject(FEmpty, INFINITE);
            if (FStop) return;
            const int slot = static_cast<int>(i % Slots);
            const DWORD want = static_cast<DWORD>(std::min<uint64_t>(ScanReadSize, FSize - pos));
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(FAt + pos);
            where.OffsetHigh = static_cast<DWORD>((FAt + pos) >> 32);
            DWORD done = 0;
            const BOOL ok = ReadFile(FFile, FBuffers[slot].data(), want, &done, &where);
            FGot[slot] = ok ? static_cast<LONG>(done) : (GetLastError() == ERROR_HANDLE_EOF ? 0 : -1);
            ReleaseSemaphore(FFilled, 1, nullptr);
        }
    }

    HANDLE FFile;
    uint64_t FAt;
    uint64_t FSize;
    std::vector<uint8_t> FBuffers[Slots];
    LONG FGot[Slots] = {0, 0, 0};
    HANDLE FFilled = nullptr;
    HANDLE FEmpty = nullptr;
    HANDLE FThread = nullptr;
    std::atomic<bool> FStop{false};
    uint64_t FTaken = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Peak cache

int32_t TKTR32WaveDisplay::BuildPeakCache(std::atomic<int32_t>& Progress) {
    FScanState = scsScanning;
    if (!HasFile() || ClientWidth() <= 0 || ClientHeight() <= 0) return 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    uint32_t dataOffset = 0;
    int32_t code = OpenWaveSamples(file, dataOffset);
    if (code == 0 && FTotalSamples == 0) {
        CloseHandle(file);
        FPeaks.clear();
        FZoomLevel = 1;
        FCaretPositionBySamples = 0;
        FLeftSamplePos = 0;
        FRightSamplePos = 0;
        FSelectionStartPos = 0;
        FSelectionEndPos = 0;
        FScanState = scsScanned;
        StoreError(0);
        Progress = 100;
        return 0;
    }
    TPeakRows rows;
    if (code == 0) {
        FPeaks.clear();
        const size_t entries = static_cast<size_t>(PeakEntryCount(FTotalSamples));
        const uint32_t frameBytes = FWaveFormat.nChannels * (FWaveFormat.wBitsPerSample / 8u);
        PeakRowsBuilder sink(FWaveFormat.nChannels, entries, ScanReadSize / frameBytes / PeakFramesPerEntry + 1);
        code = sink.Start();
        if (code == 0) {
            Progress = 0;
            code = ScanFrames(file, dataOffset, sink, Progress);
            if (code == 0 && FScanState.load() != scsScanning) code = wdeScanAborted;
            if (code == 0) code = sink.Finish(rows);
        }
        CloseHandle(file);
    }
    if (code != 0) {
        FPeaks.clear();
    } else {
        FPeaks = rows;
        FScanState = scsScanned;
    }
    StoreError(code);
    Progress = 100;
    return code;
}

// One pass over the frames fills every channel's row: each read serves all channels.
int32_t TKTR32WaveDisplay::ScanFrames(HANDLE file, uint32_t dataOffset, PeakRowsBuilder& sink,
                                      std::atomic<int32_t>& progress) {
    const uint32_t channels = FWaveFormat.nChannels;
    const uint32_t bytesPerSample = FWaveFormat.wBitsPerSample / 8u;
    const uint32_t F = bytesPerSample * channels;
    const uint64_t D = static_cast<uint64_t>(F) * FTotalSamples;
    const PeakRun run = PeakRunFor(channels, bytesPerSample);
    ScanReader reader(file, dataOffset, D);
    if (const int32_t code = reader.Start()) return code;
    uint64_t pos = 0;
    bool pastEnd = false;
    while (pos < D) {
        if (FScanState.load(std::memory_order_relaxed) != scsScanning) return wdeScanAborted;
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(ScanReadSize, D - pos));
        LONG got = 0;
        uint8_t* b = reader.Take(got);
        if (pastEnd) got = 0;
        if (got < static_cast<LONG>(want)) {
            if (!pastEnd &&
                (got < 0 || !ShortDataReadable(pos + static_cast<uint64_t>(got), D, channels, bytesPerSample)))
                return wdeReadNothing;
            pastEnd = true;
            const uint32_t kept = got > 0 ? static_cast<uint32_t>(got) : 0u;
            std::memset(b + kept, 0, want - kept);
        }
        // Reads start on entry boundaries, so only the very last entry can be short.
        const uint32_t frames = want / F;
        const size_t whole = frames / PeakFramesPerEntry;
        TPeak* const* rows = sink.Next();
        run(b, whole, rows, 0);
        size_t made = whole;
        if (const uint32_t rest = frames % PeakFramesPerEntry) {
            PeakOfFrames(b + whole * PeakFramesPerEntry * F, rest, channels, bytesPerSample, rows, whole);
            ++made;
        }
        reader.Give();
        if (const int32_t code = sink.Put(made)) return code;
        pos += want;
        progress.store(RoundEven(99.0 * static_cast<double>(pos) / static_cast<double>(D)), std::memory_order_relaxed);
    }
    return 0;
}

void TKTR32WaveDisplay::AbortScan() { FScanState = scsAbortRequested; }
