// A flat rectangular button with a picture at the left, a caption shortened to fit, an optional 3D
// border and a toggle mode (the editor's document bar).
#include "RectBtnEx.h"

#include <exception>
#include <new>

#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

const char kCreateFailed[] =
    "Error : Could not create necessary controls. Your system might be running at low resources , please close some "
    "programs and try again !";
const char kAssignFailed[] =
    "Error : Could not assing the requested images. Your system might be running at low resources , please close some "
    "programs and try again !";

}  // namespace

// Cuts characters off the end until the measured width is below the limit, then puts dots in place
// of the last two left. With 10-pixel characters and a limit of 55, "abcdefgh" is cut to "abcde"
// and returned as "abc...". A text exactly as wide as the limit is shortened too.
std::string ShortenRectBtnCaption(const std::string& text, int limit, const std::function<int(const std::string&)>& width) {
    if (limit <= 0) return std::string();
    if (width(text) < limit) return text;
    std::string s = text;
    while (!s.empty() && width(s) >= limit) s.pop_back();
    // The min keeps the erase position valid when fewer than two characters are left.
    s.erase(s.size() - std::min<size_t>(2, s.size()));
    return s + "...";
}

TKTR32RectBtnEx::TKTR32RectBtnEx(TComponent* owner) : TCustomControl(owner) {
    try {
        up_.Clear();
        downImage_.Clear();
        disabled_.Clear();
    } catch (const std::bad_alloc&) {
        error_.Code = 101;
        throw Exception(kCreateFailed);
    }
    // Clicks come from the release handling below, not from the layer.
    ControlStyle = csCaptureMouse | csDoubleClicks;
    // Starts equal to the face colour, so a pressed button keeps its colour until SetDownColor is
    // called.
    downColor_ = Color();
    SetParentFont(false);
    SetBounds(Left(), Top(), 90, 30);
}

// A failed assignment records code 102 and throws, so the repaint request and the reset of the
// code are reached only on success.
void TKTR32RectBtnEx::AssignPicture(TPicture& target, const TPicture& source) {
    try {
        target.Assign(source);
    } catch (const std::exception&) {
        error_.Code = 102;
        throw Exception(kAssignFailed);
    }
    error_.Code = 0;
    Invalidate();
}

void TKTR32RectBtnEx::SetCaptionLeftPos(int v) {
    captionLeft_ = v;
    Invalidate();
}

void TKTR32RectBtnEx::SetCaptionTopPos(int v) {
    captionTop_ = v;
    Invalidate();
}

// down_ is the toggle state and drawnUp_ the look, its opposite at rest. A repaint is asked for
// only when the two disagree, and no click is raised.
void TKTR32RectBtnEx::SetDown(bool v) {
    down_ = v;
    if (drawnUp_ == v) {  // the look disagrees with the state
        drawnUp_ = !v;
        Invalidate();
    }
}

void TKTR32RectBtnEx::SetImageLeftPos(int v) {
    imageLeft_ = v;
    Invalidate();
}

void TKTR32RectBtnEx::SetDownColor(TColor v) {
    downColor_ = v;
    Invalidate();
}

void TKTR32RectBtnEx::SetButtonUpCaptionColor(TColor v) {
    upCaptionColor_ = v;
    Invalidate();
}

void TKTR32RectBtnEx::SetButtonDownCaptionColor(TColor v) {
    downCaptionColor_ = v;
    Invalidate();
}

void TKTR32RectBtnEx::SetFont(const TFont& font) {
    Font()->Assign(font);
    Invalidate();
}

void TKTR32RectBtnEx::SetDrawBorder(bool v) {
    drawBorder_ = v;
    Invalidate();
}

void TKTR32RectBtnEx::SetBorderWidth(int v) {
    borderWidth_ = v;
    Invalidate();
}

void TKTR32RectBtnEx::SetOptimalCaption(bool v) {
    optimalCaption_ = v;
    Invalidate();
}

// A real change also puts the button back to its raised look, which ends a press in progress; the
// base class is told in either case.
void TKTR32RectBtnEx::SetEnabled(bool v) {
    if (v != ownEnabled_) {
        drawnUp_ = true;
        ownEnabled_ = v;
        Invalidate();
    }
    TCustomControl::SetEnabled(v);
}

void TKTR32RectBtnEx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (!CanChangeState) return;
    if (button == mbLeft) {
        // The toggle flips on the press already; MouseUp then keeps the flip or takes it back.
        if (ToggleButton) down_ = !down_;
        // Drawn pressed even when the toggle has just gone off, so the button looks held until the
        // release.
        drawnUp_ = false;
        Repaint();
    }
    error_.Code = 0;
    TCustomControl::MouseDown(button, shift, x, y);
}

