// The song information of a listed file, carried into the file that replaces it when the burn writes
// normalised audio back.
#pragma once

#include <cstdint>
#include <string>

// Where an MP3 file's tags lie, from its first ten bytes, the first three of its last 128 and its
// size: the ID3v2 tag at its start (header, body and footer) and the ID3v1 tag in its last 128 bytes.
struct TMp3TagPlaces {
    uint64_t Id3v2Bytes = 0;  // 0: none
    bool Id3v1 = false;
    // An ID3v2 header with bytes no tag has there, or a tag that runs past the end of the file.
    bool Damaged = false;
};
TMp3TagPlaces LocateMp3Tags(const uint8_t head[10], const uint8_t tail[3], uint64_t fileSize);

// The replacement MP3 takes the listed file's ID3v2 tag in front of its audio and its ID3v1 tag
// behind it, byte for byte. True when they were carried or the listed file has none; false when the
// listed file cannot be read, its tag is damaged, or the replacement cannot be rebuilt.
bool CarryMp3Tags(const std::string& listed, const std::string& replacement);

// The wave takes the listed wave's "id3 " chunk as it stands. True when it was carried or the listed
// file has none.
bool CarryWaveTagChunk(const std::string& listed, const std::string& wave);
