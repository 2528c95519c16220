// A burn through the outside burning program from a real Kestrune.exe on an older system, as a user
// does it: the file is handed over with "/Burn", Ctrl+B burns, the program gets the playlist and burns
// it, and the window's close ends Kestrune. Nothing of the run is left in the temp-files folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "BurnEngines.h"
#include "BurnWindows.h"
#include "BurnSim.h"
#include "TestSupport.h"

namespace {

using namespace burn_test;

TEST(OutsideProgramBurnEndToEnd, CtrlBBurnsThroughTheRegisteredProgramAndLeavesNothingInTheTempFolder) {
    if (const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Frellix.dll", "Lobbarn.exe"});
        !missing.empty())
        GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", "Arvane Audio Kestrune").empty())
        << "another Kestrune runs in this prefix";
    // An older system: neither the Windows-path library nor, with its registration put aside, the CD engine.
    OlderSystem oldSystem;
    NoCdEngine noEngine;
    testsupport::TempFolder temp, music, tools;
    BurnSettings burnSettings(temp.Path());
    Machine machine({{'F', "Sim CD-RW", "8"}});
    LobbarnInstall lobbarn(tools);
    const std::string log = tools.Path() + "lobbarn.log";
    SetEnvironmentVariableA("KESTRUNE_LOBBARN_LOG", log.c_str());

    CreateDirectoryA((music.Path() + "Rock & Roll").c_str(), nullptr);
    const std::string audio = Pattern(BLOCK * 3 + 100, 5);
    const std::string song = music.WriteFile("Rock & Roll\\side A.wav", CdWave(audio));

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {"/Burn", song}));
    SetEnvironmentVariableA("KESTRUNE_LOBBARN_LOG", nullptr);
    HWND burnWindow = VisibleWindow("TCDBurnForm", kestrune.Id(), 20000);
    ASSERT_NE(burnWindow, nullptr) << "\"/Burn\" shows the burn window";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 1; })) << "the file is listed";

    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_CONTROL, 'B');
    // The speed is asked unless the program already knows it burns through the outside program.
    if (HWND speed = VisibleWindow("TOKBottomDlg", kestrune.Id(), 3000)) {
        testsupport::Activate(speed);
        testsupport::PressKeys(0, VK_TAB);
        testsupport::PressKeys(0, VK_SPACE);
    }

    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::ReadAll(log).find("result ") != std::string::npos; },
                                       30000))
        << "the outside program ran: " << testsupport::ReadAll(log);
    EXPECT_NE(testsupport::ReadAll(log).find("track " + song + "\r\nresult 0\r\n"), std::string::npos)
        << testsupport::ReadAll(log);
    const std::string image = testsupport::ReadAll(machine.Image('F') + "\\image.bin");
    EXPECT_EQ(image.size(), Padded(audio).size());
    EXPECT_TRUE(image == Padded(audio)) << "the track reached the disc as listed";
    // The playlist and the empty file that reserved its name go once the program has ended.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return testsupport::FilesMatching(temp.Path(), "*").empty(); }, 10000))
        << testsupport::FilesMatching(temp.Path(), "*").front();
    EXPECT_TRUE(testsupport::FindTopWindows("#32770", "", kestrune.Id()).empty()) << "a burn that worked shows no box";

    // Closing the burn window ends the program cleanly.
    PostMessageA(burnWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kestrune.WaitForExit(20000));
    if (kestrune.Running()) kestrune.Kill();
    EXPECT_EQ(kestrune.ExitCode(), 0u);
}

}  // namespace
