// MP3 and Ogg Vorbis fixtures encoded in the test from a signal made in code.
#include "CodecTest.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <gtest/gtest.h>

#include <cstring>

namespace codectest {

// Encodes a PCM signal from memory to MP3 with LAME or to Ogg Vorbis with libvorbis and writes the
// finished bytes with WriteBytes. The MP3 path encodes in one call, flushes, then overwrites the
// start of its buffer with the completed Info tag. The Vorbis path feeds blocks of samples to
// Drain, which turns them into packets, and WritePages gathers the pages in one string. A failed
// ASSERT returns before the file is written.
void EncodeMp3(const std::string& path, const Pcm& pcm, int kbps) {
    lame_global_flags* gf = lame_init();
    ASSERT_NE(gf, nullptr);
    lame_set_in_samplerate(gf, int(pcm.rate));
    lame_set_num_channels(gf, pcm.channels);
    lame_set_mode(gf, pcm.channels == 1 ? MONO : JOINT_STEREO);
    if (kbps > 0) {
        lame_set_VBR(gf, vbr_off);
        lame_set_brate(gf, kbps);
    } else {
        lame_set_VBR(gf, vbr_default);
        lame_set_VBR_q(gf, 4);
    }
    lame_set_bWriteVbrTag(gf, 1);
    ASSERT_EQ(lame_init_params(gf), 0);
    const int frames = int(pcm.frames());
    // LAME's worst case is 1.25 bytes per sample plus 7200; the larger constant leaves room for
    // the flush as well. For 22050 frames this gives 27562 + 16384 = 43946 bytes.
    std::vector<unsigned char> mp3(size_t(frames) * 5 / 4 + 16384);
    std::vector<int16_t> samples = pcm.samples;
    // The interleaved call reads two channels per frame, so mono goes through the other call with
    // one buffer as both left and right.
    int n = pcm.channels == 1
                ? lame_encode_buffer(gf, samples.data(), samples.data(), frames, mp3.data(), int(mp3.size()))
                : lame_encode_buffer_interleaved(gf, samples.data(), frames, mp3.data(), int(mp3.size()));
    ASSERT_GE(n, 0);
    const int tail = lame_encode_flush(gf, mp3.data() + n, int(mp3.size()) - n);
    ASSERT_GE(tail, 0);
    mp3.resize(size_t(n + tail));
    // The Info tag takes the place of the frame LAME reserved at the start.
    unsigned char tag[4096];
    // The tag holds totals that are known after the flush, and it must be fetched before
    // lame_close frees the encoder.
    const size_t tagBytes = lame_get_lametag_frame(gf, tag, sizeof tag);
    ASSERT_GT(tagBytes, 0u);
    ASSERT_LE(tagBytes, mp3.size());
    memcpy(mp3.data(), tag, tagBytes);
    lame_close(gf);
    WriteBytes(path, std::string(mp3.begin(), mp3.end()));
}

namespace {

void WritePages(ogg_stream_state& os, std::string& out, bool flush) {
    ogg_page og;
    while (flush ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
        out.append(reinterpret_cast<const char*>(og.header), size_t(og.header_len));
        out.append(reinterpret_cast<const char*>(og.body), size_t(og.body_len));
    }
}

void Drain(vorbis_dsp_state& vd, vorbis_block& vb, ogg_stream_state& os, std::string& out) {
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
        vorbis_analysis(&vb, nullptr);
        vorbis_bitrate_addblock(&vb);
        while (vorbis_bitrate_flushpacket(&vd, &op)) {
            ogg_stream_packetin(&os, &op);
            WritePages(os, out, false);
        }
    }
}

}  // namespace

void EncodeOgg(const std::string& path, const Pcm& pcm, const std::vector<std::string>& comments) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    ASSERT_EQ(vorbis_encode_init_vbr(&vi, pcm.channels, long(pcm.rate), 0.4f), 0);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const auto& c : comments) vorbis_comment_add(&vc, c.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 20261217);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&vd, &vc, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &commentHeader);
    ogg_stream_packetin(&os, &codeHeader);
    std::string out;
    // Vorbis audio has to begin on a new page, so the headers are flushed out; pageout could leave
    // them waiting in a page that audio packets then join.
    WritePages(os, out, true);

    const uint32_t frames = pcm.frames();
    for (uint32_t at = 0; at < frames; at += 1024) {
        const uint32_t n = std::min<uint32_t>(1024, frames - at);
        float** buffer = vorbis_analysis_buffer(&vd, int(n));
        for (uint32_t i = 0; i < n; ++i)
            for (uint16_t c = 0; c < pcm.channels; ++c)
                buffer[c][i] = pcm.samples[size_t(at + i) * pcm.channels + c] / 32768.0f;
        vorbis_analysis_wrote(&vd, int(n));
        Drain(vd, vb, os, out);
    }
    // Zero samples tell the encoder that the signal has ended: the last Drain then gets the
    // remaining blocks, and the final packet carries the end-of-stream mark.
    vorbis_analysis_wrote(&vd, 0);
    Drain(vd, vb, os, out);
    WritePages(os, out, true);

    // The block and the analysis state refer to vi, so vi is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    WriteBytes(path, out);
}

}  // namespace codectest
