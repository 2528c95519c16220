// The MP3 export: the LAME encoding loop with the real wrapper and encoder of the bin folder, the
// probe of the encoder, and the dialog's lists, layout, modes, cancel and refusals, with stand-in
// encoders where a case needs one the system does not have.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "CodecTest.h"
#include "ConvTest.h"
#include "MessageBoxAnswers.h"
#include "TestSupport.h"
#include "WindowLook.h"
#include "conversion/CodecLibraries.h"
#include "conversion/ConversionHost.h"
#include "conversion/Mp3ToWave.h"
#include "conversion/WavToMP3Unit.h"
#include "services/ErrorMessages.h"
#include "services/Util.h"
#include "vcl/Registry.h"

using namespace codectest;

namespace {

constexpr const char* kSettings = "Software\\Arvane Audio\\Kestrune\\Settings";

std::vector<std::string> ItemsOf(vcl::TComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->Items().Count(); ++i) items.push_back(box->Items().Strings(i));
    return items;
}

std::string SelectedOf(vcl::TComboBox* box) {
    const int i = box->ItemIndex();
    return i >= 0 && i < box->Items().Count() ? box->Items().Strings(i) : std::string();
}

void Select(vcl::TComboBox* box, const std::string& text) {
    const int i = box->Items().IndexOf(text);
    ASSERT_GE(i, 0) << text;
    box->SetItemIndex(i);
    if (box->OnChange) box->OnChange(box);
}

// Files the encoder left in the folder under temporary names.
std::vector<std::string> LeftOvers(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "KTR*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

class Mp3ExportTest : public FolderTest {
protected:
    void SetUp() override {
        WaveToMP3ConversionForm = new TWaveToMP3ConversionForm(vcl::Application);
        mp3towaveForm = new Tmp3towaveForm(vcl::Application);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettings, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, "MP3 Export Codec");
            RegDeleteValueA(key, "MP3 Export BitRate");
            RegCloseKey(key);
        }
    }
    void TearDown() override {
        delete WaveToMP3ConversionForm;
        WaveToMP3ConversionForm = nullptr;
        delete mp3towaveForm;
        mp3towaveForm = nullptr;
    }
    // Decodes an MP3 made here back to PCM through the program's MP3 decoding.
    Pcm Decode(const std::string& mp3) {
        Pcm out;
        EXPECT_EQ(ConvertMp3ToWave(mp3, Path("decoded.wav"), "Decoding"), 0);
        EXPECT_TRUE(ReadWave(Path("decoded.wav"), &out));
        return out;
    }
    TWaveToMP3ConversionForm* Form() { return WaveToMP3ConversionForm; }
    testsupport::MessageBoxAnswers boxes{IDNO};
    testsupport::RegistryKeySnapshot settings{kSettings};
};

TEST_F(Mp3ExportTest, WavesRoundTripThroughLameWithTheirLengthAndSignal) {
    const struct {
        uint32_t rate;
        uint16_t channels, bits;
        int kbps;
    } rows[] = {{44100, 2, 16, 128}, {22050, 1, 16, 64}, {32000, 2, 8, 160}};
    for (const auto& row : rows) {
        const Pcm sine = Sine(row.rate, row.channels, row.rate * 2 + 333, 1000.0, 0.5);
        WriteWave(Path("in.wav"), sine, row.bits);
        ASSERT_EQ(ConvertWaveToMp3File(Path("in.wav"), Path("out.mp3"), row.kbps), 0) << row.rate;
        EXPECT_EQ(Mp3FileBitRate(Path("out.mp3")), row.kbps);
        const Pcm out = Decode(Path("out.mp3"));
        EXPECT_EQ(out.rate, row.rate);
        EXPECT_EQ(out.channels, row.channels);
        // The encoder's delay and padding are accounted for, and its last frames were written.
        EXPECT_EQ(out.frames(), sine.frames()) << row.rate;
        EXPECT_NEAR(Frequency(out, row.channels - 1, 4000), 1000.0, 3.0) << row.rate;
        const uint32_t end = out.frames() - 2000;
        EXPECT_NEAR(LevelDb(out, 0, 4000, end), LevelDb(sine, 0, 4000, end), 1.0) << row.rate;
        EXPECT_NEAR(LevelDb(out, 0, end, out.frames()), LevelDb(sine, 0, end, sine.frames()), 1.5) << "the tail";
        EXPECT_TRUE(LeftOvers(dir_.Path()).empty());
    }
}

