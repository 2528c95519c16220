// The tag shapes of TaggedMp3.h, built byte by byte.
#include "TaggedMp3.h"

#include <algorithm>

namespace codectest {

namespace {

// Builds MP3 files with ID3v2 tags as byte strings and pairs them with the title and comment a
// reader is expected to find. The builders nest: Comment makes the data, a Frame function adds id
// and size, Tag puts the header in front, and the LAME stream follows. TaggedMp3Shapes collects
// the results and records where the first frame's size lies, if the layout has it at a known
// place.
std::string Be(uint32_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xFF));
    return out;
}

// Seven bits go into each byte and the top bit stays clear, so a size cannot look like a frame
// sync. 200 is 1 * 128 + 72 and becomes 00 00 01 48 in hex.
std::string Syncsafe(uint32_t v) {
    std::string out;
    for (int i = 3; i >= 0; --i) out.push_back(char((v >> (7 * i)) & 0x7F));
    return out;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(char(v));
    return out;
}

// A frame of version 2.3 (big-endian size, which may claim more than the data), 2.4 (syncsafe) or 2.2.
std::string Frame3(const std::string& id, const std::string& data, uint32_t declared) {
    return id + Be(declared, 4) + std::string(2, '\0') + data;
}
std::string Frame3(const std::string& id, const std::string& data) { return Frame3(id, data, uint32_t(data.size())); }
std::string Frame4(const std::string& id, const std::string& data) {
    return id + Syncsafe(uint32_t(data.size())) + std::string(2, '\0') + data;
}
std::string Frame2(const std::string& id, const std::string& data) { return id + Be(uint32_t(data.size()), 3) + data; }

// Header, frames and, with the footer flag (0x10), the footer.
std::string Tag(uint8_t version, uint8_t flags, const std::string& body) {
    // The size counts the body alone, without the 10 bytes of the header or the footer. The footer
    // repeats version, flags and size after a reversed id.
    const std::string head = std::string("ID3") + char(version) + '\0' + char(flags) + Syncsafe(uint32_t(body.size()));
    return head + body + ((flags & 0x10) ? "3DI" + head.substr(3) : std::string());
}

// Text in UTF-16: little-endian after a byte-order mark (encoding 1) or big-endian without one (encoding 2).
std::string Utf16(const std::string& ascii, bool bom) {
    std::string out = bom ? "\xFF\xFE" : "";
    for (char c : ascii) out += bom ? std::string(1, c) + '\0' : std::string(1, '\0') + c;
    return out;
}

// A comment frame's data: encoding, language, description and its terminator, text.
std::string Comment(uint8_t enc, const std::string& language, const std::string& description, const std::string& text) {
    // Wide text ends in two zero bytes. With encoding 1 the description and the text each get a
    // byte-order mark, even when the description is empty.
    const bool wide = enc == 1 || enc == 2;
    const std::string terminator(wide ? 2 : 1, '\0');
    auto encode = [&](const std::string& s) { return wide ? Utf16(s, enc == 1) : s; };
    return char(enc) + language + encode(description) + terminator + encode(text);
}

// The stream with its first frame (LAME's Info frame, stereo MPEG-1: the header at 36) made into another
// header: the bytes after the side information are cleared and `header` written there.
std::string WithFirstFrameHeader(const std::string& stream, const std::string& header) {
    std::string out = stream;
    // 36 is the 4-byte frame header plus 32 bytes of side information. The stream must be at least
    // 236 bytes long for this fill.
    std::fill(out.begin() + 36, out.begin() + 36 + 200, '\0');
    std::copy(header.begin(), header.end(), out.begin() + 36);
    return out;
}

}  // namespace

// For the text "kept?" the comment data is 1 + 3 + 1 + 5 = 10 bytes, the frame 20 and the whole
// tag 30.
std::string CommentTag(const std::string& text) { return Tag(3, 0, Frame3("COMM", Comment(0, "eng", "", text))); }

