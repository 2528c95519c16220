// Reads the ID3v2 tag (versions 2.2, 2.3, 2.4) into text fields and writes the fields back as an ID3v2.3 tag,
// in place when the old tag has room and otherwise by rebuilding the file beside itself. Frames the fields do
// not cover travel through a write unchanged, converted to the 2.3 frame layout where needed.
#include "controls/ID3v2.h"

#include "services/FileHandle.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace {

struct FrameIds {
    const char* V23;  // id in versions 2.3 and 2.4
    const char* V22;  // id in version 2.2
};

// Slot order is also the order of TTagInfo::Texts and the order frames are written in.
constexpr FrameIds FrameTable[16] = {
    {"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"}, {"TRCK", "TRK"}, {"TYER", "TYE"}, {"TCON", "TCO"},
    {"COMM", "COM"}, {"TCOM", "TCM"}, {"TENC", "TEN"}, {"TCOP", "TCR"}, {"TLAN", "TLA"}, {"WXXX", "WXX"},
    {"TDRC", "TOR"}, {"TOPE", "TOA"}, {"TIT1", "TT1"}, {"TOAL", "TOT"},
};
constexpr int WrittenSlots = 12;  // slots 12 to 15 are read as fallbacks only

constexpr uint32_t TextBufferSize = 250;
constexpr uint64_t RewriteLimit = 4096;
constexpr uint64_t MaxSyncsafe = 0x0FFFFFFF;
constexpr uint32_t CopyChunk = 64 * 1024;

static_assert(sizeof(TTagInfo::Header) == 10, "the tag header is 10 bytes");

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

uint32_t BigEndian32(const uint8_t* b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

uint32_t Syncsafe32(const uint8_t* b) {
    return (uint32_t(b[0] & 0x7F) << 21) | (uint32_t(b[1] & 0x7F) << 14) | (uint32_t(b[2] & 0x7F) << 7) |
           uint32_t(b[3] & 0x7F);
}

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PutSyncsafe32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t((v >> 21) & 0x7F));
    out.push_back(uint8_t((v >> 14) & 0x7F));
    out.push_back(uint8_t((v >> 7) & 0x7F));
    out.push_back(uint8_t(v & 0x7F));
}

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

std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<uint8_t>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<uint8_t>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// Text after the first zero byte (a frame's description and its terminator removed); unchanged without one.
std::string AfterDescription(std::string s, size_t prefix) {
    s.erase(0, std::min(prefix, s.size()));
    const size_t zero = s.find('\0');
    if (zero != std::string::npos)
        s.erase(0, zero + 1);
    return s;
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
std::vector<uint8_t> Resynchronise(const uint8_t* data, size_t n) {
    std::vector<uint8_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(data[i]);
        if (data[i] == 0xFF && i + 1 < n && data[i + 1] == 0x00)
            ++i;
    }
    return out;
}

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual bool ReadAt(uint64_t pos, void* buf, uint32_t n) = 0;
};

class FileSource : public ByteSource {
  public:
    explicit FileSource(HANDLE h) : h_(h) {}
    bool ReadAt(uint64_t pos, void* buf, uint32_t n) override { return Seek(h_, pos) && ReadExactly(h_, buf, n); }

  private:
    HANDLE h_;
};

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool ReadAt(uint64_t pos, void* buf, uint32_t n) override {
        if (pos > bytes_.size() || n > bytes_.size() - pos)
            return false;
        std::memcpy(buf, bytes_.data() + pos, n);
        return true;
    }

  private:
    const std::vector<uint8_t>& bytes_;
};

struct FrameRef {
    std::string Id;
    uint8_t Flags[2];
    uint64_t HeaderPos;
    uint64_t DataPos;
    uint32_t Size;
};

// End of the frame area: a footer is not part of it.
uint64_t FramesEnd(const uint8_t* header, uint64_t tagSize) {
    return (header[5] & 0x10) ? tagSize - 10 : tagSize;
}

// Where the first frame starts; an extended header is stepped over.
uint64_t FirstFramePos(ByteSource& src, const uint8_t* header, uint64_t end) {
    const uint8_t version = header[3];
    if ((version != 3 && version != 4) || !(header[5] & 0x40))
        return 10;
    uint8_t b[4];
    if (end < 14 || !src.ReadAt(10, b, 4))
        return end;
    const uint64_t pos = version == 3 ? 14 + uint64_t(BigEndian32(b)) : 10 + uint64_t(Syncsafe32(b));
    return std::min(pos, end);
}

