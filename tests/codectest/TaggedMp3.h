// MP3 files as other programs leave them: the LAME stream of the test with an ID3v2 tag of some shape in
// front (comments in every text encoding, versions 2.2 to 2.4, unsynchronisation, a large picture, frames
// that are empty, damaged or run past the tag), or with a VBRI or damaged Xing frame as its first frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace codectest {

struct TaggedMp3 {
    std::string name;
    std::string bytes;  // the whole file
    // What the song information reads from it.
    std::string title, comment;
    // Where the tag's size and its first frame's size are, for the mutation runner (0: none).
    size_t frameSizeAt = 0;
    bool syncsafeFrameSize = false;
};

// An ID3v2.3 tag holding one comment frame: language "eng", no description, the text in the system's code
// page (encoding 0). The smallest tag that sent the decoder into an endless loop.
std::string CommentTag(const std::string& text);

// Every shape, each made from `stream`, the bytes of a LAME file (the Info frame first).
std::vector<TaggedMp3> TaggedMp3Shapes(const std::string& stream);

}  // namespace codectest
