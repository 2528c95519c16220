// One burn through a real Kestrune.exe, as a user does it: the file is handed over with "/Burn", the
// burn window lists it, Alt+A auditions it (paused with Alt+P, stopped with Alt+S), Alt+N presses
// "Normalize All", a mouse click on "Burn CD" burns, Tab and Space accept the speed, the boxes are
// answered, Ctrl+E goes back to the editor and a click on its Burn tab to the burn window. The test reads
// the simulated recorder's image: the quiet track arrives raised to full level.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "BurnSim.h"
#include "CodecTest.h"
#include "BurnWindows.h"
#include "TagFixtures.h"
#include "TestSupport.h"
#include "controls/ID3v1.h"
#include "controls/ID3v2.h"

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

// No command runs: the window takes input and nothing else of the program is shown.
std::function<bool()> IdleIn(DWORD process, HWND window) {
    return [process, window] {
        if (!IsWindowEnabled(window)) return false;
        for (HWND w : testsupport::FindTopWindows("", "", process)) {
            RECT r;
            if (w != window && IsWindowVisible(w) && GetWindowRect(w, &r) && r.right > r.left && r.bottom > r.top)
                return false;
        }
        return true;
    };
}

// Waits until the window has been idle for half a second.
bool Settled(DWORD process, HWND window) {
    const auto idle = IdleIn(process, window);
    return testsupport::PumpUntil(
        [&] {
            if (!idle()) return false;
            testsupport::PumpUntil([] { return false; }, 500);
            return idle();
        },
        60000);
}

// "Normalize All" down by Alt+N, a click on "Burn CD", and the speed accepted by Tab and Space.
void BurnNormalised(DWORD process, HWND burnWindow) {
    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_MENU, 'N');
    HWND burnCd = testsupport::FindChildByText(burnWindow, "Burn CD");
    ASSERT_NE(burnCd, nullptr);
    testsupport::ClickWindow(burnCd);
    HWND speed = VisibleWindow("TOKBottomDlg", process);
    ASSERT_NE(speed, nullptr) << "a click on Burn CD asks for the speed";
    testsupport::Activate(speed);
    testsupport::PressKeys(0, VK_TAB);  // from the speed list to OK
    testsupport::PressKeys(0, VK_SPACE);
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

    ASSERT_NO_FATAL_FAILURE(BurnNormalised(kestrune.Id(), burnWindow));
    // The song is read only once the program has settled: a reader of its own would hold it open
    // against the program's replacement.
    const auto idleIn = [&](HWND window) { return IdleIn(kestrune.Id(), window); };
    const auto settled = [&](HWND window) { return Settled(kestrune.Id(), window); };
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

// The MP3 file's tags as another program reads them: Debian's python3-mutagen, run beside Wine on its
// Unix side. Lines "name=value"; empty when no such reader is at hand (not under Wine, or no
// python3), "error=..." when it could not read them.
std::string OutsideTagReading(const std::string& mp3, const std::string& scratch) {
    using UnixName = char*(CDECL*)(LPCWSTR);  // a name from the process heap, or null
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    const std::string python = "Z:\\usr\\bin\\python3";
    if (!unixName || GetFileAttributesA(python.c_str()) == INVALID_FILE_ATTRIBUTES) return std::string();
    const auto unixPath = [&](const std::string& path) {
        const std::wstring wide(path.begin(), path.end());
        char* name = unixName(wide.c_str());
        const std::string unix = name ? name : "";
        if (name) HeapFree(GetProcessHeap(), 0, name);
        return unix;
    };
    const std::string folder = scratch + "outside\\", reader = folder + "tags.py";
    CreateDirectoryA(folder.c_str(), nullptr);
    burn_test::Rewrite(reader,
        "import os, sys\n"
        "f, d = sys.argv[1], sys.argv[2]\n"
        "try:\n"
        "    from mutagen.id3 import ID3, ParseID3v1\n"
        "    t = ID3(f, load_v1=False)\n"
        "    with open(f, 'rb') as h:\n"
        "        h.seek(-128, 2)\n"
        "        v1 = ParseID3v1(h.read(128))\n"
        "    r = ['version=2.%d' % t.version[1]]\n"
        "    r += ['%s=%s' % (k, t[k].text[0]) for k in ('TIT2', 'TPE1', 'TALB', 'TSOP', 'TDRC') if k in t]\n"
        "    p = t.getall('PRIV')[0]\n"
        "    r += ['PRIV=%s:%s' % (p.owner, p.data.decode()), 'APIC=%d' % len(t.getall('APIC')[0].data)]\n"
        "    r += ['v1 %s=%s' % (k, v1[k].text[0]) for k in ('TIT2', 'TPE1', 'TALB', 'TRCK') if k in v1]\n"
        "except Exception as e:\n"
        "    r = ['error=%r' % e]\n"
        "with open(d + '/tags.part', 'w') as o:\n"
        "    o.write('\\n'.join(r) + '\\n')\n"
        "os.replace(d + '/tags.part', d + '/tags.txt')\n");
    std::string command = "\"" + python + "\" \"" + unixPath(reader) + "\" \"" + unixPath(mp3) + "\" \"" +
                          unixPath(folder.substr(0, folder.size() - 1)) + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return "error=python3 did not start";
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // A program on the Unix side is not followed by its handle: its result is the file it writes last.
    const std::string result = folder + "tags.txt";
    if (!testsupport::PumpUntil([&] { return burn_test::Exists(result); }, 60000)) return "error=no answer";
    return testsupport::ReadAll(result);
}

