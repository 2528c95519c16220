// ID3v2 tag: reading all three versions, the exact bytes written, frames carried through a write, crafted sizes
// and replacing the file safely.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>

#include "TagFixtures.h"
#include "controls/ID3v2.h"

namespace {

// Every field empty (Track 0) except those given.
FieldMap Expect(const FieldMap& given) {
    // A fresh object supplies each field name with its empty value, and the given ones are laid
    // over it. Comparing whole maps thus also catches a field that was filled and should not have
    // been; a misspelt name adds a key and fails too.
    FieldMap all = FieldsOf(TID3v2());
    for (const auto& kv : given)
        all[kv.first] = kv.second;
    return all;
}

// The encoding byte applies to the description; the address follows its terminator and has no
// terminator or encoding of its own.
Bytes Wxxx(const std::string& description, const std::string& url) {
    return Cat({{0}, Str(description), {0}, Str(url)});
}

// Joins seven bits from each of bytes 6 to 9, and the result leaves out the ten header bytes: 00
// 00 1F 76 gives 31 * 128 + 118 = 4086 for a 4096-byte tag. Nothing is masked, so the top bits
// must be clear, and the file must have at least ten bytes.
int32_t HeaderSize(const Bytes& file) {
    return (file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9];
}

// The tag a write in place leaves: version 2.3 frames padded to the old tag's size.
Bytes InPlaceTag(size_t oldTagSize, const Bytes& frames) {
    // The frames have to fit in the old tag: the subtraction is unsigned and would wrap to a huge
    // padding otherwise. For an old tag of 1024 bytes and 14 bytes of frames it gives 1000.
    return Tag(3, 0, frames, oldTagSize - 10 - frames.size());
}

// The expected result of one read. `found` and `version` can be set while `fields` is empty, since
// a header may be recognised without its frames being walked.
struct ReadCase {
    const char* name;
    Bytes file;
    bool found;
    uint8_t version;
    // Counts the whole tag as stored: header, frames, padding and a footer if there is one. It is
    // 0 when the header claims more than the file holds.
    int32_t tagSize;
    FieldMap fields;
};

std::vector<ReadCase> ReadCases() {
    std::vector<ReadCase> cases;
    {
        // Three values are not taken as they stand: "4/12" gives track 4, "(17)Rock" gives the
        // genre behind the parenthesis, and the comment's description "desc" is left out of its
        // text.
        const Bytes frames =
            Cat({Frame23("TIT2", Latin1("Song Title")), Frame23("TPE1", Latin1("The Artist")),
                 Frame23("TALB", Latin1("Album")), Frame23("TRCK", Latin1("4/12")), Frame23("TYER", Latin1("2001")),
                 Frame23("TCON", Latin1("(17)Rock")), Frame23("COMM", Comm("desc", "Nice song")),
                 Frame23("TCOM", Latin1("Comp")), Frame23("TENC", Latin1("Enc")), Frame23("TCOP", Latin1("(c) X")),
                 Frame23("TLAN", Latin1("eng")), Frame23("WXXX", Wxxx("site", "http://example.com/"))});
        cases.push_back({"v23 every field", Cat({Tag(3, 0, frames, 100), Audio(500)}), true, 3,
                         int32_t(10 + frames.size() + 100),
                         Expect({{"Title", "Song Title"},
                                 {"Artist", "The Artist"},
                                 {"Album", "Album"},
                                 {"Track", "4"},
                                 {"Year", "2001"},
                                 {"Genre", "Rock"},
                                 {"Comment", "Nice song"},
                                 {"Composer", "Comp"},
                                 {"Encoder", "Enc"},
                                 {"Copyright", "(c) X"},
                                 {"Language", "eng"},
                                 {"Link", "http://example.com/"}})});
    }
    {
        // Version 2.2 has three-letter ids and a six-byte frame header with a three-byte size and
        // no flags, so it needs its own walk and its own id for each field.
        const Bytes frames = Cat(
            {Frame22("TT2", Latin1("Old Title")), Frame22("TP1", Latin1("Singer")), Frame22("TAL", Latin1("Disc")),
             Frame22("TRK", Latin1("7")), Frame22("TYE", Latin1("1999")), Frame22("TCO", Latin1("Jazz")),
             Frame22("COM", Comm("", "Remark")), Frame22("TCM", Latin1("Writer")), Frame22("TEN", Latin1("Tool")),
             Frame22("TCR", Latin1("Owner")), Frame22("TLA", Latin1("deu")), Frame22("WXX", Wxxx("", "http://x/"))});
        cases.push_back({"v22 every field", Cat({Tag(2, 0, frames, 20), Audio(100)}), true, 2,
                         int32_t(10 + frames.size() + 20),
                         Expect({{"Title", "Old Title"},
                                 {"Artist", "Singer"},
                                 {"Album", "Disc"},
                                 {"Track", "7"},
                                 {"Year", "1999"},
                                 {"Genre", "Jazz"},
                                 {"Comment", "Remark"},
                                 {"Composer", "Writer"},
                                 {"Encoder", "Tool"},
                                 {"Copyright", "Owner"},
                                 {"Language", "deu"},
                                 {"Link", "http://x/"}})});
    }
    {
        // 300 as a syncsafe size is 00 00 02 2C; read as a plain number it would swallow the title frame.
        const Bytes frames = Cat({Frame24("PRIV", Repeat('A', 300)), Frame24("TIT2", Latin1("After")),
                                  Frame24("TDRC", Latin1("2004-05-06"))});
        // The size 00 00 02 2C means 2 * 128 + 44 = 300; as a plain number it is 556, more than
        // the whole tag. The year keeps the first four characters of the recording time.
        cases.push_back({"v24 syncsafe frame size", Cat({Tag(4, 0, frames, 10), Audio(50)}), true, 4,
                         int32_t(10 + frames.size() + 10), Expect({{"Title", "After"}, {"Year", "2004"}})});
    }
    {
        // Flag 0x10 announces a ten-byte footer which the header's size does not count. The frame
        // takes 17 bytes, so the total is 10 + 17 + 5 + 10 = 42.
        const Bytes frames = Frame24("TIT2", Latin1("Footed"));
        cases.push_back({"v24 footer counts ten more", Cat({Tag(4, 0x10, frames, 5), Audio(50)}), true, 4,
                         int32_t(10 + frames.size() + 5 + 10), Expect({{"Title", "Footed"}})});
    }
    {
        // TIT1 stands after TIT2, so a fallback that simply overwrote the title in file order
        // would give "Group".
        const Bytes frames = Cat({Frame23("TIT2", Utf16("Wide")), Frame23("TIT1", Latin1("Group"))});
        cases.push_back({"utf16 title read", Cat({Tag(3, 0, frames, 0), Audio(10)}), true, 3,
                         int32_t(10 + frames.size()), Expect({{"Title", "Wide"}})});
    }
    {
        // The same pair with a title that cannot be expressed in the code page: here the fallback
        // has to step in, and no half-converted title may be returned.
        const Bytes frames =
            Cat({Frame23("TIT2", Cat({{1}, Wide(1, OutsideCodePage)})), Frame23("TIT1", Latin1("Group"))});
        cases.push_back({"utf16 title outside the code page falls back to TIT1", Cat({Tag(3, 0, frames, 0), Audio(10)}),
                         true, 3, int32_t(10 + frames.size()), Expect({{"Title", "Group"}})});
    }
    {
        // One frame for each Unicode encoding: 3 is UTF-8, 2 is UTF-16 big-endian and 1 is UTF-16.
        // The album holds two values divided by two zero bytes, and the read ends at the first.
        const Bytes frames =
            Cat({Frame24("TIT2", Cat({{3}, Str("Eight")})), Frame24("TPE1", Cat({{2}, Wide(2, L"Big")})),
                 Frame24("TALB", Cat({{1}, Wide(1, L"Disc"), {0, 0}, Wide(1, L"second value")}))});
        cases.push_back({"v24 utf8, utf16be and a second value", Cat({Tag(4, 0, frames, 0), Audio(10)}), true, 4,
                         int32_t(10 + frames.size()),
                         Expect({{"Title", "Eight"}, {"Artist", "Big"}, {"Album", "Disc"}})});
    }
    {
        // "Caf\xFF\xE9" is stored as "Caf\xFF\x00\xE9"; the frame size counts the restored bytes.
        const Bytes frames = Cat({Frame23("TIT2", Latin1("Caf\xFF\xE9 Bar")), Frame23("TPE1", Latin1("After"))});
        // The tag size counts stored bytes, so it is taken from the unsynchronised data, one byte
        // longer than the frames. TPE1 behind the title shows that the walk stays in step once
        // that byte is removed.
        cases.push_back(
            {"v23 tag-wide unsynchronisation undone", Cat({Tag(3, 0x80, Unsynchronise(frames), 0), Audio(10)}), true, 3,
             int32_t(10 + Unsynchronise(frames).size()), Expect({{"Title", "Caf\xFF\xE9 Bar"}, {"Artist", "After"}})});
    }
    {
        // Nine bytes with the encoding byte. Any length below 128 looks the same in plain and
        // syncsafe form, so these two frames differ in their flags and not in the length bytes.
        const Bytes text = Latin1("Squeezed");
        const Bytes v23 = Frame23("TIT2", Cat({BigEndian32(uint32_t(text.size())), Compress(text)}), 0, 0x80);
        // Flag 0x08 marks compression and 0x01 the length in front of the data; version 2.4 needs
        // both where 2.3 has the single flag 0x80.
        const Bytes v24 = Frame24("TIT2", Cat({Syncsafe(uint32_t(text.size())), Compress(text)}), 0, 0x09);
        cases.push_back({"v23 compressed frame", Cat({Tag(3, 0, v23, 0), Audio(10)}), true, 3, int32_t(10 + v23.size()),
                         Expect({{"Title", "Squeezed"}})});
        cases.push_back({"v24 compressed frame", Cat({Tag(4, 0, v24, 0), Audio(10)}), true, 4, int32_t(10 + v24.size()),
                         Expect({{"Title", "Squeezed"}})});
    }
    {
        // The tag's own flags are 0 and the frame alone is marked with 0x02, so the undoing has to
        // be decided frame by frame. The text also ends in 0xFF, the edge where no byte follows to
        // look at.
        const Bytes frames = Frame24("TIT2", Unsynchronise(Latin1("\xFF\xE0\xFF")), 0, 0x02);
        cases.push_back({"v24 frame unsynchronisation undone", Cat({Tag(4, 0, frames, 0), Audio(10)}), true, 4,
                         int32_t(10 + frames.size()), Expect({{"Title", "\xFF\xE0\xFF"}})});
    }
    {
        // 300 and 200 written as plain numbers: 00 00 01 2C read as syncsafe would land inside the data.
        const Bytes frames = Cat({FramePlain24("PRIV", Repeat('A', 300)), FramePlain24("PRIV", Repeat('B', 200)),
                                  FramePlain24("TIT2", Latin1("Plain sizes"))});
        // Read as syncsafe, the first size would be 172, which is 128 bytes short of the next
        // frame header. The title comes last, so it is found just when both sizes in front of it
        // were read correctly.
        cases.push_back({"v24 sizes written as plain numbers", Cat({Tag(4, 0, frames, 0), Audio(10)}), true, 4,
                         int32_t(10 + frames.size()), Expect({{"Title", "Plain sizes"}})});
    }
    {
        // The reverse: a 2.3 size of 200 written syncsafe (00 00 01 48) would read as 328.
        const Bytes frames = Cat({Str("PRIV"),
                                  Syncsafe(200),
                                  {0, 0},
                                  Repeat('C', 200),
                                  Frame23("TIT2", Latin1("Safe")),
                                  Frame23("TPE1", Latin1(std::string(200, 'p')))});
        // The 200-letter artist is there for a reason. A jump of 328 bytes overshoots by 128 and
        // lands among its letters, still inside the tag, so a check against the tag's end alone
        // would not notice the wrong size.
        cases.push_back({"v23 size written syncsafe", Cat({Tag(3, 0, frames, 0), Audio(10)}), true, 3,
                         int32_t(10 + frames.size()), Expect({{"Title", "Safe"}, {"Artist", std::string(200, 'p')}})});
    }
    {
        // The first frame stands where the extended header should be, and it must still be read as
        // a frame.
        const Bytes frames = Frame23("TIT2", Latin1("No extended header"));
        cases.push_back({"extended-header flag without one", Cat({Tag(3, 0x40, frames, 0), Audio(10)}), true, 3,
                         int32_t(10 + frames.size()), Expect({{"Title", "No extended header"}})});
    }
    {
        // In 2.4 the extended header's size is syncsafe and includes its own four bytes: 6 covers
        // them and the two bytes that follow. Adding four more would skip into the title frame.
        const Bytes frames = Cat({Syncsafe(6), {1, 0}, Frame24("TIT2", Latin1("Behind"))});
        cases.push_back({"v24 extended header stepped over", Cat({Tag(4, 0x40, frames, 0), Audio(10)}), true, 4,
                         int32_t(10 + frames.size()), Expect({{"Title", "Behind"}})});
    }
    {
        // The user's comment wins over taggers' own, wherever they stand; one without a description first.
        const Bytes frames =
            Cat({Frame23("COMM", Comm("", "user words")), Frame23("COMM", Comm("iTunNORM", " 0001")),
                 Frame23("COMM", Comm("Songs-DB_Custom1", "x")), Frame23("COMM", Comm("Notes", "later"))});
        // The order matters: the wanted comment is first, so neither the two program comments nor
        // the described one after it may replace it.
        cases.push_back({"comment without a description, machine comments skipped",
                         Cat({Tag(3, 0, frames, 0), Audio(10)}), true, 3, int32_t(10 + frames.size()),
                         Expect({{"Comment", "user words"}})});
        // Without a comment lacking a description, the described one is taken, but "iTunSMPB" is
        // still passed over although it comes later.
        const Bytes described =
            Cat({Frame23("COMM", Comm("Notes", "described")), Frame23("COMM", Comm("iTunSMPB", "0"))});
        cases.push_back({"a described comment when none lacks one", Cat({Tag(3, 0, described, 0), Audio(10)}), true, 3,
                         int32_t(10 + described.size()), Expect({{"Comment", "described"}})});
    }
    {
        // None of the main frames is present, so each field comes from its second choice. TDRC
        // belongs to 2.4, but it is accepted in this 2.3 tag, and its first four characters give
        // the year.
        const Bytes frames = Cat({Frame23("TOPE", Latin1("Orig Artist")), Frame23("TOAL", Latin1("Orig Album")),
                                  Frame23("TDRC", Latin1("1987-01")), Frame23("TIT1", Latin1("Grp"))});
        cases.push_back(
            {"fallback slots", Cat({Tag(3, 0, frames, 0), Audio(10)}), true, 3, int32_t(10 + frames.size()),
             Expect({{"Title", "Grp"}, {"Artist", "Orig Artist"}, {"Album", "Orig Album"}, {"Year", "1987"}})});
    }
    {
        // Each readable duplicate replaces the one before it, whatever its encoding. The fourth
        // cannot be converted and leaves the third in place instead of clearing the title.
        const Bytes frames =
            Cat({Frame23("TIT2", Latin1("First")), Frame23("TIT2", Latin1("Second")), Frame23("TIT2", Utf16("Third")),
                 Frame23("TIT2", Cat({{1}, Wide(1, OutsideCodePage)}))});
        cases.push_back({"later readable frame replaces earlier", Cat({Tag(3, 0, frames, 0), Audio(10)}), true, 3,
                         int32_t(10 + frames.size()), Expect({{"Title", "Third"}})});
    }
    {
        // The limit applies to the field and not to the walk: the frame's full size still counts
        // towards the tag size.
        const Bytes frames = Frame23("TIT2", Latin1(std::string(300, 'x')));
        cases.push_back({"text cut to 249 characters", Cat({Tag(3, 0, frames, 0), Audio(10)}), true, 3,
                         int32_t(10 + frames.size()), Expect({{"Title", std::string(249, 'x')}})});
    }
    {
        // Control characters are trimmed like spaces, so \x01 goes as well. The genre starts
        // behind the last closing parenthesis, which drops "(1)" and "(2)" together, and the track
        // number may have blanks around it.
        const Bytes frames = Cat({Frame23("TIT2", Latin1(" \t padded \x01 ")), Frame23("TCON", Latin1("(1)(2)Pop")),
                                  Frame23("TRCK", Latin1(" 12 /20"))});
        cases.push_back({"trimming, last parenthesis, spaced track", Cat({Tag(3, 0, frames, 4), Audio(10)}), true, 3,
                         int32_t(10 + frames.size() + 4),
                         Expect({{"Title", "padded"}, {"Genre", "Pop"}, {"Track", "12"}})});
    }
    {
        // The header is sound and is reported, with its version, but the claimed 100000 bytes are
        // not there. So the size reads 0 and even the intact title frame is not used.
        Bytes file = Cat({Tag(3, 0, Frame23("TIT2", Latin1("Lost")), 0), Audio(100)});
        const Bytes big = Syncsafe(100000);
        std::copy(big.begin(), big.end(), file.begin() + 6);
        cases.push_back({"size beyond the file", file, true, 3, 0, Expect({})});
    }
    {
        // In 2.3 the extended header's size leaves out its own four bytes, so 6 means ten bytes to
        // step over, unlike the 2.4 case above. The two rules cannot share one offset.
        const Bytes frames = Cat({BigEndian32(6), Repeat(0, 6), Frame23("TIT2", Latin1("Extended"))});
        cases.push_back({"v23 extended header stepped over", Cat({Tag(3, 0x40, frames, 0), Audio(10)}), true, 3,
                         int32_t(10 + frames.size()), Expect({{"Title", "Extended"}})});
    }
    {
        // The header layout is read for any version, so the size is known, but the frame layout of
        // version 5 is not, and no field is filled.
        const Bytes frames = Frame23("TIT2", Latin1("Future"));
        cases.push_back({"unknown version is not walked", Cat({Tag(5, 0, frames, 0), Audio(10)}), true, 5,
                         int32_t(10 + frames.size()), Expect({})});
    }
    // A file without a tag is no error: the read succeeds, with TagFound false and version and
    // size 0.
    cases.push_back({"no tag", Audio(300), false, 0, 0, Expect({})});
    return cases;
}

TEST(ID3v2Read, Table) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.File("song.mp3");
        WriteBytes(path, c.file);
        TID3v2 tag;
        // True for each row, the damaged and the untagged ones included. What was found has to be
        // asked of TagFound, Version and TagSize.
        ASSERT_TRUE(tag.ReadTag(path));
        EXPECT_EQ(tag.TagFound(), c.found);
        EXPECT_EQ(tag.Version(), c.version);
        EXPECT_EQ(tag.TagSize(), c.tagSize);
        EXPECT_EQ(FieldsOf(tag), c.fields);
        // Reading must not alter the file, not even to repair a wrong size.
        EXPECT_SAME(ReadBytes(path), c.file);
    }
}

