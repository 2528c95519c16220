// The edits through the exports, on ramp fixtures: every output frame is checked against the
// source frame it must come from, for 16-bit stereo and 8-bit mono.
#include "CorvashTest.h"

#include "TestSupport.h"

#include <cstring>
#include <functional>

using namespace corvash_test;

namespace {

// Runs the editing exports on ramp files and compares the output with the source frames it should
// come from. A test describes the expected file as a list of Piece values, lets EditTable::Run
// start the edit and wait for it, and hands the list to ExpectContent. The clipboard is engine
// state that passes from a cut or copy to the pastes after it, so the order of steps within a test
// matters. TrimSilence uses its own fixture of known loudness, and the FileInfo tests check a
// filled structure instead of audio.
constexpr uint32_t kFrames = 44100;

// One stretch of an expected output: source frames [from, to), silence, or muted source frames.
struct Piece {
    enum Kind { Ramp, Silence, Muted } kind;
    // Half-open, so the length is to - from for each kind. Silence has no source frames and runs
    // from 0 to its length.
    uint32_t from, to;
    // Bit n mutes channel n: 1 is left, 2 is right, 3 is both.
    uint32_t mask = 0;
};
Piece R(uint32_t from, uint32_t to) { return {Piece::Ramp, from, to}; }
Piece S(uint32_t frames) { return {Piece::Silence, 0, frames}; }
Piece M(uint32_t from, uint32_t to, uint32_t mask) { return {Piece::Muted, from, to, mask}; }

// Checks the total length first, so the sample loop cannot run past the end of the file, then
// walks the output with one running index across the pieces. It stops at the first wrong sample,
// because after a misplaced cut most later frames would differ too. Its ASSERTs leave only this
// function, so the calling test goes on.
void ExpectContent(const std::string& path, const Format& f, const std::vector<Piece>& pieces) {
    Wave w;
    ASSERT_TRUE(ReadWave(path, &w)) << path;
    ASSERT_EQ(w.fmt.channels, f.channels);
    ASSERT_EQ(w.fmt.bits, f.bits);
    ASSERT_EQ(w.fmt.rate, f.rate);
    uint32_t expected = 0;
    for (const auto& p : pieces) expected += p.to - p.from;
    ASSERT_EQ(w.frames(), expected);
    uint32_t at = 0;
    for (const auto& p : pieces) {
        for (uint32_t i = p.from; i < p.to; ++i, ++at) {
            for (uint32_t ch = 0; ch < f.channels; ++ch) {
                int32_t want = RampValue(f, i, ch);
                if (p.kind == Piece::Silence) want = 0;
                // A mono file is silenced whatever the mask says, so mask 2 mutes it although it
                // has no second channel.
                if (p.kind == Piece::Muted && (f.channels == 1 || (p.mask >> ch & 1))) want = 0;
                if (w.Sample(at, ch) != want) {
                    ADD_FAILURE() << "output frame " << at << " channel " << ch << ": " << w.Sample(at, ch)
                                  << ", expected " << want;
                    return;
                }
            }
        }
    }
}

class EditTable : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        src = dir.Path() + "src.wav";
        WriteRamp(src, GetParam(), kFrames);
        original = ReadFileBytes(src);
        // Clipboard and temporary files go to the test's own folder, where FilesIn can count them.
        ASSERT_EQ(E().SetTempPath(dir.Path().c_str()), 0);
    }
    std::string Out(const char* name) const { return dir.Path() + name; }
    // Starts an edit and runs it to the end; returns the exit reason.
    uint32_t Run(const std::function<uint16_t(uint32_t*)>& start) {
        uint32_t job = 0;
        // A refused start returns its nonzero code in place of an exit reason, so callers need one
        // comparison with 0 for both stages.
        const uint16_t code = start(&job);
        EXPECT_EQ(code, 0);
        if (code != 0) return code;
        return Finish(job);
    }
    testsupport::TempFolder dir;
    std::string src;
    std::vector<uint8_t> original;
};

