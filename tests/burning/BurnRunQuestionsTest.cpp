// The questions a burn run asks before it burns (length, room for its temporary waves, a missing MP3
// decoder) and a burn thread that cannot be started.
#include "BurnRunFixture.h"

#include "cd/CDRipunit.h"
#include "conversion/CodecLibraries.h"

namespace {

using namespace burn_test;

constexpr const char* kTooLong = "The total amount of audio selected for burning exceeds 74 minutes.";
constexpr const char* kNoRoom = "Warning : There is not enough free space on your temporary work drive.";
constexpr const char* kNoMp3Codec = "Warning: This machine does not have the suitable component required to use MP3";
constexpr const char* kOnlyWaves = "Warning: Do you want to proceed with only wave files?";

// The boxes whose text starts with the given words.
std::vector<testsupport::ShownBox> BoxesStarting(const testsupport::MessageBoxAnswers& boxes, const std::string& start) {
    std::vector<testsupport::ShownBox> found;
    for (const auto& b : boxes.Boxes())
        if (b.text.rfind(start, 0) == 0) found.push_back(b);
    return found;
}

// The temp-files drive reports the given free bytes while alive; the roots asked are kept.
class TempDriveFree {
public:
    explicit TempDriveFree(uint64_t bytes) : saved_(RipFreeBytes) {
        Bytes() = bytes;
        Roots().clear();
        RipFreeBytes = [](const std::string& root, uint64_t& free) {
            Roots().push_back(root);
            free = Bytes();
            return true;
        };
    }
    ~TempDriveFree() { RipFreeBytes = saved_; }
    static std::vector<std::string>& Roots() {
        static std::vector<std::string> roots;
        return roots;
    }

private:
    static uint64_t& Bytes() {
        static uint64_t bytes = 0;
        return bytes;
    }
    bool (*saved_)(const std::string&, uint64_t&);
};

constexpr uint64_t kBytesPerMinute = 60ull * 176400;

class BurnQuestionsTest : public BurnRunTest {
protected:
    void SetUp() override {
        BurnRunTest::SetUp();
        machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
        BurnEditorLink.OpenWebPage = [this](const std::string& url) { pages.push_back(url); };
    }
    bool Burned() { return Exists(machine->Image('F') + "\\image.bin"); }
    void Unburn() { DeleteFileA((machine->Image('F') + "\\image.bin").c_str()); }
    // Runs a burn with the given answers to its first boxes; later boxes get Yes.
    void BurnAnswering(const std::vector<int>& answers) {
        Unburn();
        boxes.Clear();
        pages.clear();
        for (int a : answers) boxes.Queue(a);
        WhileModal speed(AcceptSpeed());
        form->BurnCDButtonClick();
        EXPECT_FALSE(commandBusy) << "the run clears the busy flag";
        speedAsked = speed.Done();
    }
    testsupport::TempFolder music;
    std::vector<std::string> pages;
    bool speedAsked = false;
};

TEST_F(BurnQuestionsTest, MoreThanSeventyFourMinutesAsksWithTheTotalAndNoDefaultsToStopping) {
    TempDriveFree plenty(1000 * kBytesPerMinute);
    Open();
    AddFileToBurnList(Wave("a.wav", 300, 1), false);
    const struct {
        uint32_t totalMs;
        int answer;  // 0: not asked
        bool burned;
    } cases[] = {
        {74 * 60000 + 59999, 0, true},
        {75 * 60000, IDNO, false},
        {75 * 60000, IDCANCEL, false},
        {80 * 60000 + 5000, IDYES, true},
    };
    for (const auto& c : cases) {
        BurnListTotalMs = c.totalMs;
        BurnAnswering(c.answer ? std::vector<int>{c.answer} : std::vector<int>{});
        const auto asked = BoxesStarting(boxes, kTooLong);
        ASSERT_EQ(asked.size(), c.answer ? 1u : 0u) << c.totalMs;
        EXPECT_EQ(Burned(), c.burned) << c.totalMs;
        if (asked.empty()) continue;
        EXPECT_NE(asked[0].text.find("can record " + FormatDuration(c.totalMs) + " minutes"), std::string::npos)
            << asked[0].text;
        EXPECT_EQ(asked[0].flags & (MB_YESNO | MB_DEFBUTTON2), unsigned(MB_YESNO | MB_DEFBUTTON2));
        EXPECT_EQ(speedAsked, c.burned) << "a refused run ends before it asks for the speed";
    }
}

TEST_F(BurnQuestionsTest, TheTempDriveMustHoldTheWavesAndNormalisedCopiesOfMp3AndWmaEntries) {
    const std::string wav = Wave("a.wav", 300, 1);
    const std::string mp3 = music.Path() + "b.mp3";
    codectest::EncodeMp3(mp3, codectest::Sine(44100, 2, 44100 / 2, 440.0, 0.3), 128);
    LateGainEngine engine;
    engine.Install();
    Open();
    AddFileToBurnList(wav, false);
    AddFileToBurnList(mp3, false);
    const struct {
        bool normalize;
        uint64_t freeBytes;
        int answer;  // 0: not asked
        bool burned;
        int32_t mp3Ms = 10 * 60000;
    } cases[] = {
        // Ten and a half minutes listed, ten of them MP3: room for eleven minutes is enough for the
        // burn alone, not with the MP3's normalised copy.
        {false, 11 * kBytesPerMinute, 0, true},
        {true, 11 * kBytesPerMinute, IDNO, false},
        {false, 9 * kBytesPerMinute, IDNO, false},
        {false, 9 * kBytesPerMinute, IDYES, true},
        // A duration a reader could not give counts as none, never as its bits read unsigned (about
        // 4 GiB of milliseconds).
        {true, 11 * kBytesPerMinute, 0, true, -1},
        {true, 11 * kBytesPerMinute, 0, true, INT32_MIN},
    };
    for (const auto& c : cases) {
        form->BurnList[1]->DurationMs = c.mp3Ms;
        BurnListTotalMs = 10 * 60000 + 30000;
        form->NormalizeAllBtn->SetDown(c.normalize);
        TempDriveFree free(c.freeBytes);
        std::vector<int> answers;
        if (c.answer) answers.push_back(c.answer);
        // A normalised burn ends with its success and the write-back question: the files stay.
        if (c.normalize && c.burned) answers.insert(answers.end(), {IDOK, IDNO});
        BurnAnswering(answers);
        const auto asked = BoxesStarting(boxes, kNoRoom);
        ASSERT_EQ(asked.size(), c.answer ? 1u : 0u) << c.normalize << " " << c.freeBytes << " " << c.mp3Ms;
        EXPECT_EQ(Burned(), c.burned) << c.normalize << " " << c.freeBytes << " " << c.mp3Ms;
        EXPECT_EQ(TempDriveFree::Roots(), std::vector<std::string>{std::string(1, char(toupper(temp.Path()[0]))) + ":\\"});
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].flags & (MB_YESNO | MB_DEFBUTTON2), unsigned(MB_YESNO | MB_DEFBUTTON2));
        }
    }
}

