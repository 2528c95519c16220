// Reading an ID3v2 tag: the file, its numbers and header, the text encodings of its frames, the walk over
// its frames, and the field values they read as.
#include "controls/ID3v2Internal.h"

#include "services/FileHandle.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace id3v2 {

namespace {

constexpr size_t TextBufferSize = 250;
constexpr uint64_t MaxTagBytes = MaxSyncsafe + 20;  // header, largest syncsafe size, footer
constexpr uint64_t MaxInflated = 64u << 20;         // for all compressed frames of one tag together

// --- Files ---

HANDLE OpenForReading(const std::string& name) {
    return CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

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

namespace {

uint32_t BigEndian32(const uint8_t* b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

uint32_t Syncsafe32(const uint8_t* b) {
    return (uint32_t(b[0] & 0x7F) << 21) | (uint32_t(b[1] & 0x7F) << 14) | (uint32_t(b[2] & 0x7F) << 7) |
           uint32_t(b[3] & 0x7F);
}

}  // namespace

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

namespace {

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

}  // namespace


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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

// Comments that taggers keep for themselves (loudness, gapless playback, disc ids), not the user's words.
bool IsMachineDescription(const std::string& description) {
    std::string d = description;
    for (char& c : d)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return d.compare(0, 4, "ITUN") == 0 || d.find("CDDB") != std::string::npos || d.compare(0, 10, "MUSICMATCH") == 0 ||
           d.compare(0, 8, "SONGS-DB") == 0;
}

}  // namespace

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

}  // namespace id3v2
