// Varnel.exe run as the editor runs it: a separate process whose exit code tells whether the copy was made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// Runs the copy tool as a child process and judges it by its exit code and by the files it leaves:
// 0 with the target equal to the source, or 1 with nothing changed. Each test works in its own
// temporary folder.
std::string Varnel() { return testsupport::BinFolder() + "Varnel.exe"; }

// Runs Varnel with the arguments (quoted when they hold a blank) and gives its exit code.
DWORD RunVarnel(const std::vector<std::string>& args) {
    testsupport::ChildProcess child;
    // The two values for a child that did not start or did not end differ from 0 and 1, so neither
    // can pass for an answer from Varnel.
    if (!child.Start(Varnel(), args)) return 0xFFFFFFFF;
    if (!child.WaitForExit()) return 0xFFFFFFFE;
    return child.ExitCode();
}

class VarnelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing program skips the tests instead of failing them.
        if (GetFileAttributesA(Varnel().c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "Varnel.exe is not built";
    }
    testsupport::TempFolder files;
};

TEST_F(VarnelTest, CopiesOverAnExistingFileAndTakesQuotedPathsWithBlanks) {
    const std::string source = files.WriteFile("new encoder.dll", "new bytes");
    // The old content is longer than the new, so a copy that overwrote without shortening the file
    // would leave a tail and fail the comparison.
    const std::string target = files.WriteFile("program folder encoder.dll", "old and longer bytes");
    EXPECT_EQ(RunVarnel({source, target}), 0u);
    EXPECT_EQ(testsupport::ReadAll(target), "new bytes");
    // Further arguments are ignored.
    const std::string second = files.Path() + "second.dll";
    EXPECT_EQ(RunVarnel({source, second, "extra"}), 0u);
    EXPECT_EQ(testsupport::ReadAll(second), "new bytes");
}

TEST_F(VarnelTest, EveryFailureEndsWithExitCodeOne) {
    const std::string source = files.WriteFile("a.dll", "source");
    const std::string readOnly = files.WriteFile("read only.dll", "kept");
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"no arguments", {}},
        {"only a source", {source}},
        {"a missing source", {files.Path() + "missing.dll", files.Path() + "out.dll"}},
        {"a read-only destination", {source, readOnly}},
        {"a destination in a missing folder", {source, files.Path() + "no such folder\\out.dll"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunVarnel(c.args), 1u) << c.what;
    EXPECT_EQ(testsupport::ReadAll(readOnly), "kept");
    // A missing source must not leave an empty destination behind.
    EXPECT_EQ(GetFileAttributesA((files.Path() + "out.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    // Windows does not delete read-only files, so the attribute is lifted before the temporary
    // folder is cleared.
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
