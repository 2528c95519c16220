// Tags as other programs write them, read and written back: with no change and with one changed field, every
// frame but the changed field's stays byte for byte, and the audio is never touched. Tags that cannot be read
// to their end are not written at all.
#include <gtest/gtest.h>

#include <functional>

#include "TagFixtures.h"
#include "controls/ID3v2.h"

namespace {

// Latin1 puts the encoding byte 0 in front of the text, so Text("TRCK", "3") has two data bytes
// behind its frame header. No flags are given, so the frame counts as plain: neither compressed
// nor unsynchronised.
Bytes Text(const std::string& id, const std::string& text) {
    return Frame23(id, Latin1(text));
}

// The leading 1 is the encoding byte for UTF-16. Wide is given the same number, and the two have
// to agree or the frame would announce one encoding and hold another.
Bytes Utf16Frame(const std::string& id, const std::wstring& text) {
    return Frame23(id, Cat({{1}, Wide(1, text)}));
}

// `frames` with the one at `at` replaced (appended when `at` is the end, removed when `frame` is empty).
std::vector<Bytes> With(std::vector<Bytes> frames, size_t at, const Bytes& frame) {
    // Tested before anything indexes the vector, because frames[at] would be out of bounds here.
    // With two frames, With(frames, 2, f) returns three.
    if (at == frames.size())
        frames.push_back(frame);
    else if (frame.empty())
        frames.erase(frames.begin() + std::ptrdiff_t(at));
    else
        frames[at] = frame;
    return frames;
}

// The rows are brace-initialised in this member order, so moving or inserting a member means
// changing each row. Both expectations are lists of 2.3 frames, whatever version the old tag has.
struct KeepCase {
    // Held as std::string because the genre cases join their names at run time; a const char*
    // would point into a temporary that is gone when the test runs.
    std::string name;
    Bytes tag;                            // the old tag as another program wrote it
    FieldMap read;                        // some of the fields it reads as
    std::vector<Bytes> resaved;           // its frames after a write with nothing changed
    // Must change exactly one field for the test to mean anything: the frames in `changed` are
    // compared whole, so a second altered field would show up as another differing frame.
    std::function<void(TID3v2&)> change;  // one field changed...
    std::vector<Bytes> changed;           // ...and the frames after that write
};

std::vector<KeepCase> KeepCases() {
    std::vector<KeepCase> cases;
    {
        // 0xFF followed by 0xE9, a byte whose top three bits are set, looks like an MPEG sync, so
        // unsynchronisation has to put a zero between them. Without such a pair the stored tag
        // would equal the plain one and the case would test nothing.
        const std::vector<Bytes> frames = {Text("TIT2", "Caf\xFF\xE9 Bar"), Text("TPE1", "Artist"),
                                           Text("TALB", "Album"), Text("TRCK", "3")};
        // The frames are joined first and unsynchronised afterwards as one run, so their size
        // fields count the restored bytes and not the stored ones.
        const Bytes all = Cat({frames[0], frames[1], frames[2], frames[3]});
        cases.push_back({"v23 tag-wide unsynchronisation",
                         Tag(3, 0x80, Unsynchronise(all), 32),
                         {{"Title", "Caf\xFF\xE9 Bar"}, {"Artist", "Artist"}, {"Track", "3"}},
                         frames,
                         [](TID3v2& t) { t.SetArtist("New Artist"); },
                         With(frames, 1, Text("TPE1", "New Artist"))});
    }
    {
        // Two PRIV frames share an id, so a write that looked frames up by id alone would lose or
        // swap one. "(17)" reads as an empty genre, yet its frame has to survive the title change.
        const std::vector<Bytes> frames = {Text("TIT2", "Title"),
                                           Text("TPE1", "Artist"),
                                           Text("TALB", "Album"),
                                           Text("TRCK", "4/12"),
                                           Text("TYER", "2001"),
                                           Text("TCON", "(17)"),
                                           Frame23("PRIV", Cat({Str("one"), {0, 1, 2}})),
                                           Frame23("PRIV", Cat({Str("two"), {0, 0xFF, 0xFE}}))};
        Bytes all;
        for (const Bytes& f : frames)
            all = Cat({all, f});
        // Flag 0x40 announces an extended header, but the first frame follows at once. Taken as an
        // extended header size, the letters TIT2 are 0x54495432, or 1414091826, far beyond the
        // tag, so the flag has to be disregarded for the frames to be found.
        cases.push_back({"v23 extended-header flag without an extended header",
                         Tag(3, 0x40, all, 100),
                         {{"Title", "Title"}, {"Track", "4"}, {"Genre", ""}},
                         frames,
                         [](TID3v2& t) { t.SetTitle("New title"); },
                         With(frames, 0, Text("TIT2", "New title"))});
    }
    {
        // The two sizes fail differently as syncsafe numbers. 00 00 01 2C is well formed and gives
        // 128 + 44 = 172, which lands inside the data; 00 00 00 C8 has a top bit set, which no
        // syncsafe number may have.
        const Bytes big = Cat({Str("big"), {0}, Repeat(7, 296)});  // 300 bytes: 00 00 01 2C
        const Bytes mid = Cat({Str("mid"), {0}, Repeat(9, 196)});  // 200 bytes: 00 00 00 C8
        cases.push_back({"v24 sizes written as plain numbers",
                         Tag(4, 0,
                             Cat({FramePlain24("TIT2", Latin1("Title")), FramePlain24("PRIV", big),
                                  FramePlain24("TPE1", Latin1("Artist")), FramePlain24("PRIV", mid),
                                  FramePlain24("TALB", Latin1("Album"))}),
                             50),
                         {{"Title", "Title"}, {"Artist", "Artist"}, {"Album", "Album"}},
                         {Text("TIT2", "Title"), Frame23("PRIV", big), Text("TPE1", "Artist"), Frame23("PRIV", mid),
                          Text("TALB", "Album")},
                         [](TID3v2& t) { t.SetAlbum("New"); },
                         {Text("TIT2", "Title"), Frame23("PRIV", big), Text("TPE1", "Artist"), Frame23("PRIV", mid),
                          Text("TALB", "New")}});
    }
    {
        // A read holds 249 characters; the whole title stays in the file while the user does not change it.
        const std::vector<Bytes> frames = {Text("TIT2", std::string(300, 'x')), Text("TPE1", "A")};
        // The object holds 249 characters, and so does a fresh read of the file, so the title
        // counts as unchanged and its 300-character frame is kept. Writing the field back from the
        // object would cut it.
        cases.push_back({"title longer than a read holds",
                         Tag(3, 0, Cat({frames[0], frames[1]}), 10),
                         {{"Title", std::string(249, 'x')}},
                         frames,
                         [](TID3v2& t) { t.SetArtist("B"); },
                         With(frames, 1, Text("TPE1", "B"))});
    }
    // The genre is the text behind the last closing parenthesis, and each of these ends with one,
    // so the field reads empty. An empty field that was empty when read is no request to remove
    // TCON.
    for (const char* genre : {"(17)", "(13)", "Rock (Live)"}) {
        const std::vector<Bytes> frames = {Text("TIT2", "Song"), Text("TCON", genre)};
        cases.push_back({std::string("genre reading empty: ") + genre,
                         Tag(3, 0, Cat({frames[0], frames[1]}), 20),
                         {{"Genre", ""}},
                         frames,
                         [](TID3v2& t) { t.SetTitle("Other"); },
                         With(frames, 0, Text("TIT2", "Other"))});
    }
    {
        const Bytes text = Latin1("Squeezed Title");
        // A 2.3 compressed frame starts with the unpacked length as a plain four-byte number, here
        // 15: fourteen characters and the encoding byte. Format flag 0x80 marks the compression.
        const Bytes packed = Frame23("TIT2", Cat({BigEndian32(uint32_t(text.size())), Compress(text)}), 0, 0x80);
        const std::vector<Bytes> frames = {packed, Text("TPE1", "Artist")};
        const Bytes tag = Tag(3, 0, Cat({packed, frames[1]}), 40);
        // The packed frame has to come back with its flag, length and compressed bytes untouched,
        // although reading the title needs it unpacked.
        cases.push_back({"v23 compressed title kept",
                         tag,
                         {{"Title", "Squeezed Title"}},
                         frames,
                         [](TID3v2& t) { t.SetArtist("Someone"); },
                         With(frames, 1, Text("TPE1", "Someone"))});
        // A replaced title is written as ordinary text: flag 0x80 and the length prefix must go
        // with the old data, or a reader would try to unpack plain characters.
        cases.push_back({"v23 compressed title replaced",
                         tag,
                         {{"Title", "Squeezed Title"}},
                         frames,
                         [](TID3v2& t) { t.SetTitle("Plain"); },
                         With(frames, 0, Text("TIT2", "Plain"))});
    }
    {
        const Bytes text = Latin1("Packed");
        // What the 2.4 frames below become in 2.3. The compressed data is carried over as it is,
        // while the length changes from syncsafe to plain form and the flags from 0x09 to 0x80.
        // The artist's unsynchronisation is undone, since 2.3 has no such flag for a single frame.
        const std::vector<Bytes> frames = {
            Frame23("TIT2", Cat({BigEndian32(uint32_t(text.size())), Compress(text)}), 0, 0x80),
            Text("TPE1", "Caf\xFF\xE9")};
        cases.push_back({"v24 compressed and unsynchronised frames",
                         Tag(4, 0,
                             Cat({Frame24("TIT2", Cat({Syncsafe(uint32_t(text.size())), Compress(text)}), 0, 0x09),
                                  Frame24("TPE1", Unsynchronise(Latin1("Caf\xFF\xE9")), 0, 0x02)}),
                             40),
                         {{"Title", "Packed"}, {"Artist", "Caf\xFF\xE9"}},
                         frames,
                         [](TID3v2& t) { t.SetAlbum("Disc"); },
                         With(frames, 2, Text("TALB", "Disc"))});
    }
    {
        // The first comment's description marks it as a program's own, so the second, without a
        // description, is the one read and replaced. Both use "deu" so that a rewrite falling back
        // to "eng" is noticed.
        const std::vector<Bytes> frames = {Frame23("COMM", Comm("iTunNORM", " 00000001", "deu")),
                                           Frame23("COMM", Comm("", "words", "deu")), Text("TIT2", "T")};
        cases.push_back({"comment updated in place, keeping its language",
                         Tag(3, 0, Cat({frames[0], frames[1], frames[2]}), 60),
                         {{"Comment", "words"}},
                         frames,
                         [](TID3v2& t) { t.SetComment("new words"); },
                         With(frames, 1, Frame23("COMM", Comm("", "new words", "deu")))});
    }
    {
        // In UTF-16 the description ends with two zero bytes, while the language before it stays
        // three single bytes. Reusing this builder for old and new frame keeps everything but the
        // text equal.
        auto comm = [](const std::wstring& text) {
            return Frame23("COMM", Cat({{1}, Str("fra"), Wide(1, L"Notes"), {0, 0}, Wide(1, text)}));
        };
        const std::vector<Bytes> frames = {comm(L"Bonjour")};
        cases.push_back({"utf16 comment keeps its description and encoding",
                         Tag(3, 0, frames[0], 60),
                         {{"Comment", "Bonjour"}},
                         frames,
                         [](TID3v2& t) { t.SetComment("Salut"); },
                         {comm(L"Salut")}});
    }
    {
        const std::vector<Bytes> frames = {Frame23("COMM", Comm("iTunSMPB", " 00000000 00000210")), Text("TIT2", "T")};
        // No comment here belongs to the user, so the new one is appended at index 2. Replacing
        // frame 0 would destroy the program's data.
        cases.push_back({"a tagger's comment is not the user's",
                         Tag(3, 0, Cat({frames[0], frames[1]}), 60),
                         {{"Comment", ""}},
                         frames,
                         [](TID3v2& t) { t.SetComment("mine"); },
                         With(frames, 2, Frame23("COMM", Comm("", "mine")))});
    }
    {
        // Each main frame holds text the code page cannot express, so the field is read from its
        // fallback: TIT1, TOPE or TOAL.
        const std::vector<Bytes> frames = {Utf16Frame("TIT2", OutsideCodePage), Text("TIT1", "Group"),
                                           Utf16Frame("TPE1", OutsideCodePage), Text("TOPE", "Orig Artist"),
                                           Utf16Frame("TALB", OutsideCodePage), Text("TOAL", "Orig Album")};
        Bytes all;
        for (const Bytes& f : frames)
            all = Cat({all, f});
        // Setting the title replaces TIT2, keeping its UTF-16 encoding, and leaves TIT1 alone. The
        // artist and album still equal what their fallbacks read as, so their unreadable main
        // frames stay as well.
        cases.push_back({"utf16 fields outside the code page and their fallbacks",
                         Tag(3, 0, all, 10),
                         {{"Title", "Group"}, {"Artist", "Orig Artist"}, {"Album", "Orig Album"}},
                         frames,
                         [](TID3v2& t) { t.SetTitle("New"); },
                         With(frames, 0, Utf16Frame("TIT2", L"New"))});
    }
    {
        const Bytes picture24 = Cat({{3}, Str("image/png"), {0}, {3}, Str("Cover"), {0}, {0x89, 'P', 'N', 'G'}});
        // Version 2.3 has no UTF-8, so the description is recoded to UTF-16 and its terminator
        // grows to two bytes. The MIME type, the picture type 3 and the image data stay as they
        // were.
        const Bytes picture23 =
            Cat({{1}, Str("image/png"), {0}, {3}, Wide(1, L"Cover"), {0, 0}, {0x89, 'P', 'N', 'G'}});
        // One TDRC splits into three frames: "2004-05-06T07:08" gives the year 2004, TDAT as day
        // and month 0605, and TIME as 0708. TSOP has no 2.3 counterpart and is missing here. TCOM
        // keeps both values, though the field reads just the first.
        const std::vector<Bytes> frames = {
            Utf16Frame("TIT2", L"Title"),
            Utf16Frame("TPE1", L"Artist"),
            Text("TYER", "2004"),
            Text("TDAT", "0605"),
            Text("TIME", "0708"),
            Frame23("APIC", picture23),
            Frame23("TXXX", Cat({{1}, Wide(1, L"KEY"), {0, 0}, Wide(1, L"value")})),
            Frame23("TCOM", Cat({{1}, Wide(1, L"One"), {0, 0}, Wide(1, L"Two")})),
            Frame23("COMM", Cat({{1}, Str("eng"), Wide(1, L""), {0, 0}, Wide(1, L"Said")}))};
        // The changed list skips frames[3] and frames[4]: day and time belonged to the recording
        // in 2004, and beside TYER 1999 they would state a date nobody entered.
        cases.push_back(
            {"v24 converted to v23",
             Tag(4, 0,
                 Cat({Frame24("TIT2", Cat({{3}, Str("Title")})), Frame24("TPE1", Cat({{2}, Wide(2, L"Artist")})),
                      Frame24("TDRC", Latin1("2004-05-06T07:08")), Frame24("TSOP", Latin1("Artist, The")),
                      Frame24("APIC", picture24), Frame24("TXXX", Cat({{3}, Str("KEY"), {0}, Str("value")})),
                      Frame24("TCOM", Cat({{3}, Str("One"), {0}, Str("Two")})),
                      Frame24("COMM", Cat({{3}, Str("eng"), {0}, Str("Said")}))}),
                 30),
             {{"Title", "Title"}, {"Artist", "Artist"}, {"Year", "2004"}, {"Composer", "One"}, {"Comment", "Said"}},
             frames,
             [](TID3v2& t) { t.SetYear("1999"); },
             {frames[0], frames[1], Text("TYER", "1999"), frames[5], frames[6], frames[7], frames[8]}});
    }
    {
        // The ids grow from three letters to four, and the picture's fixed three-letter format
        // "JPG" becomes the zero-terminated MIME type "image/jpeg". COMM and TXXX data need no
        // change.
        const std::vector<Bytes> frames = {
            Text("TIT2", "Old Title"), Text("TPE1", "Singer"),
            Frame23("APIC", Cat({{0}, Str("image/jpeg"), {0}, {3}, Str("front"), {0}, {0xFF, 0xD8, 0xFF}})),
            Frame23("COMM", Comm("", "Remark")), Frame23("TXXX", Cat({{0}, Str("K"), {0}, Str("v")}))};
        cases.push_back(
            {"v22 converted to v23",
             Tag(2, 0,
                 Cat({Frame22("TT2", Latin1("Old Title")), Frame22("TP1", Latin1("Singer")),
                      Frame22("PIC", Cat({{0}, Str("JPG"), {3}, Str("front"), {0}, {0xFF, 0xD8, 0xFF}})),
                      Frame22("COM", Comm("", "Remark")), Frame22("TXX", Cat({{0}, Str("K"), {0}, Str("v")}))}),
                 30),
             {{"Title", "Old Title"}, {"Comment", "Remark"}},
             frames,
             [](TID3v2& t) { t.SetArtist("Band"); },
             With(frames, 1, Text("TPE1", "Band"))});
    }
    {
        // A frame that asks to be dropped when its tag changes survives a write that changes nothing.
        const std::vector<Bytes> frames = {Text("TIT2", "T"), Frame23("PRIV", Str("hash"), 0x80, 0)};
        // Status flag 0x80 asks for the frame to be discarded when the tag is altered. Writing the
        // tag unaltered must keep both the frame and its flag; changing "T" to "U" leaves the
        // title alone.
        cases.push_back({"v23 frame dropped only when the tag changes",
                         Tag(3, 0, Cat({frames[0], frames[1]}), 20),
                         {{"Title", "T"}},
                         frames,
                         [](TID3v2& t) { t.SetTitle("U"); },
                         {Text("TIT2", "U")}});
    }
    return cases;
}

// Uses non-fatal checks throughout, so after a wrong count the frames both lists have are still
// compared and the first one lost or added can be seen.
void ExpectFrames(const std::vector<Bytes>& actual, const std::vector<Bytes>& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        // The first four bytes are the frame's id, which names the frame in a failure message. The
        // limit keeps the range valid for an expected entry shorter than four bytes.
        SCOPED_TRACE("frame " + std::to_string(i) + " " +
                     std::string(expected[i].begin(), expected[i].begin() + std::min<size_t>(4, expected[i].size())));
        EXPECT_SAME(actual[i], expected[i]);
    }
}

