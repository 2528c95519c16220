// A rip to the editor through a real Kestrune.exe, as a user does it: a click on the editor's "Rip" tab
// (or Ctrl+R) opens the rip window, which lists the simulated disc; a click on "Rip to Edit" (or Alt+E)
// rips the selected track and the editor opens it. The test reads the windows from outside and compares
// the document's file with the disc's audio, and reads the song information a lookup wrote into the
// track.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "RipE2e.h"

namespace {

using ripe2e::kTitle;
using ripe2e::ListRows;
using ripe2e::OpenRipWindow;

class RipToEditTest : public ripe2e::RipE2eTest {};

// The captions of the window's buttons whose windows are transparent: such a button is not drawn until
// what lies under it repaints. (The overview's frame, which has no caption, is transparent on purpose.)
std::string TransparentButtons(HWND window) {
    std::string found;
    EnumChildWindows(
        window,
        [](HWND w, LPARAM p) {
            const std::string text = testsupport::TextOf(w);
            if (!text.empty() && (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TRANSPARENT))
                *reinterpret_cast<std::string*>(p) += "\"" + text + "\" ";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The rip window (by a click on the Rip tab or by Ctrl+R), the listing, the rip (by a click on "Rip to
// Edit" or by Alt+E), and the editor showing the first track: its file must be the disc's audio.
void RipFirstTrackToEdit(testsupport::ChildProcess& kestrune, const std::string& tempFolder, bool byMouse) {
    HWND main = nullptr, rip = nullptr;
    OpenRipWindow(kestrune, main, rip, byMouse);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(rip) == 2; })) << "the disc's two tracks are listed";
    EXPECT_EQ(TransparentButtons(main), "");
    EXPECT_EQ(TransparentButtons(rip), "");

    testsupport::Activate(rip);
    if (byMouse) {
        HWND ripToEdit = testsupport::FindChildByText(rip, "Rip to Edit");
        ASSERT_NE(ripToEdit, nullptr);
        testsupport::ClickWindow(ripToEdit);
    } else {
        testsupport::PressKeys(VK_MENU, 'E');
    }
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(main) && !IsWindowVisible(rip); }, 20000))
        << "the editor comes back with the ripped track";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(main).find("Disk0Track1.wav") != std::string::npos; }))
        << testsupport::TextOf(main);

    // The document's file is the first track of the disc, sample for sample.
    const std::string audio = riptest::TrackAudio(1, 0, 225);
    bool found = false;
    for (const std::string& f : testsupport::Ktr32Files(tempFolder))
        found = found || riptest::WaveData(tempFolder + f) == audio;
    EXPECT_TRUE(found) << "no temp file holds the track's audio";
    // A peak file replaced while a view still maps it is moved aside as KWP*.tmp and goes when the view
    // lets it go.
    for (const std::string& name : riptest::FilesIn(tempFolder))
        EXPECT_TRUE(name.compare(0, 3, "KTR") == 0 || (name.compare(0, 3, "KWP") == 0 && name.size() > 4 &&
                                                       name.compare(name.size() - 4, 4, ".tmp") == 0))
            << name << ": nothing but the editor's temp files is left";
}

TEST_F(RipToEditTest, ClicksOnTheRipTabAndOnRipToEditRipTheFirstTrackIntoANewDocument) {
    RipFirstTrackToEdit(kestrune, temp.Path(), true);
}

// On an old system with a ripping library that does not start, the rip goes through Dovrik and the CD
// engine registered for the program.
TEST_F(RipToEditTest, WithoutTheRippingLibraryDovrikRipsTheTrack) {
    testsupport::RegistryKeySnapshot oldSystem("Software\\Wine\\AppDefaults\\Kestrune.exe");
    oldSystem.SetString("Version", "win98");
    sim.faults = {"ripping.init=fail"};
    sim.Apply();
    RipFirstTrackToEdit(kestrune, temp.Path(), false);
    EXPECT_NE(sim.Log().find("E extract 1 "), std::string::npos) << "the CD engine extracted the track: " << sim.Log();
}