TEST(ID3v2Read, TrackText) {
    // The number in front of the slash must be a number as a whole, so "4x" gives 0 and not 4. The
    // result is kept in eight bits: 300 becomes 300 - 256 = 44, and -1 becomes 255.
    const struct {
        const char* text;
        int track;
    } cases[] = {{"4/12", 4}, {"9", 9}, {"300", 44}, {"abc", 0}, {"/5", 0}, {"7/", 7}, {"-1", 255}, {"4x/12", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempFolder dir;
        WriteBytes(dir.File("a.mp3"), Cat({Tag(3, 0, Frame23("TRCK", Latin1(c.text)), 0), Audio(10)}));
        TID3v2 tag;
        ASSERT_TRUE(tag.ReadTag(dir.File("a.mp3")));
        EXPECT_EQ(tag.Track(), c.track);
    }
}

TEST(ID3v2Read, FailuresResetTheFields) {
    TempFolder dir;
    WriteBytes(dir.File("tagged.mp3"), Cat({Tag(3, 0, Frame23("TIT2", Latin1("Here")), 0), Audio(10)}));
    // Has the tag's signature but fewer bytes than the ten-byte header, so the read fails part
    // way, unlike a file that merely has no tag.
    WriteBytes(dir.File("short.mp3"), Str("ID3\x03\x00\x00\x00"));
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadTag(dir.File("tagged.mp3")));
    // Makes sure there is something to reset; without a title in the object, the empty fields
    // checked below would prove nothing.
    ASSERT_EQ(tag.Title(), "Here");
    EXPECT_FALSE(tag.ReadTag(dir.File("short.mp3")));
    EXPECT_EQ(FieldsOf(tag), Expect({}));
    EXPECT_FALSE(tag.TagFound());
    // Fills the object again, because the failed read has just emptied it and the missing file has
    // to be tried on an object with values.
    ASSERT_TRUE(tag.ReadTag(dir.File("tagged.mp3")));
    EXPECT_FALSE(tag.ReadTag(dir.File("missing.mp3")));
    EXPECT_EQ(tag.Title(), "");
}