TEST_F(Mp3ExportTest, RefusedExportsLeaveAnExistingTargetAsItWas) {
    const Pcm sine = Sine(22050, 2, 22050, 440.0, 0.5);
    WriteWave(Path("low.wav"), sine);
    WriteBytes(Path("adpcm.wav"), testsupport::WaveBytes(22050, 4, 1, 1000, 2));
    WriteBytes(Path("text.wav"), "not a wave");
    const std::string before = "an earlier mp3";
    const struct {
        const char* source;
        int kbps;
        int32_t code;
    } rows[] = {
        {"low.wav", 192, 406},  // MPEG-2 rates stop at 160 kbit/s
        {"low.wav", 0, 406},    // no bit rate
        {"adpcm.wav", 128, 501},
        {"text.wav", 128, 501},
        {"missing.wav", 128, 500},
    };
    for (const auto& row : rows) {
        WriteBytes(Path("keep.mp3"), before);
        EXPECT_EQ(ConvertWaveToMp3File(Path(row.source), Path("keep.mp3"), row.kbps), row.code) << row.source;
        EXPECT_TRUE(ReadBytes(Path("keep.mp3")) == before) << row.source;
    }
    EXPECT_EQ(ConvertWaveToMp3File(Path("low.wav"), Path("keep.mp3"), 160), 0) << "160 is accepted at 22050 Hz";

    // A read-only target is neither replaced nor made writable; a missing folder cannot be written.
    WriteBytes(Path("locked.mp3"), before);
    SetFileAttributesA(Path("locked.mp3").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ConvertWaveToMp3File(Path("low.wav"), Path("locked.mp3"), 64), 425);
    EXPECT_TRUE(ReadBytes(Path("locked.mp3")) == before);
    EXPECT_TRUE(GetFileAttributesA(Path("locked.mp3").c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(Path("locked.mp3").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ConvertWaveToMp3File(Path("low.wav"), Path("no such folder\\x.mp3"), 64), 425);
    EXPECT_TRUE(LeftOvers(dir_.Path()).empty());
}

// A wrapper that records the blocks it is given and can raise the stop request on a block.
struct FakeWrapper {
    static std::vector<uint32_t> blocks;
    static int uninits, tags, stopAt;
    static int32_t WINAPI Init(const char*, WAVEFORMATEX, const TLameEncoderConfig*, HLAMESTREAM* s) {
        *s = reinterpret_cast<HLAMESTREAM>(1);
        return 0;
    }
    static int32_t WINAPI Sizes(const TLameEncoderConfig*, WAVEFORMATEX, uint32_t* mp3, uint32_t* pcm) {
        *mp3 = 64;
        *pcm = 4096;
        return 0;
    }
    static int32_t WINAPI Convert(HLAMESTREAM, const void*, void* mp3, uint32_t bytes, uint32_t* produced) {
        blocks.push_back(bytes);
        if (static_cast<int>(blocks.size()) == stopAt) StopMp3Conversion();
        static_cast<char*>(mp3)[0] = 'M';
        *produced = 1;
        return 0;
    }
    static int32_t WINAPI Tag(HLAMESTREAM, const char*) { return ++tags, 0; }
    static int32_t WINAPI UnInit(HLAMESTREAM) { return ++uninits, 0; }
    static TPavrinthLibrary Table() {
        blocks.clear();
        uninits = tags = stopAt = 0;
        TPavrinthLibrary t;
        t.InitLAMEWaveMP3Conversion = Init;
        t.GetSuggestedLengthOfBuffersForLame = Sizes;
        t.LAMEConvertWaveMP3 = Convert;
        t.LAMEWriteInfoTag = Tag;
        t.UnInitLAMEWaveMP3Conversion = UnInit;
        return t;
    }
};
std::vector<uint32_t> FakeWrapper::blocks;
int FakeWrapper::uninits = 0, FakeWrapper::tags = 0, FakeWrapper::stopAt = 0;

TEST_F(Mp3ExportTest, TheLoopEndsWithAShortBlockThatFlushesTheEncoder) {
    TCodecLibraryOverride<TPavrinthLibrary> fake(PavrinthLibrary(), FakeWrapper::Table());
    // 4-byte frames: 3 blocks exactly, then 3 blocks and one frame.
    WriteBytes(Path("exact.wav"), testsupport::WaveBytes(8000, 16, 2, 3 * 1024));
    WriteBytes(Path("more.wav"), testsupport::WaveBytes(8000, 16, 2, 3 * 1024 + 1));
    ASSERT_EQ(ConvertWaveToMp3File(Path("exact.wav"), Path("exact.mp3"), 64), 0);
    EXPECT_EQ(FakeWrapper::blocks, (std::vector<uint32_t>{4096, 4096, 4096, 0}));
    EXPECT_EQ(ReadBytes(Path("exact.mp3")), "MMMM");
    EXPECT_EQ(FakeWrapper::tags, 1);
    EXPECT_EQ(FakeWrapper::uninits, 1);
    FakeWrapper::blocks.clear();
    ASSERT_EQ(ConvertWaveToMp3File(Path("more.wav"), Path("more.mp3"), 64), 0);
    EXPECT_EQ(FakeWrapper::blocks, (std::vector<uint32_t>{4096, 4096, 4096, 4}));
    EXPECT_EQ(FakeWrapper::uninits, 2);
}

TEST_F(Mp3ExportTest, AStopRequestEndsTheLoopWith507AndKeepsTheTarget) {
    TCodecLibraryOverride<TPavrinthLibrary> fake(PavrinthLibrary(), FakeWrapper::Table());
    FakeWrapper::stopAt = 2;
    WriteBytes(Path("in.wav"), testsupport::WaveBytes(8000, 16, 2, 10 * 1024));
    WriteBytes(Path("out.mp3"), "earlier");
    EXPECT_EQ(ConvertWaveToMp3File(Path("in.wav"), Path("out.mp3"), 64), 507);
    EXPECT_EQ(FakeWrapper::blocks.size(), 2u);
    EXPECT_EQ(FakeWrapper::uninits, 1);
    EXPECT_EQ(ReadBytes(Path("out.mp3")), "earlier");
    EXPECT_TRUE(LeftOvers(dir_.Path()).empty());
    EXPECT_EQ(Mp3EncodeErrorToMessageId(507), TStringId(242));
}

TEST_F(Mp3ExportTest, TheProbeAsksTheEncoderOnlyForPlausibleRates) {
    WriteWave(Path("cd.wav"), Sine(44100, 2, 4410, 440.0, 0.5));
    WriteWave(Path("low.wav"), Sine(16000, 1, 1600, 440.0, 0.5));
    const char riff[] = "RIFF\x40\0\0\0TEXTsome more bytes to fill a header of 44 bytes";
    WriteBytes(Path("riff.txt"), std::string(riff, sizeof riff - 1));
    WriteBytes(Path("short.wav"), testsupport::WaveBytes(8000, 16, 1, 1).substr(0, 30));
    const struct {
        const char* file;
        int kbps;
        uint8_t accepted;
    } rows[] = {
        {"cd.wav", 128, 1}, {"cd.wav", 320, 1}, {"cd.wav", 20, 0}, {"cd.wav", 24, 0}, {"low.wav", 64, 1},
        {"low.wav", 24, 1}, {"low.wav", 192, 0}, {"low.wav", 20, 0}, {"riff.txt", 128, 0}, {"missing.wav", 128, 0},
    };
    for (const auto& row : rows) {
        uint8_t accepted = 7;
        CheckMp3EncoderSettings(Path(row.file), row.kbps, accepted);
        EXPECT_EQ(accepted, row.accepted) << row.file << " at " << row.kbps;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    uint8_t accepted = 7;
    CheckMp3EncoderSettings(Path("short.wav"), 128, accepted);
    EXPECT_EQ(accepted, 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "File Read Error");
}

TEST_F(Mp3ExportTest, TheDialogListsLameRatesAndWritesTheChosenOne) {
    WriteWave(Path("in.wav"), Sine(44100, 2, 44100, 1000.0, 0.5));
    ASSERT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), 0);
    // The system's MP3 codec of Wine only decodes: LAME alone is offered.
    EXPECT_EQ(ItemsOf(Form()->CodecNamesComboBox), (std::vector<std::string>{"Lame Encoder"}));
    const std::vector<std::string> rates = ItemsOf(Form()->BitRateComboBox);
    EXPECT_NE(std::find(rates.begin(), rates.end(), "128"), rates.end());
    EXPECT_EQ(std::find(rates.begin(), rates.end(), "20"), rates.end());
    EXPECT_EQ(rates.back(), "320");
    EXPECT_EQ(SelectedOf(Form()->BitRateComboBox), "320") << "the highest is offered first";
    EXPECT_EQ(Form()->Height(), 160);
    EXPECT_FALSE(Form()->Label3->Visible());

    convtest::WhileModal start(Form(), [this] {
        Select(Form()->BitRateComboBox, "128");
        Form()->StartButton->Click();
    });
    int cancelled = 7;
    EXPECT_EQ(RunMp3Conversion("SaveAs", cancelled, 0), 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(boxes.Boxes().empty()) << "no message after a good export";
    EXPECT_EQ(Form()->FBitRate, 128);
    EXPECT_EQ(Mp3FileBitRate(Path("out.mp3")), 128);
    EXPECT_EQ(Decode(Path("out.mp3")).frames(), 44100u);
    vcl::TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string("\\") + kSettings));
    EXPECT_EQ(registry.ReadString("MP3 Export Codec"), "Lame Encoder");
    EXPECT_EQ(registry.ReadInteger("MP3 Export BitRate"), 128);

    // The next preparation offers the stored choice; "Save" with an accepted rate needs no click.
    ASSERT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("again.mp3")), 0);
    EXPECT_EQ(SelectedOf(Form()->BitRateComboBox), "128");
    convtest::WhileModal guard(Form(), [] {});
    EXPECT_EQ(RunMp3Conversion("Save", cancelled, 96), 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(Mp3FileBitRate(Path("again.mp3")), 96);
}

