/*
 * Makes, stores and measures test audio for codec checks. A Pcm holds interleaved 16-bit samples
 * whatever the width in the file, so Sine output can go through WriteWave, a codec and ReadWave
 * and then be judged by Frequency and LevelDb. Judging by pitch and level rather than by equal
 * samples leaves room for lossy coding. The remaining helpers read and write whole files, check
 * that a decode respects a read-only target and load a library from the bin folder.
 */
#include "CodecTest.h"

#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace codectest {

// Puts the same value in each channel of a frame. peak is a fraction of full scale and must stay
// within 1.0 to fit 16 bits; 0.5 peaks near 16384.
Pcm Sine(uint32_t rate, uint16_t channels, uint32_t frames, double hz, double peak) {
    Pcm p;
    p.rate = rate;
    p.channels = channels;
    p.samples.resize(size_t(frames) * channels);
    const double w = 2.0 * 3.14159265358979323846 * hz / rate;
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(std::sin(w * i) * peak * 32767.0));
        for (uint16_t c = 0; c < channels; ++c) p.samples[size_t(i) * channels + c] = v;
    }
    return p;
}

namespace {

void Put(std::string& s, const void* p, size_t n) { s.append(static_cast<const char*>(p), n); }
// Appends the value as it lies in memory, which on Windows is the little-endian order RIFF needs.
// Header fields name T outright: a plain 1 would be an int and take four bytes instead of two.
template <typename T>
void PutValue(std::string& s, T v) {
    Put(s, &v, sizeof v);
}

}  // namespace

void WriteWave(const std::string& path, const Pcm& pcm, uint16_t bits) {
    std::string data;
    for (int16_t v : pcm.samples) {
        // 8-bit wave samples are unsigned around 128: -32768 becomes 0, 0 becomes 128 and 32767
        // becomes 255. Other widths are written as 16-bit, so bits must be 8 or 16.
        if (bits == 8)
            data.push_back(char(uint8_t((v >> 8) + 128)));
        else
            PutValue(data, v);
    }
    std::string f = "RIFF";
    // 36 is "WAVE" (4), the fmt chunk (8 + 16) and the data header (8). A pad byte counts here but
    // not in the data size: 3 data bytes give 40 here and 3 there.
    PutValue<uint32_t>(f, uint32_t(36 + data.size() + (data.size() & 1)));
    f += "WAVEfmt ";
    PutValue<uint32_t>(f, 16);
    PutValue<uint16_t>(f, 1);
    PutValue<uint16_t>(f, pcm.channels);
    PutValue<uint32_t>(f, pcm.rate);
    const uint16_t align = uint16_t(pcm.channels * bits / 8);
    PutValue<uint32_t>(f, pcm.rate * align);
    PutValue<uint16_t>(f, align);
    PutValue<uint16_t>(f, bits);
    f += "data";
    PutValue<uint32_t>(f, uint32_t(data.size()));
    f += data;
    if (data.size() & 1) f.push_back('\0');
    WriteBytes(path, f);
}

// Accepts only 8-bit or 16-bit PCM with fmt before data. On false, out may already be partly
// filled.
bool ReadWave(const std::string& path, Pcm* out) {
    const std::string b = ReadBytes(path);
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
    uint32_t riff;
    memcpy(&riff, &b[4], 4);
    // The size must match the file exactly, so a header left unfinished or a cut-off file is
    // refused. The sum is 64-bit so it cannot wrap.
    if (uint64_t(riff) + 8 != b.size()) return false;
    size_t pos = 12;
    bool haveFmt = false;
    while (pos + 8 <= b.size()) {
        uint32_t size;
        memcpy(&size, &b[pos + 4], 4);
        if (pos + 8 + size > b.size()) return false;
        const char* body = &b[pos + 8];
        if (b.compare(pos, 4, "fmt ") == 0 && size >= 16) {
            uint16_t tag;
            memcpy(&tag, body, 2);
            memcpy(&out->channels, body + 2, 2);
            memcpy(&out->rate, body + 4, 4);
            memcpy(&out->bits, body + 14, 2);
            haveFmt = tag == 1 && (out->bits == 8 || out->bits == 16) && out->channels > 0;
        } else if (b.compare(pos, 4, "data") == 0) {
            if (!haveFmt) return false;
            out->samples.clear();
            if (out->bits == 8) {
                // Widens to 16 bits: 0 gives -32768, 128 gives 0 and 255 gives 32512.
                for (uint32_t i = 0; i < size; ++i) out->samples.push_back(int16_t((uint8_t(body[i]) - 128) << 8));
            } else {
                out->samples.resize(size / 2);
                memcpy(out->samples.data(), body, out->samples.size() * 2);
            }
            // Fails when the data ends inside a frame.
            return size % (out->channels * out->bits / 8) == 0;
        }
        // Chunks start on even offsets, so an odd size is followed by one pad byte.
        pos += 8 + size + (size & 1);
    }
    return false;
}

// Counts upward zero crossings and divides the whole periods between the first and last by their
// time. skipFrames are left out at both ends. Fewer than two crossings give 0.
double Frequency(const Pcm& pcm, uint16_t channel, uint32_t skipFrames) {
    double first = -1, last = -1;
    int crossings = 0;
    const uint32_t end = pcm.frames() > skipFrames ? pcm.frames() - skipFrames : 0;
    for (uint32_t i = skipFrames + 1; i < end; ++i) {
        const double a = pcm.samples[size_t(i - 1) * pcm.channels + channel];
        const double b = pcm.samples[size_t(i) * pcm.channels + channel];
        if (a < 0 && b >= 0) {
            // Places the crossing between two samples: -100 at frame 9 and 300 at frame 10 give
            // 9.25.
            const double t = (i - 1) + (-a) / (b - a);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / ((last - first) / pcm.rate);
}

// Mean power of frames from up to, not including, to. A full-scale sine gives about -3 dB; the
// 1e-20 keeps silence at -200 instead of minus infinity, the same as an empty range.
double LevelDb(const Pcm& pcm, uint16_t channel, uint32_t from, uint32_t to) {
    double sum = 0;
    to = std::min(to, pcm.frames());
    if (to <= from) return -200;
    for (uint32_t i = from; i < to; ++i) {
        const double v = pcm.samples[size_t(i) * pcm.channels + channel] / 32768.0;
        sum += v * v;
    }
    return 10.0 * std::log10(sum / (to - from) + 1e-20);
}

// A file that cannot be opened gives an empty string, which ReadWave then refuses.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Runs decode against a read-only file, checks that its bytes are unchanged and that no ktw* file
// remains, and returns the code for the caller to judge. folder must end in a separator.
uint32_t DecodeOntoReadOnlyTarget(const std::string& folder, const std::function<uint32_t(const char*)>& decode) {
    const std::string target = folder + "locked.wav";
    const std::string kept = "a read-only file a decode must not replace";
    WriteBytes(target, kept);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    const uint32_t code = decode(target.c_str());
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(ReadBytes(target) == kept) << "the read-only file was changed";
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "ktw*").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "a temporary output was left: " << fd.cFileName;
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    return code;
}

// The flag makes Windows look for the library's own dependencies in its folder first, and needs a
// full path. The result is null on failure.
HMODULE LoadFromBin(const std::string& name) {
    return LoadLibraryExA((testsupport::BinFolder() + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace codectest
