// Damaged chunk sizes: sizes that wrap the chunk walk round to the same chunk, and sizes that put the
// data's offset past the end of the file. Every reader must answer quickly and claim only bytes present.
#include <gtest/gtest.h>

#include "ServicesFixtures.h"
#include "Watchdog.h"
#include "services/RiffWalk.h"
#include "services/Util.h"
#include "services/WaveRead.h"
#include "services/WaveWrite.h"

namespace {

Chunk Sized(Chunk chunk, uint32_t declared) {
    chunk.declaredSize = declared;
    return chunk;
}

}  // namespace

TEST(WaveReaderDamage, WrappingChunkSizesAreRefusedWithTheFormatCode) {
    TempFolder folder;
    testsupport::Watchdog dog(5000);
    for (uint32_t wrap : {0xFFFFFFF8u, 0xFFFFFFF7u}) {
        const Chunk fmt = FmtChunk(1, 2, 44100, 16);
        const Chunk data = DataChunk(Ramp(400));
        const struct {
            const char* where;
            Bytes file;
        } cases[] = {
            {"before fmt", RiffFile({Sized(OtherChunk("JUNK", 8), wrap), fmt, data})},
            {"between fmt and data", RiffFile({fmt, Sized(OtherChunk("LIST", 8), wrap), data})},
            {"fmt itself", RiffFile({Sized(fmt, wrap), data})},
            {"data before fmt", RiffFile({Sized(data, wrap), fmt})},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.where) + " size " + std::to_string(wrap));
            const std::string path = folder / "wrap.wav";
            WriteBytes(path, c.file);
            dog.Arm(std::string("WAVE readers on a wrapping chunk ") + c.where);
            WAVE_FILE_RECORD record;
            EXPECT_EQ(OpenWaveFile(path, record, 0), kWaveReadCannotOpen);
            EXPECT_EQ(record.Handle, nullptr);
            WAVEFORMATEX format{};
            EXPECT_EQ(ReadWaveFormat(path, format), kWaveReadCannotOpen);
            uint32_t frames = 5;
            EXPECT_EQ(ReadWaveHeader(path, &frames, nullptr), 109);
            EXPECT_EQ(frames, 0u);
            dog.Disarm();
            EXPECT_TRUE(DeleteFileA(path.c_str())) << "a reader left the file open";
        }
    }
}

TEST(WaveReaderDamage, DataOffsetPastTheFileClaimsNothing) {
    TempFolder folder;
    testsupport::Watchdog dog(5000);
    for (uint32_t big : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFF00u}) {
        // A walk reads a chunk's first 12 bytes; when its seek past the oversized chunk fails it reads on
        // from there, so what looks like a data header at body offset 4 is taken for the data.
        Bytes body = {'x', 'x', 'x', 'x', 'd', 'a', 't', 'a', 0xF0, 0xFF, 0, 0};
        const Bytes fill = Ramp(4096);
        body.insert(body.end(), fill.begin(), fill.end());
        const Bytes file = RiffFile({FmtChunk(1, 2, 44100, 16), Chunk{"JUNK", body, big}, DataChunk(Ramp(64))});
        SCOPED_TRACE("chunk size " + std::to_string(big));
        const std::string path = folder / "far.wav";
        WriteBytes(path, file);
        dog.Arm("WAVE readers on a data offset past the file");
        WAVE_FILE_RECORD record;
        const int open = OpenWaveFile(path, record, 0);
        if (open == kWaveReadOk) {
            EXPECT_LE(uint64_t(record.DataChunk.dwDataOffset) + record.DataSize, file.size());
        } else {
            EXPECT_EQ(record.DataSize, 0u);
        }
        CloseWaveHandle(record.Handle);
        uint32_t frames = 0;
        WAVEFORMATEX format{};
        if (ReadWaveHeader(path, &frames, &format) == 0)
            EXPECT_LE(uint64_t(frames) * format.nBlockAlign, file.size());
        else
            EXPECT_EQ(frames, 0u);
        dog.Disarm();
    }
}

