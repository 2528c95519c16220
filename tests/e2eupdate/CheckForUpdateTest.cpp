// The update check of a real Kestrune.exe as a user meets it: File > Check For Update against a
// loopback server, the message that no update is there and the run of the installed component; and a
// server that never answers, which must not hold the program up when the user closes it.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "outside/tressik/Tressik.h"

namespace {

using testsupport::ChildProcess;
using updatetest::LoopbackServer;
using updatetest::Serve;

// Runs the real program against a loopback server and judges its update check by the requests that
// arrive, the message boxes that show and the task value the component leaves in the registry. The
// fixture writes the server's address into the program's settings before the launch, so settings a
// test changes must also be set before it starts the process. From there the tests steer by posted
// window messages and poll for windows, requests or LastTask() before the next step. The state key
// is cleared before a check whose result is read from it, because a value left by an earlier run
// looks the same.
constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";

// Names are collected first and deleted after the loop: deleting while RegEnumValueA walks the key
// would shift the indexes and skip values. When the key cannot be opened there is nothing to
// forget.
void ForgetRecentFiles() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    std::vector<std::string> recent;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // RegEnumValueA overwrites the length with that of the name it found, so it is set anew
        // each round. Left at 5 after "MRU 1", it would make the next longer name fail and end the
        // loop early.
        DWORD length = sizeof(name);
        if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "MRU 1" is taken, "Old MRU 1" is not.
        if (std::string(name).rfind("MRU ", 0) == 0) recent.push_back(name);
    }
    for (const std::string& value : recent) RegDeleteValueA(key, value.c_str());
    RegCloseKey(key);
}

class CheckForUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing =
            testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Tressikktrtr.dll"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
        // A Kestrune already running would share the settings key that is changed below.
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty());
        ASSERT_FALSE(server.Base().empty());
        // Only the menu starts a check here.
        settings.SetDword("Check For Update", 0);
        settings.SetString("Update Server", server.Base());
        // Recent files would stand below Exit in the File menu, where the keys go.
        ForgetRecentFiles();
        RegDeleteKeyA(HKEY_CURRENT_USER, kTressikStateKey);
    }

    // The process goes first, since a program still running could write AUC.txt again after the
    // delete. The pointer is null when the test was skipped or failed before its launch.
    void TearDown() override {
        if (kestrune) kestrune->Kill();
        DeleteFileA((testsupport::BinFolder() + "AUC.txt").c_str());
    }

    // Launches without a document and fails when the process does not start or its main window
    // does not appear. Tests that pass a file or watch the startup notice launch the program
    // themselves.
    bool Start() {
        kestrune.reset(new ChildProcess);
        if (!testsupport::StartKestrune(*kestrune, {})) return false;
        mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
        return mainWindow != nullptr;
    }

    // File > Check For Update by keys: Alt+F opens the menu, Up twice goes from the top past Exit to
    // the item, Enter chooses it.
    bool ChooseCheckForUpdate() {
        // Posted, not sent: the menu runs its own message loop, and a sent message would not
        // return until the menu closed.
        PostMessageA(mainWindow, WM_SYSCOMMAND, SC_KEYMENU, 'f');
        const bool open = testsupport::PumpUntil([&] {
            for (HWND popup : testsupport::FindTopWindows("#32768", "", kestrune->Id()))
                if (IsWindowVisible(popup)) return true;
            return false;
        });
        if (!open) return false;
        // The keys must follow the visible popup. Before that the form itself would get them
        // instead of the menu.
        for (UINT key : {VK_UP, VK_UP, VK_RETURN}) PostMessageA(mainWindow, WM_KEYDOWN, key, 0);
        return true;
    }

    // Gives "" when the key or the value is missing, so an empty result means that no run has been
    // recorded since the key was deleted.
    std::string LastTask() {
        char value[64] = {};
        DWORD size = sizeof(value);
        if (RegGetValueA(HKEY_CURRENT_USER, kTressikStateKey, kTressikLastTaskValue, RRF_RT_REG_SZ, nullptr, value,
                         &size) != ERROR_SUCCESS)
            return "";
        return value;
    }

    LoopbackServer server;
    testsupport::RegistryKeySnapshot settings{kSettingsKey};
    testsupport::RegistryKeySnapshot state{kTressikStateKey};
    std::unique_ptr<ChildProcess> kestrune;
    HWND mainWindow = nullptr;
};

