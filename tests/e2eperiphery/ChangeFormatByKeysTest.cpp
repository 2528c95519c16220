// A user's road through a real Kestrune.exe by keys: Edit > Change Format... opens the format chooser
// seeded with the stored default, OK converts the document, File > Save As... writes it in the new
// format; at the end the program writes the colour scheme, keeping a stored custom colour.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "TestSupport.h"

namespace {

constexpr const char* kTitle = "Arvane Audio Kestrune";

uint32_t Le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && at + i < s.size(); ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return v;
}

std::string ReadValue(const char* key, const char* name) { return testsupport::ReadUserString(key, name); }

class ChangeFormatByKeysTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (kestrune) kestrune->Kill();
    }
    bool OpenMenu(char letter) {
        // A command's progress windows come and go one after another (the conversion's, then the peaks'); the
        // menu opens only once the main window is the program's one shown form and takes input again.
        testsupport::PumpUntil([&] {
            if (!IsWindowEnabled(mainWindow)) return false;
            for (HWND w : testsupport::FindTopWindows("", "", kestrune->Id()))
                if (w != mainWindow && IsWindowVisible(w) && testsupport::ClassNameOf(w) != "TApplication") return false;
            return true;
        }, 20000);
        return testsupport::OpenMenuOf(mainWindow, kestrune->Id(), letter);
    }
    HWND WaitForDialog(const std::function<bool(HWND)>& match) {
        HWND found = nullptr;
        testsupport::PumpUntil([&] {
            for (HWND w : testsupport::FindTopWindows("#32770", "", kestrune->Id()))
                if (IsWindowVisible(w) && match(w)) found = w;
            return found != nullptr;
        }, 15000);
        return found;
    }
    std::unique_ptr<testsupport::ChildProcess> kestrune;
    HWND mainWindow = nullptr;
};

TEST_F(ChangeFormatByKeysTest, TheChosenFormatIsConvertedAndSavedAndTheSchemeWrittenAtTheEnd) {
    const std::string missing =
        testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Tindrel.dll"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    testsupport::RegistryKeySnapshot format{"Software\\Arvane Audio\\Kestrune\\Change Format"};
    const char* schemeKey = "Software\\Arvane Audio\\Kestrune\\Color Scheme\\Default Scheme";
    testsupport::RegistryKeySnapshot scheme{schemeKey};
    testsupport::TempFolder files, temp;
    settings.SetDword("Check For Update", 0);
    settings.SetDword("Song Info Dialog", 0);
    settings.SetString("Temp Path", temp.Path());
    // The chooser starts from the stored default: 8,000 Hz, 8 bits, mono.
    format.SetDword("Sample Size", 8);
    format.SetDword("Channels", 1);
    format.SetDword("Sampling Rate", 8000);
    scheme.SetString("Cursor", "clRed");
    const std::string source = files.WriteFile("voice memo.wav", testsupport::WaveBytes(22050, 16, 2, 22050));

    kestrune.reset(new testsupport::ChildProcess);
    ASSERT_TRUE(testsupport::StartKestrune(*kestrune, {source}));
    mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": voice memo.wav"; }));
    testsupport::PumpUntil([] { return false; }, 500);

    // Edit > Change Format...
    ASSERT_TRUE(OpenMenu('e'));
    PostMessageA(mainWindow, WM_CHAR, 'f', 0);
    // The audio compression manager's chooser (Wine keeps its own caption, not the one passed).
    HWND chooser = WaitForDialog([](HWND) { return true; });
    if (!chooser)
        for (HWND w : testsupport::FindTopWindows("", "", kestrune->Id()))
            if (IsWindowVisible(w))
                ADD_FAILURE() << "shown: " << testsupport::ClassNameOf(w) << " \"" << testsupport::TextOf(w) << "\" "
                              << testsupport::MessageBoxText(w);
    ASSERT_NE(chooser, nullptr) << "the format chooser shows";
    DWORD_PTR result = 0;
    SendMessageTimeoutA(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDOK)),
                        SMTO_ABORTIFHUNG, 10000, &result);
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return IsWindowEnabled(mainWindow) && testsupport::FindTopWindows("#32770", "", kestrune->Id()).empty();
    }, 20000)) << "the conversion ends without a message";
    testsupport::PumpUntil([] { return false; }, 300);

    // File > Save As... to a new name.
    ASSERT_TRUE(OpenMenu('f'));
    PostMessageA(mainWindow, WM_CHAR, 's', 0);
    HWND saveDialog = WaitForDialog([](HWND w) { return testsupport::FileNameBox(w) != nullptr; });
    ASSERT_NE(saveDialog, nullptr) << "Save As shows the common dialog";
    const std::string target = files.Path() + "converted.wav";
    SendMessageTimeoutA(testsupport::FileNameBox(saveDialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()), SMTO_ABORTIFHUNG,
                        5000, &result);
    SendMessageTimeoutA(saveDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(saveDialog, IDOK)), SMTO_ABORTIFHUNG, 10000, &result);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": converted.wav"; }, 20000));
    testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); });
    testsupport::PumpUntil([] { return false; }, 300);

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune->WaitForExit());
    EXPECT_EQ(kestrune->ExitCode(), 0u);

    const std::string saved = testsupport::ReadAll(target);
    ASSERT_GE(saved.size(), 44u);
    EXPECT_EQ(Le(saved, 20, 2), 1u) << "PCM";
    EXPECT_EQ(Le(saved, 22, 2), 1u) << "mono";
    EXPECT_EQ(Le(saved, 24, 4), 8000u);
    EXPECT_EQ(Le(saved, 34, 2), 8u);
    EXPECT_EQ(testsupport::ReadAll(source), testsupport::WaveBytes(22050, 16, 2, 22050)) << "the source is untouched";
    // The program's end wrote the scheme: the stored custom colour stays, every other element its default.
    EXPECT_EQ(ReadValue(schemeKey, "Cursor"), "clRed");
    EXPECT_EQ(ReadValue(schemeKey, "Waveform"), "$00FFB56A");
    EXPECT_EQ(ReadValue(schemeKey, "Clipping Light Off"), "clGray");
}

}  // namespace
