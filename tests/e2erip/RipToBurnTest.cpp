// Rips to the burn list through a real Kestrune.exe, as a user does them: Ctrl+R opens the rip window,
// Ctrl+A ticks every track, Alt+B rips them to the burn window, and the questions about existing files
// are answered in their boxes. The test reads the files in the temp-files folder and the rows of the
// burn list from outside.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RipE2e.h"

namespace {

using ripe2e::kTitle;
using ripe2e::ListRows;
using ripe2e::ListText;
using ripe2e::OpenRipWindow;

constexpr int kPathColumn = 5;

std::vector<std::string> SortedFilesIn(const std::string& folder) {
    std::vector<std::string> files = riptest::FilesIn(folder);
    std::sort(files.begin(), files.end());
    return files;
}

class RipToBurnTest : public ripe2e::RipE2eTest {
protected:
    // Starts the program, opens the rip window and waits for the disc's rows.
    void Open(int rows) {
        OpenRipWindow(kestrune, main, rip);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(rip) == rows && (!lookup || lookup->LookedUp()); }))
            << "the disc is listed" << (lookup ? " and looked up" : "");
    }
    // Ctrl+A and Alt+B in the rip window.
    void RipAllToBurn() {
        testsupport::Activate(rip);
        testsupport::PressKeys(VK_CONTROL, 'A');
        testsupport::PressKeys(VK_MENU, 'B');
    }
    // Answers the question about the existing file of the track (1-based).
    void AnswerOverwrite(int track, int answer) {
        HWND box = testsupport::WaitForMessageBox(kestrune.Id());
        ASSERT_NE(box, nullptr) << "no question for track " << track;
        const std::string text = testsupport::MessageBoxText(box);
        EXPECT_NE(text.find("Track " + std::to_string(track) + " already exists"), std::string::npos) << text;
        ASSERT_TRUE(testsupport::PressMessageBoxButton(box, answer));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
    }
    // The burn window that follows a rip, once its word that the machine has no recorder (these
    // simulated drives only read) is answered.
    HWND BurnWindow() {
        HWND burn = nullptr;
        testsupport::PumpUntil(
            [&] {
                if (HWND box = testsupport::WaitForMessageBoxWith(kestrune.Id(), "Failed to detect CD recorder", 0))
                    testsupport::PressMessageBoxButton(box, IDOK);
                burn = nullptr;
                for (HWND w : testsupport::FindTopWindows("TCDBurnForm", "", kestrune.Id()))
                    if (IsWindowVisible(w) && IsWindowEnabled(w)) burn = w;
                return burn != nullptr;
            },
            20000);
        return burn;
    }
    std::vector<std::string> BurnListPaths(HWND burn) {
        std::vector<std::string> paths;
        for (int row = 0; row < ListRows(burn); ++row) paths.push_back(ListText(burn, row, kPathColumn));
        return paths;
    }

    HWND main = nullptr, rip = nullptr;
    std::unique_ptr<ripe2e::LookupService> lookup;
};

// A lookup that names both tracks "Interlude": each track is ripped into a file of its own, the later one
// numbered, and both reach the burn list with their own audio, without a word about a file already listed.
TEST_F(RipToBurnTest, TwoTracksTheLookupNamesAlikeReachTheBurnListEachWithItsOwnAudio) {
    lookup.reset(new ripe2e::LookupService(configuration, {"Interlude", "Interlude"}));
    ASSERT_TRUE(lookup->Registered());
    Open(2);
    if (HasFatalFailure()) return;
    RipAllToBurn();
    HWND burn = BurnWindow();
    if (HWND box = testsupport::WaitForMessageBoxWith(kestrune.Id(), "already", 1000))
        ADD_FAILURE() << "a box says: " << testsupport::MessageBoxText(box);
    ASSERT_NE(burn, nullptr) << "the burn window follows the rip";

    const std::string first = temp.Path() + "Interlude.wav", second = temp.Path() + "Interlude (2).wav";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burn) == 2; })) << ListRows(burn);
    EXPECT_EQ(BurnListPaths(burn), (std::vector<std::string>{first, second}));
    EXPECT_EQ(ListText(burn, 1, 0), "Interlude") << "the row is titled by the track's tag";
    EXPECT_TRUE(riptest::WaveData(first) == riptest::TrackAudio(1, 0, 225)) << "the first track's audio";
    EXPECT_TRUE(riptest::WaveData(second) == riptest::TrackAudio(2, 225, 150)) << "the second track's audio";
}

