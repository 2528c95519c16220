// The peak cache's storage (memory of its own, or a peak file read through small mapped windows and
// shared between views), its summary levels, the ".kwp" peak file the view saves and loads, and taking
// removed samples out of the cache.
#include "controls/Waveform.h"

#include "controls/FileHandle.h"
#include "controls/WaveformInternal.h"
#include "services/ReplacementFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

using namespace vcl;
using namespace wavedisplay;

// ---------------------------------------------------------------------------------------------
// Mapped windows of long rows

namespace {

// Every window of every block, least recently used first. Windows start on multiples of their size,
// which is a multiple of the allocation granularity.
struct Window {
    const TPeakBlock* Block;
    uint64_t At;
    const uint8_t* View;
    size_t Size;
};

// Never destroyed: rows may still be let go while the program's statics are being torn down.
struct WindowPool {
    std::mutex Lock;
    std::vector<Window> Windows;
    size_t Bytes = 0;
    size_t BytesHigh = 0;
};
WindowPool& Pool() {
    static WindowPool* pool = new WindowPool;
    return *pool;
}

void UnmapWindow(size_t i) {
    std::vector<Window>& Windows = Pool().Windows;
    UnmapViewOfFile(Windows[i].View);
    Pool().Bytes -= Windows[i].Size;
    Windows.erase(Windows.begin() + static_cast<std::ptrdiff_t>(i));
}

// The window holding byte `at` of the block's file, made the most recently used; null when it cannot
// be mapped. Called with the lock held.
const Window* WindowAt(const TPeakBlock& block, uint64_t at) {
    std::vector<Window>& Windows = Pool().Windows;
    size_t& WindowBytes = Pool().Bytes;
    const uint64_t start = at / PeakWindowSize * PeakWindowSize;
    for (size_t i = Windows.size(); i-- > 0;) {
        if (Windows[i].Block == &block && Windows[i].At == start) {
            std::rotate(Windows.begin() + static_cast<std::ptrdiff_t>(i),
                        Windows.begin() + static_cast<std::ptrdiff_t>(i) + 1, Windows.end());
            return &Windows.back();
        }
    }
    const size_t size = static_cast<size_t>(std::min<uint64_t>(PeakWindowSize, block.FileSize - start));
    while (!Windows.empty() && WindowBytes + size > PeakWindowBytesCap) UnmapWindow(0);
    const void* view = MapViewOfFile(block.Mapping, FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                                     static_cast<DWORD>(start), size);
    if (!view) return nullptr;
    Windows.push_back(Window{&block, start, static_cast<const uint8_t*>(view), size});
    WindowBytes += size;
    Pool().BytesHigh = std::max(Pool().BytesHigh, WindowBytes);
    return &Windows.back();
}

}  // namespace

size_t PeakWindowBytesHighWater() {
    std::lock_guard<std::mutex> hold(Pool().Lock);
    return Pool().BytesHigh;
}

void ResetPeakWindowBytesHighWater() {
    std::lock_guard<std::mutex> hold(Pool().Lock);
    Pool().BytesHigh = Pool().Bytes;
}

// ---------------------------------------------------------------------------------------------
// Peak cache storage

TPeakBlock::~TPeakBlock() {
    if (Mapping) {
        std::lock_guard<std::mutex> hold(Pool().Lock);
        for (size_t i = Pool().Windows.size(); i-- > 0;)
            if (Pool().Windows[i].Block == this) UnmapWindow(i);
    }
    if (Mapping) CloseHandle(Mapping);
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
}

void TPeakBlock::Read(size_t channel, size_t first, size_t n, TPeak* out) const {
    if (n == 0) return;
    if (!Mapping) {
        std::memcpy(out, Owned.data() + channel * Count + first, n * sizeof(TPeak));
        return;
    }
    uint64_t at = PeakHeaderSize + (static_cast<uint64_t>(channel) * Count + first) * sizeof(TPeak);
    uint8_t* to = reinterpret_cast<uint8_t*>(out);
    size_t left = n * sizeof(TPeak);
    std::lock_guard<std::mutex> hold(Pool().Lock);
    while (left > 0) {
        const Window* w = WindowAt(*this, at);
        if (!w) {
            // Address space ran out even for one window: the entries read as silence.
            std::memset(to, 0, left);
            return;
        }
        const size_t offset = static_cast<size_t>(at - w->At);
        const size_t k = std::min(left, w->Size - offset);
        std::memcpy(to, w->View + offset, k);
        to += k;
        at += k;
        left -= k;
    }
}

