// The transport of a hosted main window: what the engine plays through a private ALSA device that
// writes its output to a file, the pause/resume/stop states and seeks against a scripted engine, the
// meters and clipping lights, and recording into new and open documents with its undo step.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EditsFixture.h"
#include "PlayedOutput.h"
#include "TestSupport.h"
#include "controls/CoolButton.h"
#include "controls/CoolSliderH.h"
#include "controls/CoolSliderV.h"
#include "controls/EQGroupBox.h"
#include "controls/EQMeter.h"
#include "controls/SimplePowerButton.h"
#include "controls/EQBmpBtn.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/InstanceParams.h"
#include "editor/Main.h"
#include "editor/TransportMath.h"
#include "services/PlayerEngine.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"

namespace {

using editstest::EditsTest;
using editstest::Frames;

using playedoutput::Played;
using playedoutput::PlayedFile;

// The played samples with the device's silence before and after taken away.
std::vector<uint16_t> PlayedSound() {
    // For 0 0 5 0 7 0, first stops at index 2, and base() turns the reverse match into index 5,
    // one past the last sound, so the result is 5 0 7. Zeros inside the sound are kept. When all
    // is silence, first is the end and last the beginning, and the result is empty.
    std::vector<uint16_t> s = Played();
    auto first = std::find_if(s.begin(), s.end(), [](uint16_t v) { return v != 0; });
    auto last = std::find_if(s.rbegin(), s.rend(), [](uint16_t v) { return v != 0; }).base();
    return first < last ? std::vector<uint16_t>(first, last) : std::vector<uint16_t>();
}

// Adds playing, and reading back what was played, to the document helpers of EditsTest. Tests that
// compare the sound skip themselves when no output file is set; the others run without one.
class TransportTest : public EditsTest {
protected:
    void SetUp() override {
        EditsTest::SetUp();
        // A skip in the base SetUp only returns to this one, so it has to be asked for before
        // going on.
        if (IsSkipped()) return;
        // Removes what an earlier test played, so that Played() returns this test's sound alone.
        // Without the setting the name is empty and the call simply fails.
        DeleteFileA(PlayedFile().c_str());
    }

    // Plays until the engine's end message has been handled.
    bool PlayToEnd(void (TMainForm::*button)(vcl::TObject*)) {
        (form->*button)(nullptr);
        // A button that did not start playback gives false at once, instead of passing as a
        // playback that has already ended.
        if (!form->State().FPlaying) return false;
        return testsupport::PumpUntil([this] { return !form->State().FPlaying; }, 20000);
    }

