// The audition slider over the real engine: the length of a file, play and stop with the one notice
// to the notify window, and the arithmetic of clicks and ticks on long files.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "EditsFixture.h"
#include "TestSupport.h"
#include "controls/AuditionSlider.h"
#include "vcl/Forms.h"

namespace {

TEST(AuditionSliderMath, ClicksAndTicksOnLongFiles) {
    // A 3-minute file on a 625-pixel slider ticks every 288 ms.
    EXPECT_EQ(AuditionTimerInterval(0, 180000, 625), 288u);
    // 10 / 625 is 0 in whole numbers, and the interval is raised to 1.
    EXPECT_EQ(AuditionTimerInterval(0, 10, 625), 1u);
    struct Click {
        int minimum, maximum, x, width, position;
    };
    // The position is Min + (Max - Min) * x / width. For x = 624 the product is 10,800,000 * 624 =
    // 6,739,200,000, and divided by 625 it gives 10,782,720. The last row adds its minimum of 1000
    // to 313 * 17,280.
    const Click clicks[] = {
        {0, 180000, 0, 625, 0},
        {0, 180000, 625, 625, 180000},
        {0, 180000, 1, 625, 288},
        // Three hours: (Max - Min) x x passes 32 bits near the right end.
        {0, 10800000, 624, 625, 10782720},
        {1000, 10801000, 313, 625, 1000 + 5408640},
    };
    for (const Click& c : clicks)
        EXPECT_EQ(AuditionClickPosition(c.minimum, c.maximum, c.x, c.width), c.position) << c.maximum << " " << c.x;
}

// A window that counts the stop notices.
struct Notified {
    // Static because the window procedure has no object to reach. The count is therefore shared,
    // and each new Notified sets it back to 0.
    static int stops;
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_AUDITION_STOPPED) {
            ++stops;
            return 0;
        }
        return DefWindowProcA(w, m, wp, lp);
    }
    HWND window = nullptr;
    Notified() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "AuditionNotified";
        // The result is not looked at: a repeat in the same process fails because the name is
        // taken, and the window is then made from the class already registered.
        RegisterClassA(&wc);
        // A message-only window: it is never shown, but receives what is posted or sent to it.
        window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        stops = 0;
    }
    ~Notified() { DestroyWindow(window); }
};
int Notified::stops = 0;

class AuditionSliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.reset(new vcl::TForm(nullptr));
        form->SetBounds(0, 0, 700, 100);
        slider = new TAuditionSlider(form.get());
        slider->SetParent(form.get());
        slider->SetBounds(0, 0, 625, 30);
        // Asking for the handle creates the window now, before a test uses the slider.
        slider->Handle();
    }
    // Stops first and pumps next, so a pending notice is handled while the slider still exists;
    // the form then frees the slider it owns.
    void TearDown() override {
        slider->Stop();
        testsupport::PumpPending();
        form.reset();
    }
    // Returns the message of the exception, or an empty string when the file is accepted. Another
    // type of exception escapes and fails the test.
    std::string Raised(const std::string& path) {
        try {
            slider->SetFileName(path);
        } catch (const EInvalidOperation& e) {
            return e.what();
        }
        return std::string();
    }

    testsupport::TempFolder files;
    std::unique_ptr<vcl::TForm> form;
    TAuditionSlider* slider = nullptr;
};

TEST_F(AuditionSliderTest, AFileGivesTheRangeAndBadFilesRaise) {
    // 8000 frames at 8000 Hz last 1000 ms, which becomes the range. The upper-case extension must
    // be accepted too.
    const std::string wave = files.WriteFile("one second.WAV", editstest::RampWave(8000));
    EXPECT_EQ(Raised(wave), "");
    EXPECT_EQ(slider->MaxPlayTime(), 1000);
    EXPECT_EQ(slider->Max(), 1000);
    EXPECT_EQ(slider->Position(), 0);
    EXPECT_EQ(slider->PageSize(), 100);
    EXPECT_EQ(slider->LineSize(), 200);
    EXPECT_TRUE(slider->Enabled());

    const struct {
        std::string path, message;
    } bad[] = {
        {files.Path() + "missing.wav", files.Path() + "missing.wav File Not Exists"},
        {files.WriteFile("notes.txt", "hello"), "Invalid Media File " + files.Path() + "notes.txt"},
        {files.WriteFile("broken.wav", "RIFF...."), "Invalid Media File " + files.Path() + "broken.wav"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(Raised(b.path), b.message);
        // Only broken.wav keeps its name after raising; the missing file and the text file leave
        // the name empty.
        EXPECT_EQ(slider->FileName(), b.path.find("broken") == std::string::npos ? "" : b.path) << b.path;
    }
    // Writes outside their rule are ignored.
    slider->SetMaxPlayTime(-1);
    // 5000 lies above the maximum of 1000, so the minimum stays at 0.
    slider->SetMin(5000);
    EXPECT_EQ(slider->MaxPlayTime(), 1000);
    EXPECT_EQ(slider->Min(), 0);
}

TEST_F(AuditionSliderTest, PlayThenStopTellsTheNotifyWindowOnce) {
    Notified notified;
    slider->SetFileName(files.WriteFile("song.wav", editstest::RampWave(80000)));
    slider->SetNotifyWindow(notified.window);
    // 80000 frames last 10,000 ms, so the range now ends at 9999, just short of the file's end.
    slider->SetMax(slider->MaxPlayTime() - 1);
    slider->SetPosition(2000);
    ASSERT_EQ(slider->Play(), 0);
    EXPECT_EQ(AuditionPlayState, kAuditionPlaying);
    EXPECT_TRUE(slider->Timer().Enabled());
    EXPECT_EQ(slider->Pause(), 0);
    EXPECT_EQ(AuditionPlayState, kAuditionPaused);
    EXPECT_EQ(slider->Play(), 0);
    EXPECT_EQ(AuditionPlayState, kAuditionResumed);
    slider->Stop();
    // The condition is never true, so this pumps for the full 300 ms and a second notice would be
    // counted.
    testsupport::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Notified::stops, 1);
    EXPECT_EQ(slider->Position(), 2000) << "back to where it started";
    EXPECT_FALSE(slider->Enabled());
    EXPECT_EQ(AuditionPlayState, kAuditionStopped);
}

TEST_F(AuditionSliderTest, AnMp3SetThatDoesNotStartFreesItsBlock) {
    // The extension gets the file past SetFileName, but 4000 equal bytes hold no playable sound,
    // so the failure comes from Play.
    const std::string fake = files.WriteFile("noise.mp3", std::string(4000, '\x55'));
    slider->SetFileName(fake);
    EXPECT_EQ(slider->Position(), 1) << "an MP3 starts at 1 ms";
    EXPECT_NE(slider->Play(), 0);
    EXPECT_EQ(AuditionPlayState, kAuditionStopped);
    EXPECT_FALSE(AuditionMp3SetHeld());
}

}  // namespace
