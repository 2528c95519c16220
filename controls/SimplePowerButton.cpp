// An owner-drawn push button with up, pressed and mouse-over looks from colours or pictures, a glyph,
// an "on" state, keyboard and accelerator clicks and the dialog-button behaviours.
#include "SimplePowerButton.h"

#include "CoolButton.h"

using namespace vcl;

// Example: a tint channel of 200 at grey level 128 gives 200 * 128 / 255 = 100. ColorToRGB
// resolves system colours first, because their raw values hold no channels.
TColor PowerButtonTintedGrey(TColor color, const TColor* tint, int percent) {
    int g = DisabledGreyLevel(color, percent);
    if (!tint) return RGB(g, g, g);
    COLORREF t = ColorToRGB(*tint);
    return RGB(GetRValue(t) * g / 255, GetGValue(t) * g / 255, GetBValue(t) * g / 255);
}

TSimplePowerButton::TSimplePowerButton(TComponent* owner) : TCustomControl(owner) {
    // Click events only: no mouse capture, no double clicks.
    ControlStyle = csClickEvents;
    TabStop = true;
    SetBounds(Left(), Top(), 75, 25);
}

TSimplePowerButton::~TSimplePowerButton() = default;

// Shared by the picture setters. The stored disabled face may contain the old picture, so it is
// dropped before the repaint.
void TSimplePowerButton::AssignPicture(TPicture& target, const TPicture& source) {
    target.Assign(source);
    disabledValid_ = false;
    Repaint();
}

// One of the two pictures is enough to switch Paint from the colour faces to the picture faces.
bool TSimplePowerButton::PictureMode() const { return !upImage_.Empty() || !downImage_.Empty(); }

void TSimplePowerButton::SetOnState(bool v) {
    onState_ = v;
    Repaint();
}

void TSimplePowerButton::SetGlyphRight(int v) {
    glyphRight_ = v;
    Repaint();
}

void TSimplePowerButton::SetChecked(bool v) {
    checked_ = v;
    Repaint();
}

// The caption colour is worked out before the disabled picture is prepared, because composing that
// picture draws the caption with it. Call it again after changing the font colour, as the grey is
// derived from it only here.
void TSimplePowerButton::SetEnabled(bool v) {
    ownEnabled_ = v;
    disabledValid_ = false;
    disabledCaptionColor_ = PowerButtonTintedGrey(Font()->Color(), nullptr, 80);
    if (PictureMode()) PrepareDisabledPicture();
    Repaint();
    Invalidate();
}

// The form is told of a focus change with its present active control, so that controls which react
// to CM_FOCUSCHANGED look at their state again.
void TSimplePowerButton::SetDefault(bool v) {
    default_ = v;
    if (TCustomForm* form = GetParentForm())
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
    Repaint();
}

// The form's modal result is set before the inherited Click, so a click handler can still change
// it. A button left at mrNone writes that value too.
void TSimplePowerButton::Click() {
    if (!ownEnabled_) return;
    if (TCustomForm* form = GetParentForm()) form->SetModalResult(ModalResult);
    TCustomControl::Click();
}

void TSimplePowerButton::HandleCreated() {
    TCustomControl::HandleCreated();
    look_ = kUp;
    disabledValid_ = false;
}

// Runs a whole press without the mouse. Click and the event handler may destroy the button, so
// self is tested after each and no member is touched once it is false.
void TSimplePowerButton::ShortcutClick(bool shortcut) {
    TObjectRef self(this);
    look_ = kPressed;
    Invalidate();
    Click();
    if (!self) return;
    if (shortcut && OnShortcutPress) {
        OnShortcutPress(this);
        if (!self) return;
    }
    look_ = kUp;
    Invalidate();
}

