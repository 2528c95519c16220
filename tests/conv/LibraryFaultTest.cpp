// A codec library that faults: the MP3 export and the MP3 decoding tell the fault with its message and
// go on, leave the user's files as they were, and take the library for missing from then on.
// FaultyCodecs.dll of the bin folder plays the libraries and faults in the entry a case names.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "CodecTest.h"
#include "ConvTest.h"
#include "MessageBoxAnswers.h"
#include "TestSupport.h"
#include "conversion/CodecLibraries.h"
#include "conversion/Mp3ToWave.h"
#include "conversion/WavToMP3Unit.h"
#include "services/ErrorMessages.h"

using namespace codectest;

namespace {

constexpr const char* kSettings = "Software\\Arvane Audio\\Kestrune\\Settings";

#define FAULT_TEST_BIND(ret, name, params) table.name = Bind<decltype(table.name)>(module, #name);
template <typename T>
T TableFrom(HMODULE module);
template <>
TKelsprinLibrary TableFrom(HMODULE module) {
    TKelsprinLibrary table;
    KELSPRIN_EXPORTS(FAULT_TEST_BIND)
    return table;
}
template <>
TNestovarLibrary TableFrom(HMODULE module) {
    TNestovarLibrary table;
    NESTOVAR_EXPORTS(FAULT_TEST_BIND)
    return table;
}
template <>
TPavrinthLibrary TableFrom(HMODULE module) {
    TPavrinthLibrary table;
    PAVRINTH_EXPORTS(FAULT_TEST_BIND)
    return table;
}
#undef FAULT_TEST_BIND

// The entry of FaultyCodecs.dll that writes through a null pointer while the object lives.
class FaultAt {
public:
    explicit FaultAt(const char* entry) { SetEnvironmentVariableA("FAULTY_CODECS_FAULT", entry); }
    ~FaultAt() { SetEnvironmentVariableA("FAULTY_CODECS_FAULT", nullptr); }
};

std::vector<std::string> ItemsOf(vcl::TComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->Items().Count(); ++i) items.push_back(box->Items().Strings(i));
    return items;
}

class LibraryFaultTest : public FolderTest {
protected:
    void SetUp() override {
        faulty = LoadFromBin("FaultyCodecs.dll");
        ASSERT_TRUE(faulty) << "FaultyCodecs.dll is built beside the test";
        WaveToMP3ConversionForm = new TWaveToMP3ConversionForm(vcl::Application);
        mp3towaveForm = new Tmp3towaveForm(vcl::Application);
        settings.DeleteValue("MP3 Export Codec");
        settings.DeleteValue("MP3 Export BitRate");
    }
    void TearDown() override {
        delete WaveToMP3ConversionForm;
        WaveToMP3ConversionForm = nullptr;
        delete mp3towaveForm;
        mp3towaveForm = nullptr;
    }
    TWaveToMP3ConversionForm* Form() { return WaveToMP3ConversionForm; }

    // Prepares the export of a short tone over an earlier target and presses Start: the run's result.
    int ExportWithStart(int& cancelled) {
        WriteWave(Path("in.wav"), Sine(44100, 2, 44100, 1000.0, 0.5));
        WriteBytes(Path("out.mp3"), "the user's earlier file");
        if (PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")) != 0) return -1;
        convtest::WhileModal start(Form(), [this] { Form()->StartButton->Click(); });
        return RunMp3Conversion("SaveAs", cancelled, 0);
    }
    // The texts of the boxes shown.
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.Boxes()) texts.push_back(box.text);
        return texts;
    }
    static std::vector<std::string> Texts(std::initializer_list<int> ids) {
        std::vector<std::string> texts;
        for (int id : ids) texts.push_back(LoadResourceString(TStringId(id)));
        return texts;
    }
    // Nothing but the earlier target is left in the folder (the source aside).
    void ExpectTargetAsItWas() {
        EXPECT_EQ(ReadBytes(Path("out.mp3")), "the user's earlier file");
        EXPECT_EQ(testsupport::FilesIn(dir_.Path()), (std::vector<std::string>{"in.wav", "out.mp3"}));
    }

    HMODULE faulty = nullptr;
    testsupport::MessageBoxAnswers boxes{IDNO};
    testsupport::RegistryKeySnapshot settings{kSettings};
};

