// A WMA file decoded by FFmpeg into interleaved signed 16-bit samples.
#pragma once

#include "WmaCodec.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace gorrimel {

class TWmaDecoder {
public:
    TWmaDecoder() = default;
    ~TWmaDecoder();
    TWmaDecoder(const TWmaDecoder&) = delete;
    TWmaDecoder& operator=(const TWmaDecoder&) = delete;

    // Opens the container only: enough for the file information. Returns a GORRIMEL_ code.
    int32_t OpenInfo(const std::string& path);
    // Opens the container and the stream's decoder. Returns a GORRIMEL_ code.
    int32_t Open(const std::string& path);

    uint32_t Rate() const { return rate_; }
    uint16_t Channels() const { return channels_; }
    int64_t BitRate() const { return bitRate_; }
    int64_t DurationMs() const { return durationMs_; }
    // The codec's name: the encoder's name for WMA versions 1 and 2, else FFmpeg's description.
    std::string CodecName() const;
    // Share of the file read so far, 0 to 1.
    double Fraction() const;

    // Appends the next decoded samples to out. 1: samples were added; 0: the stream has ended;
    // otherwise a GORRIMEL_ code. Damaged packets after good ones are skipped, as players do.
    int32_t Next(std::vector<int16_t>& out);
    // Samples per channel decoded so far.
    uint64_t Decoded() const { return decoded_; }

private:
    void Close();
    int32_t Convert(std::vector<int16_t>& out);

    wmacodec::TFileIo file_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    int codecId_ = 0;
    uint32_t rate_ = 0;
    uint16_t channels_ = 0;
    int64_t bitRate_ = 0;
    int64_t durationMs_ = 0;
    bool draining_ = false;
    uint64_t decoded_ = 0;
};

}  // namespace gorrimel