// Cases that return have dealt with the message; those that break go on to the inherited handler
// at the end. self tells whether the button outlived the handlers called on the way.
void TSimplePowerButton::WndProc(TMessage& m) {
    TObjectRef self(this);
    switch (m.Msg) {
    case WM_CHAR: {
        // Enter and Space need the focus, Escape needs only Cancel. With Shift, Ctrl or Alt held
        // the key is left to the inherited handler.
        bool plain = (KeyboardShiftState() & (ssShift | ssCtrl | ssAlt)) == 0;
        bool enterOrSpace = (m.WParam == VK_RETURN || m.WParam == VK_SPACE) && Focused() && CanFocus();
        bool escape = m.WParam == VK_ESCAPE && Cancel;
        if ((enterOrSpace || escape) && plain) {
            ShortcutClick(true);
            m.Result = 1;
            return;
        }
        break;
    }
    case CM_DIALOGCHAR:
        if (IsCaptionAccel(static_cast<unsigned>(m.WParam), Caption()) && CanFocus() && ownEnabled_ && Visible() &&
            Parent() && Parent()->Showing()) {
            // Bit 29 of a key message's LParam says that Alt was held. A matching character
            // without it is reported as handled but clicks nothing.
            if (m.LParam & (1 << 29)) ShortcutClick(true);
            if (self) m.Result = 1;
            return;
        }
        break;
    case CN_COMMAND:
        if (HIWORD(m.WParam) == BN_CLICKED) {
            // Passing false leaves out OnShortcutPress, as this click did not come from a key.
            ShortcutClick(false);
            return;
        }
        break;
    case CM_FOCUSCHANGED:
        // When another control takes the focus, a pressed or mouse-over look left behind is reset.
        if (reinterpret_cast<TWinControl*>(m.LParam) != this && look_ != kUp) {
            look_ = kUp;
            Repaint();
        }
        break;
    case WM_SIZE:
        // The disabled face is stored at the window's size, so a new size makes it stale.
        disabledValid_ = false;
        break;
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
        disabledValid_ = false;
        Invalidate();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
        // The inherited handler goes first and may run user handlers, hence the test of self
        // before any member is read.
        TCustomControl::WndProc(m);
        if (!self || !ownEnabled_) return;
        if (m.Msg == WM_LBUTTONUP) {
            look_ = kUp;
            Invalidate();
            // Setting the focus can run other handlers as well, so self is tested again before the
            // event.
            if (Visible()) SetFocus();
            if (self && OnButtonMouseUp) OnButtonMouseUp(this);
            return;
        }
        look_ = kPressed;
        Invalidate();
        if (m.Msg == WM_LBUTTONDOWN) {
            // The second press of a double click arrives as WM_LBUTTONDBLCLK: it shows the pressed
            // look and takes the focus, but does not raise this event.
            if (OnButtonMouseDown) OnButtonMouseDown(this);
        } else if (Visible()) {
            SetFocus();
        }
        return;
    case CM_MOUSEENTER:
        TCustomControl::WndProc(m);
        if (!self || !ownEnabled_) return;
        // Entering must not replace a pressed look, for example one shown during a keyboard click.
        if (look_ != kOver && look_ != kPressed) {
            look_ = kOver;
            Repaint();
        }
        return;
    case CM_MOUSELEAVE:
        TCustomControl::WndProc(m);
        if (!self || !ownEnabled_) return;
        look_ = kUp;
        Repaint();
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (!ownEnabled_) return;
        TCustomControl::WndProc(m);
        if (!self) return;
        focused_ = m.Msg == WM_SETFOCUS;
        if (!focused_) look_ = kUp;
        Invalidate();
        return;
    default:
        break;
    }
    TCustomControl::WndProc(m);
}

void TSimplePowerButton::DrawGlyph(TCanvas& c) {
    // The high glyph replaces the normal one only in the "on" state and only if assigned. With
    // neither to draw, the arrow is left out as well.
    TPicture* p = onState_ && !glyphHigh_.Empty() ? &glyphHigh_ : !glyph_.Empty() ? &glyph_ : nullptr;
    if (!p) return;
    int gw = p->Width(), gh = p->Height();
    // In a client area 75 wide, a 16-pixel glyph with GlyphLeft 4 starts at 4 for GLEFT, at 75 -
    // 16 - 4 = 55 for GRIGHT and at 37 - 8 = 29 for GTOP.
    int x = GlyphAlign == GLEFT ? GlyphLeft : GlyphAlign == GRIGHT ? ClientWidth() - gw - GlyphLeft : Width() / 2 - gw / 2;
    int y = GlyphTop;
    if (look_ == kPressed) {
        ++x;
        ++y;
    }
    auto draw = [&](TPicture& picture, int px, int py) {
        // Transparency is set on a copy, so the assigned picture keeps its own settings. The top
        // left pixel supplies the transparent colour.
        TBitmap copy;
        copy.Assign(picture.Bitmap());
        if (GlyphTransparent) {
            copy.SetTransparentColor(copy.Canvas().Pixels(0, 0));
            copy.SetTransparent(true);
        }
        c.Draw(px, py, copy);
    };
    draw(*p, x, y);
    if (!glyphArrow_.Empty()) draw(glyphArrow_, x + gw + 1, y + gh / 2);
}

void TSimplePowerButton::DrawCaption(TCanvas& c) {
    std::string caption = Caption();
    if (caption.empty()) return;
    RECT r = ClientRect();
    if (!glyph_.Empty()) {
        // Room for the glyph, its margin and 4 pixels of space: 16 + 4 + 4 = 24. It is measured on
        // the normal glyph even while the high one is shown.
        int shift = glyph_.Width() + GlyphLeft + 4;
        if (GlyphAlign == GLEFT) {
            r.left += shift;
        } else if (GlyphAlign == GRIGHT) {
            r.right -= shift;
            r.left = 0;
        }
    }
    // DT_VCENTER works only together with DT_SINGLELINE.
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    if (Alignment == taRightJustify) flags |= DT_RIGHT;
    if (Alignment == taCenter) flags |= DT_CENTER;
    c.Brush().SetStyle(bsClear);
    c.SetFont(*Font());
    r.top += TextOffsetY;
    r.left += TextOffsetX;
    // With the glyph on top, the caption is centred in the height left below it.
    if (GlyphAlign == GTOP && !glyph_.Empty()) r.top += glyph_.Height() + GlyphTop;
    if (ownEnabled_) {
        if (look_ == kPressed) OffsetRect(&r, 1, 1);
    } else {
        OffsetRect(&r, -1, -1);
        // Must follow SetFont, which would put the normal colour back.
        c.Font().SetColor(disabledCaptionColor_);
    }
    c.DrawText(caption, r, flags);
}

