// Reads the ID3v2 tag (versions 2.2, 2.3, 2.4) into text fields and writes the fields back as an ID3v2.3 tag,
// in place when the old tag has room and otherwise by rebuilding the file beside itself.
//
// A write replaces only the frames behind fields whose value differs from what the file's tag reads as; every
// other frame, read or not, is carried over byte for byte (converted to the 2.3 layout when the old tag was of
// another version). A tag that cannot be walked to its end, or whose size is damaged, is never rewritten: what
// could not be read would be lost, or the audio behind a wrong size overwritten.
#include "controls/ID3v2.h"

#include "services/FileHandle.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace {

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

constexpr size_t TextBufferSize = 250;
constexpr uint64_t RewriteLimit = 4096;
constexpr uint64_t MaxSyncsafe = 0x0FFFFFFF;
constexpr uint64_t MaxTagBytes = MaxSyncsafe + 20;  // header, largest syncsafe size, footer
constexpr uint64_t MaxInflated = 64u << 20;         // for all compressed frames of one tag together
constexpr uint32_t CopyChunk = 64 * 1024;

static_assert(sizeof(TTagInfo::Header) == 10, "the tag header is 10 bytes");

const char* const DamagedSizeMessage =
    "The size in this file's ID3v2 tag header is damaged, so the tag was left unchanged to keep the audio safe.";
const char* const UnreadableTagMessage =
    "This file's ID3v2 tag could not be read to its end, so it was left unchanged rather than lose what could not "
    "be read.";
const char* const UnknownVersionMessage =
    "This file's ID3v2 tag is of a version this program cannot read, so it was left unchanged.";

// --- Files ---

HANDLE OpenForReading(const std::string& name) {
    return CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Seek(HANDLE h, uint64_t pos) {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(pos);
    return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != FALSE;
}

bool ReadExactly(HANDLE h, void* buf, uint32_t n) {
    DWORD got = 0;
    return ReadFile(h, buf, n, &got, nullptr) && got == n;
}

bool WriteAll(HANDLE h, const uint8_t* data, size_t n) {
    while (n > 0) {
        const DWORD part = static_cast<DWORD>(std::min<size_t>(n, 1u << 20));
        DWORD done = 0;
        if (!WriteFile(h, data, part, &done, nullptr) || done != part)
            return false;
        data += part;
        n -= part;
    }
    return true;
}

// The first `size` bytes of the file; with `exact` false a shorter file gives what it has.
bool ReadTagBytes(const std::string& fileName, uint64_t size, bool exact, Bytes& out) {
    out.assign(static_cast<size_t>(std::min(size, MaxTagBytes)), 0);
    FileHandle f(OpenForReading(fileName));
    if (!f.Valid() || !Seek(f.Get(), 0))
        return false;
    size_t done = 0;
    while (done < out.size()) {
        const DWORD part = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 20));
        DWORD got = 0;
        if (!ReadFile(f.Get(), out.data() + done, part, &got, nullptr) || got == 0)
            break;
        done += got;
    }
    out.resize(done);
    return !exact || done == size;
}

// --- Numbers ---

uint32_t BigEndian32(const uint8_t* b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

uint32_t Syncsafe32(const uint8_t* b) {
    return (uint32_t(b[0] & 0x7F) << 21) | (uint32_t(b[1] & 0x7F) << 14) | (uint32_t(b[2] & 0x7F) << 7) |
           uint32_t(b[3] & 0x7F);
}

bool IsSyncsafe(const uint8_t* b) {
    return ((b[0] | b[1] | b[2] | b[3]) & 0x80) == 0;
}

void PutBigEndian32(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PutSyncsafe32(Bytes& out, uint32_t v) {
    out.push_back(uint8_t((v >> 21) & 0x7F));
    out.push_back(uint8_t((v >> 14) & 0x7F));
    out.push_back(uint8_t((v >> 7) & 0x7F));
    out.push_back(uint8_t(v & 0x7F));
}

// --- The header ---

bool IsTagHeader(const uint8_t* header) {
    return std::memcmp(header, "ID3", 3) == 0;
}

// Size bytes are taken whole (not masked to 7 bits), as the tag's own readers do.
uint64_t TagSizeOf(const TTagInfo& info) {
    if (!IsTagHeader(info.Header))
        return 0;
    const uint8_t* h = info.Header;
    uint64_t t = uint64_t(h[6]) * (1u << 21) + uint64_t(h[7]) * (1u << 14) + uint64_t(h[8]) * (1u << 7) + h[9] + 10;
    if (h[5] & 0x10)
        t += 10;
    return t > static_cast<uint64_t>(std::max<int64_t>(info.FileSize, 0)) ? 0 : t;
}

// Short: the file holds fewer than 10 bytes (no tag, zero header); Failed: it cannot be opened or read.
enum class HeaderRead { Ok, Short, Failed };

HeaderRead ReadHeader(const std::string& fileName, TTagInfo& info) {
    std::memset(info.Header, 0, sizeof info.Header);
    info.FileSize = 0;
    FileHandle f(OpenForReading(fileName));
    if (!f.Valid())
        return HeaderRead::Failed;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(f.Get(), &size))
        return HeaderRead::Failed;
    info.FileSize = size.QuadPart;
    if (info.FileSize < 10)
        return HeaderRead::Short;
    if (!Seek(f.Get(), 0) || !ReadExactly(f.Get(), info.Header, 10)) {
        std::memset(info.Header, 0, sizeof info.Header);
        return HeaderRead::Failed;
    }
    return HeaderRead::Ok;
}

// --- Field text ---

std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<uint8_t>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<uint8_t>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

uint8_t ParseTrack(const std::string& slot) {
    std::string s = TrimBlanks(slot);
    s = TrimBlanks(s.substr(0, s.find('/')));
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        return 0;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return 0;
        v = v * 10 + (s[i] - '0');
        if (v > 0x80000000LL)
            return 0;
    }
    if (negative)
        v = -v;
    if (v > 0x7FFFFFFFLL)
        return 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFF);
}

