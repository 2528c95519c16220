// An MP3 file in a real Kestrune.exe: given on the command line it is decoded into a document, and
// File > Save As writes it as a WAV and, through the MP3 dialog and LAME, as an MP3 again. The test
// works the program with the keyboard and reads its windows and files from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CodecTest.h"
#include "Nestovar.h"
#include "TaggedMp3.h"
#include "TestSupport.h"

#include <commctrl.h>

namespace {

using codectest::Pcm;

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";
constexpr int kFileTypeCombo = 0x470;

struct ChildSearch {
    std::string text;
    HWND found;
};

BOOL CALLBACK FindByText(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ChildSearch*>(param);
    if (testsupport::TextOf(window) != search->text) return TRUE;
    search->found = window;
    return FALSE;
}

HWND ChildWithText(HWND parent, const std::string& text) {
    ChildSearch search{text, nullptr};
    EnumChildWindows(parent, FindByText, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Decodes an MP3 with the decoder library, as a player would.
bool DecodeMp3(const std::string& mp3, const std::string& wave) {
    HMODULE nestovar = codectest::LoadFromBin("Nestovar.dll");
    auto decode = codectest::Bind<uint16_t(WINAPI*)(const char*, const char*)>(nestovar, "ConvertMP3FileIntoWave");
    return decode && decode(mp3.c_str(), wave.c_str()) == 0;
}

class Mp3DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing =
            testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Nestovar.dll", "Pavrinth.dll", "lame_enc.dll"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
        settings.SetDword("Check For Update", 0);
        settings.SetString("Temp Path", temp.Path());
        // The song information would stand in front of the save dialog.
        settings.SetDword("Song Info Dialog", 0);
        settings.DeleteValue("MP3 Export Codec");
        settings.DeleteValue("MP3 Export BitRate");
    }
    void TearDown() override {
        if (kestrune) kestrune->Kill();
    }

    std::string WaitForCaption(const std::string& caption, DWORD boundMs = 20000) {
        testsupport::PumpUntil([&] { return testsupport::TextOf(mainWindow) == caption; }, boundMs);
        return testsupport::TextOf(mainWindow);
    }

    // File > Save As... by its letters; the common dialog it shows.
    HWND OpenSaveAs() {
        if (!testsupport::OpenMenuOf(mainWindow, kestrune->Id(), 'f')) return nullptr;
        PostMessageA(mainWindow, WM_CHAR, 's', 0);
        return testsupport::WaitForFileDialog(kestrune->Id());
    }

    // Chooses the file type (0 WAV, 1 MP3), types the name and presses Save, as the user does.
    bool SaveAs(HWND dialog, int type, const std::string& name) {
        DWORD_PTR result = 0;
        HWND types = GetDlgItem(dialog, kFileTypeCombo);
        if (!types || !SendMessageTimeoutA(types, CB_SETCURSEL, type, 0, SMTO_ABORTIFHUNG, 5000, &result)) return false;
        // The dialog takes a type when the user's choice in the list is final.
        for (WORD code : {CBN_SELCHANGE, CBN_SELENDOK})
            SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(kFileTypeCombo, code), reinterpret_cast<LPARAM>(types),
                                SMTO_ABORTIFHUNG, 5000, &result);
        if (!SendMessageTimeoutA(testsupport::FileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()),
                                 SMTO_ABORTIFHUNG, 5000, &result))
            return false;
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return true;
    }

    testsupport::RegistryKeySnapshot settings{kSettingsKey};
    testsupport::TempFolder files, temp;
    std::unique_ptr<testsupport::ChildProcess> kestrune;
    HWND mainWindow = nullptr;
};

