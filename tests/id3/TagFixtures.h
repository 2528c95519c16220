// Byte builders for tag fixtures and a scratch folder that cleans up after itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes Str(const std::string& s);
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Repeat(uint8_t value, size_t count);
Bytes BigEndian32(uint32_t v);
Bytes Syncsafe(uint32_t v);

// A text frame's data: encoding byte then the text.
Bytes Latin1(const std::string& text);
// "Title" in UTF-16 with a byte-order mark, as encoding 1.
Bytes Utf16(const std::string& ascii);

Bytes Frame22(const std::string& id, const Bytes& data);
Bytes Frame23(const std::string& id, const Bytes& data, uint8_t status = 0, uint8_t format = 0);
Bytes Frame24(const std::string& id, const Bytes& data, uint8_t status = 0, uint8_t format = 0);
// A whole tag: header with the syncsafe size of frames plus padding (plus a footer when flags has 0x10).
Bytes Tag(uint8_t version, uint8_t flags, const Bytes& frames, size_t padding);

// Audio-like filler that never contains "ID3" or "TAG".
Bytes Audio(size_t count);

// Equal bytes, or where and how they first differ.
::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected);

#define EXPECT_SAME(actual, expected) EXPECT_TRUE(SameBytes((actual), (expected)))

bool Contains(const Bytes& hay, const Bytes& needle, size_t* at = nullptr);

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return path_ + "\\" + name; }
    std::vector<std::string> Names() const;

  private:
    std::string path_;
};

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
