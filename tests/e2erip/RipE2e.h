// What the rip tests through a real Kestrune.exe share: the program's settings, the simulated disc, the
// start that opens the rip window, a loopback CD information service, and what they read of the windows.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "LoopbackCddb.h"
#include "SimDisc.h"
#include "TestSupport.h"

namespace ripe2e {

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";
constexpr const char* kConfigurationKey = "Software\\Arvane Audio\\Kestrune\\Configuration";

inline int ListRows(HWND window) { return testsupport::ListViewRows(window); }

inline std::string ListText(HWND window, int row, int column) { return testsupport::ListViewCell(window, row, column); }

// Whether a message box of another process shows an icon beside its text.
inline bool MessageBoxShowsIcon(HWND box) {
    constexpr int kIconControl = 0x0440;
    HWND icon = GetDlgItem(box, kIconControl);
    DWORD_PTR shown = 0;
    return icon && IsWindowVisible(icon) &&
           SendMessageTimeoutA(icon, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &shown) && shown != 0;
}

// Kestrune over two simulated tracks, with no update check, the temp-files folder of the test, the digital
// method, no automatic lookup and the CD engine registered.
class RipE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing =
            testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "ripping.dll", "Dovrik.dll", "CdEngine.dll"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
        settings.SetDword("Check For Update", 0);
        settings.SetString("Temp Path", temp.Path());
        configuration.SetString("Autolookup CDDB", "0");
        configuration.SetString("CD Ripping Method", "0");
        // The CD engine is registered for this user as its installer would, so Dovrik starts its session.
        ASSERT_TRUE(testsupport::RegisterServerBeside("CdEngine.dll"));
        sim.drives[0].tracks = "audio 0 225, audio 225 150";
        sim.Apply();
    }
    void TearDown() override {
        if (kestrune.Running()) kestrune.Kill();
    }

    testsupport::TempFolder temp;
    testsupport::RegistryKeySnapshot settings{kSettingsKey};
    testsupport::RegistryKeySnapshot configuration{kConfigurationKey};
    riptest::SimMachine sim;
    testsupport::ChildProcess kestrune;
};

// Starts the program and opens the rip window with a click on the Rip tab, or with Ctrl+R.
inline void OpenRipWindow(testsupport::ChildProcess& kestrune, HWND& main, HWND& rip, bool byMouse = false) {
    ASSERT_TRUE(testsupport::StartKestrune(kestrune, {}));
    main = testsupport::WaitForWindow("TMainForm", kTitle, kestrune.Id());
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowVisible(main) != 0; }));

    testsupport::Activate(main);
    if (byMouse) {
        HWND ripTab = testsupport::FindChildByText(main, "Rip");
        ASSERT_NE(ripTab, nullptr);
        testsupport::ClickWindow(ripTab);
    } else {
        testsupport::PressKeys(VK_CONTROL, 'R');
    }
    rip = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        for (HWND w : testsupport::FindTopWindows("TCDRipForm", "", kestrune.Id()))
            if (IsWindowVisible(w)) rip = w;
        return rip != nullptr;
    })) << "the Rip tab or Ctrl+R shows the rip window";
    EXPECT_EQ(testsupport::TextOf(rip), "Arvane Audio Kestrune Rip CD");
    EXPECT_FALSE(IsWindowVisible(main));
}

// A CD information service on the loopback interface that knows the disc by "The Band", "First Record"
// and the track titles given, and the program set to look every listed disc up there.
class LookupService {
public:
    LookupService(testsupport::RegistryKeySnapshot& configuration, const std::vector<std::string>& titles) {
        registered_ = testsupport::RegisterServerBeside("CdInfo.dll");
        std::string entry = "210 rock 0a000502 entry\r\nDTITLE=The Band / First Record\r\n";
        for (size_t i = 0; i < titles.size(); ++i) entry += "TTITLE" + std::to_string(i) + "=" + titles[i] + "\r\n";
        service_.Answer("cddb query", "200 rock 0a000502 The Band / First Record\r\n");
        service_.Answer("cddb read rock 0a000502", entry + ".\r\n");
        options_.SetString("Server", "127.0.0.1:" + std::to_string(service_.Port()));
        options_.SetString("Cache", cache_.Path());
        options_.SetString("Editor", "0");
        configuration.SetString("Autolookup CDDB", "1");
    }
    bool Registered() const { return registered_; }
    // The disc was asked for and read.
    bool LookedUp() { return service_.Commands().size() == 2; }

private:
    bool registered_ = false;
    testsupport::RegistryKeySnapshot options_{"Software\\Kestrune CD Information"};
    testsupport::TempFolder cache_;
    riptest::LoopbackCddb service_;
};

}  // namespace ripe2e
