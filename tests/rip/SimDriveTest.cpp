// The simulated drive the rip tests compare against: its audio must tell blocks and tracks apart, or
// a rip of the wrong blocks would pass, and a read must give exactly the audio tracks it spans.
#include <gtest/gtest.h>

#include <set>

#include "CdDrive.h"
#include "SimDisc.h"

namespace {

using riptest::SimMachine;
using riptest::TrackAudio;

TEST(SimulatedDrive, AudioTellsBlocksAndTracksApart) {
    std::set<std::string> blocks;
    for (uint32_t b = 0; b < 5000; ++b) blocks.insert(TrackAudio(1, b, 1));
    EXPECT_EQ(blocks.size(), 5000u) << "every block of a track differs";
    for (uint32_t b = 0; b < 5000; b += 7) ASSERT_NE(TrackAudio(1, b, 1), TrackAudio(2, b, 1)) << b;
    // Noise within a block too: words moved inside a block must show.
    const std::string one = TrackAudio(3, 1234, 1);
    std::set<std::string> words;
    for (size_t i = 0; i < one.size(); i += 4) words.insert(one.substr(i, 4));
    EXPECT_GT(words.size(), one.size() / 4 - 8);
}

TEST(SimulatedDrive, ReadsGiveTheAudioOfTheTracksTheySpan) {
    SimMachine sim;
    sim.drives[0].tracks = "audio 0 300, audio 300 150, data 450 600, audio 1050 977";
    sim.Apply();
    std::unique_ptr<cddrive::Layer> layer = cddrive::Open();
    ASSERT_EQ(layer->Count(), 1u);
    struct Case { uint32_t start, count; std::string audio; } cases[] = {
        {0, 25, TrackAudio(1, 0, 25)},
        {290, 20, TrackAudio(1, 290, 10) + TrackAudio(2, 300, 10)},
        {440, 10, TrackAudio(2, 440, 10)},
        {445, 10, ""},  // runs into the data track
        {2017, 10, TrackAudio(4, 2017, 10)},
        {2020, 10, ""},  // runs past the lead-out
    };
    for (const Case& c : cases) {
        std::string got(size_t(c.count) * cddrive::BLOCK_BYTES, '\0');
        const bool ok = layer->At(0).ReadAudio(c.start, c.count, reinterpret_cast<uint8_t*>(&got[0]));
        EXPECT_EQ(ok, !c.audio.empty()) << c.start;
        if (ok) {
            EXPECT_TRUE(got == c.audio) << c.start;
        }
    }
}

}  // namespace
