// The rules of the update list: versions, the component's line, the fields that size the download,
// the decision, and names that could leave the program folder.
#include <gtest/gtest.h>

#include <string>

#include "update/UpdateList.h"

namespace {

// Tests the decisions of an update check as plain functions on text and numbers, without server,
// files or windows. They follow the order in which a check needs them: a line is found in the
// list, its versions are compared with the installed ones, its size and sum are read, and the
// downloaded component is held against the line again. Most tests are tables in which each row
// breaks or meets one rule.
TEST(UpdateListTest, VersionsReadMajorAndMinorOnly) {
    struct Case {
        const char* text;
        uint32_t major, minor;
    } cases[] = {
        {"2.1.0.15", 2, 1}, {"1.10.0.0", 1, 10}, {"3", 3, 0},       {"", 0, 0},  {"x.5", 0, 5},
        {"1.y", 1, 0},      {"1.2x.3", 1, 0},    {" 1.2", 0, 2},    {".7", 0, 7}, {"99999999999.4", UINT32_MAX, 4},
    };
    // A part counts only when it is a number as a whole: "1.2x.3" gives minor 0, not 2, and the
    // blank in " 1.2" costs the major number. A number too large stays at UINT32_MAX instead of
    // wrapping to a small one.
    for (const Case& c : cases) {
        const TDottedVersion v = ReadDottedVersion(c.text);
        EXPECT_EQ(v.Major, c.major) << c.text;
        EXPECT_EQ(v.Minor, c.minor) << c.text;
    }
}

// Ask needs one version to be newer and neither to be older: protocol 1.1 over 1.0 does not help
// when the file version falls from 2.0 to 1.9. Unreadable installed versions are settled without
// any comparison.
TEST(UpdateListTest, DecisionComparesVersionsInOrderAndNeverOffersAnOlderList) {
    struct Case {
        const char *listProtocol, *listFile, *installedProtocol, *installedFile;
        TUpdateDecision expected;
    } cases[] = {
        {"1.1", "1.0.0.0", "1.0", "1.0.0.0", TUpdateDecision::Ask},
        {"1.0", "2.1.0.0", "1.0", "2.0.0.0", TUpdateDecision::Ask},
        {"2.0", "1.0.0.0", "1.9", "1.0.0.0", TUpdateDecision::Ask},
        {"1.0", "1.0.0.0", "1.0", "1.0.0.0", TUpdateDecision::None},
        // The minor numbers are 10 and 9: nothing newer.
        {"1.0", "1.9.0.0", "1.0", "1.10.0.0", TUpdateDecision::None},
        // A list behind the installed component, in either version, is an older release.
        {"1.0", "1.9.0.0", "1.0", "2.0.0.0", TUpdateDecision::None},
        {"1.1", "1.9.0.0", "1.0", "2.0.0.0", TUpdateDecision::None},
        {"0.9", "3.0.0.0", "1.0", "2.0.0.0", TUpdateDecision::None},
        // A component whose versions cannot be read is replaced without a question.
        {"1.0", "1.0.0.0", kNoVersionInformation, "1.0.0.0", TUpdateDecision::DownloadWithoutAsking},
        {"1.0", "1.0.0.0", "1.0", kNoVersionInformation, TUpdateDecision::DownloadWithoutAsking},
    };
    for (const Case& c : cases) {
        TComponentLine line;
        line.Protocol = c.listProtocol;
        line.FileVersion = c.listFile;
        EXPECT_EQ(DecideUpdate(line, c.installedProtocol, c.installedFile), c.expected)
            << c.listProtocol << "/" << c.listFile << " against " << c.installedProtocol << "/" << c.installedFile;
    }
}

TEST(UpdateListTest, ComponentLineIsTheFirstWithTheKeyInAnyCase) {
    TComponentLine line;
    // The key appears twice with different values, so the fields below also prove that the search
    // stops at the first match.
    ASSERT_TRUE(FindComponentLine("Other=9,9,9,9\r\ntReSsIkKtRtR=1.1,2.1.0.15,1234,5678\r\nTressikktrtr=3,3,3,3\r\n",
                                  "Tressikktrtr", line));
    EXPECT_EQ(line.Protocol, "1.1");
    EXPECT_EQ(line.FileVersion, "2.1.0.15");
    EXPECT_EQ(line.Size, "1234");
    EXPECT_EQ(line.ByteSum, "5678");

    // Keys that only resemble it, or carry a path, are other lines.
    EXPECT_FALSE(FindComponentLine("..\\Tressikktrtr=1,1,1,1\nTressikktrtr.dll=1,1,1,1\nTressikktrt=1,1,1,1\n",
                                   "Tressikktrtr", line));
    EXPECT_FALSE(FindComponentLine("", "Tressikktrtr", line));
    ASSERT_TRUE(FindComponentLine("Tressikktrtr=1.2", "Tressikktrtr", line));
    EXPECT_EQ(line.Protocol, "1.2");
    // Missing fields come out empty. The same object held "1234" after the first search, so
    // nothing of an earlier line may linger.
    EXPECT_EQ(line.Size, "");
}

TEST(UpdateListTest, OnlyTheFirst2048BytesOfTheListAreRead) {
    // The filler is 7 + 2030 + 1 = 2038 bytes, so the limit falls ten bytes into the next line, in
    // the middle of its key. With the order reversed the line lies wholly inside.
    const std::string filler = "Filler=" + std::string(2030, 'x') + "\n";
    TComponentLine line;
    EXPECT_FALSE(FindComponentLine(filler + "Tressikktrtr=1.1,1,1,1\n", "Tressikktrtr", line));
    EXPECT_TRUE(FindComponentLine("Tressikktrtr=1.1,1,1,1\n" + filler, "Tressikktrtr", line));
}

TEST(UpdateListTest, SizeAndByteSumFields) {
    uint32_t value = 0;
    EXPECT_TRUE(ReadComponentSize("4096", value));
    EXPECT_EQ(value, 4096u);
    // The size becomes the download buffer: nothing, 0, text and absurd sizes are refused.
    for (const char* bad : {"", "0", "-5", "12ab", "67108865", "99999999999999999999999"})
        EXPECT_FALSE(ReadComponentSize(bad, value)) << bad;
    EXPECT_TRUE(ReadByteSum("4294967297", value));
    // 4294967297 is 2^32 + 1, which leaves 1.
    EXPECT_EQ(value, 1u) << "the sum is compared in its low 32 bits";
    EXPECT_FALSE(ReadByteSum("sum", value));
    const std::string bytes("\xFF\xFF\x01", 3);
    // Bytes are added as unsigned values: 255 + 255 + 1 = 511. As signed characters they would
    // give -1.
    EXPECT_EQ(ByteSum(bytes.data(), bytes.size()), 511u);
}

TEST(UpdateListTest, OnlyPlainFileNamesAreAccepted) {
    for (const char* good : {"Tressikktrtr.dll", "a", "Yombard.dll"}) EXPECT_TRUE(IsPlainFileName(good)) << good;
    // "C:x.dll" has no slash but still leaves the folder, since Windows resolves it against the
    // current directory of drive C.
    for (const char* bad : {"", ".", "..", "..\\x.dll", "a/b", "C:x.dll", "c:\\x", "sub\\x", "x..dll\\"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

TEST(UpdateListTest, DownloadedComponentMustBeTheAnnouncedVersion) {
    TComponentLine line;
    line.Protocol = "1.1";
    line.FileVersion = "2.1.0.0";
    EXPECT_TRUE(VersionsMatchList(line, "1.1", "2.1.0.15"));
    EXPECT_FALSE(VersionsMatchList(line, "1.0", "2.1.0.15"));
    EXPECT_FALSE(VersionsMatchList(line, "1.1", "2.0.0.0"));
    EXPECT_FALSE(VersionsMatchList(line, kNoVersionInformation, "2.1.0.0"));
}

}  // namespace
