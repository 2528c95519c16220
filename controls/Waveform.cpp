// The waveform view: wave reading, peak cache and its file, rendering, painting, caret, selection and input.
#include "controls/Waveform.h"

#include "controls/FileHandle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

constexpr const char* InsufficientResources =
    "Error : Insufficient resources, Your system might be running at low resources , please close some programs "
    "and try again !";

// Rounds halves to even, as every rounding of the view does.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

uint16_t ReadU16(const std::vector<char>& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

uint32_t ReadU32(const std::vector<char>& b, size_t at) {
    return static_cast<uint32_t>(ReadU16(b, at)) | static_cast<uint32_t>(ReadU16(b, at + 2)) << 16;
}

bool IsNavigationKey(WORD key) { return key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_RIGHT; }

// Bytes per read of the peak scan: sixteen of the view's 65,520-byte blocks, a multiple of 32 frames
// of every format, so every read starts on an entry boundary.
constexpr uint32_t ScanReadSize = 16 * WaveReadBlockSize;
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

// ---------------------------------------------------------------------------------------------
// Peak cache storage

struct TPeakRows::Block {
    std::vector<TPeak> Owned;
    HANDLE File = INVALID_HANDLE_VALUE;
    const void* View = nullptr;

    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() {
        if (View) UnmapViewOfFile(View);
        if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    }
};

bool TPeakRows::Mapped() const { return FBlock && FBlock->View != nullptr; }

HANDLE TPeakRows::ScratchFile() const { return FBlock ? FBlock->File : INVALID_HANDLE_VALUE; }

namespace {

// The peak file: channel count (16 bits) and entry count (32 bits), then every channel's row.
constexpr uint32_t PeakHeaderSize = 6;
// Rows of at least this many bytes are kept in a file mapping rather than in memory of the view's own.
constexpr uint64_t MappedRowsMinimum = 256 * 1024;

// Zeroed rows in memory of the view's own; throws std::bad_alloc.
TPeakRows OwnedRows(size_t channels, size_t count, TPeak*& first) {
    auto block = std::make_shared<TPeakRows::Block>();
    block->Owned.assign(channels * count, TPeak{0, 0});
    first = block->Owned.data();
    return TPeakRows(block, first, channels, count);
}

// The rows of an open peak file through a read-only mapping; empty rows when it cannot be mapped.
// With keepFile the rows own the handle from then on (a scratch file that goes when it closes);
// otherwise the caller closes it, and the view alone keeps the file from being truncated or
// overwritten while others may still open it.
TPeakRows MappedRows(HANDLE file, size_t channels, size_t count, bool keepFile) {
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return TPeakRows();
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    if (!view) return TPeakRows();
    auto block = std::make_shared<TPeakRows::Block>();
    if (keepFile) block->File = file;
    block->View = view;
    const auto* first = reinterpret_cast<const TPeak*>(static_cast<const uint8_t*>(view) + PeakHeaderSize);
    return TPeakRows(block, first, channels, count);
}

// Puts a new file in the place of `target`. A target that a view still maps cannot be overwritten or
// replaced, but it may be renamed: it is moved aside and deleted, which takes effect once the view lets
// it go.
bool ReplaceWithFile(const char* replacement, const std::string& target, const std::string& folder) {
    if (MoveFileExA(replacement, target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    if (GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    char aside[MAX_PATH + 1];
    if (!GetTempFileNameA(folder.c_str(), "KWP", 0, aside)) return false;
    if (!MoveFileExA(target.c_str(), aside, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(aside);
        return false;
    }
    DeleteFileA(aside);
    return MoveFileExA(replacement, target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// Views that load the same peak file share one mapping of it (the editor's view and overview of a
// document always do), so its pages are brought in once. A file is known by its identity, size and
// last-write time: one written again is mapped afresh.
struct PeakFileKey {
    DWORD Volume, IndexHigh, IndexLow, SizeHigh, SizeLow, TimeHigh, TimeLow;
    bool operator==(const PeakFileKey& o) const {
        return Volume == o.Volume && IndexHigh == o.IndexHigh && IndexLow == o.IndexLow && SizeHigh == o.SizeHigh &&
               SizeLow == o.SizeLow && TimeHigh == o.TimeHigh && TimeLow == o.TimeLow;
    }
};

std::mutex MappedPeakFilesLock;
std::vector<std::pair<PeakFileKey, std::weak_ptr<const TPeakRows::Block>>> MappedPeakFiles;

bool KeyOf(HANDLE file, PeakFileKey& key) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    key = PeakFileKey{info.dwVolumeSerialNumber,      info.nFileIndexHigh, info.nFileIndexLow,
                      info.nFileSizeHigh,             info.nFileSizeLow,   info.ftLastWriteTime.dwHighDateTime,
                      info.ftLastWriteTime.dwLowDateTime};
    return true;
}

// The rows of a peak file through the mapping another view already has, or a new one.
TPeakRows SharedMappedRows(HANDLE file, size_t channels, size_t count) {
    PeakFileKey key{};
    if (!KeyOf(file, key)) return MappedRows(file, channels, count, false);
    std::lock_guard<std::mutex> hold(MappedPeakFilesLock);
    for (const auto& known : MappedPeakFiles)
        if (known.first == key)
            if (std::shared_ptr<const TPeakRows::Block> block = known.second.lock())
                return TPeakRows(block,
                                 reinterpret_cast<const TPeak*>(static_cast<const uint8_t*>(block->View) + PeakHeaderSize),
                                 channels, count);
    TPeakRows rows = MappedRows(file, channels, count, false);
    if (!rows.empty()) {
        MappedPeakFiles.erase(std::remove_if(MappedPeakFiles.begin(), MappedPeakFiles.end(),
                                             [](const auto& known) { return known.second.expired(); }),
                              MappedPeakFiles.end());
        MappedPeakFiles.emplace_back(key, rows.SharedBlock());
    }
    return rows;
}

void PeakHeader(uint8_t (&header)[PeakHeaderSize], uint16_t channels, uint32_t count) {
    std::memcpy(header, &channels, 2);
    std::memcpy(header + 2, &count, 4);
}

bool TransferAt(HANDLE file, bool write, uint64_t at, void* data, size_t size) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD done = 0;
    const BOOL ok = write ? WriteFile(file, data, static_cast<DWORD>(size), &done, &where)
                          : ReadFile(file, data, static_cast<DWORD>(size), &done, &where);
    return ok && done == size;
}

}  // namespace

// Where the scan puts its entries. Long rows are gathered a few reads at a time and written into a
// scratch peak file in the temp folder, which then becomes the cache through a read-only mapping: the
// file system fills it, where filling fresh memory page by page can cost more than the whole scan.
// Short rows, and any failure of the scratch file, go straight to memory of the view's own.
class TKTR32WaveDisplay::ScanSink {
public:
    ScanSink(size_t channels, size_t count, size_t perRead)
        : FChannels(channels), FCount(count), FPerRead(perRead), FCapacity(std::max<size_t>(perRead, 65536)) {}
    ~ScanSink() {
        if (FFile != INVALID_HANDLE_VALUE) CloseHandle(FFile);
    }
    ScanSink(const ScanSink&) = delete;
    ScanSink& operator=(const ScanSink&) = delete;

    int32_t Start() {
        if (static_cast<uint64_t>(FChannels) * FCount * sizeof(TPeak) >= MappedRowsMinimum) {
            try {
                FBuffer.resize(FChannels * FCapacity);
                FFile = CreateScratch();
            } catch (const std::bad_alloc&) {
            }
        }
        return FFile != INVALID_HANDLE_VALUE ? 0 : ToMemory();
    }

    // Where the entries of the next read go, one row pointer per channel.
    TPeak* const* Next() {
        for (size_t c = 0; c < FChannels && c < 2; ++c)
            FNext[c] = FFile != INVALID_HANDLE_VALUE ? FBuffer.data() + c * FCapacity + FFill
                                                     : FFirst + c * FCount + FDone;
        return FNext;
    }

    // The read filled n entries of every row.
    int32_t Put(size_t n) {
        if (FFile == INVALID_HANDLE_VALUE) {
            FDone += n;
            return 0;
        }
        FFill += n;
        return FFill + FPerRead > FCapacity ? Flush() : 0;
    }

    int32_t Finish(TPeakRows& rows) {
        if (const int32_t code = Flush()) return code;
        if (FFile != INVALID_HANDLE_VALUE) {
            uint8_t header[PeakHeaderSize];
            PeakHeader(header, static_cast<uint16_t>(FChannels), static_cast<uint32_t>(FCount));
            if (TransferAt(FFile, true, 0, header, sizeof header)) {
                TPeakRows mapped = MappedRows(FFile, FChannels, FCount, true);
                if (!mapped.empty()) {
                    FFile = INVALID_HANDLE_VALUE;
                    rows = mapped;
                    return 0;
                }
            }
            if (const int32_t code = ToMemory()) return code;
        }
        rows = FRows;
        return 0;
    }

private:
    static HANDLE CreateScratch() {
        char folder[MAX_PATH + 1], name[MAX_PATH + 1];
        const DWORD length = GetTempPathA(sizeof folder, folder);
        if (length == 0 || length > MAX_PATH || !GetTempFileNameA(folder, "KWP", 0, name)) return INVALID_HANDLE_VALUE;
        HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE) DeleteFileA(name);
        return file;
    }

    uint64_t RowAt(size_t c) const { return PeakHeaderSize + static_cast<uint64_t>(c) * FCount * sizeof(TPeak); }

    // Writes the gathered entries; when the scratch file fails, goes on in memory with them.
    int32_t Flush() {
        if (FFile == INVALID_HANDLE_VALUE || FFill == 0) return 0;
        bool ok = true;
        for (size_t c = 0; c < FChannels && ok; ++c)
            ok = TransferAt(FFile, true, RowAt(c) + FDone * sizeof(TPeak), FBuffer.data() + c * FCapacity,
                            FFill * sizeof(TPeak));
        if (!ok) {
            if (const int32_t code = ToMemory()) return code;
            for (size_t c = 0; c < FChannels; ++c)
                std::memcpy(FFirst + c * FCount + FDone, FBuffer.data() + c * FCapacity, FFill * sizeof(TPeak));
        }
        FDone += FFill;
        FFill = 0;
        return 0;
    }

    // Goes on in memory, taking the entries written so far back from the scratch file.
    int32_t ToMemory() {
        try {
            FRows = OwnedRows(FChannels, FCount, FFirst);
        } catch (const std::bad_alloc&) {
            return wdeOutOfMemory;
        }
        bool ok = true;
        if (FFile != INVALID_HANDLE_VALUE) {
            for (size_t c = 0; c < FChannels && ok && FDone > 0; ++c)
                ok = TransferAt(FFile, false, RowAt(c), FFirst + c * FCount, FDone * sizeof(TPeak));
            CloseHandle(FFile);
            FFile = INVALID_HANDLE_VALUE;
        }
        return ok ? 0 : wdeReadNothing;
    }

    size_t FChannels;
    size_t FCount;
    size_t FPerRead;
    size_t FCapacity;
    HANDLE FFile = INVALID_HANDLE_VALUE;
    std::vector<TPeak> FBuffer;
    size_t FFill = 0;
    size_t FDone = 0;
    TPeak* FNext[2] = {nullptr, nullptr};
    TPeakRows FRows;
    TPeak* FFirst = nullptr;
};

void PeakSpanExtremes(const TPeak* p, size_t n, int& mn, int& mx) {
    mn = p[0].Min;
    mx = p[0].Max;
    size_t i = 1;
#if defined(__SSE2__)
    // Four entries a vector: minima in the even lanes, maxima in the odd ones.
    if (n >= 8) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), high = low;
        for (i = 4; i + 4 <= n; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            low = _mm_min_epi16(low, v);
            high = _mm_max_epi16(high, v);
        }
        alignas(16) int16_t lows[8], highs[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
        for (int lane = 0; lane < 8; lane += 2) {
            mn = std::min<int>(mn, lows[lane]);
            mx = std::max<int>(mx, highs[lane + 1]);
        }
    }
#endif
    for (; i < n; ++i) {
        mn = std::min<int>(mn, p[i].Min);
        mx = std::max<int>(mx, p[i].Max);
    }
}

uint32_t WaveDrawingZoom(uint32_t zoom) {
    if (zoom <= PeakFramesPerEntry) return zoom;
    uint32_t rest = zoom % PeakFramesPerEntry;
    uint64_t down = zoom - rest;
    uint64_t a = rest >= PeakFramesPerEntry / 2 ? down + PeakFramesPerEntry : down;
    return static_cast<uint32_t>(std::min<uint64_t>(a, 0xFFFFFFE0u));
}

void ScaleColumnExtremes(int& yMin, int& yMax, int32_t scale) {
    if (yMin == 0 || yMax == 0 || scale == 0) return;
    yMin -= scale;
    yMax += scale;
    if (scale < 0) {
        if (yMin > 0) yMin = 0;
        if (yMax < 0) yMax = 0;
    }
}

bool ReadLastWriteTime(const std::string& fileName, FILETIME& time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(fileName.c_str(), GetFileExInfoStandard, &data)) return false;
    time = data.ftLastWriteTime;
    return true;
}

struct TKTR32WaveDisplay::WaveInfo {
    WAVEFORMATEX format{};
    uint32_t total = 0;
    uint32_t dataOffset = 0;
};

TKTR32WaveDisplay::TKTR32WaveDisplay(TComponent* owner) : TCustomControl(owner) {
    ControlStyle = csCaptureMouse | csClickEvents;
    SetColor(clBlack);
    try {
        FWaveBitmap = std::make_unique<TBitmap>();
        FSelectionBitmap = std::make_unique<TBitmap>();
        FCaretPanel = new TPanel(this);
    } catch (...) {
        throw Exception(InsufficientResources);
    }
    FCaretPanel->SetVisible(false);
    FCaretPanel->SetParent(this);
    FCaretPanel->SetBounds(0, 0, 2, std::max(0, ClientHeight()));
    FCaretPanel->SetColor(FCaretColor);
    FCaretPanel->SetBevelInner(bvRaised);
    SendToBack();
    FCaretPanel->BringToFront();
}

TKTR32WaveDisplay::~TKTR32WaveDisplay() {
    Clear();
    FWaveBitmap.reset();
    FSelectionBitmap.reset();
    delete FCaretPanel;
    FCaretPanel = nullptr;
}

void TKTR32WaveDisplay::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.WinClassName = "TKTR32WaveDisplay";
    // A second click is another press, never a double click.
    params.ClassStyle &= ~static_cast<UINT>(CS_DBLCLKS);
    if (FCtl3D)
        params.ExStyle |= WS_EX_CLIENTEDGE;
    else
        params.Style |= WS_BORDER;
}

// ---------------------------------------------------------------------------------------------
// Properties

void TKTR32WaveDisplay::SetAxisColor(TColor v) {
    if (v == FAxisColor) return;
    FAxisColor = v;
    Invalidate();
}

void TKTR32WaveDisplay::SetBackGroundColor(TColor v) {
    if (v == FBackGroundColor) return;
    FBackGroundColor = v;
    Invalidate();
}

void TKTR32WaveDisplay::SetCaretColor(TColor v) {
    if (v == FCaretColor) return;
    FCaretColor = v;
    FCaretPanel->SetColor(v);
    Invalidate();
}

void TKTR32WaveDisplay::SetWaveFormColor(TColor v) {
    if (v == FWaveFormColor) return;
    FWaveFormColor = v;
    Invalidate();
}

void TKTR32WaveDisplay::SetNoSamplePresentText(const std::string& v) {
    if (v == FNoSamplePresentText) return;
    FNoSamplePresentText = v;
    Invalidate();
}

void TKTR32WaveDisplay::SetCaretPositionBySamples(uint32_t v) {
    if (!HasSamples()) return;
    MoveCaret(v, false, true);
}

void TKTR32WaveDisplay::SetShowCaret(bool v) {
    FCaretPanel->SetVisible(v);
    if (v == FShowCaret) return;
    FShowCaret = v;
    Invalidate();
}

void TKTR32WaveDisplay::SetZoomLevel(uint32_t v) {
    if (!HasSamples()) return;
    if (v == 0) v = 1;
    FZoomLevel = v;
    FLeftSamplePos = LeftForCaret(FCaretPositionBySamples);
    MoveCaret(FCaretPositionBySamples, false, false);
    Render(v, FLeftSamplePos);
    if (FSelectionStartPos != FSelectionEndPos) DrawSelection();
    Invalidate();
}

void TKTR32WaveDisplay::SetLeftSamplePos(uint32_t v) {
    if (v == FLeftSamplePos || !HasSamples()) return;
    ScrollTo(v);
    MoveCaret(FCaretPositionBySamples, false, false);
}

uint32_t TKTR32WaveDisplay::MaxZoomLevel() {
    if (FTotalSamples == 0 && HasFile()) {
        uint32_t total = 0;
        if (LoadSampleCount(FWaveFileName, total) == 0) FTotalSamples = total;
    }
    if (FTotalSamples == 0) return 1;
    int cw = ClientWidth();
    if (cw <= 0) return 1;
    return FTotalSamples / static_cast<uint32_t>(cw) + 1;
}

uint32_t TKTR32WaveDisplay::MaxPosition() const {
    if (!HasSamples()) return 0;
    uint64_t end = static_cast<uint64_t>(FLeftSamplePos) +
                   static_cast<uint64_t>(std::max(0, ClientWidth())) * FZoomLevel;
    return static_cast<uint32_t>(std::min<uint64_t>(FTotalSamples, end) - FTotalSamples);
}

uint32_t TKTR32WaveDisplay::PixelToSample(int x) const {
    return static_cast<uint32_t>(x) * FZoomLevel + FLeftSamplePos;
}

uint32_t TKTR32WaveDisplay::SampleToPixel(uint32_t s) {
    if (FZoomLevel == 0) FZoomLevel = 1;
    return (s - FLeftSamplePos) / FZoomLevel;
}

uint32_t TKTR32WaveDisplay::LeftForCaret(uint32_t caret) const {
    uint32_t w = static_cast<uint32_t>(std::max(0, ClientWidth())) * FZoomLevel;
    if (caret < w) return 0;
    if (static_cast<uint64_t>(caret) + w > FTotalSamples) return FTotalSamples - w;
    return caret;
}

int32_t TKTR32WaveDisplay::GetErrorDetails(std::string& ErrorText, int32_t& ErrorNumber, std::string& ErrorDetail) {
    ErrorText = FErrorDetails.ErrorText;
    ErrorNumber = FErrorDetails.ErrorNumber;
    ErrorDetail = FErrorDetails.ErrorDetail;
    return FErrorDetails.ErrorCode;
}

// ---------------------------------------------------------------------------------------------
// Reading the wave file

// Opens the file, finds RIFF/WAVE and "fmt ", checks the format and (unless formatOnly) finds "data".
// Nothing of the view changes here: callers commit the format only when the whole read succeeded.
int32_t TKTR32WaveDisplay::ReadWaveHeader(const std::string& fileName, bool formatOnly, WaveInfo& info,
                                          HMMIO* keepOpen) {
    std::vector<char> name(fileName.begin(), fileName.end());
    name.push_back('\0');
    // The editor holds read handles on its files as locks, so share everything.
    HMMIO h = fileName.empty() ? nullptr : mmioOpenA(name.data(), nullptr, MMIO_READ | MMIO_DENYNONE);
    if (!h) return wdeCannotOpen;
    auto fail = [&](int32_t code) {
        mmioClose(h, 0);
        return code;
    };
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return fail(wdeNoRiffWave);
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail(wdeNoFmt);
    // The fields read lie in the first 16 bytes: a shorter chunk would be read past its end.
    if (fmt.cksize < 16) return fail(wdeFmtUnreadable);
    std::vector<char> chunk(16);
    if (mmioRead(h, chunk.data(), 16) != 16) return fail(wdeFmtUnreadable);
    // The rest of the declared size must be there too; it is read in bounded pieces, whatever a
    // damaged size claims, and not kept.
    std::vector<char> rest;
    for (DWORD left = fmt.cksize - 16; left > 0;) {
        if (rest.empty()) rest.resize(std::min<DWORD>(left, WaveReadBlockSize));
        const LONG piece = static_cast<LONG>(std::min<DWORD>(left, static_cast<DWORD>(rest.size())));
        if (mmioRead(h, rest.data(), piece) != piece) return fail(wdeFmtUnreadable);
        left -= static_cast<DWORD>(piece);
    }
    WAVEFORMATEX& f = info.format;
    f = WAVEFORMATEX{};
    f.nChannels = ReadU16(chunk, 2);
    f.nSamplesPerSec = ReadU32(chunk, 4);
    f.nAvgBytesPerSec = ReadU32(chunk, 8);
    f.nBlockAlign = ReadU16(chunk, 12);
    f.wBitsPerSample = ReadU16(chunk, 14);
    if ((f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || (f.nChannels != 1 && f.nChannels != 2))
        return fail(wdeUnsupportedFormat);
    // Frames are counted and stepped by the block align: it must be one sample of every channel.
    if (f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8)) return fail(wdeUnsupportedFormat);
    if (formatOnly) return fail(0);
    mmioAscend(h, &fmt, 0);
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail(wdeNoData);
    info.total = data.cksize / f.nBlockAlign;
    info.dataOffset = data.dwDataOffset;
    if (keepOpen)
        *keepOpen = h;
    else
        mmioClose(h, 0);
    return 0;
}

int32_t TKTR32WaveDisplay::CheckWaveFormat(const std::string& FileName) {
    WaveInfo info;
    int32_t code = ReadWaveHeader(FileName, true, info, nullptr);
    StoreError(code);
    return code;
}

int32_t TKTR32WaveDisplay::LoadSampleCount(const std::string& FileName, uint32_t& Total) {
    WaveInfo info;
    int32_t code = ReadWaveHeader(FileName, false, info, nullptr);
    if (code == 0) {
        FWaveFormat.nChannels = info.format.nChannels;
        FWaveFormat.nSamplesPerSec = info.format.nSamplesPerSec;
        FWaveFormat.nAvgBytesPerSec = info.format.nAvgBytesPerSec;
        FWaveFormat.nBlockAlign = info.format.nBlockAlign;
        FWaveFormat.wBitsPerSample = info.format.wBitsPerSample;
        Total = info.total;
    }
    StoreError(code);
    return code;
}

int32_t TKTR32WaveDisplay::OpenWaveData(HMMIO& file, uint32_t& dataOffset) {
    WaveInfo info;
    file = nullptr;
    int32_t code = ReadWaveHeader(FWaveFileName, false, info, &file);
    if (code != 0) return code;
    FWaveFormat.nChannels = info.format.nChannels;
    FWaveFormat.nSamplesPerSec = info.format.nSamplesPerSec;
    FWaveFormat.nAvgBytesPerSec = info.format.nAvgBytesPerSec;
    FWaveFormat.nBlockAlign = info.format.nBlockAlign;
    FWaveFormat.wBitsPerSample = info.format.wBitsPerSample;
    FTotalSamples = info.total;
    dataOffset = info.dataOffset;
    return 0;
}

int32_t TKTR32WaveDisplay::LoadWaveFile(const std::string& FileName) {
    if (FileName.empty()) return 0;
    if (!BitmapsMatchClient()) {
        ResizeBitmapsToClient();
        if (DrawBackground() != 0) {
            StoreError(wdeDrawingFailed);
            return wdeDrawingFailed;
        }
    }
    FCaretPanel->SetHeight(std::max(0, ClientHeight()));
    int32_t code = CheckWaveFormat(FileName);
    uint32_t total = 0;
    if (code == 0) code = LoadSampleCount(FileName, total);
    if (code != 0) return code;
    FTotalSamples = total;
    // The old file's rows must never be drawn for this one: the caller loads or builds the cache next.
    FPeaks.clear();
    FZoomLevel = 32;
    FLeftSamplePos = 0;
    FCaretPanel->SetLeft(0);
    if (FShowCaret) FCaretPanel->Show();
    FCaretPositionBySamples = 0;
    FSelectionStartPos = 0;
    FSelectionEndPos = 0;
    FWaveFileName = FileName;
    FScanState = scsLoaded;
    StoreError(0);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Peak cache

int32_t TKTR32WaveDisplay::BuildPeakCache(std::atomic<int32_t>& Progress) {
    FScanState = scsScanning;
    if (!HasFile() || ClientWidth() <= 0 || ClientHeight() <= 0) return 0;
    HMMIO file = nullptr;
    uint32_t dataOffset = 0;
    int32_t code = OpenWaveData(file, dataOffset);
    if (code == 0 && FTotalSamples == 0) {
        mmioClose(file, 0);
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
        std::vector<uint8_t> buffer;
        const size_t entries = (static_cast<size_t>(FTotalSamples) + PeakFramesPerEntry - 1) / PeakFramesPerEntry;
        const uint32_t frameBytes = FWaveFormat.nChannels * (FWaveFormat.wBitsPerSample / 8u);
        ScanSink sink(FWaveFormat.nChannels, entries, ScanReadSize / frameBytes / PeakFramesPerEntry + 1);
        try {
            buffer.assign(ScanReadSize, 0);
        } catch (const std::bad_alloc&) {
            code = wdeOutOfMemory;
        }
        if (code == 0) code = sink.Start();
        if (code == 0) {
            Progress = 0;
            mmioSeek(file, static_cast<LONG>(dataOffset), SEEK_SET);
            code = ScanFrames(file, buffer, sink, Progress);
            if (code == 0 && FScanState.load() != scsScanning) code = wdeScanAborted;
            if (code == 0) code = sink.Finish(rows);
        }
        mmioClose(file, 0);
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
int32_t TKTR32WaveDisplay::ScanFrames(HMMIO file, std::vector<uint8_t>& buffer, ScanSink& sink,
                                      std::atomic<int32_t>& progress) {
    const uint32_t channels = FWaveFormat.nChannels;
    const uint32_t bytesPerSample = FWaveFormat.wBitsPerSample / 8u;
    const uint32_t F = bytesPerSample * channels;
    const uint64_t D = static_cast<uint64_t>(F) * FTotalSamples;
    const PeakRun run = PeakRunFor(channels, bytesPerSample);
    uint8_t* b = buffer.data();
    uint64_t pos = 0;
    bool pastEnd = false;
    while (pos < D) {
        if (FScanState.load(std::memory_order_relaxed) != scsScanning) return wdeScanAborted;
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(ScanReadSize, D - pos));
        const LONG got = pastEnd ? 0 : mmioRead(file, reinterpret_cast<HPSTR>(b), static_cast<LONG>(want));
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
        if (const int32_t code = sink.Put(made)) return code;
        pos += want;
        progress.store(RoundEven(99.0 * static_cast<double>(pos) / static_cast<double>(D)), std::memory_order_relaxed);
    }
    return 0;
}

void TKTR32WaveDisplay::AbortScan() { FScanState = scsAbortRequested; }

int32_t TKTR32WaveDisplay::SavePeakFile(const std::string& FileName) {
    if (!HasFile()) return wdeNoWaveLoaded;
    if (FileName.empty()) return wdeEmptyPeakName;
    // Written under a temporary name beside it, then put in its place: a view may be reading the old
    // file through a mapping, which keeps it from being overwritten, and a failed write leaves no half file.
    const size_t slash = FileName.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".") : FileName.substr(0, slash + 1);
    char temp[MAX_PATH + 1];
    if (!GetTempFileNameA(folder.c_str(), "KWP", 0, temp)) return wdePeakCreateFailed;
    int32_t code = 0;
    {
        FileHandle f(CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!f.Valid()) {
            code = wdePeakCreateFailed;
        } else {
            const uint16_t channels = FWaveFormat.nChannels;
            const uint32_t n = FPeaks.empty() ? 0 : static_cast<uint32_t>(FPeaks[0].size());
            const HANDLE scratch = FPeaks.size() == channels ? FPeaks.ScratchFile() : INVALID_HANDLE_VALUE;
            bool ok = true;
            if (scratch != INVALID_HANDLE_VALUE) {
                // Rows that a scan left in its scratch file are that file already: it is copied through
                // a small buffer, where writing from its mapping would touch every page of it.
                const uint64_t size = PeakHeaderSize + static_cast<uint64_t>(channels) * n * sizeof(TPeak);
                std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, 1u << 20)));
                for (uint64_t at = 0; at < size && ok; at += buffer.size()) {
                    const size_t k = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at));
                    ok = TransferAt(scratch, false, at, buffer.data(), k) && f.Write(buffer.data(), static_cast<DWORD>(k));
                }
            } else {
                uint8_t header[PeakHeaderSize];
                PeakHeader(header, channels, n);
                ok = f.Write(header, sizeof header);
                // A channel the cache lacks is written as silence, so the file keeps its shape.
                const std::vector<TPeak> zeros(std::min<size_t>(n, 65536), TPeak{0, 0});
                for (uint16_t c = 0; c < channels && ok; ++c) {
                    if (c < FPeaks.size()) {
                        ok = f.Write(FPeaks[c].data(), n * static_cast<DWORD>(sizeof(TPeak)));
                        continue;
                    }
                    for (size_t done = 0; done < n && ok; done += zeros.size()) {
                        const size_t k = std::min(zeros.size(), n - done);
                        ok = f.Write(zeros.data(), static_cast<DWORD>(k * sizeof(TPeak)));
                    }
                }
            }
            if (!f.Close() || !ok) code = wdePeakWriteFailed;
        }
    }
    if (code == 0 && !ReplaceWithFile(temp, FileName, folder)) code = wdePeakCreateFailed;
    if (code != 0) DeleteFileA(temp);
    return code;
}

