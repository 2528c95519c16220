// ID3v1 tag: the version 1.1 rule, reading, writing in one step, removing, and the genre table.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "TagFixtures.h"
#include "controls/ID3v1.h"

namespace {

// A 128-byte block with the given fields, zero-padded.
Bytes Block(const std::string& title,
            const std::string& artist,
            const std::string& album,
            const std::string& year,
            const Bytes& comment30,
            uint8_t genre) {
    // The fields lie end to end: title at 3, artist at 33, album at 63, year at 93, comment at 97
    // and genre at 127. The copies are not bounded, so a text wider than its field would run into
    // the next one, and the comment has to be exactly 30 bytes.
    Bytes b(128, 0);
    std::memcpy(&b[0], "TAG", 3);
    std::memcpy(&b[3], title.data(), title.size());
    std::memcpy(&b[33], artist.data(), artist.size());
    std::memcpy(&b[63], album.data(), album.size());
    std::memcpy(&b[93], year.data(), year.size());
    std::copy(comment30.begin(), comment30.end(), b.begin() + 97);
    b[127] = genre;
    return b;
}

// The two numbers overwrite the last two comment bytes, 125 and 126 of the block; -1 leaves what
// the text put there. The resize both pads a short text with zeros and cuts a long one to 30.
Bytes Comment30(const std::string& text, int b125 = -1, int b126 = -1) {
    Bytes c = Str(text);
    c.resize(30, 0);
    if (b125 >= 0)
        c[28] = uint8_t(b125);
    if (b126 >= 0)
        c[29] = uint8_t(b126);
    return c;
}

// Version gives 1 for version 1.0 and 2 for version 1.1. The last two comment bytes decide: a zero
// or blank followed by a real value makes the second one a track number, so a blank and 'A' read
// as track 65. Two zeros or two blanks stay version 1.0 with track 0.
TEST(ID3v1Read, Table) {
    const struct {
        const char* name;
        Bytes block;
        uint8_t version;
        const char* comment;
        uint8_t track;
    } cases[] = {
        {"version 1.0, full comment", Block("Title", "Artist", "Album", "1999", Comment30(std::string(30, 'c')), 17), 1,
         "cccccccccccccccccccccccccccccc", 0},
        {"version 1.1, zero then track", Block("Title", "Artist", "Album", "1999", Comment30("short", 0, 7), 17), 2,
         "short", 7},
        {"blank then letter is version 1.1",
         Block("Title", "Artist", "Album", "1999", Comment30(std::string(28, 'd'), ' ', 'A'), 17), 2,
         "dddddddddddddddddddddddddddd", 'A'},
        {"blank then blank is version 1.0",
         Block("Title", "Artist", "Album", "1999", Comment30(std::string(28, 'e'), ' ', ' '), 17), 1,
         "eeeeeeeeeeeeeeeeeeeeeeeeeeee", 0},
        {"zero then zero is version 1.0", Block("Title", "Artist", "Album", "1999", Comment30("x", 0, 0), 17), 1, "x",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.File("a.mp3");
        // The audio in front makes the reader find the block from the end of the file.
        WriteBytes(path, Cat({Audio(500), c.block}));
        TID3v1 tag;
        ASSERT_TRUE(tag.ReadTag(path));
        EXPECT_TRUE(tag.TagFound());
        EXPECT_EQ(tag.Version(), c.version);
        EXPECT_EQ(tag.Title(), "Title");
        EXPECT_EQ(tag.Artist(), "Artist");
        EXPECT_EQ(tag.Album(), "Album");
        EXPECT_EQ(tag.Year(), "1999");
        EXPECT_EQ(tag.Comment(), c.comment);
        EXPECT_EQ(tag.Track(), c.track);
        EXPECT_EQ(tag.GenreIndex(), 17);
    }
}

TEST(ID3v1Read, TrailingBlanksAndZerosRemoved) {
    TempFolder dir;
    const std::string path = dir.File("a.mp3");
    // Tabs and the control byte 1 are trimmed from the end just as blanks are, so the comment
    // comes back as "note".
    Bytes block = Block("Name   ", "Band\t\t", "", "99  ", Comment30("note \x01"), 255);
    // The album field is filled with 30 blanks, a different case from the zeros Block leaves, and
    // must also read as empty.
    std::memset(&block[63], ' ', 30);
    WriteBytes(path, Cat({Audio(10), block}));
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadTag(path));
    EXPECT_EQ(tag.Title(), "Name");
    EXPECT_EQ(tag.Artist(), "Band");
    EXPECT_EQ(tag.Album(), "");
    EXPECT_EQ(tag.Year(), "99");
    EXPECT_EQ(tag.Comment(), "note");
    EXPECT_EQ(tag.GenreIndex(), 255);
}

// Taggers that shorten a field leave the old text behind its zero; the field ends at the zero.
TEST(ID3v1Read, FieldEndsAtItsFirstZero) {
    TempFolder dir;
    const std::string path = dir.File("a.mp3");
    // The length is given because a string built from the bare literal would stop at the zero and
    // be empty.
    const std::string z("\0", 1);
    WriteBytes(path, Cat({Audio(10), Block("New" + z + "Old Title", z + "Ghost", "Al" + z + "bum", "19" + z + "9",
                                           Comment30("short" + z + "old comment text", 0, 5), 1)}));
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadTag(path));
    EXPECT_EQ(tag.Title(), "New");
    // A zero in the first byte makes the field empty, whatever follows it.
    EXPECT_EQ(tag.Artist(), "");
    EXPECT_EQ(tag.Album(), "Al");
    EXPECT_EQ(tag.Year(), "19");
    EXPECT_EQ(tag.Comment(), "short");
    // The old comment text ends before byte 28 of the field, so the zero and the track after it
    // are intact.
    EXPECT_EQ(tag.Track(), 5);
}

