// Dropped files: audio files open as documents; the MP3 encoder library, by itself or in a zip, is
// installed beside the program, directly or through Varnel from a private staging folder; a zip entry
// whose stored path leaves the folder is refused; a drop while recording or busy changes nothing.
#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

#include "DocsFixture.h"
#include "editor/CommandBusy.h"
#include "editor/Main.h"
#include "services/Util.h"

namespace {

void Put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

struct Entry {
    std::string name;
    std::string data;
    bool deflated;
};

// A zip archive of the entries, stored or deflated, as a packer writes it.
std::string ZipBytes(const std::vector<Entry>& entries) {
    std::string out, central;
    for (const Entry& e : entries) {
        std::string body = e.data;
        if (e.deflated) {
            z_stream z = {};
            deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            body.assign(deflateBound(&z, static_cast<uLong>(e.data.size())), '\0');
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
            z.avail_in = static_cast<uInt>(e.data.size());
            z.next_out = reinterpret_cast<Bytef*>(&body[0]);
            z.avail_out = static_cast<uInt>(body.size());
            deflate(&z, Z_FINISH);
            body.resize(z.total_out);
            deflateEnd(&z);
        }
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
        const uint32_t offset = static_cast<uint32_t>(out.size());
        auto common = [&](std::string& s) {
            Put(s, 20, 2);                      // version needed
            Put(s, 0, 2);                       // flags
            Put(s, e.deflated ? 8 : 0, 2);      // method
            Put(s, 0, 4);                       // time and date
            Put(s, crc, 4);
            Put(s, static_cast<uint32_t>(body.size()), 4);
            Put(s, static_cast<uint32_t>(e.data.size()), 4);
            Put(s, static_cast<uint32_t>(e.name.size()), 2);
            Put(s, 0, 2);                       // extra
        };
        Put(out, 0x04034b50, 4);
        common(out);
        out += e.name + body;
        Put(central, 0x02014b50, 4);
        Put(central, 20, 2);                    // made by
        common(central);
        Put(central, 0, 2);                     // comment
        Put(central, 0, 2);                     // disk
        Put(central, 0, 2);                     // internal attributes
        Put(central, 0, 4);                     // external attributes
        Put(central, offset, 4);
        central += e.name;
    }
    const uint32_t centralAt = static_cast<uint32_t>(out.size());
    out += central;
    Put(out, 0x06054b50, 4);
    Put(out, 0, 4);
    Put(out, static_cast<uint32_t>(entries.size()), 2);
    Put(out, static_cast<uint32_t>(entries.size()), 2);
    Put(out, static_cast<uint32_t>(central.size()), 4);
    Put(out, centralAt, 4);
    Put(out, 0, 2);
    return out;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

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
    void SetUp() override {
        DocsTest::SetUp();
        if (IsSkipped()) return;
        installed_ = testsupport::BinFolder() + "Lame_enc.dll";
        had_ = Exists(installed_);
        if (had_) saved_ = testsupport::ReadAll(installed_);
        DeleteFileA(installed_.c_str());
        savedClass_ = WindowsVersionClass;
        WindowsVersionClass = 5;
    }
    void TearDown() override {
        WindowsVersionClass = savedClass_;
        if (!installed_.empty()) {
            DeleteFileA(installed_.c_str());
            if (had_) WriteAll(installed_, saved_);
        }
        DocsTest::TearDown();
    }
    std::string Installed() const { return Exists(installed_) ? testsupport::ReadAll(installed_) : "(none)"; }
    std::string LastBox() const { return boxes->Boxes().empty() ? "(none)" : boxes->Boxes().back().text; }
    std::string installed_;

private:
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
    EXPECT_EQ(form->State().FCurrentDocument->SourcePath, paths.back());
    EXPECT_FALSE(CommandBusy);
    WaitForWorkspace();
}

TEST_F(DroppedFilesTest, ADropWhileRecordingOrBusyOpensNothingAndLeavesTheBusyFlag) {
    const std::string wave = files.WriteFile("take.wav", docstest::WaveBytes(8000, 16, 1, 800));
    form->SetRecording(true);
    CommandBusy = true;  // as the recording holds it
    form->DropFiles({wave});
    EXPECT_TRUE(CommandBusy) << "the recording keeps its busy flag";
    form->SetRecording(false);
    form->DropFiles({wave});
    EXPECT_TRUE(form->Documents().empty()) << "another command's drop is let go";
    CommandBusy = false;
}

TEST_F(DroppedFilesTest, TheEncoderLibraryIsInstalledOnlyWhenDroppedFirst) {
    const std::string wave = files.WriteFile("song.wav", docstest::WaveBytes(8000, 16, 1, 800));
    const std::string encoder = files.WriteFile("LAME_ENC.DLL", "encoder bytes");
    form->DropFiles({encoder, wave});
    EXPECT_EQ(Installed(), "encoder bytes");
    EXPECT_EQ(LastBox(), "Lame Encoder file copied successfully.");
    EXPECT_TRUE(form->Documents().empty()) << "the files after it are not opened";

    DeleteFileA(installed_.c_str());
    form->DropFiles({wave, encoder});
    EXPECT_EQ(Installed(), "(none)");
    EXPECT_EQ(form->Documents().size(), 1u);
    WaitForWorkspace();
}

TEST_F(DroppedFilesTest, ZipArchivesInstallTheEncoderAndRefuseEntriesThatLeaveTheFolder) {
    if (!Exists(testsupport::BinFolder() + "unzip32.dll")) GTEST_SKIP() << "unzip32.dll is not built beside the test";
    const std::string parent = testsupport::BinFolder() + "..\\Lame_enc.dll";
    const bool parentHad = Exists(parent);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(installed_.c_str());
        boxes->Clear();
        form->DropFiles({files.WriteFile("encoder.zip", c.zip)});
        EXPECT_EQ(LastBox(), c.box);
        EXPECT_EQ(Installed(), c.installed);
        EXPECT_EQ(Exists(parent), parentHad) << "nothing is written beside the program folder";
        EXPECT_FALSE(CommandBusy);
    }
}

TEST_F(DroppedFilesTest, WhereTheProgramFolderNeedsTheHelperVarnelCopiesFromAPrivateStagingFolder) {
    if (!Exists(testsupport::BinFolder() + "Varnel.exe")) GTEST_SKIP() << "Varnel.exe is not built beside the test";
    WindowsVersionClass = 7;
    const std::string encoder = files.WriteFile("lame_enc.dll", "staged encoder");
    form->DropFiles({encoder});
    EXPECT_EQ(Installed(), "staged encoder");
    EXPECT_EQ(LastBox(), "Lame Encoder file copied successfully.");
    // Nothing is staged in the shared folder, and the private staging folder is gone again.
    char publicFolder[MAX_PATH] = {};
    if (GetEnvironmentVariableA("Public", publicFolder, MAX_PATH)) {
        EXPECT_FALSE(Exists(std::string(publicFolder) + "\\YSTRUFYJTEMP"));
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((tempDir.Path() + "KTR32Encoder*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);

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
    SetFileAttributesA(installed_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
