// Save, Save As and Revert of WAV documents, and the "id3 " chunk that carries their tag.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocsFixture.h"
#include "controls/ID3v2.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "editor/ProgressBarForm.h"
#include "services/Id3Chunk.h"
#include "services/Util.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Registry.h"

using docstest::ReadAll;
using docstest::WaveBytes;

namespace {

// Reads a little-endian value by shifting in the highest byte first: bytes 2C 01 00 00 give 300.
// The cast to uint8_t matters because a plain char of 0x80 or more would be sign-extended and
// spoil the bytes above it. The caller makes sure that four bytes exist at `at`; nothing is
// checked here.
uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

// The reverse of Get32, low byte first: 300 is appended as 2C 01 00 00. It only appends, so to
// patch a size inside a header the tests build a four-byte string with it and swap that in with
// replace().
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Replaces the whole file. Binary mode keeps a 0x0A byte in the audio from being written as 0D 0A.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One chunk as ParseRiff found it. `data` holds just the bytes the chunk's size declares, without
// the eight header bytes or the pad byte.
struct Chunk {
    std::string id;
    std::string data;
    bool padded;  // an odd chunk followed by its pad byte
};

// Walks the RIFF WAVE layout strictly: every size must fit and the RIFF size must be the file size - 8.
std::vector<Chunk> ParseRiff(const std::string& file) {
    // The checks here are EXPECT because a gtest ASSERT cannot be used in a function that returns
    // a value. So wherever going on would read outside the string, a plain `if` repeats the check
    // and leaves.
    std::vector<Chunk> chunks;
    EXPECT_GE(file.size(), 12u);
    if (file.size() < 12) return chunks;
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(8, 4), "WAVE");
    EXPECT_EQ(Get32(file, 4), file.size() - 8);
    size_t pos = 12;
    // A tail of one to seven bytes is too short for a chunk header and ends the loop. It is then
    // reported by the comparison of `pos` with the file size after the loop.
    while (pos + 8 <= file.size()) {
        Chunk c;
        c.id = file.substr(pos, 4);
        const uint32_t size = Get32(file, pos + 4);
        EXPECT_LE(pos + 8 + size, file.size()) << c.id;
        // The EXPECT above only records the failure. Without this break, substr would quietly
        // return a shortened chunk and the walk would go on from a position past the end.
        if (pos + 8 + size > file.size()) break;
        c.data = file.substr(pos + 8, size);
        c.padded = (size & 1u) != 0;
        if (c.padded) {
            EXPECT_LT(pos + 8 + size, file.size()) << c.id << " has no pad byte";
            if (pos + 8 + size < file.size()) {
                EXPECT_EQ(file[pos + 8 + size], '\0');
            }
        }
        chunks.push_back(c);
        // Chunks start at even offsets, and the pad byte is not counted in the chunk's own size. A
        // chunk at 36 with 77 bytes ends at 121, so the next one starts at 36 + 8 + 77 + 1 = 122.
        pos += 8 + size + (size & 1u);
    }
    EXPECT_EQ(pos, file.size());
    return chunks;
}

// Gives the first chunk with this id, or null. The pointer leads into the caller's vector, so it
// must be looked up again once that vector is assigned anew, and a second chunk with the same id
// goes unseen.
const Chunk* FindChunk(const std::vector<Chunk>& chunks, const std::string& id) {
    for (const Chunk& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

// Byte i is i * 13 + seed, cut to eight bits: seed 1 starts 1, 14, 27. As 13 is odd, the values
// repeat only after 256 bytes, so data shifted by a few bytes does not match. Tags made with
// different small seeds differ at every position, which tells an old tag from a new one.
std::string Pattern(size_t n, int seed) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 13 + seed) & 0xFF));
    return s;
}

// Answers the save dialog with a file name and a filter index, and counts its showings.
std::string chosenName;
int chosenFilter = 1;
int dialogShown = 0;
std::string dialogInitialDir;
std::string dialogProposal;
// Stands in for the user at the save dialog. An empty chosenName plays the Cancel button, and the
// showing is counted and recorded even then.
bool AnswerSaveDialog(vcl::TSaveDialog& dialog) {
    ++dialogShown;
    dialogInitialDir = dialog.InitialDir;
    // FileName carries the program's proposal in and the user's answer out, so the proposal has to
    // be copied before the answer overwrites it.
    dialogProposal = dialog.FileName;
    if (chosenName.empty()) return false;
    dialog.FileName = chosenName;
    dialog.FilterIndex = chosenFilter;
    return true;
}

// This is a key the program itself uses under the current user, not one of the tests' own, which
// is why the fixture notes its content before each test and puts it back afterwards.
constexpr const char* kSaveFolderKey = "\\Software\\Arvane Audio\\Kestrune\\First Time Saving";
// TearDown deletes this key whole, so nothing worth keeping may be stored under it.
constexpr const char* kRecentTestKey = "\\Software\\Arvane Audio\\Kestrune Save Tests";
// The recent files of a save go to a key of the tests' own.
const bool recentRedirected = (TMainForm::RecentFilesKey = kRecentTestKey, true);