TEST(ID3v2Fields, WritersTrimBothEnds) {
    TID3v2 tag;
    // The setters trim as a read does, so a value set and written compares equal to the same value
    // read back. Untrimmed, it would look like a change at the next write.
    tag.SetTitle("  \tName\r\n ");
    tag.SetLink("\x01http://a/ ");
    // 200 fits in eight bits and lies above 127, so it would come back negative if the track were
    // held in a signed byte.
    tag.SetTrack(200);
    EXPECT_EQ(tag.Title(), "Name");
    EXPECT_EQ(tag.Link(), "http://a/");
    EXPECT_EQ(tag.Track(), 200);
}

// `before` and `after` are whole files, audio included. `set` runs on an object that has not read
// the file, so the fields it does not set are empty.
struct WriteCase {
    const char* name;
    Bytes before;
    std::function<void(TID3v2&)> set;
    Bytes after;
    // The size the new header states, ten less than the tag's length. Checked apart from the
    // bytes, so a wrong size shows as a number and not as a difference somewhere in the file.
    int32_t headerSize;
};

std::vector<WriteCase> WriteCases() {
    std::vector<WriteCase> cases;
    const Bytes audio = Audio(700);
    {
        const Bytes frames = Cat({Frame23("TIT2", Latin1("T")), Frame23("TPE1", Latin1("A"))});
        // A new tag is padded to 4096 bytes in all, which leaves room for later writes in place.
        // The header states 4096 - 10 = 4086.
        cases.push_back({"no tag: 4096-byte tag in front of every old byte", audio,
                         [](TID3v2& t) {
                             t.SetTitle("T");
                             t.SetArtist("A");
                         },
                         Cat({Tag(3, 0, frames, 4096 - 10 - frames.size()), audio}), 4086});
    }
    {
        const Bytes old = Frame23("TIT2", Latin1("Old"));
        // The frame alone takes 10 + 1 + 279 = 290 bytes; the 300 include the tag's header. The
        // title is longer than a read would return, yet a setter's value is written whole.
        const Bytes frames = Frame23("TIT2", Latin1(std::string(279, 'x')));  // 300 bytes with the header
        // The old tag's length is kept, so the audio does not move: 2048 - 10 - 290 leaves 1748
        // bytes of padding, all of them zeroed where the old frame was longer or shorter.
        cases.push_back({"2048-byte tag rewritten in place", Cat({Tag(3, 0, old, 2048 - 10 - old.size()), audio}),
                         [](TID3v2& t) { t.SetTitle(std::string(279, 'x')); }, Cat({Tag(3, 0, frames, 1748), audio}),
                         2038});
    }
    {
        const Bytes old = Frame23("TIT2", Latin1("Old"));
        const Bytes frames = Frame23("TIT2", Latin1("New"));
        // The new frame would fit easily, but a tag this large is not reused: the file is rebuilt
        // with the standard 4096 bytes, and the excess padding is given back.
        cases.push_back({"5000-byte tag rebuilt to 4096", Cat({Tag(3, 0, old, 5000 - 10 - old.size()), audio}),
                         [](TID3v2& t) { t.SetTitle("New"); },
                         Cat({Tag(3, 0, frames, 4096 - 10 - frames.size()), audio}), 4086});
    }
    {
        // The old tag has no padding and takes 10 + 14 = 24 bytes, while "Newer" needs 26. Two
        // bytes too few are enough to force a rebuild, as writing in place would run into the
        // audio.
        const Bytes old = Frame23("TIT2", Latin1("Old"));
        const Bytes frames = Frame23("TIT2", Latin1("Newer"));
        cases.push_back({"tag smaller than the frames rebuilt", Cat({Tag(3, 0, old, 0), audio}),
                         [](TID3v2& t) { t.SetTitle("Newer"); },
                         Cat({Tag(3, 0, frames, 4096 - 10 - frames.size()), audio}), 4086});
    }
    {
        // The frame takes 10 + 1 + 5000 = 5011 bytes, already past 4096, so the tag ends right
        // behind it and the header states 5011.
        const Bytes frames = Frame23("TIT2", Latin1(std::string(5000, 'y')));
        cases.push_back({"frames over 4096 bytes get no padding", audio,
                         [](TID3v2& t) { t.SetTitle(std::string(5000, 'y')); }, Cat({Tag(3, 0, frames, 0), audio}),
                         int32_t(frames.size())});
    }
    {
        // The embedded zeros need an explicit length, since a string built from the bare literal
        // would stop at the first one. COMM gets the language "eng" and an empty description; WXXX
        // likewise starts with an empty description.
        const Bytes frames =
            Cat({Frame23("TIT2", Latin1("Ti")), Frame23("TPE1", Latin1("Ar")), Frame23("TALB", Latin1("Al")),
                 Frame23("TRCK", Latin1("9")), Frame23("TYER", Latin1("1990")), Frame23("TCON", Latin1("Ska")),
                 Frame23("COMM", Latin1(std::string("eng\0Co", 6))), Frame23("TCOM", Latin1("Cm")),
                 Frame23("TCOP", Latin1("Cp")), Frame23("TLAN", Latin1("La")),
                 Frame23("WXXX", Latin1(std::string("\0http://l/", 10)))});
        // New frames follow a fixed order of fields. The setters below happen to run in the same
        // order, so the frame order should be read from the expected bytes and not from the calls.
        cases.push_back({"every field in slot order", audio,
                         [](TID3v2& t) {
                             t.SetTitle("Ti");
                             t.SetArtist("Ar");
                             t.SetAlbum("Al");
                             t.SetTrack(9);
                             t.SetYear("1990");
                             t.SetGenre("Ska");
                             t.SetComment("Co");
                             t.SetComposer("Cm");
                             t.SetCopyright("Cp");
                             t.SetLanguage("La");
                             t.SetLink("http://l/");
                         },
                         Cat({Tag(3, 0, frames, 4096 - 10 - frames.size()), audio}), 4086});
    }
    {
        // Track 0 and an empty text both mean that a field is not set, so neither may leave an
        // empty frame behind.
        const Bytes frames = Frame23("TIT2", Latin1("Only"));
        cases.push_back({"track 0 and an empty comment write no frame", audio,
                         [](TID3v2& t) {
                             t.SetTitle("Only");
                             t.SetTrack(0);
                             t.SetComment("");
                         },
                         Cat({Tag(3, 0, frames, 4096 - 10 - frames.size()), audio}), 4086});
    }
    {
        // The old tag is 24 bytes and the new one 4096, so the audio shifts by 4072 bytes. A lost,
        // repeated or short block in the copy would show in the comparison.
        const Bytes big = Audio(150000);  // more than one copy block
        const Bytes frames = Frame23("TIT2", Latin1("Bigger"));
        cases.push_back({"large file copied whole", Cat({Tag(3, 0, Frame23("TIT2", Latin1("Old")), 0), big}),
                         [](TID3v2& t) { t.SetTitle("Bigger"); },
                         Cat({Tag(3, 0, frames, 4096 - 10 - frames.size()), big}), 4086});
    }
    {
        // Ten bytes are just enough to be read as a tag header. They do not start with "ID3", so
        // they are content and have to stay behind the new tag.
        const Bytes frames = Frame23("TIT2", Latin1("x"));
        cases.push_back({"ten placeholder bytes", Str("ABCDEFGHIJ"), [](TID3v2& t) { t.SetTitle("x"); },
                         Cat({Tag(3, 0, frames, 4096 - 10 - frames.size()), Str("ABCDEFGHIJ")}), 4086});
    }
    {
        // The old tag is 10 + 14 + 1000 = 1024 bytes long and the new frame is again 14, so it can
        // be rewritten in place. The version byte has to change along with the frames, or a reader
        // would take 2.3 sizes for syncsafe ones.
        const Bytes old = Tag(4, 0, Frame24("TIT2", Latin1("Old")), 1000);
        const Bytes frames = Frame23("TIT2", Latin1("New"));
        cases.push_back({"v24 tag with room becomes v23 in place", Cat({old, audio}),
                         [](TID3v2& t) { t.SetTitle("New"); }, Cat({InPlaceTag(old.size(), frames), audio}),
                         int32_t(old.size() - 10)});
    }
    // A tag claiming more than the file is refused (ID3v2Keep.UnreadableTagsAreNotWritten).
    return cases;
}

