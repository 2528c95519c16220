// What the benchmark programs share: the clock, and the header of the CD-quality files they generate.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>

// Seconds from the performance counter.
inline double Now() {
    static const double period = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * period;
}

// The RIFF/WAVE header of a 16-bit stereo file of the given frames (at 44.1 kHz unless another rate is
// given), data following at byte 44.
inline void WriteCdWaveHeader(FILE* f, uint32_t frames, uint32_t rate = 44100) {
    const uint32_t data = frames * 4, riff = 36 + data, fmtSize = 16, avg = rate * 4;
    const uint16_t tag = 1, channels = 2, align = 4, bits = 16;
    fwrite("RIFF", 1, 4, f);
    fwrite(&riff, 4, 1, f);
    fwrite("WAVEfmt ", 1, 8, f);
    fwrite(&fmtSize, 4, 1, f);
    fwrite(&tag, 2, 1, f);
    fwrite(&channels, 2, 1, f);
    fwrite(&rate, 4, 1, f);
    fwrite(&avg, 4, 1, f);
    fwrite(&align, 2, 1, f);
    fwrite(&bits, 2, 1, f);
    fwrite("data", 1, 4, f);
    fwrite(&data, 4, 1, f);
}
