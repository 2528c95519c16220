// The batch export: its options dialog, remembered between showings, and whole runs over the open
// documents of a main window hosted in the test, through the real MP3 encoder.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CodecTest.h"
#include "ConvTest.h"
#include "DocsFixture.h"
#include "conversion/BatchProcessParamSelection.h"
#include "conversion/CodecLibraries.h"
#include "conversion/ConversionHost.h"
#include "conversion/Mp3ToWave.h"
#include "conversion/WMAExportForBurn.h"
#include "conversion/WavToMP3Unit.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/SongInfo.h"
#include "services/ErrorMessages.h"
#include "services/Util.h"

namespace {

// Drives the options dialog and whole batch exports through the main window's menu handler, then
// checks the documents, files and message boxes left behind. The export blocks while its modal
// dialogs are open, so the answers come from a timer or a WhileModal action armed before the call.
// The fixture puts the dialogs behind global pointers and hands out its temp folder through
// ConversionHost, from the variable declared here. A run opens files, waits for the workspace,
// clears the recorded boxes, arms the answers and starts the export.
std::string tempFilesPath;

class BatchTest : public docstest::DocsTest {
protected:
    // The base class goes first because tempDir and the main window come from it. The path is
    // copied to file scope so that a function without captures can return it.
    void SetUp() override {
        DocsTest::SetUp();
        tempFilesPath = tempDir.Path();
        ConversionHost.TempFilesPath = [] { return tempFilesPath; };
        BatchProcessParamSelectionForm = new TBatchProcessParamSelectionForm(vcl::Application);
        WaveToMP3ConversionForm = new TWaveToMP3ConversionForm(vcl::Application);
        mp3towaveForm = new Tmp3towaveForm(vcl::Application);
    }
    // The base class is torn down while the dialogs still exist; after that the dialogs are
    // deleted and their global pointers cleared, so the next test does not meet a dangling form.
    void TearDown() override {
        DocsTest::TearDown();
        delete BatchProcessParamSelectionForm;
        BatchProcessParamSelectionForm = nullptr;
        delete WaveToMP3ConversionForm;
        WaveToMP3ConversionForm = nullptr;
        delete mp3towaveForm;
        mp3towaveForm = nullptr;
        // A default-constructed host drops the functions a test has put in, such as OpenWebPage
        // and RunProgress, so they do not reach the next test.
        ConversionHost = TConversionHost();
    }
    TBatchProcessParamSelectionForm* Options() { return BatchProcessParamSelectionForm; }
    // Shows the dialog and returns its modal result. ShowModal does not return until the dialog
    // closes, so the action is armed first and has to close the dialog itself, by Button1 or
    // Button2. Done catches an action that did not run to its end.
    int ShowOptions(const std::function<void()>& action) {
        convtest::WhileModal act(Options(), action);
        const int result = Options()->ShowModal();
        EXPECT_TRUE(act.Done());
        return result;
    }
    // Answers the batch's dialogs as a user does: the options, then the first MP3 dialog at 64 kbit/s.
    void AnswerBatch(const std::string& folder, bool overwrite, bool editTags = false) {
        mp3Clicks = 0;
        driver.SetInterval(20);
        // The arguments are captured by value because the handler runs after AnswerBatch has
        // returned, from the message loops of the dialogs.
        driver.OnTimer = [this, folder, overwrite, editTags](vcl::TObject*) {
            if (Options()->Modal() && Options()->Visible()) {
                Options()->SaveLocationEditBox->SetText(folder);
                Options()->FormatSelectionComboBox->SetItemIndex(0);
                Options()->Overwrightcheckbox->SetChecked(overwrite);
                Options()->EditMp3TagInfoCheckBox->SetChecked(editTags);
                Options()->Button1->Click();
            } else if (WaveToMP3ConversionForm->Modal() && WaveToMP3ConversionForm->StartButton->Enabled() &&
                       mp3Clicks == 0) {
                // Counted before the click: a tick that arrives while Click is still running would
                // otherwise find the count at 0 and press again.
                ++mp3Clicks;
                vcl::TComboBox* rates = WaveToMP3ConversionForm->BitRateComboBox;
                // The rate is found by its text, so the test does not depend on its position in
                // the list.
                rates->SetItemIndex(rates->Items().IndexOf("64"));
                WaveToMP3ConversionForm->StartButton->Click();
            }
        };
        driver.SetEnabled(true);
    }
    // Tests disable it once the export returns, so it does not go on answering dialogs shown later
    // in the test.
    vcl::TTimer driver;
    int mp3Clicks = 0;
};

TEST_F(BatchTest, TheOptionsAreRememberedOnlyAfterNext) {
    testsupport::TempFolder chosen;
    // The starting values are the opposite of the expected ones, so an action that did not run
    // cannot pass the checks below.
    bool offered = false, tagsEnabledForWma = true, tagsKeptChecked = false;
    EXPECT_EQ(ShowOptions([&] {
                  offered = Options()->SaveLocationEditBox->GetText() == tempDir.Path();
                  EXPECT_EQ(Options()->Caption(), "Arvane Audio Kestrune Batch Processing");
                  EXPECT_EQ(Options()->FormatSelectionComboBox->ItemIndex(), 0);
                  Options()->EditMp3TagInfoCheckBox->SetChecked(true);
                  Options()->FormatSelectionComboBox->SetItemIndex(1);
                  // The handler is called directly, so the tag box has reacted to the WMA choice
                  // before its state is read; the test does not rely on SetItemIndex raising the
                  // event.
                  Options()->FormatSelectionComboBox->OnChange(Options()->FormatSelectionComboBox);
                  tagsEnabledForWma = Options()->EditMp3TagInfoCheckBox->Enabled();
                  tagsKeptChecked = Options()->EditMp3TagInfoCheckBox->Checked();
                  Options()->Overwrightcheckbox->SetChecked(true);
                  Options()->SaveLocationEditBox->SetText(chosen.Path());
                  Options()->Button1->Click();
              }),
              vcl::mrOk);
    EXPECT_TRUE(offered) << "the first showing offers the temp-files folder";
    EXPECT_FALSE(tagsEnabledForWma);
    EXPECT_TRUE(tagsKeptChecked);

    // Cancel keeps what Next remembered.
    EXPECT_EQ(ShowOptions([&] {
                  EXPECT_EQ(Options()->SaveLocationEditBox->GetText(), chosen.Path());
                  EXPECT_EQ(Options()->FormatSelectionComboBox->ItemIndex(), 1);
                  EXPECT_TRUE(Options()->Overwrightcheckbox->Checked());
                  EXPECT_FALSE(Options()->EditMp3TagInfoCheckBox->Enabled());
                  // These changes are made in order to be lost: the next showing expects format 1
                  // and the overwrite box still checked.
                  Options()->FormatSelectionComboBox->SetItemIndex(0);
                  Options()->Overwrightcheckbox->SetChecked(false);
                  Options()->Button2->Click();
              }),
              vcl::mrCancel);
    // A folder gone since it was chosen keeps the dialog open with the error.
    const std::string gone = chosen.Path() + "gone\\";
    // The folder exists at first and is removed while the dialog is open, after its path has been
    // entered, so the check at Button1 meets a missing folder.
    CreateDirectoryA(gone.c_str(), nullptr);
    boxes->Clear();
    bool stayed = false;
    EXPECT_EQ(ShowOptions([&] {
                  EXPECT_TRUE(Options()->Overwrightcheckbox->Checked());
                  EXPECT_EQ(Options()->FormatSelectionComboBox->ItemIndex(), 1);
                  Options()->SaveLocationEditBox->SetText(gone);
                  RemoveDirectoryA(gone.c_str());
                  Options()->Button1->Click();
                  // ModalResult still mrNone means that Button1 did not close the dialog. Button2
                  // then ends it, as ShowModal would otherwise not return.
                  stayed = Options()->Modal() && Options()->ModalResult() == vcl::mrNone;
                  Options()->Button2->Click();
              }),
              vcl::mrCancel);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Error: Output file path does not exist, please choose another location.");
    EXPECT_EQ(boxes->Boxes()[0].flags & MB_ICONERROR, unsigned(MB_ICONERROR));
}

// Both documents would be exported as a.mp3 in the output folder. With overwriting off, the first
// one creates the file and the second one finds it there and is left alone.
TEST_F(BatchTest, DocumentsMeetingAtOneTargetAreExportedOnce) {
    testsupport::TempFolder out;
    const codectest::Pcm sine = codectest::Sine(22050, 2, 22050, 1000.0, 0.5);
    codectest::WriteWave(files.Path() + "a.wav", sine);
    codectest::EncodeMp3(files.Path() + "a.mp3", codectest::Sine(22050, 1, 11025, 500.0, 0.5), 64);
    ASSERT_TRUE(form->OpenDocument(files.Path() + "a.wav").Ok());
    ASSERT_TRUE(form->OpenDocument(files.Path() + "a.mp3").Ok());
    ASSERT_TRUE(WaitForWorkspace());
    // The pointers are kept across the run because the export changes the documents in place: the
    // wave document takes over the path, format and bit rate of its export.
    TLoadedFilesInfoStruct* wave = form->Documents()[0];
    TLoadedFilesInfoStruct* mp3 = form->Documents()[1];
    boxes->Clear();

    AnswerBatch(out.Path(), false);
    form->BatchExportMenuClick(nullptr);
    driver.SetEnabled(false);

    EXPECT_EQ(mp3Clicks, 1);
    const std::string target = out.Path() + "a.mp3";
    EXPECT_EQ(wave->SourcePath, target);
    EXPECT_EQ(wave->SourceFormat, sfMp3);
    EXPECT_EQ(wave->BitRate, 64);
    EXPECT_EQ(wave->FileState, fsSaved);
    EXPECT_EQ(mp3->SourcePath, files.Path() + "a.mp3") << "the second document met an existing target";
    // The MP3 was opened last and was therefore current before the run; the batch must come back
    // to it after working through the documents.
    EXPECT_EQ(form->State().FCurrentDocument, mp3) << "the current document is restored";
    ASSERT_FALSE(boxes->Boxes().empty());
    EXPECT_EQ(boxes->Boxes().back().text, LoadResourceString(TStringId(542)));
    EXPECT_EQ(Mp3FileBitRate(target), 64);
    EXPECT_EQ(ConvertMp3ToWave(target, out.Path() + "back.wav", "Decoding"), 0);
    codectest::Pcm back;
    ASSERT_TRUE(codectest::ReadWave(out.Path() + "back.wav", &back));
    // At 22050 Hz an MP3 frame holds 576 samples, and 22050 is 38 * 576 + 162. Equal counts
    // therefore show that the encoder's delay and padding were trimmed on the way back.
    EXPECT_EQ(back.frames(), sine.frames());
}

TEST_F(BatchTest, LaterDocumentsTakeTheFirstBitRateWithoutAClick) {
    testsupport::TempFolder out;
    codectest::WriteWave(files.Path() + "b.wav", codectest::Sine(44100, 2, 44100, 1000.0, 0.5));
    codectest::WriteWave(files.Path() + "c.wav", codectest::Sine(44100, 1, 22050, 700.0, 0.5));
    // With overwriting on, this file must be replaced. It is plain text, so a bit rate of 64 read
    // from c.mp3 afterwards can only come from the new export.
    codectest::WriteBytes(out.Path() + "c.mp3", "an older export");
    ASSERT_TRUE(form->OpenDocument(files.Path() + "b.wav").Ok());
    ASSERT_TRUE(form->OpenDocument(files.Path() + "c.wav").Ok());
    ASSERT_TRUE(WaitForWorkspace());
    boxes->Clear();

    AnswerBatch(out.Path(), true);
    form->BatchExportMenuClick(nullptr);
    driver.SetEnabled(false);

    EXPECT_EQ(mp3Clicks, 1) << "only the first document asks for the encoder and rate";
    EXPECT_EQ(Mp3FileBitRate(out.Path() + "b.mp3"), 64);
    EXPECT_EQ(Mp3FileBitRate(out.Path() + "c.mp3"), 64) << "the older file was overwritten";
    for (TLoadedFilesInfoStruct* document : form->Documents()) {
        EXPECT_EQ(document->SourceFormat, sfMp3);
        // rfind with position 0 tests for a prefix: a result of 0 means that the path starts with
        // the output folder.
        EXPECT_EQ(document->SourcePath.rfind(out.Path(), 0), 0u);
    }
    ASSERT_FALSE(boxes->Boxes().empty());
    EXPECT_EQ(boxes->Boxes().back().text, "All opened files converted successfully.");
    // c.wav was opened last, so it is current again after the run, and the caption shows the path
    // of its export.
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: " + out.Path() + "c.mp3");
}

// While the batch asks for each document's song information, the dialog's "do not show again" box
// cannot be ticked; afterwards it can.
TEST_F(BatchTest, TheSongInformationCheckBoxIsDisabledForTheRun) {
    // The fixture does not create this dialog, so the test creates it and clears the global
    // pointer again at its end.
    SongInfoForm = new TSongInfoForm(vcl::Application);
    testsupport::TempFolder out;
    codectest::WriteWave(files.Path() + "e.wav", codectest::Sine(22050, 1, 2205, 440.0, 0.5));
    ASSERT_TRUE(form->OpenDocument(files.Path() + "e.wav").Ok());
    ASSERT_TRUE(WaitForWorkspace());
    std::vector<bool> enabledWhileAsked;
    // Replaces the dialog's showing: it records the state of the check box at the moment of the
    // question and answers OK, so nothing waits for input.
    dialogs.SongInfo = [&] {
        enabledWhileAsked.push_back(SongInfoForm->SongInfoCheckBox->Enabled());
        return static_cast<int>(vcl::mrOk);
    };

    AnswerBatch(out.Path(), true, true);
    form->BatchExportMenuClick(nullptr);
    driver.SetEnabled(false);

    // A vector with one false checks two things at once: the question came exactly once, for the
    // one document, and the box was disabled at that time.
    EXPECT_EQ(enabledWhileAsked, std::vector<bool>{false});
    EXPECT_TRUE(SongInfoForm->SongInfoCheckBox->Enabled());
    delete SongInfoForm;
    SongInfoForm = nullptr;
}

// The texts of the message boxes shown, in order.
std::vector<std::string> Texts(const testsupport::MessageBoxAnswers& boxes) {
    std::vector<std::string> texts;
    for (const auto& box : boxes.Boxes()) texts.push_back(box.text);
    return texts;
}

// A file whose conversion fails is named at the batch's end, and the batch does not say that all were
// converted. Here the failing file's target is an older file the overwrite may not replace (an MP3 marked
// hidden as well as read-only, a read-only WMA): it exists after the run, which proves nothing about the run.
TEST_F(BatchTest, AFileThatFailsIsNamedAndNotCountedAsConverted) {
    // The expected message is a function because the MP3 text contains the target's path, which
    // exists only once the loop has made its temp folders.
    const struct {
        int format;  // 0 MP3, 1 WMA
        const char* extension;
        DWORD attributes;
        std::function<std::string(const std::string&)> failureMessage;  // for the target
    } cases[] = {
        {0, ".mp3", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
         [](const std::string& target) {
             return "Error : The file " + target +
                    " cannot be replaced: it is marked read-only, hidden. Please clear its marks or choose another "
                    "name, and try again.";
         }},
        {1, ".wma", FILE_ATTRIBUTE_READONLY, [](const std::string&) { return LoadResourceString(TStringId(483)); }},
    };
    WMAExportFormForBurn = new TWMAExportFormForBurn(vcl::Application);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        testsupport::TempFolder in, out;
        codectest::WriteWave(in.Path() + "first.wav", codectest::Sine(44100, 2, 22050, 1000.0, 0.5));
        codectest::WriteWave(in.Path() + "second.wav", codectest::Sine(44100, 2, 22050, 700.0, 0.5));
        const std::string older = out.Path() + "second" + c.extension;
        codectest::WriteBytes(older, "an older export");
        SetFileAttributesA(older.c_str(), c.attributes);
        ASSERT_TRUE(form->OpenDocument(in.Path() + "first.wav").Ok());
        ASSERT_TRUE(form->OpenDocument(in.Path() + "second.wav").Ok());
        ASSERT_TRUE(WaitForWorkspace());
        boxes->Clear();

        // One counter serves both dialogs, since a case opens either the MP3 or the WMA one. It
        // limits the run to one click, so the second document has to go on without help.
        int clicks = 0;
        driver.SetInterval(20);
        // AnswerBatch always picks MP3, so this test has its own handler that takes the format
        // from the case. It captures the loop's locals by reference, which is why the timer must
        // be disabled before the iteration ends.
        driver.OnTimer = [&](vcl::TObject*) {
            if (Options()->Modal() && Options()->Visible()) {
                Options()->SaveLocationEditBox->SetText(out.Path());
                Options()->FormatSelectionComboBox->SetItemIndex(c.format);
                Options()->Overwrightcheckbox->SetChecked(true);
                Options()->Button1->Click();
            } else if (clicks == 0 && WaveToMP3ConversionForm->Modal() && WaveToMP3ConversionForm->StartButton->Enabled()) {
                ++clicks;
                WaveToMP3ConversionForm->StartButton->Click();
            } else if (clicks == 0 && WMAExportFormForBurn->Modal() && WMAExportFormForBurn->ExportButton->Enabled()) {
                ++clicks;
                WMAExportFormForBurn->ExportButton->Click();
            }
        };
        driver.SetEnabled(true);
        form->BatchExportMenuClick(nullptr);
        driver.SetEnabled(false);

        EXPECT_EQ(clicks, 1);
        // Comparing the whole list checks the order too: the error of the failing file comes
        // during the run, the list of names at the end, and no message of full success is among
        // them.
        EXPECT_EQ(Texts(*boxes), (std::vector<std::string>{c.failureMessage(older),
                                                           "The following files couldnot be converted:\n(1) second.wav"}));
        EXPECT_EQ(codectest::ReadBytes(older), "an older export");
        // The size shows that the first document was really encoded, so the failure of the second
        // one did not undo or stop its export.
        EXPECT_GT(codectest::ReadBytes(out.Path() + "first" + c.extension).size(), 1000u);
        EXPECT_EQ(form->Documents()[1]->SourcePath, in.Path() + "second.wav") << "the failed document keeps its source";
        // Windows does not delete a file marked read-only, so the marks come off before the temp
        // folder is given up.
        SetFileAttributesA(older.c_str(), FILE_ATTRIBUTE_NORMAL);
        // The next case addresses its files by index in Documents, so it has to start with none
        // open.
        CloseAll();
    }
    delete WMAExportFormForBurn;
    WMAExportFormForBurn = nullptr;
}

