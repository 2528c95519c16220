// Nestovar.dll: MP3 files decoded by libmpg123 into 16-bit PCM WAVE files, with the length and bit
// rate of an MP3 file. The source is read through our own file handle, so ANSI paths work and the
// share of the file read so far is the conversion's progress.
#include "Nestovar.h"

#include "Mp3Length.h"
#include "PcmWaveWriter.h"
#include "SourceSeek.h"

#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

static_assert(sizeof(off_t) == 8, "the decoder must be told offsets in 64 bits");

namespace {

// Progress and stop request of the one running conversion.
std::atomic<uint16_t> statusPercent{0};
std::atomic<bool> stopRequested{false};
std::atomic<bool> converting{false};

// Decoder calls in a row that neither give sound nor read the source before a decode gives up.
constexpr uint32_t kMaxIdleReads = 1000;

// The source file as mpg123 reads it: mpg123 asks for a few bytes at a time (a frame header, then its
// body), so the file is read in large blocks and served from memory.
struct TSourceFile {
    static constexpr DWORD kBlockBytes = 256 * 1024;
    HANDLE handle = INVALID_HANDLE_VALUE;
    uint64_t size = 0;
    std::atomic<uint64_t> position{0};  // of the next byte handed to mpg123
    std::vector<char> block;
    uint64_t blockStart = 0;  // file offset of block[0]
    size_t blockFill = 0;

    ~TSourceFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    bool Open(const char* path) {
        handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        LARGE_INTEGER n;
        if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &n)) return false;
        size = uint64_t(n.QuadPart);
        block.resize(kBlockBytes);
        return true;
    }
    mpg123_ssize_t Read(void* buffer, size_t bytes) {
        auto* out = static_cast<char*>(buffer);
        size_t done = 0;
        while (done < bytes) {
            const uint64_t at = position;
            if (at < blockStart || at >= blockStart + blockFill) {
                // Refill from the current position (a seek may have moved it anywhere).
                LARGE_INTEGER to;
                to.QuadPart = LONGLONG(at);
                DWORD got = 0;
                if (!SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) ||
                    !ReadFile(handle, block.data(), kBlockBytes, &got, nullptr))
                    return done > 0 ? mpg123_ssize_t(done) : -1;
                blockStart = at;
                blockFill = got;
                if (got == 0) break;  // end of file
            }
            const size_t offset = size_t(at - blockStart);
            const size_t n = std::min(bytes - done, blockFill - offset);
            memcpy(out + done, block.data() + offset, n);
            done += n;
            position = at + n;
        }
        return mpg123_ssize_t(done);
    }
    off_t Seek(off_t offset, int whence) {
        const int64_t to = nestovar::SourceSeekTarget(position.load(), size, offset, whence);
        if (to < 0) return off_t(-1);
        position = uint64_t(to);
        return off_t(to);
    }
};

mpg123_ssize_t ReadSource(void* source, void* buffer, size_t bytes) {
    return static_cast<TSourceFile*>(source)->Read(buffer, bytes);
}

off_t SeekSource(void* source, off_t offset, int whence) {
    return static_cast<TSourceFile*>(source)->Seek(offset, whence);
}

struct TMpg123Deleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};
using TDecoder = std::unique_ptr<mpg123_handle, TMpg123Deleter>;

// A decoder on the open source that gives signed 16-bit samples at the stream's own rate and channels.
TDecoder OpenDecoder(TSourceFile& source) {
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised) return nullptr;
    int err = MPG123_OK;
    TDecoder d(mpg123_new(nullptr, &err));
    if (!d) return nullptr;
    // ID3v2 tags are skipped unread: the program reads them itself, and the decoder's own tag parser is where a
    // tag written by another program (a comment or a user text frame) sends it into an endless loop.
    mpg123_param(d.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0);
    mpg123_format_none(d.get());
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(d.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(d.get(), ReadSource, SeekSource, nullptr) != MPG123_OK ||
        mpg123_open_handle(d.get(), &source) != MPG123_OK)
        return nullptr;
    return d;
}

// Everything a file query needs: the opened source and a decoder that has read the first frame.
struct TProbe {
    TSourceFile source;
    TDecoder decoder;
    long rate = 0;
    int channels = 0;
    uint64_t audioStart = 0;  // file offset of the first audio frame: a tag in front is no audio

