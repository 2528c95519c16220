// Reads the ID3v2 tag (versions 2.2, 2.3, 2.4) into text fields and writes the fields back as an ID3v2.3 tag,
// in place when the old tag has room and otherwise by rebuilding the file beside itself.
//
// A write replaces only the frames behind fields whose value differs from what the file's tag reads as; every
// other frame, read or not, is carried over byte for byte (converted to the 2.3 layout when the old tag was of
// another version). A tag that cannot be walked to its end, or whose size is damaged, is never rewritten: what
// could not be read would be lost, or the audio behind a wrong size overwritten.
#include "controls/ID3v2.h"

#include "controls/ID3v2Internal.h"
#include "services/FileHandle.h"
#include "services/ReplacementFile.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <vector>

using namespace id3v2;

namespace {

constexpr uint64_t RewriteLimit = 4096;
constexpr uint32_t CopyChunk = 64 * 1024;

static_assert(sizeof(TTagInfo::Header) == 10, "the tag header is 10 bytes");

const char* const DamagedSizeMessage =
    "The size in this file's ID3v2 tag header is damaged, so the tag was left unchanged to keep the audio safe.";
const char* const UnreadableTagMessage =
    "This file's ID3v2 tag could not be read to its end, so it was left unchanged rather than lose what could not "
    "be read.";
const char* const UnknownVersionMessage =
    "This file's ID3v2 tag is of a version this program cannot read, so it was left unchanged.";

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

// The new file is built beside the original and takes its place in one step only once it is complete;
// until then (and if the process dies first) the original is untouched.
bool Rebuild(const std::string& fileName, const Bytes& tag, uint64_t skip) {
    if (!SetFileAttributesA(fileName.c_str(), FILE_ATTRIBUTE_NORMAL))
        return false;
    FileHandle src(CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size;
    if (!src.Valid() || !GetFileSizeEx(src.Get(), &size) || static_cast<uint64_t>(size.QuadPart) < skip)
        return false;

    TReplacementFile dst(fileName);
    const bool ok = dst.Valid() && WriteAll(dst.Handle(), tag.data(), tag.size()) &&
                    CopyRange(src.Get(), skip, static_cast<uint64_t>(size.QuadPart) - skip, dst.Handle());
    src.Close();
    return ok && dst.Commit();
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
    // A size running past the end of the file reads as no size at all; written over as if there were no
    // tag, the new tag would go in front and the old one stay behind it as if it were audio.
    if (hasTag && tagSize == 0) {
        FLastError = DamagedSizeMessage;
        return false;
    }
    ParsedTag old;
    if (hasTag) {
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
    tag.assign(head, head + 6);
    PutSyncsafe32(tag, static_cast<uint32_t>(a - 10 + padding));
    for (const OutFrame& f : frames)
        tag.insert(tag.end(), f.Whole.begin(), f.Whole.end());
    tag.resize(tag.size() + static_cast<size_t>(padding), 0);

    if (!TagInfo.Rewrite)
        return WriteInPlace(FileName, tag);
    return Rebuild(FileName, tag, hasTag ? tagSize : 0);
}