// Undoes unsynchronisation: every 0xFF 0x00 pair loses its zero.
Bytes Resynchronise(const uint8_t* data, size_t n) {
    Bytes out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(data[i]);
        if (data[i] == 0xFF && i + 1 < n && data[i + 1] == 0x00)
            ++i;
    }
    return out;
}

// --- Text encodings: 0 single-byte (taken as the system code page), 1 UTF-16 with a byte-order mark,
// 2 UTF-16 big-endian, 3 UTF-8 ---

size_t TerminatorLength(uint8_t enc) {
    return enc == 1 || enc == 2 ? 2 : 1;
}

// Offset of the terminator of the string starting at `from`, or `n` when it runs to the end.
size_t TerminatorAt(uint8_t enc, const uint8_t* p, size_t n, size_t from) {
    if (TerminatorLength(enc) == 1) {
        for (size_t i = from; i < n; ++i)
            if (p[i] == 0)
                return i;
        return n;
    }
    for (size_t i = from; i + 1 < n; i += 2)
        if (p[i] == 0 && p[i + 1] == 0)
            return i;
    return n;
}

bool DecodeWide(uint8_t enc, const uint8_t* p, size_t n, std::wstring& out) {
    out.clear();
    if (enc == 1 || enc == 2) {
        bool big = enc == 2;
        size_t i = 0;
        if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
            big = p[0] == 0xFE;
            i = 2;
        }
        for (; i + 1 < n; i += 2)
            out.push_back(static_cast<wchar_t>(big ? (p[i] << 8) | p[i + 1] : p[i] | (p[i + 1] << 8)));
        return true;
    }
    if (enc == 3) {
        if (n == 0)
            return true;
        const int len = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p),
                                            static_cast<int>(n), nullptr, 0);
        if (len <= 0)
            return false;
        out.resize(static_cast<size_t>(len));
        return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p), static_cast<int>(n),
                                   &out[0], len) == len;
    }
    return false;
}

// The text in the system code page, or false when some character has no exact place in it.
bool WideToCodePage(const std::wstring& w, std::string& out) {
    out.clear();
    if (w.empty())
        return true;
    const UINT cp = GetACP();
    const bool utf8 = cp == CP_UTF8;
    BOOL lossy = FALSE;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int len = WideCharToMultiByte(cp, flags, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                                        utf8 ? nullptr : &lossy);
    if (len <= 0 || lossy)
        return false;
    out.resize(static_cast<size_t>(len));
    WideCharToMultiByte(cp, flags, w.data(), static_cast<int>(w.size()), &out[0], len, nullptr,
                        utf8 ? nullptr : &lossy);
    return !lossy;
}

std::wstring CodePageToWide(const std::string& s) {
    if (s.empty())
        return std::wstring();
    const int len = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(std::max(len, 0)), L'\0');
    if (len > 0)
        MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &w[0], len);
    return w;
}

// One string of a frame in the system code page; encoding 0 is taken as it is.
bool StringToCodePage(uint8_t enc, const uint8_t* p, size_t n, std::string& out) {
    if (enc == 0) {
        out.assign(reinterpret_cast<const char*>(p), n);
        return true;
    }
    std::wstring w;
    return DecodeWide(enc, p, n, w) && WideToCodePage(w, out);
}

void AppendUtf16(Bytes& out, const std::wstring& w) {
    out.push_back(0xFF);
    out.push_back(0xFE);
    for (wchar_t c : w) {
        out.push_back(uint8_t(c & 0xFF));
        out.push_back(uint8_t((c >> 8) & 0xFF));
    }
}

// A field's text as a version 2.3 string of encoding 0 (the code page's bytes) or 1.
void AppendFieldText(Bytes& out, uint8_t enc, const std::string& text) {
    if (enc == 0)
        out.insert(out.end(), text.begin(), text.end());
    else
        AppendUtf16(out, CodePageToWide(text));
}

void AppendTerminator(Bytes& out, uint8_t enc) {
    out.insert(out.end(), TerminatorLength(enc), 0);
}

// --- The frames of a tag ---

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

bool IsIdChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool LooksLikeFrameAt(const Bytes& body, size_t pos, uint8_t version) {
    const size_t idLen = version == 2 ? 3 : 4, headerLen = version == 2 ? 6 : 10;
    if (pos > body.size() || body.size() - pos < headerLen || body[pos] < 'A' || body[pos] > 'Z')
        return false;
    for (size_t i = 1; i < idLen; ++i)
        if (!IsIdChar(body[pos + i]))
            return false;
    return true;
}

// How well a frame size lands: on the end of the frames (3), on the next frame (2), in all-zero padding (1),
// anywhere else (0).
int Landing(const Bytes& body, size_t zeroTail, uint64_t next, uint8_t version) {
    if (next > body.size())
        return 0;
    if (next == body.size())
        return 3;
    if (LooksLikeFrameAt(body, static_cast<size_t>(next), version)) {
        // ...with a size, read either way, that stays inside the frames.
        const uint8_t* s = &body[static_cast<size_t>(next) + 4];
        const uint64_t room = body.size() - next - 10;
        if (BigEndian32(s) <= room || (IsSyncsafe(s) && Syncsafe32(s) <= room))
            return 2;
    }
    return next >= zeroTail ? 1 : 0;
}

// A frame's size. Some writers store 2.4 sizes as plain numbers and some 2.3 sizes as syncsafe ones; the other
// reading is taken only when the version's own one lands nowhere sensible and the other does.
uint32_t FrameSize(const Bytes& body, size_t zeroTail, size_t pos, uint8_t version) {
    const uint8_t* s = &body[pos + 4];
    const uint32_t plain = BigEndian32(s);
    if (!IsSyncsafe(s))
        return plain;
    const uint32_t safe = Syncsafe32(s);
    const uint32_t own = version == 4 ? safe : plain, other = version == 4 ? plain : safe;
    if (own == other)
        return own;
    const uint64_t data = pos + 10;
    if (Landing(body, zeroTail, data + own, version) == 0 && Landing(body, zeroTail, data + other, version) > 0)
        return other;
    return own;
}

