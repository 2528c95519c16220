// A hidden form that hosts the skinned controls under test, and helpers that act as the user and the system would.
#pragma once

#include <windows.h>

#include <memory>

#include "TestSupport.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

namespace skins_test {

class Host {
public:
    Host() : form_(std::make_unique<vcl::TForm>(nullptr, "TSkinsTestForm")) { form_->SetBounds(0, 0, 400, 300); }
    vcl::TForm& Form() { return *form_; }
    HWND Handle() { return form_->Handle(); }

    // Places a control owned by and on the form and makes its window.
    template <class T>
    T* Add(T* control, int left = 10, int top = 10) {
        control->SetParent(form_.get());
        control->SetBounds(left, top, control->Width(), control->Height());
        control->Handle();
        return control;
    }

private:
    std::unique_ptr<vcl::TForm> form_;
};

inline LPARAM Point(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

inline void Press(vcl::TWinControl& c, int x, int y) { SendMessageA(c.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y)); }
inline void Release(vcl::TWinControl& c, int x, int y) { SendMessageA(c.Handle(), WM_LBUTTONUP, 0, Point(x, y)); }
inline void Move(vcl::TWinControl& c, int x, int y) { SendMessageA(c.Handle(), WM_MOUSEMOVE, MK_LBUTTON, Point(x, y)); }
inline void Char(vcl::TWinControl& c, char ch) { SendMessageA(c.Handle(), WM_CHAR, static_cast<unsigned char>(ch), 1); }
inline void KeyDown(vcl::TWinControl& c, WORD key) { SendMessageA(c.Handle(), WM_KEYDOWN, key, 1); }
inline void KeyUp(vcl::TWinControl& c, WORD key) { SendMessageA(c.Handle(), WM_KEYUP, key, 0xC0000001); }

// Draws the control's client area into a new bitmap of its size, pre-filled with `fill`.
inline std::unique_ptr<vcl::TBitmap> Render(vcl::TWinControl& c, vcl::TColor fill = vcl::clFuchsia) {
    auto bitmap = std::make_unique<vcl::TBitmap>(c.ClientWidth(), c.ClientHeight(), vcl::pf24bit);
    bitmap->Canvas().Brush().SetColor(fill);
    bitmap->Canvas().FillRect(RECT{0, 0, c.ClientWidth(), c.ClientHeight()});
    SendMessageA(c.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(bitmap->Canvas().Handle()), PRF_CLIENT);
    return bitmap;
}

inline void PumpAll() { testsupport::PumpPending(); }

inline vcl::TColor Pixel(vcl::TBitmap& b, int x, int y) { return b.Canvas().Pixels(x, y); }

}  // namespace skins_test