// The row's title, artist and album as the burn window shows them.
std::string RowTags(HWND burnWindow, int row) {
    return burn_test::ListCell(burnWindow, row, 0) + " / " + burn_test::ListCell(burnWindow, row, 1) + " / " +
           burn_test::ListCell(burnWindow, row, 3);
}

// A tagged wave and a tagged MP3, listed, normalised, burned and written back through the program's
// windows: both keep their song information. The wave's "id3 " chunk comes back as it was; the MP3's
// ID3v2 tag (version 2.4, with frames the program neither shows nor writes) and its ID3v1 tag come
// back byte for byte, as the program's own tag reader, the burn list and another program's reader see.
TEST(BurnEndToEnd, AWrittenBackWaveAndMp3KeepTheirSongInformation) {
    const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Frellix.dll", "Nestovar.dll",
                                                            "Pavrinth.dll", "lame_enc.dll", "KWNORMUI.DLL", "KWNORM32.DLL"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::TempFolder temp, music;
    burn_test::BurnSettings burnSettings(temp.Path());
    burn_test::Machine machine({{'F', "Sim CD-RW", "8"}});

    const std::string waveTag = burn_test::SongTag(3, "Morning Raga", "Sitar Trio", "Dawn") + "x";
    const std::string song = music.Path() + "raga.wav";
    codectest::WriteWave(song, codectest::Sine(44100, 2, 44100 * 2, 440.0, 0.1));
    burn_test::Rewrite(song, burn_test::WithChunk(testsupport::ReadAll(song), "id3 ", waveTag));
    const std::string tune = music.Path() + "reel.mp3";
    codectest::EncodeMp3(tune, codectest::Sine(44100, 2, 44100 * 2, 660.0, 0.1), 128);
    const std::string v2 = burn_test::SongTag(4, "Silver Reel", "Fiddler's Green", "Session Night");
    const std::string v1 = burn_test::Id3v1Tag("Silver Reel", "Fiddler's Green", "Session Night", 7, 80);
    burn_test::WrapInTags(tune, v2, v1);
    const std::string tuneBytes = testsupport::ReadAll(tune);

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {"/Burn", song, tune}));
    HWND burnWindow = VisibleWindow("TCDBurnForm", kestrune.Id());
    ASSERT_NE(burnWindow, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 2; })) << "the files are listed";
    EXPECT_EQ(RowTags(burnWindow, 0), "Morning Raga / Sitar Trio / Dawn");
    EXPECT_EQ(RowTags(burnWindow, 1), "Silver Reel / Fiddler's Green / Session Night");

    ASSERT_NO_FATAL_FAILURE(BurnNormalised(kestrune.Id(), burnWindow));
    Answer(kestrune.Id(), "A CD was recorded successfully.", IDOK);
    Answer(kestrune.Id(), "Do you want to replace your original files with the normalized files", IDYES);
    // Both files take their audio: nothing is named as failed.
    HWND box = testsupport::WaitForMessageBox(kestrune.Id(), 5000);
    EXPECT_EQ(box, nullptr) << testsupport::MessageBoxText(box);
    if (box) testsupport::PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(Settled(kestrune.Id(), burnWindow)) << WindowsOf(kestrune.Id());

    // The wave: the normalised audio and its tag chunk as it was.
    EXPECT_GT(Peak(burn_test::DataOf(song)), 32000) << "the wave was written back";
    EXPECT_EQ(burn_test::Id3ChunkOf(song), waveTag);
    // The MP3: new audio between its two tags as they were.
    const std::string written = testsupport::ReadAll(tune);
    ASSERT_GT(written.size(), v2.size() + v1.size());
    EXPECT_NE(written, tuneBytes) << "the MP3 was written back";
    EXPECT_TRUE(written.compare(0, v2.size(), v2) == 0) << "the ID3v2 tag comes first, as it was";
    EXPECT_TRUE(written.compare(written.size() - v1.size(), v1.size(), v1) == 0) << "the ID3v1 tag ends it, as it was";
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadTag(tune));
    EXPECT_EQ(tag.Version(), 4);
    EXPECT_EQ(tag.Title() + " / " + tag.Artist() + " / " + tag.Album(), "Silver Reel / Fiddler's Green / Session Night");
    TID3v1 old;
    ASSERT_TRUE(old.ReadTag(tune));
    EXPECT_EQ(old.Title() + " / " + std::to_string(old.Track()), "Silver Reel / 7");

    // Listed again, the burn window reads the same song information from both files.
    HWND clear = testsupport::FindChildByText(burnWindow, "Clear");
    ASSERT_NE(clear, nullptr);
    testsupport::ClickWindow(clear);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 0; })) << "Clear empties the list";
    testsupport::ChildProcess second;
    ASSERT_TRUE(testsupport::StartKestrune(second, {"/Burn", song, tune}));
    EXPECT_TRUE(second.WaitForExit());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 2; }));
    EXPECT_EQ(RowTags(burnWindow, 0), "Morning Raga / Sitar Trio / Dawn");
    EXPECT_EQ(RowTags(burnWindow, 1), "Silver Reel / Fiddler's Green / Session Night");

    PostMessageA(burnWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kestrune.WaitForExit(20000)) << WindowsOf(kestrune.Id());
    if (kestrune.Running()) kestrune.Kill();

    // Another program's reader sees every frame.
    const std::string outside = OutsideTagReading(tune, temp.Path());
    if (outside.empty()) {
        std::printf("No outside tag reader at hand (python3-mutagen under Wine): not asked.\n");
    } else {
        EXPECT_EQ(outside,
                  "version=2.4\nTIT2=Silver Reel\nTPE1=Fiddler's Green\nTALB=Session Night\nTSOP=Sort Fiddler's Green\n"
                  "TDRC=2003-05-17\nPRIV=mood:calm\nAPIC=300\nv1 TIT2=Silver Reel\nv1 TPE1=Fiddler's Green\n"
                  "v1 TALB=Session Night\nv1 TRCK=7\n");
    }
}

}  // namespace

