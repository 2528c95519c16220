// Two real Kestrune.exe processes in one Wine prefix: a second start hands its parameters to the
// first instance, ends quietly without parameters, and is refused with message 434 while the first
// instance is busy.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TestSupport.h"

namespace {

using testsupport::ChildProcess;

// Drives real processes from outside through their windows, message boxes and exit codes. The
// fixture switches the update check off, starts a first instance and waits until its main window
// is visible; each test then starts further processes and watches which of them shows a box. One
// box left open on purpose keeps the first instance busy, so the order in which boxes are answered
// matters. The last test needs no running instance and does its own setup.
constexpr const char* kTitle = "Arvane Audio Kestrune";
// Compared as a whole with the box text, once trailing blanks and line ends are removed there.
constexpr const char* kBusyText =
    "Kestrune is busy performing some task. Please make sure that Kestrune is idle, and try to open this file "
    "again.";

// A one-second 8 kHz mono 16-bit wave file.
std::string SmallWave() {
    // Appends the low n bytes of v, lowest first: 8000 is 0x1F40, so with n = 4 it gives 40 1F 00
    // 00.
    auto put = [](std::string& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string s = "RIFF";
    // The size counts what follows this field: 36 header bytes and 16000 data bytes, 16036 in a
    // file of 16044.
    put(s, 36 + 16000, 4);
    s += "WAVEfmt ";
    put(s, 16, 4);
    put(s, 1, 2);
    put(s, 1, 2);
    put(s, 8000, 4);
    // Bytes per second, which must agree with the neighbouring fields: 8000 samples of one channel
    // at 2 bytes each.
    put(s, 16000, 4);
    put(s, 2, 2);
    put(s, 16, 2);
    s += "data";
    put(s, 16000, 4);
    // Silence: 16000 zero bytes are 8000 samples, one second.
    s.append(16000, '\0');
    return s;
}

// Starts run without the update check, whose window would stand in front of the editor; the value
// is put back as it was.
class NoUpdateCheck {
public:
    NoUpdateCheck() {
        // Opens the key or creates it, so a prefix where the program has not yet stored settings
        // works too.
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Arvane Audio\\Kestrune\\Settings", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        DWORD size = sizeof saved_;
        // Must come before the write below, which replaces the value. The size goes in as the
        // buffer's capacity and comes back as the number of bytes stored.
        had_ = RegQueryValueExA(key_, kName, nullptr, &type_, saved_, &size) == ERROR_SUCCESS;
        size_ = size;
        DWORD off = 0;
        RegSetValueExA(key_, kName, 0, REG_DWORD, reinterpret_cast<BYTE*>(&off), 4);
    }
    ~NoUpdateCheck() {
        // A value that was absent before is removed again, not left behind as 0.
        if (had_)
            RegSetValueExA(key_, kName, 0, type_, saved_, size_);
        else
            RegDeleteValueA(key_, kName);
        RegCloseKey(key_);
    }

private:
    static constexpr const char* kName = "Check For Update";
    HKEY key_ = nullptr;
    bool had_ = false;
    // Kept with the raw bytes, so the value returns with its old type as well as its old content.
    DWORD type_ = 0;
    BYTE saved_[64] = {};
    DWORD size_ = 0;
};

class SecondInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here ends SetUp and the test body does not run, but TearDown still does.
        if (const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll"}); !missing.empty())
            GTEST_SKIP() << missing << " is not built beside the test";
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty())
            << "another Kestrune runs in this prefix; its semaphore would make ours a second start";
        ASSERT_TRUE(testsupport::StartKestrune(first, {}));
        mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, first.Id());
        // Lists the windows the process did open, to show what stood in the way; ADD_FAILURE does
        // not return, so the assertion below ends the setup.
        if (!mainWindow)
            for (HWND w : testsupport::FindTopWindows("", "", first.Id()))
                ADD_FAILURE() << "window of the first instance: " << testsupport::ClassNameOf(w) << " \""
                              << testsupport::TextOf(w) << "\" visible " << IsWindowVisible(w);
        ASSERT_NE(mainWindow, nullptr) << "the first instance shows its main window";
        // Made is not shown: a first instance whose window is still hidden refuses a hand-over.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(mainWindow) != FALSE; }));
    }

    void TearDown() override {
        // Nothing to close when the setup stopped before the start or the process has already
        // ended.
        if (!first.Running()) return;
        // Posted, not sent, so the test does not block while the other process handles the close.
        PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        EXPECT_TRUE(first.WaitForExit()) << "the first instance ends when its main window closes";
        EXPECT_EQ(first.ExitCode(), 0u);
    }

    // Declared before the process: it is constructed before SetUp starts the program, and the old
    // value returns only after TearDown.
    NoUpdateCheck noUpdateCheck;
    ChildProcess first;
    HWND mainWindow = nullptr;
};