void TPeakBlock::Extremes(size_t channel, size_t first, size_t n, int& mn, int& mx) const {
    mn = INT_MAX;
    mx = INT_MIN;
    auto fold = [&](int lo, int hi) {
        mn = std::min(mn, lo);
        mx = std::max(mx, hi);
    };
    // Entries of level `level` (0 = the rows themselves) from first to end, coarser levels inside.
    TPeak buffer[256];
    auto walk = [&](auto& self, int level, size_t from, size_t end) -> void {
        if (from >= end) return;
        if (level > 0) {
            const size_t stride = PeakLevelStride[level - 1];
            const size_t a = (from + stride - 1) / stride;
            // The last level entry may cover fewer entries: it counts when the range reaches the row's end.
            const size_t b = end == Count ? LevelCount[level - 1] : end / stride;
            if (a < b) {
                self(self, level - 1, from, a * stride);
                int lo = 0, hi = 0;
                PeakSpanExtremes(Levels[level - 1].data() + channel * LevelCount[level - 1] + a, b - a, lo, hi);
                fold(lo, hi);
                self(self, level - 1, std::min(end, b * stride), end);
            } else {
                self(self, level - 1, from, end);
            }
            return;
        }
        if (!Mapping) {
            int lo = 0, hi = 0;
            PeakSpanExtremes(Owned.data() + channel * Count + from, end - from, lo, hi);
            fold(lo, hi);
            return;
        }
        if (end - from > 2 * PeakLevelStride[0]) {
            for (size_t k = from; k < end; k += 256) {
                const size_t m = std::min<size_t>(256, end - k);
                Read(channel, k, m, buffer);
                int lo = 0, hi = 0;
                PeakSpanExtremes(buffer, m, lo, hi);
                fold(lo, hi);
            }
            return;
        }
        for (size_t k = from; k < end;) {
            const size_t stop = std::min(end, (k / PeakLevelStride[0] + 1) * PeakLevelStride[0]);
            int lo = 0, hi = 0;
            GroupExtremes(channel, k, stop, lo, hi);
            fold(lo, hi);
            k = stop;
        }
    };
    walk(walk, 2, first, first + n);
}

void TPeakBlock::GroupExtremes(size_t channel, size_t first, size_t end, int& mn, int& mx) const {
    constexpr size_t stride = PeakLevelStride[0];
    // Columns' ends lie at even steps through the rows: a multiplicative hash spreads them over the slots.
    constexpr int slotBits = 14;
    constexpr size_t slots = size_t(1) << slotBits;
    const size_t group = first / stride;
    const uint64_t key = static_cast<uint64_t>(group) << 1 | channel;
    const uint64_t tag = key + 1;
    const size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - slotBits));
    std::lock_guard<std::mutex> hold(GroupsLock);
    if (GroupTags.empty()) {
        try {
            Groups.assign(slots * stride, TPeak{0, 0});
            GroupTags.assign(slots, 0);
        } catch (const std::bad_alloc&) {
            TPeak buffer[stride];
            Read(channel, first, end - first, buffer);
            PeakSpanExtremes(buffer, end - first, mn, mx);
            return;
        }
    }
    TPeak* entries = Groups.data() + slot * stride;
    if (GroupTags[slot] != tag) {
        Read(channel, group * stride, std::min(stride, Count - group * stride), entries);
        GroupTags[slot] = tag;
    }
    PeakSpanExtremes(entries + (first - group * stride), end - first, mn, mx);
}

void TPeakBlock::SizeLevels() {
    for (int i = 0; i < 2; ++i) {
        LevelCount[i] = (Count + PeakLevelStride[i] - 1) / PeakLevelStride[i];
        Levels[i].assign(Channels * LevelCount[i], TPeak{0, 0});
    }
}