TEST(ID3v2Write, ExactBytes) {
    for (const WriteCase& c : WriteCases()) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.File("song.mp3");
        WriteBytes(path, c.before);
        TID3v2 tag;
        // Sets fields without reading the file first. WriteTag therefore has to look at the old
        // tag itself to know its size and its frames.
        c.set(tag);
        ASSERT_TRUE(tag.WriteTag(path));
        const Bytes after = ReadBytes(path);
        // HeaderSize reads bytes 6 to 9 without checking the length, which holds because a
        // successful write has put at least a header there.
        EXPECT_EQ(HeaderSize(after), c.headerSize);
        EXPECT_SAME(after, c.after);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.mp3"});
    }
}

TEST(ID3v2Write, ReadsBackWhatWasWritten) {
    TempFolder dir;
    const std::string path = dir.File("song.mp3");
    // TENC is not set by any call below, so its value can reach the second read just by being
    // carried from this tag. The 82-byte tag is too small for the new frames, which forces a
    // rebuild.
    WriteBytes(path, Cat({Tag(3, 0, Frame23("TENC", Latin1("Encoder 1.0")), 50), Audio(100)}));
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadTag(path));
    tag.SetTitle("A title");
    tag.SetArtist("An artist");
    tag.SetAlbum("An album");
    tag.SetTrack(12);
    tag.SetYear("2024");
    tag.SetGenre("Jazz");
    tag.SetComment("A comment");
    tag.SetComposer("A composer");
    tag.SetCopyright("A copyright");
    tag.SetLanguage("eng");
    tag.SetLink("http://example.org/");
    const FieldMap written = FieldsOf(tag);
    ASSERT_TRUE(tag.WriteTag(path));
    // A new object, so that nothing kept in the first one can hide a value missing from the file.
    TID3v2 again;
    ASSERT_TRUE(again.ReadTag(path));
    EXPECT_EQ(FieldsOf(again), written);
    EXPECT_EQ(again.Encoder(), "Encoder 1.0");
    EXPECT_EQ(again.Version(), 3);
    // TagSize includes the header, so it is the full 4096 where the header itself states 4086.
    EXPECT_EQ(again.TagSize(), 4096);
}

