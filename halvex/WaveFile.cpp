// RIFF WAVE output for the recorder.
#include "WaveFile.h"

#include <algorithm>
#include <cstring>

namespace halvex {
namespace {

// Streams sample data to the end of a WAVE file and settles its header afterwards. Create or
// Append opens the file and leaves the file pointer where data is to go on; Write gathers bytes in
// buffer_, Flush stores them at that pointer and advances end_ by what arrived, and Finish trims
// to whole frames and fills in the sizes. Nothing may move the pointer between these steps,
// because Flush does not seek. failed_ keeps the first failure until the next open.
constexpr size_t kBufferBytes = 64 * 1024;
// The sizes are 32-bit: a recording stops before its data would outgrow them.
constexpr uint64_t kMaxData = 0xFFFFFFFFull - 64;

#pragma pack(push, 1)
// Laid out byte for byte as in the file; without the packing the compiler would round the 18 bytes
// up to 20.
struct FormatChunk {
    uint16_t tag;
    uint16_t channels;
    uint32_t rate;
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
    uint16_t bits;
    uint16_t extraSize;
};
struct Header {
    char riff[4];
    uint32_t riffSize;
    char wave[4];
    char fmt[4];
    uint32_t fmtSize;
    FormatChunk format;
    char data[4];
    uint32_t dataSize;
};
#pragma pack(pop)
static_assert(sizeof(FormatChunk) == 18, "the format chunk holds 18 bytes");
static_assert(sizeof(Header) == 46, "the header of a new recording is 46 bytes");

bool Seek(HANDLE file, uint64_t at) {
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(at);
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

bool ReadAt(HANDLE file, uint64_t at, void* out, DWORD count) {
    DWORD got = 0;
    return Seek(file, at) && ReadFile(file, out, count, &got, nullptr) && got == count;
}

bool WriteAt(HANDLE file, uint64_t at, const void* bytes, DWORD count) {
    DWORD put = 0;
    return Seek(file, at) && WriteFile(file, bytes, count, &put, nullptr) && put == count;
}

}  // namespace

// With data at byte 46 the first limit decides; once it starts beyond byte 71, the RIFF size is
// the tighter one.
bool DataFits(uint64_t dataStart, uint64_t dataBytes) {
    // A file reopened to append may hold other chunks before its data, which count towards the RIFF size.
    return dataBytes <= kMaxData && dataStart + dataBytes + 1 - 8 <= 0xFFFFFFFFull;
}

WaveFileOut::~WaveFileOut() {
    if (IsOpen()) Finish();
}

bool WaveFileOut::Open(const std::string& path, DWORD disposition) {
    file_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    failed_ = false;
    used_ = 0;
    buffer_.resize(kBufferBytes);
    return IsOpen();
}

bool WaveFileOut::Create(const std::string& path, const PcmFormat& f) {
    if (!Open(path, CREATE_ALWAYS)) return false;
    Header h{};
    memcpy(h.riff, "RIFF", 4);
    memcpy(h.wave, "WAVE", 4);
    memcpy(h.fmt, "fmt ", 4);
    memcpy(h.data, "data", 4);
    // 38 for an empty recording; dataSize stays 0 until Finish, and Append relies on that to
    // recognise an unfinished file.
    h.riffSize = sizeof h - 8;
    h.fmtSize = sizeof h.format;
    h.format.tag = WAVE_FORMAT_PCM;
    h.format.channels = f.channels;
    h.format.rate = f.rate;
    h.format.blockAlign = f.BlockAlign();
    h.format.bytesPerSecond = f.rate * f.BlockAlign();
    h.format.bits = f.bits;
    // Never 0, since Append and Finish divide by it; fewer than 8 bits would give a block of 0
    // bytes.
    align_ = f.BlockAlign() ? f.BlockAlign() : 1;
    dataStart_ = end_ = sizeof h;
    if (!WriteAt(file_, 0, &h, sizeof h)) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        // Deleted only after the close: the handle was opened without delete sharing, which would
        // make the deletion fail.
        DeleteFileA(path.c_str());
        return false;
    }
    return true;
}

bool WaveFileOut::Append(const std::string& path, const PcmFormat& f) {
    if (!Open(path, OPEN_EXISTING)) return false;
    // Closes without Finish, so a refused file keeps its contents and sizes.
    auto refuse = [this] {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        return false;
    };
    LARGE_INTEGER size;
    char id[12];
    if (!GetFileSizeEx(file_, &size) || !ReadAt(file_, 0, id, 12) || memcmp(id, "RIFF", 4) != 0 ||
        memcmp(id + 8, "WAVE", 4) != 0)
        return refuse();
    const uint64_t fileSize = uint64_t(size.QuadPart);
    bool formatMatches = false;
    uint64_t at = 12;
    for (;;) {
        struct {
            char id[4];
            uint32_t size;
        } chunk;
        if (at + 8 > fileSize || !ReadAt(file_, at, &chunk, 8)) return refuse();
        if (memcmp(chunk.id, "fmt ", 4) == 0) {
            FormatChunk fc{};
            // Only the 16 bytes common to PCM format chunks are read, so chunks with or without
            // the extra size field are accepted.
            if (chunk.size < 16 || !ReadAt(file_, at + 8, &fc, 16)) return refuse();
            formatMatches = fc.tag == WAVE_FORMAT_PCM && fc.channels == f.channels && fc.rate == f.rate &&
                            fc.bits == f.bits;
        } else if (memcmp(chunk.id, "data", 4) == 0) {
            if (!formatMatches) return refuse();
            dataStart_ = at + 8;
            // A file that was never finished holds a size of 0: then its data runs to the end.
            uint64_t data = chunk.size;
            // A size reaching past the end of the file is cut back likewise. With data at 46, a
            // 1049-byte file and 4-byte frames, 1003 bytes become 1000 and end_ is 1046.
            if (data == 0 || dataStart_ + data > fileSize) data = fileSize - dataStart_;
            align_ = f.BlockAlign() ? f.BlockAlign() : 1;
            end_ = dataStart_ + data / align_ * align_;
            return Seek(file_, end_) || refuse();
        }
        // Chunks start on even offsets: a size of 5 moves on by 14, pad byte included. The sum is
        // 64-bit, so a huge size ends the search instead of wrapping.
        at += 8 + uint64_t(chunk.size) + (chunk.size & 1);
    }
}

bool WaveFileOut::Flush() {
    if (failed_) used_ = 0;
    if (used_ == 0) return !failed_;
    DWORD put = 0;
    const BOOL ok = WriteFile(file_, buffer_.data(), DWORD(used_), &put, nullptr);
    // Counts even a partial write, so that Finish knows how much really reached the file.
    end_ += put;
    if (!ok || put != used_) failed_ = true;
    used_ = 0;
    return !failed_;
}

// True means the bytes were accepted, perhaps only into the buffer; a disk error can surface in a
// later call or in Finish.
bool WaveFileOut::Write(const void* bytes, uint32_t count) {
    if (failed_ || !IsOpen()) return false;
    if (!DataFits(dataStart_, end_ + used_ + count - dataStart_)) {
        failed_ = true;
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const size_t n = std::min<size_t>(count, buffer_.size() - used_);
        memcpy(buffer_.data() + used_, p, n);
        used_ += n;
        p += n;
        count -= uint32_t(n);
        // Emptying a full buffer at once leaves room for the next pass, so n is never 0.
        if (used_ == buffer_.size() && !Flush()) return false;
    }
    return true;
}

bool WaveFileOut::Finish() {
    if (!IsOpen()) return false;
    Flush();
    // A short write may have left part of a frame.
    uint64_t data = (end_ - dataStart_) / align_ * align_;
    const uint8_t pad = 0;
    bool ok = !failed_;
    // Odd data implies an odd frame size, so if the pad byte cannot be stored, dropping one frame
    // makes the length even.
    if ((data & 1) && !WriteAt(file_, dataStart_ + data, &pad, 1)) data -= align_;
    const uint64_t stored = dataStart_ + data + (data & 1);
    const uint32_t dataSize = uint32_t(data), riffSize = uint32_t(stored - 8);
    // ok comes last so that an earlier failure does not keep the sizes from being written.
    ok = WriteAt(file_, 4, &riffSize, 4) && WriteAt(file_, dataStart_ - 4, &dataSize, 4) && ok;
    ok = Seek(file_, stored) && SetEndOfFile(file_) && ok;
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    buffer_.clear();
    buffer_.shrink_to_fit();
    return ok;
}

}  // namespace halvex
