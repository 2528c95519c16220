// File > Export > RealAudio from a hosted main window: the dialog of Pentaro.dll is answered from a
// second thread while the command waits in it, and the stand-in engine's output tells what was exported.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "DocsFixture.h"
#include "Rmbe3260.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/ExportTools.h"
#include "editor/Main.h"
#include "pentaro/Pentaro.h"
#include "vcl/Menus.h"

namespace docstest {
namespace {

constexpr size_t kWaveHeaderBytes = 44;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The audio the engine was given, block after block, cut to the source's length (the last block is
// filled with zeros).
std::string ExportedAudio(const rmbe::OutputFile& out, size_t length) {
    std::string audio;
    for (const rmbe::OutputBlock& block : out.blocks) audio += block.bytes;
    return audio.substr(0, length);
}

// The export dialog of this process once it shows; nullptr when it does not.
HWND WaitForExportDialog() {
    HWND dialog = nullptr;
    testsupport::PumpUntil([&] {
        auto found = testsupport::FindTopWindows("#32770", "Export Sound to RealAudio", GetCurrentProcessId());
        dialog = found.empty() ? nullptr : found.front();
        return dialog && IsWindowVisible(dialog);
    });
    return dialog && IsWindowVisible(dialog) ? dialog : nullptr;
}

// Answers the export dialog once it shows: notes the suggested output path and the busy flag, puts
// outputPath into the path box when given, and presses Export.
class ExportDialogAnswer {
public:
    explicit ExportDialogAnswer(std::string outputPath = std::string()) {
        thread_ = std::thread([this, outputPath] {
            HWND dialog = WaitForExportDialog();
            if (!dialog) return;
            testsupport::PumpUntil([&] { return !testsupport::TextOf(GetDlgItem(dialog, 1003)).empty(); }, 2000);
            suggested_ = testsupport::TextOf(GetDlgItem(dialog, 1003));
            busy_ = CommandBusy;
            ownerDisabled_ = !IsWindowEnabled(GetWindow(dialog, GW_OWNER));
            if (!outputPath.empty()) SetDlgItemTextA(dialog, 1003, outputPath.c_str());
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1002)));
            shown_ = true;
        });
    }
    ~ExportDialogAnswer() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    bool Shown() const { return shown_; }
    bool BusyWhileShown() const { return busy_; }
    bool OwnerDisabled() const { return ownerDisabled_; }
    const std::string& Suggested() const { return suggested_; }

private:
    std::thread thread_;
    std::string suggested_;
    std::atomic<bool> shown_{false}, busy_{false}, ownerDisabled_{false};
};

// Answers the export dialog by pressing Export and, once the engine has written more than a block,
// Cancel (the stand-in engine is slowed down for that).
class ExportThenCancel {
public:
    explicit ExportThenCancel(std::string outputPath) {
        thread_ = std::thread([this, outputPath] {
            HWND dialog = WaitForExportDialog();
            if (!dialog) return;
            SetDlgItemTextA(dialog, 1003, outputPath.c_str());
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1002)));
            if (!testsupport::PumpUntil([&] { return testsupport::ReadAll(outputPath).size() > 2048; })) return;
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            cancelled_ = true;
        });
    }
    ~ExportThenCancel() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    bool Cancelled() const { return cancelled_; }

private:
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
};

// Sets one of the stand-in engine's environment variables for a scope.
class EngineSetting {
public:
    EngineSetting(const char* name, const char* value) : name_(name) { SetEnvironmentVariableA(name, value); }
    ~EngineSetting() { SetEnvironmentVariableA(name_, nullptr); }

private:
    const char* name_;
};

// The copies of the document's sound that the export made in the temp-files folder.
std::vector<std::string> ScratchCopies(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "*.wav").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

class RealAudioExportTest : public DocsTest {
protected:
    void SetUp() override {
        DocsTest::SetUp();
        if (!Exists(testsupport::BinFolder() + "Pentaro.dll")) GTEST_SKIP() << "Pentaro.dll is not built beside the test";
    }
    // Opens a 16-bit stereo WAV made here; its audio (without the header) in audio.
    TLoadedFilesInfoStruct* OpenWave(const std::string& name, uint32_t frames, std::string& audio) {
        const std::string bytes = WaveBytes(22050, 16, 2, frames);
        audio = bytes.substr(kWaveHeaderBytes);
        const std::string path = files.WriteFile(name, bytes);
        if (form->OpenDocument(path) != TResult() || !WaitForWorkspace()) return nullptr;
        return form->State().FCurrentDocument;
    }
    void RunExport() { form->MenuItems().FileExportToRealAudioMenu->Click(); }
};

