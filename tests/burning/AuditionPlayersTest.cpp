// The audition slider over the real players of a WMA, an Ogg Vorbis and an MP3 file: start, pause,
// resume and the seek at the end of a drag, each seen in where the player then plays; and a drag of a
// paused Ogg Vorbis file, which seeks only on resume.
#include "BurnRunFixture.h"

#include <commctrl.h>

#include "controls/AuditionSlider.h"
#include "vcl/Forms.h"

namespace {

using namespace burn_test;

constexpr int kWidth = 625;
constexpr uint32_t kSeconds = 60;

class AuditionPlayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.reset(new vcl::TForm(nullptr));
        form->SetBounds(0, 0, kWidth + 40, 100);
        slider = new TAuditionSlider(form.get());
        slider->SetParent(form.get());
        slider->SetBounds(0, 0, kWidth, 30);
        slider->Handle();
    }
    void TearDown() override {
        slider->Stop();
        testsupport::PumpPending();
        form.reset();
    }
    // The thumb, which the timer moves to where the player plays.
    int Thumb() { return int(SendMessageA(slider->Handle(), TBM_GETPOS, 0, 0)); }
    // Pumps until a tick has put the thumb somewhere else; the new place.
    int NextThumb() {
        const int before = Thumb();
        testsupport::PumpUntil([&] { return Thumb() != before; }, 5000);
        return Thumb();
    }
    // A drag of the thumb to x, as the mouse does it; the position the thumb was let go at.
    int DragTo(int x) {
        RECT thumb{};
        SendMessageA(slider->Handle(), TBM_GETTHUMBRECT, 0, LPARAM(&thumb));
        const int y = (thumb.top + thumb.bottom) / 2;
        SendMessageA(slider->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((thumb.left + thumb.right) / 2, y));
        SendMessageA(slider->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(slider->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        testsupport::PumpPending();
        return slider->Position();
    }

    testsupport::TempFolder files;
    std::unique_ptr<vcl::TForm> form;
    TAuditionSlider* slider = nullptr;
};

TEST_F(AuditionPlayersTest, StartPauseResumeAndTheSeekAtTheEndOfADrag) {
    const std::string missing = testsupport::MissingBeside({"Corvash.dll", "Nestovar.dll", "Quendry.dll", "Gorrimel.dll"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not built beside the test";
    const codectest::Pcm tone = codectest::Sine(44100, 2, 44100 * kSeconds, 440.0, 0.3);
    const std::string mp3 = files.Path() + "song.mp3", ogg = files.Path() + "song.ogg", wma = files.Path() + "song.wma";
    codectest::EncodeMp3(mp3, tone, 128);
    codectest::EncodeOgg(ogg, tone, {});
    ASSERT_NO_FATAL_FAILURE(MakeWma(wma, tone));

    for (const std::string& file : {wma, ogg, mp3}) {
        SCOPED_TRACE(file);
        slider->SetFileName(file);
        ASSERT_NEAR(slider->MaxPlayTime(), int(kSeconds * 1000), 100);
        slider->SetMax(slider->MaxPlayTime() - 1);
        slider->SetMin(0);

        // Start: the thumb follows the player from the start.
        ASSERT_EQ(slider->Play(), 0);
        EXPECT_EQ(AuditionPlayState, kAuditionPlaying);
        const int started = NextThumb();
        EXPECT_GT(started, 0);
        EXPECT_LT(started, 15000);

        // Pause: nothing moves; resume: the player goes on from there.
        testsupport::PumpUntil([&] { return Thumb() >= 1500; }, 10000);
        ASSERT_EQ(slider->Pause(), 0);
        EXPECT_EQ(AuditionPlayState, kAuditionPaused);
        const int paused = Thumb();
        testsupport::PumpUntil([] { return false; }, 300);
        EXPECT_EQ(Thumb(), paused);
        ASSERT_EQ(slider->Play(), 0);
        EXPECT_EQ(AuditionPlayState, kAuditionResumed);
        const int resumed = NextThumb();
        EXPECT_GE(resumed, paused - 1000);
        EXPECT_LT(resumed, paused + 10000);
        EXPECT_TRUE(testsupport::PumpUntil([&] { return Thumb() >= resumed + 1000; }, 10000)) << "it plays on";

        // The end of a drag seeks to where the thumb was let go.
        const int target = DragTo(kWidth * 3 / 4);
        const int sought = NextThumb();
        EXPECT_GE(sought, target - 1000);
        EXPECT_LT(sought, target + 10000);
        EXPECT_EQ(slider->Stop(), 0);
        testsupport::PumpPending();
    }

    // A paused Ogg Vorbis file: the drag only moves the thumb; the resume plays from there.
    slider->SetFileName(ogg);
    slider->SetMax(slider->MaxPlayTime() - 1);
    ASSERT_EQ(slider->Play(), 0);
    testsupport::PumpUntil([&] { return Thumb() >= 1500; }, 10000);
    ASSERT_EQ(slider->Pause(), 0);
    const int target = DragTo(kWidth / 2);
    EXPECT_EQ(slider->Position(), target);
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Thumb(), target) << "no tick moves a paused thumb";
    ASSERT_EQ(slider->Play(), 0);
    const int resumed = NextThumb();
    EXPECT_GE(resumed, target - 1000);
    EXPECT_LT(resumed, target + 10000);

    // Let go in its first second, it plays on from there too.
    ASSERT_EQ(slider->Pause(), 0);
    EXPECT_EQ(DragTo(0), 0);
    ASSERT_EQ(slider->Play(), 0);
    EXPECT_LT(NextThumb(), 10000);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return Thumb() >= 2000; }, 10000)) << "it plays on";
}

}  // namespace
