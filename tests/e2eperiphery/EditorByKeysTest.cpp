// A real Kestrune.exe worked by keys and the mouse as a user does: File > Export greyed once a cut
// leaves nothing, Tools > "Split Files into Tracks..." saving first through File > Save or Save As,
// and the song information's track number as a spin field.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "ToneProgram.h"

namespace {

constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Skarra Vont 1.0";

using testsupport::TextOf;

class EditorByKeysTest : public ToneProgramTest {
protected:
    bool Choose(char menu, char item) {
        if (!OpenMenu(menu)) return false;
        PostMessageA(mainWindow, WM_CHAR, static_cast<WPARAM>(item), 0);
        return true;
    }
    int ShownMenus() {
        int n = 0;
        for (HWND popup : testsupport::FindTopWindows("#32768", "", kestrune->Id())) n += IsWindowVisible(popup) ? 1 : 0;
        return n;
    }
    bool CloseMenus() {
        for (int i = 0; i < 3 && ShownMenus() > 0; ++i) {
            PostMessageA(mainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
            testsupport::PumpUntil([] { return false; }, 200);
        }
        return testsupport::PumpUntil([&] { return ShownMenus() == 0; });
    }
    // Edit > Select All, then Edit > Cut: nothing of the document is left.
    bool CutAll() { return Choose('e', 'a') && Choose('e', 't') && testsupport::PumpUntil([&] { return Idle(); }); }
    // The next message box of the program, whose text holds the part; it is answered with the button.
    bool Answer(const std::string& part, int button) {
        HWND box = testsupport::WaitForMessageBoxWith(kestrune->Id(), part);
        if (!box) {
            ADD_FAILURE() << "no message box with \"" << part << "\"";
            for (HWND w : testsupport::FindTopWindows("", "", kestrune->Id()))
                if (IsWindowVisible(w))
                    ADD_FAILURE() << "shown: " << testsupport::ClassNameOf(w) << " \"" << TextOf(w) << "\" "
                                  << testsupport::MessageBoxText(w);
        }
        return box && testsupport::PressMessageBoxButton(box, button);
    }
    HWND ShownForm(const char* className) {
        HWND found = nullptr;
        testsupport::PumpUntil([&] {
            for (HWND w : testsupport::FindTopWindows(className, "", kestrune->Id()))
                if (IsWindowVisible(w)) found = w;
            return found != nullptr;
        }, 15000);
        return found;
    }
    void Click(HWND button) {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    }
    // Closes the program; a save question is answered No.
    bool Quit() {
        PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        bool ended = false;
        testsupport::PumpUntil([&] {
            for (HWND box : testsupport::FindTopWindows("#32770", "", kestrune->Id()))
                if (IsWindowVisible(box)) testsupport::PressMessageBoxButton(box, IDNO);
            return ended = !kestrune->Running();
        }, 30000);
        return ended && kestrune->ExitCode() == 0;
    }
};

TEST_F(EditorByKeysTest, ExportIsGreyOnceACutLeavesNothing) {
    ASSERT_TRUE(Start());
    // With audio, File > Export opens its submenu.
    ASSERT_TRUE(Choose('f', 'e'));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return ShownMenus() == 2; })) << "the Export submenu opens";
    ASSERT_TRUE(CloseMenus());

    ASSERT_TRUE(CutAll());
    ASSERT_TRUE(Choose('f', 'e'));
    testsupport::PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(ShownMenus(), 1) << "File > Export is grey: its submenu does not open";
    ASSERT_TRUE(CloseMenus());
    EXPECT_TRUE(Quit());
}