int32_t TKTR32WaveDisplay::LoadPeakFile(const std::string& FileName) {
    if (!HasFile()) return wdeNoWaveLoaded;
    if (FileName.empty()) return wdeEmptyPeakName;
    // Times come from the directory entry: opening the wave would collide with the editor's lock handles.
    // A time that cannot be read leaves nothing to compare, so the peak file counts as stale.
    FILETIME waveTime, peakTime;
    if (!ReadLastWriteTime(FWaveFileName, waveTime) || !ReadLastWriteTime(FileName, peakTime)) return wdePeakStale;
    if (CompareFileTime(&waveTime, &peakTime) == 1) return wdePeakStale;
    const uint32_t n = static_cast<uint32_t>((static_cast<uint64_t>(FTotalSamples) + PeakFramesPerEntry - 1) /
                                             PeakFramesPerEntry);
    if (n == 0) {
        DrawBackground();
        Invalidate();
        return wdeNoPeaks;
    }
    int32_t code = 0;
    TPeakRows rows;
    {
        FileHandle f(CreateFileA(FileName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
        if (!f.Valid()) {
            code = wdePeakOpenFailed;
        } else {
            uint8_t header[PeakHeaderSize];
            uint16_t channels = 0;
            uint32_t count = 0;
            if (!f.Read(header, sizeof header)) {
                code = wdePeakReadFailed;
            } else {
                std::memcpy(&channels, header, 2);
                std::memcpy(&count, header + 2, 4);
                // A file of another entry count or channel count belongs to another wave.
                if (count != n || channels != FWaveFormat.nChannels) code = wdePeakStale;
            }
            const uint64_t bytes = static_cast<uint64_t>(channels) * n * sizeof(TPeak);
            LARGE_INTEGER size{};
            if (code == 0 && (!GetFileSizeEx(f.Get(), &size) || static_cast<uint64_t>(size.QuadPart) < PeakHeaderSize + bytes))
                code = wdePeakReadFailed;
            if (code == 0 && bytes >= MappedRowsMinimum) rows = SharedMappedRows(f.Get(), channels, n);
            if (code == 0 && rows.empty()) {
                try {
                    TPeak* first = nullptr;
                    rows = OwnedRows(channels, n, first);
                    if (!f.Read(first, static_cast<DWORD>(bytes))) code = wdePeakReadFailed;
                } catch (const std::bad_alloc&) {
                    code = wdeOutOfMemory;
                }
            }
        }
    }
    if (code != 0) {
        FPeaks.clear();
    } else {
        FPeaks = rows;
    }
    StoreError(code);
    return code;
}

int32_t TKTR32WaveDisplay::RemoveSamplesFromPeaks(uint32_t A, uint32_t B) {
    StoreError(0);
    if (A > B) std::swap(A, B);
    // Bounds past the end would make the new total wrap.
    B = std::min(B, FTotalSamples);
    A = std::min(A, B);
    FTotalSamples -= B - A;
    if (FTotalSamples == 0) {
        FPeaks.clear();
        FZoomLevel = 1;
        FCaretPositionBySamples = 0;
        FLeftSamplePos = 0;
        FRightSamplePos = 0;
        FSelectionStartPos = 0;
        FSelectionEndPos = 0;
        return 0;
    }
    const size_t n = (static_cast<size_t>(FTotalSamples) + PeakFramesPerEntry - 1) / PeakFramesPerEntry;
    const size_t oldCount = FPeaks.empty() ? 0 : FPeaks[0].size();
    try {
        TPeak* first = nullptr;
        TPeakRows rows = OwnedRows(FWaveFormat.nChannels, n, first);
        for (size_t c = 0; c < rows.size() && c < FPeaks.size(); ++c) {
            const TPeakRow old = FPeaks[c];
            TPeak* row = first + c * n;
            size_t filled = 0;
            for (size_t k = 0; k < oldCount && filled < n; ++k) {
                uint64_t start = static_cast<uint64_t>(k) * PeakFramesPerEntry;
                if (start >= A && start + PeakFramesPerEntry <= B) continue;
                row[filled++] = old[k];
            }
        }
        FPeaks = rows;
    } catch (const std::bad_alloc&) {
        StoreError(wdeOutOfMemory);
        return wdeOutOfMemory;
    }
    return 0;
}

void TKTR32WaveDisplay::Clear() {
    FCaretPanel->Hide();
    FZoomLevel = 1;
    FLeftSamplePos = 0;
    FRightSamplePos = 0;
    FCaretPositionBySamples = 0;
    FTotalSamples = 0;
    FSelectionStartPos = 0;
    FSelectionEndPos = 0;
    FWaveFileName.clear();
    FPeaks.clear();
    FWaveFormat = WAVEFORMATEX{};
    FKeySelecting = false;
    FSelectionDone = false;
    FMouseSelecting = false;
    FScanState = scsCleared;
    StoreError(0);
    ::SetFocus(nullptr);
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Rendering

bool TKTR32WaveDisplay::BitmapsMatchClient() const {
    int cw = std::max(0, ClientWidth()), ch = std::max(0, ClientHeight());
    return FWaveBitmap->Width() == cw && FWaveBitmap->Height() == ch && FSelectionBitmap->Width() == cw &&
           FSelectionBitmap->Height() == ch;
}

void TKTR32WaveDisplay::ResizeBitmapsToClient() {
    int cw = std::max(0, ClientWidth()), ch = std::max(0, ClientHeight());
    FWaveBitmap->SetSize(cw, ch);
    FSelectionBitmap->SetSize(cw, ch);
}

int32_t TKTR32WaveDisplay::DrawBackground() {
    try {
        if (!BitmapsMatchClient()) ResizeBitmapsToClient();
        TCanvas& c = FWaveBitmap->Canvas();
        c.Brush().SetStyle(bsSolid);
        c.Brush().SetColor(FBackGroundColor);
        c.FillRect(RECT{0, 0, FWaveBitmap->Width(), FWaveBitmap->Height()});
        if (!FHideWaveForm) {
            c.Font().SetSize(8);
            c.Font().SetColor(FWaveFormColor);
            c.TextOut(5, 5, FNoSamplePresentText);
        }
    } catch (...) {
        return wdeDrawingFailed;
    }
    return 0;
}

void TKTR32WaveDisplay::DrawCentreLines(TBitmap& bitmap) {
    const int channels = std::max<int>(1, FWaveFormat.nChannels);
    const int h = std::max(0, ClientHeight()) / channels;
    const int cw = std::max(0, ClientWidth());
    TCanvas& c = bitmap.Canvas();
    c.Pen().SetColor(FAxisColor);
    for (int ch = 1; ch <= channels; ++ch) {
        int y = h * (ch - 1) + h / 2;
        c.MoveTo(0, y);
        c.LineTo(cw, y);
    }
}

int32_t TKTR32WaveDisplay::Render(uint32_t Zoom, uint32_t Left) {
    const int cw = ClientWidth(), ch = ClientHeight();
    if (!HasFile() || cw <= 0 || ch <= 0 || FScanState.load() == scsScanning) return 0;
    if (!HasSamples()) {
        FCaretPanel->Hide();
        Invalidate();
        return 0;
    }
    if (FPeaks.empty() || FPeaks[0].empty()) return wdeNoPeaks;
    if (Zoom == 0) Zoom = 1;
    const uint32_t c = std::min(Zoom, MaxZoomLevel());
    const uint32_t a = WaveDrawingZoom(c);
    const uint32_t d = static_cast<uint32_t>(std::min<uint64_t>(FTotalSamples, static_cast<uint64_t>(cw) * c));
    if (Left > FTotalSamples || static_cast<uint64_t>(Left) + d > FTotalSamples) Left = FTotalSamples - d;
    int32_t code = c >= PeakFramesPerEntry ? DrawFromPeaks(c, a, Left) : DrawFromSamples(c, Left);
    if (code != 0) {
        FPoints.clear();
        StoreError(code);
        return code;
    }
    try {
        const int w = static_cast<int>(static_cast<uint64_t>(cw) * c / a);
        // The back bitmaps keep the client's size from render to render; a drawing of another width
        // is made on one scratch bitmap, kept as well, and stretched onto them.
        FWaveBitmap->SetSize(cw, ch);
        FSelectionBitmap->SetSize(cw, ch);
        if (w != cw) {
            if (!FWideBitmap) FWideBitmap = std::make_unique<TBitmap>();
            FWideBitmap->SetSize(w, ch);
        }
        FCaretPanel->SetHeight(ch);
        auto draw = [&](TBitmap& bitmap, TColor back, TColor pen) {
            TBitmap& target = w != cw ? *FWideBitmap : bitmap;
            TCanvas& cv = target.Canvas();
            cv.Brush().SetStyle(bsSolid);
            cv.Brush().SetColor(back);
            cv.FillRect(RECT{0, 0, w, ch});
            cv.Pen().SetColor(pen);
            for (const auto& points : FPoints)
                if (!points.empty()) cv.Polyline(points);
            if (w != cw) bitmap.Canvas().StretchDraw(RECT{0, 0, cw, ch}, *FWideBitmap);
        };
        draw(*FWaveBitmap, FBackGroundColor, FWaveFormColor);
        draw(*FSelectionBitmap, FSelectionBackGroundColor, FSelectionWaveFormColor);
        DrawCentreLines(*FWaveBitmap);
        DrawCentreLines(*FSelectionBitmap);
    } catch (...) {
        FPoints.clear();
        StoreError(wdeDrawingFailed);
        return wdeDrawingFailed;
    }
    FPoints.clear();
    WithControlCanvas([this](TCanvas& canvas) { PaintView(canvas); });
    RefreshCaret();
    StoreError(0);
    return 0;
}

int32_t TKTR32WaveDisplay::DrawFromPeaks(uint32_t c, uint32_t a, uint32_t left) {
    FLeftSamplePos = left;
    FZoomLevel = c;
    const int cw = ClientWidth(), chh = ClientHeight();
    const uint32_t w = static_cast<uint32_t>(static_cast<uint64_t>(cw) * c / a);
    const int channels = std::max<int>(1, FWaveFormat.nChannels);
    const int h = chh / channels;
    const int half = h / 2;
    const bool eightBit = FWaveFormat.wBitsPerSample == 8;
    const double S = eightBit ? 128.0 : 32767.0;
    const uint32_t perColumn = a / PeakFramesPerEntry;
    try {
        FPoints.assign(static_cast<size_t>(channels), std::vector<POINT>(2 * static_cast<size_t>(w)));
    } catch (const std::bad_alloc&) {
        return wdeOutOfMemory;
    }
    for (int ch = 0; ch < channels; ++ch) {
        const int centre = h * ch + h / 2;
        std::vector<POINT>& pts = FPoints[static_cast<size_t>(ch)];
        const TPeakRow row = static_cast<size_t>(ch) < FPeaks.size() ? FPeaks[static_cast<size_t>(ch)] : TPeakRow();
        const size_t count = row.size();
        uint32_t x = 0;
        size_t k = left / PeakFramesPerEntry;
        while (k < count && x < w) {
            const size_t end = std::min<size_t>(count, k + perColumn);
            int mn = 0, mx = 0;
            PeakSpanExtremes(row.data() + k, end - k, mn, mx);
            k = end;
            if (eightBit) {
                mn -= 128;
                mx -= 128;
            }
            int yMin = RoundEven(half * mn / S), yMax = RoundEven(half * mx / S);
            ScaleColumnExtremes(yMin, yMax, FScaleVertical);
            pts[2 * x] = POINT{static_cast<LONG>(x), centre - yMin};
            pts[2 * x + 1] = POINT{static_cast<LONG>(x), centre - yMax};
            ++x;
        }
        for (; x < w; ++x) {
            pts[2 * x] = POINT{static_cast<LONG>(x), centre};
            pts[2 * x + 1] = POINT{static_cast<LONG>(x), centre};
        }
    }
    FRightSamplePos = static_cast<uint32_t>(std::min<uint64_t>(
        FTotalSamples, static_cast<uint64_t>(FLeftSamplePos) + static_cast<uint64_t>(cw) * FZoomLevel));
    return 0;
}

int32_t TKTR32WaveDisplay::DrawFromSamples(uint32_t c, uint32_t left) {
    HMMIO file = nullptr;
    uint32_t dataOffset = 0;
    int32_t code = OpenWaveData(file, dataOffset);
    if (code != 0) return code;
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(WaveReadBlockSize, 0);
    } catch (const std::bad_alloc&) {
        mmioClose(file, 0);
        return wdeOutOfMemory;
    }
    FLeftSamplePos = left;
    FZoomLevel = c == 0 ? 1 : c;
    const int cw = ClientWidth(), chh = ClientHeight();
    const int channels = std::max<int>(1, FWaveFormat.nChannels);
    const int h = chh / channels;
    const int half = h / 2;
    const bool eightBit = FWaveFormat.wBitsPerSample == 8;
    const double S = eightBit ? 128.0 : 32767.0;
    const uint32_t align = FWaveFormat.nBlockAlign;
    const uint32_t bytesPerSample = FWaveFormat.wBitsPerSample / 8;
    try {
        FPoints.assign(static_cast<size_t>(channels), std::vector<POINT>(2 * static_cast<size_t>(cw)));
    } catch (const std::bad_alloc&) {
        mmioClose(file, 0);
        return wdeOutOfMemory;
    }
    uint8_t* b = buffer.data();
    auto sample = [&](uint32_t p) -> int {
        return eightBit ? b[p] - 128 : static_cast<int16_t>(static_cast<uint16_t>(b[p] | b[p + 1] << 8));
    };
    for (int ch = 0; ch < channels && code == 0; ++ch) {
        const int centre = h * ch + h / 2;
        std::vector<POINT>& pts = FPoints[static_cast<size_t>(ch)];
        for (size_t i = 0; i < pts.size(); ++i) pts[i] = POINT{static_cast<LONG>(i / 2), centre};
        mmioSeek(file, static_cast<LONG>(dataOffset + static_cast<uint64_t>(left) * align + ch * bytesPerSample),
                 SEEK_SET);
        std::memset(b, 0, WaveReadBlockSize);
        if (mmioRead(file, reinterpret_cast<HPSTR>(b), WaveReadBlockSize) <= 0) {
            code = wdeReadNothing;
            break;
        }
        uint32_t p = 0;
        uint64_t remaining = FTotalSamples - left;
        for (int x = 0; x < cw && remaining > 0 && code == 0; ++x) {
            int mn = sample(p), mx = mn;
            for (uint32_t f = 0; f < FZoomLevel && remaining > 0; ++f) {
                int s = sample(p);
                mn = std::min(mn, s);
                mx = std::max(mx, s);
                --remaining;
                p += align;
                if (p >= WaveReadBlockSize && remaining > 0) {
                    std::memset(b, 0, WaveReadBlockSize);
                    if (mmioRead(file, reinterpret_cast<HPSTR>(b), WaveReadBlockSize) <= 0) {
                        code = wdeReadNothing;
                        break;
                    }
                    p = 0;
                }
            }
            int yMax = RoundEven(half * mx / S), yMin = RoundEven(half * mn / S);
            ScaleColumnExtremes(yMin, yMax, FScaleVertical);
            pts[2 * x] = POINT{x, centre - yMax};
            pts[2 * x + 1] = POINT{x, centre - yMin};
        }
    }
    mmioClose(file, 0);
    if (code != 0) return code;
    FRightSamplePos = static_cast<uint32_t>(std::min<uint64_t>(
        FTotalSamples, static_cast<uint64_t>(FLeftSamplePos) + static_cast<uint64_t>(cw) * FZoomLevel));
    return 0;
}

void TKTR32WaveDisplay::ScrollTo(uint32_t left) {
    FLeftSamplePos = left;
    Render(FZoomLevel, left);
    if (FSelectionStartPos != FSelectionEndPos) DrawSelection();
    Invalidate();
}

void TKTR32WaveDisplay::ZoomToSelection() {
    if (!HasSamples() || FSelectionStartPos == FSelectionEndPos) return;
    const uint32_t lo = std::min(FSelectionStartPos, FSelectionEndPos);
    const uint32_t hi = std::max(FSelectionStartPos, FSelectionEndPos);
    const int cw = std::max(1, ClientWidth());
    FLeftSamplePos = lo;
    FZoomLevel = (hi - lo) / static_cast<uint32_t>(cw) + 1;
    MoveCaret(FCaretPositionBySamples, false, false);
    Render(FZoomLevel, FLeftSamplePos);
    DrawSelection();
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Painting

void TKTR32WaveDisplay::WithControlCanvas(const std::function<void(TCanvas&)>& draw) {
    if (FPaintCanvas) {
        draw(*FPaintCanvas);
        return;
    }
    if (!HandleAllocated()) return;
    HWND h = Handle();
    HDC dc = GetDC(h);
    if (!dc) return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    try {
        draw(canvas);
    } catch (...) {
        canvas.SetHandle(nullptr);
        ReleaseDC(h, dc);
        throw;
    }
    canvas.SetHandle(nullptr);
    ReleaseDC(h, dc);
}

void TKTR32WaveDisplay::PaintTo(HDC dc) {
    TCanvas canvas;
    canvas.SetHandle(dc);
    PaintView(canvas);
    canvas.SetHandle(nullptr);
}

void TKTR32WaveDisplay::Paint() {
    if (TCanvas* canvas = Canvas()) PaintView(*canvas);
}

void TKTR32WaveDisplay::PaintView(TCanvas& canvas) {
    TCanvas* saved = FPaintCanvas;
    FPaintCanvas = &canvas;
    struct Restore {
        TCanvas*& slot;
        TCanvas* value;
        ~Restore() { slot = value; }
    } restore{FPaintCanvas, saved};

    const int cw = ClientWidth(), ch = ClientHeight();
    if (cw <= 0 || ch <= 0) return;
    const RECT client{0, 0, cw, ch};
    auto stretch = [&]() {
        try {
            canvas.StretchDraw(client, *FWaveBitmap);
        } catch (...) {
            StoreError(wdeDrawingFailed);
        }
    };
    if (!HasFile() || !HasSamples()) {
        DrawBackground();
        stretch();
        StoreError(0);
        return;
    }
    if (FHideWaveForm) {
        DrawBackground();
        try {
            DrawCentreLines(*FWaveBitmap);
            DrawCentreLines(*FSelectionBitmap);
        } catch (...) {
        }
        FPoints.clear();
        stretch();
        StoreError(0);
        return;
    }
    if (!BitmapsMatchClient()) {
        ResizeBitmapsToClient();
        // Successive size changes alternately add and take one from the zoom that keeps the view.
        const uint32_t q = (FRightSamplePos - FLeftSamplePos) / static_cast<uint32_t>(cw);
        const uint32_t zoom = FResizeCount % 2 == 0 ? q + 1 : q - 1;
        ++FResizeCount;
        SetZoomLevel(zoom);
        if (FErrorDetails.ErrorCode != 0) return;
    }
    if (ch != FCaretPanel->Height() && Visible()) {
        FCaretPanel->SetHeight(ch);
        MoveCaret(FCaretPositionBySamples, false, true);
    }
    if (FSelectionStartPos == FSelectionEndPos) {
        try {
            canvas.StretchDraw(client, *FWaveBitmap);
        } catch (...) {
            StoreError(wdeDrawingFailed);
            return;
        }
    } else {
        DrawSelectionOn(canvas);
    }
    StoreError(0);
}

void TKTR32WaveDisplay::StretchWaveBitmap() {
    WithControlCanvas([this](TCanvas& canvas) {
        try {
            canvas.StretchDraw(RECT{0, 0, std::max(0, ClientWidth()), std::max(0, ClientHeight())}, *FWaveBitmap);
        } catch (...) {
            StoreError(wdeDrawingFailed);
        }
    });
}

void TKTR32WaveDisplay::DrawSelection() {
    WithControlCanvas([this](TCanvas& canvas) { DrawSelectionOn(canvas); });
}

void TKTR32WaveDisplay::DrawSelectionOn(TCanvas& canvas) {
    const uint32_t lo = std::min(FSelectionStartPos, FSelectionEndPos);
    const uint32_t hi = std::max(FSelectionStartPos, FSelectionEndPos);
    const int cw = std::max(0, ClientWidth()), ch = std::max(0, ClientHeight());
    try {
        if (lo != hi && FRightSamplePos >= lo && hi >= FLeftSamplePos && FEnableSelection) {
            const int bw = FWaveBitmap->Width(), bh = FWaveBitmap->Height();
            const int x1 = static_cast<int>(std::min<uint32_t>(SampleToPixel(std::max(lo, FLeftSamplePos)),
                                                               static_cast<uint32_t>(bw)));
            const int x2 = std::max(x1, static_cast<int>(std::min<uint32_t>(
                                            SampleToPixel(std::min(FRightSamplePos, hi)), static_cast<uint32_t>(cw))));
            if (x1 > 0) canvas.CopyRect(RECT{0, 0, x1, bh}, FWaveBitmap->Canvas(), RECT{0, 0, x1, bh});
            if (x2 > x1) canvas.CopyRect(RECT{x1, 0, x2, bh}, FSelectionBitmap->Canvas(), RECT{x1, 0, x2, bh});
            if (bw > x2) canvas.CopyRect(RECT{x2, 0, bw, bh}, FWaveBitmap->Canvas(), RECT{x2, 0, bw, bh});
        } else {
            canvas.StretchDraw(RECT{0, 0, cw, ch}, *FWaveBitmap);
        }
    } catch (...) {
        StoreError(wdeDrawingFailed);
    }
}

// ---------------------------------------------------------------------------------------------
// Caret and selection

void TKTR32WaveDisplay::RefreshCaret() {
    if (FCaretPanel->HandleAllocated()) FCaretPanel->Repaint();
}

void TKTR32WaveDisplay::RaiseSelection(uint32_t a, uint32_t b) {
    if (OnSelection) OnSelection(this, a, b);
}

void TKTR32WaveDisplay::RaiseCaretChange() {
    if (OnCaretPositionChange) OnCaretPositionChange(this);
}

void TKTR32WaveDisplay::MoveCaret(uint32_t s, bool notify, bool scroll) {
    if (!HasSamples()) {
        FCaretPanel->SetLeft(0);
        RaiseCaretChange();
        return;
    }
    s = std::min(s, FTotalSamples);
    FCaretPositionBySamples = s;
    if (FShowCaret && !FCaretPanel->Visible()) FCaretPanel->Show();
    bool place = true;
    if (s < FLeftSamplePos || s > FRightSamplePos) {
        if (scroll) {
            ScrollTo(LeftForCaret(FCaretPositionBySamples));
        } else {
            FCaretPanel->Hide();
            place = false;
        }
    }
    if (place) {
        const uint32_t cw = static_cast<uint32_t>(std::max(0, ClientWidth()));
        FCaretPanel->SetLeft(static_cast<int>(std::min(SampleToPixel(s), cw)));
        RefreshCaret();
    }
    if (notify) RaiseCaretChange();
}

void TKTR32WaveDisplay::SetSelection(uint32_t StartPos, uint32_t EndPos) {
    if (StartPos == FSelectionStartPos && EndPos == FSelectionEndPos) return;
    if (!HasSamples()) return;
    FSelectionStartPos = std::min(StartPos, FTotalSamples);
    FSelectionEndPos = std::min(EndPos, FTotalSamples);
    DrawSelection();
    if (FSelectionStartPos != FSelectionEndPos) FSelectionDone = true;
    MoveCaret(FSelectionEndPos, true, false);
}

void TKTR32WaveDisplay::SelectAll() {
    if (!HasFile()) return;
    if (!HasSamples()) {
        FSelectionStartPos = 0;
        FSelectionEndPos = 0;
        RaiseSelection(0, 0);
        return;
    }
    if (FSelectionStartPos == 0 && FSelectionEndPos == FTotalSamples && FSelectionDone) return;
    FSelectionStartPos = 0;
    FSelectionEndPos = FTotalSamples;
    DrawSelection();
    FSelectionDone = true;
    MoveCaret(FTotalSamples, true, false);
    RaiseSelection(0, FTotalSamples);
}

void TKTR32WaveDisplay::ClearSelection() {
    if (!HasFile()) return;
    FKeySelecting = false;
    FSelectionDone = false;
    FSelectionStartPos = 0;
    FSelectionEndPos = 0;
    if (HasSamples()) {
        DrawSelection();
        MoveCaret(FCaretPositionBySamples, true, false);
    }
    RaiseSelection(0, 0);
}

// ---------------------------------------------------------------------------------------------
// Input

void TKTR32WaveDisplay::WndProc(TMessage& message) {
    switch (message.Msg) {
    case CN_KEYDOWN: {
        TCustomControl::WndProc(message);
        if (FEnableKeyboardSupport && HasFile()) HandleKeyDown(static_cast<WORD>(message.WParam));
        return;
    }
    case WM_KEYUP:
        // The layer sends no CN_KEYUP; the plain key-up message stands in for it.
        TCustomControl::WndProc(message);
        if (FEnableKeyboardSupport && HasFile()) HandleKeyUp(static_cast<WORD>(message.WParam));
        return;
    case WM_GETDLGCODE:
        // Arrows, Home and End belong to the view rather than to focus movement.
        TCustomControl::WndProc(message);
        if (FEnableKeyboardSupport) message.Result |= DLGC_WANTARROWS;
        return;
    case WM_SIZE:
        TCustomControl::WndProc(message);
        Repaint();
        return;
    default:
        TCustomControl::WndProc(message);
        return;
    }
}

void TKTR32WaveDisplay::HandleKeyDown(WORD key) {
    if (!IsNavigationKey(key)) return;
    const TShiftState shift = KeyboardShiftState();
    if (!FKeySelecting && !FSelectionDone) {
        FSelectionStartPos = FCaretPositionBySamples;
        FSelectionEndPos = FCaretPositionBySamples;
    }
    if (shift & ssShift)
        FKeySelecting = true;
    else if (!FMouseSelecting)
        FKeySelecting = false;
    const uint32_t from = FKeySelecting ? FSelectionEndPos : FCaretPositionBySamples;
    const uint64_t step = (shift & ssCtrl) ? 10ull * FZoomLevel : FZoomLevel;
    uint32_t target = 0;
    switch (key) {
    case VK_END: target = FTotalSamples; break;
    case VK_HOME: target = 0; break;
    case VK_LEFT: target = from > step ? static_cast<uint32_t>(from - step) : 0; break;
    default: target = static_cast<uint32_t>(std::min<uint64_t>(FTotalSamples, from + step)); break;
    }
    if (FKeySelecting) {
        MoveCaret(target, true, true);
        FSelectionEndPos = target;
        DrawSelection();
        RaiseSelection(FSelectionStartPos, FSelectionEndPos);
    } else {
        MoveCaret(target, true, true);
        if (FSelectionStartPos != 0 || FSelectionEndPos != 0) {
            FSelectionStartPos = 0;
            FSelectionEndPos = 0;
            StretchWaveBitmap();
            RaiseSelection(0, 0);
            FSelectionDone = false;
        }
    }
    RefreshCaret();
    StoreError(0);
}

void TKTR32WaveDisplay::HandleKeyUp(WORD key) {
    if (!IsNavigationKey(key)) return;
    if (!FMouseSelecting && FKeySelecting) {
        FSelectionDone = true;
        MoveCaret(FSelectionEndPos, true, true);
    }
    RefreshCaret();
    StoreError(0);
}

void TKTR32WaveDisplay::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (!HasFile() || !HasSamples() || !FEnableMouseSupport) return;
    if (HandleAllocated() && CanFocus()) SetFocus();
    FCaretPanel->Hide();
    if (FSelectionStartPos != FSelectionEndPos) StretchWaveBitmap();
    const uint32_t s = PixelToSample(x);
    if (s > FTotalSamples) {
        FSelectionStartPos = FTotalSamples;
    } else {
        FSelectionStartPos = s;
        FKeySelecting = true;
        FMouseSelecting = true;
    }
    StoreError(0);
}

void TKTR32WaveDisplay::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (!FMouseSelecting || !HasFile() || !FEnableMouseSupport || !FEnableSelection) return;
    const int cw = ClientWidth();
    const uint32_t step = static_cast<uint32_t>(std::max(0, cw)) * FZoomLevel / 10;
    uint32_t s;
    if (x < 0) {
        if (FLeftSamplePos > 0) {
            ScrollTo(step > FLeftSamplePos ? 0 : FLeftSamplePos - step);
            s = FLeftSamplePos;
        } else {
            s = 0;
        }
    } else if (x > cw) {
        if (FRightSamplePos < FTotalSamples) {
            const uint64_t sum = static_cast<uint64_t>(FLeftSamplePos) + step;
            ScrollTo(sum > FTotalSamples ? FTotalSamples - static_cast<uint32_t>(cw) * FZoomLevel
                                         : static_cast<uint32_t>(sum));
        }
        s = FRightSamplePos;
    } else {
        s = PixelToSample(x);
    }
    s = std::min(s, FTotalSamples);
    FSelectionEndPos = s;
    if (s == FSelectionStartPos) {
        RaiseSelection(0, 0);
    } else {
        DrawSelection();
        RaiseSelection(std::min(FSelectionStartPos, s), std::max(FSelectionStartPos, s));
        if ((x < 0 || x > cw) && HandleAllocated()) {
            // Holding the button outside keeps scrolling: one self-posted move per step, so the loop runs.
            HWND h = Handle();
            MSG pending;
            const bool waiting = PeekMessageA(&pending, h, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) ||
                                 PeekMessageA(&pending, h, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE);
            if (!waiting)
                PostMessageA(h, WM_MOUSEMOVE, MK_LBUTTON,
                             MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y))));
        }
    }
    StoreError(0);
}

void TKTR32WaveDisplay::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (!FMouseSelecting) return;
    FKeySelecting = false;
    FMouseSelecting = false;
    if (!HasFile() || !HasSamples() || !FEnableMouseSupport) return;
    const uint32_t end = std::min(PixelToSample(std::max(x, 0)), FTotalSamples);
    FSelectionEndPos = end;
    MoveCaret(end, true, false);
    if (FShowCaret) FCaretPanel->Show();
    FSelectionDone = true;
    if (end == FSelectionStartPos) {
        FSelectionStartPos = 0;
        FSelectionEndPos = 0;
        RaiseSelection(0, 0);
        FSelectionDone = false;
    } else {
        RaiseSelection(std::min(FSelectionStartPos, end), std::max(FSelectionStartPos, end));
    }
    StoreError(0);
}
