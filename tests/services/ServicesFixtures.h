// Helpers of the services tests: private temp folders, file bytes and WAVE files built byte by byte.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system temp folder, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder, ending in "\".
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

  private:
    std::string path_;
};

void RemoveTree(const std::string& folder);
void WriteBytes(const std::string& fileName, const Bytes& bytes);
void WriteText(const std::string& fileName, const std::string& text);
Bytes ReadBytes(const std::string& fileName);
bool Exists(const std::string& fileName);
// Names of the files in a folder (not "." or "..").
std::vector<std::string> ListFolder(const std::string& folder);

void PutU16(Bytes& b, uint16_t v);
void PutU32(Bytes& b, uint32_t v);
uint16_t GetU16(const Bytes& b, size_t at);
uint32_t GetU32(const Bytes& b, size_t at);

// One RIFF chunk: id, body; a declared size other than the body's may be given.
struct Chunk {
    std::string id;
    Bytes body;
    int64_t declaredSize = -1;
};

// "fmt " chunk of `size` bytes (14, 16 or 18) with the given fields.
Chunk FmtChunk(uint16_t tag,
               uint16_t channels,
               uint32_t rate,
               uint16_t bits,
               int size = 18,
               int blockAlignOverride = -1);
Chunk DataChunk(const Bytes& samples, int64_t declaredSize = -1);
Chunk OtherChunk(const std::string& id, size_t size);
// A RIFF file of the given form holding the chunks in order, each padded to an even size.
Bytes RiffFile(const std::vector<Chunk>& chunks, const std::string& form = "WAVE");
// Samples whose every byte is derived from its index, so misplaced reads show.
Bytes Ramp(size_t count);
