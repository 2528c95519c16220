// TRegistry below a key of its own in HKCU: paths, value types and their checks, listing, deleting.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "vcl/Registry.h"

using namespace vcl;

namespace {

// Each run works below its own key in HKCU and removes it afterwards.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the name is built here; the key appears when a test opens it with create set or
        // calls RawSet. The process id and tick count keep runs apart, including two at the same
        // time.
        base_ = "Software\\KestruneTests\\vclgfx-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount());
    }
    // RegDeleteTreeA removes the key with its subkeys. The result is ignored, so a test that never
    // created the key ends normally too.
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str()); }

    // The Raw helpers call the Windows API directly, so TRegistry is checked against what is
    // really stored and not against its own answers.
    bool RawKeyExists(const std::string& path) {
        HKEY k;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
        RegCloseKey(k);
        return true;
    }
    // Type, bytes and size are stored as given, even when they do not fit together, which lets
    // tests plant a REG_DWORD of two bytes. A failed ASSERT leaves this helper but not the calling
    // test.
    void RawSet(const std::string& name, DWORD type, const void* data, DWORD size) {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    DWORD RawType(const std::string& name, std::vector<uint8_t>& data) {
        // size goes in as the capacity of the buffer and comes back as the number of bytes in the
        // value, to which data is then trimmed. A value longer than 64 bytes makes the expectation
        // fail.
        DWORD type = 0, size = 64;
        data.resize(size);
        EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, base_.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                               data.data(), &size),
                  ERROR_SUCCESS);
        data.resize(size);
        return type;
    }

    // Kept without a leading backslash, as the Windows calls need it. Tests add one when they want
    // TRegistry to start at the root key.
    std::string base_;
};

}  // namespace

TEST_F(RegistryTest, LeadingBackslashIsAbsoluteOtherwiseRelative) {
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\" + base_ + "\\A", true));
    EXPECT_EQ(reg.CurrentPath(), base_ + "\\A");
    ASSERT_TRUE(reg.OpenKey("Sub", true));
    EXPECT_EQ(reg.CurrentPath(), base_ + "\\A\\Sub");
    EXPECT_TRUE(RawKeyExists(base_ + "\\A\\Sub"));
    // Absolute again, while a key is open: created from the root, not below Sub.
    ASSERT_TRUE(reg.OpenKey("\\" + base_ + "\\B", true));
    EXPECT_TRUE(RawKeyExists(base_ + "\\B"));
    EXPECT_FALSE(RawKeyExists(base_ + "\\A\\Sub\\" + base_));
    // A failed open keeps the key that was open.
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(reg.CurrentPath(), base_ + "\\B");
    // With create false, a failed open must not leave a new key behind.
    EXPECT_FALSE(RawKeyExists(base_ + "\\B\\Missing"));
}

