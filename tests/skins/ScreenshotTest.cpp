// A skinned form holding one of every control, drawn into a bitmap and saved beside the test program
// ("skins-screenshot.bmp") so the look can be checked by eye.
#include <gtest/gtest.h>

#include <memory>

#include "Host.h"
#include "controls/CoolButton.h"
#include "controls/CoolForm.h"
#include "controls/CoolSliderH.h"
#include "controls/CoolSliderV.h"
#include "controls/EQBmpBtn.h"
#include "controls/EQGroupBox.h"
#include "controls/EQMeter.h"
#include "controls/RectBtnEx.h"
#include "controls/SimplePowerButton.h"
#include "controls/vled.h"

using namespace vcl;

namespace {

// Makes a bitmap of one colour and moves it into the picture, so p owns it and b is empty
// afterwards.
void Solid(TPicture& p, int w, int h, TColor color) {
    auto b = std::make_unique<TBitmap>(w, h, pf24bit);
    b->Canvas().Brush().SetColor(color);
    b->Canvas().FillRect(RECT{0, 0, w, h});
    p.SetGraphic(std::move(b));
}

// Gives the control its parent and bounds, which count from the parent's corner, and returns it
// with its own type so that the caller can go on setting properties.
template <class T>
T* Place(TWinControl* parent, T* control, int x, int y, int w, int h) {
    control->SetParent(parent);
    control->SetBounds(x, y, w, h);
    return control;
}

// Draws a control and its windowed children at their places.
void Compose(TWinControl& control, TBitmap& target, int x, int y) {
    // The control's own image goes down first and its children's images over it; the other order
    // would cover the children.
    std::unique_ptr<TBitmap> own = skins_test::Render(control);
    target.Canvas().Draw(x, y, *own);
    for (int i = 0; i < control.ControlCount(); ++i) {
        if (auto* w = dynamic_cast<TWinControl*>(control.Controls(i))) {
            // Offsets add up on the way down: the Input button at 12, 40 in the box at 288, 56 is
            // drawn at 300, 96.
            Compose(*w, target, x + w->Left(), y + w->Top());
        }
    }
}

}  // namespace

TEST(Screenshot, EveryControlOnASkinnedForm) {
    TCoolForm form(nullptr, "TSkinsShowForm");
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 460, 240);
    form.Handle();

    auto* play = Place(&form, new TCoolButton(&form), 16, 16, 80, 25);
    play->SetCaption("&Play");
    auto* loop = Place(&form, new TCoolButton(&form), 104, 16, 80, 25);
    loop->SetCaption("Loop");
    // With Play up, Loop held down and Stop disabled, the top row shows three button states side
    // by side.
    loop->SetIsToggleButton(true);
    loop->SetDown(true);
    auto* stop = Place(&form, new TCoolButton(&form), 192, 16, 80, 25);
    stop->SetCaption("Stop");
    stop->SetEnabled(false);

    auto* volume = Place(&form, new TCoolSliderV(&form), 16, 56, 14, 150);
    volume->SetPosition(30);
    auto* balance = Place(&form, new TCoolSliderH(&form), 48, 60, 150, 14);
    // The selected range runs from 20 to 60, and the position 40 lies inside it.
    balance->SetSelEnd(60);
    balance->SetSelStart(20);
    balance->SetPosition(40);

    auto* document = Place(&form, new TKTR32RectBtnEx(&form), 48, 90, 150, 30);
    document->SetCaption("Untitled 1.wav");
    document->SetDrawBorder(true);
    document->SetColor(RGB(58, 66, 82));
    document->SetDownColor(RGB(30, 34, 44));
    document->ToggleButton = true;
    document->SetDown(true);

    auto* zoom = Place(&form, new TEQBmpButton(&form), 48, 132, 64, 24);
    TPicture up;
    Solid(up, 64, 24, RGB(96, 108, 132));
    zoom->SetUpImage(up);
    zoom->SetCaption("Zoom");
    zoom->Font()->SetColor(clWhite);
    zoom->SetDraw3dBorder(true);
    zoom->SetStretch(true);

    auto* record = Place(&form, new TSimplePowerButton(&form), 124, 132, 75, 25);
    record->SetCaption("&Record");
    record->UpColor = RGB(214, 220, 230);
    record->SetEnabled(true);

    auto* leds = Place(&form, new TKTR32VerticalLEDs(&form), 216, 56, 20, 150);
    leds->SetNumLEDs(28);
    leds->SetProgress(0.6f);
    leds->SetColor(clBlack);

    auto* meter = Place(&form, new TEQMeter(&form), 244, 56, 32, 150);
    meter->SetBarCount(2);
    meter->SetBarWidth(12);
    meter->SetSeparation(2);
    meter->SetMin(0);
    meter->SetMax(100);
    meter->SetShowBackground(true);
    meter->SetShowHistory(true);
    meter->SetValue(0, 80);
    meter->SetValue(1, 60);
    meter->Decay();

    auto* mixer = Place(&form, new TEQGroupBox(&form), 288, 56, 156, 100);
    mixer->SetCaption("Mixer");
    mixer->Font()->SetColor(clWhite);
    TPicture back;
    Solid(back, 8, 8, RGB(44, 50, 64));
    mixer->SetbackPicture(back);
    // The parent is the group box, not the form, so Compose reaches this button through its
    // recursion.
    auto* input = Place(mixer, new TCoolButton(&form), 12, 40, 70, 25);
    input->SetCaption("Input");

    // The form and its direct children get their window handles before anything is rendered.
    form.HandleNeeded();
    for (int i = 0; i < form.ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(form.Controls(i))) w->Handle();

    // A form without a border has no frame, so its client area is the full 460 by 240 checked
    // below.
    TBitmap shot(form.ClientWidth(), form.ClientHeight(), pf24bit);
    Compose(form, shot, 0, 0);
    std::string path = testsupport::BinFolder() + "skins-screenshot.bmp";
    shot.SaveToFile(path);

    // The picture is read back from disk, so the checks cover the saved file and not just the
    // bitmap in memory.
    TBitmap saved;
    saved.LoadFromFile(path);
    EXPECT_EQ(saved.Width(), 460);
    EXPECT_EQ(saved.Height(), 240);
    TBitmap corner;
    // The form's first pixel must equal that of the skin's own corner bitmap, which shows that the
    // skin was painted.
    LoadSkinBitmap("topleft", corner);
    EXPECT_EQ(saved.Canvas().Pixels(0, 0), corner.Canvas().Pixels(0, 0));
    EXPECT_EQ(saved.Canvas().Pixels(226, 144), clLime);  // the lowest LED is lit
}
