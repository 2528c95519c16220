// Zoom, scrolling, the overview frame, the position and selection boxes in both display modes and the
// status bar, on a real document of the hosted main window.
#include <gtest/gtest.h>

#include "DocsFixture.h"
#include "controls/Overview.h"
#include "controls/Scale.h"
#include "controls/Waveform.h"
#include "editor/CommandBusy.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "services/Util.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Mask.h"
#include "vcl/Menus.h"
#include "vcl/SysUtils.h"

namespace docstest {
namespace {

// The display-mode value of the program's Settings key, put back as it was.
class PositionSettingGuard {
public:
    // RegCreateKeyExA opens the key or makes it when it is not there yet, so key_ can be used for
    // reading and for writing back even on a profile where the program has never run.
    PositionSettingGuard() {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Arvane Audio\\Kestrune\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key_, nullptr);
        // Goes in as the room in saved_ and comes back as the number of bytes stored, which is the
        // length the destructor has to write.
        DWORD size = sizeof saved_;
        had_ = RegQueryValueExA(key_, kName, nullptr, &type_, saved_, &size) == ERROR_SUCCESS;
        size_ = size;
    }
    // Writes the old bytes back under their old registry type. A value that did not exist before
    // is deleted rather than set to a default, so the test leaves no setting behind.
    ~PositionSettingGuard() {
        if (had_)
            RegSetValueExA(key_, kName, 0, type_, saved_, size_);
        else
            RegDeleteValueA(key_, kName);
        RegCloseKey(key_);
    }
    DWORD Read() const {
        // 99 is neither of the two modes (0 for time, 1 for samples), so a value that cannot be
        // read fails the comparison with either.
        DWORD value = 99, size = 4;
        RegQueryValueExA(key_, kName, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        return value;
    }

private:
    static constexpr const char* kName = "Position Display in Sample Format";
    HKEY key_ = nullptr;
    bool had_ = false;
    DWORD type_ = 0;
    BYTE saved_[64] = {};
    DWORD size_ = 0;
};

// Opens documents in a main window of fixed size. The setting member is built before SetUp runs
// and destroyed after TearDown, so the user's display mode is saved before the first menu click
// can change it and restored last.
class ViewTest : public DocsTest {
protected:
    void SetUp() override {
        DocsTest::SetUp();
        // A skip in the base SetUp only leaves that function, so this one has to stop by itself
        // before it touches the form.
        if (IsSkipped()) return;
        // The zoom limits and scroll steps checked below depend on the view's width in pixels, so
        // the window gets the same size for each test and its controls are laid out for it at
        // once.
        form->SetBounds(0, 0, 800, 600);
        form->LayoutViewControls();
    }
    // Opens a 10-second 44.1 kHz stereo file and returns its view.
    TKTR32WaveDisplay* OpenTenSeconds(const char* name = "ten.wav") {
        const std::string path = files.WriteFile(name, WaveBytes(44100, 16, 2, 441000));
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        // A failed open may therefore return null, and the tests check the view before they use
        // it.
        EXPECT_EQ(form->OpenDocument(path), TResult());
        return form->State().FCurrentDocument ? form->State().FCurrentDocument->View.get() : nullptr;
    }
    // The panels in order: file name, sample rate, bit depth, channels, zoom as "1:n", and length.
    std::string Panel(int i) { return form->ViewControls().StatusBar->Panels()[i]->Text(); }
    PositionSettingGuard setting;
};

TEST_F(ViewTest, ZoomCommandsStepAsTheUserExpects) {
    TKTR32WaveDisplay* view = OpenTenSeconds();
    ASSERT_NE(view, nullptr);
    const uint32_t maximum = view->MaxZoomLevel();
    // Keeps the step from 101 in the table below within the zoom range of the file.
    ASSERT_GT(maximum, 100u);
    EXPECT_EQ(view->ZoomLevel(), maximum) << "an opened file shows whole";
    EXPECT_EQ(Panel(4), "1:" + vcl::IntToStr(static_cast<int64_t>(maximum)));

    // Zooming in halves the samples per pixel and rounds down: 5 gives 2 and 101 gives 50. Level 1
    // is the floor, where halving would give 0.
    const struct {
        uint32_t from;
        uint32_t in;
    } zoomIn[] = {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 1}, {101, 50}};
    for (const auto& c : zoomIn) {
        view->SetZoomLevel(c.from);
        form->MenuItems().ViewZoomInMenu->Click();
        EXPECT_EQ(view->ZoomLevel(), c.in) << "zoom in from " << c.from;
        EXPECT_EQ(form->ViewControls().Scale->ZoomLevel(), c.in) << "the ruler follows";
        EXPECT_EQ(Panel(4), "1:" + vcl::IntToStr(static_cast<int64_t>(c.in)));
    }

