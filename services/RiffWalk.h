// A check of a RIFF file's chunk sizes before the multimedia functions walk its chunks.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdint>

// True when the walk to the "fmt " and "data" chunks can end where the multimedia functions can follow
// it. They keep chunk positions in 32 bits: a chunk whose size, header and pad byte reach past 4 GiB (a
// size field of 0xFFFFFFF8 wraps to the same chunk) sends mmioDescend and mmioAscend round the same chunks
// forever. And their seeks take signed 32-bit positions: a chunk that ends past 2 GiB cannot be stepped
// over, and the walk would read on inside it, taking its bytes for chunk headers. Every chunk met before
// "data" (the "fmt " chunk included) is checked; "data" itself may claim anything, since readers keep to
// the bytes present and read them through the 64-bit file functions. Leaves the file at its start.
bool RiffChunkWalkEnds(HMMIO file);

// The bytes of a file of fileSize bytes that lie at or after offset; none for an offset beyond the end.
uint64_t BytesPresentAfter(uint64_t fileSize, uint64_t offset);

// The whole frames of a data chunk that declares declaredBytes when presentBytes follow its header: a
// damaged or truncated file claims more than it holds, and only what is there counts. 0 for a block
// align of 0. Computed in 64 bits, so a file past 4 GiB neither wraps nor widens the count.
uint32_t FramesPresent(DWORD declaredBytes, uint64_t presentBytes, uint32_t blockAlign);

// The bytes of a data chunk that declares declaredBytes and starts at dataOffset in a file of fileSize
// bytes: the declared size, bounded by the bytes present.
uint32_t DataBytesPresent(DWORD declaredBytes, uint64_t fileSize, DWORD dataOffset);
