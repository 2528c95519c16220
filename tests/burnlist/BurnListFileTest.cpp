// The ".blist" file: what is written is what is read back, and what a list file brings in.
#include "cd/BurnListFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>

#include "TestSupport.h"

namespace {

using testsupport::ReadAll;
using testsupport::TempFolder;

TEST(BurnListFile, RoundTripKeepsTheOrderAndDropsOnlyEmptyPaths) {
    TempFolder folder;
    const std::string present = folder.WriteFile("Rock & Roll.mp3", "x");
    const std::string gone = folder.Path() + "not there.wav";
    const std::string list = folder.Path() + "my list.blist";
    // An earlier, longer list and another section in the same file.
    folder.WriteFile("my list.blist", "[Other]\r\nkeep=1\r\n[List]\r\n0=a\r\n1=b\r\n2=c\r\n3=d\r\n4=e\r\n");

    // Reading stops at the first missing number, so the dropped empty path must not cost the
    // entries behind it: all three remaining paths have to come back, in the order given.
    ASSERT_TRUE(WriteBurnListFile(list, {present, "", gone, "C:\\x\\third.OGG"}));
    EXPECT_EQ(ReadBurnListFile(list), (std::vector<std::string>{present, gone, "C:\\x\\third.OGG"}));
    const std::string text = ReadAll(list);
    EXPECT_NE(text.find("keep=1"), std::string::npos);
    // The old section held keys 0 to 4 and the new list has three paths. If writing only overwrote
    // matching keys, 3=d and 4=e would survive and be read back as songs.
    EXPECT_EQ(text.find("=e"), std::string::npos) << "the old entries are gone";

    // Missing files are read back (the list keeps them) and left out when the list is loaded.
    BurnListSelection audio = SelectBurnListFiles(ReadBurnListFile(list), false);
    EXPECT_EQ(audio.paths, std::vector<std::string>{present});
    EXPECT_TRUE(audio.skipped);
}

TEST(BurnListFile, ReadsAsManyNumberedKeysAsTheSectionHolds) {
    TempFolder folder;
    // The rows pin the numbering rules. Keys 0, 1, 3 give two paths, because the missing 2 ends
    // the list. Order follows the key numbers, not the lines. An empty value is passed over
    // without ending the list, and the section name matches in either letter case.
    struct Case {
        const char* text;
        std::vector<std::string> paths;
    } cases[] = {
        {"[List]\r\n0=C:\\a.wav\r\n1=C:\\b.wav\r\n3=C:\\d.wav\r\n", {"C:\\a.wav", "C:\\b.wav"}},
        {"[List]\r\n1=C:\\b.wav\r\n0=C:\\a.wav\r\n", {"C:\\a.wav", "C:\\b.wav"}},
        {"[List]\r\n0=\r\n1=C:\\b.wav\r\n", {"C:\\b.wav"}},
        {"[list]\r\n0=C:\\a.wav\r\n", {"C:\\a.wav"}},
        {"[Songs]\r\n0=C:\\a.wav\r\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::string path = folder.WriteFile("case.blist", c.text);
        EXPECT_EQ(ReadBurnListFile(path), c.paths) << c.text;
    }
    // An absent file reads as an empty list, the same result as a file without the section.
    EXPECT_TRUE(ReadBurnListFile(folder.Path() + "absent.blist").empty());
}

TEST(BurnListFile, AudioCdsTakeOnlyAudioFilesDataCdsTakeAnyFile) {
    TempFolder folder;
    // The files are really created because selection also leaves out missing ones; here only the
    // extension may decide.
    const std::vector<std::string> paths = {folder.WriteFile("a.WAV", "x"), folder.WriteFile("notes.txt", "x"),
                                            folder.WriteFile("b.ogg", "x"), folder.WriteFile("no extension", "x"),
                                            folder.WriteFile("c.mp3.bak", "x")};
    BurnListSelection audio = SelectBurnListFiles(paths, false);
    EXPECT_EQ(audio.paths, (std::vector<std::string>{paths[0], paths[2]}));
    EXPECT_TRUE(audio.skipped);
    BurnListSelection data = SelectBurnListFiles(paths, true);
    EXPECT_EQ(data.paths, paths);
    EXPECT_FALSE(data.skipped);
    // These names need not exist, as the check goes by the name alone. Only the text after the
    // last dot of the file name counts, so a dot in a folder name neither helps nor hurts.
    for (const char* p : {"x.wav", "x.MP3", "C:\\d.x\\y.Wma", "y.ogg"}) EXPECT_TRUE(IsBurnableAudioFile(p)) << p;
    for (const char* p : {"x.wave", "C:\\d.wav\\y", "wav", "x.txt"}) EXPECT_FALSE(IsBurnableAudioFile(p)) << p;
}

// A list that cannot be written is reported, and a list file already there keeps its old list: the
// new one replaces it only when complete.
TEST(BurnListFile, AFailedWriteIsReportedAndLeavesTheOldListAsItWas) {
    TempFolder folder;
    const std::string old = "[List]\r\n0=C:\\old.wav\r\n";
    // More than the full disk holds beside the old list.
    std::vector<std::string> many;
    // Each path is 9 + 200 + 4 = 213 characters, so the 40 together exceed 8500 bytes.
    for (int i = 0; i < 40; ++i) many.push_back("C:\\songs\\" + std::string(200, char('a' + i % 26)) + ".wav");

    const std::string readOnly = folder.WriteFile("read-only.blist", old);
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(WriteBurnListFile(readOnly, many));
    EXPECT_EQ(ReadAll(readOnly), old);
    // Windows does not delete a file while it is read-only, so the attribute is cleared before the
    // folder is cleaned up.
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_FALSE(WriteBurnListFile(folder.Path() + "no such folder\\list.blist", {"C:\\a.wav"}));

    const std::string disk = testsupport::FullDiskFolder();
    // The skip comes after the checks that need no special disk, so those run everywhere.
    if (disk.empty()) GTEST_SKIP() << "no small disk was mounted (mounting needs root)";
    for (const std::string& name : testsupport::FilesIn(disk))
        if (name != ".full-disk") DeleteFileA((disk + name).c_str());
    const std::string onDisk = disk + "my list.blist";
    {
        // The unnamed stream closes at the end of this statement, so the old list is on the disk
        // before the filler takes the remaining space.
        std::ofstream(onDisk, std::ios::binary) << old;
        // The rest of the disk is taken.
        std::ofstream filler(disk + "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Flushing after every block makes a full disk show up here; a buffered write alone could
        // still report success.
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    EXPECT_FALSE(WriteBurnListFile(onDisk, many));
    EXPECT_EQ(ReadAll(onDisk), old);
    // Sorted so that the comparison does not depend on the order of the folder listing.
    std::vector<std::string> left = testsupport::FilesIn(disk);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".full-disk", "filler", "my list.blist"})) << "nothing is left beside it";
    for (const char* name : {"filler", "my list.blist"}) DeleteFileA((disk + name).c_str());
}

}  // namespace
