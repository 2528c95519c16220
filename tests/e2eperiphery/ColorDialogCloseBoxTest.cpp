// The "Set Colors" dialog in a real Kestrune.exe left by its title bar's close box, or still open when
// the program is closed: a choice made in it is dropped as by Cancel, so the program's end does not save
// it and the next start still shows the stored colour.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "ToneProgram.h"

namespace {

constexpr const char* kSchemeKey = "Software\\Arvane Audio\\Kestrune\\Color Scheme\\Default Scheme";

std::string ReadValue(const char* name) { return testsupport::ReadUserString(kSchemeKey, name); }

HWND FindChild(HWND parent, const std::string& text) { return testsupport::FindChildByText(parent, text); }

bool Checked(HWND button) {
    DWORD_PTR state = 0;
    SendMessageTimeoutA(button, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
    return state == BST_CHECKED;
}

class ColorDialogCloseBoxTest : public ToneProgramTest {
protected:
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

    testsupport::RegistryKeySnapshot scheme{kSchemeKey};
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

// The program closed while the dialog is still open: its choice was never confirmed, so the end of the
// program writes the stored colour, not the dialog's.
TEST_F(ColorDialogCloseBoxTest, AChoiceStillOpenWhenTheProgramIsClosedIsNotSaved) {
    scheme.SetString("Waveform Background", "clRed");
    ASSERT_TRUE(Start());
    HWND dialog = OpenColors();
    ASSERT_NE(dialog, nullptr);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(FindChild(dialog, "Default"), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    ASSERT_TRUE(Checked(FindChild(dialog, "Default")));

    ASSERT_TRUE(Quit()) << "the program ends under the open dialog";
    EXPECT_EQ(ReadValue("Waveform Background"), "clRed");
}

}  // namespace
