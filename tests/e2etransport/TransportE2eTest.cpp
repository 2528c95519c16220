// Playing and recording in a real Kestrune.exe the way a user does it, by keys: open a wave, Space
// plays it, Esc stops; Alt+R records into a new document (the question answered No), Alt+R stops.
// What was played reaches a private ALSA device that writes it to a file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PlayedOutput.h"
#include "TestSupport.h"

namespace {

using playedoutput::PlayedFile;
using testsupport::ChildProcess;

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";
constexpr uint16_t kFirst = 1000;

std::string Ramp(uint32_t frames) {
    auto put32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [](std::string& s, uint16_t v) {
        s.push_back(char(v & 0xFF));
        s.push_back(char(v >> 8));
    };
    std::string s = "RIFF";
    put32(s, 36 + frames * 2);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, 1);
    put32(s, 8000);
    put32(s, 16000);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, frames * 2);
    for (uint32_t i = 0; i < frames; ++i) put16(s, uint16_t(kFirst + i));
    return s;
}

// The transport button of the main window with this caption (they show short signs).
HWND Child(HWND main, const std::string& caption) {
    struct Search {
        std::string caption;
        HWND found;
    } search{caption, nullptr};
    EnumChildWindows(
        main,
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            // The view's scroll buttons are plain buttons that show arrows too.
            if (testsupport::TextOf(w) != s->caption || testsupport::ClassNameOf(w) == "Button") return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class TransportE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing =
            testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Ospalin.dll"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
        if (PlayedFile().empty()) GTEST_SKIP() << "no private ALSA output file";
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty());
        settings.SetDword("Check For Update", 0);
        settings.SetString("Temp Path", temp.Path());
        DeleteFileA(PlayedFile().c_str());
    }
    void TearDown() override {
        if (kestrune) kestrune->Kill();
    }

    // A key pressed and released without modifiers, as the window receives it.
    void Key(WORD key) {
        PostMessageA(main, WM_KEYDOWN, key, 1);
        PostMessageA(main, WM_KEYUP, key, 0xC0000001);
    }
    // Alt held while the key is pressed, through the system's input queue like a keyboard.
    void AltKey(WORD key) {
        SetForegroundWindow(main);
        testsupport::PumpUntil([&] { return GetForegroundWindow() == main; }, 3000);
        INPUT in[4] = {};
        const WORD keys[4] = {VK_MENU, key, key, VK_MENU};
        for (int i = 0; i < 4; ++i) {
            in[i].type = INPUT_KEYBOARD;
            in[i].ki.wVk = keys[i];
            in[i].ki.dwFlags = (i >= 2) ? KEYEVENTF_KEYUP : 0;
        }
        SendInput(4, in, sizeof(INPUT));
    }
    bool Enabled(const char* caption) {
        HWND w = Child(main, caption);
        return w && IsWindowEnabled(w);
    }

    testsupport::RegistryKeySnapshot settings{kSettingsKey};
    testsupport::TempFolder files, temp;
    std::unique_ptr<ChildProcess> kestrune;
    HWND main = nullptr;
};

TEST_F(TransportE2eTest, PlayStopThenRecordIntoANewDocument) {
    const std::string song = files.WriteFile("song.wav", Ramp(80000));
    kestrune.reset(new ChildProcess);
    ASSERT_TRUE(testsupport::StartKestrune(*kestrune, {song}));
    main = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
    ASSERT_NE(main, nullptr);
    const std::string caption = std::string(kTitle) + ": song.wav";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(main) == caption; }, 20000));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Enabled(">"); }));

    // Space plays from the caret; the stop button is live while it plays.
    Key(VK_SPACE);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Enabled("[]"); }, 10000)) << "playback did not start";
    Key(VK_ESCAPE);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Enabled(">") && !Enabled("[]"); }, 10000));
    // What reached the device is the song from its first frame on, frame by frame.
    const std::vector<uint16_t> played = playedoutput::Played();
    auto first = std::find(played.begin(), played.end(), kFirst);
    ASSERT_NE(first, played.end()) << "nothing of the song was played";
    size_t n = 0;
    while (first + n != played.end() && first[n] == uint16_t(kFirst + n)) ++n;
    EXPECT_GT(n, 100u);

    // Alt+R: the open document is not empty, so the program asks; No records into a new document.
    AltKey('R');
    HWND box = testsupport::WaitForMessageBox(kestrune->Id(), 10000);
    ASSERT_NE(box, nullptr) << "Alt+R asked nothing";
    EXPECT_EQ(testsupport::MessageBoxText(box), "Do you wish to record in the currently open file?");
    ASSERT_TRUE(testsupport::PressMessageBoxButton(box, IDNO));
    // The new document's format: the dialog's default button.
    HWND format = testsupport::WaitForWindow("", "Choose Format", kestrune->Id(), 10000);
    ASSERT_NE(format, nullptr);
    PostMessageA(format, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageA(format, WM_KEYUP, VK_RETURN, 0xC0000001);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(main) == std::string(kTitle) + ": Untitled1.wav"; }));
    // Recording: only the stop button works.
    const bool recording = testsupport::PumpUntil([&] { return Enabled("[]") && !Enabled(">"); }, 10000);
    for (HWND shown : testsupport::FindTopWindows("#32770", "", kestrune->Id()))
        ADD_FAILURE() << "shown: \"" << testsupport::MessageBoxText(shown) << "\"";
    if (!recording) {
        for (const char* c : {">", "|>", "[]", "<<", ">>", "&Record", "Rec Device", "Rec Source"})
            ADD_FAILURE() << c << " " << (Child(main, c) ? (Enabled(c) ? "enabled" : "disabled") : "missing");
        for (HWND w : testsupport::FindTopWindows("", "", kestrune->Id()))
            if (IsWindowVisible(w)) ADD_FAILURE() << "top: " << testsupport::ClassNameOf(w) << " \"" << testsupport::TextOf(w) << "\"";
    }
    ASSERT_TRUE(recording) << "recording did not start";
    testsupport::PumpUntil([] { return false; }, 500);
    AltKey('R');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !Enabled("[]") && Enabled(">"); }, 10000)) << "recording did not stop";
    EXPECT_EQ(testsupport::TextOf(main), std::string(kTitle) + ": Untitled1.wav");
    EXPECT_TRUE(testsupport::FindTopWindows("#32770", "", kestrune->Id()).empty()) << "no error was shown";
}

}  // namespace
