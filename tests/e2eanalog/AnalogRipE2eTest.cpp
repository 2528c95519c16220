// An analog rip through a real Kestrune.exe, driven by keys as a user does it: Ctrl+R opens the rip
// window, Alt+N chooses the analog method (the CD source is found on the sound card's mixer), Alt+E
// rips the track: the analog window offers a calibration (Alt+D declines it), Alt+S starts the rip in
// real time, Alt+T and Alt+C pause and continue it, and the editor opens the recording. On an old
// system the drive plays through Dovrik and the CD engine. Alt+B rips to the burn list, and a track that
// clipped is taken to the editor from the audition prompt.
//
// The program runs from a staging folder of its own: a copy of the program and its libraries, with the
// test build of Halvex.dll (a simulated sound card) in place of the product's, so the product's folder
// that other tests use is never changed.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SimDisc.h"
#include "TestSupport.h"

namespace {

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";
constexpr const char* kConfigurationKey = "Software\\Arvane Audio\\Kestrune\\Configuration";

HWND VisibleWindow(const char* className, DWORD process) {
    for (HWND w : testsupport::FindTopWindows(className, "", process))
        if (IsWindowVisible(w)) return w;
    return nullptr;
}

// The program, every library beside it, and the simulated sound card as Halvex.dll.
bool Stage(const std::string& folder) {
    const std::string bin = testsupport::BinFolder();
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((bin + "*.dll").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        ok = ok && CopyFileA((bin + found.cFileName).c_str(), (folder + found.cFileName).c_str(), FALSE);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return ok && CopyFileA((bin + "Kestrune.exe").c_str(), (folder + "Kestrune.exe").c_str(), FALSE) &&
           CopyFileA((bin + "halvex-fake\\Halvex.dll").c_str(), (folder + "Halvex.dll").c_str(), FALSE);
}

class AnalogRipE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing =
            testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "ripping.dll", "halvex-fake\\Halvex.dll"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
        ASSERT_TRUE(Stage(stage.Path()));
        settings.SetDword("Check For Update", 0);
        settings.SetString("Temp Path", temp.Path());
        configuration.SetString("Autolookup CDDB", "0");
        configuration.SetString("CD Ripping Method", "0");
        // A card whose CD line plays loud but below clipping at the input level the program sets. It runs
        // twice as fast as real time, so a loaded machine cannot make it deliver less than the program's
        // clock counts.
        SetEnvironmentVariableA("KESTRUNE_HALVEX_FAKE", "peak=20000;speed=2");
        sim.drives[0].tracks = "audio 0 150";
        sim.Apply();
    }
    void TearDown() override {
        if (kestrune.Running()) kestrune.Kill();
        kestrune.WaitForExit(5000);
        SetEnvironmentVariableA("KESTRUNE_HALVEX_FAKE", nullptr);
    }

    testsupport::TempFolder stage;
    testsupport::TempFolder temp;
    testsupport::RegistryKeySnapshot settings{kSettingsKey};
    testsupport::RegistryKeySnapshot configuration{kConfigurationKey};
    testsupport::RegistryKeySnapshot cdInfo{"Software\\Arvane Audio\\Kestrune\\CD Info"};
    testsupport::RegistryKeySnapshot calibration{"Software\\Arvane Audio\\Kestrune\\Calibration"};
    riptest::SimMachine sim;
    testsupport::ChildProcess kestrune;

    void OpenAnalogRip(HWND& main, HWND& rip);
    HWND DeclineCalibrationAndStart();
    void RipFirstTrackByKeys(bool pause);
    size_t LongestRecording();
};

// Starts the program; Ctrl+R and Alt+N (the source box shows the card's CD line).
void AnalogRipE2eTest::OpenAnalogRip(HWND& main, HWND& rip) {
    ASSERT_TRUE(kestrune.Start(stage.Path() + "Kestrune.exe", {}));
    const DWORD id = kestrune.Id();
    main = testsupport::WaitForWindow("TMainForm", kTitle, id);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(main) != 0; }));

    testsupport::Activate(main);
    testsupport::PressKeys(VK_CONTROL, 'R');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return (rip = VisibleWindow("TCDRipForm", id)) != nullptr; }));
    HWND list = FindWindowExA(rip, nullptr, WC_LISTVIEWA, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return list && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0; }));

    testsupport::Activate(rip);
    testsupport::PressKeys(VK_MENU, 'N');
    HWND sourceBox = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        for (HWND c = FindWindowExA(rip, nullptr, "ComboBox", nullptr); c; c = FindWindowExA(rip, c, "ComboBox", nullptr))
            if (IsWindowVisible(c) && testsupport::TextOf(c) == "CD Audio") sourceBox = c;
        return sourceBox != nullptr;
    })) << "the record-source box shows the card's CD line";
}

