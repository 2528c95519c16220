// Ogg Vorbis to PCM WAVE, with progress and a stop request another thread may raise.
#include "Quendry.h"
#include "VorbisSource.h"

#include "PcmWaveWriter.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

std::atomic<uint32_t> progress{0};
std::atomic<bool> stopRequested{false};
std::atomic<bool> converting{false};

int32_t Decode(const char* sourcePath, const char* targetPath, uint32_t option) {
    if (option != QUENDRY_16_BIT) return QUENDRY_BAD_OPTION;
    quendry::TVorbisSource source;
    // Read front to back: a cut file decodes up to the cut, and progress is the share of bytes read.
    if (!targetPath || !source.Open(sourcePath, false)) return QUENDRY_NOT_VORBIS;
    OggVorbis_File* vf = source.file();
    const long rate = source.rate();
    const int channels = source.channels();

    pcmwave::TPcmWaveWriter out;
    if (!out.Open(targetPath, uint32_t(rate), uint16_t(channels), 16)) return QUENDRY_CREATE_OUTPUT;
    std::vector<char> block(64 * 1024);
    int section = 0;
    for (;;) {
        if (stopRequested) return QUENDRY_STOPPED;
        const long got = ov_read(vf, block.data(), int(block.size()), 0, 2, 1, &section);
        if (got == 0) break;
        if (got == OV_HOLE) continue;  // a lost page: the stream goes on after it
        if (got < 0) {
            // Damage after good audio ends the audio there; with none at all the file is refused.
            if (out.DataBytes() == 0) return QUENDRY_CORRUPT_INPUT;
            break;
        }
        const vorbis_info* info = ov_info(vf, section);
        // A chained file whose later stream has another format cannot become one WAVE file.
        if (!info || info->rate != rate || info->channels != channels) return QUENDRY_CORRUPT_INPUT;
        if (!out.Write(block.data(), size_t(got))) return QUENDRY_WRITE_FAILED;
        if (source.size() > 0) {
            // 100 is kept for the finished file: callers end their wait on it.
            const uint32_t p = uint32_t(std::min<uint64_t>(99, source.bytesRead() * 100 / source.size()));
            if (p > progress) progress = p;
        }
    }
    if (out.DataBytes() == 0) return QUENDRY_CORRUPT_INPUT;
    if (stopRequested) return QUENDRY_STOPPED;
    if (!out.Commit()) return QUENDRY_CREATE_OUTPUT;
    return QUENDRY_OK;
}

}  // namespace

extern "C" {

uint32_t WINAPI ConvertVorbisToWav(const char* source, const char* target, uint32_t option) {
    if (converting.exchange(true)) return QUENDRY_BUSY;
    stopRequested = false;
    progress = 0;
    int32_t code;
    try {
        code = Decode(source, target, option);
    } catch (...) {
        code = QUENDRY_OUT_OF_MEMORY;
    }
    if (code == QUENDRY_OK) progress = 100;
    converting = false;
    return uint32_t(code);
}

uint32_t WINAPI GetProgress() { return progress; }

void WINAPI StopConversion() {
    if (converting) stopRequested = true;
}

}  // extern "C"