// Adds to the document fixture a scripted save dialog and care for the registry. SetUp notes the
// remembered save folder and installs the dialog answer; TearDown undoes both. A test steers the
// dialog through chosenName and reads back what it was shown from the dialog globals.
class SaveTest : public docstest::DocsTest {
protected:
    void SetUp() override {
        DocsTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so this one has to look
        // for it and stop by itself.
        if (IsSkipped()) return;
        vcl::TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        keyExisted_ = registry.KeyExists(kSaveFolderKey);
        // The value name is spelled this way on purpose here: it must be the same name in the
        // reads and in the write of TearDown, or the folder would be put back under another value.
        if (keyExisted_ && registry.OpenKey(kSaveFolderKey, false) && registry.ValueExists("Directroy"))
            savedFolder_ = registry.ReadString("Directroy");
        dialogs.Save = AnswerSaveDialog;
        // The dialog globals outlive a test, so they are reset here. Otherwise one test would
        // inherit the name and the count of the test before it; with the name empty, a test that
        // forgets to choose one gets a cancelled dialog.
        chosenName.clear();
        chosenFilter = 1;
        dialogShown = 0;
    }
    void TearDown() override {
        dialogs.Save = nullptr;
        vcl::TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        registry.DeleteKey(kRecentTestKey);
        // A key that was not there before is removed again, so a save made by a test does not
        // leave its temporary folder as the user's last one.
        if (!keyExisted_) {
            // The `true` lets the key be created again, which is needed after a test that deleted
            // it.
            registry.DeleteKey(kSaveFolderKey);
        } else if (registry.OpenKey(kSaveFolderKey, true)) {
            registry.WriteString("Directroy", savedFolder_);
        }
        DocsTest::TearDown();
    }

    // Opens a file and waits until its workspace is ready before handing out the form's current
    // document. A failed open is recorded but does not stop the test, so callers check the result
    // for null before using it.
    TLoadedFilesInfoStruct* OpenWave(const std::string& path) {
        EXPECT_EQ(form->OpenDocument(path), TResult());
        EXPECT_TRUE(WaitForWorkspace());
        return form->State().FCurrentDocument;
    }

    bool keyExisted_ = false;
    std::string savedFolder_;
};

// --- The "id3 " chunk ---

