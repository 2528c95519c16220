// The horizontal skinned slider with its selection band: OnScroll on every move, OnChange when a
// press or key is released.
#include "CoolSliderH.h"

#include "CoolButton.h"
#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

// Adds a pressed state and a selection band to what TCoolSlider does for range, thumb and
// painting. WndProc takes the mouse and key messages, lets the base helpers move the thumb, then
// raises the events; buttonDown_ spans the time from press to release, and keyHeld_ marks that a
// key began it. Handlers run inside WndProc and may free the slider, so self is tested before
// members are used again. The horizontal sliders share one skin, loaded when the first of them is
// built.
TCoolSliderSkin& Skin() {
    static TCoolSliderSkin skin;
    static bool loaded = [] {
        LoadSkinBitmap("thumbhorz", skin.thumb);
        LoadSkinBitmap("channelhorz", skin.channel);
        LoadSkinBitmap("channelhorzLeft", skin.capStart);
        LoadSkinBitmap("channelhorzRight", skin.capEnd);
        LoadSkinBitmap("backgroundhorz", skin.background);
        LoadSkinBitmap("channelsel", skin.selection);
        return true;
    }();
    (void)loaded;
    return skin;
}

// VK_PRIOR to VK_DOWN is one unbroken run of codes: Page Up, Page Down, End, Home and the four
// arrows.
bool IsNavigationKey(WPARAM key) { return key >= VK_PRIOR && key <= VK_DOWN; }

}  // namespace

TCoolSliderH::TCoolSliderH(TComponent* owner) : TCoolSlider(owner, false, Skin()) {}

// With both ends still 0, set SelEnd first: the start is held at or below the end, so
// SetSelStart(20) alone gives 0.
void TCoolSliderH::SetSelStart(int v) {
    if (v == selStart_) return;
    selStart_ = v;
    if (selStart_ < Min()) selStart_ = Min();
    if (selStart_ > selEnd_) selStart_ = selEnd_;
    Invalidate();
}

void TCoolSliderH::SetSelEnd(int v) {
    if (v == selEnd_) return;
    selEnd_ = v;
    if (selEnd_ > Max()) selEnd_ = Max();
    if (selEnd_ < selStart_) selEnd_ = selStart_;
    Invalidate();
}

void TCoolSliderH::WndProc(TMessage& m) {
    TObjectRef self(this);
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // After any single press the thumb follows the mouse until the release, which the capture
        // brings here wherever the pointer is then.
        if (m.Msg == WM_LBUTTONDOWN) {
            buttonDown_ = true;
            dragging_ = true;
            SetMouseCapture(true);
        }
        PressAt(PointerCoordinate(m.LParam));
        if (!self) return;
        SetFocus();
        if (!self) return;
        DoScroll();
        return;
    case WM_LBUTTONUP:
        buttonDown_ = false;
        DoChange();
        if (!self) return;
        ReleaseMouse();
        return;
    case WM_KEYDOWN:
        if (!IsNavigationKey(m.WParam)) return;
        buttonDown_ = true;
        keyHeld_ = true;
        SetFocus();
        if (!self) return;
        NavigateKey(m.WParam);
        if (!self) return;
        TCoolSlider::WndProc(m);
        if (!self) return;
        Invalidate();
        DoScroll();
        return;
    case WM_KEYUP:
        if (!IsNavigationKey(m.WParam)) break;
        SetFocus();
        if (!self) return;
        TCoolSlider::WndProc(m);
        if (!self) return;
        Invalidate();
        DoChange();
        if (!self) return;
        DoScroll();
        if (!self) return;
        // Cleared after both events, so the handlers of a key release still see IsButtonDown()
        // true; a mouse release clears it before DoChange.
        if (buttonDown_ && keyHeld_) buttonDown_ = keyHeld_ = false;
        return;
    default:
        break;
    }
    TCoolSlider::WndProc(m);
}

void TCoolSliderH::CaptureLost() {
    // As a release: the change is finished.
    buttonDown_ = false;
    dragging_ = false;
    // Comes last, since a handler may free the slider.
    DoChange();
}

void TCoolSliderH::PaintSelection(TBitmap& buffer) {
    TBitmap& sel = skin_.selection;
    if (selEnd_ == selStart_ || Max() == Min() || sel.Empty()) return;
    int w = buffer.Width(), h = buffer.Height();
    // Min 0, Max 100, a selection of 20 to 60 and a buffer 200 wide give sx 40 and ex 120; a piece
    // 8 wide is then drawn 10 times.
    int sx = static_cast<int>(Round(static_cast<double>((selStart_ - Min()) * w) / (Max() - Min())));
    int ex = static_cast<int>(Round(static_cast<double>((selEnd_ - Min()) * w) / (Max() - Min())));
    int n = static_cast<int>(Round(static_cast<double>(ex - sx) / sel.Width()));
    int y = static_cast<int>(Round((h - sel.Height()) / 2.0));
    for (int i = 0; i < n; ++i) buffer.Canvas().Draw(sx + sel.Width() * i, y, sel);
}
