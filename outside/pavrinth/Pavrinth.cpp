// Pavrinth.dll: PCM blocks encoded to MP3 through lame_enc.dll, loaded by full path from the folder this
// library was installed in, once it is there.
#include "Pavrinth.h"

#include "BladeMP3EncDLL.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

static_assert(sizeof(BE_CONFIG) == 331, "lame_enc.dll reads a packed 331-byte BE_CONFIG");

struct TPavrinthStream {
    HBE_STREAM lame = nullptr;
    uint32_t blockBytes = 0;  // PCM bytes of one full block in the source's format
    uint16_t bits = 16;
    uint16_t blockAlign = 0;
    bool flushed = false;
    std::vector<SHORT> widened;  // 8-bit blocks as the 16-bit samples LAME takes
};

namespace {

typedef int (*LAMECLOSE)(void*);
typedef DWORD (*LAMEGETOUTRATE)(void*);

struct TLameEncoder {
    HMODULE module = nullptr;
    BEINITSTREAM init = nullptr;
    BEENCODECHUNK encode = nullptr;
    BEDEINITSTREAM flush = nullptr;
    BEWRITEINFOTAG writeTag = nullptr;
    LAMECLOSE close = nullptr;
    LAMEGETOUTRATE outRate = nullptr;
    bool usable() const { return init && encode && flush && writeTag && close && outRate; }
};

std::string OwnFolder() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnFolder), &self);
    char path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameA(self, path, sizeof path);
    std::string folder(path, n);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

