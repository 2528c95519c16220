// The hosted main window and the wave fixtures of the document tests.
#include "DocsFixture.h"

#include <cstring>

#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/ProgressBarForm.h"
#include "services/PlayerEngine.h"
#include "vcl/Forms.h"

namespace docstest {

namespace {


// Sets up and takes down the hosted main window around each document test. The engine is bound
// once and kept for later suites; each test then redirects TMP and TEMP, installs the box answers
// and makes the window, and teardown closes documents before undoing this.
std::string GetEnv(const char* name) {
    char buffer[MAX_PATH * 2] = {};
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

}  // namespace

bool DocsTest::engineBound = false;

void DocsTest::SetUpTestSuite() {
    // An empty return means the engine was bound; after a failure the next suite tries again.
    if (!engineBound) engineBound = BindPlayerEngine(testsupport::BinFolder()).empty();
}

void DocsTest::SetUp() {
    // Skipping leaves form null, which TearDown checks.
    if (!engineBound) GTEST_SKIP() << "Corvash.dll is not built beside the test";
    savedTmp_ = GetEnv("TMP");
    savedTemp_ = GetEnv("TEMP");
    // Without a preferences window the editor's temp files go to the system temp folder.
    SetEnvironmentVariableA("TMP", tempDir.Path().c_str());
    SetEnvironmentVariableA("TEMP", tempDir.Path().c_str());
    boxes.reset(new testsupport::MessageBoxAnswers(IDOK));
    MakeMainForm(true);
}

void DocsTest::CloseAll() {
    if (!form) return;
    while (!form->Documents().empty()) form->CloseDocumentByIndex(static_cast<int>(form->Documents().size()) - 1);
    // The condition is never true, so this pumps for the full 100 ms.
    testsupport::PumpUntil([] { return false; }, 100);
}

bool DocsTest::WaitForWorkspace() {
    return testsupport::PumpUntil([this] {
        for (TLoadedFilesInfoStruct* document : form->Documents())
            if (document->WorkspaceState == wsCopying) return false;
        // With no documents the wait times out and fails.
        return !form->Documents().empty();
    });
}

void DocsTest::TearDown() {
    if (!form) return;
    CloseAll();
    DestroyMainForm();
    boxes.reset();
    // A null value removes a variable that was not set before.
    SetEnvironmentVariableA("TMP", savedTmp_.empty() ? nullptr : savedTmp_.c_str());
    SetEnvironmentVariableA("TEMP", savedTemp_.empty() ? nullptr : savedTemp_.c_str());
}

}  // namespace docstest