void TPeakBlock::FoldLevels(size_t channel, size_t first, const TPeak* entries, size_t n) {
    constexpr size_t stride = PeakLevelStride[0];
    TPeak* level = Levels[0].data() + channel * LevelCount[0];
    for (size_t i = 0; i < n;) {
        const size_t e = first + i;
        const size_t run = std::min(n - i, stride - e % stride);
        int lo = 0, hi = 0;
        PeakSpanExtremes(entries + i, run, lo, hi);
        TPeak& to = level[e / stride];
        if (e % stride == 0) {
            to = TPeak{static_cast<int16_t>(lo), static_cast<int16_t>(hi)};
        } else {
            to.Min = static_cast<int16_t>(std::min<int>(to.Min, lo));
            to.Max = static_cast<int16_t>(std::max<int>(to.Max, hi));
        }
        i += run;
    }
}

void TPeakBlock::FinishLevels() {
    constexpr size_t per = PeakLevelStride[1] / PeakLevelStride[0];
    for (size_t c = 0; c < Channels; ++c) {
        const TPeak* from = Levels[0].data() + c * LevelCount[0];
        TPeak* to = Levels[1].data() + c * LevelCount[1];
        for (size_t j = 0; j < LevelCount[1]; ++j) {
            int lo = 0, hi = 0;
            PeakSpanExtremes(from + j * per, std::min(per, LevelCount[0] - j * per), lo, hi);
            to[j] = TPeak{static_cast<int16_t>(lo), static_cast<int16_t>(hi)};
        }
    }
}

TPeakRows::TPeakRows(std::shared_ptr<const Block> block)
    : FBlock(std::move(block)), FChannels(FBlock ? FBlock->Channels : 0), FCount(FBlock ? FBlock->Count : 0) {}

TPeakRow TPeakRows::operator[](size_t channel) const { return TPeakRow(FBlock, channel, FCount); }

bool TPeakRows::Mapped() const { return FBlock && FBlock->Mapping != nullptr; }

TPeak TPeakRow::operator[](size_t i) const {
    TPeak p{0, 0};
    FBlock->Read(FChannel, i, 1, &p);
    return p;
}

void TPeakRow::Read(size_t first, size_t n, TPeak* out) const { FBlock->Read(FChannel, first, n, out); }

void TPeakRow::Extremes(size_t first, size_t n, int& minimum, int& maximum) const {
    FBlock->Extremes(FChannel, first, n, minimum, maximum);
}

namespace {

// A target that a view still maps cannot be replaced, but it may be renamed: it is moved aside and
// deleted, which takes effect once the view lets it go.
bool MoveAside(const std::string& target, const std::string& folder) {
    if (GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    char aside[MAX_PATH + 1];
    if (!GetTempFileNameA(folder.c_str(), "KWP", 0, aside)) return false;
    const bool moved = MoveFileExA(target.c_str(), aside, MOVEFILE_REPLACE_EXISTING) != FALSE;
    DeleteFileA(aside);
    return moved;
}

// Views that load the same peak file share its rows (the editor's view and overview of a document
// always do), so its levels are made and its pages brought in once. A file is known by its identity,
// size and last-write time: one written again is read afresh.
struct PeakFileKey {
    DWORD Volume, IndexHigh, IndexLow, SizeHigh, SizeLow, TimeHigh, TimeLow;
    bool operator==(const PeakFileKey& o) const {
        return Volume == o.Volume && IndexHigh == o.IndexHigh && IndexLow == o.IndexLow && SizeHigh == o.SizeHigh &&
               SizeLow == o.SizeLow && TimeHigh == o.TimeHigh && TimeLow == o.TimeLow;
    }
};

struct PeakFileRegistry {
    std::mutex Lock;
    std::vector<std::pair<PeakFileKey, std::weak_ptr<const TPeakBlock>>> Files;
};
PeakFileRegistry& Registry() {
    static PeakFileRegistry* registry = new PeakFileRegistry;
    return *registry;
}

bool KeyOf(HANDLE file, PeakFileKey& key) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    key = PeakFileKey{info.dwVolumeSerialNumber,      info.nFileIndexHigh, info.nFileIndexLow,
                      info.nFileSizeHigh,             info.nFileSizeLow,   info.ftLastWriteTime.dwHighDateTime,
                      info.ftLastWriteTime.dwLowDateTime};
    return true;
}

HANDLE CreateScratch() {
    char folder[MAX_PATH + 1], name[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH || !GetTempFileNameA(folder, "KWP", 0, name)) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) DeleteFileA(name);
    return file;
}

