// The burn list in the burn window: durations and totals, padding, modes, moving and removing
// entries with their ripped files, and the list files.
#include "BurnWindowFixture.h"
#include "CodecTest.h"
#include "TaggedMp3.h"
#include "Watchdog.h"

namespace {

using namespace burn_test;
using testsupport::ReadAll;

std::string WaveOf(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t dataBytes) {
    std::string body = "WAVEfmt ";
    Put(body, 16, 4);
    Put(body, 1, 2);
    Put(body, channels, 2);
    Put(body, rate, 4);
    Put(body, rate * channels * bits / 8, 4);
    Put(body, channels * bits / 8u, 2);
    Put(body, bits, 2);
    body += "data";
    Put(body, dataBytes, 4);
    body += std::string(dataBytes, '\x40');
    std::string s = "RIFF";
    Put(s, uint32_t(body.size()), 4);
    return s + body;
}

// A wave of 8-bit mono frames at 8 kHz whose data chunk holds dataBytes, made sparse: silence that costs
// no disk.
std::string SparseWave(const testsupport::TempFolder& folder, const std::string& name, uint32_t dataBytes) {
    std::string head = WaveOf(8000, 8, 1, 0);
    head.replace(4, 4, std::string(4, '\0'));
    const uint32_t riff = 36 + dataBytes;
    for (int i = 0; i < 4; ++i) {
        head[4 + i] = char(riff >> (8 * i));
        head[40 + i] = char(dataBytes >> (8 * i));
    }
    const std::string path = folder.WriteFile(name, head);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(head.size()) + dataBytes;
    const bool ok = f != INVALID_HANDLE_VALUE && SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    EXPECT_TRUE(ok) << path;
    return path;
}

TEST(BurnListDurations, FormatAndWaveLengths) {
    for (auto [ms, text] : std::initializer_list<std::pair<uint64_t, const char*>>{
             {0, "00:00:00"},
             {3723000, "01:02:03"},
             {360000000, "100:00:00"},
             {59999, "00:00:59"},
             {2147483648u, "596:31:23"},
             {4294967296ull, "1193:02:47"}})
        EXPECT_EQ(FormatDuration(ms), text) << ms;
    for (auto [ms, part] : std::initializer_list<std::pair<int32_t, uint64_t>>{
             {0, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 2147483647u}})
        EXPECT_EQ(BurnTotalMsPart(ms), part) << ms;

    testsupport::TempFolder folder;
    struct Case {
        std::string bytes;
        bool unsupported;
        bool hasDuration;
        int32_t ms;
    } cases[] = {
        {WaveOf(1000, 8, 1, 1500), false, true, 1500},
        {WaveOf(1000, 16, 2, 4000), false, true, 1000},
        {WaveOf(1000, 24, 1, 300), true, false, 0},
        {WaveOf(1000, 16, 3, 600), true, false, 0},
        // A rate of 0 would divide by zero: the file is refused.
        {WaveOf(0, 16, 2, 400), true, false, 0},
        // No data chunk, no RIFF: listed without a duration.
        {WaveOf(1000, 8, 1, 10).substr(0, 36), false, false, 0},
        {"not a wave at all", false, false, 0},
        // A data chunk claiming more than the file holds lasts as long as the bytes present.
        {WaveOf(1000, 8, 1, 1500).substr(0, 44 + 700), false, true, 700},
        {WaveOf(1000, 16, 2, 4000).replace(40, 4, std::string("\xE1\xFF\xFF\xFF", 4)), false, true, 1000},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = folder.WriteFile("w" + std::to_string(i++) + ".wav", c.bytes);
        int32_t ms = 0;
        bool has = false;
        EXPECT_EQ(ReadWaveLengthMs(path, ms, &has), c.unsupported) << i;
        EXPECT_EQ(has, c.hasDuration) << i;
        if (c.hasDuration) {
            EXPECT_EQ(ms, c.ms) << i;
        }
    }

    // Sizes at and past 4 GiB, and durations past an int32's milliseconds, keep their value or the
    // largest one that leaves room for the five seconds of truncation padding.
    const struct {
        uint64_t bytes;
        uint32_t perFrame, rate;
        int32_t ms;
    } durations[] = {
        {0xFFFFFFE1u, 4, 44100, 24347887},
        {1ull << 32, 1, 8000, 536870912},
        {0xFFFFFFFFu, 1, 1000, INT32_MAX - 5000},
        {0xFFFFFFFFu, 1, 1, INT32_MAX - 5000},
        {400, 0, 1000, 0},
        {400, 4, 0, 0},
    };
    for (const auto& d : durations)
        EXPECT_EQ(WaveDurationMs(d.bytes, d.perFrame, d.rate), d.ms) << d.bytes << " bytes at " << d.rate;
}

// The five seconds of padding are added and taken off in 64 bits: a duration near what an int32 holds
// stays at the largest one, and one that never had the padding does not go below 0 (which the burn's
// room check would read as about 4 GiB of milliseconds).
TEST(BurnListDurations, PaddingStaysWithin32Bits) {
    const struct {
        int32_t ms, change, padded;
    } cases[] = {
        {60000, 5000, 65000},
        {65000, -5000, 60000},
        {INT32_MAX - 5000, 5000, INT32_MAX},
        {INT32_MAX - 4999, 5000, INT32_MAX},  // 2^31 + 0: wrapped to INT32_MIN
        {INT32_MAX, 5000, INT32_MAX},
        {3000, -5000, 0},
        {0, -5000, 0},
        {INT32_MIN, -5000, 0},
        {-1, 5000, 4999},
    };
    for (const auto& c : cases) EXPECT_EQ(PadDurationMs(c.ms, c.change), c.padded) << c.ms << " " << c.change;
}

TEST_F(BurnWindowTest, TotalsPaddingAndDuplicates) {
    Open();
    const std::string a = Wave("a.wav", 60000, 1);
    ASSERT_TRUE(AddFileToBurnList(a, false));
    EXPECT_EQ(form->TotalTimeLable->Caption(), "00:01:02") << "a two-second lead before the first track";
    EXPECT_EQ(form->FileListView->Items()[0]->Caption(), "a") << "the name without its extension is the title";

    // The same file in another letter case is told and not added again.
    boxes.Clear();
    EXPECT_TRUE(AddFileToBurnList(vcl::UpperCase(a), false));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "The " + vcl::UpperCase(a) + " file is already added to the burn list.");
    EXPECT_EQ(form->BurnList.size(), 1u);

