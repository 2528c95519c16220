// ripping.dll called as the rip window calls it: drives and tracks of a simulated disc, and
// extractions polled to their end, compared with the audio the disc holds.
#include <gtest/gtest.h>

#include <algorithm>

#include "Ripping.h"
#include "SimDisc.h"

namespace {

using riptest::FilesIn;
using riptest::SimMachine;
using riptest::TrackAudio;
using riptest::WaveData;

// Ties the engine's start and cleanup to a scope. The constructor cannot use ASSERT, so it keeps
// the return value for the test to check. Declared after SimMachine, it is destroyed first, so the
// engine is cleaned up while the simulation's environment variable is still set.
struct Engine {
    int32_t result;
    Engine() : result(InitializeRippingEngine(nullptr)) {}
    ~Engine() { CleanupRippingEngine(); }
};

// Polls as the progress window does, until the status leaves "running".
int32_t WaitForRip() {
    int32_t s = RIPPING_STATUS_RUNNING;
    // Idle counts as not finished too. PumpUntil's own result is dropped: if the limit runs out, s
    // still holds running or idle and the caller's comparison fails.
    testsupport::PumpUntil([&] {
        s = ASPIGetCDRippingStatus();
        return s != RIPPING_STATUS_RUNNING && s != RIPPING_STATUS_IDLE;
    }, 60000);
    return s;
}

TEST(RippingLibrary, ListsDrivesAndTracksOfTheDisc) {
    SimMachine sim;
    // Joins drive E, which SimMachine sets up itself, so F has index 1. It holds no disc, and its
    // description is longer than a caller's buffer.
    sim.drives.push_back({'F', std::string(400, 'x'), 0, ""});
    sim.Apply();
    Engine engine;
    ASSERT_EQ(engine.result, 0);
    ASSERT_EQ(ASPIGetNumCDDrives(), 2);

    // One byte larger than the size the library may fill; the '#' in that last byte must survive,
    // which exposes an overrun by one.
    char description[RIPPING_DESCRIPTION_SIZE + 1];
    std::fill(std::begin(description), std::end(description), '#');
    char letter = 0;
    ASSERT_EQ(ASPIGetDriveDetails(1, description, &letter), 0);
    EXPECT_EQ(letter, 'F');
    // A long description is cut to the caller's 255 bytes, its NUL included.
    EXPECT_EQ(std::string(description), std::string(RIPPING_DESCRIPTION_SIZE - 1, 'x'));
    EXPECT_EQ(description[RIPPING_DESCRIPTION_SIZE], '#');
    EXPECT_EQ(ASPIGetDriveDetails(2, description, &letter), RIPPING_NO_DRIVE);

    ASSERT_EQ(ASPIGetNumTracks(0), 3);
    EXPECT_EQ(ASPIGetNumTracks(1), 0) << "no disc in F";
    // The simulated disc text gives start before length, while these rows give length first:
    // "audio 300 150" becomes length 150, start 300.
    struct Row { int32_t track; uint8_t audio; int32_t length, start; } rows[] = {{1, 1, 300, 0}, {2, 1, 150, 300}, {3, 0, 600, 450}};
    for (const Row& r : rows) {
        // Starting values that no row expects, so a call that returns 0 without writing its
        // outputs still fails.
        uint8_t audio = 9;
        int32_t length = -1, start = -1;
        ASSERT_EQ(ASPIGetTrackDetails(0, r.track, &audio, &length, &start), 0) << r.track;
        EXPECT_EQ(audio, r.audio);
        EXPECT_EQ(length, r.length);
        EXPECT_EQ(start, r.start);
    }
    uint8_t audio;
    int32_t length, start;
    // Track numbers count from 1, so 0 and 4 lie just outside the three tracks.
    EXPECT_EQ(ASPIGetTrackDetails(0, 0, &audio, &length, &start), RIPPING_NO_TRACK);
    EXPECT_EQ(ASPIGetTrackDetails(0, 4, &audio, &length, &start), RIPPING_NO_TRACK);
}

TEST(RippingLibrary, RipsTracksBitExactOneAfterAnother) {
    SimMachine sim;
    // The last track fills the rip's buffer twice over and ends partway through a drive request.
    sim.drives[0].tracks += ", audio 1050 977";
    sim.Apply();
    Engine engine;
    ASSERT_EQ(engine.result, 0);
    testsupport::TempFolder out;
    // Track 4 starts at 1050 because the data track before it covers 450 + 600 blocks.
    struct Rip { int32_t track; uint32_t start, length; } rips[] = {{2, 300, 150}, {1, 0, 300}, {4, 1050, 977}};
    for (const Rip& r : rips) {
        std::string target = out.Path() + "track" + std::to_string(r.track) + ".wav";
        ASSERT_EQ(ASPISaveTrackToFile(0, r.track, target.c_str()), 0);
        ASSERT_EQ(WaitForRip(), RIPPING_STATUS_DONE);
        EXPECT_EQ(ASPIGetRippingProgress(), 100);
        // Compared inside EXPECT_TRUE so that a mismatch does not print whole tracks of binary
        // audio.
        EXPECT_TRUE(WaveData(target) == TrackAudio(uint8_t(r.track), r.start, r.length)) << "track " << r.track;
    }
    EXPECT_EQ(FilesIn(out.Path()).size(), 3u) << "no temporary file is left beside the tracks";
    // The next rip may start the moment the status says done, while the worker is still ending.
    for (int i = 0; i < 10; ++i) {
        // The same target is used each time, so from the second rip on the file already exists and
        // must not cause an error.
        ASSERT_EQ(ASPISaveTrackToFile(0, 2, (out.Path() + "again.wav").c_str()), 0) << "rip " << i;
        // Spins without pumping or pausing, unlike WaitForRip, to keep the gap before the next
        // start as short as possible.
        while (ASPIGetCDRippingStatus() == RIPPING_STATUS_RUNNING) {
        }
        ASSERT_EQ(ASPIGetCDRippingStatus(), RIPPING_STATUS_DONE);
    }
    EXPECT_EQ(ASPISaveTrackToFile(0, 3, (out.Path() + "data.wav").c_str()), RIPPING_DATA_TRACK);
}

TEST(RippingLibrary, StopMidTrackLeavesNoFile) {
    SimMachine sim;
    sim.readPace = 300;  // the 300-block track takes about a second
    sim.Apply();
    Engine engine;
    testsupport::TempFolder out;
    std::string target = out.Path() + "cut.wav";
    ASSERT_EQ(ASPISaveTrackToFile(0, 1, target.c_str()), 0);
    EXPECT_EQ(ASPISaveTrackToFile(0, 2, (out.Path() + "other.wav").c_str()), RIPPING_BUSY);
    // Waits for some progress first, so the stop interrupts a rip that has already read audio.
    ASSERT_TRUE(testsupport::PumpUntil([] { return ASPIGetRippingProgress() > 0; }));
    ASSERT_EQ(ASPIGetCDRippingStatus(), RIPPING_STATUS_RUNNING) << "the stop must land mid-track";
    ASSERT_EQ(ASPIStopRipping(), 0);
    // Read with no wait in between: by the time ASPIStopRipping returns, the status must be final
    // and the partial file gone.
    EXPECT_EQ(ASPIGetCDRippingStatus(), RIPPING_STATUS_STOPPED);
    EXPECT_LT(ASPIGetRippingProgress(), 100);
    EXPECT_TRUE(FilesIn(out.Path()).empty());
}

TEST(RippingLibrary, FailuresLeaveNoFileAndCarryTheirText) {
    SimMachine sim;
    sim.faults = {"ripping.read.2=fail", "ripping.tracks=exception:Drive fell over"};
    sim.Apply();
    Engine engine;
    testsupport::TempFolder out;
    // The start itself succeeds; the read failure only shows later, through the polled status.
    ASSERT_EQ(ASPISaveTrackToFile(0, 2, (out.Path() + "bad.wav").c_str()), 0);
    EXPECT_EQ(WaitForRip(), RIPPING_STATUS_UNREADABLE);
    EXPECT_TRUE(FilesIn(out.Path()).empty());

    EXPECT_EQ(ASPIGetNumTracks(0), RIPPING_ENGINE_EXCEPTION);
    char text[64];
    ASPIGetExceptionText(text, sizeof text);
    EXPECT_STREQ(text, "Drive fell over");
    // Six bytes hold the five letters of "Drive" and the NUL. Asking a second time also shows that
    // reading the text does not clear it.
    ASPIGetExceptionText(text, 6);
    EXPECT_STREQ(text, "Drive") << "the text is cut to the buffer";
}

TEST(RippingLibrary, NothingWorksBeforeTheEngineStarts) {
    SimMachine sim;
    sim.faults = {"ripping.init=status:3"};
    sim.Apply();
    EXPECT_EQ(InitializeRippingEngine(nullptr), 3);
    EXPECT_EQ(ASPIGetNumCDDrives(), 0);
    EXPECT_EQ(ASPISaveTrackToFile(0, 1, "x.wav"), RIPPING_NOT_READY);
    // Cleanup is called even though the start failed, just as Engine's destructor would do.
    CleanupRippingEngine();
}

}  // namespace
