// Tools > SkarraVont and Quarvish: the program is found through its uninstall entry and started with
// the document's quoted file and "/NoSplash"; the kinds of file a program cannot open are refused.
#include <gtest/gtest.h>

#include "DocsFixture.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "vcl/Dialogs.h"
#include "vcl/Menus.h"

namespace {

constexpr const char* kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// An uninstall entry under HKEY_LOCAL_MACHINE for the test's time.
class UninstallEntry {
public:
    // The key stays for as long as the object lives, so the tests declare it before the menu click
    // that has to find the program.
    UninstallEntry(const std::string& name, const std::string& location) : key_(std::string(kUninstall) + "\\" + name) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        // The size of a REG_SZ value counts the ending NUL, hence the extra byte.
        RegSetValueExA(key, "InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                       static_cast<DWORD>(location.size() + 1));
        RegCloseKey(key);
    }
    ~UninstallEntry() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_.c_str()); }

private:
    std::string key_;
};

struct Started {
    std::string program, parameters;
};

class ToolsTest : public docstest::DocsTest {
protected:
    void SetUp() override {
        DocsTest::SetUp();
        if (IsSkipped()) return;
        // Stays empty when SetUp returned early, and TearDown then leaves the static hook alone.
        saved_ = TMainForm::StartProgram;
        // Records the call in place of running a program. The hook is static and refers to this
        // fixture, so it must be replaced before the fixture is gone.
        TMainForm::StartProgram = [this](HWND, const std::string& program, const std::string& parameters) {
            started.push_back({program, parameters});
        };
    }
    void TearDown() override {
        if (saved_) TMainForm::StartProgram = saved_;
        DocsTest::TearDown();
    }
    std::vector<Started> started;

private:
    decltype(TMainForm::StartProgram) saved_;
};

TEST_F(ToolsTest, SkarraVontGetsTheSavedWaveOrNothingAndRefusesOtherKinds) {
    // The program is an ordinary file with that name, which is enough because nothing is started.
    const std::string program = files.WriteFile("SkarraVont.exe", "program");
    // The key name carries a maker's prefix and a number, while the next test uses the plain name;
    // both have to be recognized.
    UninstallEntry entry("Arvane Skarra Vont 2", files.Path());
    form->ToolsSkarraVontMenuClick(nullptr);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, program);
    // The space before the switch is there even without a file, so it belongs to the expected
    // text.
    EXPECT_EQ(started[0].parameters, " /NoSplash") << "no document: the program alone";

    const std::string wave = files.WriteFile("long take.wav", docstest::WaveBytes(8000, 16, 1, 800));
    ASSERT_TRUE(form->OpenDocument(wave).Ok());
    form->ToolsSkarraVontMenuClick(nullptr);
    ASSERT_EQ(started.size(), 2u);
    // The name holds a space, so without the quotes the program would receive two arguments.
    EXPECT_EQ(started[1].parameters, "\"" + wave + "\" /NoSplash");

    // An unsaved change the user does not save: the program starts without the file.
    TLoadedFilesInfoStruct* document = form->State().FCurrentDocument;
    document->FileState = fsModified;
    // The answer is queued before the click, because the box appears while the command is running.
    boxes->Queue(IDNO);
    form->ToolsSkarraVontMenuClick(nullptr);
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[2].parameters, " /NoSplash");
    boxes->Queue(IDCANCEL);
    form->ToolsSkarraVontMenuClick(nullptr);
    // No leaves the file out and still starts the program, while Cancel adds no call, so the count
    // stays at 3.
    EXPECT_EQ(started.size(), 3u) << "Cancel ends the command";
    document->FileState = fsSaved;

    boxes->Clear();
    // The open WAV is merely labelled as MP3, since the refusal goes by the document's format.
    document->SourceFormat = sfMp3;
    form->ToolsSkarraVontMenuClick(nullptr);
    EXPECT_EQ(started.size(), 3u);
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "SkarraVont can not open Mp3 Files. Please Save the file as Wave and then try again.");
    document->SourceFormat = sfWav;
    EXPECT_FALSE(CommandBusy);
}

// Saving before SkarraVont is the menu's Save As for a new document: the document's Window-menu item
// takes the new name and the file is locked again, as after File > Save As.
TEST_F(ToolsTest, SkarraVontSavesANewDocumentAsTheMenuDoes) {
    files.WriteFile("SkarraVont.exe", "program");
    UninstallEntry entry("Skarra Vont", files.Path());
    const std::string savedKey = TMainForm::RecentFilesKey;
    // The save may add to the recent-files list, so that list is moved to a key of the test's own,
    // which is removed and the former key restored before the checks.
    TMainForm::RecentFilesKey = "\\Software\\Arvane Audio\\Kestrune Tools Tests";
    const std::string target = files.Path() + "tracks.wav";
    // Plays the user accepting the dialog: it fills in the target and the first filter, counted
    // from 1, and returns true.
    dialogs.Save = [&](vcl::TSaveDialog& dialog) {
        dialog.FileName = target;
        dialog.FilterIndex = 1;
        return true;
    };
    ASSERT_TRUE(form->OpenDocument(files.WriteFile("take.wav", docstest::WaveBytes(8000, 16, 1, 800))).Ok());
    TLoadedFilesInfoStruct* document = form->State().FCurrentDocument;
    document->FileState = fsNew;  // as a recording not saved yet
    // Yes to the question about saving leads to the Save As dialog answered above.
    boxes->Queue(IDYES);
    form->ToolsSkarraVontMenuClick(nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Arvane Audio\\Kestrune Tools Tests");
    TMainForm::RecentFilesKey = savedKey;
    EXPECT_EQ(document->FileState, fsSaved);
    ASSERT_EQ(started.size(), 1u);
    // The program gets the newly saved file and not take.wav, so the save is complete before the
    // start.
    EXPECT_EQ(started[0].parameters, "\"" + target + "\" /NoSplash");
    ASSERT_NE(document->WindowItem, nullptr);
    EXPECT_EQ(document->WindowItem->Caption(), "tracks.wav");
    EXPECT_TRUE(document->SourceLock.Held());
    EXPECT_FALSE(CommandBusy);
}

TEST_F(ToolsTest, QuarvishNeedsASavedDocumentAndAnInstalledProgram) {
    boxes->Clear();
    // With no document there is no file to hand over; SkarraVont would start alone here, but this
    // command asks for a saved file.
    form->ToolsQuarvishMenuClick(nullptr);
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Save the file before performing this task.");

    const std::string wave = files.WriteFile("memo.wav", docstest::WaveBytes(8000, 16, 1, 800));
    ASSERT_TRUE(form->OpenDocument(wave).Ok());
    // The document is in order now, so the missing uninstall entry is what stops the command, this
    // time without a box.
    form->ToolsQuarvishMenuClick(nullptr);
    EXPECT_TRUE(started.empty()) << "no program is installed: nothing happens";

    const std::string program = files.WriteFile("Quarvish.exe", "program");
    // The key name again holds more than the program's name, and the location is the folder in
    // which the file was written.
    UninstallEntry entry("Quarvish! 3", files.Path());
    // The same document and the same click as before; the entry is what makes the difference.
    form->ToolsQuarvishMenuClick(nullptr);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, program);
    EXPECT_EQ(started[0].parameters, "\"" + wave + "\" /NoSplash");
}

}  // namespace