    // Needs an open current document; there is no check for null.
    TKTR32WaveDisplay* View() { return form->State().FCurrentDocument->View.get(); }
    std::string PositionText() { return form->ViewControls().PositionBox->Caption(); }
};

// The ramp's frame i holds 1000 + i, so no frame is 0 and the device's silence is told apart.
constexpr uint16_t kFirst = 1000;

TEST_F(TransportTest, PlaysExactlyTheSelectionAndLeavesTheCaretAtItsEnd) {
    if (PlayedFile().empty()) GTEST_SKIP() << "no private ALSA output file";
    const std::string path = files.WriteFile("ramp.wav", editstest::RampWave(8000, kFirst));
    ASSERT_TRUE(form->OpenDocument(path).Ok());
    ASSERT_TRUE(WaitForWorkspace());
    // The selection is given with its larger end first, so the player has to put the ends in
    // order.
    Select(6000, 2500);  // dragged right to left
    ASSERT_TRUE(PlayToEnd(&TMainForm::PlayButtonClick));

    std::vector<uint16_t> expected;
    // The end is exclusive: 3500 frames, with values from 3500 up to 6999.
    for (uint32_t i = 2500; i < 6000; ++i) expected.push_back(uint16_t(kFirst + i));
    // The device takes the document's own format (16-bit mono 8000 Hz): no conversion in between.
    EXPECT_EQ(PlayedSound(), expected);
    EXPECT_EQ(View()->CaretPositionBySamples(), 6000u);
    // Taking the smaller of the two ends makes the check independent of the direction of the drag.
    EXPECT_EQ(std::min(View()->SelectionStartPos(), View()->SelectionEndPos()), 2500u);
    EXPECT_FALSE(form->StandIns().PauseButton.Visible());
    EXPECT_TRUE(form->StandIns().PlayButton.Enabled());
}

TEST_F(TransportTest, PlayWithTheCaretAtTheEndPlaysTheWholeFileAndReturnsToTheStart) {
    if (PlayedFile().empty()) GTEST_SKIP() << "no private ALSA output file";
    const std::string path = files.WriteFile("ramp.wav", editstest::RampWave(4000, kFirst));
    ASSERT_TRUE(form->OpenDocument(path).Ok());
    ASSERT_TRUE(WaitForWorkspace());
    // Nothing lies after frame 4000 in a file of 4000 frames, so Play starts again from frame 0.
    form->MoveCaretTo(4000);
    ASSERT_TRUE(PlayToEnd(&TMainForm::PlayButtonClick));

    std::vector<uint16_t> expected;
    for (uint32_t i = 0; i < 4000; ++i) expected.push_back(uint16_t(kFirst + i));
    EXPECT_EQ(PlayedSound(), expected);
    EXPECT_EQ(View()->CaretPositionBySamples(), 0u);
    EXPECT_EQ(PositionText(), "000:00:000");
}

TEST_F(TransportTest, TheTransportColumnSitsBesideTheViewWithoutOverlaps) {
    form->SetBounds(0, 0, 800, 600);
    form->LayoutViewControls();
    const auto& c = form->TransportControls();
    auto& s = form->StandIns();
    const std::vector<vcl::TControl*> controls = {
        c.EQMeter1, c.EQMeter2, c.LeftChannelClipping, c.RightChannelClipping, c.RecordVolumeTrackBar,
        c.RecordBalanceTrackBar, c.PlaybackVolumeTrackBar, c.PlaybackBalanceTrackBar,
        s.RecordSimplePowerButton.Control(), s.RecordingSourceLabel.Control(), s.RecSourceButton.Control(),
        s.SkipToStartButton.Control(), s.RewindButton.Control(), s.PlayButton.Control(),
        s.PlayFromStartButton.Control(), s.StopButton.Control(), s.FastForwardButton.Control(),
        s.SkipToEndButton.Control()};
    // In the window's coordinates, through the groups that hold the mixer panel's controls.
    auto rect = [this](vcl::TControl* k) {
        RECT r{0, 0, k->Width(), k->Height()};
        for (vcl::TControl* c = k; c && c != form; c = c->Parent()) OffsetRect(&r, c->Left(), c->Top());
        return r;
    };
    const RECT view = rect(form->ViewControls().WaveformBase);
    for (size_t i = 0; i < controls.size(); ++i) {
        ASSERT_NE(controls[i], nullptr) << i;
        const RECT r = rect(controls[i]);
        EXPECT_GE(r.left, view.right) << controls[i]->Name;
        EXPECT_LE(r.right, form->ClientWidth()) << controls[i]->Name;
        EXPECT_LE(r.bottom, form->ViewControls().StatusBar->Top()) << controls[i]->Name;
        EXPECT_GT(r.right - r.left, 0) << controls[i]->Name;
        // Each control is compared with those before it, so the 18 controls give 153 pairs, each
        // tested once.
        for (size_t j = 0; j < i; ++j) {
            RECT both;
            const RECT other = rect(controls[j]);
            // IntersectRect reports only a common area, so controls whose edges just touch pass.
            EXPECT_FALSE(IntersectRect(&both, &r, &other)) << controls[i]->Name << " over " << controls[j]->Name;
        }
    }

    // The record group: the record button across its middle, with its own middle at half the volume
    // slider's top; the source's name level with the slider's top; the source button midway between
    // the name and the balance slider.
    vcl::TControl* power = s.RecordSimplePowerButton.Control();
    vcl::TControl* label = s.RecordingSourceLabel.Control();
    vcl::TControl* source = s.RecSourceButton.Control();
    const int sliderTop = c.RecordVolumeTrackBar->Top();
    // Both sides are doubled to stay in whole pixels: a centred control has 2 * Left + Width equal
    // to the width of its group. A difference of 1 is allowed for odd sizes, as with a button of
    // 40 at 30 in a group of 101, where 100 meets 101.
    EXPECT_LE(std::abs(2 * power->Left() + power->Width() - c.RecordGroupBox->Width()), 1);
    EXPECT_LE(std::abs(2 * power->Top() + power->Height() - sliderTop), 1);
    EXPECT_EQ(label->Top(), sliderTop);
    const int labelBottom = label->Top() + label->Height();
    // The gap above the source button must equal the gap below it, to within one pixel.
    EXPECT_LE(std::abs((source->Top() - labelBottom) - (c.RecordBalanceTrackBar->Top() - source->Top() - source->Height())), 1);
    EXPECT_GT(source->Top(), labelBottom);
}

// --- A scripted engine for the states ---

struct Script {
    // What the form asked of the engine, in order. The fakes are plain functions with no object of
    // their own, so they share this one global with the tests; SetUp resets it before each test.
    std::vector<std::string> calls;
    // The window that gets the end message; null until the form registers one.
    HWND callback = nullptr;
    // What the engine reports as its position. A test sets it directly, and FakeMoveTo changes it
    // too.
    uint32_t position = 0;
    int32_t left = 0, right = 0;
    // Anything but 0 makes FakeStop fail, and no end message is posted then.
    uint16_t stopResult = 0;
    int32_t inputDevices = 1;
} script;

void Log(const std::string& call) { script.calls.push_back(call); }

// Not written to the log, so the expected lists hold only the transport's own steps.
uint16_t WINAPI FakeSetCallbackWindow(HWND window) {
    script.callback = window;
    return 0;
}
uint16_t WINAPI FakePlay(const char*, uint32_t from, uint32_t unit, uint32_t, uint32_t, uint32_t to) {
    // Only the start and the end are logged; the unit and the other arguments are not checked by
    // these tests.
    Log("play " + std::to_string(from) + " " + std::to_string(to));
    return 0;
}
// Like the engine: a stop posts the end message.
uint16_t WINAPI FakeStop() {
    Log("stop");
    // Posted and not sent, so the form handles the end after its stop call has returned. A test
    // has to pump before it sees the playback ended.
    if (script.stopResult == 0 && script.callback) PostMessageA(script.callback, WM_PLAYBACK_DONE, 0, 0);
    return script.stopResult;
}
uint16_t WINAPI FakePause() {
    Log("pause");
    return 0;
}
uint16_t WINAPI FakeResume() {
    Log("resume");
    return 0;
}
uint32_t WINAPI FakePosition(uint32_t) { return script.position; }
uint16_t WINAPI FakeMoveTo(uint32_t p, uint32_t) {
    Log("move " + std::to_string(p));
    // A later position query returns the place moved to, as if playback went on from there.
    script.position = p;
    return 0;
}
// Serves for both the playback and the record level, so the meters read the same two numbers in
// either mode.
uint16_t WINAPI FakeLevels(int32_t* l, int32_t* r) {
    *l = script.left;
    *r = script.right;
    return 0;
}
int32_t WINAPI FakeInputDevices() { return script.inputDevices; }
uint16_t WINAPI FakeStartLevelTest(uint32_t, uint32_t, uint32_t) {
    Log("level test");
    return 0;
}
uint16_t WINAPI FakeStopLevelTest() { return 0; }

// Swaps the engine for the fakes once a document is open. Nothing moves by itself: positions,
// levels and failures come from script, and the end of playback comes only from a stop followed by
// pumping.
class ScriptedTransportTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        if (IsSkipped()) return;
        // Opened before the fakes are put in, so loading uses the real engine.
        ASSERT_NE(OpenRamp(10000), nullptr);
        script = Script();
        // Starts as a copy of the present engine, so the functions not replaced below keep
        // working.
        TPlayerEngine fake = PlayerEngine;
        fake.SetCallbackWindow = FakeSetCallbackWindow;
        fake.AudioPlayWave = FakePlay;
        fake.AudioStop = FakeStop;
        fake.AudioPause = FakePause;
        fake.AudioResume = FakeResume;
        fake.AudioGetPosition = FakePosition;
        fake.AudioMoveTo = FakeMoveTo;
        fake.AudioGetPlaybackLevel = FakeLevels;
        fake.AudioGetRecordLevel = FakeLevels;
        fake.GetNumberOfInputDevices = FakeInputDevices;
        fake.AudioStartRecordLevelTest = FakeStartLevelTest;
        fake.AudioStopRecordLevelTest = FakeStopLevelTest;
        engine.reset(new TPlayerEngineOverride(fake));
    }
    // Ends any playback a test left running, lets the end message arrive while the fakes are still
    // in place, and only then puts the engine back and destroys the window. The form is tested
    // first because SetUp may have stopped early.
    void TearDown() override {
        if (form && form->State().FPlaying) {
            // A test may have left the stop failing; without this reset the playback could not be
            // ended here.
            script.stopResult = 0;
            form->StopButtonClick(nullptr);
        }
        testsupport::PumpPending();
        engine.reset();
        TransportTest::TearDown();
    }
    // The condition is never true, so this pumps for the whole 50 ms and gives posted messages
    // time to be handled.
    void Pump() { testsupport::PumpUntil([] { return false; }, 50); }

    std::unique_ptr<TPlayerEngineOverride> engine;
};