TEST_P(EditTable, CutMovesTheRangeToTheClipboardAndPasteInsertsItAnywhere) {
    const Format f = GetParam();
    const std::string cut = Out("cut.wav");
    ASSERT_EQ(Run([&](uint32_t* j) { return E().AudioCut(src.c_str(), 1000, 5000, 1, j, 0, cut.c_str()); }), 0u);
    ExpectContent(cut, f, {R(0, 1000), R(5000, kFrames)});
    EXPECT_EQ(ReadFileBytes(src), original) << "the source of an edit into a new file is untouched";
    EXPECT_EQ(E().AudioEditCanPaste(), 1u);

    struct Case {
        uint32_t position;
        std::vector<Piece> expected;
    };
    const std::vector<Case> cases = {
        {0, {R(1000, 5000), R(0, kFrames)}},
        {20000, {R(0, 20000), R(1000, 5000), R(20000, kFrames)}},
        {kFrames, {R(0, kFrames), R(1000, 5000)}},
    };
    // One cut feeds all three pastes, so pasting must not use up the clipboard. Each result has
    // 44100 + 4000 = 48100 frames, and a position equal to the frame count appends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const std::string pasted = Out("pasted.wav");
        ASSERT_EQ(Run([&](uint32_t* j) { return E().AudioPasteEx(src.c_str(), c.position, 1, j, 0, "", pasted.c_str()); }),
                  0u);
        ExpectContent(pasted, f, c.expected);
    }
}

TEST_P(EditTable, PasteWithAnEmptyDestinationChangesTheSourceItself) {
    const Format f = GetParam();
    ASSERT_EQ(Run([&](uint32_t* j) { return E().AudioCopy(src.c_str(), 10, 30, 1, j, 0); }), 0u);
    EXPECT_EQ(ReadFileBytes(src), original) << "copy leaves the source";
    ASSERT_EQ(Run([&](uint32_t* j) { return E().AudioPasteEx(src.c_str(), 100, 1, j, 0, "", ""); }), 0u);
    // The 20 copied frames land before frame 100, giving 44120 in all. The pieces refer to the
    // ramp as first written, not to positions in the changed file.
    ExpectContent(src, f, {R(0, 100), R(10, 30), R(100, kFrames)});
    EXPECT_EQ(FilesIn(dir.Path()).size(), 2u) << "only the source and the clipboard remain";
}

TEST_P(EditTable, ClipFilesHoldTheRangeAndLeaveTheClipboard) {
    const Format f = GetParam();
    // These 3 frames go to the clipboard first; the two calls that follow write their own clip
    // files, and the paste at position 1 shows that the 3 frames are still there.
    ASSERT_EQ(Run([&](uint32_t* j) { return E().AudioCopy(src.c_str(), 0, 3, 1, j, 0); }), 0u);
    const std::string clip1 = Out("clip1.wav"), clip2 = Out("clip2.wav"), cut = Out("cut.wav");
    ASSERT_EQ(Run([&](uint32_t* j) { return E().AudioCopyInFile(src.c_str(), 7, 70, 1, j, 0, clip1.c_str()); }), 0u);
    ExpectContent(clip1, f, {R(7, 70)});
    ASSERT_EQ(Run([&](uint32_t* j) {
                  return E().AudioCutInFile(src.c_str(), 40000, kFrames, 1, j, 0, clip2.c_str(), cut.c_str());
              }),
              0u);
    ExpectContent(clip2, f, {R(40000, kFrames)});
    ExpectContent(cut, f, {R(0, 40000)});
    // The clipboard still holds the first copy; a clip file pastes like the clipboard.
    const std::string a = Out("a.wav"), b = Out("b.wav");
    ASSERT_EQ(Run([&](uint32_t* j) { return E().AudioPasteEx(src.c_str(), 1, 1, j, 0, "", a.c_str()); }), 0u);
    ExpectContent(a, f, {R(0, 1), R(0, 3), R(1, kFrames)});
    ASSERT_EQ(Run([&](uint32_t* j) { return E().AudioPasteEx(src.c_str(), 2, 1, j, 0, clip1.c_str(), b.c_str()); }),
              0u);
    ExpectContent(b, f, {R(0, 2), R(7, 70), R(2, kFrames)});
}