TEST_F(CheckForUpdateTest, NoUpdateIsReportedAndTheInstalledComponentRuns) {
    server.Route("/AUC/AUC.txt", "Tressikktrtr=1.0,1.0.0.0,100,100\r\n");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ChooseCheckForUpdate());
    HWND box = testsupport::WaitForMessageBox(kestrune->Id());
    ASSERT_NE(box, nullptr) << "a message after the check";
    EXPECT_EQ(testsupport::MessageBoxText(box), "There is no update available");
    EXPECT_EQ(testsupport::MessageBoxCaption(box), "Kestrune");
    // The whole list is compared, so a second request or one for another path fails the test too.
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"/AUC/AUC.txt"});
    ASSERT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return LastTask() == "1.0.0.0"; })) << "the component ran";
    ASSERT_TRUE(testsupport::PumpUntil([] {
        return GetFileAttributesA((testsupport::BinFolder() + "AUC.txt").c_str()) == INVALID_FILE_ATTRIBUTES;
    })) << "the list is not left behind";

    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune->WaitForExit());
    EXPECT_EQ(kestrune->ExitCode(), 0u);
}

// A close the user takes back at the save question leaves a running check alone: it ends with its
// message as usual, and the next check from the menu does too.
TEST_F(CheckForUpdateTest, ACloseCancelledAtTheSaveQuestionLeavesTheCheckRunning) {
    testsupport::TempFolder files, temp;
    settings.SetString("Temp Path", temp.Path());
    const std::string source = files.WriteFile("tone.wav", testsupport::WaveBytes(22050, 16, 1, 22050));
    kestrune.reset(new ChildProcess);
    ASSERT_TRUE(testsupport::StartKestrune(*kestrune, {source}));
    mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
    ASSERT_NE(mainWindow, nullptr);
    auto idle = [&] { return testsupport::OnlyMainWindowShown(mainWindow, kestrune->Id()); };
    // A box or menu still open from the step before would take the keys, hence the wait for the
    // main window to stand alone. The letters pick menu and item by their mnemonics.
    auto choose = [&](char menu, char item) {
        testsupport::PumpUntil(idle, 20000);
        if (!testsupport::OpenMenuOf(mainWindow, kestrune->Id(), menu, idle)) return false;
        PostMessageA(mainWindow, WM_CHAR, static_cast<WPARAM>(item), 0);
        return true;
    };
    // The box is looked up by its text, because both the save question and the check's message
    // come up in this test. False means that it did not appear or its button could not be pressed.
    auto answer = [&](const std::string& text, int button) {
        HWND box = testsupport::WaitForMessageBoxWith(kestrune->Id(), text);
        return box && testsupport::PressMessageBoxButton(box, button);
    };
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": tone.wav"; }));
    // Edit > Select All, Edit > Cut: the document has a change to ask about.
    ASSERT_TRUE(choose('e', 'a'));
    ASSERT_TRUE(choose('e', 't'));

    // The held reply keeps the check under way while the close is asked and taken back. The list
    // itself is supplied by the second Route call below.
    server.Route("/AUC/AUC.txt", "", Serve::Held);
    ASSERT_TRUE(choose('f', 'u'));  // File > Check For Update
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !server.Requests().empty(); })) << "the check asks the server";
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(answer("Warning: The file tone.wav has changed. Do you want to save it?", IDCANCEL));

    server.Route("/AUC/AUC.txt", "Tressikktrtr=1.0,1.0.0.0,100,100\r\n");
    ASSERT_TRUE(answer("There is no update available", IDOK)) << "the check went on";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return LastTask() == "1.0.0.0"; })) << "the component ran";

    RegDeleteKeyA(HKEY_CURRENT_USER, kTressikStateKey);
    ASSERT_TRUE(choose('f', 'u'));
    ASSERT_TRUE(answer("There is no update available", IDOK)) << "the next check ends as usual";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return LastTask() == "1.0.0.0"; }));

    // Cancel saved nothing and the cut still stands, so the question comes again. No lets the
    // program end.
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(answer("Warning: The file tone.wav has changed. Do you want to save it?", IDNO));
    ASSERT_TRUE(kestrune->WaitForExit());
    EXPECT_EQ(kestrune->ExitCode(), 0u);
}

