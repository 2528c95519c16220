// The drive box of the rip window through a real Kestrune.exe, as a user chooses a drive in it: a drive
// without a disc beside a looked-up one shows no rows and no names of the other disc; the looked-up
// drive, chosen again, shows what was found for it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "RipE2e.h"

namespace {

using ripe2e::ListRows;
using ripe2e::OpenRipWindow;

class DrivesTest : public ripe2e::RipE2eTest {
protected:
    void SetUp() override {
        sim.drives.push_back({'F', "Empty", 0, ""});
        RipE2eTest::SetUp();
    }
};

// The window's drive box and its artist and album boxes, in the order the window makes them.
struct RipBoxes {
    HWND drives = nullptr, artist = nullptr, album = nullptr;
};
RipBoxes FindRipBoxes(HWND rip) {
    RipBoxes boxes;
    std::vector<HWND> edits;
    for (HWND w = GetWindow(GetWindow(rip, GW_CHILD), GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
        const std::string kind = testsupport::ClassNameOf(w);
        if (!boxes.drives && kind == "ComboBox") boxes.drives = w;
        if (kind == "Edit") edits.push_back(w);
    }
    if (edits.size() >= 2) {
        boxes.artist = edits[0];
        boxes.album = edits[1];
    }
    return boxes;
}

TEST_F(DrivesTest, ADriveWithoutADiscShowsNothingOfTheOtherDisc) {
    ripe2e::LookupService service(configuration, {"Opening", "Second"});
    ASSERT_TRUE(service.Registered());
    HWND main = nullptr, rip = nullptr;
    OpenRipWindow(kestrune, main, rip);
    if (HasFatalFailure()) return;
    const RipBoxes boxes = FindRipBoxes(rip);
    ASSERT_NE(boxes.drives, nullptr);
    ASSERT_NE(boxes.album, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return service.LookedUp() && testsupport::TextOf(boxes.artist) == "The Band";
    })) << "the first drive's disc is listed and looked up";
    EXPECT_EQ(testsupport::TextOf(boxes.album), "First Record");

    // The user drops the drive box, moves to the next drive and takes it.
    auto chooseWithKey = [&](WORD key) {
        testsupport::Activate(rip);
        testsupport::ClickWindow(boxes.drives);
        testsupport::PumpPending();
        testsupport::PressKeys(0, key);
        testsupport::PressKeys(0, VK_RETURN);
    };
    chooseWithKey(VK_DOWN);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return testsupport::TextOf(boxes.drives).find("F:") != std::string::npos; }))
        << testsupport::TextOf(boxes.drives);
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        return ListRows(rip) == 0 && testsupport::TextOf(boxes.artist) == "Not Available" &&
               testsupport::TextOf(boxes.album) == "Not Available";
    })) << ListRows(rip) << " rows, artist \"" << testsupport::TextOf(boxes.artist) << "\", album \""
        << testsupport::TextOf(boxes.album) << "\"";

    chooseWithKey(VK_UP);
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        return ListRows(rip) == 2 && testsupport::TextOf(boxes.artist) == "The Band" &&
               testsupport::TextOf(boxes.album) == "First Record";
    })) << "the first drive shows what was found for it again";
    EXPECT_EQ(ripe2e::ListText(rip, 0, 0), "Opening");
}

}  // namespace