// Visits the frames in [pos, end). Sizes come from the file, so a frame that would pass the end stops the walk,
// as does padding (an id not starting with a capital letter) or a failed read; visit returns false to stop.
template <class Visit>
void WalkFrames(ByteSource& src, uint8_t version, uint64_t pos, uint64_t end, Visit visit) {
    const uint32_t headerLen = version == 2 ? 6 : 10;
    while (pos < end && end - pos >= headerLen) {
        uint8_t h[10];
        if (!src.ReadAt(pos, h, headerLen))
            return;
        if (h[0] < 'A' || h[0] > 'Z')
            return;
        FrameRef f;
        f.HeaderPos = pos;
        if (version == 2) {
            f.Id.assign(reinterpret_cast<const char*>(h), 3);
            f.Size = (uint32_t(h[3]) << 16) | (uint32_t(h[4]) << 8) | uint32_t(h[5]);
            f.Flags[0] = f.Flags[1] = 0;
        } else {
            f.Id.assign(reinterpret_cast<const char*>(h), 4);
            f.Size = version == 4 ? Syncsafe32(h + 4) : BigEndian32(h + 4);
            f.Flags[0] = h[8];
            f.Flags[1] = h[9];
        }
        f.DataPos = pos + headerLen;
        if (f.Size > end - f.DataPos)
            return;
        if (!visit(f))
            return;
        pos = f.DataPos + f.Size;
    }
}

int SlotOf(uint8_t version, const std::string& id) {
    for (int i = 0; i < 16; ++i)
        if (id == (version == 2 ? FrameTable[i].V22 : FrameTable[i].V23))
            return i;
    return -1;
}

void AppendFrame23(std::vector<uint8_t>& out,
                   const std::string& id,
                   uint8_t status,
                   uint8_t format,
                   const std::vector<uint8_t>& extras,
                   const uint8_t* payload,
                   size_t payloadSize) {
    out.insert(out.end(), id.begin(), id.end());
    PutBigEndian32(out, static_cast<uint32_t>(extras.size() + payloadSize));
    out.push_back(status);
    out.push_back(format);
    out.insert(out.end(), extras.begin(), extras.end());
    out.insert(out.end(), payload, payload + payloadSize);
}

// A version 2.4 frame in the 2.3 layout: plain size, flag bits moved, the frame's own unsynchronisation undone,
// the data length indicator turned into 2.3's decompressed size (or dropped), the extra bytes reordered.
bool ConvertFrame24(const FrameRef& f, const uint8_t* raw, bool tagUnsynchronised, std::vector<uint8_t>& out) {
    const uint8_t status = f.Flags[0], format = f.Flags[1];
    const bool grouped = format & 0x40, compressed = format & 0x08, encrypted = format & 0x04;
    const bool unsynchronised = (format & 0x02) || tagUnsynchronised, hasLength = format & 0x01;
    if (compressed && !hasLength)
        return false;
    std::vector<uint8_t> data = unsynchronised ? Resynchronise(raw, f.Size) : std::vector<uint8_t>(raw, raw + f.Size);
    size_t p = 0;
    uint8_t group = 0, method = 0;
    uint32_t length = 0;
    const size_t need = (grouped ? 1 : 0) + (encrypted ? 1 : 0) + (hasLength ? 4 : 0);
    if (data.size() < need)
        return false;
    if (grouped)
        group = data[p++];
    if (encrypted)
        method = data[p++];
    if (hasLength) {
        length = Syncsafe32(&data[p]);
        p += 4;
    }
    std::vector<uint8_t> extras;
    if (compressed)
        PutBigEndian32(extras, length);
    if (encrypted)
        extras.push_back(method);
    if (grouped)
        extras.push_back(group);
    const uint8_t status23 = uint8_t(((status & 0x20) ? 0x40 : 0) | ((status & 0x10) ? 0x20 : 0));
    const uint8_t format23 = uint8_t((compressed ? 0x80 : 0) | (encrypted ? 0x40 : 0) | (grouped ? 0x20 : 0));
    AppendFrame23(out, f.Id, status23, format23, extras, data.data() + p, data.size() - p);
    return true;
}

