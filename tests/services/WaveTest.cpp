// The WAVE reader and writer over files built byte by byte: layouts accepted, refusals and their codes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ServicesFixtures.h"
#include "services/Util.h"
#include "services/WaveRead.h"
#include "services/WaveWrite.h"

namespace {

// One file and what each of the three readers must answer for it. The codes are separate because
// the readers disagree on some files. On a refusal the test expects literal zeros, so dataSize and
// frames count only beside a success code.
struct WaveCase {
    const char* name;
    Bytes file;
    int openCode;         // OpenWaveFile
    uint32_t dataSize;    // its DataSize on success
    int formatCode;       // ReadWaveFormat
    int headerCode;       // ReadWaveHeader
    uint32_t frames;      // its frame count on success
    uint16_t extraBytes;  // the format's cbSize on success
};

std::vector<WaveCase> Cases() {
    const Bytes stereo = Ramp(4000);  // 1000 frames of 16-bit stereo
    const Bytes mono8 = Ramp(301);    // odd: the data chunk gets a pad byte
    std::vector<WaveCase> c;
    // 4000 data bytes at 4 bytes a frame give 1000 frames.
    c.push_back({"16-bit stereo, 18-byte fmt", RiffFile({FmtChunk(1, 2, 44100, 16), DataChunk(stereo)}), 5000, 4000,
                 5000, 0, 1000, 0});
    // A 16-byte fmt chunk ends before the cbSize field, yet the header reader must still report
    // cbSize 0.
    c.push_back({"8-bit mono, 16-byte fmt", RiffFile({FmtChunk(1, 1, 22050, 8, 16), DataChunk(mono8)}), 5000, 301, 5000,
                 0, 301, 0});
    // RIFF chunks start on even offsets, so the 5-byte LIST is followed by a pad byte that the
    // search for data has to step over.
    c.push_back(
        {"16-bit mono, odd LIST before data, id3 after",
         RiffFile({FmtChunk(1, 1, 8000, 16), OtherChunk("LIST", 5), DataChunk(Ramp(200)), OtherChunk("id3 ", 33)}),
         5000, 200, 5000, 0, 100, 0});
    c.push_back(
        {"8-bit stereo, LIST and id3 before fmt",
         RiffFile({OtherChunk("LIST", 12), OtherChunk("id3 ", 9), FmtChunk(1, 2, 11025, 8), DataChunk(Ramp(64))}), 5000,
         64, 5000, 0, 32, 0});
    // The pad byte is not part of the data: the size stays 3, and so does the count of one-byte
    // frames.
    c.push_back({"odd data with pad byte, then id3",
                 RiffFile({FmtChunk(1, 1, 8000, 8), DataChunk(Ramp(3)), OtherChunk("id3 ", 10)}), 5000, 3, 5000, 0, 3,
                 0});
    // The data chunk is looked for after fmt. The format alone can still be read here, while the
    // other two answer as they do when there is no data chunk.
    c.push_back({"fmt after data", RiffFile({DataChunk(stereo), FmtChunk(1, 2, 44100, 16)}), 5003, 0, 5000, 111, 0, 0});
    // Only the header reader takes a format tag other than 1. It counts 800 / 8 = 100 frames,
    // while the other two refuse with 5005.
    c.push_back(
        {"float format", RiffFile({FmtChunk(3, 2, 44100, 32), DataChunk(Ramp(800))}), 5005, 0, 5005, 0, 100, 0});
    // Opening asks only for some data, so 3 bytes pass. The header reader asks for a whole frame,
    // and 3 / 4 is 0.
    c.push_back({"data shorter than a frame", RiffFile({FmtChunk(1, 2, 44100, 16), DataChunk(Ramp(3))}), 5000, 3, 5000,
                 164, 0, 0});
    c.push_back({"empty data", RiffFile({FmtChunk(1, 2, 44100, 16), DataChunk({})}), 5004, 0, 5000, 164, 0, 0});
    c.push_back({"no data chunk", RiffFile({FmtChunk(1, 2, 44100, 16)}), 5003, 0, 5000, 111, 0, 0});
    // The form type matters to the header reader alone.
    c.push_back({"RIFF form other than WAVE", RiffFile({FmtChunk(1, 1, 8000, 8), DataChunk(Ramp(10))}, "AVI "), 5000,
                 10, 5000, 108, 0, 0});
    // Opening and reading the format pass on the multimedia library's own code here instead of one
    // from the 5000 range.
    c.push_back(
        {"no fmt chunk", RiffFile({DataChunk(stereo)}), MMIOERR_CHUNKNOTFOUND, 0, MMIOERR_CHUNKNOTFOUND, 161, 0, 0});
    c.push_back({"fmt chunk of 14 bytes", RiffFile({FmtChunk(1, 2, 44100, 16, 14), DataChunk(stereo)}), 5003, 0, 5003,
                 109, 0, 0});
    c.push_back(
        {"block align 0", RiffFile({FmtChunk(1, 2, 44100, 16, 18, 0), DataChunk(stereo)}), 5003, 0, 5003, 109, 0, 0});
    // The chunk claims 1000000 bytes but only 400 are there. Both size and frame count follow the
    // bytes present, 400 / 4 = 100.
    c.push_back({"data size beyond the end of the file",
                 RiffFile({FmtChunk(1, 2, 44100, 16), DataChunk(Ramp(400), 1000000)}), 5000, 400, 5000, 0, 100, 0});
    Bytes notRiff(100, 'x');
    c.push_back({"not a RIFF file", notRiff, MMIOERR_CHUNKNOTFOUND, 0, MMIOERR_CHUNKNOTFOUND, 108, 0, 0});
    return c;
}

// Runs the three readers one after another on each file. They share one path, so each file has to
// be closed and deleted before the next case is written.
TEST(WaveReader, LayoutsAndRefusals) {
    TempFolder folder;
    for (const WaveCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "case.wav";
        WriteBytes(path, c.file);

        WAVE_FILE_RECORD record;
        EXPECT_EQ(OpenWaveFile(path, record, 0), c.openCode);
        if (c.openCode == kWaveReadOk) {
            EXPECT_NE(record.Handle, nullptr);
            EXPECT_EQ(record.DataSize, c.dataSize);
            EXPECT_EQ(record.Format.wFormatTag, 1);
        } else {
            // A failed open leaves no handle and no size, but the record does keep the name it was
            // given.
            EXPECT_EQ(record.Handle, nullptr);
            EXPECT_EQ(record.DataSize, 0u);
            EXPECT_EQ(record.FileName, path);
        }
        // Runs after failed opens too, so closing a null handle has to be harmless.
        CloseWaveHandle(record.Handle);

        WAVEFORMATEX format{};
        EXPECT_EQ(ReadWaveFormat(path, format), c.formatCode);

        // Junk in both outputs shows that the reader writes them itself: the count becomes 0 on
        // failure, and cbSize is set even when the file has none.
        uint32_t frames = 12345;
        WAVEFORMATEX header{};
        header.cbSize = 0x7777;
        EXPECT_EQ(ReadWaveHeader(path, &frames, &header), c.headerCode);
        if (c.headerCode == 0) {
            EXPECT_EQ(frames, c.frames);
            EXPECT_EQ(header.cbSize, c.extraBytes);
        } else {
            EXPECT_EQ(frames, 0u);
        }
        // Windows refuses to delete a file that is held open without delete sharing, so this
        // catches a handle leaked on an error path.
        EXPECT_TRUE(DeleteFileA(path.c_str())) << "a reader left the file open";
    }
}

// An empty name and a missing file have different codes in OpenWaveFile, 5002 and 5003. The header
// reader reports the missing file as 103 and still zeroes the count.
TEST(WaveReader, MissingOrUnnamedFiles) {
    TempFolder folder;
    WAVE_FILE_RECORD record;
    EXPECT_EQ(OpenWaveFile("", record, 0), 5002);
    EXPECT_EQ(OpenWaveFile(folder / "missing.wav", record, 0), 5003);
    WAVEFORMATEX format{};
    EXPECT_EQ(ReadWaveFormat("", format), 5002);
    uint32_t frames = 9;
    EXPECT_EQ(ReadWaveHeader(folder / "missing.wav", &frames, nullptr), 103);
    EXPECT_EQ(frames, 0u);
}

TEST(WaveReader, FormatFieldsAndOptionalOutputs) {
    TempFolder folder;
    WriteBytes(folder / "a.wav", RiffFile({FmtChunk(1, 2, 48000, 16), DataChunk(Ramp(400))}));
    WAVEFORMATEX f{};
    ASSERT_EQ(ReadWaveFormat(folder / "a.wav", f), 5000);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 48000u);
    // 48000 frames a second times the block align of 2 * 16 / 8 = 4 bytes.
    EXPECT_EQ(f.nAvgBytesPerSec, 192000u);
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.wBitsPerSample, 16);
    // Either output may be null, and the file is still checked in full.
    EXPECT_EQ(ReadWaveHeader(folder / "a.wav", nullptr, nullptr), 0);
    uint32_t frames = 0;
    EXPECT_EQ(ReadWaveHeader(folder / "a.wav", &frames, nullptr), 0);
    EXPECT_EQ(frames, 100u);
}

