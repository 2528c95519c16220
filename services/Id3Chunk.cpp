// The "id3 " chunk of a RIFF WAVE file.
#include "services/Id3Chunk.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "services/RiffWalk.h"

namespace {

// Read straight from the file, so the layout must match the bytes on disk. Size counts the data
// alone, without this header or a pad byte.
struct TChunkHeader {
    char Id[4];
    uint32_t Size;
};
static_assert(sizeof(TChunkHeader) == 8, "a RIFF chunk header is 8 bytes");

struct TRiffHeader {
    char Riff[4];
    uint32_t Size;
    char Form[4];
};
static_assert(sizeof(TRiffHeader) == 12, "the RIFF file header is 12 bytes");

}  // namespace

// True with found still false means a WAVE file without the chunk. Nothing here resets found, so
// callers pass a fresh place; after false it may be partly filled.
bool FindId3Chunk(const FileHandle& file, TId3ChunkPlace& place) {
    TRiffHeader riff;
    if (!file.Size(place.fileSize) || !file.ReadAt(0, &riff, sizeof riff)) return false;
    if (std::memcmp(riff.Riff, "RIFF", 4) != 0 || std::memcmp(riff.Form, "WAVE", 4) != 0) return false;
    // The RIFF size leaves out its own first 8 bytes. A header that claims more than the file
    // holds is cut to the file's end.
    place.riffEnd = std::min<uint64_t>(8ull + riff.Size, place.fileSize);
    uint64_t pos = sizeof riff;
    while (pos + sizeof(TChunkHeader) <= place.riffEnd) {
        TChunkHeader chunk;
        if (!file.ReadAt(pos, &chunk, sizeof chunk)) return false;
        if (std::memcmp(chunk.Id, "id3 ", 4) == 0) {
            place.found = true;
            place.offset = pos;
            place.size = chunk.Size;
            return true;
        }
        // Chunks start at even offsets: a Size of 5 moves on by 8 + 5 + 1 = 14.
        pos += sizeof chunk + chunk.Size + (chunk.Size & 1u);
    }
    return true;
}

uint64_t Id3ChunkDataPresent(const TId3ChunkPlace& place) {
    return std::min<uint64_t>(place.size, BytesPresentAfter(place.riffEnd, place.offset + sizeof(TChunkHeader)));
}

bool WriteId3Chunk(const FileHandle& file, const std::string& bytes, uint32_t length) {
    if (length > bytes.size()) return false;
    TId3ChunkPlace place;
    if (!FindId3Chunk(file, place)) return false;

    // A chunk cut short by the file's end counts as too small. A 100-byte tag in a 4096-byte chunk
    // writes all 4096 bytes, so nothing of a longer old tag remains.
    if (place.found && place.size >= length && place.offset + 8 + place.size <= place.fileSize) {
        std::string data(bytes.data(), length);
        data.resize(place.size, '\0');
        return file.WriteAt(place.offset + 8, data.data(), place.size);
    }
    // Whether the new chunk fits is known before anything changes.
    const TId3ChunkAppend append = Id3ChunkAppendPlace(place.fileSize, length);
    if (!append.fits) return false;
    // FindId3Chunk takes the first match, so the old chunk would hide the new one if it kept its
    // name. Its size stays, and walks still step over it.
    if (place.found && !file.WriteAt(place.offset, "JUNK", 4)) return false;
    // A last chunk written without its pad byte gets it first, so the new chunk starts even.
    if (append.start != place.fileSize) {
        const char pad = 0;
        if (!file.WriteAt(place.fileSize, &pad, 1)) return false;
    }
    std::string chunk = "id3 ";
    // The size goes out low byte first and without the pad: 300 gives 2C 01 00 00.
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    chunk.append(bytes.data(), length);
    if (length & 1u) chunk.push_back('\0');
    if (!file.WriteAt(append.start, chunk.data(), static_cast<uint32_t>(chunk.size()))) return false;
    // Written last, so an append that fails earlier leaves the RIFF size as it was.
    const uint32_t riffSize = static_cast<uint32_t>(append.riffSize);
    return file.WriteAt(4, &riffSize, 4);
}

TId3ChunkAppend Id3ChunkAppendPlace(uint64_t fileSize, uint32_t length) {
    TId3ChunkAppend append;
    append.start = fileSize + (fileSize & 1u);
    // The 8 added is the new chunk's header, the 8 taken off the RIFF header's uncounted start. A
    // file of 1001 bytes and a length of 5 give start 1002 and RIFF size 1008.
    append.riffSize = append.start + 8 + length + (length & 1u) - 8;
    append.fits = append.riffSize <= 0xFFFFFFFFull;
    return append;
}

bool ReadId3ChunkData(const std::string& path, bool& found, std::string& data) {
    found = false;
    data.clear();
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    TId3ChunkPlace place;
    uint64_t size = 0;
    if (!FindId3Chunk(file, place)) return file.Size(size);  // no RIFF WAVE file, so no chunk
    if (!place.found) return true;
    const uint64_t present = Id3ChunkDataPresent(place);
    // Compared in 64 bits, before the cast to size_t could cut the value.
    if (present > data.max_size()) return false;
    try {
        data.resize(static_cast<size_t>(present));
    } catch (const std::exception&) {
        return false;
    }
    if (present > 0 && !file.ReadAt(place.offset + sizeof(TChunkHeader), &data[0], static_cast<uint32_t>(present))) {
        data.clear();
        return false;
    }
    // Set only after the read succeeded; a chunk without data counts as found, with data empty.
    found = true;
    return true;
}
