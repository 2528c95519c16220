// The waveform view's peak cache: its entries, one channel's row and the rows of every channel.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

// One peak-cache entry and one record of the peak file: the extremes of 32 frames of one channel.
// 8-bit files keep their unsigned sample bytes here, 16-bit files their signed samples.
struct TPeak {
    int16_t Min;
    int16_t Max;
};
static_assert(sizeof(TPeak) == 4, "TPeak is 4 bytes");

// One channel's row of the peak cache, read-only.
class TPeakRow {
public:
    TPeakRow() = default;
    TPeakRow(const TPeak* first, size_t count) : FFirst(first), FCount(count) {}
    size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    const TPeak* data() const { return FFirst; }
    const TPeak& operator[](size_t i) const { return FFirst[i]; }
    const TPeak* begin() const { return FFirst; }
    const TPeak* end() const { return FFirst + FCount; }

private:
    const TPeak* FFirst = nullptr;
    size_t FCount = 0;
};

// The peak cache: every channel's row, one after the other in one block that never changes once
// filled, so copies share it. The block is memory of the view's own, or a read-only mapping of a peak
// file, which costs neither a copy nor fresh memory however long the wave.
class TPeakRows {
public:
    struct Block;
    TPeakRows() = default;
    TPeakRows(std::shared_ptr<const Block> block, const TPeak* first, size_t channels, size_t count)
        : FBlock(std::move(block)), FFirst(first), FChannels(channels), FCount(count) {}
    // The number of channels.
    size_t size() const { return FChannels; }
    bool empty() const { return FChannels == 0; }
    TPeakRow operator[](size_t channel) const { return TPeakRow(FFirst + channel * FCount, FCount); }
    void clear() { *this = TPeakRows(); }
    // Whether the rows are a mapping of a file rather than memory of their own.
    bool Mapped() const;
    // The scratch peak file a scan left the rows in, if they are mapped from one.
    HANDLE ScratchFile() const;
    const std::shared_ptr<const Block>& SharedBlock() const { return FBlock; }

private:
    std::shared_ptr<const Block> FBlock;
    const TPeak* FFirst = nullptr;
    size_t FChannels = 0;
    size_t FCount = 0;
};