// Decompresses a frame's data of the size it states; `budget` bounds what one tag may take in all.
bool Inflate(const uint8_t* p, size_t n, uint32_t size, uint64_t& budget, Bytes& out) {
    if (size > budget)
        return false;
    out.assign(size, 0);
    uLongf got = size;
    if (size > 0 && uncompress(out.data(), &got, p, static_cast<uLong>(n)) != Z_OK) {
        Bytes().swap(out);
        return false;
    }
    out.resize(got);
    budget -= got;
    return true;
}

// Splits a 2.3 or 2.4 frame's data into its extra header bytes and its body, and reads the body.
void OpenFrame(Frame& f, uint8_t version, bool tagUnsynchronised, uint64_t& inflateBudget) {
    if (version == 2) {
        f.Body = f.Stored;
        f.Content = f.Stored;
        f.Readable = true;
        return;
    }
    const uint8_t format = f.Flags[1];
    Bytes data;
    size_t p = 0;
    if (version == 3) {
        f.Compressed = format & 0x80;
        f.Encrypted = format & 0x40;
        f.Grouped = format & 0x20;
        f.HasLength = f.Compressed;
        data = f.Stored;
        const size_t need = (f.Compressed ? 4 : 0) + (f.Encrypted ? 1 : 0) + (f.Grouped ? 1 : 0);
        if (data.size() < need)
            return;
        if (f.Compressed) {
            f.Length = BigEndian32(&data[p]);
            p += 4;
        }
        if (f.Encrypted)
            f.Method = data[p++];
        if (f.Grouped)
            f.Group = data[p++];
    } else {
        f.Grouped = format & 0x40;
        f.Compressed = format & 0x08;
        f.Encrypted = format & 0x04;
        f.HasLength = format & 0x01;
        const bool unsynchronised = (format & 0x02) || tagUnsynchronised;
        data = unsynchronised ? Resynchronise(f.Stored.data(), f.Stored.size()) : f.Stored;
        const size_t need = (f.Grouped ? 1 : 0) + (f.Encrypted ? 1 : 0) + (f.HasLength ? 4 : 0);
        if (data.size() < need)
            return;
        if (f.Grouped)
            f.Group = data[p++];
        if (f.Encrypted)
            f.Method = data[p++];
        if (f.HasLength) {
            f.Length = Syncsafe32(&data[p]);
            p += 4;
        }
    }
    f.Body.assign(data.begin() + p, data.end());
    if (f.Encrypted)
        return;
    if (f.Compressed) {
        f.Readable = f.HasLength && Inflate(f.Body.data(), f.Body.size(), f.Length, inflateBudget, f.Content);
        return;
    }
    f.Content = f.Body;
    f.Readable = true;
}

// Walks the frames of a tag held in memory (its first bytes up to the tag size T, or fewer when the file ended).
ParsedTag ParseTag(const Bytes& tag, uint64_t tagSize) {
    ParsedTag t;
    if (tag.size() < 10)
        return t;
    t.Version = tag[3];
    t.Flags = tag[5];
    const uint8_t version = t.Version;
    if (version < 2 || version > 4)
        return t;
    if (version == 2 && (t.Flags & 0x40))
        return t;  // a compressed 2.2 tag: no scheme was ever defined for it
    const uint64_t framesEnd = (t.Flags & 0x10) && tagSize >= 20 ? tagSize - 10 : tagSize;
    const size_t end = static_cast<size_t>(std::min<uint64_t>(framesEnd, tag.size()));
    if (end < 10)
        return t;
    Bytes body(tag.begin() + 10, tag.begin() + end);
    const bool tagUnsynchronised = t.Flags & 0x80;
    if (tagUnsynchronised && version != 4)
        body = Resynchronise(body.data(), body.size());  // the frame sizes count the restored bytes
    size_t zeroTail = body.size();
    while (zeroTail > 0 && body[zeroTail - 1] == 0)
        --zeroTail;

    size_t pos = 0;
    // Some writers set the extended-header flag without writing one: frames then follow the header directly.
    if (version != 2 && (t.Flags & 0x40) && !LooksLikeFrameAt(body, 0, version)) {
        if (body.size() < 4)
            return t;
        const uint64_t skip = version == 3 ? 4 + uint64_t(BigEndian32(&body[0])) : uint64_t(Syncsafe32(&body[0]));
        if (skip < 4 + (version == 3 ? 6u : 2u) || skip > body.size())
            return t;
        pos = static_cast<size_t>(skip);
    }

    const size_t headerLen = version == 2 ? 6 : 10;
    uint64_t inflateBudget = MaxInflated;
    while (pos < body.size()) {
        if (body[pos] == 0) {
            t.Complete = pos >= zeroTail;  // padding, and nothing but zeros after it
            return t;
        }
        if (body.size() - pos < headerLen || body[pos] < 'A' || body[pos] > 'Z')
            return t;
        Frame f;
        uint32_t size;
        if (version == 2) {
            f.Id.assign(reinterpret_cast<const char*>(&body[pos]), 3);
            size = (uint32_t(body[pos + 3]) << 16) | (uint32_t(body[pos + 4]) << 8) | uint32_t(body[pos + 5]);
        } else {
            f.Id.assign(reinterpret_cast<const char*>(&body[pos]), 4);
            size = FrameSize(body, zeroTail, pos, version);
            f.Flags[0] = body[pos + 8];
            f.Flags[1] = body[pos + 9];
        }
        const size_t data = pos + headerLen;
        if (size > body.size() - data)
            return t;
        f.Stored.assign(body.begin() + data, body.begin() + data + size);
        OpenFrame(f, version, tagUnsynchronised, inflateBudget);
        t.Frames.push_back(std::move(f));
        pos = data + size;
    }
    t.Complete = true;
    return t;
}