// GetFileAttributes also succeeds for hidden and read-only files, and for folders.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The system codec of a machine without LAME that takes only stereo sources: every rate up to 128 kbit/s.
struct StereoOnlyCodec {
    // A source whose header cannot be read counts as 0 channels, so Valid and Supported turn it
    // down like a mono file.
    static uint16_t Channels(const char* source) {
        WAVEFORMATEX format{};
        return ReadWaveHeader(source, nullptr, &format) == 0 ? format.nChannels : 0;
    }
    // 0 accepts the source and any other code refuses it.
    static uint16_t WINAPI Valid(const char* source) { return Channels(source) == 2 ? 0 : 437; }
    // The answer goes into *ok; the return value 0 only says that the question could be answered.
    // A stereo source at 128000 gets 1, and a mono source gets 0 at every rate.
    static uint16_t WINAPI Supported(const char* source, uint32_t bps, uint8_t* ok) {
        *ok = Channels(source) == 2 && bps <= 128000 ? 1 : 0;
        return 0;
    }
    // Writes a few fixed bytes instead of audio, so tests with this codec can check that a target
    // exists but not what it sounds like.
    static uint16_t WINAPI Convert(const char*, const char* target, uint32_t) {
        codectest::WriteBytes(target, "frames");
        return 0;
    }
    static uint16_t WINAPI Status() { return 0; }
    static void WINAPI Stop() {}
    // Fills the function table that takes the place of the system codec's for one case of the test
    // below.
    static TKelsprinLibrary Table() {
        TKelsprinLibrary t;
        t.IsValidMP3CodecFound = Valid;
        t.IsBitrateSupported = Supported;
        t.ConvertWaveFileToMp3 = Convert;
        t.GetStatusWavToMP3 = Status;
        t.StopConversionWavToMP3 = Stop;
        return t;
    }
};