    const std::string b = Wave("b.wav", 10000, 2);
    ASSERT_TRUE(AddFileToBurnList(b, false));
    EXPECT_EQ(BurnListTotalMs, 72000u);

    // Padding on and off again restores every duration and the total, whichever way it is set.
    OKBottomDlg->preventClipping->SetChecked(true);
    EXPECT_EQ(BurnListTotalMs, 82000u);
    EXPECT_EQ(form->BurnList[0]->TimeText, "00:01:05");
    OKBottomDlg->preventClipping->SetChecked(true);  // no change, no second padding
    EXPECT_EQ(BurnListTotalMs, 82000u);
    OKBottomDlg->preventClipping->SetChecked(false);
    EXPECT_EQ(BurnListTotalMs, 72000u);
    EXPECT_EQ(form->BurnList[0]->DurationMs, 60000);
    // Taking padding off that was never given keeps the entries in the total.
    form->ApplyTruncationPadding();
    EXPECT_EQ(BurnListTotalMs, 72000u);
    EXPECT_EQ(form->TotalTimeLable->Caption(), "00:01:12");

    // A show with the stored option on pads once, and a second show does not pad again.
    configuration.SetString("Prevent Clipping", "1");
    form->Hide();
    form->Show();
    form->Hide();
    form->Show();
    EXPECT_EQ(BurnListTotalMs, 82000u);
    const std::string c = Wave("c.wav", 1000, 3);
    ASSERT_TRUE(AddFileToBurnList(c, false));
    EXPECT_EQ(form->BurnList[2]->DurationMs, 6000) << "a new entry gets the padding too";

    // A format that cannot be burned is refused with its message and leaves the totals.
    const std::string odd = temp.WriteFile("odd.wav", WaveOf(1000, 24, 1, 300));
    boxes.Clear();
    EXPECT_FALSE(AddFileToBurnList(odd, false));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Error: Format of " + odd + " file is not supported.");
    EXPECT_EQ(form->BurnList.size(), 3u);
    EXPECT_EQ(BurnListTotalMs, 88000u);
}

