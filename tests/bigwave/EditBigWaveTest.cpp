// The editor's own Cut and Save on the largest WAVE file there can be: the main window hosted in the test
// process with the real player engine cuts a range lying past 2 GiB and saves the document over its
// source. The working copy, the cut's outputs and the saved file are real files of several GiB, so the
// test wants room on the disk of the temp folder and says so when there is not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BigWaveFile.h"
#include "DocsFixture.h"
#include "controls/Waveform.h"
#include "editor/Documents.h"
#include "editor/Main.h"

namespace {

using namespace bigwave;

// The working copy (4 GiB), the cut's two outputs (4 GiB together) and the saved file (2 GiB), and a margin.
constexpr uint64_t kRoomNeeded = 12ull << 30;

uint64_t SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Bytes at a 64-bit offset of a file; empty when they cannot be read whole.
std::string ReadAt(const std::string& path, uint64_t at, DWORD size) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "";
    std::string bytes(size, '\0');
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD done = 0;
    const bool ok = ReadFile(f, &bytes[0], size, &done, &where) && done == size;
    CloseHandle(f);
    return ok ? bytes : "";
}

uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// The (left, right) frame of a 16-bit stereo wave with a 44-byte header.
struct Frame {
    int16_t left, right;
    bool operator==(const Frame& o) const { return left == o.left && right == o.right; }
};
std::ostream& operator<<(std::ostream& out, const Frame& f) { return out << "(" << f.left << ", " << f.right << ")"; }

Frame FrameAt(const std::string& path, uint64_t frame) {
    const std::string bytes = ReadAt(path, 44 + frame * 4, 4);
    Frame f{-1, -1};
    if (bytes.size() == 4) std::memcpy(&f, bytes.data(), 4);
    return f;
}

using EditBigWaveTest = docstest::DocsTest;

TEST_F(EditBigWaveTest, CutPast2GiBAndSaveGiveTheExactFile) {
    ULARGE_INTEGER room{};
    ASSERT_TRUE(GetDiskFreeSpaceExA(tempDir.Path().c_str(), &room, nullptr, nullptr));
    if (room.QuadPart < kRoomNeeded)
        GTEST_SKIP() << "the temp folder's disk has " << (room.QuadPart >> 20) << " MiB free, the test needs "
                     << (kRoomNeeded >> 20);
    const std::string wave = files.Path() + "big.wav";
    ASSERT_EQ(MakeBigWave(wave), "");

    ASSERT_FALSE(form->OpenDocument(wave).Failed());
    TLoadedFilesInfoStruct* doc = form->State().FCurrentDocument;
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([doc] { return doc->WorkspaceState != wsCopying; }, 240000));
    ASSERT_EQ(doc->WorkspaceState, wsReady);
    ASSERT_EQ(SizeOf(doc->WorkingPath), 44 + uint64_t(DataBytes));
    ASSERT_EQ(doc->View->TotalSamples(), Frames);

    doc->View->SetSelection(CutTo, CutFrom);
    form->EditCutMenuClick(nullptr);
    EXPECT_TRUE(boxes->Boxes().empty()) << boxes->Boxes()[0].text;
    const uint32_t kept = Frames - (CutTo - CutFrom);
    EXPECT_EQ(doc->View->TotalSamples(), kept);
    EXPECT_EQ(doc->View->CaretPositionBySamples(), CutFrom);
    EXPECT_EQ(doc->FileState, fsModified);

    EXPECT_EQ(form->SaveDocument(doc, 1), TStringId::None);
    EXPECT_TRUE(boxes->Boxes().empty()) << boxes->Boxes()[0].text;
    EXPECT_EQ(doc->FileState, fsSaved);
    const uint64_t dataBytes = uint64_t(kept) * 4;
    ASSERT_EQ(SizeOf(wave), 44 + dataBytes);
    const std::string header = ReadAt(wave, 0, 44);
    ASSERT_EQ(header.size(), 44u);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(Get32(header, 4), 36 + dataBytes);
    EXPECT_EQ(header.substr(36, 4), "data");
    EXPECT_EQ(Get32(header, 40), dataBytes);

    // The frames each side of the cut meet at its start; the head and the end are where they were.
    struct Spot {
        uint64_t frame;
        Frame expected;
    };
    const Spot spots[] = {
        {0, {1000, -1000}},
        {CutFrom - 2, {0, 0}},
        {CutFrom - 1, {BeforeCut[0], BeforeCut[1]}},
        {CutFrom, {AfterCut[0], AfterCut[1]}},
        {CutFrom + 1, {0, 0}},
        {kept - 1, {-30000, 30000}},
    };
    for (const Spot& s : spots) EXPECT_EQ(FrameAt(wave, s.frame), s.expected) << "frame " << s.frame;
}

}  // namespace
