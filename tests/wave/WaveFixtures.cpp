// WAVE byte builders, brute-force peaks and the host form of the wave tests.
#include "WaveFixtures.h"

#include <algorithm>

namespace wave_test {

namespace {

// Low byte first, as RIFF fields require; bits above the lowest 16 are dropped, so 0x12345 is
// written as 45 23.
void Put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

}  // namespace

std::string WaveBytes(const WaveShape& shape) {
    const uint32_t bytesPerSample = shape.bits / 8u;
    // Zero is a real override here; only a negative blockAlign is computed, e.g. stereo 16-bit
    // gives 2 * 2 = 4.
    const uint32_t align = shape.blockAlign >= 0 ? static_cast<uint32_t>(shape.blockAlign) : shape.channels * bytesPerSample;
    std::string fmt;
    Put16(fmt, 1);
    Put16(fmt, shape.channels);
    Put32(fmt, shape.rate);
    Put32(fmt, shape.rate * shape.channels * bytesPerSample);
    Put16(fmt, align);
    Put16(fmt, shape.bits);
    // The fields above fill 16 bytes. A size of 14 cuts off the bits field, while 18 appends two
    // zero bytes.
    fmt.resize(shape.fmtSize, '\0');
    std::string data;
    data.reserve(static_cast<size_t>(shape.frames) * shape.channels * bytesPerSample);
    for (uint32_t f = 0; f < shape.frames; ++f)
        for (int c = 0; c < shape.channels; ++c) {
            int v = shape.sample ? shape.sample(f, c) : (shape.bits == 8 ? 128 : 0);
            if (shape.bits == 8)
                data.push_back(static_cast<char>(v));
            else
                Put16(data, static_cast<uint16_t>(static_cast<int16_t>(v)));
        }
    std::string body = shape.riffWave ? "WAVE" : "AVI ";
    if (shape.withFmt) {
        body += "fmt ";
        Put32(body, shape.fmtSize);
        body += fmt;
    }
    if (shape.withData) {
        body += "data";
        // A declared size changes this field alone; the bytes that follow are still those
        // generated above.
        Put32(body, static_cast<uint32_t>(shape.declaredDataSize >= 0 ? shape.declaredDataSize : data.size()));
        body += data;
        // RIFF chunks start on even offsets. The pad byte counts towards the RIFF size but not the
        // chunk's own.
        if (data.size() % 2) body.push_back('\0');
    }
    std::string file = "RIFF";
    Put32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

// Calls shape.sample unchecked, so the shape needs a generator whenever it has frames; WaveBytes
// alone falls back to silence.
std::vector<std::vector<TPeak>> BruteForcePeaks(const WaveShape& shape) {
    // Rounds up so a partial last group gets an entry: 33 frames give 2, the second covering one
    // frame.
    const uint32_t n = (shape.frames + 31) / 32;
    std::vector<std::vector<TPeak>> rows(shape.channels, std::vector<TPeak>(n));
    for (int c = 0; c < shape.channels; ++c)
        for (uint32_t e = 0; e < n; ++e) {
            // Both start outside the 16-bit range, so the first sample replaces them.
            int mn = 1 << 20, mx = -(1 << 20);
            for (uint32_t f = e * 32; f < std::min(shape.frames, e * 32 + 32); ++f) {
                int v = shape.sample(f, c);
                // Repeats the narrowing done by WaveBytes, so a generator value of 40000 counts as
                // -25536 here too.
                if (shape.bits == 16) v = static_cast<int16_t>(static_cast<uint16_t>(v));
                mn = std::min(mn, v);
                mx = std::max(mx, v);
            }
            rows[static_cast<size_t>(c)][e] = TPeak{static_cast<int16_t>(mn), static_cast<int16_t>(mx)};
        }
    return rows;
}

SampleFn Ramp(uint16_t bits) {
    if (bits == 8) return [](uint32_t f, int c) { return static_cast<int>((f * 3 + static_cast<uint32_t>(c) * 50) % 256); };
    // Unsigned overflow of the product is harmless, because 65536 divides 2^32.
    return [](uint32_t f, int c) { return static_cast<int>((f * 97 + static_cast<uint32_t>(c) * 20000) % 65536) - 32768; };
}

SampleFn Noise(uint16_t bits, uint32_t seed) {
    return [bits, seed](uint32_t f, int c) {
        // Frame and channel form one index, distinct for mono and stereo, so the same seed repeats
        // the same sequence in any call order.
        uint32_t x = (f * 2 + static_cast<uint32_t>(c)) * 2654435761u ^ seed;
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        return bits == 8 ? static_cast<int>(x & 0xFF) : static_cast<int>(x & 0xFFFF) - 32768;
    };
}

void SetWriteTimeOffset(const std::string& path, int seconds) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // FILETIME counts 100 ns units, 10,000,000 to a second. A negative offset wraps in the
    // unsigned addition and so subtracts.
    t.QuadPart += static_cast<ULONGLONG>(static_cast<LONGLONG>(seconds) * 10000000LL);
    FILETIME ft{t.LowPart, t.HighPart};
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

Host::Host() : form_(std::make_unique<vcl::TForm>(nullptr, "TWaveTestForm")) { form_->SetBounds(0, 0, 600, 400); }

// Ends at the first call that finds nothing to process; the limit stops handlers that keep posting
// messages from holding the test forever.
void Pump(int maxMessages) {
    for (int i = 0; i < maxMessages && vcl::Application->ProcessMessage(); ++i) {
    }
}

}  // namespace wave_test
