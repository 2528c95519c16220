/*
 * Reads the audio stream of a wave file through AVIFile and hands it to the engine as media
 * samples of one fixed buffer size. The calls build on each other: Open, then GetInfo, which opens
 * the stream and learns the format, then Start, then ReadNext until the position reaches the
 * total. Release drops the buffer and stream, and Close drops whatever is still held.
 */
#include "WaveReader.h"

#include "Pentaro.h"

#include <cstring>

namespace pentaro {

HRESULT WaveReader::Open(const char* path) {
    if (!path) return E_FAIL;
    // Past mmio's positions the system's wave reader walks the rest of the file eight bytes at a time
    // and then reads from wrapped positions.
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The size comes in two 32-bit halves: a high half of 1 alone means 4294967296 bytes, far past
    // the limit.
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        !PentaroTakesFile(uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow))
        return E_FAIL;
    AVIFileInit();
    // Set before the open is tried, so Close balances AVIFileInit even when the open fails.
    aviOpen_ = true;
    return AVIFileOpenA(&file_, path, OF_READ | OF_SHARE_DENY_WRITE, nullptr) == 0 ? S_OK : E_FAIL;
}

// Lets go in the order stream, file, library; the cleared members make a second call do nothing.
void WaveReader::Close() {
    if (stream_) AVIStreamRelease(stream_);
    stream_ = nullptr;
    if (file_) AVIFileRelease(file_);
    file_ = nullptr;
    if (aviOpen_) AVIFileExit();
    aviOpen_ = false;
}

HRESULT WaveReader::GetInfo(uint32_t* lengthMs, uint32_t* totalSamples) {
    if (!file_ || !lengthMs) return E_FAIL;
    if (!stream_ && AVIFileGetStream(file_, &stream_, streamtypeAUDIO, 0) != 0) return E_FAIL;
    if (AVIStreamInfoA(stream_, &info_, sizeof info_) != 0) return E_FAIL;
    // Zeroed, so a 16-byte PCM format leaves the remaining bytes 0.
    uint8_t format[18] = {};
    LONG size = sizeof format;
    if (AVIStreamReadFormat(stream_, AVIStreamStart(stream_), format, &size) != 0) return E_FAIL;
    std::memcpy(&format_, format, sizeof format_);
    std::memcpy(formatExtra_, format + sizeof format_, sizeof formatExtra_);
    // 16 bits in 2 channels give 4 bytes a block; 4 bits in one channel give 0, which is refused
    // below.
    blockBytes_ = uint32_t{format_.wBitsPerSample} * format_.wf.nChannels / 8;
    // A format with no whole bytes per block or no rate cannot be read block by block.
    if (blockBytes_ == 0 || format_.wf.nSamplesPerSec == 0) return E_FAIL;
    LONG length = AVIStreamLength(stream_);
    streamLength_ = length > 0 ? static_cast<uint32_t>(length) : 0;
    // The product needs 64 bits: 4410000 samples times 1000 exceeds 32 bits, yet at 44100 a second
    // the result is just 100000 ms.
    lengthMs_ = static_cast<uint32_t>(uint64_t{streamLength_} * 1000 / format_.wf.nSamplesPerSec);
    totalSamples_ = info_.dwLength;
    *lengthMs = lengthMs_;
    if (totalSamples) *totalSamples = totalSamples_;
    return S_OK;
}

int32_t WaveReader::GetFormat(uint32_t* channels, uint32_t* sampleRate, uint32_t* bitsPerSample) {
    if (!channels || !sampleRate || !bitsPerSample) return 0;
    *channels = format_.wf.nChannels;
    *sampleRate = format_.wf.nSamplesPerSec;
    *bitsPerSample = format_.wBitsPerSample;
    return 1;
}

HRESULT WaveReader::Start(rmbe::IMediaSample* sample, uint32_t bufferBytes) {
    if (!sample || bufferBytes == 0) return E_FAIL;
    buffer_.assign(bufferBytes, 0);
    bufferBytes_ = bufferBytes;
    position_ = 0;
    return ReadNext(sample);
}

HRESULT WaveReader::ReadNext(rmbe::IMediaSample* sample) { return Read(sample, false); }

HRESULT WaveReader::ReadLast(rmbe::IMediaSample* sample) { return Read(sample, true); }

// Reads as many whole blocks as fit and zeroes the rest, since the sample is given the full buffer
// size. With 4096 bytes and 4-byte blocks it asks for 1024 samples; if 500 remain, 2000 bytes are
// data and 2096 are zeros.
HRESULT WaveReader::Read(rmbe::IMediaSample* sample, bool last) {
    if (!stream_ || !sample || blockBytes_ == 0) return E_FAIL;
    const LONG want = static_cast<LONG>(bufferBytes_ / blockBytes_);
    // A buffer smaller than one block, or a stream that gives nothing before its end, would never end.
    if (want == 0) return E_FAIL;
    LONG bytes = 0, samples = 0;
    if (position_ < totalSamples_) {
        if (AVIStreamRead(stream_, static_cast<LONG>(position_), want, buffer_.data(), static_cast<LONG>(bufferBytes_),
                          &bytes, &samples) != 0)
            return E_FAIL;
        if (samples <= 0 && !last) return E_FAIL;
    }
    lastBytes_ = static_cast<uint32_t>(bytes < 0 ? 0 : bytes);
    lastSamples_ = static_cast<uint32_t>(samples < 0 ? 0 : samples);
    std::memset(buffer_.data() + lastBytes_, 0, bufferBytes_ - lastBytes_);
    // Taken before the position moves on, so the time is that of the block's first sample.
    const uint32_t timeMs = static_cast<uint32_t>(AVIStreamSampleToTime(stream_, static_cast<LONG>(position_)));
    position_ += lastSamples_;
    // The end mark travels with the block that reaches the total, not with an extra empty one.
    const uint32_t flags = last || position_ >= totalSamples_ ? rmbe::kSampleEndOfStream : 0;
    return sample->SetBuffer(buffer_.data(), bufferBytes_, timeMs, flags);
}

HRESULT WaveReader::Reserved(uint32_t* value) {
    if (!value) return E_FAIL;
    *value = 0;
    return S_OK;
}

HRESULT WaveReader::GetPosition(uint32_t* samples) {
    if (!samples) return E_FAIL;
    *samples = position_;
    return S_OK;
}

// The file stays open for Close; further reads fail until GetInfo opens the stream again.
void WaveReader::Release() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    if (stream_) AVIStreamRelease(stream_);
    stream_ = nullptr;
}

}  // namespace pentaro