void TKTR32RectBtnEx::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (!CanChangeState) return;
    // A release with the button raised and not down has no press to finish.
    if (drawnUp_ && !down_) return;
    if (button != mbLeft) return;
    bool inside = x >= 0 && x < ClientWidth() && y >= 0 && y < ClientHeight();
    if (ToggleButton && !inside) {
        // Released outside: the toggle is undone and nothing is clicked.
        drawnUp_ = down_;
        // The look is set first, while down_ still holds the value from the press. A button that
        // was up has down_ true here, so it is drawn up again and down_ returns to false.
        down_ = !down_;
        Repaint();
        return;
    }
    if (ToggleButton) {
        if (down_) {
            drawnUp_ = false;
        } else {
            drawnUp_ = true;
            Repaint();
        }
    } else {
        // A plain button springs back wherever the release falls; only the click below depends on
        // the pointer being inside.
        drawnUp_ = true;
        Repaint();
    }
    error_.Code = 0;
    // The inherited handler may destroy this button, so self is tested before any member is
    // touched again. OnClick comes last for the same reason: nothing of the object is used after
    // it.
    TObjectRef self(this);
    TCustomControl::MouseUp(button, shift, x, y);
    if (!self) return;
    if (inside && OnClick) OnClick(this);
}

void TKTR32RectBtnEx::Paint() {
    // A drawing error is kept as code 103 instead of leaving the paint call; a completed PaintFace
    // sets the code back to 0.
    try {
        PaintFace();
    } catch (const std::exception&) {
        error_.Code = 103;
    }
}

void TKTR32RectBtnEx::PaintFace() {
    TCanvas* c = Canvas();
    int w = Width(), h = Height();
    // The disabled picture takes precedence over the pressed or raised look.
    TPicture& picture = ownEnabled_ ? (drawnUp_ ? up_ : downImage_) : disabled_;
    c->Brush().SetStyle(bsSolid);
    c->Brush().SetColor(drawnUp_ ? Color() : downColor_);
    c->FillRect(RECT{0, 0, w, h});

    if (drawBorder_) {
        // Light top and left edges with dark bottom and right ones look raised; swapping the two
        // colours makes the button look sunken.
        TColor first = drawnUp_ ? clWhite : clBlack;
        TColor second = drawnUp_ ? clBlack : clWhite;
        TColor third = drawnUp_ ? static_cast<TColor>(RGB(128, 128, 128)) : clBtnFace;
        c->Pen().SetStyle(psSolid);
        c->Pen().SetWidth(1);
        c->Pen().SetColor(first);
        c->MoveTo(0, 0);
        // LineTo leaves out its end point, so running to w still paints the last pixel at w - 1.
        c->LineTo(w, 0);
        c->MoveTo(0, 0);
        c->LineTo(0, h);
        c->Pen().SetColor(second);
        c->MoveTo(0, h - 1);
        c->LineTo(w, h - 1);
        c->MoveTo(w - 1, 0);
        c->LineTo(w - 1, h);
        c->Pen().SetColor(third);
        // The third colour goes one pixel inside the bottom and right edges to give them depth.
        c->MoveTo(1, h - 2);
        c->LineTo(w - 2, h - 2);
        c->MoveTo(w - 2, 1);
        c->LineTo(w - 2, h - 1);
    }

    // The picture is centred vertically: 16 pixels high in a button of 30, it starts at 7.
    if (picture.Graphic() && !picture.Empty())
        c->Draw(imageLeft_, static_cast<int>(Round((h - picture.Height()) / 2.0)), *picture.Graphic());

    std::string caption = Caption();
    if (!caption.empty()) {
        // The font must be on the canvas before the caption is shortened, because TextWidth
        // measures with it.
        c->SetFont(*Font());
        c->Font().SetColor(drawnUp_ ? upCaptionColor_ : downCaptionColor_);
        // A clear brush keeps the text from painting a box over the face and the picture.
        c->Brush().SetStyle(bsClear);
        // The room is the width less both left offsets: 90 wide with offsets 5 and 25 leaves 60
        // pixels.
        if (optimalCaption_)
            caption = ShortenRectBtnCaption(caption, w - imageLeft_ - captionLeft_,
                                            [c](const std::string& s) { return c->TextWidth(s); });
        // The caption moves one pixel right and down while the button is drawn pressed.
        int shift = drawnUp_ ? 0 : 1;
        c->TextOut(captionLeft_ + shift, captionTop_ + shift, caption);
    }
    error_.Code = 0;
}
