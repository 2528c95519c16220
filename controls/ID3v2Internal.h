// What the ID3v2 tag's own source files share: the frame table, the parsed tag and how it reads, and the
// helpers that more than one of them uses. Not for callers of TID3v2.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "controls/ID3v2.h"

namespace id3v2 {

using Bytes = std::vector<uint8_t>;

struct FrameIds {
    const char* V23;  // id in versions 2.3 and 2.4
    const char* V22;  // id in version 2.2
};

// Slot order is also the order of TTagInfo::Texts and the order new frames are added in.
constexpr FrameIds FrameTable[16] = {
    {"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"}, {"TRCK", "TRK"}, {"TYER", "TYE"}, {"TCON", "TCO"},
    {"COMM", "COM"}, {"TCOM", "TCM"}, {"TENC", "TEN"}, {"TCOP", "TCR"}, {"TLAN", "TLA"}, {"WXXX", "WXX"},
    {"TDRC", "TOR"}, {"TOPE", "TOA"}, {"TIT1", "TT1"}, {"TOAL", "TOT"},
};
constexpr int FieldCount = 12;  // slots 12 to 15 are read as fallbacks only
constexpr int SlotTrack = 3, SlotYear = 4, SlotGenre = 5, SlotComment = 6, SlotEncoder = 8, SlotLink = 11;

constexpr uint64_t MaxSyncsafe = 0x0FFFFFFF;

// Files
bool Seek(HANDLE h, uint64_t pos);
bool ReadExactly(HANDLE h, void* buf, uint32_t n);
bool WriteAll(HANDLE h, const uint8_t* data, size_t n);
bool ReadTagBytes(const std::string& fileName, uint64_t size, bool exact, Bytes& out);

// Numbers
bool IsSyncsafe(const uint8_t* b);
void PutBigEndian32(Bytes& out, uint32_t v);
void PutSyncsafe32(Bytes& out, uint32_t v);

// The header
bool IsTagHeader(const uint8_t* header);
uint64_t TagSizeOf(const TTagInfo& info);

// Short: the file holds fewer than 10 bytes (no tag, zero header); Failed: it cannot be opened or read.
enum class HeaderRead { Ok, Short, Failed };
HeaderRead ReadHeader(const std::string& fileName, TTagInfo& info);

// Field text and its encodings
std::string TrimBlanks(const std::string& s);
size_t TerminatorLength(uint8_t enc);
size_t TerminatorAt(uint8_t enc, const uint8_t* p, size_t n, size_t from);
bool DecodeWide(uint8_t enc, const uint8_t* p, size_t n, std::wstring& out);
void AppendUtf16(Bytes& out, const std::wstring& w);
void AppendFieldText(Bytes& out, uint8_t enc, const std::string& text);
void AppendTerminator(Bytes& out, uint8_t enc);

// The frames of a tag
struct Frame {
    std::string Id;  // as stored (three characters in version 2.2)
    uint8_t Flags[2] = {0, 0};
    Bytes Stored;           // the frame's data as stored, after a 2.2/2.3 tag's unsynchronisation was undone
    Bytes Body;             // the data after the 2.3/2.4 extra header bytes (a 2.4 frame's unsynchronisation undone)
    Bytes Content;          // what the frame says: Body decompressed
    bool Readable = false;  // Content holds it (not encrypted, decompressed)
    bool Grouped = false, Encrypted = false, Compressed = false, HasLength = false;
    uint8_t Group = 0, Method = 0;
    uint32_t Length = 0;  // decompressed size, as stored
};

struct ParsedTag {
    uint8_t Version = 0;
    uint8_t Flags = 0;
    std::vector<Frame> Frames;
    bool Complete = false;  // walked to the end of the frame area or into all-zero padding
};

ParsedTag ParseTag(const Bytes& tag, uint64_t tagSize);

// Reading the fields
int SlotOf(uint8_t version, const std::string& id);

// A frame's description and text, split at the description's terminator (COMM after its language, WXXX
// before its address, which is always single-byte).
struct DescribedText {
    uint8_t Enc = 0;
    size_t DescStart = 0, DescEnd = 0, TextStart = 0;  // offsets in the frame's content
};
bool SplitDescribed(const Bytes& c, size_t descStart, DescribedText& d);
bool WithoutDescription(const Frame& f, size_t descStart);

// What a tag reads as: the field values and the frame each came from.
struct TagReading {
    std::string Value[FieldCount];  // slot order; Track is separate
    uint8_t Track = 0;
    int Source[FieldCount];
    TagReading() { std::fill(std::begin(Source), std::end(Source), -1); }
};
bool SlotText(int slot, const Frame& f, std::string& text, std::string& description);
TagReading ReadFrames(const ParsedTag& tag);

// Carrying frames into a version 2.3 tag
struct OutFrame {
    int Origin;      // index of the old frame it comes from; -1 for a new one
    std::string Id;  // version 2.3 id
    Bytes Whole;     // header and data
};
std::vector<OutFrame> CarryFrames(const ParsedTag& tag, bool altered);
void EditField(int slot,
               const std::string& value,
               uint8_t track,
               const ParsedTag& tag,
               const TagReading& r,
               std::vector<OutFrame>& out);

}  // namespace id3v2