std::vector<TaggedMp3> TaggedMp3Shapes(const std::string& stream) {
    const std::string kept = "kept?";
    std::vector<TaggedMp3> shapes;
    auto add = [&](const std::string& name, uint8_t version, const std::string& tag, const std::string& title,
                   const std::string& audio) {
        // The first frame's size follows the 10-byte tag header and a 4-byte id, hence 14. Version
        // 2.2 has shorter ids and sizes, so it gets 0 for none.
        shapes.push_back({name, tag + audio, title, kept, version == 2 ? 0u : 14u, version == 4});
    };

    for (const char* description : {"", "note"}) {
        const std::string with = *description ? " with description" : "";
        add("comment Latin-1" + with, 3, Tag(3, 0, Frame3("COMM", Comment(0, "eng", description, kept))), "", stream);
        add("comment UTF-16 with BOM" + with, 3, Tag(3, 0, Frame3("COMM", Comment(1, "eng", description, kept))), "",
            stream);
        add("comment UTF-16BE" + with, 4, Tag(4, 0, Frame4("COMM", Comment(2, "eng", description, kept))), "", stream);
        add("comment UTF-8" + with, 4, Tag(4, 0, Frame4("COMM", Comment(3, "eng", description, kept))), "", stream);
    }
    add("version 2.2 COM", 2,
        Tag(2, 0, Frame2("TT2", std::string(1, '\0') + "Song") + Frame2("COM", Comment(0, "eng", "", kept))), "Song",
        stream);
    add("version 2.3 with padding", 3,
        Tag(3, 0,
            Frame3("TIT2", std::string(1, '\0') + "Song") + Frame3("TPE1", std::string(1, '\0') + "Artist") +
                Frame3("COMM", Comment(0, "eng", "", kept)) + std::string(64, '\0')),
        "Song", stream);
    {
        // An extended header of 6 bytes (no flags), a volume adjustment, the footer.
        const std::string extended = Syncsafe(6) + Bytes({1, 0});
        const std::string body = extended + Frame4("TIT2", "\x03Song") + Frame4("RVA2", "album" + Bytes({0, 1, 0, 0, 0})) +
                                 Frame4("COMM", Comment(3, "eng", "", kept));
        // 0x50 joins the extended header flag 0x40 and the footer flag 0x10. This shape bypasses
        // add because the extended header pushes the first frame back: offset 14 would fall inside
        // that header, not on a frame size.
        shapes.push_back({"version 2.4 with extended header and footer", Tag(4, 0x50, body) + stream, "Song", kept, 0, true});
    }
    {
        // 0xFF 0xE0 in a frame would pass for a frame sync: unsynchronisation puts a zero after every 0xFF.
        std::string body = Frame3("PRIV", "owner" + Bytes({0, 0xFF, 0xE0, 0xFF, 0xFB})) +
                           Frame3("TIT2", std::string(1, '\0') + "Song") + Frame3("COMM", Comment(0, "eng", "", kept));
        // The frame sizes are those from before the insertion, while the tag's size counts the
        // added zeros: the two 0xFF bytes of the PRIV frame make the body two bytes longer.
        std::string unsynchronised;
        for (char c : body) {
            unsynchronised.push_back(c);
            if (uint8_t(c) == 0xFF) unsynchronised.push_back('\0');
        }
        add("unsynchronised", 3, Tag(3, 0x80, unsynchronised), "Song", stream);
    }
    {
        std::string picture = std::string(1, '\0') + "image/png" + '\0' + '\x03' + '\0';
        // Neighbouring bytes differ by 7 modulo 256, so 0xFF is followed by 0x06 and the picture
        // holds no frame sync.
        for (uint32_t i = 0; i < 256 * 1024; ++i) picture.push_back(char(i * 7 + 1));
        add("a picture of 256 KiB", 3, Tag(3, 0, Frame3("APIC", picture) + Frame3("COMM", Comment(0, "eng", "", kept))),
            "", stream);
    }
    // The expected comment is the one without a description, although its language is not "eng"
    // and comments with descriptions stand before and after it.
    add("several comment frames", 3,
        Tag(3, 0,
            Frame3("COMM", Comment(0, "eng", "iTunNORM", " 00000A2B 00000A2B")) + Frame3("COMM", Comment(0, "deu", "", kept)) +
                Frame3("COMM", Comment(0, "eng", "note", "another")) +
                Frame3("TXXX", std::string(1, '\0') + "replaygain_track_gain" + '\0' + "-3.1 dB") +
                Frame3("TXXX", std::string(1, '\0') + '\0' + "plain")),
        "", stream);
    add("an empty frame", 3, Tag(3, 0, Frame3("TIT2", "") + Frame3("COMM", Comment(0, "eng", "", kept))), "", stream);
    // The title frame claims 400 bytes and has 5, so no title is expected, but the comment in
    // front of it is.
    add("a frame running past the tag", 3,
        Tag(3, 0, Frame3("COMM", Comment(0, "eng", "", kept)) + Frame3("TIT2", std::string(1, '\0') + "Song", 400)), "",
        stream);
    add("a damaged POPM", 3, Tag(3, 0, Frame3("POPM", "x") + Frame3("COMM", Comment(0, "eng", "", kept))), "", stream);
    add("a VBRI frame after the tag", 3, CommentTag(kept), "",
        WithFirstFrameHeader(stream, "VBRI" + Be(1, 2) + Be(576, 2) + Be(75, 2) + Be(uint32_t(stream.size()), 4) +
                                         Be(uint32_t(stream.size() / 417), 4) + Be(0, 2) + Be(1, 2) + Be(2, 2) + Be(1, 2)));
    // Flags 0x0F announce a frame count, a byte count, a seek table and a quality value. Both
    // counts are at the 32-bit maximum, and the quality falls in the cleared zeros.
    add("a damaged Xing frame after the tag", 3, CommentTag(kept), "",
        WithFirstFrameHeader(stream, "Xing" + Be(0x0F, 4) + Be(0xFFFFFFFF, 4) + Be(0xFFFFFFFF, 4) + std::string(100, '\xFF')));
    return shapes;
}

}  // namespace codectest
