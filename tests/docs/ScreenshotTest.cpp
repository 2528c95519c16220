// The main window with two open documents: where the view, ruler, overview and boxes stand, and a picture
// of the window saved beside the test program ("docs-screenshot.bmp") to be checked by eye.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "DocsFixture.h"
#include "controls/Overview.h"
#include "controls/Scale.h"
#include "controls/Waveform.h"
#include "editor/Documents.h"
#include "editor/Main.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Graphics.h"

namespace docstest {
namespace {

// Draws a window's client area at its place.
void Compose(vcl::TWinControl& control, vcl::TBitmap& target, int x, int y) {
    const int w = control.ClientWidth(), h = control.ClientHeight();
    if (!control.Visible() || w <= 0 || h <= 0) return;
    vcl::TBitmap own(w, h, vcl::pf24bit);
    if (auto* view = dynamic_cast<TKTR32WaveDisplay*>(&control))
        view->PaintTo(own.Canvas().Handle());
    else
        SendMessageA(control.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(own.Canvas().Handle()), PRF_CLIENT);
    target.Canvas().Draw(x, y, own);
}

TEST_F(DocsTest, MainWindowWithTwoDocuments) {
    form->SetBounds(0, 0, 800, 600);
    ASSERT_EQ(form->OpenDocument(files.WriteFile("first.wav", WaveBytes(44100, 16, 2, 88200))), TResult());
    ASSERT_EQ(form->OpenDocument(files.WriteFile("second take.wav", WaveBytes(22050, 8, 1, 66150))), TResult());
    ASSERT_TRUE(WaitForWorkspace());
    form->Show();
    testsupport::PumpPending();

    TKTR32WaveDisplay* view = form->State().FCurrentDocument->View.get();
    ASSERT_TRUE(view->Visible());
    EXPECT_GT(view->Width(), 600);
    EXPECT_GT(view->Height(), 200);
    EXPECT_LE(view->Top() + view->Height(), form->ViewControls().Scale->Top()) << "the ruler is below the view";
    EXPECT_LE(form->ViewControls().Scale->Top() + form->ViewControls().Scale->Height(), form->State().FCurrentDocument->Overview->Top());
    EXPECT_LE(form->State().FCurrentDocument->Overview->Top() + form->State().FCurrentDocument->Overview->Height(),
              form->ViewControls().PositionGroup->Top());

    vcl::TBitmap shot(form->ClientWidth(), form->ClientHeight(), vcl::pf24bit);
    shot.Canvas().Brush().SetColor(vcl::clBtnFace);
    shot.Canvas().FillRect(RECT{0, 0, form->ClientWidth(), form->ClientHeight()});
    SendMessageA(form->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(shot.Canvas().Handle()),
                 PRF_CLIENT | PRF_CHILDREN | PRF_ERASEBKGND);
    // The form prints itself with its windowless ruler; the document's view, overview and the status
    // bar are drawn in at their places.
    for (vcl::TWinControl* child : std::initializer_list<vcl::TWinControl*>{
             form->State().FCurrentDocument->View.get(), form->State().FCurrentDocument->Overview.get(), form->ViewControls().StatusBar})
        Compose(*child, shot, child->Left(), child->Top());
    shot.SaveToFile(testsupport::BinFolder() + "docs-screenshot.bmp");
    form->Hide();
}

}  // namespace
}  // namespace docstest