TEST_F(ScriptedTransportTest, PauseResumeStopAndRestartAtAMovedCaret) {
    form->MoveCaretTo(1000);
    form->PlayButtonClick(nullptr);
    EXPECT_TRUE(form->State().FPlaying);
    EXPECT_TRUE(form->StandIns().PauseButton.Visible());
    EXPECT_TRUE(form->StandIns().StopButton.Enabled());
    EXPECT_FALSE(form->StandIns().PlayButton.Enabled());
    EXPECT_TRUE(form->TransportControls().PlayRecTimer->Enabled());

    struct Step {
        const char* what;
        std::function<void()> act;
        bool playing, paused, timer;
        std::vector<std::string> calls;
    };
    // Each step starts from the state the one before left, so their order cannot be changed. The
    // same button pauses and resumes, and the timer is off while paused.
    const Step steps[] = {
        {"pause", [&] { form->PauseButtonClick(nullptr); }, true, true, false, {"pause"}},
        {"resume", [&] { form->PauseButtonClick(nullptr); }, true, false, true, {"resume"}},
        {"pause again", [&] { form->PauseButtonClick(nullptr); }, true, true, false, {"pause"}},
        // The caret moved while paused: the next press stops, and the end message restarts there.
        {"move and resume",
         [&] {
             // As a click in the view does: the caret moves and the view says so.
             View()->SetCaretPositionBySamples(7000);
             form->WaveformBaseCaretPositionChange(View());
             form->PauseButtonClick(nullptr);
             Pump();
         },
         true, false, true, {"stop", "play 7000 0"}},
        {"stop", [&] { form->StopButtonClick(nullptr); Pump(); }, false, false, false, {"stop"}},
    };
    for (const Step& s : steps) {
        // Cleared before each step, so that the list holds only the calls this step made.
        script.calls.clear();
        s.act();
        EXPECT_EQ(script.calls, s.calls) << s.what;
        EXPECT_EQ(form->State().FPlaying, s.playing) << s.what;
        EXPECT_EQ(form->State().FPaused, s.paused) << s.what;
        EXPECT_EQ(form->TransportControls().PlayRecTimer->Enabled(), s.timer) << s.what;
    }
    // Stopped by the user: the caret and the position box go to the start.
    EXPECT_EQ(View()->CaretPositionBySamples(), 0u);
    EXPECT_EQ(PositionText(), "000:00:000");
    EXPECT_TRUE(form->TransportState().FStoppedByUser);
}