TEST_F(Mp3ExportTest, SaveModeWithARefusedRateLetsTheUserChoose) {
    WriteWave(Path("in.wav"), Sine(44100, 1, 8000, 1000.0, 0.5));
    ASSERT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), 0);
    bool listsEnabled = false;
    convtest::WhileModal look(Form(), [&] {
        listsEnabled = Form()->CodecNamesComboBox->Enabled() && Form()->BitRateComboBox->Enabled() &&
                       Form()->StartButton->Enabled();
        Form()->CancelBtn->Click();
    });
    int cancelled = 0;
    EXPECT_NE(RunMp3Conversion("Save", cancelled, 20), 0);
    EXPECT_TRUE(listsEnabled);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(Exists(Path("out.mp3")));
}

TEST_F(Mp3ExportTest, CancelStopsTheEncodingBeforeTheCallReturns) {
    WriteWave(Path("long.wav"), Sine(44100, 2, 44100 * 120, 440.0, 0.5));
    WriteBytes(Path("out.mp3"), "the user's earlier file");
    ASSERT_EQ(PrepareMp3Conversion(Path("long.wav"), Path("out.mp3")), 0);
    convtest::WhileModal run(Form(), [this] {
        Form()->StartButton->Click();
        Sleep(200);
        Form()->CancelBtn->Click();
    });
    int cancelled = 0;
    EXPECT_NE(RunMp3Conversion("SaveAs", cancelled, 0), 0);
    EXPECT_EQ(cancelled, 1);
    // The worker has ended: the stop was told, and nothing is left half written.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Warning: User has aborted the process.");
    EXPECT_EQ(ReadBytes(Path("out.mp3")), "the user's earlier file");
    EXPECT_TRUE(LeftOvers(dir_.Path()).empty());
}

TEST_F(Mp3ExportTest, ANarrowSourceListsOnlyTheRatesLameAccepts) {
    WriteWave(Path("in.wav"), Sine(22050, 2, 22050, 1000.0, 0.5));
    ASSERT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), 0);
    const std::vector<std::string> rates = ItemsOf(Form()->BitRateComboBox);
    ASSERT_FALSE(rates.empty());
    EXPECT_EQ(rates.back(), "160");
}

