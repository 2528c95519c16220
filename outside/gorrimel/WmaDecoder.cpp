/*
 * Pulls packets from an ASF container through FFmpeg and turns the decoded frames into interleaved
 * 16-bit samples. OpenInfo reads the container and keeps the stream's properties; Open builds on
 * it and adds the decoder, which Next needs. Next feeds packets until a frame comes out and passes
 * it to Convert, which appends to the caller's vector. The count of decoded samples, kept by
 * Convert, decides whether the end of the data is a normal end or a corrupt file.
 */
#include "WmaDecoder.h"

#include "Gorrimel.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>

namespace gorrimel {

TWmaDecoder::~TWmaDecoder() { Close(); }

// The container reads through file_, so it is closed before the file. The pointer checks let this
// run after an opening that failed halfway.
void TWmaDecoder::Close() {
    if (codec_) avcodec_free_context(&codec_);
    if (frame_) av_frame_free(&frame_);
    if (packet_) av_packet_free(&packet_);
    wmacodec::CloseAsf(format_);
    file_.Close();
}

// A file that opens but holds no readable container or no audio stream is reported as not WMA. The
// properties are stored with 0 for unknown, so the getters never give a negative value.
int32_t TWmaDecoder::OpenInfo(const std::string& path) {
    Close();
    if (!file_.OpenRead(path)) return GORRIMEL_OPEN_INPUT;
    format_ = wmacodec::OpenAsf(file_);
    if (!format_) return GORRIMEL_NOT_WMA;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_ < 0) return GORRIMEL_NOT_WMA;
    const AVCodecParameters* p = format_->streams[stream_]->codecpar;
    codecId_ = p->codec_id;
    rate_ = p->sample_rate > 0 ? uint32_t(p->sample_rate) : 0;
    channels_ = p->ch_layout.nb_channels > 0 ? uint16_t(p->ch_layout.nb_channels) : 0;
    // The stream's own bit rate comes first, then that of the whole container, then 0.
    bitRate_ = p->bit_rate > 0 ? p->bit_rate : format_->bit_rate > 0 ? format_->bit_rate : 0;
    // FFmpeg gives the container's duration in microseconds: 215,500,000 becomes 215,500 ms.
    durationMs_ = format_->duration != AV_NOPTS_VALUE && format_->duration > 0 ? format_->duration / 1000 : 0;
    return GORRIMEL_OK;
}

int32_t TWmaDecoder::Open(const std::string& path) {
    const int32_t info = OpenInfo(path);
    if (info != GORRIMEL_OK) return info;
    const AVCodec* codec = avcodec_find_decoder(AVCodecID(codecId_));
    // Windows Media Audio carries 8 to 48 kHz; a header claiming another rate is damaged, and trusting
    // it would stretch a few frames into hours.
    if (!codec || rate_ < 8000 || rate_ > 48000 || channels_ == 0 || channels_ > 2) return GORRIMEL_NOT_WMA;
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // Whatever was allocated stays in the members on a failure, and Close frees it.
    if (!codec_ || !frame_ || !packet_) return GORRIMEL_OUT_OF_MEMORY;
    // The parameters carry the setup data from the container's header as well as rate and
    // channels, so they must be in the context before it is opened.
    if (avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0 ||
        avcodec_open2(codec_, codec, nullptr) < 0)
        return GORRIMEL_NOT_WMA;
    return GORRIMEL_OK;
}

std::string TWmaDecoder::CodecName() const {
    if (codecId_ == AV_CODEC_ID_WMAV2) return wmacodec::kWmaV2Name;
    if (codecId_ == AV_CODEC_ID_WMAV1) return wmacodec::kWmaV1Name;
    const AVCodecDescriptor* d = avcodec_descriptor_get(AVCodecID(codecId_));
    return d && d->long_name ? d->long_name : "";
}

// Measured in bytes read, not in time, so it works when the duration is unknown. An empty file
// gives 0.
double TWmaDecoder::Fraction() const {
    return file_.Size() > 0 ? std::min(1.0, double(file_.Position()) / double(file_.Size())) : 0.0;
}