// After a rip command: Alt+D declines the calibration offer and Alt+S starts the first track. The
// analog window, or nullptr.
HWND AnalogRipE2eTest::DeclineCalibrationAndStart() {
    const DWORD id = kestrune.Id();
    HWND prompt = nullptr;
    if (!testsupport::PumpUntil([&] { return (prompt = VisibleWindow("TCalibrationNotFoundFrm", id)) != nullptr; })) {
        ADD_FAILURE() << "the first analog rip of a disc offers a calibration";
        return nullptr;
    }
    testsupport::Activate(prompt);
    testsupport::PressKeys(VK_MENU, 'D');
    testsupport::PumpUntil([&] { return VisibleWindow("TCalibrationNotFoundFrm", id) == nullptr; });

    HWND analog = VisibleWindow("TAnalogRippingProgressFrm", id);
    if (!analog) {
        ADD_FAILURE() << "no analog window";
        return nullptr;
    }
    EXPECT_EQ(testsupport::TextOf(analog), "Arvane Audio Analog CD Ripping (Disk0Track1.wav)");
    testsupport::Activate(analog);
    testsupport::PressKeys(VK_MENU, 'S');
    EXPECT_TRUE(testsupport::PumpUntil([&] { return sim.Log().find("E play 0 ") != std::string::npos; }))
        << "Start plays the track: " << sim.Log();
    return analog;
}

// Alt+E rips the first track to the editor; with pause, Alt+T pauses the playing track and Alt+C
// continues it. Then the editor opens the recording of the first track.
void AnalogRipE2eTest::RipFirstTrackByKeys(bool pause) {
    HWND main = nullptr, rip = nullptr;
    OpenAnalogRip(main, rip);
    if (HasFatalFailure()) return;
    testsupport::Activate(rip);
    testsupport::PressKeys(VK_MENU, 'E');
    HWND analog = DeclineCalibrationAndStart();
    ASSERT_NE(analog, nullptr);
    if (pause) {
        testsupport::Activate(analog);
        testsupport::PressKeys(VK_MENU, 'T');
        ASSERT_TRUE(testsupport::PumpUntil([&] { return sim.Log().find("E pause") != std::string::npos; }))
            << "S&top pauses the track: " << sim.Log();
        testsupport::Activate(analog);
        testsupport::PressKeys(VK_MENU, 'C');
        ASSERT_TRUE(testsupport::PumpUntil([&] { return sim.Log().find("E resume") != std::string::npos; }))
            << "&Continue plays on: " << sim.Log();
    }

    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(main) && !IsWindowVisible(rip); }, 30000))
        << "the editor comes back with the recording";
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return testsupport::TextOf(main).find("Disk0Track1.wav") != std::string::npos; }))
        << testsupport::TextOf(main);
}

size_t AnalogRipE2eTest::LongestRecording() {
    size_t longest = 0;
    for (const std::string& f : testsupport::Ktr32Files(temp.Path()))
        longest = std::max(longest, riptest::WaveData(temp.Path() + f).size());
    return longest;
}

// On a system of the XP class the record sources are the lines of the sound card's mixer (the newest
// systems list recording devices instead, through the player engine).
TEST_F(AnalogRipE2eTest, AltNThenAltERipsTheTrackThroughTheSoundCard) {
    testsupport::RegistryKeySnapshot xpSystem("Software\\Wine\\AppDefaults\\Kestrune.exe");
    xpSystem.SetString("Version", "winxp");
    RipFirstTrackByKeys(false);
    if (HasFatalFailure()) return;
    // The recording holds at least the track's two seconds of audio.
    EXPECT_GE(LongestRecording(), 2u * 44100 * 4);
    EXPECT_NE(sim.Log().find("E stop"), std::string::npos) << sim.Log();
}

