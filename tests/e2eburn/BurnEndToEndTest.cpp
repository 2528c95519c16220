// One burn through a real Kestrune.exe, as a user does it: the file is handed over with "/Burn", the
// burn window lists it, Alt+A auditions it (paused with Alt+P, stopped with Alt+S), Alt+N presses
// "Normalize All", a mouse click on "Burn CD" burns, Tab and Space accept the speed, the boxes are
// answered, Ctrl+E goes back to the editor and a click on its Burn tab to the burn window. The test reads
// the simulated recorder's image: the quiet track arrives raised to full level.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BurnSim.h"
#include "CodecTest.h"
#include "BurnWindows.h"
#include "TestSupport.h"

namespace {

using burn_test::ListRows;
using burn_test::VisibleWindow;

constexpr const char* kTitle = "Arvane Audio Kestrune";

int Peak(const std::string& pcm16) {
    int peak = 0;
    for (size_t i = 0; i + 1 < pcm16.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, pcm16.data() + i, 2);
        peak = std::max(peak, std::abs(int(v)));
    }
    return peak;
}

// The visible top windows of the process, for a failure's message.
std::string WindowsOf(DWORD process) {
    struct Ctx {
        DWORD process;
        std::string text;
    } ctx{process, ""};
    EnumWindows(
        [](HWND w, LPARAM p) {
            auto& c = *reinterpret_cast<Ctx*>(p);
            if (testsupport::ProcessOf(w) == c.process && IsWindowVisible(w))
                c.text += testsupport::ClassNameOf(w) + " \"" + testsupport::TextOf(w) + "\"; ";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.text;
}

// Answers the next box of the process that shows the text, with the button.
void Answer(DWORD process, const std::string& textStart, int button) {
    HWND box = testsupport::WaitForMessageBox(process, 30000);
    ASSERT_NE(box, nullptr) << "no box for: " << textStart << "; shown: " << WindowsOf(process);
    EXPECT_EQ(testsupport::MessageBoxText(box).rfind(textStart, 0), 0u) << testsupport::MessageBoxText(box);
    ASSERT_TRUE(testsupport::PressMessageBoxButton(box, button));
    testsupport::PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); });
}

