// WAVE file reading and writing for the engine: header parsing, block reads, and outputs that are
// written to a temporary sibling and only take their final name when complete.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/ReplacementFile.h"

namespace corvash {

// Largest data chunk a RIFF file can hold with its 44-byte header and a pad byte.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 44 - 1;
// Streaming block for every read and write of sample data.
constexpr uint32_t kBlockBytes = 1u << 20;
// Block of plain copies: large, for few system calls, yet small enough for a prompt cancel.
constexpr uint32_t kCopyBlockBytes = 2u << 20;
// Copy blocks read ahead of the writer; together they bound an edit's buffer memory.
constexpr uint32_t kReadAheadBlocks = 4;
// A new file is pushed to disk in steps of this size while it is written (0: not at all), and
// its writer waits while more than the backlog is still on its way to the disk.
constexpr uint64_t kFlushStepBytes = 16ull << 20;
constexpr uint64_t kFlushBacklogBytes = 64ull << 20;

struct WaveFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

inline bool SameFormat(const WaveFormat& a, const WaveFormat& b) {
    return a.tag == b.tag && a.channels == b.channels && a.rate == b.rate && a.bits == b.bits &&
           a.blockAlign == b.blockAlign;
}

// Code families: the same faults map to different engine codes for edits and for conversion.
struct ParseCodes {
    uint16_t open, notWave, noFmt, badFmt, notPcm, noData, unsupported;
};
extern const ParseCodes kEditCodes;
extern const ParseCodes kConvertCodes;

// Owns a file handle.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE h) : h_(h) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& o) noexcept : h_(o.h_) { o.h_ = INVALID_HANDLE_VALUE; }
    FileHandle& operator=(FileHandle&& o) noexcept;
    ~FileHandle() { Close(); }
    void Close();
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// An open PCM WAVE file positioned for frame reads.
class WaveReader {
public:
    // Opens and checks the file. With editable set only 8- and 16-bit PCM of one or two channels
    // is accepted. Returns 0 or a code of the given family.
    uint16_t Open(const std::string& path, const ParseCodes& codes, bool editable);
    const WaveFormat& format() const { return fmt_; }
    uint32_t frames() const { return frames_; }
    uint64_t dataBytes() const { return uint64_t(frames_) * fmt_.blockAlign; }
    // Reads frames [first, first + count) into out; false on a read fault.
    bool Read(uint32_t first, uint32_t count, void* out);
    void Close() { file_.Close(); }

private:
    FileHandle file_;
    WaveFormat fmt_;
    uint64_t dataOffset_ = 0;
    uint32_t frames_ = 0;
    uint64_t filePos_ = UINT64_MAX;
};

class BackgroundFlush;

// A new WAVE file written to a temporary name beside its target and renamed onto it by Commit.
// A large one is flushed to disk behind the writes, and completely before it takes the target's
// name, so that a replaced source is never left half on disk.
class WaveWriter {
public:
    WaveWriter();
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;
    ~WaveWriter();
    // target: the final path. Returns false when the temporary file cannot be made.
    bool Create(const std::string& target, const WaveFormat& fmt);
    // Writes the target itself (shared for reading while written), for recordings.
    bool CreateDirect(const std::string& target, const WaveFormat& fmt);
    bool Write(const void* data, uint32_t frames);
    uint64_t framesWritten() const { return frames_; }
    // Completes the header and renames the file onto its target; 0 or a code.
    uint16_t Commit();
    // Deletes the temporary file (no-op after Commit).
    void Discard();

private:
    bool Flush();
    bool Start(const std::string& file, const WaveFormat& fmt);
    void FlushBehind();
    void StopFlushing();
    std::string target_;
    std::unique_ptr<TReplacementFile> replacement_;  // the file under construction, unless direct
    bool direct_ = false;
    WaveFormat fmt_;
    FileHandle file_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
    uint64_t written_ = 0;  // bytes already in the file
    uint64_t frames_ = 0;
    bool failed_ = false;
    std::unique_ptr<BackgroundFlush> flusher_;
    uint64_t nextFlush_ = 0;  // file size that starts the next background flush
};

// Header of a canonical 44-byte PCM WAVE file.
std::vector<uint8_t> MakeHeader(const WaveFormat& fmt, uint64_t dataBytes);
std::string FullPath(const std::string& path);
std::string FolderOf(const std::string& path);
bool SamePath(const std::string& a, const std::string& b);
bool FolderExists(const std::string& folder);
// Free bytes on the volume holding folder (UINT64_MAX when unknown).
uint64_t FreeBytes(const std::string& folder);

}  // namespace corvash
