// Kelsprin.dll: MP3 encoding through whichever ACM codec of the system turns PCM into MPEG layer 3.
// Systems whose MP3 codec only decodes (or that have none) are told apart and reported as such.
#include "Kelsprin.h"

// after windows.h, which they need
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// State shared between the converting thread and callers on other threads. running admits one
// conversion at a time, stopRequest is polled by Encode after each block, and percent is what
// GetStatusWavToMP3 returns.
volatile LONG running = 0;
volatile LONG stopRequest = 0;
volatile LONG percent = 0;

// The PCM format and data position of a WAVE file.
struct TSource {
    HANDLE file = INVALID_HANDLE_VALUE;
    WAVEFORMATEX format{};
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;  // as much as the file really holds
    ~TSource() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    // Sets the position before reading, so calls may come in any order; fewer bytes than asked for
    // count as failure.
    bool ReadAt(uint64_t offset, void* buffer, DWORD count) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD got = 0;
        return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, buffer, count, &got, nullptr) &&
               got == count;
    }
};

// Walks the RIFF chunks with 64-bit positions bounded by the file's size, so that no size field,
// however large or wrapping, can send the walk round for ever or past the end.
uint16_t OpenSource(const char* path, TSource& source) {
    if (!path) return KELSPRIN_READ_FAILED;
    source.file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (source.file == INVALID_HANDLE_VALUE) return KELSPRIN_READ_FAILED;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(source.file, &size)) return KELSPRIN_READ_FAILED;
    const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
    char head[12];
    if (fileSize < 12 || !source.ReadAt(0, head, sizeof head) || memcmp(head, "RIFF", 4) != 0 ||
        memcmp(head + 8, "WAVE", 4) != 0)
        return KELSPRIN_NOT_PCM;
    bool haveFormat = false, haveData = false;
    // The walk ends once both chunks are found, in either order, and the first of each kind
    // counts. A failed header read also ends it, and the checks after the loop then refuse the
    // file.
    for (uint64_t pos = 12; pos + 8 <= fileSize && !(haveFormat && haveData);) {
        char chunk[8];
        if (!source.ReadAt(pos, chunk, sizeof chunk)) break;
        uint32_t chunkSize = 0;
        memcpy(&chunkSize, chunk + 4, 4);
        const uint64_t body = pos + 8;
        if (memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            if (chunkSize < 16 || body + 16 > fileSize) return KELSPRIN_NOT_PCM;
            // A plain PCM format chunk has 16 bytes and lacks cbSize, while longer ones may carry
            // extra data. At most sizeof(WAVEFORMATEX) is read, and cbSize is then cleared because
            // PCM has no extra bytes.
            const DWORD want = static_cast<DWORD>(std::min<uint64_t>({chunkSize, sizeof(WAVEFORMATEX), fileSize - body}));
            if (!source.ReadAt(body, &source.format, want)) return KELSPRIN_NOT_PCM;
            source.format.cbSize = 0;
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0 && !haveData) {
            source.dataOffset = body;
            source.dataSize = static_cast<uint32_t>(std::min<uint64_t>(chunkSize, fileSize - body));
            haveData = true;
        }
        // An odd chunk is followed by a pad byte: a body of 5 bytes at 20 puts the next header at
        // 26.
        pos = body + chunkSize + (chunkSize & 1);
    }
    const WAVEFORMATEX& f = source.format;
    if (!haveFormat || !haveData || f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels == 0 || f.nSamplesPerSec == 0 ||
        (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8))
        return KELSPRIN_NOT_PCM;
    // Only whole sample blocks go to the codec: 1003 bytes with a block of 4 become 1000. The
    // check above has ruled out a block align of zero.
    source.dataSize -= source.dataSize % f.nBlockAlign;
    return KELSPRIN_OK;
}

// Describes the wanted MP3 stream to ACM with the channels and sample rate of the source, so the
// codec is asked to compress and not to resample. CanEncode and Encode both build their target
// here, so the query and the real conversion ask for the same format.
MPEGLAYER3WAVEFORMAT Mp3Format(const WAVEFORMATEX& pcm, uint32_t bitsPerSecond) {
    MPEGLAYER3WAVEFORMAT mp3{};
    mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    mp3.wfx.nChannels = pcm.nChannels;
    mp3.wfx.nSamplesPerSec = pcm.nSamplesPerSec;
    mp3.wfx.nAvgBytesPerSec = bitsPerSecond / 8;
    mp3.wfx.nBlockAlign = 1;
    mp3.wfx.wBitsPerSample = 0;
    mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    mp3.wID = MPEGLAYER3_ID_MPEG;
    mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    // Bytes in one MP3 frame without padding, rounded down: 128000 bit/s at 44100 Hz gives 144 *
    // 128000 / 44100 = 417.
    mp3.nBlockSize = static_cast<WORD>(pcm.nSamplesPerSec ? 144 * bitsPerSecond / pcm.nSamplesPerSec : 0);
    mp3.nFramesPerBlock = 1;
    mp3.nCodecDelay = 0;
    return mp3;
}