TEST(ID3v2Write, ReadOnlyFileIsWritten) {
    for (bool rebuild : {false, true}) {
        SCOPED_TRACE(rebuild ? "rebuild" : "in place");
        TempFolder dir;
        const std::string path = dir.File("song.mp3");
        // The two ways of writing meet the attribute differently: one opens the file itself for
        // writing, the other puts a new file in its place. Without a tag a rebuild is needed; 200
        // bytes of padding leave room to write in place.
        WriteBytes(path, rebuild ? Audio(100) : Cat({Tag(3, 0, {}, 200), Audio(100)}));
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        TID3v2 tag;
        tag.SetTitle("RO");
        EXPECT_TRUE(tag.WriteTag(path));
        TID3v2 again;
        ASSERT_TRUE(again.ReadTag(path));
        EXPECT_EQ(again.Title(), "RO");
    }
}

// A write must not open the path in a way that creates the file, or it would leave a tag with no
// audio behind.
TEST(ID3v2Write, MissingFileFailsAndCreatesNothing) {
    TempFolder dir;
    TID3v2 tag;
    tag.SetTitle("x");
    EXPECT_FALSE(tag.WriteTag(dir.File("missing.mp3")));
    EXPECT_TRUE(dir.Names().empty());
}

// The frames of an old tag and of the new one, written by an object that never read the file: fields that
// differ from the file's take their frames' places (new ones at the end), everything else stays in order.
struct CarryCase {
    const char* name;
    uint8_t version;
    uint8_t tagFlags;
    // In the form of `version`, so the sizes, ids and flags here may differ from those in
    // `carried`, which is in 2.3 form throughout.
    Bytes oldFrames;
    // Also decides what is removed: a field left unset is empty, and if the old tag has a value
    // for it, that counts as cleared. A row that wants such a frame kept has to set the same value
    // again.
    std::function<void(TID3v2&)> set;
    // Frames expected at the front, in their old order. A field changed in place appears here too
    // if other frames follow it.
    Bytes carried;
    Bytes own;  // after the carried frames
};

