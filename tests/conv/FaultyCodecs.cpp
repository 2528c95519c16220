// FaultyCodecs.dll: the MP3 codec libraries as stand-ins that fault where a test asks, to show that a fault
// in an outside library ends only the call into it. One library plays three parts: the system codec's
// wrapper (Kelsprin's exports), the MP3 decoder (Nestovar's) and LAME's own lame_enc.dll (copied under
// that name beside a Pavrinth.dll). The environment variable FAULTY_CODECS_FAULT names the one entry
// that writes through a null pointer; the conversions otherwise run until they are asked to stop.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "outside/kelsprin/Kelsprin.h"
#include "outside/nestovar/Nestovar.h"

namespace {

volatile LONG stopped = 0;

// Faults when the test named this entry.
void FaultIf(const char* entry) {
    char wanted[64] = {};
    GetEnvironmentVariableA("FAULTY_CODECS_FAULT", wanted, sizeof wanted);
    if (std::strcmp(wanted, entry) != 0) return;
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// A conversion that runs until it is stopped (or a bound passes), then gives its stop code.
uint16_t RunUntilStopped(uint16_t stopCode) {
    for (int waited = 0; !stopped && waited < 30000; waited += 10) Sleep(10);
    InterlockedExchange(&stopped, 0);
    return stopCode;
}

}  // namespace

extern "C" {

uint16_t WINAPI IsValidMP3CodecFound(const char*) { return 0; }
uint16_t WINAPI IsBitrateSupported(const char*, uint32_t, uint8_t* supported) {
    *supported = 1;
    return 0;
}
uint16_t WINAPI ConvertWaveFileToMp3(const char*, const char*, uint32_t) {
    FaultIf("ConvertWaveFileToMp3");
    return RunUntilStopped(KELSPRIN_STOPPED);
}
uint16_t WINAPI GetStatusWavToMP3() {
    FaultIf("GetStatusWavToMP3");
    return 40;
}
void WINAPI StopConversionWavToMP3() { InterlockedExchange(&stopped, 1); }

uint16_t WINAPI ConvertMP3FileIntoWaveUsingWMA(const char*, const char*) {
    FaultIf("ConvertMP3FileIntoWaveUsingWMA");
    return RunUntilStopped(431);
}
uint16_t WINAPI ConvertMP3FileIntoWave(const char*, const char*) { return RunUntilStopped(431); }
uint16_t WINAPI GetStatus() {
    FaultIf("GetStatus");
    return 40;
}
void WINAPI StopConversion() { InterlockedExchange(&stopped, 1); }
int32_t WINAPI IsConversionPossible(const char*) { return 1; }
int32_t WINAPI IsMP3CodecFound() { return 1; }
int32_t WINAPI GetBitRateOfMp3File(const char*) { return 128; }
int32_t WINAPI GetLengthOfMp3File(const char*) { return 1000; }

// lame_enc.dll, as far as Pavrinth uses it: 44.1 kHz streams of 1152-sample frames.
unsigned long beInitStream(void*, unsigned long* samples, unsigned long* bufferBytes, void** stream) {
    FaultIf("beInitStream");
    *samples = 1152 * 2;
    *bufferBytes = 4096;
    *stream = reinterpret_cast<void*>(1);
    return 0;
}
unsigned long beEncodeChunk(void*, unsigned long, short*, unsigned char*, unsigned long* produced) {
    FaultIf("beEncodeChunk");
    *produced = 0;
    return 0;
}
unsigned long beDeinitStream(void*, unsigned char*, unsigned long* produced) {
    *produced = 0;
    return 0;
}
unsigned long beWriteInfoTag(void*, const char*) { return 0; }
int lame_close(void*) { return 0; }
int lame_get_out_samplerate(void*) { return 44100; }
}