// The frames of the old tag that the write must carry over, already in the 2.3 layout. False when the old tag
// cannot be read (the write must not go ahead then, or those frames would be lost).
bool CollectCarriedFrames(const std::string& fileName,
                          const TTagInfo& info,
                          uint64_t tagSize,
                          std::vector<uint8_t>& carried) {
    const uint8_t version = info.Header[3];
    if (!IsTagHeader(info.Header) || tagSize == 0 || version < 2 || version > 4)
        return true;

    std::vector<uint8_t> bytes(static_cast<size_t>(tagSize));
    {
        FileHandle f(OpenForReading(fileName));
        if (!f.Valid() || !Seek(f.Get(), 0))
            return false;
        for (size_t done = 0; done < bytes.size();) {
            const uint32_t part = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 20));
            if (!ReadExactly(f.Get(), bytes.data() + done, part))
                return false;
            done += part;
        }
    }
    uint64_t end = FramesEnd(info.Header, tagSize);
    const bool tagUnsynchronised = info.Header[5] & 0x80;
    if (tagUnsynchronised && version != 4) {
        // Versions 2.2 and 2.3 unsynchronise the whole tag; its frame sizes count the restored bytes.
        std::vector<uint8_t> restored(bytes.begin(), bytes.begin() + 10);
        const std::vector<uint8_t> body = Resynchronise(bytes.data() + 10, static_cast<size_t>(end - 10));
        restored.insert(restored.end(), body.begin(), body.end());
        bytes.swap(restored);
        end = bytes.size();
    }

    MemorySource src(bytes);
    std::vector<FrameRef> frames;
    int handled[WrittenSlots];
    std::fill(std::begin(handled), std::end(handled), -1);
    WalkFrames(src, version, FirstFramePos(src, info.Header, end), end, [&](const FrameRef& f) {
        const int slot = SlotOf(version, f.Id);
        // The frame a read takes into a field: the last one of its id in the single-byte encoding.
        if (slot >= 0 && slot < WrittenSlots && (f.Size == 0 || bytes[f.DataPos] == 0))
            handled[slot] = static_cast<int>(frames.size());
        frames.push_back(f);
        return true;
    });

    auto written = [&info](const std::string& id) {
        for (int i = 0; i < WrittenSlots; ++i)
            if (id == FrameTable[i].V23 && !info.Texts[i].empty())
                return true;
        return false;
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRef& f = frames[i];
        const int slot = SlotOf(version, f.Id);
        if (slot >= 0 && slot < WrittenSlots && handled[slot] == static_cast<int>(i))
            continue;
        // Version 2.2 frames can be renamed only through the frame table.
        if (version == 2 && slot < 0)
            continue;
        const std::string id = version == 2 ? FrameTable[slot].V23 : f.Id;
        // Only one text frame of an id may stand in a tag; the field's own frame wins.
        if (id[0] == 'T' && written(id))
            continue;
        const uint8_t* raw = bytes.data() + f.DataPos;
        if (version == 2) {
            AppendFrame23(carried, id, 0, 0, {}, raw, f.Size);
        } else if (version == 3) {
            if (f.Flags[0] & 0x80)
                continue;  // the frame asks to be dropped whenever its tag changes
            carried.insert(carried.end(), bytes.begin() + f.HeaderPos, bytes.begin() + f.DataPos + f.Size);
        } else {
            if (f.Flags[0] & 0x40)
                continue;  // same request, version 2.4 bit
            std::vector<uint8_t> frame;
            if (ConvertFrame24(f, raw, tagUnsynchronised, frame))
                carried.insert(carried.end(), frame.begin(), frame.end());
        }
    }
    return true;
}

