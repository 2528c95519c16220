// WAVE header parsing, frame reads and committed writes.
#include "Wave.h"

#include "Corvash.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace corvash {

const ParseCodes kEditCodes = {CORVASH_OPEN_FAILED,     CORVASH_UNSUPPORTED_FORMAT, CORVASH_BAD_FORMAT_CHUNK,
                               CORVASH_BAD_FORMAT_CHUNK, CORVASH_NOT_PCM,            CORVASH_BAD_DATA_CHUNK,
                               CORVASH_UNSUPPORTED_FORMAT};
const ParseCodes kConvertCodes = {CORVASH_CONVERT_OPEN,   CORVASH_CONVERT_NOT_WAVE, 352, 353,
                                  CORVASH_CONVERT_FORMAT, 356,                      CORVASH_CONVERT_FORMAT};

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
    if (this != &o) {
        Close();
        h_ = o.h_;
        o.h_ = INVALID_HANDLE_VALUE;
    }
    return *this;
}

void FileHandle::Close() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
}

static bool ReadAt(HANDLE h, uint64_t pos, void* out, DWORD size) {
    LARGE_INTEGER li;
    li.QuadPart = LONGLONG(pos);
    if (!SetFilePointerEx(h, li, nullptr, FILE_BEGIN)) return false;
    DWORD got = 0;
    return ReadFile(h, out, size, &got, nullptr) && got == size;
}

static uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
static uint32_t U32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

uint16_t WaveReader::Open(const std::string& path, const ParseCodes& codes, bool editable) {
    file_ = FileHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_.valid()) return codes.open;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_.get(), &size)) return codes.open;
    const uint64_t fileSize = uint64_t(size.QuadPart);
    uint8_t riff[12];
    if (fileSize < 12 || !ReadAt(file_.get(), 0, riff, 12)) return codes.notWave;
    if (memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0) return codes.notWave;

    bool haveFmt = false, haveData = false;
    uint64_t pos = 12;
    uint64_t dataSize = 0;
    while (pos + 8 <= fileSize) {
        uint8_t head[8];
        if (!ReadAt(file_.get(), pos, head, 8)) break;
        const uint32_t chunkSize = U32(head + 4);
        const uint64_t body = pos + 8;
        if (memcmp(head, "fmt ", 4) == 0) {
            if (chunkSize < 16 || body + 16 > fileSize) return codes.badFmt;
            uint8_t f[16];
            if (!ReadAt(file_.get(), body, f, 16)) return codes.badFmt;
            fmt_.tag = U16(f);
            fmt_.channels = U16(f + 2);
            fmt_.rate = U32(f + 4);
            fmt_.blockAlign = U16(f + 12);
            fmt_.bits = U16(f + 14);
            // An extensible header whose subformat is PCM describes plain PCM.
            uint8_t ext[10];
            if (fmt_.tag == 0xFFFE && chunkSize >= 40 && ReadAt(file_.get(), body + 16, ext, 10) && U16(ext + 8) == 1)
                fmt_.tag = WAVE_FORMAT_PCM;
            haveFmt = true;
        } else if (memcmp(head, "data", 4) == 0) {
            if (!haveFmt) return codes.noFmt;
            dataOffset_ = body;
            dataSize = chunkSize;
            haveData = true;
            break;
        }
        pos = body + chunkSize + (chunkSize & 1);
    }
    if (!haveFmt) return codes.noFmt;
    if (fmt_.tag != WAVE_FORMAT_PCM) return codes.notPcm;
    if (fmt_.channels == 0 || fmt_.rate == 0 || fmt_.bits == 0 || fmt_.blockAlign == 0 ||
        fmt_.blockAlign != fmt_.channels * ((fmt_.bits + 7) / 8))
        return codes.badFmt;
    if (editable && ((fmt_.bits != 8 && fmt_.bits != 16) || fmt_.channels > 2)) return codes.unsupported;
    if (!haveData) return codes.noData;
    // A data chunk that claims more than the file holds is refused rather than read short.
    if (dataOffset_ + dataSize > fileSize) return codes.noData;
    const uint64_t frames = dataSize / fmt_.blockAlign;
    frames_ = uint32_t(frames);
    filePos_ = UINT64_MAX;
    return 0;
}

bool WaveReader::Read(uint32_t first, uint32_t count, void* out) {
    if (uint64_t(first) + count > frames_) return false;
    const uint64_t pos = dataOffset_ + uint64_t(first) * fmt_.blockAlign;
    const uint64_t bytes = uint64_t(count) * fmt_.blockAlign;
    if (pos != filePos_) {
        LARGE_INTEGER li;
        li.QuadPart = LONGLONG(pos);
        if (!SetFilePointerEx(file_.get(), li, nullptr, FILE_BEGIN)) return false;
    }
    auto* p = static_cast<uint8_t*>(out);
    uint64_t left = bytes;
    while (left > 0) {
        const DWORD chunk = DWORD(left > kBlockBytes * 16ull ? kBlockBytes * 16ull : left);
        DWORD got = 0;
        if (!ReadFile(file_.get(), p, chunk, &got, nullptr) || got != chunk) {
            filePos_ = UINT64_MAX;
            return false;
        }
        p += chunk;
        left -= chunk;
    }
    filePos_ = pos + bytes;
    return true;
}

