// The commands that write their result into a temp file of their own are refused with the temp-file
// message, before anything starts, when the temp-files folder gives no file: a recording into the open
// document, Change Format, File > Import > From WMA and a WMA file handed over on the command line.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DocsFixture.h"
#include "conversion/WmaToWave.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/FormatHelper.h"
#include "editor/InstanceParams.h"
#include "editor/Main.h"
#include "vcl/Menus.h"

namespace {

using testsupport::ReadAll;

// The format chooser, counting its showings and choosing 8 kHz mono.
struct CountingChooser {
    // Static because Show is handed over as a plain function pointer and has no object to count
    // in. The test sets it to 0 before each case.
    static inline int shown = 0;
    // Fills in a complete PCM format whose derived fields agree: 1 channel of 16 bits makes a
    // block of 2 bytes, and 8000 blocks a second make 16000 bytes.
    static uint32_t WINAPI Show(HWND, const char*, WAVEFORMATEX* format, uint32_t*, uint32_t) {
        ++shown;
        format->wFormatTag = WAVE_FORMAT_PCM;
        format->nChannels = 1;
        format->nSamplesPerSec = 8000;
        format->wBitsPerSample = 16;
        format->nBlockAlign = 2;
        format->nAvgBytesPerSec = 16000;
        return 0;
    }
};

// Cancels every file dialog of this process while it lives, and remembers whether one showed.
class FileDialogCanceller {
public:
    FileDialogCanceller() {
        // A second thread is needed because a modal file dialog would hold the test's own thread
        // until someone closes it. It is started in the constructor's body, when both flags are
        // already initialized.
        thread_ = std::thread([this] {
            while (!stop_) {
                // "#32770" is the window class of standard Windows dialogs. The empty title and
                // the process id make the search cover any such dialog of this process.
                for (HWND w : testsupport::FindTopWindows("#32770", "", GetCurrentProcessId()))
                    if (IsWindowVisible(w)) {
                        shown_ = true;
                        // Posted and not sent, so this thread does not wait for the dialog to
                        // handle it.
                        PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
                    }
                Sleep(50);
            }
        });
    }
    ~FileDialogCanceller() {
        stop_ = true;
        // The thread uses this object's members, so it has to end before they go. The wait is
        // about one 50 ms sleep at most beyond a pass in progress.
        thread_.join();
    }
    bool Shown() const { return shown_; }

private:
    std::thread thread_;
    // Atomic because the test's thread and the watching thread both use them without a lock.
    std::atomic<bool> stop_{false}, shown_{false};
};

class TempFileRefusalTest : public docstest::DocsTest {
protected:
    void SetUp() override {
        DocsTest::SetUp();
        if (IsSkipped()) return;
        // Without either library the commands could not be reached, so the test is skipped and not
        // failed.
        for (const char* library : {"Tindrel.dll", "Gorrimel.dll"})
            if (GetFileAttributesA((testsupport::BinFolder() + library).c_str()) == INVALID_FILE_ATTRIBUTES)
                GTEST_SKIP() << library << " is not built beside the test";
        ASSERT_TRUE(BindFormatHelper());
        // The form is a global, created here for the WMA cases.
        WmatoWaveForm = new TWmatoWaveForm(vcl::Application);
    }
    void TearDown() override {
        delete WmatoWaveForm;
        // Cleared so that nothing later uses the deleted form.
        WmatoWaveForm = nullptr;
        DocsTest::TearDown();
    }
};

TEST_F(TempFileRefusalTest, ACommandWithoutATempFileIsRefusedBeforeItStarts) {
    // A copy of the bound table with one entry replaced: the chooser is counted, and the other
    // functions stay the real ones. The override is declared in the test's scope, so it covers all
    // cases.
    TFormatHelper fake = FormatHelper;
    fake.AudioShowConvertDialog = CountingChooser::Show;
    TFormatHelperOverride chooser(fake);
    // The content is only filler, since the command has to be refused before it matters.
    const std::string wma = files.WriteFile("tune.wma", std::string(5000, '\x30'));
    ASSERT_TRUE(form->OpenDocument(files.WriteFile("song.wav", docstest::WaveBytes(22050, 16, 2, 22050))).Ok());
    ASSERT_TRUE(WaitForWorkspace());
    TLoadedFilesInfoStruct* document = form->State().FCurrentDocument;
    // Taken before any command runs, to compare the document's working file against after each
    // case.
    const std::string working = ReadAll(document->WorkingPath);

    // Only recording asks a question first, and its queued Yes lets the command go on to the point
    // of refusal.
    const struct {
        const char* what;
        std::vector<int> answers;  // to the questions before the refusal
        std::function<void()> run;
    } cases[] = {
        {"recording into the document", {IDYES}, [this] { form->RecordingButtonClick(nullptr); }},
        {"Change Format", {}, [this] { form->EditChangeFormatMenuClick(nullptr); }},
        {"File > Import > From WMA", {}, [this] { form->MenuItems().FileImportFromWMAMenu->Click(); }},
        {"a WMA file on the command line", {},
         [this, wma] {
             TInstanceParamsPtr block = NewInstanceParams();
             FillInstanceParamsFrom(*block, {wma});
             form->OpenFilesFromArguments(std::move(block));
         }},
    };
    // The temp-files folder (here the system's, without a preferences window) is gone.
    const std::string missing = tempDir.Path() + "gone\\";
    // Both variables are set because Windows looks at TMP before TEMP. The folder was never
    // created, so no temp file can be made in it.
    SetEnvironmentVariableA("TMP", missing.c_str());
    SetEnvironmentVariableA("TEMP", missing.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->Clear();
        for (int answer : c.answers) boxes->Queue(answer);
        CountingChooser::shown = 0;
        bool fileDialogShown = false;
        {
            FileDialogCanceller canceller;
            c.run();
            fileDialogShown = canceller.Shown();
        }
        const bool recording = form->State().FRecording;
        // If a recording did start, it is stopped here so that it cannot disturb the later cases;
        // the state noted above still makes this case fail.
        if (recording) form->RecordingButtonClick(nullptr);

        // The queued questions plus the one refusal: two boxes for recording, one for each other
        // command.
        EXPECT_EQ(boxes->Boxes().size(), c.answers.size() + 1);
        const std::string told = boxes->Boxes().empty() ? std::string() : boxes->Boxes().back().text;
        EXPECT_NE(told.find("Error code 123"), std::string::npos) << told;
        EXPECT_FALSE(recording);
        EXPECT_EQ(CountingChooser::shown, 0) << "no format was asked for";
        EXPECT_FALSE(fileDialogShown) << "no file was asked for";
        EXPECT_EQ(form->Documents().size(), 1u) << "no document was made";
        EXPECT_EQ(form->State().FCurrentDocument, document);
        EXPECT_TRUE(ReadAll(document->WorkingPath) == working) << "the document is as it was";
        EXPECT_EQ(document->FileState, fsSaved);
        // An enabled Undo would mean the refused command had already recorded a change.
        EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
        EXPECT_FALSE(CommandBusy);
    }
}

}  // namespace