TEST(ID3v2Keep, OnlyTheChangedFieldsFramesChange) {
    const Bytes audio = Audio(3000);
    for (const KeepCase& c : KeepCases()) {
        SCOPED_TRACE(c.name);
        // Reads the old tag, lets `change` edit it and writes it: the frames must be `frames`, the audio the same,
        // and the file must read back as the object held it.
        auto roundTrip = [&](const char* what, const std::function<void(TID3v2&)>& change,
                             const std::vector<Bytes>& frames) {
            // A failed ASSERT leaves just this lambda, so the second trip and the remaining cases
            // still run. The trace tells which of the two trips failed.
            SCOPED_TRACE(what);
            TempFolder dir;
            const std::string path = dir.File("song.mp3");
            WriteBytes(path, Cat({c.tag, audio}));
            TID3v2 tag;
            ASSERT_TRUE(tag.ReadTag(path));
            // Checked before the change, to show that the old tag was understood and not merely
            // copied. A field name that FieldsOf does not supply makes at() throw.
            for (const auto& kv : c.read)
                EXPECT_EQ(FieldsOf(tag).at(kv.first), kv.second) << kv.first;
            change(tag);
            // Taken after the change and before the write, so it is what the object held when it
            // was asked to save. With the 300-character title it holds 249 characters, which is
            // also what the second read gives.
            const FieldMap wanted = FieldsOf(tag);
            ASSERT_TRUE(tag.WriteTag(path)) << tag.LastError();
            const Bytes after = ReadBytes(path);
            ExpectFrames(Frames23(after), frames);
            EXPECT_SAME(AfterTag(after), audio);
            TID3v2 again;
            ASSERT_TRUE(again.ReadTag(path));
            EXPECT_EQ(FieldsOf(again), wanted);
            // A rebuild that left a temporary file behind would add a name here.
            EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.mp3"});
        };
        // Even a write without changes converts the tag to 2.3, which is why `resaved` can differ
        // from the frames in the old tag. Each trip starts again from c.tag in a folder of its
        // own.
        roundTrip(
            "nothing changed", [](TID3v2&) {}, c.resaved);
        roundTrip("one field changed", c.change, c.changed);
    }
}