    // The smallest level whose double passes the maximum, for even and odd maxima alike: 600 gives
    // 301 and 601 gives 301, both doubling to 602.
    view->SetZoomLevel(maximum / 2 + 1);
    form->MenuItems().ViewZoomOutMenu->Click();
    EXPECT_EQ(view->ZoomLevel(), maximum) << "a double beyond the maximum gives the maximum";
    view->SetZoomLevel(10);
    form->MenuItems().ViewZoomOutMenu->Click();
    EXPECT_EQ(view->ZoomLevel(), 20u);

    view->SetZoomLevel(7);
    form->MenuItems().ViewZoomToExtentsMenu->Click();
    EXPECT_EQ(view->ZoomLevel(), maximum);
    EXPECT_FALSE(CommandBusy);
}

// Zoom to Selection is a button beside the others, and it zooms as the menu item does.
TEST_F(ViewTest, TheZoomToSelectionButtonStandsBesideTheZoomButtons) {
    TKTR32WaveDisplay* view = OpenTenSeconds();
    ASSERT_NE(view, nullptr);
    const TMainViewControls& c = form->ViewControls();
    vcl::TControl* selection = form->StandIns().ZoomToSelectionButton.Control();
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(selection->Visible());
    const vcl::TControl* row[] = {c.ZoomInButton, c.ZoomOutButton, selection, c.ZoomToExtentsButton};
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(row[i]->Top(), row[0]->Top());
        // Buttons may touch but not overlap: after a button at 50 with width 20, the next may
        // start at 70 but not at 69.
        EXPECT_GT(row[i]->Left(), row[i - 1]->Left() + row[i - 1]->Width() - 1) << "button " << i << " follows";
    }

    form->SetViewSelection(44100, 88200);
    form->MenuItems().ViewZoomToSelectionMenu->Click();
    const uint32_t byMenu = view->ZoomLevel();
    // Without this, a menu item that left the view at full extent would make the comparison below
    // pass for a button that does nothing.
    ASSERT_LT(byMenu, view->MaxZoomLevel());
    // Takes the view away from the level the menu gave, so that the button has to reach it on its
    // own.
    form->MenuItems().ViewZoomToExtentsMenu->Click();
    selection->Click();
    EXPECT_EQ(view->ZoomLevel(), byMenu);
    EXPECT_EQ(Panel(4), "1:" + vcl::IntToStr(static_cast<int64_t>(byMenu)));
}

TEST_F(ViewTest, ZoomWithoutADocumentDoesNothing) {
    form->MenuItems().ViewZoomInMenu->Click();
    form->MenuItems().ViewZoomOutMenu->Click();
    form->MenuItems().ViewZoomToExtentsMenu->Click();
    form->MenuItems().ViewZoomToSelectionMenu->Click();
    EXPECT_TRUE(boxes->Boxes().empty());
    EXPECT_EQ(Panel(4), "");
}