    bool Open(const char* path) {
        if (!path || !source.Open(path)) return false;
        decoder = OpenDecoder(source);
        if (!decoder) return false;
        int encoding = 0;
        if (mpg123_getformat(decoder.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0)
            return false;
        const off_t first = mpg123_framepos(decoder.get());
        audioStart = first > 0 && uint64_t(first) < source.size ? uint64_t(first) : 0;
        return true;
    }
    // Length in samples per channel, counting every frame (gapless: without encoder delay and padding).
    int64_t Samples() {
        if (mpg123_scan(decoder.get()) != MPG123_OK) return -1;
        return int64_t(mpg123_length(decoder.get()));
    }
};

uint16_t Decode(const char* sourcePath, const char* targetPath) {
    if (!sourcePath || !targetPath) return NESTOVAR_OPEN_INPUT;
    TSourceFile source;
    if (!source.Open(sourcePath)) return NESTOVAR_OPEN_INPUT;
    TDecoder decoder = OpenDecoder(source);
    if (!decoder) return NESTOVAR_OUT_OF_MEMORY;

    pcmwave::TPcmWaveWriter out;
    long rate = 0;
    int channels = 0;
    std::vector<unsigned char> block(64 * 1024);
    // The decoder must give sound or read on: a stream that keeps it doing neither ends there.
    uint32_t idle = 0;
    for (;;) {
        if (stopRequested) return NESTOVAR_STOPPED;
        size_t done = 0;
        const uint64_t before = source.position;
        const int r = mpg123_read(decoder.get(), block.data(), block.size(), &done);
        idle = done == 0 && source.position == before ? idle + 1 : 0;
        if (idle > kMaxIdleReads) {
            if (out.DataBytes() == 0) return NESTOVAR_CORRUPT_INPUT;
            break;
        }
        if (r == MPG123_NEW_FORMAT) {
            long newRate = 0;
            int newChannels = 0, encoding = 0;
            mpg123_getformat(decoder.get(), &newRate, &newChannels, &encoding);
            if (out.IsOpen()) {
                // A stream that changes its format half-way cannot become one WAVE file.
                if (newRate != rate || newChannels != channels) return NESTOVAR_CORRUPT_INPUT;
            } else {
                rate = newRate;
                channels = newChannels;
                if (!out.Open(targetPath, uint32_t(rate), uint16_t(channels), 16)) return NESTOVAR_CREATE_OUTPUT;
            }
        }
        if (done > 0 && !out.Write(block.data(), done)) return NESTOVAR_WRITE_FAILED;
        if (source.size > 0) {
            const uint16_t p = uint16_t(std::min<uint64_t>(99, source.position * 100 / source.size));
            if (p > statusPercent) statusPercent = p;
        }
        if (r == MPG123_DONE) break;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            if (r == MPG123_OUT_OF_MEM) return NESTOVAR_OUT_OF_MEMORY;
            // Damage after good frames ends the audio there; with no frame at all the file is refused.
            if (out.DataBytes() == 0) return NESTOVAR_CORRUPT_INPUT;
            break;
        }
    }
    if (!out.IsOpen() || out.DataBytes() == 0) return NESTOVAR_CORRUPT_INPUT;
    if (stopRequested) return NESTOVAR_STOPPED;
    if (!out.Commit()) return NESTOVAR_CREATE_OUTPUT;
    statusPercent = 100;
    return NESTOVAR_OK;
}

}  // namespace

extern "C" {

uint16_t WINAPI ConvertMP3FileIntoWaveUsingWMA(const char*, const char*) {
    // There is no Windows Media reader behind this library: callers fall back to the codec route.
    return NESTOVAR_ROUTE_UNAVAILABLE;
}

uint16_t WINAPI ConvertMP3FileIntoWave(const char* source, const char* target) {
    if (converting.exchange(true)) return NESTOVAR_BUSY;
    stopRequested = false;
    statusPercent = 0;
    uint16_t code;
    try {
        code = Decode(source, target);
    } catch (...) {
        code = NESTOVAR_OUT_OF_MEMORY;
    }
    converting = false;
    return code;
}

uint16_t WINAPI GetStatus() { return statusPercent; }

void WINAPI StopConversion() {
    if (converting) stopRequested = true;
}

int32_t WINAPI IsConversionPossible(const char* path) {
    try {
        TProbe probe;
        if (!probe.Open(path)) return 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        off_t frame = 0;
        return mpg123_decode_frame(probe.decoder.get(), &frame, &audio, &bytes) == MPG123_OK ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t WINAPI IsMP3CodecFound() { return 1; }

int32_t WINAPI GetLengthOfMp3File(const char* path) {
    try {
        TProbe probe;
        if (!probe.Open(path)) return 0;
        return nestovar::Mp3LengthMs(probe.Samples(), probe.rate);
    } catch (...) {
        return 0;
    }
}

int32_t WINAPI GetBitRateOfMp3File(const char* path) {
    try {
        TProbe probe;
        if (!probe.Open(path)) return 0;
        mpg123_frameinfo info{};
        if (mpg123_info(probe.decoder.get(), &info) != MPG123_OK) return 0;
        if (info.vbr == MPG123_CBR) return int32_t(info.bitrate);
        // A variable rate: the average over the audio, without the tag in front (a picture there can be
        // larger than the sound).
        const int64_t samples = probe.Samples();
        if (samples <= 0) return int32_t(info.bitrate);
        return nestovar::AverageKbps(probe.source.size - probe.audioStart, samples, probe.rate);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