namespace {

// Cancel in the normalising progress window before a burn: the program says the process was aborted
// (message 129), deletes the half-made normalised wave and burns nothing; the listed file stays.
TEST(BurnEndToEnd, CancelWhileNormalisingStopsTheBurn) {
    const std::string missing =
        testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Frellix.dll", "KWNORMUI.DLL", "KWNORM32.DLL"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::TempFolder temp, music;
    burn_test::BurnSettings burnSettings(temp.Path());
    burn_test::Machine machine({{'F', "Sim CD-RW", "8"}});
    // Half an hour of audio, long enough to be seen normalising.
    const std::string song = music.WriteFile("long.wav", testsupport::WaveBytes(44100, 16, 2, 44100 * 60 * 30));
    const uint64_t written = testsupport::WrittenAt(song);

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {"/Burn", song}));
    HWND burnWindow = VisibleWindow("TCDBurnForm", kestrune.Id());
    ASSERT_NE(burnWindow, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 1; }));
    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_MENU, 'N');  // Normalize All down
    testsupport::PressKeys(VK_CONTROL, 'B');
    HWND speed = VisibleWindow("TOKBottomDlg", kestrune.Id());
    ASSERT_NE(speed, nullptr) << "Ctrl+B asks for the speed";
    testsupport::Activate(speed);
    testsupport::PressKeys(0, VK_TAB);
    testsupport::PressKeys(0, VK_SPACE);

    HWND progress = testsupport::WaitForWindow("TProgressBarForm", "Applying ", kestrune.Id(), 30000);
    ASSERT_NE(progress, nullptr) << "the normalising runs under the progress window; shown: " << WindowsOf(kestrune.Id());
    HWND cancel = testsupport::FindChildByText(progress, "Cancel");
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(testsupport::Activate(progress));
    testsupport::ClickWindow(cancel);
    Answer(kestrune.Id(), "Warning: User has aborted the process.", IDOK);

    // The run stops there: no other box, no disc, no normalised wave left; the file is as it was.
    HWND box = testsupport::WaitForMessageBox(kestrune.Id(), 3000);
    EXPECT_EQ(box, nullptr) << testsupport::MessageBoxText(box);
    if (box) testsupport::PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(Settled(kestrune.Id(), burnWindow)) << WindowsOf(kestrune.Id());
    EXPECT_FALSE(burn_test::Exists(machine.Image('F') + "\\image.bin"));
    EXPECT_TRUE(testsupport::FilesIn(temp.Path(), "*.wav").empty()) << testsupport::FilesIn(temp.Path(), "*.wav").front();
    EXPECT_EQ(testsupport::WrittenAt(song), written);

    PostMessageA(burnWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kestrune.WaitForExit(20000)) << WindowsOf(kestrune.Id());
    if (kestrune.Running()) kestrune.Kill();
}

}  // namespace