// MP3 files tagged by other programs are listed within a bound with their tag's title and the stream's
// length; an MP3 file the decoder finds no sound in is named and left out of an audio CD (a data CD takes
// it as it is).
TEST_F(BurnWindowTest, TaggedMp3sAreListedAndOnesWithoutSoundAreNamed) {
    Open();
    codectest::EncodeMp3(temp.Path() + "stream.mp3", codectest::Sine(44100, 2, 44100 * 2, 1000.0, 0.5), 128);
    const std::vector<codectest::TaggedMp3> shapes = codectest::TaggedMp3Shapes(ReadAll(temp.Path() + "stream.mp3"));
    testsupport::Watchdog dog(30000);
    boxes.Clear();
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(shapes[i].name);
        const std::string name = "tagged " + std::to_string(i + 1);
        const std::string path = temp.WriteFile(name + ".mp3", shapes[i].bytes);
        dog.Arm("listing an MP3 with " + shapes[i].name);
        ASSERT_TRUE(AddFileToBurnList(path, false));
        dog.Disarm();
        ASSERT_EQ(form->BurnList.size(), i + 1);
        EXPECT_EQ(form->BurnList[i]->Title, shapes[i].title.empty() ? name : shapes[i].title);
        EXPECT_NEAR(form->BurnList[i]->DurationMs, 2000, 80);
    }
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;

    const std::string noSound = temp.WriteFile("no sound.mp3", codectest::CommentTag("kept?") + std::string(5000, 'x'));
    const uint64_t total = BurnListTotalMs;
    EXPECT_FALSE(AddFileToBurnList(noSound, false));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Error: Format of " + noSound + " file is not supported.");
    EXPECT_EQ(form->BurnList.size(), shapes.size());
    EXPECT_EQ(BurnListTotalMs, total);

    form->ClearListButtonClick();
    form->radioDataCD->SetChecked(true);
    boxes.Clear();
    EXPECT_TRUE(AddFileToBurnList(noSound, false));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Paths(), std::vector<std::string>{noSound});
}

TEST_F(BurnWindowTest, TheTotalTimeOfLongFilesPassesWhat32BitsHold) {
    // Nine waves of nearly 4 GiB of 8 kHz mono bytes, about 149 hours each: with the lead, more
    // milliseconds than 32 bits hold.
    Open();
    const uint32_t bytes = 0xFFFFFF00u;
    const int32_t each = 536870880;  // 4,294,967,040 bytes at 8,000 a second, rounded
    std::vector<std::string> waves;
    for (int i = 0; i < 9; ++i) {
        waves.push_back(SparseWave(temp, "long" + std::to_string(i) + ".wav", bytes));
        ASSERT_TRUE(AddFileToBurnList(waves.back(), false));
        EXPECT_EQ(form->BurnList.back()->DurationMs, each);
    }
    EXPECT_EQ(BurnListTotalMs, 2000 + 9ull * each);
    EXPECT_EQ(form->TotalTimeLable->Caption(), "1342:10:39");
    Select(0);
    form->RemoveSongsButtonClick();
    EXPECT_EQ(BurnListTotalMs, 2000 + 8ull * each);
    EXPECT_EQ(form->TotalTimeLable->Caption(), "1193:02:49");
    // Padding on and off sums the entries again to the same totals.
    OKBottomDlg->preventClipping->SetChecked(true);
    EXPECT_EQ(BurnListTotalMs, 2000 + 8ull * (each + 5000));
    OKBottomDlg->preventClipping->SetChecked(false);
    EXPECT_EQ(BurnListTotalMs, 2000 + 8ull * each);
}

TEST_F(BurnWindowTest, MovedEntriesTakeTheirRippedFilesAlong) {
    Open();
    const std::string ripped = Wave("ripped.wav", 1000, 1);
    const std::string mine = Wave("mine.wav", 2000, 2);
    const std::string other = Wave("other.wav", 3000, 3);
    AddFileToBurnList(ripped, true);
    AddFileToBurnList(mine, false);
    AddFileToBurnList(other, false);

    Select(0);
    form->MoveDownButtonClick();
    EXPECT_EQ(Paths(), (std::vector<std::string>{mine, ripped, other}));
    EXPECT_EQ(RowPaths(), Paths());
    EXPECT_EQ(form->FileListView->ItemIndex(), 1) << "the moved row stays selected";
    EXPECT_EQ(form->BurnList[1]->Index, 1);

    // Removing the entry now above deletes nothing; removing the moved one deletes its own file.
    Select(0);
    form->RemoveSongsButtonClick();
    EXPECT_TRUE(Exists(mine));
    EXPECT_TRUE(Exists(ripped));
    EXPECT_EQ(RowPaths(), (std::vector<std::string>{ripped, other}));
    EXPECT_EQ(BurnListTotalMs, 2000u + 1000 + 3000);
    Select(0);
    form->RemoveSongsButtonClick();
    EXPECT_FALSE(Exists(ripped));
    EXPECT_EQ(RowPaths(), std::vector<std::string>{other});

    form->MoveUpButtonClick();  // row 0: nothing to do
    EXPECT_EQ(RowPaths(), std::vector<std::string>{other});
    Select(0);
    form->RemoveSongsButtonClick();
    EXPECT_EQ(BurnListTotalMs, 0u) << "an emptied list has no lead";
    EXPECT_EQ(form->TotalTimeLable->Caption(), "00:00:00");
}

