// The main window as a user sees it, with a document open: at its design size and maximised, every
// control lies inside the window, none covers another, every button shows its picture or caption and
// every text can be read.
#include <gtest/gtest.h>

#include "DocsFixture.h"
#include "WindowLook.h"
#include "controls/OViewFrame.h"
#include "editor/Main.h"
#include "editor/ProgramStart.h"

namespace docstest {
namespace {

// The window is made after the steps the program start takes before any window.
class MainWindowLookTest : public DocsTest {
protected:
    static void SetUpTestSuite() {
        PrepareProgramStart();
        DocsTest::SetUpTestSuite();
    }
};

TEST_F(MainWindowLookTest, ControlsLieInsideAreDrawnAndReadable) {
    ASSERT_EQ(form->OpenDocument(files.WriteFile("take.wav", WaveBytes(44100, 16, 2, 88200))), TResult());
    ASSERT_TRUE(WaitForWorkspace());
    form->Show();
    for (bool maximised : {false, true}) {
        form->SetWindowState(maximised ? vcl::wsMaximized : vcl::wsNormal);
        if (!maximised) form->SetBounds(0, 0, 800, 600);
        testsupport::PumpPending();
        // The overview's frame reaches above and below its strip on purpose, so that only its sides show,
        // and paints nothing of its own.
        testsupport::TWindowLook look(*form, [](vcl::TControl* c) { return dynamic_cast<TKTR32OViewFrame*>(c) != nullptr; });
        EXPECT_TRUE(look.Problems().empty())
            << "at " << form->Width() << " x " << form->Height() << ":\n" << look.Report();
    }
    form->Hide();
}

}  // namespace
}  // namespace docstest