TEST_F(RegistryTest, ValuesRoundTripWithTheirTypes) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\" + base_, true));
    reg.WriteString("Temp Path", "C:\\Temp\\");
    reg.WriteString("Empty", "");
    reg.WriteInteger("Int", -5);
    reg.WriteBool("On", true);
    reg.WriteBool("Off", false);
    reg.WriteFloat("Trim Silence", 0.03);
    reg.WriteBinary("Bytes", {1, 2, 3});
    EXPECT_EQ(reg.ReadString("Temp Path"), "C:\\Temp\\");
    EXPECT_EQ(reg.ReadString("Empty"), "");
    EXPECT_EQ(reg.ReadInteger("Int"), -5);
    EXPECT_TRUE(reg.ReadBool("On"));
    EXPECT_FALSE(reg.ReadBool("Off"));
    // The double is stored as its eight raw bytes, so it must come back bit for bit and can be
    // compared without a tolerance.
    EXPECT_EQ(reg.ReadFloat("Trim Silence"), 0.03);
    EXPECT_EQ(reg.ReadBinary("Bytes"), (std::vector<uint8_t>{1, 2, 3}));
    uint8_t buffer[8] = {};
    // The result is the number of bytes copied, here 3, not the size of the buffer.
    EXPECT_EQ(reg.ReadBinaryData("Bytes", buffer, sizeof buffer), 3u);
    EXPECT_EQ(buffer[2], 3);

    std::vector<uint8_t> raw;
    EXPECT_EQ(RawType("On", raw), static_cast<DWORD>(REG_DWORD));
    // A REG_DWORD is stored low byte first, so true is 1, 0, 0, 0.
    EXPECT_EQ(raw, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(RawType("Off", raw), static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(raw, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(RawType("Trim Silence", raw), static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(raw.size(), 8u);
    EXPECT_EQ(RawType("Temp Path", raw), static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(reg.GetDataType("Int"), REG_DWORD);
    EXPECT_EQ(reg.GetDataSize("Temp Path"), 9);  // with the NUL
    // A missing value needs -1, because 0 is itself a valid type, REG_NONE.
    EXPECT_EQ(reg.GetDataType("nothing"), -1);
}

TEST_F(RegistryTest, MissingOrMistypedValuesRaise) {
    uint32_t dword = 7;
    uint64_t qword = 7;
    uint16_t shortBinary = 7;
    uint32_t fourBytes = 7;
    // The text looks like a number but must still be refused by ReadInteger: readers go by the
    // stored type and do not convert.
    RawSet("sz", REG_SZ, "12", 3);
    RawSet("dword", REG_DWORD, &dword, 4);
    RawSet("qword", REG_QWORD, &qword, 8);
    RawSet("bin2", REG_BINARY, &shortBinary, 2);
    RawSet("bin4", REG_BINARY, &fourBytes, 4);
    // The type is right but just two bytes are stored, so a check of the type alone would let this
    // value through.
    RawSet("dword2", REG_DWORD, &shortBinary, 2);
    // The literal holds a, NUL, b, NUL and its own closing NUL, five bytes in all. The last one
    // ends the list of strings.
    RawSet("multi", REG_MULTI_SZ, "a\0b\0", 5);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\" + base_, false));
    // Each row pairs a value with a reader that must refuse it. Some fail by type, such as bin4 as
    // int, others by size, such as bin4 as float, where REG_BINARY is right but four bytes are no
    // double.
    const struct { const char* name; const char* reader; } bad[] = {
        {"sz", "int"},     {"sz", "bool"},     {"sz", "float"},  {"sz", "binary"}, {"dword", "string"},
        {"dword", "float"}, {"qword", "int"},  {"bin2", "int"},  {"bin4", "int"},  {"bin4", "float"},
        {"dword2", "int"}, {"multi", "string"}, {"missing", "string"}, {"missing", "int"}, {"missing", "bool"},
        {"missing", "float"}, {"missing", "binary"},
    };
    for (auto c : bad) {
        // The reader name becomes a std::string because == between two char pointers would compare
        // addresses.
        std::string r = c.reader;
        EXPECT_THROW({
            if (r == "string") reg.ReadString(c.name);
            else if (r == "int") reg.ReadInteger(c.name);
            else if (r == "bool") reg.ReadBool(c.name);
            else if (r == "float") reg.ReadFloat(c.name);
            else reg.ReadBinary(c.name);
        }, ERegistryException) << c.name << " as " << c.reader;
    }
    // One byte less than bin4 holds. The call must raise instead of copying a part or writing past
    // the buffer.
    uint8_t small[3];
    EXPECT_THROW(reg.ReadBinaryData("bin4", small, sizeof small), ERegistryException);
    // The counterpart to the refusals: the same value is readable with the matching reader.
    EXPECT_EQ(reg.ReadInteger("dword"), 7);

    // This object never opened a key, so both calls must raise although a value named sz exists in
    // the other object's key.
    TRegistry closed;
    EXPECT_THROW(closed.ReadString("sz"), ERegistryException);
    EXPECT_THROW(closed.WriteString("sz", "x"), ERegistryException);
}

TEST_F(RegistryTest, StringsWithoutTerminatorAreReadWithinTheirSize) {
    RawSet("bare", REG_SZ, "abc", 3);           // no NUL stored
    RawSet("inner", REG_SZ, "ab\0cd", 6);        // text ends at the first NUL
    // Eight characters and the NUL. The variable must come back as written, not replaced by the
    // folder it names.
    RawSet("expand", REG_EXPAND_SZ, "%TEMP%\\x", 9);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + base_));
    EXPECT_EQ(reg.ReadString("bare"), "abc");
    EXPECT_EQ(reg.ReadString("inner"), "ab");
    EXPECT_EQ(reg.ReadString("expand"), "%TEMP%\\x");
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesWrites) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + base_, true));
        reg.WriteInteger("v", 1);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + base_));
    EXPECT_EQ(reg.ReadInteger("v"), 1);
    // The block above could write to this key, so the refusal comes from the way it was opened and
    // not from the user's rights.
    EXPECT_THROW(reg.WriteInteger("v", 2), ERegistryException);
    // A missing key gives false; it is not an exception.
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\" + base_ + "\\absent"));

    TRegistry machine(KEY_READ);
    // The root has to be chosen before opening, since the leading backslash makes the path start
    // there.
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(machine.OpenKeyReadOnly("\\Software"));
    EXPECT_FALSE(machine.GetKeyNames().empty());
}

TEST_F(RegistryTest, ListsExistsAndDeletes) {
    TRegistry reg;
    // A single call creates all three levels below the base key.
    ASSERT_TRUE(reg.OpenKey("\\" + base_ + "\\Deep\\Er\\Est", true));
    reg.WriteString("x", "1");
    // Listing and deleting work on the open key, so the base key is opened again by its absolute
    // path.
    ASSERT_TRUE(reg.OpenKey("\\" + base_, true));
    for (int i = 0; i < 3; ++i) reg.WriteString("MRU " + std::to_string(i), "f" + std::to_string(i));
    ASSERT_TRUE(reg.CreateKey("Other"));

    std::vector<std::string> values = reg.GetValueNames();
    // The registry promises no order when listing, so the names are sorted before comparing.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"MRU 0", "MRU 1", "MRU 2"}));
    std::vector<std::string> keys = reg.GetKeyNames();
    std::sort(keys.begin(), keys.end());
    // Direct subkeys alone are listed; Er and Est, deeper down, must not appear.
    EXPECT_EQ(keys, (std::vector<std::string>{"Deep", "Other"}));

    EXPECT_TRUE(reg.ValueExists("MRU 1"));
    EXPECT_TRUE(reg.DeleteValue("MRU 1"));
    EXPECT_FALSE(reg.ValueExists("MRU 1"));
    // Deleting what is already gone reports false and does not raise.
    EXPECT_FALSE(reg.DeleteValue("MRU 1"));

    // KeyExists takes a path below the open key as well as an absolute one, and both forms may
    // span several levels.
    EXPECT_TRUE(reg.KeyExists("Deep\\Er"));
    EXPECT_TRUE(reg.KeyExists("\\" + base_ + "\\Deep"));
    EXPECT_TRUE(reg.DeleteKey("Deep"));  // with its subkeys
    EXPECT_FALSE(reg.KeyExists("Deep"));
    EXPECT_FALSE(RawKeyExists(base_ + "\\Deep"));
    EXPECT_FALSE(reg.DeleteKey("Deep"));
    // An empty name could be taken for the open key itself. It must be refused, and the base key
    // must still be there afterwards.
    EXPECT_FALSE(reg.DeleteKey(""));
    EXPECT_TRUE(RawKeyExists(base_));
}