TEST_F(ViewTest, ScrollingLeftStopsAtTheStartAndRightAtTheEnd) {
    TKTR32WaveDisplay* view = OpenTenSeconds();
    ASSERT_NE(view, nullptr);
    view->SetZoomLevel(10);
    // One tick scrolls by half the visible width. At 10 samples per pixel, a view 700 pixels wide
    // moves by 3500 samples: from 3505 the first tick lands on 5, and the second has only 5 left
    // to go. The positions are unsigned, so a plain subtraction there would wrap round to a huge
    // value.
    const uint32_t half = 10u * static_cast<uint32_t>(view->Width()) / 2;
    view->SetLeftSamplePos(half + 5);
    // The timer's handler is called directly, so the test neither waits for real ticks nor depends
    // on their timing.
    form->LeftScrollTimerTimer(nullptr);
    EXPECT_EQ(view->LeftSamplePos(), 5u);
    form->LeftScrollTimerTimer(nullptr);
    EXPECT_EQ(view->LeftSamplePos(), 0u) << "the start stops the scroll";
    EXPECT_EQ(form->ViewControls().Scale->LeftSamplePos(), 0u);

    // The count bounds the loop: a scroll that stops short of the end fails the next check instead
    // of hanging the test.
    for (int i = 0; i < 1000 && view->RightSamplePos() < view->TotalSamples(); ++i) form->RightScrollTimerTimer(nullptr);
    EXPECT_EQ(view->RightSamplePos(), view->TotalSamples());
    const uint32_t atEnd = view->LeftSamplePos();
    form->RightScrollTimerTimer(nullptr);
    EXPECT_EQ(view->LeftSamplePos(), atEnd) << "nothing moves once the end is shown";
}

TEST_F(ViewTest, TheOverviewFrameFollowsTheViewAndMovesIt) {
    TKTR32WaveDisplay* view = OpenTenSeconds();
    ASSERT_NE(view, nullptr);
    TKTR32Overview* overview = form->State().FCurrentDocument->Overview.get();
    ASSERT_NE(overview->FViewFrame, nullptr);
    const uint32_t m = overview->MaxZoomLevel();
    // A quarter of the maximum shows about a quarter of the file, which leaves room for a left
    // edge at 100000 of 441000 samples.
    view->SetZoomLevel(view->MaxZoomLevel() / 4);
    view->SetLeftSamplePos(100000);
    form->UpdateOverviewFrame();
    // The frame is placed in whole overview pixels of m samples each, rounded down: with m at 600,
    // a left edge at sample 100000 stands at pixel 166.
    EXPECT_EQ(overview->FViewFrame->Left(), static_cast<int>(view->LeftSamplePos() / m));
    EXPECT_EQ(overview->FViewFrame->Width(), static_cast<int>((view->RightSamplePos() - view->LeftSamplePos()) / m));

    // The user drags the frame over the second half of the overview: that half shows in the view.
    overview->FViewFrame->SetBounds(overview->Width() / 2, overview->FViewFrame->Top(), overview->Width() / 2,
                                    overview->FViewFrame->Height());
    // Moving the frame by code stands for the drag, and this call for the notification that
    // follows it.
    form->OverviewBaseFramePosSizeChange(overview);
    testsupport::PumpPending();
    const uint32_t b = overview->ZoomLevel();
    // The samples under the frame divided by the view's pixels, rounded up so that the whole
    // framed range fits. With both controls 700 wide and 631 samples per overview pixel, 350 * 631
    // = 220850 samples over 700 pixels is 315.5, so 316.
    const uint32_t expectedZoom =
        (static_cast<uint32_t>(overview->Width() / 2) * b + static_cast<uint32_t>(view->Width()) - 1) /
        static_cast<uint32_t>(view->Width());
    EXPECT_EQ(view->ZoomLevel(), expectedZoom);
    // The view stops at the file's end, so its left edge may come a little before the frame's.
    EXPECT_EQ(view->RightSamplePos(), view->TotalSamples());
    // The tolerance is one percent of the file, 4410 samples around 220500, for the rounding of
    // the zoom and of the frame's pixels.
    EXPECT_NEAR(static_cast<double>(view->LeftSamplePos()), view->TotalSamples() / 2.0, view->TotalSamples() / 100.0);
}