TEST_F(EditorByKeysTest, SplitIntoTracksSavesFirstAndStartsNothingWhenTheSaveFails) {
    const std::string fake = testsupport::ReadAll(testsupport::BinFolder() + "FakeSkarraVont.exe");
    ASSERT_FALSE(fake.empty()) << "the stand-in is built beside the test";
    testsupport::TempFolder program;
    program.WriteFile("SkarraVont.exe", fake);
    const std::string log = program.Path() + "SkarraVont.log";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::unique_ptr<void, void (*)(void*)> entry(key, [](void* k) {
        RegCloseKey(static_cast<HKEY>(k));
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
    });
    const std::string location = program.Path();
    RegSetValueExA(key, "InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                   static_cast<DWORD>(location.size() + 1));

    ASSERT_TRUE(Start());
    // Edit > Mute... of the whole file: a change to save.
    ASSERT_TRUE(Choose('e', 'm'));
    HWND mute = ShownForm("TMuteForm");
    ASSERT_NE(mute, nullptr);
    Click(testsupport::FindChildByText(mute, "Ok"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Idle(); }, 20000));
    {
        // Another program holds the file: File > Save fails and says so, and SkarraVont does not start.
        testsupport::FileHeldOpen held(source);
        ASSERT_TRUE(held.Held());
        ASSERT_TRUE(OpenMenu('t'));
        PostMessageA(mainWindow, WM_KEYDOWN, VK_RETURN, 0);  // the first item: Split Files into Tracks...
        ASSERT_TRUE(Answer("has changed. Do you want to save it?", IDYES));
        ASSERT_TRUE(Answer("Error code 146", IDOK));
        testsupport::PumpUntil([&] { return Idle(); });
        testsupport::PumpUntil([] { return false; }, 1000);
        EXPECT_EQ(GetFileAttributesA(log.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing was started";
    }
    EXPECT_EQ(testsupport::ReadAll(source), original);

    // A new document is saved with Save As: its new name is everywhere, and SkarraVont gets the file.
    ASSERT_TRUE(Choose('f', 'n'));
    HWND format = ShownForm("TRecSettingsForm");
    ASSERT_NE(format, nullptr) << "File > New asks for the format";
    Click(testsupport::FindChildByText(format, "Ok"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Idle() && TextOf(mainWindow) != std::string(kTitle) + ": tone.wav"; }));
    // Edit > Insert Silence... gives it something to split.
    ASSERT_TRUE(Choose('e', 'i'));
    HWND silence = ShownForm("TInsertSilenceForm");
    ASSERT_NE(silence, nullptr);
    Click(testsupport::FindChildByText(silence, "Ok"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Idle(); }, 20000));
    ASSERT_TRUE(OpenMenu('t'));
    PostMessageA(mainWindow, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(Answer("has changed. Do you want to save it?", IDYES));
    HWND dialog = testsupport::WaitForFileDialog(kestrune->Id());
    ASSERT_NE(dialog, nullptr) << "Save As asks for the name";
    const std::string target = files.Path() + "split me.wav";
    DWORD_PTR result = 0;
    SendMessageTimeoutA(testsupport::FileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()),
                        SMTO_ABORTIFHUNG, 5000, &result);
    SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)), SMTO_ABORTIFHUNG, 10000, &result);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return TextOf(mainWindow) == std::string(kTitle) + ": split me.wav"; }, 20000))
        << TextOf(mainWindow);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !testsupport::ReadAll(log).empty(); }, 15000)) << "SkarraVont starts";
    EXPECT_NE(testsupport::ReadAll(log).find("\"" + target + "\" /NoSplash"), std::string::npos) << testsupport::ReadAll(log);
    EXPECT_NE(testsupport::FindChildByText(mainWindow, "split me.wav"), nullptr) << "the document's button";
    EXPECT_EQ(testsupport::ReadUserString(kSettingsKey, "MRU 0"), target) << "the recent files";
    EXPECT_TRUE(Quit());
}

TEST_F(EditorByKeysTest, TheTrackNumberIsASpinFieldFrom0To100) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Choose('f', 'i'));  // File > Change Song Information...
    HWND dialog = ShownForm("TSongInfoForm");
    ASSERT_NE(dialog, nullptr);
    HWND spin = FindWindowExA(dialog, nullptr, UPDOWN_CLASSA, nullptr);
    ASSERT_NE(spin, nullptr) << "the track number has spin buttons";
    DWORD_PTR buddy = 0;
    SendMessageTimeoutA(spin, UDM_GETBUDDY, 0, 0, SMTO_ABORTIFHUNG, 5000, &buddy);
    HWND track = reinterpret_cast<HWND>(buddy);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(TextOf(track), "1");
    auto set = [&](const char* text) {
        DWORD_PTR r = 0;
        SendMessageTimeoutA(track, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &r);
    };

    // The mouse on the upper arrow counts up.
    ASSERT_TRUE(testsupport::Activate(dialog));
    RECT r{};
    GetWindowRect(spin, &r);
    testsupport::ClickWindowAt(spin, (r.right - r.left) / 2, (r.bottom - r.top) / 4);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return TextOf(track) == "2"; })) << TextOf(track);
    // The arrow keys step within 0 to 100.
    testsupport::ClickWindow(track);
    for (int i = 0; i < 3; ++i) testsupport::PressKeys(0, VK_DOWN);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return TextOf(track) == "0"; })) << TextOf(track);
    set("99");
    for (int i = 0; i < 3; ++i) testsupport::PressKeys(0, VK_UP);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return TextOf(track) == "100"; })) << TextOf(track);

    // A number typed beyond the range is refused by OK, and the dialog stays.
    set("150");
    Click(testsupport::FindChildByText(dialog, "&OK"));
    ASSERT_TRUE(Answer("Please fill valid track no. from 0 to 100.", IDOK));
    EXPECT_TRUE(IsWindowVisible(dialog));
    Click(testsupport::FindChildByText(dialog, "&Cancel"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindowVisible(dialog); }));
    EXPECT_TRUE(Quit());
}

}  // namespace