// The system codec as a machine that has one would offer it: every rate up to a limit.
struct FakeSystemCodec {
    static int limit;
    static int converts;
    static uint16_t WINAPI Valid(const char*) { return 0; }
    static uint16_t WINAPI Supported(const char*, uint32_t bps, uint8_t* ok) {
        *ok = static_cast<int>(bps) <= limit * 1000 ? 1 : 0;
        return 0;
    }
    static uint16_t WINAPI Convert(const char*, const char* target, uint32_t bps) {
        if (++converts == 1) return 406;  // the codec changes its mind once
        HANDLE f = CreateFileA(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(f, "frames", 6, &n, nullptr);
        CloseHandle(f);
        return 0;
    }
    static uint16_t WINAPI Status() { return 50; }
    static void WINAPI Stop() {}
    static TKelsprinLibrary Table(int top) {
        limit = top;
        converts = 0;
        TKelsprinLibrary t;
        t.IsValidMP3CodecFound = Valid;
        t.IsBitrateSupported = Supported;
        t.ConvertWaveFileToMp3 = Convert;
        t.GetStatusWavToMP3 = Status;
        t.StopConversionWavToMP3 = Stop;
        return t;
    }
};
int FakeSystemCodec::limit = 0;
int FakeSystemCodec::converts = 0;

TEST_F(Mp3ExportTest, ALowOnlyEncoderGrowsTheWindowWithTheQualityWarning) {
    WriteWave(Path("in.wav"), Sine(44100, 2, 4410, 1000.0, 0.5));
    TCodecLibraryOverride<TKelsprinLibrary> codec(KelsprinLibrary(), FakeSystemCodec::Table(56));
    TCodecLibraryOverride<TPavrinthLibrary> noLame(PavrinthLibrary(), TPavrinthLibrary());
    ASSERT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), 0);
    EXPECT_EQ(ItemsOf(Form()->CodecNamesComboBox), (std::vector<std::string>{"Windows ACM Default"}));
    EXPECT_EQ(ItemsOf(Form()->BitRateComboBox).back(), "56");
    EXPECT_EQ(Form()->Height(), 235);
    EXPECT_EQ(Form()->StartButton->Top(), 165);
    EXPECT_TRUE(Form()->Label3->Visible());
    EXPECT_TRUE(Form()->Label5->Visible());

    // A refusal from the running codec keeps the window for another Start.
    int step = 0;
    vcl::TTimer driver;
    driver.SetInterval(20);
    driver.OnTimer = [&](vcl::TObject*) {
        if (!Form()->Modal()) return;
        if (step == 0) {
            ++step;
            Form()->StartButton->Click();
        } else if (step == 1 && boxes.Boxes().size() == 1 && Form()->StartButton->Enabled()) {
            ++step;
            Form()->StartButton->Click();
        }
    };
    driver.SetEnabled(true);
    int cancelled = 0;
    EXPECT_EQ(RunMp3Conversion("SaveAs", cancelled, 0), 0);
    driver.SetEnabled(false);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, LoadResourceString(TStringId(233)));
    EXPECT_EQ(FakeSystemCodec::converts, 2);
    EXPECT_EQ(ReadBytes(Path("out.mp3")), "frames");
}

TEST_F(Mp3ExportTest, TheNewestSystemsAreOfferedLameBesideTheSystemCodec) {
    WriteWave(Path("in.wav"), Sine(44100, 2, 4410, 1000.0, 0.5));
    TCodecLibraryOverride<TKelsprinLibrary> codec(KelsprinLibrary(), FakeSystemCodec::Table(320));
    const int saved = WindowsVersionClass;
    WindowsVersionClass = 7;
    ASSERT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), 0);
    WindowsVersionClass = saved;
    EXPECT_EQ(ItemsOf(Form()->CodecNamesComboBox), (std::vector<std::string>{"Lame Encoder", "Windows ACM Default"}));
    EXPECT_EQ(SelectedOf(Form()->CodecNamesComboBox), "Lame Encoder");
    Select(Form()->CodecNamesComboBox, "Windows ACM Default");
    EXPECT_EQ(ItemsOf(Form()->BitRateComboBox).size(), 16u) << "the system codec's own list";
    EXPECT_EQ(Form()->Height(), 160);
}

TEST_F(Mp3ExportTest, AStoredEncoderNoLongerListedStillGivesItsRate) {
    WriteWave(Path("in.wav"), Sine(44100, 2, 4410, 1000.0, 0.5));
    settings.SetString("MP3 Export Codec", "Gone Encoder");
    settings.SetDword("MP3 Export BitRate", 96);
    ASSERT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), 0);
    EXPECT_EQ(SelectedOf(Form()->CodecNamesComboBox), "Lame Encoder");
    EXPECT_EQ(SelectedOf(Form()->BitRateComboBox), "96");
}

TEST_F(Mp3ExportTest, WithoutAnyEncoderTheComponentIsOffered) {
    WriteWave(Path("in.wav"), Sine(44100, 2, 4410, 1000.0, 0.5));
    TCodecLibraryOverride<TPavrinthLibrary> noLame(PavrinthLibrary(), TPavrinthLibrary());
    EXPECT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), kMp3PrepareNoEncoder);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, LoadResourceString(TStringId(229)));
    EXPECT_EQ(boxes.Boxes()[0].flags & MB_YESNO, unsigned(MB_YESNO));
    int cancelled = 7;
    EXPECT_NE(RunMp3Conversion("SaveAs", cancelled, 128), 0) << "nothing was prepared";
    EXPECT_EQ(PrepareMp3Conversion(Path("missing.wav"), Path("out.mp3")), -1);
}

TEST_F(Mp3ExportTest, AnUpgradedCopyHasTheRateAndWidthTheCodecTakes) {
    const struct {
        uint32_t rate;
        uint16_t bits, channels;
        uint32_t outRate;
    } rows[] = {{96000, 16, 2, 48000}, {8000, 8, 1, 11025}, {22050, 8, 2, 22050}};
    for (const auto& row : rows) {
        const Pcm sine = Sine(row.rate, row.channels, row.rate, 500.0, 0.5);
        WriteWave(Path("in.wav"), sine, row.bits);
        ASSERT_TRUE(UpgradeWaveForMp3(Path("in.wav"), Path("up.wav")));
        Pcm out;
        ASSERT_TRUE(ReadWave(Path("up.wav"), &out));
        EXPECT_EQ(out.rate, row.outRate);
        EXPECT_EQ(out.bits, 16);
        EXPECT_EQ(out.channels, row.channels);
        EXPECT_NEAR(out.frames(), row.outRate, 1.0);
        EXPECT_NEAR(Frequency(out, 0, 100), 500.0, 3.0);
    }
    EXPECT_FALSE(UpgradeWaveForMp3(Path("missing.wav"), Path("up2.wav")));
}

