// Five seconds of silence appended to a copy of a WAVE file.
#include "DovrikTest.h"

#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <atomic>
#include <thread>

using namespace dovrik_test;

namespace {

// The format chunk the copy writes: the audio compression manager's largest format, or 18 bytes.
uint32_t FormatBufferSize() {
    // The size depends on the codecs installed, so the tests ask for it at run time. The fallback
    // of 18 is the size of a WAVEFORMATEX, the 16 PCM bytes plus the two-byte count of extra data.
    DWORD size = 0;
    if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size) != MMSYSERR_NOERROR || size < 16) return 18;
    return size;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(DovrikSilence, AppendsFiveSecondsOfZerosToEachFormat) {
    // The rows vary sample width, channel count, data length and format size, because the amount
    // of silence and the place where the data starts both depend on them.
    struct Row {
        uint16_t channels, bits;
        uint32_t rate, dataBytes, fmtSize;
        std::string after;
    } rows[] = {
        {2, 16, 44100, 1764000, 16, ""},         // ten seconds: 2,646,000 bytes after the copy
        {1, 16, 22050, 10001 * 2, 16, ""},
        {1, 8, 8000, 12345, 16, std::string("LIST\4\0\0\0INFO", 12)},  // odd data, a chunk after it
        {2, 8, 11025, 4410, 18, ""},
        {2, 16, 44100, 4000, 40, ""},            // an extensible-sized format
        {2, 16, 44100, 4000, 200, ""},           // a format larger than the usual buffer
    };
    testsupport::TempFolder folder;
    ClearCancelRequest();
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.channels << "ch " << r.bits << "-bit fmt " << r.fmtSize);
        std::string data = WavePattern(r.dataBytes, r.rate);
        std::string source = WaveFile(r.channels, r.rate, r.bits, data, r.after, r.fmtSize);
        // Bytes after the first 16 of a long format chunk must survive the copy too.
        for (uint32_t i = 16; i < r.fmtSize; ++i) source[20 + i] = char(i);
        std::string in = folder.WriteFile("in.wav", source), out = folder.Path() + "out.wav";
        ASSERT_EQ(AddSilenceToFile(in.c_str(), out.c_str()), 0);

        std::vector<Chunk> chunks = ReadChunks(testsupport::ReadAll(out));
        // Exactly two chunks are expected even for the row with a LIST chunk behind its data: what
        // follows the source's audio is not carried over.
        ASSERT_EQ(chunks.size(), 2u);
        EXPECT_EQ(chunks[0].id, "fmt ");
        std::string fmt = source.substr(20, r.fmtSize);
        // The written format is the source's, filled up with zeros to the buffer size. With a
        // buffer of 18, a 16-byte format gains two zeros while a 200-byte one keeps its length.
        fmt.resize(std::max(FormatBufferSize(), r.fmtSize), '\0');
        EXPECT_TRUE(chunks[0].body == fmt);
        // Bytes per frame times rate times five seconds: 16-bit stereo at 44100 gives 4 * 44100 *
        // 5 = 882,000 bytes, and 8-bit mono at 8000 gives 40,000.
        uint32_t silence = r.channels * r.bits / 8 * r.rate * 5;
        EXPECT_EQ(chunks[1].id, "data");
        // For the odd-length row this is 12345 + 40000 = 52345, so no padding byte may slip in
        // between the audio and the silence.
        ASSERT_EQ(chunks[1].body.size(), r.dataBytes + silence);
        EXPECT_TRUE(chunks[1].body.compare(0, r.dataBytes, data) == 0);
        EXPECT_EQ(chunks[1].body.find_first_not_of('\0', r.dataBytes), std::string::npos);
        EXPECT_EQ(Status().silencePercent, 100);
    }
}

