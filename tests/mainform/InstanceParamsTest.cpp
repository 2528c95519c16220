// The single-instance parameter block: filling it from a command line and checking a block that
// arrives from another process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "editor/InstanceParams.h"

namespace {

// Checks the fixed-size block that carries command-line parameters from one program instance to
// another. FillInstanceParamsFrom puts parameters in and returns the names that did not fit;
// InstanceParamsToStrings reads them back. CheckInstanceParams stands between the two on the
// receiving side: it returns its own copy of a block, or null when the size, the count or a
// terminator is wrong. The other tests cover the message about names that are too long, making
// file names absolute, and the raw byte layout.
std::vector<std::string> Numbered(int count, const std::string& prefix) {
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i) v.push_back(prefix + std::to_string(i));
    return v;
}

// The list of names left out is dropped here, so pass only names of up to 259 characters; a longer
// one would be missing from the block without notice.
TInstanceParamsPtr Filled(const std::vector<std::string>& params) {
    TInstanceParamsPtr block = NewInstanceParams();
    FillInstanceParamsFrom(*block, params);
    return block;
}

// A path of the given length in characters.
std::string PathOf(size_t length) { return "C:\\" + std::string(length - 7, 'n') + ".wav"; }

}  // namespace

// Each row is filled, read back and then passed through CheckInstanceParams, which shows that a
// filled block is also one the receiver accepts. A slot has 260 bytes including its closing zero,
// so 259 characters fit, while 260 do not and land in the returned list.
TEST(FillInstanceParams, TableOfCommandLines) {
    std::vector<std::string> first255 = Numbered(255, "p");
    // Dropping a switch does not let a later parameter move up: of 300 parameters the first 255
    // are examined, /NoSplash at index 0 goes, and p1 to p254 remain.
    std::vector<std::string> first255WithoutSplash(first255.begin() + 1, first255.end());
    std::vector<std::string> splashFirst300 = Numbered(300, "p");
    splashFirst300[0] = "/NoSplash";
    const struct {
        const char* name;
        std::vector<std::string> params;
        std::vector<std::string> expected;
        std::vector<std::string> tooLong;
    } cases[] = {
        {"no parameters", {}, {}, {}},
        {"order kept", {"b.wav", "a.wav"}, {"b.wav", "a.wav"}, {}},
        {"NoSplash dropped anywhere", {"/NoSplash", "a.wav", "/NoSplash", "b.wav", "/NoSplash"}, {"a.wav", "b.wav"}, {}},
        {"only NoSplash", {"/NoSplash"}, {}, {}},
        {"NoSplash is case-sensitive", {"/nosplash", "/NOSPLASH"}, {"/nosplash", "/NOSPLASH"}, {}},
        {"Unsaved and Burn are passed on", {"/Burn", "x.mp3", "/Unsaved"}, {"/Burn", "x.mp3", "/Unsaved"}, {}},
        {"more than 255 parameters", Numbered(300, "p"), first255, {}},
        {"only the first 255 are looked at", splashFirst300, first255WithoutSplash, {}},
        {"whole paths up to the system's limit",
         {PathOf(255), PathOf(256), PathOf(258), PathOf(259)},
         {PathOf(255), PathOf(256), PathOf(258), PathOf(259)},
         {}},
        {"longer ones left out and named",
         {"a.wav", PathOf(260), "b.wav", std::string(300, 'x')},
         {"a.wav", "b.wav"},
         {PathOf(260), std::string(300, 'x')}},
        {"blank inside a parameter", {"C:\\My Music\\a b.wav"}, {"C:\\My Music\\a b.wav"}, {}},
    };
    for (const auto& c : cases) {
        TInstanceParamsPtr block = NewInstanceParams();
        EXPECT_EQ(FillInstanceParamsFrom(*block, c.params), c.tooLong) << c.name;
        EXPECT_EQ(block->Count, c.expected.size()) << c.name;
        EXPECT_EQ(InstanceParamsToStrings(*block), c.expected) << c.name;
        for (uint32_t i = 0; i < block->Count; ++i)
            EXPECT_EQ(block->Slots[i][kInstanceParamSlotSize - 1], '\0') << c.name << " slot " << i;
        // What the first instance takes from the block it is sent.
        TInstanceParamsPtr taken = CheckInstanceParams(block.get(), sizeof(TInstanceParams));
        ASSERT_NE(taken, nullptr) << c.name;
        EXPECT_EQ(InstanceParamsToStrings(*taken), c.expected) << c.name;
    }
}

// Lines hold at most 64 characters and break after a backslash where one lies far enough along.
// The first break comes after 3 + 40 + 1 = 44 characters, the second after 50 + 1 = 51; the
// remaining 180 have no backslash and are cut into 64, 64 and 52. In the 73-character name the
// backslash at character 3 comes too early, so the line is filled with 3 + 61 = 64 and 9 are left.
TEST(FillInstanceParams, TheMessageNamesEveryNameLeftOutInLinesABoxCanShow) {
    const std::string folders = "C:\\" + std::string(40, 'a') + "\\" + std::string(50, 'b') + "\\" + std::string(180, 'c');
    EXPECT_EQ(NameInLines(folders), "C:\\" + std::string(40, 'a') + "\\\r\n" + std::string(50, 'b') + "\\\r\n" +
                                        std::string(64, 'c') + "\r\n" + std::string(64, 'c') + "\r\n" +
                                        std::string(52, 'c'));
    // A backslash early in a line does not make it short.
    EXPECT_EQ(NameInLines("C:\\" + std::string(70, 'n')), "C:\\" + std::string(61, 'n') + "\r\n" + std::string(9, 'n'));
    EXPECT_EQ(NameInLines(std::string(64, 'n')), std::string(64, 'n'));

    EXPECT_EQ(LongNamesMessageText({folders}), "This file name is too long to be opened:\r\n\r\n" + NameInLines(folders) +
                                                   "\r\n\r\nA file name can have up to 259 characters, with its folders.");
    const std::string two = LongNamesMessageText({PathOf(260), folders});
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // for the plural heading and both names in order.
    EXPECT_EQ(two.rfind("These file names are too long to be opened:\r\n\r\n" + NameInLines(PathOf(260)) + "\r\n\r\n" +
                            NameInLines(folders) + "\r\n\r\n",
                        0),
              0u)
        << two;
}

