// Refusals (each a code, the source untouched), the job life cycle, cancel and the clipboard.
#include "CorvashTest.h"

#include "TestSupport.h"

#include <cstring>
#include <functional>

using namespace corvash_test;

namespace {

// Drives the engine behind E() with real wave files in throwaway folders, and checks both the code
// a call returns and what it leaves on disk. A start call either returns 0 and writes a job id
// into the caller's cell, or returns a refusal code and leaves that cell at 0. A started job runs
// on while the test polls it or hands it to Finish, which yields its exit reason; closing the
// handle cancels a job still running. The temp path and the clipboard are engine state that
// outlives a call, so tests that run copy or cut jobs first point the path at their own folder.
const Format kStereo{2, 44100, 16};

// Goes through std::string so that a caller can pass an explicit length; a text with embedded zero
// bytes, such as the 12-byte AVI header below, would otherwise end at its first zero.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A WAVE file built from raw chunks, for malformed headers.
std::vector<uint8_t> Riff(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks,
                          int32_t dataSizeDelta = 0) {
    // The RIFF size counts the WAVE id and the chunks but not its own 8-byte header, so the body
    // is built first and its length is then known.
    std::vector<uint8_t> body = Bytes("WAVE");
    for (const auto& [id, data] : chunks) {
        body.insert(body.end(), id.begin(), id.end());
        uint32_t size = uint32_t(data.size());
        // Only the declared size changes, never the payload: 400 data bytes with a delta of 4000
        // claim 4400, which is how a truncated file is made.
        if (id == "data") size = uint32_t(int64_t(size) + dataSizeDelta);
        body.insert(body.end(), reinterpret_cast<uint8_t*>(&size), reinterpret_cast<uint8_t*>(&size) + 4);
        body.insert(body.end(), data.begin(), data.end());
        // RIFF chunks start on even offsets. The pad byte after an odd chunk is not counted in
        // that chunk's size, but it is part of the body and so of the RIFF size.
        if (data.size() & 1) body.push_back(0);
    }
    std::vector<uint8_t> file = Bytes("RIFF");
    const uint32_t riff = uint32_t(body.size());
    file.insert(file.end(), reinterpret_cast<const uint8_t*>(&riff), reinterpret_cast<const uint8_t*>(&riff) + 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Lays out the 16-byte PCM form of the fmt chunk field by field at its fixed offsets. Nothing is
// checked, so contradictory values such as a block align of 0 reach the engine as given. The byte
// rate is derived: 44100 frames of 4 bytes give 176400.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits) {
    std::vector<uint8_t> f(16);
    const uint32_t avg = rate * align;
    memcpy(&f[0], &tag, 2);
    memcpy(&f[2], &channels, 2);
    memcpy(&f[4], &rate, 4);
    memcpy(&f[8], &avg, 4);
    memcpy(&f[12], &align, 2);
    memcpy(&f[14], &bits, 2);
    return f;
}

TEST(Refusals, BadSourcesGiveTheirCodesForEveryEdit) {
    testsupport::TempFolder dir;
    // At 4 bytes per frame these 400 bytes are 100 frames, so the range 0 to 10 used below lies
    // inside the file and a refusal can only come from the source itself.
    const std::vector<uint8_t> frames(400, 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: the file is not made
        uint16_t code;
    };
    // Each entry breaks one thing and keeps the rest consistent. The 24-bit case, for example, has
    // a block align of 6, which is right for two 3-byte samples, so only the bit depth is left to
    // refuse.
    const std::vector<Case> cases = {
        {"missing", {}, 102},
        {"not riff", Bytes("this is not a wave file at all"), 104},
        {"riff but not wave", Bytes(std::string("RIFF\x04\0\0\0AVI ", 12)), 104},
        {"no fmt", Riff({{"data", frames}}), 108},
        {"not pcm", Riff({{"fmt ", Fmt(3, 2, 44100, 8, 32)}, {"data", frames}}), 109},
        {"block align 0", Riff({{"fmt ", Fmt(1, 2, 44100, 0, 16)}, {"data", frames}}), 108},
        {"24-bit", Riff({{"fmt ", Fmt(1, 2, 44100, 6, 24)}, {"data", frames}}), 104},
        {"no data", Riff({{"fmt ", Fmt(1, 2, 44100, 4, 16)}}), 110},
        {"truncated data", Riff({{"fmt ", Fmt(1, 2, 44100, 4, 16)}, {"data", frames}}, 4000), 110},
        {"no frames", Riff({{"fmt ", Fmt(1, 2, 44100, 4, 16)}, {"data", {}}}), 117},
    };
    const std::string out = dir.Path() + "out.wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = dir.Path() + "bad.wav";
        // All cases share one file name. Without this delete the file of an earlier case could
        // stand in for a missing one; when there is no file yet the call just fails.
        DeleteFileA(src.c_str());
        if (!c.bytes.empty()) WriteFileBytes(src, c.bytes);
        // Every kind of edit must judge the source alike. The clear passes an empty output name
        // and so works in place, which makes it the one that could damage the source.
        const std::vector<std::function<uint16_t(uint32_t*)>> edits = {
            [&](uint32_t* j) { return E().AudioCut(src.c_str(), 0, 10, 1, j, 0, out.c_str()); },
            [&](uint32_t* j) { return E().AudioCopy(src.c_str(), 0, 10, 1, j, 0); },
            [&](uint32_t* j) { return E().AudioClear(src.c_str(), 0, 10, 1, j, 0, ""); },
            [&](uint32_t* j) { return E().AudioCrop(src.c_str(), 0, 10, 1, j, 0, out.c_str()); },
            [&](uint32_t* j) { return E().AudioEditMute(src.c_str(), 0, 10, 1, j, 0, 3, out.c_str()); },
            [&](uint32_t* j) { return E().AudioEditTrimSilence(src.c_str(), 0, 10, 1, j, 0, 3, out.c_str()); },
        };
        for (size_t i = 0; i < edits.size(); ++i) {
            // A value that is not 0 shows that the refusal itself clears the cell, rather than
            // leaving it as it was.
            uint32_t job = 12345;
            EXPECT_EQ(edits[i](&job), c.code) << "edit " << i;
            EXPECT_EQ(job, 0u) << "a refused edit leaves no job";
            EXPECT_EQ(E().AudioEditCloseHandle(&job), 0) << "closing a failed start is harmless";
        }
        EXPECT_FALSE(FileExists(out));
        if (!c.bytes.empty()) {
            EXPECT_EQ(ReadFileBytes(src), c.bytes) << "the source is untouched";
        }
        // File info describes any PCM file, empty or not editable.
        const bool describable = c.code == 117 || std::string(c.name) == "24-bit";
        TCorvashFileInfo info{};
        EXPECT_EQ(E().AudioGetFileInfo(&info, src.c_str(), 0, 1), describable ? 0 : c.code);
    }
}

TEST(Refusals, ArgumentsGiveTheirCodes) {
    testsupport::TempFolder dir;
    const std::string src = dir.Path() + "src.wav", out = dir.Path() + "out.wav";
    WriteRamp(src, kStereo, 1000);
    // Mono against the stereo source gives the format mismatch, 308. The paste past the end uses
    // the same clip and still expects 313, so a bad position is reported ahead of a bad clip.
    const std::string other = dir.Path() + "mono.wav";
    WriteRamp(other, Format{1, 44100, 16}, 100);
    const std::string missing = dir.Path() + "missing.wav";
    // One source serves all the cases, so a refusal that altered it would also fail the cases
    // after it.
    const auto original = ReadFileBytes(src);
    struct Case {
        const char* name;
        std::function<uint16_t(uint32_t*)> start;
        uint16_t code;
    };
    // Unit 1 counts frames and unit 0 milliseconds. The source has 1000 frames, so an end or
    // position of 1001 is one too far; at 44100 Hz it lasts about 22.7 ms, so 23 ms is the first
    // whole millisecond past the end. Empty ranges have a code for each edit, and the last case
    // ignores the cell it is handed in order to pass a null one.
    const std::vector<Case> cases = {
        {"empty name", [&](uint32_t* j) { return E().AudioCut("", 0, 10, 1, j, 0, out.c_str()); }, 100},
        {"null name", [&](uint32_t* j) { return E().AudioClear(nullptr, 0, 10, 1, j, 0, out.c_str()); }, 100},
        {"cut nothing", [&](uint32_t* j) { return E().AudioCut(src.c_str(), 5, 5, 1, j, 0, out.c_str()); }, 302},
        {"copy nothing", [&](uint32_t* j) { return E().AudioCopy(src.c_str(), 5, 5, 1, j, 0); }, 306},
        {"clear nothing", [&](uint32_t* j) { return E().AudioClear(src.c_str(), 5, 5, 1, j, 0, out.c_str()); }, 320},
        {"crop nothing", [&](uint32_t* j) { return E().AudioCrop(src.c_str(), 5, 5, 1, j, 0, out.c_str()); }, 321},
        {"range past the end", [&](uint32_t* j) { return E().AudioCut(src.c_str(), 5, 1001, 1, j, 0, out.c_str()); },
         313},
        {"ms range past the end",
         [&](uint32_t* j) { return E().AudioCrop(src.c_str(), 0, 23, 0, j, 0, out.c_str()); }, 313},
        {"paste past the end",
         [&](uint32_t* j) { return E().AudioPasteEx(src.c_str(), 1001, 1, j, 0, other.c_str(), out.c_str()); }, 313},
        {"silence past the end",
         [&](uint32_t* j) { return E().AudioInsertSilence(src.c_str(), 1001, 1, j, 0, 10, out.c_str()); }, 313},
        {"missing clip file",
         [&](uint32_t* j) { return E().AudioPasteEx(src.c_str(), 0, 1, j, 0, missing.c_str(), out.c_str()); }, 307},
        {"clip of another format",
         [&](uint32_t* j) { return E().AudioPasteEx(src.c_str(), 0, 1, j, 0, other.c_str(), out.c_str()); }, 308},
        {"no clip file name", [&](uint32_t* j) { return E().AudioCopyInFile(src.c_str(), 0, 10, 1, j, 0, ""); }, 307},
        {"over the RIFF limit",
         [&](uint32_t* j) { return E().AudioInsertSilence(src.c_str(), 0, 1, j, 0, 0xFFFFFFFFu, out.c_str()); }, 301},
        {"mute no channel", [&](uint32_t* j) { return E().AudioEditMute(src.c_str(), 0, 10, 1, j, 0, 0, out.c_str()); },
         399},
        {"bad unit", [&](uint32_t* j) { return E().AudioClear(src.c_str(), 0, 10, 7, j, 0, out.c_str()); }, 399},
        {"no job cell", [&](uint32_t*) { return E().AudioClear(src.c_str(), 0, 10, 1, nullptr, 0, out.c_str()); }, 399},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t job = 0;
        EXPECT_EQ(c.start(&job), c.code);
        EXPECT_EQ(job, 0u);
        EXPECT_FALSE(FileExists(out));
        EXPECT_EQ(ReadFileBytes(src), original);
    }
}

TEST(Refusals, TooLittleFreeSpaceForTheOutput) {
    testsupport::TempFolder dir;
    ULARGE_INTEGER free;
    // The caller's free bytes are asked for, on the volume that holds the temp folder, because the
    // output would be written there.
    ASSERT_TRUE(GetDiskFreeSpaceExA(dir.Path().c_str(), &free, nullptr, nullptr));
    // An output just under the RIFF limit needs nearly 4 GiB; only a fuller disk can refuse it.
    if (free.QuadPart > 0xF0000000ull) GTEST_SKIP() << "the temp volume has room for a 4 GiB output";
    const std::string src = dir.Path() + "src.wav";
    WriteRamp(src, kStereo, 100);
    uint32_t job = 0;
    // The silence length is in milliseconds even though the position is in frames. Six hours are
    // 21,600 seconds of 176,400 bytes each, or 3,810,240,000 bytes, which still fits a 32-bit RIFF
    // size; a longer silence could be refused with 301 before the disk is looked at.
    EXPECT_EQ(E().AudioInsertSilence(src.c_str(), 0, 1, &job, 0, 6 * 3600 * 1000, ""), 303);
    EXPECT_EQ(job, 0u);
}

TEST(Clipboard, EmptyClipboardRefusesPasteAndTempPathMustExist) {
    testsupport::TempFolder dir;
    // The copy below writes its clipboard file to this path. Set to the test's own folder, it lets
    // the test find that file and delete it.
    ASSERT_EQ(E().SetTempPath(dir.Path().c_str()), 0);
    const std::string src = dir.Path() + "src.wav", out = dir.Path() + "out.wav";
    WriteRamp(src, kStereo, 100);
    uint32_t job = 0;
    ASSERT_EQ(E().AudioCopy(src.c_str(), 0, 10, 1, &job, 0), 0);
    // The clipboard is filled by the job and not by the call that starts it, so the job has to end
    // before the paste state is asked for.
    ASSERT_EQ(Finish(job), 0u);
    EXPECT_EQ(E().AudioEditCanPaste(), 1u);
    // The clipboard lives in the temp folder; without its file there is nothing to paste.
    for (const auto& name : FilesIn(dir.Path()))
        if (name != "src.wav") DeleteFileA((dir.Path() + name).c_str());
    EXPECT_EQ(E().AudioEditCanPaste(), 0u);
    // An empty clip name means the clipboard, hence 312 here, while a named clip file that does
    // not exist gives 307.
    EXPECT_EQ(E().AudioPasteEx(src.c_str(), 0, 1, &job, 0, "", out.c_str()), 312);

    EXPECT_EQ(E().SetTempPath((dir.Path() + "no such folder").c_str()), 322);
    EXPECT_EQ(E().SetTempPath(""), 322);
    EXPECT_EQ(E().AudioEditSetUndoRedo(0), 0);
}

TEST(Jobs, UnknownAndClosedIdsAreHarmless) {
    uint32_t cell = 0;
    EXPECT_EQ(E().AudioEditCloseHandle(&cell), 0);
    EXPECT_EQ(E().AudioEditCloseHandle(nullptr), 0);
    // An id that belongs to no job counts as over, so a caller's wait loop on it ends at once
    // instead of spinning forever.
    for (uint32_t id : {0u, 1u, 0xFFFFFFFFu, 0x4201u}) {
        EXPECT_EQ(E().AudioEditProcessIsOver(id), 1u);
        EXPECT_EQ(E().AudioEditCancelPressed(id), 0);
    }
    testsupport::TempFolder dir;
    ASSERT_EQ(E().SetTempPath(dir.Path().c_str()), 0);
    const std::string src = dir.Path() + "src.wav";
    WriteRamp(src, kStereo, 100);
    uint32_t job = 0;
    ASSERT_EQ(E().AudioCopy(src.c_str(), 0, 10, 1, &job, 0), 0);
    // Kept aside so that the old id can still be asked about once a second job has started.
    const uint32_t stale = job;
    ASSERT_EQ(Finish(job), 0u);
    uint32_t next = 0;
    ASSERT_EQ(E().AudioCopy(src.c_str(), 0, 10, 1, &next, 0), 0);
    EXPECT_NE(next, stale) << "a reused slot gets a new id";
    // Asked before the second job is waited for: the answer must belong to the old id, even if the
    // new job is still running in the same slot.
    EXPECT_EQ(E().AudioEditProcessIsOver(stale), 1u);
    ASSERT_EQ(Finish(next), 0u);
}

// About 48 MB: long enough that a cancel lands while the job still runs.
class LargeJob : public ::testing::Test {
protected:
    // Stereo 16-bit frames take 4 bytes, so this makes 48,000,000 bytes of samples. A much smaller
    // number could let a job finish before the cancel reaches it.
    static constexpr uint32_t kLargeFrames = 12000000;
    void SetUp() override {
        src = dir.Path() + "large.wav";
        WriteRamp(src, kStereo, kLargeFrames);
        original = ReadFileBytes(src);
        // Temp files then land beside the source, where one folder listing shows anything a job
        // leaves behind.
        ASSERT_EQ(E().SetTempPath(dir.Path().c_str()), 0);
    }
    testsupport::TempFolder dir;
    std::string src;
    std::vector<uint8_t> original;
};

TEST_F(LargeJob, CancelEndsTheJobWithItsReasonAndNoOutput) {
    struct Case {
        const char* name;
        std::function<uint16_t(uint32_t*)> start;
    };
    const std::string out = dir.Path() + "out.wav";
    // The cases cover both ways of writing, in place and to a named file. The cut and the clear
    // leave out the first and last frame, so nearly the whole file has to be processed.
    const std::vector<Case> cases = {
        {"clear in place", [&](uint32_t* j) { return E().AudioClear(src.c_str(), 1, kLargeFrames - 1, 1, j, 0, ""); }},
        {"cut to a file", [&](uint32_t* j) { return E().AudioCut(src.c_str(), 1, kLargeFrames - 1, 1, j, 0, out.c_str()); }},
        {"change format in place",
         [&](uint32_t* j) { return E().AudioChangeFormat(src.c_str(), "", 48000, 16, 2, j, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A finished cut would fill the clipboard. The state is noted before the start so that a
        // cancelled job can be shown to leave it unchanged.
        const bool couldPaste = E().AudioEditCanPaste() != 0;
        uint32_t job = 0;
        ASSERT_EQ(c.start(&job), 0);
        ASSERT_EQ(E().AudioEditCancelPressed(job), 0);
        // The caller's wait loop pumps nothing; a handful of short sleeps must see the end.
        int polls = 0;
        // The bound turns a job that never ends into a failed check rather than a hung test: 5000
        // sleeps of at least 1 ms each.
        while (E().AudioEditProcessIsOver(job) != 1 && polls < 5000) {
            Sleep(1);
            ++polls;
        }
        EXPECT_EQ(E().AudioEditProcessIsOver(job), 1u);
        // Reason and progress are read while the handle is open, because closing it sets the cell
        // to 0 and the job can no longer be named.
        EXPECT_EQ(E().AudioEditGetReasonForProcessExit(job), 311u);
        EXPECT_LT(E().AudioEditGetProcessProgress(job), 100u);
        EXPECT_EQ(E().AudioEditCloseHandle(&job), 0);
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"large.wav"}) << "no partial output";
        EXPECT_EQ(E().AudioEditCanPaste() != 0, couldPaste);
        EXPECT_TRUE(ReadFileBytes(src) == original) << "the source is byte-identical";
    }
}

TEST_F(LargeJob, ClosingARunningJobCancelsItAndProgressRisesTo100) {
    const std::string out = dir.Path() + "out.wav";
    uint32_t job = 0;
    ASSERT_EQ(E().AudioCrop(src.c_str(), 0, kLargeFrames - 1, 1, &job, 0, out.c_str()), 0);
    // No cancel comes first: closing alone has to stop the job, and it returns only when the job
    // has ended, so the next check needs no wait.
    ASSERT_EQ(E().AudioEditCloseHandle(&job), 0);
    EXPECT_EQ(job, 0u);
    EXPECT_FALSE(FileExists(out)) << "close waits for the cancelled job to clean up";

    // The same source and output are used again, so this start also shows that the closed job has
    // let go of both files.
    ASSERT_EQ(E().AudioCrop(src.c_str(), 0, kLargeFrames - 1, 1, &job, 0, out.c_str()), 0);
    ASSERT_EQ(Finish(job), 0u);  // checks monotonic progress ending at 100
    Wave w;
    ASSERT_TRUE(ReadWave(out, &w));
    // The end of a range is exclusive: 0 to 11,999,999 keeps 11,999,999 frames, and the last of
    // them has index 11,999,998.
    EXPECT_EQ(w.frames(), kLargeFrames - 1);
    EXPECT_EQ(w.Sample(kLargeFrames - 2, 1), RampValue(kStereo, kLargeFrames - 2, 1));
}

}  // namespace

namespace {

TEST(Sources, ExtensibleHeaderWithPcmSubformatIsEdited) {
    testsupport::TempFolder dir;
    const std::string src = dir.Path() + "ext.wav", out = dir.Path() + "out.wav";
    // With this tag the header does not say PCM itself; the subformat in the extension does. The
    // 24 bytes appended below bring the chunk from 16 to 40 bytes.
    std::vector<uint8_t> fmt = Fmt(0xFFFE, 2, 44100, 4, 16);
    const uint8_t extension[24] = {22, 0, 16, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0,
                                   0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), extension, extension + 24);
    std::vector<uint8_t> data;
    // Writes interleaved 16-bit samples, low byte first, from the same ramp formula the result is
    // compared with: 100 frames of 2 channels make 400 bytes.
    for (uint32_t i = 0; i < 100; ++i)
        for (uint32_t ch = 0; ch < 2; ++ch) {
            const int32_t v = RampValue(kStereo, i, ch);
            data.push_back(uint8_t(v & 0xFF));
            data.push_back(uint8_t((v >> 8) & 0xFF));
        }
    WriteFileBytes(src, Riff({{"fmt ", fmt}, {"data", data}}));
    uint32_t job = 0;
    ASSERT_EQ(E().AudioCrop(src.c_str(), 10, 20, 1, &job, 0, out.c_str()), 0);
    ASSERT_EQ(Finish(job), 0u);
    Wave w;
    ASSERT_TRUE(ReadWave(out, &w));
    ASSERT_EQ(w.frames(), 10u);
    // The crop keeps source frames 10 to 19, so output frame 0 must equal source frame 10. The
    // second channel is checked so that swapped or shifted channels show up.
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(w.Sample(i, 1), RampValue(kStereo, 10 + i, 1));
}

}  // namespace

namespace {

TEST(Jobs, InPlaceEditOfAFileHeldOpenFailsAndKeepsIt) {
    testsupport::TempFolder dir;
    const std::string src = dir.Path() + "held.wav";
    WriteRamp(src, kStereo, 1000);
    const auto original = ReadFileBytes(src);
    // Another program reads the file and does not let it be replaced.
    HANDLE held = CreateFileA(src.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    uint32_t job = 0;
    // The start succeeds because the source can be read. The failure appears only as the job's
    // exit reason, when the finished file cannot take the source's place.
    ASSERT_EQ(E().AudioClear(src.c_str(), 0, 10, 1, &job, 0, ""), 0);
    EXPECT_EQ(Finish(job), 319u);
    // Must come after Finish: released earlier, the file could be replaced and the edit would
    // succeed.
    CloseHandle(held);
    EXPECT_EQ(ReadFileBytes(src), original);
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"held.wav"}) << "the new file is removed";
}

}  // namespace