bool WriteInPlace(const std::string& fileName, const std::vector<uint8_t>& tag) {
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
    std::vector<uint8_t> buf(CopyChunk);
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
bool Rebuild(const std::string& fileName, const std::vector<uint8_t>& tag, uint64_t skip) {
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

    {
        FileHandle f(OpenForReading(FileName));
        if (f.Valid()) {
            FileSource src(f.Get());
            const uint64_t end = FramesEnd(TagInfo.Header, tagSize);
            WalkFrames(src, FVersion, FirstFramePos(src, TagInfo.Header, end), end, [&](const FrameRef& frame) {
                char buf[TextBufferSize] = {};
                const uint32_t n = std::min(frame.Size, TextBufferSize);
                if (n > 0 && !src.ReadAt(frame.DataPos, buf, n))
                    return false;
                const int slot = SlotOf(FVersion, frame.Id);
                if (slot >= 0 && buf[0] == 0)
                    TagInfo.Texts[slot].assign(buf, TextBufferSize);
                return true;
            });
        }
    }

    std::string t[16];
    for (int i = 0; i < 16; ++i)
        t[i] = TrimBlanks(TagInfo.Texts[i]);
    FTitle = !t[0].empty() ? t[0] : t[14];
    FArtist = !t[1].empty() ? t[1] : t[13];
    FAlbum = !t[2].empty() ? t[2] : t[15];
    FTrack = ParseTrack(t[3]);
    FYear = !t[4].empty() ? t[4] : TrimBlanks(t[12].substr(0, 4));
    std::string genre = TagInfo.Texts[5];
    const size_t paren = genre.rfind(')');
    if (paren != std::string::npos)
        genre.erase(0, paren + 1);
    FGenre = TrimBlanks(genre);
    FComment = TrimBlanks(AfterDescription(TagInfo.Texts[6], 4));
    FComposer = t[7];
    FEncoder = t[8];
    FCopyright = t[9];
    FLanguage = t[10];
    FLink = TrimBlanks(AfterDescription(TagInfo.Texts[11], 1));
    return true;
}

bool TID3v2::WriteFields(const std::string& FileName) {
    TTagInfo TagInfo{};
    // A file shorter than a header simply has no tag; one that cannot be opened or read cannot be written.
    if (ReadHeader(FileName, TagInfo) == HeaderRead::Failed)
        return false;

    TagInfo.Texts[0] = FTitle;
    TagInfo.Texts[1] = FArtist;
    TagInfo.Texts[2] = FAlbum;
    if (FTrack != 0)
        TagInfo.Texts[3] = std::to_string(FTrack);
    TagInfo.Texts[4] = FYear;
    TagInfo.Texts[5] = FGenre;
    if (!FComment.empty())
        TagInfo.Texts[6] = std::string("eng", 4) + FComment;
    TagInfo.Texts[7] = FComposer;
    TagInfo.Texts[8] = FEncoder;
    TagInfo.Texts[9] = FCopyright;
    TagInfo.Texts[10] = FLanguage;
    if (!FLink.empty())
        TagInfo.Texts[11] = std::string(1, '\0') + FLink;

    const bool hasTag = IsTagHeader(TagInfo.Header);
    const uint64_t tagSize = TagSizeOf(TagInfo);
    std::vector<uint8_t> carried;
    if (!CollectCarriedFrames(FileName, TagInfo, tagSize, carried))
        return false;

    uint64_t a = 10 + carried.size();
    for (int i = 0; i < WrittenSlots; ++i)
        if (!TagInfo.Texts[i].empty())
            a += 10 + 1 + TagInfo.Texts[i].size();
    TagInfo.Rewrite = !hasTag || tagSize < a || tagSize > RewriteLimit;
    const uint64_t padding = TagInfo.Rewrite ? (a < RewriteLimit ? RewriteLimit - a : 0) : tagSize - a;
    if (a - 10 + padding > MaxSyncsafe)
        return false;
    TagInfo.PaddingSize = static_cast<int32_t>(padding);

    std::vector<uint8_t> tag;
    tag.reserve(static_cast<size_t>(a + padding));
    const uint8_t head[6] = {'I', 'D', '3', 3, 0, 0};
    tag.insert(tag.end(), head, head + 6);
    PutSyncsafe32(tag, static_cast<uint32_t>(a - 10 + padding));
    // Carried frames go first: a reader takes the last frame of an id, so the fields' own frames win.
    tag.insert(tag.end(), carried.begin(), carried.end());
    for (int i = 0; i < WrittenSlots; ++i) {
        const std::string& text = TagInfo.Texts[i];
        if (text.empty())
            continue;
        const std::vector<uint8_t> encoding(1, 0);
        AppendFrame23(tag, FrameTable[i].V23, 0, 0, encoding, reinterpret_cast<const uint8_t*>(text.data()),
                      text.size());
    }
    tag.resize(tag.size() + static_cast<size_t>(padding), 0);

    if (!TagInfo.Rewrite)
        return WriteInPlace(FileName, tag);
    return Rebuild(FileName, tag, hasTag ? tagSize : 0);
}