TEST(RealAudioExportPathsTest, TheNamesComeFromTheSourceUpToItsLastDot) {
    struct Case {
        const char* source;
        const char* wave;
        const char* realAudio;
    } cases[] = {
        {"C:\\My.Music\\a.b.mp3", "C:\\My.Music\\a.b.wav", "C:\\My.Music\\a.b.ra"},
        {"C:\\music\\song.WAV", "C:\\music\\song.wav", "C:\\music\\song.ra"},
        {"Untitled1.wav", "D:\\work\\Untitled1.wav", "D:\\work\\Untitled1.ra"},
        // A dot in a folder name is not the file's extension.
        {"C:\\My.Music\\noextension", "C:\\My.Music\\noextension.wav", "C:\\My.Music\\noextension.ra"},
    };
    for (const Case& c : cases) {
        const TRealAudioPaths paths = RealAudioExportPaths(c.source, "D:\\work");
        EXPECT_EQ(paths.Wave, c.wave) << c.source;
        EXPECT_EQ(paths.RealAudio, c.realAudio) << c.source;
    }
}

// A WAV document goes out with its unsaved edits (its working copy, here a different sound), never as
// the saved file, and nothing but the export itself is written beside the user's file.
TEST_F(RealAudioExportTest, AWavDocumentIsExportedWithItsEditsUnderTheSuggestedName) {
    std::string audio;
    TLoadedFilesInfoStruct* document = OpenWave("song.wav", 10000, audio);
    ASSERT_TRUE(document);
    const std::string edited = files.WriteFile("edited working copy.tmp", WaveBytes(11025, 8, 1, 4000));
    const std::string working = document->WorkingPath;
    document->WorkingPath = edited;
    document->FileState = fsModified;
    ExportDialogAnswer answer;
    RunExport();
    answer.Join();
    document->WorkingPath = working;
    ASSERT_TRUE(answer.Shown());
    const std::string output = files.Path() + "song.ra";
    EXPECT_EQ(answer.Suggested(), output);
    EXPECT_TRUE(answer.BusyWhileShown());
    EXPECT_TRUE(answer.OwnerDisabled());
    EXPECT_FALSE(CommandBusy);

    const rmbe::OutputFile out = rmbe::ReadOutput(output);
    ASSERT_TRUE(out.valid);
    EXPECT_TRUE(out.done);
    const std::string editedAudio = WaveBytes(11025, 8, 1, 4000).substr(kWaveHeaderBytes);
    EXPECT_EQ(ExportedAudio(out, editedAudio.size()), editedAudio);
    EXPECT_EQ(testsupport::ReadAll(document->SourcePath), WaveBytes(22050, 16, 2, 10000));
    EXPECT_TRUE(boxes->Boxes().empty());
    DeleteFileA(edited.c_str());
}

// A document whose source is not a WAV (its working copy holds the decoded sound): its working copy is
// exported through a temp copy; no WAV is written beside the source, and a WAV of that name already
// there (someone else's sound) is neither overwritten nor exported.
TEST_F(RealAudioExportTest, ADocumentFromAnotherFormatExportsItsOwnSoundAndKeepsAnExistingWav) {
    for (bool wavAlreadyThere : {false, true}) {
        SCOPED_TRACE(wavAlreadyThere ? "a.b.wav exists" : "a.b.wav is free");
        std::string audio;
        TLoadedFilesInfoStruct* document = OpenWave("decoded.wav", 7000, audio);
        ASSERT_TRUE(document);
        document->SourcePath = files.Path() + "a.b.mp3";
        document->SourceFormat = sfMp3;
        const std::string wavePath = files.Path() + "a.b.wav";
        const std::string other = WaveBytes(8000, 8, 1, 3000);
        if (wavAlreadyThere) files.WriteFile("a.b.wav", other);
        const std::string output = files.Path() + "exported.ra";

        ExportDialogAnswer answer(output);
        RunExport();
        answer.Join();
        ASSERT_TRUE(answer.Shown());
        EXPECT_EQ(answer.Suggested(), files.Path() + "a.b.ra");

        const rmbe::OutputFile out = rmbe::ReadOutput(output);
        ASSERT_TRUE(out.valid);
        EXPECT_EQ(ExportedAudio(out, audio.size()), audio);
        if (wavAlreadyThere) {
            EXPECT_EQ(testsupport::ReadAll(wavePath), other);
        } else {
            EXPECT_EQ(GetFileAttributesA(wavePath.c_str()), INVALID_FILE_ATTRIBUTES);
        }
        // No copy is left in the temp-files folder beyond the document's own files.
        CloseAll();
        EXPECT_TRUE(Ktr32Files(tempDir.Path()).empty());
        DeleteFileA(output.c_str());
        DeleteFileA(wavePath.c_str());
    }
}