TEST_P(EditTable, ClearCropMuteAndInsertSilence) {
    const Format f = GetParam();
    const std::string out = Out("out.wav");
    // Milliseconds round to the nearest frame: 250 ms are 11025 frames at 44100 Hz, and 5512.5,
    // rounded up to 5513, at 22050 Hz.
    const uint32_t silence = (250 * f.rate + 500) / 1000;
    struct Case {
        const char* name;
        std::function<uint16_t(uint32_t*)> start;
        std::vector<Piece> expected;
    };
    // The lambdas capture src and out by reference, so they may only run while this test's
    // variables exist. A reversed range counts like the ordered one. Clearing the first 100 ms
    // drops 4410 frames of the stereo file and 2205 of the mono one.
    const std::vector<Case> cases = {
        {"clear", [&](uint32_t* j) { return E().AudioClear(src.c_str(), 100, 200, 1, j, 0, out.c_str()); },
         {R(0, 100), R(200, kFrames)}},
        {"clear reversed", [&](uint32_t* j) { return E().AudioClear(src.c_str(), 200, 100, 1, j, 0, out.c_str()); },
         {R(0, 100), R(200, kFrames)}},
        {"crop", [&](uint32_t* j) { return E().AudioCrop(src.c_str(), 100, 200, 1, j, 0, out.c_str()); },
         {R(100, 200)}},
        {"crop to the end", [&](uint32_t* j) { return E().AudioCrop(src.c_str(), 0, kFrames, 1, j, 0, out.c_str()); },
         {R(0, kFrames)}},
        {"mute left", [&](uint32_t* j) { return E().AudioEditMute(src.c_str(), 10, 50, 1, j, 0, 1, out.c_str()); },
         {R(0, 10), M(10, 50, 1), R(50, kFrames)}},
        {"mute right", [&](uint32_t* j) { return E().AudioEditMute(src.c_str(), 10, 50, 1, j, 0, 2, out.c_str()); },
         {R(0, 10), M(10, 50, 2), R(50, kFrames)}},
        {"mute both", [&](uint32_t* j) { return E().AudioEditMute(src.c_str(), 0, kFrames, 1, j, 0, 3, out.c_str()); },
         {M(0, kFrames, 3)}},
        {"insert silence",
         [&](uint32_t* j) { return E().AudioInsertSilence(src.c_str(), 500, 1, j, 0, 250, out.c_str()); },
         {R(0, 500), S(silence), R(500, kFrames)}},
        {"insert silence at the end",
         [&](uint32_t* j) { return E().AudioInsertSilence(src.c_str(), kFrames, 1, j, 0, 250, out.c_str()); },
         {R(0, kFrames), S(silence)}},
        {"clear in milliseconds", [&](uint32_t* j) { return E().AudioClear(src.c_str(), 0, 100, 0, j, 0, out.c_str()); },
         {R((100 * f.rate + 500) / 1000, kFrames)}},
    };
    // The cases share one output file, so each must be checked before the next overwrites it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(c.start), 0u);
        ExpectContent(out, f, c.expected);
        EXPECT_EQ(ReadFileBytes(src), original);
    }
}

TEST_P(EditTable, ClearInPlaceReplacesTheSourceOnSuccessOnly) {
    const Format f = GetParam();
    // Removing 43995 of 44100 frames leaves 105. Clearing, unlike copying, adds no clipboard file,
    // so the folder count below is 1.
    ASSERT_EQ(Run([&](uint32_t* j) { return E().AudioClear(src.c_str(), 5, 44000, 1, j, 0, ""); }), 0u);
    ExpectContent(src, f, {R(0, 5), R(44000, kFrames)});
    EXPECT_EQ(FilesIn(dir.Path()).size(), 1u) << "no temporary file is left beside the source";
}

INSTANTIATE_TEST_SUITE_P(Formats, EditTable,
                         ::testing::Values(Format{2, 44100, 16}, Format{1, 22050, 8}),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             // Names must be unique within the suite, and here the bit depth alone
                             // tells the formats apart; another 8-bit or 16-bit format would need
                             // a longer name.
                             return info.param.bits == 16 ? std::string("Stereo16") : std::string("Mono8");
                         });

// Trim silence on a fixture of silent, quiet and loud stretches.
class TrimSilence : public ::testing::TestWithParam<Format> {};

int32_t TrimSample(const Format& f, uint32_t i) {
    const int32_t full = f.bits == 8 ? 128 : 32768;
    const int32_t sign = (i & 1) ? -1 : 1;
    if (i < 1000) return 0;
    if (i < 2000) return sign * full / 2;        // loud
    if (i < 2100) return sign * full / 20;       // 5 %
    if (i < 3000) return sign * full / 2;        // loud
    if (i < 3500) return sign * full / 20;       // 5 %
    return 0;                                    // up to 4000
}

