// Rips to the burn list through a real Kestrune.exe, as a user does them: Ctrl+R opens the rip window,
// Ctrl+A ticks every track and Alt+B rips them to the burn window. The test reads the files in the
// temp-files folder and the rows of the burn list from outside.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "RipE2e.h"

namespace {

using ripe2e::ListRows;
using ripe2e::ListText;
using ripe2e::OpenRipWindow;

constexpr int kPathColumn = 5;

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

}  // namespace
