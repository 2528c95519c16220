// Song information as other programs write it into the files a burn writes back: ID3v2 tags of
// versions 2.3 and 2.4 with frames this program does not show, ID3v1 tags, and a wave's "id3 " chunk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "BurnSim.h"

namespace burn_test {

inline std::string BigEndian(uint32_t v, bool syncsafe) {
    std::string s;
    for (int i = 3; i >= 0; --i) s.push_back(char(syncsafe ? (v >> (7 * i)) & 0x7F : (v >> (8 * i)) & 0xFF));
    return s;
}

// A frame of an ID3v2 tag of the version (3 or 4), its flags clear.
inline std::string Id3Frame(uint8_t version, const std::string& id, const std::string& data) {
    return id + BigEndian(uint32_t(data.size()), version == 4) + std::string(2, '\0') + data;
}
// A text frame in ISO-8859-1.
inline std::string Id3Text(uint8_t version, const std::string& id, const std::string& text) {
    return Id3Frame(version, id, std::string(1, '\0') + text);
}
// A whole ID3v2 tag: header, frames and padding.
inline std::string Id3v2Tag(uint8_t version, const std::string& frames, uint32_t padding) {
    return std::string("ID3") + char(version) + std::string(2, '\0') +
           BigEndian(uint32_t(frames.size() + padding), true) + frames + std::string(padding, '\0');
}

// A tag with the three fields the burn list shows, frames this program does not show (a private one
// and a picture) and, in version 2.4, frames it cannot write. (No COMM or TXXX frame: the MP3 decoder
// library's probes do not come back from a file whose tag holds one.)
inline std::string SongTag(uint8_t version, const std::string& title, const std::string& artist,
                           const std::string& album) {
    std::string frames = Id3Text(version, "TIT2", title) + Id3Text(version, "TPE1", artist) +
                         Id3Text(version, "TALB", album) +
                         Id3Frame(version, "PRIV", std::string("mood") + '\0' + "calm") +
                         Id3Frame(version, "APIC", std::string(1, '\0') + "image/png" + '\0' + '\3' + '\0' +
                                                       Pattern(300, 9));
    if (version == 4) frames += Id3Text(4, "TSOP", "Sort " + artist) + Id3Text(4, "TDRC", "2003-05-17");
    return Id3v2Tag(version, frames, 37);
}

// An ID3v1.1 tag.
inline std::string Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
                            uint8_t track, uint8_t genre) {
    const auto field = [](const std::string& s, size_t n) { return s.substr(0, n) + std::string(n - std::min(n, s.size()), '\0'); };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + "1999" + field("from a tagger", 28) +
           '\0' + char(track) + char(genre);
}

// The wave with a chunk appended (padded to an even size) and its RIFF size grown to hold it.
inline std::string WithChunk(std::string wave, const std::string& id, const std::string& data) {
    std::string chunk = id;
    Put(chunk, uint32_t(data.size()), 4);
    chunk += data;
    if (data.size() & 1) chunk.push_back('\0');
    wave += chunk;
    const uint32_t riff = uint32_t(wave.size() - 8);
    std::memcpy(&wave[4], &riff, 4);
    return wave;
}

inline void Rewrite(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// The file's bytes with a tag in front and one behind.
inline void WrapInTags(const std::string& path, const std::string& front, const std::string& back) {
    Rewrite(path, front + testsupport::ReadAll(path) + back);
}

// The data of a wave file's "id3 " chunk, as the file holds it; "none" when it has none.
inline std::string Id3ChunkOf(const std::string& path) { return ChunkOf(path, "id3 ", "none"); }

}  // namespace burn_test
