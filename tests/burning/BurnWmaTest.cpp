// The WMA libraries around the burn window: still loaded and working once the window has closed, and
// a normalised WMA written back over the listed file.
#include "BurnRunFixture.h"

#include <cmath>

#include "conversion/WMAExportForBurn.h"

namespace {

using namespace burn_test;

// The burn's WMA export dialog for a test, gone with it.
struct WmaExportDialog {
    WmaExportDialog() { WMAExportFormForBurn = new TWMAExportFormForBurn(vcl::Application); }
    ~WmaExportDialog() {
        delete WMAExportFormForBurn;
        WMAExportFormForBurn = nullptr;
    }
};

// What the WMA export dialog showed: the name in its name field, and whether that field and
// "Browse..." took input.
struct ShownDialog {
    std::string name;
    bool nameEnabled = true, browseEnabled = true;
};

// Starts the export whenever the WMA export dialog is shown, as a user pressing its button.
std::function<bool()> ExportWhenShown(ShownDialog* shown = nullptr) {
    return [shown] {
        if (!WMAExportFormForBurn || !WMAExportFormForBurn->Modal()) return false;
        if (shown)
            *shown = {WMAExportFormForBurn->exportFileNameEdit->GetText(), WMAExportFormForBurn->exportFileNameEdit->Enabled(),
                      WMAExportFormForBurn->BrowseButton->Enabled()};
        WMAExportFormForBurn->ExportButtonClick(nullptr);
        return true;
    };
}

// The level of a WMA file's middle half as the program's decoder gives it, in dB of full scale.
double DecodedLevel(const std::string& wma) {
    testsupport::TempFolder folder;
    const std::string wave = folder.Path() + "decoded.wav";
    EXPECT_EQ(WmatoWaveForm->ConvertWmaToWave(wave, wma, "Decoding"), TStringId::None) << wma;
    codectest::Pcm pcm;
    EXPECT_TRUE(codectest::ReadWave(wave, &pcm)) << wma;
    if (pcm.frames() < 4) return -200.0;
    return codectest::LevelDb(pcm, 0, pcm.frames() / 4, pcm.frames() * 3 / 4);
}

const double kFourTimesDb = 20.0 * std::log10(4.0);

TEST_F(BurnRunTest, TheWmaLibrariesStayLoadedAndWorkAfterTheWindowCloses) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    testsupport::TempFolder music;
    const std::string wma = music.Path() + "song.wma";
    ASSERT_NO_FATAL_FAILURE(MakeWma(wma, codectest::Sine(44100, 2, 44100, 440.0, 0.1)));
    WmaExportDialog dialog;
    Open();
    ASSERT_TRUE(WmaEngineAvailable);
    ASSERT_NE(GetModuleHandleA("Gusperra.dll"), nullptr);
    ASSERT_NE(GetModuleHandleA("Gorrimel.dll"), nullptr);

    bool mainClosed = false;
    mainWindow.OnClose = [&](vcl::TObject*, vcl::TCloseAction& action) {
        mainClosed = true;
        action = vcl::caNone;
    };
    vcl::TCloseAction action = vcl::caHide;
    form->OnClose(form, action);
    ASSERT_TRUE(mainClosed) << "the close went all the way to the main window";

    // Nothing below may call into an unloaded library.
    ASSERT_NE(GetModuleHandleA("Gusperra.dll"), nullptr);
    ASSERT_NE(GetModuleHandleA("Gorrimel.dll"), nullptr);
    // Both still answer: the decoder reads the file, the encoder writes it back.
    TWmaFileInfo info{};
    std::strcpy(info.FilePath, wma.c_str());
    ASSERT_EQ(WmatoWaveForm->GetFileInfo(&info), 0);
    EXPECT_NEAR(info.DurationMs, 1000, 100);
    const double before = DecodedLevel(wma);
    const std::string louder = temp.Path() + "louder.wav";
    codectest::WriteWave(louder, codectest::Sine(44100, 2, 44100, 440.0, 0.4));
    WhileModal exportIt(ExportWhenShown());
    EXPECT_EQ(form->WriteBackWma(wma, louder), 0);
    EXPECT_NEAR(DecodedLevel(wma) - before, kFourTimesDb, 1.0);
}

