// Reads, writes and removes the ID3v1 "TAG" block at the end of an audio file, and names its genre bytes.
#include "controls/ID3v1.h"

#include "services/FileHandle.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

// Index 0 and 148 are this table's own; 1 to 12 hold the customary 0 to 11 one place higher, and 13 to 147
// sit at their customary numbers.
// clang-format off
const char* const ID3v1Genres[ID3v1GenreCount] = {
    /*   0 */ "Podcast",
    /*   1 */ "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk",
    /*   7 */ "Grunge", "Hip-Hop", "Jazz", "Metal", "New Age", "Oldies",
    /*  13 */ "Pop", "R&B", "Rap", "Reggae", "Rock",
    /*  18 */ "Techno", "Industrial", "Alternative", "Ska", "Death Metal",
    /*  23 */ "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    /*  28 */ "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical",
    /*  33 */ "Instrumental", "Acid", "House", "Game", "Sound Clip",
    /*  38 */ "Gospel", "Noise", "AlternRock", "Bass", "Soul",
    /*  43 */ "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    /*  48 */ "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic",
    /*  53 */ "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    /*  58 */ "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    /*  63 */ "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic",
    /*  68 */ "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    /*  73 */ "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    /*  78 */ "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk",
    /*  83 */ "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    /*  88 */ "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progessive Rock",
    /*  93 */ "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    /*  98 */ "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson",
    /* 103 */ "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass",
    /* 108 */ "Primus", "Porn Groove", "Satire", "Slow Jam", "Club",
    /* 113 */ "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    /* 118 */ "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    /* 123 */ "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass",
    /* 128 */ "Club-House", "Hardcore", "Terror", "Indie", "BritPop",
    /* 133 */ "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    /* 138 */ "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue",
    /* 143 */ "Salsa", "Trash Metal", "Anime", "JPop", "Synthpop",
    /* 148 */ "Other",
};
// clang-format on

