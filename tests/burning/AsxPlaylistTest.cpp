// Lobbarn's playlist reader in process: which values are tracks, how references read, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AsxPlaylist.h"

namespace {

// An empty tracks list stands for a refusal, so the table cannot ask for a playlist that reads
// well yet names no track. The unclosed comment follows a complete entry and is still refused, so
// one fault refuses the whole text and not just the place it stands in.
TEST(AsxPlaylist, ReadsOnlyTheHrefOfRefElementsAndRefusesWhatIsNotXml) {
    // The texts are C++ literals, so a doubled backslash is one in the path. The numeric row mixes
    // decimal and hex: 65 is A, hex 62 is b and hex 4A is J, while 256 is the first number that no
    // longer fits a byte.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> tracks;  // empty: refused
    } cases[] = {
        {"as the burn window writes it", "<Ref href = \"C:\\a.wav\"/>\r\n<Ref href = \"C:\\b &amp; c.wav\"/>\r\n",
         {"C:\\a.wav", "C:\\b & c.wav"}},
        {"other attributes first, one holding \">\" and \"href\"",
         "<ref title=\"a > b\" alt='href=\"C:\\no.wav\"' HREF='C:\\yes.wav'></ref>", {"C:\\yes.wav"}},
        {"an attribute whose name ends in href is not it", "<Ref xhref=\"C:\\no.wav\" href=\"C:\\yes.wav\"/>",
         {"C:\\yes.wav"}},
        {"a commented-out entry", "<!-- <Ref href=\"C:\\no.wav\"/> --><Ref href=\"C:\\yes.wav\"/>", {"C:\\yes.wav"}},
        {"other elements starting with ref", "<Refs href=\"C:\\no.wav\"/><Ref-x href=\"C:\\no.wav\"/><Ref href=\"C:\\y.wav\"/>",
         {"C:\\y.wav"}},
        {"numeric references", "<Ref href=\"C:\\&#65;&#x62;&#x4A;.wav\"/>", {"C:\\AbJ.wav"}},
        {"no blank before a reference's digits", "<Ref href=\"C:\\&# 65;.wav\"/>", {}},
        {"no sign", "<Ref href=\"C:\\&#+65;.wav\"/>", {}},
        {"no second hex prefix", "<Ref href=\"C:\\&#x0x41;.wav\"/>", {}},
        {"beyond one byte", "<Ref href=\"C:\\&#256;.wav\"/>", {}},
        {"an empty path", "<Ref href=\"\"/>", {}},
        {"a control character", "<Ref href=\"C:\\a&#10;b.wav\"/>", {}},
        {"two hrefs", "<Ref href=\"C:\\a.wav\" href=\"C:\\b.wav\"/>", {}},
        {"values not parted by blanks", "<Ref title=\"x\"href=\"C:\\a.wav\"/>", {}},
        {"an unclosed comment hides nothing", "<Ref href=\"C:\\a.wav\"/><!-- <Ref href=\"C:\\b.wav\"/>", {}},
        {"an unclosed element", "<Ref href=\"C:\\a.wav\"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> tracks;
        std::string why;
        // Both outputs are new for each row, so nothing of an earlier row can pass for this one's
        // result. After a refusal only the reason is checked.
        const bool read = ReadAsxPlaylist(c.text, tracks, why);
        EXPECT_EQ(read, !c.tracks.empty()) << c.what << ": " << why;
        if (read) EXPECT_EQ(tracks, c.tracks) << c.what;
        else EXPECT_FALSE(why.empty()) << c.what;
    }
}

}  // namespace