TEST(BurnEndToEnd, AQuietTrackIsNormalisedAndBurnedByKeys) {
    const std::string missing = testsupport::MissingBeside(
        {"Kestrune.exe", "Corvash.dll", "Frellix.dll", "Gorrimel.dll", "KWNORMUI.DLL", "KWNORM32.DLL"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::TempFolder temp, music;
    burn_test::BurnSettings burnSettings(temp.Path());
    burn_test::Machine machine({{'F', "Sim CD-RW", "8"}});

    // A quiet tone, a tenth of full scale, in a folder and name with blanks and "&".
    CreateDirectoryA((music.Path() + "Rock & Roll").c_str(), nullptr);
    const std::string song = music.Path() + "Rock & Roll\\quiet song.wav";
    codectest::WriteWave(song, codectest::Sine(44100, 2, 44100 * 2 + 77, 440.0, 0.1));
    const std::string songBytes = testsupport::ReadAll(song);

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {"/Burn", song}));
    HWND burnWindow = VisibleWindow("TCDBurnForm", kestrune.Id());
    ASSERT_NE(burnWindow, nullptr) << "\"/Burn\" shows the burn window";
    EXPECT_EQ(testsupport::TextOf(burnWindow), "Arvane Audio Kestrune - CD Burn");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 1; })) << "the file is listed";

    testsupport::Activate(burnWindow);
    // Audition by keys: Alt+A plays the selected row and Alt+P pauses it at once (the song is short),
    // which leaves Stop and Audition enabled; Alt+S stops it.
    HWND audition = testsupport::FindChildByText(burnWindow, "Audition"), pause = testsupport::FindChildByText(burnWindow, "Pause"),
         stop = testsupport::FindChildByText(burnWindow, "Stop");
    ASSERT_TRUE(audition && pause && stop);
    EXPECT_FALSE(IsWindowEnabled(stop));
    testsupport::PressKeys(VK_MENU, 'A');
    testsupport::PressKeys(VK_MENU, 'P');
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return IsWindowEnabled(stop) && !IsWindowEnabled(pause) && IsWindowEnabled(audition); }, 5000))
        << "Alt+A then Alt+P: a paused audition";
    testsupport::PressKeys(VK_MENU, 'S');
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !IsWindowEnabled(stop) && IsWindowEnabled(audition); }, 5000))
        << "Alt+S stops it";
    EXPECT_FALSE(IsWindowEnabled(pause));

    testsupport::PressKeys(VK_MENU, 'N');   // Normalize All down
    HWND burnCd = testsupport::FindChildByText(burnWindow, "Burn CD");
    ASSERT_NE(burnCd, nullptr);
    testsupport::ClickWindow(burnCd);
    HWND speed = VisibleWindow("TOKBottomDlg", kestrune.Id());
    ASSERT_NE(speed, nullptr) << "a click on Burn CD asks for the speed";
    testsupport::Activate(speed);
    testsupport::PressKeys(0, VK_TAB);  // from the speed list to OK
    testsupport::PressKeys(0, VK_SPACE);

    Answer(kestrune.Id(), "A CD was recorded successfully.", IDOK);
    Answer(kestrune.Id(), "Do you want to replace your original files with the normalized files", IDNO);

    // The image holds the track, sector-aligned, raised to full level; the user's file is as it was.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return burn_test::Exists(machine.Image('F') + "\\image.bin"); }));
    const std::string image = testsupport::ReadAll(machine.Image('F') + "\\image.bin");
    const size_t dataBytes = (44100 * 2 + 77) * 4;
    EXPECT_EQ(image.size(), burn_test::Padded(std::string(dataBytes, '\0')).size());
    EXPECT_GT(Peak(image), 32000) << "normalised to full scale";
    EXPECT_EQ(testsupport::ReadAll(song), songBytes);

    // Ctrl+E goes back to the editor.
    EXPECT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle, kestrune.Id()).empty() ||
                !IsWindowVisible(testsupport::FindTopWindows("TMainForm", kTitle, kestrune.Id()).front()))
        << WindowsOf(kestrune.Id());
    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_CONTROL, 'E');
    HWND main = VisibleWindow("TMainForm", kestrune.Id());
    ASSERT_NE(main, nullptr) << "Ctrl+E shows the editor";
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !IsWindowVisible(burnWindow); })) << "and hides the burn window";

    // The editor's Burn tab leads back (no document: nothing to offer).
    HWND burnTab = testsupport::FindChildByText(main, "Burn");
    ASSERT_NE(burnTab, nullptr);
    testsupport::ClickWindow(burnTab);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(burnWindow) && !IsWindowVisible(main); }))
        << "a click on the Burn tab shows the burn window";
    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_CONTROL, 'E');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(main); }));

    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kestrune.WaitForExit(20000));
    if (kestrune.Running()) kestrune.Kill();
    // Only the empty reserved names are left in the temp folder.
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((temp.Path() + "*.wav").c_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << found.cFileName;
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

}  // namespace

