// A button drawn from three state pictures, with a glyph, a caption (another one while pressed), an
// optional push-button frame and its own enabled flag (the window itself stays enabled).
#include "EQBmpBtn.h"

#include "CoolButton.h"
#include "vcl/SysUtils.h"

using namespace vcl;

// Turns mouse, keyboard, accelerator and focus messages into two flags, pressed_ and focused_, and
// paints the button from them. WndProc changes the flags and raises OnDown and OnClick; Paint lays
// frame, picture, glyph, caption and focus rectangle over one another in that order. Handlers may
// destroy the button, so WndProc holds a TObjectRef and stops once it is empty. Setters that call
// Repaint act at once, while those that call Invalidate leave the drawing to the next paint
// message.
TEQBmpButton::TEQBmpButton(TComponent* owner) : TCustomControl(owner) {
    // Capture and clicks are this button's own business.
    ControlStyle = 0;
    ShowHint = true;
    SetBounds(Left(), Top(), 20, 20);
}

void TEQBmpButton::AssignPicture(TPicture& target, const TPicture& source) {
    target.Assign(source);
    Repaint();
}

void TEQBmpButton::SetGlyphAlign(TAlign v) {
    if (v == glyphAlign_) return;
    glyphAlign_ = v;
    Invalidate();
}

void TEQBmpButton::SetGlyphLeft(int v) {
    glyphLeft_ = v;
    Repaint();
}

void TEQBmpButton::SetGlyphTop(int v) {
    glyphTop_ = v;
    Repaint();
}

void TEQBmpButton::SetCaptionDown(const std::string& v) {
    captionDown_ = v;
    Repaint();
}

// Raises no event. While disabled the call is dropped and the former state stays.
void TEQBmpButton::SetPressed(bool v) {
    if (!ownEnabled_) return;
    pressed_ = v;
    Repaint();
}

void TEQBmpButton::SetEnabled(bool v) {
    if (v == ownEnabled_) return;
    ownEnabled_ = v;
    Invalidate();
}

void TEQBmpButton::SetStretch(bool v) {
    stretch_ = v;
    Invalidate();
}

void TEQBmpButton::SetUseTransparency(bool v) {
    useTransparency_ = v;
    Invalidate();
}

void TEQBmpButton::SetTransparentColor(TColor v) {
    transparentColor_ = v;
    Invalidate();
}

void TEQBmpButton::SetBgColor(TColor v) {
    bgColor_ = v;
    Invalidate();
}

void TEQBmpButton::SetDraw3dBorder(bool v) {
    draw3dBorder_ = v;
    Repaint();
}

void TEQBmpButton::RepaintUnlessOff() {
    if (!InvalidateOFF) Repaint();
}

void TEQBmpButton::WndProc(TMessage& m) {
    TObjectRef self(this);
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
        if (ownEnabled_) {
            // A toggle flips here, on the press, so OnDown and the later OnClick both see the new
            // state.
            pressed_ = ToggleButton ? !pressed_ : true;
            SetFocus();
            if (!self) return;
            SetMouseCapture(true);
            RepaintUnlessOff();
            if (OnDown) OnDown(this);
            if (!self) return;
        }
        break;  // the layer raises OnMouseDown, also while disabled
    case WM_LBUTTONDBLCLK:
        if (ownEnabled_) {
            // The second press of a double click arrives as this message: it sets pressed_ without
            // flipping a toggle and without OnDown.
            pressed_ = true;
            SetMouseCapture(true);
            RepaintUnlessOff();
        }
        return;
    case WM_LBUTTONUP:
        if (ownEnabled_) {
            // Only a press that took the capture can become a click; a release without it is
            // dropped.
            if (!MouseCapture()) return;
            // Up before OnClick, so the handler reads Pressed() as false; the repaint follows
            // after it.
            if (!ToggleButton) pressed_ = false;
            if (OnClick) OnClick(this);
            if (!self) return;
            SetMouseCapture(false);
            RepaintUnlessOff();
        }
        // Also reached while disabled, which lets go of a capture taken before the button was
        // switched off.
        SetMouseCapture(false);
        break;
    case CM_MOUSELEAVE:
        // The capture stays, so the release still clicks.
        if (!ToggleButton) {
            pressed_ = false;
            RepaintUnlessOff();
        }
        break;
    case WM_CHAR:
        if (!ownEnabled_) return;
        // WM_CHAR brings character codes; Enter (13) and space (32) have the same numbers as their
        // virtual keys.
        if (m.WParam == VK_RETURN || m.WParam == VK_SPACE) {
            if (ToggleButton) {
                SetFocus();
                if (!self) return;
                pressed_ = !pressed_;
                RepaintUnlessOff();
            }
            if (OnClick) OnClick(this);
            return;
        }
        break;
    case CM_DIALOGCHAR:
        // inAccel_ keeps the accelerator from starting a second click while OnClick is still
        // running, for instance in a message loop of its own.
        if (ownEnabled_ && !inAccel_ && IsCaptionAccel(static_cast<unsigned>(m.WParam), Caption()) && Visible() &&
            Parent() && Parent()->Showing()) {
            m.Result = 1;
            if (!(m.LParam & (1 << 29))) return;  // the letter alone is consumed
            inAccel_ = true;
            // Clears inAccel_ on each way out, but only through ref, because SetFocus or OnClick
            // may have destroyed the button.
            struct Guard {
                TEQBmpButton* b;
                TObjectRef ref;
                ~Guard() {
                    if (ref) b->inAccel_ = false;
                }
            } guard{this, TObjectRef(this)};
            SetFocus();
            if (!self) return;
            if (ToggleButton) {
                pressed_ = !pressed_;
                RepaintUnlessOff();
            }
            try {
                if (OnClick) OnClick(this);
            } catch (...) {
            }
            return;
        }
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (!ownEnabled_) return;
        TCustomControl::WndProc(m);
        if (!self) return;
        focused_ = m.Msg == WM_SETFOCUS;
        Repaint();
        return;
    case CM_TEXTCHANGED:
        Repaint();
        return;
    default:
        break;
    }
    TCustomControl::WndProc(m);
}

