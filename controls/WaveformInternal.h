// What the waveform view's own source files share: its rounding and the layout and storage of the
// peak file. Not for callers of the view.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "controls/PeakCache.h"

namespace wavedisplay {

// Rounds halves to even, as every rounding of the view does.
inline int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The peak file: channel count (16 bits) and entry count (32 bits), then every channel's row.
constexpr uint32_t PeakHeaderSize = 6;
// Rows of at least this many bytes are kept in a file rather than in memory of the view's own.
constexpr uint64_t MappedRowsMinimum = 256 * 1024;

}  // namespace wavedisplay

// The rows of every channel and their summary levels. Filled once by a builder, then only read.
struct TPeakBlock {
    size_t Channels = 0;
    size_t Count = 0;
    // Short rows: every channel's row, one after the other.
    std::vector<TPeak> Owned;
    // Long rows: a peak file's section (the rows start after its header), and the scratch file it
    // belongs to when the view made it.
    HANDLE Mapping = nullptr;
    HANDLE File = INVALID_HANDLE_VALUE;
    uint64_t FileSize = 0;
    // Summary levels, every channel's one after the other.
    std::vector<TPeak> Levels[2];
    size_t LevelCount[2] = {0, 0};
    // Long rows: the level-1 groups of entries read last, for the ends of columns, which a zoomed-out
    // render reads at places all over the rows and reads again at its next paint.
    mutable std::mutex GroupsLock;
    mutable std::vector<TPeak> Groups;
    mutable std::vector<uint64_t> GroupTags;

    TPeakBlock() = default;
    TPeakBlock(const TPeakBlock&) = delete;
    TPeakBlock& operator=(const TPeakBlock&) = delete;
    ~TPeakBlock();
    void Read(size_t channel, size_t first, size_t n, TPeak* out) const;
    void Extremes(size_t channel, size_t first, size_t n, int& minimum, int& maximum) const;
    // The extremes of entries first .. end - 1 of long rows, all in one level-1 group.
    void GroupExtremes(size_t channel, size_t first, size_t end, int& minimum, int& maximum) const;
    // Sizes the summary levels for Channels x Count entries; throws std::bad_alloc.
    void SizeLevels();
    // Folds entries first .. first + n - 1 of a channel, given in order, into level 1.
    void FoldLevels(size_t channel, size_t first, const TPeak* entries, size_t n);
    // Level 2 from level 1, once every entry was folded.
    void FinishLevels();
};

namespace wavedisplay {

// Builds rows entry run by entry run, every channel at once: short rows in memory, long ones in a
// scratch peak file in the temp folder (memory when that file fails), with their summary levels. The
// scratch file is written on a thread of its own from one half of a double buffer while the caller
// fills the other, so writing overlaps the scan.
class PeakRowsBuilder {
public:
    // At most perPut entries of every channel go in between two calls of Next.
    PeakRowsBuilder(size_t channels, size_t count, size_t perPut);
    ~PeakRowsBuilder();
    PeakRowsBuilder(const PeakRowsBuilder&) = delete;
    PeakRowsBuilder& operator=(const PeakRowsBuilder&) = delete;
    // 0 or out of memory.
    int32_t Start();
    // Where the next entries go, one row pointer per channel.
    TPeak* const* Next();
    // The last Next's rows got n entries each.
    int32_t Put(size_t n);
    int32_t Finish(TPeakRows& rows);

private:
    // Entries done .. done + fill - 1 of every channel, held in one half of the buffer.
    struct WriteJob {
        size_t Half = 0;
        size_t Done = 0;
        size_t Fill = 0;
    };
    int32_t Flush();
    int32_t ToMemory();
    uint64_t RowAt(size_t c) const;
    TPeak* HalfRow(size_t half, size_t c) { return FBuffer.data() + (half * FBlock->Channels + c) * FCapacity; }
    bool Write(const WriteJob& job);
    // Waits for the write in progress; when it failed, goes on in memory with every entry so far.
    int32_t WaitForWriter();
    void StopWriter();
    static DWORD WINAPI WriterMain(void* self);

    std::shared_ptr<TPeakBlock> FBlock;
    size_t FPerPut;
    size_t FCapacity;
    HANDLE FFile = INVALID_HANDLE_VALUE;
    std::vector<TPeak> FBuffer;
    size_t FHalf = 0;
    size_t FFill = 0;
    size_t FDone = 0;
    TPeak* FNext[2] = {nullptr, nullptr};
    // The writer thread (none: the caller writes) and the one write it may be doing.
    HANDLE FWriter = nullptr;
    HANDLE FWriteStart = nullptr;
    HANDLE FWriteDone = nullptr;
    WriteJob FJob;
    bool FWriting = false;
    bool FWriteOk = true;
    bool FStopWriter = false;
};

// The rows of an open peak file of a loaded wave, shared with any other view that has loaded the same
// file; empty rows when its section cannot be made. Reads the file once for the summary levels. A read
// failure gives readFailed.
TPeakRows PeakFileRows(HANDLE file, size_t channels, size_t count, bool& readFailed);

void PeakHeader(uint8_t (&header)[PeakHeaderSize], uint16_t channels, uint32_t count);

bool TransferAt(HANDLE file, bool write, uint64_t at, void* data, size_t size);

}  // namespace wavedisplay
