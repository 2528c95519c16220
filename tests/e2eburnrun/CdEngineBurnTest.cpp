// A burn through the CD engine library from a real Kestrune.exe on a system without the Windows-path
// library, as a user does it: the files are handed over with "/Burn"; Ctrl+B first refuses a listed
// 8-bit mono wave by name before anything is written; Alt+Delete removes it and Ctrl+B burns the two
// others into the simulated recorder, whose image then holds the listed audio.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "BurnEngines.h"
#include "BurnSim.h"
#include "BurnWindows.h"
#include "CodecTest.h"
#include "TestSupport.h"

namespace {

using namespace burn_test;

// Answers the next box of the process with OK; its text.
std::string AnswerBox(DWORD process) {
    HWND box = testsupport::WaitForMessageBox(process, 30000);
    if (!box) return std::string();
    const std::string text = testsupport::MessageBoxText(box);
    testsupport::PressMessageBoxButton(box, IDOK);
    testsupport::PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); });
    return text;
}

TEST(CdEngineBurnEndToEnd, AWaveTheEngineCannotTakeIsNamedFirstThenTheRestIsBurned) {
    if (const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Dovrik.dll", "CdEngine.dll"});
        !missing.empty())
        GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", "Arvane Audio Kestrune").empty())
        << "another Kestrune runs in this prefix";
    // No Windows-path library; the CD engine is registered.
    OlderSystem oldSystem;
    ASSERT_TRUE(testsupport::RegisterServerBeside("CdEngine.dll"));
    testsupport::TempFolder temp, music;
    BurnSettings burnSettings(temp.Path());
    Machine machine({{'F', "Sim CD-RW", "8"}});

    const std::string low = music.Path() + "old tape.wav";
    codectest::WriteWave(low, codectest::Sine(22050, 1, 22050, 440.0, 0.3), 8);
    const std::string audioA = Pattern(BLOCK * 40 + 100, 7), audioB = Pattern(BLOCK * 25 + 4, 8);
    const std::string song = music.WriteFile("side A.wav", CdWave(audioA));
    const std::string other = music.WriteFile("side B.wav", CdWave(audioB));

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {"/Burn", low, song, other}));
    HWND burnWindow = VisibleWindow("TCDBurnForm", kestrune.Id());
    ASSERT_NE(burnWindow, nullptr) << "\"/Burn\" shows the burn window";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 3; })) << "the files are listed";

    // The refusal comes before the speed is asked and names only the wave the disc cannot take.
    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_CONTROL, 'B');
    const std::string refusal = AnswerBox(kestrune.Id());
    EXPECT_EQ(refusal.rfind("Error: These files cannot be burned on an Audio CD", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(low + " is 22,050 Hz 8-bit mono"), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find(song), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find(other), std::string::npos) << refusal;
    EXPECT_EQ(GetFileAttributesA(machine.Image('F').c_str()), INVALID_FILE_ATTRIBUTES) << "nothing was written";

    // The first row is selected: Alt+Delete removes it, and Ctrl+B burns the other.
    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_MENU, VK_DELETE);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 2; })) << "the refused file is removed";
    testsupport::PressKeys(VK_CONTROL, 'B');
    HWND speed = VisibleWindow("TOKBottomDlg", kestrune.Id());
    ASSERT_NE(speed, nullptr) << "Ctrl+B asks for the speed";
    testsupport::Activate(speed);
    testsupport::PressKeys(0, VK_TAB);  // past "Prevent Truncation", shown for this engine, to OK
    testsupport::PressKeys(0, VK_TAB);
    testsupport::PressKeys(0, VK_SPACE);
    EXPECT_EQ(AnswerBox(kestrune.Id()), "A CD was recorded successfully.");

    const std::string image = testsupport::ReadAll(machine.Image('F') + "\\image.bin");
    EXPECT_EQ(image.size(), Padded(audioA).size() + Padded(audioB).size());
    EXPECT_TRUE(image == Padded(audioA) + Padded(audioB)) << "the tracks reached the disc as listed, in order";
    const std::string cue = testsupport::ReadAll(machine.Image('F') + "\\image.cue");
    EXPECT_NE(cue.find("TRACK 02"), std::string::npos) << cue;
    EXPECT_EQ(cue.find("TRACK 03"), std::string::npos) << cue;

    PostMessageA(burnWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kestrune.WaitForExit(20000));
    if (kestrune.Running()) kestrune.Kill();
    EXPECT_EQ(kestrune.ExitCode(), 0u);
}

}  // namespace
