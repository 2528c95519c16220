// What the waveform view's own source files share: its rounding and the layout and storage of the
// peak file. Not for callers of the view.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "controls/PeakCache.h"

namespace wavedisplay {

// Rounds halves to even, as every rounding of the view does.
inline int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The peak file: channel count (16 bits) and entry count (32 bits), then every channel's row.
constexpr uint32_t PeakHeaderSize = 6;
// Rows of at least this many bytes are kept in a file mapping rather than in memory of the view's own.
constexpr uint64_t MappedRowsMinimum = 256 * 1024;

// Zeroed rows in memory of the view's own; throws std::bad_alloc.
TPeakRows OwnedRows(size_t channels, size_t count, TPeak*& first);

// The rows of an open peak file through a read-only mapping; empty rows when it cannot be mapped.
// With keepFile the rows own the handle from then on (a scratch file that goes when it closes);
// otherwise the caller closes it, and the view alone keeps the file from being truncated or
// overwritten while others may still open it.
TPeakRows MappedRows(HANDLE file, size_t channels, size_t count, bool keepFile);

// The rows of a peak file through the mapping another view already has, or a new one.
TPeakRows SharedMappedRows(HANDLE file, size_t channels, size_t count);

void PeakHeader(uint8_t (&header)[PeakHeaderSize], uint16_t channels, uint32_t count);

bool TransferAt(HANDLE file, bool write, uint64_t at, void* data, size_t size);

}  // namespace wavedisplay
