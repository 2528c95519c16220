// The main window hosted in the test process with the real player engine, a temp-files folder of its
// own, answered message boxes, and ramp waves whose every frame holds its own index.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessageBoxAnswers.h"
#include "TestSupport.h"

class TMainForm;
struct TLoadedFilesInfoStruct;

namespace editstest {

// A 16-bit mono 8000 Hz wave whose frame i holds the value first + i.
std::string RampWave(uint32_t frames, uint16_t first = 0);
using testsupport::ReadAll;
// The frames of a 16-bit mono wave file; empty when it has no data chunk.
std::vector<uint16_t> Frames(const std::string& path);
using testsupport::Ktr32Files;

class EditsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Opens a ramp of the given frames and waits for its working copy; the document or null.
    TLoadedFilesInfoStruct* OpenRamp(uint32_t frames, const std::string& name = "ramp.wav");
    void Select(uint32_t a, uint32_t b);
    std::vector<uint16_t> WorkingFrames();

    static bool engineBound;
    testsupport::TempFolder files;
    testsupport::TempFolder tempDir;
    std::unique_ptr<testsupport::MessageBoxAnswers> boxes;
    TMainForm* form = nullptr;
    TLoadedFilesInfoStruct* doc = nullptr;

private:
    std::string savedTmp_, savedTemp_;
};

}  // namespace editstest
