// MP3 files tagged by other programs in a real Kestrune.exe: given on the command line, each opens as a
// document within seconds, and Song Information shows the comment its tag holds. The test works the
// program by its menus and reads its windows from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CodecTest.h"
#include "TaggedMp3.h"
#include "TestSupport.h"

namespace {

constexpr const char* kTitle = "Arvane Audio Kestrune";
constexpr const char* kSettingsKey = "Software\\Arvane Audio\\Kestrune\\Settings";

// The song information's edit boxes from the top: Title, Artist, Album, Year, Track No, Description,
// Composer, Language, Link, Copyright (the genre is a combo box; the labels are drawn, not windows).
std::vector<HWND> SongInfoEdits(HWND dialog) {
    std::vector<HWND> edits;
    EnumChildWindows(
        dialog,
        [](HWND w, LPARAM p) -> BOOL {
            auto* found = reinterpret_cast<std::vector<HWND>*>(p);
            if (GetParent(w) == GetAncestor(w, GA_ROOT) && _stricmp(testsupport::ClassNameOf(w).c_str(), "Edit") == 0)
                found->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&edits));
    std::sort(edits.begin(), edits.end(), [](HWND a, HWND b) {
        RECT ra{}, rb{};
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.top < rb.top;
    });
    return edits;
}

class TaggedMp3DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = testsupport::MissingBeside({"Kestrune.exe", "Corvash.dll", "Nestovar.dll"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
        ASSERT_TRUE(testsupport::FindTopWindows("TMainForm", kTitle).empty()) << "another Kestrune runs in this prefix";
        settings.SetDword("Check For Update", 0);
        settings.SetString("Temp Path", temp.Path());
        codectest::EncodeMp3(files.Path() + "stream.mp3", codectest::Sine(44100, 2, 44100 * 2, 1000.0, 0.5), 128);
        stream = testsupport::ReadAll(files.Path() + "stream.mp3");
    }
    void TearDown() override {
        if (kestrune) kestrune->Kill();
    }

    bool Start(const std::vector<std::string>& args) {
        kestrune.reset(new testsupport::ChildProcess);
        if (!testsupport::StartKestrune(*kestrune, args)) return false;
        mainWindow = testsupport::WaitForWindow("TMainForm", kTitle, kestrune->Id());
        return mainWindow != nullptr;
    }
    std::string WaitForCaption(const std::string& caption, DWORD boundMs) {
        testsupport::PumpUntil([&] { return testsupport::TextOf(mainWindow) == caption; }, boundMs);
        return testsupport::TextOf(mainWindow);
    }
    HWND ShownBox() {
        for (HWND box : testsupport::FindTopWindows("#32770", "", kestrune->Id()))
            if (IsWindowVisible(box)) return box;
        return nullptr;
    }
    // Closes the program as the user does; an unchanged document asks nothing.
    void Quit() {
        PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        ASSERT_TRUE(kestrune->WaitForExit(30000)) << "the program ends when its main window closes";
        EXPECT_EQ(kestrune->ExitCode(), 0u);
        EXPECT_TRUE(testsupport::Ktr32Files(temp.Path()).empty());
    }

    testsupport::RegistryKeySnapshot settings{kSettingsKey};
    testsupport::TempFolder files, temp;
    std::string stream;
    std::unique_ptr<testsupport::ChildProcess> kestrune;
    HWND mainWindow = nullptr;
};

// The smallest tag that hung the editor: ID3v2.3 with one comment frame.
TEST_F(TaggedMp3DocumentTest, AnMp3WithACommentOpensWithinSecondsAndShowsTheComment) {
    const std::string source = files.WriteFile("commented.mp3", codectest::CommentTag("kept?") + stream);
    ASSERT_TRUE(Start({source}));
    ASSERT_EQ(WaitForCaption(std::string(kTitle) + ": commented.mp3", 20000), std::string(kTitle) + ": commented.mp3")
        << "the MP3 opens as a document";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }));

    ASSERT_TRUE(testsupport::OpenMenuOf(mainWindow, kestrune->Id(), 'f'));
    PostMessageA(mainWindow, WM_CHAR, 'i', 0);  // File > Change Song Information...
    HWND dialog = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        for (HWND w : testsupport::FindTopWindows("TSongInfoForm", "", kestrune->Id()))
            if (IsWindowVisible(w)) dialog = w;
        return dialog != nullptr;
    }, 15000));
    EXPECT_EQ(testsupport::TextOf(dialog), "Enter Song Information : commented.mp3");
    const std::vector<HWND> edits = SongInfoEdits(dialog);
    ASSERT_EQ(edits.size(), 10u);
    EXPECT_EQ(testsupport::TextOf(edits[5]), "kept?") << "Description";
    EXPECT_EQ(testsupport::TextOf(edits[0]), "") << "Title";
    DWORD_PTR result = 0;
    SendMessageTimeoutA(testsupport::FindChildByText(dialog, "&Cancel"), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !IsWindowVisible(dialog); }));
    Quit();
}

// Every shape of the table on one command line: each becomes a document with its button in the bar, and
// no message stops the way.
TEST_F(TaggedMp3DocumentTest, EveryTagShapeOnTheCommandLineOpensAsADocument) {
    std::vector<std::string> names, paths;
    for (const codectest::TaggedMp3& shape : codectest::TaggedMp3Shapes(stream)) {
        names.push_back("tagged " + std::to_string(names.size() + 1) + ".mp3");
        paths.push_back(files.WriteFile(names.back(), shape.bytes));
    }
    ASSERT_TRUE(Start(paths));
    const std::string last = std::string(kTitle) + ": " + names.back();
    const bool opened = testsupport::PumpUntil([&] { return testsupport::TextOf(mainWindow) == last || ShownBox(); }, 120000);
    ASSERT_EQ(ShownBox(), nullptr) << testsupport::MessageBoxText(ShownBox());
    ASSERT_TRUE(opened) << testsupport::TextOf(mainWindow);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return IsWindowEnabled(mainWindow); }));
    for (const std::string& name : names) EXPECT_NE(testsupport::FindChildByText(mainWindow, name), nullptr) << name;
    Quit();
}

}  // namespace
