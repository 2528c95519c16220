// The document tests' hosted main window with ramp waves whose every frame holds its own index.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocsFixture.h"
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

// The hosted main window of the document tests, with ramp documents.
class EditsTest : public docstest::DocsTest {
protected:
    // Opens a ramp of the given frames and waits for its working copy; the document or null.
    TLoadedFilesInfoStruct* OpenRamp(uint32_t frames, const std::string& name = "ramp.wav");
    void Select(uint32_t a, uint32_t b);
    std::vector<uint16_t> WorkingFrames();

    TLoadedFilesInfoStruct* doc = nullptr;
};

}  // namespace editstest
