/*
 * Binds the exports of the two libraries and wraps them in the calls the tests share, with a
 * second way to make a WMA file that uses neither library. G() and R() each load their DLL on
 * first use and hand out the same table of function pointers from then on. Encode and Decode go
 * through those tables, and EncodePcm puts a temporary WAVE file in front of Encode.
 * WriteWithFfmpeg drives libavcodec and libavformat directly, so its files owe nothing to
 * Gusperra.
 */
#include "WmaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace wmatest {

using codectest::Bind;
using codectest::LoadFromBin;

const Gusperra& G() {
    // The lambda runs once, on the first call. If the DLL does not load, the pointers keep their
    // null initialisers, so a caller must check them before calling through.
    static const Gusperra lib = [] {
        Gusperra l;
        HMODULE m = LoadFromBin("Gusperra.dll");
// Still defined when R() uses it below, which is why the #undef stands there.
#define WMA_TEST_BIND(ret, name, params) l.name = Bind<ret(WINAPI*) params>(m, #name);
        if (m) GUSPERRA_EXPORTS(WMA_TEST_BIND)
        return l;
    }();
    return lib;
}

const Gorrimel& R() {
    static const Gorrimel lib = [] {
        Gorrimel l;
        HMODULE m = LoadFromBin("Gorrimel.dll");
        if (m) GORRIMEL_EXPORTS(WMA_TEST_BIND)
#undef WMA_TEST_BIND
        return l;
    }();
    return lib;
}

int32_t Encode(const std::string& wave, const std::string& wma, int32_t format, int32_t* status, int32_t cancel) {
    int32_t progress = -1, error = -1;
    *status = 0;
    // The library gets the address of the local cancel, so a non-zero argument is a stop already
    // requested when the conversion begins.
    return G().ConvertFileToWMA(wave.c_str(), wma.c_str(), format, "Windows Media Audio V2", &progress, status,
                                &cancel, &error);
}

bool EncodePcm(const codectest::Pcm& pcm, const std::string& wma, int32_t format, uint16_t bits) {
    const std::string wave = wma + ".source.wav";
    codectest::WriteWave(wave, pcm, bits);
    int32_t status = 0;
    const int32_t code = Encode(wave, wma, format, &status);
    // Removed whether or not the encode succeeded, so only the WMA file can remain.
    DeleteFileA(wave.c_str());
    return code == 0 && status == GUSPERRA_STATUS_DONE;
}

int32_t Decode(const std::string& wma, const std::string& wave, int32_t* code, int32_t cancel) {
    // Starting from RUNNING means a call that never writes a status cannot pass for DONE.
    int32_t percent = -1, status = GORRIMEL_STATUS_RUNNING;
    const int32_t result = R().ConvertWmaFileIntoWave(wma.c_str(), wave.c_str(), &cancel, &percent, &status);
    if (code) *code = result;
    return status;
}

bool WriteWithFfmpeg(const std::string& path, const codectest::Pcm& pcm, int64_t bitRate) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "asf", path.c_str()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = codec && stream && enc && frame && packet;
    if (ok) {
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        enc->sample_rate = int(pcm.rate);
        av_channel_layout_default(&enc->ch_layout, pcm.channels);
        enc->bit_rate = bitRate;
        enc->time_base = AVRational{1, int(pcm.rate)};
        // Metadata goes into the ASF header, so it must be set before avformat_write_header.
        av_dict_set(&out->metadata, "title", "Written elsewhere", 0);
        ok = avcodec_open2(enc, codec, nullptr) == 0 && avcodec_parameters_from_context(stream->codecpar, enc) >= 0 &&
             avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    }
    stream->time_base = enc->time_base;
    if (ok) ok = avformat_write_header(out, nullptr) >= 0;
    // One frame may yield no packet or several, so packets are taken until the encoder has none
    // ready. A null frame flushes what it still holds.
    auto drain = [&](const AVFrame* f) {
        if (avcodec_send_frame(enc, f) < 0) return false;
        while (avcodec_receive_packet(enc, packet) == 0) {
            packet->stream_index = stream->index;
            // The muxer may replace the stream's time base when it writes the header, so
            // timestamps are converted from the encoder's.
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            if (av_interleaved_write_frame(out, packet) < 0) return false;
        }
        return true;
    };
    if (ok) {
        // The encoder sets frame_size when it is opened, so the buffer can only be sized now.
        frame->nb_samples = enc->frame_size;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = enc->sample_rate;
        ok = av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) == 0 && av_frame_get_buffer(frame, 0) == 0;
    }
    // Steps by whole codec frames and pads the last with zeros: 44,100 samples in frames of 2,048
    // take 22 rounds, the last with 1,092 real samples and 956 zeros.
    for (uint32_t at = 0; ok && at < pcm.frames(); at += uint32_t(enc->frame_size)) {
        // The encoder may still hold a reference to the buffer sent last, in which case this gives
        // the frame a new one.
        ok = av_frame_make_writable(frame) == 0;
        for (int c = 0; ok && c < pcm.channels; ++c) {
            auto* plane = reinterpret_cast<float*>(frame->data[c]);
            for (int i = 0; i < enc->frame_size; ++i) {
                const uint32_t f = at + uint32_t(i);
                // Interleaved 16-bit samples become one float plane per channel; 16384 turns into
                // 0.5.
                plane[i] = f < pcm.frames() ? pcm.samples[size_t(f) * pcm.channels + size_t(c)] / 32768.0f : 0.0f;
            }
        }
        frame->pts = at;
        if (ok) ok = drain(frame);
    }
    if (ok) ok = drain(nullptr) && av_write_trailer(out) == 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    // Freeing the format context does not close its file, so that comes first.
    if (out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

}  // namespace wmatest