// The 4096-byte tag chunk directly after the samples gives a reader that overruns the data
// something wrong to return.
TEST(WaveReader, ReadsStayInsideTheData) {
    TempFolder folder;
    const Bytes samples = Ramp(1000);
    WriteBytes(folder / "a.wav", RiffFile({FmtChunk(1, 2, 44100, 16), DataChunk(samples), OtherChunk("id3 ", 4096)}));
    WAVE_FILE_RECORD record;
    ASSERT_EQ(OpenWaveFile(folder / "a.wav", record, 0), 5000);

    Bytes buffer(5000, 0xEE);
    uint32_t got = 77;
    // A start equal to the data size is already out of range, and the count drops from 77 to 0
    // rather than keeping its old value.
    EXPECT_EQ(ReadWaveData(record, 1000, 16, got, buffer.data()), 5006);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(ReadWaveData(record, 1001, 16, got, buffer.data()), 5006);

    // A request running past the data's end gets only the data's last bytes, never the tag chunk.
    ASSERT_EQ(ReadWaveData(record, 990, 4096, got, buffer.data()), 5000);
    // 1000 - 990 = 10 bytes are left. The next byte of the buffer must keep its 0xEE fill, so
    // nothing is written past the returned count.
    ASSERT_EQ(got, 10u);
    EXPECT_TRUE(std::equal(samples.end() - 10, samples.end(), buffer.begin()));
    EXPECT_EQ(buffer[10], 0xEE);

    ASSERT_EQ(ReadWaveData(record, 0, 1000, got, buffer.data()), 5000);
    EXPECT_EQ(got, 1000u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), buffer.begin()));
    CloseWaveHandle(record.Handle);
    // Closing also clears the handle in the record, which is what makes the later read fail with
    // 5006 instead of using a dead handle.
    EXPECT_EQ(record.Handle, nullptr);
    EXPECT_EQ(ReadWaveData(record, 0, 10, got, buffer.data()), 5006);
}