// Tags a write would lose part of, or whose size would put the write over the audio: refused, file unchanged.
TEST(ID3v2Keep, UnreadableTagsAreNotWritten) {
    const Bytes ok = Text("TIT2", "ok");
    // A size byte with its top bit set: 0x5A read as 0xDA moves the tag's end 128 bytes into the audio.
    const Bytes frames = Cat({ok, Text("TPE1", "A")});
    // The padding makes the tag body 858 bytes, which is 6 * 128 + 90, so the last size byte is
    // 0x5A. With 0xDA instead, the size is 768 + 218 = 986: still within the file, so its length
    // alone does not give the damage away.
    Bytes damaged = Tag(3, 0, frames, 858 - frames.size());
    // Guards the arithmetic above: if the frames or the padding change, the next line might no
    // longer set just the top bit.
    EXPECT_EQ(damaged[9], 0x5A);
    damaged[9] = 0xDA;
    // A size running past the end of the file (a tag cut short, or a size written wrong).
    Bytes pastTheEnd = Tag(3, 0, frames, 10);
    const Bytes big = Syncsafe(100000);
    // The size field is bytes 6 to 9 of the ten-byte header. It now claims 100000 bytes in a file
    // of little more than 3000.
    std::copy(big.begin(), big.end(), pastTheEnd.begin() + 6);
    // Each row stops the walk for a different reason. A PRIV frame claims 500 bytes with 20 left;
    // TPE1 stands behind three zero bytes that look like padding; an extended header claims 65535
    // bytes. Writing what had been read so far would silently drop the rest.
    const struct {
        const char* name;
        Bytes tag;
    } cases[] = {
        {"size byte not syncsafe", damaged},
        {"size past the end of the file", pastTheEnd},
        {"frame passing the tag's end", Tag(3, 0, Cat({ok, Str("PRIV"), BigEndian32(500), {0, 0}, Audio(20)}), 0)},
        {"frames after the padding", Tag(3, 0, Cat({ok, {0, 0, 0}, Text("TPE1", "hidden")}), 0)},
        {"frame id not starting with a letter", Tag(3, 0, Cat({ok, Frame23("1ABC", Str("x"))}), 10)},
        {"extended header larger than the tag", Tag(3, 0x40, Cat({BigEndian32(0xFFFF), ok}), 10)},
        {"compressed v22 tag", Tag(2, 0x40, Frame22("TT2", Latin1("x")), 10)},
        {"unknown version", Tag(5, 0, ok, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.File("song.mp3");
        const Bytes before = Cat({c.tag, Audio(3000)});
        WriteBytes(path, before);
        TID3v2 tag;
        // Reading such a tag still succeeds, so the refusal has to come from WriteTag.
        ASSERT_TRUE(tag.ReadTag(path));
        // Gives the write something to do, so leaving the file alone cannot be explained by there
        // being no change.
        tag.SetTitle("X");
        EXPECT_FALSE(tag.WriteTag(path));
        EXPECT_FALSE(tag.LastError().empty());
        EXPECT_SAME(ReadBytes(path), before);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.mp3"});
    }
}

}  // namespace