// lame_enc.dll faulting in its encode call, behind the real Pavrinth.dll (both copied into a folder of
// their own, as a user's dropped encoder would lie beside the program).
TEST_F(LibraryFaultTest, TheLameEncoderFaultingWhileItEncodesEndsTheExportWithItsMessage) {
    const testsupport::TempFolder folder;
    const std::string& program = folder.Path();
    const std::string bin = testsupport::BinFolder();
    ASSERT_TRUE(CopyFileA((bin + "Pavrinth.dll").c_str(), (program + "Pavrinth.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((bin + "FaultyCodecs.dll").c_str(), (program + "lame_enc.dll").c_str(), FALSE));
    HMODULE wrapper = LoadLibraryA((program + "Pavrinth.dll").c_str());
    ASSERT_TRUE(wrapper);
    ASSERT_NE(wrapper, GetModuleHandleA((bin + "Pavrinth.dll").c_str()));
    TCodecLibraryOverride<TPavrinthLibrary> lame(PavrinthLibrary(), TableFrom<TPavrinthLibrary>(wrapper));
    TCodecLibraryOverride<TKelsprinLibrary> noSystemCodec(KelsprinLibrary(), TKelsprinLibrary());
    {
        const FaultAt fault("beEncodeChunk");
        int cancelled = 7;
        EXPECT_NE(ExportWithStart(cancelled), 0);
        EXPECT_EQ(cancelled, 0);
        EXPECT_EQ(Shown(), Texts({360})) << "\"Could not complete the Conversion process\", once";
        EXPECT_FALSE(Form()->Visible());
    }
    ExpectTargetAsItWas();

    // The encoder counts as missing now: with no other, the component download is offered.
    EXPECT_EQ(PavrinthLibrary().LAMEConvertWaveMP3, nullptr);
    boxes.Clear();
    EXPECT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), kMp3PrepareNoEncoder);
    EXPECT_EQ(Shown(), Texts({229}));
}

TEST_F(LibraryFaultTest, TheSystemCodecFaultingEndsTheExportWithItsMessage) {
    const struct {
        const char* entry;
        int message;
        int cancelled;  // a failed status poll ends the run as Cancel does
    } rows[] = {
        {"ConvertWaveFileToMp3", 231, 0},
        {"GetStatusWavToMP3", 234, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        boxes.Clear();
        TCodecLibraryOverride<TKelsprinLibrary> codec(KelsprinLibrary(), TableFrom<TKelsprinLibrary>(faulty));
        TCodecLibraryOverride<TPavrinthLibrary> noLame(PavrinthLibrary(), TPavrinthLibrary());
        {
            const FaultAt fault(row.entry);
            int cancelled = 7;
            EXPECT_NE(ExportWithStart(cancelled), 0);
            EXPECT_EQ(ItemsOf(Form()->CodecNamesComboBox), (std::vector<std::string>{"Windows ACM Default"}));
            EXPECT_EQ(cancelled, row.cancelled);
            // The stand-in's conversion runs until it is stopped: the call returned, so it was.
            EXPECT_EQ(Shown(), Texts({row.message}));
            EXPECT_FALSE(Form()->Visible());
        }
        ExpectTargetAsItWas();
        EXPECT_EQ(KelsprinLibrary().ConvertWaveFileToMp3, nullptr) << "the codec counts as missing";
        boxes.Clear();
        EXPECT_EQ(PrepareMp3Conversion(Path("in.wav"), Path("out.mp3")), kMp3PrepareNoEncoder);
        EXPECT_EQ(Shown(), Texts({229}));
    }
}

TEST_F(LibraryFaultTest, TheDecoderFaultingEndsTheDecodingWithItsMessage) {
    const struct {
        const char* entry;
        int32_t result;
    } rows[] = {
        {"ConvertMP3FileIntoWaveUsingWMA", 241},
        {"GetStatus", 234},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        boxes.Clear();
        TCodecLibraryOverride<TNestovarLibrary> decoder(NestovarLibrary(), TableFrom<TNestovarLibrary>(faulty));
        {
            const FaultAt fault(row.entry);
            EXPECT_EQ(ConvertMp3ToWave(Path("in.mp3"), Path("out.wav"), "Decoding"), row.result);
            EXPECT_EQ(Shown(), Texts({row.result})) << "one message";
            EXPECT_FALSE(mp3towaveForm->Visible());
        }
        EXPECT_FALSE(Exists(Path("out.wav")));
        // The decoder counts as missing now.
        boxes.Clear();
        EXPECT_EQ(ConvertMp3ToWave(Path("in.mp3"), Path("out.wav"), "Decoding"), 404);
        EXPECT_EQ(Shown(), Texts({324}));
    }
}

// The probe of the LAME encoder refuses a rate when the encoder faults, and asks it nothing again.
TEST_F(LibraryFaultTest, TheLameProbeFaultingRefusesTheRate) {
    WriteWave(Path("cd.wav"), Sine(44100, 2, 4410, 440.0, 0.5));
    TCodecLibraryOverride<TPavrinthLibrary> lame(PavrinthLibrary(), PavrinthLibrary());
    LameEncoderLibraryPath = testsupport::BinFolder() + "FaultyCodecs.dll";
    uint8_t accepted = 7;
    CheckMp3EncoderSettings(Path("cd.wav"), 128, accepted);
    EXPECT_EQ(accepted, 1) << "the stand-in accepts while it does not fault";
    {
        const FaultAt fault("beInitStream");
        CheckMp3EncoderSettings(Path("cd.wav"), 128, accepted);
        EXPECT_EQ(accepted, 0);
    }
    CheckMp3EncoderSettings(Path("cd.wav"), 128, accepted);
    EXPECT_EQ(accepted, 0) << "a faulted encoder is not asked again";
    EXPECT_EQ(PavrinthLibrary().LAMEConvertWaveMP3, nullptr) << "nor used to encode";
    LameEncoderLibraryPath.clear();
}

}  // namespace
