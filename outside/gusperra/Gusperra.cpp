// Gusperra.dll: PCM WAVE files encoded by FFmpeg's WMA version 2 encoder into ASF files, which other
// players read. The output formats are the bit rates the encoder takes for the source's rate and
// channels; the output keeps the source's rate and channels.
#include "Gusperra.h"

#include "WaveSource.h"
#include "WmaCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Volatile makes each poll read memory again, so a cancel set by another thread during the
// encoding is seen. A null cell reads as 0, meaning no cancel.
int32_t ReadShared(const int32_t* cell) { return cell ? *static_cast<const volatile int32_t*>(cell) : 0; }
void WriteShared(int32_t* cell, int32_t value) {
    if (cell) *static_cast<volatile int32_t*>(cell) = value;
}

// Names compare without regard to case, and a null name matches nothing.
bool IsOurEncoder(const char* name) { return name && lstrcmpiA(name, wmacodec::kWmaV2Name) == 0; }

// The source format's bit rates, or empty when it is not PCM the encoder takes.
std::vector<int32_t> BitRatesFor(const WAVEFORMATEX* source) {
    // Only 8-bit and 16-bit PCM pass; a null format gives the empty list as well, which callers
    // report as no format.
    if (!source || source->wFormatTag != WAVE_FORMAT_PCM || (source->wBitsPerSample != 8 && source->wBitsPerSample != 16))
        return {};
    return wmacodec::OutputBitRates(source->nSamplesPerSec, source->nChannels);
}

// The destination must hold GUSPERRA_TEXT_SIZE bytes; longer text is cut and still terminated.
void CopyText(char* to, const std::string& text) {
    const size_t n = std::min<size_t>(GUSPERRA_TEXT_SIZE - 1, text.size());
    memcpy(to, text.data(), n);
    to[n] = '\0';
}

// Owns what one encoding allocates.
struct TEncoding {
    AVFormatContext* container = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // The free calls accept null, so this also works when an allocation failed partway. Freeing
    // the container leaves its I/O context alone, which belongs to the TFileIo it came from.
    ~TEncoding() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        avformat_free_context(container);
    }
};

// Sends one frame (null: the end) and writes every packet the encoder has ready; false on a fault.
bool EncodeAndWrite(TEncoding& e, AVStream* stream, const AVFrame* frame) {
    // The loop below empties the encoder after each frame, so it has room for the next one and a
    // refusal here is a real fault.
    if (avcodec_send_frame(e.encoder, frame) < 0) return false;
    for (;;) {
        const int r = avcodec_receive_packet(e.encoder, e.packet);
        // The first code means the encoder wants another frame; the second comes after the null
        // frame, once the last packet is out.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        e.packet->stream_index = stream->index;
        // The encoder counts in samples, while the stream uses the unit the container settled on
        // when its header was written. In a stream counted in milliseconds, 2,048 samples at
        // 44,100 Hz become 46.
        av_packet_rescale_ts(e.packet, e.encoder->time_base, stream->time_base);
        // This call takes over the packet's data and leaves it blank, ready for the next receive.
        if (av_interleaved_write_frame(e.container, e.packet) < 0) return false;
    }
}

