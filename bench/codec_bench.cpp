// Benchmark driver for the codec libraries: generates a long 16-bit stereo WAVE file of a music-like
// signal (44.1 kHz unless another rate is given), encodes a WAVE file to MP3 through the program's
// encoding loop over Pavrinth.dll and lame_enc.dll, decodes an MP3 file through Nestovar.dll, and makes
// the 16-bit copy at an encoder's rate that the MP3 export prepares for other formats. Each timed
// command prints its seconds and the process's peak memory.
//   codec_bench generate OUT.wav SECONDS [RATE]
//   codec_bench encode IN.wav OUT.mp3 KBPS
//   codec_bench decode IN.mp3 OUT.wav
//   codec_bench upgrade IN.wav OUT.wav
#include "Nestovar.h"
#include "conversion/WavToMP3Unit.h"

#include "BenchSupport.h"

#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

template <typename T>
T Bind(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

HMODULE LoadBeside(const char* name) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, n);
    folder.resize(folder.find_last_of("\\/") + 1);
    return LoadLibraryExA((folder + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

double PeakMb() {
    PROCESS_MEMORY_COUNTERS mem{};
    GetProcessMemoryInfo(GetCurrentProcess(), &mem, sizeof mem);
    return mem.PeakWorkingSetSize / 1048576.0;
}

// Chords that change every half second over quiet noise: enough going on that the encoder works
// as hard as it does on music.
int Generate(const char* out, uint32_t seconds, uint32_t rate) {
    if (rate == 0) return 1;
    FILE* f = fopen(out, "wb");
    if (!f) return 1;
    const uint32_t frames = rate * seconds;
    WriteCdWaveHeader(f, frames, rate);
    std::vector<int16_t> block(rate * 2);
    uint32_t noise = 12345;
    const double notes[] = {220.0, 261.63, 329.63, 392.0, 440.0, 523.25, 659.25, 783.99};
    for (uint32_t at = 0; at < frames; at += rate) {
        const uint32_t n = std::min(rate, frames - at);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t t = at + i, chord = t / (rate / 2);
            double l = 0, r = 0;
            for (int k = 0; k < 3; ++k) {
                const double hz = notes[(chord * 3 + k * 2) % 8] * (1 + k % 2);
                const double v = std::sin(2 * 3.14159265358979 * hz * t / rate);
                l += v * (0.25 - 0.05 * k);
                r += v * (0.15 + 0.05 * k);
            }
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (int32_t(noise >> 16) - 32768) / 32768.0 * 0.02;
            block[2 * i] = int16_t(std::lround((l + hiss) * 32767 * 0.8));
            block[2 * i + 1] = int16_t(std::lround((r - hiss) * 32767 * 0.8));
        }
        fwrite(block.data(), 4, n, f);
    }
    fclose(f);
    return 0;
}

// The program's own encoding loop (the one the MP3 export runs on its worker), over Pavrinth.dll.
int Encode(const char* in, const char* out, int kbps) {
    const double t0 = Now();
    const int32_t code = ConvertWaveToMp3File(in, out, kbps);
    printf("encode_seconds=%.3f peak_mb=%.1f code=%d\n", Now() - t0, PeakMb(), code);
    return code;
}

// The copy the MP3 export makes of a source at a rate or width the encoders do not take.
int Upgrade(const char* in, const char* out) {
    const double t0 = Now();
    const bool ok = UpgradeWaveForMp3(in, out);
    printf("upgrade_seconds=%.3f peak_mb=%.1f ok=%d\n", Now() - t0, PeakMb(), ok ? 1 : 0);
    return ok ? 0 : 1;
}

int Decode(const char* in, const char* out) {
    HMODULE m = LoadBeside("Nestovar.dll");
    auto convert = Bind<decltype(&ConvertMP3FileIntoWave)>(m, "ConvertMP3FileIntoWave");
    if (!convert) return 2;
    const double t0 = Now();
    const uint16_t code = convert(in, out);
    printf("decode_seconds=%.3f peak_mb=%.1f code=%u\n", Now() - t0, PeakMb(), code);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "generate" && (argc == 4 || argc == 5))
        return Generate(argv[2], uint32_t(atoi(argv[3])), argc == 5 ? uint32_t(atoi(argv[4])) : 44100);
    if (verb == "encode" && argc == 5) return Encode(argv[2], argv[3], atoi(argv[4]));
    if (verb == "decode" && argc == 4) return Decode(argv[2], argv[3]);
    if (verb == "upgrade" && argc == 4) return Upgrade(argv[2], argv[3]);
    fprintf(stderr,
            "usage: codec_bench generate OUT.wav SECONDS [RATE] | encode IN.wav OUT.mp3 KBPS | decode IN.mp3 OUT.wav"
            " | upgrade IN.wav OUT.wav\n");
    return 1;
}
