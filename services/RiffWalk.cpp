// A check of a RIFF file's chunk sizes before the multimedia functions walk its chunks.
#include "services/RiffWalk.h"

#include <algorithm>
#include <cstdint>

namespace {

// The last position the multimedia functions can seek to: their positions are signed 32-bit values.
constexpr uint64_t kLastPosition = 0x7FFFFFFFull;

uint32_t U32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadAt(HMMIO file, uint64_t pos, unsigned char* out, LONG size) {
    if (pos > kLastPosition) return false;
    return mmioSeek(file, LONG(pos), SEEK_SET) == LONG(pos) && mmioRead(file, reinterpret_cast<char*>(out), size) == size;
}

// Where the chunk at pos ends, in 64 bits.
uint64_t ChunkEnd(uint64_t pos, uint32_t size) {
    return pos + 8 + size + (size & 1);
}

// The chunks inside a RIFF form, from the first after its type to the end of the file.
bool FormWalkEnds(HMMIO file, uint64_t pos) {
    bool fmtSeen = false;
    unsigned char head[8];
    while (ReadAt(file, pos, head, 8)) {
        const uint32_t id = U32(head);
        const uint32_t size = U32(head + 4);
        const bool isData = id == mmioFOURCC('d', 'a', 't', 'a');
        if (isData && fmtSeen) return true;
        if (ChunkEnd(pos, size) > kLastPosition) return false;
        if (id == mmioFOURCC('f', 'm', 't', ' ')) fmtSeen = true;
        pos = ChunkEnd(pos, size);
    }
    return true;
}

}  // namespace

bool RiffChunkWalkEnds(HMMIO file) {
    bool ends = true;
    uint64_t pos = 0;
    unsigned char head[12];
    // Top-level chunks as a search for the RIFF form would meet them; each RIFF form is entered too,
    // since a reader may take the first form whatever its type.
    while (ReadAt(file, pos, head, 12)) {
        const uint32_t size = U32(head + 4);
        if (U32(head) == FOURCC_RIFF) {
            if (!FormWalkEnds(file, pos + 12)) {
                ends = false;
                break;
            }
            // A search for the WAVE form stops at the first one, whatever it holds.
            if (U32(head + 8) == mmioFOURCC('W', 'A', 'V', 'E')) break;
        }
        if (ChunkEnd(pos, size) > kLastPosition) {
            ends = false;
            break;
        }
        pos = ChunkEnd(pos, size);
    }
    mmioSeek(file, 0, SEEK_SET);
    return ends;
}

uint64_t BytesPresentAfter(uint64_t fileSize, uint64_t offset) { return fileSize > offset ? fileSize - offset : 0; }

uint32_t FramesPresent(DWORD declaredBytes, uint64_t presentBytes, uint32_t blockAlign) {
    if (blockAlign == 0) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(declaredBytes, presentBytes) / blockAlign);
}

uint32_t DataBytesPresent(DWORD declaredBytes, uint64_t fileSize, DWORD dataOffset) {
    return static_cast<uint32_t>(std::min<uint64_t>(declaredBytes, BytesPresentAfter(fileSize, dataOffset)));
}
