// Byte builders for tag fixtures and a scratch folder that cleans up after itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "controls/ID3v2.h"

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

// Text in encoding 1 (UTF-16 with a little-endian mark) or 2 (UTF-16 big-endian), without the encoding byte.
Bytes Wide(uint8_t encoding, const std::wstring& text);
// Text no single-byte code page holds.
const std::wstring OutsideCodePage = L"\u4E2D\u6587";
// Every 0xFF followed by 0x00 or a byte of 0xE0 and up gets a 0x00 after it.
Bytes Unsynchronise(const Bytes& data);
// zlib's compressed form.
Bytes Compress(const Bytes& data);

// A single-byte comment's data: encoding 0, language, description and its zero, text.
Bytes Comm(const std::string& description, const std::string& text, const std::string& language = "eng");

Bytes Frame22(const std::string& id, const Bytes& data);
Bytes Frame23(const std::string& id, const Bytes& data, uint8_t status = 0, uint8_t format = 0);
Bytes Frame24(const std::string& id, const Bytes& data, uint8_t status = 0, uint8_t format = 0);
// A version 2.4 frame whose size is written as a plain number, as some writers do.
Bytes FramePlain24(const std::string& id, const Bytes& data);
// A whole tag: header with the syncsafe size of frames plus padding (plus a footer when flags has 0x10).
Bytes Tag(uint8_t version, uint8_t flags, const Bytes& frames, size_t padding);

// The frames of the version 2.3 tag at the start of a file (each with its header), and the bytes after the tag.
std::vector<Bytes> Frames23(const Bytes& file);
Bytes AfterTag(const Bytes& file);

// Every field of a tag object by name (Track as decimal text).
using FieldMap = std::map<std::string, std::string>;
FieldMap FieldsOf(const TID3v2& t);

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