std::vector<uint8_t> MakeHeader(const WaveFormat& fmt, uint64_t dataBytes) {
    std::vector<uint8_t> h(44);
    auto put16 = [&](size_t at, uint32_t v) {
        h[at] = uint8_t(v);
        h[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    memcpy(&h[0], "RIFF", 4);
    put32(4, uint32_t(36 + dataBytes + (dataBytes & 1)));
    memcpy(&h[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, WAVE_FORMAT_PCM);
    put16(22, fmt.channels);
    put32(24, fmt.rate);
    put32(28, fmt.rate * fmt.blockAlign);
    put16(32, fmt.blockAlign);
    put16(34, fmt.bits);
    memcpy(&h[36], "data", 4);
    put32(40, uint32_t(dataBytes));
    return h;
}

// Flushes one file from a thread of its own through a handle of its own: the writer goes on while
// the disk catches up, and no synchronous handle is shared (that would serialise the two).
class BackgroundFlush {
public:
    explicit BackgroundFlush(HANDLE file) : file_(file) {}
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;
    ~BackgroundFlush() { Stop(); }
    // Asks for the first `written` bytes to go to disk; the first request starts the thread.
    // Waits while more than kFlushBacklogBytes wait for the disk, which bounds what a flush
    // under way holds up (a cancel waits for it) and otherwise costs nothing: the final flush
    // would wait for the same bytes.
    void Request(uint64_t written) {
        if (!started_) {
            started_ = true;
            // A handle of its own to the same file: the file has no name that can be opened while written.
            HANDLE copy = INVALID_HANDLE_VALUE;
            if (!DuplicateHandle(GetCurrentProcess(), file_, GetCurrentProcess(), &copy, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS))
                return;
            handle_ = FileHandle(copy);
            try {
                thread_ = std::thread([this] { Run(); });
            } catch (...) {
                handle_.Close();
            }
        }
        if (!thread_.joinable()) return;
        std::unique_lock<std::mutex> hold(lock_);
        requested_ = written;
        wake_.notify_one();
        done_.wait(hold, [&] { return broken_ || written <= flushed_ + kFlushBacklogBytes; });
    }
    // Waits for a flush under way and closes the handle.
    void Stop() {
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                stop_ = true;
            }
            wake_.notify_one();
            thread_.join();
        }
        handle_.Close();
    }
    bool ran() const { return started_; }

private:
    void Run() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return requested_ > flushed_ || stop_; });
            if (stop_) return;
            const uint64_t target = requested_;
            hold.unlock();
            const bool ok = FlushFileBuffers(handle_.get()) != 0;
            hold.lock();
            flushed_ = target;
            done_.notify_one();
            // After a fault the writer goes on unheld; the final flush reports it.
            if (!ok) {
                broken_ = true;
                return;
            }
        }
    }

    HANDLE file_;
    FileHandle handle_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_, done_;
    uint64_t requested_ = 0, flushed_ = 0;
    bool stop_ = false, started_ = false, broken_ = false;
};

WaveWriter::WaveWriter() = default;

WaveWriter::~WaveWriter() { Discard(); }

bool WaveWriter::Create(const std::string& target, const WaveFormat& fmt) {
    Discard();
    target_ = FullPath(target);
    fmt_ = fmt;
    fmt_.tag = WAVE_FORMAT_PCM;
    direct_ = false;
    return Start(target_, fmt_);
}

bool WaveWriter::CreateDirect(const std::string& target, const WaveFormat& fmt) {
    Discard();
    target_ = FullPath(target);
    fmt_ = fmt;
    fmt_.tag = WAVE_FORMAT_PCM;
    direct_ = true;
    return Start(target_, fmt_);
}

