/*
 * Runs FFmpeg's ASF reading and file writing over Win32 handles, and finds which bit rates the WMA
 * encoder takes for a source. A TFileIo is opened with OpenRead or CreateBeside; FFmpeg then moves
 * bytes through its Read, Write and Seek callbacks, which share one handle and keep the position
 * current. Written data goes to a temporary file, which Commit moves onto the target and Close
 * deletes if it was not committed. OpenAsf borrows the I/O context of a TFileIo, so CloseAsf has
 * to come before that file is closed or destroyed.
 */
#include "WmaCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cstdio>

namespace wmacodec {

namespace {

// FFmpeg reads a buffer at a time, so Position runs ahead of what the demuxer has consumed.
constexpr int kIoBufferBytes = 64 * 1024;
// Offered bit rates; each is listed only where the encoder accepts it for the source.
constexpr int32_t kBitRates[] = {24000, 32000, 48000, 64000, 80000, 96000, 128000, 160000, 192000};

}  // namespace

void QuietFfmpeg() { av_log_set_level(AV_LOG_QUIET); }

TFileIo::~TFileIo() { Close(); }

bool TFileIo::OpenRead(const std::string& path) {
    Close();
    file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    LARGE_INTEGER n;
    if (file_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(file_, &n)) {
        Close();
        return false;
    }
    size_ = uint64_t(n.QuadPart);
    return MakeIo(false);
}

bool TFileIo::CreateBeside(const std::string& target) {
    Close();
    const size_t slash = target.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    char temp[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "kwm", 0, temp)) return false;
    // GetTempFileNameA has already created an empty file of this name. Recording it before the
    // open lets Close delete it when the open or MakeIo fails.
    temp_ = temp;
    target_ = target;
    file_ = CreateFileA(temp, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE || !MakeIo(true)) {
        Close();
        return false;
    }
    return true;
}

bool TFileIo::MakeIo(bool write) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) return false;
    // The callbacks get this object as their opaque pointer, so it must stay in place while the
    // context lives.
    io_ = avio_alloc_context(buffer, kIoBufferBytes, write ? 1 : 0, this, write ? nullptr : Read,
                             write ? Write : nullptr, Seek);
    if (!io_) {
        av_free(buffer);
        return false;
    }
    return true;
}

bool TFileIo::Commit() {
    if (file_ == INVALID_HANDLE_VALUE || temp_.empty()) return false;
    // Bytes still in FFmpeg's buffer reach Write here, so the failure checks have to follow the
    // flush.
    avio_flush(io_);
    if (writeFailed_ || io_->error < 0 || !FlushFileBuffers(file_)) return false;
    // The handle was opened without sharing, so it must be closed before the file can be moved.
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
    temp_.clear();
    return true;
}

void TFileIo::Close() {
    if (io_) {
        // avio_context_free leaves the buffer to its owner. It is freed through the context
        // because FFmpeg may have replaced the one MakeIo allocated.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!temp_.empty()) DeleteFileA(temp_.c_str());
    temp_.clear();
    size_ = position_ = 0;
    writeFailed_ = false;
}

int TFileIo::Read(void* opaque, uint8_t* buffer, int bytes) {
    auto* self = static_cast<TFileIo*>(opaque);
    DWORD got = 0;
    if (!ReadFile(self->file_, buffer, DWORD(bytes), &got, nullptr)) return AVERROR(EIO);
    // FFmpeg expects an explicit end-of-file code from a read callback, not a count of 0.
    if (got == 0) return AVERROR_EOF;
    self->position_ += got;
    return int(got);
}

int TFileIo::Write(void* opaque, uint8_t* buffer, int bytes) {
    auto* self = static_cast<TFileIo*>(opaque);
    DWORD written = 0;
    if (!WriteFile(self->file_, buffer, DWORD(bytes), &written, nullptr) || written != DWORD(bytes)) {
        self->writeFailed_ = true;
        return AVERROR(EIO);
    }
    self->position_ += written;
    return bytes;
}

int64_t TFileIo::Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<TFileIo*>(opaque);
    // FFmpeg asks for the file size this way; the file pointer stays where it is.
    if (whence & AVSEEK_SIZE) {
        LARGE_INTEGER n;
        return GetFileSizeEx(self->file_, &n) ? int64_t(n.QuadPart) : AVERROR(EIO);
    }
    whence &= ~AVSEEK_FORCE;
    const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER to, now;
    to.QuadPart = offset;
    if (!SetFilePointerEx(self->file_, to, &now, method)) return AVERROR(EIO);
    self->position_ = uint64_t(now.QuadPart);
    return int64_t(now.QuadPart);
}

AVFormatContext* OpenAsf(TFileIo& file) {
    QuietFfmpeg();
    if (!file.Io()) return nullptr;
    AVFormatContext* format = avformat_alloc_context();
    if (!format) return nullptr;
    format->pb = file.Io();
    // With this flag avformat_close_input leaves the I/O context alone, and TFileIo frees it. A
    // failed avformat_open_input frees the format context itself.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the ASF reader is built in; anything else is refused here.
    if (avformat_open_input(&format, nullptr, av_find_input_format("asf"), nullptr) < 0) return nullptr;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

void CloseAsf(AVFormatContext*& format) {
    if (format) avformat_close_input(&format);
    format = nullptr;
}

std::vector<int32_t> OutputBitRates(uint32_t rate, uint16_t channels) {
    QuietFfmpeg();
    std::vector<int32_t> rates;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!codec || rate < 8000 || rate > 48000 || channels < 1 || channels > 2) return rates;
    for (int32_t bitRate : kBitRates) {
        // The encoder decides: a format is offered only when the encoder opens with it.
        AVCodecContext* encoder = avcodec_alloc_context3(codec);
        if (!encoder) break;
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = int(rate);
        av_channel_layout_default(&encoder->ch_layout, channels);
        encoder->bit_rate = bitRate;
        if (avcodec_open2(encoder, codec, nullptr) == 0) rates.push_back(bitRate);
        avcodec_free_context(&encoder);
    }
    return rates;
}

std::string FormatText(int32_t bitRate, uint32_t rate, uint16_t channels) {
    char text[96];
    // Integer division drops the remainder: 22050 Hz reads as 22 kHz.
    snprintf(text, sizeof text, "%d kbps, %u kHz, %s", int(bitRate / 1000), unsigned(rate / 1000),
             channels == 1 ? "mono" : channels == 2 ? "stereo" : "multichannel");
    return text;
}

}  // namespace wmacodec