// Entries read from a file per step when folding its levels.
constexpr size_t FoldChunk = 65536;

// Reads the block's rows from its file (from the header on) to fold its levels.
bool FoldLevelsFromFile(HANDLE file, TPeakBlock& block) {
    std::vector<TPeak> chunk(std::min(FoldChunk, std::max<size_t>(block.Count, 1)));
    for (size_t c = 0; c < block.Channels; ++c) {
        for (size_t k = 0; k < block.Count; k += chunk.size()) {
            const size_t m = std::min(chunk.size(), block.Count - k);
            const uint64_t at = PeakHeaderSize + (static_cast<uint64_t>(c) * block.Count + k) * sizeof(TPeak);
            if (!TransferAt(file, false, at, chunk.data(), m * sizeof(TPeak))) return false;
            block.FoldLevels(c, k, chunk.data(), m);
        }
    }
    block.FinishLevels();
    return true;
}

// A section of the whole file for the block; false when it cannot be made.
bool MapBlock(HANDLE file, TPeakBlock& block) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return false;
    block.Mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    block.FileSize = static_cast<uint64_t>(size.QuadPart);
    return block.Mapping != nullptr;
}

}  // namespace

namespace wavedisplay {

PeakRowsBuilder::PeakRowsBuilder(size_t channels, size_t count, size_t perPut)
    : FPerPut(perPut), FCapacity(std::max<size_t>(perPut, 65536)) {
    FBlock = std::make_shared<TPeakBlock>();
    FBlock->Channels = channels;
    FBlock->Count = count;
}

PeakRowsBuilder::~PeakRowsBuilder() {
    StopWriter();
    if (FFile != INVALID_HANDLE_VALUE) CloseHandle(FFile);
}

int32_t PeakRowsBuilder::Start() {
    try {
        FBlock->SizeLevels();
    } catch (const std::bad_alloc&) {
        return wdeOutOfMemory;
    }
    if (static_cast<uint64_t>(FBlock->Channels) * FBlock->Count * sizeof(TPeak) >= MappedRowsMinimum) {
        try {
            FBuffer.resize(2 * FBlock->Channels * FCapacity);
            FFile = CreateScratch();
        } catch (const std::bad_alloc&) {
        }
    }
    if (FFile == INVALID_HANDLE_VALUE) return ToMemory();
    // Without a thread of its own the scratch file is written in between the runs.
    FWriteStart = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    FWriteDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (FWriteStart && FWriteDone) FWriter = CreateThread(nullptr, 0, WriterMain, this, 0, nullptr);
    return 0;
}

TPeak* const* PeakRowsBuilder::Next() {
    for (size_t c = 0; c < FBlock->Channels && c < 2; ++c)
        FNext[c] = FFile != INVALID_HANDLE_VALUE ? HalfRow(FHalf, c) + FFill
                                                 : FBlock->Owned.data() + c * FBlock->Count + FDone;
    return FNext;
}

int32_t PeakRowsBuilder::Put(size_t n) {
    for (size_t c = 0; c < FBlock->Channels && c < 2; ++c) FBlock->FoldLevels(c, FDone + FFill, FNext[c], n);
    if (FFile == INVALID_HANDLE_VALUE) {
        FDone += n;
        return 0;
    }
    FFill += n;
    return FFill + FPerPut > FCapacity ? Flush() : 0;
}

int32_t PeakRowsBuilder::Finish(TPeakRows& rows) {
    if (const int32_t code = Flush()) return code;
    if (const int32_t code = WaitForWriter()) return code;
    StopWriter();
    FBlock->FinishLevels();
    if (FFile != INVALID_HANDLE_VALUE) {
        uint8_t header[PeakHeaderSize];
        PeakHeader(header, static_cast<uint16_t>(FBlock->Channels), static_cast<uint32_t>(FBlock->Count));
        // Entries never put (rows cut short) read as zeros.
        LARGE_INTEGER size{};
        size.QuadPart = static_cast<LONGLONG>(RowAt(FBlock->Channels));
        if (TransferAt(FFile, true, 0, header, sizeof header) && SetFilePointerEx(FFile, size, nullptr, FILE_BEGIN) &&
            SetEndOfFile(FFile) && MapBlock(FFile, *FBlock)) {
            FBlock->File = FFile;
            FFile = INVALID_HANDLE_VALUE;
            rows = TPeakRows(FBlock);
            return 0;
        }
        if (FBlock->Mapping) CloseHandle(FBlock->Mapping);
        FBlock->Mapping = nullptr;
        if (const int32_t code = ToMemory()) return code;
    }
    rows = TPeakRows(FBlock);
    return 0;
}

uint64_t PeakRowsBuilder::RowAt(size_t c) const {
    return PeakHeaderSize + static_cast<uint64_t>(c) * FBlock->Count * sizeof(TPeak);
}

bool PeakRowsBuilder::Write(const WriteJob& job) {
    bool ok = true;
    for (size_t c = 0; c < FBlock->Channels && ok; ++c)
        ok = TransferAt(FFile, true, RowAt(c) + job.Done * sizeof(TPeak), HalfRow(job.Half, c),
                        job.Fill * sizeof(TPeak));
    return ok;
}

DWORD WINAPI PeakRowsBuilder::WriterMain(void* self) {
    auto* builder = static_cast<PeakRowsBuilder*>(self);
    for (;;) {
        WaitForSingleObject(builder->FWriteStart, INFINITE);
        if (builder->FStopWriter) return 0;
        builder->FWriteOk = builder->Write(builder->FJob);
        SetEvent(builder->FWriteDone);
    }
}

int32_t PeakRowsBuilder::WaitForWriter() {
    if (!FWriting) return 0;
    WaitForSingleObject(FWriteDone, INFINITE);
    FWriting = false;
    if (FWriteOk) return 0;
    // The file holds the entries before the failed write; that write's half is still intact.
    const WriteJob failed = FJob;
    const size_t filled = FDone;
    FDone = failed.Done;
    if (const int32_t code = ToMemory()) return code;
    for (size_t c = 0; c < FBlock->Channels; ++c)
        std::memcpy(FBlock->Owned.data() + c * FBlock->Count + failed.Done, HalfRow(failed.Half, c),
                    failed.Fill * sizeof(TPeak));
    FDone = filled;
    return 0;
}

void PeakRowsBuilder::StopWriter() {
    if (FWriter) {
        WaitForWriter();
        FStopWriter = true;
        SetEvent(FWriteStart);
        WaitForSingleObject(FWriter, INFINITE);
        CloseHandle(FWriter);
        FWriter = nullptr;
    }
    if (FWriteStart) CloseHandle(FWriteStart);
    if (FWriteDone) CloseHandle(FWriteDone);
    FWriteStart = FWriteDone = nullptr;
}

// Hands the gathered entries to the writer and goes on in the other half; when the scratch file
// fails, goes on in memory with them.
int32_t PeakRowsBuilder::Flush() {
    if (FFile == INVALID_HANDLE_VALUE || FFill == 0) return 0;
    if (const int32_t code = WaitForWriter()) return code;
    const WriteJob job{FHalf, FDone, FFill};
    if (FFile != INVALID_HANDLE_VALUE && FWriter) {
        FJob = job;
        FWriting = true;
        SetEvent(FWriteStart);
    } else if (FFile == INVALID_HANDLE_VALUE || !Write(job)) {
        if (FFile != INVALID_HANDLE_VALUE)
            if (const int32_t code = ToMemory()) return code;
        for (size_t c = 0; c < FBlock->Channels; ++c)
            std::memcpy(FBlock->Owned.data() + c * FBlock->Count + FDone, HalfRow(job.Half, c),
                        FFill * sizeof(TPeak));
    }
    FDone += FFill;
    FFill = 0;
    FHalf ^= 1;
    return 0;
}

// Goes on in memory, taking the entries written so far back from the scratch file.
int32_t PeakRowsBuilder::ToMemory() {
    try {
        FBlock->Owned.assign(FBlock->Channels * FBlock->Count, TPeak{0, 0});
    } catch (const std::bad_alloc&) {
        return wdeOutOfMemory;
    }
    bool ok = true;
    if (FFile != INVALID_HANDLE_VALUE) {
        for (size_t c = 0; c < FBlock->Channels && ok && FDone > 0; ++c)
            ok = TransferAt(FFile, false, RowAt(c), FBlock->Owned.data() + c * FBlock->Count, FDone * sizeof(TPeak));
        CloseHandle(FFile);
        FFile = INVALID_HANDLE_VALUE;
    }
    return ok ? 0 : wdeReadNothing;
}

TPeakRows PeakFileRows(HANDLE file, size_t channels, size_t count, bool& readFailed) {
    readFailed = false;
    PeakFileKey key{};
    const bool known = KeyOf(file, key);
    std::lock_guard<std::mutex> hold(Registry().Lock);
    auto& MappedPeakFiles = Registry().Files;
    if (known)
        for (const auto& entry : MappedPeakFiles)
            if (entry.first == key)
                if (std::shared_ptr<const TPeakBlock> block = entry.second.lock())
                    if (block->Channels == channels && block->Count == count) return TPeakRows(block);
    auto block = std::make_shared<TPeakBlock>();
    block->Channels = channels;
    block->Count = count;
    try {
        block->SizeLevels();
    } catch (const std::bad_alloc&) {
        return TPeakRows();
    }
    if (!FoldLevelsFromFile(file, *block)) {
        readFailed = true;
        return TPeakRows();
    }
    if (!MapBlock(file, *block)) return TPeakRows();
    if (known) {
        MappedPeakFiles.erase(std::remove_if(MappedPeakFiles.begin(), MappedPeakFiles.end(),
                                             [](const auto& entry) { return entry.second.expired(); }),
                              MappedPeakFiles.end());
        MappedPeakFiles.emplace_back(key, block);
    }
    return TPeakRows(block);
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

}  // namespace wavedisplay

bool ReadLastWriteTime(const std::string& fileName, FILETIME& time) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(fileName.c_str(), GetFileExInfoStandard, &data)) return false;
    time = data.ftLastWriteTime;
    return true;
}