namespace {

// After Abort the progress window closes while the recorder still ends its write, and the burn window
// takes input again: until the engine has ended, its commands are greyed and Burn CD, Ctrl+B and the
// list keys are refused, so the run's normalised audio is still there for the write-back the user
// then asks for. Afterwards the window's commands and keys work again.
TEST(BurnEndToEnd, AnAbortedBurnHoldsTheWindowUntilItsEngineHasEnded) {
    const std::string missing = testsupport::MissingBeside(
        {"Kestrune.exe", "Corvash.dll", "Frellix.dll", "KWNORMUI.DLL", "KWNORM32.DLL"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::TempFolder temp, music;
    burn_test::BurnSettings burnSettings(temp.Path());
    // A recorder of one speed that writes two blocks a second: the engine's first write takes four.
    burn_test::Machine machine({{'F', "Sim CD-RW", "1"}}, 2);
    const std::string song = music.Path() + "quiet song.wav";
    codectest::WriteWave(song, codectest::Sine(44100, 2, 44100 * 2, 440.0, 0.1));

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {"/Burn", song}));
    HWND burnWindow = VisibleWindow("TCDBurnForm", kestrune.Id());
    ASSERT_NE(burnWindow, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 1; }));
    HWND burnCd = testsupport::FindChildByText(burnWindow, "Burn CD");
    std::vector<HWND> listCommands;
    for (const char* text : {"Add", "Remove", "Clear", "Move Up", "Move Down", "Audio CD", "Music Data CD"})
        listCommands.push_back(testsupport::FindChildByText(burnWindow, text));
    ASSERT_NE(burnCd, nullptr);
    for (HWND c : listCommands) ASSERT_NE(c, nullptr);

    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_MENU, 'N');  // Normalize All down
    testsupport::ClickWindow(burnCd);
    HWND speed = VisibleWindow("TOKBottomDlg", kestrune.Id());
    ASSERT_NE(speed, nullptr);
    testsupport::Activate(speed);
    testsupport::PressKeys(0, VK_TAB);
    testsupport::PressKeys(0, VK_SPACE);

    // Abort once the recorder is in its first write.
    HWND progress = VisibleWindow("TBurnProgressDialog", kestrune.Id(), 30000);
    ASSERT_NE(progress, nullptr) << WindowsOf(kestrune.Id());
    const std::string part = machine.Image('F') + "\\image.bin.part";
    // The recorder holds its image open; its size shows the first write.
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] {
            WIN32_FILE_ATTRIBUTE_DATA a{};
            return GetFileAttributesExA(part.c_str(), GetFileExInfoStandard, &a) && a.nFileSizeLow > 0;
        },
        30000));
    HWND abort = testsupport::FindChildByText(progress, "&Abort");
    ASSERT_NE(abort, nullptr);
    testsupport::ClickWindow(abort);
    Answer(kestrune.Id(), "Do you really want to stop CD Recording?", IDYES);
    Answer(kestrune.Id(), "It will take few seconds to abort the process.", IDOK);

    // The window takes input while the engine ends, with its commands greyed.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindowVisible(progress) && IsWindowEnabled(burnWindow); }));
    EXPECT_FALSE(IsWindowEnabled(burnCd));
    for (HWND c : listCommands) EXPECT_FALSE(IsWindowEnabled(c)) << testsupport::TextOf(c);
    testsupport::Activate(burnWindow);
    testsupport::ClickWindow(burnCd);
    testsupport::PressKeys(VK_CONTROL, 'B');
    testsupport::PressKeys(VK_MENU, 'C');  // Clear
    testsupport::PumpUntil([] { return false; }, 1000);
    const HWND secondSpeed = VisibleWindow("TOKBottomDlg", kestrune.Id(), 500);
    EXPECT_EQ(secondSpeed, nullptr) << "a second burn was started";
    if (secondSpeed) PostMessageA(secondSpeed, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(ListRows(burnWindow), 1) << "the list was cleared during the run";

    // The engine ends: the write-back is offered and takes the normalised audio.
    Answer(kestrune.Id(), "Do you want to replace your original files with the normalized files", IDYES);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(burnCd); }, 30000)) << WindowsOf(kestrune.Id());
    EXPECT_GT(Peak(burn_test::DataOf(song)), 32000) << "the song was written back";
    EXPECT_EQ(testsupport::WaitForMessageBox(kestrune.Id(), 1000), nullptr) << "nothing failed";

    // The window is usable again: its commands are back and Ctrl+B asks for the speed.
    for (HWND c : listCommands) EXPECT_TRUE(IsWindowEnabled(c)) << testsupport::TextOf(c);
    testsupport::Activate(burnWindow);
    testsupport::PressKeys(VK_CONTROL, 'B');
    speed = VisibleWindow("TOKBottomDlg", kestrune.Id());
    ASSERT_NE(speed, nullptr) << "Ctrl+B burns again";
    PostMessageA(speed, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindowVisible(speed) && IsWindowEnabled(burnCd); }));

    PostMessageA(burnWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kestrune.WaitForExit(20000)) << WindowsOf(kestrune.Id());
    if (kestrune.Running()) kestrune.Kill();
}

