// Pavrinth.dll: the LAME wrapper that drives LAME's own encoder DLL, lame_enc.dll, which it takes
// only from its own folder (the program folder). Contract shared by the library and the program.
// Every export uses the standard calling convention and returns 0 for success.
//
// An encoding: InitLAMEWaveMP3Conversion, GetSuggestedLengthOfBuffersForLame for the two buffers,
// LAMEConvertWaveMP3 per PCM block (appending the MP3 bytes it produces to the target), and a last
// call with fewer bytes than a block (0 when the data ended on a block boundary), which also flushes
// the encoder's final frames. After the target file is closed, LAMEWriteInfoTag fills the first frame
// that LAME reserves with the stream's length, so decoders give back exactly the source's samples.
// UnInitLAMEWaveMP3Conversion releases the stream in every case.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <cstdint>

// The encoder configuration the program hands over: bit rate in kbit/s, then two zeros.
struct TLameEncoderConfig {
    int32_t bitRate;
    int32_t reserved1;
    int32_t reserved2;
};
static_assert(sizeof(TLameEncoderConfig) == 12, "the encoder configuration is three 32-bit integers");
static_assert(sizeof(WAVEFORMATEX) == 18, "the wave format is the 18-byte record");

typedef struct TPavrinthStream* HLAMESTREAM;

// X(return type, name, parameter list).
#define PAVRINTH_EXPORTS(X) \
    X(int32_t, FindLAMEEncoder, (const char* programFolder)) \
    X(int32_t, LAMEIsBitRateSupportedForThisFormat, (const TLameEncoderConfig* config, const WAVEFORMATEX* format)) \
    X(int32_t, InitLAMEWaveMP3Conversion, (const char* folder, WAVEFORMATEX format, const TLameEncoderConfig* config, HLAMESTREAM* stream)) \
    X(int32_t, GetSuggestedLengthOfBuffersForLame, (const TLameEncoderConfig* config, WAVEFORMATEX format, uint32_t* mp3Bytes, uint32_t* pcmBytes)) \
    X(int32_t, LAMEConvertWaveMP3, (HLAMESTREAM stream, const void* pcm, void* mp3, uint32_t pcmBytes, uint32_t* mp3Produced)) \
    X(int32_t, UnInitLAMEWaveMP3Conversion, (HLAMESTREAM stream)) \
    X(int32_t, LAMEWriteInfoTag, (HLAMESTREAM stream, const char* mp3Path))

#define PAVRINTH_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
PAVRINTH_EXPORTS(PAVRINTH_DECLARE_EXPORT)
}
#undef PAVRINTH_DECLARE_EXPORT

// The encoder library, looked for beside Pavrinth.dll.
constexpr const char* kLameEncoderFileName = "lame_enc.dll";

enum : int32_t {
    PAVRINTH_OK = 0,
    PAVRINTH_NO_ENCODER = 1,         // lame_enc.dll is missing from the program folder or incomplete
    PAVRINTH_FORMAT_REFUSED = 2,     // not 8- or 16-bit PCM of one or two channels
    PAVRINTH_BIT_RATE_REFUSED = 3,   // the encoder cannot make this bit rate from this format
    PAVRINTH_OUT_OF_MEMORY = 4,
    PAVRINTH_BAD_BLOCK = 5,          // a block larger than suggested or not whole sample frames
    PAVRINTH_ENCODE_FAILED = 6,
    PAVRINTH_ALREADY_FLUSHED = 7,    // samples after the final short block
    PAVRINTH_TAG_FAILED = 8,         // the finished file could not be given its length
    PAVRINTH_BAD_STREAM = 9
};