void TEQBmpButton::Paint() {
    if (!Parent()) return;
    TCanvas* c = Canvas();
    RECT client = ClientRect();
    RECT inset = client;
    if (draw3dBorder_) {
        // Both states leave the same size and differ by one pixel in place: a width of 20 gives 1
        // to 18 when up and 2 to 19 when pressed.
        int d = pressed_ ? 2 : 1, e = pressed_ ? 1 : 2;
        inset = RECT{client.left + d, client.top + d, client.right - e, client.bottom - e};
        DrawFrameControl(c->Handle(), &client, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed_ ? DFCS_PUSHED : 0));
    }
    int insetLeft = inset.left - client.left, insetTop = inset.top - client.top;

    // Set on each paint, since the pictures can be changed through the accessors at any time;
    // graphics other than bitmaps are passed over.
    for (TPicture* p : {&up_, &down_, &dis_}) {
        auto* b = dynamic_cast<TBitmap*>(p->Graphic());
        if (!b) continue;
        if (useTransparency_) b->SetTransparentColor(transparentColor_);
        b->SetTransparent(useTransparency_);
    }
    if (useTransparency_) {
        c->Brush().SetStyle(bsSolid);
        c->Brush().SetColor(bgColor_);
        c->FillRect(inset);
    }
    // Disabled wins over pressed; an empty state picture draws nothing, with no fallback to up_.
    TPicture& state = !ownEnabled_ ? dis_ : pressed_ ? down_ : up_;
    if (state.Graphic() && !state.Empty()) {
        c->SetCopyMode(cmSrcCopy);
        if (stretch_)
            c->StretchDraw(inset, *state.Graphic());
        else
            c->Draw(inset.left, inset.top, *state.Graphic());
    }

    TPicture& glyphPicture = pressed_ ? glyphDown_ : glyph_;
    // Taken from glyph_ in both states, so a down glyph of another width does not shift the
    // caption.
    int glyphWidth = glyph_.Width();
    if (!glyphPicture.Empty()) {
        // On the right the margin is counted inwards: width 100, glyph 16 and glyphLeft_ 4 give x
        // 80.
        int x = glyphAlign_ == alLeft ? glyphLeft_
                : glyphAlign_ == alRight ? client.right - glyphPicture.Width() - glyphLeft_
                                         : client.left;
        int y = glyphTop_;
        if (pressed_) {
            ++x;
            ++y;
        }
        // Greying and transparency are applied to a copy, so the stored glyph keeps its own look.
        TBitmap copy;
        copy.Assign(glyphPicture.Bitmap());
        if (!ownEnabled_) GreyOutBitmap(copy, 50);
        copy.SetTransparentMode(tmAuto);
        copy.SetTransparent(true);
        c->SetCopyMode(cmSrcCopy);
        c->Draw(x, y, copy);
    }

    std::string caption = Caption();
    if (!caption.empty()) {
        c->Brush().SetStyle(bsClear);
        // Set again for each paint, which also replaces the colours a disabled caption leaves in
        // the canvas font.
        c->SetFont(*Font());
        RECT r = client;
        if (glyphAlign_ == alLeft) {
            r.left += glyphWidth + glyphLeft_;
        } else if (glyphAlign_ == alRight) {
            r.right -= glyphWidth + glyphLeft_;
            r.left = 0;
        }
        TEXTMETRICA tm{};
        {
            TCanvasSelection sel(*c);
            GetTextMetricsA(sel.Handle(), &tm);
        }
        // Height 40 and text height 16 give 12. With the frame that is 10, and insetTop brings it
        // to 11, or to 13 when pressed.
        int top = static_cast<int>(Round((Height() - tm.tmHeight) / 2.0)) - (draw3dBorder_ ? 2 : 0);
        if (pressed_) {
            ++top;
            ++r.left;
        }
        r.top = top + insetTop;
        r.left += insetLeft;
        UINT flags = DT_CENTER | DT_END_ELLIPSIS | DT_VCENTER;
        if (glyphAlign_ != alLeft) flags |= DT_RIGHT;
        if (ownEnabled_) {
            std::string text = pressed_ && !captionDown_.empty() ? captionDown_ : caption;
            c->DrawText(text, r, flags);
        } else {
            // Embossed look: the light copy lies one pixel right and down and must come first, so
            // that the dark text covers it.
            RECT lit = r;
            OffsetRect(&lit, 1, 1);
            c->Font().SetColor(clBtnHighlight);
            c->DrawText(caption, lit, flags);
            c->Font().SetColor(clBtnShadow);
            c->DrawText(caption, r, flags);
        }
    }
    if (focused_ && ShowFocus && ownEnabled_) c->DrawFocusRect(inset);
}
