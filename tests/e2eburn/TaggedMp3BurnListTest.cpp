// MP3 files handed to a real Kestrune.exe with "/Burn": one tagged by another program is listed, and
// one the decoder finds no sound in is named in a message rather than left out without a word.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "BurnSim.h"
#include "BurnWindows.h"
#include "CodecTest.h"
#include "TaggedMp3.h"
#include "TestSupport.h"

namespace {

using burn_test::ListRows;
using burn_test::VisibleWindow;

// Both files carry the same tag and differ only in what follows it, so the one row and the one
// message depend on the sound, not on the tag.
TEST(TaggedMp3BurnList, ATaggedMp3IsListedAndOneWithoutSoundIsNamed) {
    const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Frellix.dll", "Nestovar.dll"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", "Arvane Audio Kestrune").empty()) << "another Kestrune runs";
    // Locals are destroyed in reverse order: the process object goes first, then the simulated
    // machine and the settings, and the folders they were given last.
    testsupport::TempFolder temp, music;
    burn_test::BurnSettings burnSettings(temp.Path());
    burn_test::Machine machine({{'F', "Sim CD-RW", "8"}});

    codectest::EncodeMp3(music.Path() + "stream.mp3", codectest::Sine(44100, 2, 44100 * 2, 1000.0, 0.5), 128);
    const std::string tagged =
        music.WriteFile("commented.mp3", codectest::CommentTag("kept?") + testsupport::ReadAll(music.Path() + "stream.mp3"));
    // An MPEG frame header starts with the byte 0xFF; 5000 bytes of 'x' (0x78) hold none.
    const std::string noSound = music.WriteFile("no sound.mp3", codectest::CommentTag("kept?") + std::string(5000, 'x'));

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {"/Burn", tagged, noSound}));
    HWND burnWindow = VisibleWindow("TCDBurnForm", kestrune.Id());
    ASSERT_NE(burnWindow, nullptr) << "\"/Burn\" shows the burn window";
    HWND box = testsupport::WaitForMessageBox(kestrune.Id(), 30000);
    ASSERT_NE(box, nullptr) << "the file that cannot be listed is named";
    // The message carries the full path, as it was handed over on the command line.
    EXPECT_EQ(testsupport::MessageBoxText(box), "Error: Format of " + noSound + " file is not supported.");
    ASSERT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
    // Two files less the refused one leave one row; the count is polled because the list may fill
    // only after the box is answered.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 1; })) << ListRows(burnWindow);

    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_CONTROL, 'E');
    HWND main = VisibleWindow("TMainForm", kestrune.Id());
    ASSERT_NE(main, nullptr) << "Ctrl+E shows the editor";
    // Posted rather than sent, so the test doesn't block while the program shuts down.
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kestrune.WaitForExit(20000));
    // The wait above is an EXPECT, so a timeout still gets here; a process left running would fail
    // the next run's check for another Kestrune.
    if (kestrune.Running()) kestrune.Kill();
}

}  // namespace
