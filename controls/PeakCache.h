// The waveform view's peak cache: its entries, one channel's row and the rows of every channel.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

// One peak-cache entry and one record of the peak file: the extremes of 32 frames of one channel.
// 8-bit files keep their unsigned sample bytes here, 16-bit files their signed samples.
struct TPeak {
    int16_t Min;
    int16_t Max;
};
static_assert(sizeof(TPeak) == 4, "TPeak is 4 bytes");

// Entries folded into one entry of each summary level: a level-1 entry holds the extremes of 32 cache
// entries (1,024 frames), a level-2 entry those of 1,024 entries (32,768 frames).
constexpr size_t PeakLevelStride[2] = {32, 1024};

// The most bytes of long rows the views of the process map at any one time, however long the wave:
// the rows themselves stay in their file and are seen through two windows, one per channel of a render.
// Few, large windows: every mapping costs far more than the pages read through it.
constexpr size_t PeakWindowSize = 4u << 20;
constexpr size_t PeakWindowBytesCap = 2 * PeakWindowSize;
// The most bytes of peak windows mapped at once since the last reset, for checks of the cap.
size_t PeakWindowBytesHighWater();
void ResetPeakWindowBytesHighWater();

// The storage of the rows and their summary levels.
struct TPeakBlock;

// One channel's row of the peak cache, read-only. It shares the rows' storage.
class TPeakRow {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TPeak;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TPeak;
        iterator(const TPeakRow* row, size_t at) : FRow(row), FAt(at) {}
        TPeak operator*() const { return (*FRow)[FAt]; }
        iterator& operator++() {
            ++FAt;
            return *this;
        }
        bool operator==(const iterator& o) const { return FAt == o.FAt; }
        bool operator!=(const iterator& o) const { return FAt != o.FAt; }

    private:
        const TPeakRow* FRow;
        size_t FAt;
    };

    TPeakRow() = default;
    size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    TPeak operator[](size_t i) const;
    // Copies entries first .. first + n - 1 to out.
    void Read(size_t first, size_t n, TPeak* out) const;
    // The lowest minimum and the highest maximum of entries first .. first + n - 1 (n >= 1), read
    // from the coarsest summary levels that fit and from the entries only at the two ends.
    void Extremes(size_t first, size_t n, int& minimum, int& maximum) const;
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, FCount); }

private:
    friend class TPeakRows;
    TPeakRow(std::shared_ptr<const TPeakBlock> block, size_t channel, size_t count)
        : FBlock(std::move(block)), FChannel(channel), FCount(count) {}
    std::shared_ptr<const TPeakBlock> FBlock;
    size_t FChannel = 0;
    size_t FCount = 0;
};

// The peak cache: every channel's row with its summary levels, in one block that never changes once
// filled, so copies share it. Short rows are memory of the view's own; long ones stay in a file (a
// peak file or the scan's scratch file) and are read through small mapped windows.
class TPeakRows {
public:
    using Block = TPeakBlock;
    TPeakRows() = default;
    explicit TPeakRows(std::shared_ptr<const Block> block);
    // The number of channels.
    size_t size() const { return FChannels; }
    bool empty() const { return FChannels == 0; }
    TPeakRow operator[](size_t channel) const;
    void clear() { *this = TPeakRows(); }
    // Whether the rows are kept in a file rather than in memory of their own.
    bool Mapped() const;
    const std::shared_ptr<const Block>& SharedBlock() const { return FBlock; }

private:
    std::shared_ptr<const Block> FBlock;
    size_t FChannels = 0;
    size_t FCount = 0;
};