namespace {

// The write-back of a burn replaces a file that a document of the editor has open: the editor lets go
// of its lock on the file for the write and takes it again, and the document goes on working (an
// edit and a save of it afterwards).
TEST(BurnEndToEnd, NormalisedAudioIsWrittenBackOverAFileOpenInTheEditor) {
    const std::string missing = testsupport::MissingBeside(
        {"Kestrune.exe", "Corvash.dll", "Frellix.dll", "KWNORMUI.DLL", "KWNORM32.DLL"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::TempFolder temp, music;
    burn_test::BurnSettings burnSettings(temp.Path());
    burn_test::Machine machine({{'F', "Sim CD-RW", "8"}});
    const std::string song = music.Path() + "quiet song.wav", other = music.Path() + "other.wav";
    codectest::WriteWave(song, codectest::Sine(44100, 2, 44100 * 2 + 77, 440.0, 0.1));
    codectest::WriteWave(other, codectest::Sine(44100, 2, 44100 / 2, 660.0, 0.3));

    // The song open in the editor, but not its current document.
    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {song, other}));
    HWND main = VisibleWindow("TMainForm", kestrune.Id());
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(main) == std::string(kTitle) + ": other.wav"; }))
        << testsupport::TextOf(main);
    // Another start hands the song to the burn list.
    testsupport::ChildProcess second;
    ASSERT_TRUE(testsupport::StartKestrune(second, {"/Burn", song}));
    EXPECT_TRUE(second.WaitForExit());
    HWND burnWindow = VisibleWindow("TCDBurnForm", kestrune.Id());
    ASSERT_NE(burnWindow, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 1; })) << "the song is listed";

    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_MENU, 'N');  // Normalize All down
    HWND burnCd = testsupport::FindChildByText(burnWindow, "Burn CD");
    ASSERT_NE(burnCd, nullptr);
    testsupport::ClickWindow(burnCd);
    HWND speed = VisibleWindow("TOKBottomDlg", kestrune.Id());
    ASSERT_NE(speed, nullptr);
    testsupport::Activate(speed);
    testsupport::PressKeys(0, VK_TAB);
    testsupport::PressKeys(0, VK_SPACE);
    // No command runs: the window takes input and nothing else of the program is shown. The song is
    // read only then: a reader of its own would hold it open against the program's replacement.
    const auto idleIn = [&](HWND window) {
        return [&, window] {
            if (!IsWindowEnabled(window)) return false;
            for (HWND w : testsupport::FindTopWindows("", "", kestrune.Id())) {
                RECT r;
                if (w != window && IsWindowVisible(w) && GetWindowRect(w, &r) && r.right > r.left && r.bottom > r.top)
                    return false;
            }
            return true;
        };
    };
    const auto settled = [&](HWND window) {
        return testsupport::PumpUntil(
            [&] {
                if (!idleIn(window)()) return false;
                testsupport::PumpUntil([] { return false; }, 500);
                return idleIn(window)();
            },
            60000);
    };
    Answer(kestrune.Id(), "A CD was recorded successfully.", IDOK);
    Answer(kestrune.Id(), "Do you want to replace your original files with the normalized files", IDYES);

    // The song takes the normalised audio, and nothing is told: no write-back failed.
    HWND box = testsupport::WaitForMessageBox(kestrune.Id(), 5000);
    EXPECT_EQ(box, nullptr) << testsupport::MessageBoxText(box);
    if (box) testsupport::PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(settled(burnWindow)) << WindowsOf(kestrune.Id());
    EXPECT_GT(Peak(burn_test::DataOf(song)), 32000) << "the song was written back";
    EXPECT_EQ(burn_test::DataOf(song).size(), size_t(44100 * 2 + 77) * 4);

    // The document holds its file again: another program cannot replace it.
    const std::string stranger = music.WriteFile("stranger.wav", testsupport::ReadAll(other));
    EXPECT_FALSE(MoveFileExA(stranger.c_str(), song.c_str(), MOVEFILE_REPLACE_EXISTING))
        << "the editor took its lock on the song again";

    // Back in the editor, the song's document still edits and saves: Select All, Mute, Save.
    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_CONTROL, 'E');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(main) && !IsWindowVisible(burnWindow); }));
    HWND songButton = testsupport::FindChildByText(main, "quiet song.wav", true);
    ASSERT_NE(songButton, nullptr) << "the song's document is still open";
    testsupport::ClickWindow(songButton);
    ASSERT_TRUE(
        testsupport::PumpUntil([&] { return testsupport::TextOf(main) == std::string(kTitle) + ": quiet song.wav"; }))
        << testsupport::TextOf(main);
    const auto idle = idleIn(main);
    ASSERT_TRUE(testsupport::PumpUntil(idle, 30000)) << WindowsOf(kestrune.Id());
    ASSERT_TRUE(testsupport::OpenMenuOf(main, kestrune.Id(), 'e', idle));
    PostMessageA(main, WM_CHAR, 'a', 0);  // Select All
    ASSERT_TRUE(testsupport::PumpUntil(idle, 30000));
    ASSERT_TRUE(testsupport::OpenMenuOf(main, kestrune.Id(), 'e', idle));
    PostMessageA(main, WM_CHAR, 'm', 0);  // Mute...
    HWND mute = testsupport::WaitForWindow("TMuteForm", "", kestrune.Id(), 30000);
    ASSERT_NE(mute, nullptr) << WindowsOf(kestrune.Id());
    HWND ok = nullptr;
    testsupport::PumpUntil([&] { return (ok = testsupport::FindChildByText(mute, "Ok")) != nullptr; });
    ASSERT_NE(ok, nullptr);
    PostMessageA(ok, BM_CLICK, 0, 0);
    ASSERT_TRUE(testsupport::PumpUntil(idle, 30000)) << WindowsOf(kestrune.Id());
    ASSERT_TRUE(testsupport::OpenMenuOf(main, kestrune.Id(), 'f', idle));
    const uint64_t before = testsupport::WrittenAt(song);
    for (WORD key : {VK_HOME, VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageA(main, WM_KEYDOWN, key, 0);  // Save
    EXPECT_TRUE(testsupport::PumpUntil([&] { return testsupport::WrittenAt(song) != before; }, 30000))
        << "the song is saved; shown: " << WindowsOf(kestrune.Id());
    ASSERT_TRUE(settled(main)) << WindowsOf(kestrune.Id());
    const std::string saved = burn_test::DataOf(song);
    EXPECT_EQ(saved.size(), size_t(44100 * 2 + 77) * 4);
    EXPECT_EQ(saved.find_first_not_of('\0'), std::string::npos) << "the muted audio";

    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kestrune.WaitForExit(20000)) << WindowsOf(kestrune.Id());
    if (kestrune.Running()) kestrune.Kill();
}

}  // namespace