// On an old system whose ripping library does not start, the drive plays the track through Dovrik and
// the CD engine: the first track (not the second) with the tray locked, paused and continued with the
// window, stopped and unlocked at its end.
TEST_F(AnalogRipE2eTest, WithoutTheRippingLibraryDovrikPlaysPausesAndStopsTheTrack) {
    testsupport::RegistryKeySnapshot oldSystem("Software\\Wine\\AppDefaults\\Kestrune.exe");
    oldSystem.SetString("Version", "win98");
    // The CD engine is registered for this user as its installer would, so Dovrik starts its session.
    ASSERT_TRUE(testsupport::RegisterServerBeside("CdEngine.dll"));
    // The ripping library serves nothing: whatever the drive plays, Dovrik asked for.
    sim.faults = {"ripping.init=fail"};
    sim.drives[0].tracks = "audio 0 300, audio 300 150";
    sim.Apply();

    RipFirstTrackByKeys(true);
    if (HasFatalFailure()) return;
    EXPECT_GE(LongestRecording(), 4u * 44100 * 4);
    const std::string log = sim.Log();
    EXPECT_EQ(log.find("E play 300"), std::string::npos) << "only the first track is played: " << log;
    size_t at = 0;
    for (const char* entry : {"E tray lock", "E play 0 300", "E pause", "E resume", "E tray unlock", "E stop"}) {
        const size_t found = log.find(entry, at);
        EXPECT_NE(found, std::string::npos) << entry << " in order in " << log;
        if (found != std::string::npos) at = found;
    }
}

// A rip to burn over an existing file of the track's name whose recording clips: "Edit Ripped Info" in
// the audition prompt (Alt+E) opens the recording in the editor under the track's name. The old file
// stays as it was, since the track did not reach the burn list, and nothing else of the rip is left: the
// recording is the document's file.
TEST_F(AnalogRipE2eTest, AClippedTrackTakenToTheEditorLeavesTheOldFileAndNoTempFile) {
    testsupport::RegistryKeySnapshot xpSystem("Software\\Wine\\AppDefaults\\Kestrune.exe");
    xpSystem.SetString("Version", "winxp");
    SetEnvironmentVariableA("KESTRUNE_HALVEX_FAKE", "peak=60000;speed=2");  // far past full scale: it clips
    HWND main = nullptr, rip = nullptr;
    OpenAnalogRip(main, rip);
    if (HasFatalFailure()) return;
    const std::string old = temp.WriteFile("Disk0Track1.wav", "the old track");

    testsupport::Activate(rip);
    testsupport::PressKeys(VK_MENU, 'B');
    HWND box = testsupport::WaitForMessageBox(kestrune.Id());
    ASSERT_NE(box, nullptr);
    EXPECT_NE(testsupport::MessageBoxText(box).find("Track 1 already exists"), std::string::npos)
        << testsupport::MessageBoxText(box);
    ASSERT_TRUE(testsupport::PressMessageBoxButton(box, IDYES));
    ASSERT_NE(DeclineCalibrationAndStart(), nullptr);

    HWND audition = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return (audition = VisibleWindow("TAuditionForm", kestrune.Id())) != nullptr; }, 30000))
        << "the clipped track offers the audition";
    testsupport::Activate(audition);
    testsupport::PressKeys(VK_MENU, 'E');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(main) && !IsWindowVisible(rip); }))
        << "the editor comes back with the recording";
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return testsupport::TextOf(main).find(": Disk0Track1.wav") != std::string::npos; }))
        << testsupport::TextOf(main);

    EXPECT_EQ(testsupport::ReadAll(old), "the old track");
    // The recording is the document's file now; the empty file that held its name goes when the rip
    // job ends, a moment after the editor shows the document.
    const std::vector<std::string> recordings = testsupport::FilesIn(temp.Path(), "KTR*.wav");
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_GE(riptest::WaveData(temp.Path() + recordings[0]).size(), 2u * 44100 * 4);
    const std::string nameHolder = recordings[0].substr(0, recordings[0].size() - 4) + ".tmp";
    EXPECT_TRUE(testsupport::PumpUntil([&] { return testsupport::FilesIn(temp.Path(), nameHolder).empty(); }, 5000))
        << nameHolder << " is left";
}

}  // namespace