// --- Reading the fields ---

int SlotOf(uint8_t version, const std::string& id) {
    for (int i = 0; i < 16; ++i)
        if (id == (version == 2 ? FrameTable[i].V22 : FrameTable[i].V23))
            return i;
    return -1;
}

// Comments that taggers keep for themselves (loudness, gapless playback, disc ids), not the user's words.
bool IsMachineDescription(const std::string& description) {
    std::string d = description;
    for (char& c : d)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return d.compare(0, 4, "ITUN") == 0 || d.find("CDDB") != std::string::npos || d.compare(0, 10, "MUSICMATCH") == 0 ||
           d.compare(0, 8, "SONGS-DB") == 0;
}

// A frame's description and text, split at the description's terminator (COMM after its language, WXXX
// before its address, which is always single-byte).
struct DescribedText {
    uint8_t Enc = 0;
    size_t DescStart = 0, DescEnd = 0, TextStart = 0;  // offsets in the frame's content
};

bool SplitDescribed(const Bytes& c, size_t descStart, DescribedText& d) {
    if (c.size() < descStart)
        return false;
    d.Enc = c.empty() ? 0 : c[0];
    if (d.Enc > 3)
        return false;
    d.DescStart = descStart;
    d.DescEnd = TerminatorAt(d.Enc, c.data(), c.size(), descStart);
    d.TextStart = std::min(c.size(), d.DescEnd + TerminatorLength(d.Enc));
    return true;
}

// Whether a COMM or WXXX frame has no description (a lone byte-order mark counts as none).
bool WithoutDescription(const Frame& f, size_t descStart) {
    DescribedText d;
    std::wstring w;
    return f.Readable && SplitDescribed(f.Content, descStart, d) &&
           (d.DescEnd == d.DescStart ||
            (d.Enc != 0 && DecodeWide(d.Enc, f.Content.data() + d.DescStart, d.DescEnd - d.DescStart, w) && w.empty()));
}

// What a tag reads as: the field values and the frame each came from.
struct TagReading {
    std::string Value[FieldCount];  // slot order; Track is separate
    uint8_t Track = 0;
    int Source[FieldCount];
    TagReading() { std::fill(std::begin(Source), std::end(Source), -1); }
};

// The text a slot takes from a frame, cut as a 250-byte buffer would cut it; false when the frame cannot be
// read into the system code page. `description` receives a COMM's description.
bool SlotText(int slot, const Frame& f, std::string& text, std::string& description) {
    const Bytes& c = f.Content;
    text.clear();
    description.clear();
    if (c.empty())
        return true;
    const uint8_t enc = c[0];
    if (enc > 3)
        return false;
    if (slot == SlotComment || slot == SlotLink) {
        DescribedText d;
        if (!SplitDescribed(c, slot == SlotComment ? 4 : 1, d))
            return false;
        if (!StringToCodePage(enc, c.data() + d.DescStart, d.DescEnd - d.DescStart, description))
            return false;
        const uint8_t textEnc = slot == SlotLink ? 0 : enc;
        const size_t textEnd = TerminatorAt(textEnc, c.data(), c.size(), d.TextStart);
        if (!StringToCodePage(textEnc, c.data() + d.TextStart, textEnd - d.TextStart, text))
            return false;
        const size_t used = (slot == SlotComment ? 4 : 1) + description.size() + 1;
        text.resize(std::min(text.size(), used < TextBufferSize ? TextBufferSize - used : 0));
        return true;
    }
    const size_t end = TerminatorAt(enc, c.data(), c.size(), 1);
    if (!StringToCodePage(enc, c.data() + 1, end - 1, text))
        return false;
    text.resize(std::min(text.size(), TextBufferSize - 1));
    return true;
}

TagReading ReadFrames(const ParsedTag& tag) {
    TagReading r;
    std::string texts[16];
    int source[16];
    std::fill(std::begin(source), std::end(source), -1);
    int commentWithout = -1, commentWith = -1;  // the last user comment without and with a description
    std::string textWithout, textWith;
    for (size_t i = 0; i < tag.Frames.size(); ++i) {
        const Frame& f = tag.Frames[i];
        const int slot = SlotOf(tag.Version, f.Id);
        std::string text, description;
        if (slot < 0 || !f.Readable || !SlotText(slot, f, text, description))
            continue;
        if (slot == SlotComment) {
            if (IsMachineDescription(description))
                continue;
            (description.empty() ? commentWithout : commentWith) = static_cast<int>(i);
            (description.empty() ? textWithout : textWith) = text;
            continue;
        }
        texts[slot] = text;  // a later frame of the same id replaces an earlier one
        source[slot] = static_cast<int>(i);
    }
    texts[SlotComment] = commentWithout >= 0 ? textWithout : textWith;
    source[SlotComment] = commentWithout >= 0 ? commentWithout : commentWith;

    std::string t[16];
    for (int i = 0; i < 16; ++i)
        t[i] = TrimBlanks(texts[i]);
    auto take = [&](int field, int slot, int fallback) {
        const bool own = !t[slot].empty() || fallback < 0 || t[fallback].empty();
        r.Value[field] = own ? t[slot] : t[fallback];
        r.Source[field] = own ? source[slot] : source[fallback];
    };
    take(0, 0, 14);
    take(1, 1, 13);
    take(2, 2, 15);
    r.Track = ParseTrack(t[SlotTrack]);
    r.Source[SlotTrack] = source[SlotTrack];
    take(SlotYear, SlotYear, -1);
    if (t[SlotYear].empty() && !t[12].empty()) {
        r.Value[SlotYear] = TrimBlanks(t[12].substr(0, 4));
        r.Source[SlotYear] = source[12];
    }
    std::string genre = texts[SlotGenre];
    const size_t paren = genre.rfind(')');
    if (paren != std::string::npos)
        genre.erase(0, paren + 1);
    r.Value[SlotGenre] = TrimBlanks(genre);
    r.Source[SlotGenre] = source[SlotGenre];
    for (int slot : {SlotComment, 7, SlotEncoder, 9, 10, SlotLink}) {
        r.Value[slot] = t[slot];
        r.Source[slot] = source[slot];
    }
    return r;
}