// Asks the decoder for a frame first and reads a packet only when it wants more input, since one
// packet can yield several frames. A frame without samples also returns 1, so out can be
// unchanged.
int32_t TWmaDecoder::Next(std::vector<int16_t>& out) {
    if (!codec_) return GORRIMEL_BAD_ARGUMENT;
    for (;;) {
        int r = avcodec_receive_frame(codec_, frame_);
        if (r == 0) {
            const int32_t code = Convert(out);
            av_frame_unref(frame_);
            if (code != GORRIMEL_OK) return code;
            return 1;
        }
        if (r == AVERROR_EOF) return decoded_ > 0 ? 0 : GORRIMEL_CORRUPT_INPUT;
        if (r != AVERROR(EAGAIN)) return decoded_ > 0 ? 0 : GORRIMEL_CORRUPT_INPUT;
        // After the null packet no more input can follow; without this test a decoder still asking
        // for some would keep the loop going for ever.
        if (draining_) return decoded_ > 0 ? 0 : GORRIMEL_CORRUPT_INPUT;
        r = av_read_frame(format_, packet_);
        if (r == AVERROR(ENOMEM)) return GORRIMEL_OUT_OF_MEMORY;
        if (r < 0) {
            // The end of the file, or damage that ends it: what was decoded stays.
            draining_ = true;
            // The null packet makes the decoder give up the frames it still holds; the following
            // turns of the loop collect them.
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            // Errors other than lack of memory are passed over, so a packet the decoder refuses
            // costs only its own sound.
            r = avcodec_send_packet(codec_, packet_);
            if (r == AVERROR(ENOMEM)) {
                av_packet_unref(packet_);
                return GORRIMEL_OUT_OF_MEMORY;
            }
        }
        // Packets of other streams are released here too; each read needs the packet empty.
        av_packet_unref(packet_);
    }
}

int32_t TWmaDecoder::Convert(std::vector<int16_t>& out) {
    // Callers take rate and channels once, after opening, so a frame that differs cannot be added
    // to the same output.
    if (frame_->ch_layout.nb_channels != channels_ || frame_->sample_rate != int(rate_)) return GORRIMEL_CORRUPT_INPUT;
    const int n = frame_->nb_samples;
    if (n <= 0) return GORRIMEL_OK;
    const size_t start = out.size();
    out.resize(start + size_t(n) * channels_);
    int16_t* o = out.data() + start;
    auto toShort = [](float v) {
        // Full scale is 1.0: 0.5 gives 16,384, while 1.0 gives 32,768 and is held at 32,767, as
        // the conversion to 16 bits would otherwise overflow.
        const float s = std::nearbyint(v * 32768.0f);
        return int16_t(std::max(-32768.0f, std::min(32767.0f, s)));
    };
    switch (frame_->format) {
        case AV_SAMPLE_FMT_FLTP:
            for (int c = 0; c < channels_; ++c) {
                const auto* in = reinterpret_cast<const float*>(frame_->extended_data[c]);
                // Planar input has one array per channel: in stereo, sample 3 of channel 1 lands
                // at 3 * 2 + 1 = 7.
                for (int i = 0; i < n; ++i) o[size_t(i) * channels_ + c] = toShort(in[i]);
            }
            break;
        case AV_SAMPLE_FMT_FLT: {
            const auto* in = reinterpret_cast<const float*>(frame_->extended_data[0]);
            for (size_t i = 0; i < size_t(n) * channels_; ++i) o[i] = toShort(in[i]);
            break;
        }
        case AV_SAMPLE_FMT_S16: {
            const auto* in = reinterpret_cast<const int16_t*>(frame_->extended_data[0]);
            std::copy(in, in + size_t(n) * channels_, o);
            break;
        }
        default:
            // Takes back the room added above, so the caller's earlier samples are left as they
            // were.
            out.resize(start);
            return GORRIMEL_NOT_WMA;
    }
    decoded_ += uint64_t(n);
    return GORRIMEL_OK;
}

}  // namespace gorrimel
