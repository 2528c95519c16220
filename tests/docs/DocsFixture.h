// The main window hosted in the test process with the real player engine, a temp-files folder of its
// own, answered message boxes, and small wave fixtures made in code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostedMainForm.h"
#include "MessageBoxAnswers.h"
#include "TestSupport.h"

class TMainForm;

namespace docstest {

using testsupport::Ktr32Files;
using testsupport::OggBytes;
using testsupport::WaveBytes;
using testsupport::ReadAll;

class DocsTest : public ::testing::Test, protected testsupport::HostedMainForm {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Closes every document and handles the messages still queued (workspace copies ending).
    void CloseAll();
    // Pumps until the workspace copies of all documents have ended.
    bool WaitForWorkspace();

    static bool engineBound;
    testsupport::TempFolder files;     // the fixtures
    testsupport::TempFolder tempDir;   // the temp-files folder of the editor
    std::unique_ptr<testsupport::MessageBoxAnswers> boxes;

private:
    std::string savedTmp_, savedTemp_;
};

}  // namespace docstest
