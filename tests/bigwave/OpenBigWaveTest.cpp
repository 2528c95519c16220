// A real Kestrune.exe opens the largest WAVE file there can be from its command line: the waveform is
// scanned and shown, its peak file is saved beside it, the view answers the keys that move the caret to
// the end and back, and the program closes cleanly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BigWaveFile.h"
#include "TestSupport.h"

namespace {

using namespace bigwave;

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";

uint64_t SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The view's window in the main window: the waveform control of the current document.
HWND FindWaveView(HWND main) {
    HWND found = nullptr;
    EnumChildWindows(
        main,
        [](HWND w, LPARAM p) -> BOOL {
            if (testsupport::ClassNameOf(w) != "TKTR32WaveDisplay" || !IsWindowVisible(w)) return TRUE;
            *reinterpret_cast<HWND*>(p) = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

TEST(OpenBigWave, TheProgramShowsA4GiBWaveAndClosesCleanly) {
    if (const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll"}); !missing.empty())
        GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    BigFolder dir;
    testsupport::TempFolder temp;
    testsupport::RegistryKeySnapshot settings{kSettingsKey};
    settings.SetDword("Check For Update", 0);
    // The editor's working copy goes beside the wave, on the same memory file system when there is one.
    settings.SetString("Temp Path", dir.Path());
    const std::string wave = dir.Path() + "big.wav";
    ASSERT_EQ(MakeBigWave(wave), "");

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {wave}));
    const HWND main = testsupport::WaitForWindow("TMainForm", kTitle, kestrune.Id());
    ASSERT_NE(main, nullptr);
    const std::string caption = std::string(kTitle) + ": big.wav";
    EXPECT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(main) == caption; }, 120000))
        << "caption \"" << testsupport::TextOf(main) << "\"";
    for (HWND box : testsupport::FindTopWindows("#32770", "", kestrune.Id()))
        if (IsWindowVisible(box)) ADD_FAILURE() << "shown: \"" << testsupport::MessageBoxText(box) << "\"";
    EXPECT_EQ(SizeOf(dir.Path() + "big.kwp"), 6 + 2ull * 4 * Entries) << "the peak file of the whole wave";

    // The caret to the end of the file and back, as the user presses End and Home in the view.
    const HWND view = FindWaveView(main);
    ASSERT_NE(view, nullptr);
    for (UINT key : {VK_END, VK_HOME, VK_END}) {
        PostMessageA(view, WM_KEYDOWN, key, 0);
        PostMessageA(view, WM_KEYUP, key, 0xC0000001);
    }
    // The program still answers once the keys are handled.
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 30000, &answer));

    PostMessageA(main, WM_CLOSE, 0, 0);
    const bool ended = kestrune.WaitForExit(120000);
    if (!ended)
        for (HWND box : testsupport::FindTopWindows("#32770", "", kestrune.Id()))
            ADD_FAILURE() << "still shown: \"" << testsupport::MessageBoxText(box) << "\"";
    ASSERT_TRUE(ended) << "the program ends when its main window closes";
    EXPECT_EQ(kestrune.ExitCode(), 0u);
}
