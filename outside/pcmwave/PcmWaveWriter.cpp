/*
 * Gathers sample bytes in memory and writes them to a temporary file in large pieces, behind a
 * header whose sizes stay zero until the end. Open must succeed before Write or Commit, which both
 * return false without an open file. Commit writes out the rest, rewrites the header with the
 * final sizes, closes the file and moves it over the target. Abandon drops whatever is unfinished;
 * Open and the destructor call it too, so one writer can serve several files in turn.
 */
#include "PcmWaveWriter.h"

#include <algorithm>
#include <cstring>

namespace pcmwave {

namespace {

// Sample bytes gathered before each write: few system calls per decoded second.
constexpr size_t kBufferBytes = 256 * 1024;
// Largest data chunk that keeps the RIFF size within 32 bits, with a pad byte.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8) - 1;

void Put16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// The RIFF size counts everything after its own 8 bytes, pad byte included, while the data size
// leaves the pad out: 5 sample bytes give 38 + 5 + 1 = 44 and 5. For 16-bit stereo at 44100 Hz,
// align is 4 and the byte rate 176400.
void MakeHeader(uint8_t* h, uint32_t rate, uint16_t channels, uint16_t bits, uint64_t dataBytes) {
    const uint16_t align = uint16_t(channels * (bits / 8));
    memcpy(h, "RIFF", 4);
    Put32(h + 4, uint32_t(kHeaderBytes - 8 + dataBytes + (dataBytes & 1)));
    memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 18);
    Put16(h + 20, WAVE_FORMAT_PCM);
    Put16(h + 22, channels);
    Put32(h + 24, rate);
    Put32(h + 28, rate * align);
    Put16(h + 32, align);
    Put16(h + 34, bits);
    Put16(h + 36, 0);
    memcpy(h + 38, "data", 4);
    Put32(h + 42, uint32_t(dataBytes));
}

bool WriteAll(HANDLE file, const void* data, size_t bytes) {
    DWORD written = 0;
    return WriteFile(file, data, DWORD(bytes), &written, nullptr) && written == bytes;
}

}  // namespace

bool TPcmWaveWriter::Open(const std::string& target, uint32_t rate, uint16_t channels, uint16_t bits) {
    Abandon();
    if (channels == 0 || (bits != 8 && bits != 16)) return false;
    target_ = target;
    const size_t slash = target.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    char temp[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "ktw", 0, temp)) return false;
    temp_ = temp;
    // GetTempFileNameA has already created the file, hence CREATE_ALWAYS here and the delete on
    // failure. Read access is needed because Commit reads the header back.
    file_ = CreateFileA(temp, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        DeleteFileA(temp);
        temp_.clear();
        return false;
    }
    dataBytes_ = 0;
    buffer_.clear();
    buffer_.reserve(kBufferBytes);
    uint8_t header[kHeaderBytes];
    MakeHeader(header, rate, channels, bits, 0);
    if (!WriteAll(file_, header, sizeof header)) {
        Abandon();
        return false;
    }
    return true;
}

bool TPcmWaveWriter::Write(const void* data, size_t bytes) {
    if (!IsOpen()) return false;
    if (dataBytes_ + bytes > kMaxDataBytes) return false;
    // A piece as large as the buffer gains nothing from a copy: it goes straight to the file.
    if (bytes >= kBufferBytes) {
        // Buffered bytes go out first, or this piece would land ahead of earlier samples.
        if (!Flush() || !WriteAll(file_, data, bytes)) return false;
        dataBytes_ += bytes;
        return true;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        // With 262000 bytes buffered and 1000 arriving, 144 fill the buffer, it is flushed, and
        // the next pass stores the other 856.
        const size_t n = std::min(bytes, kBufferBytes - buffer_.size());
        buffer_.insert(buffer_.end(), p, p + n);
        p += n;
        bytes -= n;
        dataBytes_ += n;
        if (buffer_.size() == kBufferBytes && !Flush()) return false;
    }
    return true;
}

bool TPcmWaveWriter::Flush() {
    if (buffer_.empty()) return true;
    const bool ok = WriteAll(file_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

bool TPcmWaveWriter::Commit() {
    if (!IsOpen() || !Flush()) return false;
    // RIFF chunks start on even offsets, so odd data gets one more byte, which dataBytes_ does not
    // count.
    if ((dataBytes_ & 1) && !WriteAll(file_, "", 1)) return false;
    // Re-read the format from the header written at open, then fill in the sizes.
    uint8_t header[kHeaderBytes];
    DWORD got = 0;
    if (SetFilePointer(file_, 0, nullptr, FILE_BEGIN) != 0 || !ReadFile(file_, header, sizeof header, &got, nullptr) ||
        got != sizeof header)
        return false;
    uint32_t rate;
    uint16_t channels, bits;
    memcpy(&channels, header + 22, 2);
    memcpy(&rate, header + 24, 4);
    memcpy(&bits, header + 34, 2);
    MakeHeader(header, rate, channels, bits, dataBytes_);
    if (SetFilePointer(file_, 0, nullptr, FILE_BEGIN) != 0 || !WriteAll(file_, header, sizeof header)) return false;
    // The handle shares no access, so it must be closed before the move. If closing fails, temp_
    // stays set and Abandon can still delete the file.
    if (!CloseHandle(file_)) {
        file_ = INVALID_HANDLE_VALUE;
        return false;
    }
    file_ = INVALID_HANDLE_VALUE;
    // A read-only target is the user's to protect: it is never replaced.
    const DWORD attributes = GetFileAttributesA(target_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        Abandon();
        return false;
    }
    if (!MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        Abandon();
        return false;
    }
    // The temporary name is no longer ours, so a later Abandon must not delete it.
    temp_.clear();
    return true;
}

void TPcmWaveWriter::Abandon() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!temp_.empty()) DeleteFileA(temp_.c_str());
    temp_.clear();
    buffer_.clear();
}

}  // namespace pcmwave