TEST_F(ScriptedTransportTest, AFailedStopLeavesPlaybackRunningAndSaysWhy) {
    form->PlayButtonClick(nullptr);
    boxes->Clear();
    // The engine's result 105 appears in the message as code 106, one higher.
    script.stopResult = 105;
    form->StopButtonClick(nullptr);
    // The fake posts no end message for a failed stop, and the form must not mark the playback as
    // ended by itself.
    EXPECT_TRUE(form->State().FPlaying);
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_NE(boxes->Boxes()[0].text.find("Error code 106"), std::string::npos) << boxes->Boxes()[0].text;
}

// Closing the program while it plays: stopping the playback must not lift the close's busy mark, or
// a second start's files are taken in during the save question and opened in the middle of the close.
TEST_F(ScriptedTransportTest, ClosingWhilePlayingRefusesASecondStartDuringTheSaveQuestion) {
    form->Show();
    form->PlayButtonClick(nullptr);
    ASSERT_TRUE(form->State().FPlaying);
    TLoadedFilesInfoStruct* document = form->State().FCurrentDocument;
    // A modified document makes the close ask whether to save, and that question is the moment
    // this test looks into.
    document->FileState = fsModified;
    const std::string other = files.WriteFile("second.wav", testsupport::WaveBytes(8000, 16, 1, 800));

    // Starts at -1, so the 0 expected later also proves that the question was asked and the
    // message answered.
    LRESULT handed = -1;
    bool busy = false;
    // The fixture's box answers are put away so that this test's own hook receives the question.
    boxes.reset();
    vcl::SetMessageBoxHook([&](HWND, const std::string&, const std::string&, unsigned) {
        busy = CommandBusy;
        TInstanceParamsPtr block = NewInstanceParams();
        FillInstanceParamsFrom(*block, {other});
        COPYDATASTRUCT data{0, sizeof(TInstanceParams), block.get()};
        // Sent from inside the question, as a second start would do it, while FormClose is still
        // on the stack.
        handed = SendMessageA(form->Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        // If the file had been accepted, a posted opening would run here, in the middle of the
        // close.
        testsupport::PumpPending();
        return IDCANCEL;
    });
    // Starts as caFree, so caNone at the end must have been set by FormClose.
    vcl::TCloseAction action = vcl::caFree;
    form->FormClose(nullptr, action);
    // The hook refers to locals of this test, so it is removed before they go; the usual answers
    // are then set up again for the teardown.
    vcl::SetMessageBoxHook(nullptr);
    boxes.reset(new testsupport::MessageBoxAnswers(IDOK));
    testsupport::PumpPending();

    EXPECT_FALSE(form->State().FPlaying);
    EXPECT_TRUE(busy) << "the close is still busy while it asks";
    EXPECT_EQ(handed, 0) << "the second start is refused";
    ASSERT_EQ(form->Documents().size(), 1u) << "nothing is opened in the middle of the close";
    EXPECT_EQ(form->Documents()[0], document);
    EXPECT_EQ(action, vcl::caNone) << "Cancel keeps the program running";
    EXPECT_FALSE(CommandBusy);
}

TEST_F(ScriptedTransportTest, SeeksMoveThePositionAndForwardNearTheEndStops) {
    form->PlayButtonClick(nullptr);
    struct Seek {
        const char* what;
        void (TMainForm::*button)(vcl::TObject*);
        uint32_t from, to;
        bool playingAfter;
    };
    // A step is 5 % of the 10000 frames, that is 500. 300 - 500 is held at 0, and 9600 + 500
    // passes the end, so playback stops at 10000. That row has to stay last, because it ends the
    // playback the others need.
    const Seek seeks[] = {
        {"forward", &TMainForm::FastForwardButtonClick, 1000, 1500, true},
        {"rewind", &TMainForm::RewindButtonClick, 1000, 500, true},
        {"rewind before the start", &TMainForm::RewindButtonClick, 300, 0, true},
        {"go to beginning", &TMainForm::SkipToStartButtonClick, 4000, 0, true},
        {"forward in the last 5 %", &TMainForm::FastForwardButtonClick, 9600, 10000, false},
    };
    for (const Seek& s : seeks) {
        // Puts the playback at the row's starting point, since the fake engine never advances by
        // itself.
        script.position = s.from;
        (form->*s.button)(nullptr);
        Pump();
        EXPECT_EQ(View()->CaretPositionBySamples(), std::min(s.to, 10000u)) << s.what;
        EXPECT_EQ(form->State().FPlaying, s.playingAfter) << s.what;
    }
}

TEST(TransportSeek, FivePercentStepsStayWithin32Bits) {
    struct Case {
        uint32_t position, total, target;
        bool moves;
    };
    // 5 % of 100000 is 5000: 94999 reaches 99999 and still moves, while 95000 would land on the
    // end itself and so counts as no move. 5 % of 4,294,967,295 is cut to 214,748,364.
    const Case cases[] = {
        {0, 100000, 5000, true},
        {94999, 100000, 99999, true},
        {95000, 100000, 100000, false},
        // 4,100,000,000 + 5 % of 4,294,967,295 passes 32 bits: the end, not a wrapped small position.
        {4100000000u, 4294967295u, 4294967295u, false},
        {4000000000u, 4294967295u, 4214748364u, true},
        {3000000000u, 4294967295u, 3214748364u, true},
    };
    for (const Case& c : cases) {
        uint32_t target = 0;
        EXPECT_EQ(ForwardSeekTarget(c.position, c.total, &target), c.moves) << c.position;
        // The target is written even when the function returns false; it is then the total.
        EXPECT_EQ(target, c.target) << c.position;
    }
    EXPECT_EQ(RewindSeekTarget(4000000000u, 4294967295u), 4000000000u - 214748364u);
    // The step is larger than the position, so the result is held at 0 instead of wrapping.
    EXPECT_EQ(RewindSeekTarget(100, 4294967295u), 0u);
}

TEST_F(ScriptedTransportTest, ALevelAbove95LightsOnlyItsChannelUntilTheHoldEnds) {
    const auto& c = form->TransportControls();
    form->PlayButtonClick(nullptr);
    c.PlayRecTimer->SetEnabled(false);  // ticks are driven by the test
    // One level on each side of the limit of 95, so a light that followed the wrong channel would
    // show.
    script.left = 40;
    script.right = 96;
    form->PlayRecTimerTimer(nullptr);
    EXPECT_EQ(c.LeftChannelClipping->Brush().Color(), ClippingLightOffColor);
    EXPECT_EQ(c.RightChannelClipping->Brush().Color(), ClippingLightOnColor);
    EXPECT_TRUE(c.ClippingTimer->Enabled());
    EXPECT_EQ(c.ClippingTimer->Interval(), 3000u);
    // The meters decay one step on the tick that fed them.
    EXPECT_LT(c.EQMeter1->GetValue(0), 40);
    EXPECT_GT(c.EQMeter2->GetValue(0), c.EQMeter1->GetValue(0));

    // Painted: the right bar is lit higher up than the left one (same size and gradient, so the rows
    // where they differ are the rows only the right one lights).
    auto paint = [](TEQMeter* m) {
        auto bitmap = std::make_unique<vcl::TBitmap>(m->ClientWidth(), m->ClientHeight(), vcl::pf24bit);
        // Draws the control into a memory bitmap, so nothing depends on what is visible on the
        // screen.
        SendMessageA(m->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(bitmap->Canvas().Handle()), PRF_CLIENT);
        return bitmap;
    };
    auto left = paint(c.EQMeter1), right = paint(c.EQMeter2);
    // One column through the middle stands for the whole bar, as a bar changes only with height.
    const int x = c.EQMeter1->ClientWidth() / 2, h = c.EQMeter1->ClientHeight();
    int differing = 0;
    for (int y = 0; y < h; ++y)
        if (left->Canvas().Pixels(x, y) != right->Canvas().Pixels(x, y)) ++differing;
    // The levels are 56 points apart; asking for more than 40 % of the height leaves room for the
    // decay and for rounding.
    EXPECT_GT(differing, h * 40 / 100);
    EXPECT_EQ(left->Canvas().Pixels(x, h - 3), right->Canvas().Pixels(x, h - 3)) << "both lit at the bottom";
    // A tenth from the top is level 90, above the left bar's 40 and below the right bar's 96.
    EXPECT_NE(left->Canvas().Pixels(x, h / 10), right->Canvas().Pixels(x, h / 10)) << "only the right one near the top";

    // Both levels are now far below the limit, yet the light must stay on until its own timer ends
    // it.
    script.left = script.right = 10;
    form->PlayRecTimerTimer(nullptr);
    EXPECT_EQ(c.RightChannelClipping->Brush().Color(), ClippingLightOnColor) << "held until the clipping timer";
    // The handler is called directly, which saves waiting out the 3000 ms.
    form->ClippingTimerTimer(nullptr);
    EXPECT_EQ(c.RightChannelClipping->Brush().Color(), ClippingLightOffColor);
    EXPECT_FALSE(c.ClippingTimer->Enabled());
}

TEST_F(ScriptedTransportTest, TheLevelTestNeedsARecordingDeviceAndStopsForPlayback) {
    // Without an input device the call must leave monitoring off quietly, since the user asked for
    // nothing that could have failed.
    script.inputDevices = 0;
    form->StartLevelTest();
    EXPECT_FALSE(form->LevelMonitoring());
    EXPECT_TRUE(boxes->Boxes().empty()) << "no box on a machine without recording hardware";

    script.inputDevices = 1;
    form->StartLevelTest();
    EXPECT_TRUE(form->LevelMonitoring());
    // Starting playback has to end the monitoring by itself; the test never stops it.
    form->PlayButtonClick(nullptr);
    EXPECT_FALSE(form->LevelMonitoring());
    EXPECT_TRUE(form->State().FPlaying);
}

// Every way to the rip window ends the level test first; the rip window itself is not made here.
TEST_F(ScriptedTransportTest, EveryWayToTheRipWindowEndsTheLevelTest) {
    script.inputDevices = 1;
    // Each way is a real click on a menu item or tab, so the wiring of the control is tested along
    // with its handler.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Window > Rip", [&] { form->MenuItems().WindowRipMenuItem->Click(); }},
        {"Tools > Rip from CDs", [&] { form->MenuItems().ToolsRipMenu->Click(); }},
        {"the Rip tab", [&] { form->ViewControls().RipButton->Click(); }},
    };
    for (const auto& [way, go] : ways) {
        // Started again for every way, because the one before has just ended it.
        form->StartLevelTest();
        ASSERT_TRUE(form->LevelMonitoring()) << way;
        go();
        EXPECT_FALSE(form->LevelMonitoring()) << way;
    }
}

