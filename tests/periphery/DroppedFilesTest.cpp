// Dropped files: audio files open as documents; the MP3 encoder library, by itself or in a zip, is
// installed beside the program, directly or through Varnel from a private staging folder; a zip entry
// whose stored path leaves the folder is refused; a drop while recording or busy changes nothing.
#include <gtest/gtest.h>

#include <vector>

#include "DocsFixture.h"
#include "editor/CommandBusy.h"
#include "editor/Main.h"
#include "services/Util.h"
#include "ZipBytes.h"

namespace {

using testsupport::ZipBytes;

// An archive whose one entry holds fewer bytes than its headers say.
std::string ShortEntryZip() {
    // The real content is the 13 bytes of "short encoder". The loop below changes nothing but the
    // recorded size, so the archive still opens and the entry is still found by name.
    std::string zip = ZipBytes({{"Lame_enc.dll", "short encoder", true}});
    const uint32_t claimed = 64;
    // The uncompressed size sits 22 bytes into the local header, which begins the archive, and 24
    // bytes into the central directory record. Both go from 13 to 64, so the headers agree with
    // each other and disagree with the data alone.
    for (size_t at : {size_t(22), zip.find("PK\x01\x02") + 24}) zip.replace(at, 4, reinterpret_cast<const char*>(&claimed), 4);
    return zip;
}

// True for a folder as well as for a file, so it also serves the check for a shared staging folder
// further down.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// CREATE_ALWAYS empties an existing file first, so a shorter content leaves no tail of the old
// one.
void WriteAll(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    if (h == INVALID_HANDLE_VALUE) return;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(h);
}

// Keeps whatever encoder library the bin folder had and puts it back; the class is restored too.
class DroppedFilesTest : public docstest::DocsTest {
protected:
    // The library is read into memory before it is deleted, because TearDown has no other copy to
    // put back. Each test then starts with no encoder installed, so whatever Installed() finds was
    // put there by the test itself.
    void SetUp() override {
        DocsTest::SetUp();
        if (IsSkipped()) return;
        installed_ = testsupport::BinFolder() + "Lame_enc.dll";
        had_ = Exists(installed_);
        if (had_) saved_ = testsupport::ReadAll(installed_);
        DeleteFileA(installed_.c_str());
        savedClass_ = WindowsVersionClass;
        // Class 5 is the starting point for the tests here; the Varnel test raises it to 7 to take
        // the route through the helper.
        WindowsVersionClass = 5;
    }
    void TearDown() override {
        WindowsVersionClass = savedClass_;
        // The path is still empty when SetUp returned early for a skipped test, and then there is
        // nothing to delete or put back.
        if (!installed_.empty()) {
            DeleteFileA(installed_.c_str());
            if (had_) WriteAll(installed_, saved_);
        }
        DocsTest::TearDown();
    }
    // Gives the file's content, or "(none)" when it is absent, so one comparison checks both that
    // a library was installed and which one.
    std::string Installed() const { return Exists(installed_) ? testsupport::ReadAll(installed_) : "(none)"; }
    // Looks at the newest box and ignores earlier ones, so a test that reuses the form must clear
    // the boxes if an old message could pass for a new one.
    std::string LastBox() const { return boxes->Boxes().empty() ? "(none)" : boxes->Boxes().back().text; }
    std::string installed_;

private:
    // Tells an absent library from an empty one, which saved_ alone could not do.
    bool had_ = false;
    std::string saved_;
    int savedClass_ = 0;
};

TEST_F(DroppedFilesTest, DroppedWavesOpenInOrderAndTheLastIsCurrent) {
    std::vector<std::string> paths;
    for (const char* name : {"one.wav", "two.wav", "three.wav"})
        paths.push_back(files.WriteFile(name, docstest::WaveBytes(8000, 16, 1, 800)));
    form->DropFiles(paths);
    ASSERT_EQ(form->Documents().size(), 3u);
    // The documents follow the order of the drop, so three.wav, opened last, is the current one.
    EXPECT_EQ(form->State().FCurrentDocument->SourcePath, paths.back());
    EXPECT_FALSE(CommandBusy);
    WaitForWorkspace();
}

TEST_F(DroppedFilesTest, ADropWhileRecordingOrBusyOpensNothingAndLeavesTheBusyFlag) {
    const std::string wave = files.WriteFile("take.wav", docstest::WaveBytes(8000, 16, 1, 800));
    // Recording and busy are separate states, set by hand here; no recording is really started.
    form->SetRecording(true);
    CommandBusy = true;  // as the recording holds it
    form->DropFiles({wave});
    EXPECT_TRUE(CommandBusy) << "the recording keeps its busy flag";
    // With recording off and CommandBusy still true, the second drop tests the busy flag by
    // itself.
    form->SetRecording(false);
    form->DropFiles({wave});
    EXPECT_TRUE(form->Documents().empty()) << "another command's drop is let go";
    // The flag is global, so leaving it set would make later tests in this process start busy.
    CommandBusy = false;
}

TEST_F(DroppedFilesTest, TheEncoderLibraryIsInstalledOnlyWhenDroppedFirst) {
    const std::string wave = files.WriteFile("song.wav", docstest::WaveBytes(8000, 16, 1, 800));
    // The upper-case name shows that the library is recognized whatever its case.
    const std::string encoder = files.WriteFile("LAME_ENC.DLL", "encoder bytes");
    form->DropFiles({encoder, wave});
    EXPECT_EQ(Installed(), "encoder bytes");
    EXPECT_EQ(LastBox(), "Lame Encoder file copied successfully.");
    EXPECT_TRUE(form->Documents().empty()) << "the files after it are not opened";

    // Without this the library from the first drop would still be there and the "(none)" check
    // below would fail.
    DeleteFileA(installed_.c_str());
    // The same two files in the other order: the wave comes first, so the drop counts as
    // documents, one is opened and the encoder is passed over.
    form->DropFiles({wave, encoder});
    EXPECT_EQ(Installed(), "(none)");
    EXPECT_EQ(form->Documents().size(), 1u);
    WaitForWorkspace();
}

TEST_F(DroppedFilesTest, ZipArchivesInstallTheEncoderAndRefuseEntriesThatLeaveTheFolder) {
    if (!Exists(testsupport::BinFolder() + "unzip32.dll")) GTEST_SKIP() << "unzip32.dll is not built beside the test";
    // This is where "../Lame_enc.dll" would land if it were unpacked relative to the program
    // folder.
    const std::string parent = testsupport::BinFolder() + "..\\Lame_enc.dll";
    // A library may already lie there, so the loop compares against this state instead of
    // expecting none.
    const bool parentHad = Exists(parent);
    // Each case gives the archive, the text of the last box and the expected Installed() value.
    // The flag in a ZipBytes entry is true for deflated and false for stored. The path with a NUL
    // passes its length, 2 + 1 + 1 + 12 = 16, because a plain literal would end at ".." and lose
    // the rest.
    struct Case {
        const char* what;
        std::string zip;
        std::string box;
        std::string installed;
    } cases[] = {
        {"deflated at the top", ZipBytes({{"readme.txt", "hello", true}, {"Lame_enc.dll", "deflated encoder", true}}),
         "Lame Encoder file copied successfully.", "deflated encoder"},
        {"stored in a folder, other case", ZipBytes({{"lame3.100/LAME_enc.DLL", "stored encoder", false}}),
         "Lame Encoder file copied successfully.", "stored encoder"},
        {"no encoder", ZipBytes({{"readme.txt", "hello", false}}),
         "Error: Dropped zip archive does not contain Lame Encoder file.", "(none)"},
        {"climbing out", ZipBytes({{"../Lame_enc.dll", "escaping", false}}), "Error: Can not extract the Lame Encoder file.",
         "(none)"},
        {"absolute", ZipBytes({{"/Lame_enc.dll", "escaping", false}}), "Error: Can not extract the Lame Encoder file.",
         "(none)"},
        {"drive letter", ZipBytes({{"C:Lame_enc.dll", "escaping", false}}),
         "Error: Can not extract the Lame Encoder file.", "(none)"},
        {"backslashes", ZipBytes({{"a\\..\\..\\Lame_enc.dll", "escaping", false}}),
         "Error: Can not extract the Lame Encoder file.", "(none)"},
        {"not a zip", "this is not an archive", "Error: Dropped file is not a valid zip archive.", "(none)"},
        // The stored path is read whole, however long, and a NUL does not end it early.
        {"a long folder name", ZipBytes({{std::string(1500, 'd') + "/Lame_enc.dll", "deep encoder", false}}),
         "Lame Encoder file copied successfully.", "deep encoder"},
        {"a NUL in the path", ZipBytes({{std::string("..\0/Lame_enc.dll", 16), "escaping", false}}),
         "Error: Can not extract the Lame Encoder file.", "(none)"},
        {"shorter than its header says", ShortEntryZip(), "Error: Can not extract the Lame Encoder file.", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the library and the boxes keeps a case from passing on what the one before it
        // left behind.
        DeleteFileA(installed_.c_str());
        boxes->Clear();
        // The archive has the same name in each case, so the outcome depends on its content alone.
        form->DropFiles({files.WriteFile("encoder.zip", c.zip)});
        EXPECT_EQ(LastBox(), c.box);
        EXPECT_EQ(Installed(), c.installed);
        EXPECT_EQ(Exists(parent), parentHad) << "nothing is written beside the program folder";
        EXPECT_FALSE(CommandBusy);
    }
}

TEST_F(DroppedFilesTest, WhereTheProgramFolderNeedsTheHelperVarnelCopiesFromAPrivateStagingFolder) {
    if (!Exists(testsupport::BinFolder() + "Varnel.exe")) GTEST_SKIP() << "Varnel.exe is not built beside the test";
    // TearDown puts the former class back, so the change does not reach other tests.
    WindowsVersionClass = 7;
    const std::string encoder = files.WriteFile("lame_enc.dll", "staged encoder");
    form->DropFiles({encoder});
    EXPECT_EQ(Installed(), "staged encoder");
    EXPECT_EQ(LastBox(), "Lame Encoder file copied successfully.");
    // Nothing is staged in the shared folder, and the private staging folder is gone again.
    char publicFolder[MAX_PATH] = {};
    // The call returns 0 when the variable is not set, and the check is then left out.
    if (GetEnvironmentVariableA("Public", publicFolder, MAX_PATH)) {
        EXPECT_FALSE(Exists(std::string(publicFolder) + "\\YSTRUFYJTEMP"));
    }
    WIN32_FIND_DATAA found;
    // The pattern matches any staging folder name with this prefix, so the test need not know the
    // rest of the name. No match gives INVALID_HANDLE_VALUE.
    HANDLE search = FindFirstFileA((tempDir.Path() + "KTR32Encoder*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    // Reached when the expectation above has failed; the search handle still has to be closed.
    if (search != INVALID_HANDLE_VALUE) FindClose(search);

    // A plain condition and not a skip, so the read-only check after it runs even without the
    // unzip library.
    if (Exists(testsupport::BinFolder() + "unzip32.dll")) {
        DeleteFileA(installed_.c_str());
        form->DropFiles({files.WriteFile("pack.zip", ZipBytes({{"Lame_enc.dll", "zipped and staged", true}}))});
        EXPECT_EQ(Installed(), "zipped and staged");
        EXPECT_EQ(LastBox(), "Lame Encoder file copied successfully.");
    }
    // A destination the helper cannot write is reported.
    ASSERT_TRUE(SetFileAttributesA(installed_.c_str(), FILE_ATTRIBUTE_READONLY));
    form->DropFiles({encoder});
    EXPECT_EQ(LastBox(), "Error: Can not copy the Lame_enc.dll file.");
    // A read-only file cannot be deleted, so without this TearDown could not remove it or restore
    // the former library.
    SetFileAttributesA(installed_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
