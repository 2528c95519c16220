// Pieces of every size reach the file whole and in order, whether the writer gathers them or passes
// them straight on.
#include <gtest/gtest.h>

#include <cstring>

#include "PcmWaveWriter.h"
#include "TestSupport.h"

namespace {

TEST(PcmWaveWriter, SmallAndLargePiecesKeepTheirOrder) {
    testsupport::TempFolder folder;
    const std::string target = folder.Path() + "out.wav";
    // Around the gathering buffer's 256 KB: below it, above it, a small piece left waiting before a
    // large one, and an odd total for the pad byte.
    const size_t sizes[] = {100, 300000, 7, 262144, 600000, 262143, 1};
    std::string expected;
    pcmwave::TPcmWaveWriter wave;
    ASSERT_TRUE(wave.Open(target, 44100, 2, 16));
    uint32_t seed = 1;
    for (size_t n : sizes) {
        std::string piece(n, '\0');
        for (char& c : piece) c = char((seed = seed * 1103515245u + 12345u) >> 24);
        ASSERT_TRUE(wave.Write(piece.data(), piece.size()));
        expected += piece;
    }
    ASSERT_TRUE(wave.Commit());

    const std::string file = testsupport::ReadAll(target);
    ASSERT_EQ(file.size(), pcmwave::kHeaderBytes + expected.size() + 1);
    uint32_t riff = 0, data = 0;
    std::memcpy(&riff, &file[4], 4);
    std::memcpy(&data, &file[42], 4);
    EXPECT_EQ(file.compare(38, 4, "data"), 0);
    EXPECT_EQ(data, expected.size());
    EXPECT_EQ(riff, file.size() - 8);
    EXPECT_TRUE(file.compare(pcmwave::kHeaderBytes, expected.size(), expected) == 0);
}

}  // namespace
