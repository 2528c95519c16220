// The burn window as a user sees it, with a recorder, empty and with a listed track for an audio CD and
// for a data CD: at its smallest size and maximised, every control lies inside the window, none covers
// another, every button shows its picture and every text can be read, the totals written in white; the logo
// stands beside the tabs at its own size; its own tab stays marked current under the mouse.
#include <algorithm>
#include <map>
#include <memory>

#include "BurnWindowFixture.h"
#include "WindowLook.h"

namespace {

using namespace burn_test;

TEST_F(BurnWindowTest, EveryControlLiesInsideIsDrawnAndReadable) {
    Machine machine({SimRecorder{'F', "Sim CD-RW"}});
    const std::string track = Wave("track.wav", 1500, 1);
    ClearCoolButtonTransparency();  // as the program start does before any window
    Open();
    auto lookThroughSizes = [this](const char* state) {
        for (bool maximised : {false, true}) {
            form->SetWindowState(maximised ? vcl::wsMaximized : vcl::wsNormal);
            if (!maximised) form->SetBounds(0, 0, 685, 548);
            testsupport::PumpPending();
            testsupport::TWindowLook look(*form);
            EXPECT_TRUE(look.Problems().empty()) << state << " at " << form->Width() << " x " << form->Height() << ":\n"
                                                 << look.Report();
            EXPECT_EQ(testsupport::LogoProblem(*form, true), "") << state << " at " << form->Width();
            // The totals are written in white: of their colours, white stands out most from the background.
            std::unique_ptr<vcl::TBitmap> shown = testsupport::RenderClient(*form);
            for (vcl::TLabel* total : {form->Label4, form->TotalTimeLable}) {
                const RECT r = total->BoundsRect();
                std::map<COLORREF, int> colours;
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x) ++colours[GetPixel(shown->Canvas().Handle(), x, y)];
                const COLORREF background = std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) {
                                                return a.second < b.second;
                                            })->first;
                COLORREF text = background;
                for (const auto& [colour, n] : colours)
                    if (testsupport::ContrastRatio(colour, background) > testsupport::ContrastRatio(text, background))
                        text = colour;
                EXPECT_EQ(text, RGB(255, 255, 255)) << total->Name << ", " << state;
            }
        }
    };
    lookThroughSizes("empty");
    ASSERT_TRUE(AddFileToBurnList(track, false));
    for (bool dataCd : {false, true}) {
        (dataCd ? form->radioDataCD : form->radioAudioCD)->SetChecked(true);
        lookThroughSizes(dataCd ? "listed, data CD" : "listed, audio CD");
    }
    form->Hide();
}

// The tabs show the burn window as the current one, its tab with its down picture and the others with
// their disabled ones, also once the mouse has passed over them.
TEST_F(BurnWindowTest, TheBurnTabStaysCurrentUnderTheMouse) {
    Machine machine({SimRecorder{'F', "Sim CD-RW"}});
    Open();
    EXPECT_EQ(testsupport::TabsProblem({{form->BurnButton, "TabDown"},
                                        {form->RipButton, "TabDis"},
                                        {form->EditButton, "TabDis"}}),
              "");
    form->Hide();
}

}  // namespace
