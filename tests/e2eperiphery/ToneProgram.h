// A real Kestrune.exe started on a one-second tone, with settings of the test's own (no update check at
// start, no song information before a save, a temp folder of its own), worked from the test process.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "TestSupport.h"

class ToneProgramTest : public ::testing::Test {
protected:
    static constexpr const char* kTitle = "Arvane Audio Kestrune";
    static constexpr const char* kSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";

    void SetUp() override {
        const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
        settings.SetDword("Check For Update", 0);
        settings.SetDword("Song Info Dialog", 0);
        settings.SetString("Temp Path", temp.Path());
        original = testsupport::WaveBytes(22050, 16, 1, 22050);
        source = files.WriteFile("tone.wav", original);
    }
    void TearDown() override {
        if (kestrune) kestrune->Kill();
    }

    // Starts the program on the tone and waits until it shows it and takes input.
    bool Start() {
        kestrune.reset(new testsupport::ChildProcess);
        if (!testsupport::StartKestrune(*kestrune, {source})) return false;
        mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
        return mainWindow && testsupport::PumpUntil([&] {
                   return testsupport::TextOf(mainWindow) == std::string(kTitle) + ": tone.wav" && Idle();
               });
    }
    bool Idle() { return testsupport::OnlyMainWindowShown(mainWindow, kestrune->Id()); }
    // Opens a menu of the main window by Alt and its letter once the program is idle.
    bool OpenMenu(char letter) {
        testsupport::PumpUntil([&] { return Idle(); }, 20000);
        return testsupport::OpenMenuOf(mainWindow, kestrune->Id(), letter, [&] { return Idle(); });
    }

    testsupport::RegistryKeySnapshot settings{kSettingsKey};
    testsupport::TempFolder files, temp;
    std::string original, source;
    std::unique_ptr<testsupport::ChildProcess> kestrune;
    HWND mainWindow = nullptr;
};