// A temp-files folder that takes no file (here a read-only disk): Rip to Edit is refused with the
// temp-file message before any track is read, and no track is written anywhere, least of all as ".wav"
// in the program's current folder.
TEST_F(RipToEditTest, ATempFolderThatTakesNoFileRefusesTheRipBeforeAnyTrack) {
    const char* mount = std::getenv("KESTRUNE_READONLY_DISK");
    std::string disk = mount ? std::string("Z:") + mount + "\\" : std::string();
    std::replace(disk.begin(), disk.end(), '/', '\\');
    if (disk.empty() || GetFileAttributesA((disk + ".read-only").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no read-only disk was mounted (mounting needs root)";
    settings.SetString("Temp Path", disk);
    const std::string strayWave = testsupport::BinFolder() + ".wav";
    DeleteFileA(strayWave.c_str());

    HWND main = nullptr, rip = nullptr;
    OpenRipWindow(kestrune, main, rip);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(rip) == 2; }));
    const std::string listed = sim.Log();
    testsupport::Activate(rip);
    testsupport::PressKeys(VK_CONTROL, 'A');
    testsupport::PressKeys(VK_MENU, 'E');
    HWND box = testsupport::WaitForMessageBox(kestrune.Id());
    ASSERT_NE(box, nullptr) << "the rip is refused with a message";
    const std::string text = testsupport::MessageBoxText(box);
    EXPECT_NE(text.find("temporary work files has inadequate free space"), std::string::npos) << text;
    EXPECT_NE(text.find("Error code 123"), std::string::npos) << text;
    EXPECT_EQ(testsupport::MessageBoxCaption(box), kTitle);
    EXPECT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(box); }));

    EXPECT_EQ(sim.Log(), listed) << "no track was read";
    EXPECT_TRUE(IsWindowVisible(rip)) << "the rip window stays";
    EXPECT_EQ(testsupport::TextOf(main), kTitle) << "no document was opened";
    EXPECT_EQ(GetFileAttributesA(strayWave.c_str()), INVALID_FILE_ATTRIBUTES) << "a track was written as " << strayWave;
    DeleteFileA(strayWave.c_str());
}

// "Minimize" from the rip window's system menu (Alt+Space, N) takes the whole program to its task-bar
// button, the editor hidden behind the rip window included; restoring it brings the rip window back.
TEST_F(RipToEditTest, MinimizeFromTheSystemMenuMinimizesTheProgram) {
    HWND main = nullptr, rip = nullptr;
    OpenRipWindow(kestrune, main, rip);
    if (HasFatalFailure()) return;
    const std::vector<HWND> apps = testsupport::FindTopWindows("TApplication", "", kestrune.Id());
    ASSERT_EQ(apps.size(), 1u);
    HWND app = apps[0];

    testsupport::Activate(rip);
    ASSERT_TRUE(testsupport::OpenMenuOf(rip, kestrune.Id(), ' ')) << "Alt+Space opens the system menu";
    testsupport::PressKeys(0, 'N');
    EXPECT_TRUE(testsupport::PumpUntil([&] { return IsIconic(app) != 0; })) << "the program is minimised";
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !IsWindowVisible(rip); })) << "the rip window goes with it";
    EXPECT_FALSE(IsWindowVisible(main)) << "the editor stays hidden";

    // The task-bar button restores the program as it was.
    PostMessageA(app, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(rip) && !IsIconic(app); }));
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_FALSE(IsIconic(rip));
}

// The texts of a window's edit boxes, at any depth.
std::vector<std::string> EditTexts(HWND window) {
    std::vector<std::string> texts;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM found) {
            if (_stricmp(testsupport::ClassNameOf(child).c_str(), "Edit") == 0)
                reinterpret_cast<std::vector<std::string>*>(found)->push_back(testsupport::TextOf(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// A disc looked up as it is listed, its first track ripped to the editor: the document is named and
// tagged by the lookup, and quitting without saving leaves nothing of the rip in the temp-files folder.
TEST_F(RipToEditTest, ALookedUpTrackBringsItsSongInformationAndLeavesNothingBehind) {
    ripe2e::LookupService service(configuration, {"Opening", "Second"});
    ASSERT_TRUE(service.Registered());

    HWND main = nullptr, rip = nullptr;
    OpenRipWindow(kestrune, main, rip);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(rip) == 2 && service.LookedUp(); }))
        << "the disc is listed and looked up";

    testsupport::Activate(rip);
    testsupport::PressKeys(VK_MENU, 'E');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(main) == std::string(kTitle) + ": Opening"; }, 20000))
        << "the document is named by the track's title: " << testsupport::TextOf(main);
    EXPECT_FALSE(testsupport::Ktr32Files(temp.Path()).empty());

    // Song Information shows what the lookup wrote into the ripped file.
    testsupport::Activate(main);
    testsupport::PressKeys(VK_CONTROL, 'I');
    HWND songInfo = testsupport::WaitForWindow("TSongInfoForm", "", kestrune.Id());
    ASSERT_NE(songInfo, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(songInfo) != 0; }));
    const std::vector<std::string> texts = EditTexts(songInfo);
    for (const char* shown : {"Opening", "The Band", "First Record"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << shown << " is not shown";
    PostMessageA(songInfo, WM_CLOSE, 0, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindowVisible(songInfo) && IsWindowEnabled(main); }));

    // Quit without saving.
    PostMessageA(main, WM_CLOSE, 0, 0);
    HWND box = testsupport::WaitForMessageBox(kestrune.Id());
    ASSERT_NE(box, nullptr);
    EXPECT_NE(testsupport::MessageBoxText(box).find("has changed"), std::string::npos) << testsupport::MessageBoxText(box);
    ASSERT_TRUE(testsupport::PressMessageBoxButton(box, IDNO));
    ASSERT_TRUE(kestrune.WaitForExit());
    EXPECT_EQ(riptest::FilesIn(temp.Path()), std::vector<std::string>()) << "nothing of the rip stays behind";
}

}  // namespace