// The copy holds a window of fixed size of its source: every read fits the window, the source is read
// once from its start to its end, and sources longer than the window come out as the whole source would,
// sample for sample (linear interpolation between the two frames around each one). A copy that read the
// whole source at once, or read it again and again, fails here.
TEST_F(Mp3ExportTest, AnUpgradedCopyOfASourceLongerThanItsReadWindowIsWhole) {
    const struct {
        uint32_t rate;
        uint16_t channels, bits;
        uint32_t frames, windowBytes;
    } rows[] = {
        {96000, 2, 16, 96000 * 3, 1 << 20},  // the program's own window, over three of them
        {192000, 1, 16, 192000, 65536},
        {96000, 2, 16, 9600, 1000},  // a window that is no whole number of frames
        {8000, 1, 8, 4000, 1},       // smaller than the two frames it must hold: it holds two
        {8000, 2, 16, 4000, 8},      // exactly two frames, upsampled
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.rate << " Hz, window " << row.windowBytes);
        const Pcm sine = Sine(row.rate, row.channels, row.frames, 441.0, 0.9);
        WriteWave(Path("in.wav"), sine, row.bits);
        const uint32_t frameBytes = row.channels * row.bits / 8;
        const uint64_t bound = std::max<uint64_t>(row.windowBytes / frameBytes, 2) * frameBytes;
        uint64_t largest = 0, total = 0, next = 0;
        bool inOrder = true;
        TMp3UpgradeRun run;
        run.windowBytes = row.windowBytes;
        run.read = [&](WAVE_FILE_RECORD& file, uint64_t offset, uint32_t bytes, void* into) {
            largest = std::max<uint64_t>(largest, bytes);
            total += bytes;
            inOrder = inOrder && offset == next;
            next = offset + bytes;
            uint32_t got = 0;
            return bytes <= bound && ReadWaveData(file, offset, bytes, got, into) == kWaveReadOk && got == bytes;
        };
        ASSERT_EQ(UpgradeWaveForMp3(Path("in.wav"), Path("up.wav"), run), TMp3UpgradeResult::Made);
        EXPECT_LE(largest, bound);
        EXPECT_EQ(total, uint64_t(row.frames) * frameBytes) << "every byte read once";
        EXPECT_TRUE(inOrder);
        Pcm out;
        ASSERT_TRUE(ReadWave(Path("up.wav"), &out));
        const uint32_t outRate = std::max<uint32_t>(11025, std::min<uint32_t>(48000, row.rate));
        const uint64_t frames = uint64_t(sine.frames()) * outRate / row.rate;
        ASSERT_EQ(out.frames(), frames);
        int worst = 0;
        for (uint64_t i = 0; i < frames; ++i) {
            const uint64_t at = i * row.rate / outRate;
            const double t = double(i * row.rate % outRate) / outRate;
            const uint64_t next = std::min<uint64_t>(at + 1, sine.frames() - 1);
            for (uint16_t c = 0; c < row.channels; ++c) {
                const double a = sine.samples[at * row.channels + c], b = sine.samples[next * row.channels + c];
                // 8-bit sources keep their top byte only.
                const double want = row.bits == 8 ? std::floor(a / 256) * 256 * (1 - t) + std::floor(b / 256) * 256 * t
                                                  : a * (1 - t) + b * t;
                worst = std::max(worst, int(std::abs(out.samples[i * row.channels + c] - want) + 0.5));
            }
        }
        EXPECT_LE(worst, 1);
    }
}

// The program's progress window as the preparation uses it: polled until its work ends, or, when asked,
// cancelled at the first poll (the real window closes at once on Cancel, while the work still stops).
struct ProgressHost {
    static std::string caption, tempFolder;
    static std::vector<int32_t> percents;
    static bool cancel;
    static void Reset(bool cancelAtOnce) {
        caption.clear();
        percents.clear();
        cancel = cancelAtOnce;
    }
    static void Run(const std::string& text, const std::function<int32_t(bool, int32_t*)>& poll) {
        caption = text;
        for (;;) {
            int32_t state = 0;
            percents.push_back(poll(false, &state));
            if (state != 1) return;
            if (cancel) {
                poll(true, nullptr);
                return;
            }
            Sleep(2);
        }
    }
};
std::string ProgressHost::caption, ProgressHost::tempFolder;
std::vector<int32_t> ProgressHost::percents;
bool ProgressHost::cancel = false;

// For a test's scope: the system's MP3 codec file, so that a source out of the encoders' range is copied
// first, and the program's progress window and temp folder as the preparation sees them.
struct UpgradeHost {
    UpgradeHost() {
        ProgressHost::tempFolder = temp.Path();
        ConversionHost.TempFilesPath = [] { return ProgressHost::tempFolder; };
        ConversionHost.RunProgress = ProgressHost::Run;
    }
    ~UpgradeHost() { ConversionHost = TConversionHost(); }
    testsupport::Mp3AcmCodecStandIn codecFile;
    testsupport::TempFolder temp;
};