// Files of the tracks' names already in the temp-files folder: the old files stay as they were when the
// user declines a later question or cancels the rip of a track, and are replaced by the tracks when
// their rips are complete. Nothing is left beside them.
TEST_F(RipToBurnTest, AnExistingFileIsReplacedOnlyByACompleteRip) {
    // The first track takes a few seconds to read, so the rip can be cancelled in its middle.
    sim.drives[0].tracks = "audio 0 900, audio 900 150";
    sim.readPace = 300;
    sim.Apply();
    Open(2);
    if (HasFatalFailure()) return;
    const std::string first = temp.Path() + "Disk0Track1.wav", second = temp.Path() + "Disk0Track2.wav";
    temp.WriteFile("Disk0Track1.wav", "the old first");
    temp.WriteFile("Disk0Track2.wav", "the old second");
    const std::vector<std::string> oldFiles = {"Disk0Track1.wav", "Disk0Track2.wav"};
    // The job ends a moment after its last window closes.
    auto onlyOldFilesLeft = [&] {
        return testsupport::PumpUntil([&] { return SortedFilesIn(temp.Path()) == oldFiles; }, 5000);
    };
    auto expectOldFiles = [&](const char* when) {
        EXPECT_TRUE(onlyOldFilesLeft()) << when << ": nothing is left beside them";
        EXPECT_EQ(testsupport::ReadAll(first), "the old first") << when;
        EXPECT_EQ(testsupport::ReadAll(second), "the old second") << when;
        EXPECT_TRUE(IsWindowVisible(rip)) << when << ": the rip window stays";
    };

    // Yes for the first track, No for the second: nothing is ripped.
    RipAllToBurn();
    AnswerOverwrite(1, IDYES);
    AnswerOverwrite(2, IDNO);
    testsupport::PumpPending();
    expectOldFiles("after No to the second question");

    // Yes to both, and Cancel while the first track is read.
    RipAllToBurn();
    AnswerOverwrite(1, IDYES);
    AnswerOverwrite(2, IDYES);
    HWND progress = testsupport::WaitForWindow("TRippingProgressFrm", "(Disk0Track1.wav)", kestrune.Id());
    ASSERT_NE(progress, nullptr) << "the first track is ripped";
    HWND cancel = testsupport::FindChildByText(progress, "&Cancel");
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(cancel) != 0; }));
    testsupport::ClickWindow(cancel);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(progress) || !IsWindowVisible(progress); }));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(rip) != 0; }));
    expectOldFiles("after the cancelled rip");

    // Yes to both, and the rip runs to its end: the tracks replace the files and are listed.
    RipAllToBurn();
    AnswerOverwrite(1, IDYES);
    AnswerOverwrite(2, IDYES);
    HWND burn = BurnWindow();
    ASSERT_NE(burn, nullptr) << "the burn window follows the rip";
    EXPECT_TRUE(riptest::WaveData(first) == riptest::TrackAudio(1, 0, 900));
    EXPECT_TRUE(riptest::WaveData(second) == riptest::TrackAudio(2, 900, 150));
    EXPECT_TRUE(onlyOldFilesLeft()) << "nothing is left beside them";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return ListRows(burn) == 2; })) << ListRows(burn);
    EXPECT_EQ(BurnListPaths(burn), (std::vector<std::string>{first, second}));
}

// Rip to Burn with no disc listed says so in a box with the error icon, as Rip to Edit does.
TEST_F(RipToBurnTest, WithoutATrackTheRipToBurnShowsItsErrorWithTheErrorIcon) {
    sim.drives[0].media = 0;
    sim.Apply();
    OpenRipWindow(kestrune, main, rip);
    if (HasFatalFailure()) return;
    for (WORD key : {'B', 'E'}) {
        SCOPED_TRACE(key == 'B' ? "rip to burn" : "rip to edit");
        testsupport::Activate(rip);
        testsupport::PressKeys(VK_MENU, key);
        HWND box = testsupport::WaitForMessageBox(kestrune.Id());
        ASSERT_NE(box, nullptr);
        EXPECT_NE(testsupport::MessageBoxText(box).find("No audio track selected"), std::string::npos)
            << testsupport::MessageBoxText(box);
        EXPECT_EQ(testsupport::MessageBoxCaption(box), kTitle);
        EXPECT_TRUE(ripe2e::MessageBoxShowsIcon(box));
        ASSERT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(box); }));
    }
}

}  // namespace