TEST(WaveReader, SmallAndLargeReadsInAnyOrderGiveTheFileBytes) {
    TempFolder folder;
    // The fixed seed repeats the same bytes on each run. Random content makes a read from a wrong
    // offset show up, where a short repeating pattern could match by chance.
    std::mt19937 random(99);
    Bytes first(200003), second(5000);
    for (auto& b : first) b = static_cast<uint8_t>(random());
    for (auto& b : second) b = static_cast<uint8_t>(random());
    WriteBytes(folder / "first.wav", RiffFile({FmtChunk(1, 1, 8000, 8), DataChunk(first), OtherChunk("id3 ", 100)}));
    WriteBytes(folder / "second.wav", RiffFile({FmtChunk(1, 1, 8000, 8), DataChunk(second)}));
    WAVE_FILE_RECORD record;
    ASSERT_EQ(OpenWaveFile(folder / "first.wav", record, 0), 5000);
    Bytes buffer(1 << 17);
    // Reads count bytes at an offset and compares them with the source. The expected length is cut
    // at the data's end: 4608 at 200000 of 200003 gives 3.
    auto expectRead = [&](const Bytes& data, uint32_t at, uint32_t count) {
        SCOPED_TRACE(testing::Message() << count << " at " << at);
        uint32_t got = 0;
        ASSERT_EQ(ReadWaveData(record, at, count, got, buffer.data()), 5000);
        ASSERT_EQ(got, std::min<uint32_t>(count, uint32_t(data.size()) - at));
        EXPECT_TRUE(std::equal(data.begin() + at, data.begin() + at + got, buffer.begin()));
    };
    // The encoder's blocks from the start to the short last one.
    for (uint32_t at = 0; at < first.size(); at += 4608) expectRead(first, at, 4608);
    // Backwards, across the edge of what was read ahead, large reads between small ones, the last bytes.
    for (uint32_t at : {150000u, 100000u, 65530u, 65536u - 100u, 3u}) expectRead(first, at, 1000);
    // 70000 + 131072 passes the end at 200003, so 130003 bytes come back. The small read after it
    // starts inside the range just read.
    expectRead(first, 70000, 1 << 17);
    expectRead(first, 70001, 10);
    expectRead(first, 200000, 4608);
    expectRead(first, 0, 100);
    // Another file in the same record is read from its own bytes, not from the first's read ahead.
    ASSERT_EQ(OpenWaveFile(folder / "second.wav", record, 0), 5000);
    expectRead(second, 0, 4608);
    expectRead(second, 4000, 4608);
    CloseWaveHandle(record.Handle);
}

