// The burn window as a user sees it, with a recorder and a listed track, for an audio CD and for a data
// CD: at its smallest size and maximised, every control lies inside the window, none covers another,
// every button shows its picture and every text can be read.
#include "BurnWindowFixture.h"
#include "WindowLook.h"

namespace {

using namespace burn_test;

TEST_F(BurnWindowTest, EveryControlLiesInsideIsDrawnAndReadable) {
    Machine machine({SimRecorder{'F', "Sim CD-RW"}});
    const std::string track = Wave("track.wav", 1500, 1);
    ClearCoolButtonTransparency();  // as the program start does before any window
    Open();
    ASSERT_TRUE(AddFileToBurnList(track, false));
    for (bool dataCd : {false, true}) {
        (dataCd ? form->radioDataCD : form->radioAudioCD)->SetChecked(true);
        for (bool maximised : {false, true}) {
            form->SetWindowState(maximised ? vcl::wsMaximized : vcl::wsNormal);
            if (!maximised) form->SetBounds(0, 0, 685, 548);
            testsupport::PumpPending();
            testsupport::TWindowLook look(*form);
            EXPECT_TRUE(look.Problems().empty()) << (dataCd ? "data CD" : "audio CD") << " at " << form->Width()
                                                 << " x " << form->Height() << ":\n" << look.Report();
        }
    }
    form->Hide();
}

}  // namespace