TEST_F(SaveTest, ANewChunkIsAppendedAfterDataWithItsPadByteAndTheRiffSize) {
    // Even and odd lengths down to a single byte. A tag of 101 bytes must add 8 + 101 + 1 = 110
    // bytes to the file, one of 4096 bytes adds 4104 with no pad.
    struct Case {
        uint32_t length;
    } cases[] = {{4096}, {101}, {1}, {6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string original = WaveBytes(8000, 16, 1, 333);
        // The plain file is written again in each round, so every length meets a file that has no
        // tag chunk yet.
        const std::string path = files.WriteFile("append.wav", original);
        const std::string tag = Pattern(c.length, 1);
        ASSERT_EQ(form->WriteId3ChunkToWave(path, tag, c.length), TStringId::None);
        const std::string after = ReadAll(path);
        EXPECT_EQ(after.size(), original.size() + 8 + c.length + (c.length & 1u));
        // The comparison starts at byte 8 because the RIFF size in bytes 4 to 7 has to change when
        // a chunk is added. Everything after it must stay as it was.
        EXPECT_EQ(after.compare(8, original.size() - 8, original, 8, std::string::npos), 0) << "audio changed";
        const auto chunks = ParseRiff(after);
        ASSERT_EQ(chunks.size(), 3u);
        EXPECT_EQ(chunks[1].id, "data");
        EXPECT_EQ(chunks[2].id, "id3 ");
        EXPECT_EQ(chunks[2].data, tag);
    }
}

TEST_F(SaveTest, RewritingTheChunkKeepsTheLayoutWhetherTheTagShrinksOrGrows) {
    // A chunk after "data" made by another program, odd-sized with its pad byte, must survive.
    std::string original = WaveBytes(8000, 8, 1, 77);  // 77 data bytes: odd, needs a pad
    // With the 44-byte header, the 77 audio bytes end at the odd offset 121; this byte brings the
    // LIST chunk to 122.
    original.push_back('\0');
    original += "LIST";
    Put32(original, 5);
    original += "abcde";
    original.push_back('\0');
    original.replace(4, 4, std::string(4, '\0'));
    std::string riff;
    // The size can only be worked out once all chunks are in place: 44 + 77 + 1 + 8 + 5 + 1 = 136
    // bytes in the file, so 128 in the header. Swapping four bytes for four leaves the length
    // alone.
    Put32(riff, static_cast<uint32_t>(original.size() - 8));
    original.replace(4, 4, riff);
    const std::string path = files.WriteFile("rewrite.wav", original);
    ASSERT_EQ(ParseRiff(original).size(), 3u);

    const std::string first = Pattern(301, 2);
    ASSERT_EQ(form->WriteId3ChunkToWave(path, first, 301), TStringId::None);
    const size_t sizeWithFirst = ReadAll(path).size();

    // Smaller: in place, the file keeps its size and a reader still finds the whole new tag first.
    const std::string smaller = Pattern(120, 3);
    ASSERT_EQ(form->WriteId3ChunkToWave(path, smaller, 120), TStringId::None);
    std::string after = ReadAll(path);
    EXPECT_EQ(after.size(), sizeWithFirst);
    auto chunks = ParseRiff(after);
    const Chunk* id3 = FindChunk(chunks, "id3 ");
    ASSERT_NE(id3, nullptr);
    EXPECT_EQ(id3->data.substr(0, 120), smaller);
    // The chunk still declares 301 bytes, so the 301 - 120 = 181 bytes behind the new tag must be
    // zero. Anything else there would be a remnant of the first tag.
    EXPECT_EQ(id3->data.substr(120), std::string(181, '\0'));

    // Larger: never runs into what follows; the old chunk becomes JUNK and the file stays well formed.
    const std::string larger = Pattern(5001, 4);
    // 5001 bytes cannot fit the 301-byte chunk, and the length is odd, so the new chunk also needs
    // a pad byte.
    ASSERT_EQ(form->WriteId3ChunkToWave(path, larger, 5001), TStringId::None);
    after = ReadAll(path);
    chunks = ParseRiff(after);
    // The vector was just assigned anew, so the pointer from the earlier lookup no longer leads
    // anywhere valid.
    id3 = FindChunk(chunks, "id3 ");
    ASSERT_NE(id3, nullptr);
    EXPECT_EQ(id3->data, larger);
    const Chunk* list = FindChunk(chunks, "LIST");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->data, "abcde");
    const Chunk* data = FindChunk(chunks, "data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data, original.substr(44, 77));
    EXPECT_NE(FindChunk(chunks, "JUNK"), nullptr);
    // FindChunk stops at the first match and would hide a leftover, so the tag chunks are counted;
    // each true comparison adds one.
    int id3Count = 0;
    for (const Chunk& c : chunks) id3Count += c.id == "id3 ";
    EXPECT_EQ(id3Count, 1);
}

// Where a grown tag's new chunk goes and the RIFF size it gives, in 64 bits: at and past 2^32 the chunk
// does not fit the RIFF header and must be refused, not wrapped.
TEST(TagChunkAppend, PlaceAndRiffSizeHoldBeyond32Bits) {
    // `start` is the file size rounded up to even, and `riffSize` is `start` plus the length
    // rounded up to even. The eight bytes of the new chunk's header cancel the eight that a RIFF
    // size leaves out. For 101 and 101: the chunk starts at 102 and the RIFF size is 102 + 102 =
    // 204.
    struct Case {
        uint64_t fileSize;
        uint32_t length;
        uint64_t start, riffSize;
        bool fits;
    } cases[] = {
        {100, 4096, 100, 4196, true},
        {101, 101, 102, 204, true},                                           // pad byte before, pad byte after
        {0xFFFFEFFEull, 4096, 0xFFFFEFFEull, 0xFFFFFFFEull, true},            // the largest RIFF size reached
        {0xFFFFF000ull, 4096, 0xFFFFF000ull, 0x100000000ull, false},          // one pair of bytes past it
        {0xFFFFFFFFull, 0, 0x100000000ull, 0x100000000ull, false},            // the pad byte alone passes it
        {(1ull << 32) + 10, 10, (1ull << 32) + 10, (1ull << 32) + 20, false},
        {5ull << 30, 0xFFFFFFFFu, 5ull << 30, (5ull << 30) + 0x100000000ull, false},
    };
    for (const Case& c : cases) {
        const TId3ChunkAppend append = Id3ChunkAppendPlace(c.fileSize, c.length);
        EXPECT_EQ(append.start, c.start) << c.fileSize << " " << c.length;
        EXPECT_EQ(append.riffSize, c.riffSize) << c.fileSize << " " << c.length;
        EXPECT_EQ(append.fits, c.fits) << c.fileSize << " " << c.length;
    }
}

// A WAV near 4 GiB whose tag grows past what its "id3 " chunk holds: the new chunk would not fit, so the
// write is refused (message 480) and the old chunk stays as it was, still an "id3 " chunk with its tag.
TEST_F(SaveTest, AGrownTagThatDoesNotFitLeavesTheOldChunk) {
    // The RIFF size starts at 0xFFFFF000, which still fits 32 bits. Appending 5000 bytes would
    // make it 0xFFFFF008 + 0x1388 = 0x100000390, which does not.
    const uint64_t fileSize = 0xFFFFF000ull + 8;
    const uint32_t oldTag = 100;
    // Header and tag together take 108 bytes, so the old chunk ends exactly where the file ends.
    const uint64_t chunkAt = fileSize - 8 - oldTag;
    const std::string path = files.Path() + "near4g.wav";
    // Asked for no audio, WaveBytes gives only the header. Its two sizes, at offsets 4 and 40, are
    // then patched to describe a file of nearly 4 GiB.
    std::string header = WaveBytes(44100, 16, 2, 0);
    std::string riff;
    Put32(riff, static_cast<uint32_t>(fileSize - 8));
    header.replace(4, 4, riff);
    std::string dataSize;
    // The data chunk claims everything from the end of the 44-byte header to the tag chunk. That
    // length is even, so no pad byte lies between them.
    Put32(dataSize, static_cast<uint32_t>(chunkAt - 44));
    header.replace(40, 4, dataSize);
    std::string chunk = "id3 ";
    Put32(chunk, oldTag);
    chunk += Pattern(oldTag, 5);
    // Writes at a 64-bit offset and counts a short write as a failure. Only the header and the tag
    // chunk are written; the audio between them is the gap left by the seek, so the test needs no
    // buffer of that size.
    auto writeAt = [](HANDLE f, uint64_t at, const std::string& bytes) {
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(at);
        DWORD done = 0;
        return SetFilePointerEx(f, to, nullptr, FILE_BEGIN) &&
               WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
    };
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const bool made = writeAt(f, 0, header) && writeAt(f, chunkAt, chunk);
    // Closed before the result is asserted, so a failed write does not leave the handle open. The
    // handle was also opened without sharing, which would keep the form out of the file.
    CloseHandle(f);
    ASSERT_TRUE(made);

    // Drops boxes shown earlier, so the single box expected below can only come from this write.
    boxes->Clear();
    EXPECT_EQ(form->WriteId3ChunkToWave(path, Pattern(5000, 6), 5000), TStringId(480));
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Can not save ID3 Tag in wave file.");

    HANDLE r = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    GetFileSizeEx(r, &size);
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(chunkAt);
    std::string after(chunk.size(), '\0');
    DWORD got = 0;
    const bool read = SetFilePointerEx(r, to, nullptr, FILE_BEGIN) &&
                      ReadFile(r, &after[0], static_cast<DWORD>(after.size()), &got, nullptr) && got == after.size();
    std::string start(8, '\0');
    to.QuadPart = 0;
    // The first eight bytes hold the RIFF size. A refused write must not have raised it for a
    // chunk that was never added.
    const bool readStart = SetFilePointerEx(r, to, nullptr, FILE_BEGIN) && ReadFile(r, &start[0], 8, &got, nullptr);
    CloseHandle(r);
    // The file is removed before the results are checked, because a failing ASSERT returns at once
    // and would leave nearly 4 GiB behind.
    DeleteFileA(path.c_str());
    EXPECT_EQ(static_cast<uint64_t>(size.QuadPart), fileSize);
    ASSERT_TRUE(read && readStart);
    EXPECT_EQ(after.substr(0, 4), "id3 ") << "the old chunk was given up";
    EXPECT_TRUE(after == chunk);
    EXPECT_EQ(start, header.substr(0, 8));
}

TEST_F(SaveTest, ATagRoundTripsThroughTheChunkAndAMissingChunkGives481) {
    const std::string path = files.WriteFile("tag.wav", WaveBytes(22050, 16, 2, 500));
    TID3v2 missing;
    // A wave without the chunk and, in the next line, a path with no file give the same answer,
    // 481.
    EXPECT_EQ(form->ReadId3ChunkFromWave(path, &missing), TStringId(481));
    EXPECT_EQ(form->ReadId3ChunkFromWave(files.Path() + "none.wav", &missing), TStringId(481));

    TID3v2 tag;
    tag.SetTitle("Harbour Lights");
    tag.SetArtist("The Quay");
    tag.SetAlbum("Tides");
    tag.SetYear("1999");
    tag.SetComment("take two");
    std::string bytes;
    uint32_t length = 0;
    ASSERT_TRUE(form->BuildId3TagBytes(&tag, bytes, length));
    // Five short texts still make a tag of 4096 bytes. This fixed room is what lets a later tag of
    // the same length be written over the old one without moving anything.
    EXPECT_EQ(length, 4096u);
    EXPECT_EQ(bytes.substr(0, 3), "ID3");
    ASSERT_EQ(form->WriteId3ChunkToWave(path, bytes, length), TStringId::None);

    // A fresh object, so the texts compared below can only come from the file.
    TID3v2 read;
    ASSERT_EQ(form->ReadId3ChunkFromWave(path, &read), TStringId::None);
    EXPECT_EQ(read.Title(), "Harbour Lights");
    EXPECT_EQ(read.Artist(), "The Quay");
    EXPECT_EQ(read.Album(), "Tides");
    EXPECT_EQ(read.Year(), "1999");
    EXPECT_EQ(read.Comment(), "take two");
}

TEST_F(SaveTest, AChunkWhoseSizeRunsPastTheFileIsReadNoFurther) {
    TID3v2 tag;
    tag.SetTitle("Short");
    std::string bytes;
    uint32_t length = 0;
    ASSERT_TRUE(form->BuildId3TagBytes(&tag, bytes, length));
    std::string file = WaveBytes(8000, 16, 1, 10) + "id3 ";
    // The chunk claims almost 2 GiB while just the tag's own bytes follow. The RIFF size set
    // further down is true, so the chunk size is the one false number in the file.
    Put32(file, 0x7FFFFFF0u);
    file += bytes;
    std::string riff;
    Put32(riff, static_cast<uint32_t>(file.size() - 8));
    file.replace(4, 4, riff);
    const std::string path = files.WriteFile("huge.wav", file);
    TID3v2 read;
    // The false size is no reason to refuse: the tag is complete within the file and must be read.
    EXPECT_EQ(form->ReadId3ChunkFromWave(path, &read), TStringId::None);
    EXPECT_EQ(read.Title(), "Short");
}

// A damaged chunk size never makes the read ask for more than the tag at the chunk's start, the bytes
// the file holds or the chunk itself: in the 32-bit program a size near 4 GiB would not fit in memory.
TEST(TagChunkReadLength, IsTheSmallestOfTagBytesPresentAndChunk) {
    // Ten bytes of an ID3v2 header and the full tag length expected from them. The last four bytes
    // carry seven bits each, so 0x20 0x00 means 0x20 * 128 = 4096, plus 10 for the header makes
    // 4106. The footer flag 0x10 adds another 10. FF 80 80 81 counts as 7F 00 00 01, which is
    // 0x0FE00001.
    struct Header {
        const char* what;
        uint8_t bytes[10];
        uint64_t length;
    } headers[] = {
        {"version 3, 4,096 bytes", {'I', 'D', '3', 3, 0, 0, 0, 0, 0x20, 0x00}, 4106},
        {"version 4 with a footer", {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0x20, 0x00}, 4116},
        {"the largest size", {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, 10 + 0x0FFFFFFFull},
        {"high bits of the size are not size", {'I', 'D', '3', 3, 0, 0, 0xFF, 0x80, 0x80, 0x81}, 10 + 0x0FE00001ull},
        {"no tag", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Header& h : headers) EXPECT_EQ(Id3v2TagLength(h.bytes), h.length) << h.what;

    const uint64_t GiB = 1ull << 30;
    // `read` is the smallest of the other three. Several `present` values exceed 32 bits to catch
    // a cut in the arithmetic: 4 GiB + 7 would shrink to 7, and 8 GiB to nothing.
    struct Case {
        uint64_t declared, present, tag, read;
    } cases[] = {
        {0xFFFFFFF0u, 5 * GiB, 4106, 4106},                           // a huge claim: only the tag
        {0xFFFFFFF0u, 6000, 10 + 0x0FFFFFFFull, 6000},                // a tag claim past the file's end
        {3000, 8 * GiB, 4106, 3000},                                  // a tag longer than its chunk
        {0xFFFFFFFFu, (1ull << 32) + 7, 10 + 0x0FFFFFFFull, 10 + 0x0FFFFFFFull},
        {4106, 0, 4106, 0},
        {4106, 5 * GiB, 0, 0},                                        // no tag, nothing read
    };
    for (const Case& c : cases)
        EXPECT_EQ(Id3ChunkReadLength(c.declared, c.present, c.tag), c.read) << c.declared << " " << c.present;
}

// --- Save and Save As ---

TEST_F(SaveTest, SaveAsWritesTheExactAudioAndTheTagChunk) {
    const std::string original = WaveBytes(11025, 16, 2, 4000);
    TLoadedFilesInfoStruct* document = OpenWave(files.WriteFile("song.wav", original));
    ASSERT_NE(document, nullptr);

    // No tag: the saved file is the audio byte for byte; ".wav" is added to the chosen name.
    chosenName = files.Path() + "copy";
    // A second argument of 2 brings up the dialog, as Save As does; 1 saves to the document's own
    // path without asking.
    ASSERT_EQ(form->SaveDocument(document, 2), TStringId::None);
    // The dialog is offered the source path without its extension.
    EXPECT_EQ(dialogProposal, files.Path() + "song");
    EXPECT_EQ(ReadAll(files.Path() + "copy.wav"), original);
    // Save As moves the document over to the new file, so the next plain save goes there and no
    // longer to song.wav.
    EXPECT_EQ(document->SourcePath, files.Path() + "copy.wav");
    EXPECT_EQ(document->FileState, fsSaved);

    // With song information: the audio, then the 4096-byte tag after "data".
    document->Id3v2.reset(new TID3v2());
    document->Id3v2->SetTitle("Ramp");
    chosenName = files.Path() + "tagged.wav";
    ASSERT_EQ(form->SaveDocument(document, 2), TStringId::None);
    const std::string tagged = ReadAll(files.Path() + "tagged.wav");
    auto chunks = ParseRiff(tagged);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[2].id, "id3 ");
    EXPECT_EQ(chunks[2].data.size(), 4096u);
    EXPECT_EQ(tagged.compare(8, original.size() - 8, original, 8, std::string::npos), 0);

    // Saving again over it rewrites the same chunk: the size stays.
    document->FileState = fsModified;
    document->Id3v2->SetTitle("Ramp, second take");
    // The document was marked modified for this call, since a plain save of an unchanged document
    // writes nothing and the new title would never reach the file.
    ASSERT_EQ(form->SaveDocument(document, 1), TStringId::None);
    const std::string again = ReadAll(files.Path() + "tagged.wav");
    EXPECT_EQ(again.size(), tagged.size());
    TID3v2 read;
    ASSERT_EQ(form->ReadId3ChunkFromWave(files.Path() + "tagged.wav", &read), TStringId::None);
    EXPECT_EQ(read.Title(), "Ramp, second take");
    // The temporary file in the target's folder is gone.
    EXPECT_TRUE(docstest::Ktr32Files(files.Path()).empty());
}

TEST_F(SaveTest, SaveOfAnUnchangedDocumentAndACancelledDialogDoNothing) {
    const std::string original = WaveBytes(8000, 16, 1, 1000);
    const std::string path = files.WriteFile("same.wav", original);
    TLoadedFilesInfoStruct* document = OpenWave(path);
    ASSERT_NE(document, nullptr);
    // The state is set by hand, so the test does not depend on what opening a file leaves there.
    document->FileState = fsSaved;
    EXPECT_EQ(form->SaveDocument(document, 1), TStringId::None);
    EXPECT_EQ(dialogShown, 0);

    chosenName.clear();  // the user cancels
    // 129 is the result of a cancelled save. The document must keep its path, and the file its
    // bytes.
    EXPECT_EQ(form->SaveDocument(document, 2), TStringId(129));
    EXPECT_EQ(dialogShown, 1);
    EXPECT_EQ(document->SourcePath, path);
    EXPECT_EQ(ReadAll(path), original);
}

TEST_F(SaveTest, TheFirstSaveStartsInMyMusicAndLaterOnesInTheLastFolder) {
    {
        // The key is deleted to make the next save the first one ever; the inner block ends the
        // registry object before that save runs. TearDown restores the user's folder.
        vcl::TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        registry.DeleteKey(kSaveFolderKey);
    }
    TLoadedFilesInfoStruct* document = OpenWave(files.WriteFile("first.wav", WaveBytes(8000, 16, 1, 100)));
    ASSERT_NE(document, nullptr);
    // The file goes to the test's folder and not to the one the dialog proposes. Only so can the
    // second save show that the start folder followed the user's choice.
    chosenName = files.Path() + "second.wav";
    ASSERT_EQ(form->SaveDocument(document, 2), TStringId::None);
    const std::string suffix = "\\My Music\\";
    // This must be an ASSERT: with a shorter folder name the unsigned subtraction in the next line
    // would wrap round. Only the end of the path is compared, as what comes before it depends on
    // the machine.
    ASSERT_GE(dialogInitialDir.size(), suffix.size());
    EXPECT_EQ(dialogInitialDir.substr(dialogInitialDir.size() - suffix.size()), suffix);
    chosenName = files.Path() + "third.wav";
    ASSERT_EQ(form->SaveDocument(document, 2), TStringId::None);
    EXPECT_EQ(dialogInitialDir, files.Path());
}

TEST_F(SaveTest, AFailedSaveLeavesTheUsersFileAsItWas) {
    TLoadedFilesInfoStruct* document = OpenWave(files.WriteFile("src.wav", WaveBytes(8000, 16, 1, 2000)));
    ASSERT_NE(document, nullptr);
    const std::string target = files.WriteFile("precious.wav", "the user's only copy");
    // Another program holds the target open without sharing: the new file cannot take its place.
    HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    document->FileState = fsModified;
    chosenName = target;
    // 146 reports a save that failed, as opposed to 129 for a cancelled one.
    EXPECT_EQ(form->SaveDocument(document, 2), TStringId(146));
    // The handle shares nothing, so it must be closed before ReadAll can open the file.
    CloseHandle(held);
    EXPECT_EQ(ReadAll(target), "the user's only copy");
    EXPECT_EQ(document->SourcePath, files.Path() + "src.wav");
    // The document stays modified, so its changes still count as unsaved and the user can try
    // again elsewhere.
    EXPECT_EQ(document->FileState, fsModified);
    EXPECT_TRUE(docstest::Ktr32Files(files.Path()).empty());
}

TEST_F(SaveTest, SavingOntoAFullDiskLeavesTheOldFileIntact) {
    const std::string disk = testsupport::FullDiskFolder();
    if (disk.empty()) GTEST_SKIP() << "no small disk was mounted (mounting needs root)";
    const std::string target = disk + "song.wav";
    // The old file is put on the small disk first; it is the one that has to outlast the failed
    // save.
    WriteAll(target, "the user's only copy");
    TLoadedFilesInfoStruct* document = OpenWave(files.WriteFile("big.wav", WaveBytes(44100, 16, 2, 120000)));
    ASSERT_NE(document, nullptr);
    chosenName = target;
    EXPECT_EQ(form->SaveDocument(document, 2), TStringId(146));
    EXPECT_EQ(ReadAll(target), "the user's only copy");
    EXPECT_TRUE(docstest::Ktr32Files(disk).empty());
    // The target lies on the small disk and not in the test's folder, so it is deleted here.
    DeleteFileA(target.c_str());
}

TEST_F(SaveTest, ClosingTheProgressWindowCancelsTheSaveAndKeepsTheOldFile) {
    if (!ProgressBarForm) {
        ProgressBarForm = new TProgressBarForm(vcl::Application);
        ProgressBarForm->DoCreate();
    }
    // Large enough that the copy is still running when the window is closed (Alt+F4).
    TLoadedFilesInfoStruct* document = OpenWave(files.WriteFile("long.wav", WaveBytes(44100, 16, 2, 16000000)));
    ASSERT_NE(document, nullptr);
    const std::string target = files.WriteFile("keep.wav", "the user's only copy");
    bool closed = false;
    vcl::TTimer timer;
    timer.SetInterval(10);
    // SaveDocument does not return until the save ends, so the close has to come from a timer that
    // fires while the progress window handles messages. The lambda holds `closed` and `timer` by
    // reference; both live until the end of the test.
    timer.OnTimer = [&](vcl::TObject*) {
        // Ticks that come before the window is shown modally are ignored, and `closed` makes sure
        // that the close is sent once.
        if (closed || !ProgressBarForm->Modal()) return;
        closed = true;
        timer.SetEnabled(false);
        // Posted and not sent, so this handler returns before the window deals with the close.
        PostMessageA(ProgressBarForm->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    timer.SetEnabled(true);
    document->FileState = fsModified;
    chosenName = target;
    EXPECT_EQ(form->SaveDocument(document, 2), TStringId(129));
    // Shows that the window was really up and told to close. Without this check, a save that ended
    // with 129 for another reason would pass too.
    EXPECT_TRUE(closed);
    EXPECT_EQ(ReadAll(target), "the user's only copy");
    EXPECT_EQ(document->SourcePath, files.Path() + "long.wav");
    EXPECT_EQ(document->FileState, fsModified);
    EXPECT_TRUE(docstest::Ktr32Files(files.Path()).empty());
}

TEST_F(SaveTest, SaveAsFromTheMenuRenamesTheDocumentAndDropsUndoAndRedo) {
    TLoadedFilesInfoStruct* document = OpenWave(files.WriteFile("menu.wav", WaveBytes(8000, 16, 1, 700)));
    ASSERT_NE(document, nullptr);
    WriteAll(document->UndoPath, WaveBytes(8000, 16, 1, 5));
    WriteAll(document->RedoPath, WaveBytes(8000, 16, 1, 5));
    document->FileState = fsModified;
    chosenName = files.Path() + "renamed";
    // The menu item is passed as the sender, as a real click on Save As would do.
    form->FileSaveMenuClick(form->MenuItems().FileSaveAsMenu);
    EXPECT_EQ(document->SourcePath, files.Path() + "renamed.wav");
    EXPECT_EQ(form->Caption(), "Arvane Audio Kestrune: renamed.wav");
    // The document must hold its lock again after the save has switched it to another source file.
    EXPECT_TRUE(document->SourceLock.Held());
    EXPECT_EQ(GetFileAttributesA(document->UndoPath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(document->RedoPath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(form->MenuItems().FileSaveMenu->Enabled());
    EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
}

TEST_F(SaveTest, AFailedMp3ResaveLeavesTheEarlierFileAndNoSafeCopy) {
    TLoadedFilesInfoStruct* document = OpenWave(files.WriteFile("work.wav", WaveBytes(8000, 16, 1, 700)));
    ASSERT_NE(document, nullptr);
    const std::string mp3 = files.WriteFile("song.mp3", "earlier mp3 bytes");
    // Kept so that the document can be given back its real source at the end of the test.
    const std::string kept = document->SourcePath;
    // No MP3 is opened: the document is only told that it came from one, which sends the plain
    // save below to the MP3 export with song.mp3 as its target.
    document->SourcePath = mp3;
    document->SourceFormat = sfMp3;
    document->FileState = fsModified;
    // The encoder is not available here: the export fails as a cancelled one does.
    EXPECT_EQ(form->SaveDocument(document, 1), TStringId(129));
    EXPECT_EQ(ReadAll(mp3), "earlier mp3 bytes");
    // The copy named ".safe" beside the MP3 must not stay behind once the save has failed.
    EXPECT_EQ(GetFileAttributesA((mp3 + ".safe").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(document->FileState, fsModified);
    // Path and format are put back so that closing the document afterwards deals with the wave it
    // was opened from.
    document->SourcePath = kept;
    document->SourceFormat = sfWav;
}

TEST_F(SaveTest, ASavedTagComesBackWhenTheWaveIsOpenedAgain) {
    TLoadedFilesInfoStruct* document = OpenWave(files.WriteFile("plain.wav", WaveBytes(8000, 16, 1, 900)));
    ASSERT_NE(document, nullptr);
    // A wave without a tag chunk opens with no tag object at all, not with an empty one. That is
    // why the test creates one before setting the artist.
    EXPECT_EQ(document->Id3v2.get(), nullptr);
    document->Id3v2.reset(new TID3v2());
    document->Id3v2->SetArtist("Night Ferry");
    chosenName = files.Path() + "withtag.wav";
    ASSERT_EQ(form->SaveDocument(document, 2), TStringId::None);
    // The old pointer is not used again after this. Opening the file anew makes the artist come
    // from disk and not from the document still in memory.
    CloseAll();
    document = OpenWave(files.Path() + "withtag.wav");
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->Id3v2.get(), nullptr);
    EXPECT_EQ(document->Id3v2->Artist(), "Night Ferry");
}

TEST_F(SaveTest, ASaveCarriesTheChunksFramesTheUserDidNotChange) {
    const std::string foreign = testsupport::ForeignId3Tag();
    TLoadedFilesInfoStruct* document =
        OpenWave(files.WriteFile("tagged by another.wav", testsupport::WaveWithForeignTag()));
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->Id3v2.get(), nullptr);
    EXPECT_EQ(document->Id3v2->Title(), "Harbour Lights");
    // One frame is changed so that the tag has to be written anew; the title and the private frame
    // are the ones left alone.
    document->Id3v2->SetArtist("The Quay");
    chosenName = files.Path() + "resaved.wav";
    ASSERT_EQ(form->SaveDocument(document, 2), TStringId::None);

    const std::string saved = ReadAll(files.Path() + "resaved.wav");
    const std::vector<Chunk> chunks = ParseRiff(saved);
    const Chunk* id3 = FindChunk(chunks, "id3 ");
    ASSERT_NE(id3, nullptr);
    const std::string& chunk = id3->data;
    // Takes everything from the PRIV frame to the end of the foreign tag, so whatever follows that
    // frame there has to be found unchanged as well.
    const std::string priv = foreign.substr(foreign.find("PRIV"));
    EXPECT_NE(chunk.find(priv), std::string::npos) << "the private frame travels byte for byte";
    TID3v2 read;
    ASSERT_EQ(form->ReadId3ChunkFromWave(files.Path() + "resaved.wav", &read), TStringId::None);
    EXPECT_EQ(read.Title(), "Harbour Lights");
    EXPECT_EQ(read.Artist(), "The Quay");
}

TEST_F(SaveTest, ATagChunkThatCannotBeReadToItsEndIsSavedAsItWas) {
    // The tag of another program, with a last frame whose size runs past the tag's end.
    std::string tag = testsupport::ForeignId3Tag() + "TALB" + std::string("\0\0\x10\0", 4) + std::string(2, '\0') + "abc";
    // The size in a tag header does not count the header's own ten bytes. It is split into
    // seven-bit parts: a body of 300 would give 2 and 44, as 2 * 128 + 44 = 300. Two parts reach
    // up to 16383.
    const size_t body = tag.size() - 10;
    tag[8] = static_cast<char>(body >> 7);
    tag[9] = static_cast<char>(body & 0x7F);
    std::string file = WaveBytes(8000, 16, 1, 900) + "id3 ";
    // The chunk and RIFF sizes are both true. Only the last frame is damaged: it claims far more
    // than the three bytes "abc" behind it.
    Put32(file, static_cast<uint32_t>(tag.size()));
    file += tag;
    std::string riff;
    Put32(riff, static_cast<uint32_t>(file.size() - 8));
    file.replace(4, 4, riff);
    TLoadedFilesInfoStruct* document = OpenWave(files.WriteFile("cut short.wav", file));
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->Id3v2.get(), nullptr);
    // This change cannot be written, because a tag rebuilt from what was understood would lose the
    // damaged part. The save still succeeds, keeps the old tag and tells the user in a box.
    document->Id3v2->SetArtist("The Quay");
    chosenName = files.Path() + "kept.wav";
    ASSERT_EQ(form->SaveDocument(document, 2), TStringId::None);
    ASSERT_EQ(boxes->Boxes().size(), 1u) << "the user is told the tag was kept";
    EXPECT_NE(boxes->Boxes()[0].text.find("left unchanged"), std::string::npos) << boxes->Boxes()[0].text;
    const std::vector<Chunk> chunks = ParseRiff(ReadAll(files.Path() + "kept.wav"));
    const Chunk* id3 = FindChunk(chunks, "id3 ");
    ASSERT_NE(id3, nullptr);
    // Compares only the length of the old tag, so the test does not mind a chunk that is longer.
    EXPECT_EQ(id3->data.substr(0, tag.size()), tag) << "every byte of the old tag is kept";
}

// --- Revert ---

TEST_F(SaveTest, RevertRestoresTheSourceAndClearsTheModifiedState) {
    const std::string original = WaveBytes(8000, 16, 1, 3000);
    TLoadedFilesInfoStruct* document = OpenWave(files.WriteFile("revert.wav", original));
    ASSERT_NE(document, nullptr);
    // An edit stands for itself: the working copy changed, with undo and redo files beside it.
    document->WorkingLock.Release();
    // The working copy can be written from outside only because its lock was released just above.
    // Revert has to take that lock again, which is checked below.
    WriteAll(document->WorkingPath, WaveBytes(8000, 16, 1, 10));
    WriteAll(document->UndoPath, WaveBytes(8000, 16, 1, 5));
    WriteAll(document->RedoPath, WaveBytes(8000, 16, 1, 5));
    document->FileState = fsModified;
    // Revert is called without a sender, so it must work from the current document alone.
    form->FileRevertMenuClick(nullptr);
    EXPECT_EQ(ReadAll(document->WorkingPath), original);
    EXPECT_EQ(document->FileState, fsSaved);
    EXPECT_TRUE(document->SourceLock.Held());
    EXPECT_TRUE(document->WorkingLock.Held());
    EXPECT_EQ(GetFileAttributesA(document->UndoPath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(document->RedoPath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(form->MenuItems().FileRevertMenu->Enabled());
    EXPECT_FALSE(form->MenuItems().FileSaveMenu->Enabled());
}

// Revert drops the undo and redo files. One that another program holds stays on disk, but it is a
// state the reverted document no longer leads to: neither Undo nor Redo may bring it back.
TEST_F(SaveTest, RevertNeverStepsToAnUndoOrRedoFileItCouldNotDelete) {
    const std::string original = WaveBytes(8000, 16, 1, 3000);
    TLoadedFilesInfoStruct* document = OpenWave(files.WriteFile("held.wav", original));
    ASSERT_NE(document, nullptr);
    document->WorkingLock.Release();
    document->UndoLock.Release();
    document->RedoLock.Release();
    // The three files get different lengths, and none has that of the original. If Undo or Redo
    // brought one back, comparing the working copy with the original would show it.
    WriteAll(document->WorkingPath, WaveBytes(8000, 16, 1, 10));
    WriteAll(document->UndoPath, WaveBytes(8000, 16, 1, 20));
    WriteAll(document->RedoPath, WaveBytes(8000, 16, 1, 30));
    document->FileState = fsModified;
    {
        // Both files are held only during the revert. They are free again after this block, so a
        // later step to them would fail only because the document refuses it, not because the file
        // is locked.
        testsupport::FileHeldOpen undo(document->UndoPath), redo(document->RedoPath);
        ASSERT_TRUE(undo.Held() && redo.Held());
        form->FileRevertMenuClick(nullptr);
    }
    ASSERT_EQ(ReadAll(document->WorkingPath), original);
    // Makes sure the case is real: had the revert managed to delete the files, the checks below
    // would prove nothing.
    ASSERT_NE(GetFileAttributesA(document->UndoPath.c_str()), INVALID_FILE_ATTRIBUTES) << "the files outlived it";
    ASSERT_NE(GetFileAttributesA(document->RedoPath.c_str()), INVALID_FILE_ATTRIBUTES);
    // The menu states are worked out afresh while both files lie on disk, so their mere presence
    // must not enable Undo or Redo.
    form->RefreshCommandStates();
    EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
    EXPECT_FALSE(form->MenuItems().EditRedoMenu->Enabled());
    // Calling the handler directly gets past the disabled menu item, so the handler itself has to
    // refuse the step. It must do so without a message, as the last check shows.
    form->EditUndoMenuClick(nullptr);
    EXPECT_EQ(ReadAll(document->WorkingPath), original);
    form->EditRedoMenuClick(nullptr);
    EXPECT_EQ(ReadAll(document->WorkingPath), original);
    EXPECT_TRUE(boxes->Boxes().empty());
}

}  // namespace