// A file whose preparation fails is skipped: the batch goes on with the files after it, names it with the
// others at its end, and still says that a file met an existing target. The preparation fails on a working
// copy whose header gives no audio, and, without LAME, on a source the system codec refuses.
TEST_F(BatchTest, AFileThatCannotBePreparedIsNamedAndTheBatchGoesOn) {
    // The messages are those expected before the two closing ones; the unreadable header adds none
    // of its own.
    const struct {
        const char* name;
        bool withoutLame;
        std::vector<std::string> messages;
    } cases[] = {
        {"an unreadable header", false, {}},
        {"a source the system codec refuses", true, {LoadResourceString(TStringId(230))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Held by pointers so that a case can leave them empty; they live for one iteration and
        // are released before the next case begins.
        std::unique_ptr<TCodecLibraryOverride<TKelsprinLibrary>> codec;
        std::unique_ptr<TCodecLibraryOverride<TPavrinthLibrary>> noLame;
        if (c.withoutLame) {
            codec.reset(new TCodecLibraryOverride<TKelsprinLibrary>(KelsprinLibrary(), StereoOnlyCodec::Table()));
            // An empty table, with no functions in it, is how the test presents a machine without
            // LAME.
            noLame.reset(new TCodecLibraryOverride<TPavrinthLibrary>(PavrinthLibrary(), TPavrinthLibrary()));
        }
        testsupport::TempFolder in, out;
        // Takes the target of kept.wav in advance. With overwriting off, that document is skipped,
        // which leads to the closing message about existing files. Its content does not matter, so
        // a short WAVE file under an MP3 name will do.
        codectest::WriteWave(out.Path() + "kept.mp3", codectest::Sine(8000, 1, 80, 440.0, 0.5));
        // bad.wav is mono and the others are stereo, so the stereo-only codec refuses just this
        // one. It stands third, with a file after it that shows whether the batch went on.
        for (const char* name : {"kept.wav", "first.wav", "bad.wav", "last.wav"})
            codectest::WriteWave(in.Path() + name, codectest::Sine(22050, std::string(name) == "bad.wav" ? 1 : 2, 11025,
                                                                   700.0, 0.5));
        for (const char* name : {"kept.wav", "first.wav", "bad.wav", "last.wav"})
            ASSERT_TRUE(form->OpenDocument(in.Path() + name).Ok()) << name;
        ASSERT_TRUE(WaitForWorkspace());
        TLoadedFilesInfoStruct* bad = form->Documents()[2];
        if (!c.withoutLame) {
            // The working copy loses its audio: its header no longer reads.
            bad->WorkingLock.Release();
            codectest::WriteBytes(bad->WorkingPath, testsupport::WaveBytes(22050, 16, 1, 0));
        }
        boxes->Clear();

        AnswerBatch(out.Path(), false);
        form->BatchExportMenuClick(nullptr);
        driver.SetEnabled(false);

        // kept.wav is skipped before any dialog, first.wav takes the click, and last.wav follows
        // with the same settings.
        EXPECT_EQ(mp3Clicks, 1);
        EXPECT_EQ(form->Documents()[1]->SourcePath, out.Path() + "first.mp3");
        EXPECT_EQ(bad->SourcePath, in.Path() + "bad.wav");
        EXPECT_EQ(form->Documents()[3]->SourcePath, out.Path() + "last.mp3") << "the batch went on";
        EXPECT_TRUE(Exists(out.Path() + "last.mp3"));
        EXPECT_FALSE(Exists(out.Path() + "bad.mp3"));
        std::vector<std::string> expected = c.messages;
        expected.push_back("The following files couldnot be converted:\n(1) bad.wav");
        // The two closing messages come in this order: the names of the failed files, then the
        // notice about existing targets, the same resource string as in the test of documents
        // meeting at one target.
        expected.push_back(LoadResourceString(TStringId(542)));
        EXPECT_EQ(Texts(*boxes), expected);
        CloseAll();
    }
}

// The batch ends where its preparation cannot go on, as it ends on a Cancel in the MP3 dialog: on a Cancel
// in the progress window of the copy made for the encoders, and on a machine without an MP3 encoder, whose
// question comes once (Yes opens the download page once). No document is converted or named as failed,
// and no closing message follows.
TEST_F(BatchTest, TheBatchEndsWhenItsPreparationIsCancelledOrFindsNoEncoder) {
    // Static, so the function given to the host can count without captures; it is set back to 0
    // before each run.
    static int pagesOpened = 0;
    ConversionHost.OpenWebPage = [](HWND, const std::string&) { ++pagesOpened; };
    // The progress window's Cancel, pressed at its first look.
    ConversionHost.RunProgress = [](const std::string&, const std::function<int32_t(bool, int32_t*)>& poll) {
        // The first argument reports a press of Cancel. This replaces the real progress window, so
        // the test does not depend on the timing of a click.
        poll(true, nullptr);
    };
    const struct {
        const char* name;
        bool cancelTheCopy;  // else no encoder at all
        uint32_t firstRate;
        std::vector<std::string> messages;
        int pages;
    } cases[] = {
        {"a cancelled copy", true, 96000,
         {"Warning: In order to encode the selected file to MP3, the source format will first be upgraded to 48000 "
          "Khz, 16 bits, Stereo.",
          "Warning: User has aborted the process."},
         0},
        {"no encoder", false, 44100, {LoadResourceString(TStringId(229))}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<testsupport::Mp3AcmCodecStandIn> codecFile;
        std::unique_ptr<TCodecLibraryOverride<TPavrinthLibrary>> noLame;
        if (c.cancelTheCopy) {
            // This case needs an MP3 codec to be found, or the batch would end at the question
            // about a missing encoder before it made any copy.
            codecFile.reset(new testsupport::Mp3AcmCodecStandIn);
            ASSERT_TRUE(codecFile->Present());
        } else {
            noLame.reset(new TCodecLibraryOverride<TPavrinthLibrary>(PavrinthLibrary(), TPavrinthLibrary()));
        }
        testsupport::TempFolder in, out;
        // Thirty seconds of sound, 2,880,000 frames at 96000 Hz, so the copy has real work to do
        // when the Cancel arrives. A rate of 96000 is also what brings up the message about 48000.
        codectest::WriteWave(in.Path() + "first.wav", codectest::Sine(c.firstRate, 2, c.firstRate * 30, 440.0, 0.5));
        codectest::WriteWave(in.Path() + "second.wav", codectest::Sine(44100, 2, 22050, 700.0, 0.5));
        ASSERT_TRUE(form->OpenDocument(in.Path() + "first.wav").Ok());
        ASSERT_TRUE(form->OpenDocument(in.Path() + "second.wav").Ok());
        ASSERT_TRUE(WaitForWorkspace());
        boxes->Clear();
        // Yes to the question about getting an encoder must open the page once. A second question
        // would show up as an extra entry in the list of boxes.
        if (!c.cancelTheCopy) boxes->Queue(IDYES);  // to get the encoder
        pagesOpened = 0;

        AnswerBatch(out.Path(), true);
        form->BatchExportMenuClick(nullptr);
        driver.SetEnabled(false);

        // The exact list also shows that no closing message and no list of failed files followed.
        EXPECT_EQ(Texts(*boxes), c.messages);
        EXPECT_EQ(pagesOpened, c.pages);
        EXPECT_EQ(mp3Clicks, 0) << "no MP3 dialog";
        // Nothing may be left in the output folder, not even a partly written file.
        EXPECT_EQ(testsupport::FilesIn(out.Path()), std::vector<std::string>());
        EXPECT_EQ(form->Documents()[0]->SourcePath, in.Path() + "first.wav");
        EXPECT_EQ(form->Documents()[1]->SourcePath, in.Path() + "second.wav") << "the batch did not go on";
        // An early end must release the busy flag as a normal end does, or later commands would
        // find the program still busy.
        EXPECT_FALSE(CommandBusy);
        CloseAll();
    }
}

// No WMA export dialog is created here, unlike in the test that exports to WMA. The document must
// end up in the list of failures, with no file written for it.
TEST_F(BatchTest, WithoutTheWmaEncoderEveryDocumentIsListedAsNotConverted) {
    testsupport::TempFolder out;
    codectest::WriteWave(files.Path() + "d.wav", codectest::Sine(8000, 1, 800, 440.0, 0.5));
    ASSERT_TRUE(form->OpenDocument(files.Path() + "d.wav").Ok());
    ASSERT_TRUE(WaitForWorkspace());
    boxes->Clear();
    // The options dialog is the only one expected, so a single action replaces the timer. It has
    // to be armed before the menu handler is called, because that call blocks while the dialog is
    // open.
    convtest::WhileModal options(Options(), [&] {
        Options()->SaveLocationEditBox->SetText(out.Path());
        Options()->FormatSelectionComboBox->SetItemIndex(1);
        Options()->Button1->Click();
    });
    form->BatchExportMenuClick(nullptr);
    // The flag must be down again although no document was converted.
    EXPECT_FALSE(BatchExportRunning);
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "The following files couldnot be converted:\n(1) d.wav");
    EXPECT_EQ(GetFileAttributesA((out.Path() + "d.wma").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