// A failed open must leave the record fit for the next one, with no cleanup by the caller in
// between.
TEST(WaveReader, RecordIsReusableAfterAFailure) {
    TempFolder folder;
    WriteBytes(folder / "bad.wav", RiffFile({FmtChunk(3, 2, 44100, 32), DataChunk(Ramp(80))}));
    WriteBytes(folder / "good.wav", RiffFile({FmtChunk(1, 1, 8000, 8), DataChunk(Ramp(80))}));
    WAVE_FILE_RECORD record;
    ASSERT_EQ(OpenWaveFile(folder / "bad.wav", record, 0), 5005);
    ASSERT_EQ(OpenWaveFile(folder / "good.wav", record, 0), 5000);
    EXPECT_EQ(record.DataSize, 80u);
    // Opening again through the same record does not keep the first file open.
    ASSERT_EQ(OpenWaveFile(folder / "bad.wav", record, 0), 5005);
    EXPECT_TRUE(DeleteFileA((folder / "good.wav").c_str()));
}

// The header is 12 bytes of RIFF, 8 + 18 of fmt and 8 of data, 46 in all. Three samples bytes and
// a pad byte bring the file to 50.
TEST(WaveWriter, ThreeBytesMakeA50ByteFileWithThe46ByteHeader) {
    TempFolder folder;
    HMMIO out = CreateWaveFile(folder / "w.wav", 22050, 16, 2);
    ASSERT_NE(out, nullptr);
    const uint8_t three[3] = {1, 2, 3};
    EXPECT_TRUE(WriteWaveData(out, three, 3));
    EXPECT_TRUE(CloseWaveFile(out));

    Bytes b = ReadBytes(folder / "w.wav");
    ASSERT_EQ(b.size(), 50u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own 8-byte header but counts the pad: 50 - 8 = 42. The data
    // size further down stays 3, without the pad.
    EXPECT_EQ(GetU32(b, 4), 42u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(GetU32(b, 16), 18u);
    EXPECT_EQ(GetU16(b, 20), 1);
    EXPECT_EQ(GetU16(b, 22), 2);
    EXPECT_EQ(GetU32(b, 24), 22050u);
    EXPECT_EQ(GetU32(b, 28), 88200u);
    EXPECT_EQ(GetU16(b, 32), 4);
    EXPECT_EQ(GetU16(b, 34), 16);
    EXPECT_EQ(GetU16(b, 36), 0);
    EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "data");
    EXPECT_EQ(GetU32(b, 42), 3u);
    EXPECT_EQ(b[46], 1);
    EXPECT_EQ(b[48], 3);

    WAVE_FILE_RECORD record;
    ASSERT_EQ(OpenWaveFile(folder / "w.wav", record, 0), 5000);
    EXPECT_EQ(record.DataSize, 3u);
    CloseWaveHandle(record.Handle);
}

TEST(WaveWriter, NullHandlesAreRefused) {
    const uint8_t byte = 0;
    EXPECT_FALSE(WriteWaveData(nullptr, &byte, 1));
    EXPECT_FALSE(CloseWaveFile(nullptr));
    TempFolder folder;
    // The parent folder is not created on demand, so the result is null.
    EXPECT_EQ(CreateWaveFile(folder / "no such folder\\w.wav", 44100, 16, 2), nullptr);
}

TEST(WaveWriter, BlockRoundTripThroughTheReader) {
    TempFolder folder;
    std::mt19937 random(1234);
    // The 6 extra bytes make the fourth block a short one and leave half a frame at the end.
    Bytes samples(3 * 1024 * 1024 + 6);
    for (auto& s : samples)
        s = static_cast<uint8_t>(random());
    HMMIO out = CreateWaveFile(folder / "big.wav", 44100, 16, 2);
    ASSERT_NE(out, nullptr);
    const size_t block = 1 << 20;
    for (size_t at = 0; at < samples.size(); at += block)
        ASSERT_TRUE(
            WriteWaveData(out, samples.data() + at, static_cast<uint32_t>(std::min(block, samples.size() - at))));
    ASSERT_TRUE(CloseWaveFile(out));

    WAVE_FILE_RECORD record;
    ASSERT_EQ(OpenWaveFile(folder / "big.wav", record, 0), 5000);
    ASSERT_EQ(record.DataSize, samples.size());
    Bytes back(samples.size());
    // The last request asks for a whole block where back has room for 6 bytes. It relies on
    // ReadWaveData cutting the request at the data's end.
    for (uint32_t at = 0; at < record.DataSize;) {
        uint32_t got = 0;
        ASSERT_EQ(ReadWaveData(record, at, 1 << 20, got, back.data() + at), 5000);
        at += got;
    }
    EXPECT_EQ(back, samples);
    CloseWaveHandle(record.Handle);
    uint32_t frames = 0;
    EXPECT_EQ(ReadWaveHeader(folder / "big.wav", &frames, nullptr), 0);
    // 3145734 / 4 rounds down to 786433; the 2 odd bytes are not a frame.
    EXPECT_EQ(frames, samples.size() / 4);
}

// With no samples the file is just the 46-byte header, and its RIFF size is 46 - 8 = 38. Its
// format can be read, but the header reader refuses it with 164 for having no frame.
TEST(EmptyWaveFile, Is46BytesAndHasNoFrames) {
    TempFolder folder;
    ASSERT_EQ(CreateEmptyWaveFile(folder / "e.wav", 44100, 8, 1), TStringId::None);
    Bytes b = ReadBytes(folder / "e.wav");
    ASSERT_EQ(b.size(), 46u);
    EXPECT_EQ(GetU32(b, 4), 38u);
    EXPECT_EQ(GetU32(b, 16), 18u);
    EXPECT_EQ(GetU16(b, 32), 1);
    EXPECT_EQ(GetU32(b, 28), 44100u);
    EXPECT_EQ(GetU32(b, 42), 0u);
    EXPECT_EQ(ReadWaveHeader(folder / "e.wav", nullptr, nullptr), 164);
    WAVEFORMATEX f{};
    EXPECT_EQ(ReadWaveFormat(folder / "e.wav", f), 5000);
    // The result is a string id, None on success, and not a code like those of the readers.
    EXPECT_EQ(CreateEmptyWaveFile(folder / "no such folder\\e.wav", 44100, 16, 2), TStringId(160));
}

}  // namespace
