// Change Format: the conversion through Tindrel.dll and the engine's resampler (frame counts and a
// sine's pitch across rates, channels and bits), the PCM-only chooser contract, the command with its
// undo step, and the preparation for MP3 encoding, which leaves the document as it is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "DocsFixture.h"
#include "conversion/WavToMP3Unit.h"
#include "editor/Documents.h"
#include "editor/FormatHelper.h"
#include "editor/Main.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Appends the low bytes of v, least significant first, which is the byte order RIFF fields and
// 16-bit samples use. Put(s, 8000, 2) takes 0x1F40 and writes 40 then 1F; bits above the requested
// width are dropped.
void Put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A PCM wave holding a sine of the frequency at half scale on every channel.
std::string SineWave(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t frames, double hz) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::string s = "RIFF";
    // The RIFF size leaves out its own id and size field, so it is the 44-byte header less 8, plus
    // the sample data. 800 frames of 16-bit mono give 36 + 1600 = 1636.
    Put(s, 36 + frames * align, 4);
    s += "WAVEfmt ";
    Put(s, 16, 4);
    Put(s, 1, 2);
    Put(s, channels, 2);
    Put(s, rate, 4);
    Put(s, rate * align, 4);
    Put(s, align, 2);
    Put(s, bits, 2);
    s += "data";
    Put(s, frames * align, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        // Half scale leaves headroom, so a resampler that overshoots a little does not clip and
        // distort the wave being measured.
        const double v = 0.5 * std::sin(2 * kPi * hz * i / rate);
        for (uint16_t c = 0; c < channels; ++c) {
            // PCM stores 8-bit samples unsigned around 128 and 16-bit samples signed around 0. At
            // a peak v is 0.5, which becomes 64 + 128 = 192 in 8 bits and 16384 in 16 bits.
            if (bits == 8) s.push_back(static_cast<char>(std::lround(v * 127) + 128));
            else Put(s, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))), 2);
        }
    }
    return s;
}

// The fields stay zero when ReadWave finds no usable chunk, so a broken file fails the comparisons
// instead of stopping the test run.
struct Wave {
    uint16_t tag = 0, channels = 0, bits = 0;
    uint32_t rate = 0, frames = 0;
    std::vector<double> first;  // the first channel, -1..1
};

// The inverse of Put. The caller must make sure that at + bytes lies inside the string. Going
// through uint8_t matters: a byte such as 0x80 may be negative as a char, and its sign extension
// would set the higher bits of the result.
uint32_t Le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
    return v;
}

// Reads a wave written by the engine (fmt then data, after any other chunks).
Wave ReadWave(const std::string& bytes) {
    Wave w;
    // The first chunk follows the 12 bytes of "RIFF", the size and "WAVE".
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = Le(bytes, at + 4, 4);
        if (id == "fmt ") {
            w.tag = static_cast<uint16_t>(Le(bytes, at + 8, 2));
            w.channels = static_cast<uint16_t>(Le(bytes, at + 10, 2));
            w.rate = Le(bytes, at + 12, 4);
            w.bits = static_cast<uint16_t>(Le(bytes, at + 22, 2));
        } else if (id == "data" && w.channels && w.bits) {
            const uint32_t align = w.channels * w.bits / 8;
            // The frame count comes from the chunk's stated size, while the loop below also stops
            // at the end of the bytes. In a truncated file w.first is therefore shorter than
            // w.frames.
            w.frames = size / align;
            for (uint32_t i = 0; i < w.frames && at + 8 + size_t(i) * align + align <= bytes.size(); ++i) {
                const size_t p = at + 8 + size_t(i) * align;
                // Both depths are brought to the same scale: an 8-bit 192 gives 64 / 128 = 0.5, as
                // does a 16-bit 16384 / 32768.
                w.first.push_back(w.bits == 8 ? (static_cast<uint8_t>(bytes[p]) - 128) / 128.0
                                              : static_cast<int16_t>(Le(bytes, p, 2)) / 32768.0);
            }
            break;
        }
        // RIFF chunks start at even offsets, so an odd size is followed by a pad byte. A chunk of
        // 5 bytes advances by 8 + 5 + 1 = 14; without the pad the next id would be read one byte
        // off.
        at += 8 + size + (size & 1);
    }
    return w;
}