// The counts readers and the writer take from size fields, in 64 bits: the products and sums that
// would wrap a 32-bit count at 4 GiB keep their values.
TEST(WaveCounts, FramesPresentAndWritableDataStayExactAt4GiB) {
    const struct {
        uint32_t declared;
        uint64_t present;
        uint32_t align;
        uint32_t frames;
    } frames[] = {
        {0xFFFFFFE1u, 5000000, 1, 5000000},            // a damaged size over a few megabytes
        {0xFFFFFFE1u, 1ull << 33, 1, 0xFFFFFFE1u},     // a file past 4 GiB: the size field bounds it
        {0xFFFFFFFFu, (1ull << 32) + 7, 4, 0x3FFFFFFFu},
        {4003, 4003, 4, 1000},                         // a partial frame at the end
        {100, 0, 2, 0},
        {100, 100, 0, 0},
    };
    for (const auto& c : frames)
        EXPECT_EQ(FramesPresent(c.declared, c.present, c.align), c.frames) << c.declared << " of " << c.present;

    // 38 header bytes after the RIFF size, the data and a pad byte must fit in 32 bits.
    const struct {
        uint64_t written, more;
        bool fits;
    } writes[] = {
        {0, 0xFFFFFFD8u, true},
        {0, 0xFFFFFFD9u, false},
        {0xFFFFFFD0u, 8, true},
        {0xFFFFFFD0u, 9, false},
        {0xFFFFFFFFu, 0xFFFFFFFFu, false},  // a 32-bit sum would wrap to a small size and pass
    };
    for (const auto& c : writes) EXPECT_EQ(WaveDataFits(c.written, c.more), c.fits) << c.written << " + " << c.more;
}

// Where the data lies and what a read of it gets, in 64 bits: a file of 2 GiB or more, whose size a
// 32-bit seek answers negative (or -1, a failure, at 4 GiB less one byte), past 4 GiB, whose low 32 bits
// are small, and offsets past 4 GiB, which a 32-bit offset would take for small ones.
TEST(WaveCounts, DataSpansAndReadPositionsStayExactPast2And4GiB) {
    const struct {
        uint64_t fileSize, offset, present;
    } present[] = {
        {0x80000000u, 44, 0x7FFFFFD4u},
        {0xFFFFFFFFu, 44, 0xFFFFFFD3u},
        {0x10000007Cull, 44, 0x100000050ull},
        {100, 200, 0},
        {0, 0, 0},
    };
    for (const auto& c : present)
        EXPECT_EQ(BytesPresentAfter(c.fileSize, c.offset), c.present) << c.fileSize << " from " << c.offset;

    const struct {
        uint32_t declared;
        uint64_t fileSize;
        uint32_t dataOffset, bytes;
    } spans[] = {
        {0xFFFFFFD0u, 0xFFFFFFFCu, 44, 0xFFFFFFD0u},
        {0xFFFFFFD0u, 0xFFFFFFFCull + 128, 44, 0xFFFFFFD0u},  // a tag after the data, past 4 GiB
        {0xFFFFFFFFu, 1ull << 33, 44, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFF8u, 8},
        {1000, 100, 0x80000000u, 0},
    };
    for (const auto& c : spans)
        EXPECT_EQ(DataBytesPresent(c.declared, c.fileSize, c.dataOffset), c.bytes) << c.declared << " in " << c.fileSize;

    const uint32_t mib = 1u << 20;
    const struct {
        uint32_t dataSize;
        uint64_t offset;
        uint32_t count, got;
    } reads[] = {
        {0xFFFFFFD0u, 0xFFFFFFD0u - 8, mib, 8},
        {0xFFFFFFD0u, 0xFFFFFFD0u, mib, 0},
        {0xFFFFFFFFu, 0x80000000u, mib, mib},
        {0xFFFFFFFFu, 1ull << 32, 16, 0},
        {0xFFFFFFFFu, (1ull << 32) + 5, 16, 0},
        {100, 0, 0, 0},
    };
    for (const auto& c : reads)
        EXPECT_EQ(WaveReadCount(c.dataSize, c.offset, c.count), c.got) << c.count << " at " << c.offset;

    EXPECT_EQ(WaveDataPosition(44, 0x7FFFFFFFu), 0x8000002Bull);
    EXPECT_EQ(WaveDataPosition(46, 0xFFFFFFFFu), 0x10000002Dull);
    EXPECT_EQ(WaveDataPosition(0x7FFFFFF8u, 0x90000000u), 0x10FFFFFF8ull);
}
