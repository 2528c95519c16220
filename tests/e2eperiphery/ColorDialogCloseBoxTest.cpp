// The "Set Colors" dialog in a real Kestrune.exe left by its title bar's close box: a choice made in it
// is dropped as by Cancel, so the program's end does not save it and the next start still shows the
// stored colour.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"

namespace {

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSchemeKey = "Software\\Arvane Audio\\Kestrune\\Color Scheme\\Default Scheme";

std::string ReadValue(const char* name) { return testsupport::ReadUserString(kSchemeKey, name); }

HWND FindChild(HWND parent, const std::string& text) { return testsupport::FindChildByText(parent, text); }

bool Checked(HWND button) {
    DWORD_PTR state = 0;
    SendMessageTimeoutA(button, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
    return state == BST_CHECKED;
}

class ColorDialogCloseBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
        settings.SetDword("Check For Update", 0);
        settings.SetString("Temp Path", temp.Path());
        source = files.WriteFile("tone.wav", testsupport::WaveBytes(22050, 16, 1, 22050));
    }
    void TearDown() override {
        if (kestrune) kestrune->Kill();
    }

    bool Start() {
        kestrune.reset(new testsupport::ChildProcess);
        if (!testsupport::StartKestrune(*kestrune, {source})) return false;
        mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
        return mainWindow && testsupport::PumpUntil([&] {
                   return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": tone.wav" &&
                          IsWindowEnabled(mainWindow);
               });
    }

    // View > Set Colors...
    HWND OpenColors() {
        testsupport::PumpUntil([] { return false; }, 300);
        if (!testsupport::OpenMenuOf(mainWindow, kestrune->Id(), 'v')) return nullptr;
        PostMessageA(mainWindow, WM_CHAR, 'c', 0);
        HWND dialog = nullptr;
        testsupport::PumpUntil([&] {
            for (HWND w : testsupport::FindTopWindows("TColorForm", "Set Colors", kestrune->Id()))
                if (IsWindowVisible(w)) dialog = w;
            return dialog != nullptr;
        }, 15000);
        return dialog;
    }

    bool Quit() {
        PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        return kestrune->WaitForExit() && kestrune->ExitCode() == 0;
    }

    testsupport::RegistryKeySnapshot settings{"Software\\Arvane Audio\\Kestrune\\Settings"};
    testsupport::RegistryKeySnapshot scheme{kSchemeKey};
    testsupport::TempFolder files, temp;
    std::string source;
    std::unique_ptr<testsupport::ChildProcess> kestrune;
    HWND mainWindow = nullptr;
};

TEST_F(ColorDialogCloseBoxTest, AChoiceLeftByTheCloseBoxIsNotSavedAtExit) {
    // The first element, selected when the dialog opens, has a stored colour of its own.
    scheme.SetString("Waveform Background", "clRed");
    ASSERT_TRUE(Start());
    HWND dialog = OpenColors();
    ASSERT_NE(dialog, nullptr) << "View > Set Colors... shows the dialog";
    HWND byDefault = FindChild(dialog, "Default");
    HWND custom = FindChild(dialog, "Customize");
    ASSERT_TRUE(byDefault && custom);
    EXPECT_TRUE(Checked(custom)) << "the stored colour shows as Customize";
    DWORD_PTR result = 0;
    SendMessageTimeoutA(byDefault, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    ASSERT_TRUE(Checked(byDefault));

    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }));
    ASSERT_TRUE(Quit());
    EXPECT_EQ(ReadValue("Waveform Background"), "clRed") << "the end of the program kept the stored colour";

    ASSERT_TRUE(Start());
    dialog = OpenColors();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Checked(FindChild(dialog, "Customize"))) << "the next start shows the stored colour";
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }));
    ASSERT_TRUE(Quit());
}

}  // namespace