// The sine's frequency from its upward zero crossings, away from the edges.
double Frequency(const Wave& w) {
    // A tenth is left out at each end, because a resampler has no neighbouring samples there and
    // may distort the wave. 32000 samples are measured from 3200 up to 28800.
    const size_t from = w.first.size() / 10, to = w.first.size() - w.first.size() / 10;
    size_t firstCross = 0, lastCross = 0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        // The strict test on one side and the inclusive one on the other count a crossing once,
        // even when a sample is exactly zero.
        if (w.first[i - 1] < 0 && w.first[i] >= 0) {
            if (crossings == 0) firstCross = i;
            lastCross = i;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods. Crossings at 1000, 1100 and 1200 at 8000 Hz give 2 * 8000
    // / 200 = 80 Hz. Fewer than two crossings give 0, which also avoids dividing by a zero
    // distance.
    return crossings > 1 ? (crossings - 1) * double(w.rate) / double(lastCross - firstCross) : 0;
}

// Fills the derived fields from the three given ones: 44100 Hz, 16 bits and 2 channels give a
// block of 4 bytes and 176400 bytes a second. The fields not set here, cbSize among them, stay
// zero, which the byte comparison of encoder formats relies on.
WAVEFORMATEX Pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * rate;
    return f;
}

TEST(FormatHelperTest, EncoderFormatsAndErrorMessages) {
    // The rows cover a rate brought down (96000 to 48000), one brought up (8000 to 11025), a depth
    // raised at an unchanged rate, and a format that passes through as it is. The channel count is
    // kept throughout.
    struct Case {
        WAVEFORMATEX in, out;
    } cases[] = {
        {Pcm(96000, 8, 2), Pcm(48000, 16, 2)},
        {Pcm(22050, 16, 1), Pcm(22050, 16, 1)},
        {Pcm(8000, 16, 1), Pcm(11025, 16, 1)},
        {Pcm(44100, 8, 1), Pcm(44100, 16, 1)},
    };
    for (const Case& c : cases) {
        const WAVEFORMATEX got = EncoderFormatFor(c.in);
        // Comparing the whole structure also checks the block size, the byte rate and cbSize, so a
        // result with a changed depth but a stale nBlockAlign fails.
        EXPECT_EQ(std::memcmp(&got, &c.out, sizeof got), 0) << c.in.nSamplesPerSec << "/" << c.in.wBitsPerSample;
    }
    // Each pair is a helper code and the message id expected for it. 101 gives 129, the id the
    // chooser test below expects from a cancel, and 999 shows that a code far outside the others
    // gives 449.
    const std::pair<uint32_t, int> table[] = {{0, 0},     {101, 129}, {102, 450}, {117, 454}, {118, 455},
                                              {135, 104}, {127, 462}, {132, 467}, {136, 471}, {141, 476},
                                              {142, 449}, {999, 449}};
    for (const auto& [code, id] : table) EXPECT_EQ(FormatHelperErrorToMessageId(code), TStringId(id)) << code;
}

