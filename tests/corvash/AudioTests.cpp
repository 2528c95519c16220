// Smoke tests of devices, playback and recording on the test rig's null sound device. That device
// runs faster than real time, so nothing here depends on how long anything takes.
#include "CorvashTest.h"

#include "TestSupport.h"

#include <mmsystem.h>

#include <cstring>

using namespace corvash_test;

namespace {

// Exercises the engine's device, playback and recording exports and checks the codes, levels,
// positions and files they give back. The tests share one loaded engine through E(), so a device
// selection or callback window outlives the call that set it and has to be put back. Playback
// tests create a DoneWindow before they start, then count the messages it receives. Recording
// tests poll the record position until frames arrive, stop, and parse the file with ReadWave.
const Format kStereo{2, 44100, 16};

// A message-only window whose WM_PLAYBACK_DONE messages are counted.
class DoneWindow {
public:
    // The window must be registered before playback starts, so tests create this object ahead of
    // AudioPlayWave. Its messages go to the queue of the creating thread, which is why Count has
    // to run on that thread.
    DoneWindow() {
        window_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        E().SetCallbackWindow(window_);
    }
    // The engine lets go of the handle before the window is destroyed; in the other order it could
    // post to a dead handle.
    ~DoneWindow() {
        E().SetCallbackWindow(nullptr);
        DestroyWindow(window_);
    }
    // Removes the waiting messages and adds them to count_, so the result is the total since
    // construction, not the number since the last call.
    int Count() {
        MSG msg;
        while (PeekMessageA(&msg, window_, WM_PLAYBACK_DONE, WM_PLAYBACK_DONE, PM_REMOVE)) ++count_;
        return count_;
    }
    // Counts without dispatching, so the messages stay for Count (the bound only stops a hang).
    bool WaitFor(int n) {
        // Count takes messages out of the queue but keeps their tally, so calling it repeatedly
        // loses nothing. After 6000 rounds of 10 ms, about a minute, the final comparison returns
        // false.
        for (int i = 0; i < 6000 && Count() < n; ++i) Sleep(10);
        return Count() >= n;
    }
    // Gives a stray second message the chance to arrive.
    int SettledCount() {
        for (int i = 0; i < 20; ++i) {
            Sleep(10);
            Count();
        }
        return Count();
    }

private:
    HWND window_ = nullptr;
    int count_ = 0;
};

bool HaveOutput() { return E().GetNumberOfOutputDevices() > 0; }
bool HaveInput() { return E().GetNumberOfInputDevices() > 0; }

TEST(Devices, ListsSelectionAndPreferredIndexes) {
    char name[CORVASH_DESCRIPTION_SIZE];
    const int32_t outputs = E().GetNumberOfOutputDevices(), inputs = E().GetNumberOfInputDevices();
    ASSERT_GE(outputs, 0);
    ASSERT_GE(inputs, 0);
    if (outputs > 0) {
        EXPECT_EQ(E().GetOutputDeviceDescription(0, name), 0);
        EXPECT_GT(strlen(name), 0u);
    }
    if (inputs > 0) {
        EXPECT_EQ(E().GetInputDeviceDescription(0, name), 0);
        EXPECT_GT(strlen(name), 0u);
    }
    // Valid indexes end at the count minus one, so the count itself is the first one refused. With
    // no devices that is index 0.
    EXPECT_EQ(E().GetOutputDeviceDescription(outputs, name), 151);
    EXPECT_EQ(E().GetInputDeviceDescription(inputs, name), 154);
    EXPECT_EQ(E().SelectOutputDevice(outputs), 152);
    EXPECT_EQ(E().SelectInputDevice(inputs), 155);
    EXPECT_EQ(E().SelectOutputDevice(-2), 152);
    EXPECT_EQ(E().SelectOutputDevice(-1), 0);
    EXPECT_EQ(E().SelectInputDevice(-1), 0);
    // Starts below the accepted range, so a call that returns 0 without writing the index fails
    // the -1 bound.
    int32_t preferred = -5;
    if (outputs > 0) {
        EXPECT_EQ(E().GetPreferredOutputDeviceIndex(&preferred), 0);
        EXPECT_GE(preferred, -1);
        EXPECT_LT(preferred, outputs);
        EXPECT_EQ(E().SelectOutputDevice(preferred), 0);
    }
    if (inputs > 0) {
        EXPECT_EQ(E().GetPreferredInputDeviceIndex(&preferred), 0);
        EXPECT_LT(preferred, inputs);
    }
    // The selection lives in the shared engine, so it goes back to -1 before the next test.
    EXPECT_EQ(E().SelectOutputDevice(-1), 0);
}

TEST(Playback, RefusesBadFilesAndPositions) {
    testsupport::TempFolder dir;
    const std::string path = dir.Path() + "p.wav";
    WriteRamp(path, kStereo, 4410);
    EXPECT_EQ(E().AudioPlayWave("", 0, 1, 0, 0, 0), 100);
    EXPECT_EQ(E().AudioPlayWave((dir.Path() + "none.wav").c_str(), 0, 1, 0, 0, 0), 102);
    EXPECT_EQ(E().AudioPlayWave(path.c_str(), 4411, 1, 0, 0, 0), 313);
    EXPECT_EQ(E().AudioStop(), 0) << "stopping without playback is harmless";
}

TEST(Playback, DoneIsPostedOnceAfterTheEnd) {
    if (!HaveOutput()) GTEST_SKIP() << "no output device";
    testsupport::TempFolder dir;
    const std::string path = dir.Path() + "p.wav";
    WriteRamp(path, kStereo, 22050);
    DoneWindow done;
    ASSERT_EQ(E().AudioPlayWave(path.c_str(), 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(E().AudioPlayWave(path.c_str(), 0, 1, 0, 0, 0), 101);
    uint32_t job = 0;
    EXPECT_EQ(E().AudioClear(path.c_str(), 0, 10, 1, &job, 0, ""), 310) << "the playing file is not edited";
    int32_t left = -1, right = -1;
    EXPECT_EQ(E().AudioGetPlaybackLevel(&left, &right), 0);
    EXPECT_GE(left, 0);
    EXPECT_LE(left, 100);
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_EQ(E().AudioStop(), 0);
    EXPECT_EQ(done.SettledCount(), 1) << "the end and a later stop make one message";

    // A range in milliseconds ends with one message too.
    ASSERT_EQ(E().AudioPlayWave(path.c_str(), 100, 0, 0, 0, 400), 0);
    // The total includes the first playback, so this wait ends with the second message.
    ASSERT_TRUE(done.WaitFor(2));
    EXPECT_EQ(done.SettledCount(), 2);
}

TEST(Playback, StopPostsOnceAndMovesKeepPosition) {
    if (!HaveOutput()) GTEST_SKIP() << "no output device";
    testsupport::TempFolder dir;
    const std::string path = dir.Path() + "long.wav";
    // Two minutes of audio leave a further minute after the move to 60 s, keeping the end of the
    // file away from the calls that follow.
    WriteRamp(path, kStereo, 44100 * 120);
    DoneWindow done;
    ASSERT_EQ(E().AudioPlayWave(path.c_str(), 44100, 1, 0, 0, 0), 0);
    EXPECT_GE(E().AudioGetPosition(1), 44100u);
    EXPECT_EQ(E().AudioPause(), 0);
    EXPECT_EQ(E().AudioMoveTo(44100 * 60, 1), 0);
    // 44100 * 60 is 2,646,000 frames, or 60000 when unit 0 asks for milliseconds. The move happens
    // while paused, and resuming must go on from there.
    const uint32_t moved = E().AudioGetPosition(1);
    EXPECT_GE(moved, 44100u * 60);
    EXPECT_GE(E().AudioGetPosition(0), 60000u);
    EXPECT_EQ(E().AudioResume(), 0);
    EXPECT_GE(E().AudioGetPosition(1), moved);
    EXPECT_EQ(E().AudioStop(), 0);
    EXPECT_EQ(done.SettledCount(), 1);
    EXPECT_EQ(E().AudioStop(), 0);
    EXPECT_EQ(done.SettledCount(), 1) << "a second stop posts nothing";
    EXPECT_EQ(E().AudioGetPosition(1), 0u);
    // Editing works again once playback has stopped.
    uint32_t job = 0;
    // The copy below keeps the clipboard as a file in the temp path, so that path is first pointed
    // at the test's own folder.
    ASSERT_EQ(E().SetTempPath(dir.Path().c_str()), 0);
    ASSERT_EQ(E().AudioCopy(path.c_str(), 0, 10, 1, &job, 0), 0);
    EXPECT_EQ(Finish(job), 0u);
}

TEST(Recording, StopLeavesACompleteWaveFile) {
    if (!HaveInput()) GTEST_SKIP() << "no input device";
    testsupport::TempFolder dir;
    const std::string path = dir.Path() + "rec.wav";
    EXPECT_EQ(E().AudioStartRecord("", 44100, 16, 2, 0), 207);
    EXPECT_EQ(E().AudioStartRecord(path.c_str(), 44100, 12, 2, 0), 201);
    ASSERT_EQ(E().AudioStartRecord(path.c_str(), 44100, 16, 2, 0), 0);
    EXPECT_EQ(E().AudioStartRecord(path.c_str(), 44100, 16, 2, 0), 206);
    EXPECT_EQ(E().AudioStartRecordLevelTest(44100, 16, 2), 206);
    const std::string other = dir.Path() + "other.wav";
    WriteRamp(other, kStereo, 100);
    EXPECT_EQ(E().AudioPlayWave(other.c_str(), 0, 1, 0, 0, 0), 310);
    // Waits for a quarter of a second of audio, 11025 of 44100 frames. The limit of 3000 rounds,
    // about 30 seconds, ends the loop if nothing arrives, and the next line then fails.
    for (int i = 0; i < 3000 && E().AudioGetRecordPosition(1) < 11025; ++i) Sleep(10);
    ASSERT_GE(E().AudioGetRecordPosition(1), 11025u);
    int32_t left = -1, right = -1;
    EXPECT_EQ(E().AudioGetRecordLevel(&left, &right), 0);
    EXPECT_GE(left, 0);
    EXPECT_LE(right, 100);
    // Read before the stop, so more frames may still arrive; the file can hold more than this but
    // not less.
    const uint32_t seen = E().AudioGetRecordPosition(1);
    ASSERT_EQ(E().AudioStopRecord(), 0);
    Wave w;
    ASSERT_TRUE(ReadWave(path, &w)) << "complete as soon as the stop returns";
    EXPECT_EQ(w.fmt.rate, 44100u);
    EXPECT_EQ(w.fmt.channels, 2);
    EXPECT_GE(w.frames(), seen);
    EXPECT_EQ(E().AudioGetRecordPosition(1), w.frames());
    TCorvashFileInfo info{};
    EXPECT_EQ(E().AudioGetFileInfo(&info, path.c_str(), 0, 1), 0);
    EXPECT_EQ(info.frames, w.frames());
    EXPECT_EQ(E().AudioStopRecord(), 0);
}

TEST(Recording, IntoAFileTheEditorHoldsOpenForReading) {
    if (!HaveInput()) GTEST_SKIP() << "no input device";
    testsupport::TempFolder dir;
    const std::string path = dir.Path() + "working.wav";
    WriteRamp(path, kStereo, 100);
    // The document's lock on its working file is a read handle from mmio.
    HMMIO lock = mmioOpenA(const_cast<char*>(path.c_str()), nullptr, MMIO_READ);
    ASSERT_NE(lock, nullptr);
    const auto before = ReadFileBytes(path);
    EXPECT_EQ(E().AudioStartRecord(path.c_str(), 22050, 12, 1, 0), 201);
    EXPECT_EQ(ReadFileBytes(path), before) << "a refused start leaves the file as it was";
    // The read handle is still open here, so the start has to replace the content of a file that
    // is in use.
    ASSERT_EQ(E().AudioStartRecord(path.c_str(), 22050, 8, 1, 0), 0);
    for (int i = 0; i < 3000 && E().AudioGetRecordPosition(1) == 0; ++i) Sleep(10);
    EXPECT_EQ(E().AudioStopRecord(), 0);
    mmioClose(lock, 0);
    Wave w;
    ASSERT_TRUE(ReadWave(path, &w));
    EXPECT_EQ(w.fmt.bits, 8);
    EXPECT_EQ(w.frames(), E().AudioGetRecordPosition(1));
}

TEST(Recording, LevelTestRunsWithoutAFile) {
    if (!HaveInput()) GTEST_SKIP() << "no input device";
    ASSERT_EQ(E().AudioStartRecordLevelTest(22050, 8, 1), 0);
    EXPECT_EQ(E().AudioStartRecordLevelTest(22050, 8, 1), 206);
    int32_t left = -1, right = -1;
    EXPECT_EQ(E().AudioGetRecordLevel(&left, &right), 0);
    EXPECT_GE(left, 0);
    EXPECT_LE(left, 100);
    EXPECT_EQ(E().AudioStopRecord(), 0) << "the record stop leaves a level test alone";
    // The first stop ends the level test; the second finds none running and still returns 0.
    EXPECT_EQ(E().AudioStopRecordLevelTest(), 0);
    EXPECT_EQ(E().AudioStopRecordLevelTest(), 0);
}

}  // namespace