TEST_F(BurnWindowTest, DataModeNamesAndTheSwitchBackToAudio) {
    Open();
    form->radioDataCD->SetChecked(true);
    EXPECT_EQ(form->FileListView->Columns()[0]->Caption(), "Name");
    EXPECT_EQ(form->FileListView->Columns()[2]->Caption(), "Size (MB)");
    EXPECT_FALSE(form->NormalizeAllBtn->Enabled());

    const std::string name31 = std::string(27, 'n') + ".txt", name32 = std::string(28, 'n') + ".txt";
    const std::string text = temp.WriteFile(name31, std::string(2 * 1048576, 'x'));
    const std::string longName = temp.WriteFile(name32, "y");
    const std::string ripped = Wave("ripped.wav", 1000, 5);
    boxes.Clear();
    ASSERT_TRUE(AddFileToBurnList(text, false));
    EXPECT_TRUE(boxes.Boxes().empty()) << "31 characters ask nothing";
    boxes.Queue(IDNO);
    EXPECT_FALSE(AddFileToBurnList(longName, false));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find("contains more than 31 characters"), std::string::npos);
    EXPECT_EQ(form->BurnList.size(), 1u);
    ASSERT_TRUE(AddFileToBurnList(ripped, true));
    EXPECT_EQ(form->FileListView->Items()[0]->SubItems()[1], "2.00");
    EXPECT_EQ(form->TotalTimeLable->Caption(), "2.17 MB") << "both files' sizes";

    // Back to audio: the save offer (declined), the text file leaves, the wave stays.
    boxes.Clear();
    boxes.Queue(IDNO);
    form->radioAudioCD->SetChecked(true);
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_NE(boxes.Boxes()[0].text.find("Some files can not be burned on an Audio CD"), std::string::npos);
    EXPECT_EQ(Paths(), std::vector<std::string>{ripped});
    EXPECT_EQ(BurnListTotalMs, 3000u);
    EXPECT_TRUE(Exists(text)) << "a listed file of the user's stays on disk";

    // A ripped entry that the rebuild refuses (No to the long-name question) does not leave its
    // file behind.
    form->ClearListButtonClick();
    const std::string longRipped = Wave(std::string(30, 'r') + ".wav", 1000, 6);
    ASSERT_TRUE(AddFileToBurnList(longRipped, true));
    boxes.Queue(IDNO);
    form->radioDataCD->SetChecked(true);
    EXPECT_TRUE(form->BurnList.empty());
    EXPECT_FALSE(Exists(longRipped));
}

TEST_F(BurnWindowTest, ListFilesRoundTripAndTellMissingFiles) {
    Open();
    const std::string a = Wave("Rock & Roll.wav", 1000, 1), b = Wave("b c.wav", 2000, 2);
    AddFileToBurnList(a, false);
    AddFileToBurnList(b, false);
    const std::string list = temp.Path() + "list.blist";
    ASSERT_TRUE(form->SaveBurnListTo(list));

    form->ClearListButtonClick();
    EXPECT_TRUE(form->BurnList.empty());
    boxes.Clear();
    form->LoadBurnListFrom(list);
    EXPECT_EQ(Paths(), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(boxes.Boxes().empty());

    DeleteFileA(a.c_str());
    form->LoadBurnListFrom(list);
    EXPECT_EQ(Paths(), std::vector<std::string>{b});
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Some files are invalid or does not exists");
    EXPECT_EQ(boxes.Boxes()[0].flags & MB_ICONINFORMATION, unsigned(MB_ICONINFORMATION));
}

}  // namespace
