// The CD information protocol's texts: the disc id, the query, the service's answers and their characters.
#include <gtest/gtest.h>

#include <windows.h>

#include "DiscInfo.h"

namespace {

using namespace cdinfo;

TEST(DiscInfo, DiscIdOfKnownTablesOfContents) {
    struct Case {
        const char* toc;
        const char* id;
        const char* query;
    } cases[] = {
        // seconds 2, 6, 8: digit sums 16; 16 s - 2 s = 14 s; three tracks
        {"150 450 600 1200", "10000e03", "cddb query 10000e03 3 150 450 600 16"},
        // seconds 2, 240, 440 (2 + 6 + 8); 600 s - 2 s = 598 s = 0x256
        {"150 18000 33000 45000", "10025603", "cddb query 10025603 3 150 18000 33000 600"},
        // 74 minutes in one track: seconds 2 and 4440 - 2 = 4438 = 0x1156
        {"150 333000", "02115601", "cddb query 02115601 1 150 4440"},
    };
    for (const Case& c : cases) {
        TToc toc;
        ASSERT_TRUE(ParseToc(c.toc, toc)) << c.toc;
        EXPECT_EQ(DiscIdText(DiscId(toc)), c.id) << c.toc;
        EXPECT_EQ(QueryCommand(toc), c.query);
    }
    TToc toc;
    for (const char* bad : {"", "1200", "150 x 1200", "450 150 1200", "150 450 300", "-150 300"})
        EXPECT_FALSE(ParseToc(bad, toc)) << "\"" << bad << "\"";
}

TEST(DiscInfo, QueryAnswers) {
    std::vector<TMatch> m;
    EXPECT_EQ(ParseQueryAnswer("200 rock 10000e03 Band / Record\r\n", m), 200);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].category, "rock");
    EXPECT_EQ(m[0].discId, "10000e03");
    EXPECT_EQ(m[0].title, "Band / Record");
    EXPECT_EQ(ParseQueryAnswer("211 close matches\r\nrock 10000e03 A / B\r\njazz 10000e04 C / D\r\n.\r\n", m), 211);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(ParseQueryAnswer("202 No match found\r\n", m), 202);
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(ParseQueryAnswer("210 list\r\nrock 1 A\r\n", m), -1) << "a list without its end";
    EXPECT_EQ(ParseQueryAnswer("2x0 nonsense", m), -1);
    EXPECT_EQ(ParseQueryAnswer("", m), -1);
}

TEST(DiscInfo, DiscEntries) {
    TDiscEntry e;
    ASSERT_TRUE(ParseDiscEntry("210 rock 10000e03 CD database entry follows\r\n# xmcd\r\nDTITLE=Band / Rec\r\nDTITLE=ord\r\n"
                               "DYEAR=1999\r\nTTITLE0=One\r\nTTITLE1=Two \\\\ a\\nb\r\nTTITLE1=, long\r\nTTITLE150=x\r\n.\r\nTTITLE2=after\r\n",
                               e));
    EXPECT_EQ(e.artist, "Band");
    EXPECT_EQ(e.album, "Record");
    EXPECT_EQ(e.year, "1999");
    ASSERT_EQ(e.titles.size(), 2u) << "a title past 99 tracks, and lines after the end, are not read";
    EXPECT_EQ(e.titles[1], "Two \\ a\nb, long");
    EXPECT_FALSE(ParseDiscEntry("TTITLE0=One\r\n.\r\n", e)) << "no disc title";

    TDiscEntry back;
    ASSERT_TRUE(ParseDiscEntry(FormatDiscEntry({"A\\B", "C", "Rock", "2001", {"x\ny", "z"}}, "10000e03"), back));
    EXPECT_EQ(back.artist, "A\\B");
    EXPECT_EQ(back.titles, (std::vector<std::string>{"x\ny", "z"}));
}

// The service's texts: UTF-8, or ISO-8859-1 where they are no UTF-8 (a service or a cache of a lower
// protocol level); then the code page, where a character it lacks does not vanish.
TEST(DiscInfo, ServiceTextsInTheCodePage) {
    const struct {
        const char* bytes;
        const wchar_t* text;
    } cases[] = {
        {"Caf\xC3\xA9 \xC3\x91" "and\xC3\xBA", L"Caf\u00e9 \u00d1and\u00fa"},
        {"Caf\xE9", L"Caf\u00e9"},
        {"\xE6\x97\xA5", L"\u65e5"},
        {"plain", L"plain"},
        {"", L""},
    };
    for (const auto& c : cases) EXPECT_TRUE(ServiceText(c.bytes) == c.text) << c.bytes;

    ASSERT_EQ(GetACP(), 1252u) << "the code page the expectations are written for";
    EXPECT_EQ(CodePageText(L"Caf\u00e9 \u00d1and\u00fa"), "Caf\xE9 \xD1" "and\xFA");
    EXPECT_EQ(CodePageText(L"A\u65e5B"), "A?B") << "no best fit: a question mark";
    EXPECT_EQ(CodePageText(L""), "");
}

}  // namespace