// A source the encoders do not take is copied on a worker under the program's progress window, whose
// percent grows to 100, and the dialog offers the copy's rates. A cancel there ends the preparation with
// the abort message and leaves nothing: no copy in the temp folder, the source as it was, no target.
TEST_F(Mp3ExportTest, AnUpgradeRunsUnderTheProgressWindowAndACancelLeavesNothing) {
    UpgradeHost host;
    ASSERT_TRUE(host.codecFile.Present());
    const testsupport::TempFolder& temp = host.temp;
    WriteWave(Path("hi.wav"), Sine(96000, 2, 96000 * 30, 440.0, 0.5));
    const std::string source = ReadBytes(Path("hi.wav"));
    const std::string warning =
        "Warning: In order to encode the selected file to MP3, the source format will first be upgraded to 48000 Khz, 16 "
        "bits, Stereo.";

    ProgressHost::Reset(false);
    ASSERT_EQ(PrepareMp3Conversion(Path("hi.wav"), Path("out.mp3")), 0);
    EXPECT_EQ(ProgressHost::caption, "Changing Format...");
    EXPECT_TRUE(std::is_sorted(ProgressHost::percents.begin(), ProgressHost::percents.end()));
    EXPECT_EQ(ProgressHost::percents.back(), 100);
    EXPECT_EQ(ItemsOf(Form()->BitRateComboBox).back(), "320") << "the rates of the 48 kHz copy";
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, warning);
    EXPECT_EQ(testsupport::FilesIn(temp.Path()).size(), 1u) << "the copy the encoder is to read";
    convtest::WhileModal close(Form(), [this] { Form()->CancelBtn->Click(); });
    int cancelled = 0;
    RunMp3Conversion("SaveAs", cancelled, 0);
    EXPECT_EQ(testsupport::FilesIn(temp.Path()), std::vector<std::string>()) << "the copy goes with the export";

    boxes.Clear();
    ProgressHost::Reset(true);
    EXPECT_EQ(PrepareMp3Conversion(Path("hi.wav"), Path("out.mp3")), kMp3PrepareCancelled) << "a cancel, not a failure";
    EXPECT_EQ(ProgressHost::caption, "Changing Format...");
    EXPECT_EQ(ProgressHost::percents.size(), 1u);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, warning);
    EXPECT_EQ(boxes.Boxes()[1].text, "Warning: User has aborted the process.");
    EXPECT_EQ(testsupport::FilesIn(temp.Path()), std::vector<std::string>());
    EXPECT_TRUE(ReadBytes(Path("hi.wav")) == source);
    EXPECT_FALSE(Exists(Path("out.mp3")));
    EXPECT_NE(RunMp3Conversion("SaveAs", cancelled, 0), 0) << "nothing was prepared";
}

// The copy's worker reports its percent and stops between blocks when a cancel is asked, leaving no target.
TEST_F(Mp3ExportTest, AnUpgradeTakesACancelBetweenBlocks) {
    WriteWave(Path("hi.wav"), Sine(96000, 1, 96000, 440.0, 0.5));
    TProgressTask task;
    task.State = tsRunning;
    TMp3UpgradeRun run;
    run.windowBytes = 4096;
    run.task = &task;
    int reads = 0;
    run.read = [&](WAVE_FILE_RECORD& file, uint64_t offset, uint32_t bytes, void* into) {
        if (++reads == 5) task.State = tsCancelRequested;
        uint32_t got = 0;
        return ReadWaveData(file, offset, bytes, got, into) == kWaveReadOk && got == bytes;
    };
    EXPECT_EQ(UpgradeWaveForMp3(Path("hi.wav"), Path("up.wav"), run), TMp3UpgradeResult::Cancelled);
    EXPECT_LE(reads, 7) << "stopped at the next block";
    EXPECT_GT(task.Progress, 0);
    EXPECT_LT(task.Progress, 100);
    EXPECT_FALSE(Exists(Path("up.wav")));

    task.State = tsRunning;
    run.read = nullptr;
    EXPECT_EQ(UpgradeWaveForMp3(Path("hi.wav"), Path("up.wav"), run), TMp3UpgradeResult::Made);
    EXPECT_EQ(task.Progress, 100);
}

// A copy whose worker cannot be started says so once (the system is low on resources), not a second time
// that the format could not be converted; the encoders are then asked about the source as it is.
TEST_F(Mp3ExportTest, AnUpgradeWorkerThatCannotStartIsToldOnce) {
    UpgradeHost host;
    ASSERT_TRUE(host.codecFile.Present());
    struct TRefuseWorker {
        decltype(Mp3UpgradeThreadStarter) starter = Mp3UpgradeThreadStarter;
        TRefuseWorker() { Mp3UpgradeThreadStarter = [](LPTHREAD_START_ROUTINE, LPVOID) -> HANDLE { return nullptr; }; }
        ~TRefuseWorker() { Mp3UpgradeThreadStarter = starter; }
    } refuse;
    WriteWave(Path("hi.wav"), Sine(96000, 2, 9600, 440.0, 0.5));
    ProgressHost::Reset(false);
    PrepareMp3Conversion(Path("hi.wav"), Path("out.mp3"));
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("Warning: In order to encode the selected file to MP3", 0), 0u);
    EXPECT_EQ(boxes.Boxes()[1].text, LoadResourceString(TStringId(235)));
    EXPECT_TRUE(ProgressHost::caption.empty()) << "no progress window without a worker";
    EXPECT_EQ(testsupport::FilesIn(host.temp.Path()), std::vector<std::string>());
}