// --- Carrying frames into a version 2.3 tag ---

struct OutFrame {
    int Origin;      // index of the old frame it comes from; -1 for a new one
    std::string Id;  // version 2.3 id
    Bytes Whole;     // header and data
};

void AppendFrame23(Bytes& out,
                   const std::string& id,
                   uint8_t status,
                   uint8_t format,
                   const Bytes& extras,
                   const uint8_t* payload,
                   size_t payloadSize) {
    out.insert(out.end(), id.begin(), id.end());
    PutBigEndian32(out, static_cast<uint32_t>(extras.size() + payloadSize));
    out.push_back(status);
    out.push_back(format);
    out.insert(out.end(), extras.begin(), extras.end());
    out.insert(out.end(), payload, payload + payloadSize);
}

OutFrame MakeFrame(int origin, const std::string& id, const Bytes& data, uint8_t status = 0) {
    OutFrame o{origin, id, {}};
    AppendFrame23(o.Whole, id, status, 0, {}, data.data(), data.size());
    return o;
}

// Version 2.2 ids and their 2.3 names; frames of other ids (encrypted meta, links) have no 2.3 form.
constexpr const char* Renames22[][2] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"POP", "POPM"}, {"REV", "RVRB"},
    {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"},
    {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
    {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
    {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"},
    {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"},
    {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
    {"PIC", "APIC"},
};

std::string Rename22(const std::string& id) {
    for (const auto& r : Renames22)
        if (id == r[0])
            return r[1];
    return std::string();
}

// A 2.2 picture names its image format in three letters where 2.3 has a MIME type.
Bytes PictureFrom22(const Bytes& c) {
    if (c.size() < 5)
        return c;
    std::string format(reinterpret_cast<const char*>(&c[1]), 3);
    for (char& ch : format)
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    const std::string mime = format == "jpg" ? "image/jpeg" : "image/" + format;
    Bytes out = {c[0]};
    out.insert(out.end(), mime.begin(), mime.end());
    out.push_back(0);
    out.insert(out.end(), c.begin() + 4, c.end());
    return out;
}

// Frames 2.4 added that 2.3 has no place for (date and time frames are converted, not dropped).
constexpr const char* Only24[] = {"TDEN", "TDRL", "TDTG", "TMCL", "TMOO", "TPRO", "TSOA", "TSOP",
                                  "TSOT", "TSST", "ASPI", "EQU2", "RVA2", "SEEK", "SIGN"};

bool IsOnly24(const std::string& id) {
    for (const char* o : Only24)
        if (id == o)
            return true;
    return false;
}

// Copies `count` strings of encoding `enc` from c[p...] into out as UTF-16 with byte-order marks (count 0: up to
// the end); a string that ran to the end without a terminator gets none.
bool ReencodeStrings(uint8_t enc, const Bytes& c, size_t& p, size_t count, Bytes& out) {
    for (size_t n = 0; (count == 0 && p < c.size()) || n < count; ++n) {
        const size_t end = TerminatorAt(enc, c.data(), c.size(), std::min(p, c.size()));
        std::wstring w;
        if (!DecodeWide(enc, c.data() + std::min(p, c.size()), end - std::min(p, c.size()), w))
            return false;
        AppendUtf16(out, w);
        if (end < c.size()) {
            AppendTerminator(out, 1);
            p = end + TerminatorLength(enc);
        } else {
            p = c.size();
        }
    }
    return true;
}

// The content of a 2.4 frame whose text is UTF-8 or UTF-16BE, re-encoded as 2.3's UTF-16 with byte-order
// marks. Unchanged when it needs nothing; false when its layout is not known, so it cannot be converted.
bool ReencodeContent24(const std::string& id, const Bytes& c, Bytes& out) {
    out = c;
    const bool hasEncoding = id[0] == 'T' || id == "WXXX" || id == "COMM" || id == "USLT" || id == "APIC" ||
                             id == "GEOB" || id == "USER" || id == "SYLT" || id == "OWNE" || id == "COMR";
    if (!hasEncoding || c.empty() || (c[0] != 2 && c[0] != 3))
        return true;
    const uint8_t enc = c[0];
    out.assign(1, 1);
    size_t p = 1;
    auto raw = [&](size_t n) {
        const size_t e = std::min(c.size(), p + n);
        out.insert(out.end(), c.begin() + p, c.begin() + e);
        p = e;
    };
    auto latin = [&] {  // a single-byte string and its terminator
        const size_t e = TerminatorAt(0, c.data(), c.size(), p);
        raw(e - p + (e < c.size() ? 1 : 0));
    };
    if (id[0] == 'T')
        return ReencodeStrings(enc, c, p, 0, out);
    if (id == "WXXX") {
        if (!ReencodeStrings(enc, c, p, 1, out))
            return false;
        raw(c.size());
        return true;
    }
    if (id == "COMM" || id == "USLT") {
        raw(3);
        return ReencodeStrings(enc, c, p, 1, out) && ReencodeStrings(enc, c, p, 0, out);
    }
    if (id == "USER") {
        raw(3);
        return ReencodeStrings(enc, c, p, 0, out);
    }
    if (id == "APIC") {
        latin();
        raw(1);
        if (!ReencodeStrings(enc, c, p, 1, out))
            return false;
        raw(c.size());
        return true;
    }
    if (id == "GEOB") {
        latin();
        if (!ReencodeStrings(enc, c, p, 2, out))
            return false;
        raw(c.size());
        return true;
    }
    return false;
}

// A 2.4 time stamp (yyyy-MM-ddTHH:mm:ss, any tail may be missing) as the 2.3 year, date and time frames.
void ConvertTimestamp(int origin, const Frame& f, std::vector<OutFrame>& out, const char* yearId, bool withDate) {
    std::string text, unused;
    if (!SlotText(0, f, text, unused))
        return;
    text = TrimBlanks(text);
    auto digits = [&](size_t at, size_t n) {
        if (text.size() < at + n)
            return false;
        for (size_t i = at; i < at + n; ++i)
            if (text[i] < '0' || text[i] > '9')
                return false;
        return true;
    };
    if (!digits(0, 4))
        return;
    auto frame = [&](const char* id, const std::string& value) {
        Bytes data(1, 0);
        data.insert(data.end(), value.begin(), value.end());
        out.push_back(MakeFrame(origin, id, data));
    };
    frame(yearId, text.substr(0, 4));
    if (!withDate)
        return;
    if (digits(5, 2) && digits(8, 2) && text[4] == '-' && text[7] == '-') {
        frame("TDAT", text.substr(8, 2) + text.substr(5, 2));
        if (digits(11, 2) && digits(14, 2) && text[10] == 'T' && text[13] == ':')
            frame("TIME", text.substr(11, 2) + text.substr(14, 2));
    }
}

// A 2.4 frame in the 2.3 layout: plain size, flag bits moved, its own unsynchronisation undone, the extra bytes
// reordered, the data length indicator turned into 2.3's decompressed size (or dropped), text re-encoded.
void Convert24(int origin, const Frame& f, bool hasYear, bool hasOriginalYear, std::vector<OutFrame>& out) {
    const uint8_t status = f.Flags[0];
    if (status & 0x40)
        return;  // the frame asks to be dropped whenever its tag changes
    if (f.Id == "TDRC" || f.Id == "TDOR") {
        const bool year = f.Id == "TDRC";
        if (f.Readable && !(year ? hasYear : hasOriginalYear))
            ConvertTimestamp(origin, f, out, year ? "TYER" : "TORY", year);
        return;
    }
    const std::string id = f.Id == "TIPL" ? "IPLS" : f.Id;
    if (IsOnly24(f.Id))
        return;
    const uint8_t status23 = uint8_t(((status & 0x20) ? 0x40 : 0) | ((status & 0x10) ? 0x20 : 0));
    Bytes content;
    if (f.Readable) {
        if (!ReencodeContent24(id, f.Content, content))
            return;  // a 2.4-only encoding in a layout that cannot be converted
        if (content != f.Content) {
            // Re-encoded text is written out plain; a group it belonged to is kept.
            Bytes extras;
            if (f.Grouped)
                extras.push_back(f.Group);
            OutFrame o{origin, id, {}};
            AppendFrame23(o.Whole, id, status23, f.Grouped ? 0x20 : 0, extras, content.data(), content.size());
            out.push_back(std::move(o));
            return;
        }
    }
    if (f.Compressed && !f.HasLength)
        return;
    Bytes extras;
    if (f.Compressed)
        PutBigEndian32(extras, f.Length);
    if (f.Encrypted)
        extras.push_back(f.Method);
    if (f.Grouped)
        extras.push_back(f.Group);
    const uint8_t format23 = uint8_t((f.Compressed ? 0x80 : 0) | (f.Encrypted ? 0x40 : 0) | (f.Grouped ? 0x20 : 0));
    OutFrame o{origin, id, {}};
    AppendFrame23(o.Whole, id, status23, format23, extras, f.Body.data(), f.Body.size());
    out.push_back(std::move(o));
}

// Every frame of the old tag as it goes into the new one. `altered`: some frame is replaced, so 2.3 frames that
// ask to be dropped on any change are dropped.
std::vector<OutFrame> CarryFrames(const ParsedTag& tag, bool altered) {
    std::vector<OutFrame> out;
    bool hasYear = false, hasOriginalYear = false;
    for (const Frame& f : tag.Frames) {
        hasYear = hasYear || f.Id == "TYER";
        hasOriginalYear = hasOriginalYear || f.Id == "TORY";
    }
    for (size_t i = 0; i < tag.Frames.size(); ++i) {
        const Frame& f = tag.Frames[i];
        const int origin = static_cast<int>(i);
        if (tag.Version == 2) {
            const std::string id = Rename22(f.Id);
            if (!id.empty())
                out.push_back(MakeFrame(origin, id, id == "APIC" ? PictureFrom22(f.Stored) : f.Stored));
        } else if (tag.Version == 3) {
            if (altered && (f.Flags[0] & 0x80))
                continue;
            OutFrame o{origin, f.Id, {}};
            AppendFrame23(o.Whole, f.Id, f.Flags[0], f.Flags[1], {}, f.Stored.data(), f.Stored.size());
            out.push_back(std::move(o));
        } else {
            Convert24(origin, f, hasYear, hasOriginalYear, out);
        }
    }
    return out;
}

// The 2.3 encoding a field's new frame takes from the frame it replaces: single-byte stays, every other one
// becomes UTF-16 with a byte-order mark.
uint8_t EncodingOf(const ParsedTag& tag, int origin) {
    if (origin < 0)
        return 0;
    const Frame& f = tag.Frames[static_cast<size_t>(origin)];
    return f.Readable && !f.Content.empty() && f.Content[0] != 0 ? 1 : 0;
}

// A description from an old COMM or WXXX frame in the new frame's encoding, with its terminator.
void AppendDescription(Bytes& out, const Frame& f, size_t descStart, uint8_t enc) {
    DescribedText d;
    if (!f.Readable || !SplitDescribed(f.Content, descStart, d)) {
        AppendTerminator(out, enc);
        return;
    }
    const uint8_t* p = f.Content.data() + d.DescStart;
    const size_t n = d.DescEnd - d.DescStart;
    if (d.Enc == enc && enc <= 1) {
        out.insert(out.end(), p, p + n);
    } else {
        std::wstring w;
        DecodeWide(d.Enc, p, n, w);
        if (n > 0)
            AppendUtf16(out, w);
    }
    AppendTerminator(out, enc);
}

// Slot whose frames a field falls back to when its own reads empty, or -1.
int FallbackSlot(int slot) {
    switch (slot) {
        case 0:
            return 14;
        case 1:
            return 13;
        case 2:
            return 15;
        case SlotYear:
            return 12;
        default:
            return -1;
    }
}

// Replaces, removes or adds the frames of one changed field.
void EditField(int slot,
               const std::string& value,
               uint8_t track,
               const ParsedTag& tag,
               const TagReading& r,
               std::vector<OutFrame>& out) {
    const std::string own = FrameTable[slot].V23;
    const int source = r.Source[slot];
    const bool described = slot == SlotComment || slot == SlotLink;
    const size_t descStart = slot == SlotComment ? 4 : 1;
    auto slotOf = [&](int origin) { return origin < 0 ? -1 : SlotOf(tag.Version, tag.Frames[size_t(origin)].Id); };

    // The frame the new one takes the place of: the one the field was read from when it is of the field's own
    // kind, else the last of the field's id (for a comment or link: the last one without a description).
    int anchor = -1;
    for (const OutFrame& o : out) {
        if (o.Id != own || o.Origin < 0)
            continue;
        if (described) {
            if (source < 0 && WithoutDescription(tag.Frames[size_t(o.Origin)], descStart))
                anchor = o.Origin;
        } else if (anchor != source) {
            anchor = o.Origin;
        }
        if (o.Origin == source)
            anchor = source;
    }

    const bool cleared = slot == SlotTrack ? track == 0 : value.empty();
    const uint8_t enc = EncodingOf(tag, anchor);
    const Frame* a = anchor >= 0 ? &tag.Frames[size_t(anchor)] : nullptr;
    Bytes data(1, enc);
    if (slot == SlotTrack) {
        AppendFieldText(data, enc, std::to_string(track));
    } else if (slot == SlotComment) {
        const bool keep = a && a->Readable && a->Content.size() >= 4;
        for (size_t i = 1; i < 4; ++i)  // its language
            data.push_back(keep ? a->Content[i] : uint8_t("eng"[i - 1]));
        if (a)
            AppendDescription(data, *a, descStart, enc);
        else
            AppendTerminator(data, enc);
        AppendFieldText(data, enc, value);
    } else if (slot == SlotLink) {
        if (a)
            AppendDescription(data, *a, descStart, enc);
        else
            AppendTerminator(data, enc);
        data.insert(data.end(), value.begin(), value.end());
    } else {
        AppendFieldText(data, enc, value);
    }

    // Out go the anchor with all made from it and, for a text field, every other frame of its id (one text
    // frame per id); a cleared field also loses its fallback frames, or the next read would show them.
    const int fallback = FallbackSlot(slot);
    size_t at = out.size();
    std::vector<OutFrame> kept;
    for (OutFrame& o : out) {
        const bool drop = (anchor >= 0 && o.Origin == anchor) || (!described && o.Id == own) ||
                          (cleared && fallback >= 0 && slotOf(o.Origin) == fallback);
        if (drop)
            at = std::min(at, kept.size());
        else
            kept.push_back(std::move(o));
    }
    if (!cleared)
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(std::min(at, kept.size())), MakeFrame(-1, own, data));
    out.swap(kept);
}

// --- Writing ---

bool WriteInPlace(const std::string& fileName, const Bytes& tag) {
    if (!SetFileAttributesA(fileName.c_str(), FILE_ATTRIBUTE_NORMAL))
        return false;
    FileHandle f(CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.Valid() || !Seek(f.Get(), 0) || !WriteAll(f.Get(), tag.data(), tag.size()))
        return false;
    return f.Close();
}

std::string FolderOf(const std::string& fileName) {
    const size_t sep = fileName.find_last_of("\\/:");
    return sep == std::string::npos ? std::string(".") : fileName.substr(0, sep + 1);
}

bool CopyRange(HANDLE from, uint64_t pos, uint64_t count, HANDLE to) {
    if (!Seek(from, pos))
        return false;
    Bytes buf(CopyChunk);
    while (count > 0) {
        const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(count, CopyChunk));
        if (!ReadExactly(from, buf.data(), part) || !WriteAll(to, buf.data(), part))
            return false;
        count -= part;
    }
    return true;
}

// The new file is built under a unique name in the same folder and takes the original's place in one step
// only once it is complete; until then the original is untouched.
bool Rebuild(const std::string& fileName, const Bytes& tag, uint64_t skip) {
    if (!SetFileAttributesA(fileName.c_str(), FILE_ATTRIBUTE_NORMAL))
        return false;
    FileHandle src(CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size;
    if (!src.Valid() || !GetFileSizeEx(src.Get(), &size) || static_cast<uint64_t>(size.QuadPart) < skip)
        return false;

    char temp[MAX_PATH];
    if (!GetTempFileNameA(FolderOf(fileName).c_str(), "KTR", 0, temp))
        return false;
    bool ok;
    {
        FileHandle dst(CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ok = dst.Valid() && WriteAll(dst.Get(), tag.data(), tag.size()) &&
             CopyRange(src.Get(), skip, static_cast<uint64_t>(size.QuadPart) - skip, dst.Get()) &&
             FlushFileBuffers(dst.Get());
        ok = dst.Close() && ok;
    }
    src.Close();
    ok = ok && MoveFileExA(temp, fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok)
        DeleteFileA(temp);
    return ok;
}

}  // namespace

TID3v2::TID3v2() {
    ResetFields();
}

TID3v2::~TID3v2() = default;

void TID3v2::ResetFields() {
    FTagFound = false;
    FVersion = 0;
    FTagSize = 0;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FTrack = 0;
    FYear.clear();
    FGenre.clear();
    FComment.clear();
    FComposer.clear();
    FEncoder.clear();
    FCopyright.clear();
    FLanguage.clear();
    FLink.clear();
}

void TID3v2::SetTitle(const std::string& Value) {
    FTitle = TrimBlanks(Value);
}
void TID3v2::SetArtist(const std::string& Value) {
    FArtist = TrimBlanks(Value);
}
void TID3v2::SetAlbum(const std::string& Value) {
    FAlbum = TrimBlanks(Value);
}
void TID3v2::SetYear(const std::string& Value) {
    FYear = TrimBlanks(Value);
}
void TID3v2::SetGenre(const std::string& Value) {
    FGenre = TrimBlanks(Value);
}
void TID3v2::SetComment(const std::string& Value) {
    FComment = TrimBlanks(Value);
}
void TID3v2::SetComposer(const std::string& Value) {
    FComposer = TrimBlanks(Value);
}
void TID3v2::SetCopyright(const std::string& Value) {
    FCopyright = TrimBlanks(Value);
}
void TID3v2::SetLanguage(const std::string& Value) {
    FLanguage = TrimBlanks(Value);
}
void TID3v2::SetLink(const std::string& Value) {
    FLink = TrimBlanks(Value);
}

bool TID3v2::ReadTag(const std::string& FileName) {
    try {
        return ReadFields(FileName);
    } catch (const std::exception&) {
        return false;
    }
}

bool TID3v2::WriteTag(const std::string& FileName) {
    FLastError.clear();
    try {
        return WriteFields(FileName);
    } catch (const std::exception&) {
        return false;  // an old tag too large to hold in memory
    }
}

bool TID3v2::ReadFields(const std::string& FileName) {
    ResetFields();
    TTagInfo TagInfo{};
    if (ReadHeader(FileName, TagInfo) != HeaderRead::Ok)
        return false;
    if (!IsTagHeader(TagInfo.Header))
        return true;
    FTagFound = true;
    FVersion = TagInfo.Header[3];
    const uint64_t tagSize = TagSizeOf(TagInfo);
    FTagSize = static_cast<int32_t>(tagSize);
    if (FVersion < 2 || FVersion > 4 || tagSize == 0)
        return true;

    // A read error ends the walk quietly: the frames before it still count.
    Bytes bytes;
    ReadTagBytes(FileName, tagSize, false, bytes);
    const TagReading r = ReadFrames(ParseTag(bytes, tagSize));
    FTitle = r.Value[0];
    FArtist = r.Value[1];
    FAlbum = r.Value[2];
    FTrack = r.Track;
    FYear = r.Value[SlotYear];
    FGenre = r.Value[SlotGenre];
    FComment = r.Value[SlotComment];
    FComposer = r.Value[7];
    FEncoder = r.Value[SlotEncoder];
    FCopyright = r.Value[9];
    FLanguage = r.Value[10];
    FLink = r.Value[SlotLink];
    return true;
}

bool TID3v2::WriteFields(const std::string& FileName) {
    TTagInfo TagInfo{};
    // A file shorter than a header simply has no tag; one that cannot be opened or read cannot be written.
    if (ReadHeader(FileName, TagInfo) == HeaderRead::Failed)
        return false;

    const bool hasTag = IsTagHeader(TagInfo.Header);
    // Size bytes with their top bit set put the tag's end in the wrong place; writing there could hit audio.
    if (hasTag && !IsSyncsafe(TagInfo.Header + 6)) {
        FLastError = DamagedSizeMessage;
        return false;
    }
    const uint64_t tagSize = TagSizeOf(TagInfo);
    ParsedTag old;
    if (hasTag && tagSize > 0) {
        if (TagInfo.Header[3] < 2 || TagInfo.Header[3] > 4) {
            FLastError = UnknownVersionMessage;
            return false;
        }
        Bytes bytes;
        if (!ReadTagBytes(FileName, tagSize, true, bytes))
            return false;
        old = ParseTag(bytes, tagSize);
        if (!old.Complete) {
            FLastError = UnreadableTagMessage;
            return false;
        }
    }

    // The fields as this object holds them, in slot order, against what the file's tag reads as.
    const std::string fields[FieldCount] = {FTitle,   FArtist,   FAlbum,   std::string(), FYear,     FGenre,
                                            FComment, FComposer, FEncoder, FCopyright,    FLanguage, FLink};
    const TagReading r = ReadFrames(old);
    bool changed[FieldCount];
    bool altered = false;
    for (int i = 0; i < FieldCount; ++i) {
        changed[i] = i == SlotTrack ? FTrack != r.Track : fields[i] != r.Value[i];
        // The encoder is never the user's to clear: an empty one leaves the tag's alone.
        if (i == SlotEncoder && fields[i].empty())
            changed[i] = false;
        altered = altered || changed[i];
    }
    std::vector<OutFrame> frames = CarryFrames(old, altered);
    for (int i = 0; i < FieldCount; ++i)
        if (changed[i])
            EditField(i, fields[i], FTrack, old, r, frames);

    for (int i = 0; i < 16; ++i)
        TagInfo.Texts[i].clear();
    uint64_t a = 10;
    for (const OutFrame& f : frames)
        a += f.Whole.size();
    TagInfo.Rewrite = !hasTag || tagSize < a || tagSize > RewriteLimit;
    const uint64_t padding = TagInfo.Rewrite ? (a < RewriteLimit ? RewriteLimit - a : 0) : tagSize - a;
    if (a - 10 + padding > MaxSyncsafe)
        return false;
    TagInfo.PaddingSize = static_cast<int32_t>(padding);

    Bytes tag;
    tag.reserve(static_cast<size_t>(a + padding));
    const uint8_t head[6] = {'I', 'D', '3', 3, 0, 0};
    tag.insert(tag.end(), head, head + 6);
    PutSyncsafe32(tag, static_cast<uint32_t>(a - 10 + padding));
    for (const OutFrame& f : frames)
        tag.insert(tag.end(), f.Whole.begin(), f.Whole.end());
    tag.resize(tag.size() + static_cast<size_t>(padding), 0);

    if (!TagInfo.Rewrite)
        return WriteInPlace(FileName, tag);
    return Rebuild(FileName, tag, hasTag ? tagSize : 0);
}