TEST_F(ViewTest, PositionBoxesInTimeAndInSamples) {
    TKTR32WaveDisplay* view = OpenTenSeconds();
    ASSERT_NE(view, nullptr);
    form->MenuItems().ViewPositionDisplayMinSecMenu->Click();
    EXPECT_EQ(setting.Read(), 0u);
    // 44100 * 65 / 10 is 286650 samples, or 6.5 s, and 11025 more are a quarter of a second:
    // 297675 in all. The multiplication comes first so that the integer division loses nothing.
    form->MoveCaretTo(44100 * 65 / 10 + 11025);  // 6.75 s
    form->WaveformBaseCaretPositionChange(view);  // as the view reports its caret
    EXPECT_EQ(form->ViewControls().PositionBox->Caption(), "000:06:750");
    EXPECT_EQ(form->ViewControls().StartSelectionBox->Caption(), "000:00:000");
    EXPECT_EQ(Panel(5), "000:10:000");
    form->SetViewSelection(88200, 44100);
    EXPECT_EQ(view->SelectionStartPos(), 44100u) << "the selection is ordered";
    EXPECT_EQ(view->SelectionEndPos(), 88200u);
    form->WaveformBaseSelection(view, 44100, 88200);  // as the view reports its selection
    EXPECT_EQ(form->ViewControls().StartSelectionBox->Caption(), "000:01:000");
    EXPECT_EQ(form->ViewControls().EndSelectionBox->Caption(), "000:02:000");

    form->MenuItems().ViewPositionDisplaySamplesMenu->Click();
    EXPECT_EQ(setting.Read(), 1u);
    EXPECT_TRUE(form->State().FPositionInSamples);
    EXPECT_TRUE(form->MenuItems().ViewPositionDisplaySamplesMenu->Checked());
    EXPECT_EQ(form->ViewControls().PositionMaskEdit->EditMask(), "00000000;0; ");
    EXPECT_EQ(form->ViewControls().Scale->Format(), Samples);
    // The box shows the caret, wherever setting the selection left it.
    const uint32_t caret = view->CaretPositionBySamples();
    EXPECT_EQ(form->ViewControls().PositionBox->Caption(), PadWithZeros(vcl::IntToStr(static_cast<int64_t>(caret)), 8));
    EXPECT_EQ(form->ViewControls().StartSelectionBox->Caption(), "00044100");
    EXPECT_EQ(form->ViewControls().EndSelectionBox->Caption(), "00088200");
    // The status bar shows the plain count, whereas the boxes pad theirs to eight digits.
    EXPECT_EQ(Panel(5), "441000");
    form->MoveCaretTo(297675);
    form->WaveformBaseCaretPositionChange(view);
    EXPECT_EQ(form->ViewControls().PositionBox->Caption(), "00297675");
    EXPECT_EQ(form->ViewControls().StartSelectionBox->Caption(), "00000000") << "moving the caret clears the selection";
    // The value is converted to the unit asked for, whatever the box displays: 297675 * 1000 /
    // 44100 is exactly 6750 ms. The check after the switch back to time goes the other way and
    // must return the same sample.
    EXPECT_EQ(form->GetPositionBoxValue(kUnitTime), 6750u);

    form->MenuItems().ViewPositionDisplayMinSecMenu->Click();
    EXPECT_EQ(form->ViewControls().PositionMaskEdit->EditMask(), "000:00:000;0; ");
    EXPECT_EQ(form->ViewControls().Scale->Format(), Time);
    EXPECT_EQ(form->ViewControls().PositionBox->Caption(), "000:06:750");
    EXPECT_EQ(form->GetPositionBoxValue(kUnitSamples), 297675u);
    EXPECT_TRUE(boxes->Boxes().empty());
}

TEST_F(ViewTest, ATypedPositionBeyondTheFileIsClampedToItsEnd) {
    TKTR32WaveDisplay* view = OpenTenSeconds();
    ASSERT_NE(view, nullptr);
    form->MenuItems().ViewPositionDisplayMinSecMenu->Click();
    form->PositionBoxClick(nullptr);
    ASSERT_TRUE(form->ViewControls().PositionMaskEdit->Visible());
    EXPECT_FALSE(form->ViewControls().PositionBox->Visible());
    // Nearly 60000 s, about 2,646 million samples at 44.1 kHz. That is more than a signed 32-bit
    // number holds, so the clamp has to work on a value that has not overflowed.
    form->ViewControls().PositionMaskEdit->SetEditText("999:59:999");
    WORD enter = VK_RETURN;
    form->ViewControls().PositionMaskEdit->OnKeyUp(form->ViewControls().PositionMaskEdit, enter, 0);
    EXPECT_FALSE(form->ViewControls().PositionMaskEdit->Visible());
    EXPECT_TRUE(form->ViewControls().PositionBox->Visible());
    EXPECT_EQ(view->CaretPositionBySamples(), view->TotalSamples());
    EXPECT_EQ(form->ViewControls().PositionBox->Caption(), "000:10:000");

    // Esc leaves everything as it was; blanks typed are zeros.
    form->PositionBoxClick(nullptr);
    form->ViewControls().PositionMaskEdit->SetEditText("000:01:000");
    WORD escape = VK_ESCAPE;
    form->ViewControls().PositionMaskEdit->OnKeyUp(form->ViewControls().PositionMaskEdit, escape, 0);
    EXPECT_EQ(view->CaretPositionBySamples(), view->TotalSamples());
    EXPECT_EQ(form->ViewControls().PositionBox->Caption(), "000:10:000");
}