namespace {

// The block as it lies in the file; text fields are zero-padded single-byte text.
#pragma pack(push, 1)
struct TID3v1Block {
    // Like the text fields, this has no closing zero when full, so the block must not be read as C
    // strings.
    char Id[3];
    char Title[30];
    char Artist[30];
    char Album[30];
    char Year[4];
    char Comment[30];  // version 1.1: 28 characters, then 0 and the track number
    uint8_t Genre;
};
#pragma pack(pop)
// The struct is read and written as raw bytes, so any padding would shift the fields in the file.
static_assert(sizeof(TID3v1Block) == 128, "the ID3v1 block is 128 bytes");
// Each offset is the sum of the sizes before it: 3, then 33, 63 and 93, then 97 after the 4 byte
// year, and 127 after the comment.
static_assert(offsetof(TID3v1Block, Title) == 3 && offsetof(TID3v1Block, Artist) == 33 &&
                  offsetof(TID3v1Block, Album) == 63 && offsetof(TID3v1Block, Year) == 93 &&
                  offsetof(TID3v1Block, Comment) == 97 && offsetof(TID3v1Block, Genre) == 127,
              "ID3v1 field offsets");

constexpr int64_t BlockSize = sizeof(TID3v1Block);

// Opens existing files only and never creates one. Sharing both ways lets the call succeed while
// another program has the file open for reading or writing, if that program shares it too.
HANDLE Open(const std::string& name, DWORD access) {
    return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Takes an absolute 64-bit position, so files over 4 GB work as well.
bool Seek(HANDLE h, int64_t pos) {
    LARGE_INTEGER li;
    li.QuadPart = pos;
    return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != FALSE;
}

// Reads the last 128 bytes through an open handle; size receives the file's size.
bool ReadLastBlock(HANDLE h, TID3v1Block& block, int64_t& size) {
    LARGE_INTEGER li;
    // A file shorter than 128 bytes counts as a failure, so such a file is neither read nor given
    // a tag.
    if (!GetFileSizeEx(h, &li) || li.QuadPart < BlockSize)
        return false;
    size = li.QuadPart;
    DWORD got = 0;
    // A short read also fails. In a file of 1000 bytes the block starts at 872.
    return Seek(h, size - BlockSize) && ReadFile(h, &block, sizeof block, &got, nullptr) && got == sizeof block;
}

bool ReadBlock(const std::string& fileName, TID3v1Block& block) {
    FileHandle f(Open(fileName, GENERIC_READ));
    int64_t size = 0;
    return f.Valid() && ReadLastBlock(f.Get(), block, size);
}

bool IsTag(const TID3v1Block& block) {
    return std::memcmp(block.Id, "TAG", 3) == 0;
}

// Drops blanks, zeros and control characters at the end. The cast matters where char is signed:
// accented letters above 127 would be negative there and be cut off too.
std::string TrimRight(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && static_cast<uint8_t>(s[e - 1]) <= ' ')
        --e;
    return s.substr(0, e);
}

// A field ends at its first zero: bytes after it are left over from a longer, older text.
std::string FieldText(const char* field, size_t size) {
    // strnlen stops at the field's size, as a text of full length has no zero behind it.
    return TrimRight(std::string(field, strnlen(field, size)));
}

// Writes neither padding nor a closing zero, so the field must be zeroed beforehand; longer text
// is cut to the field.
void PutField(char* field, size_t size, const std::string& text) {
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

}  // namespace

TID3v1::TID3v1() {
    ResetFields();
}

TID3v1::~TID3v1() = default;

void TID3v1::ResetFields() {
    FTagFound = false;
    FVersion = 1;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FYear.clear();
    FComment.clear();
    FTrack = 0;
    // 255 lies past the genre table, so GenreName gives an empty name.
    FGenreIndex = 255;
}

void TID3v1::SetTitle(const std::string& Value) {
    // Cut to the field's 30 bytes first and trimmed second, so blanks left at the cut go as well.
    FTitle = TrimRight(Value.substr(0, 30));
}
void TID3v1::SetArtist(const std::string& Value) {
    FArtist = TrimRight(Value.substr(0, 30));
}
void TID3v1::SetAlbum(const std::string& Value) {
    FAlbum = TrimRight(Value.substr(0, 30));
}
void TID3v1::SetYear(const std::string& Value) {
    FYear = TrimRight(Value.substr(0, 4));
}
void TID3v1::SetComment(const std::string& Value) {
    // Keeps up to 30 bytes, though WriteTag has room for only 28 when a track number is set.
    FComment = TrimRight(Value.substr(0, 30));
}

void TID3v1::GenreName(std::string& Name) const {
    Name = FGenreIndex < ID3v1GenreCount ? ID3v1Genres[FGenreIndex] : "";
}

// True means that the file could be read, not that it has a tag; FTagFound tells that. Old values
// are cleared first, so a failed read leaves empty fields.
bool TID3v1::ReadTag(const std::string& FileName) {
    ResetFields();
    TID3v1Block block;
    if (!ReadBlock(FileName, block))
        return false;
    if (!IsTag(block))
        return true;
    FTagFound = true;
    const uint8_t b125 = static_cast<uint8_t>(block.Comment[28]), b126 = static_cast<uint8_t>(block.Comment[29]);
    // Version 2 stands for the layout with a track number: a zero in byte 125 and something else
    // in byte 126, or the same with blanks as padding. Bytes 0 and 7 mean track 7; two zeros mean
    // version 1.
    FVersion = ((b125 == 0 && b126 != 0) || (b125 == ' ' && b126 != ' ')) ? 2 : 1;
    FTitle = FieldText(block.Title, sizeof block.Title);
    FArtist = FieldText(block.Artist, sizeof block.Artist);
    FAlbum = FieldText(block.Album, sizeof block.Album);
    FYear = FieldText(block.Year, sizeof block.Year);
    if (FVersion == 2) {
        // Only 28 bytes, so that the track number is not taken for text.
        FComment = FieldText(block.Comment, 28);
        FTrack = b126;
    } else {
        FComment = FieldText(block.Comment, sizeof block.Comment);
    }
    FGenreIndex = block.Genre;
    return true;
}

// A file without a tag is a success and is left untouched, attributes included.
bool TID3v1::RemoveTag(const std::string& FileName) {
    TID3v1Block block;
    if (!ReadBlock(FileName, block))
        return false;
    if (!IsTag(block))
        return true;
    // A read-only file cannot be opened for writing, so its attributes are reset first; they are
    // not put back afterwards.
    if (!SetFileAttributesA(FileName.c_str(), FILE_ATTRIBUTE_NORMAL))
        return false;
    FileHandle f(Open(FileName, GENERIC_READ | GENERIC_WRITE));
    int64_t size = 0;
    // Read again through the writing handle, since the file may have changed after the first look
    // and the cut must rest on its present size.
    if (!f.Valid() || !ReadLastBlock(f.Get(), block, size) || !IsTag(block))
        return false;
    // SetEndOfFile cuts at the file pointer, hence the seek: 1128 bytes become 1000.
    if (!Seek(f.Get(), size - BlockSize) || !SetEndOfFile(f.Get()))
        return false;
    return f.Close();
}

// One positioned write of the whole block, over an old "TAG" block or after the end, so that a failure never
// leaves the file without the tag it had.
bool TID3v1::WriteTag(const std::string& FileName) {
    TID3v1Block block;
    // PutField relies on these zeros as padding, and with no track they also mark version 1.
    std::memset(&block, 0, sizeof block);
    std::memcpy(block.Id, "TAG", 3);
    PutField(block.Title, sizeof block.Title, FTitle);
    PutField(block.Artist, sizeof block.Artist, FArtist);
    PutField(block.Album, sizeof block.Album, FAlbum);
    PutField(block.Year, sizeof block.Year, FYear);
    PutField(block.Comment, sizeof block.Comment, FComment);
    // Must follow the comment, whose last two bytes it overwrites. Track 0 means none and leaves
    // all 30 to the text.
    if (FTrack != 0) {
        block.Comment[28] = 0;
        block.Comment[29] = static_cast<char>(FTrack);
    }
    block.Genre = FGenreIndex;

    TID3v1Block old;
    // Missing or too short files end here, before their attributes are touched.
    if (!ReadBlock(FileName, old))
        return false;
    if (!SetFileAttributesA(FileName.c_str(), FILE_ATTRIBUTE_NORMAL))
        return false;
    FileHandle f(Open(FileName, GENERIC_READ | GENERIC_WRITE));
    int64_t size = 0;
    if (!f.Valid() || !ReadLastBlock(f.Get(), old, size))
        return false;
    // With 1000 bytes, an old tag is overwritten at 872 and the size stays; without one the block
    // goes to 1000 and the file grows to 1128.
    const int64_t pos = IsTag(old) ? size - BlockSize : size;
    DWORD done = 0;
    if (!Seek(f.Get(), pos) || !WriteFile(f.Get(), &block, sizeof block, &done, nullptr) || done != sizeof block) {
        // Put back what a partial write may have changed.
        if (pos == size) {
            // An appended block is undone by cutting the file back to its former size.
            if (Seek(f.Get(), size))
                SetEndOfFile(f.Get());
        } else if (done != 0 && Seek(f.Get(), pos)) {
            // An overwritten tag is restored from old, and only if some bytes were written. The
            // result stays false however this goes.
            WriteFile(f.Get(), &old, sizeof old, &done, nullptr);
        }
        return false;
    }
    // A failure on closing is reported as a failed write.
    return f.Close();
}