// The query flag makes ACM look for a codec that accepts the pair of formats without opening a
// stream, so there is nothing to close. The non-real-time flag matches the one Encode uses;
// without it, codecs too slow for live conversion could be turned down.
bool CanEncode(const WAVEFORMATEX& pcm, uint32_t bitsPerSecond) {
    if (bitsPerSecond == 0) return false;
    WAVEFORMATEX source = pcm;
    MPEGLAYER3WAVEFORMAT target = Mp3Format(pcm, bitsPerSecond);
    return acmStreamOpen(nullptr, nullptr, &source, &target.wfx, nullptr, 0, 0,
                         ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME) == MMSYSERR_NOERROR;
}

// Asks whether an installed codec knows the MP3 format tag at all. One that only decodes passes
// too, which is why IsValidMP3CodecFound goes on to try real encodings.
bool AnyMp3Codec() {
    ACMFORMATTAGDETAILSA details{};
    details.cbStruct = sizeof details;
    details.dwFormatTag = WAVE_FORMAT_MPEGLAYER3;
    return acmFormatTagDetailsA(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) == MMSYSERR_NOERROR;
}

std::string FolderOf(const char* path) {
    const std::string p(path);
    const size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// Feeds the PCM through one ACM stream in blocks and writes what comes out to the handle, which
// stays the caller's to close. The buffers are prepared once and reused, so they must not be
// resized until the header is unprepared. Once it is prepared, errors leave the loop by break to
// reach the shared cleanup at the end.
uint16_t Encode(TSource& source, HANDLE out, uint32_t bitsPerSecond) {
    WAVEFORMATEX pcm = source.format;
    MPEGLAYER3WAVEFORMAT mp3 = Mp3Format(pcm, bitsPerSecond);
    HACMSTREAM stream = nullptr;
    if (acmStreamOpen(&stream, nullptr, &pcm, &mp3.wfx, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
        return KELSPRIN_RATE_REFUSED;
    // About half a second of sound, cut to whole blocks: 44100 bytes per second with a block of 4
    // gives 22050 / 4 = 5512 blocks, or 22048 bytes. The maximum keeps at least one block when the
    // rate field is tiny or zero.
    const DWORD inBytes = std::max<DWORD>(pcm.nBlockAlign, pcm.nAvgBytesPerSec / 2 / pcm.nBlockAlign * pcm.nBlockAlign);
    DWORD outBytes = 0;
    // The codec names the output size it needs for a full input block; later passes never hand it
    // more input than that.
    if (acmStreamSize(stream, inBytes, &outBytes, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR || outBytes == 0) {
        acmStreamClose(stream, 0);
        return KELSPRIN_CONVERT_FAILED;
    }
    std::vector<BYTE> in, coded;
    try {
        in.resize(inBytes);
        coded.resize(outBytes);
    } catch (...) {
        acmStreamClose(stream, 0);
        return KELSPRIN_OUT_OF_MEMORY;
    }
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof header;
    header.pbSrc = in.data();
    header.cbSrcLength = inBytes;
    header.pbDst = coded.data();
    header.cbDstLength = outBytes;
    if (acmStreamPrepareHeader(stream, &header, 0) != MMSYSERR_NOERROR) {
        acmStreamClose(stream, 0);
        return KELSPRIN_CONVERT_FAILED;
    }
    uint16_t result = KELSPRIN_OK;
    const DWORD total = source.dataSize;
    DWORD done = 0;
    DWORD carried = 0;  // bytes of the block the codec has not taken yet
    for (bool last = false; result == KELSPRIN_OK && !last;) {
        // Fills the space behind the carried bytes. With inBytes 22048 and 48 carried, up to 22000
        // new bytes are read. A source without data reads nothing and makes a single pass with the
        // end flag.
        const DWORD want = std::min(inBytes - carried, total - done);
        if (want && !source.ReadAt(source.dataOffset + done, in.data() + carried, want)) {
            result = KELSPRIN_READ_FAILED;
            break;
        }
        done += want;
        last = done >= total;
        header.cbSrcLength = carried + want;
        // Block alignment lets the codec leave an incomplete block untaken, to be offered again
        // with the next data. The end flag on the last pass makes it give out what it still holds.
        const DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN | (last ? ACM_STREAMCONVERTF_END : 0);
        if (acmStreamConvert(stream, &header, flags) != MMSYSERR_NOERROR) {
            result = KELSPRIN_CONVERT_FAILED;
            break;
        }
        DWORD written = 0;
        if (header.cbDstLengthUsed &&
            (!WriteFile(out, coded.data(), header.cbDstLengthUsed, &written, nullptr) || written != header.cbDstLengthUsed)) {
            result = KELSPRIN_WRITE_FAILED;
            break;
        }
        carried = header.cbSrcLength - header.cbSrcLengthUsed;
        // With the buffer full and nothing taken, the next pass would have no room to read and the
        // loop would not end.
        if (carried == inBytes) {
            result = KELSPRIN_CONVERT_FAILED;  // a codec that takes nothing of a full block never will
            break;
        }
        // The regions can overlap, hence memmove.
        if (carried) memmove(in.data(), in.data() + header.cbSrcLengthUsed, carried);
        // The product is taken in 64 bits, since done * 100 passes 32 bits from about 43 MB on.
        InterlockedExchange(&percent, total ? static_cast<LONG>(static_cast<uint64_t>(done) * 100 / total) : 100);
        if (stopRequest) result = KELSPRIN_STOPPED;
    }
    // ACM expects the source length at unprepare to be the one given at prepare, and the last pass
    // may have shortened it.
    header.cbSrcLength = inBytes;
    acmStreamUnprepareHeader(stream, &header, 0);
    acmStreamClose(stream, 0);
    return result;
}

}  // namespace

extern "C" {

uint16_t WINAPI IsValidMP3CodecFound(const char* source) {
    if (!AnyMp3Codec()) return KELSPRIN_NO_ENCODER;
    TSource wave;
    const uint16_t opened = OpenSource(source, wave);
    if (opened != KELSPRIN_OK) return opened;
    // One accepted rate is enough. Several are tried because a codec may refuse a given rate for
    // the source's sample rate or channels.
    for (uint32_t kbps : {128u, 64u, 32u, 160u, 320u})
        if (CanEncode(wave.format, kbps * 1000)) return KELSPRIN_OK;
    return KELSPRIN_NO_PCM_ENCODER;
}

uint16_t WINAPI IsBitrateSupported(const char* source, uint32_t bitsPerSecond, uint8_t* supported) {
    if (supported) *supported = 0;
    TSource wave;
    const uint16_t opened = OpenSource(source, wave);
    if (opened != KELSPRIN_OK) return opened;
    const bool ok = CanEncode(wave.format, bitsPerSecond);
    if (supported) *supported = ok ? 1 : 0;
    return ok ? KELSPRIN_OK : KELSPRIN_RATE_REFUSED;
}

uint16_t WINAPI ConvertWaveFileToMp3(const char* source, const char* target, uint32_t bitsPerSecond) {
    // Checked before running is claimed, because an early return after the claim would block all
    // later conversions. From there on, errors are kept in result and fall through to the release
    // at the end.
    if (!target) return KELSPRIN_CREATE_OUTPUT;
    if (InterlockedCompareExchange(&running, 1, 0) != 0) return KELSPRIN_BUSY;
    InterlockedExchange(&stopRequest, 0);
    InterlockedExchange(&percent, 0);
    uint16_t result = KELSPRIN_OK;
    TSource wave;
    result = OpenSource(source, wave);
    if (result == KELSPRIN_OK && !CanEncode(wave.format, bitsPerSecond)) result = KELSPRIN_RATE_REFUSED;
    // A read-only target is never replaced.
    const DWORD attributes = GetFileAttributesA(target);
    if (result == KELSPRIN_OK && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        result = KELSPRIN_CREATE_OUTPUT;
    char temp[MAX_PATH] = {};
    // The zero asks Windows for a unique name and also creates the file, so it has to be deleted
    // on failure even when it cannot be opened below.
    if (result == KELSPRIN_OK && !GetTempFileNameA(FolderOf(target).c_str(), "KTR", 0, temp)) result = KELSPRIN_CREATE_OUTPUT;
    if (result == KELSPRIN_OK) {
        // The frames go to a temporary file beside the target, which they replace only when complete.
        HANDLE out = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            result = KELSPRIN_CREATE_OUTPUT;
        } else {
            result = Encode(wave, out, bitsPerSecond);
            // The file is open without sharing, so it must be closed before it can be moved or
            // deleted.
            CloseHandle(out);
        }
        if (result == KELSPRIN_OK && !MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
            result = KELSPRIN_CREATE_OUTPUT;
        if (result != KELSPRIN_OK) DeleteFileA(temp);
    }
    if (result == KELSPRIN_OK) InterlockedExchange(&percent, 100);
    InterlockedExchange(&running, 0);
    return result;
}

uint16_t WINAPI GetStatusWavToMP3() { return static_cast<uint16_t>(percent); }

void WINAPI StopConversionWavToMP3() {
    // A request made while nothing runs is dropped; ConvertWaveFileToMp3 also clears the flag when
    // it starts.
    if (running) InterlockedExchange(&stopRequest, 1);
}

}  // extern "C"