template <typename T>
void Bind(HMODULE module, const char* name, T& pointer) {
    pointer = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The encoder, only from our own folder, never from the search path. Once found it stays loaded; while it
// is missing every use looks for it again, so one the user installs while the program runs is taken at
// once. Handed out by value: the first finding may come on another thread.
TLameEncoder Encoder() {
    static SRWLOCK lock = SRWLOCK_INIT;
    static TLameEncoder encoder;
    AcquireSRWLockShared(&lock);
    TLameEncoder found = encoder;
    ReleaseSRWLockShared(&lock);
    if (found.usable()) return found;

    AcquireSRWLockExclusive(&lock);
    if (!encoder.usable()) {
        TLameEncoder e;
        const std::string path = OwnFolder() + kLameEncoderFileName;
        const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        e.module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        SetErrorMode(oldMode);
        if (e.module) {
            Bind(e.module, "beInitStream", e.init);
            Bind(e.module, "beEncodeChunk", e.encode);
            Bind(e.module, "beDeinitStream", e.flush);
            Bind(e.module, "beWriteInfoTag", e.writeTag);
            Bind(e.module, "lame_close", e.close);
            Bind(e.module, "lame_get_out_samplerate", e.outRate);
            if (e.usable())
                encoder = e;
            else
                FreeLibrary(e.module);
        }
    }
    found = encoder;
    ReleaseSRWLockExclusive(&lock);
    return found;
}

bool FormatAccepted(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 8000 &&
           f.nSamplesPerSec <= 48000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

BE_CONFIG MakeConfig(int32_t bitRate, const WAVEFORMATEX& f) {
    BE_CONFIG c;
    memset(&c, 0, sizeof c);
    c.dwConfig = BE_CONFIG_LAME;
    auto& l = c.format.LHV1;
    l.dwStructVersion = CURRENT_STRUCT_VERSION;
    l.dwStructSize = sizeof(BE_CONFIG);
    l.dwSampleRate = f.nSamplesPerSec;
    l.dwReSampleRate = 0;
    l.nMode = f.nChannels == 1 ? BE_MP3_MODE_MONO : BE_MP3_MODE_JSTEREO;
    l.dwBitrate = DWORD(bitRate);
    l.dwMaxBitrate = DWORD(bitRate);
    l.nPreset = LQP_NOPRESET;  // LAME's own default quality, as its command line uses
    l.dwMpegVersion = f.nSamplesPerSec >= 32000 ? MPEG1 : MPEG2;
    l.bOriginal = TRUE;
    // LAME reserves the first frame for the Info tag that LAMEWriteInfoTag fills at the end.
    l.bWriteVBRHeader = TRUE;
    l.bEnableVBR = FALSE;
    l.nVBRQuality = 4;
    return c;
}

// Whether kbit/s is one of the constant bit rates of the MPEG version that the output rate implies.
bool LegalBitRate(int32_t kbps, DWORD outRate) {
    static const int32_t mpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int32_t mpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    if (outRate >= 32000) return std::find(std::begin(mpeg1), std::end(mpeg1), kbps) != std::end(mpeg1);
    const int32_t top = outRate >= 16000 ? 160 : 64;  // MPEG-2, and MPEG-2.5 below 16 kHz
    return kbps <= top && std::find(std::begin(mpeg2), std::end(mpeg2), kbps) != std::end(mpeg2);
}

// Opens a LAME stream for the configuration, refusing rates LAME would silently round to another.
int32_t OpenLame(const TLameEncoderConfig* config, const WAVEFORMATEX& f, HBE_STREAM* stream, DWORD* samples,
                 DWORD* bufferBytes) {
    const TLameEncoder e = Encoder();
    if (!e.usable()) return PAVRINTH_NO_ENCODER;
    if (!config || !FormatAccepted(f)) return PAVRINTH_FORMAT_REFUSED;
    if (config->bitRate <= 0 || config->bitRate > 320) return PAVRINTH_BIT_RATE_REFUSED;
    BE_CONFIG c = MakeConfig(config->bitRate, f);
    HBE_STREAM h = nullptr;
    const BE_ERR err = e.init(&c, samples, bufferBytes, &h);
    if (err != BE_ERR_SUCCESSFUL || !h) {
        if (h) e.close(h);
        return PAVRINTH_BIT_RATE_REFUSED;
    }
    if (!LegalBitRate(config->bitRate, e.outRate(h))) {
        e.close(h);
        return PAVRINTH_BIT_RATE_REFUSED;
    }
    *stream = h;
    return PAVRINTH_OK;
}

// MP3 bytes one block may produce, plus room for the final frames flushed after the last block.
uint32_t Mp3BufferBytes(DWORD bufferBytes) { return uint32_t(bufferBytes) + 16384; }

}  // namespace

extern "C" {

int32_t WINAPI FindLAMEEncoder(const char*) {
    // The folder given is the program folder, which is ours; the encoder is never taken from anywhere else.
    return Encoder().usable() ? PAVRINTH_OK : PAVRINTH_NO_ENCODER;
}

int32_t WINAPI LAMEIsBitRateSupportedForThisFormat(const TLameEncoderConfig* config, const WAVEFORMATEX* format) {
    if (!format) return PAVRINTH_FORMAT_REFUSED;
    HBE_STREAM h = nullptr;
    DWORD samples = 0, bufferBytes = 0;
    const int32_t r = OpenLame(config, *format, &h, &samples, &bufferBytes);
    if (r == PAVRINTH_OK) Encoder().close(h);
    return r;
}

int32_t WINAPI InitLAMEWaveMP3Conversion(const char*, WAVEFORMATEX format, const TLameEncoderConfig* config,
                                         HLAMESTREAM* stream) {
    if (!stream) return PAVRINTH_BAD_STREAM;
    *stream = nullptr;
    auto* s = new (std::nothrow) TPavrinthStream;
    if (!s) return PAVRINTH_OUT_OF_MEMORY;
    DWORD samples = 0, bufferBytes = 0;
    const int32_t r = OpenLame(config, format, &s->lame, &samples, &bufferBytes);
    if (r != PAVRINTH_OK) {
        delete s;
        return r;
    }
    s->bits = format.wBitsPerSample;
    s->blockAlign = format.nBlockAlign;
    s->blockBytes = uint32_t(samples) * (format.wBitsPerSample / 8);
    try {
        if (s->bits == 8) s->widened.resize(samples);
    } catch (...) {
        Encoder().close(s->lame);
        delete s;
        return PAVRINTH_OUT_OF_MEMORY;
    }
    *stream = s;
    return PAVRINTH_OK;
}

int32_t WINAPI GetSuggestedLengthOfBuffersForLame(const TLameEncoderConfig* config, WAVEFORMATEX format,
                                                  uint32_t* mp3Bytes, uint32_t* pcmBytes) {
    if (mp3Bytes) *mp3Bytes = 0;
    if (pcmBytes) *pcmBytes = 0;
    HBE_STREAM h = nullptr;
    DWORD samples = 0, bufferBytes = 0;
    const int32_t r = OpenLame(config, format, &h, &samples, &bufferBytes);
    if (r != PAVRINTH_OK) return r;
    Encoder().close(h);
    if (mp3Bytes) *mp3Bytes = Mp3BufferBytes(bufferBytes);
    if (pcmBytes) *pcmBytes = uint32_t(samples) * (format.wBitsPerSample / 8);
    return PAVRINTH_OK;
}

int32_t WINAPI LAMEConvertWaveMP3(HLAMESTREAM s, const void* pcm, void* mp3, uint32_t pcmBytes,
                                  uint32_t* mp3Produced) {
    if (mp3Produced) *mp3Produced = 0;
    if (!s || !s->lame || !mp3 || !mp3Produced || (pcmBytes > 0 && !pcm)) return PAVRINTH_BAD_STREAM;
    if (pcmBytes > s->blockBytes || pcmBytes % s->blockAlign != 0) return PAVRINTH_BAD_BLOCK;
    if (s->flushed) return pcmBytes == 0 ? PAVRINTH_OK : PAVRINTH_ALREADY_FLUSHED;
    const TLameEncoder e = Encoder();
    auto* out = static_cast<BYTE*>(mp3);
    DWORD produced = 0;
    if (pcmBytes > 0) {
        const SHORT* samples = static_cast<const SHORT*>(pcm);
        DWORD count = pcmBytes / 2;
        if (s->bits == 8) {
            // Unsigned 8-bit samples centred on 128 become signed 16-bit ones.
            const auto* b = static_cast<const uint8_t*>(pcm);
            for (uint32_t i = 0; i < pcmBytes; ++i) s->widened[i] = SHORT((int(b[i]) - 128) << 8);
            samples = s->widened.data();
            count = pcmBytes;
        }
        if (e.encode(s->lame, count, const_cast<SHORT*>(samples), out, &produced) != BE_ERR_SUCCESSFUL)
            return PAVRINTH_ENCODE_FAILED;
    }
    if (pcmBytes < s->blockBytes) {
        // The last block: the frames LAME still holds go into the same buffer after this block's.
        DWORD tail = 0;
        if (e.flush(s->lame, out + produced, &tail) != BE_ERR_SUCCESSFUL) return PAVRINTH_ENCODE_FAILED;
        produced += tail;
        s->flushed = true;
    }
    *mp3Produced = produced;
    return PAVRINTH_OK;
}

int32_t WINAPI LAMEWriteInfoTag(HLAMESTREAM s, const char* mp3Path) {
    if (!s || !s->lame || !mp3Path) return PAVRINTH_BAD_STREAM;
    if (!s->flushed) return PAVRINTH_TAG_FAILED;
    // lame_enc releases its stream here, whether or not the file could be updated.
    const BE_ERR err = Encoder().writeTag(s->lame, mp3Path);
    s->lame = nullptr;
    return err == BE_ERR_SUCCESSFUL ? PAVRINTH_OK : PAVRINTH_TAG_FAILED;
}

int32_t WINAPI UnInitLAMEWaveMP3Conversion(HLAMESTREAM s) {
    if (!s) return PAVRINTH_BAD_STREAM;
    if (s->lame) Encoder().close(s->lame);
    delete s;
    return PAVRINTH_OK;
}

}  // extern "C"
