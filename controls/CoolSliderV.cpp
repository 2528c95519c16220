// The vertical skinned slider: Min at the top, Max at the bottom; reports OnChange and OnScroll on each press or key.
#include "CoolSliderV.h"

#include "CoolButton.h"

using namespace vcl;

namespace {

// Moves the thumb of a vertical slider on a press or key and raises both events straight away,
// change before scroll. PressAt or NavigateKey runs first, so handlers find the new position; the
// button release only calls ReleaseMouse. Since a handler may free the slider, self is checked
// between the calls. One skin, loaded at first use, serves the vertical sliders.
TCoolSliderSkin& Skin() {
    static TCoolSliderSkin skin;
    static bool loaded = [] {
        LoadSkinBitmap("thumbvert", skin.thumb);
        LoadSkinBitmap("channelvert", skin.channel);
        LoadSkinBitmap("channelverttop", skin.capStart);
        LoadSkinBitmap("channelvertBottom", skin.capEnd);
        LoadSkinBitmap("backgroundvert", skin.background);
        return true;
    }();
    (void)loaded;
    return skin;
}

}  // namespace

TCoolSliderV::TCoolSliderV(TComponent* owner) : TCoolSlider(owner, true, Skin()) {}

void TCoolSliderV::WndProc(TMessage& m) {
    TObjectRef self(this);
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        PressAt(PointerCoordinate(m.LParam));
        if (!self) return;
        SetFocus();
        if (!self) return;
        DoChange();
        if (!self) return;
        DoScroll();
        return;
    case WM_LBUTTONUP:
        ReleaseMouse();
        return;
    case WM_KEYDOWN:
        SetFocus();
        if (!self) return;
        // The result is not looked at, so a key that moves nothing still raises both events.
        NavigateKey(m.WParam);
        if (!self) return;
        TCoolSlider::WndProc(m);
        if (!self) return;
        Invalidate();
        DoChange();
        if (!self) return;
        DoScroll();
        return;
    default:
        break;
    }
    TCoolSlider::WndProc(m);
}