// An export that fails says so (the dialog ends as a finished one does); a cancelled one says nothing.
// Either way the copy of the document's sound made for the export does not stay in the temp folder,
// also when the cancelled export's worker still reads it as the dialog ends.
TEST_F(RealAudioExportTest, AFailedExportIsShownAndNoCopyOutlivesAFailureOrACancel) {
    std::string audio;
    ASSERT_TRUE(OpenWave("song.wav", 60000, audio));
    const std::string output = files.Path() + "song.ra";
    {
        EngineSetting fail("KESTRUNE_RMBE_FAIL", "encode");
        ExportDialogAnswer answer;
        RunExport();
        answer.Join();
        ASSERT_TRUE(answer.Shown());
    }
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Error : The file " + output + " could not be exported to RealAudio. Error code 420");
    EXPECT_EQ(boxes->Boxes()[0].flags & MB_ICONERROR, unsigned(MB_ICONERROR));
    EXPECT_FALSE(CommandBusy);
    EXPECT_EQ(ScratchCopies(tempDir.Path()), std::vector<std::string>());
    DeleteFileA(output.c_str());

    boxes->Clear();
    {
        EngineSetting slow("KESTRUNE_RMBE_BLOCK_MS", "100");
        EngineSetting small("KESTRUNE_RMBE_BUFFER_BYTES", "1024");
        ExportThenCancel answer(output);
        RunExport();
        answer.Join();
        ASSERT_TRUE(answer.Cancelled());
    }
    EXPECT_TRUE(boxes->Boxes().empty()) << "a cancel is the user's own doing";
    EXPECT_TRUE(testsupport::PumpUntil([&] { return ScratchCopies(tempDir.Path()).empty(); }, 10000))
        << "left: " << ::testing::PrintToString(ScratchCopies(tempDir.Path()));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return GetFileAttributesA(output.c_str()) == INVALID_FILE_ATTRIBUTES; }, 10000))
        << "the cancelled export's output goes";
}

// Without the export library, or with a library of its name that lacks the export, the command says so
// (and names the file it looked for); it does not go quietly. It looks for the library first: no copy of
// the document's sound is made for an export that cannot run.
TEST_F(RealAudioExportTest, AMissingLibraryOrExportIsToldAndNothingStays) {
    std::string audio;
    ASSERT_TRUE(OpenWave("song.wav", 2000, audio));
    const struct {
        std::string library;
        std::string text;
    } cases[] = {
        {files.Path() + "Pentaro.dll",
         "Error : The RealAudio export library " + files.Path() +
             "Pentaro.dll could not be loaded. Please reinstall the program."},
        {testsupport::BinFolder() + "rmbe3260.dll",
         "Error : The RealAudio export library " + testsupport::BinFolder() +
             "rmbe3260.dll does not offer the export (RAExport). Please reinstall the program."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        PentaroLibraryPath = c.library;
        boxes->Clear();
        std::vector<std::string> copiesWhileTold = {"not told"};
        boxes->WhileShown([&](const testsupport::ShownBox&) { copiesWhileTold = ScratchCopies(tempDir.Path()); });
        RunExport();
        boxes->WhileShown(nullptr);
        EXPECT_EQ(copiesWhileTold, std::vector<std::string>());
        PentaroLibraryPath.clear();
        ASSERT_EQ(boxes->Boxes().size(), 1u);
        EXPECT_EQ(boxes->Boxes()[0].text, c.text);
        EXPECT_EQ(boxes->Boxes()[0].flags & MB_ICONERROR, unsigned(MB_ICONERROR));
        EXPECT_FALSE(CommandBusy);
        EXPECT_EQ(ScratchCopies(tempDir.Path()), std::vector<std::string>());
        EXPECT_TRUE(testsupport::FindTopWindows("#32770", "Export Sound to RealAudio", GetCurrentProcessId()).empty());
    }
}

// A sound larger than the export library can read (the system's wave reader seeks by 32-bit signed
// positions) is refused before anything is copied or the dialog shows.
TEST_F(RealAudioExportTest, ASoundTooLargeForTheLibraryIsRefusedBeforeTheCopy) {
    std::string audio;
    TLoadedFilesInfoStruct* document = OpenWave("song.wav", 2000, audio);
    ASSERT_TRUE(document);
    std::string head = WaveBytes(8000, 8, 1, 0);
    const uint64_t bytes = PENTARO_MAX_FILE_BYTES + 2, data = bytes - head.size();
    for (int i = 0; i < 4; ++i) {
        head[4 + i] = char((bytes - 8) >> (8 * i));
        head[40 + i] = char(data >> (8 * i));
    }
    const std::string longWave = files.Path() + "long.wav";
    ASSERT_TRUE(testsupport::WriteSparse(longWave, bytes, {{0, head}}));  // costs no disk
    const std::string working = document->WorkingPath;
    document->WorkingPath = longWave;
    RunExport();
    document->WorkingPath = working;
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Error : " + files.Path() +
                                          "song.wav is too long to be exported to RealAudio. A RealAudio export "
                                          "takes at most 2 GB of wave data.");
    EXPECT_EQ(ScratchCopies(tempDir.Path()), std::vector<std::string>());
    EXPECT_TRUE(testsupport::FindTopWindows("#32770", "Export Sound to RealAudio", GetCurrentProcessId()).empty());
    EXPECT_FALSE(CommandBusy);
}

}  // namespace
}  // namespace docstest
