// The rip window as a user sees it, with a simulated disc listed: at its smallest size and maximised on a
// large screen, every control lies inside the window, none covers another, every button shows its
// picture and every text can be read.
#include <gtest/gtest.h>

#include "SimDisc.h"
#include "WindowLook.h"
#include "cd/CDRipunit.h"
#include "services/Settings.h"
#include "vcl/Forms.h"

namespace {

class RipWindowLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        configuration.SetString("Autolookup CDDB", "0");
        configuration.SetString("CD Ripping Method", "0");
        TSettings s = Settings();
        s.TempFilesPath = work.Path();
        SetSettings(s);
        RipBusy = ListingTracks = AnalogMethod = false;
        NewDiscPending = true;
        DriveCount = 0;
        RipEditorLink = TRipEditorLink();
        RipEditorLink.CommandBusy = &commandBusy;
        RipEditorLink.MainWindow = [this] { return &mainWindow; };
        riptest::LinkRipToFolder(RipEditorLink, work, opened);
    }
    void TearDown() override {
        delete form;
        RipEditorLink = TRipEditorLink();
    }

    testsupport::RegistryKeySnapshot configuration{"Software\\Arvane Audio\\Kestrune\\Configuration"};
    testsupport::TempFolder work;
    riptest::SimMachine sim;
    vcl::TForm mainWindow{nullptr, "TRipLookTestMain"};
    bool commandBusy = false;
    std::vector<riptest::OpenedDocument> opened;
    TCDRipForm* form = nullptr;
};

TEST_F(RipWindowLookTest, EveryControlLiesInsideIsDrawnAndReadable) {
    ClearCoolButtonTransparency();  // as the program start does before any window
    sim.Apply();
    form = new TCDRipForm(vcl::Application);
    form->DoCreate();
    form->Show();
    ASSERT_TRUE(testsupport::PumpUntil([this] { return form->TrackListView->Items().Count() > 0; }));
    // The analog method's record-source box and its label stand beside the radio group.
    form->RecSourceComboBox->SetVisible(true);
    form->RecordingSourceLabel->SetVisible(true);
    for (bool maximised : {false, true}) {
        if (maximised)
            form->SetWindowState(vcl::wsMaximized);
        else
            form->SetBounds(0, 0, 685, 548);
        testsupport::PumpPending();
        testsupport::TWindowLook look(*form);
        EXPECT_TRUE(look.Problems().empty())
            << "at " << form->Width() << " x " << form->Height() << ":\n" << look.Report();
    }
    form->Hide();
}

}  // namespace