// The close is posted only after the request has reached the server, so it falls into the stalled
// transfer and not before it.
TEST_F(CheckForUpdateTest, ClosingDuringAStalledCheckEndsTheProgramPromptly) {
    server.Route("/AUC/AUC.txt", "", Serve::StallBeforeHeaders);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ChooseCheckForUpdate());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !server.Requests().empty(); })) << "the check asks the server";
    const DWORD start = GetTickCount();
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    // The wait is longer than the limit checked next, so a slow close is still measured: an exit
    // after 7 seconds passes here and fails the 5000 ms check, and the exit code is looked at as
    // well.
    ASSERT_TRUE(kestrune->WaitForExit(15000));
    EXPECT_LT(GetTickCount() - start, 5000u) << "the stalled transfer does not hold the close up";
    EXPECT_EQ(kestrune->ExitCode(), 0u);
    EXPECT_EQ(GetFileAttributesA((testsupport::BinFolder() + "AUC.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(LastTask(), "") << "a cancelled check runs no component";
}

}  // namespace

namespace {

// Stops the enumeration at the first match by returning FALSE. The caller's handle is written only
// on a match, so it must start as null.
BOOL CALLBACK FindDoNotCheck(HWND window, LPARAM found) {
    if (testsupport::TextOf(window) != "Do not check for update") return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The value starts at 1, so a missing setting reads as a check that is still on and cannot pass
// for the 0 the test expects.
DWORD ReadCheckForUpdate() {
    DWORD value = 1, size = sizeof(value);
    RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, "Check For Update", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

TEST_F(CheckForUpdateTest, StartupNoticeChecksQuietlyAndCanTurnTheCheckOff) {
    // Replaces the 0 from SetUp, and has to come before the launch for the check at start to take
    // place.
    settings.SetDword("Check For Update", 1);
    server.Route("/AUC/AUC.txt", "Tressikktrtr=1.0,1.0.0.0,100,100\r\n");
    kestrune.reset(new ChildProcess);
    ASSERT_TRUE(testsupport::StartKestrune(*kestrune, {}));
    HWND notice = testsupport::WaitForWindow("TAUCMsgUnitForm", "Checking For Update...", kestrune->Id());
    ASSERT_NE(notice, nullptr) << "the notice shows at start";
    HWND doNotCheck = nullptr;
    EnumChildWindows(notice, FindDoNotCheck, reinterpret_cast<LPARAM>(&doNotCheck));
    ASSERT_NE(doNotCheck, nullptr);
    PostMessageA(doNotCheck, BM_CLICK, 0, 0);
    // The notice goes by itself; the check of this start still runs, without a message.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return LastTask() == "1.0.0.0"; }, 15000)) << "the component ran";
    EXPECT_TRUE(testsupport::FindTopWindows("#32770", "", kestrune->Id()).empty()) << "a check at start is quiet";
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"/AUC/AUC.txt"});
    mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
    ASSERT_NE(mainWindow, nullptr);
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune->WaitForExit());
    // Read after the exit, so it does not matter whether the program stores the choice at the
    // click or on closing.
    EXPECT_EQ(ReadCheckForUpdate(), 0u) << "the choice on the notice is kept";
}

}  // namespace
