// File > Export > To Real Audio in a real Kestrune.exe: the document given on the command line goes
// through Pentaro's dialog to the stand-in build engine, whose output the test reads back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Rmbe3260.h"
#include "TestSupport.h"

namespace {

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kDialogTitle = "Export Sound to RealAudio";
constexpr size_t kWaveHeaderBytes = 44;

TEST(ExportRealAudioTest, TheOpenDocumentIsExportedThroughTheMenuAndTheDialog) {
    const std::string missing =
        testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Pentaro.dll"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    testsupport::TempFolder files, temp;
    settings.SetDword("Check For Update", 0);
    settings.SetString("Temp Path", temp.Path());
    const std::string wave = testsupport::WaveBytes(22050, 16, 2, 30000);
    const std::string source = files.WriteFile("night song.wav", wave);

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {source}));
    HWND mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune.Id());
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": night song.wav"; }));

    // Alt+F, then "&Export" and "To &Real Audio..." by their letters (Wine does not read another
    // process's menus, so the keyboard works them as the user does).
    PostMessageA(mainWindow, WM_SYSCOMMAND, SC_KEYMENU, 'f');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !testsupport::FindTopWindows("#32768", "", kestrune.Id()).empty(); }));
    PostMessageA(mainWindow, WM_CHAR, 'e', 0);
    PostMessageA(mainWindow, WM_CHAR, 'r', 0);
    HWND dialog = testsupport::WaitForWindow("#32770", kDialogTitle, kestrune.Id(), 15000);
    ASSERT_NE(dialog, nullptr) << "the export dialog shows";
    const std::string output = files.Path() + "night song.ra";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(GetDlgItem(dialog, 1003)) == output; }))
        << "suggested: " << testsupport::TextOf(GetDlgItem(dialog, 1003));
    EXPECT_FALSE(IsWindowEnabled(mainWindow)) << "the dialog is modal over the main window";

    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1002)));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(dialog); }, 20000)) << "the finished export ends the dialog";
    const rmbe::OutputFile out = rmbe::ReadOutput(output);
    ASSERT_TRUE(out.valid);
    EXPECT_TRUE(out.done);
    std::string audio;
    for (const rmbe::OutputBlock& block : out.blocks) audio += block.bytes;
    EXPECT_EQ(audio.substr(0, wave.size() - kWaveHeaderBytes), wave.substr(kWaveHeaderBytes)) << "the source's audio";
    EXPECT_EQ(testsupport::ReadAll(source), wave) << "the user's file is untouched";

    // The command is over: the window closes and the program ends cleanly.
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune.WaitForExit());
    EXPECT_EQ(kestrune.ExitCode(), 0u);
}

// A program folder without Pentaro.dll, or with a library of that name that lacks the export: File > Export >
// To Real Audio says so, naming the file, and the program goes on. A library put in place meanwhile is
// looked for again at the next export.
TEST(ExportRealAudioTest, AMissingExportLibraryIsToldToTheUser) {
    const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "rmbe3260.dll"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    testsupport::TempFolder files, temp, stage;
    settings.SetDword("Check For Update", 0);
    settings.SetString("Temp Path", temp.Path());
    ASSERT_TRUE(testsupport::StageKestrune(stage.Path(), {"Pentaro.dll"}));
    const std::string source = files.WriteFile("song.wav", testsupport::WaveBytes(22050, 16, 2, 3000));

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(kestrune.Start(stage.Path() + "Kestrune.exe", {source}, stage.Path()));
    HWND mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune.Id());
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": song.wav" && IsWindowEnabled(mainWindow); },
        20000));
    auto exportAndExpect = [&](const std::string& text) {
        ASSERT_TRUE(testsupport::OpenMenuOf(mainWindow, kestrune.Id(), 'f'));
        PostMessageA(mainWindow, WM_CHAR, 'e', 0);
        PostMessageA(mainWindow, WM_CHAR, 'r', 0);
        HWND box = testsupport::WaitForMessageBox(kestrune.Id(), 15000);
        ASSERT_NE(box, nullptr) << "the missing library is told";
        EXPECT_EQ(testsupport::MessageBoxText(box), text);
        EXPECT_EQ(testsupport::MessageBoxCaption(box), kTitle);
        ASSERT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }));
        EXPECT_TRUE(testsupport::FindTopWindows("#32770", kDialogTitle, kestrune.Id()).empty());
    };
    exportAndExpect("Error : The RealAudio export library " + stage.Path() +
                    "Pentaro.dll could not be loaded. Please reinstall the program.");
    if (HasFatalFailure()) return;
    // Another library under the export library's name.
    ASSERT_TRUE(CopyFileA((stage.Path() + "rmbe3260.dll").c_str(), (stage.Path() + "Pentaro.dll").c_str(), FALSE));
    exportAndExpect("Error : The RealAudio export library " + stage.Path() +
                    "Pentaro.dll does not offer the export (RAExport). Please reinstall the program.");
    if (HasFatalFailure()) return;

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune.WaitForExit());
    EXPECT_EQ(kestrune.ExitCode(), 0u);
    EXPECT_EQ(testsupport::FilesIn(temp.Path()), std::vector<std::string>()) << "no copy of the sound stays";
}

}  // namespace
