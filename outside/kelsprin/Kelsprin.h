// Kelsprin.dll: the MP3 encoder over the system's audio codecs (ACM). Contract shared by the library
// and the program. Every export uses the standard calling convention; paths are zero-terminated ANSI
// strings owned by the caller; bit rates are in bits per second. One conversion runs at a time;
// GetStatusWavToMP3 and StopConversionWavToMP3 may be called from another thread while it blocks.
#pragma once

#include <windows.h>
#include <cstdint>

// X(return type, name, parameter list).
#define KELSPRIN_EXPORTS(X) \
    X(uint16_t, IsValidMP3CodecFound, (const char* source)) \
    X(uint16_t, IsBitrateSupported, (const char* source, uint32_t bitsPerSecond, uint8_t* supported)) \
    X(uint16_t, ConvertWaveFileToMp3, (const char* source, const char* target, uint32_t bitsPerSecond)) \
    X(uint16_t, GetStatusWavToMP3, ()) \
    X(void, StopConversionWavToMP3, ())

#define KELSPRIN_DECLARE_EXPORT(ret, name, params) ret WINAPI name params;
extern "C" {
KELSPRIN_EXPORTS(KELSPRIN_DECLARE_EXPORT)
}
#undef KELSPRIN_DECLARE_EXPORT

// Codes. The target is written as a stream of MP3 frames and appears only when the conversion succeeds.
enum : uint16_t {
    KELSPRIN_OK = 0,
    KELSPRIN_RATE_REFUSED = 406,     // no codec makes this bit rate from this source
    KELSPRIN_CREATE_OUTPUT = 425,    // the target cannot be created or replaced
    KELSPRIN_NO_ENCODER = 436,       // the system has no MP3 codec at all
    KELSPRIN_NO_PCM_ENCODER = 438,   // the system's MP3 codecs only decode
    KELSPRIN_BUSY = 430,             // another conversion is running
    KELSPRIN_READ_FAILED = 500,      // the source cannot be opened
    KELSPRIN_NOT_PCM = 501,          // the source is not a PCM WAVE file
    KELSPRIN_OUT_OF_MEMORY = 504,
    KELSPRIN_CONVERT_FAILED = 506,   // the codec refused the data
    KELSPRIN_STOPPED = 507,          // StopConversionWavToMP3 ended the conversion
    KELSPRIN_WRITE_FAILED = 508      // the disk refused the MP3 data
};