std::vector<CarryCase> CarryCases() {
    // The type byte 3 stands between the MIME type's terminator and an empty description. The data
    // holds FF 00 FF E0, from which undoing unsynchronisation would wrongly take the zero, so a
    // frame not marked for it must not be processed.
    const Bytes picture =
        Cat({{0}, Str("image/png"), {0, 3, 0}, {0x89, 'P', 'N', 'G', 0xFF, 0x00, 0xFF, 0xE0, 0, 0, 1, 2, 3}});
    const Bytes priv = Cat({Str("owner"), {0, 0xFF, 0xFE, 0x00}});
    // 200 is 00 00 01 48 as a syncsafe size and 00 00 00 C8 as a plain one, so a size copied from
    // 2.4 to 2.3 without conversion is noticed. The bytes wrap at 256 and give a pattern in which
    // a shift shows.
    const Bytes data200 = [] {
        Bytes d(200);
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = uint8_t(i * 7);
        return d;
    }();
    // Captures the text by value, because the returned function is called long after the argument
    // is gone.
    auto title = [](const std::string& s) { return [s](TID3v2& t) { t.SetTitle(s); }; };
    const Bytes titleN = Frame23("TIT2", Latin1("N"));
    // Converting 2.4 to 2.3 moves more than sizes. Status flags shift up one bit, 0x30 to 0x60.
    // Format flags 0x45 become 0x60: the group byte 0x11 and method byte 0x22 change places and
    // the length is dropped. A compressed frame keeps its length, rewritten from 07 68 to 03 E8
    // for 1000; without a length it cannot be expressed in 2.3 and is dropped. New text follows
    // the encoding of the frame it replaces, with UTF-8 turning into UTF-16.
    std::vector<CarryCase> cases = {
        {"v23 picture, private and utf16 frames survive",
         3,
         0,
         Cat({Frame23("TIT2", Latin1("Old")), Frame23("APIC", picture, 0x40, 0), Frame23("PRIV", priv),
              Frame23("TXXX", Utf16("wide"))}),
         title("N"),
         Cat({titleN, Frame23("APIC", picture, 0x40, 0), Frame23("PRIV", priv), Frame23("TXXX", Utf16("wide"))}),
         {}},
        {"v23 frame marked for discard on change", 3, 0, Frame23("PRIV", priv, 0x80, 0), title("N"), {}, titleN},
        {"v23 unreadable utf16 title kept while the field is empty", 3, 0,
         Cat({Frame23("TIT2", Cat({{1}, Wide(1, OutsideCodePage)})), Frame23("TPE1", Latin1("A"))}),
         [](TID3v2& t) { t.SetArtist("B"); }, Frame23("TIT2", Cat({{1}, Wide(1, OutsideCodePage)})),
         Frame23("TPE1", Latin1("B"))},
        {"v23 utf16 track replaced in its own encoding",
         3,
         0,
         Frame23("TRCK", Utf16("4")),
         [](TID3v2& t) { t.SetTrack(5); },
         {},
         Frame23("TRCK", Cat({{1}, Wide(1, L"5")}))},
        {"v23 utf16 title replaced in its own encoding",
         3,
         0,
         Frame23("TIT2", Utf16("Wide")),
         title("N"),
         {},
         Frame23("TIT2", Cat({{1}, Wide(1, L"N")}))},
        {"v23 cleared field drops its frame",
         3,
         0,
         Frame23("TIT2", Latin1("Old")),
         [](TID3v2& t) { t.SetArtist("B"); },
         {},
         Frame23("TPE1", Latin1("B"))},
        {"v23 earlier comments kept, the read one replaced", 3, 0,
         Cat({Frame23("COMM", Comm("iTunNORM", " 0000 0001")), Frame23("COMM", Comm("", "old words"))}),
         [](TID3v2& t) { t.SetComment("new words"); }, Frame23("COMM", Comm("iTunNORM", " 0000 0001")),
         Frame23("COMM", Latin1(std::string("eng\0new words", 13)))},
        {"v23 fallback frames stay", 3, 0, Cat({Frame23("TIT1", Latin1("Grp")), Frame23("TOPE", Latin1("Orig"))}),
         [](TID3v2& t) {
             // "N" differs from the title read through TIT1, so a TIT2 is added and TIT1 stays.
             // "Orig" equals what TOPE already gives, so no TPE1 is written.
             t.SetTitle("N");
             t.SetArtist("Orig");
         },
         Cat({Frame23("TIT1", Latin1("Grp")), Frame23("TOPE", Latin1("Orig"))}), titleN},
        {"v23 a cleared field loses its fallback too",
         3,
         0,
         Cat({Frame23("TIT1", Latin1("Grp")), Frame23("TOPE", Latin1("Orig"))}),
         [](TID3v2& t) { t.SetArtist("Orig"); },
         Frame23("TOPE", Latin1("Orig")),
         {}},
        {"v23 extended header dropped, frames kept", 3, 0x40,
         Cat({BigEndian32(6), Repeat(0, 6), Frame23("PRIV", priv)}), title("N"), Cat({Frame23("PRIV", priv)}), titleN},
        // Whole-tag unsynchronisation: 0xFF 0xE0 is stored as 0xFF 0x00 0xE0; the frame size counts 3 bytes.
        {"v23 unsynchronised tag restored", 3, 0x80,
         Cat({Str("PRIV"), BigEndian32(3), {0, 0}, {0xFF, 0x00, 0xE0, 0x05}}), title("N"),
         Cat({Frame23("PRIV", {0xFF, 0xE0, 0x05})}), titleN},
        {"v24 plain frame", 4, 0, Frame24("APIC", data200), title("N"), Cat({Frame23("APIC", data200)}), titleN},
        {"v24 status flags moved", 4, 0, Frame24("PRIV", priv, 0x30, 0), title("N"),
         Cat({Frame23("PRIV", priv, 0x60, 0)}), titleN},
        {"v24 frame marked for discard on change", 4, 0, Frame24("PRIV", priv, 0x40, 0), title("N"), {}, titleN},
        {"v24 frame unsynchronisation undone", 4, 0,
         Frame24("PRIV", {0xFF, 0x00, 0xE0, 0x41, 0xFF, 0x00, 0x00}, 0, 0x02), title("N"),
         Cat({Frame23("PRIV", {0xFF, 0xE0, 0x41, 0xFF, 0x00})}), titleN},
        {"v24 tag unsynchronisation undone", 4, 0x80, Frame24("PRIV", {0xFF, 0x00, 0xE0}), title("N"),
         Cat({Frame23("PRIV", {0xFF, 0xE0})}), titleN},
        {"v24 data length indicator dropped", 4, 0, Frame24("PRIV", Cat({Syncsafe(3), {1, 2, 3}}), 0, 0x01), title("N"),
         Cat({Frame23("PRIV", {1, 2, 3})}), titleN},
        {"v24 compressed frame keeps its length", 4, 0,
         Frame24("PRIV", Cat({Syncsafe(1000), {0x78, 0x9C, 1, 2}}), 0, 0x09), title("N"),
         Cat({Frame23("PRIV", Cat({BigEndian32(1000), {0x78, 0x9C, 1, 2}}), 0, 0x80)}), titleN},
        {"v24 group and method bytes reordered", 4, 0,
         Frame24("PRIV", Cat({{0x11, 0x22}, Syncsafe(2), {9, 9}}), 0, 0x45), title("N"),
         Cat({Frame23("PRIV", {0x22, 0x11, 9, 9}, 0, 0x60)}), titleN},
        {"v24 compressed frame without length dropped",
         4,
         0,
         Frame24("PRIV", {0x78, 0x9C, 1, 2}, 0, 0x08),
         title("N"),
         {},
         titleN},
        {"v24 recording time and utf8 artist converted", 4, 0,
         Cat({Frame24("TDRC", Latin1("2004-05-06")), Frame24("TPE1", Cat({{3}, Str("cafe")})),
              Frame24("TSOP", Latin1("sort"))}),
         [](TID3v2& t) {
             // Year and artist repeat what the old frames read as, which keeps those frames and
             // has them converted instead of removed. TDRC yields TYER and TDAT, but no TIME, as
             // it holds no time of day.
             t.SetTitle("N");
             t.SetYear("2004");
             t.SetArtist("cafe");
         },
         Cat({Frame23("TYER", Latin1("2004")), Frame23("TDAT", Latin1("0605")),
              Frame23("TPE1", Cat({{1}, Wide(1, L"cafe")}))}),
         titleN},
        {"v24 utf8 title replaced as utf16",
         4,
         0,
         Frame24("TIT2", Cat({{3}, Str("x")})),
         title("N"),
         {},
         Frame23("TIT2", Cat({{1}, Wide(1, L"N")}))},
        {"v22 frames renamed, picture converted, encrypted meta dropped",
         2,
         0,
         Cat({Frame22("TT2", Latin1("Old")), Frame22("TP1", Utf16("Wide")),
              Frame22("PIC", Cat({{0}, Str("PNG"), {3}, Str("d"), {0}, {1, 2}})), Frame22("CRM", Str("o")),
              Frame22("TOA", Latin1("Orig"))}),
         [](TID3v2& t) {
             // The title's frame is first in the old tag, so the new one takes that place and
             // nothing is appended. The artist is set to its old value, which keeps TP1 with its
             // UTF-16 text under the new id; CRM has no 2.3 form and goes.
             t.SetTitle("N");
             t.SetArtist("Wide");
         },
         Cat({titleN, Frame23("TPE1", Utf16("Wide")),
              Frame23("APIC", Cat({{0}, Str("image/png"), {0}, {3}, Str("d"), {0}, {1, 2}})),
              Frame23("TOPE", Latin1("Orig"))}),
         {}},
    };
    return cases;
}