class ChangeFormatTest : public docstest::DocsTest {
protected:
    void SetUp() override {
        DocsTest::SetUp();
        // GTEST_SKIP in the base class returns from the base SetUp alone, so without this check
        // the rest of this method would still run for a skipped test.
        if (IsSkipped()) return;
        // A missing library skips the test, whereas a library that is present but cannot be bound
        // fails it at the assertion below.
        if (GetFileAttributesA((testsupport::BinFolder() + "Tindrel.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "Tindrel.dll is not built beside the test";
        ASSERT_TRUE(BindFormatHelper());
    }
    // Opens the bytes through a real file and waits for the workspace before reading the state.
    // The result is null when either step fails, so callers assert on it before using it.
    TLoadedFilesInfoStruct* Open(const std::string& name, const std::string& bytes) {
        if (!form->OpenDocument(files.WriteFile(name, bytes)).Ok() || !WaitForWorkspace()) return nullptr;
        return form->State().FCurrentDocument;
    }
};

TEST_F(ChangeFormatTest, ConversionMatrixKeepsLengthAndPitch) {
    struct Case {
        uint32_t rate;
        uint16_t bits, channels;
    } targets[] = {{8000, 8, 1}, {22050, 16, 2}, {44100, 16, 1}, {48000, 8, 2}, {96000, 16, 2}, {11025, 16, 1}};
    // The source lasts exactly one second, so the expected frame count equals the target rate:
    // 32000 * 11025 / 32000 = 11025. The targets move rate, depth and channel count both ways or
    // leave them alone.
    const uint32_t sourceRate = 32000, frames = 32000;
    const double hz = 440.0;
    const std::string source = files.WriteFile("sine.wav", SineWave(sourceRate, 16, 2, frames, hz));
    for (const Case& t : targets) {
        SCOPED_TRACE(std::to_string(t.rate) + " Hz " + std::to_string(t.bits) + " bits " + std::to_string(t.channels));
        const std::string target = files.Path() + "out.wav";
        ASSERT_EQ(form->ConvertFormat(source, target, Pcm(t.rate, t.bits, t.channels), false, "Choose Format",
                                      "Changing Format..."),
                  TStringId::None);
        const Wave out = ReadWave(testsupport::ReadAll(target));
        EXPECT_EQ(out.tag, 1);
        EXPECT_EQ(out.rate, t.rate);
        EXPECT_EQ(out.bits, t.bits);
        EXPECT_EQ(out.channels, t.channels);
        EXPECT_EQ(out.frames, static_cast<uint32_t>(std::llround(double(frames) * t.rate / sourceRate)));
        // The pitch check catches samples that were given a new rate without being resampled: the
        // 440 Hz sine labelled 8000 Hz would measure 110 Hz.
        EXPECT_NEAR(Frequency(out), hz, 2.0);
        // Each round writes to the same path, so the file is removed to keep a later round from
        // reading an earlier result.
        DeleteFileA(target.c_str());
    }
    EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(ChangeFormatTest, FormatsTheEditorCannotHoldAreRefused) {
    const std::string source = files.WriteFile("short.wav", SineWave(8000, 16, 1, 800, 300));
    // Each format breaks one rule of the editor: this one has an acceptable depth but a tag other
    // than PCM, the next is PCM with an unsupported depth.
    WAVEFORMATEX alaw = Pcm(8000, 8, 1);
    alaw.wFormatTag = 0x0006;
    WAVEFORMATEX bits24 = Pcm(8000, 24, 1);
    for (const WAVEFORMATEX& f : {alaw, bits24}) {
        boxes->Clear();
        const std::string target = files.Path() + "refused.wav";
        EXPECT_EQ(form->ConvertFormat(source, target, f, false, "Choose Format", "Changing Format..."), TStringId(457));
        // A refusal must leave no target file behind, not even an empty one, and must show exactly
        // one message per attempt.
        EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);
        ASSERT_EQ(boxes->Boxes().size(), 1u);
    }
}

// A chooser stand-in: answers 102 with a larger size first when asked to, then the queued format.
struct FakeChooser {
    // The state is static because the helper's entry is a plain function pointer with nowhere to
    // carry an object. It outlives a test, so each test sets the fields it relies on first.
    static inline std::vector<uint32_t> sizes;
    static inline WAVEFORMATEX answer{};
    static inline uint32_t code = 0;
    static inline uint32_t needBytes = 0;
    static inline WAVEFORMATEX seeded{};
    static uint32_t WINAPI Show(HWND, const char*, WAVEFORMATEX* format, uint32_t* size, uint32_t flags) {
        sizes.push_back(*size);
        // The incoming format is recorded before the answer overwrites it, which lets a test see
        // what the dialog was started with.
        seeded = *format;
        // With needBytes at 50 and a first size of 18, this stores 50 and returns 102; the
        // repeated call passes 50 and goes on to the answer. With needBytes at 0 the branch is not
        // taken.
        if (*size < needBytes) {
            *size = needBytes;
            return 102;
        }
        if (code != 0) return code;
        std::memcpy(format, &answer, sizeof answer);
        return 0;
    }
};

TEST_F(ChangeFormatTest, TheChooserIsAskedAgainWithTheSizeItNeedsAndACompressedChoiceIsRefused) {
    // The bound table is copied first, so the entries other than the dialog keep their real
    // functions.
    TFormatHelper fake = FormatHelper;
    fake.AudioShowConvertDialog = FakeChooser::Show;
    TFormatHelperOverride override(fake);
    FakeChooser::sizes.clear();
    FakeChooser::needBytes = 50;
    FakeChooser::code = 0;
    FakeChooser::answer = Pcm(22050, 8, 1);
    WAVEFORMATEX chosen = {};
    EXPECT_EQ(form->ChooseFormat(chosen, "Choose Format", 1), TStringId::None);
    // Two calls are expected: one with the plain WAVEFORMATEX size of 18 bytes, and one with the
    // size the chooser asked for.
    EXPECT_EQ(FakeChooser::sizes, (std::vector<uint32_t>{18, 50}));
    EXPECT_EQ(chosen.nSamplesPerSec, 22050u);
    EXPECT_EQ(form->DefaultChangeFormat().nSamplesPerSec, 22050u) << "the choice becomes the default";

    // The next chooser starts from it; a compressed answer is refused and changes nothing.
    FakeChooser::sizes.clear();
    FakeChooser::needBytes = 0;
    FakeChooser::answer = Pcm(44100, 16, 2);
    // Rate, depth and channels are all acceptable here, so the refusal can only come from the tag.
    FakeChooser::answer.wFormatTag = 0x0002;
    boxes->Clear();
    EXPECT_EQ(form->ChooseFormat(chosen, "Choose Format", 1), TStringId(457));
    EXPECT_EQ(FakeChooser::seeded.nSamplesPerSec, 22050u);
    EXPECT_EQ(FakeChooser::seeded.wBitsPerSample, 8);
    EXPECT_EQ(form->DefaultChangeFormat().nSamplesPerSec, 22050u);
    EXPECT_EQ(boxes->Boxes().size(), 1u);

    // Cancel shows nothing.
    FakeChooser::code = 101;
    boxes->Clear();
    EXPECT_EQ(form->ChooseFormat(chosen, "Choose Format", 1), TStringId(129));
    EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(ChangeFormatTest, ChangeFormatConvertsTheDocumentAndUndoBringsTheOldFormatBack) {
    TFormatHelper fake = FormatHelper;
    fake.AudioShowConvertDialog = FakeChooser::Show;
    TFormatHelperOverride override(fake);
    FakeChooser::needBytes = 0;
    FakeChooser::code = 0;
    FakeChooser::answer = Pcm(11025, 8, 1);
    // One second of sound, so halving the rate to 11025 must give 11025 frames, and the 500 Hz
    // pitch must survive the drop to 8-bit mono.
    const std::string original = SineWave(22050, 16, 2, 22050, 500);
    TLoadedFilesInfoStruct* document = Open("song.wav", original);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->FileState, fsSaved);

    form->EditChangeFormatMenuClick(nullptr);
    // The busy flag must be released once the command returns.
    EXPECT_FALSE(CommandBusy);
    EXPECT_EQ(document->FileInfo.rate, 11025u);
    EXPECT_EQ(document->FileInfo.bits, 8);
    EXPECT_EQ(document->FileInfo.channels, 1);
    EXPECT_EQ(document->Format.nBlockAlign, 1);
    EXPECT_EQ(document->FileState, fsModified);
    const Wave changed = ReadWave(testsupport::ReadAll(document->WorkingPath));
    EXPECT_EQ(changed.frames, 11025u);
    EXPECT_NEAR(Frequency(changed), 500.0, 2.0);
    EXPECT_TRUE(form->MenuItems().EditUndoMenu->Enabled());
    EXPECT_EQ(testsupport::ReadAll(document->SourcePath), original) << "the source waits for Save";

    form->EditUndoMenuClick(nullptr);
    EXPECT_EQ(document->FileInfo.rate, 22050u);
    EXPECT_EQ(document->FileInfo.bits, 16);
    EXPECT_EQ(document->FileInfo.channels, 2);
    // Only the samples are compared: 44 is the length of the header SineWave writes, and the
    // engine's own header may differ in its fields.
    EXPECT_EQ(testsupport::ReadAll(document->WorkingPath).substr(44), original.substr(44));
    EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(ChangeFormatTest, PreparingForMp3ConvertsTheGivenDocumentIntoATempFileAndLeavesItAlone) {
    // This format needs both rate and depth changed for the encoder. Its 9600 frames last a tenth
    // of a second, which makes 4800 frames at 48000 Hz.
    const std::string firstBytes = SineWave(96000, 8, 2, 9600, 1000);
    TLoadedFilesInfoStruct* first = Open("first.wav", firstBytes);
    ASSERT_NE(first, nullptr);
    TLoadedFilesInfoStruct* second = Open("second.wav", SineWave(22050, 16, 1, 2205, 1000));
    ASSERT_NE(second, nullptr);
    // The second document has another rate, depth and channel count, so preparing the current
    // document by mistake would show in the checks below.
    ASSERT_EQ(form->State().FCurrentDocument, second);
    const std::string secondWorking = testsupport::ReadAll(second->WorkingPath);

    // The first document is not the current one: it is its sound that is prepared.
    const std::string prepared = form->ConvertForMp3Encoding(first, first->Format);
    ASSERT_FALSE(prepared.empty());
    const Wave out = ReadWave(testsupport::ReadAll(prepared));
    EXPECT_EQ(out.rate, 48000u);
    EXPECT_EQ(out.bits, 16);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.frames, 4800u);
    EXPECT_NEAR(Frequency(out), 1000.0, 3.0);
    EXPECT_EQ(testsupport::ReadAll(first->WorkingPath), firstBytes) << "the document keeps its own sound";
    EXPECT_EQ(first->FileState, fsSaved);
    EXPECT_EQ(testsupport::ReadAll(second->WorkingPath), secondWorking);
    // The prepared file stays on disk after the call, so its receiver has to delete it.
    DeleteFileA(prepared.c_str());

    boxes->Clear();
    // A source that cannot be read gives an empty path and one message; the boxes are cleared just
    // before so that the count covers this call alone.
    EXPECT_TRUE(form->ConvertToEncoderFormat(files.Path() + "missing.wav", first->Format).empty());
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Error: Could not convert the format.");
}

}  // namespace