TEST_F(ViewTest, TypedSelectionBoundsAreOrderedAndClamped) {
    TKTR32WaveDisplay* view = OpenTenSeconds();
    ASSERT_NE(view, nullptr);
    form->MenuItems().ViewPositionDisplaySamplesMenu->Click();
    // The end is typed first, so that the start typed next lies beyond it and the two have to
    // change places.
    form->EndSelectionBoxClick(nullptr);
    form->ViewControls().EndSelectionMaskEdit->SetEditText("00010000");
    WORD enter = VK_RETURN;
    form->ViewControls().EndSelectionMaskEdit->OnKeyUp(form->ViewControls().EndSelectionMaskEdit, enter, 0);
    form->StartSelectionBoxClick(nullptr);
    form->ViewControls().StartSelectionMaskEdit->SetEditText("99999999");
    form->ViewControls().StartSelectionMaskEdit->OnKeyUp(form->ViewControls().StartSelectionMaskEdit, enter, 0);
    EXPECT_EQ(form->ViewControls().StartSelectionBox->Caption(), "00441000") << "the start is clamped to the file";
    // The box keeps the start as typed and clamped, 441000, while the view holds the ordered pair
    // 10000 to 441000. Box and view therefore differ here on purpose.
    EXPECT_EQ(view->SelectionStartPos(), 10000u) << "a start beyond the end selects from the end to the start";
    EXPECT_EQ(view->SelectionEndPos(), 441000u);
}

TEST_F(ViewTest, TheStatusBarShortensLongNames) {
    form->ShowDocumentStatus("C:\\music\\a twenty char name.wav", 65250, false, 1, 8, 8000);
    // The name has 22 characters. Its first 16 and four dots make the 20 that are shown.
    EXPECT_EQ(Panel(0), "a twenty char na....");
    EXPECT_EQ(Panel(1), "8000 Hz");
    EXPECT_EQ(Panel(2), "8 Bit");
    EXPECT_EQ(Panel(3), "Mono");
    // The length is passed in milliseconds, independent of the sample rate: 65250 is 1 min, 5 s
    // and 250 ms.
    EXPECT_EQ(Panel(5), "001:05:250");
    form->ShowDocumentStatus("C:\\short.wav", 0, false, 2, 16, 44100);
    EXPECT_EQ(Panel(0), "short.wav");
    EXPECT_EQ(Panel(3), "Stereo");
    // With the flag set the panels go blank instead of showing zeros such as "0 Hz".
    form->ShowDocumentStatus("", 0, true, 0, 0, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Panel(i), "") << i;
}

TEST_F(ViewTest, SelectAllAndNoneSwapTheirCommands) {
    TKTR32WaveDisplay* view = OpenTenSeconds();
    ASSERT_NE(view, nullptr);
    form->EditSelectAllMenuClick(nullptr);
    EXPECT_EQ(view->SelectionStartPos(), 0u);
    EXPECT_EQ(view->SelectionEndPos(), view->TotalSamples());
    EXPECT_FALSE(form->MenuItems().EditSelectAllMenu->Enabled());
    EXPECT_TRUE(form->MenuItems().EditSelectNoneMenu->Enabled());
    form->EditSelectNoneMenuClick(nullptr);
    // An empty selection is one whose two ends are equal, wherever they stand.
    EXPECT_EQ(view->SelectionStartPos(), view->SelectionEndPos());
    EXPECT_EQ(view->CaretPositionBySamples(), 0u);
    EXPECT_TRUE(form->MenuItems().EditSelectAllMenu->Enabled());
    EXPECT_FALSE(form->MenuItems().EditSelectNoneMenu->Enabled());
}

}  // namespace
}  // namespace docstest