TEST(ID3v2Carry, FramesSurviveAWrite) {
    const Bytes audio = Audio(400);
    for (const CarryCase& c : CarryCases()) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.File("song.mp3");
        // 100 bytes of padding leave room for frames that grow in conversion, such as UTF-8 text
        // turned into UTF-16, so each case is written in place and the old tag's size still
        // applies.
        const Bytes oldTag = Tag(c.version, c.tagFlags, c.oldFrames, 100);
        WriteBytes(path, Cat({oldTag, audio}));
        TID3v2 tag;
        c.set(tag);
        ASSERT_TRUE(tag.WriteTag(path));
        const Bytes after = ReadBytes(path);
        EXPECT_SAME(after, Cat({InPlaceTag(oldTag.size(), Cat({c.carried, c.own})), audio}));
        // A second write changes nothing more.
        ASSERT_TRUE(tag.WriteTag(path));
        // Now the old tag is the one just written, with the object's own values in it. A frame
        // appended again or converted twice would show here.
        EXPECT_SAME(ReadBytes(path), after);
    }
}

TEST(ID3v2Carry, PictureSurvivesARebuild) {
    TempFolder dir;
    const std::string path = dir.File("song.mp3");
    // The data is 6014 bytes, 2E 7E as a syncsafe size and 17 7E as a plain one, so the size must
    // be converted as the frame is copied.
    Bytes picture = Cat({{0}, Str("image/jpeg"), {0, 3, 0}, Audio(6000)});
    const Bytes audio = Audio(300);
    // "Old" and "New" take the same space, so the frames would fit in place. The tag is over 4096
    // bytes, though, so the file is rebuilt and the 64 bytes of padding are gone afterwards.
    WriteBytes(path, Cat({Tag(4, 0, Cat({Frame24("TIT2", Latin1("Old")), Frame24("APIC", picture)}), 64), audio}));
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadTag(path));
    tag.SetTitle("New");
    ASSERT_TRUE(tag.WriteTag(path));
    EXPECT_SAME(ReadBytes(path),
                Cat({Tag(3, 0, Cat({Frame23("TIT2", Latin1("New")), Frame23("APIC", picture)}), 0), audio}));
    TID3v2 again;
    ASSERT_TRUE(again.ReadTag(path));
    EXPECT_EQ(again.Title(), "New");
}