TEST_F(ScriptedTransportTest, KeysPressTheTransportButtons) {
    // The handler takes the key by reference, so each key needs a variable of its own.
    WORD space = VK_SPACE;
    form->FormKeyUp(nullptr, space, 0);
    // The effect of a key is waited for by pumping, not expected as soon as the handler returns.
    // Each key needs the state the one before reached: playing, then paused, then stopped.
    ASSERT_TRUE(testsupport::PumpUntil([this] { return form->State().FPlaying; }));
    WORD p = 'P';
    form->FormKeyUp(nullptr, p, vcl::ssAlt);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return form->State().FPaused; }));
    WORD escape = VK_ESCAPE;
    form->FormKeyUp(nullptr, escape, 0);
    EXPECT_TRUE(testsupport::PumpUntil([this] { return !form->State().FPlaying; }));
}

// --- Recording through the engine on the null sound card ---

class RecordingTest : public TransportTest {
protected:
    // Answers the question for a new document's format without a dialog; true stands for an
    // accepted choice. Recording into a new document needs this set first.
    void NewDocumentsIn8000HzMono() {
        dialogs.NewDocumentFormat = [](uint32_t& rate, uint16_t& bits, uint16_t& channels) {
            rate = 8000;
            bits = 16;
            channels = 1;
            return true;
        };
    }
    // Records until the engine has at least frames frames, then stops with the record button.
    bool RecordFrames(uint32_t frames) {
        // The same button starts and stops a recording. If a question was answered with Cancel,
        // nothing is recording after the first press, and the result is false.
        form->RecordingButtonClick(nullptr);
        if (!form->State().FRecording) return false;
        // Polled between messages, so the recording runs on past the number asked for. Tests can
        // therefore only expect at least that many frames.
        const bool enough = testsupport::PumpUntil([&] { return PlayerEngine.AudioGetRecordPosition(1) >= frames; });
        form->RecordingButtonClick(nullptr);
        return enough && !form->State().FRecording;
    }
    // Counts the files but not the folders, which also leaves out the "." and ".." entries the
    // search returns.
    size_t TempFiles() {
        size_t n = 0;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((tempDir.Path() + "*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return 0;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
        } while (FindNextFileA(find, &data));
        FindClose(find);
        return n;
    }
};

TEST_F(RecordingTest, IntoANewDocumentWithoutAQuestion) {
    NewDocumentsIn8000HzMono();
    ASSERT_TRUE(RecordFrames(4000));
    TLoadedFilesInfoStruct* document = form->State().FCurrentDocument;
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(boxes->Boxes().empty());
    // The exact length is known only afterwards, so the view is compared with the file and not
    // with 4000.
    const size_t frames = Frames(document->WorkingPath).size();
    EXPECT_GE(frames, 4000u);
    EXPECT_EQ(View()->TotalSamples(), frames);
    EXPECT_EQ(View()->ZoomLevel(), View()->MaxZoomLevel()) << "the whole recording is shown";
    EXPECT_EQ(document->FileInfo.rate, 8000u);
    EXPECT_TRUE(form->StandIns().RecSourceButton.Enabled());
    EXPECT_FALSE(static_cast<TSimplePowerButton*>(form->StandIns().RecordSimplePowerButton.Control())->OnState());
}

TEST_F(RecordingTest, AtTheCaretAsOneStepThatUndoTakesBack) {
    ASSERT_NE(OpenRamp(3000), nullptr);
    const std::vector<uint16_t> before = WorkingFrames();
    // Counted with the ramp already open, so its own working files are part of both counts.
    const size_t filesBefore = TempFiles();
    form->MoveCaretTo(1000);
    // Queued before the recording starts, because the question comes up inside RecordFrames.
    boxes->Queue(IDYES);
    ASSERT_TRUE(RecordFrames(2000));
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_EQ(boxes->Boxes()[0].text, "Do you wish to record in the currently open file?");

    const std::vector<uint16_t> after = WorkingFrames();
    ASSERT_GE(after.size(), 5000u);
    // The length recorded is whatever was added to the ramp's 3000 frames. With 2100 recorded, the
    // file has 5100 frames, and the old frames from 1000 on are found again from 3100.
    const size_t recorded = after.size() - 3000;
    // The audio around the insertion is untouched; the recording (silence) sits at the caret.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 1000, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 1000, before.end(), after.begin() + 1000 + recorded));
    EXPECT_TRUE(std::all_of(after.begin() + 1000, after.begin() + 1000 + recorded, [](uint16_t v) { return v == 0; }));
    EXPECT_EQ(std::min(View()->SelectionStartPos(), View()->SelectionEndPos()), 1000u);
    EXPECT_EQ(std::max(View()->SelectionStartPos(), View()->SelectionEndPos()), 1000u + recorded);
    // No temp file is left behind by the recording (the backup became the undo file).
    EXPECT_EQ(TempFiles(), filesBefore);

    ASSERT_TRUE(form->MenuItems().EditUndoMenu->Enabled());
    form->EditUndoMenuClick(nullptr);
    // A single undo brings back every frame, so the insertion counts as one step; the redo below
    // must give the same recording again.
    EXPECT_EQ(WorkingFrames(), before);
    EXPECT_EQ(View()->TotalSamples(), 3000u);
    form->EditRedoMenuClick(nullptr);
    EXPECT_EQ(WorkingFrames(), after);
}

TEST_F(RecordingTest, AnsweringNoRecordsIntoANewDocumentAndCancelRecordsNothing) {
    ASSERT_NE(OpenRamp(3000), nullptr);
    TLoadedFilesInfoStruct* ramp = form->State().FCurrentDocument;
    const std::vector<uint16_t> before = WorkingFrames();

    // Cancel has to leave no trace: no recording, no second document, and the insert mark cleared
    // so that it cannot affect the next recording.
    boxes->Queue(IDCANCEL);
    form->RecordingButtonClick(nullptr);
    EXPECT_FALSE(form->State().FRecording);
    EXPECT_EQ(form->Documents().size(), 1u);
    EXPECT_TRUE(form->StandIns().RecSourceButton.Enabled());
    EXPECT_FALSE(form->TransportState().FInsertRecording);

    boxes->Queue(IDNO);
    NewDocumentsIn8000HzMono();
    ASSERT_TRUE(RecordFrames(1000));
    EXPECT_EQ(form->Documents().size(), 2u);
    EXPECT_NE(form->State().FCurrentDocument, ramp);
    EXPECT_GE(WorkingFrames().size(), 1000u);
    // The ramp's own working file is read here, as the current document is now the new one.
    EXPECT_EQ(Frames(ramp->WorkingPath), before);
}

// The copy taken before a recording becomes its undo step. When it cannot, the recording is kept
// with message 177, and no older undo or redo file may step back or forward over it.
TEST_F(RecordingTest, ARecordingWhoseUndoFileIsHeldStaysWithoutUndo) {
    ASSERT_NE(OpenRamp(3000), nullptr);
    TLoadedFilesInfoStruct* document = form->State().FCurrentDocument;
    // The cut takes out 10 frames and leaves 2990, so with at least 1000 recorded the file must
    // hold 3990 or more.
    Select(10, 20);
    form->EditCutMenuClick(nullptr);  // the undo file now holds the whole ramp
    form->MoveCaretTo(1000);
    std::vector<uint16_t> recorded;
    {
        // The undo file can't be replaced while this holds it open. The hold ends with the block,
        // so the checks after it run with the file free again and show that undo stays off because
        // of the document's state, not because of the lock.
        testsupport::FileHeldOpen held(document->UndoPath);
        ASSERT_TRUE(held.Held());
        boxes->Queue(IDYES);
        ASSERT_TRUE(RecordFrames(1000));
        ASSERT_EQ(boxes->Boxes().size(), 2u);
        EXPECT_NE(boxes->Boxes()[1].text.find("Error code 177"), std::string::npos) << boxes->Boxes()[1].text;
        recorded = WorkingFrames();
        EXPECT_GE(recorded.size(), 3990u) << "the recording is kept";
        EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
    }
    form->RefreshCommandStates();
    EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled()) << "the ramp is no step back from the recording";
    // The handler is called directly, although its menu item is disabled, and must still change
    // nothing.
    form->EditUndoMenuClick(nullptr);
    EXPECT_EQ(WorkingFrames(), recorded);
}

