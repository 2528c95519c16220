/*
 * Turns PCM bytes into floats and back, works out coefficients for second-order filters, and
 * locates the samples inside a WAVE file. The filter designs all end in Set, which scales the
 * coefficients and clears the history that Run keeps. To scan a source, FindWaveData comes first;
 * its result and a selection then go to SelectedData, which gives the file bytes to read.
 */
#include "Dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsp {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

float ReadSample(const uint8_t* p, int bits) {
    if (bits == 8) return (static_cast<int>(p[0]) - 128) / 128.0f;
    // Joined low byte first, so p needs no alignment; the cast restores the sign: bytes 00 80
    // become -32768, which reads as -1.0.
    const int16_t v = static_cast<int16_t>(p[0] | (p[1] << 8));
    return v / 32768.0f;
}

void WriteSample(uint8_t* p, int bits, float value) {
    if (bits == 8) {
        long v = std::lround(value * 128.0f) + 128;
        p[0] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        return;
    }
    long v = std::lround(value * 32768.0f);
    // 1.0 rounds to 32768, one past the top, and without the clamp would wrap to -32768.
    v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void Biquad::Set(double b0_, double b1_, double b2_, double a0, double a1_, double a2_) {
    // Dividing by a0 here lets Run leave that factor out of its sum.
    b0 = b0_ / a0; b1 = b1_ / a0; b2 = b2_ / a0; a1 = a1_ / a0; a2 = a2_ / a0;
    Reset();
}

void Biquad::BandPass(double rate, double centre, double q) {
    const double w = 2 * kPi * centre / rate, alpha = std::sin(w) / (2 * q);
    Set(alpha, 0, -alpha, 1 + alpha, -2 * std::cos(w), 1 - alpha);
}

void Biquad::Peaking(double rate, double centre, double q, double gainDb) {
    // a is the square root of the linear gain, since the centre's gain is (alpha * a) / (alpha /
    // a): 6 dB gives a = 1.41 and a gain of about 2.
    const double a = std::pow(10.0, gainDb / 40), w = 2 * kPi * centre / rate, alpha = std::sin(w) / (2 * q);
    Set(1 + alpha * a, -2 * std::cos(w), 1 - alpha * a, 1 + alpha / a, -2 * std::cos(w), 1 - alpha / a);
}

void Biquad::HighPass(double rate, double corner) {
    const double w = 2 * kPi * corner / rate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
    Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::LowPass(double rate, double corner) {
    const double w = 2 * kPi * corner / rate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
    Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

bool FindWaveData(HANDLE file, WaveData& data) {
    auto readAt = [&](uint64_t at, void* buffer, DWORD bytes) {
        LARGE_INTEGER pos;
        pos.QuadPart = at;
        DWORD got = 0;
        return SetFilePointerEx(file, pos, nullptr, FILE_BEGIN) && ReadFile(file, buffer, bytes, &got, nullptr) &&
               got == bytes;
    };
    char riff[12];
    if (!readAt(0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file, &fileSize)) return false;
    const uint64_t end = static_cast<uint64_t>(fileSize.QuadPart);
    uint64_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= end) {
        char head[8];
        if (!readAt(at, head, 8)) return false;
        uint32_t size;
        std::memcpy(&size, head + 4, 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            data.format = {};
            // A 16-byte chunk leaves cbSize at the zero set above; anything past 18 bytes is
            // ignored.
            if (!readAt(at + 8, &data.format, size < 18 ? size : 18)) return false;
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) return false;
            data.offset = at + 8;
            // A data chunk that claims more than the file holds is read as far as it goes.
            data.size = static_cast<uint32_t>(std::min<uint64_t>(size, end - (at + 8)));
            return true;
        }
        // Chunks are padded to even length: size 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + static_cast<uint64_t>(size) + (size & 1);
    }
    return false;
}

FileSpan SelectedData(const WaveData& data, uint32_t selStart, uint32_t selEnd) {
    uint32_t from = 0, to = data.size;
    if (selStart != 0 || selEnd != 0) {
        // With 1000 data bytes, 400 to 5000 gives 600 bytes from 400.
        from = std::min(selStart, data.size);
        to = std::max(from, std::min(selEnd, data.size));
    }
    return FileSpan{data.offset + from, to - from};
}

}  // namespace dsp