TEST_F(BurnRunTest, AWmaWriteBackReplacesTheListedFileWithTheNormalisedAudio) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    testsupport::TempFolder music;
    const std::string wma = music.Path() + "quiet & slow.wma";
    ASSERT_NO_FATAL_FAILURE(MakeWma(wma, codectest::Sine(44100, 2, 44100 * 2, 440.0, 0.1)));
    const std::string wav = music.WriteFile("other.wav", CdWave(Quiet(BLOCK * 2, 3)));
    WmaExportDialog dialog;
    LateGainEngine engine;
    engine.Install();
    Open();
    const double before = DecodedLevel(wma);
    AddFileToBurnList(wma, false);
    AddFileToBurnList(wav, false);
    form->NormalizeAllBtn->SetDown(true);
    boxes.Clear();
    boxes.Queue(IDOK);   // the burn's success
    boxes.Queue(IDYES);  // write back
    ShownDialog shown;
    WhileModal exportIt(ExportWhenShown(&shown));
    Burn();
    EXPECT_TRUE(exportIt.Done()) << "the export was offered";
    // The dialog names the listed file, and its name cannot send the audio anywhere else.
    EXPECT_EQ(shown.name, wma);
    EXPECT_FALSE(shown.nameEnabled);
    EXPECT_FALSE(shown.browseEnabled);
    // What the engine decodes from the listed file now is four times as loud, as the burned track was.
    EXPECT_NEAR(DecodedLevel(wma) - before, kFourTimesDb, 1.0);
    EXPECT_TRUE(Same(DataOf(wav), Louder(Quiet(BLOCK * 2, 3)))) << "the entry after it was written back too";
    std::vector<std::string> left = FilesIn(music.Path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other.wav", "quiet & slow.wma"}));
    for (const std::string& name : FilesIn(temp.Path())) EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
}

// A WMA entry whose write-back fails (here the WMA encoder cannot be loaded, so the dialog's
// preparation fails and shows nothing) is named at the end with the others, and the entries after it
// still take their audio; only the user's Cancel in the dialog stops the write-back, without a word.
TEST_F(BurnRunTest, AFailedWmaWriteBackIsNamedAndOnlyTheUsersCancelStopsTheWriteBack) {
    machine = std::make_unique<Machine>(std::vector<SimRecorder>{{'F', "Sim CD-RW", "8"}});
    testsupport::TempFolder music;
    const std::string wma = music.Path() + "song.wma";
    ASSERT_NO_FATAL_FAILURE(MakeWma(wma, codectest::Sine(44100, 2, 44100, 440.0, 0.1)));
    const std::string wmaBytes = ReadAll(wma), quiet = Quiet(BLOCK * 2, 11);
    const std::string wav = music.WriteFile("after.wav", CdWave(quiet));
    LateGainEngine engine;
    engine.Install();
    Open();
    AddFileToBurnList(wma, false);
    AddFileToBurnList(wav, false);
    form->NormalizeAllBtn->SetDown(true);

    {
        WmaExportDialog dialog;
        boxes.Clear();
        boxes.Queue(IDOK);   // the burn's success
        boxes.Queue(IDYES);  // write back
        WhileModal cancel([] {
            if (!WMAExportFormForBurn || !WMAExportFormForBurn->Modal()) return false;
            WMAExportFormForBurn->CancelButton->Click();
            return true;
        });
        Burn();
        EXPECT_TRUE(cancel.Done());
        EXPECT_TRUE(Same(ReadAll(wav), CdWave(quiet))) << "the write-back stopped at the Cancel";
        ASSERT_FALSE(boxes.Boxes().empty());
        EXPECT_EQ(boxes.Boxes().back().text.rfind("Do you want to replace your original files", 0), 0u)
            << boxes.Boxes().back().text;
    }
    {
        const std::string program = GusperraLibraryPath;
        GusperraLibraryPath = temp.Path() + "no encoder\\Gusperra.dll";
        WmaExportDialog dialog;
        boxes.Clear();
        boxes.Queue(IDOK);
        boxes.Queue(IDYES);
        Burn();
        GusperraLibraryPath = program;
        EXPECT_TRUE(Same(DataOf(wav), Louder(quiet))) << "the entry after the failed one is written back";
        ASSERT_FALSE(boxes.Boxes().empty());
        EXPECT_EQ(boxes.Boxes().back().text, WriteBackFailureMessage({wma}));
    }
    EXPECT_EQ(ReadAll(wma), wmaBytes);
    std::vector<std::string> left = FilesIn(music.Path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"after.wav", "song.wma"}));
}

}  // namespace