TEST_P(TrimSilence, DropsQuietEdgesOfTheRangeOnly) {
    const Format f = GetParam();
    testsupport::TempFolder dir;
    const std::string src = dir.Path() + "trim.wav", out = dir.Path() + "out.wav";
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < 4000; ++i)
        for (uint32_t ch = 0; ch < f.channels; ++ch) {
            const int32_t v = TrimSample(f, i);
            if (f.bits == 8) {
                data.push_back(uint8_t(v + 128));
            } else {
                data.push_back(uint8_t(v & 0xFF));
                data.push_back(uint8_t((v >> 8) & 0xFF));
            }
        }
    WriteWaveBytes(src, f, data);
    struct Case {
        uint32_t start, end, threshold;
        std::vector<std::pair<uint32_t, uint32_t>> output;  // source frame ranges, in order
    };
    // The threshold counts in hundredths of a percent of full scale, so 1000 is 10 %. Only the
    // edges of the range are trimmed: the quiet stretch from 2000 to 2100 lies between loud ones
    // and stays. Frames outside the range stay too, such as 3500 to 3600 when 3600 to 4000 is
    // removed.
    const std::vector<Case> cases = {
        {0, 4000, 1000, {{1000, 3000}}},  // 10 %: the 5 % stretches at the edges go
        {0, 4000, 3, {{1000, 3500}}},     // 0.03 %: only true silence goes
        {0, 1500, 3, {{1000, 4000}}},     // the range ends loud: only its lead goes, the rest stays
        {3600, 4000, 3, {{0, 3600}}},     // an all-silent range is removed
        {0, 4000, 10000, {}},             // everything is within full scale
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " threshold " << c.threshold);
        uint32_t job = 0;
        ASSERT_EQ(E().AudioEditTrimSilence(src.c_str(), c.start, c.end, 1, &job, 0, c.threshold, out.c_str()), 0);
        ASSERT_EQ(Finish(job), 0u);
        Wave w;
        ASSERT_TRUE(ReadWave(out, &w));
        // Spreads the ranges out into one source frame number per output frame. The last case
        // expects none, and its output must still parse as a WAVE file.
        std::vector<uint32_t> expected;
        for (auto [a, b] : c.output)
            for (uint32_t i = a; i < b; ++i) expected.push_back(i);
        ASSERT_EQ(w.frames(), expected.size());
        for (uint32_t k = 0; k < expected.size(); ++k)
            ASSERT_EQ(w.Sample(k, 0), TrimSample(f, expected[k])) << "output frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TrimSilence, ::testing::Values(Format{2, 44100, 16}, Format{1, 22050, 8}),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return info.param.bits == 16 ? std::string("Stereo16") : std::string("Mono8");
                         });

TEST(FileInfo, FillsTheBlockTheCallersRead) {
    testsupport::TempFolder dir;
    const std::string path = dir.Path() + "info.wav";
    WriteRamp(path, Format{2, 44100, 16}, 66150);
    TCorvashFileInfo info{};
    ASSERT_EQ(E().AudioGetFileInfo(&info, path.c_str(), 0, 1), 0);
    // Reading at fixed byte offsets pins the memory layout, whatever the fields are called: 16-bit
    // values at 0 and 2, 32-bit values at 4 and 8. 66150 frames at 44100 Hz are 1500 ms.
    const auto* raw = reinterpret_cast<const uint8_t*>(&info);
    uint16_t bits, channels;
    uint32_t ms, rate;
    memcpy(&bits, raw + 0, 2);
    memcpy(&channels, raw + 2, 2);
    memcpy(&ms, raw + 4, 4);
    memcpy(&rate, raw + 8, 4);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(ms, 1500u);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(info.frames, 66150u);

    const std::string empty = dir.Path() + "empty.wav";
    WriteWaveBytes(empty, Format{1, 8000, 8}, {});
    // info still holds 1500 ms and 16 bits from the first file, so the call has to overwrite both.
    ASSERT_EQ(E().AudioGetFileInfo(&info, empty.c_str(), 0, 1), 0) << "an empty document still has a format";
    EXPECT_EQ(info.milliseconds, 0u);
    EXPECT_EQ(info.bits, 8);
}

TEST(FileInfo, LengthPastTheMillisecondFieldSaturates) {
    testsupport::TempFolder dir;
    const std::string path = dir.Path() + "long.wav";
    // 8-bit mono at 1 Hz: each frame is a second, so a few megabytes outrun 32-bit milliseconds.
    const struct {
        uint32_t frames;
        uint32_t milliseconds;
    } cases[] = {{4294967, 4294967000u}, {5000000, 0xFFFFFFFFu}};
    // 4294967 is the largest number of whole seconds whose milliseconds fit in 32 bits. 5,000,000
    // seconds are 5,000,000,000 ms, which must stop at the maximum and not wrap round to
    // 705032704.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        WriteWaveBytes(path, Format{1, 1, 8}, std::vector<uint8_t>(c.frames, 0x80));
        TCorvashFileInfo info{};
        ASSERT_EQ(E().AudioGetFileInfo(&info, path.c_str(), 0, 0), 0);
        EXPECT_EQ(info.milliseconds, c.milliseconds);
        EXPECT_EQ(info.frames, c.frames);
    }
}

}  // namespace
