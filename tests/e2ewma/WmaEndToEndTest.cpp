// A WMA file opened through File > Open in a real Kestrune.exe becomes a document, and File > Export >
// To WMA writes it out again through the export dialog; the test works both by keys as a user does
// and reads the written file back through the WMA decoder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CodecTest.h"
#include "Gorrimel.h"
#include "Gusperra.h"
#include "TestSupport.h"

namespace {

// Takes WMA through the program's own menus and dialogs and checks what ends up on disk. The first
// test encodes a tone with Gusperra.dll, lets the program open and export it, and decodes the
// export with Gorrimel.dll to find the same pitch; the second leaves the export dialog by Esc and
// expects no file. Both write the settings before the launch, wait for each window before giving
// it input, and inspect the folders after the program has ended, when nothing can be written late.
constexpr const char* kTitle = "Arvane Audio Kestrune";

TEST(WmaEndToEndTest, AWmaFileOpensAsADocumentAndIsExportedToWmaAgain) {
    const std::string missing =
        testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Gorrimel.dll", "Gusperra.dll"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    testsupport::TempFolder files, temp;
    settings.SetDword("Check For Update", 0);
    settings.SetString("Temp Path", temp.Path());
    // The song information would stand in front of the save dialog.
    settings.SetDword("Song Info Dialog", 0);

    // The fixture: a two-second tone encoded by the WMA library the program itself uses.
    HMODULE gusperra = codectest::LoadFromBin("Gusperra.dll");
    ASSERT_NE(gusperra, nullptr);
    auto convert = codectest::Bind<decltype(&ConvertFileToWMA)>(gusperra, "ConvertFileToWMA");
    const std::string wave = files.Path() + "tone.wav";
    // 44100 frames at 22050 per second make the two seconds. The rate and the 800 Hz are what the
    // decoded export is measured against at the end.
    codectest::WriteWave(wave, codectest::Sine(22050, 2, 44100, 800.0, 0.5));
    const std::string source = files.Path() + "tone.wma";
    int32_t progress = 0, status = 0, cancel = 0, error = 0;
    ASSERT_EQ(convert(wave.c_str(), source.c_str(), 2, "Windows Media Audio V2", &progress, &status, &cancel, &error), 0);
    // Kept from before the program sees the file, to show later that opening and exporting left it
    // alone.
    const std::string sourceBytes = testsupport::ReadAll(source);

    // Declared after the snapshot and the folders, so it is destroyed before them when a failed
    // assertion leaves the test early.
    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {}));
    HWND mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune.Id());
    ASSERT_NE(mainWindow, nullptr);
    // "#32768" is the window class of menus. Waiting for one matters because a letter posted too
    // early would reach the form and not the menu.
    auto openMenu = [&](char letter) {
        PostMessageA(mainWindow, WM_SYSCOMMAND, SC_KEYMENU, letter);
        return testsupport::PumpUntil([&] { return !testsupport::FindTopWindows("#32768", "", kestrune.Id()).empty(); });
    };

    // File > Open..., the file's name typed into the dialog and Enter.
    ASSERT_TRUE(openMenu('f'));
    PostMessageA(mainWindow, WM_CHAR, 'o', 0);
    HWND open = testsupport::WaitForFileDialog(kestrune.Id());
    ASSERT_NE(open, nullptr);
    // The text is sent, not posted: Windows carries the string of a sent WM_SETTEXT into the other
    // process, and the call returns only once it is handled, so the name stands in the box before
    // Enter arrives.
    SendMessageA(testsupport::FileNameBox(open), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(source.c_str()));
    PostMessageA(testsupport::FileNameBox(open), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": tone.wma"; },
                                       20000))
        << "the decoded file is the current document: " << testsupport::TextOf(mainWindow);
    // The title alone does not show that the main window takes input again, which the menu keys
    // below need.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }));

    // File > Export > To WMA..., a name typed into the dialog and Enter (the dialog's default Export).
    ASSERT_TRUE(openMenu('f'));
    // 'e' opens the submenu and 'w' picks from it, so the order of the two posts counts.
    PostMessageA(mainWindow, WM_CHAR, 'e', 0);
    PostMessageA(mainWindow, WM_CHAR, 'w', 0);
    HWND dialog = testsupport::WaitForWindow("TWMAExportForm", "Export Sound to WMA", kestrune.Id(), 15000);
    ASSERT_NE(dialog, nullptr) << "the export dialog shows";
    HWND name = testsupport::FirstEdit(dialog);
    ASSERT_NE(name, nullptr);
    // Given without an extension. The message and the decoding below expect again.wma, so the
    // program has to add it.
    const std::string target = files.Path() + "again";
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
    PostMessageA(name, WM_KEYDOWN, VK_RETURN, 0);
    HWND box = testsupport::WaitForMessageBox(kestrune.Id(), 30000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(testsupport::MessageBoxText(box), "Exported to file " + target + ".wma Successfully!");
    EXPECT_EQ(testsupport::MessageBoxCaption(box), "Export Successful!");
    ASSERT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
    // The dialog may be destroyed or merely hidden; either counts as closed.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }));

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune.WaitForExit());
    EXPECT_EQ(kestrune.ExitCode(), 0u);
    EXPECT_EQ(testsupport::ReadAll(source), sourceBytes) << "the user's file is untouched";
    EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty());

    // The written file is WMA with the document's sound: the decoder reads it back.
    HMODULE gorrimel = codectest::LoadFromBin("Gorrimel.dll");
    auto decode = codectest::Bind<decltype(&ConvertWmaFileIntoWave)>(gorrimel, "ConvertWmaFileIntoWave");
    // Starts at 1 so that a decoder which never sets its result fails the check for 0 below.
    int32_t percent = 0, decoded = 1;
    // The variable was last handed to the encoder, so it is cleared before the decoder gets it.
    cancel = 0;
    const std::string back = files.Path() + "back.wav";
    decode((target + ".wma").c_str(), back.c_str(), &cancel, &percent, &decoded);
    ASSERT_EQ(decoded, 0);
    codectest::Pcm pcm;
    ASSERT_TRUE(codectest::ReadWave(back, &pcm));
    EXPECT_EQ(pcm.rate, 22050u);
    // WMA is lossy, so the samples cannot be compared one by one. The pitch may be off by one
    // percent: 792 to 808 Hz passes.
    EXPECT_NEAR(codectest::Frequency(pcm, 0, 4096), 800.0, 8.0);
}

