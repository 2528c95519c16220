// The shared WAVE readers on the largest WAVE file there can be: the streaming reader serves the block
// reads of an effect run and of the MP3 encoder at every offset up to the last byte, and the header
// readers count every frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BigWaveFile.h"
#include "cd/CDBurnUnit.h"
#include "controls/Waveform.h"
#include "services/Util.h"
#include "services/WaveRead.h"

namespace {

using namespace bigwave;

// The loud frames of the file, by their byte offset in the data; every other frame is silent.
struct LoudFrame {
    uint32_t offset;
    int16_t left, right;
};
const LoudFrame kLoud[] = {{0, 1000, -1000},
                           {(CutFrom - 1) * 4, BeforeCut[0], BeforeCut[1]},
                           {FarFrame * 4, 20000, -20000},
                           {CutTo * 4, AfterCut[0], AfterCut[1]},
                           {(Frames - 1) * 4, -30000, 30000}};

// The bytes of data [from, from + count) as the file holds them.
std::vector<uint8_t> Expected(uint64_t from, uint32_t count) {
    std::vector<uint8_t> bytes(count, 0);
    for (const LoudFrame& f : kLoud) {
        const int16_t frame[2] = {f.left, f.right};
        for (uint32_t i = 0; i < 4; ++i)
            if (f.offset + i >= from && f.offset + i < from + count)
                bytes[f.offset + i - from] = reinterpret_cast<const uint8_t*>(frame)[i];
    }
    return bytes;
}

class ReadBigWave : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(MakeBigWave(path_), "");
        ASSERT_EQ(OpenWaveFile(path_, record_, 0), kWaveReadOk);
        ASSERT_EQ(record_.DataSize, DataBytes);
    }
    void TearDown() override { CloseWaveHandle(record_.Handle); }

    // Reads [from, from + count) in one call and compares it with the file's bytes.
    void ExpectRead(uint64_t from, uint32_t count) {
        SCOPED_TRACE(testing::Message() << "read of " << count << " at " << from);
        std::vector<uint8_t> buffer(count, 0xA5);
        uint32_t got = 0;
        ASSERT_EQ(ReadWaveData(record_, from, count, got, buffer.data()), kWaveReadOk);
        ASSERT_EQ(got, count);
        EXPECT_TRUE(buffer == Expected(from, count));
    }

    BigFolder dir_;
    std::string path_ = dir_.Path() + "read.wav";
    WAVE_FILE_RECORD record_;
};

}  // namespace

TEST_F(ReadBigWave, EffectBlocksReadTheRightBytesPast2And3GiB) {
    // An effect run reads 1 MiB blocks, less the bytes the engine carried over from the last block, from
    // the start of the selection on: here one starting just below 2 GiB, then blocks around 3 GiB and the
    // last one of the file.
    const uint32_t block = 1u << 20;
    const uint64_t from = 0x80000000u - block / 2 - 6;
    uint64_t read = 0;
    for (uint32_t carry : {0u, 6u, 4096u}) {
        ExpectRead(from + read, block - carry);
        read += block - carry;
    }
    ExpectRead(uint64_t(FarFrame) * 4 - 100, block);
    ExpectRead(DataBytes - block, block);
    // A block asked past the end gives the bytes up to it; none are left at the end.
    std::vector<uint8_t> buffer(block);
    uint32_t got = 0;
    EXPECT_EQ(ReadWaveData(record_, DataBytes - 8, block, got, buffer.data()), kWaveReadOk);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(ReadWaveData(record_, DataBytes, block, got, buffer.data()), kWaveReadNothingRead);
    EXPECT_EQ(got, 0u);
}

TEST_F(ReadBigWave, Mp3EncoderBlocksReadTheRightBytesAcross2GiBAndToTheEnd) {
    // The encoder reads the data from the start in blocks of the size its wrapper suggests; here the
    // blocks that cross 2 GiB, and the last ones up to the end, the final one shorter.
    const uint32_t block = 4608;
    for (uint64_t at = 0x80000000u / block * block - 2 * block; at < 0x80000000u + 2 * block; at += block)
        ExpectRead(at, block);
    const uint64_t lastFull = DataBytes / block * block - block;
    ExpectRead(lastFull, block);
    ExpectRead(lastFull + block, DataBytes % block);
}

