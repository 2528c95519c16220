// The engines' own arithmetic on values from the source file, at and past 2^31 and 2^32: where a
// selection lies in a file that runs past 4 GiB, and delays at the highest rates a header can claim.
#include <gtest/gtest.h>

#include <new>

#include "Dsp.h"

TEST(EngineArithmetic, SelectedDataLiesWhereTheFileHoldsIt) {
    const struct {
        const char* what;
        uint64_t offset;
        uint32_t size, selStart, selEnd;
        uint64_t at;
        uint32_t bytes;
    } cases[] = {
        {"no selection: all the data", 44, 0xFFFFFFFCu, 0, 0, 44, 0xFFFFFFFCu},
        {"the last frame, past 4 GiB in the file", 44, 0xFFFFFFFCu, 0xFFFFFFF8u, 0xFFFFFFFCu, 0x100000024ull, 4},
        {"from just below 4 GiB in the file", 44, 0xFFFFFFFCu, 0xFFFFFF00u, 0xFFFFFFFCu, 0xFFFFFF2Cull, 0xFC},
        {"from just past 4 GiB in the file", 44, 0xFFFFFFFCu, 0xFFFFFFE0u, 0xFFFFFFFCu, 0x10000000Cull, 0x1C},
        {"across 2 GiB in the data", 0x1000, 0xF0000000u, 0x7FFFFFF0u, 0x80000010u, 0x80000FF0ull, 0x20},
        {"data that starts past 4 GiB", 0x10000002Cull, 1000, 8, 24, 0x100000034ull, 16},
        {"an end past the data", 44, 100, 50, 0xFFFFFFFFu, 94, 50},
        {"an end below the start", 44, 100, 60, 50, 104, 0},
        {"a start past the data", 44, 100, 200, 300, 144, 0},
    };
    for (const auto& c : cases) {
        dsp::WaveData data;
        data.offset = c.offset;
        data.size = c.size;
        const dsp::FileSpan span = dsp::SelectedData(data, c.selStart, c.selEnd);
        EXPECT_EQ(span.at, c.at) << c.what;
        EXPECT_EQ(span.bytes, c.bytes) << c.what;
    }
}

TEST(EngineArithmetic, DelaysAtTheHighestRates) {
    EXPECT_EQ(dsp::FramesOfMs(44100, 50), 2205u);
    EXPECT_EQ(dsp::FramesOfMs(0xFFFFFFFFu, 50), 214748364u);
    EXPECT_EQ(dsp::FramesOfMs(0x80000000u, 1000), 0x80000000u);
    EXPECT_EQ(dsp::FramesOfMs(0xFFFFFFFFu, 1000), 0xFFFFFFFFu);
    // A buffer the address space cannot hold is out of memory, which the engine reports as such.
    EXPECT_EQ(dsp::BufferLength<float>(214748364ull * 2), 429496728u);
    const uint64_t tooMany = static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(float) + 1;
    EXPECT_THROW(dsp::BufferLength<float>(tooMany), std::bad_alloc);
    EXPECT_THROW(dsp::BufferLength<float>(~0ull), std::bad_alloc);
}
