// The product library on Wine's own winmm and the null sound card of the test run: one mixer line
// each way, no MUX, MIXER or CD line, and a wave-in that records silence.
#include "HalvexTest.h"

#include "TestSupport.h"

using halvex_test::Product;

namespace {

TEST(HalvexSmoke, MixerAndRecordingOnTheSystemsDevices) {
    const halvex_test::Library& h = Product();
    ASSERT_TRUE(h.module);
    // Before any selection.
    EXPECT_EQ(-1, h.KWGetNumberOfInputSources());
    EXPECT_EQ(-1, h.KWSelectInputSource(0));
    EXPECT_EQ(-1, h.KWGetCurrentInputLevel());
    EXPECT_EQ(-1, h.KWGetCurrentOutputLevel());
    EXPECT_EQ(-1, h.KWUnmuteOutput());
    EXPECT_EQ(-1, h.KWGetCDAudioIndex());
    if (h.KWGetNumberOfInputDevices() < 1 || h.KWGetNumberOfOutputDevices() < 1)
        GTEST_SKIP() << "no sound devices (the null ALSA card is not configured)";

    EXPECT_EQ(0, h.KWSelectOutputDevice(0));
    EXPECT_EQ(0, h.KWSelectInputDevice(0));
    EXPECT_EQ(0, h.KWIsMixerMuxType());
    EXPECT_EQ(0, h.KWIsMixerMixerType());
    EXPECT_GE(h.KWGetNumberOfInputSources(), 1);
    EXPECT_EQ(-2, h.KWGetCDAudioIndex());
    EXPECT_EQ(-1, h.GetCDMuteIndex());
    // Wine's source-line controls answer without holding a value: only the codes are checked.
    EXPECT_EQ(0, h.KWSetCurrentOutputLevel(50));
    EXPECT_GE(h.KWGetCurrentOutputLevel(), 0);
    EXPECT_EQ(0, h.KWSelectInputSource(0));

    testsupport::TempFolder folder;
    std::string path = folder.Path() + "take.wav";
    ASSERT_EQ(0, h.AudioStartRecord(&path[0], 44100, 16, 2, 0, 0));
    Sleep(300);
    h.AudioStopRecord();
    ASSERT_TRUE(halvex_test::WaitUntilReleased(path));
    const halvex_test::Recorded r = halvex_test::ReadRecorded(path);
    EXPECT_TRUE(r.complete);
    EXPECT_GT(r.data.size(), 0u);
}

}  // namespace