// Sizes a crafted file may hold: the walk must end and read nothing outside the tag.
TEST(ID3v2Hostile, CraftedSizes) {
    const Bytes ok = Frame23("TIT2", Latin1("ok"));
    // Builds a bare frame header without data, so the size can claim what the tag does not hold.
    auto header23 = [](const std::string& id, uint32_t size) { return Cat({Str(id), BigEndian32(size), {0, 0}}); };
    Bytes allOnes = Cat({Tag(3, 0, ok, 20), Audio(200)});
    // Bytes 6 to 9 are the tag size. None of them is a valid syncsafe byte, and even with the top
    // bits ignored the size is far beyond the file.
    std::fill(allOnes.begin() + 6, allOnes.begin() + 10, 0xFF);
    Bytes zeroFrames = ok;
    // Each empty frame is just its ten-byte header, and the last one ends exactly at the tag's end
    // with no padding. The walk has to advance by the header and stop there, neither looping on
    // size 0 nor looking for one more header.
    for (int i = 0; i < 20; ++i)
        zeroFrames = Cat({zeroFrames, Frame23("PRIV", {})});
    // Only a tag walked to its end is written; the others are refused and left as they were.
    const struct {
        const char* name;
        // The sizes sit where 32-bit sums go wrong. Adding the ten header bytes to 0xFFFFFFFF
        // wraps to 9, and 0x7FFFFFF6 plus ten is 0x80000000, negative if signed. A size has to be
        // compared with the bytes left, not added to the position first.
        Bytes file;
        // "ok" where the title stands before the bad frame, because what was read up to there is
        // kept. Empty where the extended header or the tag size is wrong and the walk has no valid
        // start.
        const char* title;
        bool writable = false;
    } cases[] = {
        {"v23 size 0xFFFFFFFF", Cat({Tag(3, 0, Cat({ok, header23("PRIV", 0xFFFFFFFF), Audio(40)}), 0), Audio(100)}),
         "ok"},
        {"v23 size 0x80000000", Cat({Tag(3, 0, Cat({ok, header23("PRIV", 0x80000000), Audio(40)}), 0), Audio(100)}),
         "ok"},
        {"v23 size 0x7FFFFFF6", Cat({Tag(3, 0, Cat({ok, header23("PRIV", 0x7FFFFFF6), Audio(40)}), 0), Audio(100)}),
         "ok"},
        {"v24 largest syncsafe size",
         Cat({Tag(4, 0, Cat({Frame24("TIT2", Latin1("ok")), Str("PRIV"), {0x7F, 0x7F, 0x7F, 0x7F, 0, 0}}), 30),
              Audio(100)}),
         "ok"},
        {"v22 size 0xFFFFFF",
         Cat({Tag(2, 0, Cat({Frame22("TT2", Latin1("ok")), Str("PIC"), {0xFF, 0xFF, 0xFF}}), 30), Audio(100)}), "ok"},
        {"zero-size frames up to the end", Cat({Tag(3, 0, zeroFrames, 0), Audio(100)}), "ok", true},
        {"extended header size 0xFFFFFFFF", Cat({Tag(3, 0x40, Cat({BigEndian32(0xFFFFFFFF), ok}), 10), Audio(100)}),
         ""},
        {"frame passing the tag end", Cat({Tag(3, 0, Cat({ok, header23("TIT2", 500)}), 0), Audio(1000)}), "ok"},
        {"header size bytes taken whole", allOnes, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.File("song.mp3");
        WriteBytes(path, c.file);
        TID3v2 tag;
        ASSERT_TRUE(tag.ReadTag(path));
        // In the case where a second TIT2 claims 500 bytes, those bytes exist in the file but are
        // audio. The title must stay "ok" and not be replaced by them.
        EXPECT_EQ(tag.Title(), c.title);
        tag.SetArtist("W");
        // Refused tags end with the comparison of the whole file; the checks after this block
        // assume a new tag.
        if (!c.writable) {
            EXPECT_FALSE(tag.WriteTag(path));
            EXPECT_FALSE(tag.LastError().empty());
            EXPECT_SAME(ReadBytes(path), c.file);
            continue;
        }
        ASSERT_TRUE(tag.WriteTag(path));
        TID3v2 again;
        ASSERT_TRUE(again.ReadTag(path));
        EXPECT_EQ(again.Artist(), "W");
        // The title was read from the old tag and not set, so it has to survive next to the new
        // artist.
        EXPECT_EQ(again.Title(), c.title);
        EXPECT_EQ(again.Version(), 3);
    }
}

TEST(ID3v2Replace, NeighbourTildeFileUntouched) {
    TempFolder dir;
    const std::string path = dir.File("song.mp3");
    const Bytes audio = Audio(2000);
    WriteBytes(path, audio);
    // A name that a rebuild could easily choose for its temporary file. The file has no tag, so
    // the write does need a rebuild.
    WriteBytes(dir.File("song.mp3~"), Str("keep me"));
    TID3v2 tag;
    tag.SetTitle("T");
    ASSERT_TRUE(tag.WriteTag(path));
    EXPECT_SAME(ReadBytes(dir.File("song.mp3~")), Str("keep me"));
    // Both names and no third: the neighbour is still there and nothing temporary is left.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"song.mp3", "song.mp3~"}));
    const Bytes frames = Frame23("TIT2", Latin1("T"));
    EXPECT_SAME(ReadBytes(path), Cat({Tag(3, 0, frames, 4096 - 10 - frames.size()), audio}));
}

// Another program holds the file open; the write fails or succeeds whole, and the audio is never lost.
TEST(ID3v2Replace, OpenTargetNeverLosesTheFile) {
    const struct {
        const char* name;
        bool rebuild;
        // What the other program lets others do while it has the file open. Without
        // FILE_SHARE_WRITE it cannot be opened for writing, and without FILE_SHARE_DELETE it
        // cannot be renamed or replaced.
        DWORD share;
        bool mayFail;
    } cases[] = {
        {"rebuild, reader without delete sharing", true, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"in place, reader denying writes", false, FILE_SHARE_READ, true},
        {"rebuild, reader allowing delete", true, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.File("song.mp3");
        const Bytes audio = Audio(3000);
        // A file without a tag leads to a rebuild; an old tag with 500 bytes of padding has room
        // for the new title in place.
        const Bytes before = c.rebuild ? audio : Cat({Tag(3, 0, Frame23("TIT2", Latin1("Old")), 500), audio});
        WriteBytes(path, before);
        HANDLE locker = CreateFileA(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(locker, INVALID_HANDLE_VALUE);
        TID3v2 tag;
        tag.SetTitle("New");
        // Stored and not asserted, since either outcome can be right. An ASSERT before CloseHandle
        // would also return with the handle still open, and the folder could not be removed.
        const bool ok = tag.WriteTag(path);
        CloseHandle(locker);
        // Holds after a failed write too: a rebuild that cannot replace the file has to remove the
        // new copy it made.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.mp3"});
        TID3v2 again;
        ASSERT_TRUE(again.ReadTag(path));
        if (ok) {
            EXPECT_EQ(again.Title(), "New");
            // Looks for the audio as one unbroken run, wherever the new tag's size has put it.
            EXPECT_TRUE(Contains(ReadBytes(path), audio));
        } else {
            EXPECT_TRUE(c.mayFail);
            EXPECT_SAME(ReadBytes(path), before);
        }
        // These two have to fail, because the sharing mode forbids the very step they need. With
        // delete sharing allowed, a rebuild may succeed or fail, and the branches above cover
        // both.
        if (!c.rebuild || c.share == (FILE_SHARE_READ | FILE_SHARE_WRITE)) {
            EXPECT_FALSE(ok);
        }
    }
}

}  // namespace