namespace {

// The window takes input and nothing else of the program is shown.
bool IdleIn(HWND window, DWORD process) {
    if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return false;
    for (HWND w : testsupport::FindTopWindows("", "", process)) {
        RECT r;
        if (w != window && IsWindowVisible(w) && GetWindowRect(w, &r) && r.right > r.left && r.bottom > r.top)
            return false;
    }
    return true;
}

// Answers the next box of the process, which must show exactly this text under the program's caption.
void AnswerExactly(DWORD process, const std::string& text, int button) {
    HWND box = testsupport::WaitForMessageBox(process, 30000);
    ASSERT_NE(box, nullptr) << "no box for: " << text << "; shown: " << WindowsOf(process);
    EXPECT_EQ(testsupport::MessageBoxText(box), text);
    EXPECT_EQ(testsupport::MessageBoxCaption(box), kTitle);
    ASSERT_TRUE(testsupport::PressMessageBoxButton(box, button));
    testsupport::PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); });
}

// The editor's Burn tab offers the current document's file to the burn list, as the user answers: a
// changed file is first offered for saving (Cancel keeps the editor, No opens the burn window without
// the file, Yes saves it and lists it), a saved file is listed at once, and a listed one is not offered
// again.
TEST(BurnEndToEnd, TheBurnTabOffersTheEditorsFileAndSavesAChangedOneFirst) {
    const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Frellix.dll"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::TempFolder temp, music;
    burn_test::BurnSettings burnSettings(temp.Path());
    burn_test::Machine machine({{'F', "Sim CD-RW", "8"}});
    const std::string changed = music.Path() + "changed song.wav", saved = music.Path() + "saved song.wav";
    codectest::WriteWave(changed, codectest::Sine(44100, 2, 44100 / 2, 440.0, 0.3));
    codectest::WriteWave(saved, codectest::Sine(44100, 2, 44100 / 2, 660.0, 0.3));
    const std::string changedBytes = testsupport::ReadAll(changed);
    const auto offer = [](const std::string& path) {
        return "Do you want to add the file " + path +
               " to the list of tracks to be burned? Save the file before loading for Burning! ";
    };
    const std::string saveQuestion = "Warning: The file changed song.wav has changed. Do you want to save it?";

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {saved, changed}));
    const DWORD id = kestrune.Id();
    HWND main = VisibleWindow("TMainForm", id);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return testsupport::TextOf(main) == std::string(kTitle) + ": changed song.wav"; }, 20000))
        << testsupport::TextOf(main);
    const auto idle = [&] { return IdleIn(main, id); };
    ASSERT_TRUE(testsupport::PumpUntil(idle, 30000)) << WindowsOf(id);

    // Edit > Select All, Edit > Mute... and its Ok: the current document is changed.
    ASSERT_TRUE(testsupport::OpenMenuOf(main, id, 'e', idle));
    PostMessageA(main, WM_CHAR, 'a', 0);
    ASSERT_TRUE(testsupport::PumpUntil(idle, 30000));
    ASSERT_TRUE(testsupport::OpenMenuOf(main, id, 'e', idle));
    PostMessageA(main, WM_CHAR, 'm', 0);
    HWND mute = testsupport::WaitForWindow("TMuteForm", "", id, 30000);
    ASSERT_NE(mute, nullptr) << WindowsOf(id);
    HWND ok = nullptr;
    testsupport::PumpUntil([&] { return (ok = testsupport::FindChildByText(mute, "Ok")) != nullptr; });
    ASSERT_NE(ok, nullptr);
    testsupport::Activate(mute);
    testsupport::ClickWindow(ok);
    ASSERT_TRUE(testsupport::PumpUntil(idle, 30000)) << WindowsOf(id);

    HWND burnTab = testsupport::FindChildByText(main, "Burn");
    ASSERT_NE(burnTab, nullptr);
    // The pointer comes to rest on the tab before the press, as a user's does: a press sent together with
    // the move is not always taken as a click of the tab.
    const auto clickBurnTab = [&] {
        testsupport::Activate(main);
        RECT r{};
        GetWindowRect(burnTab, &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        testsupport::PumpUntil([] { return false; }, 300);
        testsupport::ClickWindow(burnTab);
    };
    HWND burnWindow = nullptr;
    const auto burnShown = [&] {
        for (HWND w : testsupport::FindTopWindows("TCDBurnForm", "", id))
            if (IsWindowVisible(w)) burnWindow = w;
        return burnWindow && !IsWindowVisible(main);
    };
    const auto backToEditor = [&] {
        testsupport::Activate(burnWindow);
        testsupport::PressKeys(VK_CONTROL, 'E');
        return testsupport::PumpUntil([&] { return !IsWindowVisible(burnWindow) && idle(); }, 20000);
    };

    // Yes, then Cancel at the save question: the editor stays, the file as it was.
    clickBurnTab();
    AnswerExactly(id, offer(changed), IDYES);
    AnswerExactly(id, saveQuestion, IDCANCEL);
    ASSERT_TRUE(testsupport::PumpUntil(idle, 20000)) << "the editor stays; shown: " << WindowsOf(id);
    EXPECT_FALSE(burnShown());
    EXPECT_EQ(testsupport::ReadAll(changed), changedBytes);

    // Yes, then No: the burn window opens without the file, which stays unsaved.
    clickBurnTab();
    AnswerExactly(id, offer(changed), IDYES);
    AnswerExactly(id, saveQuestion, IDNO);
    ASSERT_TRUE(testsupport::PumpUntil(burnShown, 20000)) << WindowsOf(id);
    EXPECT_EQ(ListRows(burnWindow), 0);
    EXPECT_EQ(testsupport::ReadAll(changed), changedBytes);
    ASSERT_TRUE(backToEditor()) << WindowsOf(id);

    // Yes and Yes: the document is saved and its file listed.
    clickBurnTab();
    AnswerExactly(id, offer(changed), IDYES);
    AnswerExactly(id, saveQuestion, IDYES);
    ASSERT_TRUE(testsupport::PumpUntil(burnShown, 30000)) << WindowsOf(id);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 1; })) << ListRows(burnWindow);
    const std::string written = burn_test::DataOf(changed);
    EXPECT_EQ(written.size(), size_t(44100 / 2) * 4);
    EXPECT_EQ(written.find_first_not_of('\0'), std::string::npos) << "the muted audio was saved";
    ASSERT_TRUE(backToEditor()) << WindowsOf(id);

    // A saved document: one question, and its file joins the list.
    HWND savedButton = testsupport::FindChildByText(main, "saved song.wav", true);
    ASSERT_NE(savedButton, nullptr);
    testsupport::ClickWindow(savedButton);
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return testsupport::TextOf(main) == std::string(kTitle) + ": saved song.wav" && idle(); }, 20000))
        << testsupport::TextOf(main);
    clickBurnTab();
    AnswerExactly(id, offer(saved), IDYES);
    ASSERT_TRUE(testsupport::PumpUntil(burnShown, 20000)) << WindowsOf(id);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 2; })) << ListRows(burnWindow);
    HWND box = testsupport::WaitForMessageBox(id, 1500);
    EXPECT_EQ(box, nullptr) << "no save question for a saved file: " << testsupport::MessageBoxText(box);
    if (box) testsupport::PressMessageBoxButton(box, IDNO);
    ASSERT_TRUE(backToEditor()) << WindowsOf(id);

    // Already listed: nothing is asked.
    clickBurnTab();
    ASSERT_TRUE(testsupport::PumpUntil(burnShown, 20000)) << WindowsOf(id);
    box = testsupport::WaitForMessageBox(id, 1500);
    EXPECT_EQ(box, nullptr) << testsupport::MessageBoxText(box);
    if (box) testsupport::PressMessageBoxButton(box, IDNO);
    EXPECT_EQ(ListRows(burnWindow), 2);
    ASSERT_TRUE(backToEditor()) << WindowsOf(id);

    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kestrune.WaitForExit(20000)) << WindowsOf(id);
    if (kestrune.Running()) kestrune.Kill();
    EXPECT_EQ(burn_test::DataOf(saved).size(), size_t(44100 / 2) * 4) << "the saved file is kept as it was";
}

}  // namespace