TEST(AbsoluteParams, FileNamesNameTheSameFilesFromAnyFolderAndSwitchesStay) {
    testsupport::TempFolder folder;
    char saved[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, saved);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path().c_str()));
    const std::vector<std::string> given = {
        "/Burn", "song.wav", "..\\up.mp3", "C:\\Music\\a.wav", "/burn", "/NoSplash", "/Unsaved", "",
    };
    const std::string parent = folder.Path().substr(0, folder.Path().find_last_of('\\', folder.Path().size() - 2) + 1);
    const std::vector<std::string> expected = {
        "/Burn", folder.Path() + "song.wav", parent + "up.mp3", "C:\\Music\\a.wav", "/burn", "/NoSplash", "/Unsaved", "",
    };
    const std::vector<std::string> absolute = AbsoluteParams(given);
    // The current folder belongs to the whole process, and Windows does not remove a folder while
    // it is the current one, so it is put back before the temporary folder is cleaned up.
    SetCurrentDirectoryA(saved);
    EXPECT_EQ(absolute, expected);
}

TEST(FillInstanceParams, SlotsOfMaxPathBytesThenTheCountAndUnusedBytesStayZero) {
    TInstanceParamsPtr block = Filled({"a.wav", "/NoSplash", "b.wav"});
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.get());
    uint32_t count = 0;
    // The 255 slots of 260 bytes come first, which puts the count at 255 * 260 = 66300. /NoSplash
    // takes no slot, so b.wav is in slot 1 at byte 260 and the unused slots start at byte 520.
    std::memcpy(&count, bytes + 66300, 4);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 260)), "b.wav");
    for (size_t i = 520; i < 66300; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(CheckInstanceParams, BlocksFromOutsideAreTakenOnlyWhenSound) {
    TInstanceParamsPtr good = Filled({"a.wav", "b.wav"});

    TInstanceParamsPtr copy = CheckInstanceParams(good.get(), sizeof(TInstanceParams));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), good.get());
    EXPECT_EQ(InstanceParamsToStrings(*copy), (std::vector<std::string>{"a.wav", "b.wav"}));

    // The number adds one to three characters to the 256 of the prefix, so from index 100 on the
    // names have 259 and leave room for nothing but the zero.
    TInstanceParamsPtr full = Filled(Numbered(255, std::string(256, 'n')));
    EXPECT_NE(CheckInstanceParams(full.get(), sizeof(TInstanceParams)), nullptr) << "255 full slots";

    TInstanceParamsPtr count256 = Filled({"a.wav"});
    count256->Count = 256;
    TInstanceParamsPtr count300 = Filled({"a.wav"});
    count300->Count = 300;
    TInstanceParamsPtr countHuge = Filled({"a.wav"});
    countHuge->Count = 0xFFFFFFFFu;
    TInstanceParamsPtr unterminated = Filled({"a.wav", "b.wav"});
    std::memset(unterminated->Slots[1], 'A', kInstanceParamSlotSize);
    // Slot 254 is the last one; a check that stopped one slot early would miss it.
    TInstanceParamsPtr unterminatedLast = Filled(Numbered(255, "p"));
    std::memset(unterminatedLast->Slots[254], 'A', kInstanceParamSlotSize);

    const struct {
        const char* name;
        const void* data;
        size_t size;
    } refused[] = {
        {"no data", nullptr, sizeof(TInstanceParams)},
        {"10 bytes", good.get(), 10},
        {"empty", good.get(), 0},
        {"one byte short", good.get(), sizeof(TInstanceParams) - 1},
        {"one byte long", good.get(), sizeof(TInstanceParams) + 1},
        {"count 256", count256.get(), sizeof(TInstanceParams)},
        {"count 300", count300.get(), sizeof(TInstanceParams)},
        {"count 0xFFFFFFFF", countHuge.get(), sizeof(TInstanceParams)},
        {"slot without its zero", unterminated.get(), sizeof(TInstanceParams)},
        {"last slot without its zero", unterminatedLast.get(), sizeof(TInstanceParams)},
    };
    for (const auto& r : refused) EXPECT_EQ(CheckInstanceParams(r.data, r.size), nullptr) << r.name;

    // Bytes after the slots in use do not matter.
    TInstanceParamsPtr junkAfter = Filled({"a.wav"});
    // With a count of 1 only slot 0 is in use, so the missing zeros in the other 254 slots must
    // not lead to a refusal.
    for (uint32_t i = 1; i < kInstanceParamSlots; ++i) std::memset(junkAfter->Slots[i], 'A', kInstanceParamSlotSize);
    TInstanceParamsPtr taken = CheckInstanceParams(junkAfter.get(), sizeof(TInstanceParams));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(InstanceParamsToStrings(*taken), std::vector<std::string>{"a.wav"});
}
