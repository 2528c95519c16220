// The replacement of a file by a complete new version: what it leaves behind and what it sweeps.
#include <gtest/gtest.h>

#include <set>

#include "ServicesFixtures.h"
#include "services/ReplacementFile.h"

namespace {

std::set<std::string> Names(const std::string& folder) {
    const std::vector<std::string> names = ListFolder(folder);
    return std::set<std::string>(names.begin(), names.end());
}

std::string Text(const std::string& fileName) {
    const Bytes bytes = ReadBytes(fileName);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ReplacementFile, CommitReplacesTheTargetAndAnUncommittedFileGoes) {
    TempFolder folder;
    const std::string target = folder / "song.wav";
    WriteText(target, "old");
    {
        TReplacementFile abandoned(target);
        ASSERT_TRUE(abandoned.Valid());
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(abandoned.Handle(), "half", 4, &written, nullptr));
    }
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"song.wav"});
    EXPECT_EQ(Text(target), "old");

    TReplacementFile replacement(target);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(replacement.Handle(), "new", 3, &written, nullptr));
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"song.wav"});
}

// What a process killed in the instant between clearing the mark and the rename leaves is swept by the
// next replacement; a replacement still being written, and the editor's own temp files, are not.
TEST(ReplacementFile, LeftoversOfADeadWriterAreSweptAndLiveFilesKept) {
    TempFolder folder;
    const std::string target = folder / "song.wav";
    WriteText(target, "old");
    WriteText(folder / "KTR0001BEEF.tmp", "left by a dead writer");
    WriteText(folder / "KTR1A2B.tmp", "a document's working copy");
    WriteText(folder / "KTR0001BEEX.tmp", "not one of ours");
    TReplacementFile live(folder / "other.wav");
    ASSERT_TRUE(live.Valid());
    const std::string liveName = live.Path().substr(live.Path().find_last_of('\\') + 1);

    TReplacementFile replacement(target);
    ASSERT_TRUE(replacement.Valid());
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(Names(folder.Path()),
              (std::set<std::string>{"song.wav", "KTR1A2B.tmp", "KTR0001BEEX.tmp", liveName}));
}

}  // namespace