// File > Save Burn List onto a list file on a full disk: the failure is told with the file's name and
// the file keeps its old list.
TEST(BurnEndToEnd, AListThatCannotBeSavedIsToldAndTheOldListStays) {
    const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Frellix.dll"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    const std::string disk = testsupport::FullDiskFolder();
    if (disk.empty()) GTEST_SKIP() << "no small disk was mounted (mounting needs root)";
    ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
    testsupport::TempFolder temp, music;
    burn_test::BurnSettings burnSettings(temp.Path());
    burn_test::Machine machine({{'F', "Sim CD-RW", "8"}});

    // Songs with long names, whose list is more than the disk has left beside the old list.
    const std::string folder = music.Path() + std::string(90, 'f') + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::vector<std::string> args = {"/Burn"};
    for (int i = 0; i < 24; ++i) {
        const std::string song = folder + std::string(100, char('a' + i)) + ".wav";
        codectest::WriteWave(song, codectest::Sine(44100, 2, 4410, 440.0, 0.1));
        args.push_back(song);
    }
    for (const std::string& name : testsupport::FilesIn(disk))
        if (name != ".full-disk") DeleteFileA((disk + name).c_str());
    const std::string list = disk + "my list.blist", old = "[List]\r\n0=C:\\old song.wav\r\n";
    {
        std::ofstream(list, std::ios::binary) << old;
        std::ofstream filler(disk + "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }

    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, args));
    HWND burnWindow = VisibleWindow("TCDBurnForm", kestrune.Id());
    ASSERT_NE(burnWindow, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burnWindow) == 24; }, 30000)) << ListRows(burnWindow);

    testsupport::Activate(burnWindow);
    ASSERT_TRUE(testsupport::OpenMenuOf(burnWindow, kestrune.Id(), 'f'));
    PostMessageA(burnWindow, WM_CHAR, 's', 0);  // Save Burn List...
    HWND dialog = testsupport::WaitForFileDialog(kestrune.Id());
    ASSERT_NE(dialog, nullptr) << WindowsOf(kestrune.Id());
    SendMessageA(testsupport::FileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(list.c_str()));
    PostMessageA(testsupport::FileNameBox(dialog), WM_KEYDOWN, VK_RETURN, 0);
    HWND replace = testsupport::WaitForMessageBoxWith(kestrune.Id(), "already exists");
    ASSERT_NE(replace, nullptr) << WindowsOf(kestrune.Id());
    ASSERT_TRUE(testsupport::PressMessageBoxButton(replace, IDYES));

    HWND told = testsupport::WaitForMessageBoxWith(kestrune.Id(), "could not be saved");
    ASSERT_NE(told, nullptr) << WindowsOf(kestrune.Id());
    EXPECT_NE(testsupport::MessageBoxText(told).find(list), std::string::npos) << testsupport::MessageBoxText(told);
    EXPECT_EQ(testsupport::MessageBoxCaption(told), kTitle);
    testsupport::PressMessageBoxButton(told, IDOK);
    EXPECT_EQ(testsupport::ReadAll(list), old) << "the old list stays";
    std::vector<std::string> left = testsupport::FilesIn(disk);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".full-disk", "filler", "my list.blist"})) << "nothing is left beside it";
    EXPECT_EQ(ListRows(burnWindow), 24);

    PostMessageA(burnWindow, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kestrune.WaitForExit(20000)) << WindowsOf(kestrune.Id());
    if (kestrune.Running()) kestrune.Kill();
    for (const char* name : {"filler", "my list.blist"}) DeleteFileA((disk + name).c_str());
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
