// The "id3 " chunk in which a RIFF WAVE file keeps its ID3v2 tag: where it lies, its data as it
// stands, and writing a tag into it.
#pragma once

#include <cstdint>
#include <string>

#include "services/FileHandle.h"

// Where the "id3 " chunk of a RIFF WAVE file lies; found is false when the file has none.
struct TId3ChunkPlace {
    bool found = false;
    uint64_t offset = 0;  // of the chunk header
    uint32_t size = 0;    // as declared
    uint64_t fileSize = 0;
    uint64_t riffEnd = 0;  // end of the RIFF chunk, never beyond the file
};

// False when the file is not a RIFF WAVE file or cannot be read.
bool FindId3Chunk(const FileHandle& file, TId3ChunkPlace& place);

// The bytes of a chunk's data that are there: what it declares, bounded by the end of its RIFF chunk.
uint64_t Id3ChunkDataPresent(const TId3ChunkPlace& place);

// Where a new "id3 " chunk of length bytes goes at the end of a WAV of fileSize bytes (after the pad byte
// a file of odd length lacks), and the RIFF size the file then has; fits is false when that size passes
// the RIFF header's 32 bits.
struct TId3ChunkAppend {
    uint64_t start = 0;
    uint64_t riffSize = 0;
    bool fits = false;
};
TId3ChunkAppend Id3ChunkAppendPlace(uint64_t fileSize, uint32_t length);

// Puts length bytes of a tag into the file's "id3 " chunk: an existing chunk the tag fits into is
// overwritten in place (the rest of its data zeroed, so the file keeps its size); one too small is
// renamed "JUNK" and a new chunk is appended, as is one for a file without the chunk. A new chunk that
// would not fit under 4 GiB leaves the file, its old tag included, as it was.
bool WriteId3Chunk(const FileHandle& file, const std::string& bytes, uint32_t length);

// The data of a wave file's "id3 " chunk as it stands, in data (empty with found false when the file
// has none, or is no RIFF WAVE file). False when the file cannot be opened or read, or the data cannot
// be held.
bool ReadId3ChunkData(const std::string& path, bool& found, std::string& data);