// Start replaces a target marked only read-only (with or without archive), as the user chose to; a target
// with other marks as well stays as it was, and the message names it and says why.
TEST_F(Mp3ExportTest, StartReplacesAReadOnlyTargetAndNamesOneWithOtherMarks) {
    WriteWave(Path("in.wav"), Sine(44100, 2, 11025, 1000.0, 0.5));
    const struct {
        DWORD attributes;
        const char* refusal;  // the marks named, or null when the target is replaced
    } rows[] = {
        {FILE_ATTRIBUTE_READONLY, nullptr},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, nullptr},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, "read-only, hidden"},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, "read-only, system"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attributes);
        const std::string target = Path("locked.mp3");
        WriteBytes(target, "an earlier mp3");
        ASSERT_TRUE(SetFileAttributesA(target.c_str(), row.attributes));
        ASSERT_EQ(GetFileAttributesA(target.c_str()) & ~FILE_ATTRIBUTE_ARCHIVE, row.attributes & ~FILE_ATTRIBUTE_ARCHIVE);
        boxes.Clear();
        ASSERT_EQ(PrepareMp3Conversion(Path("in.wav"), target), 0);
        convtest::WhileModal start(Form(), [this] {
            Select(Form()->BitRateComboBox, "128");
            Form()->StartButton->Click();
        });
        int cancelled = 7;
        const int result = RunMp3Conversion("SaveAs", cancelled, 0);
        EXPECT_EQ(cancelled, 0);
        if (!row.refusal) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_EQ(Mp3FileBitRate(target), 128) << "the new MP3 took its place";
            EXPECT_EQ(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
        } else {
            EXPECT_NE(result, 0);
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, "Error : The file " + target + " cannot be replaced: it is marked " +
                                                 row.refusal + ". Please clear its marks or choose another name, and try again.");
            EXPECT_EQ(boxes.Boxes()[0].flags & MB_ICONERROR, unsigned(MB_ICONERROR));
            EXPECT_EQ(ReadBytes(target), "an earlier mp3");
            EXPECT_EQ(GetFileAttributesA(target.c_str()) & ~FILE_ATTRIBUTE_ARCHIVE, row.attributes & ~FILE_ATTRIBUTE_ARCHIVE);
        }
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(target.c_str());
        EXPECT_TRUE(LeftOvers(dir_.Path()).empty());
    }
}

// A source that the encoder finds not to be PCM when it starts is named in the message, not "%s".
TEST_F(Mp3ExportTest, TheFormatMessageNamesTheSource) {
    WriteWave(Path("song.wav"), Sine(44100, 2, 4410, 1000.0, 0.5));
    ASSERT_EQ(PrepareMp3Conversion(Path("song.wav"), Path("out.mp3")), 0);
    WriteBytes(Path("song.wav"), testsupport::WaveBytes(44100, 4, 2, 1000, 2));
    convtest::WhileModal start(Form(), [this] { Form()->StartButton->Click(); });
    int cancelled = 0;
    EXPECT_NE(RunMp3Conversion("SaveAs", cancelled, 0), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "File Format not Supported by song.wav.");

    // An editor document's working copy is named by the document's own file.
    boxes.Clear();
    WriteWave(Path("song.wav"), Sine(44100, 2, 4410, 1000.0, 0.5));
    ASSERT_EQ(PrepareMp3Conversion(Path("song.wav"), Path("out.mp3"), "C:\\Music\\my song.mp3"), 0);
    WriteBytes(Path("song.wav"), testsupport::WaveBytes(44100, 4, 2, 1000, 2));
    convtest::WhileModal again(Form(), [this] { Form()->StartButton->Click(); });
    EXPECT_NE(RunMp3Conversion("SaveAs", cancelled, 0), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "File Format not Supported by my song.mp3.");
}

// The quality warning shows its picture beside its texts; "Click Here" is blue and underlined while the
// mouse is on it, and black without underline once the mouse is on the form or the other labels.
TEST_F(Mp3ExportTest, TheWarningAreaHasItsPictureAndClickHereLooksLikeALinkUnderTheMouse) {
    WriteWave(Path("in.wav"), Sine(44100, 2, 4410, 1000.0, 0.5));
    TCodecLibraryOverride<TKelsprinLibrary> codec(KelsprinLibrary(), FakeSystemCodec::Table(56));
    TCodecLibraryOverride<TPavrinthLibrary> noLame(PavrinthLibrary(), TPavrinthLibrary());
    ASSERT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), 0);
    vcl::TImage* image = Form()->WarningImage;
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->Visible());
    EXPECT_FALSE(image->Picture().Empty());
    for (vcl::TLabel* label : {Form()->Label3, Form()->Label5, Form()->Label6}) {
        EXPECT_TRUE(label->Visible()) << label->Name;
        EXPECT_GE(label->Left(), image->Left() + image->Width()) << label->Name << " beside the picture";
        EXPECT_LE(label->Left() + label->Width(), Form()->ClientWidth()) << label->Name;
        EXPECT_LE(label->Top() + label->Height(), Form()->StartButton->Top()) << label->Name << " above the buttons";
    }
    EXPECT_LT(image->Top() + image->Height(), Form()->StartButton->Top());

    Form()->Show();
    testsupport::PumpPending();
    {
        testsupport::TWindowLook look(*Form());
        EXPECT_TRUE(look.Problems().empty()) << look.Report();
    }
    auto moveOnto = [this](vcl::TControl* control) {
        const int x = control == Form() ? 4 : control->Left() + 3, y = control == Form() ? 4 : control->Top() + 3;
        SendMessageA(Form()->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    };
    auto hot = [this] {
        const vcl::TFont* font = Form()->Label5->Font();
        if (font->Color() == vcl::clBlue && font->Style() == vcl::fsUnderline) return 1;
        if (font->Color() == vcl::clBlack && font->Style() == 0) return 0;
        return -1;
    };
    EXPECT_EQ(hot(), 0) << "plain at first";
    const struct {
        vcl::TControl* onto;
        int hot;
    } moves[] = {{Form()->Label5, 1}, {Form(), 0}, {Form()->Label5, 1}, {Form()->Label3, 0}, {Form()->Label5, 1},
                 {Form()->Label6, 0}, {Form()->Label5, 1}, {Form()->WarningImage, 0}};
    for (const auto& move : moves) {
        moveOnto(move.onto);
        EXPECT_EQ(hot(), move.hot) << move.onto->Name;
    }
    Form()->Hide();

    // The compact layout has no warning area.
    TCodecLibraryOverride<TKelsprinLibrary> wide(KelsprinLibrary(), FakeSystemCodec::Table(320));
    ASSERT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), 0);
    EXPECT_FALSE(Form()->WarningImage->Visible());
    EXPECT_FALSE(Form()->Label5->Visible());
}

