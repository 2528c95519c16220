// The normalising engine reads its source itself: on WAVE files that run past 4 GiB it must scan the
// bytes of the selection where the file holds them. Two sparse files: a data chunk of 4 GiB from byte 44
// (its last bytes lie past 4 GiB in the file, as writers of such files leave them), and a small data
// chunk behind a chunk of nearly 4 GiB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BigWaveFile.h"
#include "Blocks.h"
#include "PluginHarness.h"

namespace {

using namespace bigwave;

struct Piece {
    uint64_t at;
    std::vector<uint8_t> bytes;
};

// A sparse file of the given length holding the pieces.
bool MakeSparse(const std::string& path, uint64_t length, const std::vector<Piece>& pieces) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (const Piece& p : pieces) ok = ok && WriteAt(f, p.at, p.bytes.data(), static_cast<DWORD>(p.bytes.size()));
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    ok = ok && SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    CloseHandle(f);
    return ok;
}

std::vector<uint8_t> Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

std::vector<uint8_t> Chunk(const char* id, uint32_t size) {
    std::vector<uint8_t> head(id, id + 4);
    const std::vector<uint8_t> s = Le32(size);
    head.insert(head.end(), s.begin(), s.end());
    return head;
}

// "RIFF" (the size a writer of a file past 4 GiB leaves), "WAVE" and a 16-bit stereo 44.1 kHz "fmt ".
std::vector<uint8_t> Header() {
    std::vector<uint8_t> h = Chunk("RIFF", 0xFFFFFFFFu);
    h.insert(h.end(), {'W', 'A', 'V', 'E'});
    const std::vector<uint8_t> fmt = Chunk("fmt ", 16);
    h.insert(h.end(), fmt.begin(), fmt.end());
    const uint8_t pcm[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    h.insert(h.end(), pcm, pcm + 16);
    return h;
}

std::vector<uint8_t> Frame(int16_t left, int16_t right) {
    return {uint8_t(left), uint8_t(left >> 8), uint8_t(right), uint8_t(right >> 8)};
}

// Runs the engine set up for a selection over one frame of 1,000 in each channel and gives what it made
// of the left one: 1,000 times the gain that brings the selection's peak to full scale.
int32_t ScaledThousand(fx::Engine& engine, const std::string& path, uint32_t selStart, uint32_t selEnd,
                       int32_t& code) {
    std::vector<uint8_t> block(norm::kBytes);
    BlockSet<int32_t>(block.data(), norm::kMode, kChannelBoth);
    const WAVEFORMATEX format = fx::Pcm16(44100, 2);
    code = engine.SetEffectParams(block.data(), &format, path.c_str(), 0, selStart, selEnd, kEffectBlockBytes);
    if (code != 0) return 0;
    const std::vector<uint8_t> in = Frame(1000, -1000);
    std::vector<uint8_t> out(4);
    int32_t offered = 4, capacity = 4;
    code = engine.ApplyEffect(in.data(), out.data(), &offered, &capacity, block.data());
    engine.FreeEffectBuffers(block.data());
    return static_cast<int16_t>(out[0] | out[1] << 8);
}

}  // namespace

TEST(NormalizeBigWave, ScansTheSelectionWhereTheFileHoldsItPast4GiB) {
    fx::Engine engine("KWNORM32.DLL");
    ASSERT_TRUE(engine.Loaded());
    BigFolder dir;

    // 4 GiB less 4 bytes of data from byte 44: the file ends 40 bytes past 4 GiB. Loud frames at the
    // start of the data, at 2 GiB into it and at its end; the rest is silence.
    const uint32_t dataBytes = 0xFFFFFFFCu;
    const std::string whole = dir.Path() + "past4g.wav";
    std::vector<uint8_t> header = Header();
    const std::vector<uint8_t> data = Chunk("data", dataBytes);
    header.insert(header.end(), data.begin(), data.end());
    ASSERT_EQ(header.size(), 44u);
    ASSERT_TRUE(MakeSparse(whole, 44ull + dataBytes,
                           {{0, header},
                            {44, Frame(8000, -8000)},
                            {44 + 0x80000000ull, Frame(4096, -4096)},
                            {44ull + dataBytes - 4, Frame(16384, -16384)}}));

    // A chunk of nearly 4 GiB before a small data chunk, which so starts past 4 GiB.
    const uint32_t junk = 0xFFFFFFF0u;
    const uint64_t dataAt = 36 + 8 + uint64_t(junk);
    ASSERT_GT(dataAt, 0xFFFFFFFFull);
    const std::string behind = dir.Path() + "behind.wav";
    std::vector<uint8_t> small = Header();
    const std::vector<uint8_t> junkHead = Chunk("JUNK", junk);
    small.insert(small.end(), junkHead.begin(), junkHead.end());
    ASSERT_TRUE(MakeSparse(behind, dataAt + 8 + 1000,
                           {{0, small}, {dataAt, Chunk("data", 1000)}, {dataAt + 8 + 400, Frame(2048, -2048)}}));

    const struct {
        const char* what;
        const std::string& path;
        uint32_t selStart, selEnd;
        int32_t expected;  // 1,000 x full scale / the selection's peak
    } cases[] = {
        {"the last frame, past 4 GiB in the file", whole, dataBytes - 4, dataBytes, 2000},
        {"the last 256 bytes, from below 4 GiB in the file to past it", whole, dataBytes - 256, dataBytes, 2000},
        {"across 2 GiB in the data", whole, 0x80000000u - 64, 0x80000000u + 64, 8000},
        {"the first frame", whole, 0, 4, 4096},
        {"data behind a chunk of nearly 4 GiB", behind, 0, 1000, 16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t code = -1;
        const int32_t scaled = ScaledThousand(engine, c.path, c.selStart, c.selEnd, code);
        ASSERT_EQ(code, 0);
        EXPECT_NEAR(scaled, c.expected, 1);
    }
}
