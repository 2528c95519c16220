// The engine binding: Corvash.dll bound by full path from a folder, every export or nothing, and a
// program that cannot start without it says so.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "services/PlayerEngine.h"

namespace {

// Checks the engine table from two sides. In process, the fixture tests bind the global
// PlayerEngine and compare its non-null pointers with the length of CORVASH_EXPORTS; both counts
// expand that same list, so an added export is covered without editing a test. The table outlives
// a test, which is why the fixture unbinds it afterwards. The last test works from outside: it
// starts a copied Kestrune.exe in a folder without the engine and reads the message box and exit
// code.
int BoundPointers() {
    int bound = 0;
#define COUNT_BOUND(ret, name, params) bound += PlayerEngine.name != nullptr;
    CORVASH_EXPORTS(COUNT_BOUND)
#undef COUNT_BOUND
    return bound;
}

int ExportCount() {
    int count = 0;
#define COUNT_EXPORT(ret, name, params) ++count;
    CORVASH_EXPORTS(COUNT_EXPORT)
#undef COUNT_EXPORT
    return count;
}

bool EngineBuilt() {
    return GetFileAttributesA((testsupport::BinFolder() + kPlayerEngineFileName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

class PlayerEngineBinding : public ::testing::Test {
protected:
    // Also runs after a failed or skipped test, and after the first test has unbound the table
    // itself, so unbinding an already empty table has to be harmless.
    void TearDown() override { UnbindPlayerEngine(); }
};

TEST_F(PlayerEngineBinding, BindsEveryExportFromTheFolder) {
    if (!EngineBuilt()) GTEST_SKIP() << "Corvash.dll is not built beside the test";
    EXPECT_EQ(BindPlayerEngine(testsupport::BinFolder()), "");
    EXPECT_EQ(BoundPointers(), ExportCount());
    UnbindPlayerEngine();
    EXPECT_EQ(BoundPointers(), 0);
}

TEST_F(PlayerEngineBinding, AMissingLibraryOrExportLeavesTheTableEmpty) {
    testsupport::TempFolder empty;
    std::string message = BindPlayerEngine(empty.Path());
    EXPECT_NE(message.find("Corvash.dll"), std::string::npos) << message;
    EXPECT_NE(message.find(empty.Path()), std::string::npos) << "the message names where it looked: " << message;
    EXPECT_EQ(BoundPointers(), 0);

    // A library of that name without the engine's exports.
    testsupport::TempFolder wrong;
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    // The test's own executable is a valid image, so the failure comes from looking up an export
    // and the message names that export, not just the file.
    ASSERT_TRUE(CopyFileA(self, (wrong.Path() + kPlayerEngineFileName).c_str(), FALSE));
    message = BindPlayerEngine(wrong.Path());
    EXPECT_NE(message.find("SetCallbackWindow"), std::string::npos) << message;
    EXPECT_EQ(BoundPointers(), 0);
}

TEST(KestruneStart, WithoutTheEngineStopsWithAClearMessage) {
    std::string exe = testsupport::BinFolder() + "Kestrune.exe";
    if (GetFileAttributesA(exe.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "Kestrune.exe is not built";
    testsupport::TempFolder folder;
    ASSERT_TRUE(CopyFileA(exe.c_str(), (folder.Path() + "Kestrune.exe").c_str(), FALSE));
    // The burning library is bound through the import table: without it nothing of the program starts.
    ASSERT_TRUE(CopyFileA((testsupport::BinFolder() + "Frellix.dll").c_str(), (folder.Path() + "Frellix.dll").c_str(), FALSE));
    testsupport::ChildProcess kestrune;
    ASSERT_TRUE(kestrune.Start(folder.Path() + "Kestrune.exe", {}, folder.Path()));
    HWND box = testsupport::WaitForMessageBox(kestrune.Id());
    ASSERT_NE(box, nullptr);
    EXPECT_NE(testsupport::MessageBoxText(box).find("Corvash.dll"), std::string::npos)
        << testsupport::MessageBoxText(box);
    EXPECT_EQ(testsupport::MessageBoxCaption(box), "Arvane Audio Kestrune");
    EXPECT_TRUE(testsupport::FindTopWindows("TMainForm", "", kestrune.Id()).empty()) << "nothing else started";
    // The program waits in this box, so it must be answered before the exit can be awaited.
    EXPECT_TRUE(testsupport::PressMessageBoxButton(box, IDOK));
    ASSERT_TRUE(kestrune.WaitForExit());
    EXPECT_EQ(kestrune.ExitCode(), 1u);
    // Deleted only after the exit, since Windows does not delete the image of a running process.
    DeleteFileA((folder.Path() + "Kestrune.exe").c_str());
    DeleteFileA((folder.Path() + "Frellix.dll").c_str());
}

}  // namespace