// One tag object serves all the reads, so a field that is not reset would show the value of the
// file before.
TEST(ID3v1Read, NoTagAndFailuresResetTheFields) {
    TempFolder dir;
    WriteBytes(dir.File("tagged.mp3"), Cat({Audio(10), Block("T", "A", "B", "2000", Comment30("c", 0, 3), 5)}));
    WriteBytes(dir.File("plain.mp3"), Audio(300));
    WriteBytes(dir.File("short.mp3"), Audio(127));
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadTag(dir.File("tagged.mp3")));
    ASSERT_TRUE(tag.TagFound());
    // A file without a tag is a successful read; only TagFound tells the difference. The fields go
    // back to their defaults, version 1 and genre 255.
    EXPECT_TRUE(tag.ReadTag(dir.File("plain.mp3")));
    EXPECT_FALSE(tag.TagFound());
    EXPECT_EQ(tag.Version(), 1);
    EXPECT_EQ(tag.Title(), "");
    EXPECT_EQ(tag.Track(), 0);
    EXPECT_EQ(tag.GenreIndex(), 255);
    // The fields are filled again first, so that the empty title below proves the failed read
    // cleared them. At 127 bytes the file is one short of a block.
    ASSERT_TRUE(tag.ReadTag(dir.File("tagged.mp3")));
    EXPECT_FALSE(tag.ReadTag(dir.File("short.mp3")));
    EXPECT_FALSE(tag.TagFound());
    EXPECT_EQ(tag.Title(), "");
    EXPECT_FALSE(tag.ReadTag(dir.File("missing.mp3")));
}