int32_t WINAPI NoMp3Codec() { return 0; }

TEST_F(BurnQuestionsTest, WithoutTheMp3DecoderMp3RowsAreLeftOutOnlyWhenTheUserAgrees) {
    TNestovarLibrary noCodec = NestovarLibrary();
    noCodec.IsMP3CodecFound = NoMp3Codec;
    TCodecLibraryOverride<TNestovarLibrary> withoutCodec(NestovarLibrary(), noCodec);
    const codectest::Pcm tone = codectest::Sine(44100, 2, 44100 / 2, 440.0, 0.3);
    const std::string mp3 = music.Path() + "a.mp3", wma = music.Path() + "b.wma";
    codectest::EncodeMp3(mp3, tone, 128);
    ASSERT_NO_FATAL_FAILURE(MakeWma(wma, tone));
    const std::string wav = music.WriteFile("c.wav", CdWave(Pattern(BLOCK * 2, 7)));
    Open();
    const struct {
        std::vector<std::string> rows;
        std::vector<int> answers;
        bool wavesAsked;  // the question whether to go on without the MP3 rows
        bool burned;
    } cases[] = {
        // MP3 and WMA rows only: nothing to go on with, whatever the answer.
        {{mp3, wma}, {IDYES}, false, false},
        {{mp3, wma}, {IDNO}, false, false},
        {{mp3, wav}, {IDNO, IDNO}, true, false},
        {{mp3, wav}, {IDYES, IDYES}, true, true},
    };
    for (const auto& c : cases) {
        form->ClearListButtonClick();
        for (const std::string& row : c.rows) ASSERT_TRUE(AddFileToBurnList(row, false)) << row;
        BurnAnswering(c.answers);
        const std::string what = c.rows.back() + " " + std::to_string(c.answers.back());
        ASSERT_FALSE(boxes.Boxes().empty()) << what;
        EXPECT_EQ(boxes.Boxes()[0].text.rfind(kNoMp3Codec, 0), 0u) << what << ": " << boxes.Boxes()[0].text;
        EXPECT_EQ(pages, c.answers[0] == IDYES ? std::vector<std::string>{"?url=ktrmp3codec"} : std::vector<std::string>{})
            << what;
        ASSERT_EQ(BoxesStarting(boxes, kOnlyWaves).size(), c.wavesAsked ? 1u : 0u) << what;
        if (c.wavesAsked) {
            EXPECT_EQ(boxes.Boxes()[1].text, kOnlyWaves) << what;
        }
        EXPECT_EQ(Burned(), c.burned) << what;
        if (c.burned) {
            EXPECT_TRUE(Same(Image(), Padded(Pattern(BLOCK * 2, 7)))) << "the WAV row alone is burned";
        }
    }
    EXPECT_TRUE(FilesIn(temp.Path(), "PNI*").empty()) << "no MP3 row was decoded";
}