int32_t TKTR32WaveDisplay::SavePeakFile(const std::string& FileName) {
    if (!HasFile()) return wdeNoWaveLoaded;
    if (FileName.empty()) return wdeEmptyPeakName;
    // Written under a temporary name beside it, then put in its place: a view may be reading the old
    // file through a mapping, which keeps it from being overwritten, and a failed write leaves no half file.
    const size_t slash = FileName.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".") : FileName.substr(0, slash + 1);
    // The new file goes with the process if it dies before it is complete.
    TReplacementFile replacement(FileName);
    int32_t code = 0;
    {
        FileHandle f(replacement.Valid() ? replacement.Handle() : INVALID_HANDLE_VALUE);
        if (!f.Valid()) {
            code = wdePeakCreateFailed;
        } else {
            const uint16_t channels = FWaveFormat.nChannels;
            const uint32_t n = FPeaks.empty() ? 0 : static_cast<uint32_t>(FPeaks[0].size());
            uint8_t header[PeakHeaderSize];
            PeakHeader(header, channels, n);
            bool ok = f.Write(header, sizeof header);
            // Written through a small buffer: long rows are read window by window, never mapped whole, or
            // straight from the scan's scratch file, which reads faster than its mapping.
            // A channel the cache lacks is written as silence, so the file keeps its shape.
            const TPeakBlock* block = FPeaks.SharedBlock().get();
            const HANDLE scratch = block && block->Mapping ? block->File : INVALID_HANDLE_VALUE;
            try {
                std::vector<TPeak> buffer(std::min<size_t>(std::max<uint32_t>(n, 1), 262144), TPeak{0, 0});
                for (uint16_t c = 0; c < channels && ok; ++c) {
                    for (size_t done = 0; done < n && ok; done += buffer.size()) {
                        const size_t k = std::min(buffer.size(), n - done);
                        if (c < FPeaks.size() && scratch != INVALID_HANDLE_VALUE)
                            ok = TransferAt(scratch, false,
                                            PeakHeaderSize + (static_cast<uint64_t>(c) * block->Count + done) * sizeof(TPeak),
                                            buffer.data(), k * sizeof(TPeak));
                        else if (c < FPeaks.size())
                            FPeaks[c].Read(done, k, buffer.data());
                        ok = ok && f.Write(buffer.data(), static_cast<DWORD>(k * sizeof(TPeak)));
                    }
                }
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            if (!ok) code = wdePeakWriteFailed;
        }
        (void)f.Release();  // the replacement owns the handle
    }
    if (code == 0 && !replacement.Commit(false) && !(MoveAside(FileName, folder) && replacement.Commit(false)))
        code = wdePeakCreateFailed;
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
    const uint32_t n = static_cast<uint32_t>(PeakEntryCount(FTotalSamples));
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
            if (code == 0 && bytes >= MappedRowsMinimum) {
                bool readFailed = false;
                rows = PeakFileRows(f.Get(), channels, n, readFailed);
                if (readFailed) code = wdePeakReadFailed;
            }
            if (code == 0 && rows.empty()) {
                try {
                    auto block = std::make_shared<TPeakBlock>();
                    block->Channels = channels;
                    block->Count = n;
                    block->Owned.assign(static_cast<size_t>(channels) * n, TPeak{0, 0});
                    block->SizeLevels();
                    if (!TransferAt(f.Get(), false, PeakHeaderSize, block->Owned.data(), static_cast<size_t>(bytes))) {
                        code = wdePeakReadFailed;
                    } else {
                        for (size_t c = 0; c < channels; ++c) block->FoldLevels(c, 0, block->Owned.data() + c * n, n);
                        block->FinishLevels();
                        rows = TPeakRows(block);
                    }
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
    const size_t n = static_cast<size_t>(PeakEntryCount(FTotalSamples));
    const size_t oldCount = FPeaks.empty() ? 0 : FPeaks[0].size();
    const size_t channels = FWaveFormat.nChannels;
    // The kept entries are copied run by run into new rows, which long rows put in a scratch file.
    constexpr size_t Run = 65536;
    PeakRowsBuilder builder(channels, n, Run);
    int32_t code = builder.Start();
    const uint64_t firstDropped = (static_cast<uint64_t>(A) + PeakFramesPerEntry - 1) / PeakFramesPerEntry;
    const uint64_t endDropped = std::max<uint64_t>(firstDropped, (B / PeakFramesPerEntry));
    size_t filled = 0;
    for (size_t k = 0; code == 0 && k < oldCount && filled < n;) {
        // Entry k is dropped when it lies wholly inside the removed frames.
        if (k >= firstDropped && k < endDropped) {
            k = static_cast<size_t>(endDropped);
            continue;
        }
        const size_t stop = k < firstDropped ? static_cast<size_t>(std::min<uint64_t>(oldCount, firstDropped)) : oldCount;
        const size_t m = std::min({Run, stop - k, n - filled});
        TPeak* const* rows = builder.Next();
        for (size_t c = 0; c < channels; ++c) {
            if (c < FPeaks.size())
                FPeaks[c].Read(k, m, rows[c]);
            else
                std::fill(rows[c], rows[c] + m, TPeak{0, 0});
        }
        code = builder.Put(m);
        k += m;
        filled += m;
    }
    TPeakRows rows;
    if (code == 0) code = builder.Finish(rows);
    if (code != 0) {
        StoreError(code);
        return code;
    }
    FPeaks = rows;
    return 0;
}