// Checks the arguments and target, sets up encoder and container, then encodes frame by frame into
// a file that takes the target's place only at the commit. A cancel sets stopped and returns
// GUSPERRA_OK, so the caller has to look at both. Failed allocations are thrown, and the export
// turns them into a code.
int32_t Encode(const char* sourcePath, const char* targetPath, int32_t formatIndex, const char* encoderName,
               int32_t* progress, int32_t* cancel, bool& stopped) {
    if (!sourcePath || !targetPath || !*sourcePath || !*targetPath) return GUSPERRA_BAD_ARGUMENT;
    if (!IsOurEncoder(encoderName)) return GUSPERRA_NO_CODEC;
    gusperra::TWaveSource source;
    const int32_t opened = source.Open(sourcePath);
    if (opened != GUSPERRA_OK) return opened;
    const std::vector<int32_t> bitRates = wmacodec::OutputBitRates(source.Rate(), source.Channels());
    if (bitRates.empty()) return GUSPERRA_NO_FORMAT;
    // The index counts in the list made from the source's rate and channels, the same one
    // GetDestFormatDetail describes, so both must be asked about the same source format.
    if (formatIndex < 0 || size_t(formatIndex) >= bitRates.size()) return GUSPERRA_FORMAT_NOT_SUPPORTED;

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!codec) return GUSPERRA_NO_CODEC;
    // A target that exists must be one this user may replace and no program holds open.
    const DWORD attributes = GetFileAttributesA(targetPath);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return GUSPERRA_FILE_IN_USE;
        // Sharing mode 0 makes the open fail while another program has the file open. The handle
        // is closed at once; the test only finds a locked target before any encoding is done.
        HANDLE held = CreateFileA(targetPath, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) return GUSPERRA_FILE_IN_USE;
        CloseHandle(held);
    }
    wmacodec::TFileIo out;
    if (!out.CreateBeside(targetPath)) return GUSPERRA_FILE_IN_USE;
    // Declared after out and therefore destroyed before it, so the container never outlives the
    // I/O context it points to.
    TEncoding e;
    if (avformat_alloc_output_context2(&e.container, nullptr, "asf", nullptr) < 0 || !e.container)
        throw std::bad_alloc();
    e.container->pb = out.Io();
    // Tells FFmpeg that the I/O context is the caller's and must not be closed by the library.
    e.container->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* stream = avformat_new_stream(e.container, nullptr);
    e.encoder = avcodec_alloc_context3(codec);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!stream || !e.encoder || !e.frame || !e.packet) throw std::bad_alloc();
    e.encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.encoder->sample_rate = int(source.Rate());
    av_channel_layout_default(&e.encoder->ch_layout, source.Channels());
    e.encoder->bit_rate = bitRates[size_t(formatIndex)];
    // One tick per sample, so the timestamps below are plain sample counts.
    e.encoder->time_base = AVRational{1, int(source.Rate())};
    // This flag has to be set before the encoder is opened: it makes the encoder put its setup
    // data in the context, from where it is copied to the stream for the file header.
    if (e.container->oformat->flags & AVFMT_GLOBALHEADER) e.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.encoder, codec, nullptr) < 0) return GUSPERRA_FORMAT_NOT_SUPPORTED;
    // Copied after the opening, when the encoder has filled in its setup data, and before the
    // header that stores it.
    if (avcodec_parameters_from_context(stream->codecpar, e.encoder) < 0) throw std::bad_alloc();
    stream->time_base = e.encoder->time_base;
    if (avformat_write_header(e.container, nullptr) < 0) return GUSPERRA_WRITE_FAILED;

    // Known only once the encoder is open. Format, sample count and layout must be in the frame
    // before its buffer is requested, as they determine its size.
    const int frameSize = e.encoder->frame_size;
    e.frame->nb_samples = frameSize;
    e.frame->format = AV_SAMPLE_FMT_FLTP;
    e.frame->sample_rate = e.encoder->sample_rate;
    if (av_channel_layout_copy(&e.frame->ch_layout, &e.encoder->ch_layout) < 0 || av_frame_get_buffer(e.frame, 0) < 0)
        throw std::bad_alloc();
    // Decoders take the first frame of a stream for priming and drop what it decodes to: a frame of
    // silence goes first, so the sound's own first frame is heard.
    if (av_frame_make_writable(e.frame) < 0) throw std::bad_alloc();
    for (uint16_t c = 0; c < source.Channels(); ++c)
        std::fill_n(reinterpret_cast<float*>(e.frame->data[c]), frameSize, 0.0f);
    e.frame->pts = 0;
    if (!EncodeAndWrite(e, stream, e.frame)) return GUSPERRA_WRITE_FAILED;
    // The silent frame took timestamps 0 to frameSize - 1, so the sound starts at frameSize: with
    // 2,048 samples a frame, at 2,048, then 4,096. sent leaves the silence out, as progress is
    // measured against the source.
    int64_t sent = 0, pts = frameSize;
    for (;;) {
        if (ReadShared(cancel) == 1) {
            stopped = true;
            return GUSPERRA_OK;
        }
        // The encoder may still hold the previous frame's buffer, in which case this call gives
        // the frame a new one. The plane pointers must therefore be taken after it, on every turn.
        if (av_frame_make_writable(e.frame) < 0) throw std::bad_alloc();
        float* planes[2] = {reinterpret_cast<float*>(e.frame->data[0]),
                            source.Channels() > 1 ? reinterpret_cast<float*>(e.frame->data[1]) : nullptr};
        const int64_t got = source.Read(uint32_t(frameSize), planes);
        // A negative count is a fault in reading the source; 0 is its end.
        if (got < 0) return GUSPERRA_WRITE_FAILED;
        if (got == 0) break;
        // The encoder takes whole frames only: the last one is filled up with silence.
        for (uint16_t c = 0; c < source.Channels(); ++c) std::fill(planes[c] + got, planes[c] + frameSize, 0.0f);
        e.frame->pts = pts;
        pts += frameSize;
        sent += got;
        if (!EncodeAndWrite(e, stream, e.frame)) return GUSPERRA_WRITE_FAILED;
        // A source of unknown length leaves progress where it is. Otherwise 441,000 of 882,000
        // frames gives 50, and 99 is the most shown before the file is in place.
        if (source.Frames() > 0)
            WriteShared(progress, int32_t(std::min<int64_t>(99, sent * 100 / int64_t(source.Frames()))));
    }
    // The null frame brings out the packets the encoder still holds; they must be written before
    // the trailer completes the file.
    if (!EncodeAndWrite(e, stream, nullptr) || av_write_trailer(e.container) < 0) return GUSPERRA_WRITE_FAILED;
    // A cancel that arrives during the last frames still counts, because the target is replaced
    // only by the commit below.
    if (ReadShared(cancel) == 1) {
        stopped = true;
        return GUSPERRA_OK;
    }
    // A failed commit has two causes: data that could not be written, or a target that could not
    // be replaced.
    if (!out.Commit()) return out.WriteFailed() ? GUSPERRA_WRITE_FAILED : GUSPERRA_FILE_IN_USE;
    return GUSPERRA_OK;
}

}  // namespace