TEST_F(Mp3DocumentTest, AnOpenedMp3IsSavedAsWaveAndAsMp3) {
    const Pcm sine = codectest::Sine(44100, 2, 44100 * 2, 1000.0, 0.5);
    const std::string source = files.Path() + "tune.mp3";
    codectest::EncodeMp3(source, sine, 128);
    const std::string original = testsupport::ReadAll(source);

    kestrune.reset(new testsupport::ChildProcess);
    ASSERT_TRUE(testsupport::StartKestrune(*kestrune, {source}));
    mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_EQ(WaitForCaption("Arvane Audio Kestrune: tune.mp3"), "Arvane Audio Kestrune: tune.mp3")
        << "the MP3 opens as a document";

    // Save As a WAV: the decoded sound, every frame of it.
    HWND dialog = OpenSaveAs();
    ASSERT_NE(dialog, nullptr) << "Save As shows the common dialog";
    ASSERT_TRUE(SaveAs(dialog, 0, files.Path() + "copy.wav"));
    ASSERT_EQ(WaitForCaption("Arvane Audio Kestrune: copy.wav"), "Arvane Audio Kestrune: copy.wav");
    testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); });
    Pcm wave;
    ASSERT_TRUE(codectest::ReadWave(files.Path() + "copy.wav", &wave));
    EXPECT_EQ(wave.frames(), sine.frames());
    EXPECT_NEAR(codectest::Frequency(wave, 0, 2000), 1000.0, 2.0);

    // Save As an MP3: the MP3 dialog offers LAME; Start writes the file.
    dialog = OpenSaveAs();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(SaveAs(dialog, 1, files.Path() + "again.mp3"));
    HWND mp3Dialog = testsupport::WaitForWindow("TWaveToMP3ConversionForm", "Arvane Audio Kestrune MP3 Conversion",
                                                kestrune->Id(), 20000);
    ASSERT_NE(mp3Dialog, nullptr) << "the MP3 dialog shows";
    HWND start = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return (start = ChildWithText(mp3Dialog, "&Start")) && IsWindowEnabled(start); }));
    PostMessageA(start, BM_CLICK, 0, 0);
    ASSERT_EQ(WaitForCaption("Arvane Audio Kestrune: again.mp3", 60000), "Arvane Audio Kestrune: again.mp3");
    testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); });

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune->WaitForExit()) << "the program ends when its main window closes";
    EXPECT_EQ(kestrune->ExitCode(), 0u);

    ASSERT_TRUE(DecodeMp3(files.Path() + "again.mp3", files.Path() + "again.wav"));
    Pcm again;
    ASSERT_TRUE(codectest::ReadWave(files.Path() + "again.wav", &again));
    EXPECT_EQ(again.frames(), sine.frames());
    EXPECT_NEAR(codectest::Frequency(again, 1, 2000), 1000.0, 2.0);
    EXPECT_TRUE(testsupport::ReadAll(source) == original) << "the user's file is untouched";
    EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty());
}

// A wave whose song information holds a comment, saved as MP3: the new file carries the comment in its
// tag, and the program goes on (it reads the new file's bit rate back through the MP3 decoder, which a
// comment frame once sent into an endless loop).
TEST_F(Mp3DocumentTest, ACommentSavedIntoAnMp3StaysAndTheProgramGoesOn) {
    const std::string source = files.Path() + "commented.wav";
    codectest::WriteWave(source, codectest::Sine(44100, 2, 44100, 1000.0, 0.5));
    std::string wave = testsupport::ReadAll(source);
    const std::string tag = codectest::CommentTag("kept?");
    // The tag in an "id3 " chunk after the data (its size is even), and the RIFF size grown by it.
    wave += "id3 ";
    for (int i = 0; i < 4; ++i) wave.push_back(char(uint32_t(tag.size()) >> (8 * i)));
    wave += tag;
    for (int i = 0; i < 4; ++i) wave[4 + i] = char(uint32_t(wave.size() - 8) >> (8 * i));
    files.WriteFile("commented.wav", wave);

    kestrune.reset(new testsupport::ChildProcess);
    ASSERT_TRUE(testsupport::StartKestrune(*kestrune, {source}));
    mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_EQ(WaitForCaption("Arvane Audio Kestrune: commented.wav"), "Arvane Audio Kestrune: commented.wav");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }, 20000));
    HWND dialog = OpenSaveAs();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(SaveAs(dialog, 1, files.Path() + "commented.mp3"));
    HWND mp3Dialog = testsupport::WaitForWindow("TWaveToMP3ConversionForm", "Arvane Audio Kestrune MP3 Conversion",
                                                kestrune->Id(), 20000);
    ASSERT_NE(mp3Dialog, nullptr);
    HWND start = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return (start = ChildWithText(mp3Dialog, "&Start")) && IsWindowEnabled(start); }));
    PostMessageA(start, BM_CLICK, 0, 0);
    ASSERT_EQ(WaitForCaption("Arvane Audio Kestrune: commented.mp3", 60000), "Arvane Audio Kestrune: commented.mp3")
        << "the save ends and the window answers";
    EXPECT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }, 20000));
    const std::string saved = testsupport::ReadAll(files.Path() + "commented.mp3");
    EXPECT_EQ(saved.compare(0, 3, "ID3"), 0);
    EXPECT_NE(saved.find("kept?"), std::string::npos) << "the comment is in the saved file's tag";

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune->WaitForExit()) << "the program ends when its main window closes";
    EXPECT_EQ(kestrune->ExitCode(), 0u);
}

