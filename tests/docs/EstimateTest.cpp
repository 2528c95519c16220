// The free-space estimate of an open: decoded size from a bit rate, and the temp folder's own volume.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "editor/Documents.h"

namespace {

TEST(DecodedSizeEstimate, ScalesCompressedFilesToCdQuality) {
    struct Case {
        uint64_t size;
        uint64_t bitsPerSecond;
        uint64_t expected;
    } cases[] = {
        {1000000, 128000, 11025000},           // an MP3 of 1,000,000 bytes at 128 kbit/s
        {1000000, 1411200, 1000000},           // already CD quality
        {4000000000ull, 64000, 88200000000ull}, // 64-bit arithmetic
        {123456, 0, 123456},                   // unknown bit rate: the file's own size, no division
        {0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(EstimateDecodedSize(c.size, c.bitsPerSecond), c.expected) << c.size;
}

TEST(FolderFreeSpace, AsksTheFolderItselfNotADriveLetter) {
    testsupport::TempFolder folder;
    uint64_t freeBytes = 0;
    ASSERT_TRUE(GetFolderFreeSpace(folder.Path(), freeBytes));
    EXPECT_GT(freeBytes, 0u);
    uint64_t missing = 0;
    EXPECT_FALSE(GetFolderFreeSpace(folder.Path() + "no such folder\\", missing));
}

}  // namespace