// The sizes and source positions of the copy in 64 bits: a 32-bit product would wrap on the 32-bit
// product for sources near 4 GiB, and a copy that outgrows a WAVE file must be refused, not cut.
TEST(Mp3UpgradeArithmetic, SizesAndPositionsHoldBeyond32Bits) {
    const struct {
        uint64_t sourceBytes;
        uint32_t rate;
        uint16_t bits, channels;
        uint64_t frames, dataBytes;
        bool fits;
    } sizes[] = {
        {0xFFFFFFFFull, 96000, 16, 2, 536870911, 2147483644, true},
        {0xFFFFFFFFull, 8000, 8, 1, 5919001803ull, 11838003606ull, false},
        {0xFFFFFFFFull, 44100, 8, 2, 2147483647, 8589934588ull, false},
        {4294967256ull, 44100, 16, 1, 2147483628, 4294967256ull, true},  // the largest data a WAVE file holds
        {4294967258ull, 44100, 16, 1, 2147483629, 4294967258ull, false},
        {3, 22050, 16, 2, 0, 0, true},
    };
    for (const auto& row : sizes) {
        SCOPED_TRACE(row.sourceBytes);
        SCOPED_TRACE(row.rate);
        WAVEFORMATEX f{};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nSamplesPerSec = row.rate;
        f.wBitsPerSample = row.bits;
        f.nChannels = row.channels;
        const TMp3UpgradeSize size = Mp3UpgradeSize(row.sourceBytes, f);
        EXPECT_EQ(size.frames, row.frames);
        EXPECT_EQ(size.dataBytes, row.dataBytes);
        EXPECT_EQ(size.fits, row.fits);
    }
    const struct {
        uint64_t frame;
        uint32_t sourceRate, rate;
        uint64_t sourceFrame;
        double fraction;
    } positions[] = {
        {5000000000ull, 96000, 48000, 10000000000ull, 0.0},
        {4294967296ull, 8000, 11025, 3116529557ull, 2075.0 / 11025},
        {(1ull << 40) + 1, 44100, 44100, (1ull << 40) + 1, 0.0},
        {1, 1000000, 48000, 20, 40000.0 / 48000},
    };
    for (const auto& row : positions) {
        SCOPED_TRACE(row.frame);
        const TMp3UpgradePosition p = Mp3UpgradeSourcePosition(row.frame, row.sourceRate, row.rate);
        EXPECT_EQ(p.frame, row.sourceFrame);
        EXPECT_DOUBLE_EQ(p.fraction, row.fraction);
    }
}

// The probe looks for the encoder again while it is missing: one the user installs (by dropping
// lame_enc.dll on the editor) is used at once, not after a restart.
TEST_F(Mp3ExportTest, AnEncoderInstalledAfterTheFirstProbeIsFoundByTheNext) {
    WriteWave(Path("cd.wav"), Sine(44100, 2, 4410, 440.0, 0.5));
    const std::string installed = Path("lame_enc.dll");
    LameEncoderLibraryPath = installed;
    uint8_t accepted = 7;
    CheckMp3EncoderSettings(Path("cd.wav"), 128, accepted);
    EXPECT_EQ(accepted, 0) << "no encoder yet";
    ASSERT_TRUE(CopyFileA((testsupport::BinFolder() + "lame_enc.dll").c_str(), installed.c_str(), FALSE));
    CheckMp3EncoderSettings(Path("cd.wav"), 128, accepted);
    EXPECT_EQ(accepted, 1) << "the encoder installed meanwhile";
    LameEncoderLibraryPath.clear();
    CheckMp3EncoderSettings(Path("cd.wav"), 128, accepted);
    EXPECT_EQ(accepted, 1);
}

}  // namespace

namespace {

// The system-codec encoder on a system whose MP3 codec only decodes (Wine's): it says so, refuses
// every rate, and leaves an existing target as it was.
TEST_F(Mp3ExportTest, TheSystemCodecEncoderTellsHonestlyThatThereIsNone) {
    const TKelsprinLibrary& kelsprin = KelsprinLibrary();
    ASSERT_NE(kelsprin.IsValidMP3CodecFound, nullptr) << "Kelsprin.dll is built beside the test";
    WriteWave(Path("in.wav"), Sine(44100, 2, 4410, 1000.0, 0.5));
    const uint16_t found = kelsprin.IsValidMP3CodecFound(Path("in.wav").c_str());
    EXPECT_TRUE(found == 436 || found == 438) << found;
    uint8_t supported = 7;
    EXPECT_NE(kelsprin.IsBitrateSupported(Path("in.wav").c_str(), 128000, &supported), 0);
    EXPECT_EQ(supported, 0);
    WriteBytes(Path("out.mp3"), "earlier");
    EXPECT_EQ(kelsprin.ConvertWaveFileToMp3(Path("in.wav").c_str(), Path("out.mp3").c_str(), 128000), 406);
    EXPECT_EQ(ReadBytes(Path("out.mp3")), "earlier");
    EXPECT_EQ(kelsprin.ConvertWaveFileToMp3(Path("missing.wav").c_str(), Path("out.mp3").c_str(), 128000), 500);
    WriteBytes(Path("adpcm.wav"), testsupport::WaveBytes(22050, 4, 1, 1000, 2));
    EXPECT_EQ(kelsprin.ConvertWaveFileToMp3(Path("adpcm.wav").c_str(), Path("out.mp3").c_str(), 128000), 501);
    EXPECT_EQ(kelsprin.GetStatusWavToMP3(), 0);
    kelsprin.StopConversionWavToMP3();  // nothing runs: nothing happens
    EXPECT_TRUE(LeftOvers(dir_.Path()).empty());
}

}  // namespace