extern "C" {

int32_t WINAPI GetNumEncodersSupported(int32_t* count) {
    if (!count) return GUSPERRA_BAD_ARGUMENT;
    wmacodec::QuietFfmpeg();
    *count = avcodec_find_encoder(AV_CODEC_ID_WMAV2) ? 1 : 0;
    return GUSPERRA_OK;
}

// Index 0 is the only valid one, matching the count of at most 1 from GetNumEncodersSupported. The
// name is emptied first, so it is a valid string on failure too.
int32_t WINAPI GetEncoderDetail(int32_t index, char* name) {
    if (!name) return GUSPERRA_BAD_ARGUMENT;
    name[0] = '\0';
    if (index != 0 || !avcodec_find_encoder(AV_CODEC_ID_WMAV2)) return GUSPERRA_NO_CODEC;
    CopyText(name, wmacodec::kWmaV2Name);
    return GUSPERRA_OK;
}

// An unsuitable source gives both a count of 0 and GUSPERRA_NO_FORMAT, so a caller may test
// either.
int32_t WINAPI GetNumDestFormatsSupported(const char* encoder, const WAVEFORMATEX* source, int32_t* count) {
    if (!count) return GUSPERRA_BAD_ARGUMENT;
    *count = 0;
    if (!IsOurEncoder(encoder)) return GUSPERRA_NO_CODEC;
    try {
        *count = int32_t(BitRatesFor(source).size());
    } catch (...) {
        return GUSPERRA_NO_FORMAT;
    }
    return *count > 0 ? GUSPERRA_OK : GUSPERRA_NO_FORMAT;
}

// The index runs from 0 to one below the count from GetNumDestFormatsSupported and is the number
// to pass to ConvertFileToWMA as format.
int32_t WINAPI GetDestFormatDetail(const char* encoder, const WAVEFORMATEX* source, int32_t index, char* text) {
    if (!text) return GUSPERRA_BAD_ARGUMENT;
    text[0] = '\0';
    if (!IsOurEncoder(encoder)) return GUSPERRA_NO_CODEC;
    try {
        const std::vector<int32_t> rates = BitRatesFor(source);
        if (index < 0 || size_t(index) >= rates.size()) return GUSPERRA_NO_FORMAT;
        // source is not null here: a null one gives an empty list, and the range check has already
        // returned.
        CopyText(text, wmacodec::FormatText(rates[size_t(index)], source->nSamplesPerSec, source->nChannels));
    } catch (...) {
        return GUSPERRA_NO_FORMAT;
    }
    return GUSPERRA_OK;
}

// Blocks until the encoding ends, so progress and cancel are of use only from another thread. An
// exception, lack of memory included, is reported as GUSPERRA_WRITE_FAILED.
int32_t WINAPI ConvertFileToWMA(const char* source, const char* target, int32_t format, const char* encoder,
                                int32_t* progress, int32_t* status, int32_t* cancel, int32_t* error) {
    WriteShared(progress, 0);
    WriteShared(status, GUSPERRA_STATUS_RUNNING);
    bool stopped = false;
    int32_t code;
    try {
        code = Encode(source, target, format, encoder, progress, cancel, stopped);
    } catch (...) {
        code = GUSPERRA_WRITE_FAILED;
    }
    // Error and progress are written before status, so a caller that waits for status to change
    // finds them final. A stopped run reports GUSPERRA_OK as its error and keeps the progress it
    // had reached; only status tells it from a finished one.
    WriteShared(error, code);
    if (code == GUSPERRA_OK && !stopped) WriteShared(progress, 100);
    WriteShared(status, stopped ? GUSPERRA_STATUS_STOPPED : code == GUSPERRA_OK ? GUSPERRA_STATUS_DONE : GUSPERRA_STATUS_FAILED);
    return code;
}

}  // extern "C"