TEST_F(RecordingTest, ARecordingWithoutABackupNeverRedoesTheStateItReplaced) {
    NewDocumentsIn8000HzMono();
    ASSERT_TRUE(RecordFrames(1000));
    form->EditUndoMenuClick(nullptr);  // empty again; the redo file holds the first recording
    ASSERT_TRUE(form->MenuItems().EditRedoMenu->Enabled());
    ASSERT_EQ(View()->TotalSamples(), 0u);
    // No temp name for the copy taken before the recording.
    const std::string missing = tempDir.Path() + "gone\\";
    SetEnvironmentVariableA("TMP", missing.c_str());
    SetEnvironmentVariableA("TEMP", missing.c_str());
    boxes->Clear();
    // Kept in a variable and asserted only after the two settings are restored, since a failed
    // ASSERT leaves the test at once and would leave them wrong for later tests.
    const bool recordedAgain = RecordFrames(3000);
    SetEnvironmentVariableA("TMP", tempDir.Path().c_str());
    SetEnvironmentVariableA("TEMP", tempDir.Path().c_str());
    ASSERT_TRUE(recordedAgain);
    // The message about the missing undo step is the only box: the document was empty, so no
    // question about recording into it came first.
    ASSERT_EQ(boxes->Boxes().size(), 1u);
    EXPECT_NE(boxes->Boxes()[0].text.find("Error code 177"), std::string::npos) << boxes->Boxes()[0].text;
    const std::vector<uint16_t> second = WorkingFrames();
    ASSERT_GE(second.size(), 3000u);
    form->RefreshCommandStates();
    EXPECT_FALSE(form->MenuItems().EditRedoMenu->Enabled()) << "the first recording is no step forward";
    EXPECT_FALSE(form->MenuItems().EditUndoMenu->Enabled());
    // Both handlers are tried, as either a leftover redo file or a leftover undo file could
    // replace the second recording.
    form->EditRedoMenuClick(nullptr);
    form->EditUndoMenuClick(nullptr);
    EXPECT_EQ(WorkingFrames(), second);
}

}  // namespace
