// A check of a RIFF file's chunk sizes before the multimedia functions walk its chunks.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdint>

// True when the walk to the "fmt " and "data" chunks can end. The multimedia functions keep chunk
// positions in 32 bits: a chunk whose size, header and pad byte reach past 4 GiB (a size field of
// 0xFFFFFFF8 wraps to the same chunk) sends mmioDescend and mmioAscend round the same chunks forever.
// Every chunk met before "data" (the "fmt " chunk included) is checked; "data" itself may claim
// anything, since readers keep to the bytes present. Leaves the file positioned at its start.
bool RiffChunkWalkEnds(HMMIO file);

// The bytes of a file of fileEnd bytes that lie at or after offset. fileEnd is a seek's result: -1 is a
// failure and counts as empty, any other value is taken unsigned, so a file past 2 GiB keeps its length.
// An offset beyond the end has none.
uint64_t BytesPresentAfter(LONG fileEnd, DWORD offset);

// The whole frames of a data chunk that declares declaredBytes when presentBytes follow its header: a
// damaged or truncated file claims more than it holds, and only what is there counts. 0 for a block
// align of 0. Computed in 64 bits, so a file past 4 GiB neither wraps nor widens the count.
uint32_t FramesPresent(DWORD declaredBytes, uint64_t presentBytes, uint32_t blockAlign);