namespace {

bool WriteAt(const std::string& path, uint64_t at, const void* data, DWORD size) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD done = 0;
    const bool ok = WriteFile(f, data, size, &done, &where) && done == size;
    CloseHandle(f);
    return ok;
}

// What every reader makes of one file.
struct HeaderReads {
    int header = -1, open = -1, view = -1;
    uint32_t headerFrames = 0, openBytes = 0, viewFrames = 0;
    bool hasLength = false;
    int32_t lengthMs = 0;
};

HeaderReads ReadHeaders(const std::string& path) {
    HeaderReads r;
    r.header = ReadWaveHeader(path, &r.headerFrames, nullptr);
    WAVE_FILE_RECORD record;
    r.open = OpenWaveFile(path, record, 0);
    r.openBytes = record.DataSize;
    CloseWaveHandle(record.Handle);
    TKTR32WaveDisplay view;
    view.SetBounds(0, 0, 100, 100);
    r.view = view.LoadWaveFile(path);
    r.viewFrames = view.TotalSamples();
    EXPECT_FALSE(ReadWaveLengthMs(path, r.lengthMs, &r.hasLength));
    return r;
}

}  // namespace

TEST(ReadBigWaveHeader, EveryHeaderReaderCountsTheWholeDataAndNoneTakesAChunkPast2GiBForData) {
    BigFolder dir;
    // The largest file; the same with a tag of 128 bytes after it, which takes the file past 4 GiB; and a
    // chunk of 2 GiB before the data whose body begins like a small data chunk. The multimedia functions
    // cannot seek past that chunk: its body must not be read as the data.
    const std::string whole = dir.Path() + "whole.wav", tagged = dir.Path() + "tagged.wav",
                      beyond = dir.Path() + "beyond.wav";
    ASSERT_EQ(MakeBigWave(whole), "");
    ASSERT_EQ(MakeBigWave(tagged), "");
    char tag[128] = "TAG";
    ASSERT_TRUE(WriteAt(tagged, 44ull + DataBytes, tag, sizeof tag));
    {
        const uint32_t junk = 0x80000000u, riff = 4 + 24 + 8 + junk + 8 + 1000;
        uint8_t head[56] = {'R', 'I', 'F', 'F', 0,   0,   0,   0,   'W', 'A', 'V', 'E', 'f', 'm',
                            't', ' ', 16,  0,   0,   0,   1,   0,   2,   0,   0x44, 0xAC, 0, 0,
                            0x10, 0xB1, 2, 0,   4,   0,   16,  0,   'J', 'U', 'N', 'K', 0,   0,
                            0,   0,   'x', 'x', 'x', 'x', 'd', 'a', 't', 'a', 8,   0,   0,   0};
        std::memcpy(head + 4, &riff, 4);
        std::memcpy(head + 40, &junk, 4);
        const uint8_t data[8] = {'d', 'a', 't', 'a', 0xE8, 3, 0, 0};
        const std::vector<uint8_t> samples(1000, 7);
        ASSERT_TRUE(WriteAt(beyond, 0, head, sizeof head));
        ASSERT_TRUE(WriteAt(beyond, 44ull + junk, data, sizeof data));
        ASSERT_TRUE(WriteAt(beyond, 52ull + junk, samples.data(), 1000));
    }
    const int32_t wholeMs = WaveDurationMs(DataBytes, 4, 44100);
    for (const std::string& path : {whole, tagged}) {
        SCOPED_TRACE(path);
        const HeaderReads r = ReadHeaders(path);
        EXPECT_EQ(r.header, 0);
        EXPECT_EQ(r.headerFrames, Frames);
        EXPECT_EQ(r.open, kWaveReadOk);
        EXPECT_EQ(r.openBytes, DataBytes);
        EXPECT_EQ(r.view, 0);
        EXPECT_EQ(r.viewFrames, Frames);
        EXPECT_TRUE(r.hasLength);
        EXPECT_EQ(r.lengthMs, wholeMs);
    }
    const HeaderReads r = ReadHeaders(beyond);
    EXPECT_EQ(r.header, 109);
    EXPECT_EQ(r.headerFrames, 0u);
    EXPECT_EQ(r.open, kWaveReadCannotOpen);
    EXPECT_EQ(r.view, wdeFmtUnreadable);
    EXPECT_FALSE(r.hasLength);
}
