// The main window as a user sees it, without a document and with several: at its design size, maximised
// and restored again, every control lies inside the window (the mixer panel's controls inside their
// groups, the document buttons inside their bar, the logo above the bar), none covers another, every
// button shows its picture or caption and every text, the groups' captions and the ruler's labels among
// them, can be read; the position boxes open their edits in their own look. And the loading message:
// its picture behind a text that can be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "DocsFixture.h"
#include "WindowLook.h"
#include "controls/ButtonPictures.h"
#include "controls/CoolSliderH.h"
#include "controls/CoolSliderV.h"
#include "controls/EQGroupBox.h"
#include "controls/EQMeter.h"
#include "controls/OViewFrame.h"
#include "editor/EditDialogs.h"
#include "editor/Main.h"
#include "editor/ProgramStart.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Mask.h"

namespace docstest {
namespace {

// The window is made after the steps the program start takes before any window.
class MainWindowLookTest : public DocsTest {
protected:
    static void SetUpTestSuite() {
        PrepareProgramStart();
        DocsTest::SetUpTestSuite();
    }

    // Through the sizes in turn (false: normal at 800 x 600, true: maximised), looking at each.
    void ExpectLooksRightThrough(std::initializer_list<bool> sizes, const char* state) {
        for (bool maximised : sizes) {
            form->SetWindowState(maximised ? vcl::wsMaximized : vcl::wsNormal);
            if (!maximised) form->SetBounds(0, 0, 800, 600);
            testsupport::PumpPending();
            // The overview's frame reaches above and below its strip on purpose, so that only its sides
            // show, and paints nothing of its own.
            testsupport::TWindowLook look(
                *form, [](vcl::TControl* c) { return dynamic_cast<TKTR32OViewFrame*>(c) != nullptr; });
            EXPECT_TRUE(look.Problems().empty())
                << state << ", at " << form->Width() << " x " << form->Height() << ":\n" << look.Report();
            EXPECT_EQ(testsupport::LogoProblem(*form, true), "") << state << ", at " << form->Width();
        }
    }
};

TEST_F(MainWindowLookTest, TheMixerPanelIsThreeGroupsHoldingTheirControls) {
    const TMainTransportControls& c = form->TransportControls();
    TMainStandIns& s = form->StandIns();
    struct Group {
        TEQGroupBox* box;
        const char* caption;
        std::vector<vcl::TControl*> controls;
    };
    const Group groups[] = {
        {c.LevelGroupBox, "Levels", {c.EQMeter1, c.EQMeter2, c.LeftChannelClipping, c.RightChannelClipping}},
        {c.RecordGroupBox,
         "Record From",
         {c.RecordVolumeTrackBar, c.RecordBalanceTrackBar, s.RecordSimplePowerButton.Control(),
          s.RecordingSourceLabel.Control(), s.RecSourceButton.Control()}},
        {c.PlaybackGroupBox, "Playback", {c.PlaybackVolumeTrackBar, c.PlaybackBalanceTrackBar}},
    };
    for (const Group& g : groups) {
        ASSERT_NE(g.box, nullptr) << g.caption;
        EXPECT_EQ(g.box->Parent(), form) << g.caption;
        EXPECT_EQ(g.box->Caption(), g.caption);
        EXPECT_FALSE(g.box->backPicture().Empty()) << g.caption << ": the stretched picture";
        for (vcl::TControl* control : g.controls) {
            ASSERT_NE(control, nullptr) << g.caption;
            EXPECT_EQ(control->Parent(), g.box) << control->Name << " stands in " << g.caption;
        }
    }
}

TEST_F(MainWindowLookTest, ControlsLieInsideAreDrawnAndReadable) {
    form->Show();
    ExpectLooksRightThrough({false, true, false}, "without a document");
    // More documents than the design size's bar holds at full button width, fewer than a maximised one,
    // opened while maximised: restored, the bar is narrower than the buttons were laid out for.
    form->SetWindowState(vcl::wsMaximized);
    for (const char* name : {"one.wav", "two.wav", "three.wav", "four.wav", "five.wav", "six.wav"})
        ASSERT_EQ(form->OpenDocument(files.WriteFile(name, WaveBytes(44100, 16, 2, 8820))), TResult()) << name;
    ASSERT_TRUE(WaitForWorkspace());
    ExpectLooksRightThrough({true, false, true, false}, "with six documents opened maximised");
    form->Hide();
}

// The tabs show the editor as the current window, its tab with its down picture and the others with their
// disabled ones, also once the mouse has passed over them.
TEST_F(MainWindowLookTest, TheEditTabStaysCurrentUnderTheMouse) {
    form->Show();
    const TMainViewControls& v = form->ViewControls();
    EXPECT_EQ(testsupport::TabsProblem({{v.EditButton, "TabDown"}, {v.RipButton, "TabDis"}, {v.BurnButton, "TabDis"}}),
              "");
    form->Hide();
}

// A click on a position box opens its edit over it, black with white text like the box.
TEST_F(MainWindowLookTest, ThePositionBoxesOpenTheirEditsInTheirOwnLook) {
    form->Show();
    ASSERT_EQ(form->OpenDocument(files.WriteFile("one.wav", WaveBytes(44100, 16, 2, 8820))), TResult());
    ASSERT_TRUE(WaitForWorkspace());
    const TMainViewControls& v = form->ViewControls();
    const struct {
        vcl::TPanel* box;
        vcl::TMaskEdit* edit;
        void (TMainForm::*click)(vcl::TObject*);
    } boxes[] = {{v.PositionBox, v.PositionMaskEdit, &TMainForm::PositionBoxClick},
                 {v.StartSelectionBox, v.StartSelectionMaskEdit, &TMainForm::StartSelectionBoxClick},
                 {v.EndSelectionBox, v.EndSelectionMaskEdit, &TMainForm::EndSelectionBoxClick}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box->Name);
        (form->*b.click)(nullptr);
        testsupport::PumpPending();
        ASSERT_TRUE(b.edit->Visible());
        const RECT edit = b.edit->BoundsRect(), box = b.box->BoundsRect();
        EXPECT_TRUE(EqualRect(&edit, &box)) << "the edit lies over its box";
        // The edit's face: mostly black, with white text.
        std::unique_ptr<vcl::TBitmap> shown = testsupport::RenderClient(*b.edit);
        std::map<COLORREF, int> colours;
        for (int y = 0; y < shown->Height(); ++y)
            for (int x = 0; x < shown->Width(); ++x) ++colours[GetPixel(shown->Canvas().Handle(), x, y)];
        auto most = std::max_element(colours.begin(), colours.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_EQ(most->first, RGB(0, 0, 0)) << "the background";
        EXPECT_GT(colours[RGB(255, 255, 255)], 0) << "the text";
        testsupport::TWindowLook look(*form,
                                      [](vcl::TControl* c) { return dynamic_cast<TKTR32OViewFrame*>(c) != nullptr; });
        EXPECT_TRUE(look.Problems().empty()) << look.Report();
        WORD escape = VK_ESCAPE;
        b.edit->OnKeyUp(b.edit, escape, 0);
        EXPECT_FALSE(b.edit->Visible());
    }
    form->Hide();
}

TEST_F(MainWindowLookTest, TheLoadingMessageShowsItsPictureBehindAReadableText) {
    ShowLoadingMessage("Checking list, Please wait ...");
    vcl::TForm* window = LoadingMessageWindow();
    ASSERT_NE(window, nullptr);
    testsupport::PumpPending();
    testsupport::TWindowLook look(*window);
    EXPECT_TRUE(look.Problems().empty()) << look.Report();

    vcl::TPicture picture;
    ASSERT_TRUE(LoadButtonPicture("loadingback", picture));
    EXPECT_EQ(window->ClientWidth(), picture.Width());
    EXPECT_EQ(window->ClientHeight(), picture.Height());
    auto* bitmap = dynamic_cast<vcl::TBitmap*>(picture.Graphic());
    ASSERT_NE(bitmap, nullptr);
    std::unique_ptr<vcl::TBitmap> shown = testsupport::RenderClient(*window);
    // Away from the text: the rim, and the middle of the left end.
    const POINT points[] = {{0, 0}, {picture.Width() - 1, picture.Height() - 1}, {4, picture.Height() / 2}};
    for (const POINT& p : points)
        EXPECT_EQ(GetPixel(shown->Canvas().Handle(), p.x, p.y), GetPixel(bitmap->Canvas().Handle(), p.x, p.y))
            << "at " << p.x << "," << p.y;
    HideLoadingMessage();
}

}  // namespace
}  // namespace docstest