// Leading blanks are kept; only the end is trimmed.
TEST(ID3v1Fields, WritersTrimTheEndAndCut) {
    TID3v1 tag;
    tag.SetTitle(std::string(40, 't'));
    tag.SetArtist("  Band \r\n");
    tag.SetYear("2001-02-03");
    // The text has 32 characters. The cut to 30 leaves 29 letters and a blank, and the blank has
    // to go as well, so the trimming must come after the cut.
    tag.SetComment(std::string(29, 'c') + "  x");
    tag.SetAlbum("");
    EXPECT_EQ(tag.Title(), std::string(30, 't'));
    EXPECT_EQ(tag.Artist(), "  Band");
    EXPECT_EQ(tag.Year(), "2001");
    EXPECT_EQ(tag.Comment(), std::string(29, 'c'));
    EXPECT_EQ(tag.Album(), "");
}

// A track number costs the comment its last two characters; without one all 30 are written.
TEST(ID3v1Write, ExactBlock) {
    const struct {
        const char* name;
        uint8_t track;
        Bytes comment30;
    } cases[] = {
        {"no track keeps 30 comment characters", 0, Comment30(std::string(30, 'k'))},
        {"track 7 keeps 28 characters, then 0 and 7", 7, Comment30(std::string(28, 'k'), 0, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.File("a.mp3");
        const Bytes audio = Audio(400);
        WriteBytes(path, audio);
        TID3v1 tag;
        tag.SetTitle("Title");
        tag.SetArtist("Artist");
        tag.SetAlbum("Album");
        tag.SetYear("1984");
        // Both cases set the same 30 characters, so the shorter comment in the second comes from
        // the track number alone.
        tag.SetComment(std::string(30, 'k'));
        tag.SetTrack(c.track);
        tag.SetGenreIndex(9);
        ASSERT_TRUE(tag.WriteTag(path));
        // The whole file is compared, which also shows that the audio is unchanged and nothing
        // follows the block.
        EXPECT_SAME(ReadBytes(path), Cat({audio, Block("Title", "Artist", "Album", "1984", c.comment30, 9)}));
    }
}

TEST(ID3v1Write, WritingTwiceLeavesOneTag) {
    TempFolder dir;
    const std::string path = dir.File("a.mp3");
    const Bytes audio = Audio(1000);
    WriteBytes(path, audio);
    TID3v1 tag;
    tag.SetTitle("First");
    ASSERT_TRUE(tag.WriteTag(path));
    tag.SetTitle("Second");
    tag.SetTrack(2);
    ASSERT_TRUE(tag.WriteTag(path));
    // The second write replaces the last 128 bytes instead of adding to them, so the file is 1128
    // bytes long and not 1256. A genre that was never set is stored as 255.
    EXPECT_SAME(ReadBytes(path), Cat({audio, Block("Second", "", "", "", Comment30("", 0, 2), 255)}));
    TID3v1 again;
    ASSERT_TRUE(again.ReadTag(path));
    EXPECT_EQ(again.Title(), "Second");
    EXPECT_EQ(again.Version(), 2);
    EXPECT_EQ(again.Track(), 2);
}

// The writer has to get past the read-only attribute by itself; a plain open for writing would be
// refused.
TEST(ID3v1Write, ReadOnlyFileIsWritten) {
    TempFolder dir;
    const std::string path = dir.File("a.mp3");
    WriteBytes(path, Audio(200));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    TID3v1 tag;
    tag.SetTitle("RO");
    EXPECT_TRUE(tag.WriteTag(path));
    TID3v1 again;
    ASSERT_TRUE(again.ReadTag(path));
    EXPECT_EQ(again.Title(), "RO");
}

// The old block is replaced in one write: when the write is refused the old tag is still there.
TEST(ID3v1Write, RefusedWriteKeepsTheOldTag) {
    TempFolder dir;
    const std::string path = dir.File("a.mp3");
    const Bytes before = Cat({Audio(300), Block("Old", "", "", "", Comment30(""), 1)});
    WriteBytes(path, before);
    // This handle shares reading only, so while it is open the file can be read but any open for
    // writing fails with a sharing violation.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    TID3v1 tag;
    tag.SetTitle("New");
    EXPECT_FALSE(tag.WriteTag(path));
    // Removing needs write access too and must fail in the same way, without shortening the file.
    EXPECT_FALSE(tag.RemoveTag(path));
    CloseHandle(other);
    EXPECT_SAME(ReadBytes(path), before);
    TID3v1 again;
    ASSERT_TRUE(again.ReadTag(path));
    EXPECT_EQ(again.Title(), "Old");
}

// A file without a tag counts as success and keeps its length, so a removal must check for the
// block before cutting 128 bytes. Only a file that cannot be opened reports failure.
TEST(ID3v1Remove, CutsOnlyATag) {
    TempFolder dir;
    const Bytes audio = Audio(600);
    WriteBytes(dir.File("tagged.mp3"), Cat({audio, Block("T", "", "", "", Comment30(""), 0)}));
    WriteBytes(dir.File("plain.mp3"), audio);
    TID3v1 tag;
    EXPECT_TRUE(tag.RemoveTag(dir.File("tagged.mp3")));
    EXPECT_SAME(ReadBytes(dir.File("tagged.mp3")), audio);
    EXPECT_TRUE(tag.RemoveTag(dir.File("plain.mp3")));
    EXPECT_SAME(ReadBytes(dir.File("plain.mp3")), audio);
    EXPECT_FALSE(tag.RemoveTag(dir.File("missing.mp3")));
}

TEST(ID3v1, FileUnder128BytesIsLeftAlone) {
    TempFolder dir;
    const std::string path = dir.File("a.mp3");
    // The file is 103 bytes and begins with the tag's marker, so neither a search from the start
    // nor a position 128 bytes before the end may be taken for a tag.
    const Bytes small = Cat({Str("TAG"), Audio(100)});
    WriteBytes(path, small);
    TID3v1 tag;
    tag.SetTitle("x");
    EXPECT_FALSE(tag.ReadTag(path));
    // The failed read has reset the fields, so the title is set again to give the write something
    // to store.
    tag.SetTitle("x");
    EXPECT_FALSE(tag.WriteTag(path));
    EXPECT_FALSE(tag.RemoveTag(path));
    EXPECT_SAME(ReadBytes(path), small);
}

// The names are compared letter for letter, so the table's spellings are fixed by this test. The
// last name is at 148; from 149 on the result is empty.
TEST(ID3v1Genres, Names) {
    const struct {
        int index;
        const char* name;
    } cases[] = {
        {0, "Podcast"},
        {1, "Blues"},
        {2, "Classic Rock"},
        {8, "Hip-Hop"},
        {12, "Oldies"},
        {13, "Pop"},
        {14, "R&B"},
        {17, "Rock"},
        {40, "AlternRock"},
        {67, "Psychadelic"},
        {80, "Folk"},
        {85, "Bebob"},
        {92, "Progessive Rock"},
        {123, "A capella"},
        {127, "Drum & Bass"},
        {132, "BritPop"},
        {136, "Christian Gangsta Rap"},
        {140, "Contemporary Christian"},
        {144, "Trash Metal"},
        {146, "JPop"},
        {147, "Synthpop"},
        {148, "Other"},
        {149, ""},
        {200, ""},
        {255, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        TID3v1 tag;
        tag.SetGenreIndex(uint8_t(c.index));
        // The old text shows that GenreName overwrites its argument even when the index has no
        // name, rather than leaving it as it was.
        std::string name = "stale";
        tag.GenreName(name);
        EXPECT_EQ(name, c.name);
    }
}

TEST(ID3v1Genres, TableIsCompleteAndUnique) {
    for (int i = 0; i < ID3v1GenreCount; ++i) {
        // A null entry ends the test here, before its text is compared.
        ASSERT_NE(ID3v1Genres[i], nullptr) << i;
        EXPECT_STRNE(ID3v1Genres[i], "") << i;
        // Each entry is compared only with those before it, which covers every pair once and never
        // an entry with itself.
        for (int j = 0; j < i; ++j)
            EXPECT_STRNE(ID3v1Genres[i], ID3v1Genres[j]) << i << " " << j;
    }
}

}  // namespace