// Esc on File > Export > To WMA closes the dialog as its "&Cancel" does: nothing is exported and nothing is
// said, and the editor takes input again.
TEST(WmaEndToEndTest, EscClosesTheExportDialogAndExportsNothing) {
    // Gorrimel.dll is not asked for, because this test decodes nothing.
    const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Gusperra.dll"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    testsupport::TempFolder files, temp;
    settings.SetDword("Check For Update", 0);
    settings.SetString("Temp Path", temp.Path());
    const std::string wave = files.Path() + "song.wav";
    codectest::WriteWave(wave, codectest::Sine(22050, 2, 22050, 800.0, 0.5));

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {wave}));
    HWND mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune.Id());
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": song.wav" && IsWindowEnabled(mainWindow); },
        20000));

    ASSERT_TRUE(testsupport::OpenMenuOf(mainWindow, kestrune.Id(), 'f'));
    PostMessageA(mainWindow, WM_CHAR, 'e', 0);
    PostMessageA(mainWindow, WM_CHAR, 'w', 0);
    HWND dialog = testsupport::WaitForWindow("TWMAExportForm", "Export Sound to WMA", kestrune.Id(), 15000);
    ASSERT_NE(dialog, nullptr) << "the export dialog shows";
    // The wait after Esc looks for a dialog that is not visible, so one that had not shown yet
    // would pass it at once.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(dialog); }));
    HWND name = testsupport::FirstEdit(dialog);
    ASSERT_NE(name, nullptr);
    // A full, usable name is filled in, so an export started by mistake would leave a file in the
    // folder searched at the end.
    const std::string target = files.Path() + "escaped.wma";
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
    // The key press names no window, so the dialog has to be active first to be the one that gets
    // it.
    ASSERT_TRUE(testsupport::Activate(dialog));
    testsupport::PressKeys(0, VK_ESCAPE);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !IsWindowVisible(dialog); }, 10000)) << "Esc closes the dialog";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }, 10000));
    // "#32770" is the class of message boxes and standard dialogs. A hidden one is tolerated; a
    // visible one fails the test and its text is reported.
    for (HWND box : testsupport::FindTopWindows("#32770", "", kestrune.Id()))
        EXPECT_FALSE(IsWindowVisible(box)) << testsupport::MessageBoxText(box);

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune.WaitForExit());
    EXPECT_EQ(kestrune.ExitCode(), 0u);
    // The folder held only song.wav at the start, so a .wma file found here could only come from
    // an export.
    EXPECT_EQ(testsupport::FilesIn(files.Path(), "*.wma"), std::vector<std::string>()) << "nothing was exported";
    EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty());
}

}  // namespace
