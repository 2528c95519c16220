// The "id3 " chunk of a wave file read as it stands, which is how a wave's song information travels
// into the file that replaces it.
#include <gtest/gtest.h>

#include <string>

#include "ServicesFixtures.h"
#include "services/Id3Chunk.h"

namespace {

Chunk Id3(const std::string& data, int64_t declared = -1) { return Chunk{"id3 ", Bytes(data.begin(), data.end()), declared}; }

TEST(Id3Chunk, TheChunkIsReadAsItStandsBoundedByTheBytesPresent) {
    TempFolder folder;
    const std::string tag = "ID3\x03" + std::string(28, 'x') + "odd";  // 35 bytes: the chunk has a pad byte
    struct Case {
        const char* name;
        Bytes file;
        bool read, found;
        std::string data;
    } cases[] = {
        {"after the data, odd size", RiffFile({FmtChunk(1, 2, 44100, 16), DataChunk(Ramp(40)), Id3(tag)}), true, true, tag},
        {"before the fmt chunk", RiffFile({Id3(tag), FmtChunk(1, 2, 44100, 16), DataChunk(Ramp(40))}), true, true, tag},
        {"empty chunk", RiffFile({FmtChunk(1, 2, 44100, 16), DataChunk(Ramp(40)), Id3("")}), true, true, ""},
        {"declared past the end of the file", RiffFile({FmtChunk(1, 2, 44100, 16), DataChunk(Ramp(40)), Id3(tag, 5000)}),
         true, true, tag + std::string(1, '\0')},
        {"no chunk", RiffFile({FmtChunk(1, 2, 44100, 16), DataChunk(Ramp(40))}), true, false, ""},
        {"no RIFF WAVE file", Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 1, 2, 3}, true, false, ""},
    };
    for (const Case& c : cases) {
        const std::string path = folder / "song.wav";
        WriteBytes(path, c.file);
        bool found = true;
        std::string data = "left over";
        EXPECT_EQ(ReadId3ChunkData(path, found, data), c.read) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
    bool found = true;
    std::string data;
    EXPECT_FALSE(ReadId3ChunkData(folder / "missing.wav", found, data));
    EXPECT_FALSE(found);
}

TEST(Id3Chunk, TheBytesPresentAreCountedIn64Bits) {
    const uint64_t g4 = 1ull << 32;
    struct Case {
        uint64_t offset;
        uint32_t size;
        uint64_t riffEnd;
        uint64_t present;
    } cases[] = {
        {g4 + 100, 50, g4 + 200, 50},                // whole, past 4 GiB
        {g4 + 100, 50, g4 + 130, 22},                // cut by the end of the file
        {g4 - 4, 0xFFFFFFFFu, 2 * g4 + 8, 0xFFFFFFFFu},  // the largest size, all there
        {g4 - 4, 0xFFFFFFFFu, g4 + 10, 6},           // header across 4 GiB, little data
        {g4 + 100, 50, g4 + 104, 0},                 // the header itself is cut
    };
    for (const Case& c : cases) {
        TId3ChunkPlace place;
        place.found = true;
        place.offset = c.offset;
        place.size = c.size;
        place.riffEnd = c.riffEnd;
        EXPECT_EQ(Id3ChunkDataPresent(place), c.present) << c.offset << " " << c.size << " " << c.riffEnd;
    }
}

}  // namespace
