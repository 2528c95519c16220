// INI files in a temp file: values, defaults, sections and long lists.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "vcl/IniFiles.h"

using namespace vcl;

namespace {

// Checks TIniFile against real files on disk. Each fixture test gets a temp file of its own, which
// it fills either through the Write methods or with raw text from WriteFile, and then reads back
// through TIniFile. SetUp has to run first, as path_ is empty until then, and TearDown deletes the
// file.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[MAX_PATH], name[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        // With 0 as the number, Windows picks an unused name and creates the file, so a test
        // starts with an existing empty file.
        GetTempFileNameA(dir, "ini", 0, name);
        path_ = name;
    }
    void TearDown() override { DeleteFileA(path_.c_str()); }
    void WriteFile(const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the text is in the
        // file before it is read. Binary mode keeps \r\n as written.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    }
    std::string path_;
};

}  // namespace

TEST_F(IniFileTest, ValuesRoundTripAndDefaults) {
    TIniFile ini(path_);
    ini.WriteString("Settings", "Name", "Kestrune Test");
    ini.WriteInteger("Settings", "Count", -12);
    ini.WriteBool("Settings", "On", true);
    ini.WriteBool("Settings", "Off", false);
    EXPECT_EQ(ini.ReadString("Settings", "Name", "?"), "Kestrune Test");
    EXPECT_EQ(ini.ReadString("settings", "name", "?"), "Kestrune Test");  // names ignore case
    EXPECT_EQ(ini.ReadInteger("Settings", "Count", 0), -12);
    EXPECT_TRUE(ini.ReadBool("Settings", "On", false));
    EXPECT_FALSE(ini.ReadBool("Settings", "Off", true));
    EXPECT_EQ(ini.ReadString("Settings", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("Nowhere", "Count", 42), 42);
    EXPECT_TRUE(ini.ReadBool("Nowhere", "On", true));

    TIniFile absent(path_ + ".absent");
    EXPECT_EQ(absent.ReadString("a", "b", "c"), "c");
    EXPECT_TRUE(absent.ReadSections().empty());
}

TEST_F(IniFileTest, IntegersParseOrFallBack) {
    // Both $ and 0x mark hex: $1F is 31 and 0x10 is 16. 99999999999 does not fit 32 bits and gives
    // the default, like text and an empty value. As a bool, 2 counts as true.
    WriteFile("[N]\r\nhex=$1F\r\ncee=0x10\r\nword=abc\r\nempty=\r\nbig=99999999999\r\nbool=2\r\n");
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("N", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("N", "cee", 0), 16);
    EXPECT_EQ(ini.ReadInteger("N", "word", 7), 7);
    EXPECT_EQ(ini.ReadInteger("N", "empty", 8), 8);
    EXPECT_EQ(ini.ReadInteger("N", "big", 9), 9);
    EXPECT_TRUE(ini.ReadBool("N", "bool", false));
}

TEST_F(IniFileTest, SectionsKeysAndErasing) {
    WriteFile("[First]\r\nb=2\r\na=1\r\nc=3\r\n[Empty]\r\n[Second]\r\nx=y\r\n");
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadSection("First"), (std::vector<std::string>{"b", "a", "c"}));  // file order
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"First", "Empty", "Second"}));
    EXPECT_TRUE(ini.SectionExists("First"));
    EXPECT_FALSE(ini.SectionExists("Empty"));  // no keys
    EXPECT_FALSE(ini.SectionExists("Third"));
    EXPECT_TRUE(ini.ValueExists("First", "A"));
    EXPECT_FALSE(ini.ValueExists("First", "d"));

    ini.DeleteKey("First", "a");
    EXPECT_EQ(ini.ReadSection("First"), (std::vector<std::string>{"b", "c"}));
    ini.EraseSection("First");
    EXPECT_FALSE(ini.SectionExists("First"));
    EXPECT_EQ(ini.ReadString("Second", "x", ""), "y");
}

TEST_F(IniFileTest, LongValuesAndLongKeyListsAreNotCut) {
    TIniFile ini(path_);
    ini.UpdateFile();
    std::string longValue(5000, 'v');
    longValue += "end";
    ini.WriteString("Long", "value", longValue);
    EXPECT_EQ(ini.ReadString("Long", "value", ""), longValue);
    // More than 16 KB of names.
    std::string text = "[Many]\r\n";
    // The fixed part is 45 characters, so 400 names with their digits come to 19,090 characters,
    // above 16,384.
    for (int i = 0; i < 400; ++i) text += "key_with_a_rather_long_name_to_fill_the_list_" + std::to_string(i) + "=1\r\n";
    WriteFile(text);
    std::vector<std::string> keys = ini.ReadSection("Many");
    ASSERT_EQ(keys.size(), 400u);
    EXPECT_EQ(keys.back(), "key_with_a_rather_long_name_to_fill_the_list_399");
}

TEST(IniFile, UnwritableFileRaises) {
    // The folder is missing, so a write raises, while a read just gives the default.
    TIniFile ini("C:\\no-such-folder-vclgfx\\deeper\\x.ini");
    EXPECT_THROW(ini.WriteString("a", "b", "c"), EIniFileException);
    EXPECT_EQ(ini.ReadString("a", "b", "dflt"), "dflt");
}