void TSimplePowerButton::DrawFrames(TCanvas& c) {
    // With a clear brush, Rectangle draws only the outline and leaves the face intact. The focus
    // frame comes second and covers the mouse-over frame, which has the same bounds.
    c.Brush().SetStyle(bsClear);
    c.Pen().SetStyle(psSolid);
    c.Pen().SetWidth(1);
    if (look_ == kOver && DrawMouseOverRect) {
        c.Pen().SetColor(MouseOverRectColor);
        c.Rectangle(0, 0, Width(), Height());
    }
    if (focused_ && ownEnabled_ && DrawFocus) {
        c.Pen().SetColor(FocusColor);
        c.Rectangle(0, 0, Width(), Height());
    }
}

void TSimplePowerButton::ComposeColourFace(TBitmap& face) {
    TCanvas& c = face.Canvas();
    c.SetFont(*Font());
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(look_ == kPressed ? DownColor : look_ == kOver ? MouseOverColor : UpColor);
    c.FillRect(ClientRect());
    if (GlyphAllowed) DrawGlyph(c);
    DrawCaption(c);
    DrawFrames(c);
}

void TSimplePowerButton::ComposePictureFace(TBitmap& face, const TPicture& picture) {
    TCanvas& c = face.Canvas();
    c.Brush().SetStyle(bsSolid);
    // The fill shows wherever the picture paints nothing, and is the whole background when there
    // is no graphic.
    c.Brush().SetColor(UpColor);
    c.FillRect(RECT{0, 0, face.Width(), face.Height()});
    if (picture.Graphic()) c.StretchDraw(RECT{0, 0, face.Width(), face.Height()}, *picture.Graphic());
    if (GlyphAllowed) DrawGlyph(c);
    DrawCaption(c);
    DrawFrames(c);
}

// Maps the finished face, caption and glyph included, to greys tinted with the form's colour;
// without a form they stay plain grey.
void TSimplePowerButton::GreyFace(TBitmap& face) {
    TCustomForm* form = GetParentForm();
    TColor tint = form ? form->Color() : 0;
    MapBitmapColors(face, [&](TColor c) { return PowerButtonTintedGrey(c, form ? &tint : nullptr, 60); });
}

// Does nothing while the stored face is still valid, so both SetEnabled and Paint may call it
// freely.
void TSimplePowerButton::PrepareDisabledPicture() {
    if (ownEnabled_ || disabledValid_ || upImage_.Empty() || Width() <= 0 || Height() <= 0) return;
    TBitmap face(Width(), Height(), pf24bit);
    ComposePictureFace(face, upImage_);
    GreyFace(face);
    disabled_.Assign(face);
    disabledValid_ = true;
}

void TSimplePowerButton::Paint() {
    if (!HandleAllocated()) return;
    int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return;
    TCanvas* canvas = Canvas();
    canvas->SetCopyMode(cmSrcCopy);
    if (!PictureMode()) {
        // An enabled face is composed at each paint. A disabled one is composed and greyed once,
        // then drawn from disabled_ until something clears disabledValid_.
        if (ownEnabled_ || !disabledValid_) {
            face_.SetSize(w, h);
            ComposeColourFace(face_);
            if (!ownEnabled_) {
                GreyFace(face_);
                disabled_.Assign(face_);
                disabledValid_ = true;
            }
            canvas->Draw(0, 0, face_);
        } else {
            canvas->Draw(0, 0, disabled_);
        }
        return;
    }
    if (!ownEnabled_) {
        PrepareDisabledPicture();
        if (disabledValid_) canvas->Draw(0, 0, disabled_);
        return;
    }
    // Later tests override earlier ones: the "on" picture wins over mouse-over, but never over the
    // pressed picture. Without an over or "on" picture the up picture stays.
    const TPicture* picture = &upImage_;
    if (look_ == kPressed) picture = &downImage_;
    if (look_ == kOver && !overImage_.Empty()) picture = &overImage_;
    if (onState_ && look_ != kPressed && !onImage_.Empty()) picture = &onImage_;
    face_.SetSize(w, h);
    ComposePictureFace(face_, *picture);
    canvas->Draw(0, 0, face_);
}
