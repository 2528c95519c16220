// Loader and fixture helpers shared by the engine tests.
#include "CorvashTest.h"

#include "TestSupport.h"

#include <cstring>
#include <fstream>

namespace corvash_test {

// Loads the engine once and provides the WAVE files the tests compare. E binds the exports on its
// first call and hands out the same object afterwards; without the DLL each call adds a failure,
// so each test that uses it shows the cause. RampValue defines the samples, WriteRamp encodes them
// and ReadWave with Wave::Sample decodes them, so the two directions must agree on the encoding.
// Finish takes a started job through polling, result and closing.
const Engine& E() {
    static Engine engine = [] {
        Engine e;
        e.module = LoadLibraryA((testsupport::BinFolder() + "Corvash.dll").c_str());
        if (e.module) {
#define CORVASH_TEST_BIND(ret, name, params) \
    e.name = reinterpret_cast<ret(WINAPI*) params>(reinterpret_cast<void*>(GetProcAddress(e.module, #name)));
            CORVASH_EXPORTS(CORVASH_TEST_BIND)
#undef CORVASH_TEST_BIND
        }
        return e;
    }();
    if (!engine.module) ADD_FAILURE() << "Corvash.dll did not load";
    return engine;
}

// The value depends only on format, frame and channel, so a misplaced frame shows up. In 16 bits
// the ramp climbs by 7 and wraps: frame 4681 of channel 0 gives 32768, read as -32768.
int32_t RampValue(const Format& f, uint64_t i, uint32_t ch) {
    if (f.bits == 8) return int32_t((i * 3 + ch * 101 + 1) % 255) - 127;  // never -128: stays apart from silence
    return int32_t(int16_t(uint16_t(i * 7 + ch * 20011 + 1)));
}

static void Put(std::vector<uint8_t>& v, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
}

void WriteWaveBytes(const std::string& path, const Format& f, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> file;
    // 36 counts the WAVE tag, the 24-byte fmt chunk and the 8-byte data header. With 5 data bytes
    // the RIFF size is 42 and the file has 50 bytes, while dataSize stays 5 because the pad byte
    // is not part of the chunk's length.
    const uint32_t riffSize = uint32_t(36 + data.size() + (data.size() & 1));
    const uint16_t tag = 1, align = f.blockAlign();
    const uint32_t bytesPerSec = f.rate * align, fmtSize = 16, dataSize = uint32_t(data.size());
    Put(file, "RIFF", 4);
    Put(file, &riffSize, 4);
    Put(file, "WAVEfmt ", 8);
    Put(file, &fmtSize, 4);
    Put(file, &tag, 2);
    Put(file, &f.channels, 2);
    Put(file, &f.rate, 4);
    Put(file, &bytesPerSec, 4);
    Put(file, &align, 2);
    Put(file, &f.bits, 2);
    Put(file, "data", 4);
    Put(file, &dataSize, 4);
    file.insert(file.end(), data.begin(), data.end());
    if (data.size() & 1) file.push_back(0);
    WriteFileBytes(path, file);
}

void WriteRamp(const std::string& path, const Format& f, uint32_t frames) {
    std::vector<uint8_t> data(size_t(frames) * f.blockAlign());
    size_t at = 0;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t ch = 0; ch < f.channels; ++ch) {
            const int32_t v = RampValue(f, i, ch);
            if (f.bits == 8) {
                data[at++] = uint8_t(v + 128);
            } else {
                data[at++] = uint8_t(v & 0xFF);
                data[at++] = uint8_t((v >> 8) & 0xFF);
            }
        }
    WriteWaveBytes(path, f, data);
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int32_t Wave::Sample(uint32_t frame, uint32_t channel) const {
    // Frame 2, channel 1 of 16-bit stereo starts at byte 2 * 4 + 1 * 2 = 10. The index is not
    // checked, so callers compare frames() first.
    const uint8_t* p = &data[size_t(frame) * fmt.blockAlign() + channel * (fmt.bits / 8)];
    if (fmt.bits == 8) return int32_t(*p) - 128;
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

bool ReadWave(const std::string& path, Wave* out) {
    const auto bytes = ReadFileBytes(path);
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(&bytes[8], "WAVE", 4) != 0) return false;
    uint32_t riff;
    memcpy(&riff, &bytes[4], 4);
    // The RIFF size must match the real file length, so a header left behind by later writes
    // counts as incomplete. Adding in 64 bits keeps a huge size from wrapping.
    if (uint64_t(riff) + 8 != bytes.size()) return false;
    size_t pos = 12;
    bool haveFmt = false;
    while (pos + 8 <= bytes.size()) {
        uint32_t size;
        memcpy(&size, &bytes[pos + 4], 4);
        if (pos + 8 + size > bytes.size()) return false;
        if (memcmp(&bytes[pos], "fmt ", 4) == 0) {
            memcpy(&out->tag, &bytes[pos + 8], 2);
            memcpy(&out->fmt.channels, &bytes[pos + 10], 2);
            memcpy(&out->fmt.rate, &bytes[pos + 12], 4);
            memcpy(&out->fmt.bits, &bytes[pos + 22], 2);
            haveFmt = true;
        } else if (memcmp(&bytes[pos], "data", 4) == 0) {
            // Parsing ends at the first data chunk, so fmt must come before it.
            out->data.assign(bytes.begin() + long(pos + 8), bytes.begin() + long(pos + 8 + size));
            return haveFmt && out->tag == 1;
        }
        pos += 8 + size + (size & 1);
    }
    return false;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

uint32_t Finish(uint32_t job) {
    EXPECT_NE(job, 0u);
    uint32_t last = 0;
    // The bound only keeps a broken engine from hanging the run.
    for (int i = 0; i < 600000 && E().AudioEditProcessIsOver(job) != 1; ++i) {
        const uint32_t p = E().AudioEditGetProcessProgress(job);
        EXPECT_LE(p, 100u);
        EXPECT_GE(p, last) << "progress went back";
        last = p;
        Sleep(1);
    }
    EXPECT_EQ(E().AudioEditProcessIsOver(job), 1u);
    // Reason and progress are read while the handle is still open. Only a successful job has to
    // reach 100.
    const uint32_t reason = E().AudioEditGetReasonForProcessExit(job);
    const uint32_t p = E().AudioEditGetProcessProgress(job);
    EXPECT_GE(p, last);
    if (reason == 0) {
        EXPECT_EQ(p, 100u);
    }
    // The close call zeroes the variable it is given, here a local copy; the caller's own number
    // must not be used afterwards.
    uint32_t cell = job;
    EXPECT_EQ(E().AudioEditCloseHandle(&cell), 0);
    EXPECT_EQ(cell, 0u);
    return reason;
}

}  // namespace corvash_test