TEST_F(SecondInstanceTest, WithoutParametersEndsQuietly) {
    ChildProcess second;
    ASSERT_TRUE(testsupport::StartKestrune(second, {}));
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_EQ(testsupport::FindTopWindows("TMainForm", kTitle).size(), 1u) << "no second main window";
    // #32770 is the window class of standard dialogs, message boxes included.
    EXPECT_TRUE(testsupport::FindTopWindows("#32770", "", first.Id()).empty()) << "the first instance is untouched";

    ChildProcess onlySplash;
    ASSERT_TRUE(testsupport::StartKestrune(onlySplash, {"/NoSplash"}));
    ASSERT_TRUE(onlySplash.WaitForExit());
    EXPECT_EQ(onlySplash.ExitCode(), 0u);
    // The predicate is never true, so this waits out the whole limit and gives a late box time to
    // appear before its absence is checked.
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(testsupport::FindTopWindows("#32770", "", first.Id()).empty()) << "a count of 0 opens nothing";
}

TEST_F(SecondInstanceTest, ParametersGoToTheFirstInstanceWhichRefusesWhileBusy) {
    // The blanks in folder and file name show that the parameter arrives in one piece; the message
    // below must quote it whole.
    const std::string path = "C:\\Music Folder\\first song.wav";
    ChildProcess second;
    ASSERT_TRUE(testsupport::StartKestrune(second, {"/NoSplash", path}));
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_TRUE(testsupport::FindTopWindows("#32770", "", second.Id()).empty());

    // The first instance is now opening the parameter, a file that does not exist; its message keeps
    // that command running (CommandBusy) until it is answered.
    HWND openBox = testsupport::WaitForMessageBox(first.Id());
    ASSERT_NE(openBox, nullptr) << "the first instance received the parameter";
    EXPECT_NE(testsupport::MessageBoxText(openBox).find("The file " + path + " does not exist."), std::string::npos)
        << testsupport::MessageBoxText(openBox);

    ChildProcess third;
    // Started while openBox is still unanswered, which is what makes the first instance busy.
    ASSERT_TRUE(testsupport::StartKestrune(third, {"C:\\other.wav"}));
    HWND busyBox = testsupport::WaitForMessageBox(third.Id());
    ASSERT_NE(busyBox, nullptr) << "a busy first instance refuses, and the second start says so";
    std::string busyText = testsupport::MessageBoxText(busyBox);
    // Cuts after the last character that is not a blank or line end. For a text of blanks only,
    // npos + 1 wraps to 0 and the whole text goes.
    busyText.erase(busyText.find_last_not_of("\r\n ") + 1);
    EXPECT_EQ(busyText, kBusyText);
    EXPECT_EQ(testsupport::MessageBoxCaption(busyBox), kTitle);
    // The box belongs to the third process, yet its owner is the main window of the first.
    EXPECT_EQ(testsupport::MessageBoxOwner(busyBox), mainWindow);
    EXPECT_EQ(GetDlgItem(busyBox, IDCANCEL), nullptr) << "OK only";
    EXPECT_TRUE(testsupport::PressMessageBoxButton(busyBox, IDOK));
    ASSERT_TRUE(third.WaitForExit());
    EXPECT_EQ(third.ExitCode(), 0u);

    EXPECT_TRUE(testsupport::PressMessageBoxButton(openBox, IDOK));
    // Waits until the box is really gone; a fourth start made sooner could still meet a busy first
    // instance.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(openBox); }));

    // Idle again: the next parameters are taken, and the file opens as the current document.
    testsupport::TempFolder folder;
    const std::string again = folder.WriteFile("again.wav", SmallWave());
    ChildProcess fourth;
    ASSERT_TRUE(testsupport::StartKestrune(fourth, {again}));
    ASSERT_TRUE(fourth.WaitForExit());
    EXPECT_EQ(fourth.ExitCode(), 0u);
    // Searched in the first process: the document's name in its title proves the hand-over, as the
    // fourth process has already ended.
    EXPECT_NE(testsupport::WaitForWindow("TMainForm", "Arvane Audio Kestrune: again.wav", first.Id()), nullptr)
        << testsupport::TextOf(mainWindow);
}

TEST(FirstStart, OpensItsOwnCommandLineAtTheFirstShow) {
    if (const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll"}); !missing.empty())
        GTEST_SKIP() << missing << " is not built beside the test";
    // With another instance running, this start would be a second one and hand its file over
    // instead of opening it.
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty());
    // Has to exist before the process starts, as this test has no fixture to do it.
    NoUpdateCheck noUpdateCheck;
    testsupport::TempFolder folder;
    const std::string own = folder.WriteFile("own.wav", SmallWave());
    ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {"/NoSplash", own}));
    HWND mainWindow = testsupport::WaitForWindow("TMainForm", "Arvane Audio Kestrune: own.wav", kestrune.Id());
    ASSERT_NE(mainWindow, nullptr) << "the file of the command line is the current document";
    EXPECT_TRUE(testsupport::FindTopWindows("#32770", "", kestrune.Id()).empty());
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kestrune.WaitForExit());
    EXPECT_EQ(kestrune.ExitCode(), 0u);
}

}  // namespace