// A wave at a rate and width the MP3 encoders do not take, saved as MP3 on a system with the system's MP3
// codec: the program says that it will first upgrade the format, then makes the copy under "Changing
// Format..." with its progress and Cancel. Cancel stops it with the abort message, and nothing stays: no
// copy in the temp folder, no MP3, the document as it was (the program then closes without a question).
TEST_F(Mp3DocumentTest, ThePreparationOfAnMp3ShowsItsProgressAndACancelLeavesNothing) {
    testsupport::Mp3AcmCodecStandIn codecFile;
    ASSERT_TRUE(codecFile.Present());
    // Four hours at 8 kHz, 8 bits: its 11,025 Hz 16-bit copy takes a moment even on a fast machine.
    const uint32_t frames = 8000 * 3600 * 4;
    const std::string source = files.WriteFile("long.wav", testsupport::WaveBytes(8000, 8, 1, frames));

    kestrune.reset(new testsupport::ChildProcess);
    ASSERT_TRUE(testsupport::StartKestrune(*kestrune, {source}));
    mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_EQ(WaitForCaption("Arvane Audio Kestrune: long.wav", 60000), "Arvane Audio Kestrune: long.wav");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }, 30000));
    const std::vector<std::string> tempBefore = testsupport::FilesIn(temp.Path());

    HWND dialog = OpenSaveAs();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(SaveAs(dialog, 1, files.Path() + "long.mp3"));
    HWND box = testsupport::WaitForMessageBox(kestrune->Id(), 20000);
    ASSERT_NE(box, nullptr) << "the upgrade is announced";
    EXPECT_EQ(testsupport::MessageBoxText(box),
              "Warning: In order to encode the selected file to MP3, the source format will first be upgraded to 11025 "
              "Khz, 16 bits, Mono.");
    ASSERT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));

    // The progress window: its bar moves while the copy runs, and Cancel is there to click.
    HWND progress = testsupport::WaitForWindow("TProgressBarForm", "Changing Format...", kestrune->Id(), 20000);
    ASSERT_NE(progress, nullptr) << "the copy runs under the progress window";
    HWND bar = FindWindowExA(progress, nullptr, "msctls_progress32", nullptr);
    HWND cancel = ChildWithText(progress, "Cancel");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return SendMessageA(bar, PBM_GETPOS, 0, 0) > 0; }, 20000))
        << "the bar shows the copy's progress";
    EXPECT_TRUE(IsWindowVisible(cancel) && IsWindowEnabled(cancel));
    EXPECT_LT(SendMessageA(bar, PBM_GETPOS, 0, 0), 100);
    ASSERT_TRUE(testsupport::Activate(progress));
    testsupport::ClickWindow(cancel);

    box = testsupport::WaitForMessageBox(kestrune->Id(), 20000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(testsupport::MessageBoxText(box), "Warning: User has aborted the process.");
    ASSERT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }, 20000));
    EXPECT_TRUE(testsupport::FindTopWindows("TWaveToMP3ConversionForm", "", kestrune->Id()).empty() ||
                !IsWindowVisible(testsupport::FindTopWindows("TWaveToMP3ConversionForm", "", kestrune->Id()).front()))
        << "the export ends there";
    EXPECT_EQ(testsupport::TextOf(mainWindow), "Arvane Audio Kestrune: long.wav");
    std::vector<std::string> added;
    for (const std::string& name : testsupport::FilesIn(temp.Path()))
        if (std::find(tempBefore.begin(), tempBefore.end(), name) == tempBefore.end()) added.push_back(name);
    EXPECT_EQ(added, std::vector<std::string>()) << "no copy is left in the temp folder";
    EXPECT_FALSE(testsupport::PumpUntil([&] { return GetFileAttributesA((files.Path() + "long.mp3").c_str()) !=
                                                     INVALID_FILE_ATTRIBUTES; }, 500));

    // The document is unchanged: closing asks nothing.
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune->WaitForExit(30000)) << "the program ends without a question";
    EXPECT_EQ(kestrune->ExitCode(), 0u);
    EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty());
    EXPECT_EQ(testsupport::ReadAll(source).size(), size_t(frames) + 44);
}

}  // namespace