TEST(DovrikSilence, DamagedSourcesAndTargets) {
    testsupport::TempFolder folder;
    ClearCancelRequest();
    std::string good = WaveFile(2, 44100, 16, WavePattern(4000, 1));
    // The explicit length of 20 is needed because the literal contains zero bytes, which would
    // otherwise end the string early.
    std::string noFmt = std::string("RIFF\x14\0\0\0WAVEdata\x08\0\0\0", 20) + std::string(8, 'a');
    // Cutting at 36 drops the data chunk's 8-byte header. The RIFF size then becomes 28: 4 bytes
    // for WAVE and 24 for the format chunk.
    std::string noData = WaveFile(2, 44100, 16, "").substr(0, 36);
    noData.replace(4, 4, std::string("\x1C\0\0\0", 4));
    std::string shortFmt = std::string("RIFF\x14\0\0\0WAVEfmt \x10\0\0\0", 20) + "\1\0\2\0";
    std::string hugeRate = good;
    // Bytes 24 to 27 hold the sample rate. At 0x7FFFFFFF, five seconds of 4-byte frames are about
    // 42.9 billion bytes, more than a 32-bit count can hold.
    hugeRate.replace(24, 4, std::string("\xFF\xFF\xFF\x7F", 4));  // a rate that asks for terabytes of silence
    std::string gigabytes = good;
    // This amount still fits in 32 bits, so the refusal has to come from a limit on size and not
    // just from an overflow check.
    gigabytes.replace(24, 4, std::string("\x00\x00\x00\x04", 4));  // 67 MHz: 1.3 GB of silence
    // A chunk before "fmt " whose size wraps the chunk walk round to itself.
    std::string wrapping = good.substr(0, 12) + std::string("JUNK\xF8\xFF\xFF\xFF", 8) + good.substr(12);
    std::string target = folder.Path() + "out.wav";
    // A null sourceName passes a null pointer and an empty one passes an empty string, while an
    // empty target passes null. In the wrapping row the size is 0xFFFFFFF8: adding the 8-byte
    // chunk header gives 2^32, which is 0 in 32 bits, so an unchecked walk would stay on that
    // chunk forever.
    struct Row {
        const char* what;
        std::string source;  // file contents; "-" for no file
        const char* sourceName;
        std::string target;
        uint16_t code;
    } rows[] = {
        {"null source", "-", nullptr, target, 7},
        {"empty source", "-", "", target, 7},
        {"null target", good, "in.wav", "", 8},
        {"target in a missing folder", good, "in.wav", folder.Path() + "none\\out.wav", 8},
        {"not RIFF", "JUNK" + good.substr(4), "in.wav", target, 33},
        {"RIFF but not WAVE", good.substr(0, 8) + "AVI " + good.substr(12), "in.wav", target, 33},
        {"no fmt chunk", noFmt, "in.wav", target, 29},
        {"format cut short", shortFmt, "in.wav", target, 30},
        {"no data chunk", noData, "in.wav", target, 34},
        {"missing source", "-", "missing.wav", target, 35},
        {"runaway silence", hugeRate, "in.wav", target, 30},
        {"gigabytes of silence", gigabytes, "in.wav", target, 30},
        {"a chunk size that wraps the walk", wrapping, "in.wav", target, 33},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The folder is put in front only of a real name; otherwise the empty-source row would
        // pass the folder's path.
        std::string in = r.sourceName && *r.sourceName ? folder.Path() + r.sourceName : std::string();
        if (r.source != "-") folder.WriteFile(r.sourceName, r.source);
        EXPECT_EQ(AddSilenceToFile(r.sourceName ? in.c_str() : nullptr, r.target.empty() ? nullptr : r.target.c_str()),
                  r.code);
        // A refused call must leave no output behind, not even a partly written file.
        EXPECT_FALSE(Exists(target));
        DeleteFileA(in.c_str());
    }
    // An empty target name is refused with the same code as a null one.
    EXPECT_EQ(AddSilenceToFile(folder.WriteFile("in.wav", good).c_str(), ""), 8);
}

TEST(DovrikSilence, CancelRequestLeavesNoTarget) {
    testsupport::TempFolder folder;
    std::string in = folder.WriteFile("in.wav", WaveFile(2, 44100, 16, WavePattern(4000, 2)));
    std::string out = folder.Path() + "out.wav";
    StopCDBurning();  // no session: only the request
    // The request was made before the copy began and still stops it, so it stays pending until
    // cleared; the same call then succeeds.
    EXPECT_EQ(AddSilenceToFile(in.c_str(), out.c_str()), 31);
    EXPECT_FALSE(Exists(out));
    ClearCancelRequest();
    EXPECT_EQ(AddSilenceToFile(in.c_str(), out.c_str()), 0);
}

// A long track (60 MB) keeps its percent rising and within 100 all the way.
TEST(DovrikSilence, PercentRisesMonotonicallyOnLongTracks) {
    testsupport::TempFolder folder;
    ClearCancelRequest();
    // About 340 seconds of audio. A percent worked out as bytes times 100 reaches 6,000,000,000
    // here and would wrap in 32 bits, which smaller files would not reveal.
    const uint32_t dataBytes = 60000000;
    std::string head = WaveFile(2, 44100, 16, std::string(4, 'x')).substr(0, 44);
    // Only the header is written, with the data size at offset 40 and the RIFF size at offset 4
    // set to the full length; the file is then extended to match without building 60 MB in memory.
    head.replace(40, 4, reinterpret_cast<const char*>(&dataBytes), 4);
    uint32_t riff = dataBytes + 36;
    head.replace(4, 4, reinterpret_cast<const char*>(&riff), 4);
    std::string in = folder.WriteFile("long.wav", head), out = folder.Path() + "out.wav";
    HANDLE h = CreateFileA(in.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = 44 + LONGLONG(dataBytes);
    ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));
    CloseHandle(h);

    std::atomic<bool> done{false};
    // The polling thread alone adds to this list until it is joined, so the list needs no lock.
    std::vector<int32_t> seen;
    std::thread poll([&] {
        while (!done) {
            seen.push_back(Status().silencePercent);
            Sleep(1);
        }
    });
    // A failed ASSERT would return while the polling thread is still joinable, and its destructor
    // would then end the program; EXPECT lets the stop flag and the join below run.
    EXPECT_EQ(AddSilenceToFile(in.c_str(), out.c_str()), 0);
    done = true;
    poll.join();
    // One reading after the call has returned makes the final value certain, however the polls
    // fell.
    seen.push_back(Status().silencePercent);
    // Polls before the run began read the last run's 100.
    while (seen.size() > 1 && seen.front() == 100 && seen[1] < 100) seen.erase(seen.begin());
    // More than three readings are required, so that the check for rising values has something to
    // compare.
    EXPECT_GT(seen.size(), 3u);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_LE(seen[i - 1], seen[i]) << "at poll " << i;
        EXPECT_LE(seen[i], 100);
    }
    EXPECT_EQ(seen.back(), 100);
}

}  // namespace