bool WaveWriter::Start(const std::string& file, const WaveFormat& fmt) {
    if (direct_) {
        file_ = FileHandle(CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    } else {
        // Written beside the target under a name that goes away with the process until Commit, so a
        // job cut short by a crash leaves no half-written file.
        replacement_ = std::make_unique<TReplacementFile>(file);
        HANDLE copy = INVALID_HANDLE_VALUE;
        if (replacement_->Valid() && DuplicateHandle(GetCurrentProcess(), replacement_->Handle(), GetCurrentProcess(),
                                                     &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            file_ = FileHandle(copy);
    }
    if (!file_.valid()) {
        replacement_.reset();
        return false;
    }
    buffer_.resize(kBlockBytes);
    const auto header = MakeHeader(fmt_, 0);
    memcpy(buffer_.data(), header.data(), header.size());
    used_ = header.size();
    written_ = 0;
    frames_ = 0;
    failed_ = false;
    flusher_.reset();
    nextFlush_ = kFlushStepBytes;
    return true;
}

bool WaveWriter::Flush() {
    if (used_ == 0) return true;
    DWORD done = 0;
    if (!WriteFile(file_.get(), buffer_.data(), DWORD(used_), &done, nullptr) || done != used_) failed_ = true;
    written_ += used_;
    used_ = 0;
    FlushBehind();
    return !failed_;
}

void WaveWriter::FlushBehind() {
    if (direct_ || kFlushStepBytes == 0 || written_ < nextFlush_ || failed_) return;
    nextFlush_ = written_ + kFlushStepBytes;
    try {
        if (!flusher_) flusher_ = std::make_unique<BackgroundFlush>(file_.get());
        flusher_->Request(written_);
    } catch (...) {
        // Flushing behind is only an aid; the final flush still happens in Commit.
    }
}

void WaveWriter::StopFlushing() {
    if (flusher_) flusher_->Stop();
}

bool WaveWriter::Write(const void* data, uint32_t frames) {
    if (failed_ || !file_.valid()) return false;
    const uint64_t bytes = uint64_t(frames) * fmt_.blockAlign;
    if ((frames_ + frames) * fmt_.blockAlign > kMaxDataBytes) return !(failed_ = true);
    // Small writes gather in the buffer; large ones go straight to the file without a copy.
    if (bytes < buffer_.size() / 2 && used_ + bytes <= buffer_.size()) {
        memcpy(buffer_.data() + used_, data, size_t(bytes));
        used_ += size_t(bytes);
    } else {
        const auto* p = static_cast<const uint8_t*>(data);
        uint64_t left = bytes;
        if (used_ > 0) {
            // The buffer goes out first; topped up to a page boundary of the file, it leaves the
            // direct writes aligned.
            const size_t head = size_t((4096 - (written_ + used_) % 4096) % 4096);
            if (head <= left && used_ + head <= buffer_.size()) {
                memcpy(buffer_.data() + used_, p, head);
                used_ += head;
                p += head;
                left -= head;
            }
            if (!Flush()) return false;
        }
        while (left > 0) {
            const DWORD chunk = DWORD(left > kBlockBytes * 16ull ? kBlockBytes * 16ull : left);
            DWORD done = 0;
            if (!WriteFile(file_.get(), p, chunk, &done, nullptr) || done != chunk) return !(failed_ = true);
            written_ += chunk;
            p += chunk;
            left -= chunk;
        }
        FlushBehind();
    }
    frames_ += frames;
    return true;
}

uint16_t WaveWriter::Commit() {
    if (failed_ || !file_.valid()) {
        Discard();
        return CORVASH_WRITE_FAILED;
    }
    const uint64_t dataBytes = frames_ * fmt_.blockAlign;
    if (dataBytes & 1) {
        const uint8_t pad = 0;
        buffer_.resize(std::max(buffer_.size(), used_ + 1));
        buffer_[used_++] = pad;
    }
    bool ok = Flush();
    StopFlushing();
    if (ok) {
        const auto header = MakeHeader(fmt_, dataBytes);
        LARGE_INTEGER zero{};
        DWORD done = 0;
        ok = SetFilePointerEx(file_.get(), zero, nullptr, FILE_BEGIN) &&
             WriteFile(file_.get(), header.data(), DWORD(header.size()), &done, nullptr) && done == header.size();
    }
    // A file large enough to have been flushed behind is completed on disk before it is renamed,
    // which then costs only its last step.
    if (ok && flusher_ && flusher_->ran()) ok = FlushFileBuffers(file_.get()) != 0;
    file_.Close();
    if (!ok) {
        Discard();
        return CORVASH_WRITE_FAILED;
    }
    if (direct_) return 0;
    const bool replaced = replacement_->Commit(false);
    replacement_.reset();
    return replaced ? 0 : CORVASH_REPLACE_FAILED;
}

void WaveWriter::Discard() {
    StopFlushing();
    file_.Close();
    replacement_.reset();  // an uncommitted file goes with its handle
}

std::string FullPath(const std::string& path) {
    char buf[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
    if (n == 0 || n >= sizeof buf) return path;
    return std::string(buf, n);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

bool SamePath(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && lstrcmpiA(FullPath(a).c_str(), FullPath(b).c_str()) == 0;
}

bool FolderExists(const std::string& folder) {
    const DWORD attr = GetFileAttributesA(folder.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

uint64_t FreeBytes(const std::string& folder) {
    ULARGE_INTEGER avail;
    if (!GetDiskFreeSpaceExA(folder.c_str(), &avail, nullptr, nullptr)) return UINT64_MAX;
    return avail.QuadPart;
}

}  // namespace corvash
