// The song information of a listed file carried into the file that replaces it.
#include "cd/TagCarry.h"

#include <windows.h>

#include <cstring>
#include <exception>
#include <vector>

#include "services/FileHandle.h"
#include "services/Id3Chunk.h"
#include "services/ReplacementFile.h"

namespace {

constexpr uint64_t kId3v1Bytes = 128;
constexpr DWORD kCopyBlock = 1u << 20;

HANDLE OpenForReading(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads count bytes at offset into out; false when they cannot all be read or held.
bool ReadBytes(const FileHandle& file, uint64_t offset, uint64_t count, std::string& out) {
    if (count > out.max_size() || count > 0xFFFFFFFFull) return false;
    try {
        out.resize(static_cast<size_t>(count));
    } catch (const std::exception&) {
        return false;
    }
    return count == 0 || file.ReadAt(offset, &out[0], static_cast<uint32_t>(count));
}

bool CopyRest(FileHandle& from, FileHandle& to) {
    std::vector<char> buffer(kCopyBlock);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from.Get(), buffer.data(), kCopyBlock, &got, nullptr)) return false;
        if (got == 0) return true;
        if (!to.Write(buffer.data(), got)) return false;
    }
}

}  // namespace

TMp3TagPlaces LocateMp3Tags(const uint8_t head[10], const uint8_t tail[3], uint64_t fileSize) {
    TMp3TagPlaces places;
    if (fileSize >= 10 && std::memcmp(head, "ID3", 3) == 0) {
        // A header has no 0xFF in its version and only seven bits in each size byte.
        const bool sizeBytes = ((head[6] | head[7] | head[8] | head[9]) & 0x80u) == 0;
        const uint64_t body = uint64_t(head[6]) << 21 | uint64_t(head[7]) << 14 | uint64_t(head[8]) << 7 | head[9];
        const uint64_t whole = 10 + body + ((head[5] & 0x10u) ? 10 : 0);
        if (head[3] == 0xFF || head[4] == 0xFF || !sizeBytes || whole > fileSize) {
            places.Damaged = true;
            return places;
        }
        places.Id3v2Bytes = whole;
    }
    places.Id3v1 = fileSize >= kId3v1Bytes && fileSize - kId3v1Bytes >= places.Id3v2Bytes &&
                   std::memcmp(tail, "TAG", 3) == 0;
    return places;
}

bool CarryMp3Tags(const std::string& listed, const std::string& replacement) {
    std::string v2, v1;
    {
        FileHandle in(OpenForReading(listed));
        uint64_t size = 0;
        if (!in.Valid() || !in.Size(size)) return false;
        uint8_t head[10] = {}, tail[3] = {};
        if (size >= sizeof head && !in.ReadAt(0, head, sizeof head)) return false;
        if (size >= kId3v1Bytes && !in.ReadAt(size - kId3v1Bytes, tail, sizeof tail)) return false;
        const TMp3TagPlaces places = LocateMp3Tags(head, tail, size);
        if (places.Damaged) return false;
        if (places.Id3v2Bytes == 0 && !places.Id3v1) return true;
        if (!ReadBytes(in, 0, places.Id3v2Bytes, v2)) return false;
        if (places.Id3v1 && !ReadBytes(in, size - kId3v1Bytes, kId3v1Bytes, v1)) return false;
    }
    // The tags and the new audio go into a file of their own that takes the replacement's name only
    // when complete.
    TReplacementFile out(replacement);
    FileHandle target(out.Valid() ? out.Handle() : INVALID_HANDLE_VALUE);
    bool ok = false;
    {
        FileHandle audio(OpenForReading(replacement));
        ok = out.Valid() && audio.Valid() && target.Write(v2.data(), DWORD(v2.size())) && CopyRest(audio, target) &&
             target.Write(v1.data(), DWORD(v1.size()));
    }
    (void)target.Release();  // the handle stays with the replacement, which commits or drops it
    return ok && out.Commit();
}

bool CarryWaveTagChunk(const std::string& listed, const std::string& wave) {
    bool found = false;
    std::string data;
    if (!ReadId3ChunkData(listed, found, data)) return false;
    if (!found) return true;
    // The data is never longer than the chunk's 32-bit size says.
    FileHandle file(CreateFileA(wave.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid() && WriteId3Chunk(file, data, static_cast<uint32_t>(data.size())) && file.Close();
}