HANDLE NoThread(LPTHREAD_START_ROUTINE, LPVOID) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

TEST_F(BurnQuestionsTest, ABurnThreadThatCannotStartIsToldAndTheRunEndsAsAFailureWithoutLeftovers) {
    const std::string quiet = Quiet(BLOCK * 3, 9);
    const std::string wav = music.WriteFile("a.wav", CdWave(quiet));
    const std::string ogg = music.Path() + "b.ogg";
    codectest::EncodeOgg(ogg, codectest::Sine(44100, 2, 44100 / 2, 440.0, 0.1), {});
    const std::string wavBytes = ReadAll(wav), oggBytes = ReadAll(ogg);
    LateGainEngine engine;
    engine.Install();
    Open();
    AddFileToBurnList(wav, false);
    AddFileToBurnList(ogg, false);
    form->NormalizeAllBtn->SetDown(true);
    struct Restore {
        decltype(BurnThreadStarter) saved = BurnThreadStarter;
        ~Restore() { BurnThreadStarter = saved; }
    } restore;
    BurnThreadStarter = NoThread;

    BurnAnswering({});
    EXPECT_GT(engine.calls, 0) << "the tracks were prepared and normalised";
    // Told once in a plain box; neither a result nor the write-back question follows.
    ASSERT_EQ(boxes.Boxes().size(), 1u) << boxes.Boxes().back().text;
    EXPECT_EQ(boxes.Boxes()[0].text, "Thread Fail");
    EXPECT_EQ(boxes.Boxes()[0].flags, unsigned(MB_OK));
    EXPECT_FALSE(Burned());
    EXPECT_TRUE(form->FNormalizeList.empty());
    // The converted and the normalised waves are gone; only the empty reserved names stay.
    for (const std::string& name : FilesIn(temp.Path())) EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    EXPECT_TRUE(Same(ReadAll(wav), wavBytes));
    EXPECT_TRUE(Same(ReadAll(ogg), oggBytes));

    // The next run, with a thread, burns.
    BurnThreadStarter = restore.saved;
    BurnAnswering({IDOK, IDNO});
    EXPECT_TRUE(Burned());
    EXPECT_EQ(boxes.Boxes()[0].text, "A CD was recorded successfully.");
}

}  // namespace

namespace {

// A file of the given size, made sparse so that it costs no disk. It begins like a chunk too long to step
// over, as the bytes of most files do, so that the burn list's wave reader gives up on it at once.
std::string SparseFile(const testsupport::TempFolder& folder, const std::string& name, uint64_t size) {
    const std::string path = folder.WriteFile(name, std::string("data\xF0\xFF\xFF\xFF", 8));
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(size);
    const bool ok = f != INVALID_HANDLE_VALUE && SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    EXPECT_TRUE(ok) << path;
    return path;
}

}  // namespace

TEST_F(BurnQuestionsTest, ADataDiscMustHoldEveryListedByteAlsoPast4GiB) {
    constexpr uint64_t MiB = 1ull << 20, GiB = 1ull << 30;
    constexpr const char* kNoSpace = "There is not enough space abailable on the media.";
    Open();
    form->radioDataCD->SetChecked(true);
    // 4 GiB and 1 MiB listed, which a 32-bit total takes for 1 MiB, far less than the disc holds.
    for (const char* name : {"a.bin", "b.bin"}) ASSERT_TRUE(AddFileToBurnList(SparseFile(music, name, 2 * GiB), false));
    ASSERT_TRUE(AddFileToBurnList(SparseFile(music, "c.bin", MiB), false));
    EXPECT_EQ(BurnListTotalBytes, 4 * GiB + MiB);
    EXPECT_EQ(form->TotalTimeLable->Caption(), "4097.00 MB");
    boxes.Clear();
    EXPECT_FALSE(form->CheckDataDisc());
    EXPECT_EQ(BoxesStarting(boxes, kNoSpace).size(), 1u);

    for (int i = 0; i < 2; ++i) {
        Select(0);
        form->RemoveSongsButtonClick();
    }
    EXPECT_EQ(form->TotalTimeLable->Caption(), "1.00 MB");
    boxes.Clear();
    EXPECT_TRUE(form->CheckDataDisc());
    EXPECT_TRUE(boxes.Boxes().empty());

    // A file past 4 GiB shows and counts its whole size.
    ASSERT_TRUE(AddFileToBurnList(SparseFile(music, "d.bin", 5 * GiB), false));
    EXPECT_EQ(form->FileListView->Items()[1]->SubItems()[1], "5120.00");
    EXPECT_EQ(form->TotalTimeLable->Caption(), "5121.00 MB");
    EXPECT_FALSE(form->CheckDataDisc());
}
