// What the WMA libraries share: FFmpeg reading and writing through Win32 file handles (so ANSI paths
// work as the program gives them), the encoder's name and the catalogue of output formats, whose
// texts the decoder's file information repeats so that a WMA file's own format can be chosen again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct AVIOContext;
struct AVFormatContext;

namespace wmacodec {

// The one encoder, and the name the file information gives a WMA version 1 stream.
constexpr const char* kWmaV2Name = "Windows Media Audio V2";
constexpr const char* kWmaV1Name = "Windows Media Audio V1";

// Silences FFmpeg's own logging (a library has no console); safe to call often.
void QuietFfmpeg();

// An open file with its FFmpeg I/O context.
class TFileIo {
public:
    TFileIo() = default;
    ~TFileIo();
    TFileIo(const TFileIo&) = delete;
    TFileIo& operator=(const TFileIo&) = delete;

    // Opens an existing file for reading (shared with other readers and writers).
    bool OpenRead(const std::string& path);
    // Creates a new file under a temporary name beside target, for writing; Commit renames it.
    bool CreateBeside(const std::string& target);
    // Renames the written file onto its target (replacing it); false when that fails.
    bool Commit();
    // Closes the file, deleting a written file that was not committed.
    void Close();

    AVIOContext* Io() const { return io_; }
    uint64_t Size() const { return size_; }
    // Bytes read or written so far, as far as the file position tells.
    uint64_t Position() const { return position_; }
    bool WriteFailed() const { return writeFailed_; }

private:
    static int Read(void* opaque, uint8_t* buffer, int bytes);
    static int Write(void* opaque, uint8_t* buffer, int bytes);
    static int64_t Seek(void* opaque, int64_t offset, int whence);
    bool MakeIo(bool write);

    HANDLE file_ = INVALID_HANDLE_VALUE;
    AVIOContext* io_ = nullptr;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    bool writeFailed_ = false;
    std::string temp_, target_;
};

// Opens an ASF container over an open file; null when it is not one.
AVFormatContext* OpenAsf(TFileIo& file);
void CloseAsf(AVFormatContext*& format);

// The output formats of the encoder for a source rate and channel count: bit rates in bits per
// second, lowest first, each one the encoder accepts. Empty when the encoder cannot take the source.
std::vector<int32_t> OutputBitRates(uint32_t rate, uint16_t channels);
// The text of an output format, e.g. "128 kbps, 44 kHz, stereo".
std::string FormatText(int32_t bitRate, uint32_t rate, uint16_t channels);

}  // namespace wmacodec
